#include "engine/command/panel_divide.h"

#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/shape.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace vesk {

namespace {

using TPt = CVector2<double>;
using TOutline = std::vector<TPt>;

struct TCrossing
{
    TPt p;
    int edge = 0;
    TPt n; // material division: the cut-back offset along the edge
};

CDovidLayer* ActiveLayer(CDovidEvent* event, CDovidEngine*& e, int& index)
{
    e = event->Core();
    index = event->ActiveLayerIndex();
    if (!e || index < 0) return nullptr;
    return e->LayerAt(index);
}

// A millimetre gap in pixels at the document's resolution.
int MmToPixels(int g, int dpi)
{
    return Cm2PixelI(g * 0.1, dpi);
}

// The engine-wide panel gaps in pixels (unit 1: pixels, otherwise millimetres).
void SystemGaps(CDovidEvent* event, int dpi, int* gx, int* gy)
{
    const CDovidSystem* s = event->System();
    const int x = s ? s->panelGapX : 2, y = s ? s->panelGapY : 6, unit = s ? s->panelGapUnit : 0;
    *gx = unit == 1 ? x : MmToPixels(x, dpi);
    *gy = unit == 1 ? y : MmToPixels(y, dpi);
}

// The divide tool's gaps in pixels, each by its own unit (0: pixels, otherwise millimetres).
void ToolGaps(CDovidEvent* event, int dpi, int* gx, int* gy)
{
    const CDovidControl* c = event->Control();
    const int x = c ? c->divGapX : 2, y = c ? c->divGapY : 6;
    const int ux = c ? c->divUnitX : 1, uy = c ? c->divUnitY : 1;
    *gx = ux == 0 ? x : MmToPixels(x, dpi);
    *gy = uy == 0 ? y : MmToPixels(y, dpi);
}

bool Steep(int x1, int y1, int x2, int y2)
{
    return std::abs(x1 - x2) < std::abs(y1 - y2);
}

TOutline RectOutline(const NRECT& r)
{
    const double x = r.x, y = r.y, w = r.width, h = r.height;
    return {TPt(x, y), TPt(x + w, y), TPt(x + w, y + h), TPt(x, y + h)};
}

CLine Edge(const TOutline& p, int k)
{
    return CLine(&p[size_t(k)], &p[(size_t(k) + 1) % p.size()]);
}

// Where line meets the edge, both taken as segments.
bool CrossSegments(const CLine& line, const CLine& edge, TPt* out)
{
    TPt q;
    if (!line.Cross(&edge, &q) || !line.Between(&q) || !edge.Between(&q)) return false;
    *out = q;
    return true;
}

// The crossings of the drawn segment with the outline's edges, in edge order.
std::vector<TCrossing> Crossings(const CLine& drawn, const TOutline& p)
{
    std::vector<TCrossing> out;
    for (int k = 0; k < int(p.size()); ++k) {
        TCrossing c;
        if (CrossSegments(drawn, Edge(p, k), &c.p)) {
            c.edge = k;
            out.push_back(c);
        }
    }
    return out;
}

// The material division's crossings: a crossing counts only when the cut, set back by half the gap along
// the edge on both sides (measured across the drawn line), still lies on the edge.
std::vector<TCrossing> MaterialCrossings(const CLine& drawn, const TOutline& p, int w1)
{
    const TPt d = drawn.p2 - drawn.p1;
    std::vector<TCrossing> out;
    for (int k = 0; k < int(p.size()); ++k) {
        const CLine edge = Edge(p, k);
        const TPt ev = edge.p2 - edge.p1;
        const double el = ev.Length();
        if (el == 0) continue;
        TCrossing c;
        if (!CrossSegments(drawn, edge, &c.p)) continue;
        const double cosine = std::clamp(d.Dot(ev) / (d.Length() * el), -1.0, 1.0);
        const double sine = std::sin(std::acos(cosine));
        const double dist = sine == 0 ? w1 : w1 / sine;
        c.n = ev * (dist / el);
        const TPt a = c.p - c.n, b = c.p + c.n;
        if (!edge.Between(&a) || !edge.Between(&b)) continue;
        c.edge = k;
        out.push_back(c);
    }
    return out;
}

// Points first..last of the outline (inclusive), appended to out.
void AppendRange(const TOutline& p, int first, int last, TOutline& out)
{
    for (int i = first; i <= last; ++i)
        out.push_back(p[size_t(i)]);
}

void Thumb(CDovidVector* o)
{
    o->ResizeThumb();
    o->UpdateThumb();
}

} // namespace

