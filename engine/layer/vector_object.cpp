/*
 * Holds one object of a vector layer: its kind decides whether its shape lives in a rectangle, a
 * vertex list, stroke samples, a 3D list or a tile image of 32, 8 or 1 bits. The setters choose
 * the kind and store its geometry; those that take in pixels go on to OnImageUpdate, which
 * rebuilds the pyramid and then the thumbnail. The region, centre and handle methods derive canvas
 * geometry from the same fields. A new kind therefore has to be considered in each switch on
 * prop.type, where the default branch does nothing.
 */
#include "engine/layer/vector_object.h"

#include <cmath>

#include "engine/base/core.h"
#include "engine/base/dovid.h"
#include "vesk/blend/blt_info.h"
#include "vesk/image/image.h"

namespace vesk {

namespace {

// Thumbnails are 40 pixels on their long side at a UI magnification of 1, and grow with it.
constexpr int kThumbSide = 40;

// Resize is given no size, so the source has to be set before it; UpdateAll then fills the levels
// from the whole image.
template <class TMip, class TTile> void RebuildMipmap(TMip& mipmap, const TTile& image)
{
    mipmap.source = &image;
    mipmap.Resize();
    mipmap.UpdateAll();
}

} // namespace

CDovidVectorCache::~CDovidVectorCache() = default;

// The pyramids point at images inside this same object. Copying these pointers from another object
// would tie a pyramid to the other's pixels, which is why copying goes through Copy and
// RebuildMipmap.
CDovidVector::CDovidVector()
{
    mipmap32.source = &img32;
    mipmap8.source = &img8;
    mipmap1.source = &img1;
}

// The 3D list goes first (the scene only points at it), then the stream index is handed back; the
// members free themselves after that.
CDovidVector::~CDovidVector()
{
    scene.Initialize(static_cast<CObjects3DList*>(nullptr));
    objects3D.reset();
    stream = AutoVidx();
}

// Only the image of the source's depth is copied; images of the other depths keep what they held.
// A depth other than 8 or 1 counts as 32.
void CDovidVector::CopyPixels(const CDovidVector& source)
{
    imageBpp = source.imageBpp;
    switch (imageBpp) {
    case 8:
        img8.Copy(source.img8);
        RebuildMipmap(mipmap8, img8);
        break;
    case 1:
        img1.Copy(source.img1);
        RebuildMipmap(mipmap1, img1);
        break;
    default:
        img32.Copy(source.img32);
        RebuildMipmap(mipmap32, img32);
        break;
    }
}

void CDovidVector::NewObjects3D()
{
    // The scene lets go of the old list before the assignment below destroys it, so it never
    // points at a freed list.
    scene.Initialize(static_cast<CObjects3DList*>(nullptr));
    objects3D = std::make_unique<CObjects3DList>();
    scene.Initialize(objects3D.get());
}

// The saved stream index is not copied: two holders of one index would both hand it back. What is
// copied beyond the common properties depends on the kind.
void CDovidVector::Copy(const CDovidVector& source, CDovidCore* document)
{
    // Set before the self test, so copying an object onto itself still moves it to the given
    // document.
    core = document;
    if (&source == this) return;
    prop = source.prop;
    rotation = source.rotation;
    rect = source.rect;
    switch (prop.type) {
    case VectorText:
        text.Copy(source.text);
        CopyPixels(source);
        break;
    case Vector3D:
        NewObjects3D();
        if (source.objects3D) objects3D->Copy(source.objects3D.get());
        scene.Copy(&source.scene);
        // Initialised again after the scene's copy, so that the scene ends up on this object's own
        // list and not on the source's.
        scene.Initialize(objects3D.get());
        break;
    case VectorImage:
        CopyPixels(source);
        if (!source.rawData.empty()) {
            rawData = source.rawData;
            rawString = source.rawString;
        }
        break;
    default:
        break;
    }
    points = source.points;
    if (prop.type == VectorStroke) strokePoints = source.strokePoints;
    // The thumbnail is copied as drawn, which spares rendering it again.
    thumb.Copy(source.thumb);
    thumbMask.Copy(source.thumbMask);
}

// Coordinates lose their fraction towards zero, so 10.9 becomes 10 and -10.9 becomes -10. A
// negative width or height is stored as given, unlike in SetFrameRect.
void CDovidVector::SetRect(double x, double y, double w, double h)
{
    prop.type = VectorRect;
    rect.Set(int(x), int(y), int(w), int(h));
}

void CDovidVector::SetEllipse(double x, double y, double w, double h)
{
    prop.type = VectorEllipse;
    rect.Set(int(x), int(y), int(w), int(h));
}

void CDovidVector::SetFrameRect(double x, double y, double w, double h, double width)
{
    prop.type = VectorFrameRect;
    // A frame dragged leftwards or upwards is turned to a positive size over the same area: x 50
    // with w -20 becomes x 30 with w 20. This happens before truncation, so the moved edge is
    // computed from the full values.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    rect.Set(int(x), int(y), int(w), int(h));
    prop.lineWidth = int(width);
}

void CDovidVector::SetPolygon(const std::vector<CVector2<double>>& vertices, bool round, double roundRate)
{
    prop.type = VectorPolygon;
    prop.round = round ? 1 : 0;
    prop.roundRate = roundRate;
    points = vertices;
}

void CDovidVector::SetLine(const std::vector<CVector2<double>>& vertices, bool round, double roundRate,
                           double width)
{
    prop.type = VectorLine;
    prop.lineWidth = int(width);
    prop.round = round ? 1 : 0;
    prop.roundRate = roundRate;
    points = vertices;
}

void CDovidVector::SetFrame(const std::vector<CVector2<double>>& vertices, double width)
{
    prop.type = VectorFrame;
    prop.lineWidth = int(width);
    points = vertices;
}

// The samples go to strokePoints, not to points; the region and offset methods read that list for
// strokes.
void CDovidVector::SetStroke(const std::vector<CVectorStrokePoint>& samples, double width, double value,
                             bool flag)
{
    prop.type = VectorStroke;
    prop.lineWidth = int(width);
    prop.strokeValue = value;
    prop.strokeFlag = flag ? 1 : 0;
    strokePoints = samples;
}

// Shared by the setters that take a tile image; own must be the member whose depth is bpp, because
// later code finds the pixels by imageBpp alone. Kind, depth and rectangle are set even when the
// copy fails, so the result is the only sign of failure.
template <class TTile> bool CDovidVector::TakeTile(TTile& own, const TTile& source, int bpp, TVectorType kind)
{
    prop.type = kind;
    imageBpp = bpp;
    // The inner block ends both pixel locks before OnImageUpdate reads the image to build the
    // pyramid.
    bool ok;
    {
        CImageLockPixelGuard<const TTile> a(&source);
        CImageLockPixelGuard<TTile> b(&own);
        ok = own.Copy(source);
    }
    rect.Set(source.width, source.height);
    OnImageUpdate();
    return ok;
}

template <class TTile, class TFlat>
bool CDovidVector::TakeFlat(TTile& own, const TFlat& source, int bpp, TVectorType kind)
{
    prop.type = kind;
    imageBpp = bpp;
    // The tiles must have the source's size before the transfer; if sizing fails, no pixels are
    // transferred and false is returned.
    bool ok = own.Resize(source.Width(), source.Height());
    if (ok) {
        CImageLockPixelGuard<const TFlat> a(&source);
        CImageLockPixelGuard<TTile> b(&own);
        CBltInfo<typename TTile::P> info(kBltCopy);
        ok = TTile::Blt(&info, &own, 0, 0, &source, 0, 0, source.Width(), source.Height());
    }
    rect.Set(source.Width(), source.Height());
    OnImageUpdate();
    return ok;
}

// Only sizes the image. Neither pyramid nor thumbnail is built, so whoever fills in the pixels
// calls OnImageUpdate afterwards.
template <class TTile> bool CDovidVector::InitTile(TTile& own, int w, int h, int bpp, TVectorType kind)
{
    prop.type = kind;
    imageBpp = bpp;
    const bool ok = own.Resize(w, h);
    rect.Set(w, h);
    return ok;
}

bool CDovidVector::SetImg32(const CImageTile32& source, TVectorType kind)
{
    return TakeTile(img32, source, 32, kind);
}
bool CDovidVector::SetImg8(const CImageTile8& source, TVectorType kind)
{
    return TakeTile(img8, source, 8, kind);
}
bool CDovidVector::SetImg1(const CImageTile1& source, TVectorType kind)
{
    return TakeTile(img1, source, 1, kind);
}
bool CDovidVector::SetImg32(const CImage32& source, TVectorType kind)
{
    return TakeFlat(img32, source, 32, kind);
}
bool CDovidVector::SetImg8(const CImage8& source, TVectorType kind)
{
    return TakeFlat(img8, source, 8, kind);
}
bool CDovidVector::SetImg1(const CImage1& source, TVectorType kind)
{
    return TakeFlat(img1, source, 1, kind);
}
bool CDovidVector::InitImg32(int w, int h, TVectorType kind)
{
    return InitTile(img32, w, h, 32, kind);
}
bool CDovidVector::InitImg8(int w, int h, TVectorType kind)
{
    return InitTile(img8, w, h, 8, kind);
}
bool CDovidVector::InitImg1(int w, int h, TVectorType kind)
{
    return InitTile(img1, w, h, 1, kind);
}

void CDovidVector::SetImg32Data(const uint8_t* bytes, size_t length, const nstring& s)
{
    // A null pointer counts as length 0 and leaves rawData empty, whatever length says.
    rawData.assign(bytes, bytes + (bytes ? length : 0));
    rawString = s;
}

// Stores the name, kind and depth only; no image is sized and no thumbnail drawn here.
void CDovidVector::SetText(const nstring& s)
{
    prop.type = VectorText;
    prop.name = s;
    imageBpp = 32;
}

void CDovidVector::SetComic(const nstring& s)
{
    prop.type = VectorComic;
    prop.name = s;
    // A comic has no pixels set here, but this call also sizes and draws the thumbnail, whose
    // shape depends on the kind set above.
    OnImageUpdate();
}

void CDovidVector::Set3D(const nstring& s)
{
    prop.type = Vector3D;
    prop.name = s;
    // A starting size of 640 x 480; the object begins with an empty 3D list.
    rect.Set(640, 480);
    NewObjects3D();
}

// Scales an image by resolution: one of 150 dpi in a 300 dpi document gives 2, so each of its
// pixels covers two canvas pixels per axis. Without a document the default resolution stands in.
double CDovidVector::DisplayFactor() const
{
    const int documentDpi = core ? core->Dpi() : CDovidVectorProp::kDefaultDpi;
    return double(documentDpi) / double(prop.Dpi());
}

// Gives the upright bounds before rotation, which is not applied here. Callers can divide by the
// sides, since a zero width or height is raised to 1.
NRECT CDovidVector::RegionRect() const
{
    NRECT r;
    auto addVertices = [&r](const auto& list) {
        for (const auto& p : list)
            r.Add(int(p.x), int(p.y));
    };
    switch (prop.type) {
    case VectorRect:
    case VectorEllipse:
    case VectorFrameRect:
    case VectorText:
    case Vector3D:
        r = rect;
        break;
    case VectorPolygon:
        addVertices(points);
        // Rounded corners can swing outside the vertices, so the box gets an eighth of its size as
        // margin: 10 for a width of 80.
        if (prop.round) r.Extend(r.width / 8, r.height / 8);
        break;
    case VectorLine:
        addVertices(points);
        // The margin is the full line width, not half, which leaves room for joins and ends beyond
        // the vertices.
        r.Extend(prop.lineWidth, prop.lineWidth);
        break;
    case VectorFrame:
        addVertices(points);
        break;
    case VectorStroke:
        addVertices(strokePoints);
        r.Extend(prop.lineWidth, prop.lineWidth);
        break;
    case VectorImage: {
        const double f = DisplayFactor();
        r = rect;
        // A 100 pixel wide image repeated twice, with factor 2 and zoom 0.5, covers 100 * 2 * 2 *
        // 0.5 = 200 canvas pixels. The position is not scaled.
        r.width = int(rect.width * prop.repeatX * f * prop.zoomX);
        r.height = int(rect.height * prop.repeatY * f * prop.zoomY);
        break;
    }
    case VectorComic:
        if (core) r.Set(core->Width(), core->Height());
        break;
    default:
        break;
    }
    if (r.IsNull()) r.Set(1, 1);
    if (r.width == 0) r.width = 1;
    if (r.height == 0) r.height = 1;
    return r;
}

void CDovidVector::RegionCenter(double* x, double* y) const
{
    const NRECT r = RegionRect();
    // Integer division keeps the centre on whole pixels: x 10 with width 5 gives 12, not 12.5.
    // Either pointer may be null.
    if (x) *x = r.x + r.width / 2;
    if (y) *y = r.y + r.height / 2;
}

// Returns the n outline corners followed by the n edge middles, so entry n + i lies between
// corners i and i + 1. With 4 corners, entry 7 lies between corners 3 and 0, where the modulo
// wraps. The outline comes from the cache, so it is only as current as that; an empty one gives an
// empty result.
std::vector<CVector2<double>> CDovidVector::Anchor2() const
{
    const auto& outline = cache.points;
    std::vector<CVector2<double>> out(outline.begin(), outline.end());
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % n];
        out.emplace_back((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
    return out;
}

// Handles run clockwise from the top left: even indexes are corners, odd ones edge middles, and
// any other index gives (0, 0). Images use their displayed size, since rect holds their size in
// source pixels. Rotation is not applied.
CVector2<double> CDovidVector::RectVertex(int index) const
{
    const double x = rect.x, y = rect.y;
    const bool image = prop.type == VectorImage;
    const double w = image ? DisplayWidth() : rect.width;
    const double h = image ? DisplayHeight() : rect.height;
    switch (index) {
    case 0:
        return {x, y};
    case 1:
        return {x + w / 2, y};
    case 2:
        return {x + w, y};
    case 3:
        return {x + w, y + h / 2};
    case 4:
        return {x + w, y + h};
    case 5:
        return {x + w / 2, y + h};
    case 6:
        return {x, y + h};
    case 7:
        return {x, y + h / 2};
    default:
        return {0, 0};
    }
}

NRECT CDovidVector::RectVertexRect() const
{
    if (prop.type != VectorImage) return rect;
    return NRECT(rect.x, rect.y, int(DisplayWidth()), int(DisplayHeight()));
}

// Thumbnails of 1-bit images are 8-bit as well, since scaling down black and white yields greys.
// For kinds without pixels imageBpp is ignored.
int CDovidVector::ThumbBpp() const
{
    const bool pixels = prop.type == VectorImage || prop.type == VectorText;
    return pixels && (imageBpp == 8 || imageBpp == 1) ? 8 : 32;
}

void CDovidVector::ResizeThumb()
{
    const int s = CDovid::MagInt(kThumbSide);
    NRECT size;
    if (prop.type == VectorImage || prop.type == VectorText) {
        // Pixel kinds take their proportions from the image of the current depth, so imageBpp must
        // be set before this is called.
        const int w = imageBpp == 8 ? img8.width : imageBpp == 1 ? img1.width : img32.width;
        const int h = imageBpp == 8 ? img8.height : imageBpp == 1 ? img1.height : img32.height;
        size = FitRect(s, s, w, h);
    } else if (prop.type == VectorComic) {
        // At a side of 40 an open comic gets 40 x 28 and a closed one 28 x 40.
        const int narrow = int(0.7 * s);
        size = prop.open ? NRECT(s, narrow) : NRECT(narrow, s);
    } else {
        const NRECT region = RegionRect();
        size = FitRect(s, s, region.width, region.height);
    }
    thumb.Resize(size.width, size.height);
    // The old thumbnail is wiped to white with an empty mask, so a resize has to be followed by
    // UpdateThumb.
    thumb.Fill(TBpp32::FromWord(0xFFFFFFFF));
    thumbMask.Resize(size.width, size.height);
    thumbMask.Fill(TBpp8(0));
}

// To be called after the pixels, depth or kind change. The thumbnail comes last, resized before it
// is drawn, so that it is drawn at the new size and after the pyramid is up to date.
void CDovidVector::OnImageUpdate()
{
    switch (imageBpp) {
    case 8:
        RebuildMipmap(mipmap8, img8);
        break;
    case 1:
        RebuildMipmap(mipmap1, img1);
        break;
    default:
        RebuildMipmap(mipmap32, img32);
        break;
    }
    ResizeThumb();
    UpdateThumb();
}

void CDovidVector::SetOffset(int x, int y)
{
    // Only kinds placed by their rectangle have a position to set; for vertex and stroke kinds the
    // call does nothing, while MoveOffset moves those too.
    if (prop.TypeRect()) {
        rect.x = x;
        rect.y = y;
    }
}

// Shifts whichever field holds the kind's position. Pixels do not change, so pyramid and thumbnail
// stay as they are. A comic falls to the default and stays put, its region being the whole
// document.
void CDovidVector::MoveOffset(int dx, int dy)
{
    switch (prop.type) {
    case VectorRect:
    case VectorEllipse:
    case VectorFrameRect:
    case VectorImage:
    case VectorText:
    case Vector3D:
        rect.Move(dx, dy);
        break;
    case VectorPolygon:
    case VectorFrame:
    case VectorLine:
        for (auto& p : points) {
            p.x += dx;
            p.y += dy;
        }
        break;
    case VectorStroke:
        for (auto& p : strokePoints) {
            p.x += dx;
            p.y += dy;
        }
        break;
    default:
        break;
    }
}

} // namespace vesk
