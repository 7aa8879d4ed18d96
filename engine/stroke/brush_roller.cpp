/*
 * Turns a run of dab centres into ribbon quadrilaterals and chooses and colours the tip image for
 * each piece. A roller keeps a window of three centres, so the ribbon trails the newest dab by one
 * piece. The material, reduction level and colouring helpers are static and depend only on their
 * arguments. CDovidBrush owns the rollers in one list per stroke layer; ResetRollers sizes the
 * lists and must run before Roller can return an entry.
 */
#include "engine/stroke/brush_roller.h"

#include "engine/brush/brush_info.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/material.h"
#include "vesk/color/color_model.h"
#include "vesk/core/numbers.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

namespace {

// Rounded division of an 8-bit product by 255.
inline uint32_t Div255Round(uint32_t v)
{
    // Shifts replace the division; a product 255 * c gives back exactly c, so a full weight leaves
    // a colour unchanged.
    return (v + ((v + 1) >> 8) + 1) >> 8;
}

CVector2<double> Unit(const CVector2<double>& d)
{
    const double len = std::sqrt(d.x * d.x + d.y * d.y);
    // Two equal centres have no direction; returning the zero vector avoids 0 / 0 and collapses
    // that edge of the piece to a point.
    if (len == 0) return d;
    return CVector2<double>(d.x / len, d.y / len);
}

// The direction turned by -90 degrees and scaled by r. The cosine term is kept (it is not quite 0 in
// doubles) so that the corners come out the same whatever the direction.
CVector2<double> Offset(const CVector2<double>& d, double r)
{
    const double c = std::cos(std::numbers::pi / 2);
    return CVector2<double>((d.x * c + d.y) * r, (-d.x + d.y * c) * r);
}

} // namespace

bool CDovidBrushRoller::AddPos(double x, double y, double r, std::vector<CVector2<double>>& points,
                               double& ratio)
{
    positions.emplace_back(x, y);
    if (positions.size() <= 2) return false;
    // The fourth centre pushes out the first, so each later call yields one new piece.
    while (positions.size() > 3)
        positions.erase(positions.begin());
    const CVector2<double> p0 = positions[0], p1 = positions[1], p2 = positions[2];
    const double dx = p0.x - p1.x, dy = p0.y - p1.y;
    // Length over width, so r must not be 0. Centres (0, 0), (10, 0), (20, 0) with r = 5 give
    // ratio 1 and corners at about (0, -5), (10, -5), (10, 5), (0, 5).
    ratio = std::sqrt(dx * dx + dy * dy) / (2 * r);
    const CVector2<double> o1 = Offset(Unit(CVector2<double>(p1.x - p0.x, p1.y - p0.y)), r);
    // The far edge already uses the next direction. The following call computes the same offset
    // for its near edge, so pieces join without a gap while r stays the same.
    const CVector2<double> o2 = Offset(Unit(CVector2<double>(p2.x - p1.x, p2.y - p1.y)), r);
    points.emplace_back(p0.x + o1.x, p0.y + o1.y);
    points.emplace_back(p1.x + o2.x, p1.y + o2.y);
    points.emplace_back(p1.x - o2.x, p1.y - o2.y);
    points.emplace_back(p0.x - o1.x, p0.y - o1.y);
    return true;
}

const CStrokeMaterial* CDovidBrushRoller::MaterialOld(int i, int last, const CBrushInfo* brush, uint64_t seed)
{
    if (!brush) return nullptr;
    const bool runPast = brush->property.slots[4].value > 0;
    const bool random = brush->property.slots[5].value >= 1;
    // Without run-past, pieces from `last` on reuse index `last`; in random order they likewise
    // share the one hash of `last`.
    const bool clampToLast = i >= last && !runPast;
    int index;
    if (!random)
        index = clampToLast ? last : i;
    else
        index = NRandHashPosi(uint64_t(int64_t(clampToLast ? last : i)), uint32_t(seed));
    return brush->unified.strokes[0].SM_Old(index, nullptr);
}

int CDovidBrushRoller::MipmapLevel(double x, bool useMip)
{
    if (!useMip || x > 0.5) return -1;
    // The thresholds halve from 1/4 down to 1/1024. x = 0.3 gives level 0, and x = 0.1 fails 0.25
    // and 0.125 but passes 0.0625, giving level 2. A value equal to a threshold goes to the next
    // level.
    for (int level = 0; level < 9; ++level)
        if (x > std::ldexp(1.0, -(level + 2))) return level;
    return 9;
}

const CImage8* CDovidBrushRoller::Mipmap8(const CStrokeMaterial* material, double size, bool useMip,
                                          double* ratio)
{
    if (!material) return nullptr;
    // Measured against the full image's height, whichever level is returned in the end.
    const double x = size / material->DensityLevel(0)->Height();
    if (ratio) *ratio = x;
    // Reduction level j is the material's level j + 1 (level 0 is the image itself).
    return material->DensityLevel(MipmapLevel(x, useMip) + 1);
}

