// Line-end bridging of the closed-area fill: thins the lines to a skeleton, finds its open ends and the
// direction each line runs out in, and draws short thick bridges to a facing end and to a line ahead.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "vesk/raster/closed_fill.h"
#include "vesk/raster/closed_fill_internal.h"

namespace vesk {

using namespace closedfill;

namespace {

// Bits of a skeleton byte. kSet means the pixel still belongs to the line, kQueued that it sits in
// a candidate list. A pixel can lose kSet while it keeps kQueued, so the pixel tests mask with
// kSet instead of comparing with zero.
constexpr uint8_t kSet = 1;
constexpr uint8_t kQueued = 2;

// Neighbour code bits, in the cyclic order N, NE, E, SE, S, SW, W, NW.
enum : uint32_t { bN = 1, bNE = 2, bE = 4, bSE = 8, bS = 16, bSW = 32, bW = 64, bNW = 128 };

// Counts the set neighbours (b) and the unset-to-set steps around the ring (a). Fewer than two
// neighbours is a line end, and a other than 1 means removal could split the line. The sub-step
// then picks the side: a pixel on a west edge has N, NE, E, SE and S, code 31, so b is 5 and a is
// 1; sub 1 keeps it because N, E and S are all set, sub 2 deletes it.
constexpr bool Deletable(uint32_t c, int sub)
{
    int b = 0, a = 0;
    for (int i = 0; i < 8; ++i) {
        const bool here = (c >> i) & 1;
        const bool next = (c >> ((i + 1) & 7)) & 1;
        b += here;
        a += !here && next;
    }
    if (b < 2 || b > 6 || a != 1) return false;
    auto all = [c](uint32_t m) { return (c & m) == m; };
    if (sub == 1) return !all(bN | bE | bS) && !all(bE | bS | bW);
    return !all(bN | bE | bW) && !all(bN | bS | bW);
}

// Both sub-steps answered for all 256 neighbour codes at compile time, so thinning costs one
// lookup per candidate. Row 0 is sub 1, row 1 is sub 2.
struct TDeleteTables
{
    std::array<uint8_t, 256> t[2]{};
    constexpr TDeleteTables()
    {
        for (uint32_t c = 0; c < 256; ++c) {
            t[0][c] = Deletable(c, 1);
            t[1][c] = Deletable(c, 2);
        }
    }
};
constexpr TDeleteTables kDelete;

// Packs the kSet bits of the eight neighbours in the bit order of the enum. Neighbours outside the
// image count as unset, so lines touching the border are thinned as if background lay beyond it;
// the branch for inner pixels skips the bounds tests.
uint32_t NeighbourCode(const uint8_t* sk, TIdx i, int64_t x, int64_t y, int64_t w, int64_t h)
{
    auto at = [&](int64_t dx, int64_t dy) -> uint32_t {
        const int64_t nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) return 0;
        return sk[i + dy * w + dx] & kSet;
    };
    if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
        const uint8_t* u = sk + i - w;
        const uint8_t* m = sk + i;
        const uint8_t* d = sk + i + w;
        return (u[0] & kSet) | (u[1] & kSet) << 1 | (m[1] & kSet) << 2 | (d[1] & kSet) << 3 |
               (d[0] & kSet) << 4 | (d[-1] & kSet) << 5 | (m[-1] & kSet) << 6 | (u[-1] & kSet) << 7;
    }
    return at(0, -1) | at(1, -1) << 1 | at(1, 0) << 2 | at(1, 1) << 3 | at(0, 1) << 4 | at(-1, 1) << 5 |
           at(-1, 0) << 6 | at(-1, -1) << 7;
}

