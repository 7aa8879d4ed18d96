/*
 * Ties a brush to the layer it paints and supplies the measurements a stroke needs from its
 * canvas, its fragment list and the pixels under it. A Set method or ClearSet comes first: it
 * records the layer kind, which DestSize later uses to pick the image, and binds the density
 * buffers. The images and density record are held by pointer, so they must outlive their use by
 * the brush. Colour pick-up takes two steps: SetAveragePos lays out sample points, and
 * PixelGetAverage reduces the pixels under them to one value.
 */
#include "engine/stroke/stroke_engine.h"

#include "engine/stroke/brush_density.h"
#include "vesk/core/tick.h"
#include "vesk/memory/image_memory.h"

#include <cmath>
#include <limits>

namespace vesk {

CDovidBrush::CDovidBrush() : lua(1) {}

CDovidBrush::~CDovidBrush()
{
    FreeLua();
}

// GetSymmetricPos works with the width and height stored here, so they must be current before
// symmetric copies are placed.
void CDovidBrush::SetCanvas(int width, int height, int dpi, double angle, double zoom)
{
    canvasWidth = width;
    canvasHeight = height;
    canvasDpi = dpi;
    canvasAngle = angle;
    canvasZoom = zoom;
}

// Symmetry is applied in canvas coordinates while x and y are relative to the layer, so the layer
// offset is added before and taken off after. Without this a shifted layer would mirror about the
// wrong place.
void CDovidBrush::GetSymmetricPos(int k, double& x, double& y) const
{
    x += layerOfsX;
    y += layerOfsY;
    symmetry.Apply(x, y, k, canvasWidth, canvasHeight, startPoint[0]);
    x -= layerOfsX;
    y -= layerOfsY;
}

void CDovidBrush::UpdateSeed()
{
    seed = NTick();
}

// Tells whether a brush type can paint at a depth. Types not listed are accepted, and depths other
// than 16 and 1 accept every type.
bool CDovidBrush::Drawable(int type, int depth)
{
    switch (depth) {
    case 16:
        // Dot, blur, script, stamp, pattern and liquify cannot paint a layer mask.
        return !(type == 4 || type == 7 || type == 10 || type == 16 || type == 17 || type == 20);
    case 1:
        // The colour-mixing kinds need colour or grey to mix.
        return !(type == 2 || type == 7 || type == 8 || type == 9 || type == 12 || type == 14 || type == 15);
    default:
        return true;
    }
}

namespace {

// Points every buffer pointer at the density record's buffers.
void BindDensity(CDovidBrushBuffer& b, CDovidBrushDensity* d)
{
    // Only addresses are stored. With a null record the other buffer pointers are not touched,
    // which is why the callers clear the buffer first.
    b.density = d;
    if (!d) return;
    b.dens32 = &d->dens32;
    b.edgeA = &d->edgeA;
    b.edgeB = &d->edgeB;
    b.blur64 = &d->gauss64;
    b.blur32 = &d->gauss32;
    b.blur8 = &d->gauss8;
    b.liq64 = &d->liqA;
    for (int L = 0; L < CDovidBrushDensity::kStrokeLayers; ++L) {
        b.densU16[L] = &d->densU16[L];
        b.densU64[L] = &d->densU64[L];
    }
    b.densUG = &d->densUG;
    b.uni1 = &d->uni1;
    b.uni8 = &d->uni8;
    b.uni16 = &d->uni16;
    b.uni32 = &d->uni32;
    b.uni64 = &d->uni64;
}

} // namespace

// Generates one setter per pixel depth; n selects the image types and the dest and copy members,
// and kind is the layerType. Clearing comes before the assignments so that nothing bound for an
// earlier layer of another depth remains.
#define VESK_STROKE_SET(n, kind)                                                                             \
    void CDovidBrush::Set##n(CDovidEngine* engine, CImageTile##n* dest, CImageTile##n* copy,                 \
                             const CImageTile8* mask, CDovidBrushDensity* density)                           \
    {                                                                                                        \
        layerType = kind;                                                                                    \
        buffer.Clear();                                                                                      \
        buffer.engine = engine;                                                                              \
        buffer.dest##n = dest;                                                                               \
        buffer.copy##n = copy;                                                                               \
        buffer.mask = mask;                                                                                  \
        BindDensity(buffer, density);                                                                        \
    }
// The kind numbers must agree with the cases in DestSize; a mismatch would make it look at the
// wrong image pointer.
VESK_STROKE_SET(64, 5)
VESK_STROKE_SET(32, 4)
VESK_STROKE_SET(16, 3)
VESK_STROKE_SET(8, 2)
VESK_STROKE_SET(1, 1)
#undef VESK_STROKE_SET

void CDovidBrush::ClearSet(int kind, CDovidBrushDensity* density)
{
    // Records a layer kind and density buffers without binding any image.
    layerType = kind;
    buffer.Clear();
    BindDensity(buffer, density);
}

namespace {

template <class T> bool DestSizeOf(const T* image, int& w, int& h)
{
    if (!image) return false;
    w = image->width;
    h = image->height;
    return true;
}

} // namespace

// The size starts at 1 by 1 and stays so for an unknown kind or a null image, so DestWidth and
// DestHeight can pass uninitialised variables and still return a defined value.
void CDovidBrush::DestSize(int& w, int& h) const
{
    w = h = 1;
    switch (layerType) {
    case 5:
        DestSizeOf(buffer.dest64, w, h);
        break;
    case 4:
        DestSizeOf(buffer.dest32, w, h);
        break;
    case 3:
        DestSizeOf(buffer.dest16, w, h);
        break;
    case 2:
        DestSizeOf(buffer.dest8, w, h);
        break;
    case 1:
        DestSizeOf(buffer.dest1, w, h);
        break;
    default:
        break;
    }
}

