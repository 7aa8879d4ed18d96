/*
 * Collects pen samples into a stroke, smooths them on arrival and computes the pen's state at a
 * fraction of a segment. Add keeps a window of raw samples beside the smoothed points; the
 * stroke's lengths and interpolation read the latter. Segment picks the points around a segment,
 * repeating end points where neighbours are missing. PrepareSegment copies them and Interpolate
 * evaluates the copy, a path the straight and Catmull-Rom forms share. Separate helpers track
 * press and release and convert tilt angles.
 */
#include "engine/brush/stroke.h"

#include "vesk/geometry/bezier.h"
#include "vesk/geometry/catmull_rom.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// The root is taken only of a positive sum, so a zero-length segment is exactly 0.
double Dist(double dx, double dy)
{
    const double s = dx * dx + dy * dy;
    return s > 0 ? std::sqrt(s) : 0.0;
}

double Dist(const CStrokePoint& a, const CStrokePoint& b)
{
    return Dist(b.x - a.x, b.y - a.y);
}

CVector2<double> Pos(const CStrokePoint& p)
{
    return CVector2<double>(p.x, p.y);
}

double Lerp(double a, double b, double f)
{
    return a + f * (b - a);
}

} // namespace

void CStylusParam::Force()
{
    pressure = Clamp01(pressure);
    altitude = std::clamp(altitude, -1.0, 1.0);
    azimuth = Clamp01(azimuth);
    aux = Clamp01(aux);
}

double CStylusParam::AzimuthInterpolate(double a, double b, double t)
{
    // Up to half a turn apart, plain interpolation is already the shorter way. Otherwise the
    // smaller value is moved up a turn: 0.9 to 0.1 at t = 0.75 runs from 0.9 to 1.1, reaches 1.05
    // and returns 0.05.
    if (std::fabs(a - b) <= 0.5) return a + t * (b - a);
    if (a < b)
        a += 1;
    else
        b += 1;
    double c = a + t * (b - a);
    if (c >= 1) c -= 1;
    return c;
}

CStrokePoint::CStrokePoint(double x_, double y_, const CStylusParam& param, uint64_t time_)
    : x(x_), y(y_), pressure(param.pressure), altitude(param.altitude), azimuth(param.azimuth),
      aux(param.aux), time(time_)
{
    pressure = Clamp01(pressure);
    altitude = std::clamp(altitude, -1.0, 1.0);
    azimuth = Clamp01(azimuth);
    aux = Clamp01(aux);
}

CStrokePoint::CStrokePoint(double x_, double y_, double p, double alt, uint64_t time_)
    : x(x_), y(y_), pressure(Clamp01(p)), altitude(std::clamp(alt, -1.0, 1.0)), time(time_)
{
}

CStrokePoint::CStrokePoint(double x_, double y_, double p) : x(x_), y(y_), pressure(Clamp01(p)) {}

void CStrokePoint::Force()
{
    pressure = Clamp01(pressure);
    altitude = std::clamp(altitude, -1.0, 1.0);
    azimuth = Clamp01(azimuth);
    aux = Clamp01(aux);
    speed = Clamp01(speed);
}

void CStrokePoint::SetXYP(double x_, double y_, double p)
{
    x = x_;
    y = y_;
    pressure = p;
    Force();
}

bool CStroke::Add(const CStrokePoint& point, CStrokePoint* out)
{
    CStrokePoint p = point;
    const size_t n = windowSize > 0 ? size_t(windowSize) : 0;
    if (n > 0) {
        // The window holds raw samples only, so smoothing never feeds back; the first sample of a stroke
        // fills it with copies of itself.
        window.push_back(point);
        while (window.size() < n)
            window.push_back(point);
        // From the second sample on the window holds n + 1 entries, which is also the divisor of
        // the mean. With windowSize 3 and x = 0, 12, 12 the results are 0, 3 and 6, so a larger
        // window trails the pen more.
        if (window.size() > n + 1) window.erase(window.begin());
        double sx = 0, sy = 0, sp = 0;
        for (const CStrokePoint& w : window) {
            sx += w.x;
            sy += w.y;
            sp += w.pressure;
        }
        const double count = double(window.size());
        if (smoothCoord) {
            p.x = sx / count;
            p.y = sy / count;
        }
        if (smoothPressure) p.pressure = sp / count;
    }
    points.push_back(p);
    if (out) *out = p;
    return true;
}

void CStroke::Copy(const CStroke* other)
{
    if (other == this) return;
    points = other->points;
    curve = other->curve;
    windowSize = other->windowSize;
}

void CStroke::Clear()
{
    points.clear();
    // Old raw samples would otherwise pull the start of the next stroke towards the end of this
    // one. The settings are kept.
    window.clear();
}

int CStroke::ClampIndex(int i) const
{
    // The inner max avoids crossed bounds, which std::clamp does not allow. An empty stroke gives
    // 0, so the caller must rule that case out before indexing.
    return std::clamp(i, 0, std::max(Num() - 1, 0));
}

