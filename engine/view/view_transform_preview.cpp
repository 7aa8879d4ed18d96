#include "engine/view/view_transform_preview.h"

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/transform/texmap.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_place_internal.h"
#include "vesk/image/image_blit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {

namespace {

// Mesh cells are smoothed into this many quads per side for the preview.
constexpr int kMeshSubdivisions = 8;

// The canvas at the tile's level as one frame: frame position = canvas position * scale, and the tile's
// pixel (0, 0) is frame pixel (originX, originY), where the layer composition puts it: a layer image at
// canvas 0 lands on tile pixel floor(-rect origin * scale). So every tile of a level, whole or partly
// redrawn, shares the frame's rows and spans with the layers around the preview.
struct TFrame
{
    double scale = 1.0;
    int originX = 0, originY = 0;
    int width = 0, height = 0; // the canvas at the level

    double X(double canvasX) const { return canvasX * scale; }
    double Y(double canvasY) const { return canvasY * scale; }
};

int ClampedInt(double v)
{
    return int(std::clamp(v, -1.0e9, 1.0e9));
}

TFrame FrameOf(const CDovidEngine& e, const NRECT& rect, double scale)
{
    TFrame f;
    f.scale = scale;
    f.originX = -Place(0, rect.x, scale);
    f.originY = -Place(0, rect.y, scale);
    f.width = ClampedInt(std::ceil(e.Width() * scale));
    f.height = ClampedInt(std::ceil(e.Height() * scale));
    return f;
}

void ToFrame(CTexmapVertex& quad, const TFrame& f)
{
    for (int k = 0; k < quad.Num(); ++k) {
        TTexmapVertex* v = quad.Vertex(k);
        v->x = f.X(v->x);
        v->y = f.Y(v->y);
    }
}

// False when the quad's bounds (frame coordinates) surely miss the destination's part of the frame.
bool Hits(const CTexmapVertex& quad, const TFrame& f, int w, int h)
{
    if (quad.Num() < 3) return false;
    double x0 = quad.Vertex(0)->x, x1 = x0, y0 = quad.Vertex(0)->y, y1 = y0;
    for (int k = 1; k < quad.Num(); ++k) {
        const TTexmapVertex* v = quad.Vertex(k);
        x0 = std::min(x0, v->x);
        x1 = std::max(x1, v->x);
        y0 = std::min(y0, v->y);
        y1 = std::max(y1, v->y);
    }
    // Non-finite corners compare false and go on to the mapper, which refuses them.
    return !(x1 < f.originX - 1 || x0 > f.originX + w + 1 || y1 < f.originY - 1 || y0 > f.originY + h + 1);
}

// The free corners with texture positions, placed by position = canvas * scale - shift.
void FreeQuad(CTexmapVertex& quad, const CDovidViewFloating& f, int w, int h, double scale, double shiftX,
              double shiftY)
{
    quad.Clear();
    const double tu[4] = {0, double(w), double(w), 0}, tv[4] = {0, 0, double(h), double(h)};
    for (int k = 0; k < 4; ++k)
        quad.Add(f.FreeV(k).x * scale - shiftX, f.FreeV(k).y * scale - shiftY, tu[k], tv[k]);
    if (f.TransformFlipX()) quad.FlipX();
    if (f.TransformFlipY()) quad.FlipY();
}

// The floating images of one plane at a level; at most one is set.
struct TPlane
{
    const CImageTile64* i64 = nullptr;
    const CImageTile32* i32 = nullptr;
    const CImageTile16* i16 = nullptr;
    const CImageTile8* i8 = nullptr;
    const CImageTile1* i1 = nullptr;