int CDovidBrush::DestWidth() const
{
    int w, h;
    DestSize(w, h);
    return w;
}

int CDovidBrush::DestHeight() const
{
    int w, h;
    DestSize(w, h);
    return h;
}

// Measures the straight lines between the stored positions; a list with fewer than two fragments
// has length 0.
double CDovidBrush::FragListLength(int L) const
{
    const std::vector<CDovidBrushFragment>& list = fragList[Layer(L)];
    if (list.size() < 2) return 0;
    double sum = 0;
    for (size_t i = 1; i < list.size(); ++i)
        sum += std::hypot(list[i].x - list[i - 1].x, list[i].y - list[i - 1].y);
    return sum;
}

// Adds up the distances recorded in the fragments, the first one's included, instead of measuring
// positions, so it can differ from FragListLength. A single fragment gives 0 whatever distance it
// holds.
double CDovidBrush::FragListLength2(int L) const
{
    const std::vector<CDovidBrushFragment>& list = fragList[Layer(L)];
    if (list.size() < 2) return 0;
    double sum = 0;
    for (const CDovidBrushFragment& f : list)
        sum += f.distance;
    return sum;
}

// Compares squared distances, which gives the same order without a square root. Ties keep the
// lowest index, and an empty list gives -1.
int CDovidBrush::FragNearestIndex(int L, const CVector2<double>& point) const
{
    const std::vector<CDovidBrushFragment>& list = fragList[Layer(L)];
    int best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < list.size(); ++i) {
        const double dx = list[i].x - point.x;
        const double dy = list[i].y - point.y;
        const double d = dx * dx + dy * dy;
        // The best < 0 test accepts the first fragment whatever its distance, so a non-empty list
        // always yields a valid index.
        if (best < 0 || d < bestD) {
            best = int(i);
            bestD = d;
        }
    }
    return best;
}

// Lays a grid of 17 by 17 points over a square centred on (x, y), edges included: size 32 gives a
// step of 2, from x - 16 to x + 16. Points are appended, so any already in the list count in the
// average too.
void CDovidBrush::SetAveragePos(std::vector<CVector2<double>>& points, double x, double y, double size)
{
    const double step = size / 16;
    const double x0 = x - size / 2;
    const double y0 = y - size / 2;
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 17; ++c)
            points.emplace_back(x0 + c * step, y0 + r * step);
}

namespace {

// The pixel under a point; outside the image (or not a finite point) zero.
template <class T> typename T::P PixelAt(const T* image, const CVector2<double>& p)
{
    if (!(std::isfinite(p.x) && std::isfinite(p.y))) return typename T::P();
    // Testing the range before the int conversion keeps huge coordinates out of it. The conversion
    // truncates toward zero, so -0.5 reads column or row 0.
    if (p.x <= -1 || p.y <= -1 || p.x >= image->width || p.y >= image->height) return typename T::P();
    return image->PixelGet(int(p.x), int(p.y));
}

// Colour is weighted by alpha, so transparent pixels do not darken it; alpha is the plain mean
// over all points. One point with red 200 and alpha 255 beside a transparent one gives red 200 and
// alpha 127. Points outside the image count as transparent and lower the alpha alone.
template <class T, class P> P AverageColour(const T* image, const std::vector<CVector2<double>>& points)
{
    if (!image || points.empty()) return P();
    const CPixelLock<T> lock(image);
    uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
    for (const CVector2<double>& pt : points) {
        const P c = PixelAt(image, pt);
        sa += c.a;
        // Widened before multiplying, because two 16-bit channels can give a product beyond the
        // range of int.
        sr += uint64_t(c.r) * c.a;
        sg += uint64_t(c.g) * c.a;
        sb += uint64_t(c.b) * c.a;
    }
    // Without any alpha there is no colour to weight, and the divisions below would be by zero.
    if (sa == 0) return P();
    using TC = decltype(P().a);
    return P(TC(sb / sa), TC(sg / sa), TC(sr / sa), TC(sa / points.size()));
}

// Grey has no alpha to weight by, so points outside the image count as zero and pull the mean
// down: half the points at 100 and half outside give 50.
template <class T, class P> P AverageGrey(const T* image, const std::vector<CVector2<double>>& points)
{
    if (!image || points.empty()) return P();
    const CPixelLock<T> lock(image);
    uint64_t s = 0;
    for (const CVector2<double>& pt : points)
        s += PixelAt(image, pt);
    return P(s / points.size());
}

} // namespace

TBpp64 CDovidBrush::PixelGetAverage(const CImageTile64* image, const std::vector<CVector2<double>>& points)
{
    return AverageColour<CImageTile64, TBpp64>(image, points);
}

TBpp32 CDovidBrush::PixelGetAverage(const CImageTile32* image, const std::vector<CVector2<double>>& points)
{
    return AverageColour<CImageTile32, TBpp32>(image, points);
}

TBpp16 CDovidBrush::PixelGetAverage(const CImageTile16* image, const std::vector<CVector2<double>>& points)
{
    return AverageGrey<CImageTile16, TBpp16>(image, points);
}

TBpp8 CDovidBrush::PixelGetAverage(const CImageTile8* image, const std::vector<CVector2<double>>& points)
{
    return AverageGrey<CImageTile8, TBpp8>(image, points);
}

} // namespace vesk
