/*
 * Builds material images into ladders of reduced colour and density copies, keeps them in numbered
 * slots, and checks and parses SVG text into tip outlines. Setting a slot creates a new material,
 * which copies the source, sizes both ladders, fills the colour levels, then derives the density
 * from the full image and fills its levels. Lookups by slot fall back to slot 0, so that slot must
 * stay occupied, and they can report a material's size relative to the largest one held. Outlines
 * take a separate path: the text must pass a strict check before the Bezier reader sees it, and
 * only a fitted result is marked enabled.
 */
#include "engine/unified/material.h"

#include "vesk/blend/blend_formula.h"
#include "vesk/color/color_convert.h"
#include "vesk/runtime/future.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {

// One counter serves all materials, so two Set calls, even on different threads, never get the
// same id. It starts at 0 and is raised before use, so 0 means that Set was never called.
std::atomic<int64_t> CStrokeMaterial::g_materialEditID{0};
CStrokeMaterialMulti gUnifiedMaterial;

namespace {

// The 1 x 1 rule of the ladders: below a single pixel a level keeps that pixel at a quarter of its alpha
// (a quarter of its density).
void QuarterOf(const CImage32& from, CImage32& to)
{
    CImageLockPixelGuard<const CImage32> lockFrom(&from);
    CImageLockPixelGuard<CImage32> lockTo(&to);
    TBpp32 p = from.PixelGetNC(0, 0);
    // Only alpha shrinks and the colour bytes stay. Repeated down the ladder, 255 becomes 63, 15,
    // 3 and then 0.
    p.a = uint8_t(p.a >> 2);
    to.PixelSetNC(0, 0, p);
}

void QuarterOf(const CImage8& from, CImage8& to)
{
    CImageLockPixelGuard<const CImage8> lockFrom(&from);
    CImageLockPixelGuard<CImage8> lockTo(&to);
    to.PixelSetNC(0, 0, TBpp8(from.PixelGet(0, 0) >> 2));
}

template <class I> bool IsSinglePixel(const I& image)
{
    return image.Width() == 1 && image.Height() == 1;
}

} // namespace

// Rounds up, so a side of 100 at k = 3 gives (100 + 7) / 8 = 13, and at k = 7 gives 227 / 128 = 1.
// A side of 0 also gives 1 for k above 0, so a level is never empty.
int CStrokeMaterial::LevelSide(int side, int k)
{
    if (k <= 0) return side;
    // ceil(side / 2^k) without floating point; k beyond the width of an int leaves one pixel.
    const int64_t d = k >= 31 ? (int64_t(1) << 31) : (int64_t(1) << k);
    const int64_t s = (int64_t(side) + d - 1) / d;
    return s < 2 ? 1 : int(s);
}

CStrokeMaterial::CStrokeMaterial()
{
    MakeEmpty();
}

// Leaves valid 1 x 1 images everywhere, so the level getters and the size comparison in Scale work
// on an empty material without a special case.
void CStrokeMaterial::MakeEmpty()
{
    hasAlpha = false;
    image.Resize(1, 1);
    image.Fill(TBpp32());
    density.Resize(1, 1);
    density.Fill(TBpp8(0));
    for (int k = 0; k < LevelNum; ++k) {
        imageLevels[k].Resize(1, 1);
        imageLevels[k].Fill(TBpp32());
        densityLevels[k].Resize(1, 1);
        densityLevels[k].Fill(TBpp8(0));
    }
}

const CImage32* CStrokeMaterial::ImageLevel(int k) const
{
    if (k == 0) return &image;
    return k >= 1 && k <= LevelNum ? &imageLevels[k - 1] : nullptr;
}

const CImage8* CStrokeMaterial::DensityLevel(int k) const
{
    if (k == 0) return &density;
    return k >= 1 && k <= LevelNum ? &densityLevels[k - 1] : nullptr;
}

