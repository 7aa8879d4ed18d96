#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/brush/brush_info.h"
#include "engine/dab/brush_draw.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/core/numbers.h"
#include "vesk/core/tick.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

constexpr int kCounterWalk = 16;
constexpr int kCounterDraw = 17;
constexpr int kCounterBlit = 18;
constexpr int kCounterDab = 23;

bool Finite(const CStrokePoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.pressure) && std::isfinite(p.speed) &&
           std::isfinite(p.altitude) && std::isfinite(p.azimuth);
}

// Compared bit for bit: -0 and 0 are different inputs here, as the pressure goes into the dab.
bool SameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// The oversampling grid of a step dx, dy from the last dab. Every step sets it, as a small dab keeps the
// axis an earlier step set.
void SetGrid(CDovidBrushFragment& frag, double dx, double dy, double radius)
{
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    if (2 * radius >= 250) {
        frag.oversampleX = 1;
        frag.oversampleY = 1;
        frag.oversample = ax == ay ? 11 : 16;
        if (ax > ay) frag.oversampleX = 4;
        if (ay > ax) frag.oversampleY = 4;
    } else {
        frag.oversample = ax == ay ? 11 : 25;
        if (ax > ay) frag.oversampleX = 5;
        if (ay > ax) frag.oversampleY = 5;
    }
}

// Far enough from overflow that a value between the two ends stays finite.
bool Bounded(double v)
{
    return std::fabs(v) <= 1e300;
}

// Whether every step of the segment meets the same pressure and speed bits (the cubic's higher terms are
// zeros, so it gives its constant at any fraction) and only finite other inputs.
bool SteadySegment(const CStroke::TSegment& s)
{
    const CStrokePoint &a = s.p1, &b = s.p2;
    if (!Bounded(a.altitude) || !Bounded(b.altitude) || !Bounded(a.azimuth) || !Bounded(b.azimuth))
        return false;
    if (!SameBits(a.speed, b.speed) || !std::isfinite(a.speed)) return false;
    if (s.curve) return s.pressure.c1 == 0 && s.pressure.c2 == 0 && s.pressure.c3 == 0;
    return SameBits(a.pressure, b.pressure);
}

// The largest |c1 + 2 c2 f + 3 c3 f^2| for f in [0, 1], from above.
double CubicSpeed(const CCatmullRom::TCubic& c)
{
    const double loose = std::fabs(c.c1) + 2 * std::fabs(c.c2) + 3 * std::fabs(c.c3);
    double v = std::max(std::fabs(c.c1), std::fabs(c.c1 + 2 * c.c2 + 3 * c.c3));
    if (c.c3 != 0) {
        const double f = -c.c2 / (3 * c.c3);
        if (f > 0 && f < 1) v = std::max(v, std::fabs(c.c1 - c.c2 * c.c2 / (3 * c.c3)));
    }
    // The rounding of the lines above, with room to spare; never above the plain bound.
    return std::min(loose, v * (1 + 1e-9) + 1e-12 * loose);
}

// How far one coordinate moves per unit of the fraction in [0, 1], from above, and how far its worked-out
// value can lie from the true one.
void CoordinateBound(const CStroke::TSegment& s, bool x, double& speed, double& error)
{
    if (s.curve) {
        const CCatmullRom::TCubic& c = x ? s.x : s.y;
        speed = CubicSpeed(c);
        error = std::fabs(c.c0) + std::fabs(c.c1) + std::fabs(c.c2) + std::fabs(c.c3);
    } else {
        const double a = x ? s.p1.x : s.p1.y, b = x ? s.p2.x : s.p2.y;
        speed = std::fabs(b - a) * (1 + 1e-15);
        error = std::fabs(a) + std::fabs(b);
    }
    error *= 1e-14;
}

// The mirror kind of symmetric copy k (k >= 1).
int MirrorKind(const CDovidBrushSymmetry& s, int k)
{
    if (s.TypeLine()) return s.LineTypeCenterY() ? 2 : s.LineTypeCenterX() ? 1 : 0;
    if (s.TypeRotate() && s.RotateMirror() && k >= s.RotateNum()) return 1;
    return 0;
}

} // namespace