    template <class F> bool Visit(F&& f) const
    {
        if (i64) return f(i64);
        if (i32) return f(i32);
        if (i16) return f(i16);
        if (i8) return f(i8);
        if (i1) return f(i1);
        return false;
    }
};

TPlane PlaneOf(const CDovidViewDraw& draw, const CDovidViewFloating::LayerData& d, TLayerType t, int level)
{
    TPlane p;
    if (draw.Trans32(t)) {
        p.i32 = d.Level32(level);
    } else if (draw.Trans64(t)) {
        p.i64 = d.Level64(level);
    } else if (draw.Trans8(t)) {
        p.i8 = d.Level8(level);
    } else if (draw.Trans16(t)) {
        p.i16 = d.Level16(level);
    } else if (draw.Trans1(t)) {
        // Reduced levels of a one-bit plane are 8-bit coverage; without one the bits themselves.
        if (level != 0) p.i8 = d.Level1Reduced(level);
        if (!p.i8) p.i1 = d.float1.get();
    }
    return p;
}

// The texture-mapping request of the preview.
CTexmapInfo RequestOf(const CDovidViewDraw& draw, TBpp32 colour)
{
    CTexmapInfo info;
    info.color = colour;
    info.filter = std::clamp(draw.interpolation, int(PGF_NEAREST), int(PGF_BICUBIC));
    info.opacity = 255;
    info.wrap = false;
    return info;
}

// The quads of a free or mesh transform of a w x h plane image, in canvas coordinates: the committed
// transform's subdivision of the free quad (taken from the full-size rectangle, so that every level bends
// the image alike), or the smoothed mesh cells. Nothing for a rotate-zoom.
void BuildQuads(const CDovidViewFloating& f, int w, int h, std::vector<CTexmapVertex>& out)
{
    out.clear();
    if (f.TypeFree()) {
        CTexmapVertex quad;
        FreeQuad(quad, f, w, h, 1.0, 0, 0);
        TFloatingTransform t;
        t.SetPerspective(f.TransformPerspective());
        FreeTransformQuads(CDovidAct::FreeSettings(t, f.Rect().width, f.Rect().height), quad, out);
    } else if (f.TypeMesh()) {
        TMeshRows grid;
        GetMeshVertex(grid, f, w, h);
        MeshTexmap(kMeshSubdivisions, grid, out);
    }
}

// The update's quads of a plane when they were prepared for this level and this plane size, else null.
const std::vector<CTexmapVertex>* CacheFor(const CDovidViewDraw& draw, bool mask, int level)
{
    if (draw.quadLevel != level) return nullptr;
    return mask ? &draw.maskQuads : &draw.layerQuads;
}

// Draws src transformed as the floating operation says into dst, the tile's part of the frame. Free and
// mesh quads come from the update's cache when it was made for src's level and size, or are built here.
template <class TDst, class TSrc>
bool DrawTransformed(const CTexmapInfo& info, TDst& dst, const TFrame& fr, const TSrc* src,
                     const CDovidViewFloating& f, const std::vector<CTexmapVertex>* cache, int cacheW,
                     int cacheH)
{
    const int w = src->width, h = src->height;
    if (w <= 0 || h <= 0) return false;
    const int dw = dst.width, dh = dst.height;
    auto draw = [&](const CTexmapVertex& q) {
        if (Hits(q, fr, dw, dh))
            TexmapPart(&info, &dst, fr.originX, fr.originY, fr.width, fr.height, src, &q);
    };
    if (f.TypeFree() || f.TypeMesh()) {
        std::vector<CTexmapVertex> local;
        const bool cached = cache && !cache->empty() && cacheW == w && cacheH == h;
        if (!cached) BuildQuads(f, w, h, local);
        for (const CTexmapVertex& q : cached ? *cache : local) {
            CTexmapVertex t = q;
            ToFrame(t, fr);
            draw(t);
        }
    } else {
        const NRECT& r = f.Rect();
        TRotZoomParam p;
        p.centerX = fr.X(r.x + r.width / 2.0 + f.TransformOfsX_Align());
        p.centerY = fr.Y(r.y + r.height / 2.0 + f.TransformOfsY_Align());
        p.angle = f.TransformRot();
        p.zoomX = f.TransformZoomX();
        p.zoomY = f.TransformZoomY();
        p.flipX = f.TransformFlipX();
        p.flipY = f.TransformFlipY();
        CTexmapVertex quad;
        GetRotZoomVertex(p, quad, 0, 0, w, h);
        draw(quad);
    }
    return true;
}

const CDovidViewFloating* FloatingOf(const CDovidViewDraw& draw)
{
    return draw.View() ? draw.View()->Floating() : nullptr;
}

// The floating record of a layer being transformed, else null.
const CDovidViewFloating::LayerData* RecordOf(const CDovidEngine& e, const CDovidViewFloating* f, int layer)
{
    if (!Transforming(e, f, layer)) return nullptr;
    const int k = f->IndexByLayerIndex(layer);
    return k < 0 ? nullptr : &f->Layer(k);
}

} // namespace

