/*
 * Shows the active document as a repeating pattern that can be dragged and zoomed. updateImage
 * composites the document into a tile, but only when the canvas or its edit id differs from the
 * last build; updateView then repeats that tile over the view image, which paintEvent displays.
 * The dialog's one-second timer drives updateImage, while mouse moves and zoom changes need only
 * updateView. Ok and Cancel merely hide the dialog, whose geometry is kept in statics for the next
 * show.
 */
#include "app/dialogs/dialog_canvas_tiled.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/numbers.h"
#include "vesk/text/drawn_text.h"
#include "vesk/text/text_render.h"

using namespace vesk;

DialogCanvasTiled* gDialogCanvasTiled = nullptr;

// showEvent reads these only once gPosInit is set, and hideEvent fills all four before setting it,
// so the 100 by 100 start size is not applied.
int DialogCanvasTiled::gPosX = 0;
int DialogCanvasTiled::gPosY = 0;
int DialogCanvasTiled::gPosW = 100;
int DialogCanvasTiled::gPosH = 100;
bool DialogCanvasTiled::gPosInit = false;

namespace {

// Bounds the copy composited on each change of the document.
constexpr int64_t kMaxTilePixels = 1024 * 1024;

// Returns a canvas only if its Canvas() is set, so callers can dereference that without their own
// check.
WidgetCanvas* NActive()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c && c->Canvas() ? c : nullptr;
}

} // namespace

WidgetCanvasTiled::WidgetCanvasTiled(QWidget* parent)
    : QWidget(parent), hint(CDovid::MagInt(500), CDovid::MagInt(500))
{
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize WidgetCanvasTiled::sizeHint() const
{
    return hint;
}

bool WidgetCanvasTiled::updateImage()
{
    WidgetCanvas* c = NActive();
    if (!c) return false;
    // The input thread works on the document meanwhile: compositing now would show (and race with) half a
    // stroke. The next timer tick catches up.
    if (c->Thread() && c->Thread()->Processing()) return false;
    CDovidEngine* e = c->Canvas()->Engine();
    if (!e) return false;
    const int64_t id = int64_t(e->EditID());
    // On a match the tile is still current and the costly compositing is skipped. The stored
    // canvas pointer is only compared, not dereferenced.
    if (c == shown && id == shownEditId) return false;
    shown = c;
    shownEditId = id;
    large = false;
    // Widening before the product keeps large sides from overflowing int. 1024 by 1024 is still
    // composited; 1200 by 900, which is 1080000 pixels, gets the grey placeholder.
    if (int64_t(e->Width()) * e->Height() <= kMaxTilePixels) {
        auto lock = LockDrawing(e);
        tile.Resize(e->Width(), e->Height());
        e->Raster()->Rasterize(&tile, CRasterizeOption(), nullptr);
    } else {
        tile.Resize(32, 32);
        tile.Fill(TBpp32::FromWord(0xFFE0E0E0u));
        large = true;
    }
    return true;
}

void WidgetCanvasTiled::updateView()
{
    const int iw = tile.Width(), ih = tile.Height();
    if (iw <= 0 || ih <= 0 || view.Width() <= 0 || view.Height() <= 0) return;
    const int tw = iw * zoom, th = ih * zoom;
    // Counted in unzoomed tiles and rounded up, which suffices at zoom 1 and draws more than
    // needed above it.
    const int cols = (view.Width() + iw - 1) / iw;
    const int rows = (view.Height() + ih - 1) / ih;
    // The offset wraps to one zoomed tile and the grid starts one tile further left, so no gap
    // opens at the left edge. A 300 pixel tile at zoom 2 gives tw 600; with ofsX 700 the remainder
    // is 100 and x0 is -500, so in a 500 pixel view the copies at -500 and 100 fill the width.
    // Vertically, row -1 does the same.
    const int x0 = int(IMod32(int(std::trunc(ofsX)), uint32_t(tw))) - tw;
    const int y0 = int(IMod32(int(std::trunc(ofsY)), uint32_t(th)));
    for (int r = -1; r <= rows; ++r)
        for (int k = 0; k < cols + 2; ++k)
            view.BltStr(x0 + k * tw, y0 + r * th, tw, th, &tile);
    if (large) {
        CTextRender text;
        text.SetCharSize(CDovid::MagInt(17));
        CImage32 message;
        const QString s = DialogCanvasTiled::Str(1);
        NNoteDrawnText(s.toStdWString());
        text.DrawString(message, s.toStdWString());
        CBltInfo<TBpp32> mul(kBltMul);
        view.Blt(&mul, 8, 8, &message);
    }
}

void WidgetCanvasTiled::updateCursor()
{
    setCursor(dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void WidgetCanvasTiled::mousePressEvent(QMouseEvent* event)
{
    // Brings the tile up to date at once, so a drag does not start on a picture waiting for the
    // next timer tick.
    updateImage();
    updateView();
    repaint();
    lastX = std::round(event->position().x());
    lastY = std::round(event->position().y());
    dragging = true;
    updateCursor();
}

void WidgetCanvasTiled::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging) return;
    const double x = std::round(event->position().x()), y = std::round(event->position().y());
    ofsX += x - lastX;
    ofsY += y - lastY;
    lastX = x;
    lastY = y;
    updateView();
    repaint();
}

void WidgetCanvasTiled::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
    updateCursor();
}