CDovidBrush::TFuncDraw CDovidBrush::Renderer() const
{
    return funcDraw ? funcDraw : CDovidBrushDraw::GetFuncDraw(TBrushType(type));
}

CBrushInfo* CDovidBrush::Brush() const
{
    return curStroke ? curStroke->info : nullptr;
}

TBltType CDovidBrush::BltType(const CBrushInfo* brush) const
{
    return GetBltType(brush ? brush->blend : kBlendNormal, protectAlpha);
}

bool CDovidBrush::BsPen() const
{
    return type == kBrushProgram && programMode == 1 && !tmpEraser;
}

bool CDovidBrush::BsEraser() const
{
    return type == kBrushProgram && programMode == 1 && tmpEraser;
}

bool CDovidBrush::BsColorDensity() const
{
    return type == kBrushProgram && programMode == 0;
}

void CDovidBrush::BlurParam(const CBrushInfo* brush, double size, double& radius, int& kernel)
{
    const double p = brush ? brush->property.slots[0].value : 0;
    radius = size / 300 + p / 100 * (size / 3 - size / 300);
    if (!(radius >= 0.5)) radius = 0.5;
    kernel = int(std::min(3 * radius + 2, 2147483647.0));
}

int CDovidBrush::GetUpdateIndex(const CBrushStroke* stroke, int a) const
{
    const int c = stroke && stroke->stroke.curve ? 1 : 0;
    return a - c - 2;
}

bool CDovidBrush::UpdateCurrent(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, int a, NRECT* rect,
                                CDirtyRect* dirty)
{
    if (!stroke) return false;
    const int n = stroke->stroke.Num();
    const int c = stroke->stroke.curve ? 1 : 0;
    if (a < n) return Update(stroke, info, a - c - 2, n - c - 2, rect, dirty);
    return Update(stroke, info, 0, 1, rect, dirty);
}

bool CDovidBrush::UpdateAll(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, NRECT* rect, CDirtyRect* dirty)
{
    if (!stroke) return false;
    lastEnd = kRestart;
    cachedSegment = kRestart;
    return Update(stroke, info, 0, stroke->stroke.Num(), rect, dirty);
}

bool CDovidBrush::UpdateShape(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, int i0, int i1, NRECT* rect,
                              CDirtyRect* dirty)
{
    if (!stroke) return false;
    lastEnd = kRestart;
    cachedSegment = kRestart;
    shape = true;
    const bool r = Update(stroke, info, i0, i1, rect, dirty);
    shape = false;
    return r;
}

bool CDovidBrush::BuffersMatch() const
{
    // A density set of another size would lose the tiles outside it (or read past it) silently.
    return !buffer.density || buffer.density->Matches(canvasWidth, canvasHeight);
}

bool CDovidBrush::Update(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, int start, int end, NRECT* rect,
                         CDirtyRect* dirty)
{
    if (!stroke || !info || !stroke->info || stroke->stroke.Num() == 0) return false;
    if (!BuffersMatch()) return false;
    if (!Update_Init(stroke, info, start, end, dirty)) return false;
    CBrushInfo* brush = stroke->info;
    bool drawn = false;
    for (int L = 0; L < kLayerNum; ++L) {
        if (!brush->unified.strokes[L].Enabled()) continue;
        walkList.clear();
        if (!Update_List(stroke, info, start, end, walkList, L)) return false;
        if (Update_Draw(walkList, dirty)) drawn = true;
    }
    if (!drawn) return false;
    return Update_Blt(brush, info, rect, dirty);
}

