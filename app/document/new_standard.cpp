/*
 * Runs the standard tab, which knows each side of the canvas in three forms: the text in the
 * field, its unit and a whole pixel count. Typing or a new dpi goes from text to pixels through
 * getPixel, a new unit goes from pixels to text through unitChange, and a preset or a history
 * click sets all three. For the history, openHistory loads the list, refreshHistory shows it,
 * addHistory puts the present size in front and saveHistory writes it out. The background swatch
 * is a widget of its own that reaches the tab through the static gLast.
 */
#include "app/document/new_standard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStringListModel>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "app/dialogs/dialog_bg_color.h"
#include "app/glue/qt_image.h"
#include "app/strings/document_texts.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "vesk/core/numbers.h"
#include "vesk/raster/line_draw.h"

using namespace vesk;

namespace {

// One entry of the size list. The sizes are kept as text, so that the fields show them just as
// written here, and cm tells centimetres from pixels. An entry's position is also its index in the
// combo, by which onTemplateSelect looks it up.
struct TPreset
{
    int textId; // a table text put before the suffix; -1 for a fixed text
    const char* text;
    const char* width;
    const char* height;
    bool cm;
};

// Index 0 is the empty entry.
const TPreset kPresets[WidgetNewStandard::kPresetCount] = {
    {-1, "", "", "", false},
    {-1, "A2 (420 * 594 mm)", "42.0", "59.4", true},
    {-1, "A3 (297 * 420 mm)", "29.7", "42.0", true},
    {-1, "A4 (210 * 297 mm)", "21.0", "29.7", true},
    {-1, "A5 (148 * 210 mm)", "14.8", "21.0", true},
    {-1, "A6 (105 * 148 mm)", "10.5", "14.8", true},
    {-1, "B2 (515 * 728 mm)", "51.5", "72.8", true},
    {-1, "B3 (364 * 515 mm)", "36.4", "51.5", true},
    {-1, "B4 (257 * 364 mm)", "25.7", "36.4", true},
    {-1, "B5 (182 * 257 mm)", "18.2", "25.7", true},
    {-1, "B6 (128 * 182 mm)", "12.8", "18.2", true},
    {8, " (100mm * 148mm)", "10.0", "14.8", true},
    {7, " (x1)", "370", "320", false},
    {7, " (x2)", "740", "640", false},
    {7, " (x4)", "1480", "1280", false},
    {-1, "L (127 * 89 mm)", "12.7", "8.9", true},
    {-1, "2L (178 * 127 mm)", "17.8", "12.7", true},
    {-1, "KG (152 * 102 mm)", "15.2", "10.2", true},
    {41, " (91mm * 55mm)", "9.1", "5.5", true},
    {42, " (63mm * 88mm)", "6.3", "8.8", true},
    {43, " (59mm * 86mm)", "5.9", "8.6", true},
};

// Truncation toward zero that stays defined for NaN and values past the int range.
int TruncInt(double v)
{
    // NaN fails both range tests below and would reach the cast, where the result is undefined.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int(v);
}

// These words are what the history file stores. WordUnit reads them back and takes an unknown or
// missing word as pixels.
QString UnitWord(int unit)
{
    return unit == 1 ? QStringLiteral("cm") : unit == 2 ? QStringLiteral("inch") : QStringLiteral("px");
}

int WordUnit(const QString& word)
{
    return word == QLatin1String("inch") ? 2 : word == QLatin1String("cm") ? 1 : 0;
}

// Six significant digits without trailing zeros: 21.0 becomes 21, and 29.7 stays.
QString Number6(double v)
{
    return QString::number(v, 'g', 6);
}

// A history size as shown in its field: whole pixels, otherwise the short form.
QString HistoryText(double v, int unit)
{
    return unit == 0 ? QString::number(TruncInt(v)) : Number6(v);
}

// Pixels from a size in a unit, truncated, without any clamping beyond the int range.
void HistoryPixel(int& px, double v, int unit, int dpi)
{
    if (unit == 0)
        px = TruncInt(v);
    else if (unit == 1)
        px = Cm2PixelI(v, dpi);
    else if (unit == 2)
        px = Inch2PixelI(v, dpi);
}

} // namespace

