// The model of the 3-D perspective reference scene: the scene camera, the parametric objects (box, ground
// plane, roof, stairway), imported meshes and camera markers, and the ordered list of up to 1024 objects
// with its selection. Lengths are scene units, angles radians, except the camera's angle of view in
// degrees.
#pragma once

#include <cstdint>

#include "vesk/core/base.h"
#include "vesk/core/class_array.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/vector3.h"
#include "vesk/scene3d/mesh3d.h"

namespace vesk {

enum TPrimitive3D : int32_t {
    Primitive3DNone = 0,
    Primitive3DCamera = 1,
    Primitive3DBox = 2,
    Primitive3DPlane = 3,
    Primitive3DRoof = 4,
    Primitive3DStairway = 5,
    Primitive3DMesh = 7,
};

// A camera pose as camera markers and documents keep it.
struct TPrimitive3DCamera
{
    double ax = 0, ay = 0, az = 0; // aim point
    double distance = 0;           // from the aim point to the eye
    double rx = 0;                 // pitch
    double ry = 0;                 // yaw
    double rz = 0;                 // roll of the whole picture
    double angle = 0;              // angle of view, degrees
};

struct TPrimitive3DBox
{
    double x = 0, y = 0, z = 0;
};

struct TPrimitive3DPlane
{
    double x = 0, z = 0;
    int divx = 0, divz = 0; // grid divisions
    bool stage = false;     // the ground stage of the scene
};

struct TPrimitive3DRoof
{
    double x = 0, y = 0, z = 0;
    double m = 0; // ridge position, 0.5 over the middle
};

struct TPrimitive3DStairway
{
    double x = 0;
    double y = 0; // height of one step
    double z = 0; // depth of one step
    int n = 0;
};

struct TPrimitive3DMesh
{
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0; // bounds of the vertices
    double x = 0, y = 0, z = 0;                            // size the mesh is fitted to
    double sx = 0, sy = 0, sz = 0;                         // per-axis scale that fits it
};

class CCamera3D
{
public:
    // The eye never reaches the aim point: a smaller distance is raised to this.
    static constexpr double kMinDistance = 1.0;

    CVector3 position; // the eye, derived by SetAim
    double ry = 0;
    double rx = 0;
    double rz = 0;
    double angle = 90;
    double ax = 0, ay = 0, az = 0;
    double distance = 600;

    CCamera3D();
    void Initialize();
    // Raises the distance to kMinDistance where needed and puts the eye at distance from the aim point,
    // looking along +z turned by rx, then ry.
    void SetAim();
    void Set(const TPrimitive3DCamera& p);
    bool IsSame(const TPrimitive3DCamera& p) const;
    void Copy(const CCamera3D* src);
};

class CObject3D
{
public:
    TPrimitive3D type = Primitive3DNone;
    TPrimitive3DCamera camera;
    bool defaultCamera = false;
    TPrimitive3DBox box;
    TPrimitive3DPlane plane;
    TPrimitive3DRoof roof;
    TPrimitive3DStairway stairway;
    TPrimitive3DMesh mesh;
    TBpp32 color = TBpp32::FromWord(0xffff0000);
    bool visible = true;
    CVertices3D vertices;
    CMesh3D faces;
    nstring name;
    double px = 0, py = 0, pz = 0;
    double ry = 0, rx = 0, rz = 0;
    bool billboard = false; // turns with the camera's yaw instead of its own ry
    int divlong = 1;
    int divshort = 1;

    static TBpp32 ColorDefault() { return TBpp32::FromWord(0xff40ff40); }
    static TBpp32 ColorStage() { return TBpp32::FromWord(0xffd0d0d0); }

    CVector3 Position() const { return CVector3(px, py, pz); }

    void Copy(const CObject3D* src);

    void SetBox(double x, double y, double z);
    void SetPlaneXZ(double x, double z, int nx, int nz);
    void SetRoof(double x, double y, double z, double m);
    void SetStairway(double x, double y, double z, int n);
    // Rebuilds vertices and faces of the parametric types from their parameters; cameras and meshes are
    // left with empty lists.
    void Refresh();

    void SetCamera(const CCamera3D* cam);
    // Takes a mesh fitted to the size (x, y, z). An axis along which the mesh is flat keeps scale 1.
    void SetObj(const CVertices3D* v, const CMesh3D* m, double x, double y, double z);
    void SetObj(double x, double y, double z);
    void SetBound(double x0, double x1, double y0, double y1, double z0, double z1);

    // Puts the lowest vertex that a face uses, turned by the object's angles, at height y; an object
    // without such a vertex stays where it is.
    void SetBottom(double y);
    void MovePos(double dx, double dz)
    {
        px += dx;
        pz += dz;
    }
    void MoveY(double dy) { py += dy; }

    bool IsStage() const { return type == Primitive3DPlane && plane.stage; }
    bool CanDelete() const { return !IsStage(); }
    bool CanMove() const { return !IsStage() && type != Primitive3DCamera; }

private:
    // The rotation (and for meshes the scale) of the object without its translation.
    void RotorMatrix(C44Matrix* out) const;
};

// After every operation the flag list is as long as the object list and, when the list is not empty, the
// active object is selected.
class CObjects3DList : public class_array<CObject3D, 1024>
{
public:
    Flags selection;
    // Objects created so far per type 1 ... 7 (index type - 1), numbering the new objects' names.
    int primitiveCount[7] = {0, 0, 0, 0, 0, 0, 0};

    // A default object at the end, active and alone selected; null, with only the active object left
    // selected, when the list is full.
    CObject3D* Add(int* index);
    // A copy of the active object inserted after it, active and alone selected; null as Add when full.
    CObject3D* Duplicate(int* index);
    void DeleteActive();
    // An active camera marker hands the activity to object 0.
    void AfterEdit();
    // Makes index the active and only selected object; nothing for an index out of range.
    void SelectOnly(int index) { class_array::SelectOnly(index, selection); }

    int DefaultCameraIndex() const;
    void SetDefaultCamera(int index);
    int StageIndex() const;
    int ObjectNum(int type) const;

    void ClearPrimitiveCount();
    // Deletes every object and flag and zeroes the counters; the active indices keep their values.
    void Clear();
    void Copy(const CObjects3DList* src);
};

// Each adds one object (null when the list is full) standing on y = 0, in color with alpha 255.
CObject3D* SceneAddBox(CObjects3DList* list, TBpp32 color);
CObject3D* SceneAddPlane(CObjects3DList* list, TBpp32 color);
CObject3D* SceneAddRoof(CObjects3DList* list, TBpp32 color);
CObject3D* SceneAddStairway(CObjects3DList* list, TBpp32 color);

} // namespace vesk
