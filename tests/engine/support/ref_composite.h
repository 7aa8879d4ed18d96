// A reference compositor for tests: flattens a document of 32-bit colour layers and folders onto a
// canvas-sized buffer by walking the folder tree recursively, pixel by pixel, with the blend formulas
// themselves. It knows folders, pass-through folders, clipping and masking groups, layer and folder
// masks, hidden layers, draft layers, solo, selected-only and a target folder, and nothing else (no
// coverage kinds, vector layers, overlays or animation): tests keep their documents inside that.
//
// Two arithmetics: TRefInt blends with the integer formulas exactly as the row kernels do; TRefReal
// blends the separable modes in double and rounds once when the result is read, so that a wrongly wired
// kernel stands out as more than one level per blend step.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/document/engine.h"
#include "vesk/blend/blend_formula_da.h"

namespace vesk::test {

// Integer pixels, blended as the kernels blend.
struct TRefInt
{
    using Px = TBpp32;

    static Px From(TBpp32 c) { return c; }
    static TBpp32 To(const Px& p) { return p; }
    static int Alpha(const Px& p) { return p.a; }
    static Px Cut(Px p, uint32_t m)
    {
        p.a = uint8_t(p.a - div255(uint32_t(p.a) * (m >> 8)));
        return p;
    }

    template <class F> static void Keep(Px& d, const Px& s, uint8_t op, bool skipTransparent)
    {
        if (s.a == 0 || div255(uint32_t(s.a) * op) == 0) return;
        if (skipTransparent && d.a == 0) return;
        F::Keep(&d, &s, op);
    }
    template <class F> static void OntoAlpha(Px& d, const Px& s, uint8_t op)
    {
        if (s.a == 0) return;
        if (d.a == 0) {
            d = s;
            if (op != 255) d.a = uint8_t(div255(uint32_t(s.a) * op));
        } else if (d.a == 255) {
            if (div255(uint32_t(s.a) * op) != 0) F::Keep(&d, &s, op);
        } else if (op != 0) {
            F::DA(&d, &s, op);
        }
    }
    static void SubAlpha(Px& d, const Px& s, uint8_t op, bool inverse)
    {
        const uint32_t a = inverse ? 255u - s.a : s.a;
        if (a == 0) return;
        const uint32_t e = div255(a * op);
        d.a = uint8_t(e > d.a ? 0 : d.a - e);
    }
};

// Channels in [0, 1] held in double; only the separable modes and the alpha removals.
struct TRefReal
{
    struct Px
    {
        double b = 0, g = 0, r = 0, a = 0;
    };
    static Px From(TBpp32 c) { return Px{c.b / 255.0, c.g / 255.0, c.r / 255.0, c.a / 255.0}; }
    static uint8_t Level(double v) { return uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L)); }
    static TBpp32 To(const Px& p) { return TBpp32(Level(p.b), Level(p.g), Level(p.r), Level(p.a)); }
    static int Alpha(const Px& p) { return Level(p.a); }
    static Px Cut(Px p, uint32_t m)
    {
        p.a *= 1.0 - (m >> 8) / 255.0;
        return p;
    }

    // The mode's colour of destination d and source s.
    static double Mode(TBltType t, double d, double s)
    {
        switch (t) {
        case kBltMul:
        case kBltMulDA:
            return d * s;
        case kBltScreen:
        case kBltScreenDA:
            return d + s - d * s;
        case kBltOverlay:
        case kBltOverlayDA:
            return d < 0.5 ? 2 * d * s : 1 - 2 * (1 - d) * (1 - s);
        case kBltDark:
        case kBltDarkDA:
            return std::min(d, s);
        case kBltLight:
        case kBltLightDA:
            return std::max(d, s);
        case kBltDiff:
        case kBltDiffDA:
            return std::fabs(d - s);
        case kBltAdd:
        case kBltAddDA:
            return std::min(1.0, d + s);
        default:
            return s;
        }
    }
    static void Keep(TBltType t, Px& d, const Px& s, double op)
    {
        const double w = s.a * op;
        d.b += (Mode(t, d.b, s.b) - d.b) * w;
        d.g += (Mode(t, d.g, s.g) - d.g) * w;
        d.r += (Mode(t, d.r, s.r) - d.r) * w;
    }
    // Over a partly transparent pixel: the plain source-over colour n, and where there was destination
    // to act on (weight da times the new alpha) the keep-alpha result.
    static void OntoAlpha(TBltType t, Px& d, const Px& s, double op)
    {
        const double w = s.a * op;
        const double a = w + d.a - w * d.a;
        if (a <= 0) return;
        const double g = t == kBltNormalDA || t == kBltNormal ? 0.0 : d.a * a;
        auto mix = [&](double dc, double sc) {
            const double n = ((1 - w) * d.a * dc + w * sc) / a;
            const double k = dc + (Mode(t, dc, sc) - dc) * w;
            return g * k + (1 - g) * n;
        };
        d.b = mix(d.b, s.b);
        d.g = mix(d.g, s.g);
        d.r = mix(d.r, s.r);
        d.a = a;
    }
    static void SubAlpha(Px& d, const Px& s, double op, bool inverse)
    {
        d.a = std::max(0.0, d.a - (inverse ? 1 - s.a : s.a) * op);
    }
};