// Zhang-Suen thinning driven by candidate lists: only pixels next to a deletion are looked at again.
bool Thin(TWork<uint8_t>& skel, const uint8_t* lines, int64_t w, int64_t h, CFillProgress* prog)
{
    const int64_t n = w * h;
    skel.resize(static_cast<size_t>(n));
    uint8_t* sk = skel.data();
    for (TIdx i = 0; i < n; ++i)
        sk[i] = lines[i] != 0 ? kSet : 0;

    TWork<TIdx> cand, next, marked;
    const CRowOf rowOf(w);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            const TIdx i = y * w + x;
            if (!(sk[i] & kSet)) continue;
            // With all eight neighbours set b would be 8, above the limit of 6, so such a pixel
            // cannot be deleted yet. It enters a list once a neighbour goes.
            const bool interior =
                x >= 1 && x <= w - 2 && y >= 1 && y <= h - 2 && NeighbourCode(sk, i, x, y, w, h) == 0xff;
            if (interior) continue;
            cand.push_back(i);
            sk[i] |= kQueued;
        }
    }
    for (int pass = 0; pass < 256 && !cand.empty(); ++pass) {
        // The number of passes is not known in advance, so progress assumes about 32 and stays at
        // 1.0 beyond that. A false return here means cancelled and leaves the skeleton half
        // thinned.
        if (prog != nullptr && !prog->At(std::min(1.0, pass / 32.0))) return false;
        next.clear();
        bool deleted = false;
        // The two sub-steps peel opposite sides, first east and south, then west and north.
        // Peeling both at once could erase a line two pixels thick.
        for (int sub = 0; sub < 2; ++sub) {
            marked.clear();
            for (TIdx c : cand) {
                if (!(sk[c] & kSet)) continue;
                const int64_t y = rowOf(c);
                const int64_t x = c - y * w;
                if (kDelete.t[sub][NeighbourCode(sk, c, x, y, w, h)]) marked.push_back(c);
            }
            if (marked.empty()) continue;
            deleted = true;
            // Deletion waits until the whole list has been judged, so each decision in a sub-step
            // sees the same picture and the result does not depend on list order.
            for (TIdx c : marked)
                sk[c] &= static_cast<uint8_t>(~kSet);
            for (TIdx c : marked) {
                const int64_t y = rowOf(c);
                const int64_t x = c - y * w;
                for (int64_t ny = std::max<int64_t>(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
                    for (int64_t nx = std::max<int64_t>(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                        const TIdx q = ny * w + nx;
                        if ((sk[q] & (kSet | kQueued)) == kSet) {
                            next.push_back(q);
                            sk[q] |= kQueued;
                        }
                    }
                }
            }
        }
        if (!deleted) break;
        for (TIdx c : cand)
            sk[c] &= static_cast<uint8_t>(~kQueued);
        cand.swap(next);
    }
    return true;
}

// Visited pixels of one end point's trace. A trace of at most 24 layers reaches at most 49 × 49 pixels,
// so a small open-addressed table cleared per trace replaces a per-pixel stamp map.
class CTraceSet
{
public:
    CTraceSet() { Fill(); }
    // true when i was not in the set yet.
    bool Insert(TIdx i)
    {
        size_t slot = Hash(i);
        // Linear probing ends because a trace inserts at most 2401 pixels into 8192 slots, so a
        // free slot is left. Pixel indices are not negative, which lets -1 mark a free slot.
        while (table_[slot] != -1) {
            if (table_[slot] == i) return false;
            slot = (slot + 1) & kMask;
        }
        table_[slot] = i;
        used_.push_back(slot);
        return true;
    }
    // Resets just the slots in use, so the cost follows the length of the trace and not the table
    // size.
    void Clear()
    {
        for (size_t s : used_)
            table_[s] = -1;
        used_.clear();
    }

private:
    static constexpr size_t kSize = 8192;
    static constexpr size_t kMask = kSize - 1;
    static size_t Hash(TIdx i)
    {
        // The shift by 51 leaves the top 13 bits of the product, exactly the range 0 to 8191 of
        // the table. Changing kSize means changing the shift too.
        return static_cast<size_t>((static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull) >> 51);
    }
    void Fill()
    {
        table_.resize(kSize);
        std::fill(table_.begin(), table_.end(), -1);
        used_.reserve(4096);
    }
    TWork<TIdx> table_;
    TWork<size_t> used_;
};

// An open line end. (ux, uy) is a unit vector pointing out of the line, away from its body, and
// width is about half the line's thickness. Both mean something only once TraceDirection has set
// valid.
struct TEnd
{
    int64_t x = 0, y = 0;
    double ux = 0, uy = 0;
    int64_t width = 1;
    bool valid = false;
};

// The order in which end-point tests and traces list the 8 neighbours: W, E, N, S, NW, NE, SW, SE.
constexpr int kOrderDx[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
constexpr int kOrderDy[8] = {0, 0, -1, 1, -1, -1, 1, 1};

void FindEnds(const uint8_t* sk, int64_t w, int64_t h, TWork<TEnd>& ends)
{
    // Pixels in the outer two rows and columns are not considered as ends, which also keeps the
    // neighbour reads below inside the image.
    if (w < 5 || h < 5) return;
    for (int64_t y = 2; y <= h - 3; ++y) {
        for (int64_t x = 2; x <= w - 3; ++x) {
            const TIdx i = y * w + x;
            if (!(sk[i] & kSet)) continue;
            int count = 0;
            int dx[2] = {0, 0}, dy[2] = {0, 0};
            for (int k = 0; k < 8 && count <= 2; ++k) {
                if (sk[i + kOrderDy[k] * w + kOrderDx[k]] & kSet) {
                    if (count < 2) {
                        dx[count] = kOrderDx[k];
                        dy[count] = kOrderDy[k];
                    }
                    ++count;
                }
            }
            // Two neighbours still make an end when they touch each other side by side, as W and
            // NW do (difference 0 + 1 = 1). W and E differ by 2, so there the line runs through.
            const bool end =
                count == 1 || (count == 2 && std::abs(dx[0] - dx[1]) + std::abs(dy[0] - dy[1]) == 1);
            if (!end) continue;
            TEnd e;
            e.x = x;
            e.y = y;
            ends.push_back(e);
        }
    }
}

// Walks the skeleton outward from the end in breadth-first layers and points the direction from
// the mean of the far layers back to the end. The end stays invalid when the line has two layers
// or fewer. The set and both lists are scratch space passed in to be reused between ends.
void TraceDirection(TEnd& e, const uint8_t* sk, const uint16_t* depth, int64_t w, int64_t h, int64_t traceLen,
                    CTraceSet& seen, TWork<TIdx>& frontier, TWork<TIdx>& nextFrontier)
{
    seen.Clear();
    frontier.clear();
    const TIdx start = e.y * w + e.x;
    frontier.push_back(start);
    seen.Insert(start);
    int64_t sumX = 0, sumY = 0, count = 0;
    double lastCx = static_cast<double>(e.x), lastCy = static_cast<double>(e.y);
    int64_t layers = traceLen;
    for (int64_t i = 0; i < traceLen; ++i) {
        nextFrontier.clear();
        for (TIdx p : frontier) {
            const int64_t py = p / w;
            const int64_t px = p - py * w;
            for (int k = 0; k < 8; ++k) {
                const int64_t nx = px + kOrderDx[k], ny = py + kOrderDy[k];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const TIdx q = ny * w + nx;
                if ((sk[q] & kSet) && seen.Insert(q)) nextFrontier.push_back(q);
            }
        }
        if (nextFrontier.empty()) {
            layers = i;
            break;
        }
        int64_t fx = 0, fy = 0;
        for (TIdx q : nextFrontier) {
            const int64_t qy = q / w;
            fx += q - qy * w;
            fy += qy;
        }
        const double size = static_cast<double>(nextFrontier.size());
        lastCx = static_cast<double>(fx) / size;
        lastCy = static_cast<double>(fy) / size;
        // Just the far half of the trace is averaged, so that a small hook at the tip has little
        // say. With traceLen 6 this takes in i = 2 to 5, the layers 3 to 6 steps away.
        if (2 * i + 2 >= traceLen) {
            sumX += fx;
            sumY += fy;
            count += static_cast<int64_t>(nextFrontier.size());
        }
        frontier.swap(nextFrontier);
    }
    if (layers <= 2) return;
    // A line that runs out before the far half has nothing summed, so the centre of its last layer
    // stands in.
    double rx = lastCx, ry = lastCy;
    if (count > 0) {
        rx = static_cast<double>(sumX) / static_cast<double>(count);
        ry = static_cast<double>(sumY) / static_cast<double>(count);
    }
    const double vx = static_cast<double>(e.x) - rx;
    const double vy = static_cast<double>(e.y) - ry;
    const double len = std::sqrt(vx * vx + vy * vy);
    // A mean less than a pixel from the end, as when the line curls back around it, gives no
    // usable direction.
    if (len < 1.0) return;
    e.ux = vx / len;
    e.uy = vy / len;
    e.width = std::max<int64_t>(1, depth[start] / 3);
    e.valid = true;
}

// The valid end points bucketed by cells at least as large as any partner distance, so that the partner
// search looks at the 3 × 3 cells around an end point instead of at every end point.
class CEndGrid
{
public:
    // A counting sort: the counts go in one slot late, so after the running sum start_[c] is where
    // cell c begins in items_ and start_[c + 1] where it ends. items_ holds indices into ends, so
    // ends must not be reordered afterwards.
    void Build(const TWork<TEnd>& ends, int64_t w, int64_t h, int64_t cell)
    {
        cell_ = std::max<int64_t>(cell, 1);
        cols_ = (w + cell_ - 1) / cell_;
        rows_ = (h + cell_ - 1) / cell_;
        start_.resize(static_cast<size_t>(cols_ * rows_ + 1));
        std::fill(start_.begin(), start_.end(), 0);
        for (const TEnd& e : ends) {
            if (e.valid) ++start_[static_cast<size_t>(Cell(e) + 1)];
        }
        for (size_t c = 1; c < start_.size(); ++c)
            start_[c] += start_[c - 1];
        items_.resize(static_cast<size_t>(start_.back()));
        TWork<int64_t> fill(start_.begin(), start_.end() - 1);
        for (size_t k = 0; k < ends.size(); ++k) {
            if (ends[k].valid) items_[static_cast<size_t>(fill[static_cast<size_t>(Cell(ends[k]))]++)] = k;
        }
    }
    // The valid end points in the cells around e, in discovery order.
    void Near(const TEnd& e, TWork<size_t>& found) const
    {
        found.clear();
        const int64_t cx = e.x / cell_, cy = e.y / cell_;
        for (int64_t y = std::max<int64_t>(cy - 1, 0); y <= std::min(cy + 1, rows_ - 1); ++y) {
            for (int64_t x = std::max<int64_t>(cx - 1, 0); x <= std::min(cx + 1, cols_ - 1); ++x) {
                const size_t c = static_cast<size_t>(y * cols_ + x);
                found.insert(found.end(), items_.begin() + start_[c], items_.begin() + start_[c + 1]);
            }
        }
        // Cells are visited in grid order, so the indices are sorted to keep the choice between
        // near-equal partners independent of the cell size.
        std::sort(found.begin(), found.end());
    }

private:
    int64_t Cell(const TEnd& e) const { return (e.y / cell_) * cols_ + e.x / cell_; }
    int64_t cell_ = 1, cols_ = 0, rows_ = 0;
    TWork<int64_t> start_;
    TWork<size_t> items_;
};

struct TTarget
{
    int64_t x, y;
};

// Stamps a square of side 2 * half + 1 at each step along the longer axis, so consecutive centres
// touch. From (10,10) to (14,12) the centres are (10,10), (11,11), (12,11), (13,12) and (14,12).
// Line and outside pixels under the brush keep their state.
void DrawBridge(uint8_t* state, int64_t w, int64_t h, const TEnd& e, TTarget t, int64_t half)
{
    const int64_t m = std::max(std::abs(t.x - e.x), std::abs(t.y - e.y));
    if (m <= 0) return;
    const double fx = static_cast<double>(t.x - e.x), fy = static_cast<double>(t.y - e.y);
    for (int64_t k = 0; k <= m; ++k) {
        const int64_t cx = e.x + std::lround(fx * static_cast<double>(k) / static_cast<double>(m));
        const int64_t cy = e.y + std::lround(fy * static_cast<double>(k) / static_cast<double>(m));
        for (int64_t y = std::max<int64_t>(cy - half, 0); y <= std::min(cy + half, h - 1); ++y) {
            uint8_t* row = state + y * w;
            for (int64_t x = std::max<int64_t>(cx - half, 0); x <= std::min(cx + half, w - 1); ++x) {
                if (row[x] == kFree || row[x] == kGap) row[x] = kBridge;
            }
        }
    }
}

} // namespace

namespace closedfill {

// Returns false only when the progress callback cancels; bridges drawn by then stay in state. Ends
// are handled in discovery order on the live map, so a bridge drawn for one end is seen by the
// searches of later ones.
bool BridgeEnds(uint8_t* state, const uint8_t* lines, const uint16_t* depth, int64_t w, int64_t h,
                int32_t gapLevel, CFillProgress* prog, CPhaseTimer* timer)
{
    if (w <= 0 || h <= 0 || gapLevel <= 0) return true;
    if (timer != nullptr) timer->Phase(ClosedFillPhaseThin);
    const int64_t g = gapLevel;
    const int64_t traceLen = std::clamp<int64_t>(2 * g, 6, 24);
    const int64_t s0 = g < 4 ? 1 : g / 2;

    TWork<uint8_t> skel;
    if (!Thin(skel, lines, w, h, prog)) return false;
    if (timer != nullptr) timer->Phase(ClosedFillPhaseBridge);
    TWork<TEnd> ends;
    FindEnds(skel.data(), w, h, ends);
    {
        CTraceSet seen;
        TWork<TIdx> frontier, nextFrontier;
        for (size_t k = 0; k < ends.size(); ++k) {
            if ((k & 1023) == 1023 && prog != nullptr && !prog->At(0.5 * k / ends.size())) return false;
            TraceDirection(ends[k], skel.data(), depth, w, h, traceLen, seen, frontier, nextFrontier);
        }
    }
    // Directions are settled now, so the skeleton goes before the grid is allocated, which keeps
    // the memory peak down.
    Release(skel);

    int64_t widest = 1;
    for (const TEnd& e : ends) {
        if (e.valid) widest = std::max(widest, e.width);
    }
    CEndGrid grid;
    // The cell size covers the largest distance accepted below, 2 * g plus both widths, so a
    // possible partner lies at most one cell away.
    grid.Build(ends, w, h, 2 * g + 2 * widest);
    TWork<size_t> nearby;
    const double offsets[5] = {0.0, -0.175, 0.175, -0.35, 0.35};
    for (size_t k = 0; k < ends.size(); ++k) {
        if ((k & 1023) == 1023 && prog != nullptr && !prog->At(0.5 + 0.5 * k / ends.size())) return false;
        const TEnd& e = ends[k];
        if (!e.valid) continue;

        bool havePartner = false;
        int64_t partnerDist = 0;
        TTarget partner{0, 0};
        grid.Near(e, nearby);
        for (size_t j : nearby) {
            if (j == k) continue;
            const TEnd& o = ends[j];
            const int64_t dxi = o.x - e.x, dyi = o.y - e.y;
            const double dx = static_cast<double>(dxi), dy = static_cast<double>(dyi);
            const double d = std::sqrt(dx * dx + dy * dy);
            // Skeleton ends lie inside their strokes, so both widths are added to the gap allowed
            // between them.
            if (d < 1.0 || d > static_cast<double>(2 * g + e.width + o.width)) continue;
            // partnerDist is cut to whole pixels: after a partner at 7.8 a later one must be
            // nearer than 7, so near ties stay with the first found.
            if (havePartner && !(d < static_cast<double>(partnerDist))) continue;
            // Each end must point at the other within 60 degrees, since the cosine of 60 degrees
            // is 0.5.
            if (!(0.5 * d <= e.ux * dx + e.uy * dy) || !(0.5 * d <= -(o.ux * dx + o.uy * dy))) continue;
            const int64_t steps = std::lround(d);
            bool rejected = false, left = false;
            for (int64_t t = 1; t < steps && !rejected; ++t) {
                const int64_t px = e.x + std::lround(dx * static_cast<double>(t) / d);
                const int64_t py = e.y + std::lround(dy * static_cast<double>(t) / d);
                const uint8_t st = state[py * w + px];
                if (st == kOutside) {
                    rejected = true;
                } else if (st != kLine) {
                    left = true;
                } else if (left && steps - t > 2 * o.width) {
                    rejected = true;
                }
            }
            if (rejected) continue;
            havePartner = true;
            partnerDist = static_cast<int64_t>(d);
            partner = TTarget{o.x, o.y};
        }

        bool haveHit = false;
        int64_t hitStep = 0;
        TTarget hit{0, 0};
        const double theta = std::atan2(e.uy, e.ux);
        const int64_t rayLen = 2 * g + 2 * e.width;
        // Five rays, straight ahead and about 10 and 20 degrees to either side. The shortest hit
        // wins, and on a tie the earlier offset, so straight ahead is preferred.
        for (double off : offsets) {
            const double a = theta + off;
            const double c = std::cos(a), sn = std::sin(a);
            bool left = false;
            for (int64_t s = 1; s <= rayLen; ++s) {
                const int64_t px = e.x + std::lround(c * static_cast<double>(s));
                const int64_t py = e.y + std::lround(sn * static_cast<double>(s));
                if (px < 0 || py < 0 || px >= w || py >= h) break;
                const uint8_t st = state[py * w + px];
                if (st == kOutside) break;
                if (st == kLine || st == kBridge) {
                    // The ray starts on its own stroke, so line and bridge pixels are passed over
                    // until it has crossed something else.
                    if (!left) continue;
                    // The own half width is taken off before comparing with the gap limit. With g
                    // = 3 and width 2 the ray runs 10 steps, but a hit counts up to step 8.
                    if (s - e.width <= 2 * g && (!haveHit || s < hitStep)) {
                        haveHit = true;
                        hitStep = s;
                        hit = TTarget{px, py};
                    }
                    break;
                }
                left = true;
            }
        }

        // The brush is no thicker than the stroke and is capped by the gap level. With g = 5 and
        // width 4, s0 is 2, so half is 2 and the bridge is 5 pixels wide.
        const int64_t half = std::max<int64_t>(1, std::min(s0, e.width));
        // Both bridges are drawn after both searches, so an end's rays do not stop at its own
        // partner bridge.
        if (havePartner) DrawBridge(state, w, h, e, partner, half);
        if (haveHit) DrawBridge(state, w, h, e, hit, half);
    }
    return true;
}

} // namespace closedfill

// Runs the bridging without progress or timing. With no callback nothing can cancel, so the return
// value carries no news. A null map leaves state unchanged.
void ClosedFillBridgeEnds(uint8_t* state, const uint8_t* lines, const uint16_t* depth, int32_t width,
                          int32_t height, int32_t gapLevel)
{
    if (state == nullptr || lines == nullptr || depth == nullptr) return;
    BridgeEnds(state, lines, depth, width, height, gapLevel, nullptr, nullptr);
}

} // namespace vesk
