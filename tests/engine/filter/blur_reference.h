// Plain reference blurs for the tests, written straight from the formulas on row-major pixel arrays:
// the Gaussian kernel table, one Gaussian or box pass over a line segment, and the pass sequences of the
// in-place Gaussian and the box blur.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "vesk/image/tile_image.h"

namespace blur_ref {

using namespace vesk;

template <class P> constexpr bool kColour = std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>;

template <class P> struct TPlane
{
    int w = 0, h = 0;
    std::vector<P> px;
    TPlane(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_) {}
    P& at(int x, int y) { return px[size_t(y) * w + x]; }
    const P& at(int x, int y) const { return px[size_t(y) * w + x]; }
    bool operator==(const TPlane& o) const { return w == o.w && h == o.h && px == o.px; }
};

template <class T> TPlane<typename CImageTile<T>::P> FromTiles(const CImageTile<T>& img)
{
    TPlane<typename CImageTile<T>::P> p(img.width, img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            p.at(x, y) = img.PixelGet(x, y);
    return p;
}

// Fills the tile image through its tiles, so that every tile is real.
template <class T> void ToTiles(const TPlane<typename CImageTile<T>::P>& p, CImageTile<T>& img)
{
    img.Resize(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            img.AllocTile(x / 128, y / 128)->PixelSetNC(x % 128, y % 128, p.at(x, y));
}

inline std::vector<int> Kernel(double sigma)
{
    const int r = int(3 * sigma);
    std::vector<int> t(size_t(r) + 1);
    for (int i = 0; i <= r; ++i)
        t[size_t(i)] = int(64 * std::exp(-double(i) * i / (2 * sigma * sigma)));
    return t;
}

// Random pixels with mixed alpha: about a quarter transparent (with colour), a quarter opaque.
template <class P> P RandomPixel(std::mt19937& rng, int density = 100)
{
    if (int(rng() % 100) >= density) return P{};
    if constexpr (kColour<P>) {
        using C = decltype(P{}.a);
        const uint32_t full = C(~C(0));
        auto ch = [&] { return C(rng() % (full + 1)); };
        const int k = int(rng() % 4);
        const C a = k == 0 ? C(0) : k == 1 ? C(full) : ch();
        return P(ch(), ch(), ch(), a);
    } else {
        return P(rng() % (uint32_t(P(~P(0))) + 1));
    }
}

// One pass over segment [s0, s1) of a line read through get(i); box when table is empty.
template <class P, class Get>
std::vector<P> LinePass(Get get, int s0, int s1, int radius, const std::vector<int>& table)
{
    std::vector<P> out(size_t(s1 - s0));
    for (int q = s0; q < s1; ++q) {
        uint64_t wt = 0, as = 0, bs = 0, gs = 0, rs = 0, sum = 0;
        for (int k = std::max(q - radius, s0); k <= std::min(q + radius, s1 - 1); ++k) {
            const uint64_t w = table.empty() ? 1 : uint64_t(table[size_t(std::abs(k - q))]);
            wt += w;
            const P v = get(k);
            if constexpr (kColour<P>) {
                const uint64_t a = w * v.a;
                as += a;
                bs += v.b * a;
                gs += v.g * a;
                rs += v.r * a;
            } else {
                sum += w * v;
            }
        }
        P r{};
        if constexpr (kColour<P>) {
            using C = decltype(P{}.a);
            if (as != 0 && wt != 0) r = P(C(bs / as), C(gs / as), C(rs / as), C(as / wt));
        } else {
            if (sum != 0) r = P(sum / wt);
        }
        out[size_t(q - s0)] = r;
    }
    return out;
}

// One pass src -> dst over the rectangle along X or Y. Colour: a line whose read range [lo, hi] is all 0
// leaves dst as it was; single channel: every line is computed (0 where nothing is left).
template <class P>
void Pass(const TPlane<P>& src, TPlane<P>& dst, NRECT rc, bool alongX, int radius,
          const std::vector<int>& table, bool box)
{
    const int L = alongX ? src.w : src.h;
    const int s0 = alongX ? rc.x : rc.y, s1 = s0 + (alongX ? rc.width : rc.height);
    const int l0 = alongX ? rc.y : rc.x, l1 = l0 + (alongX ? rc.height : rc.width);
    for (int l = l0; l < l1; ++l) {
        auto get = [&](int i) { return alongX ? src.at(i, l) : src.at(l, i); };
        const int lo = box ? std::max(s0 - radius, 0) : s0, hi = box ? std::min(s1 + radius, L - 1) : s1 - 1;
        bool zero = true;
        for (int i = lo; i <= hi; ++i)
            zero &= get(i) == P{};
        if (zero && kColour<P>) continue;
        const auto out = LinePass<P>(get, s0, s1, radius, box ? std::vector<int>() : table);
        for (int i = s0; i < s1; ++i)
            (alongX ? dst.at(i, l) : dst.at(l, i)) = out[size_t(i - s0)];
    }
}

// The in-place Gaussian without a mask: X into a zero temporary, Y back into the image.
template <class P> void Gauss(TPlane<P>& img, NRECT rc, double sigma)
{
    const auto t = Kernel(sigma);
    TPlane<P> t1(img.w, img.h);
    Pass(img, t1, rc, true, int(3 * sigma), t, false);
    Pass(t1, img, rc, false, int(3 * sigma), t, false);
}

// The box blur of radius r without a mask: colour three X passes then three Y passes, ping-ponging with a
// zero temporary; single channel six passes alternating X and Y.
template <class P> void Box(TPlane<P>& img, NRECT rc, int r)
{
    TPlane<P> t(img.w, img.h);
    const std::vector<int> none;
    if constexpr (kColour<P>) {
        for (bool x : {true, false}) {
            TPlane<P>& s = x ? img : t;
            TPlane<P>& d = x ? t : img;
            Pass(s, d, rc, x, r, none, true);
            Pass(d, s, rc, x, r, none, true);
            Pass(s, d, rc, x, r, none, true);
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            Pass(img, t, rc, true, r, none, true);
            Pass(t, img, rc, false, r, none, true);
        }
    }
}

} // namespace blur_ref