// A clickable swatch of the background. updateView draws into a kept image and painting only
// copies it, so a change to bgIndex, color or the size shows after updateView and a repaint.
WidgetBG::WidgetBG(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

WidgetBG::~WidgetBG() = default;

void WidgetBG::init(int index, TBpp32 c)
{
    bgIndex = index;
    color = c;
    updateView();
}

void WidgetBG::updateView()
{
    image.Resize(width() / 2, height());
    const int w = image.Width(), h = image.Height();
    if (bgIndex == 0) {
        // The cells are 8 pixels wide: in the top row x from 0 to 7 gives an even sum and white, x
        // from 8 to 15 an odd one and grey.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.PixelSet(x, y,
                               ((x / 8 + y / 8) & 1) ? TBpp32::FromWord(0xFFE0E0E0)
                                                     : TBpp32::FromWord(0xFFFFFFFF));
    } else if (bgIndex == 1) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.PixelSet(x, y, color);
    }
    // A side under 3 counts as 2, so the far edge is at least 1. The border comes after the fill,
    // which would otherwise cover it.
    const int r = (w < 3 ? 2 : w) - 1;
    const int b = (h < 3 ? 2 : h) - 1;
    const TBpp32 border = TBpp32::FromWord(0xFF202020);
    DrawLine(&image, border, 255, 0, 0, r, 0);
    DrawLine(&image, border, 255, 0, b, r, b);
    DrawLine(&image, border, 255, 0, 1, 0, b - 1);
    DrawLine(&image, border, 255, r, 1, r, b - 1);
}

// A cancelled dialog changes nothing. On acceptance the static setter moves the tab's combo, but
// that sends no activated and so doesn't run onComboBG; the swatch therefore updates itself here.
void WidgetBG::mousePressEvent(QMouseEvent*)
{
    auto dialog = std::make_unique<DialogBgColor>(window());
    dialog->InitColor(color);
    if (dialog->exec() != QDialog::Accepted) return;
    bgIndex = 1;
    color = dialog->Color();
    WidgetNewStandard::setBgIndex(1);
    updateView();
    repaint();
}

void WidgetBG::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    image.Display(&painter, 0, 0, false);
}

// The layout may have resized the widget since the image was last drawn, so it is drawn afresh at
// the present size.
void WidgetBG::showEvent(QShowEvent*)
{
    updateView();
    repaint();
}

// The tab built last, which lets the swatch reach the background combo without a pointer to its
// owner.
WidgetNewStandard* WidgetNewStandard::gLast = nullptr;

