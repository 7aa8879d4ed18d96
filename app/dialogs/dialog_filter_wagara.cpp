/*
 * Lets the user pick a two-colour repeating pattern, previews it on the canvas and then applies
 * it. One switch of generator calls feeds both the thumbnail strip and the filter, so a thumbnail
 * shows the same drawing the filter uses. The sliders and the kind choice store their values in
 * static settings; sliders then only mark the dialog dirty for the timer tick, while the other
 * controls call UpdateChild directly. Preview and final run both rebuild one parameter record from
 * the live controls. The strip reaches the dialog through a global pointer, and reads the dialog's
 * static index to know which cell to frame.
 */
#include "app/dialogs/dialog_filter_wagara.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/glue/vormel_manager.h"
#include "app/panels/panel_frame.h"
#include "app/strings/filter_texts.h"
#include "app/widgets/progress.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/view/view.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/draw/pattern_gen.h"
#include "vesk/geometry/rect.h"
#include "vesk/raster/line_draw.h"
#include "vesk/transform/resample.h"

using vesk::CImage32;
using vesk::CWagara;
using vesk::TBpp32;

// Set by the dialog's constructor and cleared by its destructor only while it still points to that
// same object, so a newer dialog's pointer survives the end of an older one. The strip tests it
// for null before use.
DialogFilterWagara* gDialogFilterWagara = nullptr;

namespace {

constexpr int kBase = 1000;

// The case number is at once the combo index, the thumbnail position and the stored gIndex.
// Reordering the cases therefore means reordering the texts too, and moving the 9 in
// densityEnabled.
bool Draw(CImage32& cell, int kind, int s, TBpp32 a, TBpp32 b, int density)
{
    switch (kind) {
    case 0:
        return CWagara::Seigaiha(cell, s, a, b, true);
    case 1:
        return CWagara::HishiSeigaiha(cell, s, a, b, true);
    case 2:
        return CWagara::Sippou(cell, s, a, b, true);
    case 3:
        return CWagara::Sippou2(cell, s, a, b, true);
    case 4:
        return CWagara::Sangi(cell, s, a, b, true);
    case 5:
        // This kind and the next get half the size and differ only in one flag. The integer
        // division drops the odd pixel: size 33 is drawn with 16.
        return CWagara::Yagasuri(cell, s / 2, a, b, false, true);
    case 6:
        return CWagara::Yagasuri(cell, s / 2, a, b, true, true);
    case 7:
        return CWagara::Uroko(cell, s, a, b, true);
    case 8:
        return CWagara::Chidori(cell, s, a, b, true);
    case 9:
        // The one case that reads density, which is why the dialog enables the density row for
        // kind 9 alone.
        return CWagara::Mizutama(cell, s, a, b, density, true);
    case 10:
        return CWagara::Suribitta(cell, s, a, b, true);
    case 11:
        return CWagara::Kikkou(cell, int(s * 0.5), a, b, true);
    case 12:
        return CWagara::Ichimatsu(cell, s, a, b);
    case 13:
        return CWagara::Asanoha(cell, s, a, b, true);
    case 14:
        return CWagara::Tatewaku(cell, s, a, b, true);
    case 15:
        return CWagara::Hundou(cell, s, a, b, true);
    case 16:
        return CWagara::Sayagata(cell, s, a, b, true);
    case 17:
        return CWagara::Tatejima(cell, s, a, b);
    case 18:
        return CWagara::Yokojima(cell, s, a, b);
    default:
        return false;
    }
}

// Tries the engine's control, then the event's, then the manager's. The result can still be null,
// so the caller has to test it.
const vesk::CDovidControl* ControlOf(const vesk::VormelCanvas* c)
{
    if (c && c->Engine() && c->Engine()->Control()) return c->Engine()->Control();
    if (c && c->Event() && c->Event()->Control()) return c->Event()->Control();
    vesk::VormelManager* m = vesk::AM();
    return m ? m->Control() : nullptr;
}

} // namespace

// The strip.

