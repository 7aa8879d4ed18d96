// Where a view looks at its document: the offset of the document centre from the client centre, the zoom,
// the rotation and the horizontal mirror. The zoom moves along the engine settings' zoom steps (one list
// for every view, read through the view's document) and picks the mipmap level the view draws from.
//
// The conversions built on these values are hit-test contracts shared by input, overlays and rulers:
// they work in doubles exactly as written and round nowhere.
#pragma once

#include <cstdint>

namespace vesk {

class CDovidView;

// The mip level a zoom is drawn from. Level 0 is full resolution, level L (1 to 9) the L-th halving of
// the canvas (mipmap reduction L - 1), -1 a zoom too small for any level.
struct TMipInfo
{
    double scale = 1.0;    // 2^-L
    double residual = 1.0; // zoom / scale: in (1/2, 1] for levels 1 to 9
    int32_t level = 0;
};

class CDovidViewInfo
{
public:
    explicit CDovidViewInfo(CDovidView* view);

    // Offset, zoom, rotation and both mirrors; not the owning view.
    void Copy(const CDovidViewInfo* other);

    double ViewX() const { return viewX; }
    double ViewY() const { return viewY; }
    double Zoom() const { return zoom; }
    double Rot() const { return rot; }
    double MirrorX() const { return mirrorX; }
    double MirrorY() const { return mirrorY; }
    CDovidView* View() const { return view; }

    void SetView(double x, double y)
    {
        viewX = x;
        viewY = y;
    }
    void AddView(double dx, double dy)
    {
        viewX += dx;
        viewY += dy;
    }
    // A drag of the client by (dx, dy): the canvas follows the pointer at any rotation and mirror.
    void AddViewOnWindow(double dx, double dy);
    // Below zoom 1 the offset is truncated to whole client pixels, so unzoomed tiles land on pixels.
    void AlignView();

    // Clamped to the first and last zoom step; any zoom in between is accepted.
    void SetZoom(double z);
    void ZoomIn();
    void ZoomOut();
    // The step equal to z (exact), else the last step below it, else the first; index and exact report
    // which. Either pointer may be null.
    double ZoomNearest(double z, int* index, bool* exact) const;
    // The step at index, clamped to the list.
    double ZoomConstant(int index) const;

    TMipInfo MipInfo() const { return MipInfoOf(zoom); }
    // The level of any zoom, also one outside the zoom steps.
    static TMipInfo MipInfoOf(double zoom);

    // Folded into [0, 2 pi]; 2 pi itself is kept.
    void SetRot(double r);
    void AddRot(double d) { SetRot(rot + d); }
    // Rotation not exactly 0 or a mirror not +1: the conversions need the rotated forms.
    bool UseRM() const;
    bool UseMirror() const { return mirrorX != 1.0; }
    void SetUseMirror(bool on) { mirrorX = on ? -1.0 : 1.0; }

    // The conversions without rotation or mirror.
    void ClientToImageOld(double cx, double cy, double& x, double& y) const;
    void ImageToClientOld(double x, double y, double& cx, double& cy) const;

    // A canvas point on the zoomed canvas whose left and top are shifted by a negative offset.
    void ImageToCanvas(double x, double y, double& px, double& py) const;
    void ImageToCanvas(double vx, double vy, double x, double y, double& px, double& py) const;

    // Folds an angle into [0, 2 pi] as SetRot does.
    static double FoldRot(double r);

private:
    CDovidView* view; // not owned
    double viewX = 0.0;
    double viewY = 0.0;
    double zoom = 1.0;
    double rot = 0.0;
    double mirrorX = 1.0;
    double mirrorY = 1.0;
};

} // namespace vesk
