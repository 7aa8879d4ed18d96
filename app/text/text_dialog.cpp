/*
 * Runs a modal dialog that edits a text layer or a vector text object, with a live preview in the
 * document itself. Control handlers mark a change, and a 100 ms timer later writes the controls
 * into the target through SetStyle. Execute and ExecuteVector load the controls with GetStyle, run
 * the dialog, put the original text back and only then record undo and apply the result;
 * ExecuteNew adds a layer first and deletes it again when no text is accepted. The last used
 * values live in statics, some of them also in the application settings, and carry over to the
 * next dialog.
 */
#include "app/text/text_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/panel_texts.h"
#include "app/text/text_font.h"
#include "app/widgets/main_services.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_history.h"
#include "vesk/core/numbers.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/raster/line_draw.h"
#include "vesk/text/text_balloon.h"

using namespace vesk;

namespace {

// Set by the constructor and cleared by the destructor, so it is null while no dialog exists. A
// newer dialog replaces an older one here, which is why the destructor compares before it clears.
DialogText* gTextDialog = nullptr;

const char* const kKeyFontIndex = "text/fontIndex";
// The family of the chosen index, written with it: the list is the machine's families in the font
// database's order, so an index stored in one run names another family once a font was installed or removed.
const char* const kKeyFontName = "text/fontName";
const char* const kKeyFontSize = "text/fontSize";
const char* const kKeyFontUnit = "text/fontUnit";

// Null while there are no main services; openSettings and saveSettings then do nothing and the
// statics alone carry the values.
QSettings* Settings()
{
    CMainServices* m = MainServices();
    return m ? m->appSettings() : nullptr;
}

// The text split at line breaks, empty parts kept.
QStringList Parts(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

// Gives null for a null engine and for an index outside the layers, so callers can pass a target
// on without testing it first.
CDovidLayer* LayerOf(CDovidEngine* e, int index)
{
    return e && index >= 0 && index < e->LayerCount() ? e->LayerAt(index) : nullptr;
}

// The text object of the target, or null when the target names none.
CDovidVector* TextObjectOf(const TTextTarget& t)
{
    CDovidLayer* layer = LayerOf(t.engine, t.layer);
    if (!layer || !layer->IsVector()) return nullptr;
    CDovidVectorList& list = layer->Vector().List();
    // An object index of -1 stands for a text layer, so the range has to be tested before Get is
    // called.
    CDovidVector* v = t.object >= 0 && t.object < list.Count() ? list.Get(t.object) : nullptr;
    return v && v->prop.type == VectorText ? v : nullptr;
}

} // namespace

// The colour the dialog is working with. The swatch writes straight into it through a pointer, and
// SetStyle reads it from here; InitStyle and GetStyle load it when a dialog opens.
TBpp32 gTextColor = TBpp32::FromWord(0);

DialogText* GetTextDialog()
{
    return gTextDialog;
}

// Parallel to g_fontListCharset: entry n of both belongs to the same family, and SetStyle reads
// both with one index, so they must grow together.
std::vector<nstring> DialogText::g_fontListName;
std::vector<int> DialogText::g_fontListCharset;
bool DialogText::g_firstTextDialog = true;
TBpp32 DialogText::gEdgeColor[2] = {TBpp32::FromWord(0), TBpp32::FromWord(0)};
int DialogText::gLastFontIndex = 0;
// Tells a real choice from the index's start value of 0. While it is false, StartFontIndex ignores
// gLastFontIndex and saveSettings leaves the stored family name alone.
bool DialogText::gFontChosen = false;
double DialogText::gLastFontSize = 10.0;
int DialogText::gLastFontUnit = 0;
bool DialogText::gLastFontAA = true;
int DialogText::gLastSpacingChar = 0;
int DialogText::gLastSpacingLine = 0;
int DialogText::gLastAlignIndex = 0;
bool DialogText::gLastBold = false;
bool DialogText::gLastItalic = false;
bool DialogText::gLastStrike = false;
int DialogText::gPosX = 0;
int DialogText::gPosY = 0;
int DialogText::gPosWidth = 0;
int DialogText::gPosHeight = 0;
bool DialogText::gPosInit = false;

// Font list.

void DialogText::InitFontList()
{
    if (!g_firstTextDialog) return;
    g_firstTextDialog = false;
    UpdateFontList();
    // Edge 1 starts opaque white and edge 2 opaque black, the same pair onClear goes back to.
    gEdgeColor[0] = TBpp32::FromWord(0xFFFFFFFF);
    gEdgeColor[1] = TBpp32::FromWord(0xFF000000);
}

// Appends to both lists and clears nothing. InitFontList therefore runs it behind its first-time
// flag, as a second pass would list the families twice.
void DialogText::UpdateFontList()
{
    for (const QString& family : QFontDatabase::families()) {
        g_fontListName.push_back(family.toStdWString());
        g_fontListCharset.push_back(0);
    }
}

// Compares the whole name, upper and lower case included. A miss sets the index to -1; the index
// pointer may be null when only the answer matters.
bool DialogText::FontExists(const nstring& name, int* index)
{
    if (index) *index = -1;
    const auto it = std::find(g_fontListName.begin(), g_fontListName.end(), name);
    if (it == g_fontListName.end()) return false;
    if (index) *index = int(it - g_fontListName.begin());
    return true;
}

// Tries the chosen family, then the application's own font, then the first entry. An empty list
// gives -1, which leaves the combo box without a selection.
int DialogText::StartFontIndex()
{
    const int count = int(g_fontListName.size());
    if (gFontChosen && gLastFontIndex >= 0 && gLastFontIndex < count) return gLastFontIndex;
    int index = -1;
    if (FontExists(QFontInfo(QApplication::font()).family().toStdWString(), &index)) return index;
    return count > 0 ? 0 : -1;
}

int DialogText::Fontname2Charset(const nstring&)
{
    return 0;
}

// Swatch.

WidgetTextColor::WidgetTextColor(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

QSize WidgetTextColor::sizeHint() const
{
    return QSize(CDovid::MagInt(24), CDovid::MagInt(24));
}

void WidgetTextColor::resizeEvent(QResizeEvent*)
{
    // The swatch is a square as high as the widget, whatever its width. A height of 0 leaves no
    // image, and paintEvent then draws nothing.
    mImage.Resize(height(), height());
}

void WidgetTextColor::paintEvent(QPaintEvent*)
{
    if (!color || mImage.Width() <= 0) return;
    mImage.Fill(*color);
    // The last column and row, where the red frame runs: an image 24 pixels wide gives 23.
    const int w = std::max(mImage.Width(), 3) - 1, h = std::max(mImage.Height(), 3) - 1;
    const TBpp32 red = TBpp32::FromWord(0xFFFF0000);
    DrawLine(&mImage, red, 255, 0, 0, w, 0);
    DrawLine(&mImage, red, 255, w, 0, w, h);
    DrawLine(&mImage, red, 255, w, h, 0, h);
    DrawLine(&mImage, red, 255, 0, h, 0, 0);
    QPainter painter(this);
    mImage.Display(&painter, 0, 0, false);
}

// Writes the picked colour through the pointer, so the dialog's static changes at once. The open
// dialog is then told through OnChanged2, which previews at the next timer tick; a cancelled
// colour dialog changes nothing.
void WidgetTextColor::mousePressEvent(QMouseEvent*)
{
    if (!color) return;
    auto dialog = std::make_unique<QColorDialog>(window());
    dialog->setCurrentColor(QColor::fromRgba(color->Word()));
    if (dialog->exec() != QDialog::Accepted) return;
    *color = TBpp32::FromWord(dialog->currentColor().rgb() | 0xFF000000u);
    if (DialogText* d = GetTextDialog()) {
        d->OnChanged2();
        d->update();
    }
    update();
}

// Dialog.

DialogText::DialogText(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    gTextDialog = this;
    // Has to come before the controls are built, since the font, size and unit controls take their
    // start values from the statics it loads.
    openSettings();

    auto* box = new QVBoxLayout(this);

    auto* row1 = new QHBoxLayout();
    fontCombo = new QComboBox();
    fontCombo->setMaxVisibleItems(30);
    // Entries go in the order of g_fontListName, so a combo index is also a list index. SetStyle
    // and saveSettings rely on this; sorting or filtering the combo alone would select wrong
    // families. InitFontList must have run by now, or the combo stays empty.
    for (const nstring& name : g_fontListName)
        fontCombo->addItem(QString::fromStdWString(name));
    fontCombo->setCurrentIndex(StartFontIndex());
    searchButton = new QPushButton(Str(36));
    row1->addWidget(new QLabel(Str(1)), 2);
    row1->addWidget(fontCombo, 5);
    row1->addWidget(searchButton, 1);
    box->addLayout(row1);

    auto* row2 = new QHBoxLayout();
    sizeCombo = new QComboBox();
    NSetTypedEditable(sizeCombo);
    sizeCombo->setMaxVisibleItems(30);
    for (const char* s : {"3", "6", "8", "10", "12", "14", "18", "24", "30", "36", "48", "60", "72", "96",
                          "128", "196", "256", "512"})
        sizeCombo->addItem(QString::fromLatin1(s));
    sizeCombo->setEditText(QString::number(gLastFontSize, 'g', 6));
    auto* validator = new QDoubleValidator(MinTextSize, MaxTextSize, 1, sizeCombo);
    validator->setNotation(QDoubleValidator::StandardNotation);
    sizeCombo->setValidator(validator);
    minusButton = new QToolButton();
    minusButton->setText(QStringLiteral("-"));
    plusButton = new QToolButton();
    plusButton->setText(QStringLiteral("+"));
    unitCombo = new QComboBox();
    unitCombo->addItem(QStringLiteral("pt"));
    unitCombo->addItem(QStringLiteral("pixel"));
    unitCombo->setCurrentIndex(gLastFontUnit);
    checkAA = new QCheckBox(Str(3));
    checkAA->setChecked(gLastFontAA);
    row2->addWidget(new QLabel(Str(2)), 100);
    row2->addWidget(sizeCombo, 75);
    row2->addWidget(minusButton, 0);
    row2->addWidget(plusButton, 0);
    row2->addWidget(unitCombo, 75);
    row2->addWidget(checkAA, 150);
    box->addLayout(row2);

    auto* row3 = new QHBoxLayout();
    spacingChar = new QSpinBox();
    spacingChar->setRange(-512, 512);
    spacingChar->setValue(gLastSpacingChar);
    spacingLine = new QSpinBox();
    spacingLine->setRange(-512, 512);
    spacingLine->setValue(gLastSpacingLine);
    row3->addWidget(new QLabel(Str(4)), 4);
    row3->addWidget(spacingChar, 3);
    row3->addWidget(new QLabel(), 1);
    row3->addWidget(new QLabel(Str(5)), 4);
    row3->addWidget(spacingLine, 3);
    row3->addWidget(new QLabel(), 1);
    box->addLayout(row3);

    auto* row4 = new QHBoxLayout();
    alignCombo = new QComboBox();
    // Text ids 6 to 8 become entries 0 to 2, and that entry number is what SetStyle stores as the
    // block's alignment, so their order matters.
    for (int n = 6; n <= 8; ++n)
        alignCombo->addItem(Str(n));
    alignCombo->setCurrentIndex(gLastAlignIndex);
    checkBold = new QCheckBox(Str(9));
    checkBold->setChecked(gLastBold);
    checkItalic = new QCheckBox(Str(10));
    checkItalic->setChecked(gLastItalic);
    checkStrike = new QCheckBox(Str(11));
    checkStrike->setChecked(gLastStrike);
    row4->addWidget(alignCombo, 0);
    row4->addWidget(checkBold, 0);
    row4->addWidget(checkItalic, 0);
    row4->addWidget(checkStrike, 0);
    box->addLayout(row4);

    auto* row5 = new QHBoxLayout();
    textColor = new WidgetTextColor(this);
    textColor->color = &gTextColor;
    row5->addWidget(new QLabel(Str(12)), 2);
    row5->addWidget(textColor, 1);
    row5->addStretch(5);
    box->addLayout(row5);

    // Builds the rows of edge 1 and edge 2. The button at the end of the first row is the clear
    // button, with text 20, and that of the second the swap button, with text 19.
    for (int i = 0; i < 2; ++i) {
        auto* row = new QHBoxLayout();
        const QString n = i == 0 ? QStringLiteral(" 1") : QStringLiteral(" 2");
        edgeWidthLabel[i] = new QLabel(Str(16) + n);
        edgeWidth[i] = new QSpinBox();
        edgeWidth[i]->setRange(0, 32);
        edgeWidth[i]->setValue(0);
        edgeColorLabel[i] = new QLabel(Str(17) + n);
        edgeColor[i] = new WidgetTextColor(this);
        // Points at the static colour itself, so a pick in the swatch needs no copying back.
        edgeColor[i]->color = &gEdgeColor[i];
        QPushButton* button = new QPushButton(Str(i == 0 ? 20 : 19));
        button->setMaximumHeight(CDovid::MagInt(24));
        (i == 0 ? clearButton : swapButton) = button;
        row->addWidget(edgeWidthLabel[i], 1);
        row->addWidget(edgeWidth[i], 1);
        row->addWidget(new QLabel(QStringLiteral("px")), 1);
        row->addStretch(1);
        row->addWidget(edgeColorLabel[i], 1);
        row->addWidget(edgeColor[i], 1);
        row->addWidget(button, 2);
        box->addLayout(row);
    }

    auto* row8 = new QHBoxLayout();
    rotSlider = new QSlider(Qt::Horizontal);
    rotSlider->setRange(-180, 180);
    rotSlider->setValue(0);
    rotCombo = new QComboBox();
    NSetTypedEditable(rotCombo);
    for (const char* s : {"-180", "-135", "-90", "-45", "0", "45", "90", "135", "180"})
        rotCombo->addItem(QString::fromLatin1(s));
    // Deselects the list entry first, then shows the angle as free text, as GetStyle does too.
    rotCombo->setCurrentIndex(-1);
    rotCombo->setEditText(QStringLiteral("0"));
    row8->addWidget(new QLabel(Str(30)), 2);
    row8->addWidget(rotSlider, 4);
    row8->addWidget(rotCombo, 1);
    row8->addWidget(new QLabel(Str(31)), 1);
    box->addLayout(row8);

    textEdit = new QPlainTextEdit();
    box->addWidget(textEdit);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->addWidget(buttons);
    setWindowTitle(Str(0));

    // Connected only after the start values are set, so that filling the controls neither runs a
    // handler nor marks a change.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The activated signal comes from the user alone. A setCurrentIndex in code, as in GetStyle,
    // therefore does not count as a chosen font.
    connect(fontCombo, &QComboBox::activated, this, &DialogText::onFontSelect);
    connect(searchButton, &QPushButton::clicked, this, &DialogText::onFontPreview);
    // Also fires when code sets the text, so the size of a block loaded by GetStyle becomes the
    // remembered size.
    connect(sizeCombo, &QComboBox::editTextChanged, this, [this](const QString&) { onCharSize(); });
    connect(minusButton, &QToolButton::clicked, this, &DialogText::onSizeMinus);
    connect(plusButton, &QToolButton::clicked, this, &DialogText::onSizePlus);
    connect(spacingChar, &QSpinBox::valueChanged, this, &DialogText::onCharSpacing);
    connect(spacingLine, &QSpinBox::valueChanged, this, &DialogText::onLineSpacing);
    connect(edgeWidth[0], &QSpinBox::valueChanged, this, &DialogText::onEdge);
    connect(edgeWidth[1], &QSpinBox::valueChanged, this, &DialogText::onEdge);
    connect(clearButton, &QPushButton::clicked, this, &DialogText::onClear);
    connect(swapButton, &QPushButton::clicked, this, &DialogText::onSwap);
    for (QCheckBox* c : {checkBold, checkItalic, checkStrike, checkAA})
        connect(c, &QCheckBox::clicked, this, [this] { onBoldItalicStrike(); });
    connect(alignCombo, &QComboBox::activated, this, [this] { onBoldItalicStrike(); });
    connect(unitCombo, &QComboBox::activated, this, [this] { onBoldItalicStrike(); });
    connect(textEdit, &QPlainTextEdit::textChanged, this, &DialogText::onBoldItalicStrike);
    connect(rotSlider, &QSlider::sliderMoved, this, &DialogText::onSliderRot);
    connect(rotSlider, &QSlider::valueChanged, this, &DialogText::onSliderRot);
    connect(rotSlider, &QSlider::sliderReleased, this, &DialogText::onSliderRotDone);
    connect(rotCombo, &QComboBox::activated, this, &DialogText::onComboRot);
    connect(rotCombo, &QComboBox::editTextChanged, this, &DialogText::onComboRot2);

    // Checks for a pending change ten times a second; PreviewTick decides whether it has waited
    // long enough.
    mTimer = startTimer(100, Qt::CoarseTimer);
    mChangeTime = 0;
    mChanged = false;
}

DialogText::~DialogText()
{
    if (mTimer) killTimer(mTimer);
    // The font picker and the swatches reach the dialog through the global: never a deleted one.
    if (gTextDialog == this) gTextDialog = nullptr;
}

QString DialogText::Str(int n)
{
    return Trans_StrText(n);
}

QSize DialogText::sizeHint() const
{
    return QSize(450, 1);
}

void DialogText::showEvent(QShowEvent* event)
{
    NRestoreDialogGeometry(this, Main(), gPosX, gPosY, gPosWidth, gPosHeight, gPosInit);
    QDialog::showEvent(event);
}

void DialogText::hideEvent(QHideEvent* event)
{
    NKeepDialogGeometry(this, gPosX, gPosY, gPosWidth, gPosHeight, gPosInit);
    // Runs after OK and after Cancel alike, so font, size and unit are remembered even when the
    // text itself is given up.
    saveSettings();
    QDialog::hideEvent(event);
}

void DialogText::openSettings()
{
    QSettings* s = Settings();
    if (!s) return;
    // A missing key leaves the static at the value it already has in this run.
    if (s->contains(kKeyFontIndex)) gLastFontIndex = int(s->value(kKeyFontIndex).toDouble());
    // A chosen family comes back by its name, where it stands in today's list. The index alone says
    // nothing: it is written when nothing was chosen too, and may name another family by now.
    if (s->contains(kKeyFontName)) {
        int index = -1;
        // A stored family that is not in the list turns the choice off, and StartFontIndex goes on
        // to the application's font.
        gFontChosen = FontExists(s->value(kKeyFontName).toString().toStdWString(), &index);
        if (gFontChosen) gLastFontIndex = index;
    }
    if (s->contains(kKeyFontSize)) gLastFontSize = s->value(kKeyFontSize).toDouble();
    if (s->contains(kKeyFontUnit)) gLastFontUnit = s->value(kKeyFontUnit).toInt();
}

void DialogText::saveSettings()
{
    QSettings* s = Settings();
    if (!s) return;
    s->setValue(kKeyFontIndex, gLastFontIndex);
    // Without a choice the stored name stays: a family missing from this run's list (a font taken out for a
    // while) is the start again once it is back.
    if (gFontChosen && gLastFontIndex >= 0 && gLastFontIndex < int(g_fontListName.size()))
        s->setValue(kKeyFontName, QString::fromStdWString(g_fontListName[size_t(gLastFontIndex)]));
    s->setValue(kKeyFontSize, gLastFontSize);
    s->setValue(kKeyFontUnit, gLastFontUnit);
}

// The validator lets a half-typed entry stand, so the field can be empty or too small at any
// moment. Such input, and anything not finite, counts as MinTextSize.
double DialogText::SizeValue() const
{
    bool ok = false;
    const double v = sizeCombo->currentText().toDouble(&ok);
    return ok && v >= MinTextSize && std::isfinite(v) ? v : MinTextSize;
}

// Prepares the dialog for a new text: antialiasing comes from the argument and the colour from the
// current drawing colour, while the other controls keep the last used values. OK stays off until
// something is typed.
void DialogText::InitStyle(bool antialias)
{
    textEdit->clear();
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    checkAA->setChecked(antialias);
    gTextColor = AM()->Control()->Color();
    updateControl();
}

void DialogText::GetStyle(const CTextBalloon& b)
{
    textEdit->clear();
    QString text;
    // Each line gets a break, the last one too: "A" and "B" become "A\nB\n". SetStyle drops the
    // one empty part this leaves at the end, so the lines come back unchanged.
    for (unsigned i = 0; i < b.LineNum(); ++i)
        text += QString::fromStdWString(b.Line(int(i))) + QLatin1Char('\n');
    textEdit->insertPlainText(text);
    // Drops the change that inserting the text has just marked. The controls set below may mark
    // one again.
    mChanged = false;
    int font = -1;
    // A family that is not in the list leaves the combo on the entry it had.
    if (FontExists(b.font, &font)) fontCombo->setCurrentIndex(font);
    sizeCombo->setEditText(QString::number(b.cs, 'g', 6));
    unitCombo->setCurrentIndex(int(b.unit));
    // The spin boxes take whole numbers, so a spacing is cut towards zero: 2.7 shows as 2 and -2.7
    // as -2.
    spacingChar->setValue(int(std::trunc(b.cm)));
    spacingLine->setValue(int(std::trunc(b.lm)));
    checkAA->setChecked(b.AA);
    alignCombo->setCurrentIndex(b.align);
    checkBold->setChecked(b.bold);
    checkItalic->setChecked(b.italic);
    checkStrike->setChecked(b.strike);
    gTextColor = b.color;
    edgeWidth[0]->setValue(b.edgePixel);
    edgeWidth[1]->setValue(b.edgePixel2);
    // An edge of width 0 says nothing about its colour, so the last used colour stays in the
    // swatch.
    if (b.edgePixel > 0) gEdgeColor[0] = b.edgeColor;
    if (b.edgePixel2 > 0) gEdgeColor[1] = b.edgeColor2;
    const int deg = NRoundHalfAway(Deg(b.rotRad));
    rotSlider->setValue(deg);
    rotCombo->setCurrentIndex(-1);
    // Read back from the slider, whose range limits the angle to -180 to 180, so that field and
    // slider show the same number.
    rotCombo->setEditText(QString::number(rotSlider->value()));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(LinesOK());
    updateControl();
}

// Writes the controls into a text block; the caller must call UpdateText afterwards. Both the
// preview and the final OK come through here.
void DialogText::SetStyle(CTextBalloon& b)
{
    QStringList parts = Parts(textEdit->toPlainText());
    // Only one empty part goes: "A\n\n" splits into "A" and two empty parts and keeps "A" with one
    // empty line. An empty field ends up with no lines at all.
    if (!parts.isEmpty() && parts.back().isEmpty()) parts.removeLast();
    std::vector<nstring> lines;
    for (const QString& p : parts)
        lines.push_back(p.toStdWString());
    b.SetLines(lines);
    b.cs = SizeValue();
    // An index of -1, when nothing is selected, would turn into a huge unsigned value; it counts
    // as the first unit.
    b.unit = uint32_t(std::max(0, unitCombo->currentIndex()));
    b.cm = spacingChar->value();
    b.lm = spacingLine->value();
    b.AA = checkAA->isChecked();
    b.rotRad = Rad(rotSlider->value());
    b.align = alignCombo->currentIndex();
    b.bold = checkBold->isChecked();
    b.italic = checkItalic->isChecked();
    b.strike = checkStrike->isChecked();
    const int font = fontCombo->currentIndex();
    // With no font list there is no entry to take: the block keeps its font.
    if (font >= 0 && font < int(g_fontListName.size()))
        b.SetFont(g_fontListName[size_t(font)], uint32_t(g_fontListCharset[size_t(font)]));
    // A family name starting with "@" turns the column flag on, any other turns it off. The test
    // for an empty name must come first, as front() needs a character.
    b.column = !b.font.empty() && b.font.front() == L'@';
    b.color = gTextColor;
    b.edgeColor = gEdgeColor[0];
    b.edgeColor2 = gEdgeColor[1];
    b.edgePixel = edgeWidth[0]->value();
    b.edgePixel2 = edgeWidth[1]->value();
    // Also reached from the preview, so these values carry over to the next dialog even after a
    // Cancel.
    gLastAlignIndex = b.align;
    gLastBold = b.bold;
    gLastItalic = b.italic;
    gLastStrike = b.strike;
}

// An empty field splits into one empty part and is refused. A lone line break already gives two
// parts and passes.
bool DialogText::LinesOK() const
{
    const QStringList parts = Parts(textEdit->toPlainText());
    return parts.size() >= 2 || (parts.size() == 1 && !parts.front().isEmpty());
}

void DialogText::fontSelected(int index)
{
    // This emits no activated signal, so the lines below do by hand what onFontSelect does for a
    // pick in the combo.
    fontCombo->setCurrentIndex(index);
    gLastFontIndex = index;
    gFontChosen = true;
    OnChanged();
}

// Edge 2 can be set only while edge 1 has a width, and swapping needs both. The widths can change
// from code as well as by hand, so the loading, clearing and swapping code calls this too.
void DialogText::updateControl()
{
    const int w1 = edgeWidth[0]->value(), w2 = edgeWidth[1]->value();
    edgeColorLabel[0]->setEnabled(w1 != 0);
    edgeColorLabel[1]->setEnabled(w2 != 0);
    edgeWidth[1]->setEnabled(w1 != 0);
    swapButton->setEnabled(w1 != 0 && w2 != 0);
}

// Marks a change that should wait for a pause. Each further call sets the time anew, so the
// preview comes a second after the last of them. PreviewTick must read the same clock, or the
// difference means nothing.
void DialogText::OnChanged()
{
    mChangeTime = mClock ? mClock() : NTick();
    mChanged = true;
}

// Marks a finished change: a time of 0 tells PreviewTick not to wait, so the preview comes at the
// next tick.
void DialogText::OnChanged2()
{
    mChangeTime = 0;
    mChanged = true;
}

void DialogText::onFontSelect(int index)
{
    gLastFontIndex = index;
    gFontChosen = true;
    OnChanged();
}

void DialogText::onFontPreview(bool)
{
    auto picker = std::make_unique<DialogTextFont>(this);
    picker->InitIndex(fontCombo->currentIndex());
    picker->exec();
}

void DialogText::onCharSize()
{
    gLastFontSize = SizeValue();
    OnChanged();
}

void DialogText::onCharSpacing(int value)
{
    gLastSpacingChar = value;
    OnChanged();
}

void DialogText::onLineSpacing(int value)
{
    gLastSpacingLine = value;
    OnChanged();
}

void DialogText::onEdge(int)
{
    updateControl();
    OnChanged();
}

void DialogText::onClear(bool)
{
    gEdgeColor[0] = TBpp32::FromWord(0xFFFFFFFF);
    gEdgeColor[1] = TBpp32::FromWord(0xFF000000);
    // Setting a width that is already 0 emits nothing, so onEdge may not run. The colours have
    // changed all the same, hence the explicit calls below.
    edgeWidth[0]->setValue(0);
    edgeWidth[1]->setValue(0);
    update();
    updateControl();
    OnChanged();
}

void DialogText::onSwap(bool)
{
    std::swap(gEdgeColor[0], gEdgeColor[1]);
    // Both widths are read before either is set. With 3 and 5, setting the first box to 5 before
    // reading it would leave 5 in both.
    const int w1 = edgeWidth[0]->value(), w2 = edgeWidth[1]->value();
    edgeWidth[0]->setValue(w2);
    edgeWidth[1]->setValue(w1);
    update();
    updateControl();
    OnChanged();
}

// Serves the check boxes, the alignment, the unit and every edit of the text, which is why the OK
// button is refreshed here. Bold, italic, strike and alignment are remembered later, in SetStyle.
void DialogText::onBoldItalicStrike()
{
    gLastFontAA = checkAA->isChecked();
    gLastFontUnit = unitCombo->currentIndex();
    buttons->button(QDialogButtonBox::Ok)->setEnabled(LinesOK());
    OnChanged();
}

void DialogText::onSizeMinus()
{
    const double x = SizeValue();
    if (x <= 1) return;
    // Above 20, or in pixels, the step is a whole 1, else a half: 24 gives 23, 20 gives 19.5, and
    // 1.2 stops at 1.0.
    const QString text = x > 20 || unitCombo->currentIndex() == 1
                             ? QString::number(int64_t(std::trunc(x - 1)))
                             : QString::number(std::max(1.0, x - 0.5), 'f', 1);
    sizeCombo->lineEdit()->setText(text);
    OnChanged();
}

void DialogText::onSizePlus()
{
    const double x = SizeValue();
    if (x >= MaxTextSize) return;
    // The whole step starts at 19.5 here, so that 19.5 gives 20 and 20 gives 21, the same sizes
    // the minus button passes on its way down.
    const QString text = x >= 19.5 || unitCombo->currentIndex() == 1
                             ? QString::number(int64_t(std::trunc(x + 1)))
                             : QString::number(x + 0.5, 'f', 1);
    sizeCombo->lineEdit()->setText(text);
    OnChanged();
}

void DialogText::onSliderRot(int value)
{
    rotCombo->setEditText(QString::number(value));
    // Must come last. The new field text runs onComboRot2, which sets the change time to 0; this
    // puts the current time back, so the preview waits while the slider is being dragged.
    OnChanged();
}

void DialogText::onSliderRotDone()
{
    // The drag is over, so the wait that onSliderRot started is cut short.
    OnChanged2();
}

void DialogText::onComboRot(int)
{
    onComboRot2(rotCombo->currentText());
}

void DialogText::onComboRot2(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // A half-typed entry such as "-" or an empty field leaves the slider where it is.
    if (!ok) return;
    // Moving the slider runs onSliderRot, which writes the field again. Without the block that
    // text would come straight back into this function.
    const QSignalBlocker block(rotCombo);
    rotSlider->setValue(v);
    OnChanged2();
}

void DialogText::timerEvent(QTimerEvent* event)
{
    // Timers that are not the dialog's own go on to the base class.
    if (event->timerId() != mTimer) {
        QDialog::timerEvent(event);
        return;
    }
    PreviewTick();
}

void DialogText::PreviewTick()
{
    if (!mChanged) return;
    const uint64_t now = mClock ? mClock() : NTick();
    // A change marked at 5000 is previewed at the first tick from 6000 on. A time of 0 skips the
    // wait.
    if (mChangeTime != 0 && now - mChangeTime < 1000) return;
    // Cleared before the preview runs, so a change marked during it is kept for a later tick.
    mChanged = false;
    Preview();
}

void DialogText::Preview()
{
    CMainServices* m = MainServices();
    WidgetCanvas* canvas = m ? m->AC() : nullptr;
    // Draws only while the active canvas shows the target's document, because the refresh below
    // goes to that canvas.
    if (!canvas || !canvas->Canvas() || canvas->Canvas()->Engine() != mTarget.engine) return;
    CDovidEngine* e = mTarget.engine;
    CDovidLayer* layer = LayerOf(e, mTarget.layer);
    if (!layer) return;
    const CWaitCursorScope wait;
    if (mTarget.object < 0 && layer->IsText()) {
        CTextBalloon& b = layer->Text().TB();
        SetStyle(b);
        b.color = gTextColor;
        layer->UpdateText();
        e->SetActive();
    } else if (CDovidVector* v = mTarget.object >= 0 ? TextObjectOf(mTarget) : nullptr) {
        SetStyle(v->text);
        // A vector object keeps a colour of its own beside the one in its text, so both must be
        // set. ExecuteVector saves and restores this one for the same reason.
        v->prop.color = gTextColor;
        v->UpdateText();
    } else {
        return;
    }
    canvas->onUpdateDirty();
    m->dovidUpdate(DOVID_UPDATE_LAYER_R);
}

void DialogText::Execute(CDovidEngine* e, CDovidUndo* undo, CDovidLayer* layer, int index)
{
    // The layer must really stand at the index, since the preview finds it again by index and the
    // undo step is recorded under it.
    if (!e || !layer || !layer->IsText() || LayerOf(e, index) != layer) return;
    auto dialog = std::make_unique<DialogText>(Main());
    dialog->SetTarget({e, index, -1});
    dialog->GetStyle(layer->Text().TB());
    CDovidLayer saved;
    saved.Copy(*layer, e);
    const int answer = dialog->exec();
    // The preview has written into the real layer, so the original goes back after OK too. The
    // undo step then holds the state before the dialog, and the accepted style is applied on top.
    layer->Copy(saved, e);
    if (answer != QDialog::Accepted) return;
    if (undo) undo->PushUndoLayer(layer, index, "Text");
    dialog->SetStyle(layer->Text().TB());
    layer->UpdateText();
    layer->SetName(layer->Text().TB().FirstLine());
    e->Edit();
    e->SetLayerEdit(layer);
}

// The result says whether the target was a text object, not whether the edit was accepted: a
// Cancel also returns true.
bool DialogText::ExecuteVector(CDovidEngine* e, CDovidUndo* undo, int layerIndex, int objectIndex)
{
    const TTextTarget target{e, layerIndex, objectIndex};
    CDovidVector* v = TextObjectOf(target);
    if (!v) return false;
    CTextBalloon savedText;
    savedText.Copy(v->text);
    const TBpp32 savedColor = v->prop.color;
    auto dialog = std::make_unique<DialogText>(Main());
    dialog->SetTarget(target);
    dialog->GetStyle(v->text);
    const int answer = dialog->exec();
    // Restored before the undo step is pushed, which would otherwise record the previewed text.
    v->text.Copy(savedText);
    v->prop.color = savedColor;
    if (answer == QDialog::Accepted) {
        if (undo) undo->PushUndoVector(v, layerIndex, objectIndex, "Text");
        dialog->SetStyle(v->text);
        v->prop.color = gTextColor;
    }
    // Needed after a Cancel too, as the preview may have left the object built from the text that
    // was given up.
    v->UpdateText();
    return true;
}

void DialogText::ExecuteNew(WidgetCanvas* canvas, int x, int y, bool antialias)
{
    CDovidEngine* e = canvas && canvas->Canvas() ? canvas->Canvas()->Engine() : nullptr;
    if (!e) return;
    auto dialog = std::make_unique<DialogText>(Main());
    dialog->InitStyle(antialias);
    dialog->textEdit->setFocus();
    // Kept so that a dropped layer can give the active place back, and for the undo step; -1 when
    // the document had no layer.
    const int previous = e->LayerCount() > 0 ? e->ActiveIndex() : -1;
    int index = -1;
    // Added before the dialog runs, so that the preview has a layer to draw into.
    CDovidLayer* layer = e->AddLayerText(true, false, &index);
    if (!layer) return;
    layer->Text().SetOffset(x, y);
    layer->Text().TB().color = AM()->Control()->Color();
    dialog->SetTarget({e, index, -1});
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // An accepted empty text is dropped like a cancelled one: a layer without its undo step must not stay.
    if (!accepted || !dialog->LinesOK()) {
        // Removes the layer, previewed text included, and records no undo step, so the history
        // knows nothing of the attempt.
        e->DeleteLayerAt(index);
        e->SetActive(previous);
    } else {
        if (CDovidUndo* undo = canvas->Canvas()->Event()->Undo())
            undo->PushUndoLayerAdd(index, previous, "Layer (Add Text)");
        dialog->SetStyle(layer->Text().TB());
        layer->UpdateText();
        e->SetActive();
        layer->SetName(layer->Text().TB().FirstLine());
        e->Edit();
        e->SetLayerEdit(layer);
    }
    if (CMainServices* m = MainServices())
        m->dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_NAVI_R);
}