void GetRotZoomVertex(const TRotZoomParam& p, CTexmapVertex& quad, double left, double top, int w, int h)
{
    CDovidAct::RotZoomQuad(quad, w, h, p.centerX, p.centerY, p.angle, p.zoomX, p.zoomY, p.flipX, p.flipY);
    if (left == 0 && top == 0) return;
    for (int k = 0; k < quad.Num(); ++k) {
        quad.Vertex(k)->u += left;
        quad.Vertex(k)->v += top;
    }
}

TFloatingTransform FloatingTransformOf(const CDovidViewFloating& f)
{
    TFloatingTransform t;
    for (int k = 0; k < 4; ++k)
        t.SetFreeV(k, f.FreeV(k));
    t.SetFlip(f.TransformFlipX(), f.TransformFlipY());
    t.SetPerspective(f.TransformPerspective());
    t.MeshResize(f.MeshColumns(), f.MeshRows());
    for (int j = 0; j < t.MeshRows(); ++j)
        for (int i = 0; i < t.MeshCols(); ++i)
            t.Mesh(i, j) = f.Mesh(i, j);
    return t;
}

bool Transforming(const CDovidEngine& e, const CDovidViewFloating* f, int layer)
{
    return f && f->TransformMode() != 0 && e.LayerTable().Selected(layer) && !e.ParentSelected(layer);
}

void GetMeshVertex(TMeshRows& grid, const CDovidViewFloating& f, int w, int h)
{
    CDovidAct::GetMeshVertex(grid, FloatingTransformOf(f), w, h);
}

void GetMeshVertex(TMeshRows& grid, const CDovidViewFloating& f, int w, int h, double scale,
                   const NRECT& rect)
{
    GetMeshVertex(grid, f, w, h);
    for (auto& row : grid)
        for (TTexmapVertex& v : row)
            CDovidView::ImageToCanvasMipmap(v.x, v.y, scale, rect, v.x, v.y);
}

void GetFreeVertex(CTexmapVertex& quad, const CDovidViewFloating& f, int w, int h, double scale,
                   const NRECT& rect)
{
    FreeQuad(quad, f, w, h, scale, rect.x * scale, rect.y * scale);
}

void CDovidViewDraw::PrepareTransformCache(int level)
{
    layerQuads.clear();
    maskQuads.clear();
    quadLevel = level;
    layerQuadW = layerQuadH = maskQuadW = maskQuadH = 0;
    CDovidViewFloating* f = view ? view->Floating() : nullptr;
    const CDovidEngine* e = view ? view->Core() : nullptr;
    if (!f || !e || !f->Active()) return;
    // The free corners follow the rotate-zoom frame, so that a switch to the free transform starts from
    // what is shown. Stored here, once per update, so that tile workers only read the floating state.
    if (f->TypeRotZoom()) {
        f->StoreVertexFree();
        return;
    }
    for (int i = 0; i < e->LayerCount(); ++i) {
        const CDovidViewFloating::LayerData* d = RecordOf(*e, f, i);
        const CDovidLayer* l = e->LayerAt(i);
        if (!d || !l) continue;
        bool opLayer = false, opMask = false;
        l->OpLinked(opLayer, opMask);
        if (opMask && l->MergeMask()) {
            if (const CImageTile16* m = d->LevelMask(level)) {
                BuildQuads(*f, m->width, m->height, maskQuads);
                maskQuadW = m->width;
                maskQuadH = m->height;
            }
        }
        if (opLayer) {
            PlaneOf(*this, *d, l->Type(), level).Visit([&](const auto* src) {
                BuildQuads(*f, src->width, src->height, layerQuads);
                layerQuadW = src->width;
                layerQuadH = src->height;
                return true;
            });
        }
    }
}

bool NTransformMaskAlone(const CDovidEngine& e, const CDovidViewFloating* f, int layer)
{
    const CDovidLayer* l = e.LayerAt(layer);
    if (!l || !l->MergeMask() || !Transforming(e, f, layer)) return false;
    bool opLayer = false, opMask = false;
    l->OpLinked(opLayer, opMask);
    return opMask && !opLayer;
}