void WidgetCanvasTiled::paintEvent(QPaintEvent*)
{
    updateView();
    QPainter p(this);
    view.Display(&p, 0, 0, false);
}

void WidgetCanvasTiled::resizeEvent(QResizeEvent*)
{
    // Must precede updateView, which counts its repeats from the view's size.
    view.Resize(width(), height());
    updateView();
    update();
}

// The preview is both a member and a child widget: as a member it is destroyed before the QDialog
// base deletes its remaining children, so it is not deleted twice.
DialogCanvasTiled::DialogCanvasTiled(QWidget* parent) : QDialog(parent), widget(this)
{
    auto* box = new QVBoxLayout(this);
    box->addWidget(&widget);
    auto* row = new QHBoxLayout;
    comboZoom = new QComboBox(this);
    comboZoom->addItems({"100 %", "200 %", "300 %", "400 %"});
    row->addWidget(comboZoom);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::hide);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    row->addWidget(buttons);
    box->addLayout(row);
    connect(comboZoom, &QComboBox::activated, this, &DialogCanvasTiled::onComboZoom);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    setWindowTitle(Str(0));
    RemoveQuestion(this);
    timerId = startTimer(1000, Qt::CoarseTimer);
}

DialogCanvasTiled::~DialogCanvasTiled()
{
    // Lets GetDialogCanvasTiled build a new dialog instead of returning a dangling pointer.
    if (gDialogCanvasTiled == this) gDialogCanvasTiled = nullptr;
}

QString DialogCanvasTiled::Str(int id)
{
    return Trans_StrKV(4700 + id);
}

QSize DialogCanvasTiled::sizeHint() const
{
    return QSize(CDovid::MagInt(500), CDovid::MagInt(500));
}

void DialogCanvasTiled::onComboZoom(int index)
{
    widget.zoom = index + 1;
    widget.updateView();
    widget.update();
}

void DialogCanvasTiled::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId || !isVisible()) return;
    if (!NActive()) {
        hide();
        return;
    }
    if (widget.updateImage()) update();
}

void DialogCanvasTiled::showEvent(QShowEvent* event)
{
    if (gPosInit) {
        move(gPosX, gPosY);
        resize(gPosW, gPosH);
    } else if (QWidget* main = MainAsQWidget()) {
        InitDialogPos(this, main);
    }
    QDialog::showEvent(event);
    widget.updateImage();
    widget.updateView();
    widget.update();
}

void DialogCanvasTiled::hideEvent(QHideEvent* event)
{
    gPosX = x();
    gPosY = y();
    gPosW = width();
    gPosH = height();
    gPosInit = true;
    QDialog::hideEvent(event);
}

DialogCanvasTiled* GetDialogCanvasTiled()
{
    if (!gDialogCanvasTiled) gDialogCanvasTiled = new DialogCanvasTiled(MainAsQWidget());
    return gDialogCanvasTiled;
}