bool CStrokeMaterial::Set(const CImage32& src, const std::wstring& file, int layer)
{
    // Taken before anything can fail, so a failed Set also changes the id and a cache keyed on it
    // drops the former pixels.
    editId = ++g_materialEditID;
    fileName = file;
    layerIndex = layer;
    hasAlpha = false;

    const int w = src.Width(), h = src.Height();
    bool ok = image.Copy(src) && image.Width() == w && image.Height() == h;
    ok = ok && density.Resize(w, h);
    // Both ladders get their sizes before any pixel is computed. A refusal is therefore handled in
    // one place, and the size tests below can be made before the levels are filled.
    for (int k = 0; ok && k < LevelNum; ++k) {
        const int lw = LevelSide(w, k + 1), lh = LevelSide(h, k + 1);
        ok = imageLevels[k].Resize(lw, lh) && densityLevels[k].Resize(lw, lh);
    }
    if (!ok) {
        MakeEmpty();
        return false;
    }

    // A level whose predecessor is a single pixel comes from that pixel; the others are resampled from
    // the full image, so they do not depend on each other and may be built at the same time.
    for (CImage32& level : imageLevels)
        level.Fill(TBpp32());
    const auto resample = [this](int k) {
        CImage32& level = imageLevels[k];
        Resample(&level, &image, 0, 0, level.Width(), level.Height(), StretchAverage);
    };
    // Looks at sizes only. For a 5 x 3 image the levels are 3 x 2, 2 x 1, 1 x 1, 1 x 1 and so on:
    // the first three are resampled, and the fourth is the first to be quartered.
    const auto fromSingle = [this](int k) { return IsSinglePixel(k == 0 ? image : imageLevels[k - 1]); };
    if (NUIThread()) {
        std::vector<Future<FUnit>> tasks;
        for (int k = 0; k < LevelNum; ++k)
            if (!fromSingle(k)) tasks.push_back(NAsync([resample, k] { resample(k); }, NExecutor_CPUPool));
        // The tasks hold this and write into its levels, so all of them must end before Set goes
        // on. The quartered levels also need the last resampled one finished.
        for (Future<FUnit>& f : tasks)
            FutureBlocker::Wait(f);
        // Ascending order matters here, because a quartered level reads the one just before it.
        for (int k = 0; k < LevelNum; ++k)
            if (fromSingle(k)) QuarterOf(k == 0 ? image : imageLevels[k - 1], imageLevels[k]);
    } else {
        for (int k = 0; k < LevelNum; ++k) {
            if (fromSingle(k))
                QuarterOf(k == 0 ? image : imageLevels[k - 1], imageLevels[k]);
            else
                resample(k);
        }
    }

    const TBpp32 white(255, 255, 255, 255);
    {
        CImageLockPixelGuard<const CImage32> lockImage(&image);
        CImageLockPixelGuard<CImage8> lockDensity(&density);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TBpp32 p = image.PixelGetNC(x, y);
                if (p.a < 255) hasAlpha = true;
                TBpp32 q = white;
                // Blends the pixel over white, so a fully transparent pixel counts as white
                // whatever its colour bytes hold.
                PixelSet(&q, &p, 255);
                density.PixelSetNC(x, y, TBpp8(255 - ARGB2Y(q)));
            }
    }

    for (int k = 0; k < LevelNum; ++k) {
        CImage8& level = densityLevels[k];
        const CImage8& before = k == 0 ? density : densityLevels[k - 1];
        // Same rule as for the colour levels, but applied to density values: a single pixel of 200
        // continues as 50, 12, 3, 0. The larger levels are averaged from the full density, not
        // from the reduced colour images.
        if (IsSinglePixel(before)) {
            QuarterOf(before, level);
        } else {
            level.Fill(TBpp8(0));
            Stretch(&level, &density, 0, 0, level.Width(), level.Height(), StretchAverage);
        }
    }
    return true;
}

CStrokeMaterialMulti::CStrokeMaterialMulti()
{
    slots[0] = std::make_unique<CStrokeMaterial>();
}

CStrokeMaterialMulti::~CStrokeMaterialMulti() = default;

bool CStrokeMaterialMulti::Set(const CImage32& src, const std::wstring& file, int slot, int layer)
{
    if (slot < 0 || slot >= SlotNum) return false;
    // The old material is freed before the new one is built. Pointers obtained earlier for this
    // slot end here, and src must not be that material's own image.
    slots[slot].reset();
    auto m = std::make_unique<CStrokeMaterial>();
    const bool ok = m->Set(src, file, layer);
    // A material whose Set failed has already emptied itself, so slot 0 can take it and stays
    // non-null, as SM relies on.
    if (ok || slot == 0) slots[slot] = std::move(m);
    return ok;
}

void CStrokeMaterialMulti::Clear()
{
    // Starts at 1: slot 0 keeps its material, whose size still counts in Scale.
    for (int k = 1; k < SlotNum; ++k)
        slots[k].reset();
}

int CStrokeMaterialMulti::Num() const
{
    int n = 0;
    for (const auto& s : slots)
        n += s ? 1 : 0;
    return n;
}

const CStrokeMaterial* CStrokeMaterialMulti::Slot(int i) const
{
    return i >= 0 && i < SlotNum ? slots[i].get() : nullptr;
}

const CStrokeMaterial* CStrokeMaterialMulti::SM(int i) const
{
    if (i >= 1 && i < SlotNum && slots[i]) return slots[i].get();
    return slots[0].get();
}

// With occupied slots of 1 x 1, 200 x 100 and 50 x 80, the last one gets 80 / 200 = 0.4. m must
// not be null; for a material held in a slot the result is at most 1. Setting or clearing another
// slot can change it.
double CStrokeMaterialMulti::Scale(const CStrokeMaterial* m) const
{
    int largest = 1;
    for (const auto& s : slots)
        if (s) largest = std::max(largest, std::max(s->Width(), s->Height()));
    return double(std::max(m->Width(), m->Height())) / largest;
}

const CStrokeMaterial* CStrokeMaterialMulti::SafeSM(int i, double* z) const
{
    const CStrokeMaterial* m = SM(i);
    if (z) *z = m ? Scale(m) : 1.0;
    return m;
}