double CStroke::Length() const
{
    double sum = 0;
    for (size_t i = 1; i < points.size(); ++i)
        sum += Dist(points[i - 1], points[i]);
    return sum;
}

double CStroke::AvePressure() const
{
    if (points.empty()) return 0;
    double sum = 0;
    for (const CStrokePoint& p : points)
        sum += p.pressure;
    return sum / double(points.size());
}

double CStroke::MaxPressure() const
{
    double m = 0;
    for (const CStrokePoint& p : points)
        m = std::max(m, p.pressure);
    return m;
}

int CStroke::NearestIndex(const CVector2<double>& pos) const
{
    int best = -1;
    double best2 = 0;
    for (int i = 0; i < Num(); ++i) {
        const double dx = points[size_t(i)].x - pos.x, dy = points[size_t(i)].y - pos.y;
        const double d2 = dx * dx + dy * dy;
        // Squared distances sort like distances and need no root; a tie keeps the earlier sample,
        // and an empty stroke returns -1.
        if (best < 0 || d2 < best2) {
            best = i;
            best2 = d2;
        }
    }
    return best;
}

void CStroke::Segment(int i, const CStrokePoint** p0, const CStrokePoint** p1, const CStrokePoint** p2,
                      const CStrokePoint** p3) const
{
    // In a stroke of four points, segment 0 uses points 0, 0, 1, 2 and segment 2 uses 1, 2, 3, 3.
    // Beyond either end p1 and p2 become the same end point, giving length 0. The stroke must not
    // be empty.
    const int n = Num();
    *p1 = &points[size_t(ClampIndex(std::max(i, 0)))];
    *p2 = &points[size_t(i < 0 ? 0 : ClampIndex(i + 1))];
    if (p0) *p0 = &points[size_t(i < 2 ? 0 : std::min(i - 1, n - 1))];
    if (p3) *p3 = &points[size_t(i < -1 ? 0 : ClampIndex(i + 2))];
}

double CStroke::DistanceLinear(int i) const
{
    if (points.empty()) return 0;
    const CStrokePoint *p1, *p2;
    Segment(i, nullptr, &p1, &p2, nullptr);
    return Dist(*p1, *p2);
}

namespace {

// Length of the polyline through k + 1 samples of a curve at 0, 1/k, 2/k ... (the parameter accumulated).
template <class F> double CurveLength(int k, F at)
{
    if (k < 1) return 0;
    const double step = 1.0 / k;
    double t = 0;
    CVector2<double> prev = at(t);
    double sum = 0;
    for (int j = 0; j < k; ++j) {
        t += step;
        const CVector2<double> cur = at(t);
        sum += Dist(cur.x - prev.x, cur.y - prev.y);
        prev = cur;
    }
    return sum;
}

} // namespace

double CStroke::DistanceBezier(int i, int n) const
{
    if (points.empty()) return 0;
    // The curve is measured only where both outer neighbours exist: segments 1 and 2 of a
    // five-point stroke. Its first and last segments give the straight distance between their
    // ends.
    if (i >= 1 && i + 2 < Num()) {
        const CVector2<double> p0 = Pos(points[size_t(i - 1)]), p1 = Pos(points[size_t(i)]),
                               p2 = Pos(points[size_t(i + 1)]), p3 = Pos(points[size_t(i + 2)]);
        CBezier bx, by;
        // The last argument must match the one in GetInterpolateBezier, or the length would belong
        // to a different curve.
        PointsToBezier(&p0, &p1, &p2, &p3, &bx, &by, 0.2);
        return CurveLength(n, [&](double t) { return CVector2<double>(bx.GetPos(t), by.GetPos(t)); });
    }
    return Dist(points[size_t(ClampIndex(std::max(i, 0)))], points[size_t(i < 0 ? 0 : ClampIndex(i + 1))]);
}

double CStroke::DistanceCatmullRom(int i, int n) const
{
    if (points.empty()) return 0;
    if (i >= 1 && i + 2 < Num()) {
        const CVector2<double> p0 = Pos(points[size_t(i - 1)]), p1 = Pos(points[size_t(i)]),
                               p2 = Pos(points[size_t(i + 1)]), p3 = Pos(points[size_t(i + 2)]);
        return CurveLength(n, [&](double t) { return CCatmullRom::Interp(p0, p1, p2, p3, t); });
    }
    return Dist(points[size_t(ClampIndex(std::max(i, 0)))], points[size_t(i < 0 ? 0 : ClampIndex(i + 1))]);
}

double CStroke::SumDistance(const std::vector<CVector2<double>>& list)
{
    double sum = 0;
    for (size_t i = 1; i < list.size(); ++i)
        sum += Dist(list[i].x - list[i - 1].x, list[i].y - list[i - 1].y);
    return sum;
}

