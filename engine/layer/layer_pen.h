// The pen part of a pen layer: its editable stroke objects, their selection and geometric edits, and their
// gradual redraw into the layer's 32-bit image. Every stroke keeps its own copy of the brush it was drawn
// with, so that later brush changes never alter strokes already on the layer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/brush/brush_info.h"
#include "engine/brush/brush_resource.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/symmetry.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/tile_image.h"
#include "vesk/image/tile_rotate.h"

namespace vesk {

class CDovidBrush;
class CDovidBrushDensity;
class CDovidLayer;

// One stroke of a pen layer. The stroke's brush pointer always designates this object's own brush record,
// and every fragment points at this object's stroke and update record; copying re-points them, so a copy
// never refers into its source.
class CPenObject
{
public:
    bool dirty = false; // fragments, bounds and dirty map must be rebuilt from the samples
    bool selected = false;
    CDovidBrushUpdateInfo info;
    CBrushInfo brush;
    TBrushType brushType = kBrushPen; // the engine's type when the stroke was recorded
    CDovidBrushSymmetry symmetry;
    CBrushStroke stroke;
    std::vector<CDovidBrushFragment> frags;
    NRECT bounds;         // what the fragments touch
    CDirtyRect dirtyMap;  // 128-pixel tiles the fragments touch
    int64_t drawTime = 0; // milliseconds the last replay took
    uint64_t seed = 0;    // seeds the C generator while the fragments are rebuilt

    CPenObject();
    CPenObject(const CPenObject& src);
    CPenObject& operator=(const CPenObject& src);
    void Copy(const CPenObject& src) { *this = src; }
    void Clear();

    std::vector<CStrokePoint>& Points() { return stroke.stroke.points; }
    const std::vector<CStrokePoint>& Points() const { return stroke.stroke.points; }

private:
    void Repoint();
};

// Rotation and scaling about a centre, then an offset: angle in radians.
struct CRotZoomParam
{
    double cx = 0;
    double cy = 0;
    double sx = 1;
    double sy = 1;
    double angle = 0;
    double tx = 0;
    double ty = 0;
};

class CDovidLayerPen
{
public:
    // The pointer tolerance of the hit tests, in view pixels, and the margin of the selection frame.
    static constexpr double kHitDistance = 7;
    static constexpr int kFrameMargin = 5;
    static constexpr int kTileUnit = 128;

    CDovidLayerPen();
    ~CDovidLayerPen();
    CDovidLayerPen(const CDovidLayerPen&) = delete;
    CDovidLayerPen& operator=(const CDovidLayerPen&) = delete;

    void SetParent(CDovidLayer* layer) { parent = layer; }
    CDovidLayer* Parent() const { return parent; }
    // Replaces the objects by copies of src's; nothing else is copied.
    void Copy(const CDovidLayerPen& src);

    // Appends a stroke with a private copy of its brush, the engine's type and symmetry, and the given
    // bounds and dirty map; the second form leaves both empty (strokes read from a file).
    void Add(const CBrushStroke& stroke, const CDovidBrush& engine, const CDovidBrushUpdateInfo& info,
             const NRECT& rect, const CDirtyRect& dirty);
    void Add(const CBrushStroke& stroke, const CDovidBrush& engine, const CDovidBrushUpdateInfo& info);
    // A stroke object kept elsewhere (an undo record) appended as it is, and the newest one dropped.
    void AppendObject(const CPenObject& o) { objects.push_back(o); }
    void RemoveLastObject()
    {
        if (!objects.empty()) objects.pop_back();
    }
    int Num() const { return int(objects.size()); }
    CPenObject& Object(int i) { return objects[size_t(i)]; }
    const CPenObject& Object(int i) const { return objects[size_t(i)]; }
    bool Valid(int i) const { return i >= 0 && size_t(i) < objects.size(); }
    // The drawing engine and its density buffer, made on first use with the brush files' resource: most
    // layers never hold a stroke, and making them was a large part of making a layer.
    CDovidBrush& Engine();
    CDovidBrushDensity& Density();

