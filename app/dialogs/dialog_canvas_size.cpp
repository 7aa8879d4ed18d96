/*
 * Lets the user change the canvas size, either by adding margins to each side or by giving a new
 * size with an anchor. Both dialogs are run by a static Execute, which shows the dialog, reads its
 * fields as pixels, calls EventCanvasResize and refreshes the canvas and the main window. The
 * fields keep a pixel value beside their text, so that a change of unit converts from pixels and
 * not from rounded text. In the resize dialog, a preview draws the new frame over a thumbnail, and
 * a preset can replace the typed size.
 */
#include "app/dialogs/dialog_canvas_size.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_image_size.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/command/canvas_command.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/view/view.h"
#include "engine/view/view_misc.h"
#include "vesk/core/numbers.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/rect.h"
#include "vesk/raster/line_draw.h"

using namespace vesk;

// The four arrays share one index: 0 above, 1 below, 2 left, 3 right, as Execute reads them. They
// are updated while the user edits, so a cancelled dialog is remembered too.
bool DialogCanvasExpansion::gLastCheck[4] = {true, true, true, true};
int DialogCanvasExpansion::gLastPx[4] = {0, 0, 0, 0};
QString DialogCanvasExpansion::gLastValue[4] = {"0", "0", "0", "0"};
int DialogCanvasExpansion::gLastUnit[4] = {0, 0, 0, 0};
int DialogCanvasExpansion::gPosX = 0;
int DialogCanvasExpansion::gPosY = 0;
bool DialogCanvasExpansion::gPosInit = false;
int DialogCanvasResize::gPosX = 0;
int DialogCanvasResize::gPosY = 0;
bool DialogCanvasResize::gPosInit = false;

namespace {

constexpr int kMaxSide = 20000;

void NWarnFailed(QWidget* over)
{
    QMessageBox::warning(over, QString(), Trans_StrMain(700), QMessageBox::Ok);
}

} // namespace

// ---- expansion

DialogCanvasExpansion::DialogCanvasExpansion(QWidget* parent) : QDialog(parent)
{
    auto* box = new QVBoxLayout(this);
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout;
        checks[i] = new QCheckBox(Str(10 + i), this);
        checks[i]->setChecked(gLastCheck[i]);
        edits[i] = new QLineEdit(gLastValue[i], this);
        units[i] = new QComboBox(this);
        units[i]->addItems({"pixel", "cm", "inch"});
        units[i]->setCurrentIndex(gLastUnit[i]);
        // Restored from the last run and not worked out from the text, because dpi() gives 0 until
        // init() has set the canvas.
        px[i] = gLastPx[i];
        row->addWidget(checks[i]);
        row->addWidget(edits[i]);
        row->addWidget(units[i]);
        box->addLayout(row);
        connect(checks[i], &QCheckBox::clicked, this, &DialogCanvasExpansion::onCheck);
        // textEdited fires for typing but not for setText, so the text written by onCombo does not
        // come back here and replace the exact pixel value. The signals are connected after the
        // fields are filled, so restoring a unit does not run onCombo.
        connect(edits[i], &QLineEdit::textEdited, this, [this, i](const QString& t) { onEdit(i, t); });
        connect(units[i], &QComboBox::currentIndexChanged, this, [this, i](int u) { onCombo(i, u); });
    }
    NOkCancel(this, box);
    setWindowTitle(Str(0));
    RemoveQuestion(this);
    updateControl();
}

QString DialogCanvasExpansion::Str(int id)
{
    return Trans_StrKV(3800 + id);
}

void DialogCanvasExpansion::init(VormelCanvas* c)
{
    canvas = c;
}

int DialogCanvasExpansion::dpi() const
{
    return canvas && canvas->Engine() ? canvas->Engine()->Dpi() : 0;
}

int DialogCanvasExpansion::getPx(int side) const
{
    if (side < 0 || side > 3 || !checks[side]->isChecked()) return 0;
    const QString text = edits[side]->text();
    int v = 0;
    switch (units[side]->currentIndex()) {
    case 2:
        v = Inch2PixelI(text.toDouble(), dpi());
        break;
    case 1:
        v = Cm2PixelI(text.toDouble(), dpi());
        break;
    default:
        v = NFieldInt(text);
        break;
    }
    return std::clamp(v, 0, kMaxSide);
}