bool CDovidBrush::Update_Init(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, int start, int end,
                              CDirtyRect* dirty)
{
    if (!stroke || !info || !stroke->info || stroke->stroke.Num() == 0) return false;
    if (stroke != curStroke) cachedSegment = kRestart;
    curStroke = stroke;
    curInfo = info;
    if (start >= lastEnd) {
        lastEnd = end;
        return true;
    }
    CBrushInfo* brush = stroke->info;
    const CStrokePoint& p0 = stroke->stroke.Data(0);
    const int n = SymmNum();
    // The segment cache may hold a length of the previous stroke.
    cachedSegment = kRestart;
    for (int L = 0; L < kLayerNum; ++L) {
        const CBrushUnifiedStroke& s = brush->unified.strokes[L];
        firstDab[L] = true;
        dirKnown[L] = false;
        startPoint[L] = CVector2<double>(p0.x, p0.y);
        dabCounter[L].assign(size_t(std::max(n, 1)), 0);
        TBpp32 c = info->foreColor;
        if (s.drawColor == CBrushUnifiedTip::kColorBG)
            c = info->backColor;
        else if (s.drawColor == CBrushUnifiedTip::kColorSpec)
            c = s.specColor;
        strokeColor[L] = Bpp64(c);
        s.colorOfs.Apply(strokeColor[L]);
        const double r1 = FRand();
        const double r2 = FRand();
        const double r3 = FRand();
        s.colorJitter.Apply(strokeColor[L], r1, r2, r3);
        layerRand[L] = FRand();
        texOffset[L] = NPOS();
        if (s.textureRandomOfs && s.texture2 && s.texture2->Width() > 0 && s.texture2->Height() > 0) {
            texOffset[L].x = NRand() % s.texture2->Width();
            texOffset[L].y = NRand() % s.texture2->Height();
        }
    }
    lastEnd = end;
    InitUpdateBuffer(stroke, info, dirty, p0);
    return true;
}

void CDovidBrush::InitUpdateBuffer(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, CDirtyRect* dirty,
                                   const CStrokePoint& point)
{
    CBrushInfo* brush = stroke ? stroke->info : nullptr;
    for (int L = 0; L < kLayerNum; ++L) {
        fragList[L].clear();
        lastDab[L] = CVector2<double>(point.x, point.y);
        lastRadius[L] = 0;
        if (brush) {
            brush->unified.strokes[L].scatterAccumulator1 = 0;
            brush->unified.strokes[L].scatterAccumulator2 = 0;
        }
    }
    if (dirty) strokeDirty.Resize(dirty->Width(), dirty->Height(), dirty->Unit(), true);
    strokeRand = FRand();
    if (type == kBrushProgram) ++CDovidBrushProgram::m_count;
    ResizeStrokeBuffer(stroke, info, point);
    if (type == kBrushUnified && brush)
        for (CBrushUnifiedStroke& s : brush->unified.strokes)
            s.TipSetPath();
}

void CDovidBrush::ResizeStrokeBuffer(CBrushStroke* stroke, CDovidBrushUpdateInfo* info,
                                     const CStrokePoint& point)
{
    const int n = std::max(SymmNum(), 1);
    lua.resize(size_t(n));
    const CBrushInfo* brush = stroke ? stroke->info : nullptr;
    if (brush && brush->UseWC()) {
        wc.resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            double x = point.x, y = point.y;
            GetSymmetricPos(k, x, y);
            InitWC(k, stroke, info, x, y);
        }
    }
    if (type == kBrushRoller || type == kBrushUnified)
        ResetRollers(n);
    else
        ClearRollers();
}

bool CDovidBrush::GetFragment(CDovidBrushFragment& frag, int i, double f, double& len, double& rel, int L)
{
    TWalkSegment segment;
    if (!SampleFragment(frag, segment, i, f, len, rel, L)) return false;
    CompleteFragment(frag, L);
    return true;
}