void EventDivFrame(CDovidEvent* event, int x1, int y1, int x2, int y2, bool noGap)
{
    if (!event || event->Busy() || (x1 == x2 && y1 == y2)) return;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer) return;
    if (layer->IsVector())
        _EventDivFrameVector(event, x1, y1, x2, y2, noGap);
    else
        _EventDivFrameLayer(event, x1, y1, x2, y2, noGap);
}

void _EventDivFrameVector(CDovidEvent* event, int x1, int y1, int x2, int y2, bool noGap)
{
    if (!event) return;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer || !layer->IsVector()) return;
    CDovidAct::EndLiquify(event);
    CDovidVectorList& list = layer->Vector().List();
    const int n = list.Count();

    // Vector frames take the engine-wide panel gaps; the divide tool's own gaps serve the materials.
    int gh = 0, gv = 0;
    SystemGaps(event, e->Dpi(), &gh, &gv);
    // Without a gap the parity correction goes too, so that the two rectangles touch.
    const int hh = noGap ? 0 : (gh + 1) / 2, hv = noGap ? 0 : (gv + 1) / 2;
    const int ph = noGap ? 0 : gh % 2, pv = noGap ? 0 : gv % 2;
    const bool steep = Steep(x1, y1, x2, y2);
    const double h = steep ? hh : hv;
    const CLine drawn(x1, y1, x2, y2);
    const TPt start(x1, y1);

    bool recorded = false;
    for (int i = 0; i < n; ++i) {
        CDovidVector* o = list.Get(i);
        if (!o) continue;
        const TVectorType kind = o->prop.type;
        if (kind != VectorFrame && kind != VectorFrameRect) continue;
        const TOutline p = kind == VectorFrameRect ? RectOutline(o->rect) : o->points;
        if (p.size() < 2) continue;
        const std::vector<TCrossing> cross = Crossings(drawn, p);
        if (cross.size() != 2) continue;
        const TCrossing& c0 = cross[0];
        const TCrossing& c1 = cross[1];
        const double s = (c1.p - start).Length() < (c0.p - start).Length() ? -1 : 1;
        CLine a(&drawn), b(&drawn);
        a.MoveParallel(-s * h);
        b.MoveParallel(s * h);
        TPt a0, a1, b0, b1;
        const CLine e0 = Edge(p, c0.edge), e1 = Edge(p, c1.edge);
        if (!CrossSegments(a, e0, &a0) || !CrossSegments(a, e1, &a1) || !CrossSegments(b, e0, &b0) ||
            !CrossSegments(b, e1, &b1))
            continue;
        if (!recorded) {
            if (!event->Undo()->PushUndoLayer(layer, index, "Div Frame")) return;
            recorded = true;
        }
        const int lw = o->prop.lineWidth;
        const bool axisCut = kind == VectorFrameRect && (c0.p.x == c1.p.x || c0.p.y == c1.p.y);
        CDovidVector* partner = list.Add();
        if (partner) partner->Copy(*o, e);
        if (axisCut) {
            const int x = o->rect.x, y = o->rect.y, w = o->rect.width, hgt = o->rect.height;
            if (steep) {
                const int c = int(c0.p.x);
                o->SetFrameRect(x, y, c - hh - x, hgt, lw);
                if (partner) partner->SetFrameRect(c + hh - ph, y, x + w + ph - (c + hh), hgt, lw);
            } else {
                const int c = int(c0.p.y);
                o->SetFrameRect(x, y, w, c - hv - y, lw);
                if (partner) partner->SetFrameRect(x, c + hv - pv, w, y + hgt + pv - (c + hv), lw);
            }
        } else {
            TOutline keep, other;
            AppendRange(p, 0, c0.edge, keep);
            keep.push_back(b0);
            keep.push_back(b1);
            AppendRange(p, c1.edge + 1, int(p.size()) - 1, keep);
            other.push_back(a0);
            AppendRange(p, c0.edge + 1, c1.edge, other);
            other.push_back(a1);
            o->SetFrame(keep, lw);
            if (partner) partner->SetFrame(other, lw);
        }
        Thumb(o);
        if (partner) Thumb(partner);
    }
    CDovidAct::VectorEdit(event, layer, nullptr);
}