void DialogCanvasExpansion::updateControl()
{
    for (int i = 0; i < 4; ++i) {
        edits[i]->setEnabled(checks[i]->isChecked());
        units[i]->setEnabled(checks[i]->isChecked());
    }
}

void DialogCanvasExpansion::onCheck(bool)
{
    updateControl();
    for (int i = 0; i < 4; ++i)
        gLastCheck[i] = checks[i]->isChecked();
}

void DialogCanvasExpansion::onEdit(int side, const QString&)
{
    px[side] = getPx(side);
    gLastPx[side] = px[side];
    gLastValue[side] = edits[side]->text();
}

// Rewrites the text from px, which stays as it is, so going from pixel to inch and back brings the
// same number again.
void DialogCanvasExpansion::onCombo(int side, int unit)
{
    QString text;
    if (unit == 2)
        text = DialogCanvasReso2::getFloatStr(Pixel2Inch(px[side], dpi()));
    else if (unit == 1)
        text = DialogCanvasReso2::getFloatStr(Pixel2Cm(px[side], dpi()));
    else
        text = QString::number(px[side]);
    edits[side]->setText(text);
    gLastUnit[side] = unit;
    gLastValue[side] = text;
}

void DialogCanvasExpansion::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogCanvasExpansion::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogCanvasExpansion::Execute(WidgetCanvas* canvas)
{
    if (!canvas || !canvas->Canvas()) return;
    VormelCanvas* vc = canvas->Canvas();
    auto* dialog = new DialogCanvasExpansion(canvas);
    dialog->init(vc);
    if (dialog->exec() != QDialog::Accepted) {
        delete dialog;
        return;
    }
    const int above = dialog->getPx(0), below = dialog->getPx(1);
    const int left = dialog->getPx(2), right = dialog->getPx(3);
    CDovidEngine* e = vc->Engine();
    // The rectangle is in the old canvas's coordinates, so margins above and to the left give a
    // negative origin. A width of 100 with 10 left and 5 right gives x = -10 and width 115, ending
    // at 105.
    const NRECT rect(-left, -above, e->Width() + left + right, e->Height() + above + below);
    // The dialog is the parent of the warning, so it must not be deleted before this point.
    if (!EventCanvasResize(vc->Event(), rect, false, nullptr)) NWarnFailed(dialog);
    canvas->onResize();
    if (CMainServices* m = MainServices()) m->dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_NAVI_R);
    delete dialog;
}

// ---- preview

