/*
 * Edits a list of gradient anchors and renders it into a colour table of kGradTableSize entries.
 * Each Make overload leads to MakeTable, which turns anchor positions into table indices, resolves
 * the two colours of a segment, eases the fraction with Interpolate, mixes the channels, and
 * finally fills both ends and applies the repeat. The templates serve 32-bit and 64-bit entries
 * alike, with TGradDepth supplying what differs. The maker also holds a snapshot of its properties
 * and anchors, which SetAsDefault takes, Revert restores and Changed compares against; rendering
 * does not read it.
 */
#include "vesk/draw/gradient.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "vesk/blend/blend_formula.h"

namespace vesk {

namespace {

using Anchor = CGradMapMaker::Anchor;

// Truncation toward zero of a value that may lie far outside any table or be NaN: clamped first so the
// conversion is always defined.
int64_t TruncClamp(double v, int64_t lo, int64_t hi)
{
    // Only NaN differs from itself. It becomes 0 whatever the limits are, so the range passed in
    // should contain 0.
    if (!(v == v)) return 0;
    if (v <= double(lo)) return lo;
    if (v >= double(hi)) return hi;
    return int64_t(v);
}

// Far beyond any table index, yet small enough that differences and sums of two indices stay well
// inside 64 bits.
constexpr int64_t kPosLimit = int64_t(1) << 40;

// Positions 0 to 1 map to 0 to 65535, truncated: 0.5 gives 32767. Positions outside that range are
// allowed and give indices that MakeTable clips.
int64_t TableIndex(double pos)
{
    return TruncClamp(pos * 65535.0, -kPosLimit, kPosLimit);
}

// The table maker's view of an entry depth: its scale S (also the mask of a transfer-table index), the
// transfer-table entry and the widening of a 32-bit anchor colour.
template <class T> struct TGradDepth
{
    static_assert(std::is_same_v<T, TBpp32> || std::is_same_v<T, TBpp64>, "tables are of colour pixels");
    using TTransfer = std::conditional_t<std::is_same_v<T, TBpp32>, uint8_t, uint64_t>;
    static constexpr uint32_t S = TPixelTraits<T>::kFull;
    static constexpr uint32_t kIndexMask = TPixelTraits<T>::kFull;
    static T Widen(TBpp32 c)
    {
        if constexpr (std::is_same_v<T, TBpp32>)
            return c;
        else
            return Bpp64(c);
    }
};

// A colour with its channels and alpha on the table's scale.
struct TColor
{
    // Signed and wide, so that the difference of two channels can be negative while mixing.
    int64_t b = 0, g = 0, r = 0, a = 0;
};

template <class T> TColor Unpack(const T& c)
{
    return TColor{c.b, c.g, c.r, c.a};
}

// The casts narrow without clamping, so each channel must already lie within the range of the
// pixel's channel type.
template <class T> T Pack(const TColor& c)
{
    using TC = decltype(T().b);
    return T(TC(c.b), TC(c.g), TC(c.r), TC(c.a));
}

// The colour type decides what the anchor's alpha does. For a foreground or background anchor it
// replaces the alpha of fore or back: 0.5 on a scale of 255 gives 127. For ColorSpec it multiplies
// the colour's own alpha: 200 at 0.5 gives 100. Any other type uses the colour as stored and
// ignores the anchor's alpha.
template <class T> TColor Resolve(const Anchor& an, TBpp32 fore, TBpp32 back)
{
    using D = TGradDepth<T>;
    TColor c;
    switch (an.colorType) {
    case CGradMapMaker::ColorFore:
    case CGradMapMaker::ColorBG:
        c = Unpack(D::Widen(an.colorType == CGradMapMaker::ColorFore ? fore : back));
        c.a = TruncClamp(an.alpha * double(D::S), 0, D::S);
        break;
    case CGradMapMaker::ColorSpec:
        c = Unpack(D::Widen(an.color));
        c.a = TruncClamp(double(c.a) * an.alpha, 0, D::S);
        break;
    default:
        c = Unpack(D::Widen(an.color));
        break;
    }
    return c;
}

uint32_t ToChannel(float x, uint32_t scale)
{
    // The result is truncated, not rounded: 0.5 on a scale of 255 gives 127. The negated
    // comparison below also sends NaN to 0.
    const float v = x * float(scale);
    if (!(v > 0.0f)) return 0;
    if (v >= float(scale)) return scale;
    return uint32_t(v);
}

// Turns the hue of the channels by `hue` degrees. Single precision throughout: the entries depend on its
// exact rounding.
void RotateHue(TColor& c, int hue, uint32_t scale)
{
    const float S = float(scale);
    const float r = float(c.r) / S, g = float(c.g) / S, b = float(c.b) / S;
    const float V = std::max(r, std::max(g, b));
    const float d = V - std::min(r, std::min(g, b));
    // The test for V keeps black from dividing by zero.
    const float sat = V == 0.0f ? 0.0f : d / V;
    // Greys have no hue to turn, and d is 0 for them, which would be the divisor below.
    if (sat == 0.0f) {
        c.r = c.g = c.b = ToChannel(V, scale);
        return;
    }
    float hp;
    // The largest channel picks the third of the colour circle: hp lies in -1 ... 1 for red, 1 ...
    // 3 for green and 3 ... 5 for blue. Negative values are wrapped after scaling to degrees.
    if (r == V)
        hp = (g - b) / d;
    else if (g == V)
        hp = (b - r) / d + 2.0f;
    else
        hp = (r - g) / d + 4.0f;
    float H = 60.0f * hp;
    if (H < 0.0f) H += 360.0f;
    // One subtraction takes back at most one turn: 300 degrees turned by 90 gives 390 and then 30.
    H = H + float(hue);
    if (H >= 360.0f) H -= 360.0f;
    const float h = H == 360.0f ? 0.0f : H / 60.0f;
    const float fi = std::floor(h);
    // Hues far outside a turn give no sextant and thus black, like any other i outside 0 ... 5.
    const int i = (fi >= 0.0f && fi < 6.0f) ? int(fi) : -1;
    const float f = h - fi;
    // Within a sextant p is the lowest channel, q the falling one and u the rising one. Pure red
    // turned by 120 has h = 2, f = 0 and p = u = 0, so case 2 yields x = 0, y = 1, z = 0, which is
    // pure green.
    const float p = (1.0f - sat) * V;
    const float q = (1.0f - sat * f) * V;
    const float u = (1.0f - (1.0f - f) * sat) * V;
    float x, y, z;
    switch (i) {
    case 0:
        x = V;
        y = u;
        z = p;
        break;
    case 1:
        x = q;
        y = V;
        z = p;
        break;
    case 2:
        x = p;
        y = V;
        z = u;
        break;
    case 3:
        x = p;
        y = q;
        z = V;
        break;
    case 4:
        x = u;
        y = p;
        z = V;
        break;
    case 5:
        x = V;
        y = p;
        z = q;
        break;
    default:
        x = y = z = 0.0f;
        break;
    }
    c.r = ToChannel(x, scale);
    c.g = ToChannel(y, scale);
    c.b = ToChannel(z, scale);
}

// One channel between c0 and c1 at t, directly or through the transfer tables.
template <class T>
int64_t MixChannel(int64_t c0, int64_t c1, double t, const typename TGradDepth<T>::TTransfer* fwd,
                   const typename TGradDepth<T>::TTransfer* inv)
{
    using D = TGradDepth<T>;
    constexpr int64_t kLimit = int64_t(1) << 62;
    // Without both tables the channel is mixed directly. The step is truncated toward c0: from 0
    // to 255 at 0.5 gives 127, from 255 to 0 gives 128.
    if (!fwd || !inv) return c0 + TruncClamp(double(c1 - c0) * t, -kLimit, kLimit);
    const int64_t f0 = int64_t(fwd[c0]);
    const int64_t f1 = int64_t(fwd[c1]);
    // The mix happens between the forward table's values, and the inverse table leads back to a
    // channel. The mask bounds the index, so each table needs S + 1 entries; a value above the
    // mask wraps instead of saturating.
    const uint64_t index = uint64_t(f0 + TruncClamp(double(f1 - f0) * t, -kLimit, kLimit)) & D::kIndexMask;
    return int64_t(inv[index] & D::kIndexMask);
}

template <class T>
TColor MixColor(const TColor& c0, const TColor& c1, double t, int hue,
                const typename TGradDepth<T>::TTransfer* fwd, const typename TGradDepth<T>::TTransfer* inv)
{
    TColor c;
    c.b = MixChannel<T>(c0.b, c1.b, t, fwd, inv);
    c.g = MixChannel<T>(c0.g, c1.g, t, fwd, inv);
    c.r = MixChannel<T>(c0.r, c1.r, t, fwd, inv);
    // The hue is turned on the mixed colour, not on the two ends, and leaves alpha alone.
    if (hue != 0) RotateHue(c, hue, TGradDepth<T>::S);
    // Alpha is mixed linearly even when transfer tables are given.
    c.a = c0.a + TruncClamp(double(c1.a - c0.a) * t, -(int64_t(1) << 62), int64_t(1) << 62);
    return c;
}

// The opaque grey ramp of a definition that has too few anchors to describe a gradient.
template <class T> void MakeGreyRamp(std::vector<T>& entries, uint64_t fullScale)
{
    using TOp = decltype(T().a);
    const T white = Pack<T>(TColor{TGradDepth<T>::S, TGradDepth<T>::S, TGradDepth<T>::S, TGradDepth<T>::S});
    const uint64_t maxOp = TGradDepth<T>::S;
    for (int k = 0; k < kGradTableSize; ++k) {
        T e = Pack<T>(TColor{0, 0, 0, TGradDepth<T>::S});
        // White is laid over opaque black with an opacity that grows with k. The cap keeps it on
        // the channel scale when the map's fullScale is larger; with fullScale 255 the middle
        // entry gets 127.
        const uint64_t op = std::min(fullScale * uint64_t(k) / uint64_t(kGradTableSize), maxOp);
        PixelSet(&e, &white, TOp(op));
        entries[size_t(k)] = e;
    }
}

template <class T>
bool MakeTable(const CGradMapMaker& maker, CGradMap<T>* map, TBpp32 fore, TBpp32 back,
               const typename TGradDepth<T>::TTransfer* fwd, const typename TGradDepth<T>::TTransfer* inv)
{
    if (!map) return false;
    const int n = std::clamp(maker.prop.repeat, 1, 32);
    std::vector<T> copy;
    try {
        // Both allocations come before the first write, so running out of memory returns false
        // with no entry recoloured.
        if (n > 1) copy.resize(kGradTableSize - 1);
        if (map->entries.size() != size_t(kGradTableSize)) map->entries.resize(kGradTableSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<T>& e = map->entries;
    const std::vector<Anchor>& an = maker.anchors;

    if (an.size() < 2) {
        MakeGreyRamp(e, map->fullScale);
    } else {
        const int hue = maker.prop.hue;
        int64_t lastWritten = -1;
        bool wrote = false;
        TColor endColor;
        for (size_t i = 0; i + 1 < an.size(); ++i) {
            const int64_t I = TableIndex(an[i].pos);
            const int64_t J = TableIndex(an[i + 1].pos);
            if (J <= I) continue;
            // Only the part of the segment that falls on the table is evaluated.
            const int64_t m0 = std::max<int64_t>(0, -I);
            // Entry J is left to the next segment or to the end fill. Anchors at 0 and 0.5 give I
            // = 0 and J = 32767, so this segment writes entries 0 to 32766.
            const int64_t m1 = std::min<int64_t>(J - I - 1, int64_t(kGradTableSize) - 1 - I);
            if (m0 > m1) continue;
            const TColor c0 = Resolve<T>(an[i], fore, back);
            const TColor c1 = Resolve<T>(an[i + 1], fore, back);
            for (int64_t m = m0; m <= m1; ++m) {
                // The fraction is taken over the whole segment, clipped or not, so an anchor
                // outside the table still shapes the visible part correctly.
                double t = double(m) / double(J - I);
                maker.Interpolate(an[i], t);
                e[size_t(I + m)] = Pack<T>(MixColor<T>(c0, c1, t, hue, fwd, inv));
            }
            lastWritten = I + m1;
            wrote = true;
            // The segment's own end, so that a ramp finishes on its last anchor's exact colour while a
            // flat segment keeps its step colour up to the end.
            double t = 1.0;
            maker.Interpolate(an[i], t);
            endColor = MixColor<T>(c0, c1, t, hue, fwd, inv);
        }
        // The clamp keeps the leading fill inside the table when the first anchor lies before its
        // start or past its end.
        const int64_t I0 = std::clamp<int64_t>(TableIndex(an[0].pos), 0, kGradTableSize);
        const T first = TGradDepth<T>::Widen(an[0].color);
        for (int64_t k = 0; k < I0; ++k)
            e[size_t(k)] = first;
        if (!wrote) {
            // No segment with increasing positions: the last anchor's colour from the first anchor on.
            lastWritten = I0 - 1;
            TColor c = Resolve<T>(an.back(), fore, back);
            if (hue != 0) RotateHue(c, hue, TGradDepth<T>::S);
            endColor = c;
        }
        const T end = Pack<T>(endColor);
        // Covers everything behind the last evaluated segment, including the entry of the final
        // anchor itself, which no segment writes.
        for (int64_t k = lastWritten + 1; k < kGradTableSize; ++k)
            e[size_t(k)] = end;
    }

    if (n > 1) {
        // The runs are written over the table they are read from, so the source has to be set
        // aside first.
        std::copy(e.begin(), e.begin() + (kGradTableSize - 1), copy.begin());
        // Each of the n runs takes every n-th entry: with n = 4, entry i of a run is copy[4 * i].
        // Entries from n * step on, at least the last one, keep their value from the unrepeated
        // table.
        const int step = (kGradTableSize - 1) / n;
        for (int r = 0; r < n; ++r)
            for (int i = 0; i < step; ++i)
                e[size_t(r * step + i)] = copy[size_t(std::min(i * n, kGradTableSize - 2))];
    }
    return true;
}

} // namespace

// InitProperty runs first so that it cannot overwrite the three values set after it. The snapshot
// is left alone, so Changed still compares with the earlier default until SetAsDefault is called.
void CGradMapMaker::Init(const nstring& name, TGradType type, TGradSpread spread)
{
    InitProperty(prop);
    prop.name = name;
    prop.type = type;
    prop.spread = spread;
    anchors.clear();
}

bool CGradMapMaker::IsSame(const Property& a, const Property& b)
{
    return a.name == b.name && a.type == b.type && a.spread == b.spread && a.aa == b.aa && a.hue == b.hue &&
           a.repeat == b.repeat;
}

// The doubles are compared exactly, so even the smallest shift of an anchor counts as a change.
bool CGradMapMaker::IsSame(const Anchor& a, const Anchor& b)
{
    return a.pos == b.pos && a.colorType == b.colorType && a.color == b.color && a.alpha == b.alpha &&
           a.interp == b.interp;
}

// Returns null outside the list. The pointer goes into the vector, so adding, removing, inverting
// or reverting anchors can leave it dangling.
CGradMapMaker::Anchor* CGradMapMaker::GetAnchor(int i)
{
    return i >= 0 && i < AnchorNum() ? &anchors[size_t(i)] : nullptr;
}

const CGradMapMaker::Anchor* CGradMapMaker::GetAnchor(int i) const
{
    return i >= 0 && i < AnchorNum() ? &anchors[size_t(i)] : nullptr;
}

// The same access to the snapshot; SetAsDefault can invalidate this pointer.
CGradMapMaker::Anchor* CGradMapMaker::GetAnchorSrc(int i)
{
    return i >= 0 && i < AnchorSrcNum() ? &anchorsSrc[size_t(i)] : nullptr;
}

const CGradMapMaker::Anchor* CGradMapMaker::GetAnchorSrc(int i) const
{
    return i >= 0 && i < AnchorSrcNum() ? &anchorsSrc[size_t(i)] : nullptr;
}

// The anchor goes to the end of the list whatever its position, and nothing here sorts, so anchors
// should be added in ascending order. The opaque black is not used for foreground and background
// anchors, whose colour arrives with Make.
void CGradMapMaker::AddAnchor(ColorType type, double alpha, Interp interp, double pos)
{
    anchors.push_back(Anchor{pos, type, TBpp32(0, 0, 0, 255), alpha, interp});
}

void CGradMapMaker::AddAnchor(TBpp32 color, double alpha, Interp interp, double pos)
{
    anchors.push_back(Anchor{pos, ColorSpec, color, alpha, interp});
}

// Splits the segment from anchor i to i + 1 at its middle; the last anchor starts no segment and
// is refused. The new anchor has a fixed colour, so it no longer follows fore and back, and it
// inherits the easing of the segment it splits.
void CGradMapMaker::AddAnchor(int i, TBpp32 fore, TBpp32 back)
{
    if (i < 0 || i >= AnchorNum() - 1) return;
    const Anchor& a = anchors[size_t(i)];
    const Anchor& b = anchors[size_t(i) + 1];
    const auto colorOf = [&](const Anchor& x) {
        return x.colorType == ColorFore ? fore : x.colorType == ColorBG ? back : x.color;
    };
    const TBpp32 ca = colorOf(a), cb = colorOf(b);
    // The sum is formed in unsigned, so it cannot overflow 8 bits: 200 and 101 give 150.
    const auto mean = [](uint8_t p, uint8_t q) { return uint8_t((unsigned(p) + q) >> 1); };
    const Anchor mid{(a.pos + b.pos) * 0.5, ColorSpec,
                     TBpp32(mean(ca.b, cb.b), mean(ca.g, cb.g), mean(ca.r, cb.r), mean(ca.a, cb.a)),
                     (a.alpha + b.alpha) * 0.5, a.interp};
    // a and b refer into the vector and may dangle after this insert, so mid is complete before
    // it.
    anchors.insert(anchors.begin() + i + 1, mid);
}

void CGradMapMaker::RemoveAnchor(int i)
{
    if (i >= 0 && i < AnchorNum()) anchors.erase(anchors.begin() + i);
}

void CGradMapMaker::InvertAnchor()
{
    const size_t n = anchors.size();
    if (n == 0) return;
    std::vector<Anchor> copy = anchors;
    for (size_t k = 0; k + 1 < n; ++k) {
        const Anchor& a = anchors[k];
        // A flat segment shows the colour of its starting anchor. Reversing makes its other end
        // the start, so that end takes over the colour and the flat mode. The source is read from
        // anchors while copy is changed, so a colour does not travel on through several flat
        // segments.
        if (a.interp != InterpFlat) continue;
        Anchor& b = copy[k + 1];
        b.colorType = a.colorType;
        b.color = a.color;
        b.alpha = a.alpha;
        b.interp = InterpFlat;
    }
    std::reverse(copy.begin(), copy.end());
    for (Anchor& a : copy)
        a.pos = 1 - a.pos;
    anchors = std::move(copy);
}

// Pins the ends to 0 and 1 so that the list spans the whole gradient; positions in between stay as
// they are. With fewer than two anchors nothing happens, and no default is set either.
void CGradMapMaker::Close(std::vector<Anchor>& list, bool setDefault)
{
    const size_t n = list.size();
    if (n < 2) return;
    list.front().pos = 0;
    list.back().pos = 1.0;
    if (list[n - 2].interp == InterpFlat) list.back().color = list[n - 2].color;
    // SetAsDefault copies the member anchors, so the changes above reach the snapshot when list is
    // that member.
    if (setDefault) SetAsDefault();
}

// Eases t within 0 ... 1. Every mode except InterpFlat keeps 0 and 1 in place, so a segment starts
// and ends on its anchors' colours.
void CGradMapMaker::Interpolate(const Anchor& a, double& t) const
{
    switch (a.interp) {
    case InterpFlat:
        t = 0;
        break;
    case InterpLinear:
        break;
    case InterpSmooth50:
        // The average of InterpSmooth and a straight line: 0.25 gives 0.15625 and 0.25, so
        // 0.203125.
        t = ((3.0 - 2.0 * t) * (t * t) + t) * 0.5;
        break;
    case InterpSmooth:
        t = (3.0 - 2.0 * t) * (t * t);
        break;
    case InterpCubic:
        // The halves meet at 0.5: the first tends to 4 * 0.125 = 0.5, and the second has w = 1 and
        // gives 1 - 0.5.
        if (t < 0.5) {
            t = 4.0 * t * t * t;
        } else {
            const double w = 2.0 - 2.0 * t;
            t = 1.0 - w * w * w * 0.5;
        }
        break;
    case InterpQuint:
        // Built like the cubic but flatter at the ends: 0.25 gives 0.015625 here and 0.0625 there.
        if (t < 0.5) {
            t = 16.0 * t * t * t * t * t;
        } else {
            const double w = 2.0 - 2.0 * t;
            t = 1.0 - w * w * w * w * w * 0.5;
        }
        break;
    default:
        break;
    }
}

void CGradMapMaker::SetAsDefault()
{
    propSrc = prop;
    anchorsSrc = anchors;
}

// The snapshot is copied, not moved, so it can be restored again later.
void CGradMapMaker::Revert()
{
    prop = propSrc;
    anchors = anchorsSrc;
}

bool CGradMapMaker::Changed() const
{
    if (!IsSame(prop, propSrc)) return true;
    // The sizes must match before the loop, which indexes both lists with the same i.
    if (anchors.size() != anchorsSrc.size()) return true;
    for (size_t i = 0; i < anchors.size(); ++i)
        if (!IsSame(anchors[i], anchorsSrc[i])) return true;
    return false;
}

// Without transfer tables the channel values are mixed as they are.
bool CGradMapMaker::Make(CGradMap<TBpp32>* map, TBpp32 fore, TBpp32 back) const
{
    return MakeTable<TBpp32>(*this, map, fore, back, nullptr, nullptr);
}

bool CGradMapMaker::Make(CGradMap<TBpp64>* map, TBpp32 fore, TBpp32 back) const
{
    return MakeTable<TBpp64>(*this, map, fore, back, nullptr, nullptr);
}

// Both tables are needed for the detour through them; if either is null, the result is that of the
// overload without tables.
bool CGradMapMaker::Make(CGradMap<TBpp32>* map, TBpp32 fore, TBpp32 back, const uint8_t* forward,
                         const uint8_t* inverse) const
{
    return MakeTable<TBpp32>(*this, map, fore, back, forward, inverse);
}

bool CGradMapMaker::Make(CGradMap<TBpp64>* map, TBpp32 fore, TBpp32 back, const uint64_t* forward,
                         const uint64_t* inverse) const
{
    return MakeTable<TBpp64>(*this, map, fore, back, forward, inverse);
}

} // namespace vesk
