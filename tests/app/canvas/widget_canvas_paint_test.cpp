#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/input/event.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "tests/app/canvas/canvas_widget_fixture.h"
#include "vesk/image/image_view.h"

using namespace vesk;
using vesk::test::CanvasWidgetTest;

using WidgetCanvasPaint = CanvasWidgetTest;

namespace {

// Records the rectangle of every paint it gets.
class RecordingCanvas : public WidgetCanvas
{
public:
    RecordingCanvas() : WidgetCanvas(nullptr) {}
    std::vector<QRect> paints;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        paints.push_back(e->rect());
        WidgetCanvas::paintEvent(e);
    }
};

// The ink of one row: the extent of every drawn pixel and of the white ones.
struct TRowInk
{
    int outerLeft = 1 << 30, outerRight = -1, whiteLeft = 1 << 30, whiteRight = -1;
    bool White() const { return whiteRight >= 0; }
};

TRowInk Row(const QImage& image, int y)
{
    TRowInk r;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qAlpha(p) == 0) continue;
        r.outerLeft = std::min(r.outerLeft, x);
        r.outerRight = std::max(r.outerRight, x);
        if (qRed(p) == 255) {
            r.whiteLeft = std::min(r.whiteLeft, x);
            r.whiteRight = std::max(r.whiteRight, x);
        }
    }
    return r;
}

} // namespace

TEST(WidgetCanvasBrushDiameter, RoundsAndMakesOdd)
{
    const struct
    {
        double size, zoom;
        int diameter;
    } cases[] = {{4.6, 1, 5},   {6.0, 1, 7}, {4.4, 1, 5},   {2.5, 2, 5},
                 {3.0, 0.5, 3}, {0.2, 1, 1}, {10, 1.25, 13}};
    for (const auto& c : cases)
        EXPECT_EQ(CanvasBrushDiameter(c.size, c.zoom), c.diameter) << c.size << " x " << c.zoom;
}

// The white circle is 2 logical pixels smaller at ratio 1 and 1 at ratio 2; below a diameter of 3 at ratio 1
// only the dark one is drawn.
TEST_F(WidgetCanvasPaint, InnerCircleShrinksByTwoDevicePixels)
{
    auto w = NewCanvas(false);
    w->Canvas()->View()->Info()->SetZoom(1.0);
    AM()->Tool()->SetBrushPen();
    CBrushInfo* brush = AM()->Control()->BrushInfo();
    const double oldSize = brush->Size();
    w->mBrushPosX = 40;
    w->mBrushPosY = 40;
    const struct
    {
        double ratio, size;
        int shrink; // logical pixels the white circle is smaller by; 0: no white circle
    } cases[] = {{1, 21, 2}, {2, 41, 1}, {1, 3, 2}, {1, 1, 0}};
    for (const auto& c : cases) {
        brush->SetSize(c.size, true);
        QImage image(int(80 * c.ratio), int(80 * c.ratio), QImage::Format_ARGB32);
        image.fill(0);
        image.setDevicePixelRatio(c.ratio);
        {
            QPainter p(&image);
            w->drawBrushSize(p, false);
        }
        const TRowInk r = Row(image, int(40 * c.ratio));
        ASSERT_GE(r.outerRight, 0) << c.size;
        if (c.shrink == 0) {
            EXPECT_FALSE(r.White()) << c.size;
            continue;
        }
        ASSERT_TRUE(r.White()) << c.size;
        const int outer = r.outerRight - r.outerLeft, inner = r.whiteRight - r.whiteLeft;
        EXPECT_EQ((outer - inner) / c.ratio, c.shrink) << c.ratio << " " << c.size;
    }
    brush->SetSize(oldSize, true);
}

// A request paints the dirty rectangle with "env/repaintPart" on, and the whole view with it off.
TEST_F(WidgetCanvasPaint, RepaintRegionFollowsTheSetting)
{
    RecordingCanvas w;
    w.Canvas()->Initialize(64, 64, 350);
    w.resize(200, 150);
    w.show();
    w.mReady = true;
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    CDovidSystem* s = AM()->System();
    const uint8_t old = s->repaintPart;
    const struct
    {
        uint8_t part;
        QRect expected;
    } cases[] = {{1, QRect(10, 12, 20, 24)},
                 {0, QRect(0, 0, w.Canvas()->View()->ClientWidth(), w.Canvas()->View()->ClientHeight())}};
    for (const auto& c : cases) {
        s->repaintPart = c.part;
        gQtCheckRepaintCount = 0;
        w.Canvas()->View()->Dirty().Clear();
        QApplication::processEvents();
        w.paints.clear();
        w.Canvas()->View()->Dirty().Push(w.Canvas()->View()->View(), 10, 12, 20, 24);
        w.checkRepaint();
        QApplication::processEvents();
        ASSERT_EQ(w.paints.size(), 1u);
        EXPECT_EQ(w.paints.back(), c.expected) << int(c.part);
    }
    s->repaintPart = old;
}

