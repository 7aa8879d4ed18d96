// The committed layer transforms: rotate-zoom, free (four corners, optionally in perspective) and mesh,
// from one tile image into another of the same depth. Each cuts the source into convex textured quads
// and draws them in list order, on the calling thread or, with multithreading on, through the
// tile-parallel program (identical pixels either way). The destination is drawn into, never resized.
#pragma once

#include <string>
#include <vector>

#include "engine/transform/free_transform.h"
#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"

namespace vesk {

class CDovidEngine;
class CDovidUndo;

// What the transforms read of the view's floating transform: the four free corners (where the source's
// top-left, top-right, bottom-right and bottom-left corners land), the flips, the perspective switch and
// the mesh of cols x rows destination vertices (each count at least 2). The view fills one from its
// floating operation.
class TFloatingTransform
{
public:
    TFloatingTransform() { MeshResize(5, 5); }

    const CVector2<double>& FreeV(int i) const { return freeV[i & 3]; }
    void SetFreeV(int i, const CVector2<double>& p) { freeV[i & 3] = p; }
    bool TransformFlipX() const { return flipX; }
    bool TransformFlipY() const { return flipY; }
    bool Perspective() const { return perspective; }
    void SetFlip(bool x, bool y)
    {
        flipX = x;
        flipY = y;
    }
    void SetPerspective(bool on) { perspective = on; }

    int MeshCols() const { return meshCols; }
    int MeshRows() const { return meshRows; }
    // Counts below 2 become 2; every vertex is reset to (0, 0).
    void MeshResize(int cols, int rows);
    const CVector2<double>& Mesh(int i, int j) const
    {
        return mesh[size_t(j) * size_t(meshCols) + size_t(i)];
    }
    CVector2<double>& Mesh(int i, int j) { return mesh[size_t(j) * size_t(meshCols) + size_t(i)]; }
    // The corners on the rectangle (x, y, w, h) and the mesh on its uniform grid: the untouched state.
    void SetRect(double x, double y, double w, double h);

private:
    CVector2<double> freeV[4];
    bool flipX = false, flipY = false;
    bool perspective = true;
    int meshCols = 0, meshRows = 0;
    std::vector<CVector2<double>> mesh;
};

class CDovidEvent;
class CDovidEngine;
class CDovidLayer;
class CDovidSelect;
class CDovidVector;
class CDovidView;

class CDovidAct
{
public:
    // After-edit bookkeeping and record helpers (engine/input/edit_record.cpp, described there)
    static void LayerEdit(CDovidView* view, CDovidLayer* layer, int x, int y, int w, int h);
    static void LayerEdit(CDovidView* view, CDovidLayer* layer, const NRECT& rect);
    static void LayerEdit(CDovidView* view, CDovidLayer* layer);
    static void LayerEdit(CDovidView* view, CDovidLayer* layer, bool refreshCopy);
    static void LayerEditClear(CDovidView* view, CDovidLayer* layer);
    static void LayerEditFin(CDovidEngine* engine, CDovidLayer* layer);
    static void LayerMaskEdit(CDovidView* view, CDovidLayer* layer, int x, int y, int w, int h);
    static void LayerMaskEdit(CDovidView* view, CDovidLayer* layer, const NRECT& rect);
    static void LayerMaskEdit(CDovidView* view, CDovidLayer* layer);
    static void LayerMaskEditClear(CDovidView* view, CDovidLayer* layer);
    static void SelectEdit(CDovidView* view, CDovidSelect* select, int x, int y, int w, int h);
    static void SelectEdit(CDovidView* view, CDovidSelect* select, const NRECT* rect);
    static void SelectEdit(CDovidView* view, CDovidSelect* select);
    static void SelectEditNew(CDovidView* view, CDovidSelect* select, int x, int y, int w, int h);
    static void SelectEditNew(CDovidView* view, CDovidSelect* select, const NRECT* rect);
    static void SelectEditClear(CDovidView* view, CDovidSelect* select);
    static void SelectEditFill(CDovidView* view, CDovidSelect* select);
    static void VectorEdit(CDovidEvent* event, CDovidLayer* layer, CDovidVector* object);
    static void VectorEdit(CDovidEvent* event, CDovidLayer* layer, CDovidVector* object, int x, int y, int w,
                           int h);
    static void AfterEdit3D(CDovidEngine* engine);
    static void EndLiquify(CDovidEvent* event);
    static void EndLiquifyBeforeEdit(CDovidEvent* event);
    static void RecordLayerSelection(CDovidEvent* event);
    static void RecordActiveLayer(CDovidEvent* event);
    static void GetFillRect(const CDovidLayer* layer, const CDovidSelect* select, const CImageTile8* coverage,
                            NRECT& canvasRect, NRECT& opRect);
    static void ApplyWithMask1(const NRECT& rect, const CImageTile1* src, CImageTile1* dst,
                               const CImageTile8* mask, int mx, int my);
    static void ApplyWithMask8(const NRECT& rect, const CImageTile8* src, CImageTile8* dst,
                               const CImageTile8* mask, int mx, int my);

