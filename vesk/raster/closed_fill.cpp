/*
 * Fills the areas that drawn lines close off, writing 255 or 0 per pixel into out. ClosedFill
 * checks the arguments and drives one CClosedFillRun, whose steps share a map holding one state
 * per pixel: narrow passages become gaps, areas touching the outside become leaks, and the
 * enclosed rest is filled, excluded or set aside as small. Gaps, bridges and finally the lines are
 * then given to their neighbours. A step relies on the states left by those before it, so the
 * order in Run matters. Working memory and phase times are booked in a per-thread record.
 */
#include "vesk/raster/closed_fill.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>

#include "vesk/raster/closed_fill_internal.h"

namespace vesk {

using namespace closedfill;

namespace {

// A steady clock, so that a change of the system time cannot distort a phase; the value has
// meaning only as a difference.
double SecondsNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Every map is written in full before it is read; these set the ones that start uniform.
template <class T> void Fill(TWork<T>& v, size_t n, T value)
{
    v.resize(n);
    std::fill(v.begin(), v.end(), value);
}

// States that count as the unfilled side when LineSplit divides a line. kBridge belongs here
// because a bridge that BridgeRest left alone stays empty.
constexpr bool Open(uint8_t s)
{
    return s == kGap || s == kOutside || s == kLeak || s == kExcluded || s == kBridge;
}

// kSmall is divided together with the lines, so a skipped small area can still receive fill from a
// filled neighbour through LineSplit.
constexpr bool Work(uint8_t s)
{
    return s == kLine || s == kSmall;
}

// Breadth-first walk through the 8-connected work pixels. The caller puts the start pixels in list
// with their steps set and leaves the others at 65535, meaning not reached; the list then grows
// while it is walked, which is why it is read by index.
template <class TList>
bool LineSteps(uint16_t* steps, TList& list, const uint8_t* s, int64_t w, int64_t h, CFillProgress* prog)
{
    const int64_t n = w * h;
    const CRowOf rowOf(w);
    for (size_t k = 0; k < list.size(); ++k) {
        const TIdx p = list[k];
        if (p < 0 || p >= n) continue;
        const int64_t y = rowOf(p);
        const int64_t x = p - y * w;
        // The count stops at 65534, so that a very distant pixel is not mistaken for an unreached
        // one and appended again.
        const uint16_t next = static_cast<uint16_t>(steps[p] >= 65534 ? 65534 : steps[p] + 1);
        auto visit = [&](TIdx q) {
            if (Work(s[q]) && steps[q] == 65535) {
                steps[q] = next;
                list.push_back(q);
            }
        };
        const bool l = x > 0, r = x<w - 1, u = y> 0, d = y < h - 1;
        if (l) visit(p - 1);
        if (r) visit(p + 1);
        if (u) visit(p - w);
        if (d) visit(p + w);
        if (u && l) visit(p - w - 1);
        if (u && r) visit(p - w + 1);
        if (d && l) visit(p + w - 1);
        if (d && r) visit(p + w + 1);
        if ((k & 0xffff) == 0xffff && prog != nullptr && !prog->At(0.5)) return false;
    }
    return true;
}

class CClosedFillRun
{
public:
    CClosedFillRun(const uint8_t* lines, const uint8_t* region, int64_t w, int64_t h,
                   const CClosedFillParams& params, uint8_t* out, TProgressCallback callback)
        : lines_(lines), region_(region), w_(w), h_(h), n_(w * h), rowOf_(w), p_(params), out_(out),
          prog_(callback)
    {
    }

    // false: out of memory (thrown) or cancelled; cleared says whether out was already touched.
    bool Run();

    CClosedFillResult counts;
    // Set once out has been zeroed. If the first allocation throws, it is still false and
    // ClosedFill leaves the caller's buffer as it was.
    bool cleared = false;
    CPhaseTimer timer;

private:
    template <class TOnRun> bool Flood(TIdx seed, uint8_t src, uint8_t dst, TOnRun onRun);
    bool HasNeighbour4(TIdx i, uint8_t state) const;
    bool HasNeighbour4(TIdx i, int64_t x, int64_t y, uint8_t state) const;
    bool Marked(TIdx l, TIdx r) const;
    bool Leak();
    bool Areas();
    bool GrowNextToResult();
    bool GapAreas();
    bool BridgeRest();
    bool LineSplit();
    void Fill255(TIdx i)
    {
        out_[i] = 255;
        ++counts.filledPixels;
    }
    // A negative smallSize turns the test off; without that check the cast would make it a huge
    // limit and drop every area. An area of exactly smallSize pixels counts as small.
    bool Small(uint64_t size) const
    {
        return p_.skipSmall && p_.smallSize >= 0 && size <= static_cast<uint64_t>(p_.smallSize);
    }

