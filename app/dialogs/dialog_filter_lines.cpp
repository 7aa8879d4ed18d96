/*
 * Draws focus, speed and burst lines through one shared base dialog that owns the sliders, the
 * preview and the final run. Each derived constructor passes a table of rows pointing at its own
 * statics, calls build, then sets the sliders; GetLineInfo later reads those sliders by row index
 * into an effect record. Slider movement only marks the preview dirty, and onTick, a slider
 * release or a button then calls UpdateChild. drawPreview and Filter both go through WithRecord
 * and Raster with the same seed, but differ in target image, scale and area. Values and seeds are
 * class statics, so they carry over from one dialog to the next.
 */
#include "app/dialogs/dialog_filter_lines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_filter_pickers.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/filter_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/effect/line_effect.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/transform/tile_transform.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_info.h"
#include "vesk/core/numbers.h"

using vesk::CDovidLayer;
using vesk::CFilterLineBase;
using vesk::CFilterLineParallel;
using vesk::CFilterLineRadial;
using vesk::CFilterLineUrchin;
using vesk::NRECT;
using vesk::VormelCanvas;

namespace {

// Null means there is no engine, no selection or no mask; both drawing paths put the pointer into
// the record as it is, and Filter sets mRect only when it is not null.
const vesk::CImageTile8* SelectionMask(const vesk::CDovidEngine* e)
{
    const vesk::CDovidSelect* select = e ? e->CurrentSelect() : nullptr;
    return select ? select->GetMask() : nullptr;
}

// Takes the first control found, in the order engine, event, manager. The result can still be
// null, and drawPreview and Filter then draw no lines.
const vesk::CDovidControl* ControlOf(const VormelCanvas* c)
{
    if (c->Engine() && c->Engine()->Control()) return c->Engine()->Control();
    if (c->Event() && c->Event()->Control()) return c->Event()->Control();
    vesk::VormelManager* m = vesk::AM();
    return m ? m->Control() : nullptr;
}

// The three effects' rasterisers behind one call; the speed lines have no centre.
template <class TImage, class TColour>
void Raster(CFilterLineRadial& r, TImage* image, NRECT* frame, double scale, double cx, double cy, TColour c)
{
    r.Rasterlize(image, frame, scale, cx, cy, c);
}
template <class TImage, class TColour>
void Raster(CFilterLineUrchin& r, TImage* image, NRECT* frame, double scale, double cx, double cy, TColour c)
{
    r.Rasterlize(image, frame, scale, cx, cy, c);
}
template <class TImage, class TColour>
void Raster(CFilterLineParallel& r, TImage* image, NRECT* frame, double scale, double, double, TColour c)
{
    r.Rasterlize(image, frame, scale, c);
}

// Runs f with a default record of the dialog's effect.
template <class F> void WithRecord(DialogFilterLines::TKind kind, F&& f)
{
    // f is a generic lambda, compiled once per record type, so the matching Raster overload is
    // picked at compile time. The record lives on this stack frame: f must not keep a pointer to
    // it.
    switch (kind) {
    case DialogFilterLines::Focus: {
        CFilterLineRadial r;
        f(r);
        break;
    }
    case DialogFilterLines::Speed: {
        CFilterLineParallel r;
        f(r);
        break;
    }
    case DialogFilterLines::Burst: {
        CFilterLineUrchin r;
        f(r);
        break;
    }
    }
}

// Indexed by lineKind, so the order has to follow TKind: Focus, Speed, Burst. A new kind needs an
// entry here and a case in WithRecord.
const char* const kBenchLabel[] = {"LineConcent: ", "LineRyusen: ", "LineUrchin: "};

} // namespace

double NLinePreviewScale(double zoom)
{
    if (zoom > 0.5) return 1.0;
    // The comparison is strict, so an exact power of two gets its own scale: zoom 0.5 passes k = 1
    // (0.5 > 0.25) and gives 0.5, while 0.25 fails k = 1, passes k = 2 (0.25 > 0.125) and gives
    // 0.25. A zoom of 0.3 gives 0.5.
    for (int k = 1; k <= 9; ++k)
        if (zoom > std::ldexp(1.0, -(k + 1))) return std::ldexp(1.0, -k);
    return 1.0;
}