WidgetResizeImage::WidgetResizeImage(QWidget* parent) : QWidget(parent)
{
    view.Resize(CDovid::MagInt(200), CDovid::MagInt(200));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WidgetResizeImage::sizeHint() const
{
    return QSize(CDovid::MagInt(200), CDovid::MagInt(200));
}

void WidgetResizeImage::Init(CDovidEngine* e)
{
    if (!e || e->Width() <= 0 || e->Height() <= 0) return;
    const NRECT fit = FitRect(view.Width(), view.Height(), e->Width(), e->Height());
    // Fits the document into the view. Each side is kept at 1 pixel or more, since a very long,
    // thin document could otherwise shrink to nothing. The scales are taken from the final
    // thumbnail size, so a frame of the document's own size covers the thumbnail exactly.
    thumb.Resize(std::max(1, fit.width), std::max(1, fit.height));
    scaleX = double(thumb.Width()) / e->Width();
    scaleY = double(thumb.Height()) / e->Height();
    CDovidViewMisc::DrawThumbnail(e, thumb);
}

// Just stores the values; the frame moves at the next paint, which is why updatePreview calls
// repaint afterwards.
void WidgetResizeImage::UpdateState(int a, int w, int h)
{
    anchor = a;
    newWidth = w;
    newHeight = h;
}

void WidgetResizeImage::Render()
{
    view.FillChecker(TBpp32::FromWord(0xFFE0E0E0u), TBpp32::FromWord(0x00C0C0C0u), 8);
    const int ox = view.Width() / 2 - thumb.Width() / 2;
    const int oy = view.Height() / 2 - thumb.Height() / 2;
    view.Blt(ox, oy, &thumb);
    const int fw = int(newWidth * scaleX + 0.5), fh = int(newHeight * scaleY + 0.5);
    // What the frame leaves free of the thumbnail, negative when the canvas grows. The anchor
    // splits into column and row: 5 is column 2, row 1. With a thumbnail 200 wide and a frame of
    // 240, dx is -40, and a centred anchor moves the frame 20 to the left, so it sticks out evenly
    // on both sides.
    const int dx = thumb.Width() - fw, dy = thumb.Height() - fh;
    const int col = anchor % 3, row = anchor / 3;
    const int x = ox + (col == 0 ? 0 : col == 1 ? dx / 2 : dx);
    const int y = oy + (row == 0 ? 0 : row == 1 ? dy / 2 : dy);
    auto outline = [this](TBpp32 c, int x0, int y0, int x1, int y1) {
        DrawLine(&view, c, 128, x0, y0, x1, y0);
        DrawLine(&view, c, 128, x0, y1, x1, y1);
        // The vertical lines leave out the corner pixels, which the horizontal ones have drawn
        // already; at opacity 128 a second pass would make them stronger.
        if (y1 - y0 > 1) {
            DrawLine(&view, c, 128, x0, y0 + 1, x0, y1 - 1);
            DrawLine(&view, c, 128, x1, y0 + 1, x1, y1 - 1);
        }
    };
    // Keeps the frame at least 2 x 2, so it stays visible for a tiny canvas.
    const int ew = fw >= 3 ? fw : 2, eh = fh >= 3 ? fh : 2;
    outline(TBpp32::FromWord(0xFFFF0000u), x, y, x + ew - 1, y + eh - 1);
    if (fw > 2 && fh > 2) {
        // The white frame lies one pixel inside the red one: with fw = 100 red spans x to x + 99
        // and white x + 1 to x + 98.
        const int r = fw - 2 >= 3 ? fw - 2 : 2, b = fh - 2 >= 3 ? fh - 2 : 2;
        outline(TBpp32::FromWord(0xFFFFFFFFu), x + 1, y + 1, x + r, y + b);
    }
}

void WidgetResizeImage::paintEvent(QPaintEvent*)
{
    Render();
    QPainter p(this);
    view.Display(&p, 0, 0, false);
}

// ---- canvas size

DialogCanvasResize::DialogCanvasResize(QWidget* parent) : QDialog(parent)
{
    auto* box = new QVBoxLayout(this);
    preview = new WidgetResizeImage(this);
    box->addWidget(preview, 0, Qt::AlignHCenter);
    auto* sizeRow = new QHBoxLayout;
    comboSize = new QComboBox(this);
    // Text ids 21 to 25 become indices 0 to 4, which NCanvasPresetSize takes as the preset number;
    // 0 is the typed size.
    for (int i = 21; i <= 25; ++i)
        comboSize->addItem(Str(i));
    sizeRow->addWidget(new QLabel(Str(20), this));
    sizeRow->addWidget(comboSize);
    box->addLayout(sizeRow);
    auto* grid = new QGridLayout;
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 9; ++i) {
        anchors[i] = new QRadioButton(Str(i), this);
        anchors[i]->setFocusPolicy(Qt::NoFocus);
        group->addButton(anchors[i], i);
        // Has to match Render, which splits the anchor number the same way.
        grid->addWidget(anchors[i], i / 3, i % 3);
        connect(anchors[i], &QRadioButton::clicked, this, &DialogCanvasResize::onRadioChange);
    }
    box->addLayout(grid);
    checkDelete = new QCheckBox(Str(16), this);
    checkDelete->setChecked(true);
    box->addWidget(checkDelete);
    auto row = [&](const QString& label, QLineEdit*& edit, QComboBox*& unit) {
        auto* r = new QHBoxLayout;
        edit = new QLineEdit(this);
        unit = new QComboBox(this);
        // The index is passed on as the unit: 0 pixel, 1 percent, 2 cm, 3 inch. The expansion
        // dialog has no percent, so there cm is 1 and inch is 2; the two numberings must not be
        // mixed.
        unit->addItems({"pixel", "%", "cm", "inch"});
        r->addWidget(new QLabel(label, this));
        r->addWidget(edit);
        r->addWidget(unit);
        box->addLayout(r);
    };
    row(Str(10), editWidth, comboWidthUnit);
    row(Str(11), editHeight, comboHeightUnit);
    NOkCancel(this, box);
    setWindowTitle(Str(13));
    SetNumberValidator(editWidth, this);
    SetNumberValidator(editHeight, this);
    RemoveQuestion(this);

    connect(editWidth, &QLineEdit::textEdited, this, &DialogCanvasResize::onEditWidth);
    connect(editHeight, &QLineEdit::textEdited, this, &DialogCanvasResize::onEditHeight);
    connect(comboWidthUnit, &QComboBox::currentIndexChanged, this, &DialogCanvasResize::onComboWidthUnit);
    connect(comboHeightUnit, &QComboBox::currentIndexChanged, this, &DialogCanvasResize::onComboHeightUnit);
    connect(comboSize, &QComboBox::currentIndexChanged, this, &DialogCanvasResize::onComboSize);
    updateControl();
}

