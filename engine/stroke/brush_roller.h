// The state of a roller tip, per stroke layer and symmetric copy: a roller lays its tip image along the
// stroke as a ribbon, one quadrilateral between consecutive dab centres, and keeps the last three centres
// and the length rolled so far. The helpers pick the tip image of each ribbon piece and colour it.
#pragma once

#include "vesk/core/pixel.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CBrushInfo;
class CStrokeMaterial;
struct CDovidBrushFragment;

struct CDovidBrushRoller
{
    // The strip a roller of one bitmap tip lays: that tip image twice, side by side. It is the same from dab
    // to dab while the tip image (its reduction level) and the paint colour stay, so it is kept and built
    // again only when either changes.
    template <class TStrip> struct TStripCache
    {
        TStrip strip;
        const void* source = nullptr; // the tip image it was built from; null: nothing kept
        uint64_t colour = 0;
    };

    std::vector<CVector2<double>> positions; // the last dab centres, at most three after AddPos
    double total = 0;                        // length rolled so far; the renderer advances it
    TStripCache<CImage8> strip8;
    TStripCache<CImage32> strip32;

    CDovidBrushRoller() = default;

    void Init()
    {
        positions.clear();
        total = 0;
        strip8.source = nullptr;
        strip32.source = nullptr;
    }

    // Adds a dab centre. Once three are known, appends the quadrilateral of the ribbon piece from the
    // oldest to the middle one (P0 + o1, P1 + o2, P1 - o2, P0 - o1, the offsets being the unit directions
    // of P0 -> P1 and P1 -> P2 turned by -90 degrees and scaled by r), sets ratio = |P0 P1| / (2r) and gives
    // true; before that false with the outputs untouched.
    bool AddPos(double x, double y, double r, std::vector<CVector2<double>>& points, double& ratio);

    // The material of ribbon piece i of an older roller brush (options 4 and 5 of the brush: run past
    // `last`, random order), from stroke layer 0; null when there is none.
    static const CStrokeMaterial* MaterialOld(int i, int last, const CBrushInfo* brush, uint64_t seed);

    // The 8-bit or 32-bit image of a material at the reduction level that fits `size` (full size when
    // useMip is false or size / height > 0.5); ratio receives size / height. Null without a material.
    static const CImage8* Mipmap8(const CStrokeMaterial* material, double size, bool useMip, double* ratio);
    static const CImage32* Mipmap32(const CStrokeMaterial* material, double size, bool useMip, double* ratio);
    // The reduction level: -1 for the full image, else 0 .. 9.
    static int MipmapLevel(double x, bool useMip);

    // Colours a 32-bit tip image in place for ribbon piece i: the drawing colour when the brush colours its
    // tips, then, for the roller kind, the hue shift (option 1) and hue randomness (option 2).
    static void ApplyColor(int i, CImage32* image, const CDovidBrushFragment* frag, uint64_t seed);
    // The recolouring of ApplyColor from its parts, for a brush record and the update colours.
    static void ApplyColor(int i, CImage32* image, const CBrushInfo* brush, const TBpp32& fore,
                           const TBpp32& back, uint64_t seed);
    // The hue of one ribbon piece moved by shift h (steps of 3.6 degrees) and randomness s for hash q, in
    // tenths of a degree 0 .. 3599.
    static int ShiftHue(int hue, int h, int s, int q);
};

} // namespace vesk
