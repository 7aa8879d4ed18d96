// Pen samples and the strokes they make: the pen inputs of one sample, one stroke sample, the samples of a
// stroke with their moving-average stabiliser, lengths and interpolation, the last raw tablet state and the
// press/release tracker of a pressure stream.
#pragma once

#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/vector2.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CStrokePP;

// The pen inputs of one sample.
class CStylusParam
{
public:
    double pressure = 1;   // 0..1; the mouse gives 1
    double altitude = 1;   // -1..1: 1 upright, 0 flat; -1 marks the eraser end or the secondary button
    double azimuth = 0.25; // 0..1, a fraction of a turn (1 equals 0)
    double aux = 0;        // carried, copied and clamped only

    CStylusParam() = default;
    explicit CStylusParam(double p) : pressure(p) {}

    void Init() { *this = CStylusParam(); }
    void Force();

    // Interpolation along the shorter way round the circle of azimuths.
    static double AzimuthInterpolate(double a, double b, double t);
};

// One stroke sample in canvas pixels.
class CStrokePoint
{
public:
    double x = 0;
    double y = 0;
    double pressure = 1;
    double altitude = 1;
    double azimuth = 0.25;
    double aux = 0;
    uint64_t time = 0; // milliseconds of NTick
    double speed = 0;  // 0..1, set by the input side after construction

    CStrokePoint() = default;
    CStrokePoint(double x_, double y_, const CStylusParam& param, uint64_t time_);
    CStrokePoint(double x_, double y_, double p, double alt, uint64_t time_);
    CStrokePoint(double x_, double y_, double p);

    void Force();
    void SetXYP(double x_, double y_, double p);
    bool SamePos(const CStrokePoint& o) const { return x == o.x && y == o.y; }
};

// The samples of one stroke. The owner sets windowSize, curve and the smoothing flags before the first Add.
class CStroke
{
public:
    std::vector<CStrokePoint> window; // the last raw samples, for the stabiliser
    int windowSize = 0;               // stabiliser strength; 0 turns smoothing off
    std::vector<CStrokePoint> points; // the smoothed samples in arrival order
    bool curve = true;                // GetInterpolate: Catmull-Rom when true, straight segments otherwise
    bool smoothCoord = true;
    bool smoothPressure = true;

    CStroke() = default;

    bool Add(const CStrokePoint& point, CStrokePoint* out);
    bool Add(const CStrokePoint& point) { return Add(point, nullptr); }
    void Copy(const CStroke* other);
    void Clear();

    int Num() const { return int(points.size()); }
    std::vector<CStrokePoint>& Data() { return points; }
    const std::vector<CStrokePoint>& Data() const { return points; }
    CStrokePoint& Data(int i) { return points[size_t(i)]; }
    const CStrokePoint& Data(int i) const { return points[size_t(i)]; }

    // The point at i clamped to the stroke: a default point for an empty stroke; the pointer forms need a
    // stroke that is not empty.
    CStrokePoint GetClampPos(int i) const
    {
        return points.empty() ? CStrokePoint() : points[size_t(ClampIndex(i))];
    }
    CStrokePoint* GetClampPosP(int i) { return &points[size_t(ClampIndex(i))]; }
    const CStrokePoint* GetClampPosP(int i) const { return &points[size_t(ClampIndex(i))]; }
    CStrokePoint LastPoint() const { return points.empty() ? CStrokePoint() : points.back(); }

    double Length() const;
    double AvePressure() const; // 0 for an empty stroke
    double MaxPressure() const; // at least 0
    int NearestIndex(const CVector2<double>& pos) const;

    // Length of segment i (point i to point i + 1), straight or along the curve sampled at n + 1 places.
    double DistanceLinear(int i) const;
    double DistanceBezier(int i, int n) const;
    double DistanceCatmullRom(int i, int n) const;
    static double SumDistance(const std::vector<CVector2<double>>& list);