WidgetNewStandard::WidgetNewStandard(QWidget* parent) : QWidget(parent)
{
    gLast = this;
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    auto row = [layout]() {
        auto* h = new QHBoxLayout();
        layout->addLayout(h);
        return h;
    };
    auto sizeEdit = [this](const char* text) {
        auto* edit = new QLineEdit(QString::fromLatin1(text), this);
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        SetNumberValidator(edit, this);
        return edit;
    };

    QHBoxLayout* h = row();
    h->addWidget(new QLabel(Str(0), this));
    widthEdit = sizeEdit("1600");
    h->addWidget(widthEdit);
    widthUnitCombo = new QComboBox(this);
    initUnit(widthUnitCombo);
    h->addWidget(widthUnitCombo);

    h = row();
    h->addWidget(new QLabel(Str(1), this));
    heightEdit = sizeEdit("1200");
    h->addWidget(heightEdit);
    heightUnitCombo = new QComboBox(this);
    initUnit(heightUnitCombo);
    h->addWidget(heightUnitCombo);

    h = row();
    h->addStretch();
    exchangeButton = new QPushButton(Str(9), this);
    h->addWidget(exchangeButton);

    h = row();
    h->addWidget(new QLabel(Str(6), this));
    presetCombo = new QComboBox(this);
    for (const TPreset& p : kPresets)
        presetCombo->addItem(p.textId >= 0 ? Str(p.textId) + QString::fromLatin1(p.text)
                                           : QString::fromLatin1(p.text));
    presetCombo->setMaxVisibleItems(25);
    presetCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    h->addWidget(presetCombo);

    h = row();
    h->addWidget(new QLabel(Str(21), this));
    dpiCombo = new QComboBox(this);
    NSetTypedEditable(dpiCombo);
    dpiCombo->addItems({QStringLiteral("350"), QStringLiteral("600")});
    dpiCombo->setEditText(QStringLiteral("350"));
    h->addWidget(dpiCombo);
    h->addWidget(new QLabel(QStringLiteral("dpi"), this));

    h = row();
    h->addWidget(new QLabel(Str(22), this), 4);
    bgCombo = new QComboBox(this);
    bgCombo->addItems({Str(23), Str(24)});
    bgCombo->setCurrentIndex(0);
    h->addWidget(bgCombo, 5);
    mBG = new WidgetBG(this);
    h->addWidget(mBG, 3);

    h = row();
    h->addWidget(new QLabel(Str(3), this));
    layerCombo = new QComboBox(this);
    layerCombo->addItems({Trans_StrRaster(2), Trans_StrRaster(3)});
    h->addWidget(layerCombo);

    h = row();
    h->addWidget(new QLabel(Str(16), this), 4);
    depthCombo = new QComboBox(this);
    depthCombo->addItems({QStringLiteral("8 bit/ch"), QStringLiteral("16 bit/ch")});
    depthCombo->setCurrentIndex(0);
    h->addWidget(depthCombo, 5);
    h->addStretch(3);

    h = row();
    h->addWidget(new QLabel(Str(19), this), 0, Qt::AlignTop);
    historyView = new QListView(this);
    historyView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    historyView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    historyModel = new QStringListModel(this);
    h->addWidget(historyView);

    h = row();
    h->addStretch();
    deleteButton = new QPushButton(Str(40), this);
    h->addWidget(deleteButton);
    layout->addStretch();

    // Uses the view, the model and the delete button, so it comes after all three are made.
    refreshHistory();

    connect(widthEdit, &QLineEdit::textEdited, this, &WidgetNewStandard::onWidthKeyUp);
    connect(heightEdit, &QLineEdit::textEdited, this, &WidgetNewStandard::onHeightKeyUp);
    connect(widthUnitCombo, &QComboBox::activated, this, &WidgetNewStandard::onUnitXChanged);
    connect(heightUnitCombo, &QComboBox::activated, this, &WidgetNewStandard::onUnitYChanged);
    connect(dpiCombo, &QComboBox::editTextChanged, this, &WidgetNewStandard::onDpiChanged);
    connect(dpiCombo, &QComboBox::activated, this, &WidgetNewStandard::onDpiChanged2);
    // Unlike activated, currentIndexChanged also reports changes made by code, so resetPreset can
    // end in onTemplateSelect with index 0, which is ignored there.
    connect(presetCombo, &QComboBox::currentIndexChanged, this, &WidgetNewStandard::onTemplateSelect);
    connect(exchangeButton, &QPushButton::pressed, this, &WidgetNewStandard::onExchange);
    connect(historyView, &QListView::clicked, this, &WidgetNewStandard::onHistoryClick);
    connect(bgCombo, &QComboBox::activated, this, &WidgetNewStandard::onComboBG);
    connect(layerCombo, &QComboBox::activated, this, &WidgetNewStandard::onComboLayer);
    connect(deleteButton, &QPushButton::pressed, this, &WidgetNewStandard::onHistoryDelete);
}

WidgetNewStandard::~WidgetNewStandard()
{
    // The test keeps an older tab, destroyed after a newer one was built, from clearing the newer
    // one's pointer.
    if (gLast == this) gLast = nullptr;
}

QString WidgetNewStandard::Str(int id)
{
    return Trans_StrNew(id);
}

QSize WidgetNewStandard::sizeHint() const
{
    return QSize(CDovid::MagInt(380), CDovid::MagInt(500));
}

int WidgetNewStandard::getWidthUnit() const
{
    return widthUnitCombo->currentIndex();
}

int WidgetNewStandard::getHeightUnit() const
{
    return heightUnitCombo->currentIndex();
}

int WidgetNewStandard::getDpi() const
{
    bool ok = false;
    const qlonglong v = dpiCombo->currentText().toLongLong(&ok, 10);
    if (!ok) return 1; // no number counts as 0, which becomes 1
    // A number past the int range gives 1, while a large one inside it is held to the upper limit:
    // 3000 gives 2400, but 3000000000 gives 1.
    if (v < INT32_MIN || v > INT32_MAX) return 1;
    return v < 1 ? 1 : v > 2400 ? 2400 : int(v);
}

int WidgetNewStandard::getInitialLayer() const
{
    return layerCombo->currentIndex();
}

