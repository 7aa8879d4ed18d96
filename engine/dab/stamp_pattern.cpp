// The clone-stamp, pattern, roller and brush-script renderers. The stamp and pattern dabs are plain discs
// of coverage (the stamp on grey and mono layers copies the layer's own pixels instead); the roller maps a
// strip of its material images onto the quadrilateral its roller state sweeps between dab centres; a
// script brush hands each dab to its script, which draws through the script functions.
#include "engine/brush/stroke.h"
#include "engine/dab/brush_draw.h"
#include "engine/dab/clone_dab.h"
#include "engine/dab/dab_request.h"
#include "engine/script/brush_program.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/brush_roller.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/transform/texmap.h"
#include "engine/unified/material.h"
#include "vesk/raster/dab_fill_mt.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vesk {

using namespace dab;

namespace {

// A brush returned from here also proves that frag->info is set, which the callers rely on when
// they read it without a test. The fragment itself must not be null.
const CBrushInfo* BrushOf(const CDovidBrushFragment* frag)
{
    return frag->stroke && frag->info ? frag->stroke->Info() : nullptr;
}

// The 8-bit coverage request the stamp and pattern dabs share.
CCircleInfo<TBpp8> CoverageRequest(const CBrushInfo* brush, const CDovidBrushFragment* frag, TBpp8 colour)
{
    CCircleInfo<TBpp8> c = Request<TBpp8>(brush);
    c.color = colour;
    c.alpha = uint8_t(frag->Opacity8());
    c.antiAlias = frag->info->antiAlias;
    c.softEdge = SoftTip(brush) ? 1 : 0;
    // Comes after the other settings; DrawStamp replaces the grid again on the layers it writes
    // directly.
    FragmentGrid(c, frag);
    return c;
}

// The roller strip: slot i (x = i D) holds ribbon piece w + i at level L, up to the strip's width;
// missing pieces or levels end it early.
void FillStrip(CImage32& strip, int D, int w, int n, int level, bool recolour, const CBrushInfo* brush,
               const CDovidBrushFragment* frag, uint64_t seed)
{
    // The last slot may be cut by the strip's right edge. Pieces are laid from row 1, so row 0
    // stays as the caller cleared it.
    for (int x = 0, i = w; x < strip.Width(); x += D, ++i) {
        const CStrokeMaterial* m = CDovidBrushRoller::MaterialOld(i, n - 1, brush, seed);
        const CImage32* image = m ? m->ImageLevel(level) : nullptr;
        if (!image) return;
        if (recolour) {
            // The image belongs to the material and serves later dabs too, so the colour is
            // applied to a copy.
            CImage32 copy(*image);
            CDovidBrushRoller::ApplyColor(i, &copy, frag, seed);
            strip.Blt(x, 1, &copy);
        } else {
            strip.Blt(x, 1, image);
        }
    }
}

// The same walk for the density images, which have no colour to change.
void FillStrip(CImage8& strip, int D, int w, int n, int level, const CBrushInfo* brush, uint64_t seed)
{
    for (int x = 0, i = w; x < strip.Width(); x += D, ++i) {
        const CStrokeMaterial* m = CDovidBrushRoller::MaterialOld(i, n - 1, brush, seed);
        const CImage8* image = m ? m->DensityLevel(level) : nullptr;
        if (!image) return;
        strip.Blt(x, 1, image);
    }
}

} // namespace

// A 32-bit layer gets coverage only. Grey and one-bit layers are written directly, with the
// brush's stamp offset passed to the fill; the 16-bit and 64-bit kinds draw nothing.
void CDovidBrushDraw::DrawStamp(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    if (!engine || !frag) return;
    // Runs before the brush and the layer kind are tested, so the fragment is updated even when
    // the dab is then refused.
    frag->UpdateNormal();
    const CBrushInfo* brush = BrushOf(frag);
    if (!brush) return;
    CDovidBrushBuffer& b = engine->Buffer();
    const int kind = engine->LayerType();
    if (kind == kKind32) {
        if (!b.density) return;
        const CCircleInfo<TBpp8> c = CoverageRequest(brush, frag, 255);
        const CCirclePos at{frag->x + engine->LayerOfsX(), frag->y + engine->LayerOfsY(), frag->radius};
        FillCircleTiled_MT(&c, &b.density->dens8, at, PlainMask(b.mask, 0, 0));
        drew = true;
    } else if (kind == kKind8 || kind == kKind1) {
        CCircleInfo<TBpp8> c = CoverageRequest(brush, frag, 0);
        // Replaces the sampling grid that CoverageRequest took from the fragment with a fixed one.
        c.oversample = 4;
        c.stepX = 1;
        c.stepY = 1;
        // The layer itself: the bare centre, the mask read at the layer's place on the canvas.
        const CCirclePos at{frag->x, frag->y, frag->radius};
        const CMaskTexture<CImageTile8> m = PlainMask(b.mask, engine->LayerOfsX(), engine->LayerOfsY());
        if (kind == kKind8) {
            if (!b.dest8) return;
            FillCircleStamp(&c, b.dest8, at, m, brush->stampOfsX, brush->stampOfsY);
        } else {
            if (!b.dest1) return;
            FillCircleStamp(&c, b.dest1, at, m, brush->stampOfsX, brush->stampOfsY);
        }
        drew = true;
    }
}