// What the walk needs at every step: the sample's place, pressure, speed and radius, the segment length and
// the distance from the last dab. The segment is kept in `segment` for the next steps on it.
bool CDovidBrush::SampleFragment(CDovidBrushFragment& frag, TWalkSegment& segment, int i, double f,
                                 double& len, double& rel, int L, double dueStep)
{
    if (!curStroke || !curStroke->info || curStroke->stroke.Num() == 0) return false;
    L = Layer(L);
    const CStroke& stroke = curStroke->stroke;
    const CBrushInfo& brush = *curStroke->info;
    const CBrushUnifiedStroke& s = brush.unified.strokes[L];
    const CDovidBrushUpdateInfo& info = curInfo ? *curInfo : CDovidBrushUpdateInfo();

    if (!segment.ready || segment.index != i) {
        if (!stroke.PrepareSegment(i, &segment.segment)) return false;
        segment.ready = true;
        segment.index = i;
        segment.steady = SteadySegment(segment.segment);
    }
    CStrokePoint pt;
    stroke.Interpolate(segment.segment, f, &pt);
    if (i == cachedSegment) {
        len = cachedLength;
    } else {
        len = stroke.SegmentLength(i);
        cachedSegment = i;
        cachedLength = len;
    }
    if (!Finite(pt) || !std::isfinite(len)) return false;

    double p, radius;
    // The radius is a function of the pressure and speed alone within one walk.
    if (segment.sized && segment.sizedLayer == L && SameBits(segment.sizedPressure, pt.pressure) &&
        SameBits(segment.sizedSpeed, pt.speed)) {
        p = segment.sizedP;
        radius = segment.sizedRadius;
    } else {
        p = std::clamp(s.pressureMul * pt.pressure, 0.0, 1.0);
        if (info.pressurePower != 1) p = std::pow(p, info.pressurePower);
        p = brush.Control(p);

        const double size = brush.SizeU(L, info.size, brush.GammaSize(p), pt.speed);
        radius = size * 0.5 * s.sizeMul;
        if (!(radius >= 0.1)) radius = 0.1;
        if (!info.antiAlias && radius < 0.5) radius = 0.5;
        if (brush.ExtendType(L)) radius *= extend;
        if (type == kBrushDot) radius = 0.5;
        if (!std::isfinite(radius)) return false;
        segment.sized = true;
        segment.sizedLayer = L;
        segment.sizedPressure = pt.pressure;
        segment.sizedSpeed = pt.speed;
        segment.sizedP = p;
        segment.sizedRadius = radius;
    }

    const double dx = pt.x - lastDab[L].x;
    const double dy = pt.y - lastDab[L].y;
    SetGrid(frag, dx, dy, radius);
    const double d2 = dx * dx + dy * dy;
    const double mean = (lastRadius[L] + radius) / 2;
    if (dueStep >= 0 && !firstDab[L]) {
        // rel = sqrt(d2) / mean, each step rounded; a square this far below (dueStep x mean)^2 keeps rel
        // below dueStep whatever the rounding, so neither root nor quotient is needed.
        const double limit = dueStep * mean;
        const double shortOf2 = limit * limit * (1 - 1e-9);
        if (limit > 1e-100 && d2 < shortOf2) {
            frag.radius = radius;
            segment.shortOf2 = shortOf2;
            rel = -1;
            return true;
        }
    }
    frag.distance = (dx == 0 && dy == 0) ? 0 : std::sqrt(d2);
    rel = firstDab[L] ? 1 : frag.distance / mean;

    frag.x = pt.x;
    frag.y = pt.y;
    frag.radius = radius;
    frag.speed = pt.speed;
    frag.stylus.pressure = p;
    frag.stylus.altitude = pt.altitude;
    frag.stylus.azimuth = pt.azimuth;
    frag.stylus.aux = pt.aux;
    frag.pointIndex = i;
    frag.pointFraction = f;
    return true;
}