const CStrokeMaterial* CStrokeMaterialMulti::SM_Old(int i, double* z) const
{
    const int n = Num();
    // With 3 occupied slots, i = 7 gives slot 1. A negative i leaves a remainder of 0 or below,
    // which SM answers with slot 0.
    return SafeSM(n > 0 ? i % n : 0, z);
}

const CStrokeMaterial* CStrokeMaterialMulti::SM_Unified(int i, double* z, int n) const
{
    return SafeSM(n > 0 ? i % n : 0, z);
}

double CStrokeMaterialMulti::GetZ(int i) const
{
    // Uses Slot and not SM, so an unoccupied slot gives 1 and not the scale of slot 0.
    const CStrokeMaterial* m = Slot(i);
    return m ? Scale(m) : 1.0;
}

const char* CStrokePath::PathDefault()
{
    // These outlines may use any coordinate range, since SetBezier fits the parsed path into the
    // unit square.
    return "M 0 0 L 10 5 L 0 10 L 3 5 Z";
}

const char* CStrokePath::PathRect()
{
    return "M 0 0 L 10 0 L 10 10 L 0 10 Z";
}

const char* CStrokePath::PathDiamond()
{
    return "M 10 0 L 30 0 L 40 10 L 20 30 L 0 10 Z";
}

const char* CStrokePath::PathHeart()
{
    // Mirror-symmetric about x = 256: the point at the bottom, two round lobes and the dip between them.
    return "M 256 468 C 256 468 32 328 32 176 C 32 88 96 40 168 40 C 212 40 244 68 256 104 "
           "C 268 68 300 40 344 40 C 416 40 480 88 480 176 C 480 328 256 468 256 468 Z";
}

namespace {

// Numbers one step of each command takes.
int Arity(CBezierPath::TSVGCommand c)
{
    using C = CBezierPath::TSVGCommand;
    switch (c) {
    case C::Move:
    case C::Line:
    case C::SmoothQuadratic:
        return 2;
    case C::Horizontal:
    case C::Vertical:
        return 1;
    case C::Cubic:
        return 6;
    case C::SmoothCubic:
    case C::Quadratic:
        return 4;
    case C::Close:
        return 0;
    case C::None:
        break;
    }
    // A command without a count makes WellFormed refuse the whole text.
    return -1;
}

// The Bezier reader skips a command whose numbers run short ("M 0 0 L" reads as a lone move); a tip
// outline must give every command whole groups of numbers and start with a move.
bool WellFormed(const std::string& text)
{
    std::vector<std::string> tokens;
    CBezierPath::SVG_Parse(text, tokens);
    int arity = -1, numbers = 0;
    bool first = true;
    const auto groupDone = [&] {
        if (arity < 0) return !first; // numbers before any command
        // A command may repeat its group: 12 numbers after a cubic make two curves, while 10 are
        // refused. Close takes no numbers at all.
        return arity == 0 ? numbers == 0 : (numbers > 0 && numbers % arity == 0);
    };
    for (const std::string& token : tokens) {
        if (!CBezierPath::IsAlphabet(token[0])) {
            ++numbers;
            continue;
        }
        // A command is judged only when the next letter arrives, and the last one by the final
        // return. In "M 0 0 L" the move passes at L, then L ends with 0 numbers and the text
        // fails.
        if (!first && !groupDone()) return false;
        CBezierPath::TSVGCommand command = CBezierPath::TSVGCommand::None;
        bool relative = false;
        CBezierPath::SVG_Command(token, command, relative);
        if (first && command != CBezierPath::TSVGCommand::Move) return false;
        arity = Arity(command);
        if (arity < 0) return false;
        numbers = 0;
        first = false;
    }
    return !first && groupDone();
}

const TWordEntry kRuleWords[] = {{CStrokePath::kRuleEvenOdd, "evenOdd"},
                                 {CStrokePath::kRuleNonZero, "nonZero"}};
const CWordTable kRuleTable(kRuleWords);
} // namespace

const CWordTable& CStrokePath::RuleTable()
{
    return kRuleTable;
}

CStrokePath::CStrokePath() : svg(PathDefault()) {}

// Only ever raises enabled, so Set and SetDefault lower it beforehand. A refused text stays in svg
// and can still be read back.
void CStrokePath::SetBezier()
{
    if (svg.empty()) return;
    if (WellFormed(svg) && path.SVG_Path(svg) && path.Num() > 0) {
        path.Fit(0, 0, 1, 1);
        enabled = true;
    } else {
        path.Clear();
    }
}

void CStrokePath::Set()
{
    enabled = false;
    path.Clear();
    SetBezier();
}

void CStrokePath::Set(const std::string& text)
{
    enabled = false;
    path.Clear();
    svg = text;
    SetBezier();
}

// Clear has to come first, as it also wipes svg. Without parse the default text is stored but the
// path stays empty and disabled until SetBezier or Set runs.
void CStrokePath::SetDefault(bool parse)
{
    Clear();
    svg = PathDefault();
    if (parse) SetBezier();
}

// The fill rule is kept.
void CStrokePath::Clear()
{
    enabled = false;
    svg.clear();
    path.Clear();
}

} // namespace vesk