QString DialogCanvasResize::Str(int id)
{
    return Trans_StrResize(id);
}

// Call this while both units are still on pixel, since the texts are written as pixels. initWidth
// and initHeight stay fixed as the base for the size fields, while curWidth and curHeight follow
// the typing. A size of 0 or less is ignored.
void DialogCanvasResize::initSize(int w, int h)
{
    if (w <= 0 || h <= 0) return;
    editWidth->setText(QString::number(w));
    editHeight->setText(QString::number(h));
    initWidth = curWidth = w;
    initHeight = curHeight = h;
    anchors[4]->setChecked(true);
    preview->UpdateState(4, w, h);
}

void DialogCanvasResize::updateControl()
{
    const bool free = comboSize->currentIndex() == 0;
    for (QRadioButton* a : anchors)
        a->setEnabled(free);
    editWidth->setEnabled(free);
    editHeight->setEnabled(free);
    comboWidthUnit->setEnabled(free);
    comboHeightUnit->setEnabled(free);
    checkDelete->setEnabled(true);
}

int DialogCanvasResize::getDpi() const
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    // Without an active canvas there is no resolution to read, so 600 stands in.
    return c && c->Canvas() ? c->Canvas()->Engine()->Dpi() : 600;
}

int DialogCanvasResize::pixelsOf(const QLineEdit* edit, const QComboBox* unit, int base) const
{
    return NSizeFieldPixels(edit->text(), unit->currentIndex(), base, getDpi());
}

int DialogCanvasResize::getWidth() const
{
    return pixelsOf(editWidth, comboWidthUnit, initWidth);
}

int DialogCanvasResize::getHeight() const
{
    return pixelsOf(editHeight, comboHeightUnit, initHeight);
}

bool DialogCanvasResize::getDeleteCropped() const
{
    return checkDelete->isChecked();
}

int DialogCanvasResize::PosIndex() const
{
    for (int i = 0; i < 9; ++i)
        if (anchors[i]->isChecked()) return i;
    // Nothing checked counts as the centre.
    return 4;
}

void DialogCanvasResize::setWidth(int v)
{
    editWidth->setText(QString::number(v));
}

void DialogCanvasResize::setHeight(int v)
{
    editHeight->setText(QString::number(v));
}

void DialogCanvasResize::updatePreview()
{
    preview->UpdateState(PosIndex(), getWidth(), getHeight());
    preview->repaint();
}

void DialogCanvasResize::onEditWidth(const QString&)
{
    curWidth = getWidth();
    updatePreview();
}

void DialogCanvasResize::onEditHeight(const QString&)
{
    curHeight = getHeight();
    updatePreview();
}

void DialogCanvasResize::onRadioChange()
{
    updatePreview();
}

QString DialogCanvasResize::textOf(int unit, int px, int base) const
{
    return NSizeFieldText(unit, px, base, getDpi());
}

void DialogCanvasResize::onComboWidthUnit(int unit)
{
    // A combo box reports -1 when it has no selection, and the range test drops that.
    if (unit < 0 || unit > 3) return;
    editWidth->setText(textOf(unit, curWidth, initWidth));
}

void DialogCanvasResize::onComboHeightUnit(int unit)
{
    if (unit < 0 || unit > 3) return;
    editHeight->setText(textOf(unit, curHeight, initHeight));
}