WidgetWagara::WidgetWagara(QWidget* parent) : QWidget(parent), cell(vesk::CDovid::MagInt(64))
{
    // The fixed vertical policy holds the widget at the height of sizeHint, which is one thumbnail
    // cell plus the scroll bar.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    scroll = new QScrollBar(Qt::Horizontal, this);
    scroll->setFocusPolicy(Qt::NoFocus);
    connect(scroll, &QScrollBar::valueChanged, this, [this](int) { update(); });
    // The thumbnails are drawn once, here; scrolling and selecting only repaint the finished
    // strip. The cell size must be set by now, as it gives the strip its dimensions.
    Generate();
}

QSize WidgetWagara::sizeHint() const
{
    return QSize(1, vesk::CDovid::MagInt(20) + cell);
}

void WidgetWagara::Generate()
{
    const int c = cell;
    // With a cell of 64 the strip is 19 * 64 = 1216 pixels wide and 64 high.
    strip.Resize(DialogFilterWagara::kKinds * c, c);
    strip.Fill(0, 0, strip.Width(), c, TBpp32::FromWord(0xFF404040u), 255);
    for (int k = 0; k < DialogFilterWagara::kKinds; ++k) {
        vesk::CImageTile32 tile;
        DialogFilterWagara::Generate(tile, k, c, TBpp32::FromWord(0xFF000000u), TBpp32::FromWord(0xFFFFFFFFu),
                                     30, false);
        // An empty tile is skipped, which leaves its cell plain grey.
        if (tile.width <= 0 || tile.height <= 0) continue;
        // The box is 6 pixels smaller than the cell so that neighbouring thumbnails keep a gap.
        // The lower limit of 1 below stops a very thin tile from rounding down to an image without
        // width or height.
        const vesk::NRECT fit = vesk::FitRect(c - 6, c - 6, tile.width, tile.height);
        const int w = std::max(1, int(fit.width)), h = std::max(1, int(fit.height));
        CImage32 small(w, h);
        vesk::StretchTile(&small, &tile, 0, 0, w, h, vesk::StretchAverage);
        // Centres the thumbnail in cell k. For k = 2, c = 64 and w = 58 the left edge is 32 + 128
        // - 29 = 131, which leaves 3 pixels on each side of the cell 128 ... 191.
        strip.Blt(c / 2 + k * c - w / 2, c / 2 - h / 2, &small, 0, 0, w, h);
    }
}

int WidgetWagara::kindAt(int x) const
{
    // Adding the scroll value turns a widget position into a strip position: x = 50 scrolled by
    // 100 with cells of 64 gives 150 / 64 = 2.
    const int k = (x + scroll->value()) / cell;
    return k >= 0 && k < DialogFilterWagara::kKinds ? k : -1;
}

void WidgetWagara::mousePressEvent(QMouseEvent* event)
{
    const double px = event->position().x();
    // The cast truncates toward zero, so half a pixel is added or subtracted first to round to the
    // nearest: 10.5 becomes 11.
    const int x = int(px < 0 ? px - 0.5 : px + 0.5);
    const int k = kindAt(x);
    // Goes through the slot the combo uses, so both ways of choosing a kind have the same effect.
    // A press past the last thumbnail changes nothing.
    if (k >= 0 && gDialogFilterWagara) gDialogFilterWagara->onComboType(k);
    update();
}

void WidgetWagara::paintEvent(QPaintEvent*)
{
    // The surface has no size until the first resize event.
    if (surface.Width() <= 0 || surface.Height() <= 0) return;
    const int x0 = -scroll->value();
    surface.Fill(0, 0, surface.Width(), surface.Height(), TBpp32::FromWord(0xFF404040u), 255);
    surface.Blt(x0, 0, &strip, 0, 0, strip.Width(), strip.Height());
    // The frame is computed from the static index at paint time, so gIndex has to be updated
    // before a repaint is requested.
    vesk::DrawRectFrame(&surface, DialogFilterWagara::gIndex * cell - scroll->value(), 0, cell, cell,
                        vesk::UIColorHighlight3(), 255, 2);
    QImage image(surface.Width(), surface.Height(), QImage::Format_ARGB32);
    vesk::SetQtImage(surface, image, 0);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void WidgetWagara::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    surface.Resize(std::max(1, width()), std::max(1, height()));
    scroll->setGeometry(0, cell, width(), vesk::CDovid::MagInt(20));
    // The strip width is the scrolled content and the widget width the visible part, so the bar is
    // refitted after each resize.
    vesk::FitScrollBar(scroll, strip.Width(), width());
}