double CDovidBrush::SkipShortSteps(CDovidBrushFragment& frag, TWalkSegment& segment, double base,
                                   double delta, int end, int i, int L)
{
    const CStroke::TSegment& s = segment.segment;
    const double lx = lastDab[L].x, ly = lastDab[L].y;
    // How fast the place can move along the segment, per unit of the fraction, and how far a worked-out
    // place (and its distance from the last dab) can lie from the true one: worked out at the first step
    // that could be followed by counted ones, as a walk whose steps are about its spacing meets none.
    bool bounded = false;
    double speedBound = 0, axisBound = 0, placeError = 0;
    auto bound = [&] {
        bounded = true;
        double vx, vy, ex, ey;
        CoordinateBound(s, true, vx, ex);
        CoordinateBound(s, false, vy, ey);
        speedBound = std::sqrt(vx * vx + vy * vy) * (1 + 1e-12);
        axisBound = (vx + vy) * (1 + 1e-12);
        placeError = ex + ey + 1e-14 * (std::fabs(lx) + std::fabs(ly));
        return std::isfinite(speedBound) && std::isfinite(axisBound) && std::isfinite(placeError);
    };
    // A step that is plainly short stays so for every later step that cannot reach the limit at the
    // segment's greatest speed; those are only counted, where that leaves what the steps would leave. Past
    // the first segment the fraction is never negative, so that a steady segment's pressure and speed
    // come out with the same bits at every step; the grid is worked out whole again at the next probe,
    // but for the axes a small dab keeps, which the counted steps must not add to.
    bool countable = i >= 1 && segment.shortOf2 > 0 && std::isfinite(segment.shortOf2);
    const double limit = countable ? std::sqrt(segment.shortOf2) * (1 - 1e-9) : 0;
    const bool small = !(2 * segment.sizedRadius >= 250);
    // The most the fraction can advance in one step, with the rounding of the sum and of the fraction.
    const double stepF = delta * (1 + 1e-9) + 1e-15 * (std::fabs(double(i)) + 2);
    for (;;) {
        double t = base + delta;
        if (!(t < end) || int(std::trunc(t)) != i) return t;
        double x, y, pressure, speed;
        CStroke::InterpolateCore(s, t - i, x, y, pressure, speed);
        // A changed radius input or a non-finite place goes back to the whole probe, which handles it.
        if (!std::isfinite(x) || !std::isfinite(y) || !SameBits(pressure, segment.sizedPressure) ||
            !SameBits(speed, segment.sizedSpeed))
            return t;
        const double dx = x - lx, dy = y - ly;
        const double d2 = dx * dx + dy * dy;
        if (!(d2 < segment.shortOf2)) return t;
        SetGrid(frag, dx, dy, segment.sizedRadius);
        base = t;
        if (!countable) continue;
        if (!bounded && !bound()) {
            countable = false;
            continue;
        }
        // How far the fraction may go: within the limit, and, for a small dab that keeps one axis only,
        // while the other coordinate cannot overtake the kept one.
        double reach =
            speedBound > 0 ? (limit - std::sqrt(d2) * (1 + 1e-9) - 2 * placeError) / speedBound : 1e9;
        if (small && (frag.oversampleX != 5 || frag.oversampleY != 5)) {
            const double ax = std::fabs(dx), ay = std::fabs(dy);
            double lead = -1;
            if (frag.oversampleX != 5 && frag.oversampleY == 5) lead = ay - ax;
            if (frag.oversampleY != 5 && frag.oversampleX == 5) lead = ax - ay;
            reach = std::min(reach, axisBound > 0 ? (lead - 2 * placeError) / axisBound
                                    : lead > 0    ? 1e9
                                                  : -1);
        }
        const double steps = (reach - 1e-15) / stepF;
        const int64_t n = steps >= 1 ? int64_t(std::min(steps, 1e9)) : 0;
        for (int64_t k = 0; k < n; ++k) {
            t = base + delta;
            if (!(t < end) || int(std::trunc(t)) != i) return t;
            base = t;
        }
    }
}

// The rest of a sample that becomes a dab: its opacity and its links to the last dab.
void CDovidBrush::CompleteFragment(CDovidBrushFragment& frag, int L)
{
    L = Layer(L);
    const CBrushInfo& brush = *curStroke->info;
    const CBrushUnifiedStroke& s = brush.unified.strokes[L];
    const double p = frag.stylus.pressure;

    double o = brush.alpha;
    double a = 1;
    const double g = brush.GammaOpacity(p);
    if (s.opacityControl.enabled[CBrushInputControl::SourcePressure]) {
        o *= g;
        a = g;
    }
    if (type == kBrushUnified) o = a = s.opacityControl.Get(g, frag.speed);

    frag.prevX = lastDab[L].x;
    frag.prevY = lastDab[L].y;
    frag.opacity = o;
    frag.pressAlpha = a;
    frag.first = firstDab[L];
    frag.symmNum = SymmNum();
    frag.layerIndex = L;
}

