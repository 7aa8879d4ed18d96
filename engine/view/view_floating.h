// The one floating operation of a view: a moved selected part, or a rotate-zoom, free (four-corner) or mesh
// transform. The pixels of the selected layers inside the transform rectangle are lifted into floating
// images (with saved copies to put everything back), optionally cut out of the layers, and shown
// transformed until the operation is committed or cancelled. The object draws nothing itself: the view's
// layer composition and overlay pass read the records and parameters while tiles are drawn, so the
// lifecycle operations (Begin, lift, restore, clear, undo) hold the document's drawing lock; the parameter
// accessors are called on the thread that drives the view's redraws, never during one.
#pragma once

#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

#include <memory>
#include <vector>

namespace vesk {

class CDovidLayer;
class CDovidView;

// The transform parameters of a floating operation; copied whole into and out of the operation's undo
// stack. Coordinates are canvas pixels (y down), angles radians.
struct CDovidViewFloatingState
{
    using TPoint = CVector2<double>;

    int type = 0; // 0 rotate-zoom, 1 free, 2 mesh
    bool center = true;
    bool flipX = false;
    bool flipY = false;
    // Displacement of the rotate-zoom frame's centre from the centre of the transform rectangle.
    double ofsX = 0;
    double ofsY = 0;
    double rot = 0; // kept in [0, 2 pi]
    double zoomX = 1.0;
    double zoomY = 1.0;
    bool symmX = false;
    bool symmY = false;
    // The frame anchors the input controller records at the start of a drag.
    std::vector<TPoint> anchor;
    // Offsets at the end of the last drag of a move-part operation.
    double ofsTmpX = 0;
    double ofsTmpY = 0;
    bool perspective = true;
    // Top-left, top-right, bottom-right, bottom-left.
    TPoint freeV[4];
    // Row-major: vertex (i, j) at i + j * meshColumns.
    std::vector<TPoint> mesh = std::vector<TPoint>(25);
    int meshColumns = 5;
    int meshRows = 5;
    bool meshSymmX = false;
    bool meshSymmY = false;

    // Back to an untransformed rotate-zoom; the centre and perspective flags, anchors, corners and mesh
    // stay.
    void Init();
};

class CDovidViewFloating
{
public:
    using TPoint = CVector2<double>;

    // The pixels lifted from one layer. Every image has the transform rectangle's size; pixel (i, j)
    // stands for canvas pixel (x + i, y + j). Any image may be absent. A mipmap's source is its floating
    // image; Level() reads source and reductions as one array of eleven images.
    struct LayerData
    {
        LayerData();
        ~LayerData();
        LayerData(LayerData&&) noexcept;
        LayerData& operator=(LayerData&&) noexcept;

        int layerIndex = -1;
        std::unique_ptr<CImageTile64> save64;
        std::unique_ptr<CImageTile32> save32;
        std::unique_ptr<CImageTile16> save16;
        std::unique_ptr<CImageTile8> save8;
        std::unique_ptr<CImageTile1> save1;
        std::unique_ptr<CImageTile16> saveMask;
        // The layer's own tiles, when a cut without a selection emptied the whole layer (all its content lay
        // in the rectangle): taken out instead of freed, so that a commit gives them back without copying.
        std::unique_ptr<CImageTile64> lifted64;
        std::unique_ptr<CImageTile32> lifted32;
        std::unique_ptr<CImageTile16> lifted16;
        std::unique_ptr<CImageTile8> lifted8;
        std::unique_ptr<CImageTile1> lifted1;
        // Folders only: copies of every layer of the folder's range, restored by id.
        std::vector<std::unique_ptr<CDovidLayer>> folderLayers;
        std::unique_ptr<CImageTile64> float64;
        std::unique_ptr<CImageTile32> float32; // for a folder: the folder rasterised
        std::unique_ptr<CImageTile16> float16;
        std::unique_ptr<CImageTile8> float8;
        std::unique_ptr<CImageTile1> float1;
        std::unique_ptr<CImageTile16> floatMask;
        std::unique_ptr<CMipmapTile64> mipmap64;
        std::unique_ptr<CMipmapTile32> mipmap32;
        std::unique_ptr<CMipmapTile16> mipmap16;
        std::unique_ptr<CMipmapTile8> mipmap8;
        std::unique_ptr<CMipmapTile1> mipmap1; // 8-bit reductions
        std::unique_ptr<CMipmapTile16> mipmapMask;