    // Mesh subdivisions: quads per mesh cell side (the command passes 40). Each is false when the progress
    // callback cancelled it (the quads not yet drawn stay undrawn).
    // The source turned by angle (radians) about its centre and scaled per axis, its centre landing on
    // destination point (x, y), mirrored as the flips ask. One quad, exact since the map is affine.
#define VESK_DOVID_ACT_DECL(D, P, I)                                                                         \
    static bool RotZoom##D(const CTexmapInfo* info, CImageTile##D* dst, const CImageTile##D* src, double x,  \
                           double y, double angle, double zoomX, double zoomY, bool flipX, bool flipY,       \
                           TProgressCallback progress = nullptr);                                            \
    static bool FreeTransform##D(const CTexmapInfo* info, CImageTile##D* dst, const CImageTile##D* src,      \
                                 const TFloatingTransform& floating, TProgressCallback progress = nullptr);  \
    static bool Mesh##D(const CTexmapInfo* info, CImageTile##D* dst, const CImageTile##D* src,               \
                        const TFloatingTransform& floating, int subdivisions,                                \
                        TProgressCallback progress = nullptr);
    VESK_FOR_EACH_DEPTH(VESK_DOVID_ACT_DECL)
#undef VESK_DOVID_ACT_DECL

    // The rotate-zoom quad of a w x h source.
    static void RotZoomQuad(CTexmapVertex& quad, int w, int h, double x, double y, double angle, double zoomX,
                            double zoomY, bool flipX, bool flipY);
    // The free corners with the source rectangle's corners as texture positions, flipped as asked.
    static void GetFreeVertex(CTexmapVertex& quad, const TFloatingTransform& floating, int w, int h);
    // Fills the empty rows with the mesh vertices and their texture positions on the uniform grid.
    static void GetMeshVertex(TMeshRows& rows, const TFloatingTransform& floating, int w, int h);
    // The free transform's subdivision of a w x h source: one cell per 64 source pixels of the longer
    // side, never fewer than 10 per side; perspective depth 6.
    static TFreeTransformSettings FreeSettings(const TFloatingTransform& floating, int w, int h);

    // Coverage fills (engine/input/coverage_fill.cpp)
    // One colour through an 8-bit canvas-sized coverage into the document's active layer (or its mask);
    // the coverage is cut to the current selection in place. Each records one undo step under the label
    // and returns its rectangle in the filled image's coordinates (empty: nothing recorded or drawn).
    static NRECT Fill64_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                         const std::string& label);
    static NRECT Fill32_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                         const std::string& label);
    static NRECT Fill8_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                        const std::string& label);
    static NRECT Fill1_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                        const std::string& label);
    static NRECT FillMask_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                           const std::string& label);
    // The 16-bit grey layer: grey as FillMask_; the step records the whole layer.
    static NRECT Fill16_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                         const std::string& label);
};

} // namespace vesk