const CImage32* CDovidBrushRoller::Mipmap32(const CStrokeMaterial* material, double size, bool useMip,
                                            double* ratio)
{
    if (!material) return nullptr;
    const double x = size / material->ImageLevel(0)->Height();
    if (ratio) *ratio = x;
    // The + 1 maps -1 to the full image at level 0.
    return material->ImageLevel(MipmapLevel(x, useMip) + 1);
}

int CDovidBrushRoller::ShiftHue(int hue, int h, int s, int q)
{
    // Symmetric randomness: q mod 3600 - 1800 runs over -1800 .. 1799.
    int v = hue + s * (q % 3600 - 1800) / 100 + 36 * h;
    // With hue below 3600 and h and s in 0 .. 100 the sum stays under 9000, so two subtractions
    // are enough. Hue 3000, h = 25, s = 50, q = 3599 gives 3000 + 899 + 900 = 4799, then 1199.
    for (int k = 0; k < 2 && v >= 3600; ++k)
        v -= 3600;
    if (v < 0) v += 3600;
    return v;
}

// Works in place, so a second call on the same image colours it again. The hue step comes last and
// therefore moves the recoloured pixels.
void CDovidBrushRoller::ApplyColor(int i, CImage32* image, const CBrushInfo* brush, const TBpp32& fore,
                                   const TBpp32& back, uint64_t seed)
{
    if (!image || !brush) return;
    const int w = image->Width(), hgt = image->Height();
    if (brush->ApplyColor()) {
        CPixelLock<CImage32> lock(image);
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x) {
                TBpp32* p = image->PixelAddressNC(x, y);
                // Brightness chooses between the two colours: black becomes fore, white becomes
                // back, and greys fall in between. Alpha is left alone.
                const uint32_t g = (uint32_t(p->r) + p->g + p->b) / 3;
                const uint32_t f = 255 - g;
                p->r = uint8_t(Div255Round(f * fore.r + g * back.r));
                p->g = uint8_t(Div255Round(f * fore.g + g * back.g));
                p->b = uint8_t(Div255Round(f * fore.b + g * back.b));
            }
    }
    if (brush->Type() != kBrushRoller) return;
    const int shift = brush->property.slots[1].value;
    const int randomness = brush->property.slots[2].value;
    if (shift == 0 && randomness == 0) return;
    // One hash per piece, taken outside the loops, so the whole image turns by the same hue
    // amount.
    const int q = NRandHashPosi(uint64_t(int64_t(i)), uint32_t(seed));
    CPixelLock<CImage32> lock(image);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            TBpp32* p = image->PixelAddressNC(x, y);
            // Greys have no hue to turn.
            if (p->r == p->g && p->g == p->b) continue;
            int hue = 0, sat = 0, val = 0;
            if (!RGB2HSV_INT(*p, &hue, &sat, &val)) continue;
            HSV2RGB_INT(ShiftHue(hue, shift, randomness, q), sat, val, p);
        }
}

void CDovidBrushRoller::ApplyColor(int i, CImage32* image, const CDovidBrushFragment* frag, uint64_t seed)
{
    if (!frag || !frag->stroke || !frag->info) return;
    ApplyColor(i, image, frag->stroke->Info(), frag->info->foreColor, frag->info->backColor, seed);
}

// The pointer goes into a vector, so it must not be kept across ResetRollers or ClearRollers.
CDovidBrushRoller* CDovidBrush::Roller(int layer, int k)
{
    if (layer < 0 || layer >= 3 || k < 0 || size_t(k) >= rollers[layer].size()) return nullptr;
    return &rollers[layer][size_t(k)];
}

const CDovidBrushRoller* CDovidBrush::Roller(int layer, int k) const
{
    if (layer < 0 || layer >= 3 || k < 0 || size_t(k) >= rollers[layer].size()) return nullptr;
    return &rollers[layer][size_t(k)];
}

int CDovidBrush::RollerNum(int layer) const
{
    return layer < 0 || layer >= 3 ? 0 : int(rollers[layer].size());
}

void CDovidBrush::ResetRollers(int n)
{
    for (std::vector<CDovidBrushRoller>& list : rollers) {
        // resize keeps existing rollers, so Init must follow; otherwise old centres would join the
        // new ribbon. A negative n counts as 0.
        list.resize(size_t(std::max(n, 0)));
        for (CDovidBrushRoller& r : list)
            r.Init();
    }
}

void CDovidBrush::ClearRollers()
{
    for (std::vector<CDovidBrushRoller>& list : rollers)
        list.clear();
}

} // namespace vesk