        // Index 0 the floating image, index L (1-10) its reduction L - 1; null when absent or out of
        // range. The 1-bit plane's reductions are 8-bit: Level1 answers only index 0.
        const CImageTile64* Level64(int level) const;
        const CImageTile32* Level32(int level) const;
        const CImageTile16* Level16(int level) const;
        const CImageTile8* Level8(int level) const;
        const CImageTile1* Level1(int level) const;
        const CImageTile8* Level1Reduced(int level) const; // levels 1-10 of the 1-bit plane
        const CImageTile16* LevelMask(int level) const;
    };

    explicit CDovidViewFloating(CDovidView* v);
    ~CDovidViewFloating();
    CDovidViewFloating(const CDovidViewFloating&) = delete;
    CDovidViewFloating& operator=(const CDovidViewFloating&) = delete;

    CDovidView* View() const { return view; }
    // A floating selection or transform is being shown.
    bool Active() const { return transformMode != 0; }

    // Operation lifecycle. Every Begin is made with no floating operation active.
    void BeginTransform();
    void BeginTransformFree();
    void BeginTransformMesh();
    void BeginMovePart(bool cut);
    // Puts the lifted pixels back and ends the operation.
    void CancelMovePart();
    // Ends the operation leaving the layers as they are.
    void EndTransform();
    // Lifts the selected layers inside the transform rectangle; cut removes the lifted part from them.
    void CreateFloating(bool cut);
    // Copies the saved pixels back into the layers; the records stay.
    void RestoreFloating();
    // The same pixels back for a commit, which ends the operation: a layer that the cut emptied takes its
    // own tiles back where nothing was drawn into it meanwhile, and the records may be spent.
    void RestoreFloatingForCommit();
    // Frees every record; the state and the undo stack stay until the next Begin.
    void ClearFloatingData();
    void PushUndo();
    // Steps back to the last pushed state; exhausted (and nothing changes) when one entry or none is left.
    void Undo(bool& exhausted);

    unsigned char TransformMode() const { return transformMode; }
    bool Transformed() const;
    bool TypeRotZoom() const { return state.type == 0; }
    bool TypeFree() const { return state.type == 1; }
    bool TypeMesh() const { return state.type == 2; }
    void SetTransformFree() { state.type = 1; }
    void SetTransformMesh() { state.type = 2; }

    int Num() const { return int(layers.size()); }
    int LayerIndex(int i) const { return layers[size_t(i)].layerIndex; }
    // The first record of the layer, else -1.
    int IndexByLayerIndex(int layer) const;
    const LayerData& Layer(int i) const { return layers[size_t(i)]; }
    const std::vector<LayerData>& Layers() const { return layers; }
    // The canvas rectangle the floating images cover, fixed by CreateFloating.
    const NRECT& Rect() const { return rect; }

    const CDovidViewFloatingState& State() const { return state; }
    CDovidViewFloatingState& State() { return state; }

