// Drawing vector objects: their geometry turned into point lists for one render setup, then filled or
// blitted into a 32-bit tile image.
#include "engine/layer/vector_render.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/base/core.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/transform/texmap.h"
#include "vesk/core/progress.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/bezier.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/shape.h"
#include "vesk/raster/line_draw.h"
#include "vesk/raster/polygon_fill.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

using TPoints = std::vector<CVector2<double>>;

// The nine box handles, clockwise from the top-left corner and back to it, plus the drag offset.
void BoxHandles(TPoints& out, double x, double y, double w, double h, const CRenderVectorInfo& info)
{
    x += info.movingOffsetX;
    y += info.movingOffsetY;
    const double px[9] = {x, x + w / 2, x + w, x + w, x + w, x + w / 2, x, x, x};
    const double py[9] = {y, y, y, y + h / 2, y + h, y + h, y + h, y + h / 2, y};
    for (int i = 0; i < 9; ++i)
        out.emplace_back(px[i], py[i]);
}

TPoints RenderPoints(const TPoints& vertices, const CRenderVectorInfo& info)
{
    TPoints out;
    out.reserve(vertices.size());
    for (const auto& v : vertices)
        out.emplace_back(info.X(v.x), info.Y(v.y));
    return out;
}

void VertexOutline(TPoints& out, const TPoints& vertices, const CRenderVectorInfo& info, bool closed)
{
    for (const auto& v : vertices)
        out.emplace_back(v.x + info.movingOffsetX, v.y + info.movingOffsetY);
    if (closed && !vertices.empty()) out.push_back(out.front());
}

// The fill list with the band offset added to every y.
TPoints Banded(const TPoints& points, int bandOffset)
{
    TPoints out = points;
    for (auto& p : out)
        p.y += bandOffset;
    return out;
}

void FillBanded(CImageTile32* image, CPolygonInfo* poly, const TPoints& points, int bandOffset, TBpp32 color,
                uint8_t alpha)
{
    if (points.size() < 3) return;
    FillPolygonTile(poly, image, Banded(points, bandOffset), color, alpha);
}

} // namespace

void CDovidVector::GetVectorCache(CDovidVectorCache* c) const
{
    const CRenderVectorInfo identity;
    GetVectorCache(c, &identity);
}

