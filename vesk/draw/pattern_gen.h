// Seamless tiles of traditional repeating patterns, and the 8-bit onto 8-bit blit their masks are combined
// with.
//
// Every pattern sizes the target to one tile, fills it with the background colour and draws its motif in
// the foreground colour; shapes that run past an edge are clipped there and continue from the opposite
// edge, so tiles laid side by side meet without seams. d is the tile's base unit in pixels. All return
// false only when the memory for the tile or a mask was refused (the image is then left as it came out).
#pragma once

#include <vector>

#include "vesk/blend/blt_info.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

namespace vesk {

class CWagara
{
public:
    CWagara() = delete;

    static bool Seigaiha(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa);      // 2d x d
    static bool HishiSeigaiha(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa); // 2d x d
    static bool Sippou(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa);        // d x d
    static bool Sippou2(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa);       // d x d
    static bool Sangi(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa);         // 2d x 2d
    // a is the arrow unit: (4a + 2g) x 2L with g = a / 5 and L = 4a for long shafts, else 3a.
    static bool Yagasuri(CImage32& image, int a, TBpp32 fg, TBpp32 bg, bool longShaft, bool aa);
    static bool Uroko(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa);   // d x int(sqrt3 d)
    static bool Chidori(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa); // 2d x 2d
    // density 5..100 (clamped) sets the dot radius to density / 200 of d.
    static bool Mizutama(CImage32& image, int d, TBpp32 fg, TBpp32 bg, int density, bool aa); // d x d
    static bool Suribitta(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa);             // d x d
    // a is a quarter of the hexagon's height: 2 int(sqrt3 a) x 6a.
    static bool Kikkou(CImage32& image, int a, TBpp32 fg, TBpp32 bg, bool aa);
    static bool Ichimatsu(CImage32& image, int d, TBpp32 fg, TBpp32 bg);         // 2d x 2d
    static bool Asanoha(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa);  // int(2 sqrt3 d) x 2d
    static bool Tatewaku(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa); // d x int(2.5d)
    static bool Hundou(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa);   // d x d
    static bool Sayagata(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa); // about 2.165d x 2.5d
    static bool Tatejima(CImage32& image, int d, TBpp32 fg, TBpp32 bg);          // d x d
    static bool Yokojima(CImage32& image, int d, TBpp32 fg, TBpp32 bg);          // d x d
    static bool Higaki(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa);   // int(2.1d) x d

    // Six concentric discs of radii r, 5 r/6 ... r/6, largest first, alternating the two colours (on a
    // mask: 255 and 0).
    static void DrawSeigaiha(CImage32& image, double x, double y, double r, TBpp32 c1, TBpp32 c2, bool aa);
    static void DrawSeigaiha(CImage8& mask, double x, double y, double r, bool aa);
    // The outline of a frame of width w around the hexagon of half-width hw and quarter-height hh centred
    // at (x, y), ready for a non-zero fill.
    static void SetKikkou(std::vector<CVector2<double>>& list, double x, double y, double hw, double hh,
                          double w);

    // The key-fret unit: four steps of length u at -30, 30, 150 and 210 degrees (indices 0..3).
    static void SayagataUnit(double u, CVector2<double> steps[4]);
    static void GetSayagata(double u, CVector2<double>& point, int index, int k);
    static void PushSayagata(double u, std::vector<CVector2<double>>& list, CVector2<double>& point,
                             int index, int k);
    static void DrawSayagata(double u, CImage32& image, double x, double y, TBpp32 colour, bool aa);
};

// Composites the rectangle (sx, sy, w, h) of src onto dst at (dx, dy) with the request's 8-bit kernel and
// grows the request's dirty rectangle. False when nothing lies within both images, or for a blit of an
// image onto itself.
bool Blt(CBltInfo<TBpp8>* info, CImage8* dst, int dx, int dy, const CImage8* src, int sx, int sy, int w,
         int h);

} // namespace vesk