// Altitude, speed, azimuth and time between the two ends; aux is left as the caller put it.
void CStroke::InterpolateInputs(const CStrokePoint& p1, const CStrokePoint& p2, double f,
                                CStrokePoint* out) const
{
    out->altitude = Lerp(p1.altitude, p2.altitude, f);
    out->speed = Lerp(p1.speed, p2.speed, f);
    out->azimuth = CStylusParam::AzimuthInterpolate(p1.azimuth, p2.azimuth, f);
    // The difference is signed so that a second time earlier than the first gives a negative step
    // instead of a huge one. Times 1000 and 1010 at f = 0.25 give 1002.
    const int64_t dt = int64_t(p2.time) - int64_t(p1.time);
    out->time = uint64_t(int64_t(p1.time) + int64_t(double(dt) * f));
}

bool CStroke::PrepareSegment(int i, TSegment* out) const
{
    return PrepareSegment(i, curve, out);
}

bool CStroke::PrepareSegment(int i, bool asCurve, TSegment* out) const
{
    if (points.empty()) return false;
    const CStrokePoint *p0, *p1, *p2, *p3;
    Segment(i, &p0, &p1, &p2, &p3);
    out->curve = asCurve;
    out->p1 = *p1;
    out->p2 = *p2;
    // The straight form leaves the cubics unset, as InterpolateCore does not read them when curve
    // is false.
    if (asCurve) {
        out->x = CCatmullRom::Cubic(p0->x, p1->x, p2->x, p3->x);
        out->y = CCatmullRom::Cubic(p0->y, p1->y, p2->y, p3->y);
        out->pressure = CCatmullRom::Cubic(p0->pressure, p1->pressure, p2->pressure, p3->pressure);
    }
    return true;
}

void CStroke::Interpolate(const TSegment& s, double f, CStrokePoint* out) const
{
    InterpolateInputs(s.p1, s.p2, f, out);
    InterpolateCore(s, f, out->x, out->y, out->pressure, out->speed);
}

bool CStroke::GetInterpolateLinear(int i, double f, CStrokePoint* out, double* dist) const
{
    TSegment s;
    if (!PrepareSegment(i, false, &s)) {
        if (dist) *dist = 0;
        // An empty stroke also returns true, with out untouched, so the result does not tell
        // whether a point was written.
        return true;
    }
    Interpolate(s, f, out);
    if (dist) *dist = Dist(s.p1, s.p2);
    return true;
}

bool CStroke::GetInterpolateBezier(int i, double f, CStrokePoint* out, double* dist) const
{
    if (points.empty()) {
        if (dist) *dist = 0;
        return true;
    }
    const CStrokePoint *p0, *p1, *p2, *p3;
    Segment(i, &p0, &p1, &p2, &p3);
    const CVector2<double> v0 = Pos(*p0), v1 = Pos(*p1), v2 = Pos(*p2), v3 = Pos(*p3);
    CBezier bx, by;
    PointsToBezier(&v0, &v1, &v2, &v3, &bx, &by, 0.2);
    out->x = bx.GetPos(f);
    out->y = by.GetPos(f);
    out->pressure = Lerp(p1->pressure, p2->pressure, f);
    InterpolateInputs(*p1, *p2, f, out);
    if (dist) *dist = DistanceBezier(i, 4);
    return true;
}

bool CStroke::GetInterpolateCatmullRom(int i, double f, CStrokePoint* out, double* dist) const
{
    TSegment s;
    if (!PrepareSegment(i, true, &s)) {
        if (dist) *dist = 0;
        return true;
    }
    Interpolate(s, f, out);
    if (dist) *dist = DistanceCatmullRom(i, 4);
    return true;
}

void StylusState::SetPressure(double p)
{
    if (p > 0) {
        // state describes the latest call alone: pressures 0.3, 0.5, 0, 0 give Pressed, NoChange,
        // Released, NoChange. Read it after each call or a transition is lost.
        state = touching ? NoChange : Pressed;
        touching = true;
    } else {
        state = touching ? Released : NoChange;
        touching = false;
    }
}

double TiltAzimuth(double tiltX, double tiltY)
{
    // The quarter turn added below puts a tilt along positive X at 0.25 and along positive Y at
    // 0.5. An upright pen, with both sines 0, gets 0.25, the default azimuth of a sample.
    double a = std::atan2(std::sin(tiltY), std::sin(tiltX)) / (2 * M_PI);
    if (a < 0) a += 1;
    a += 0.25;
    if (a >= 1) a -= 1;
    return a;
}

double TiltAltitude(double tiltX, double tiltY)
{
    const double sx = std::sin(tiltX), sy = std::sin(tiltY);
    // Two large tilts can combine to more than 1: 60 degrees on both axes gives about 1.22, for
    // which acos is NaN.
    const double r = std::min(1.0, Dist(sx, sy));
    // Upright gives 1 and flat 0; a single tilt of 30 degrees has r = 0.5 and gives 2/3.
    return std::min(1.0, std::acos(r) / (M_PI / 2));
}

} // namespace vesk