void _EventDivFrameLayer(CDovidEvent* event, int x1, int y1, int x2, int y2, bool)
{
    if (!event) return;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer) return;
    CDovidAct::EndLiquify(event);
    CDovidLayerOverlay& overlay = layer->Overlay();
    const int n = overlay.Count();

    const bool steep = Steep(x1, y1, x2, y2);
    int gx = 0, gy = 0;
    ToolGaps(event, e->Dpi(), &gx, &gy);
    const int t = steep ? gx : gy;
    const int w1 = (t + 1) / 2, w2 = w1 - t % 2;
    const CLine drawn(x1, y1, x2, y2);

    bool recorded = false;
    for (int i = 0; i < n; ++i) {
        CDovidLayerOverlayData* item = overlay.Item(i);
        if (!item) continue;
        const int kind = item->Kind;
        if (kind != CDovidLayerOverlayData::kFrameRect && kind != CDovidLayerOverlayData::kFramePoly)
            continue;
        const NRECT r = item->prop.Rect();
        const TOutline p = kind == CDovidLayerOverlayData::kFrameRect ? RectOutline(r) : item->prop.Points;
        if (p.size() < 2) continue;
        const std::vector<TCrossing> cross = MaterialCrossings(drawn, p, w1);
        if (cross.size() != 2) continue;
        const TCrossing& q0 = cross[0];
        const TCrossing& q1 = cross[1];
        if (!recorded) {
            if (!event->Undo()->PushUndoLayer(layer, index, "Div Frame (Material)")) return;
            e->Edit();
            recorded = true;
        }
        const int lw = item->prop.fw;
        CDovidLayerOverlayProp prop;
        prop.Color = item->prop.Color;
        if (kind == CDovidLayerOverlayData::kFrameRect && (q0.p.x == q1.p.x || q0.p.y == q1.p.y)) {
            if (steep) {
                const int c = int(q0.p.x);
                item->SetFrameRectPos(r.x, r.y, c - w1, r.y + r.height, lw);
                prop.SetFrameRect(c + w2, r.y, r.x + r.width, r.y + r.height, lw);
            } else {
                const int c = int(q0.p.y);
                item->SetFrameRectPos(r.x, r.y, r.x + r.width, c - w1, lw);
                prop.SetFrameRect(r.x, c + w2, r.x + r.width, r.y + r.height, lw);
            }
            overlay.AddFrame(-1, prop, true, false);
        } else {
            TOutline keep, other;
            AppendRange(p, 0, q0.edge, keep);
            keep.push_back(q0.p - q0.n);
            keep.push_back(q1.p + q1.n);
            AppendRange(p, q1.edge + 1, int(p.size()) - 1, keep);
            other.push_back(q0.p + q0.n);
            AppendRange(p, q0.edge + 1, q1.edge, other);
            other.push_back(q1.p - q1.n);
            item->Kind = CDovidLayerOverlayData::kFramePoly;
            item->SetFramePolyPos(keep, lw);
            item->Align();
            prop.SetFramePoly(other, lw);
            const int before = overlay.Count();
            overlay.AddFrame(-1, prop, false, false);
            if (overlay.Count() > before) overlay.Item(overlay.Active())->Align();
        }
    }
    overlay.Update();
    CDovidAct::VectorEdit(event, layer, nullptr);
}

void EventDivFrameRectN(CDovidEvent* event, int x, int y, int rows, int columns, int gapX, int gapY, int unit)
{
    if (!event || event->Busy()) return;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer) return;
    if (layer->IsVector())
        _EventDivFrameRectN_Vector(event, x, y, rows, columns, gapX, gapY, unit);
    else
        _EventDivFrameRectN_Layer(event, rows, columns);
}

void _EventDivFrameRectN_Vector(CDovidEvent* event, int x, int y, int rows, int columns, int gapX, int gapY,
                                int unit)
{
    if (!event) return;
    auto lock = event->LockDocument();
    int source = -1;
    if (!CanEventDivFrameRect(event, x, y, &source)) return;
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    CDovidVectorList& list = layer->Vector().List();
    CDovidVector* frame = list.Get(source);
    const NRECT r = frame->rect;
    const int lw = frame->prop.lineWidth;
    const int gh = unit == 0 ? MmToPixels(gapX, e->Dpi()) : gapX;
    const int gv = unit == 0 ? MmToPixels(gapY, e->Dpi()) : gapY;
    if (rows < 1 || columns < 1) return;
    const int64_t cw = (int64_t(r.width) - int64_t(columns - 1) * gh) / columns;
    const int64_t ch = (int64_t(r.height) - int64_t(rows - 1) * gv) / rows;
    if (cw < 1 || ch < 1) return;
    if (!event->Undo()->PushUndoLayer(layer, index, "Div Frame (Vector)")) return;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const double cx = double(r.x) + double(j) * double(cw + gh);
            const double cy = double(r.y) + double(i) * double(ch + gv);
            CDovidVector* cell = frame;
            if (i != 0 || j != 0) {
                // At the source's original place: below the source and every cell inserted before.
                cell = list.Insert(source);
                if (!cell) break; // the list is full: the remaining cells are skipped too
                cell->Copy(*frame, e);
            }
            cell->SetFrameRect(cx, cy, double(cw), double(ch), lw);
            Thumb(cell);
        }
    }
    CDovidAct::VectorEdit(event, layer, nullptr);
}