// Choosing a preset just locks the typed fields and anchors; its size is worked out in Execute
// after the dialog is accepted.
void DialogCanvasResize::onComboSize(int)
{
    updateControl();
}

void DialogCanvasResize::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    editWidth->setFocus();
    editWidth->selectAll();
}

void DialogCanvasResize::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

// w and h come in as the typed size and are overwritten for presets 1 to 4; any other number
// leaves them alone. On a spread the width comes from its own functions, while the height is found
// the same way in both cases.
void NCanvasPresetSize(const CDovidEngine* e, int preset, int dpi, int* w, int* h)
{
    const CDovidComicGuide& g = e->comicGuide;
    double fw = *w, fh = *h;
    switch (preset) {
    case 1:
        fw = g.spread ? g.SpreadInnerWidth(dpi) : g.InnerWidthPx(dpi);
        fh = g.InnerHeightPx(dpi);
        break;
    case 2:
        fw = g.spread ? g.SpreadOuterWidth(dpi) : g.OuterWidthPx(dpi);
        fh = g.OuterHeightPx(dpi);
        break;
    case 3:
        fw = g.spread ? g.SpreadCanvasWidth(dpi) : g.CanvasWidth(dpi);
        fh = g.CanvasHeight(dpi);
        break;
    case 4: {
        // Adds 4 cm in all to a side, not 4 cm at each edge. The sums are made in double, so a
        // huge guide length cannot overflow int before the clamp.
        const int m = Cm2PixelI(4.0, dpi);
        fw = g.spread ? g.SpreadTomboWidth(dpi) : double(g.CanvasWidth(dpi)) + m;
        fh = double(g.CanvasHeight(dpi)) + m;
        break;
    }
    default:
        return;
    }
    // Guide lengths come from settings and may be anything: the preset obeys the typed sizes' limits.
    auto clampSide = [](double v) { return !(v >= 1.0) ? 1 : v >= kMaxSide ? kMaxSide : int(v); };
    *w = clampSide(fw);
    *h = clampSide(fh);
}

void DialogCanvasResize::Execute(WidgetCanvas* canvas)
{
    if (!canvas || !canvas->Canvas()) return;
    VormelCanvas* vc = canvas->Canvas();
    CDovidEngine* e = vc->Engine();
    CMainServices* m = MainServices();
    auto* dialog = new DialogCanvasResize(canvas);
    dialog->initSize(e->Width(), e->Height());
    dialog->preview->Init(e);
    // The presets come from the comic guide, so they can be chosen only while it is visible;
    // otherwise index 0 keeps the typed size.
    const bool guide = e->comicGuide.visible;
    dialog->comboSize->setEnabled(guide);
    if (!guide) dialog->comboSize->setCurrentIndex(0);
    dialog->updateControl();
    if (dialog->exec() != QDialog::Accepted) {
        delete dialog;
        return;
    }
    int w = dialog->getWidth(), h = dialog->getHeight();
    const bool crop = dialog->getDeleteCropped();
    const int anchor = dialog->PosIndex();
    NCanvasPresetSize(e, dialog->comboSize->currentIndex(), e->Dpi(), &w, &h);
    // Nothing to do at an unchanged size, unless cropping is on and the layers hold pixels outside
    // the canvas: then the command still runs to cut them.
    if (w == e->Width() && h == e->Height() && !(crop && e->HasOutsideCanvasPixel())) {
        delete dialog;
        return;
    }
    // The engine's resize command: it holds the document's drawing lock and the controller's busy flag for
    // the whole change, since its progress lets events run (and the canvas thread, auto-save and pool
    // workers read the document) while the layers are cut; a layer it could not finish rolls the step back.
    BeforeQtProgress();
    const uint64_t t0 = NTick();
    const bool done = EventCanvasResize(vc->Event(), anchor, w, h, crop, &QtProgress);
    if (m) m->addBench(QStringLiteral("Resize (Execute): %1 [ms]").arg(NTick() - t0));
    // Called on success and failure alike, and before the warning, so the progress display is
    // finished when the message box opens.
    AfterQtProgress();
    if (!done) NWarnFailed(dialog);
    // The old view position was meant for the old size, so the view is centred again.
    vc->View()->SetViewCenter();
    canvas->onResize();
    if (m) m->dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_NAVI_R);
    delete dialog;
}