// Before the window is ready nothing is painted; during a long command the paint shows the last composed
// image and keeps the pending dirty areas, to be composed once the command has ended.
TEST_F(WidgetCanvasPaint, NotReadyPaintsNothingAndBusyShowsTheLastImage)
{
    auto w = NewCanvas(false);
    w->show(); // the resize is delivered now, not by the grabs
    QApplication::processEvents();
    CImageView* view = w->Canvas()->View()->View();
    view->Fill(TBpp32::FromWord(0xFFFF0000));
    const QImage before = w->grab().toImage();
    EXPECT_NE(before.pixel(5, 5), 0xFFFF0000);

    w->mReady = true;
    ASSERT_TRUE(w->Canvas()->Event()->TryBusy());
    w->Canvas()->View()->Dirty().Push(view, 0, 0, 30, 30);
    const QImage busy = w->grab().toImage();
    EXPECT_EQ(busy.pixel(5, 5), 0xFFFF0000);
    EXPECT_EQ(w->Canvas()->View()->Dirty().Size(), 1u);
    w->Canvas()->Event()->EndBusy();
}

// Every tenth request paints at once, inside the request; the others wait for the event loop.
TEST_F(WidgetCanvasPaint, EveryTenthRequestPaintsSynchronously)
{
    RecordingCanvas w;
    w.Canvas()->Initialize(64, 64, 350);
    w.resize(200, 150);
    w.show();
    w.mReady = true;
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    gQtCheckRepaintCount = 0;
    int synchronous = 0;
    for (int i = 1; i <= 20; ++i) {
        w.Canvas()->View()->Dirty().Push(w.Canvas()->View()->View(), 10, 10, 20, 20);
        const size_t before = w.paints.size();
        w.checkRepaint();
        if (w.paints.size() != before) {
            ++synchronous;
            EXPECT_EQ(i % 10, 0) << i;
        }
    }
    EXPECT_EQ(synchronous, 2);
}

// The auto-save tick repaints the canvas only while a developer overlay that changes with the document is
// on: stroke marks, fragment marks, layer bounds, tile labels, tile edit counts, copy tiles.
TEST_F(WidgetCanvasPaint, DebugUpdateRepaintsOnlyUnderADeveloperOverlay)
{
    RecordingCanvas w;
    w.Canvas()->Initialize(64, 64, 350);
    CDovidSystem& s = *w.Canvas()->Manager()->System();
    auto repaints = [&] {
        gQtCheckRepaintCount = 0;
        w.onUpdateDebug();
        return gQtCheckRepaintCount;
    };
    EXPECT_EQ(repaints(), 0);
    const std::vector<std::pair<const char*, std::function<void(int)>>> switches = {
        {"stroke", [&](int on) { s.debugStrokeMark = uint8_t(on); }},
        {"fragment", [&](int on) { s.debugFragmentMark = uint8_t(on); }},
        {"layer bounds", [&](int on) { s.debugBoundRect = on; }},
        {"tile labels", [&](int on) { s.debugTileLabel = on; }},
        {"tile edits", [&](int on) { s.debugTileEdits = uint8_t(on); }},
        {"copy tiles", [&](int on) { s.debugCopyTiles = uint8_t(on); }},
    };
    for (const auto& [name, set] : switches) {
        set(1);
        EXPECT_EQ(repaints(), 1) << name;
        set(0);
    }
    EXPECT_EQ(repaints(), 0);
}

// The widget's real paints into its window copy the view image's rows into the window's own image: the
// window then holds what Qt's drawing of the view image leaves, for a whole repaint and for a part (the
// paint's clip, with the part or the whole view drawn as "env/repaintPart" says) over a window that showed
// something else, at a size where the copy goes on the workers.
// The view image's alpha bytes are not all opaque: Qt copies them as they are.
TEST_F(WidgetCanvasPaint, RealPaintCopiesTheViewImageAsQtDrawsIt)
{
    auto w = NewCanvas(false);
    w->resize(720, 410);
    w->show();
    w->mReady = true;
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    CImageView* view = w->Canvas()->View()->View();
    ASSERT_GE(int64_t(view->Width()) * view->Height(), 262144);
    const auto window = [&](bool plain, const QRect& part, bool pattern) {
        if (pattern) {
            for (int y = 0; y < view->Height(); ++y)
                for (int x = 0; x < view->Width(); ++x)
                    view->PixelSetNC(
                        x, y, TBpp32(uint8_t(x * 5 + y), uint8_t(y * 3), uint8_t(x ^ y), uint8_t(x + y)));
        } else {
            view->Fill(TBpp32::FromWord(0xFF336699));
        }
        NSetPlainDisplay(plain);
        const uint64_t before = NCopiedDisplays();
        w->repaint(part);
        EXPECT_EQ(NCopiedDisplays() - before, plain ? 0u : 1u) << part.width();
        NSetPlainDisplay(false);
        return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
    };
    CDovidSystem* s = AM()->System();
    const uint8_t old = s->repaintPart;
    for (const uint8_t partOnly : {1, 0})
        for (const QRect& r : {w->rect(), QRect(13, 17, 301, 177)}) {
            s->repaintPart = partOnly;
            window(true, w->rect(), false);
            const QImage qt = window(true, r, true);
            window(true, w->rect(), false);
            const QImage copied = window(false, r, true);
            ASSERT_FALSE(qt.isNull());
            ASSERT_EQ(qt.size(), copied.size());
            ASSERT_EQ(qt.format(), copied.format());
            EXPECT_EQ(qt.pixel(20, 30) & 0xFFFFFF, qRgb(20 ^ 30, 90, 20 * 5 + 30) & 0xFFFFFF);
            for (int y = 0; y < qt.height(); ++y)
                ASSERT_EQ(
                    std::memcmp(qt.constScanLine(y), copied.constScanLine(y), size_t(qt.bytesPerLine())), 0)
                    << "row " << y << " of the paint of " << r.width() << " x " << r.height()
                    << ", part only " << int(partOnly);
        }
    s->repaintPart = old;
}
