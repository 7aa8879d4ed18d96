// The software wireframe rasteriser of the 3-D reference scene and picking of the object under a screen
// point. A scene is a camera with a (not owned) object list: it draws the horizon, the outline and the
// division lines of every visible face back to front, the ground shadows into a second image, axis labels
// next to the active object, and leaves the active object's vanishing points and on-screen parallel
// directions for brush snapping.
//
// Everything drawn lands inside the show rectangle (clipped to the image); its centre is the projection
// centre. There is no depth buffer and nothing is filled on the main image.
#pragma once

#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/geometry/vector3.h"
#include "vesk/image/image32.h"
#include "vesk/scene3d/scene3d.h"

namespace vesk {

class CScene3D : public CCamera3D
{
public:
    // Depth given to the ground stage and starting value of the nearest pick.
    static constexpr double kFar = 999999999.9;

    CObjects3DList* objects = nullptr; // not owned; set by Initialize
    // Axis labels drawn next to the active object's edges, their opaque blue (0xff0000ff) left out; not
    // owned, handed in by whoever shows the scene.
    const CImage32* labelX = nullptr;
    const CImage32* labelY = nullptr;
    const CImage32* labelZ = nullptr;
    // Where opposite sides of the active object's quads meet on screen, and the screen directions
    // (radians) of the pairs that run parallel; both describe the last Rasterlize.
    std::vector<CVector2<double>> vanishPoints;
    std::vector<double> parallelAngles;
    bool brush3D = false; // objects other than the active one drawn lighter, their shadows grey
    double nearZ = 2.0;   // camera-space depth below which nothing is drawn; kept above 0
    bool culling = false;
    bool shadowing = true;
    // The view of the last drawing or picking call.
    NRECT showRect = NRECT(0, 0, 640, 480);
    double scale = 0; // pixels per unit of projected coordinates
    double focal = 1.0;
    double screenRot = 0;

    CScene3D() = default;

    using CCamera3D::Initialize;
    void Initialize(CObjects3DList* list) { objects = list; }
    // The other's camera pose, culling and shadowing; the rest stays.
    void Copy(const CScene3D* other);

    void SetShowRect(const NRECT* rect);
    void ToScreen(const CVector3* cameraPoint, CVector2<double>* out) const;
    // Moves an end that lies in front of the near plane onto it; false when both do.
    bool NearClip(CVector3* a, CVector3* b) const;

    void Object2WorldMatrix(const CObject3D* obj, C44Matrix* out) const;
    void World2CameraMatrix(C44Matrix* out) const;
    void FaceNormalMatrix(const CObject3D* obj, C44Matrix* out) const;

    // 0, 1 or 2: the axis along which a and b differ strictly most (ties give 2).
    static int GetAxis(const CVector3* a, const CVector3* b);
    static int OtherAxis(int a, int b);

    // The face index is not used. kind 1 draws a one-pixel line, kind 2 a two-pixel one.
    void DrawLine2D(CImage32* image, int face, const CVector2<double>* p, const CVector2<double>* q,
                    TBpp32 color, int kind) const;
    void DrawLine3D(CImage32* image, int face, const CVector3* a, const CVector3* b, TBpp32 color,
                    int kind) const;
    // n - 1 lines between matching points of a-b and c-d; every tenth a little darker.
    void DrawLineDiv(CImage32* image, int face, const CVector3* a, const CVector3* b, const CVector3* c,
                     const CVector3* d, TBpp32 color, int n) const;
    void DrawXYZ(CImage32* image, const CVector3* a, const CVector3* b, int axis) const;
    void FillShadow(CImage32* image, const CVector3* points, int count, TBpp32 color) const;

    void RasterlizeObject(CImage32* image, const NRECT* rect, const CObject3D* obj, bool active);
    void RasterlizeShadow(CImage32* shadowImage, const NRECT* rect, const CObject3D* obj, bool active);
    void Rasterlize(CImage32* image, CImage32* shadowImage, const NRECT* rect);

    // Index of the object whose face under (x, y) is nearest; the ground stage when none is hit; -1 when
    // there is neither.
    int ObjectIndex(const NRECT* rect, int x, int y);

private:
    class COrigin;
    // Screen position of pixel (0, 0) of the image being drawn into: the drawing calls of Rasterlize work
    // on a copy of the part of the image inside the show rectangle.
    int originX = 0;
    int originY = 0;

    double NearZ() const;
    void DrawObject(CImage32* image, const CObject3D* obj, bool active);
    void DrawShadow(CImage32* image, const CObject3D* obj, bool active);
    void DrawHorizon(CImage32* image, int imageHeight, const C44Matrix& cam);
    TBpp32 LineColor(const CObject3D* obj, bool active) const;
    TBpp32 ShadowColor(bool active) const;
};

} // namespace vesk