// The formula type behind a kernel identifier of either family.
template <class Fn> void WithFormula(TBltType t, Fn&& fn)
{
    switch (t) {
#define VESK_REF_FORMULA(Name, F)                                                                            \
    case kBlt##Name:                                                                                         \
    case kBlt##Name##DA:                                                                                     \
        fn(F{});                                                                                             \
        return;
        VESK_BLEND_MODES(VESK_REF_FORMULA)
#undef VESK_REF_FORMULA
    default:
        fn(TFormulaNormal{});
        return;
    }
}

template <class A> class CRefComposite
{
public:
    using Px = typename A::Px;
    using Buf = std::vector<Px>;

    CRefComposite(CDovidEngine& e, const CRasterizeOption& opt)
        : e(e), t(e.LayerTable()), opt(opt), w(e.Width()), h(e.Height())
    {
    }

    // The flattened canvas, row by row.
    std::vector<TBpp32> Run()
    {
        Buf canvas(size_t(w) * h, A::From(opt.BGColor));
        if (opt.TargetID == -1) {
            Children(-1, canvas);
        } else if (const int ti = t.FindLayerIndexByID(opt.TargetID); ti >= 0) {
            const CDovidLayer& f = *t.LayerAt(ti);
            if (f.ModeThrough()) {
                // Its contents reach the buffer of the normal folder around it, which is merged in turn.
                const int outer = Parent(ti);
                if (outer < 0) {
                    if (Shown(ti)) Children(f.ID(), canvas);
                } else if (Shown(outer) && DraftOK(outer) && Shown(ti)) {
                    Buf fb(canvas.size());
                    Children(f.ID(), fb);
                    MergeBuffer(outer, fb, canvas, Mode::Merge);
                }
            } else if (Shown(ti)) {
                DrawFolder(ti, canvas, Mode::Merge);
            }
        }
        std::vector<TBpp32> out(canvas.size());
        for (size_t k = 0; k < canvas.size(); ++k)
            out[k] = A::To(canvas[k]);
        return out;
    }

private:
    enum class Mode { Merge, Clip, Mask, Base };

    int Parent(int i) const
    {
        const CDovidLayer* l = t.LayerAt(i);
        return l && !l->NoParent() ? t.FindLayerIndexByID(l->ParentID()) : -1;
    }
    // The layer and every folder above it are visible.
    bool Shown(int i) const
    {
        for (int k = i; k >= 0; k = Parent(k))
            if (!t.LayerAt(k)->Visible()) return false;
        return true;
    }
    bool Draft(int i) const
    {
        for (int k = i; k >= 0; k = Parent(k))
            if (t.LayerAt(k)->Draft()) return true;
        return false;
    }
    bool Selected(int i) const
    {
        for (int k = i; k >= 0; k = Parent(k))
            if (t.Selected(k)) return true;
        return false;
    }
    // The opacity with every pass-through folder up to the nearest normal one folded in, nearest first.
    int Opacity(int i) const
    {
        int a = t.LayerAt(i)->Alpha();
        for (int k = Parent(i); k >= 0 && t.LayerAt(k)->ModeThrough(); k = Parent(k))
            a = a * t.LayerAt(k)->Alpha() / 255;
        return a;
    }
    bool DraftOK(int i) const { return opt.Draft || !Draft(i); }
    bool Drawn(int i) const
    {
        if (!DraftOK(i)) return false;
        if (opt.Solo && i != e.ActiveIndex()) return false;
        if (opt.SelectedOnly && !Selected(i)) return false;
        return true;
    }

    // The masks a non-folder layer is cut by: its pass-through folders' (nearest first), then its own.
    std::vector<const CDovidLayerMask*> Masks(int i) const
    {
        std::vector<const CDovidLayerMask*> out;
        for (int k = Parent(i); k >= 0; k = Parent(k)) {
            const CDovidLayer& f = *t.LayerAt(k);
            if (f.ModeThrough() && f.MergeMask()) out.push_back(f.Mask());
            if (opt.TargetID != -1) break;
        }
        if (t.LayerAt(i)->MergeMask()) out.push_back(t.LayerAt(i)->Mask());
        return out;
    }
    static Px CutAt(Px p, const std::vector<const CDovidLayerMask*>& masks, int cx, int cy)
    {
        for (const CDovidLayerMask* m : masks) {
            const int mx = cx - m->OfsX();
            const int my = cy - m->OfsY();
            if (mx < 0 || my < 0 || mx >= m->Width() || my >= m->Height()) continue;
            const uint32_t v = m->img.PixelGet(mx, my);
            if (v != 0) p = A::Cut(p, v);
        }
        return p;
    }

    void Blend(Mode mode, TBltType type, bool stencil, Px& d, const Px& s, int op) const
    {
        if constexpr (std::is_same_v<A, TRefInt>) {
            switch (mode) {
            case Mode::Merge:
                WithFormula(type, [&](auto f) { A::template OntoAlpha<decltype(f)>(d, s, uint8_t(op)); });
                break;
            case Mode::Base:
                A::template OntoAlpha<TFormulaNormal>(d, s, uint8_t(op));
                break;
            case Mode::Clip:
                WithFormula(type, [&](auto f) {
                    A::template Keep<decltype(f)>(d, s, uint8_t(op),
                                                  std::is_same_v<decltype(f), TFormulaNormal>);
                });
                break;
            case Mode::Mask:
                A::SubAlpha(d, s, uint8_t(op), stencil);
                break;
            }
        } else {
            const double o = op / 255.0;
            switch (mode) {
            case Mode::Merge:
                A::OntoAlpha(type, d, s, o);
                break;
            case Mode::Base:
                A::OntoAlpha(kBltNormalDA, d, s, o);
                break;
            case Mode::Clip:
                A::Keep(type, d, s, o);
                break;
            case Mode::Mask:
                A::SubAlpha(d, s, o, stencil);
                break;
            }
        }
    }

    TBltType TypeOf(const CDovidLayer& l, Mode mode) const
    {
        return mode == Mode::Clip ? l.ClipOp() : l.MergeOp();
    }

    // A 32-bit layer's pixels onto dst.
    void DrawLayer(int i, Buf& dst, Mode mode) const
    {
        const CDovidLayer& l = *t.LayerAt(i);
        if (!Shown(i) || !Drawn(i) || !l.Is32Bpp()) return;
        const std::vector<const CDovidLayerMask*> masks = Masks(i);
        const int op = Opacity(i);
        const TBltType type = TypeOf(l, mode);
        const CImageTile32& img = l.Img32();
        // A stencil cuts where the layer has no pixels, also beyond its image.
        const bool stencil = mode == Mode::Mask && l.MaskingTypeStencil();
        for (int cy = 0; cy < h; ++cy) {
            for (int cx = 0; cx < w; ++cx) {
                const int x = cx - l.OfsX();
                const int y = cy - l.OfsY();
                const bool inside = x >= 0 && y >= 0 && x < img.width && y < img.height;
                if (!inside && !stencil) continue;
                Px s = A::From(inside ? img.PixelGet(x, y) : TBpp32());
                s = CutAt(s, masks, cx, cy);
                Blend(mode, type, l.MaskingTypeStencil(), dst[size_t(cy) * w + cx], s, op);
            }
        }
    }

    // A normal folder's contents into a buffer of its own, then that buffer onto dst.
    void DrawFolder(int i, Buf& dst, Mode mode) const
    {
        if (!Shown(i) || !DraftOK(i)) return;
        Buf fb(dst.size());
        Children(t.LayerAt(i)->ID(), fb);
        MergeBuffer(i, fb, dst, mode);
    }
    void MergeBuffer(int i, const Buf& fb, Buf& dst, Mode mode) const
    {
        const CDovidLayer& f = *t.LayerAt(i);
        std::vector<const CDovidLayerMask*> masks;
        if (f.MergeMask()) masks.push_back(f.Mask());
        const int op = Opacity(i);
        const TBltType type = TypeOf(f, mode);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Px s = CutAt(fb[size_t(y) * w + x], masks, x, y);
                Blend(mode, type, f.MaskingTypeStencil(), dst[size_t(y) * w + x], s, op);
            }
    }

    // One member of a container or of a group: a layer, a normal folder, or a pass-through folder whose
    // contents go where the member would go.
    void DrawMember(int i, Buf& dst, Buf* groupDst, Mode mode) const
    {
        const CDovidLayer& l = *t.LayerAt(i);
        if (l.IsFolder() && l.ModeThrough()) {
            Children(l.ID(), groupDst ? *groupDst : dst);
        } else if (l.IsFolder()) {
            DrawFolder(i, dst, mode);
        } else {
            DrawLayer(i, dst, mode);
        }
    }

    // The direct children of a folder (-1: the top level), bottom first, with their clipping groups.
    void Children(int parentID, Buf& dst) const
    {
        std::vector<int> kids;
        for (int i = 0; i < t.Count(); ++i)
            if (t.LayerAt(i)->ParentID() == parentID) kids.push_back(i);
        for (size_t k = 0; k < kids.size();) {
            const int b = kids[k];
            const CDovidLayer& base = *t.LayerAt(b);
            size_t end = k + 1;
            while (end < kids.size() && t.LayerAt(kids[end])->ClippingOrMasking())
                ++end;
            if (base.ClippingOrMasking()) {
                // Clipped layers with no base below them are left out.
                k = end;
                continue;
            }
            if (end == k + 1 || opt.Solo) {
                // Alone, or in solo, where group members composite as ordinary layers (a hidden base
                // still hides its group).
                if (end == k + 1 || base.Visible())
                    for (size_t m = k; m < end; ++m)
                        DrawMember(kids[m], dst, nullptr, Mode::Merge);
                k = end;
                continue;
            }
            if (base.Visible()) {
                Buf group(dst.size());
                DrawMember(b, group, &dst, Mode::Base);
                for (size_t m = k + 1; m < end; ++m) {
                    const CDovidLayer& c = *t.LayerAt(kids[m]);
                    DrawMember(kids[m], group, nullptr, c.Masking() ? Mode::Mask : Mode::Clip);
                }
                for (size_t p = 0; p < dst.size(); ++p)
                    Blend(Mode::Merge, base.MergeOp(), false, dst[p], group[p], 255);
            }
            k = end;
        }
    }

    CDovidEngine& e;
    const CDovidLayerTable& t;
    CRasterizeOption opt;
    int w, h;
};

} // namespace vesk::test