int WidgetNewStandard::getBgIndex() const
{
    return bgCombo->currentIndex();
}

// The second layer kind gives channel 0 whatever the depth combo shows, because the combo keeps
// its entry while it is disabled.
TLayerChannel WidgetNewStandard::getLC() const
{
    return getInitialLayer() != 1 && depthCombo->currentIndex() == 1 ? TLayerChannel(1) : TLayerChannel(0);
}

// The field gets a plain pixel number, so this belongs before setWidthUnit, while the unit is
// still pixels.
void WidgetNewStandard::setWidth(int px)
{
    mWidth = px;
    widthEdit->setText(QString::number(px));
}

void WidgetNewStandard::setHeight(int px)
{
    mHeight = px;
    heightEdit->setText(QString::number(px));
}

// Converts with the dpi in force, so the dpi has to be set earlier. The pixel count itself doesn't
// change: 1600 pixels at 350 dpi show as 4.57 inch and remain 1600.
void WidgetNewStandard::setWidthUnit(int unit)
{
    if (unit != mWidthUnit) {
        unitChange(mWidth, getDpi(), unit, widthEdit);
        mWidthUnit = unit;
    }
    widthUnitCombo->setCurrentIndex(unit);
}

void WidgetNewStandard::setHeightUnit(int unit)
{
    if (unit != mHeightUnit) {
        unitChange(mHeight, getDpi(), unit, heightEdit);
        mHeightUnit = unit;
    }
    heightUnitCombo->setCurrentIndex(unit);
}

void WidgetNewStandard::setDpi(int dpi)
{
    dpiCombo->setEditText(QString::number(dpi));
}

void WidgetNewStandard::setInitialLayer(int index)
{
    layerCombo->setCurrentIndex(index);
}

void WidgetNewStandard::setBgIndex(int index)
{
    if (gLast) gLast->bgCombo->setCurrentIndex(index);
}

void WidgetNewStandard::setLC(TLayerChannel lc)
{
    if (int(lc) == 0 || int(lc) == 1) depthCombo->setCurrentIndex(int(lc));
}

void WidgetNewStandard::updateControl()
{
    depthCombo->setEnabled(layerCombo->currentIndex() == 0);
    updateDelete();
}

void WidgetNewStandard::initUnit(QComboBox* combo)
{
    combo->addItems({QStringLiteral("pixel"), QStringLiteral("cm"), QStringLiteral("inch")});
}

// Reads the field into px. Text that is no number leaves px alone, so a field emptied while typing
// keeps the last good size. A pixel count over the limit is also rewritten in the field, but a
// length is limited in px only: 60 inch at 600 dpi makes 36000, held to 20000, and the field still
// says 60.
void WidgetNewStandard::getPixel(int& px, int dpi, int unit, QLineEdit* edit)
{
    const QString text = edit->text();
    bool ok = false;
    if (unit == 0) {
        const int v = text.toInt(&ok, 10);
        if (!ok) return;
        if (v > kMaxSize) {
            px = kMaxSize;
            edit->setText(QString::number(kMaxSize));
        } else {
            px = v;
        }
    } else if (unit == 1 || unit == 2) {
        const double v = text.toDouble(&ok);
        if (!ok) return;
        // Clamped in double, so that a huge or odd number never reaches the int conversion.
        double p = unit == 1 ? Cm2Pixel(v, dpi) : Inch2Pixel(v, dpi);
        if (!(p >= 1)) p = 1;
        if (p > kMaxSize) p = kMaxSize;
        px = int(p);
    }
}

// Writes px in the given unit, with lengths cut to two decimals. Callers keep their pixel count
// because the text can't always give it back: 1600 at 350 dpi is 4.5714 inch, shown as 4.57, which
// would read as 1599.
void WidgetNewStandard::unitChange(int px, int dpi, int unit, QLineEdit* edit)
{
    if (unit == 0) {
        edit->setText(QString::number(px));
    } else if (unit == 1 || unit == 2) {
        const double v = unit == 1 ? Pixel2Cm(px, dpi) : Pixel2Inch(px, dpi);
        edit->setText(Number6(std::trunc(v * 100) / 100));
    }
}

void WidgetNewStandard::resetPreset()
{
    presetCombo->setCurrentIndex(0);
}

