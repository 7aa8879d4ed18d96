// Resampling a layer with the canvas: every part scales by the same two factors.
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>

#include "engine/layer/layer.h"
#include "engine/layer/layer_resample_mode.h"
#include "vesk/transform/resample.h"
#include "vesk/transform/stretch_tile.h"

namespace vesk {

namespace {

const char* const kResampleNoMemory = "resample: out of memory";

// The new length of an image side: rounded half away from zero, at least 1.
int ScaledSize(int size, double factor)
{
    const double v = std::round(double(size) * factor);
    if (!(v >= 1.0)) return 1;
    return v >= double(INT_MAX) ? INT_MAX : int(v);
}

int ScaledOffset(int ofs, double factor)
{
    const double v = std::trunc(double(ofs) * factor);
    if (!(v == v)) return ofs;
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// Runs a step of a layer's chain on its worker. A refused allocation becomes the chain's failure, which
// puts the layer back: any exception but FException would end the worker, and with it the program.
template <class F> auto Guarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const FException&) {
        throw;
    } catch (const std::exception&) {
        throw FException(kResampleNoMemory, 1);
    }
}

// The images as they were, held until the layer's last step so that a failure can put them back.
struct CResampleSnapshots
{
    std::unique_ptr<CImageTile8> img8;
    std::unique_ptr<CImageTile16> img16;
    std::unique_ptr<CImageTile32> img32;
    std::unique_ptr<CImageTile64> img64;
    std::unique_ptr<CImageTile16> mask;

    std::unique_ptr<CImageTile8>& Slot(CImageTile8*) { return img8; }
    std::unique_ptr<CImageTile16>& Slot(CImageTile16*) { return img16; }
    std::unique_ptr<CImageTile32>& Slot(CImageTile32*) { return img32; }
    std::unique_ptr<CImageTile64>& Slot(CImageTile64*) { return img64; }
};

template <class TImage> void Restore(TImage& image, const std::unique_ptr<TImage>& snapshot)
{
    if (snapshot) image.Copy(*snapshot);
}

template <class TImage> std::unique_ptr<TImage> Snapshot(const TImage& image)
{
    bool ok = false;
    auto snapshot = std::make_unique<TImage>(image, &ok);
    if (!ok) throw FException(kResampleNoMemory, 1);
    return snapshot;
}

// The region of the resized image that the snapshot's content scales onto; the extra pixel covers the
// truncation.
NRECT ScaledContent(const NRECT& content, double rx, double ry)
{
    NRECT r;
    r.x = int(std::trunc(content.x * rx));
    r.y = int(std::trunc(content.y * ry));
    r.width = int(std::trunc(content.width * rx)) + 1;
    r.height = int(std::trunc(content.height * ry)) + 1;
    return r;
}

// On a CPU-pool thread: keeps a snapshot in slot, resizes the image and starts its stretch. The snapshot
// outlives the stretch, since the chain's state holds it to the end.
template <class TImage>
Future<FUnit> StartStretch(TImage* image, std::unique_ptr<TImage>* slot, int w, int h,
                           ProgressChecker* checker)
{
    *slot = Snapshot(*image);
    const TImage* snapshot = slot->get();
    if (!image->Resize(w, h)) throw FException(kResampleNoMemory, 1);
    const double rx = double(image->width) / double(snapshot->width);
    const double ry = double(image->height) / double(snapshot->height);
    const NRECT r = ScaledContent(snapshot->ColoredRect(), rx, ry);
    return StretchTileAsync(image, snapshot, r.x, r.y, r.width, r.height, *checker);
}

// The image step of one image, chained after chain: stretch, then collapse the flat tiles.
template <class TImage>
Future<FUnit> ChainStretch(Future<FUnit> chain, TImage* image, std::unique_ptr<TImage>* slot, double sx,
                           double sy, ProgressChecker* checker)
{
    return std::move(chain)
        .ThenValue(
            [image, slot, sx, sy, checker](FUnit) {
                return Guarded([&] {
                    const int w = ScaledSize(image->width, sx), h = ScaledSize(image->height, sy);
                    return StartStretch(image, slot, w, h, checker);
                });
            },
            NExecutor_CPUPool)
        .Unwrap()
        .ThenValue([image](FUnit) { Guarded([image] { image->Optimize(); }); }, NExecutor_CPUPool);
}

// The nearest-pixel form of ChainStretch for 32-bit images, on a CPU-pool thread.
Future<FUnit> ChainNearest(Future<FUnit> chain, CImageTile32* image, std::unique_ptr<CImageTile32>* slot,
                           double sx, double sy)
{
    return std::move(chain).ThenValue(
        [image, slot, sx, sy](FUnit) {
            Guarded([&] {
                const int w = ScaledSize(image->width, sx), h = ScaledSize(image->height, sy);
                *slot = Snapshot(*image);
                if (!image->Resize(w, h) || !ResampleTile(image, slot->get(), 0, 0, w, h, StretchNearest))
                    throw FException(kResampleNoMemory, 1);
                image->Optimize();
            });
        },
        NExecutor_CPUPool);
}

thread_local bool gResampleNearest = false;

Future<FUnit> Resolved()
{
    Promise<FUnit> p;
    Future<FUnit> f = p.GetFuture();
    p.SetValue(FUnit{});
    return f;
}

} // namespace

