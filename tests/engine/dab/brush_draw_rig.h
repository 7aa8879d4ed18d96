// A stroke engine with its density buffers, a layer image of every depth and one dab, for the renderer
// suites.
#pragma once

#include "engine/brush/brush_info.h"
#include "engine/dab/brush_draw.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"

#include <tuple>

namespace draw_test {

using namespace vesk;

struct TDrawRig
{
    CBrushInfo brush;
    CBrushStroke stroke;
    CDovidBrushUpdateInfo info;
    CDovidBrushDensity density;
    CImageTile64 dest64;
    CImageTile32 dest32;
    CImageTile16 dest16;
    CImageTile8 dest8;
    CImageTile1 dest1;
    CDovidBrush engine;
    CDovidBrushFragment frag;

    explicit TDrawRig(int w = 256, int h = 256)
    {
        for (CImageTile8* t :
             {&density.dens8, &density.edgeA, &density.edgeB, &density.uni8, &density.gauss8})
            t->Resize(w, h);
        for (CImageTile16& t : density.densU16)
            t.Resize(w, h);
        for (CImageTile64& t : density.densU64)
            t.Resize(w, h);
        density.dens32.Resize(w, h);
        density.liqA.Resize(w, h);
        density.liqB.Resize(w, h);
        dest64.Resize(w, h);
        dest32.Resize(w, h);
        dest16.Resize(w, h);
        dest8.Resize(w, h);
        dest1.Resize(w, h);
        stroke.SetInfo(&brush);
        frag = CDovidBrushFragment(&stroke, &info);
        Target(5);
    }

    // The target kind (1 .. 5) with the layer image of that depth.
    void Target(int kind)
    {
        engine.ClearSet(kind, &density);
        CDovidBrushBuffer& b = engine.Buffer();
        switch (kind) {
        case 1:
            b.dest1 = &dest1;
            break;
        case 2:
            b.dest8 = &dest8;
            break;
        case 3:
            b.dest16 = &dest16;
            break;
        case 4:
            b.dest32 = &dest32;
            break;
        case 5:
            b.dest64 = &dest64;
            break;
        default:
            break;
        }
    }

    void Dab(double x, double y, double r)
    {
        frag.x = x;
        frag.y = y;
        frag.radius = r;
        frag.rect = NRECT();
    }

    bool Draw(TBrushType type)
    {
        bool drew = false;
        CDovidBrushDraw::GetFuncDraw(type)(&engine, &frag, drew);
        return drew;
    }
};

// A rectangle as (x, y, width, height), for readable comparisons.
inline std::tuple<int, int, int, int> Box(const NRECT& r)
{
    return {r.x, r.y, r.width, r.height};
}

// Whether any pixel of the image differs from zero.
template <class I> bool Written(const CImageTile<I, 128>& image)
{
    using P = typename CImageTile<I, 128>::P;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!(image.PixelGet(x, y) == P{})) return true;
    return false;
}

} // namespace draw_test