// The dialog.

int DialogFilterWagara::gPosX = 0;
int DialogFilterWagara::gPosY = 0;
bool DialogFilterWagara::gPosInit = false;
int DialogFilterWagara::gIndex = 0;
int DialogFilterWagara::gSize = 32;
int DialogFilterWagara::gRot = 0;
int DialogFilterWagara::gDensity = 40;

void DialogFilterWagara::Generate(vesk::CImageTile32& image, int kind, int size, TBpp32 colour1,
                                  TBpp32 colour2, int density, bool transparent)
{
    // The second colour is replaced before drawing, so the generators receive an ordinary pair of
    // colours either way.
    if (transparent) colour2 = TBpp32();
    CImage32 cell;
    Draw(cell, kind, size, colour1, colour2, density);
    image.Set(cell);
}

DialogFilterWagara::DialogFilterWagara(QWidget* parent)
    : DialogFilterTpl(parent, &Trans_StrFilter, kBase, 500)
{
    gDialogFilterWagara = this;
    kindCombo = new QComboBox(this);
    for (int k = 0; k < kKinds; ++k)
        kindCombo->addItem(Str(k));
    kindCombo->setMaxVisibleItems(30);
    kindCombo->setCurrentIndex(gIndex);
    addRow({{newLabel(Str(51)), 1}, {kindCombo, 3}});
    strip = new WidgetWagara(this);
    box()->addWidget(strip);
    sizeSlider = newSlider(8, 512, gSize);
    sizeLabel = newLabel(QString());
    addRow({{newLabel(Str(52)), 2}, {sizeSlider, 5}, {sizeLabel, 1}});
    rotSlider = newSlider(-180, 180, gRot);
    rotLabel = newLabel(QString());
    addRow({{newLabel(Str(57)), 2}, {rotSlider, 5}, {rotLabel, 1}});
    densitySlider = newSlider(0, 100, gDensity);
    densityLabel = newLabel(QString());
    densityCaption = newLabel(Str(56));
    addRow({{densityCaption, 2}, {densitySlider, 5}, {densityLabel, 1}});
    transparentCheck = new QCheckBox(Str(53), this);
    box()->addWidget(transparentCheck);
    auto* exchange = new QPushButton(Str(54), this);
    auto* random = new QPushButton(Str(55), this);
    addRow({{exchange, 0}, {random, 0}});
    addButtons();
    setMinimumPolicy();
    // Setting the combo index above does not run Select, so the density row gets its first enabled
    // state here.
    const bool dots = densityEnabled(gIndex);
    densityCaption->setEnabled(dots);
    densitySlider->setEnabled(dots);
    densityLabel->setEnabled(dots);
    // The activated signal comes from user choices only, not from setCurrentIndex. Select can
    // therefore set the combo without being called again.
    connect(kindCombo, &QComboBox::activated, this, &DialogFilterWagara::onComboType);
    connect(sizeSlider, &QSliderHD::valueChanged, this, &DialogFilterWagara::onSizeChange);
    connect(rotSlider, &QSliderHD::valueChanged, this, &DialogFilterWagara::onRotChange);
    connect(densitySlider, &QSliderHD::valueChanged, this, &DialogFilterWagara::onDensityChange);
    connect(transparentCheck, &QCheckBox::clicked, this, &DialogFilterWagara::onCheckTransparent);
    connect(exchange, &QPushButton::clicked, this, &DialogFilterWagara::onButtonExchange);
    connect(random, &QPushButton::clicked, this, &DialogFilterWagara::onButtonRandom);
    updateCaption();
    setWindowTitle(Str(50));
    previewEnabled = true;
}

DialogFilterWagara::~DialogFilterWagara()
{
    if (gDialogFilterWagara == this) gDialogFilterWagara = nullptr;
}

double DialogFilterWagara::getAngle() const
{
    // Degrees to radians: 90 / 180 * pi is about 1.571.
    return rotSlider->value() / 180.0 * std::numbers::pi;
}