double CDovidBrush::GetUpdateDelta(const CBrushInfo* brush, double radius, double len, double step,
                                   bool scatter) const
{
    if (!(len > 0)) return 0.2;
    const double r = std::max(radius, 0.1);
    if (type == kBrushUnified && brush && brush->unified.TriLinear()) {
        double f = r * 0.01 / len;
        if (len * f != 0) {
            const double m = brush->unified.UpdateDeltaMinPx() > 0 ? brush->unified.UpdateDeltaMinPx() : 0.01;
            if (len * f < m) f = f * m / (len * f);
        }
        return std::min(f, 0.2);
    }
    if (type == kBrushDot) return std::min(0.005 / len, 0.2);
    const double cap = (r < 15 && !(brush && brush->Fading())) ? 20 : 2;
    const double e = type == kBrushProgram ? cap : std::min(step * 100, cap);
    double f = e / 100 * r / len;
    if (brush && brush->UseBitmapFile()) f /= 5;
    if (type == kBrushProgram && programInterval != 0) f = programInterval / len;
    const double m = (scatter || r >= 1.5) ? 0.01 : 0.1;
    if (len * f != 0) {
        if (len * f < m) f = f * m / (len * f);
    } else {
        f = m / len; // a zero spacing would never leave the segment
    }
    return std::min(f, 0.2);
}

bool CDovidBrush::Update_List(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, int start, int end,
                              std::vector<CDovidBrushFragment>& out, int L)
{
    if (!stroke || !stroke->info || stroke->stroke.Num() == 0) return false;
    L = Layer(L);
    curStroke = stroke;
    curInfo = info;
    CBrushInfo* brush = stroke->info;
    CBrushUnifiedStroke& s = brush->unified.strokes[L];
    CDovidBenchBlock timing(kCounterWalk);

    CDovidBrushFragment tmpl(stroke, info);
    const double step = CBrushInfo::GetUpdateStep(brush, type, L);
    const bool scatter = TypeScatter() || (type == kBrushUnified && s.DrawNormalScatter());
    const int n = std::max(SymmNum(), 1);
    if (dabCounter[L].size() < size_t(n)) dabCounter[L].resize(size_t(n), 0);
    const size_t first = out.size();

    TWalkSegment segment;
    // The increment of the last step, kept with what it was worked out from. A brush script may set its
    // own interval while the walk lays dabs, so the interval is part of what it was worked out from.
    double deltaRadius = std::numeric_limits<double>::quiet_NaN(), deltaLen = deltaRadius;
    double deltaInterval = deltaRadius, lastDelta = 0;
    double t = start;
    int seg0 = start;
    while (t < end) {
        const int i = int(std::trunc(t));
        const bool needsDir = !dirKnown[L] && CDovidBrushDraw::NeedsDir(brush, this, L);
        if (needsDir && i < 0) {
            t += 1;
            continue;
        }
        double base = t;
        if (shape) {
            if (i != seg0) base = i;
            seg0 = i;
        }
        double len = 0, rel = 0;
        // Steps plainly short of the spacing are only probed, except where every step may lay a dab.
        const double probe = type == kBrushProgram && programInterval != 0 ? -1 : step;
        const bool sampled = plainWalk ? GetFragment(tmpl, i, t - i, len, rel, L)
                                       : SampleFragment(tmpl, segment, i, t - i, len, rel, L, probe);
        if (!sampled) return false;
        double delta;
        if (len == 0 && !firstDab[L]) {
            delta = 1;
        } else {
            if (len < 0.01) len = 0.01;
            const bool due = (type == kBrushProgram && programInterval != 0) || firstDab[L] || rel >= step;
            if (due) {
                if (!plainWalk) CompleteFragment(tmpl, L);
                int64_t count = 1;
                if (scatter) {
                    count = 0;
                    if (start >= 0 && tmpl.radius > 0) {
                        const double strength = type == kBrushUnified
                                                    ? s.scatterTimes
                                                    : CDovidBrushDraw::ScatterStrong(brush->property, 0);
                        const double d = CDovidBrushDraw::ScatterDelta(&tmpl, strength);
                        const double acc = s.scatterAccumulator1 + d;
                        const double whole = std::isfinite(acc) ? std::floor(std::min(acc, 1e6)) : 0;
                        if (whole >= 1) {
                            count = int64_t(whole);
                            s.scatterAccumulator1 = acc - whole;
                            s.scatterAccumulator2 += d;
                        }
                    }
                }
                bool draw = true;
                if (needsDir) {
                    draw = !(tmpl.x == lastDab[L].x && tmpl.y == lastDab[L].y);
                    if (firstDab[L]) {
                        const double min = brush->DrawScatter(L) ? 0.1 : std::max(2.0, brush->SizeU(L) / 10);
                        if (std::hypot(tmpl.x - lastDab[L].x, tmpl.y - lastDab[L].y) > min)
                            dirKnown[L] = true;
                        else
                            draw = false;
                    }
                }
                if (s.tipDrawCount > 0 && s.DrawNormal() &&
                    !(int64_t(dabCounter[L][0]) < int64_t(s.tipDrawCount) * s.TipNum()))
                    draw = false;
                if (draw && count > 0) {
                    for (int64_t c = 0; c < count; ++c) {
                        tmpl.dabIndex = dabCounter[L][0]++;
                        out.push_back(tmpl);
                        CDovidBrushDraw::GetParticleParam(brush, this, &out.back());
                    }
                    lastDab[L] = CVector2<double>(tmpl.x, tmpl.y);
                    lastRadius[L] = tmpl.radius;
                    firstDab[L] = false;
                }
            }
            // The same radius, length and script interval give the same increment.
            if (!(tmpl.radius == deltaRadius && len == deltaLen && programInterval == deltaInterval)) {
                deltaRadius = tmpl.radius;
                deltaLen = len;
                deltaInterval = programInterval;
                lastDelta = GetUpdateDelta(brush, tmpl.radius, len, step, scatter);
            }
            delta = lastDelta;
            // The steps that follow a plainly short one on a steady segment keep the radius, the length
            // and so the increment: only their places are tried until one is no longer plainly short.
            if (rel < 0 && !plainWalk && segment.steady && segment.sized && segment.sizedLayer == L &&
                segment.ready && segment.index == i) {
                t = SkipShortSteps(tmpl, segment, base, delta, end, i, L);
                continue;
            }
        }
        t = base + delta;
    }

    const size_t made = out.size() - first;
    if (n > 1) {
        for (int k = 1; k < n; ++k) {
            const int mirror = MirrorKind(symmetry, k);
            for (size_t j = 0; j < made; ++j) {
                CDovidBrushFragment c = out[first + j];
                c.symmIndex = k;
                c.mirror = mirror;
                GetSymmetricPos(k, c.x, c.y);
                GetSymmetricPos(k, c.prevX, c.prevY);
                c.dabIndex = dabCounter[L][size_t(k)]++;
                out.push_back(c);
            }
        }
    }
    for (size_t j = 0; j < made; ++j) {
        GetSymmetricPos(0, out[first + j].x, out[first + j].y);
        GetSymmetricPos(0, out[first + j].prevX, out[first + j].prevY);
    }
    fragList[L].insert(fragList[L].end(), out.begin() + std::ptrdiff_t(first), out.end());
    return true;
}