    // Selection: one flag per object, several may be set.
    std::vector<int> SelectedIndexes() const;
    // The first selected object; the last object when none is; -1 for an empty list.
    int SelectedIndex() const;
    // Selects exactly index (an index outside the list deselects all).
    void SetSelected(int index);
    bool Selected(int index) const;
    int SelectedNum() const;
    void ClearSelect();
    // Rectangle selection, mode 0 replace, 1 add, 2 remove (others only look); when no sample lies inside,
    // the stroke nearest to (x, y) is selected in addition, which is how a click picks one stroke.
    void Select(int x, int y, int w, int h, int mode);
    // The object owning the sample nearest to the point (ties keep the earlier one); 0 for an empty list.
    int NearestIndex(int x, int y) const;
    // The truncated samples of the selected objects grown by the frame margin; null with nothing selected.
    NRECT SelectedRect() const;
    // The union of the selected objects' bounds, which include the brush size.
    NRECT SelectedRectEx() const;

    // Geometric edits; every edited object is marked for a fragment rebuild.
    void Move(int index, double dx, double dy);
    void Move(const std::vector<int>& indexes, double dx, double dy);
    void MoveAll(double dx, double dy);
    void MoveSelected(double dx, double dy);
    // Drags handle 0..7 of the selection frame (start: the frame when the drag began, snapshot: the objects
    // then) to the pointer.
    void MoveCorner(const std::vector<CPenObject>& snapshot, const NRECT& start, int handle, double x,
                    double y);
    // Quarter turns, half turn and mirrors of every stroke inside a w x h canvas.
    void Rotate(TRotateType kind, int w, int h);
    void TransformRotZoom(const CRotZoomParam& param, bool all);
    // Maps the chosen strokes from rect onto the quadrilateral (top-left, top-right, bottom-right,
    // bottom-left); a rectangle without area leaves them unchanged.
    void TransformFree(const NRECT& rect, const std::vector<CVector2<double>>& corners, bool perspective,
                       bool all);
    // Maps the chosen strokes from rect through a mesh transform: mesh holds the columns x rows moved
    // vertices row-major (vertex (i, j) at i + j * columns), which start on the uniform grid over rect.
    // Samples follow the same surface the pixels are drawn on, cut into subdivisions x subdivisions
    // pieces per cell; samples outside rect continue the nearest border piece straight on. A rectangle
    // without area, fewer than 2 x 2 vertices or a vertex list of another size leave them unchanged.
    void TransformMesh(const NRECT& rect, int columns, int rows, const std::vector<CVector2<double>>& mesh,
                       int subdivisions, bool all);
    // Scales every sample for a canvas resample; scaleBrush also scales the brush sizes.
    void Resample(double sx, double sy, bool scaleBrush);
    static void MoveAnchor() {}

    // Hit tests; zoom is the view's, so the tolerance is measured in view pixels.
    // The topmost stroke passing near the point, else -1.
    int AboveStroke(double x, double y, double zoom) const;
    // The selection-frame handle near the point, else -1.
    int AboveTransform(double x, double y, double zoom) const;
    bool AboveRect(double x, double y) const;

    // Dirty bookkeeping.
    // Rebuilds the object's fragments and queues the tiles of its old and new place for redrawing.
    void UpdateMoveDirty(int index);
    // Rebuilds the fragments, bounds and dirty map of every object marked dirty.
    void UpdateFragments();
    CDirtyRect MergedDirtyRect(int w, int h) const;
    CDirtyRect MergedDirtyRectSelected(int w, int h) const;
    // One full tile square per tile of the w x h grid that some object touches, rows outer.
    std::vector<NRECT> MergedDirtyRects(int w, int h) const;

    // Pen layer drawing (layer_pen_draw.cpp)
    //
    // The layer's pixels are the replay of its strokes, in list order, through the pen part's own engine.
    // In every call below, image is the layer's 32-bit image and work the pre-stroke image the replay
    // composites over; the layer passes its own preStroke32, so a redraw never writes the document's edit
    // copy (a later stroke, its undo record and its cancel still read it). Two modes, by the document's
    // pen-layer tile switch (on without a document): tile mode rebuilds only the tiles pending in
    // redrawMap, each from every stroke that touches it, many tiles at once on the task runner; object
    // mode clears the layer and replays whole strokes one after another on the calling thread.