// A size typed by hand no longer belongs to the chosen preset, so the combo returns to its empty
// entry.
void WidgetNewStandard::onWidthKeyUp()
{
    getPixel(mWidth, getDpi(), mWidthUnit, widthEdit);
    resetPreset();
}

void WidgetNewStandard::onHeightKeyUp()
{
    getPixel(mHeight, getDpi(), mHeightUnit, heightEdit);
    resetPreset();
}

void WidgetNewStandard::onUnitXChanged(int index)
{
    if (index == mWidthUnit) return;
    unitChange(mWidth, getDpi(), index, widthEdit);
    mWidthUnit = index;
}

void WidgetNewStandard::onUnitYChanged(int index)
{
    if (index == mHeightUnit) return;
    unitChange(mHeight, getDpi(), index, heightEdit);
    mHeightUnit = index;
}

// Sizes in pixels keep their counts; a length keeps its text, and its count follows the dpi. 10
// inch goes from 3500 to 6000 pixels between 350 and 600 dpi.
void WidgetNewStandard::onDpiChanged(const QString&)
{
    const int dpi = getDpi();
    getPixel(mWidth, dpi, mWidthUnit, widthEdit);
    resetPreset();
    getPixel(mHeight, dpi, mHeightUnit, heightEdit);
    resetPreset();
}

void WidgetNewStandard::onDpiChanged2(int)
{
    onDpiChanged(dpiCombo->currentText());
}

void WidgetNewStandard::onTemplateSelect(int index)
{
    // Index 0 is what resetPreset selects, and it must leave the size just typed alone.
    if (index < 1 || index >= kPresetCount) return;
    const TPreset& p = kPresets[index];
    // None of these calls sends textEdited or activated, so the preset isn't reset and nothing is
    // converted. The unit members and the pixels are therefore set by hand below.
    widthEdit->setText(QString::fromLatin1(p.width));
    heightEdit->setText(QString::fromLatin1(p.height));
    const double w = widthEdit->text().toDouble();
    const double h = heightEdit->text().toDouble();
    const int unit = p.cm ? 1 : 0;
    widthUnitCombo->setCurrentIndex(unit);
    heightUnitCombo->setCurrentIndex(unit);
    mWidthUnit = mHeightUnit = unit;
    if (p.cm) {
        const int dpi = getDpi();
        mWidth = Cm2PixelI(w, dpi);
        mHeight = Cm2PixelI(h, dpi);
    } else {
        mWidth = int(w);
        mHeight = int(h);
    }
}

void WidgetNewStandard::onExchange()
{
    const QString wt = widthEdit->text();
    widthEdit->setText(heightEdit->text());
    heightEdit->setText(wt);
    const int wi = widthUnitCombo->currentIndex();
    widthUnitCombo->setCurrentIndex(heightUnitCombo->currentIndex());
    heightUnitCombo->setCurrentIndex(wi);
    // A later edit reads its text by these members, not by the combos, so they have to change
    // sides along with the texts.
    std::swap(mWidthUnit, mHeightUnit);
    std::swap(mWidth, mHeight);
}

void WidgetNewStandard::onComboBG(int index)
{
    mBG->bgIndex = index;
    mBG->updateView();
    mBG->repaint();
}

void WidgetNewStandard::onComboLayer(int)
{
    updateControl();
}

// Reads numbered groups from 0 up to the first one without a width, so a gap in the numbers ends
// the list. A group lacking its other values gets height 10, pixels and 600 dpi. The list on
// screen follows only after refreshHistory.
void WidgetNewStandard::openHistory(const QString& path)
{
    mHistory.clear();
    std::unique_ptr<QSettings> s(NewSettings(path));
    for (int n = 0;; ++n) {
        const QString g = QString::number(n) + QLatin1Char('/');
        const QVariant w = s->value(g + QStringLiteral("width"));
        if (!w.isValid()) break;
        TNewHistory e;
        e.width = w.toDouble();
        e.height = s->value(g + QStringLiteral("height"), 10.0).toDouble();
        e.widthUnit = WordUnit(s->value(g + QStringLiteral("widthUnit")).toString());
        e.heightUnit = WordUnit(s->value(g + QStringLiteral("heightUnit")).toString());
        e.dpi = s->value(g + QStringLiteral("dpi"), 600).toInt();
        mHistory.push_back(e);
    }
}