bool CDovidBrush::Update_Draw(TFuncDraw func, CDovidBrushFragment& frag, CDirtyRect* dirty)
{
    if (!func) return false;
    symmIndex = frag.symmIndex;
    bool drew = false;
    {
        CDovidBenchBlock timing(kCounterDab);
        func(this, &frag, drew);
    }
    if (drew && type != kBrushProgram) frag.AddUpdate(dirty);
    return drew;
}

bool CDovidBrush::Update_Draw(std::vector<CDovidBrushFragment>& list, CDirtyRect* dirty)
{
    CDovidBenchBlock timing(kCounterDraw);
    const TFuncDraw func = Renderer();
    bool drawn = false;
    for (CDovidBrushFragment& f : list) {
        if (!f.draw) continue;
        if (Update_Draw(func, f, dirty)) drawn = true;
    }
    return drawn;
}

void CDovidBrush::Blit(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& r)
{
    switch (layerType) {
    case 5:
        UpdateBlt64(brush, info, r);
        break;
    case 4:
        UpdateBlt32(brush, info, r);
        break;
    case 3:
        UpdateBlt16(brush, info, r);
        break;
    case 2:
        UpdateBlt8(brush, info, r);
        break;
    case 1:
        UpdateBlt1(brush, info, r);
        break;
    default:
        break;
    }
}