void _EventDivFrameRectN_Layer(CDovidEvent* event, int rows, int columns)
{
    if (!event) return;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer) return;
    CDovidAct::EndLiquify(event);
    CDovidLayerOverlay& overlay = layer->Overlay();
    if (!overlay.Exists() || rows < 1 || columns < 1) return;
    const int source = overlay.Active();
    CDovidLayerOverlayData* item = overlay.Item(source);
    if (!item || item->Kind != CDovidLayerOverlayData::kFrameRect) return;
    int gh = 0, gv = 0;
    ToolGaps(event, e->Dpi(), &gh, &gv);
    const NRECT r = item->prop.Rect();
    const int64_t cw = (int64_t(r.width) - int64_t(columns - 1) * gh) / columns;
    const int64_t ch = (int64_t(r.height) - int64_t(rows - 1) * gv) / rows;
    if (cw < 1 || ch < 1) return;
    if (!event->Undo()->PushUndoLayer(layer, index, "Div Frame (Vector)")) return;
    e->Edit();
    CDovidLayerOverlayProp prop;
    prop.Color = item->prop.Color;
    const int lw = item->prop.fw;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const double left = double(r.x) + double(j) * double(cw + gh);
            const double top = double(r.y) + double(i) * double(ch + gv);
            prop.SetFrameRect(left, top, left + double(cw), top + double(ch), lw);
            if (i == 0 && j == 0)
                item->SetFrameRectPos(prop.x0, prop.y0, prop.x1, prop.y1, lw);
            else if (overlay.CanAddMaterial())
                overlay.AddFrame(source, prop, true, false);
        }
    }
    overlay.Update();
    CDovidAct::VectorEdit(event, layer, nullptr);
}

bool CanEventDivFrameRect(CDovidEvent* event, int x, int y, int* index)
{
    if (index) *index = -1;
    if (!event) return false;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int layerIndex = -1;
    const CDovidLayer* layer = ActiveLayer(event, e, layerIndex);
    if (!layer || !layer->IsVector()) return false;
    const CDovidVectorList& list = layer->Vector().List();
    for (int i = 0; i < list.Count(); ++i) {
        const CDovidVector* o = list.Get(i);
        if (!o || o->prop.type != VectorFrameRect) continue;
        const NRECT& r = o->rect;
        if (x >= r.x && int64_t(x) < int64_t(r.x) + r.width && y >= r.y &&
            int64_t(y) < int64_t(r.y) + r.height) {
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

void EventDivFrameRect(CDovidEvent* event, int x, int y, bool horizontalCut)
{
    if (!event) return;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer) return;
    CDovidAct::EndLiquify(event);
    int source = -1;
    if (event->Busy() || !layer->IsVector() || !CanEventDivFrameRect(event, x, y, &source)) return;
    CDovidVectorList& list = layer->Vector().List();
    CDovidVector* frame = list.Get(source);
    const NRECT r = frame->rect;
    const int lw = frame->prop.lineWidth;

    int gh = 0, gv = 0;
    SystemGaps(event, e->Dpi(), &gh, &gv);
    const int halfV = gv / 2, halfH = gh / 2, m = 2 * lw;
    if (horizontalCut) {
        if (!(y - r.y > m + halfV && r.y + r.height - y > m + halfV)) return;
    } else {
        if (!(x - r.x > m + halfH && r.x + r.width - x > m + halfH)) return;
    }
    const CDovidSystem* s = event->System();
    const bool pixels = s && s->panelGapUnit == 1;
    const int shortV = pixels && gv % 2 ? 1 : 0, shortH = pixels && gh % 2 ? 1 : 0;

    if (!event->Undo()->PushUndoLayer(layer, index, "Div Frame")) return;
    CDovidVector* partner = list.Insert(source);
    if (!partner) return;
    // The frame moved up by one place when the new object went in below it.
    partner->Copy(*frame, e);
    if (horizontalCut) {
        frame->SetFrameRect(r.x, r.y, r.width, (y - r.y) - halfV - shortV, lw);
        partner->SetFrameRect(r.x, y + halfV, r.width, (r.y + r.height - y) - halfV, lw);
    } else {
        frame->SetFrameRect(r.x, r.y, (x - r.x) - halfH - shortH, r.height, lw);
        partner->SetFrameRect(x + halfH, r.y, (r.x + r.width - x) - halfH, r.height, lw);
    }
    Thumb(frame);
    Thumb(partner);
    CDovidAct::VectorEdit(event, layer, nullptr);
}

void RegisterDivideCommand()
{
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.divFrame = [](CDovidEvent* e, int x1, int y1, int x2, int y2, bool noGap) -> int32_t {
        EventDivFrame(e, x1, y1, x2, y2, noGap);
        return 0;
    };
    CDovidEventCommands::Register(table);
}

} // namespace vesk
