// The on-screen image: a colour image whose pixels live in a Qt image, so the engine draws through the
// ordinary colour-image members and widgets paint the same memory without a copy; and the queue of regions
// of such images that changed since the last repaint. Only the Qt build has these.
#pragma once

#if !VESK_QT
#error "image_view.h is part of the Qt build only"
#endif

#include <cstdint>
#include <memory>
#include <vector>

#include "vesk/geometry/dirty_rect.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"

class QImage;
class QPainter;

namespace vesk {

// A store backed by a Qt image in QImage::Format_RGB32: one 32-bit word 0xAARRGGBB per pixel, the byte
// order of TBpp32, alpha ignored when painted. It has no direct pointer; pixels are reached through the
// Qt image's rows, which follow each other without gaps.
class CQtImageBuffer32 : public CImageBuffer32
{
public:
    CQtImageBuffer32();
    ~CQtImageBuffer32() override;
    void Free() override;
    // A Qt image that cannot be created is a refused allocation: the store falls back to one pixel.
    bool Resize(int w, int h) override;
    TBpp32* PixelAddressNC(int x, int y) override;
    const TBpp32* PixelAddressNC(int x, int y) const override;
    bool ConsecutiveMemory() const override { return false; }
    TBpp32* Buffer() override;
    const TBpp32* Buffer() const override;

    const QImage* Image() const { return image.get(); }

private:
    std::unique_ptr<QImage> image;
    // The Qt image's first row and row length, taken once when it is made: the image is never shared, so
    // its rows stay where they are, and addressing them does not detach it each time (a write into the
    // Qt image's shared state, which the threads that fill the view's rows would fight over).
    unsigned char* rows = nullptr;
    int64_t rowBytes = 0;
    // Addressed only while no Qt image exists, so that a pixel access never reaches a null row.
    TBpp32 inlinePixel;
};

class CImageView : public CImage32
{
public:
    CImageView();
    CImageView(int w, int h);
    // A copy would get a plain store and could no longer be painted.
    CImageView(const CImageView&) = delete;
    CImageView& operator=(const CImageView&) = delete;

    // Paints the part (sx, sy, sw, sh) of the image with its top-left at (x, y). With hiDpi the positions
    // are device pixels of the painter's device, so one image pixel covers one device pixel; without it
    // they are truncated to integers, and sw = sh = -1 at (0, 0) means the whole image. A null painter does
    // nothing. Drawn 1:1 into a painter's image at whole device pixels, the rows are copied on the task
    // runner's workers (the bytes Qt's drawing would leave); anything else is drawn by Qt.
    void Display(QPainter* painter, double x, double y, double sx, double sy, double sw, double sh,
                 bool hiDpi) const;
    void Display(QPainter* painter, double x, double y, bool hiDpi) const;
    void Display(QPainter* painter, bool hiDpi) const;
};

// Paints every view image through Qt's own drawing, never by the threaded copy of its rows into the
// painter's image: the reference for the tests of that copy.
void NSetPlainDisplay(bool on);
// How many displays so far were drawn by that copy.
uint64_t NCopiedDisplays();

// Regions of on-screen images that changed since the last repaint, at most one per view, in the order of
// their first push. The class takes no lock itself: users hold `mutex` around pushes from other threads
// and around the repaint's read and Clear.
class CImageViewDirty
{
public:
    struct TRegion
    {
        CImageView* view = nullptr; // not owned
        CDirtyRect dirty;
    };

    void Push(CImageView* view, int x, int y, int w, int h);
    void Push(CImageView* view, const NRECT* r);
    NRECT Rect(const CImageView* view) const;
    NRECT Rect() const;
    CImageView* View() const;
    bool ViewConflict() const;
    // No bounds check; iterate below Size.
    TRegion& GetRegion(unsigned index) { return regions[index]; }
    unsigned Size() const { return unsigned(regions.size()); }
    void Clear() { regions.clear(); }
    void Clear(CImageView* view);

    NMutex mutex;

private:
    std::vector<TRegion> regions;
};

} // namespace vesk
