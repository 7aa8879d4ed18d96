#include "vesk/image/image_view.h"

#include <QtCore/QPoint>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QTransform>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "vesk/core/simd.h"
#include "vesk/image/clip.h"
#include "vesk/memory/streamed_copy.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

// Integer part of a position, held inside the int range.
int TruncToInt(double v)
{
    if (!(v > double(INT_MIN))) return v != v ? 0 : INT_MIN;
    return v >= double(INT_MAX) ? INT_MAX : int(v);
}

std::atomic<bool> gPlainDisplay{false};
std::atomic<uint64_t> gCopiedDisplays{0};

// Rows of one rectangle copied from the view's image into the painter's image, one band per worker.
struct TRowCopy
{
    const uchar* from = nullptr;
    uchar* to = nullptr;
    int64_t fromBytes = 0; // row lengths of both images
    int64_t toBytes = 0;
    int64_t rowLength = 0; // bytes copied a row
    int y0 = 0, y1 = 0;
    bool streamed = false; // around the caches: nothing in this process reads the painter's image back

    void Run() const
    {
        if (!streamed) {
            for (int y = y0; y < y1; ++y)
                std::memcpy(to + y * toBytes, from + y * fromBytes, size_t(rowLength));
            return;
        }
        for (int y = y0; y < y1; ++y)
            NCopyStreamed(to + y * toBytes, from + y * fromBytes, size_t(rowLength));
        NStreamFence();
    }

    static void Func(void* task) { static_cast<const TRowCopy*>(GetTaskFuncParam(task))->Run(); }
};

// Below this many pixels the copy stays on the painting thread: a stroke's small repaints would wait
// longer for the workers than for the copy.
constexpr int64_t kThreadedCopyPixels = 262144;
// A copy is bound by the memory's bandwidth, which a few threads fill: more only cost wake-ups, and on a
// loaded machine more chances of one being held off its processor with a band in hand while the paint
// waits for it.
constexpr int kCopyThreads = 4;