// All three accepted kinds share the 8-bit coverage plane, placed in canvas pixels.
// CoverageRequest reads frag->info, so the brush test has to come first.
void CDovidBrushDraw::DrawPattern(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    if (!engine || !frag) return;
    frag->UpdateNormal();
    const int kind = engine->LayerType();
    if (kind != kKind1 && kind != kKind8 && kind != kKind32) return;
    const CBrushInfo* brush = BrushOf(frag);
    CDovidBrushBuffer& b = engine->Buffer();
    if (!brush || !b.density) return;
    CCircleInfo<TBpp8> c = CoverageRequest(brush, frag, 255);
    c.maxBlend = true;
    const CCirclePos at{frag->x + engine->LayerOfsX(), frag->y + engine->LayerOfsY(), frag->radius};
    FillCircle_Auto(&c, &b.density->dens8, at, PlainMask(b.mask, 0, 0));
    drew = true;
}

// The roller's total is the position on the ribbon counted in pieces, and it carries the pattern
// from one dab to the next. Each dab builds a short strip from that position, maps the stretch it
// covers onto the swept quadrilateral and moves the total on.
void CDovidBrushDraw::DrawRoller(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    if (!engine || !frag) return;
    const CBrushInfo* brush = BrushOf(frag);
    if (!brush) return;
    const CStrokeMaterialMulti* materials = brush->unified.strokes[0].Material();
    if (!materials) return;
    // Each layer and symmetry copy has its own roller, so their ribbon positions do not disturb
    // one another.
    CDovidBrushRoller* roller = engine->Roller(frag->layerIndex, frag->symmIndex);
    if (!roller) return;
    const int ox = engine->LayerOfsX(), oy = engine->LayerOfsY();
    std::vector<CVector2<double>> corners;
    double advance = 0;
    if (!roller->AddPos(frag->x + ox, frag->y + oy, frag->radius, corners, advance)) return;
    // The roller works in canvas pixels; the negative offset brings the corners back to layer
    // pixels for the fragment.
    frag->UpdatePoints(corners, -ox, -oy);

    const bool aa = frag->info->antiAlias;
    CTexmapInfo map;
    map.color = TBpp32::FromWord(0xFF000000);
    map.filter = AA2PGF_BL(aa);
    map.wrap = true;
    map.opacity = frag->PressAlpha8();

    const double t = roller->total;
    // The whole part of the total names the piece and the rest is the place within it: 3.25 is a
    // quarter of the way into piece 3.
    const int w = int(t);
    const int n = materials->Num();
    const bool once = brush->property.slots[3].value > 0;
    // A once-only ribbon ends after its n pieces: with 4 pieces, a total of 4 or more draws
    // nothing.
    if (once && n <= w) return;

    const uint64_t seed = engine->Seed();
    const CStrokeMaterial* first = CDovidBrushRoller::MaterialOld(w, n - 1, brush, seed);
    if (!first) return;
    // The level follows from the dab's diameter over the height of the first piece, and the whole
    // strip is read at this one level.
    const int level = CDovidBrushRoller::MipmapLevel(2 * frag->radius / first->Height(), aa) + 1;
    const CImage32* image = first->ImageLevel(level);
    if (!image) return;
    const int D = image->Width(), H = image->Height();
    if (D <= 0 || H <= 0) return;
    // With two or more pieces the strip must hold the rest of the current piece and what follows.
    // The mapped stretch ends at f D + H advance, below D + H for an advance up to 1, so twice the
    // larger side is enough. A single piece simply wraps onto itself.
    const int S = n >= 2 ? 2 * std::max(D, H) : D;
    const double f = t - w;

    const int kind = engine->LayerType();
    CDovidBrushBuffer& b = engine->Buffer();
    CDovidBrushDensity* d = b.density;
    if (!d) return;
    CImage32 strip32;
    CImage8 strip8;
    if (kind == kKind32 || kind == kKind64) {
        // The two extra rows stay clear above and below the pieces.
        if (!strip32.Resize(S, H + 2)) return;
        strip32.Fill(TBpp32{});
        // Without a colour change the pieces are laid straight from the material, which saves a
        // copy of each.
        const bool recolour =
            brush->property.slots[1].value != 0 || brush->property.slots[2].value != 0 || brush->ApplyColor();
        FillStrip(strip32, D, w, n, level, recolour, brush, frag, seed);
    } else if (kind >= kKind1 && kind <= kKind16) {
        if (!strip8.Resize(S, H + 2)) return;
        strip8.Fill(TBpp8(0));
        FillStrip(strip8, D, w, n, level, brush, seed);
    } else {
        return;
    }

    // Turns the advance, measured in strip heights, into pieces: H = 64, D = 128 and an advance of
    // 0.5 give 0.25 of a piece, or 32 pixels of the strip.
    const double k = double(H) / D * advance;
    // t, w and f were taken before this step and still describe where the dab starts; the next dab
    // starts where this one ends.
    roller->total += k;

    if (once) {
        if (n < 2) {
            // A single piece must not repeat past its end.
            map.wrap = false;
        } else if (w >= n - 1) {
            // The last piece of a once-only sequence: nothing follows it in the strip.
            if (kind >= kKind32)
                strip32.Fill(D, 1, D, H, TBpp32{});
            else
                strip8.Fill(D, 1, D, H, TBpp8(0));
        }
    }

    // The height takes in both clear rows. A mirrored dab swaps top and bottom, which turns the
    // strip over.
    double vTop = 0, vBottom = H + 2;
    if (frag->mirror != 0) std::swap(vTop, vBottom);
    const double u0 = f * D, u1 = f * D + k * D;
    CTexmapVertex quad;
    // Corners 0 and 3 lie where the sweep starts and 1 and 2 where it ends, so u grows along the
    // stroke. Another order would twist the picture.
    quad.Add(corners[0].x, corners[0].y, u0, vTop);
    quad.Add(corners[1].x, corners[1].y, u1, vTop);
    quad.Add(corners[2].x, corners[2].y, u1, vBottom);
    quad.Add(corners[3].x, corners[3].y, u0, vBottom);

    // The plane must match the strip built above: colour for the 64-bit and 32-bit kinds, density
    // for the rest. The default is left with the 8-bit and one-bit kinds, as unknown kinds have
    // returned by now.
    switch (kind) {
    case kKind64:
        Texmap(&map, &d->densU64[0], &strip32, b.mask, &quad);
        break;
    case kKind32:
        Texmap(&map, &d->dens32, &strip32, b.mask, &quad);
        break;
    case kKind16:
        Texmap(&map, &d->densU16[0], &strip8, b.mask, &quad);
        break;
    default:
        Texmap(&map, &d->dens8, &strip8, b.mask, &quad);
        break;
    }
    drew = true;
}