    const uint8_t* lines_;
    const uint8_t* region_;
    const int64_t w_, h_, n_;
    const CRowOf rowOf_;
    // Held by reference, so the parameters must outlive the run.
    const CClosedFillParams& p_;
    uint8_t* out_;
    CFillProgress prog_;

    TWork<uint8_t> state_;
    TWork<uint16_t> depth_;
    TWork<uint8_t> excl_;
    // Shared by the floods, each of which clears it first. An onRun callback must therefore not
    // start another flood.
    TWork<TIdx> stack_;
};

bool CClosedFillRun::HasNeighbour4(TIdx i, uint8_t st) const
{
    const int64_t y = rowOf_(i);
    return HasNeighbour4(i, i - y * w_, y, st);
}

bool CClosedFillRun::HasNeighbour4(TIdx i, int64_t x, int64_t y, uint8_t st) const
{
    const uint8_t* s = state_.data();
    return (x > 0 && s[i - 1] == st) || (x < w_ - 1 && s[i + 1] == st) || (y > 0 && s[i - w_] == st) ||
           (y < h_ - 1 && s[i + w_] == st);
}

// Whether a run touches the block around an exclude point. excl_ is allocated only when there are
// such points, hence the empty test.
bool CClosedFillRun::Marked(TIdx l, TIdx r) const
{
    if (excl_.empty()) return false;
    for (TIdx j = l; j <= r; ++j) {
        if (excl_[j] != 0) return true;
    }
    return false;
}

// Scanline flood through the 4-connected pixels of state src, which become dst; onRun(l, r) sees every run
// of the area once. An area is relabelled by a second flood from its seed through its new state rather
// than by keeping a list of its pixels: with 64-bit indices such a list would cost 8 bytes a pixel.
template <class TOnRun> bool CClosedFillRun::Flood(TIdx seed, uint8_t src, uint8_t dst, TOnRun onRun)
{
    uint8_t* s = state_.data();
    stack_.clear();
    stack_.push_back(seed);
    // Pushes one pixel per stretch of src within a ... b. A stretch may reach beyond these ends,
    // as the popped pixel is extended both ways along its row.
    auto pushStretches = [&](TIdx a, TIdx b) {
        bool in = false;
        for (TIdx j = a; j <= b; ++j) {
            if (s[j] == src) {
                if (!in) stack_.push_back(j);
                in = true;
            } else {
                in = false;
            }
        }
    };
    uint32_t runs = 0;
    while (!stack_.empty()) {
        const TIdx i = stack_.back();
        stack_.pop_back();
        // The same stretch can be pushed from the row above and from the row below; the second
        // entry finds dst here and is dropped.
        if (s[i] != src) continue;
        const int64_t y = rowOf_(i);
        const TIdx rowStart = y * w_;
        const TIdx rowLast = rowStart + w_ - 1;
        TIdx l = i;
        while (l > rowStart && s[l - 1] == src)
            --l;
        TIdx r = i;
        while (r < rowLast && s[r + 1] == src)
            ++r;
        // Relabelling is also the visited mark, so dst must differ from src or the flood would not
        // end. It comes before onRun, which thus sees the run in its new state.
        std::memset(s + l, dst, static_cast<size_t>(r - l + 1));
        onRun(l, r, y);
        if (y > 0) pushStretches(l - w_, r - w_);
        if (y < h_ - 1) pushStretches(l + w_, r + w_);
        if ((++runs & 0xffff) == 0 && !prog_.Tick()) return false;
    }
    return true;
}

// Turns free areas that touch kOutside into kLeak, so that Areas meets none of them. The image
// border is not outside: HasNeighbour4 ignores neighbours beyond it, and an area closed off by the
// border can still be filled.
bool CClosedFillRun::Leak()
{
    uint8_t* s = state_.data();
    auto nothing = [](TIdx, TIdx, int64_t) {};
    for (int64_t y = 0; y < h_; ++y) {
        if (!prog_.Rows(y, h_)) return false;
        for (int64_t x = 0; x < w_; ++x) {
            const TIdx i = y * w_ + x;
            if (s[i] != kFree) continue;
            if (HasNeighbour4(i, x, y, kOutside) && !Flood(i, kFree, kLeak, nothing)) return false;
        }
    }
    return true;
}

// Takes each remaining free area as enclosed and writes it to out during the first flood, while
// its size and marks are still being gathered. An excluded or small area is undone by a second
// flood from the same seed, so the usual case costs one pass.
bool CClosedFillRun::Areas()
{
    uint8_t* s = state_.data();
    auto unfill = [this](TIdx l, TIdx r, int64_t) {
        std::memset(out_ + l, 0, static_cast<size_t>(r - l + 1));
    };
    for (TIdx i = 0; i < n_; ++i) {
        if (s[i] != kFree) continue;
        if (!prog_.Pixels(i, n_)) return false;
        uint64_t size = 0;
        bool marked = false;
        auto fill = [&](TIdx l, TIdx r, int64_t) {
            size += static_cast<uint64_t>(r - l + 1);
            std::memset(out_ + l, 255, static_cast<size_t>(r - l + 1));
            marked = marked || Marked(l, r);
        };
        if (!Flood(i, kFree, kFilled, fill)) return false;
        // Tested before the size, so a small area with an exclude point ends as kExcluded and
        // stays out of LineSplit's work.
        if (marked) {
            if (!Flood(i, kFilled, kExcluded, unfill)) return false;
            ++counts.excludedAreas;
        } else if (Small(size)) {
            if (!Flood(i, kFilled, kSmall, unfill)) return false;
        } else {
            counts.filledPixels += size;
            ++counts.filledAreas;
        }
    }
    return true;
}

// Spreads the verdicts of Areas into the adjoining gap and bridge pixels, in two parts of one
// queue: excluded pixels first, then those touching a filled area. Gap pixels connected to neither
// keep their state for GapAreas.
bool CClosedFillRun::GrowNextToResult()
{
    uint8_t* s = state_.data();
    const uint8_t* ex = excl_.empty() ? nullptr : excl_.data();
    TWork<TIdx> list;
    if (ex != nullptr) {
        for (TIdx i = 0; i < n_; ++i) {
            if ((s[i] == kGap || s[i] == kBridge) && ex[i] != 0) list.push_back(i);
        }
        // Counts one for the whole group of marked gap and bridge pixels, however many places they
        // lie in.
        if (!list.empty()) ++counts.excludedAreas;
    }
    const size_t firstFilled = list.size();
    for (int64_t y = 0; y < h_; ++y) {
        for (int64_t x = 0; x < w_; ++x) {
            const TIdx i = y * w_ + x;
            if ((s[i] == kGap || s[i] == kBridge) && (ex == nullptr || ex[i] == 0) &&
                HasNeighbour4(i, x, y, kFilled)) {
                list.push_back(i);
            }
        }
    }
    // The states change only after both scans. Changing them during the scan would let a pixel
    // just filled turn its right and lower neighbours into start pixels, and the fill would run
    // ahead of the excluded side.
    for (size_t k = 0; k < list.size(); ++k) {
        if (k < firstFilled) {
            s[list[k]] = kExcluded;
        } else {
            s[list[k]] = kFilled;
            Fill255(list[k]);
        }
    }
    if (!prog_.At(0.5)) return false;
    // Breadth first, so that the excluded pixels at the head of the list claim contested pixels first.
    for (size_t k = 0; k < list.size(); ++k) {
        const TIdx p = list[k];
        const uint8_t st = s[p];
        const int64_t y = rowOf_(p);
        const int64_t x = p - y * w_;
        auto take = [&](TIdx q) {
            if (s[q] == kGap || s[q] == kBridge) {
                s[q] = st;
                if (st == kFilled) Fill255(q);
                list.push_back(q);
            }
        };
        if (x > 0) take(p - 1);
        if (x < w_ - 1) take(p + 1);
        if (y > 0) take(p - w_);
        if (y < h_ - 1) take(p + w_);
        if ((k & 0xffff) == 0xffff && !prog_.Tick()) return false;
    }
    return true;
}

// Judges gap areas that no filled area reached, such as a shape so narrow that it is gap
// throughout. The first flood parks the area in kPending and gathers size and contacts; the second
// gives the final state once the verdict is known.
bool CClosedFillRun::GapAreas()
{
    uint8_t* s = state_.data();
    for (TIdx i = 0; i < n_; ++i) {
        if (s[i] != kGap) continue;
        if (!prog_.Pixels(i, n_)) return false;
        uint64_t size = 0;
        bool marked = false, open = false;
        auto bad = [s](TIdx q) { return s[q] == kOutside || s[q] == kLeak || s[q] == kExcluded; };
        auto examine = [&](TIdx l, TIdx r, int64_t y) {
            size += static_cast<uint64_t>(r - l + 1);
            marked = marked || Marked(l, r);
            if (open) return;
            // Beyond the border counts as line; the states looked for do not change during the flood.
            const TIdx rowStart = y * w_;
            if ((l > rowStart && bad(l - 1)) || (r < rowStart + w_ - 1 && bad(r + 1))) open = true;
            for (TIdx j = l; j <= r && !open; ++j) {
                if ((y > 0 && bad(j - w_)) || (y < h_ - 1 && bad(j + w_))) open = true;
            }
        };
        if (!Flood(i, kGap, kPending, examine)) return false;
        uint8_t target = kFilled;
        if (open) {
            // Contact with the outside, a leak or an excluded area rules the area out, but does
            // not add to excludedAreas. out needs no write, as it is still 0 here.
            target = kExcluded;
        } else if (marked) {
            target = kExcluded;
            ++counts.excludedAreas;
        } else if (Small(size)) {
            target = kSmall;
        } else {
            counts.filledPixels += size;
            ++counts.filledAreas;
        }
        auto write = [this, target](TIdx l, TIdx r, int64_t) {
            if (target == kFilled) std::memset(out_ + l, 255, static_cast<size_t>(r - l + 1));
        };
        if (!Flood(i, kPending, target, write)) return false;
    }
    return true;
}

// Fills bridges that touch areas filled by GapAreas, which GrowNextToResult could not know yet.
// They add to filledPixels but not to filledAreas, being part of an area already counted.
bool CClosedFillRun::BridgeRest()
{
    uint8_t* s = state_.data();
    auto fill = [this](TIdx l, TIdx r, int64_t) {
        std::memset(out_ + l, 255, static_cast<size_t>(r - l + 1));
        counts.filledPixels += static_cast<uint64_t>(r - l + 1);
    };
    for (TIdx i = 0; i < n_; ++i) {
        if (s[i] != kBridge || !HasNeighbour4(i, kFilled)) continue;
        if (!prog_.Pixels(i, n_)) return false;
        if (!Flood(i, kBridge, kFilled, fill)) return false;
    }
    return true;
}

// Divides line and small-area pixels between the filled and the open side by counting steps from
// both. Start pixels are those with a filled or an open 8-neighbour, and one pixel can start both
// walks.
bool CClosedFillRun::LineSplit()
{
    const uint8_t* s = state_.data();
    TWork<uint16_t> filledSide, openSide;
    Fill<uint16_t>(filledSide, static_cast<size_t>(n_), 65535);
    Fill<uint16_t>(openSide, static_cast<size_t>(n_), 65535);
    // Both sides' first steps in one pass; the open side's list is gathered from its map afterwards, in the
    // same raster order, so that only one list is held at a time.
    static constexpr std::array<uint8_t, 256> kSide = [] {
        // Bit 0 marks the filled side, bit 1 the open side, so that the eight neighbours can be
        // combined with a plain OR.
        std::array<uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[v] = (v == kFilled ? 1 : 0) | (Open(uint8_t(v)) ? 2 : 0);
        return t;
    }();
    // A walk appends every work pixel at most once, so the list never needs to grow past their count.
    size_t work = 0;
    for (TIdx i = 0; i < n_; ++i)
        work += Work(s[i]);
    TWork<TIdx> list;
    list.reserve(work);
    for (int64_t y = 0; y < h_; ++y) {
        if (!prog_.Rows(y, 3 * h_)) return false;
        const bool inner = y > 0 && y < h_ - 1;
        for (int64_t x = 0; x < w_; ++x) {
            const TIdx i = y * w_ + x;
            if (!Work(s[i])) continue;
            uint32_t near = 0;
            // Away from the border the eight neighbours are read without bounds checks; the other
            // branch checks each of them.
            if (inner && x > 0 && x < w_ - 1) {
                const uint8_t* u = s + i - w_;
                const uint8_t* d = s + i + w_;
                near = kSide[u[-1]] | kSide[u[0]] | kSide[u[1]] | kSide[s[i - 1]] | kSide[s[i + 1]] |
                       kSide[d[-1]] | kSide[d[0]] | kSide[d[1]];
            } else {
                for (int64_t dy = -1; dy <= 1; ++dy) {
                    if (y + dy < 0 || y + dy >= h_) continue;
                    for (int64_t dx = -1; dx <= 1; ++dx) {
                        if ((dx == 0 && dy == 0) || x + dx < 0 || x + dx >= w_) continue;
                        near |= kSide[s[i + dy * w_ + dx]];
                    }
                }
            }
            if (near & 1) {
                filledSide[i] = 1;
                list.push_back(i);
            }
            if (near & 2) openSide[i] = 1;
        }
    }
    if (!LineSteps(filledSide.data(), list, s, w_, h_, &prog_)) return false;
    list.clear();
    // A value of 1 means a start pixel only as long as the open walk has not run, so this scan has
    // to come before it.
    for (TIdx i = 0; i < n_; ++i) {
        if (openSide[i] == 1) list.push_back(i);
    }
    if (!prog_.At(0.6) || !LineSteps(openSide.data(), list, s, w_, h_, &prog_)) return false;
    Release(list);
    if (!prog_.At(0.9)) return false;

    int64_t reach = 6;
    if (p_.lineMode == 2) {
        uint64_t hist[256] = {};
        uint64_t total = 0;
        for (TIdx i = 0; i < n_; ++i) {
            // Small-area pixels are left out: they are not lines, their depth is 0 and they would
            // pull the estimate down. Line pixels the filled side cannot reach do not count
            // either.
            if (s[i] == kLine && filledSide[i] != 65535) {
                ++hist[std::min<uint32_t>(depth_[i] / 3u, 255u)];
                ++total;
            }
        }
        // 95 percent of total, split so that total * 95 is not formed. For 250 pixels: 2 * 95 + 50
        // * 95 / 100 = 190 + 47 = 237.
        const uint64_t target = total / 100 * 95 + total % 100 * 95 / 100;
        uint64_t run = 0;
        for (int b = 0; b < 256; ++b) {
            run += hist[b];
            if (run >= target) {
                reach = 4 * std::max(b, 1) + 2;
                break;
            }
        }
    }
    for (TIdx i = 0; i < n_; ++i) {
        if (!Work(s[i]) || filledSide[i] == 65535) continue;
        const int64_t f = filledSide[i];
        const int64_t o = openSide[i];
        if (o >= f || (p_.lineMode == 2 && f <= reach)) Fill255(i);
    }
    return true;
}

bool CClosedFillRun::Run()
{
    const size_t n = static_cast<size_t>(n_);
    timer.Phase(ClosedFillPhaseSetup);
    // Allocated before out is cleared, so that running out of memory here costs the caller
    // nothing.
    state_.resize(n);
    std::memset(out_, 0, n);
    cleared = true;
    if (!prog_.Band(0, 5)) return false;
    uint8_t* s = state_.data();
    // The region wins over the lines: a line pixel outside it becomes kOutside and is not divided
    // later.
    for (size_t i = 0; i < n; ++i)
        s[i] = region_[i] == 0 ? kOutside : (lines_[i] != 0 ? kLine : kFree);

    const bool bridge = p_.gapLevel > 0 && p_.connectEnds;
    if (p_.lineMode == 2 || bridge) {
        if (!prog_.Band(5, 12)) return false;
        depth_.resize(n);
        // Distance of a line pixel to the nearest pixel without a line, read by BridgeEnds and by
        // the thickness estimate of line mode 2.
        for (size_t i = 0; i < n; ++i)
            depth_[i] = lines_[i] != 0 ? 65535 : 0;
        if (!Chamfer(depth_.data(), w_, h_, &prog_)) return false;
    }

    if (p_.gapLevel > 0) {
        timer.Phase(ClosedFillPhaseGap);
        // Distances count 3 per straight step, so this is gapLevel pixels, at most 12. The cap
        // applies here alone; BridgeEnds gets the level as given.
        const uint16_t reachR = static_cast<uint16_t>(3 * std::min(p_.gapLevel, 12));
        {
            // One map serves as A (distance to the lines) and then as B (distance to what is not near
            // them); a pixel is near exactly when B is not 0, so no near mask is kept.
            TWork<uint16_t> dist;
            dist.resize(n);
            uint16_t* d = dist.data();
            for (size_t i = 0; i < n; ++i)
                d[i] = lines_[i] != 0 ? 0 : 65535;
            if (!prog_.Band(12, 20) || !Chamfer(d, w_, h_, &prog_)) return false;
            // Together the two maps close narrow passages. At level 2 the reach is 6: a long
            // passage 4 wide has distances 3, 6, 6, 3, so it is near throughout and becomes kGap.
            // At 5 wide the middle has 9, the pixels beside it then measure 3 and 6, and the
            // passage stays free.
            for (size_t i = 0; i < n; ++i)
                d[i] = d[i] <= reachR ? 65535 : 0;
            if (!prog_.Band(20, 28) || !Chamfer(d, w_, h_, &prog_)) return false;
            for (size_t i = 0; i < n; ++i) {
                if (s[i] == kFree && d[i] > reachR) s[i] = kGap;
            }
        }
        if (bridge) {
            if (!prog_.Band(28, 55)) return false;
            if (!BridgeEnds(s, lines_, depth_.data(), w_, h_, p_.gapLevel, &prog_, &timer)) return false;
        }
    }
    // Line mode 2 still reads the depths in LineSplit; otherwise two bytes a pixel are given back
    // before the later steps allocate.
    if (p_.lineMode != 2) Release(depth_);

    timer.Phase(ClosedFillPhaseLeak);
    stack_.reserve(4096);
    if (!prog_.Band(55, 65) || !Leak()) return false;

    timer.Phase(ClosedFillPhaseAreas);
    if (!p_.excludes.empty()) {
        Fill<uint8_t>(excl_, n, 0);
        for (const NPOS& e : p_.excludes) {
            // Marks a block of 5 by 5 around the point, clipped to the image: (1, 0) marks x = 0
            // ... 3 and y = 0 ... 2. The 64-bit sums keep the offsets from overflowing near the
            // int limits.
            for (int64_t y = std::max<int64_t>(int64_t(e.y) - 2, 0);
                 y <= std::min<int64_t>(int64_t(e.y) + 2, h_ - 1); ++y) {
                for (int64_t x = std::max<int64_t>(int64_t(e.x) - 2, 0);
                     x <= std::min<int64_t>(int64_t(e.x) + 2, w_ - 1); ++x) {
                    excl_[static_cast<size_t>(y * w_ + x)] = 1;
                }
            }
        }
    }
    if (!prog_.Band(65, 78) || !Areas()) return false;
    if (!prog_.Band(78, 84) || !GrowNextToResult()) return false;
    if (!prog_.Band(84, 88) || !GapAreas()) return false;
    // GapAreas was the last reader of the marks, so they go before LineSplit allocates its two
    // step maps.
    Release(excl_);
    if (!prog_.Band(88, 90) || !BridgeRest()) return false;
    Release(stack_);

    if (p_.lineMode != 0) {
        timer.Phase(ClosedFillPhaseLines);
        if (!prog_.Band(90, 100) || !LineSplit()) return false;
    }
    timer.Phase(ClosedFillPhaseCount);
    return prog_.Band(100, 100);
}

} // namespace

namespace closedfill {

// One record per thread, so fills on different threads do not disturb each other's figures. Memory
// must be released on the thread that took it, or both counts go wrong.
thread_local CClosedFillStats g_stats;

void* WorkAllocate(size_t bytes)
{
    CClosedFillStats& s = g_stats;
    // Compared before adding, so that after cannot overflow. A negative bytesLimit means no limit,
    // and the books change only when the allocation has succeeded.
    if (bytes > static_cast<size_t>(INT64_MAX - s.bytesInUse)) throw std::bad_alloc();
    const int64_t after = s.bytesInUse + static_cast<int64_t>(bytes);
    if (s.bytesLimit >= 0 && after > s.bytesLimit) throw std::bad_alloc();
    void* p = ::operator new(bytes, std::nothrow);
    if (p == nullptr) throw std::bad_alloc();
    s.bytesInUse = after;
    s.bytesPeak = std::max(s.bytesPeak, after);
    return p;
}

// Kept out of line: inlined, the release lets g++ 12 see the vector's size arithmetic after the delete
// and warn about a use after free that does not happen.
[[gnu::noinline]] void WorkRelease(void* p, size_t bytes)
{
    ::operator delete(p);
    // bytes must be the size given to WorkAllocate, as nothing else records it.
    g_stats.bytesInUse -= static_cast<int64_t>(bytes);
}

// Books the time since the last call on the phase now ending and opens the next from the same
// instant, so no time falls between them. ClosedFillPhaseCount closes the last phase without
// opening a counted one.
void CPhaseTimer::Phase(int32_t phase)
{
    const double now = SecondsNow();
    if (phase_ >= 0 && phase_ < ClosedFillPhaseCount) g_stats.phaseSeconds[phase_] += now - start_;
    phase_ = phase;
    start_ = now;
}

// Closes the open phase, so a cancelled run or one that threw still has its time booked.
CPhaseTimer::~CPhaseTimer()
{
    Phase(ClosedFillPhaseCount);
}

// f is the share of the current band: with lo_ = 55 and hi_ = 65, 0.5 reports 60. Once the
// callback has cancelled it is not called again, and later calls keep returning false.
bool CFillProgress::At(double f)
{
    if (callback_ == nullptr) return true;
    if (cancelled_) return false;
    last_ = f;
    if (!CallbackPercent(callback_, lo_ + (hi_ - lo_) * f)) cancelled_ = true;
    return !cancelled_;
}

// Distance to the nearest 0 in two passes, downwards and then upwards, at 3 per straight and 4 per
// diagonal step. Sums are formed in 32 bits and capped by the pixel's own value, so 65535 + 3 does
// not wrap and a map without a 0 keeps its 65535.
bool Chamfer(uint16_t* m, int64_t w, int64_t h, CFillProgress* prog)
{
    if (w <= 0 || h <= 0) return true;
    // One loop per row: the terms of the row above (below) are final and independent of each other, so
    // they overlap with the chain through the left (right) neighbour, which carries in a register.
    uint32_t prev = m[0];
    for (int64_t x = 1; x < w; ++x) {
        prev = std::min<uint32_t>(m[x], prev + 3u);
        m[x] = static_cast<uint16_t>(prev);
    }
    for (int64_t y = 1; y < h; ++y) {
        if ((y & 63) == 0 && prog != nullptr && !prog->At(0.5 * static_cast<double>(y) / h)) return false;
        uint16_t* __restrict row = m + y * w;
        const uint16_t* __restrict up = row - w;
        prev = std::min<uint32_t>(row[0], up[0] + 3u);
        if (w > 1) prev = std::min<uint32_t>(prev, up[1] + 4u);
        row[0] = static_cast<uint16_t>(prev);
        for (int64_t x = 1; x < w - 1; ++x) {
            uint32_t t = std::min<uint32_t>(row[x], up[x] + 3u);
            t = std::min<uint32_t>(t, std::min<uint32_t>(up[x - 1], up[x + 1]) + 4u);
            prev = std::min<uint32_t>(t, prev + 3u);
            row[x] = static_cast<uint16_t>(prev);
        }
        // The last column stands apart because up[x + 1] would belong to the next row; a map one
        // pixel wide has no such column beyond the first.
        if (w > 1) {
            const int64_t x = w - 1;
            uint32_t t = std::min<uint32_t>(row[x], up[x] + 3u);
            t = std::min<uint32_t>(t, up[x - 1] + 4u);
            row[x] = static_cast<uint16_t>(std::min<uint32_t>(t, prev + 3u));
        }
    }
    uint16_t* last = m + (h - 1) * w;
    uint32_t next = last[w - 1];
    for (int64_t x = w - 2; x >= 0; --x) {
        next = std::min<uint32_t>(last[x], next + 3u);
        last[x] = static_cast<uint16_t>(next);
    }
    for (int64_t y = h - 2; y >= 0; --y) {
        if ((y & 63) == 0 && prog != nullptr && !prog->At(1.0 - 0.5 * static_cast<double>(y) / h))
            return false;
        uint16_t* __restrict row = m + y * w;
        const uint16_t* __restrict down = row + w;
        next = std::min<uint32_t>(row[w - 1], down[w - 1] + 3u);
        if (w > 1) next = std::min<uint32_t>(next, down[w - 2] + 4u);
        row[w - 1] = static_cast<uint16_t>(next);
        for (int64_t x = w - 2; x >= 1; --x) {
            uint32_t t = std::min<uint32_t>(row[x], down[x] + 3u);
            t = std::min<uint32_t>(t, std::min<uint32_t>(down[x - 1], down[x + 1]) + 4u);
            next = std::min<uint32_t>(t, next + 3u);
            row[x] = static_cast<uint16_t>(next);
        }
        if (w > 1) {
            uint32_t t = std::min<uint32_t>(row[0], down[0] + 3u);
            t = std::min<uint32_t>(t, down[1] + 4u);
            row[0] = static_cast<uint16_t>(std::min<uint32_t>(t, next + 3u));
        }
    }
    return true;
}

} // namespace closedfill

bool ClosedFill(const uint8_t* lines, const uint8_t* region, int32_t width, int32_t height,
                const CClosedFillParams& params, uint8_t* out, CClosedFillResult* result,
                TProgressCallback callback)
{
    if (width <= 0 || height <= 0 || lines == nullptr || region == nullptr || out == nullptr) return false;
    // The times describe this call alone, while the memory figures run on until
    // ClosedFillStatsReset.
    for (double& t : g_stats.phaseSeconds)
        t = 0;
    CClosedFillRun run(lines, region, width, height, params, out, callback);
    bool ok = false;
    try {
        ok = run.Run();
    } catch (const std::bad_alloc&) {
        ok = false;
    } catch (const std::length_error&) {
        ok = false;
    }
    if (!ok) {
        // A failed or cancelled run must not leave a partial fill behind, so whatever was written
        // is cleared again.
        if (run.cleared) std::memset(out, 0, static_cast<size_t>(int64_t(width) * height));
        return false;
    }
    if (result != nullptr) *result = run.counts;
    return true;
}

void BucketPushSeed(std::vector<NPOS>& seeds, int32_t x, int32_t y)
{
    seeds.push_back(NPOS{x, y});
}

void BucketPushSeedLeak(std::vector<NPOS>& seeds, int32_t x, int32_t y, std::vector<bool>& leaks, bool leak)
{
    seeds.push_back(NPOS{x, y});
    // The two lists run in parallel. If the second push throws, the first is taken back so that
    // their lengths still match.
    try {
        leaks.push_back(leak);
    } catch (...) {
        seeds.pop_back();
        throw;
    }
}

void ClosedFillChamfer(uint16_t* map, int32_t width, int32_t height)
{
    if (map == nullptr) return;
    Chamfer(map, width, height, nullptr);
}

void ClosedFillLineSteps(uint16_t* steps, std::vector<int64_t>& list, const uint8_t* state, int32_t width,
                         int32_t height)
{
    // The list is extended in place with the pixels reached; entries outside the image stay in it
    // but are not walked.
    if (steps == nullptr || state == nullptr || width <= 0 || height <= 0) return;
    LineSteps(steps, list, state, width, height, nullptr);
}

void ClosedFillStatsReset(int64_t bytesLimit)
{
    // The peak restarts from what is still held, not from 0. The limit stays in force on this
    // thread until the next reset.
    g_stats.bytesPeak = g_stats.bytesInUse;
    g_stats.bytesLimit = bytesLimit;
    for (double& t : g_stats.phaseSeconds)
        t = 0;
}

const CClosedFillStats& ClosedFillStatsGet()
{
    return g_stats;
}

} // namespace vesk