void CDovidVector::GetVectorCache(CDovidVectorCache* c, const CRenderVectorInfo* info) const
{
    c->points.clear();
    c->points2.clear();
    c->outlines.clear();
    const CRenderVectorInfo& s = *info;
    const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const double X0 = s.X(x), Y0 = s.Y(y), W = w * s.scaleX, H = h * s.scaleY;
    const double cx = X0 + W / 2, cy = Y0 + H / 2;
    CShape shape;
    switch (prop.type) {
    case VectorRect:
        if (prop.round)
            shape.RoundRect(cx, cy, W, H, rotation, prop.roundRate);
        else
            shape.Rect(cx, cy, W, H, rotation);
        c->points2 = shape.vertex;
        BoxHandles(c->points, x, y, w, h, s);
        break;
    case VectorImage:
    case VectorText:
    case Vector3D:
        shape.Rect(cx, cy, W, H, rotation);
        c->points2 = shape.vertex;
        if (prop.type == VectorImage)
            BoxHandles(c->points, x, y, DisplayWidth(), DisplayHeight(), s);
        else
            BoxHandles(c->points, x, y, w, h, s);
        break;
    case VectorEllipse:
        shape.Ellipse(cx, cy, W, H, rotation);
        c->points2 = shape.vertex;
        BoxHandles(c->points, x, y, w, h, s);
        break;
    case VectorPolygon: {
        const TPoints p = RenderPoints(points, s);
        if (prop.round) {
            CBezierPath path;
            path.CreateShape(p, prop.roundRate);
            path.ExportVertex(c->points2);
        } else {
            c->points2 = p;
        }
        VertexOutline(c->points, points, s, true);
        break;
    }
    case VectorFrameRect: {
        const TPoints corners = RenderPoints({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, s);
        CShape2 frame;
        frame.Frame(corners, std::max(1.0, prop.lineWidth * s.scaleX), true);
        c->outlines = frame.outline;
        BoxHandles(c->points, x, y, w, h, s);
        break;
    }
    case VectorLine:
        shape.NLine(RenderPoints(points, s), prop.lineWidth * s.scaleX);
        c->points2 = shape.vertex;
        VertexOutline(c->points, points, s, false);
        break;
    case VectorFrame: {
        CShape2 frame;
        frame.Frame(RenderPoints(points, s), std::max(1.0, prop.lineWidth * s.scaleX), true);
        c->outlines = frame.outline;
        VertexOutline(c->points, points, s, true);
        break;
    }
    default: // strokes, page guides and empty objects keep no lists
        break;
    }
}

bool CDovidVector::RenderObject(CImageTile32* image, const CRenderVectorInfo* info, int bandOffset)
{
    GetVectorCache(&cache, info);
    return RenderObject(image, info, &cache, bandOffset, -1);
}

bool CDovidVector::RenderObject(CImageTile32* image, const CRenderVectorInfo* info,
                                const CDovidVectorCache* c, int bandOffset, int thread) const
{
    const uint64_t start = NTick();
    const bool aa = (info->aa == kLayerAAOn || prop.aa) && info->aa != kLayerAAOff;
    CPolygonInfo poly(aa);
    poly.SetEvenOdd();
    poly.SetOSAA_Mag(1);
    poly.poll = info->poll;
    poly.pollContext = info->pollContext;
    switch (prop.type) {
    case VectorRect:
        RenderRect(image, info, c, &poly, bandOffset);
        break;
    case VectorEllipse:
        RenderEllipse(image, info, c, &poly, bandOffset);
        break;
    case VectorPolygon:
        RenderPolygon(image, info, c, &poly, bandOffset);
        break;
    case VectorLine:
        RenderLine(image, info, c, &poly, bandOffset);
        break;
    case VectorStroke:
        RenderStroke(image, info, c, &poly, bandOffset);
        break;
    case VectorImage:
    case VectorText:
        RenderImageText(image, info, c, &poly, bandOffset, thread);
        break;
    case Vector3D:
        Render3D(image, info, c, &poly, bandOffset, thread);
        break;
    case VectorFrame:
    case VectorFrameRect:
        RenderFrame(image, info, c, &poly, bandOffset);
        break;
    case VectorComic:
        RenderComic(image, info, bandOffset);
        break;
    default:
        break;
    }
    renderTime.store(NTick() - start, std::memory_order_relaxed);
    return true;
}

void CDovidVector::RenderRect(CImageTile32* image, const CRenderVectorInfo*, const CDovidVectorCache* c,
                              CPolygonInfo* poly, int bandOffset) const
{
    const TPoints& p = c->points2;
    if (p.size() >= 4 && rotation == 0 && !prop.round) {
        // An axis-aligned rectangle is a block: no polygon fill, no anti-aliasing.
        CBltInfo<TBpp32> fill(prop.alpha == 255 ? kBltCopy : kBltNormalDA);
        fill.color = prop.color;
        fill.color.a = prop.alpha;
        fill.opacity = 255;
        const int bx = int(std::floor(p[0].x));
        const int by = int(std::floor(p[0].y + bandOffset));
        const int bw = int(std::ceil(p[1].x - p[0].x));
        const int bh = int(std::ceil(p[3].y - p[0].y));
        image->Fill(&fill, bx, by, bw, bh);
        return;
    }
    poly->SetEvenOdd();
    FillBanded(image, poly, p, bandOffset, prop.color, prop.alpha);
}

void CDovidVector::RenderEllipse(CImageTile32* image, const CRenderVectorInfo*, const CDovidVectorCache* c,
                                 CPolygonInfo* poly, int bandOffset) const
{
    poly->SetEvenOdd();
    FillBanded(image, poly, c->points2, bandOffset, prop.color, prop.alpha);
}

void CDovidVector::RenderPolygon(CImageTile32* image, const CRenderVectorInfo*, const CDovidVectorCache* c,
                                 CPolygonInfo* poly, int bandOffset) const
{
    if (prop.oddEven)
        poly->SetEvenOdd();
    else
        poly->SetNonZero();
    FillBanded(image, poly, c->points2, bandOffset, prop.color, prop.alpha);
}

void CDovidVector::RenderLine(CImageTile32* image, const CRenderVectorInfo*, const CDovidVectorCache* c,
                              CPolygonInfo* poly, int bandOffset) const
{
    poly->SetNonZero();
    FillBanded(image, poly, c->points2, bandOffset, prop.color, prop.alpha);
}

void CDovidVector::RenderStroke(CImageTile32* image, const CRenderVectorInfo*, const CDovidVectorCache* c,
                                CPolygonInfo* poly, int bandOffset) const
{
    // A brush stroke keeps no fill list, so this draws nothing; it stays for when one is kept.
    poly->SetNonZero();
    FillBanded(image, poly, c->points2, bandOffset, prop.color, prop.alpha);
}

void CDovidVector::RenderImageText(CImageTile32* image, const CRenderVectorInfo* info,
                                   const CDovidVectorCache* c, CPolygonInfo*, int bandOffset,
                                   int thread) const
{
    if (prop.type == VectorText && info->hideText) return;
    if (c->points2.empty()) return;
    CBltInfo<TBpp32> blt(kBltNormalDA);
    blt.opacity = prop.alpha;
    blt.thread = thread;
    blt.color = prop.color;
    const double x0 = c->points2[0].x;
    const double y0 = c->points2[0].y + bandOffset;

    double s = prop.zoomX * info->scaleX;
    if (prop.type == VectorImage) s *= DisplayFactor();
    // Level 0 is the pixels themselves; level l (1..9) is pyramid level l - 1, at 2^-l, leaving a residual
    // scale r in (0.5, 1] so that the texture mapper never reduces by more than half.
    int level = -1;
    double r = s;
    if (s > 0.5) {
        level = 0;
    } else {
        for (int l = 1; l <= 9; ++l) {
            if (s > std::ldexp(1.0, -(l + 1)) && s <= std::ldexp(1.0, -l)) {
                level = l;
                r = s * std::ldexp(1.0, l);
                break;
            }
        }
    }
    const int rx = prop.type == VectorText ? 1 : std::max(1, prop.repeatX);
    const int ry = prop.type == VectorText ? 1 : std::max(1, prop.repeatY);

    if (imageBpp == 32) {
        if (level < 0) return;
        const CImageTile32* src = level == 0 ? &img32 : mipmap32.levels[level - 1];
        const int wl = src->width, hl = src->height;
        for (int i = 0; i < ry; ++i) {
            for (int j = 0; j < rx; ++j) {
                if (r == 1) {
                    CImageTile32::Blt(&blt, image, int(std::floor(x0 + j * wl)), int(std::floor(y0 + i * hl)),
                                      src, 0, 0, wl, hl);
                    continue;
                }
                const double qx = std::floor(x0 + j * r * wl), qy = std::floor(y0 + i * r * hl);
                const double qw = std::floor(r * wl), qh = std::floor(r * hl);
                CTexmapInfo tm;
                tm.opacity = prop.alpha;
                tm.filter = r == std::floor(r) ? PGF_NEAREST : PGF_BILINEAR;
                CTexmapVertex quad;
                quad.Add(qx, qy, 0, 0);
                quad.Add(qx + qw, qy, wl, 0);
                quad.Add(qx + qw, qy + qh, wl, hl);
                quad.Add(qx, qy + qh, 0, hl);
                Texmap(&tm, image, src, nullptr, &quad);
            }
        }
    } else if (imageBpp == 8 || (imageBpp == 1 && level >= 1)) {
        if (level < 0) return;
        const CImageTile8* src =
            imageBpp == 8 ? (level == 0 ? &img8 : mipmap8.levels[level - 1]) : mipmap1.levels[level - 1];
        const int wl = src->width, hl = src->height;
        for (int i = 0; i < ry; ++i)
            for (int j = 0; j < rx; ++j)
                CImageTile32::Blt(&blt, image, int(std::floor(x0 + j * wl)), int(std::floor(y0 + i * hl)),
                                  src, 0, 0, wl, hl);
    } else if (imageBpp == 1) {
        // The copies step by the render box, the bits themselves unscaled.
        const double bw = rect.width * info->scaleX, bh = rect.height * info->scaleY;
        for (int i = 0; i < ry; ++i)
            for (int j = 0; j < rx; ++j)
                CImageTile32::Blt(&blt, image, int(std::floor(x0 + j * bw)), int(std::floor(y0 + i * bh)),
                                  &img1, 0, 0, img1.width, img1.height);
    }
}

void CDovidVector::Render3D(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache*,
                            CPolygonInfo*, int bandOffset, int thread) const
{
    if (info->hideGuides) return;
    const int x = rect.x + int(info->translateX) + int(info->scaleX * info->movingOffsetX);
    const int y = rect.y + int(info->translateY) + int(info->scaleY * info->movingOffsetY) + bandOffset;
    CBltInfo<TBpp32> white(kBltCopy);
    white.color = TBpp32::FromWord(0xffffffff);
    image->Fill(&white, x, y, rect.width, rect.height);
    CBltInfo<TBpp32> blt(kBltNormalDA);
    blt.opacity = prop.alpha;
    blt.thread = thread;
    CImageTile32::Blt(&blt, image, x, y, &img32, 0, 0, img32.width, img32.height);
}

void CDovidVector::DrawLineX2(CImageTile32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                              uint8_t alpha)
{
    DrawLine(image, c, alpha, x0, y0, x1, y1);
    DrawLine(image, c, alpha, x0, y0 - 1, x1, y1 - 1);
}

void CDovidVector::DrawLineX3(CImageTile32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                              uint8_t alpha)
{
    for (int d = 1; d >= -1; --d)
        DrawLine(image, c, alpha, x0, y0 + d, x1, y1 + d);
}

void CDovidVector::DrawLineY2(CImageTile32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                              uint8_t alpha)
{
    DrawLine(image, c, alpha, x0, y0, x1, y1);
    DrawLine(image, c, alpha, x0 - 1, y0, x1 - 1, y1);
}

void CDovidVector::DrawLineY3(CImageTile32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                              uint8_t alpha)
{
    for (int d = 1; d >= -1; --d)
        DrawLine(image, c, alpha, x0 + d, y0, x1 + d, y1);
}

namespace {

constexpr int kBandRows = 128;

// The cache-pass setup of one object: scaled to the target, a selected object moved while dragged.
CRenderVectorInfo LayerSetup(const CDovidVectorList& list, int i, int w, int h, const CImageTile32* target,
                             TLayerAA aa, int selX, int selY)
{
    CRenderVectorInfo info;
    info.scaleX = w > 0 ? double(target->width) / w : 1.0;
    info.scaleY = h > 0 ? double(target->height) / h : 1.0;
    info.aa = aa;
    if (list.Selected(i)) {
        info.movingOffsetX = selX;
        info.movingOffsetY = selY;
    }
    return info;
}

// The target rows an object can change: for the kinds that draw nothing but the fill of their cached
// polygons, the rows those polygons span; every row for the others (pixels, text, 3D, the page guide and
// frames that draw the gap guides across the whole band). Bands outside the span skip the object.
struct TRowSpan
{
    double top = 0, bottom = 0;
    bool all = true;

    bool Misses(int firstRow, int rows) const
    {
        // One row of slack on each side for the anti-aliased edges.
        return !all && (bottom < firstRow - 1 || top > firstRow + rows + 1);
    }
};

TRowSpan RowSpan(const CDovidVector& v)
{
    TRowSpan s;
    const bool margin = v.core && v.core->ShowFrameMargin();
    switch (v.prop.type) {
    case VectorRect:
    case VectorEllipse:
    case VectorPolygon:
    case VectorLine:
    case VectorStroke:
        break;
    case VectorFrame:
    case VectorFrameRect:
        if (margin) return s;
        break;
    default:
        return s;
    }
    s.all = false;
    s.top = HUGE_VAL;
    s.bottom = -HUGE_VAL;
    auto add = [&s](const TPoints& list) {
        for (const auto& p : list) {
            s.top = std::min(s.top, p.y);
            s.bottom = std::max(s.bottom, p.y);
        }
    };
    add(v.cache.points2);
    for (const auto& list : v.cache.outlines)
        add(list);
    return s;
}

// What the bands of one drawing share. Only the caller's own thread (worker 0) may tell the progress: it
// reports as its fills go as well as between its bands, so a band of very many edges neither freezes the
// bar nor holds a Cancel back until it ends; every band sees the stop at its fills' next poll.
struct TBandRun
{
    TProgressCallback progress = nullptr;
    int bands = 1;
    std::atomic<int> started{0}, finished{0};
    std::atomic<bool> stopped{false};

    bool Stopped() const { return stopped.load(std::memory_order_relaxed); }

    // The bands finished and the share done of the one worker 0 draws; false once a stop was asked.
    bool Report(double share)
    {
        if (Stopped()) return false;
        const double percent = (finished.load() + std::clamp(share, 0.0, 1.0)) * 100.0 / bands;
        if (CallbackPercent(progress, std::min(percent, 100.0))) return true;
        stopped.store(true, std::memory_order_relaxed);
        return false;
    }
};

// The poll of one band's fills.
struct TBandPoll
{
    TBandRun* run = nullptr;
    bool reports = false; // the band is drawn on worker 0

    static bool Ask(void* context, double done)
    {
        auto* poll = static_cast<TBandPoll*>(context);
        return poll->reports ? poll->run->Report(done) : !poll->run->Stopped();
    }
};

struct TRenderBand
{
    TBandRun* run = nullptr;
    const CDovidVectorList* list = nullptr;
    const std::vector<TRowSpan>* spans = nullptr;
    CImageTile32* target = nullptr;
    TLayerAA aa = kLayerAAEach;
    int w = 0, h = 0, selX = 0, selY = 0;
    int band = 0;
};

} // namespace

// One band: the visible objects drawn from their caches into a private image, then copied into the
// band's own rows of the target. Objects and caches are only read.
struct CRenderObjectsTread
{
    static void Func(void* task)
    {
        const auto* job = static_cast<const TRenderBand*>(GetTaskFuncParam(task));
        const int thread = GetTaskFuncThreadIndex(task);
        TBandRun& run = *job->run;
        if (run.Stopped()) return;
        run.started.fetch_add(1);
        {
            // Counted however the band ends, so that worker 0 never waits for a band that threw.
            struct TFinish
            {
                TBandRun& run;
                ~TFinish() { run.finished.fetch_add(1); }
            } finish{run};
            Draw(job, thread);
        }
        if (thread != 0 || !run.progress) return;
        if (!run.Report(0)) return;
        // Every band begun: worker 0 has no band left to take, and keeps reporting (and passing a Cancel
        // on) while the helpers end theirs.
        if (run.started.load() < run.bands) return;
        while (run.finished.load() < run.bands) {
            if (!run.Stopped()) run.Report(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static void Draw(const TRenderBand* job, int thread)
    {
        TBandRun& run = *job->run;
        TBandPoll poll{&run, thread == 0};
        CImageTile32 band(job->target->width, kBandRows);
        const CDovidVectorList& list = *job->list;
        for (int i = 0; i < list.Count(); ++i) {
            if (run.Stopped()) return;
            const CDovidVector* object = list.Get(i);
            if (!object || !object->prop.visible) continue;
            if ((*job->spans)[size_t(i)].Misses(kBandRows * job->band, kBandRows)) continue;
            // The setup the cache was built for: the layer's anti-alias mode and the scale to the target
            // reach the renderers as they do in the sequential renderer (image objects pick their pyramid
            // level from the scale), so both draw the same pixels.
            CRenderVectorInfo info =
                LayerSetup(list, i, job->w, job->h, job->target, job->aa, job->selX, job->selY);
            if (object->core && object->core->ShowFrameMargin()) {
                info.showFrameMargin = 1;
                info.activeVertex = object->core->FrameMarginVertex();
            }
            if (run.progress) {
                info.poll = &TBandPoll::Ask;
                info.pollContext = &poll;
            }
            object->RenderObject(&band, &info, &object->cache, -kBandRows * job->band, thread);
        }
        if (run.Stopped() || !band.SomeTileColored()) return;
        CBltInfo<TBpp32> blt(kBltOr);
        blt.opacity = 255;
        blt.thread = thread;
        CImageTile32::Blt(&blt, job->target, 0, kBandRows * job->band, &band, 0, 0, band.width, band.height);
    }
};

bool CDovidLayerVector::RenderObjects(int w, int h, CImageTile32* target, TLayerAA aa, int selX, int selY,
                                      TProgressCallback progress)
{
    if (!target || target->height <= 0) return true;
    std::vector<TRowSpan> spans(size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        CDovidVector* object = list.Get(i);
        if (!object || !object->prop.visible) continue;
        const CRenderVectorInfo info = LayerSetup(list, i, w, h, target, aa, selX, selY);
        object->GetVectorCache(&object->cache, &info);
        spans[size_t(i)] = RowSpan(*object);
    }
    const int bands = (target->height + kBandRows - 1) / kBandRows;
    TBandRun shared;
    shared.progress = progress;
    shared.bands = bands;
    std::vector<TRenderBand> jobs(static_cast<size_t>(bands));
    std::vector<void*> params;
    for (int k = 0; k < bands; ++k) {
        jobs[size_t(k)] = TRenderBand{&shared, &list, &spans, target, aa, w, h, selX, selY, k};
        params.push_back(&jobs[size_t(k)]);
    }
    // The bands report themselves (see TBandRun); the run is given no progress of its own.
    NRunInfo run(&CRenderObjectsTread::Func);
    NRunTask(&run, params);
    // Every band finished: the last report, at the whole, whose answer counts as every other one does.
    return shared.Report(0);
}

void CDovidLayerVector::RenderObjectsOld(int w, int h, CImageTile32* target, TLayerAA aa, int selX, int selY)
{
    if (!target || target->height <= 0) return;
    for (int i = 0; i < list.Count(); ++i) {
        CDovidVector* object = list.Get(i);
        if (!object || !object->prop.visible) continue;
        const CRenderVectorInfo info = LayerSetup(list, i, w, h, target, aa, selX, selY);
        object->RenderObject(target, &info, 0);
    }
}

} // namespace vesk