bool CDovidBrush::Update_Blt(CBrushInfo* brush, CDovidBrushUpdateInfo* info, NRECT* rect, CDirtyRect* dirty)
{
    if (!dirty) return false;
    if (type == kBrushProgram)
        for (CDovidBrushLuaState& s : lua)
            dirty->Add(&s.dirty);
    NRECT r = dirty->GetRectMin();
    if (r.IsNull()) return false;
    if (type == kBrushProgram) {
        r.Extend(2, 2);
        if (r.width >= 256 || r.height >= 256)
            if (!lua.empty()) lua[0].mouseEvent = true;
    }
    {
        CDovidBenchBlock timing(kCounterBlit);
        const bool single = SingleSymm();
        if (type == kBrushProgram || CDovid::UseUpdateDirty(dirty, single)) {
            for (const NRECT& part : dirty->GetRectsMinChunk(single))
                Blit(brush, info, part);
        } else {
            Blit(brush, info, r);
        }
    }
    if (rect) rect->Add(&r);
    strokeRect.Add(&r);
    strokeDirty.Add(dirty);
    for (CDovidBrushLuaState& s : lua)
        s.dirty.Clear();
    return true;
}

bool CDovidBrush::GetFragList(std::vector<CDovidBrushFragment>& out, CBrushStroke* stroke,
                              CDovidBrushUpdateInfo* info, CDirtyRect* dirty, int L)
{
    if (!stroke || !info || !stroke->info || stroke->stroke.Num() == 0) return false;
    const int n = stroke->stroke.Num();
    if (!Update_Init(stroke, info, 0, n, dirty)) return false;
    walkList.clear();
    if (!Update_List(stroke, info, 0, n, walkList, L)) return false;
    out = fragList[Layer(L)];
    return true;
}

void CDovidBrush::DrawFragListInit(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, CDirtyRect* dirty,
                                   size_t listSize)
{
    curStroke = stroke;
    curInfo = info;
    SetFirstDraw(true);
    const CStrokePoint& p0 = stroke->stroke.Data(0);
    for (CVector2<double>& p : startPoint)
        p = CVector2<double>(p0.x, p0.y);
    lastEnd = int(std::min<size_t>(listSize, size_t(kRestart))) - 1;
    InitUpdateBuffer(stroke, info, dirty, p0);
}

bool CDovidBrush::DrawFragList(std::vector<CDovidBrushFragment>& list, CBrushStroke* stroke,
                               CDovidBrushUpdateInfo* info, NRECT* rect, CDirtyRect* dirty)
{
    if (!stroke || !info || !stroke->info || stroke->stroke.Num() == 0) return false;
    if (!BuffersMatch()) return false;
    DrawFragListInit(stroke, info, dirty, list.size());
    if (!Update_Draw(list, dirty)) return false;
    return Update_Blt(stroke->info, info, rect, dirty);
}

bool CDovidBrush::DrawFragList(std::vector<CDovidBrushFragment>& list, CBrushStroke* stroke,
                               CDovidBrushUpdateInfo* info, NRECT* rect, CDirtyRect* dirty, int& index,
                               int64_t budget)
{
    if (!stroke || !info || !stroke->info || stroke->stroke.Num() == 0) return false;
    if (index < 0 || size_t(index) >= list.size()) return false;
    if (!BuffersMatch()) return false;
    if (index == 0) DrawFragListInit(stroke, info, dirty, list.size());
    CDirtyRect local(DestWidth(), DestHeight(), 128);
    const TTickSource clock = tickSource ? tickSource : &NTick;
    const uint64_t t0 = clock();
    const TFuncDraw func = Renderer();
    for (;;) {
        // An undrawn dab (an empty tip, a skipped dab) is passed over; what was drawn is still blitted.
        Update_Draw(func, list[size_t(index)], &local);
        ++index;
        if (size_t(index) >= list.size()) {
            index = 0;
            break;
        }
        if (!(budget >= int64_t(clock() - t0))) break;
    }
    NRECT r;
    if (!Update_Blt(stroke->info, info, &r, &local)) return false;
    if (dirty) dirty->Add(&local);
    if (rect) rect->Add(&r);
    return true;
}

} // namespace vesk