    // Plain parameter accessors.
    bool TransformFlipX() const { return state.flipX; }
    void SetTransformFlipX(bool v) { state.flipX = v; }
    bool TransformFlipY() const { return state.flipY; }
    void SetTransformFlipY(bool v) { state.flipY = v; }
    double TransformOfsX() const { return state.ofsX; }
    void SetTransformOfsX(double v) { state.ofsX = v; }
    double TransformOfsY() const { return state.ofsY; }
    void SetTransformOfsY(double v) { state.ofsY = v; }
    double TransformZoomX() const { return state.zoomX; }
    void SetTransformZoomX(double v) { state.zoomX = v; }
    double TransformZoomY() const { return state.zoomY; }
    void SetTransformZoomY(double v) { state.zoomY = v; }
    bool TransformSymmX() const { return state.symmX; }
    void SetTransformSymmX(bool v) { state.symmX = v; }
    bool TransformSymmY() const { return state.symmY; }
    void SetTransformSymmY(bool v) { state.symmY = v; }
    bool TransformCenter() const { return state.center; }
    void SetTransformCenter(bool v) { state.center = v; }
    double TransformOfsTmpX() const { return state.ofsTmpX; }
    void SetTransformOfsTmpX(double v) { state.ofsTmpX = v; }
    double TransformOfsTmpY() const { return state.ofsTmpY; }
    void SetTransformOfsTmpY(double v) { state.ofsTmpY = v; }
    bool MeshSymmX() const { return state.meshSymmX; }
    void SetMeshSymmX(bool v) { state.meshSymmX = v; }
    bool MeshSymmY() const { return state.meshSymmY; }
    void SetMeshSymmY(bool v) { state.meshSymmY = v; }
    bool TransformPerspective() const { return state.perspective; }
    void SetTransformPerspective(bool v) { state.perspective = v; }
    double TransformRot() const { return state.rot; }
    // Stores r wrapped into [0, 2 pi]; 0 and 2 pi stay as they are.
    void SetTransformRot(double r);
    std::vector<TPoint>& TransformAnchor() { return state.anchor; }
    const std::vector<TPoint>& TransformAnchor() const { return state.anchor; }

    // The offsets rounded to whole pixels when unscaled or scaled about the centre, else unchanged.
    double TransformOfsX_Align() const;
    double TransformOfsY_Align() const;
    // The eight anchors of the frame (aligned offsets), clockwise from the top-left corner.
    void GetTransformAnchor8(std::vector<TPoint>& out) const;
    // The four free corners in corner order.
    void GetTransformAnchor4(std::vector<TPoint>& out) const;
    // The four corners of the rotate-zoom frame (offsets not aligned), top-left first, clockwise.
    void FrameCorners(TPoint out[4]) const;

    // Free corners: i must be 0 to 3.
    TPoint& FreeV(int i) { return state.freeV[i]; }
    const TPoint& FreeV(int i) const { return state.freeV[i]; }
    // Free corners := the frame corners.
    void StoreVertexFree();
    int FreeIndexSymmX(int i) const;
    int FreeIndexSymmY(int i) const;
    double FreeZoom() const;
    void FreeCenter(double* x, double* y) const;
    void FreeRotate(double cx, double cy, double angle);

    // Mesh vertex (i, j), the indexes clamped into the grid.
    TPoint& Mesh(int i, int j);
    const TPoint& Mesh(int i, int j) const;
    int MeshColumns() const { return state.meshColumns; }
    int MeshRows() const { return state.meshRows; }
    // New size, mesh type, and the grid rebuilt from the frame (edited vertices are discarded).
    void MeshResize(int columns, int rows);
    // Free corners := frame corners, mesh := the bilinear grid of the frame.
    void StoreVertexMesh();
    double MeshZoom() const { return 1.0; }
    void MeshMove(double dx, double dy);
    void MeshCenter(double* x, double* y) const;
    void MeshRotate(double cx, double cy, double angle);
    // Moves the free corners and every mesh vertex; the offsets stay.
    void MoveOffset(double dx, double dy);

    // Read and written directly by the input controller, the commit and the panels.
    bool movePart = false;
    bool cut = false;
    bool meshLock = false;

private:
    // spend: a layer's lifted tiles may go back into it.
    void PutBack(bool spend);

    CDovidView* view; // not owned
    unsigned char transformMode = 0;
    NRECT rect;
    CDovidViewFloatingState state;
    std::vector<CDovidViewFloatingState> undoStack;
    std::vector<LayerData> layers;
};

} // namespace vesk
