// The interactive view of the 3-D scene editor: turns pointer, wheel and key input on the editor's widget
// into changes of the scene camera and of the active object, and composes what the widget shows (the
// rendering centred on a checkerboard, a frame, and in rotate mode three rotation tracks). Qt build only.
#pragma once

#include <memory>

#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"
#include "vesk/scene3d/scene3d.h"
#include "vesk/scene3d/scene_raster.h"

class QPainter;

namespace vesk {

class CScene3DView
{
public:
    enum TMode : int { ModeSelect = 0, ModeMove = 1, ModeRotate = 2 };
    // Pointer buttons as the widget reports them: right is 2, every other button 1.
    static constexpr int kButtonLeft = 1;
    static constexpr int kButtonRight = 2;

    // The scene is not owned and must outlive the view; the view hands it the axis-label images it draws
    // and takes them back when it goes.
    CScene3DView(CScene3D* scene, double scale);
    ~CScene3DView();
    CScene3DView(const CScene3DView&) = delete;
    CScene3DView& operator=(const CScene3DView&) = delete;

    CScene3D* scene = nullptr;             // not owned
    double scale = 1;                      // user-interface scale of the track geometry
    std::unique_ptr<CImageView> viewImage; // what the widget paints, widget-sized
    std::unique_ptr<CImage32> sceneImage;  // the rendering
    std::unique_ptr<CImage32> shadowImage; // the shadows of the rendering, same size
    // "X", "Y" and "Z" in black on the opaque blue the rasteriser leaves out.
    std::unique_ptr<CImage32> labelX, labelY, labelZ;
    CImage32* background = nullptr;         // drawn under the rendering; not owned
    NRECT showRect = NRECT(0, 0, 640, 480); // its aspect is the rendering's aspect
    bool changed = false;                   // input changed the camera or an object; the editor clears it
    bool dragging = false;
    int lastX = 0;
    int lastY = 0;
    int button = kButtonLeft;
    bool cameraDrag = false; // plain drags act on the camera as with Space held
    bool dragRy = false;     // a left press started on RotateTrackX
    bool dragRx = false;     // ... on RotateTrackY
    bool dragRz = false;     // ... on RotateTrackZ
    int mode = ModeSelect;

    // The largest rectangle of the show rectangle's aspect inside w x h, at (0, 0).
    NRECT ImgRect(int w, int h) const;
    void OnResize(QPainter* painter, int w, int h);
    // Recomposes the view image and paints it when a painter is given; nothing without an active object.
    void UpdateView(QPainter* painter);
    void Display(QPainter* painter);

    void OnMouseDown(QPainter* painter, int x, int y, int button);
    // 0 nothing done, 1 an angle was dragged, 2 an object was moved, 3 the move was refused.
    int OnMouseMove(QPainter* painter, int x, int y);
    void OnMouseUp(QPainter* painter, int x, int y, int button);
    void OnDoubleClick(QPainter*) {}
    void OnWheelDown(QPainter* painter);
    void OnWheelUp(QPainter* painter);
    // Qt key codes: Page Up, plus and equals zoom in; Page Down and minus zoom out; in rotate mode the
    // arrow keys turn the active object in 15-degree steps.
    void OnKeyDown(QPainter* painter, int key);

    // The object under view point (x, y), or -1.
    int ObjectIndex(int x, int y);

    static bool NoKeyDown();
    bool CameraKeyDown() const;
    static bool ZoomKeyDown();

    bool CanRotateX(const CObject3D* obj) const;
    bool CanRotateY(const CObject3D* obj) const;
    bool CanRotateZ(const CObject3D* obj) const;

    NRECT RotateTrackX() const;
    NRECT RotateTrackY() const;
    NRECT RotateTrackZ() const;

    // Step sizes by camera distance: zoom by wheel and keys, panning, zoom by drag, moving objects.
    static double correctAimDist(double d);
    static double correctAimMove(double d);
    static double correctZoomDrag(double d);
    static double correctObjectMove(double d);

private:
    CCamera3D* Camera() const;
    CObjects3DList* Objects() const;
    CObject3D* Active() const;
    // Moves the eye toward (negative step) or away from the aim point, never onto it.
    void Zoom(double step);
    void DrawTracks(const CObject3D* obj);
};

} // namespace vesk