    // The point at fraction f of segment i; dist, when given, receives the segment's length.
    bool GetInterpolateLinear(int i, double f, CStrokePoint* out, double* dist) const;
    bool GetInterpolateBezier(int i, double f, CStrokePoint* out, double* dist) const;
    bool GetInterpolateCatmullRom(int i, double f, CStrokePoint* out, double* dist) const;
    bool GetInterpolate(int i, double f, CStrokePoint* out, double* dist) const
    {
        return curve ? GetInterpolateCatmullRom(i, f, out, dist) : GetInterpolateLinear(i, f, out, dist);
    }

    // Segment i made ready for sampling at many fractions, as GetInterpolate does (curve or straight):
    // Interpolate(segment, f) gives GetInterpolate's point bit for bit. The segment copies what it needs,
    // so it stays valid after the stroke grows, though it then no longer follows a changed neighbour.
    struct TSegment
    {
        bool curve = true;
        CStrokePoint p1, p2;
        CCatmullRom::TCubic x, y, pressure; // the curve's coordinates
    };
    // False for an empty stroke.
    bool PrepareSegment(int i, TSegment* out) const;
    void Interpolate(const TSegment& s, double f, CStrokePoint* out) const;
    // Interpolate's position, pressure and speed alone, bit for bit: the same operations in the same order.
    static void InterpolateCore(const TSegment& s, double f, double& x, double& y, double& pressure,
                                double& speed)
    {
        if (s.curve) {
            x = CCatmullRom::Eval(s.x, f);
            y = CCatmullRom::Eval(s.y, f);
            pressure = CCatmullRom::Eval(s.pressure, f);
        } else {
            x = s.p1.x + f * (s.p2.x - s.p1.x);
            y = s.p1.y + f * (s.p2.y - s.p1.y);
            pressure = s.p1.pressure + f * (s.p2.pressure - s.p1.pressure);
        }
        speed = s.p1.speed + f * (s.p2.speed - s.p1.speed);
    }
    // GetInterpolate's dist: the length of segment i.
    double SegmentLength(int i) const { return curve ? DistanceCatmullRom(i, 4) : DistanceLinear(i); }

    void SetSmoothCoord(bool b) { smoothCoord = b; }
    void SetSmoothPressure(bool b) { smoothPressure = b; }

    // Reshapes the pressures of a finished stroke (fades and ink pools); defined with CStrokePP.
    void ApplyPostProcess(const CStrokePP& pp);

private:
    int ClampIndex(int i) const;
    bool PrepareSegment(int i, bool asCurve, TSegment* out) const;
    // The two ends of segment i and, for the curve forms, its outer neighbours.
    void Segment(int i, const CStrokePoint** p0, const CStrokePoint** p1, const CStrokePoint** p2,
                 const CStrokePoint** p3) const;
    void InterpolateInputs(const CStrokePoint& p1, const CStrokePoint& p2, double f, CStrokePoint* out) const;
};

// The last raw tablet state of the process, written by the UI thread and read without a lock (the values
// tolerate a stale read).
class CTablet
{
public:
    bool tabletSeen = false; // a pen has entered proximity once
    bool inProximity = false;
    bool inUse = false;    // the tablet interface delivers the pen's samples
    bool hovering = false; // the pen hovers over the tablet without touching it
    double x = 0;
    double y = 0;
    double pressure = 0;
    double altitude = 1;
    double azimuth = 0;
    double secondInput = 0; // the canvas widget sets -1 while the pen's eraser end is in use

    void SetPos(double x_, double y_, double p, double alt)
    {
        x = x_;
        y = y_;
        pressure = p;
        altitude = alt;
    }
    void SetAzimuth(double a) { azimuth = a; }
};

// Turns a pressure stream into press and release transitions.
class StylusState
{
public:
    enum { Pressed = 0, NoChange = 1, Released = 2 };

    bool touching = false;
    int state = NoChange;

    void SetPressure(double p);
    int State() const { return state; }
    bool Touching() const { return touching; }
};

// Pen direction from the two tilt angles (radians), as the tablet input derives it.
double TiltAzimuth(double tiltX, double tiltY);
double TiltAltitude(double tiltX, double tiltY);

} // namespace vesk