void WidgetNewStandard::saveHistory(const QString& path)
{
    if (mHistory.empty()) return;
    std::unique_ptr<QSettings> s(NewSettings(path));
    // Old groups have to go first: with three entries written over five, groups 3 and 4 would
    // otherwise be read back by openHistory.
    s->clear();
    for (size_t n = 0; n < mHistory.size(); ++n) {
        const TNewHistory& e = mHistory[n];
        const QString g = QString::number(n) + QLatin1Char('/');
        s->setValue(g + QStringLiteral("width"), e.width);
        s->setValue(g + QStringLiteral("height"), e.height);
        s->setValue(g + QStringLiteral("widthUnit"), UnitWord(e.widthUnit));
        s->setValue(g + QStringLiteral("heightUnit"), UnitWord(e.heightUnit));
        s->setValue(g + QStringLiteral("dpi"), e.dpi);
    }
    s->sync();
}

// Stores the size as typed, with its units, rather than the pixel count, so that a click brings
// back the same length.
void WidgetNewStandard::addHistory()
{
    TNewHistory e;
    e.width = widthEdit->text().toDouble();
    e.height = heightEdit->text().toDouble();
    e.widthUnit = getWidthUnit();
    e.heightUnit = getHeightUnit();
    bool ok = false;
    e.dpi = dpiCombo->currentText().toInt(&ok, 10);
    if (!ok) e.dpi = 0;
    // An equal entry is removed before the insert, so repeating a size moves it to the front
    // instead of listing it twice. A call adds at most one entry, so one pop keeps a full list at
    // the limit.
    std::erase(mHistory, e);
    mHistory.insert(mHistory.begin(), e);
    if (int(mHistory.size()) > kMaxHistory) mHistory.pop_back();
}

// Builds one line per entry in the order of mHistory, because click and delete use the row as an
// index into it. An A4 entry at 350 dpi reads 21 cm * 29.7 cm (350 dpi).
void WidgetNewStandard::refreshHistory()
{
    static const char* const kMid[] = {" px * ", " cm * ", " inch * "};
    static const char* const kEnd[] = {" px (", " cm (", " inch ("};
    auto part = [](double v, int unit, const char* const* words) {
        const int u = unit == 1 || unit == 2 ? unit : 0;
        return (u == 0 ? QString::number(TruncInt(v)) : Number6(v)) + QString::fromLatin1(words[u]);
    };
    QStringList lines;
    for (const TNewHistory& e : mHistory)
        lines << part(e.width, e.widthUnit, kMid) + part(e.height, e.heightUnit, kEnd) +
                     QString::number(e.dpi) + QStringLiteral(" dpi)");
    // Replacing the strings resets the model, which clears the view's current row, so updateDelete
    // then disables the button.
    historyModel->setStringList(lines);
    historyView->setModel(historyModel);
    updateDelete();
}

void WidgetNewStandard::onHistoryClick(const QModelIndex& index)
{
    if (mHistory.empty()) return;
    const int row = index.row();
    if (row < 0 || row >= int(mHistory.size())) return;
    const TNewHistory e = mHistory[size_t(row)];
    widthUnitCombo->setCurrentIndex(e.widthUnit);
    heightUnitCombo->setCurrentIndex(e.heightUnit);
    widthEdit->setText(HistoryText(e.width, e.widthUnit));
    heightEdit->setText(HistoryText(e.height, e.heightUnit));
    // A changed dpi text runs onDpiChanged here, while the unit members are still the old ones.
    // Units and pixels are set after it for that reason, straight from the stored entry, and
    // replace whatever it computed.
    dpiCombo->setEditText(QString::number(e.dpi));
    mWidthUnit = e.widthUnit;
    mHeightUnit = e.heightUnit;
    HistoryPixel(mWidth, e.width, e.widthUnit, e.dpi);
    HistoryPixel(mHeight, e.height, e.heightUnit, e.dpi);
    updateDelete();
}

void WidgetNewStandard::onHistoryDelete()
{
    if (mHistory.empty()) return;
    const int row = historyView->currentIndex().row();
    if (row < 0 || row >= int(mHistory.size())) return;
    mHistory.erase(mHistory.begin() + row);
    refreshHistory();
    updateDelete();
}

// onHistoryDelete works on the current row, so the button is enabled only while there is one.
void WidgetNewStandard::updateDelete()
{
    deleteButton->setEnabled(!mHistory.empty() && historyView->currentIndex().isValid());
}