void DialogFilterWagara::updateCaption()
{
    sizeLabel->setText(QString::number(sizeSlider->value()));
    rotLabel->setText(QString::number(rotSlider->value()));
    densityLabel->setText(QString::number(densitySlider->value()));
}

// An index out of range returns before anything is touched. The combo must be set before
// UpdateChild because buildParam reads the kind from it; this matters for a click in the strip,
// where the combo still shows the old kind.
void DialogFilterWagara::Select(int kind)
{
    if (kind < 0 || kind >= kKinds) return;
    kindCombo->setCurrentIndex(kind);
    gIndex = kind;
    const bool dots = densityEnabled(kind);
    densityCaption->setEnabled(dots);
    densitySlider->setEnabled(dots);
    densityLabel->setEnabled(dots);
    UpdateChild();
}

void DialogFilterWagara::onComboType(int kind)
{
    Select(kind);
    strip->update();
}

void DialogFilterWagara::onSizeChange(int value)
{
    // Stores the value for the next dialog and leaves the preview to onTick, so dragging does not
    // redraw the pattern at every step.
    gSize = value;
    updateCaption();
    markDirty();
}

void DialogFilterWagara::onRotChange(int value)
{
    gRot = value;
    updateCaption();
    markDirty();
}

void DialogFilterWagara::onDensityChange(int value)
{
    gDensity = value;
    updateCaption();
    markDirty();
}

void DialogFilterWagara::onCheckTransparent()
{
    UpdateChild();
}

void DialogFilterWagara::onButtonExchange()
{
    // Swaps only the dialog's own pair; the control's colours, from which onShown loads them, are
    // not written.
    std::swap(colour1, colour2);
    UpdateChild();
}

void DialogFilterWagara::onButtonRandom()
{
    colour1 = vesk::Bpp32Random();
    colour2 = vesk::Bpp32Random();
    UpdateChild();
}

void DialogFilterWagara::buildParam(vesk::CDovidViewFilter::CPatternParam& p)
{
    Generate(p.image, kindCombo->currentIndex(), sizeSlider->value(), colour1, colour2,
             densitySlider->value(), transparentCheck->isChecked());
    // The mipmap points at the image inside the same record. The image must be generated first,
    // and the source set before the levels are sized and filled.
    p.mipmap.source = &p.image;
    p.mipmap.Resize();
    p.mipmap.UpdateAll();
    p.rotation = getAngle();
    // The chosen size is already drawn into the tile, so the fill itself does not scale.
    p.scale = 1.0;
    p.antialias = true;
    p.tone = false;
    p.hue = 0;
    p.offsetX = p.offsetY = 0.0;
    p.centre = false;
    p.currentLayer = true;
}

void DialogFilterWagara::onShown()
{
    if (previewEnabled) {
        startPreviewTimer(100);
        // The colours are loaded before UpdateChild so that the first preview has them. Without a
        // control they stay as they were.
        if (const vesk::CDovidControl* control = ControlOf(Controller())) {
            colour1 = control->Color();
            colour2 = control->ColorBG();
        }
    }
    UpdateChild();
}

void DialogFilterWagara::onTick()
{
    // Each slider change restarts the quiet time: changes at 0 and 300 ms lead to one update, at
    // the first tick from 800 ms on. Clearing the flag afterwards keeps later ticks idle.
    if (isDirty() && quietFor(500)) {
        updateWaiting();
        clearDirty();
    }
}

void DialogFilterWagara::drawPreview()
{
    vesk::VormelCanvas* c = Controller();
    vesk::CDovidView* view = c->View();
    if (!view || !view->Filter()) return;
    // The record is a member, so the address passed to the preview stays valid after this method
    // returns.
    buildParam(param);
    view->Filter()->Pattern_Preview(&param);
    Canvas()->checkRepaint();
}

void DialogFilterWagara::Filter()
{
    WidgetCanvas* canvas = Canvas();
    if (!canvas) return;
    endPreview();
    vesk::CWaitCursorScope wait;
    BeforeQtProgress();
    // Rebuilt rather than reused from the preview, since a slider moved less than 500 ms ago may
    // not have been previewed yet.
    buildParam(param);
    vesk::VormelFilter::Pattern(canvas->Canvas(), &param);
    AfterQtProgress();
}
