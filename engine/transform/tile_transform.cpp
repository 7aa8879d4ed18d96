/*
 * Turns a layer transform into a list of textured quads and draws that list from one tile image
 * into another. RotZoomT, FreeTransformT and MeshT share one path: a CDovidAct helper pairs
 * destination positions with source positions, the result is one quad or is subdivided into many,
 * and DrawQuads draws them. DrawQuads either hands the whole list to a tile program or calls
 * Texmap quad by quad. List order matters in both cases, because a later quad is drawn over an
 * earlier one where they touch. The false result of a cancelled callback travels back unchanged to
 * the public methods.
 */
#include "engine/transform/tile_transform.h"

#include <algorithm>
#include <cmath>

#include "engine/transform/tipp.h"
#include "vesk/runtime/task.h"

namespace vesk {

void TFloatingTransform::MeshResize(int cols, int rows)
{
    // The lower limit of 2 keeps meshCols - 1 and meshRows - 1 at 1 or more; SetRect and
    // GetMeshVertex divide by them without checking.
    meshCols = std::max(cols, 2);
    meshRows = std::max(rows, 2);
    mesh.assign(size_t(meshCols) * size_t(meshRows), CVector2<double>());
}

// The corners go round the rectangle from top-left through top-right and bottom-right to
// bottom-left, the order in which GetFreeVertex pairs them with texture corners.
void TFloatingTransform::SetRect(double x, double y, double w, double h)
{
    freeV[0] = CVector2<double>(x, y);
    freeV[1] = CVector2<double>(x + w, y);
    freeV[2] = CVector2<double>(x + w, y + h);
    freeV[3] = CVector2<double>(x, y + h);
    // The outermost vertices land on the rectangle's edges: with 5 columns and w = 200 the step is
    // 200 / 4 = 50, so the columns stand at x + 0, 50, 100, 150 and 200.
    for (int j = 0; j < meshRows; ++j)
        for (int i = 0; i < meshCols; ++i)
            Mesh(i, j) = CVector2<double>(x + w / (meshCols - 1) * i, y + h / (meshRows - 1) * j);
}

// Scales each corner about the source's centre, then rotates it, then moves it to (x, y). For w =
// 100, h = 50, zoom 1 and a quarter turn, the corner (-50, -25) lands at (x + 25, y - 50).
void CDovidAct::RotZoomQuad(CTexmapVertex& quad, int w, int h, double x, double y, double angle, double zoomX,
                            double zoomY, bool flipX, bool flipY)
{
    quad.Clear();
    const double c = std::cos(angle), s = std::sin(angle);
    const double hw = w / 2.0, hh = h / 2.0;
    const double px[4] = {-hw, hw, hw, -hw}, py[4] = {-hh, -hh, hh, hh};
    // A flip swaps texture positions and leaves the destination corners alone, so the outline is
    // the same with or without it. With w = 100 and flipX the four u values are 100, 0, 0, 100
    // instead of 0, 100, 100, 0.
    const double tu[4] = {flipX ? double(w) : 0, flipX ? 0 : double(w), flipX ? 0 : double(w),
                          flipX ? double(w) : 0};
    const double tv[4] = {flipY ? double(h) : 0, flipY ? double(h) : 0, flipY ? 0 : double(h),
                          flipY ? 0 : double(h)};
    for (int k = 0; k < 4; ++k)
        quad.Add(x + px[k] * zoomX * c - py[k] * zoomY * s, y + px[k] * zoomX * s + py[k] * zoomY * c, tu[k],
                 tv[k]);
}

void CDovidAct::GetFreeVertex(CTexmapVertex& quad, const TFloatingTransform& floating, int w, int h)
{
    quad.Clear();
    const double tu[4] = {0, double(w), double(w), 0}, tv[4] = {0, 0, double(h), double(h)};
    for (int k = 0; k < 4; ++k)
        quad.Add(floating.FreeV(k).x, floating.FreeV(k).y, tu[k], tv[k]);
    // Flipping comes after the corners are added, since it works on the vertices the quad already
    // holds.
    if (floating.TransformFlipX()) quad.FlipX();
    if (floating.TransformFlipY()) quad.FlipY();
}

void CDovidAct::GetMeshVertex(TMeshRows& rows, const TFloatingTransform& floating, int w, int h)
{
    const int cols = floating.MeshCols(), rowCount = floating.MeshRows();
    // Assigning drops whatever the rows held before, so a reused container does not collect
    // vertices from two meshes.
    rows.assign(size_t(rowCount), {});
    for (int j = 0; j < rowCount; ++j) {
        rows[size_t(j)].reserve(size_t(cols));
        // Texture positions are evenly spaced however far the vertices were dragged. For w = 400
        // and 5 columns they are 0, 100, 200, 300 and 400, so the last column reaches the source's
        // far edge.
        for (int i = 0; i < cols; ++i) {
            const CVector2<double>& p = floating.Mesh(i, j);
            rows[size_t(j)].push_back(
                TTexmapVertex{p.x, p.y, (double(w) / (cols - 1)) * i, (double(h) / (rowCount - 1)) * j});
        }
    }
}

TFreeTransformSettings CDovidAct::FreeSettings(const TFloatingTransform& floating, int w, int h)
{
    TFreeTransformSettings s;
    // Integer division rounds down: a 1000 x 300 source gives max(10, 15, 4) = 15, while 640 x 640
    // or less stays at 10.
    s.grid = std::max({10, w / 64, h / 64});
    s.depth = 6;
    s.perspective = floating.Perspective();
    return s;
}

namespace {

// Returns false only for a cancelled run. Quads drawn before the cancel stay in the destination,
// so a caller that wants the old picture must restore it itself.
template <class TImage>
bool DrawQuads(const CTexmapInfo* info, TImage* dst, const TImage* src, const TTexmapQuadList& list,
               TProgressCallback progress)
{
    // A caller that works on each finished tile goes through the tile program on one thread too: the
    // tasks then run one after the other on this thread, each tile finished while it is in cache.
    if (NMultiThread() || info->optimize || info->tileDone) {
        Tipp program(dst);
        program.SetOptimize(info->optimize);
        program.SetTileDone(info->tileDone, info->tileDoneContext);
        // Each quad becomes one operation, pushed in list order; the program replays a tile's
        // operations in that order, which keeps overlaps the same as in the loop below. The
        // settings and the quad are copied, but src is only pointed to and must live until Execute
        // returns.
        for (const CTexmapVertex& q : list) {
            TippFunc* f = program.CreateFunc();
            f->BltTexmap(*info, q, src);
            program.Push(f);
        }
        return program.Execute(progress);
    }
    for (size_t k = 0; k < list.size(); ++k) {
        // Progress is asked before the quad is drawn, so a cancel at k = 3 leaves exactly quads 0
        // to 2 drawn.
        if (!CallbackPercent(progress, int(k), int(list.size()))) return false;
        Texmap(info, dst, src, nullptr, &list[k]);
    }
    return true;
}

template <class TImage>
bool RotZoomT(const CTexmapInfo* info, TImage* dst, const TImage* src, double x, double y, double angle,
              double zoomX, double zoomY, bool flipX, bool flipY, TProgressCallback progress)
{
    // A missing argument counts as nothing to do and returns true, because false would tell the
    // caller that the user cancelled.
    if (!info || !dst || !src) return true;
    TTexmapQuadList list(1);
    CDovidAct::RotZoomQuad(list[0], src->width, src->height, x, y, angle, zoomX, zoomY, flipX, flipY);
    return DrawQuads(info, dst, src, list, progress);
}

template <class TImage>
bool FreeTransformT(const CTexmapInfo* info, TImage* dst, const TImage* src,
                    const TFloatingTransform& floating, TProgressCallback progress)
{
    if (!info || !dst || !src) return true;
    CTexmapVertex quad;
    CDovidAct::GetFreeVertex(quad, floating, src->width, src->height);
    TTexmapQuadList list;
    // The source rectangle is cut into a grid of smaller quads here, since a single quad cannot
    // follow an arbitrary four-corner shape exactly.
    FreeTransformQuads(CDovidAct::FreeSettings(floating, src->width, src->height), quad, list);
    return DrawQuads(info, dst, src, list, progress);
}

template <class TImage>
bool MeshT(const CTexmapInfo* info, TImage* dst, const TImage* src, const TFloatingTransform& floating, int n,
           TProgressCallback progress)
{
    if (!info || !dst || !src) return true;
    TMeshRows rows;
    CDovidAct::GetMeshVertex(rows, floating, src->width, src->height);
    TTexmapQuadList list;
    // n is the number of quads along each side of a mesh cell, so n = 40 on a 5 x 5 mesh, which
    // has 4 x 4 cells, asks for 160 quads along a side.
    MeshTexmap(n, rows, list);
    return DrawQuads(info, dst, src, list, progress);
}

} // namespace

// Defines the three public methods of one depth by pasting D into the method and image names; the
// work stays in the templates above, so a change there reaches all depths.
#define VESK_DOVID_ACT_DEF(D, P, I)                                                                          \
    bool CDovidAct::RotZoom##D(const CTexmapInfo* info, CImageTile##D* dst, const CImageTile##D* src,        \
                               double x, double y, double angle, double zoomX, double zoomY, bool flipX,     \
                               bool flipY, TProgressCallback progress)                                       \
    {                                                                                                        \
        return RotZoomT(info, dst, src, x, y, angle, zoomX, zoomY, flipX, flipY, progress);                  \
    }                                                                                                        \
    bool CDovidAct::FreeTransform##D(const CTexmapInfo* info, CImageTile##D* dst, const CImageTile##D* src,  \
                                     const TFloatingTransform& floating, TProgressCallback progress)         \
    {                                                                                                        \
        return FreeTransformT(info, dst, src, floating, progress);                                           \
    }                                                                                                        \
    bool CDovidAct::Mesh##D(const CTexmapInfo* info, CImageTile##D* dst, const CImageTile##D* src,           \
                            const TFloatingTransform& floating, int subdivisions,                            \
                            TProgressCallback progress)                                                      \
    {                                                                                                        \
        return MeshT(info, dst, src, floating, subdivisions, progress);                                      \
    }
VESK_FOR_EACH_DEPTH(VESK_DOVID_ACT_DEF)
#undef VESK_DOVID_ACT_DEF

} // namespace vesk