CResampleNearestScope::CResampleNearestScope(bool on) : previous(gResampleNearest)
{
    gResampleNearest = on;
}

CResampleNearestScope::~CResampleNearestScope()
{
    gResampleNearest = previous;
}

bool CResampleNearestScope::Active()
{
    return gResampleNearest;
}

Future<FUnit> CDovidLayer::ResampleAsync(double sx, double sy, ProgressChecker& checker)
{
    auto snapshots = std::make_shared<CResampleSnapshots>();
    Future<FUnit> chain = Resolved();
    ProgressChecker* pc = &checker;

    switch (prop.Type) {
    case kLayer1Bpp: {
        // Nearest and without progress, on the calling thread.
        bool ok = false;
        const CImageTile1 snapshot(img1, &ok);
        const int w = ScaledSize(img1.width, sx), h = ScaledSize(img1.height, sy);
        if (ok && img1.Resize(w, h)) {
            const NRECT r = ScaledContent(snapshot.ColoredRect(), double(img1.width) / snapshot.width,
                                          double(img1.height) / snapshot.height);
            ok = StretchTileNearest(&img1, &snapshot, r.x, r.y, r.width, r.height, nullptr);
        } else {
            ok = false;
        }
        if (!ok) {
            if (snapshot.width > 0) img1.Copy(snapshot);
            Promise<FUnit> p;
            Future<FUnit> failed = p.GetFuture();
            p.SetException(FException(kResampleNoMemory, 1));
            return failed;
        }
        img1.Optimize();
        break;
    }
    case kLayer8Bpp:
        chain = ChainStretch(std::move(chain), &img8, &snapshots->img8, sx, sy, pc);
        break;
    case kLayer16Bpp:
        chain = ChainStretch(std::move(chain), &img16, &snapshots->img16, sx, sy, pc);
        break;
    case kLayer32Bpp:
        chain = gResampleNearest ? ChainNearest(std::move(chain), &img32, &snapshots->img32, sx, sy)
                                 : ChainStretch(std::move(chain), &img32, &snapshots->img32, sx, sy, pc);
        break;
    case kLayer64Bpp:
        chain = ChainStretch(std::move(chain), &img64, &snapshots->img64, sx, sy, pc);
        break;
    case kLayerText:
        text.SetOffset(ScaledOffset(text.OfsX(), sx), ScaledOffset(text.OfsY(), sy));
        break;
    case kLayerPen:
        pen.Resample(sx, sy, true);
        img32.Resize(ScaledSize(img32.width, sx), ScaledSize(img32.height, sy));
        OnUpdatePen();
        break;
    case kLayerVector: {
        img32.Resize(ScaledSize(img32.width, sx), ScaledSize(img32.height, sy));
        CDovidVectorList& list = vector.List();
        for (int i = 0; i < list.Count(); ++i)
            if (CDovidVector* v = list.Get(i)) v->Resample(sx, sy, false);
        OnUpdate(true);
        break;
    }
    default:
        break;
    }

    if (mask) chain = ChainStretch(std::move(chain), &mask->img, &snapshots->mask, sx, sy, pc);

    const bool raster = TypeBitmap();
    chain = std::move(chain).ThenValue(
        [this, sx, sy, raster](FUnit) {
            Guarded([&] {
                // Offsets change only once every image has its new pixels, so that a failure on the way
                // leaves them as they were.
                if (raster) SetOffset(ScaledOffset(prop.OfsX, sx), ScaledOffset(prop.OfsY, sy));
                if (mask) mask->SetOffset(ScaledOffset(mask->OfsX(), sx), ScaledOffset(mask->OfsY(), sy));
                // Truncated offsets leave the 128-pixel grid; re-fitting brings image and mask back onto it.
                overlay.Resolution(sx, sy);
                if (raster) {
                    MoveLayer(0, 0);
                    if (mask) MoveMask(0, 0);
                    AfterResize(Width(), Height());
                } else {
                    AfterResize(CoreWidth(), CoreHeight());
                }
                Edit();
            });
        },
        NExecutor_CPUPool);

    return std::move(chain).ThenTryInternal<FUnit>(
        [this, snapshots](FTry<FUnit>&& r, Promise<FUnit>& p) {
            if (r.HasValue()) {
                p.SetValue(FUnit{});
                return;
            }
            try {
                Restore(img8, snapshots->img8);
                Restore(img16, snapshots->img16);
                Restore(img32, snapshots->img32);
                Restore(img64, snapshots->img64);
                if (mask) Restore(mask->img, snapshots->mask);
            } catch (const std::exception&) {
                // The document's own snapshot puts the layer back when this copy could not.
            }
            p.SetException(r.Exception());
        },
        NExecutor_CPUPool);
}

void CDovidLayer::ResampleVector(double sx, double sy, bool selectedOnly, bool aroundOwnCorner)
{
    CDovidVectorList& list = vector.List();
    for (int i = 0; i < list.Count(); ++i) {
        if (selectedOnly && !list.Selected(i)) continue;
        if (CDovidVector* v = list.Get(i)) v->Resample(sx, sy, aroundOwnCorner);
    }
    OnUpdate(true);
}

} // namespace vesk
