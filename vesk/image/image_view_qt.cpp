#include "vesk/image/image_view.h"

#include <QtCore/QPoint>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace vesk {

namespace {

// Integer part of a position, held inside the int range.
int TruncToInt(double v)
{
    if (!(v > double(INT_MIN))) return v != v ? 0 : INT_MIN;
    return v >= double(INT_MAX) ? INT_MAX : int(v);
}

} // namespace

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
        painter->drawImage(QRectF(x / r, y / r, sw / r, sh / r), *image, QRectF(sx, sy, sw, sh));
        return;
    }
    const int ix = TruncToInt(x), iy = TruncToInt(y), isx = TruncToInt(sx), isy = TruncToInt(sy);
    const int isw = TruncToInt(sw), ish = TruncToInt(sh);
    if (isx == 0 && isy == 0 && isw == -1 && ish == -1)
        painter->drawImage(QPoint(ix, iy), *image);
    else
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