// Only stores the table and the seed pointer; the derived constructor must call build itself.
// Inside this constructor the name rows means the moved-from parameter, not the member, so code
// that needs the table belongs in build.
DialogFilterLines::DialogFilterLines(QWidget* parent, TPlace place, TKind kind, int base, int width,
                                     std::vector<TRow> rows, int* seed)
    : DialogFilterFrame(parent, place, &Trans_StrFilter, base, width), lineKind(kind), rows(std::move(rows)),
      seedValue(seed)
{
}

// Must run once, before InitParam or setSliders, because those index sliders by row number. Row
// order becomes slider order, which each GetLineInfo relies on. Without a picker the rows go
// straight into the frame's box and pickerText is not used.
void DialogFilterLines::build(QWidget* picker, int pickerText, int resetText, int seedText)
{
    QVBoxLayout* controls = box();
    QHBoxLayout* columns = nullptr;
    if (picker) {
        // The frame's box holds the two columns; the rows go into the right one.
        columns = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->addWidget(picker);
        left->addWidget(newLabel(Str(pickerText)));
        left->addStretch();
        controls = new QVBoxLayout;
        columns->addLayout(left);
        columns->addLayout(controls);
        box()->addLayout(columns);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        QSliderHD* slider = newSlider(rows[i].min, rows[i].max, *rows[i].value);
        auto* value = newLabel(QStringLiteral("---"));
        auto* row = new QHBoxLayout;
        // Only the focus dialog's row 6 shows a word beside its number, so its label gets more
        // room. Both splits add up to 9 (6 + 3 or 8 + 1), which keeps the slider columns starting
        // at the same place.
        const bool aspect = lineKind == Focus && rows[i].text == 6;
        row->addWidget(newLabel(Str(rows[i].text)), 3);
        row->addWidget(slider, aspect ? 6 : 8);
        row->addWidget(value, aspect ? 3 : 1);
        controls->addLayout(row);
        sliders.push_back(slider);
        valueLabels.push_back(value);
        // Connected after newSlider has set the start value, so building the row does not mark the
        // preview dirty. valueChanged also covers keyboard and wheel changes, for which no
        // sliderMoved is sent; a drag may reach the slot through both signals, which just repeats
        // the caption and the mark.
        connect(slider, &QSliderHD::sliderMoved, this, &DialogFilterLines::onSliderMove);
        connect(slider, &QSliderHD::valueChanged, this, &DialogFilterLines::onSliderMove);
        connect(slider, &QSliderHD::sliderReleased, this, &DialogFilterLines::onSliderRelease);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    resetButton = new QPushButton(Str(resetText), this);
    seedButton = new QPushButton(Str(seedText), this);
    buttons->addWidget(resetButton);
    buttons->addWidget(seedButton);
    controls->addLayout(buttons);
    NOkCancel(this, controls);
    // pressed fires when the button goes down, not on release as clicked would.
    connect(resetButton, &QPushButton::pressed, this, &DialogFilterLines::onPushReset);
    connect(seedButton, &QPushButton::pressed, this, &DialogFilterLines::onPushSeed);
    setWindowTitle(Str(0));
}

// Uses the middle of the canvas, or of the selection's bounds when there is a mask: bounds
// starting at x 100 with width 50 give centreX 125. Without an engine the old centre stays. For
// focus lines GetLineInfo replaces this with the picker's position before each drawing; burst
// lines draw with it as set here.
void DialogFilterLines::setCentreFromCanvas()
{
    const VormelCanvas* c = Controller();
    const vesk::CDovidEngine* e = c ? c->Engine() : nullptr;
    if (!e) return;
    centreX = e->Width() / 2;
    centreY = e->Height() / 2;
    if (const vesk::CImageTile8* mask = SelectionMask(e)) {
        const NRECT r = mask->ColoredRectDetail();
        centreX = r.x + r.width / 2;
        centreY = r.y + r.height / 2;
    }
}

// Writes through the row pointers into the class statics, leaving the sliders as they were.
// setSliders has to follow, or the dialog would go on drawing with the old values.
void DialogFilterLines::resetStatics()
{
    for (const TRow& row : rows)
        *row.value = row.initial;
    *seedValue = 0;
}

void DialogFilterLines::setSliders()
{
    for (size_t i = 0; i < rows.size(); ++i) {
        // Blocked so that setting values in code does not run onSliderMove for each row and mark
        // the preview dirty. The labels are therefore not refreshed either; callers need
        // UpdateCaption, as onReset and onShown do.
        const QSignalBlocker block(sliders[i]);
        sliders[i]->setValue(*rows[i].value);
    }
}

void DialogFilterLines::InitParam(bool reset)
{
    // Speed lines have a direction in place of a centre. The reset has to come before setSliders,
    // which reads the statics.
    if (lineKind != Speed) setCentreFromCanvas();
    if (reset) resetStatics();
    setSliders();
}

QString DialogFilterLines::valueText(size_t i, int v) const
{
    // Row 3 is the line width, the one value in pixels; the others are percentages.
    const int text = rows[i].text;
    if (text == 3) return QStringLiteral("%1 px").arg(v);
    // The sign turns into a word and the number is shown without it: -40 gives Str(9) followed by
    // "40 %", 40 gives Str(8) followed by "40 %", and 0 gives Str(7) alone. The burst dialog also
    // has a row 6, which is a plain percentage, hence the test on lineKind.
    if (lineKind == Focus && text == 6) {
        if (v == 0) return Str(7);
        return QStringLiteral("%1  %2 %").arg(Str(v > 0 ? 8 : 9)).arg(std::abs(v));
    }
    return QStringLiteral("%1 %").arg(v);
}

void DialogFilterLines::UpdateCaption()
{
    for (size_t i = 0; i < rows.size(); ++i)
        valueLabels[i]->setText(valueText(i, sliders[i]->value()));
}

void DialogFilterLines::SaveParam()
{
    for (size_t i = 0; i < rows.size(); ++i)
        *rows[i].value = sliders[i]->value();
}

// Gives a seed from 0 to 9999 and stores it at once in the class static, so the new arrangement of
// lines is kept for the next dialog of this class until a reset sets it back to 0.
void DialogFilterLines::UpdateSeed()
{
    *seedValue = int(Now() % 10000);
}

// Does not draw: rasterising on every step of a drag would be slow, so onTick picks up the mark
// once the slider has rested.
void DialogFilterLines::onSliderMove(int)
{
    UpdateCaption();
    markDirty();
}

// Asks for the preview without waiting for the quiet time, then stores the sliders in the statics.
void DialogFilterLines::onSliderRelease()
{
    UpdateCaption();
    UpdateChild();
    SaveParam();
}

void DialogFilterLines::onPushSeed()
{
    UpdateSeed();
    UpdateChild();
}

// onReset is virtual, so the derived dialog also resets its picker before the preview is asked
// for.
void DialogFilterLines::onPushReset()
{
    onReset();
    UpdateChild();
}

void DialogFilterLines::onReset()
{
    InitParam(true);
    UpdateCaption();
}

// The labels hold "---" from build until UpdateCaption runs here.
void DialogFilterLines::onShown()
{
    UpdateChild();
    UpdateCaption();
    startPreviewTimer(50);
}

void DialogFilterLines::onTick()
{
    if (isDirty() && quietFor(150)) {
        // Cleared before UpdateChild, so a mark set while it runs is kept for a later tick.
        clearDirty();
        UpdateChild();
    }
}

void DialogFilterLines::drawPreview()
{
    VormelCanvas* c = Controller();
    vesk::CDovidEngine* e = c->Engine();
    vesk::CDovidView* view = c->View();
    vesk::CDovidViewFilter* filter = view ? view->Filter() : nullptr;
    if (!e || !filter) return;
    filter->WorkUpdate(32);
    CDovidLayer* layer = e->ActiveLayer();
    const vesk::CDovidControl* control = ControlOf(c);
    vesk::CDovidViewFilter::Data* d = filter->Work(0);
    if (layer && control && d) {
        const double zoom = view->Info()->Zoom();
        const double scale = NLinePreviewScale(zoom);
        WithRecord(lineKind, [&](auto& r) {
            // Lives until the end of the lambda, so both GetLineInfo and the rasteriser run under
            // the seeded generator.
            const vesk::NRandomGuard guard{static_cast<unsigned long>(*seedValue)};
            GetLineInfo(r);
            r.mMask = SelectionMask(e);
            // The preview passes the layer's own offset; Filter passes 0, because its coverage
            // image has the canvas's size and origin.
            r.mOffsetX = layer->OfsX();
            r.mOffsetY = layer->OfsY();
            // Limits the work to the part of the canvas on screen, whereas Filter takes the
            // selection's bounds.
            r.mRect = view->ShownCanvasRect();
            r.mHairline = false;
            NRECT frame(0, 0, e->Width(), e->Height());
            // Held while the lines are written into a work copy and released when the lambda
            // returns, before onUpdateDirty below.
            std::lock_guard<vesk::CDrawMutex> lock(e->DrawLock());
            // A branch needs both the layer's depth and the matching work copy. For 1-bit layers
            // the order matters: at zoom 0.5 the 8-bit copy is taken first, with the 1-bit copy as
            // fallback if it is missing, while at 0.75 only the 1-bit copy is considered.
            if (layer->Is64Bpp() && d->work64)
                Raster(r, d->work64.get(), &frame, scale, centreX, centreY, control->Color64());
            else if (layer->Is32Bpp() && d->work32)
                Raster(r, d->work32.get(), &frame, scale, centreX, centreY, control->Color());
            else if (layer->Is8Bpp() && d->work8)
                Raster(r, d->work8.get(), &frame, scale, centreX, centreY, vesk::TBpp8(control->Color8()));
            else if (layer->Is1Bpp() && zoom <= 0.5 && d->work8)
                Raster(r, d->work8.get(), &frame, scale, centreX, centreY, vesk::TBpp8(control->Color8()));
            else if (layer->Is1Bpp() && d->work1)
                Raster(r, d->work1.get(), &frame, scale, centreX, centreY,
                       vesk::TBpp1(uint8_t(control->Color1())));
        });
    }
    Canvas()->onUpdateDirty();
}

// The lines into a coverage image, then the current colour through it into the layer as one undo step.
void DialogFilterLines::Filter()
{
    WidgetCanvas* canvas = Canvas();
    if (!canvas) return;
    endPreview();
    VormelCanvas* c = canvas->Canvas();
    vesk::CDovidEngine* e = c->Engine();
    if (!e) return;
    const vesk::CImageTile8* mask = SelectionMask(e);
    CDovidLayer* layer = e->ActiveLayer();
    CMainServices* main = MainServices();
    // The early returns all lie above this call, so it is always paired with AfterQtProgress
    // below, even when no layer is drawn on.
    BeforeQtProgress();
    if (main) main->beginBench();
    const vesk::CDovidControl* control = ControlOf(c);
    vesk::CDovidUndo* undo = c->Data() ? c->Data()->Undo() : nullptr;
    if (layer && control && undo) {
        // Holds only how strongly each pixel is covered, drawn at scale 1 with 255 as full
        // coverage. The colour is applied afterwards, so one rasterising pass serves all four
        // layer depths.
        vesk::CImageTile8 coverage(e->Width(), e->Height());
        WithRecord(lineKind, [&](auto& r) {
            const vesk::NRandomGuard guard{static_cast<unsigned long>(*seedValue)};
            GetLineInfo(r);
            r.mMask = mask;
            r.mOffsetX = 0;
            r.mOffsetY = 0;
            r.mProgress = QtProgress;
            r.mFineAA = true;
            if (mask) r.mRect = mask->ColoredRectDetail();
            NRECT frame(0, 0, e->Width(), e->Height());
            Raster(r, &coverage, &frame, 1.0, centreX, centreY, vesk::TBpp8(255));
        });
        // All four fills take the 32-bit colour, whereas the preview picks a colour value per
        // depth.
        const vesk::TBpp32 colour = control->Color();
        NRECT rect;
        bool filled = true;
        if (layer->Is64Bpp())
            rect = vesk::CDovidAct::Fill64_(colour, coverage, e, undo, "");
        else if (layer->Is32Bpp())
            rect = vesk::CDovidAct::Fill32_(colour, coverage, e, undo, "");
        else if (layer->Is8Bpp())
            rect = vesk::CDovidAct::Fill8_(colour, coverage, e, undo, "");
        else if (layer->Is1Bpp())
            rect = vesk::CDovidAct::Fill1_(colour, coverage, e, undo, "");
        else
            filled = false;
        // An empty rectangle means nothing was filled, so the layer edit is skipped, as it is for
        // a depth with no fill.
        if (filled && rect.width > 0 && rect.height > 0) vesk::CDovidAct::LayerEdit(c->View(), layer, rect);
    }
    uint64_t ms = 0;
    if (main) main->endBench(QString::fromLatin1(kBenchLabel[lineKind]), ms);
    AfterQtProgress();
}

// Focus lines.

int DialogFilterLineConcent::gPosX = 0;
int DialogFilterLineConcent::gPosY = 0;
bool DialogFilterLineConcent::gPosInit = false;
// These start values are repeated as the last number of each row in the constructor. resetStatics
// uses the rows, so a default has to be changed in both places.
int DialogFilterLineConcent::gLength = 70;
int DialogFilterLineConcent::gLenran = 20;
int DialogFilterLineConcent::gWidth = 10;
int DialogFilterLineConcent::gDensity = 50;
int DialogFilterLineConcent::gDensran = 0;
int DialogFilterLineConcent::gAspect = 0;
int DialogFilterLineConcent::gSeed = 0;

// The position of a row fixes its index in GetLineInfo, and its first number is the text id
// relative to 1100. Inserting a row means renumbering the indices there.
DialogFilterLineConcent::DialogFilterLineConcent(QWidget* parent)
    : DialogFilterLines(parent, TPlace{&gPosX, &gPosY, &gPosInit}, Focus, 1100, 600,
                        {{1, 1, 100, &gLength, 70},
                         {2, 0, 100, &gLenran, 20},
                         {3, 1, 100, &gWidth, 10},
                         {4, 3, 100, &gDensity, 50},
                         {5, 0, 100, &gDensran, 0},
                         {6, -100, 100, &gAspect, 0}},
                        &gSeed)
{
    picker = new WidgetLineConcentCenter(this);
    build(picker, 12, 10, 11);
    InitParam(false);
    // Set after build and InitParam, so setting up the dialog cannot trigger a preview through the
    // picker.
    picker->mCallback = [this] { UpdateChild(); };
}

void DialogFilterLineConcent::GetLineInfo(CFilterLineBase& record)
{
    // Valid because the constructor passes Focus, for which WithRecord creates a
    // CFilterLineRadial. Percentages become fractions (70 gives 0.7), while the width stays in
    // pixels.
    auto& r = static_cast<CFilterLineRadial&>(record);
    r.mLength = sliders[0]->value() / 100.0;
    r.mLengthRandom = sliders[1]->value() / 100.0;
    r.mWidth = sliders[2]->value();
    r.mDensity = sliders[3]->value() / 100.0;
    r.mDensityRandom = sliders[4]->value() / 100.0;
    // Scales -100..100 to -0.75..0.75, so the aspect stays clear of -1 and 1; a slider at -40
    // gives -0.3.
    r.mAspect = sliders[5]->value() / 100.0 * 0.75;
    const VormelCanvas* c = Controller();
    const vesk::CDovidEngine* e = c ? c->Engine() : nullptr;
    if (!e) return;
    // The picker stores the centre as fractions, so it fits any canvas or selection: 0.25 on an
    // 800 pixel canvas gives 200, and within a selection starting at 100 and 200 wide it gives
    // 150.
    const double mx = WidgetLineConcentCenter::mMx, my = WidgetLineConcentCenter::mMy;
    centreX = e->Width() * mx;
    centreY = e->Height() * my;
    if (const vesk::CImageTile8* mask = SelectionMask(e)) {
        const NRECT b = mask->ColoredRectDetail();
        centreX = b.x + b.width * mx;
        centreY = b.y + b.height * my;
    }
}

// The picker's position is static and would outlive the reset of the sliders, so it is returned to
// the middle here. The next GetLineInfo turns it into document pixels.
void DialogFilterLineConcent::onReset()
{
    DialogFilterLines::onReset();
    WidgetLineConcentCenter::mMx = 0.5;
    WidgetLineConcentCenter::mMy = 0.5;
    picker->update();
}

// Speed lines.

int DialogFilterLineRyusen::gPosX = 0;
int DialogFilterLineRyusen::gPosY = 0;
bool DialogFilterLineRyusen::gPosInit = false;
int DialogFilterLineRyusen::gLength = 70;
int DialogFilterLineRyusen::gLenran = 20;
int DialogFilterLineRyusen::gWidth = 10;
int DialogFilterLineRyusen::gDensity = 50;
int DialogFilterLineRyusen::gDensran = 0;
int DialogFilterLineRyusen::gSeed = 0;

DialogFilterLineRyusen::DialogFilterLineRyusen(QWidget* parent)
    : DialogFilterLines(parent, TPlace{&gPosX, &gPosY, &gPosInit}, Speed, 1200, 500,
                        {{1, 1, 100, &gLength, 70},
                         {2, 0, 100, &gLenran, 20},
                         {3, 1, 100, &gWidth, 10},
                         {4, 3, 100, &gDensity, 50},
                         {5, 0, 100, &gDensran, 0}},
                        &gSeed)
{
    picker = new WidgetLineRyusenDir(this);
    build(picker, 8, 6, 7);
    // Called directly, not through InitParam, whose other work is the centre and the reset.
    setSliders();
    gDialogFilterLineRyusen = this;
}

DialogFilterLineRyusen::~DialogFilterLineRyusen()
{
    // Clears the global only if it still points here, so closing an older dialog does not drop a
    // newer one.
    if (gDialogFilterLineRyusen == this) gDialogFilterLineRyusen = nullptr;
}

void DialogFilterLineRyusen::GetLineInfo(CFilterLineBase& record)
{
    auto& r = static_cast<CFilterLineParallel&>(record);
    r.mLength = sliders[0]->value() / 100.0;
    r.mLengthRandom = sliders[1]->value() / 100.0;
    r.mWidth = sliders[2]->value();
    r.mDensity = sliders[3]->value() / 100.0;
    r.mDensityRandom = sliders[4]->value() / 100.0;
    // The direction comes from the picker class's static, not from a slider, so it is shared by
    // dialogs of this class.
    r.mAngle = WidgetLineRyusenDir::GetAngle();
}

// Replaces the base version without calling it: the same steps without the centre, then the angle,
// which the base knows nothing of.
void DialogFilterLineRyusen::onReset()
{
    resetStatics();
    setSliders();
    UpdateCaption();
    WidgetLineRyusenDir::ResetAngle();
    picker->update();
}

// Burst lines.

int DialogFilterLineUrchin::gPosX = 0;
int DialogFilterLineUrchin::gPosY = 0;
bool DialogFilterLineUrchin::gPosInit = false;
int DialogFilterLineUrchin::gLength = 50;
int DialogFilterLineUrchin::gLenran = 20;
int DialogFilterLineUrchin::gWidth = 5;
int DialogFilterLineUrchin::gDensity = 30;
int DialogFilterLineUrchin::gDensran = 0;
int DialogFilterLineUrchin::gOfsran = 0;
int DialogFilterLineUrchin::gThick = 50;
int DialogFilterLineUrchin::gSeed = 0;

DialogFilterLineUrchin::DialogFilterLineUrchin(QWidget* parent)
    : DialogFilterLines(parent, TPlace{&gPosX, &gPosY, &gPosInit}, Burst, 1300, 500,
                        {{1, 1, 100, &gLength, 50},
                         {2, 0, 100, &gLenran, 20},
                         {3, 1, 100, &gWidth, 5},
                         {4, 3, 100, &gDensity, 30},
                         {5, 0, 100, &gDensran, 0},
                         {6, 0, 100, &gOfsran, 0},
                         {7, 0, 100, &gThick, 50}},
                        &gSeed)
{
    build(nullptr, 0, 8, 9);
    // Also sets the centre, which this dialog has no picker for. It is taken again on reset, but
    // not on each drawing.
    InitParam(false);
}

// Fills the record from the seven rows and leaves centreX and centreY alone, unlike the focus
// dialog.
void DialogFilterLineUrchin::GetLineInfo(CFilterLineBase& record)
{
    auto& r = static_cast<CFilterLineUrchin&>(record);
    r.mLength = sliders[0]->value() / 100.0;
    r.mLengthRandom = sliders[1]->value() / 100.0;
    r.mWidth = sliders[2]->value();
    r.mDensity = sliders[3]->value() / 100.0;
    r.mDensityRandom = sliders[4]->value() / 100.0;
    r.mOffsetRandom = sliders[5]->value() / 100.0;
    r.mFadePos = sliders[6]->value() / 100.0;
}
