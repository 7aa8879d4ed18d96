// The slider models behind the track-bar widgets: each draws itself into its own view placed at a
// rectangle of the host's surface and turns pointer input (host pixels) into values.
//
// CMultiTrackBar: handles on a continuous range, kept in order (the levels slider, the simple opacity and
// size sliders). CSingleTrackBar: one value mapped to the bar through a piecewise-linear scale (brush
// sizes). CStepTrackBar: a row of integer cells.
//
// A disabled bar ignores presses and draws plain 0xFFC0C0C0. A bar of zero width (or a range whose ends
// are equal) maps no position, so presses on it move nothing; values that are not finite numbers are
// ignored by every setter. The views are Qt images, so these models belong to the Qt build.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vesk/geometry/curve.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

class QPainter;

namespace vesk {

// The filled part of a bar: columns 0 ... x of every row shade from UIColorHighlight2 toward
// UIColorHighlight across the image's width, column x itself is UIColorHighlight3. Nothing for x < 0.
void DrawTrackbarGrad(CImage32* image, int x);

class CMultiTrackBar
{
public:
    void InitPos(int x, int y, int w, int h);
    // Ignored when min equals max. The lower limit becomes min.
    void InitRange(double min, double max, double upper);
    void SetMinOp(double lower);

    void UpperLimit(double* v) const;
    void LowerLimit(double* v) const;

    void AddPos(double v);
    double Pos(int i) const { return ExistsIndex(i) ? handles[i] : 0.0; }
    bool ExistsIndex(int i) const { return i >= 0 && i < int(handles.size()); }
    int PosNum() const { return int(handles.size()); }
    // With keep order a handle stays gap away from its neighbours; then it is clamped into the limits.
    void SetPos(int i, double v);
    void SetPosForce(int i, double v);
    // An inner handle moves to the mean of its neighbours.
    void SetMiddle(int i);

    // The handle nearest to the value at bar position x, the earlier one on a tie; -1 without handles or
    // when the bar maps no position.
    int NearestIndex(int x) const;
    // False, with the output untouched, when the bar maps no position.
    bool ViewToValue(double x, double* v) const;
    bool ValueToView(double v, double* x) const;

    // The image is copied; its top row on the bar is row.
    void AddArrow(const CImage32* image, int row);
    CImage32* ArrowImg(int i) const;
    int ArrowNum() const { return int(arrows.size()); }

    void OnMouseDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnMouseUp(int x, int y);

    void UpdateView(double scale);
    void Blt(CImage32* target, double scale);
    void Display(QPainter* painter, double scale);

    void SetEnable(bool on) { enabled = on; }
    bool Enabled() const { return enabled; }
    void SetKeepOrder(bool on) { keepOrder = on; }
    void SetGap(double g);
    const NRECT& Rect() const { return rect; }
    bool Dragging() const { return dragging; }
    int Selected() const { return selected; }
    CImageView& View() { return view; }
    CImage32& Background() { return background; }

private:
    double Clamp(double v) const;
    double MoveTarget(int i, double v) const;

    CImageView view;
    CImage32 background;
    bool enabled = true;
    NRECT rect{0, 0, 100, 10};
    double rangeMin = 0, rangeMax = 100;
    double upperLimit = 100, lowerLimit = 0;
    std::vector<double> handles;
    std::vector<std::unique_ptr<CImage32>> arrows;
    std::vector<int32_t> arrowRows;
    bool dragging = false;
    int32_t selected = -1;
    bool keepOrder = true;
    double gap = 1.0;
};

class CSingleTrackBar
{
public:
    void InitPos(int x, int y, int w, int h);
    // The scale's breakpoints: bar positions as fractions of the width, paired with values.
    void ClearPosValue() { scale.Clear(); }
    void AddPosValue(double position, double value);
    // Until it is set the minimum is 999999, so the bar reports that floor.
    void SetMinValue(double v);
    void SetValue(double v);
    double GetValue() const { return value; }
    void UpdateValue() { SetValue(value); }
    double Position() const { return position; }

    void UpdateView();
    void Blt(CImage32* target);
    void Display(QPainter* painter);

    // Dragged values ignore the minimum.
    void OnMouseDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnMouseUp(int x, int y);

    void SetEnable(bool on) { enabled = on; }
    bool Enabled() const { return enabled; }
    bool Dragging() const { return dragging; }
    const NRECT& Rect() const { return rect; }
    CImageView& View() { return view; }
    CImage32& Background() { return background; }

private:
    void DragTo(int x);

    CImageView view;
    CImage32 background;
    bool enabled = true;
    bool dragging = false;
    CLinearMapper scale;
    double minValue = 999999.0;
    double value = 0;
    double position = 0;
    NRECT rect{0, 0, 100, 10};
};

class CStepTrackBar
{
public:
    void InitPos(int x, int y, int w, int h);
    // Stored as given, without clamping.
    void InitRange(int min, int max, int value);
    void SetValue(int v);
    int GetValue() const { return int(value); }
    // The number of cells, at least 1.
    int Step() const;
    // The width of one cell in view pixels, at least 1.
    int CellWidth() const;

    void UpdateView();
    void Display(QPainter* painter);

    void OnMouseDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnMouseUp(int x, int y);

    void SetEnable(bool on) { enabled = on; }
    bool Enabled() const { return enabled; }
    bool Dragging() const { return dragging; }
    double LastPosition() const { return lastPos; }
    const NRECT& Rect() const { return rect; }
    CImageView& View() { return view; }

private:
    double ClampValue(double v) const;

    CImageView view;
    NRECT rect{0, 0, 100, 10};
    bool enabled = true;
    bool dragging = false;
    double lastPos = 0;
    double value = 0;
    double minimum = 0;
    double maximum = 0;
};

} // namespace vesk