bool NTransformPreviewLayer(const CDovidViewDraw& draw, CDovidEngine& e, int layer, CImage32* target,
                            CBltInfo<TBpp32>& info, const NRECT& rect, int level, double scale, int slot)
{
    const CDovidViewFloating* f = FloatingOf(draw);
    const CDovidViewFloating::LayerData* d = RecordOf(e, f, layer);
    const CDovidLayer* l = e.LayerAt(layer);
    if (!d || !l || !target || target->Width() <= 0 || target->Height() <= 0) return false;
    bool opLayer = false, opMask = false;
    l->OpLinked(opLayer, opMask);
    if (!opLayer) return false;
    const int w = target->Width(), h = target->Height();
    const TFrame frame = FrameOf(e, rect, scale);
    const CTexmapInfo request = RequestOf(draw, l->Color());

    CImageTile32 plane(w, h);
    if (plane.width != w) return false;
    const bool drawn = PlaneOf(draw, *d, l->Type(), level).Visit([&](const auto* src) {
        return DrawTransformed(request, plane, frame, src, *f, CacheFor(draw, false, level), draw.layerQuadW,
                               draw.layerQuadH);
    });
    if (!drawn) return false;

    // The applied masks of the enclosing pass-through folders stay where they are, then the layer's own:
    // transformed with the pixels when linked, else in place.
    std::vector<TBltRectMask> masks;
    if (!l->IsFolder()) {
        const CDovidViewFilter* filter = draw.View() ? draw.View()->Filter() : nullptr;
        for (const CDovidLayer* folder : e.GetThroughFolderFast(layer, false)) {
            if (!folder->MergeMask()) continue;
            const CDovidLayerMask* m = folder->Mask();
            // A folder mask that the filter preview is changing shows its work copy.
            const CImageTile16* work =
                filter ? filter->SubstituteMask(e.FindLayerIndexByID(folder->ID()), level) : nullptr;
            if (const CImageTile16* mi = work ? work : MaskAt(m, level))
                masks.push_back({mi, -Place(m->OfsX(), rect.x, scale), -Place(m->OfsY(), rect.y, scale)});
        }
    }
    CImageTile16 maskTile;
    if (l->MergeMask()) {
        const CDovidLayerMask* m = l->Mask();
        if (opMask) {
            if (const CImageTile16* src = d->LevelMask(level)) {
                if (!maskTile.Resize(w, h)) return false;
                CTexmapInfo maskRequest = request;
                maskRequest.color = TBpp32::FromWord(0xFFFFFFFF);
                DrawTransformed(maskRequest, maskTile, frame, src, *f, CacheFor(draw, true, level),
                                draw.maskQuadW, draw.maskQuadH);
                masks.push_back({&maskTile, 0, 0});
            }
        } else if (const CImageTile16* mi = MaskAt(m, level)) {
            masks.push_back({mi, -Place(m->OfsX(), rect.x, scale), -Place(m->OfsY(), rect.y, scale)});
        }
    }
    info.thread = slot;
    return Blt(&info, target, 0, 0, &plane, 0, 0, w, h, masks.empty() ? nullptr : &masks);
}

void NTransformPreviewMaskOnly(const CDovidViewDraw& draw, CDovidEngine& e, CImage32& image,
                               const NRECT& rect, int level, double scale, int slot)
{
    const CDovidViewFloating* f = FloatingOf(draw);
    if (!f || !f->Active() || image.Width() <= 0 || image.Height() <= 0) return;
    const int w = image.Width(), h = image.Height();
    const TFrame frame = FrameOf(e, rect, scale);
    for (int i = 0; i < e.LayerCount(); ++i) {
        if (!NTransformMaskAlone(e, f, i)) continue;
        const CDovidViewFloating::LayerData* d = RecordOf(e, f, i);
        const CImageTile16* src = d ? d->LevelMask(level) : nullptr;
        if (!src) continue;
        CImageTile32 grey(w, h);
        if (grey.width != w) return;
        // The mask's amount becomes the coverage of a mid grey.
        const CTexmapInfo request = RequestOf(draw, TBpp32::FromWord(0xFF808080));
        if (!DrawTransformed(request, grey, frame, src, *f, CacheFor(draw, true, level), draw.maskQuadW,
                             draw.maskQuadH))
            continue;
        CBltInfo<TBpp32> info(kBltNormalDA);
        info.thread = slot;
        Blt(&info, &image, 0, 0, &grey, 0, 0, w, h);
    }
}

} // namespace vesk