    // Starts a redraw: draw time = the current tick, the drawing flag set, from the first stroke.
    void BeginDrawGradually(CImageTile32* image, CImageTile32* work, int dpi);
    // Sizes the working images and maps to the layer and binds the engine's 32-bit targets; in object mode
    // empties the layer, work and the parent's pyramid; in tile mode with the refresh flag set rebuilds
    // the fragments of stale strokes and queues every tile some stroke touches.
    void InitDraw(CImageTile32* image, CImageTile32* work);
    // Continues the redraw for at most budget milliseconds, marking what it drew in drawnMap; done is set
    // once the redraw is complete (at once without anything to draw).
    void DrawGradually(CImageTile32* image, CImageTile32* work, bool& done, uint64_t budget);
    // One step of the object loop: one DrawObject call, or the completion.
    void DrawGraduallyStroke(CImageTile32* image, CImageTile32* work, bool& done);
    // The object loop for at most budget milliseconds, whatever the mode switch says.
    void DrawGraduallyStroke(CImageTile32* image, CImageTile32* work, bool& done, uint64_t budget);
    // A whole redraw in one call; returns the milliseconds it took, which also become the draw time.
    int64_t DrawOnce(CImageTile32* image, CImageTile32* work, int dpi);
    // Draws up to 50 ms of the object's dabs from the fragment position; true once the object is complete.
    bool DrawObject(CImageTile32* image, CImageTile32* work, CPenObject& object);
    // Rebuilds one tile of the working image from every stroke that touches it, in list order. Tiles are
    // independent: workers may run this for different tiles at the same time.
    void DrawTile(const NRECT& rect);
    static void DrawTile(CDovidLayerPen* pen, const NRECT& rect);
    // The tile-mode slice: pending tiles in batches of at most 64 on the task runner, the budget tested
    // between batches; the tiles not reached stay pending for the next slice.
    void DrawGraduallyTile(CImageTile32* image, CImageTile32* work, bool& done, uint64_t budget);
    // Every tile some stroke touches in one parallel run; always finishes.
    void DrawOnceTile(CImageTile32* image, CImageTile32* work, bool& done);
    // Marks every stroke's fragments stale, so that the next redraw recomputes them.
    void SetStrokesStale()
    {
        for (CPenObject& o : objects)
            o.dirty = true;
    }
    bool Drawing() const { return drawing; }
    // The milliseconds of the last finished redraw; the start tick while one runs.
    int64_t DrawMs() const { return drawTime; }
    // With true, the next InitDraw rebuilds stale strokes and the drawing flag is set.
    void SetNeedsRefresh(bool b);
    bool NeedsRefresh() const { return needsRefresh; }
    // The clock of the slices and of the engine's chunks (null: NTick), so tests can slice exactly.
    void SetTickSource(TTickSource clock);
    // The brush files the replay loaded, its own: never the tool settings' resource.
    CDovidBrushResource& Resource();

    CDovidLayer* parent = nullptr;   // not owned
    std::vector<CPenObject> objects; // index 0 is drawn first
    // The redraw's state.
    int64_t drawTime = 0; // start tick while a redraw runs, then the milliseconds it took
    CImageTile32 img32;   // the working image the engine draws into
    CImageTile64 img64;
    NRECT canvasRect;
    int32_t dpi = 600;
    bool needsRefresh = true;
    std::once_flag made; // engine, density and resource, made together by the first of their accessors
    std::unique_ptr<CDovidBrush> engine;
    std::unique_ptr<CDovidBrushDensity> density;
    CDirtyRect drawnMap;    // tiles drawn since the caller last took them
    CDirtyRect moveMap;     // the dirty map of the object last passed to UpdateMoveDirty
    CDirtyRect prevMoveMap; // moveMap as it was before that call
    CDirtyRect redrawMap;   // tiles still to redraw
    std::wstring loadedBrushFiles;
    bool drawing = false;
    int32_t nextObject = 0;
    int32_t fragPos = 0; // 0 when no object is half drawn
    // The image before the stroke being replayed: the pen part's own, so that a redraw never writes the
    // document's edit copy.
    CImageTile32 preStroke32;

private:
    // State of the pen layer drawing (layer_pen_draw.cpp)
    uint64_t Now() const;
    bool TileMode() const;
    // Copies the tiles the map marks from the working image into dst when the sizes agree.
    void CopyMarkedTiles(const CDirtyRect& map, CImageTile32* dst) const;

    TTickSource tickSource = nullptr;
    bool tileMode = true;                          // read from the document at InitDraw
    std::unique_ptr<CDovidBrushResource> resource; // made with engine and density

    // Every sample of the chosen objects through f; marks them dirty.
    template <class F> void ForPoints(bool all, F&& f);
};

} // namespace vesk
