// The vertex and face lists of the objects of the 3-D scene, with their built-in primitives (box, ground
// grid, roof, stairway, bounding box). The vertex and face order of the builders is part of what
// documents store and the rasteriser reads, so it must not change. Positions are in object coordinates,
// y up, the primitives standing on y = 0.
#pragma once

#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/geometry/vector3.h"

namespace vesk {

struct CVertex3D
{
    CVector3 pos;
    CVector3 normal;
    TBpp32 color = TBpp32::FromWord(0xff000000);
    double s = 0;
    double t = 0;
};

class CVertices3D
{
public:
    // Builders refuse grids and stairs beyond these sizes (they come from documents), leaving the list empty.
    static constexpr int kMaxStairSteps = 4096;
    static constexpr long long kMaxPlaneVertices = 1 << 20;

    std::vector<CVertex3D> vertices;
    // Axis (0 x, 1 y, 2 z) of the strictly largest and strictly smallest extent and an axis of zero extent
    // (z before y before x); -1 when there is none. Set by AddClose, not by Add.
    int largestAxis = -1;
    int smallestAxis = -1;
    int flatAxis = -1;

    int Count() const { return int(vertices.size()); }
    void Clear();
    void Copy(const CVertices3D* src);

    // Null out of range.
    CVertex3D* Vertex(int i);
    const CVertex3D* Vertex(int i) const;

    // Each answers the new vertex, valid until the next change of the list.
    CVertex3D* Add();
    CVertex3D* Add(const CVertex3D* v);
    CVertex3D* Add(double x, double y, double z, double nx, double ny, double nz, TBpp32 color, double s,
                   double t);
    // The normal is the position scaled to length 1 (zero at the origin).
    CVertex3D* Add(double x, double y, double z, TBpp32 color, double s, double t);
    CVertex3D* Add(double x, double y, double z);
    void AddClose();

    // Mean position; (0, 0, 0) for an empty list.
    void GetGravity(double* x, double* y, double* z) const;
    // Per-axis minimum and maximum; nothing is written for an empty list.
    void GetBound(double* x0, double* x1, double* y0, double* y1, double* z0, double* z1) const;

    // Transforms of the positions only.
    void Normalize(double size);
    void Mul(double sx, double sy, double sz);
    void Move(double dx, double dy, double dz);
    void Center();
    void Mirror(bool x, bool y, bool z);
    void Rotate90(bool x, bool y, bool z);

    void SetBox(double w, double h, double d, TBpp32 color);
    // A grid of (nx + 1) x (nz + 1) vertices on y = 0, row by row. An axis with 0 divisions has a single
    // line of vertices at its lower edge; false, with an empty list, for negative or too many divisions.
    bool SetPlaneXZ(double w, double d, int nx, int nz, TBpp32 color);
    void SetRoof(double w, double h, double d, double ridge, TBpp32 color);
    // n steps of height sh and depth sd climbing toward +z; false, with an empty list, for too many steps.
    bool SetStairway(double w, double sh, double sd, int n, TBpp32 color);
    void SetBound(double x0, double x1, double y0, double y1, double z0, double z1, TBpp32 color);
};

struct CFace3D
{
    int count = 0;
    int index[4] = {0, 0, 0, 0};
    CVector3 normal;
};

class CMesh3D
{
public:
    int reserved = 0;
    std::vector<CFace3D> faces;

    int Count() const { return int(faces.size()); }
    void Clear();
    void Copy(const CMesh3D* src);

    CFace3D* Face(int i);
    const CFace3D* Face(int i) const;

    CFace3D* Add();
    CFace3D* Add(const CFace3D* f);
    CFace3D* Add(int a, int b, int c);
    CFace3D* Add(int a, int b, int c, int d);

    // The faces of the vertex builders of the same name; grids and stairs beyond the vertex builders'
    // limits give no faces.
    void SetBox3();
    void SetBox4();
    void SetPlane4(int nx, int nz);
    void SetRoof();
    void SetStairway(int n);

    // Unit normal (p1 - p0) x (p2 - p1) of each face's first three corners; zero for a face without area
    // or with an index that names no vertex.
    void SetFaceNormal(const CVertices3D* v);
    // Reverses the winding of every triangle and quad; normals stay.
    void Inverse();
};

} // namespace vesk
