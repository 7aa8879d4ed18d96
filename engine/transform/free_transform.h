// Cutting a transformed image into small convex textured quads for the texture mapper: the bilinear grid
// and the perspective subdivision of a four-corner (free) transform, and the Catmull-Rom surface of a mesh
// transform. Written once for every depth; the layer transforms, the view's preview and the tile-parallel
// program draw the lists they build.
#pragma once

#include <vector>

#include "engine/transform/texmap.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/shape.h"
#include "vesk/geometry/vector2.h"

namespace vesk {

using TTexmapQuadList = std::vector<CTexmapVertex>;
// Mesh vertices with their texture positions: rows[j][i] is column i of row j.
using TMeshRows = std::vector<std::vector<TTexmapVertex>>;
// (n + 1) x (n + 1) destination points of one mesh cell, row-major.
using TMeshCellGrid = std::vector<CVector2<double>>;

// How a free transform is subdivided: grid cells per side without perspective, and the perspective depth
// (2^depth cells per side) when the perspective switch is on.
struct TFreeTransformSettings
{
    int grid = 10;
    int depth = 6;
    bool perspective = true;
};

// Appends the n x n cells of the bilinear blend of quad's corners (top left, top right, bottom right,
// bottom left), rows outer; positions and texture coordinates blend alike. Nothing for n <= 0.
void FreeTransformDivide(const CTexmapVertex& quad, int n, TTexmapQuadList& list);

// Appends the 2^depth x 2^depth cells of the perspective subdivision, rows outer; depth <= 0 gives the quad
// itself. False, with nothing appended, when the quad is not convex or a construction meets parallel
// lines.
bool FreeTransformDividePersp(const CTexmapVertex& quad, int depth, TTexmapQuadList& list);

// The centre of the quad (tl, tr, bl, br) and the midpoints of its top, bottom, left and right edges as
// seen in perspective. False when a needed crossing does not exist.
bool PerspMidpoints(const CVector2<double>& tl, const CVector2<double>& tr, const CVector2<double>& bl,
                    const CVector2<double>& br, CVector2<double>* centre, CVector2<double>* top,
                    CVector2<double>* bottom, CVector2<double>* left, CVector2<double>* right);

// Makes each line exactly vertical (its first point takes the second's x) when it runs within 0.05
// degrees of vertical, so that near-vertical edges cross as vertical ones.
void SnapVertical(CLine& a, CLine& b);

// True when the quad's destination corners form a convex polygon with a consistent turn.
bool TexmapConvex(const CTexmapVertex& quad);

// Fills grid with the (n + 1) x (n + 1) points of mesh cell (i, j) (column i, row j) on the uniform
// Catmull-Rom surface through the mesh vertices; neighbours beyond the mesh are extrapolated linearly.
void GetMeshCellGrid(int n, TMeshCellGrid& grid, const TMeshRows& rows, int i, int j);

// Maps points from rect through a mesh transform along the surface its pixels are drawn on: mesh holds the
// columns x rows moved vertices row-major, which start on the uniform grid over rect, and each cell is cut
// into n x n bilinear pieces. Points outside rect continue the nearest border piece straight on; points
// that are not finite stay. Without a valid mesh (a rectangle without area, fewer than 2 x 2 vertices, a
// vertex list of another size, n <= 0) every point stays. Cell grids are built on first use.
class CMeshPointMap
{
public:
    CMeshPointMap(const NRECT& rect, int columns, int rows, const std::vector<CVector2<double>>& mesh, int n);
    bool Valid() const { return valid; }
    CVector2<double> Map(const CVector2<double>& p);

private:
    NRECT rect;
    int columns = 0, rows = 0, n = 0;
    double cellW = 0, cellH = 0;
    bool valid = false;
    TMeshRows vertices;
    std::vector<TMeshCellGrid> cells;
};

// Appends the n x n quads of cell (i, j) from its grid, with texture coordinates stepped evenly between
// the cell's corner texture positions.
void GetMeshCellVertex(int n, const TMeshCellGrid& grid, const TMeshRows& rows, int i, int j,
                       TTexmapQuadList& list);

// Appends the quads of every cell, cell rows outer, n x n per cell.
void MeshTexmap(int n, const TMeshRows& rows, TTexmapQuadList& list);

// The quad list of a free transform: the perspective subdivision when asked for and possible, else the
// grid.
void FreeTransformQuads(const TFreeTransformSettings& settings, const CTexmapVertex& quad,
                        TTexmapQuadList& list);

// The single-threaded free transform: builds the list and maps every quad in list order.
template <class TDst, class TSrc>
void FreeTransformTexmap(const TFreeTransformSettings& settings, const CTexmapInfo* info, TDst* dst,
                         const TSrc* src, const CTexmapVertex& quad)
{
    TTexmapQuadList list;
    FreeTransformQuads(settings, quad, list);
    for (const CTexmapVertex& q : list)
        Texmap(info, dst, src, nullptr, &q);
}

// The names the view's preview knows them by.
inline void FreeTransformGrid(const CTexmapVertex& quad, int n, TTexmapQuadList& list)
{
    FreeTransformDivide(quad, n, list);
}
inline bool FreeTransformPerspectiveGrid(const CTexmapVertex& quad, int depth, TTexmapQuadList& list)
{
    return FreeTransformDividePersp(quad, depth, list);
}
inline bool PerspectiveMidpoints(const CVector2<double>& tl, const CVector2<double>& tr,
                                 const CVector2<double>& bl, const CVector2<double>& br,
                                 CVector2<double>* centre, CVector2<double>* top, CVector2<double>* bottom,
                                 CVector2<double>* left, CVector2<double>* right)
{
    return PerspMidpoints(tl, tr, bl, br, centre, top, bottom, left, right);
}
inline void StraightenNearVertical(CLine& a, CLine& b)
{
    SnapVertical(a, b);
}
inline void CatmullRomCellGrid(int n, TMeshCellGrid& grid, const TMeshRows& rows, int i, int j)
{
    GetMeshCellGrid(n, grid, rows, i, j);
}

} // namespace vesk