// Part (sx, sy, sw, sh) of the view's Format_RGB32 image drawn over the painter's logical rectangle (tx,
// ty, tw, th) when that covers the same number of the painter's image pixels at whole positions (1:1),
// written by the task runner's workers in place of Qt's drawing on one thread. For an RGB32 source that Qt
// draws at a whole-pixel offset over an RGB32 or premultiplied ARGB32 image without a changed composition
// mode or opacity, its drawing is a plain copy of every row's bytes, which this copy reproduces inside the
// painter's clip. False, having drawn nothing, where anything else would hold: the caller then draws through
// Qt.
bool CopyToPainterImage(QPainter* painter, const QImage& image, const QTransform& device, double tx,
                        double ty, double tw, double th, int sx, int sy, int sw, int sh)
{
    if (gPlainDisplay.load(std::memory_order_relaxed)) return false;
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* target = engine->paintDevice();
    if (!target || target->devType() != QInternal::Image) return false;
    QImage* out = static_cast<QImage*>(target);
    if (out->format() != QImage::Format_RGB32 && out->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (image.format() != QImage::Format_RGB32) return false;
    if (painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
        return false;
    if (painter->hasClipping()) return false;
    if (device.type() > QTransform::TxScale) return false;
    // The target rectangle in the device's pixels must be the source part's size at whole positions.
    const double dx = device.m11() * tx + device.dx();
    const double dy = device.m22() * ty + device.dy();
    // Whole device ratios only: at others Qt scales, which need not be a copy.
    if (device.m11() < 1.0 || device.m22() < 1.0 || device.m11() != std::floor(device.m11()) ||
        device.m22() != std::floor(device.m22()))
        return false;
    const double dw = device.m11() * tw, dh = device.m22() * th;
    if (dx != std::floor(dx) || dy != std::floor(dy) || dw != double(sw) || dh != double(sh)) return false;
    if (std::fabs(dx) > 1e9 || std::fabs(dy) > 1e9) return false;
    // A part reaching beyond the view's image is cut to it, and its placement to the painter's image, as Qt
    // cuts both; where nothing is left, the (empty) drawing is Qt's.
    const TClipSize viewSize{image.width(), image.height()}, painterSize{out->width(), out->height()};
    TClipBltInfo part;
    SetClipBltInfo(&part, sx, sy, sw, sh, int(dx), int(dy));
    if (!ClipBltInfo(&viewSize, &painterSize, &part)) return false;
    sx = part.srcX;
    sy = part.srcY;
    const QRect placed(part.dstX, part.dstY, part.width, part.height);
    QRegion clip = engine->systemClip();
    if (clip.isEmpty()) clip = QRegion(out->rect());
    clip &= QRegion(out->rect()) & QRegion(placed);
    // The painter's own image memory, as its engine writes it: no detach (which would leave the engine on
    // the old pixels).
    uchar* bits = const_cast<uchar*>(out->constBits());
    const uchar* from = image.constBits();
    const int64_t fromBytes = image.bytesPerLine(), toBytes = out->bytesPerLine();
    std::vector<TRowCopy> jobs;
    int64_t pixels = 0;
    for (const QRect& r : clip) {
        pixels += int64_t(r.width()) * r.height();
        TRowCopy c;
        c.from =
            from + (int64_t(r.y()) - placed.y() + sy) * fromBytes + (int64_t(r.x()) - placed.x() + sx) * 4;
        c.to = bits + int64_t(r.y()) * toBytes + int64_t(r.x()) * 4;
        c.fromBytes = fromBytes;
        c.toBytes = toBytes;
        c.rowLength = int64_t(r.width()) * 4;
        c.y0 = 0;
        c.y1 = r.height();
        jobs.push_back(c);
    }
    gCopiedDisplays.fetch_add(1, std::memory_order_relaxed);
    // A small repaint (a stroke's) is drawn over next by the cursor and the guide lines: it stays in the
    // caches. The plain level keeps the ordinary copy as the reference road.
    const bool large = pixels >= kThreadedCopyPixels;
    for (TRowCopy& c : jobs)
        c.streamed = large && NSimdLevel() != TSimdLevel::Plain;
    const int slices = large && NMultiThread() ? int(NMaxThread(kCopyThreads)) : 1;
    if (slices <= 1) {
        for (const TRowCopy& c : jobs)
            c.Run();
        return true;
    }
    // Each rectangle in bands of rows, about twice as many bands over all as there are workers, so that the
    // others take over the bands of one that starts late.
    std::vector<TRowCopy> bands;
    for (const TRowCopy& c : jobs) {
        const int64_t share =
            std::max<int64_t>(1, (int64_t(c.y1) * c.rowLength / 4 * slices * 2 + pixels - 1) / pixels);
        const int step = int((c.y1 + share - 1) / share);
        for (int y = 0; y < c.y1; y += step) {
            TRowCopy b = c;
            b.y0 = y;
            b.y1 = std::min(y + step, c.y1);
            bands.push_back(b);
        }
    }
    std::vector<void*> params;
    params.reserve(bands.size());
    for (TRowCopy& b : bands)
        params.push_back(&b);
    NRunInfo run(&TRowCopy::Func);
    run.threadLimit = kCopyThreads;
    run.sliced = true;
    NRunTask(&run, params);
    return true;
}

} // namespace

void NSetPlainDisplay(bool on)
{
    gPlainDisplay.store(on, std::memory_order_relaxed);
}

uint64_t NCopiedDisplays()
{
    return gCopiedDisplays.load(std::memory_order_relaxed);
}

CQtImageBuffer32::CQtImageBuffer32() = default;

CQtImageBuffer32::~CQtImageBuffer32() = default;

void CQtImageBuffer32::Free()
{
    image.reset();
    rows = nullptr;
    rowBytes = 0;
}

bool CQtImageBuffer32::Resize(int w, int h)
{
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (image && w == width && h == height) return true;
    Free();
    image = std::make_unique<QImage>(w, h, QImage::Format_RGB32);
    bool ok = !image->isNull();
    if (ok) {
        width = w;
        height = h;
    } else {
        image = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
        if (image->isNull()) image.reset();
        width = height = 1;
    }
    if (image) {
        rows = image->bits();
        rowBytes = image->bytesPerLine();
    }
    return ok;
}

TBpp32* CQtImageBuffer32::PixelAddressNC(int x, int y)
{
    if (!rows) return &inlinePixel;
    return reinterpret_cast<TBpp32*>(rows + int64_t(y) * rowBytes) + x;
}

const TBpp32* CQtImageBuffer32::PixelAddressNC(int x, int y) const
{
    if (!rows) return &inlinePixel;
    return reinterpret_cast<const TBpp32*>(rows + int64_t(y) * rowBytes) + x;
}

TBpp32* CQtImageBuffer32::Buffer()
{
    throw std::runtime_error("Never called.");
}

const TBpp32* CQtImageBuffer32::Buffer() const
{
    throw std::runtime_error("Never called.");
}

CImageView::CImageView() : CImage32(new CQtImageBuffer32)
{
    Resize(8, 8);
}

CImageView::CImageView(int w, int h) : CImage32(new CQtImageBuffer32)
{
    Resize(w, h);
}

void CImageView::Display(QPainter* painter, double x, double y, double sx, double sy, double sw, double sh,
                         bool hiDpi) const
{
    if (!painter) return;
    const QImage* image = static_cast<const CQtImageBuffer32*>(Store())->Image();
    if (!image) return;
    if (hiDpi) {
        const QPaintDevice* device = painter->device();
        if (!device) return;
        const double r = device->devicePixelRatio();
        const bool whole = sx == std::floor(sx) && sy == std::floor(sy) && sw == std::floor(sw) &&
                           sh == std::floor(sh) && std::fabs(sw) < 1e9 && std::fabs(sh) < 1e9;
        if (whole && CopyToPainterImage(painter, *image, painter->deviceTransform(), x / r, y / r, sw / r,
                                        sh / r, int(sx), int(sy), int(sw), int(sh)))
            return;
        painter->drawImage(QRectF(x / r, y / r, sw / r, sh / r), *image, QRectF(sx, sy, sw, sh));
        return;
    }
    const int ix = TruncToInt(x), iy = TruncToInt(y), isx = TruncToInt(sx), isy = TruncToInt(sy);
    const int isw = TruncToInt(sw), ish = TruncToInt(sh);
    if (isx == 0 && isy == 0 && isw == -1 && ish == -1) {
        if (CopyToPainterImage(painter, *image, painter->deviceTransform(), ix, iy, image->width(),
                               image->height(), 0, 0, image->width(), image->height()))
            return;
        painter->drawImage(QPoint(ix, iy), *image);
        return;
    }
    if (CopyToPainterImage(painter, *image, painter->deviceTransform(), ix, iy, isw, ish, isx, isy, isw, ish))
        return;
    painter->drawImage(ix, iy, *image, isx, isy, isw, ish);
}

void CImageView::Display(QPainter* painter, double x, double y, bool hiDpi) const
{
    Display(painter, x, y, 0, 0, width, height, hiDpi);
}

void CImageView::Display(QPainter* painter, bool hiDpi) const
{
    Display(painter, 0, 0, hiDpi);
}

void CImageViewDirty::Push(CImageView* view, int x, int y, int w, int h)
{
    if (w < 1 || h < 1) return;
    for (TRegion& region : regions) {
        if (region.view == view) {
            region.dirty.Add(x, y, w, h);
            return;
        }
    }
    TRegion region;
    region.view = view;
    region.dirty.Resize(view ? view->Width() : 0, view ? view->Height() : 0, 128, true);
    region.dirty.Add(x, y, w, h);
    regions.push_back(std::move(region));
}

void CImageViewDirty::Push(CImageView* view, const NRECT* r)
{
    if (r) Push(view, r->x, r->y, r->width, r->height);
}

NRECT CImageViewDirty::Rect(const CImageView* view) const
{
    NRECT r;
    for (const TRegion& region : regions) {
        if (region.view == view) {
            const NRECT part = region.dirty.GetRectMin();
            r.Add(&part);
        }
    }
    return r;
}

NRECT CImageViewDirty::Rect() const
{
    return regions.empty() ? NRECT() : Rect(regions.front().view);
}

CImageView* CImageViewDirty::View() const
{
    return regions.empty() ? nullptr : regions.front().view;
}

bool CImageViewDirty::ViewConflict() const
{
    if (regions.empty() || !regions.front().view) return false;
    const CImageView* first = regions.front().view;
    return std::any_of(regions.begin(), regions.end(), [first](const TRegion& r) { return r.view != first; });
}

void CImageViewDirty::Clear(CImageView* view)
{
    regions.erase(
        std::remove_if(regions.begin(), regions.end(), [view](const TRegion& r) { return r.view == view; }),
        regions.end());
}

} // namespace vesk