// Gathers the direction, colours and sizes of the dab in the engine's shared parameter record,
// then calls the script's main for the current symmetry copy.
void CDovidBrushDraw::DrawProgram(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    if (!engine || !frag) return;
    const CBrushInfo* brush = BrushOf(frag);
    if (!brush) return;
    // Has to come before the script states are counted and fetched below.
    if (frag->first) engine->InitLua(frag->stroke);
    const CDovidBrushUpdateInfo* info = frag->info;
    const double widthMax = brush->Size(info->size, 1);
    const double widthMin = brush->Size(info->size, 0);
    const int k = engine->SymmIndex();
    if (k < 0 || k >= engine->LuaSize()) return;
    CDovidBrushLuaState& copy = engine->Lua(k);
    if (!copy.Open() || !copy.loaded) return;

    CStrokePoint p1, p2;
    GetSp(&frag->stroke->stroke, frag->pointIndex, frag->pointFraction, p1, p2);
    // Both points are moved to the symmetry copy before the difference is taken, so the direction
    // belongs to the copy and not to the original stroke.
    engine->GetSymmetricPos(k, p1.x, p1.y);
    engine->GetSymmetricPos(k, p2.x, p2.y);
    double dx = p2.x - p1.x, dy = p2.y - p1.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Two points in the same place leave the direction, and with it the normal, at zero instead of
    // dividing by zero.
    if (len != 0) {
        dx /= len;
        dy /= len;
    }
    // The turn by 90 degrees keeps its cosine term, which is not quite 0 in doubles.
    const double c = std::cos(std::numbers::pi / 2);
    CDovidBrushProgramParam& param = engine->ProgramParam();
    param.dirX = dx;
    param.dirY = dy;
    // Direction (1, 0) gives the normal (0, 1), up to the tiny cosine term.
    param.normalX = dx * c - dy;
    param.normalY = dy * c + dx;
    param.foreground = info->foreColor;
    param.background = info->backColor;
    param.opacity = brush->alpha;
    param.antiAlias = info->antiAlias;
    param.width = 2 * frag->radius;
    param.widthMax = widthMax;
    param.widthMin = widthMin;

    drew = true;
    // The parameters must be complete by now, and the rectangle read below is only looked at after
    // this call.
    engine->CallLuaMain(p1.x, p1.y, p1.pressure);
    // A first dab whose main drew nothing still reports its pixel, so the stroke start is refreshed.
    if (frag->first && copy.dabRect.IsNull()) copy.dabRect = NRECT(int(p1.x), int(p1.y), 1, 1);
    frag->Update(copy.dabRect);
}

} // namespace vesk
