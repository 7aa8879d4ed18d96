// Cubic Bezier segments and vector paths built from them (move, line and cubic operations, SVG path data),
// flattened into point lists for the polygon fills.
#pragma once

#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// One coordinate of a cubic Bezier: start, first control, second control, end. A straight side stores its
// start twice and its end twice.
class CBezier
{
public:
    double c0 = 0;
    double c1 = 0;
    double c2 = 0;
    double c3 = 0;

    CBezier() = default;

    void SetParams(double a, double b, double c, double d);
    bool IsLinear() const;
    double GetPos(double t) const;
    void Move(double d);
};

// Length of the polyline through count + 1 evenly spaced samples of the side; 0 when count < 1.
double BezierLength(const CBezier* x, const CBezier* y, int count);

// The side from p1 to p2 of the cardinal spline through p0 ... p3.
void PointsToBezier(const CVector2<double>* p0, const CVector2<double>* p1, const CVector2<double>* p2,
                    const CVector2<double>* p3, CBezier* x, CBezier* y, double tension);

// A path of sides grouped into subpaths; side i is (xSides[i], ySides[i]).
class CBezierPath
{
public:
    enum class TSVGCommand : int32_t {
        None = 0, // also arcs and any letter that is not a command
        Move = 1,
        Line = 2,
        Horizontal = 3,
        Vertical = 4,
        Cubic = 5,
        SmoothCubic = 6,
        Quadratic = 7,
        SmoothQuadratic = 8,
        Close = 9,
    };

    bool newPath = true; // the next side added opens a subpath
    CVector2<double> startPoint;
    CVector2<double> currentPoint;
    std::vector<CBezier> xSides;
    std::vector<CBezier> ySides;
    std::vector<int32_t> subpathFlags; // 1 where a side opens a subpath

    CBezierPath() = default;

    void Clear();
    int Num() const { return static_cast<int>(xSides.size()); }
    CBezier* X(int i);
    CBezier* Y(int i);
    const CBezier* X(int i) const;
    const CBezier* Y(int i) const;
    double Length(int i, int count) const;
    bool ManyPath() const;
    FRECT Rect() const;

    void ExportVertex(std::vector<std::vector<CVector2<double>>>& out) const;
    void ExportVertex(std::vector<CVector2<double>>& out) const;
    int SubdivNum(int i) const;
    void PushVertex(int i, std::vector<CVector2<double>>& list) const;

    void Resize(int n);
    void AddSide();
    void SetM(double x, double y);
    void AddL(double x, double y);
    void AddC(double x1, double y1, double x2, double y2, double x, double y);
    void AddV(double x2, double y2, double x, double y);
    void AddY(double x1, double y1, double x, double y);

    // Replace the sides by a smooth curve through the points, closed or open, as one subpath.
    void CreateShape(const std::vector<CVector2<double>>& points, double tension);
    void CreateStroke(const std::vector<CVector2<double>>& points, double tension);

    bool GetPos(int i, double t, double* x, double* y) const;
    void Move(double dx, double dy);
    void MoveCenter();
    void Mul(double sx, double sy);
    void Rotate(double angle);
    void Fit(double cx, double cy, double w, double h);

    // SVG path data (the d attribute). Clears the path first; false when the text has no tokens or when
    // reading stopped at an arc, an unknown letter or a malformed number (the sides built so far stay).
    bool SVG_Path(const std::string& text);
    static void SVG_Parse(const std::string& text, std::vector<std::string>& tokens);
    static void SVG_Command(const std::string& token, TSVGCommand& command, bool& relative);
    bool SVG_CheckNum(TSVGCommand command, bool relative, std::vector<double>& numbers);
    static bool IsAlphabet(char c);
    static bool IsNumber(char c, bool first, int& dots);

    void SVG_M(double x, double y);
    void SVG_m(double x, double y);
    void SVG_L(double x, double y);
    void SVG_l(double x, double y);
    void SVG_H(double x);
    void SVG_h(double x);
    void SVG_V(double y);
    void SVG_v(double y);
    void SVG_C(double x1, double y1, double x2, double y2, double x, double y);
    void SVG_c(double x1, double y1, double x2, double y2, double x, double y);
    void SVG_S(double x2, double y2, double x, double y);
    void SVG_s(double x2, double y2, double x, double y);
    void SVG_Q(double x1, double y1, double x, double y);
    void SVG_q(double x1, double y1, double x, double y);
    void SVG_T(double x, double y);
    void SVG_t(double x, double y);
    void SVG_Z();

private:
    void AddSideWith(double x0, double x1, double x2, double x3, double y0, double y1, double y2, double y3);
    CVector2<double> LastControl() const;
    void ResetFlags();
};

} // namespace vesk
