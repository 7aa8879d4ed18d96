// The in-memory document: the core's description plus the layer table, up to 16 pixel selections, the
// caches of the pixel queries and six owned helpers (animation, timeline, merged-image cache, compositor,
// overlays, colour management).
//
// Lifetime: a new engine holds no layers and no selections; an Initialize form, a copy or a file reader
// fills it, and every initialised document has at least one selection. Open documents and undo snapshots
// are built over the process-wide tool state; temporary documents (previews, readers) over a
// CDovidEngineParam, which must outlive them.
//
// Threads: no lock; one owner thread at a time (the canvas's input thread or the UI thread). The working
// flag is the one member read from elsewhere (UI timers skip the document while it is set).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/core.h"
#include "engine/base/draw_mutex.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/document/engine_merged.h"
#include "engine/document/engine_overlay.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_timeline.h"
#include "engine/document/layer_table.h"
#include "engine/document/timelapse_recorder.h"
#include "engine/document/tool_state.h"
#include "engine/stroke/ruler.h"
#include "vesk/core/class_array.h"
#include "vesk/core/progress.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/memory/image_memory.h"

namespace vesk {

// The document's stroke density and blur buffers (engine/stroke/brush_density.h).
class CDovidBrushDensity;
class CBrushInfo;

// The interpolation a canvas resample was asked for: 0 standard, 1 nearest neighbour.
enum TResampleType : int32_t {
    kResampleStandard = 0,
    kResampleNearest = 1,
};

// Channel width of new bitmap layers: 0 eight bits (colour layers 32-bit), 1 sixteen bits (64-bit).
enum TLayerChannel : int32_t {
    kLayerChannel8 = 0,
    kLayerChannel16 = 1,
};

// Private tool state for a temporary document; destroyed in reverse (system, rulers, control, tool).
struct CDovidEngineParam
{
    CDovidTool tool;
    CDovidControl control;
    CDovidAlign align;
    CDovidSystem system;
};

class CDovidEngine : public CDovidCore
{
public:
    static constexpr int kMaxSelections = 16;
    using Selections = class_array<CDovidSelect, kMaxSelections>;

    CDovidEngine(CDovidTool* tool, CDovidControl* control, CDovidAlign* align, CDovidSystem* system);
    explicit CDovidEngine(CDovidEngineParam& param);
    ~CDovidEngine();
    CDovidEngine(const CDovidEngine&) = delete;
    CDovidEngine& operator=(const CDovidEngine&) = delete;

    // Frees the cached composite rows and clears the pixel cache; the row slots stay.
    void ClearCache();
    // Makes every canvas-sized buffer width x height (each clamped to the largest canvas); layers and
    // selections are the caller's. False when memory refused one of the pixel buffers (it keeps its old
    // size): the caller sizes them back before it reports the failure.
    bool OnResize(int width, int height);

    // Initialisation replaces the whole content; file data, depths and background stay.
    // Blank: no layers, one empty selection, the comic guide fitted and hidden.
    void Initialize(int width, int height);
    // Blank with one layer of the kind, named after the first free "Layer" number, active.
    void Initialize(int width, int height, TLayerType kind);
    void InitializeARGB(int width, int height);
    // One layer of the image's kind holding a copy of it.
    void Initialize(const CImageTile64* src);
    void Initialize(const CImageTile32* src);
    void Initialize(const CImageTile8* src);
    void Initialize(const CImageTile1* src);
    void Initialize(const CImage32* src);
    void Initialize(const CImage8* src);
    void Initialize(const CImage1* src);
    // One 32-bit image layer per image, bottom first; inFolders puts each into a folder of its own just
    // above it (a decoded animation becomes one folder per frame). No images gives a blank 320 x 240.
    void Initialize(class_array<CImage32, 1024>& images, bool inFolders);
    // The same for images handed one at a time, as a reader decodes them: next answers the next image, or
    // null after the last. It is not asked again once the layer table has no room for another frame.
    // Answers the images taken; none gives a blank 320 x 240.
    int InitializeFrames(const std::function<const CImage32*()>& next, bool inFolders);
    // For readers that fill the layer themselves.
    void AfterInitializeFromImage(CDovidLayer* layer);

    // Copying. CopyProp gives this document the source's description and as many empty layers and
    // selections; Copy adds every layer's and selection's content and the overlays.
    void CopyProp(const CDovidEngine& src);
    void Copy(const CDovidEngine& src);
    // A clipboard document of the source's selected layers (folder contents included), each cut down to
    // the source's selection of that index (the first by default, none for -1) and the canvas trimmed to
    // that selection's bounds when it holds anything; the topmost layer ends active. Without affected
    // layers, a blank 32-bit document.
    void CopySelected(CDovidEngine& src, int selectIndex = 0);
    // Renumbers a copied layer so that IDs start just above offset, mapping its parent through the same
    // shift (-1 when the source has no such parent).
    static void AdjustLayerID(CDovidLayer* layer, const CDovidEngine* src, const CDovidLayer* srcLayer,
                              int offset);

    // Selections. A 17th is refused: AddSelect does nothing, AddSelect8 answers null.
    void AddSelect(int width, int height);
    CDovidSelect* AddSelect8(int* outIndex);
    int SelectCount() const { return selections.count; }
    CDovidSelect* SelectAt(int i) const { return selections.Get(i); }
    CDovidSelect* CurrentSelect() const { return selections.Get(selections.active); }
    // The current selection's index, -1 when there is none (what undo records name it by).
    int CurrentSelectIndex() const { return CurrentSelect() ? selections.active : -1; }

    // Layers.
    CDovidLayerTable& LayerTable() { return layers; }
    const CDovidLayerTable& LayerTable() const { return layers; }
    int LayerCount() const { return layers.Count(); }
    CDovidLayer* LayerAt(int index) const { return layers.LayerAt(index); }
    int ActiveIndex() const { return layers.ActiveIndex(); }
    CDovidLayer* ActiveLayer() const { return layers.ActiveLayer(); }
    bool DeleteLayerAt(int index) { return layers.DeleteLayerAt(index); }
    bool SetLayer(int index, CDovidLayer* layer) { return layers.SetLayer(index, layer); }
    // Null when either index is outside its range; ActiveVectors null unless the active layer is a vector
    // layer.
    CDovidVector* VectorAt(int layerIndex, int objectIndex) const;
    CDovidVectorList* ActiveVectors() const;

    // Layer IDs and names.
    int MinLayerID() const { return layers.MinLayerID(); }
    int MaxLayerID() const { return layers.MaxLayerID(); }
    CDovidLayer* FindLayerByID(int id) const { return layers.FindLayerByID(id); }
    int FindLayerIndexByID(int id) const { return layers.FindLayerIndexByID(id); }
    // Gives every repeated ID but the first a fresh one; the contiguous block of a renumbered folder's
    // contents follows it to the new ID.
    void SanitizeLayerID();
    // base followed by the smallest positive number no layer name carries ("Layer1", "Layer2", ...).
    std::wstring NextLayerName(const std::wstring& base) const;
    void ClearLayerEdited();

    // Bounds of the content of every non-folder layer, as last refreshed.
    void UpdateBoundRect() { boundRect = layers.ContentRect(); }
    NRECT BoundRect() const { return boundRect; }

    // Active and selected layers. SetActive clamps, makes the layer active and alone selected, refreshes
    // the caches and records the change in the folders above it and in a recording time-lapse.
    void SetActive(int index);
    // Re-applies the current active index after a structural change.
    void SetActive();
    // Keeps a multi-selection that already holds the target.
    void SetActiveTo(int index);
    void SetActiveByID(int id);
    // Activates the layer standing for a frame: a folder's last activated layer while that is still inside
    // it, or else its lowest direct child; nothing when there is none.
    void SetActiveAnime(int index);
    // Steps to the next (or previous) animation frame, from the last frame to the first and back; nothing
    // with fewer than two frames.
    void SetActiveNextPrev(bool next);
    // Refreshes the cached parent indexes, pass-through lists and bounds after any change of the active
    // layer or of the table.
    void AfterSetActive(int index);
    // The part of it that follows the tree: what the compositor and the view read of the folders (parent
    // indexes, pass-through lists, folder and content bounds). Every write of a parent ends with it.
    void RefreshLayerTree();
    void SaveLastSelectedLayerID();
    // The active index first (-1 for an empty table), then the other selected indexes ascending.
    std::vector<int> GetActiveSelected() const;
    void SetActiveSelected(const std::vector<int>& list);
    void AddSelected(const std::vector<int>& list);
    // A displayed row to a table index: 0 before the list, the layer count past its end.
    int LayerIndexAbs(const std::vector<int>& list, int position) const;
    bool InsideCanvas(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }
    bool OutsideCanvas(int x, int y) const { return !InsideCanvas(x, y); }
    // Every layer's list of visible pass-through ancestors (only the direct parent with directOnly).
    void CacheThroughFolderFast(bool directOnly);
    // The area a transform acts on: the current selection's bounds when it holds anything, else the
    // bounds of the selected layers' pixels and masks that take part in the edit, grown by one pixel.
    NRECT TransformRect(bool exact) const;
    // Ascending indexes of the layers a transform moves: selected, or inside a selected folder (cached
    // parents); with editableOnly only brush-editable kinds and layers with a mask.
    std::vector<int> TransformIndex(bool editableOnly) const;
    // Dissolves the folder at index: its children move to its parent, its contents stay in place. A layer
    // that is not a folder is only made active.
    void CancelFolder(int index);
    // The pass-through folders above a non-folder layer, nearest first, through cached parent indexes;
    // with directOnly at most the direct parent.
    std::vector<CDovidLayer*> GetThroughFolderFast(int index, bool directOnly) const;

    // Small services.
    bool Working() const { return working.load(std::memory_order_acquire); }
    void SetWorking(bool on) { working.store(on, std::memory_order_release); }
    bool LiquifyPending() const { return liquifyPending; }
    void SetLiquifyPending(bool on) { liquifyPending = on; }
    bool SoloMode() const { return soloMode; }
    void SetSoloMode(bool on) { soloMode = on; }
    TLayerChannel LC() const { return layerChannel; }
    bool LC8() const { return layerChannel == kLayerChannel8; }
    bool LC16() const { return layerChannel == kLayerChannel16; }
    void SetLC(TLayerChannel c) { layerChannel = c; }
    // 16 bits for 16-bit grey and 64-bit colour, 8 for every other kind.
    void SetLC(TLayerType kind)
    {
        layerChannel = kind == kLayer16Bpp || kind == kLayer64Bpp ? kLayerChannel16 : kLayerChannel8;
    }
    TimelapseRecorder& Timelapse() { return timelapse; }
    const TimelapseRecorder& Timelapse() const { return timelapse; }
    void SetDpiAndUpdate(int d);
    // Halftone screens and text objects depend on the resolution.
    void AfterDpiChanged();
    // Opaque white for light colours (luma at least half), opaque black for dark ones.
    static TBpp32 IgnoredColor(TBpp32 c);
    static TBpp64 IgnoredColor(TBpp64 c);
    // Gathers the streams every layer no longer uses into the pending set; whether it holds any.
    bool HasPendingDelete();
    // The first preview at width x height; the second at the canvas scaled by the largest power of one
    // half that fits the first.
    void ResizePreview(int w, int h);

    // Memory of the working buffers in bytes: both previews, the allocated tiles of the edit copies and of
    // the pixel cache.
    int64_t SizeWork() const;
    // SizeWork plus every layer's memory and every selection's (engine_memory.cpp).
    uint64_t Size() const;
    // As Size, with each layer's detailed figure and the engine object itself.
    uint64_t SizeActual() const;
    // The largest own image a layer would take fully allocated; 0 without layers. Saving checks it
    // against the free memory.
    uint64_t MaxSizeLayerImg() const;

    // Canvas resize, trim and resample (engine_resize.cpp).
    // The new canvas is rect in the current canvas's coordinates (it may start before it and reach past
    // it). With crop the layer images are cut to it, otherwise their content only moves by (-x, -y).
    // Guides and rulers move with the canvas; the active and selected layers stay. One pool task per
    // layer (pen layers after them on the calling thread) and per selection; false when any failed.
    bool Trim(const NRECT* rect, bool crop, TProgressCallback progress);
    // The origin of a width x height canvas placed in this one by anchor 0..8 (rows top, middle, bottom;
    // columns left, centre, right); another anchor leaves x and y as they are.
    void TrimOffset(int width, int height, int anchor, int* x, int* y) const;
    // Trim to width x height placed by the anchor; (0, 0) for an anchor outside 0..8.
    bool Resize(int width, int height, int anchor, bool crop, TProgressCallback progress);
    using CDovidCore::Resize;
    // Scales the document, every layer, selection, guide and ruler to width x height. Nearest makes 32-bit
    // colour images take the nearest source pixel; others keep their layer's own filter. False when a
    // layer's stretch failed or the callback cancelled it (that layer stays as it was).
    bool Resample(int width, int height, TResampleType type, TProgressCallback progress);
    // Runs at the start of every layer's trim task, on the thread that trims it; a throw fails the task.
    static inline void (*trimTaskHook)(const CDovidLayer*) = nullptr;

    // Adding, duplicating and removing layers (engine_layers.cpp).
    // Where a new layer goes: the insert index, and through parent (may be null) the folder it joins.
    // Above the active layer in its folder, beneath it with below, at the top of an open active folder
    // (for a new folder only when that folder has contents); placeInTree false is a plain insert above
    // the active layer with no parent.
    int GetAddLayerPosition(bool below, bool folderAdd, bool placeInTree, CDovidLayer** parent) const;
    // Whether a layer inserted above the active one lies inside a clipping group.
    bool GetAddLayerProp() const;
    static void ApplyAddLayerProp(CDovidLayer* layer, bool clip);
    // The largest ID plus one (1 for an empty table).
    int NextLayerID() const;
    // The add forms leave the new layer active and alone selected and return it, null when nothing was
    // added; the index it went to is written to outIndex. maskKind: 0 plain, 1 mask, 2 stencil. Callers
    // re-apply the active layer (SetActive) afterwards.
    CDovidLayer* AddLayer1(bool placeInTree, bool below, int* outIndex = nullptr);
    CDovidLayer* AddLayer8(bool placeInTree, bool below, int maskKind, int* outIndex = nullptr);
    CDovidLayer* AddLayer16(bool placeInTree, bool below, int maskKind, int* outIndex = nullptr);
    CDovidLayer* AddLayer32(bool placeInTree, bool below, int* outIndex = nullptr);
    CDovidLayer* AddLayer64(bool placeInTree, bool below, int* outIndex = nullptr);
    // 32- or 64-bit colour by the document's channel depth; null for any other depth.
    CDovidLayer* AddLayerARGB(bool placeInTree, bool below, int* outIndex = nullptr);
    // 8- or 16-bit grey by the document's channel depth; null for any other depth.
    CDovidLayer* AddLayerDensity(bool placeInTree, bool below, int maskKind, int* outIndex = nullptr);
    CDovidLayer* AddLayerVector(bool placeInTree, bool below, int* outIndex = nullptr);
    CDovidLayer* AddLayerText(bool placeInTree, bool below, int* outIndex = nullptr);
    CDovidLayer* AddLayerPen(bool placeInTree, bool below, int* outIndex = nullptr);
    // No images and no name: only the document, the kind, the ID and the parent.
    CDovidLayer* AddLayerAdjust(bool placeInTree, bool below, int* outIndex = nullptr);
    // A pass-through folder; in animation mode with a top-level folder active, a new frame above it.
    CDovidLayer* AddLayerFolder(bool placeInTree, bool below, int* outIndex = nullptr);
    // A filled 1-bit background of the colour at the bottom, named "BG", at the top level.
    CDovidLayer* AddLayerForPSD(TBpp32 colour);
    // A layer at index (appended outside the table) holding copies of the given images, at their size;
    // the last given depth of 32, 8 and 1 bits sets the kind. The caller keeps the images.
    CDovidLayer* AddLayerImage(int index, const CImageTile32* t32, const CImageTile8* t8,
                               const CImageTile1* t1);
    CDovidLayer* AddLayerImage(int index, const CImage32* i32, const CImage8* i8, const CImage1* i1);
    // Inserts at index + 1 a whole copy of source, ID, parent and name included.
    CDovidLayer* AddLayer(int index, const CDovidLayer& source);
    // A new object at index of a vector layer's list (appended outside it), owned by this document; null
    // for a null or non-vector layer or a full list.
    CDovidVector* AddVector(CDovidLayer* layer, int index);
    // The active layer's mask, made when it has none; null without an active layer.
    CDovidLayerMask* AddLayerLM();
    void RemoveLayerLM();
    void ApplyLayerLM();
    // The active layer is not a folder, or a folder without contents.
    bool CanSimpleDuplicate() const;
    // Copies the active layer above itself and activates it (returns it); an active folder with contents
    // is copied whole through the block form, which returns null and leaves outIndex alone.
    CDovidLayer* DuplicateLayer(int* outIndex);
    // Copies the listed layers as one block above index at, with fresh IDs shifted by one amount so that
    // relations among them point to the copies; the last listed copy keeps its source's parent.
    void DuplicateLayer(const std::vector<CDovidLayer*>& list, int at);
    // Copies the selected layers and the contents of selected folders above the highest of them.
    void DuplicateLayerSelected();
    // A layer, or a folder with every member found by ID; then re-applies the active index.
    void RemoveLayer(int index);
    // The selected layers and the contents of selected folders; unless all is set, a selection covering
    // every layer removes nothing. Parents that went are cleared from the layers that remain.
    void RemoveLayerSelected(bool all);
    void RemoveLayerSelected() { RemoveLayerSelected(false); }
    // Groups of three (layer index, dx, dy): each raster, text or vector layer named by an index in the
    // table moves by (dx, dy), or by (-dx, -dy) with negate, which undoes the same call; other groups and
    // a trailing incomplete group are skipped. The active layer's edit copy is rebuilt afterwards.
    void MoveEach(const std::vector<int>& triples, bool negate);
    bool IsFrame(int index) const;
    // Number of top-level layers.
    int FrameNum() const;

    // Edit copies (engine_copy.cpp).
    // The copies hold the active layer's pixels (in the copy of its depth), the current selection's and
    // the active layer's mask's as they were before the edit in progress: strokes read them, a cancel
    // writes them back and every committed edit brings them up to date over what it changed.
    // Empties the five layer copies and takes a whole copy of the active layer's image.
    void UpdateCopy();
    // Brings the copy of the active layer's depth up to date over a rectangle in layer pixels: the whole
    // image for exactly (0, 0, width, height), else every 128-pixel tile the rectangle meets.
    void UpdateCopy(int x, int y, int w, int h);
    void UpdateCopySelect();
    // Pixel-exact over the rectangle (a whole copy for the image's own bounds).
    void UpdateCopySelect(int x, int y, int w, int h);
    // Empties the mask copy; with a mask on the active layer, a whole copy of it.
    void UpdateCopyLM();
    // Pixel-exact over the rectangle in mask pixels; nothing without a mask.
    void UpdateCopyLM(int x, int y, int w, int h);
    // Writes the copy of the active layer's depth back into the layer (the whole image, or over r) and
    // refreshes the layer when brushes draw on its kind.
    void UnsyncCopy();
    void UnsyncCopy(const NRECT* r);
    // Writes the selection copy back over r and rebuilds the selection's reduced levels there.
    void UnsyncCopySelect(const NRECT* r);
    // Marks the layer and each folder above it edited; a parent ID naming no layer ends the walk.
    void SetLayerEdit(CDovidLayer* layer);
    void ResizeWorkBuffer();
    // After a layer of another size was added: the reduced levels of its image follow the image's size.
    void OnLayerResize(CDovidLayer* layer);
    // Clears the stroke buffers and, with alsoLayerCopies, every layer's own copy.
    void ClearBrushDensity(bool alsoLayerCopies);
    // The stroke buffers, sized to the document (their blur buffers to the active layer's copy).
    CDovidBrushDensity* Density() const { return density.get(); }
    // Over every layer's own copy: empty it, forget its saved tiles only, put the saved tiles back (bottom
    // to top), and whether any layer saved a tile.
    void LayerCopyClear();
    void LayerCopyDirtyClear();
    void LayerCopyRevert();
    bool LayerCopyExists() const;

    // Layer selection, visibility and content queries (engine_query.cpp).
    // Selection lists: ascending table indexes. "Selected" below means the layer's own flag or that of a
    // folder above it (cached parents); "editable" means neither hidden nor locked.
    std::vector<int> SelectedIndexSimple() const; // own flag only
    std::vector<int> SelectedIndexBitmap() const; // editable bitmap layers (1 to 64 bits)
    std::vector<int> SelectedIndexText() const;   // editable text layers
    // Editable, unmasked layers to convert to 1, 8 or 32 bits (text layers too for 32), not already of the
    // target family.
    std::vector<int> SelectedIndexConvert(int kind) const;
    // Editable, unmasked colour layers needing a channel change: 64-bit ones for 8, 32-bit ones for 16.
    std::vector<int> SelectedIndexConvertLC(int kind) const;
    // Editable, unmasked layers whose kind can be reduced.
    std::vector<int> SelectedIndexConvertOpt() const;
    // The active folder alone when it edits its mask; else editable bitmap layers and mask-editing folders.
    std::vector<int> SelectedIndexFilter() const;
    // The selected layers without those whose enclosing folder (by ID) is also in the list.
    std::vector<int> SelectedIndexCopy() const;
    // The flagged layers and every layer inside a flagged folder at any depth (folders by ID).
    std::vector<int> AffectedLayerIndex() const;
    // 32, 8, 1 or 0: the widest editable selected bitmap layer.
    int SelectedMaxBpp() const;
    // Selection tests, false outside the table.
    bool Selected(int index) const;
    bool ParentSelected(int index) const; // a folder above (cached parents) is flagged
    bool LayerSelected(int index) const;  // own flag, or a folder above by ID
    bool IsLayerExistsByID(const std::vector<int>& indexes, int id) const;
    // Visibility. LayerVisible and LayerDraft climb by ID and answer false when the climb breaks.
    bool LayerVisible(int index) const;
    bool LayerDraft(int index) const;
    bool ParentFolderHidden(int index) const; // cached parents
    // Sets draw (never clears it) for the visible topmost layer of a clipping group, so that a group ends
    // at its last layer even when that layer is hidden.
    void ClippingLVF(int index, bool& draw) const;
    // The top-level folder holding the first layer with that ID (cached parents); null when none.
    CDovidLayer* FindRootFolderByIDFast(int id) const;
    // Whether animation mode shows the layer: a layer of the background first frame or of the active
    // layer's top-level folder, or one outside every top-level folder; false outside the table.
    bool LayerVisibleAnime(int index) const;
    // Every enclosing folder (by ID) open in the layer panel; LayerIndexUI its panel row, -1 when hidden.
    bool LayerVisibleUI(int index) const;
    int LayerIndexUI(int index) const;
    // Appends one entry per layer (1 visible, 0 hidden); Restore applies the entries present.
    void SaveLayerVisibles(std::vector<int>& out) const;
    void RestoreLayerVisibles(const std::vector<int>& in);
    // Content queries.
    bool IncludeClip() const;
    bool IncludeMask() const;
    bool IncludeVectorLayer() const;
    bool IncludeTextLayer() const;
    bool Include64bpp() const;
    bool IncludeHalftone() const;
    // A 1- or 8-bit layer coloured other than opaque black or white, hidden or not.
    bool IncludeColoredLayer() const;
    // A hidden non-folder layer, or a folder holding a hidden bitmap layer.
    bool IncludeHiddenLayer(int index) const;
    bool HasOutsideCanvasPixel() const;
    // 32 when showing the visible layers needs colour, else 8.
    int UsedColor() const;
    // Appends the font of every text object of the vector layers that out does not hold yet.
    void UsedFonts(std::vector<nstring>& out) const;
    int ComicTemplateNum() const;
    int VisibleVectorObjectNum() const;
    int LayerNumWithoutFolder() const;
    bool CanAddText(int index) const;
    // The 8-bit masking layer directly above the layer, null otherwise; *stencil 1 for a stencil.
    CDovidLayer* GetPsdLayerMask(const CDovidLayer* layer, int* stencil) const;
    // Every colour of the document's composite over its background, the most used first (equal counts by
    // ascending word). The argument is not read.
    std::vector<TBpp32> UsedPalette(int) const;
    // Document-wide loops.
    void EditAllLayer();
    void ClearLayerReferenced();
    void SetLayerReferenced(int index);
    void ResizeLayerThumb();
    // Frees the reduced levels of the 32-, 8- and 1-bit images; RevertLayerMipmap rebuilds every level.
    void FreeLayerMipmap();
    void RevertLayerMipmap();
    // Clears the cut flag of every vector object (after each undo and redo).
    void InitCutState();

    // Merged image cache and overlay images (engine_merged.cpp).

    CImageTile32& PixelCache() { return pixelCache; }
    int LineCacheRows() const { return int(lineCache.size()); }

    CDovidEngineAnimation* Animation() const { return animation.get(); }
    CDovidEngineTimeline* Timeline() const { return timeline.get(); }
    CDovidEngineMerged* Merged() const { return merged.get(); }
    CDovidEngineRaster* Raster() const { return raster.get(); }
    CDovidEngineOverlay* Overlays() const { return overlay.get(); }
    CDovidEngineCMS* CMS() const { return cms.get(); }

    // Thumbnail and preview images from mipmaps (view_misc.cpp)

    // Floating transform support (view_floating.cpp)
    // A folder's range in the table: first := its lowest member, last := the folder itself. False unless the
    // index names a folder with members.
    bool FolderRange(int index, int& first, int& last) const
    {
        return layers.FolderRange(index, first, last);
    }

    // Canvas rotation (engine_rotate.cpp)
    // Exact quarter turns, half turns and flips of the whole document: every layer kind's pixels, masks,
    // offsets, vector objects and pen strokes, every selection, the size (exchanged on a quarter turn)
    // and the comic guide's frames. Runs on the calling thread with the working flag set; the active and
    // selected layers stay. Progress counts one step per layer and per selection; its answer is ignored,
    // since a half-turned document is worth nothing. Always true.
    // fit false leaves every image where the turn put it, for a caller that lays them out itself (the undo
    // of a turn puts back the places it recorded; a second lay-out on the way could only lose pixels).
    bool Rotate(TRotateType kind, TProgressCallback callback, bool fit = true);
    bool RotateRight(TProgressCallback callback = nullptr) { return Rotate(ROTATE_RIGHT, callback); }
    bool RotateLeft(TProgressCallback callback = nullptr) { return Rotate(ROTATE_LEFT, callback); }
    bool RotateMirror(TProgressCallback callback = nullptr) { return Rotate(ROTATE_MIRROR, callback); }
    bool RotateUpsideDown(TProgressCallback callback = nullptr)
    {
        return Rotate(ROTATE_UPSIDEDOWN, callback);
    }
    bool Rotate180(TProgressCallback callback = nullptr) { return Rotate(ROTATE_180, callback); }

    // Layer channel conversion (engine_convert.cpp)
    // Change what kind of pixels a layer holds. The new image is filled before the kind changes, so a
    // source kind without a rule for the target, a layer already of the target kind or refused memory
    // leaves the layer as it was (false). A converted layer is marked edited, every tile gets a fresh
    // count, flat tiles collapse and the buffers its new kind does not use are freed. Run on the calling
    // thread with the working flag set; progress is reported and cannot cancel. Grey sources count as
    // screened by their halftone kind; one-bit and grey layers take the layer colour.
    // To 64-bit colour from kinds 1, 2, 3, 4, 7, 8; to 32-bit from 1, 2, 3, 5, 7, 8, 9.
    bool ConvertLayerTo64bpp(CDovidLayer* layer, TProgressCallback callback = nullptr);
    bool ConvertLayerTo32bpp(CDovidLayer* layer, TProgressCallback callback = nullptr);
    // To grey density from kinds 1, 3, 4, 5; applyColour gives set bits the density of the layer colour,
    // which then becomes opaque black.
    bool ConvertLayerTo8bpp(CDovidLayer* layer, bool applyColour, TProgressCallback callback = nullptr);
    // To one bit from kinds 2, 3, 4, 5.
    bool ConvertLayerTo1bpp(CDovidLayer* layer, TProgressCallback callback = nullptr);
    // Stores the document's layer channel and brings every colour layer to it (32-bit for 8 bits per
    // channel, 64-bit for 16); other kinds stay.
    void ConvertLC(TLayerChannel lc);
    // In place on an active 32-bit layer: flatten onto opaque white; turn brightness into transparency in
    // the colour's B, G, R. In place on an active grey layer: bake the halftone screen into the densities
    // and switch the screen off. False when the active layer is not of that kind.
    bool ConvertLayerDisableAlpha(TProgressCallback callback = nullptr);
    bool ConvertLayerBright(TBpp32 colour, TProgressCallback callback = nullptr);
    bool ConvertFixHalftone(TProgressCallback callback = nullptr);
    // Every layer but folders to 32-bit (the first two alike) or to 64-bit colour.
    void ForceColorLayer();
    void ForceColorLayer32() { ForceColorLayer(); }
    void ForceColorLayer64();
    // Grey layers lose their screen (60 lines kept), one-bit layers become grey and vector layers 32-bit.
    void ForceGrayLayer();

    // Merging layers (engine_merge.cpp)
    // The merges do not ask their guards; the menus and the layer panel do.
    // Whether the active layer can be blended into the layer directly below it.
    bool CanMergeDownLayer() const;
    // Blends the layer at index into the one below with its blend mode, opacity and clipping or masking
    // role, unites the masks, removes it and activates the merged layer. Index 0, an index outside the
    // table or an empty entry does nothing.
    void MergeDownLayer(int index);
    void MergeDownLayer();
    // Room for one more layer and an active folder with at least one member.
    bool CanMergeFolder() const;
    // Replaces the active folder by one 32-bit layer of its composite (drawn as if visible), in its place
    // and with its name, parent, clipping, masking and visibility; pass-through becomes normal.
    void MergeFolder();
    // At least two layers are affected by the selection.
    bool CanMergeSelected() const;
    // Replaces the affected layers by one colour layer (32- or 64-bit by the channel depth) of their
    // composite on a transparent background, placed where the lowest of them was.
    void MergeSelected();

    // Pixel queries and the line cache (engine_pixel.cpp)
    // Canvas coordinates. The caches hold composites for the sampling commands, which empty them
    // (ClearCache) before they start; each cache also remembers the options it was built with and is
    // emptied when a query asks with others. Caches are filled and emptied on the owner thread only.
    // src onto dst with the destination-alpha formula of the mode; pass-through and values outside the
    // modes leave dst alone.
    void PixelSet(TBlendMode mode, TBpp32* dst, const TBpp32* src, uint8_t opacity) const;
    // The painted layers at the point read straight from their images (no clipping, masks, folder modes,
    // screens or effects) over the background, then over opaque white; outside the canvas the background
    // itself. Safe from several threads at once while nothing writes the document.
    TBpp32 PixelGetBitmap(int x, int y, bool skipVector) const;
    // image (resized to dst's size) sampled from src with PixelGetBitmap, rows spread over the workers.
    void GetOverlay3D(const NRECT& src, const NRECT& dst, CImage32& image);
    // The eyedropper colour of one composited row; over white unless a transparent sample is allowed.
    TBpp32 PixelGetSpoit(int x, int y, bool blackLayers, bool excludeDraft, bool allowTransparent) const;
    // The bucket and wand reference colour as composited on the document background.
    TBpp32 PixelGetBucket(int x, int y);
    // The reference colour with every layer colour reduced to black or white, on opaque white.
    TBpp32 PixelGetBucketProtect(int x, int y) const;
    // The composite on a transparent background through the 128 x 128 tiles of the pixel cache; 0 outside.
    TBpp32 PixelGet(int x, int y);
    // The cached composite row y (canvas width x 4 bytes), made a 64-row slice at a time; masked moves
    // every channel towards the middle by the current selection. Null outside the canvas, and for a masked
    // request without a selection; the zero-filled fallback row when the row could not be kept.
    NMemHandle* CacheLine(int y, bool masked);
    // Rows of one slice of the line cache: the cache composites them together.
    static constexpr int kLineSliceRows = 64;
    // Canvas rows kLineSliceRows x index onwards composited into slice (resized to width x kLineSliceRows)
    // exactly as the line cache keeps them, without keeping them; rows past the canvas are left as the
    // compositor leaves them. False for a masked request without a selection, an index off the canvas or
    // refused memory. A caller that walks the whole canvas reuses one slice instead of filling the cache.
    bool ComposeLineSlice(CImage32& slice, int index, bool masked);
    // Appends, top to bottom, the layers that have a pixel at the point; whether out is not empty.
    bool PixelGetExist(int x, int y, bool skipDraft, std::vector<int>& out) const;

    // Capability guards and the structural queries they share (engine_guards.cpp)
    // Guards read the table and never change the document; menus ask them on every refresh and commands
    // again before acting. Those reading the active layer answer false when there is none.
    bool CanAddLayer() const;
    bool CanCombineInFolder() const;
    bool CanRasterLayer() const;
    // Importing a document as layers: room left, the active layer at the top level and no clipping or
    // masking layer directly above it.
    bool CanAddQVP() const;
    bool CanDuplicateLayer() const;
    bool CanRemoveLayer();
    bool CanCancelFolder() const;
    bool CanAddLayerMask() const;
    bool CanRemoveLayerMask() const;
    bool CanEnableLayerMask() const;
    bool CanApplyLayerMask() const;
    // Callers pass the active index.
    bool CanClippingLayer(int index) const;
    bool CanMaskLayer(int index) const;
    bool CanLayerUpper() const;
    bool CanLayerLower() const;
    // May the layer at from be dropped at insert position to (above the layer at to - 1) with parentID?
    bool CanLayerInsert(int to, int from, int parentID);
    bool CanFillLayer() const;
    bool CanClearLayer(const CDovidLayer* layer) const;
    bool CanClearLayer() const;
    bool CanClearThroughLayer() const;
    bool CanLayerToSelect() const;
    bool CanBeginTransformLayer() const;
    bool HasTransformPixel(const CDovidLayer* layer) const;
    // The folder rectangle of the active index (-1 without layers).
    NRECT FolderRect(bool exact) const;
    // The layer at a valid index, or a folder above it by ID, is locked; a parent ID naming no layer ends
    // the climb.
    bool LayerLocked(int index) const;
    bool CanBrush(bool folderOk, bool vectorOk) const;
    bool CanFill() const;
    bool CanEditCopy() const { return true; }
    bool CanEditCut(bool anyway) const;
    bool CanMaterialUpper() const;
    bool CanMaterialLower() const;
    // Both set false first; a rectangular frame sets both, a polygonal one the first only.
    void CanMaterialOp(bool& first, bool& second) const;
    // The number of folders above the layer by ID (0 at the top level and for an invalid index).
    int GetLevel(int index) const;
    // Ascending indexes of the layers selected or below a selected folder (cached parents).
    std::vector<int> SelectedIndex() const;

    // Brush pass-through and the liquify buffer (engine_passthrough.cpp)
    // Rectangles are in canvas pixels. The layers a pass-through stroke over rect acts on: visible and
    // unlocked with every folder above, not folders, painted inside rect; with onlySelected only selected
    // layers, with skipClipped and the setting on no clipped ones.
    std::vector<int> ThroughBrushIndex(const NRECT* rect, bool onlySelected, bool skipClipped) const;
    // Creates the tiles rect covers in every editable, selected layer.
    void AllocateLayerTile(const NRECT* rect);
    // Refreshes the reduced levels, effect and halftone of every layer painted inside rect, hidden or not.
    void OnUpdateBrush(const NRECT* rect);
    // How far (whole pixels plus one) the displacement inside rect's tiles reaches; (1, 1) for no tiles.
    static void LiquifyMax(const CImageTile64& displacement, const NRECT& rect, int& reachX, int& reachY);
    // Resamples every editable, selected layer painted near rect through the current displacement. With
    // saveTiles the area grows by the reach and each layer saves the tiles it meets for the first time.
    void ApplyLiquify(CBrushInfo* brush, const NRECT* rect, bool saveTiles, bool markEdited);
    // Clears both displacement images and every layer's own copy.
    void ClearLiquifyBuffer();

    // Drawing lock
    // Serialises everything that draws the document into its views: redraws, dirty marking, view resizes
    // and tile-cache changes hold it for their whole run. Re-entrant, so a redraw may mark dirty inside.
    // Tile workers never take it, and code holding it never waits for the UI thread.
    CDrawMutex& DrawLock() const { return drawLock; }

    // Lasso-fill exclusion points (fill_lasso.cpp)
    // The exclusion points of this document's fast closed-area lasso fill, canvas pixels in the order they
    // were tapped. The taps change them on the canvas thread while the view draws their marks: both go
    // through copies taken under the list's own guard.
    std::vector<CVector2<double>> LassoExcludes() const
    {
        std::lock_guard<std::mutex> guard(lassoExcludeGuard);
        return lassoExcludes;
    }
    void SetLassoExcludes(std::vector<CVector2<double>> points)
    {
        std::lock_guard<std::mutex> guard(lassoExcludeGuard);
        lassoExcludes.swap(points);
    }

private:
    void InitConstructor();
    void FreeLineCache();
    void DeleteSelections() { selections.Clear(); }
    // Blank document with one layer of the kind at the image's size; the caller fills the image.
    CDovidLayer* InitializeLayer(int w, int h, TLayerType kind);
    void FinishImageLayer(CDovidLayer* layer);

    // State of resize, trim and resample.

    // State of the thumbnail and preview images (view_misc.cpp)

    // State of the canvas rotation (engine_rotate.cpp)

    // State of the channel conversion (engine_convert.cpp)

    // State of merging (engine_merge.cpp)
    // Brings a merge's upper layer to the kind of the layer below it; false when there is no rule for the
    // pair, and the merge then blends no pixels.
    bool ConvertForMerge(CDovidLayer* upper, TLayerType kind);
    // The upper layer's 32- or 64-bit pixels as they are blended: its effect image when the lower layer
    // has none, with its overlay laid over a copy (held in scratch) when it has one.
    const CImageTile32* MergeSource32(CDovidLayer* upper, const CDovidLayer* lower, CImageTile32& scratch);
    const CImageTile64* MergeSource64(CDovidLayer* upper, const CDovidLayer* lower, CImageTile64& scratch);

    // State of the pixel queries (engine_pixel.cpp)
    // The row slots and the zero-filled fallback row for a canvas of width x height (rows freed first).
    void ResizeLineCache(int w, int h);
    // Empties a cache built with other options than the query's.
    void MatchPixelCache();
    void MatchLineCache(bool masked);
    // The options the caches' current content was composited with.
    bool pixelCacheSolo = false;
    bool lineCacheSolo = false;
    bool lineCacheMasked = false;
    const CDovidSelect* lineCacheSelect = nullptr;

    // State of the brush pass-through and the liquify buffer (engine_passthrough.cpp)

    // State of adding and removing layers.
    // Inserts a layer of the kind, sized to the canvas and numbered, where a new layer goes; parentID gets
    // the folder it is to join (-1 for none), read before the insert moves it. Null when refused.
    CDovidLayer* InsertNewLayer(TLayerType kind, bool placeInTree, bool below, int& parentID);
    // The shared steps of the bitmap, vector, text and pen adds.
    CDovidLayer* AddLayerInit(TLayerType kind, int maskKind, bool placeInTree, bool below, int* outIndex);

    // State of the edit copies.

    // State of the queries.

    // State of the merged cache and overlays.

    // State of the drawing lock
    mutable CDrawMutex drawLock;

    std::atomic<bool> working{false};
    bool liquifyPending = false;
    bool soloMode = false;
    TLayerChannel layerChannel = kLayerChannel8;
    CDovidLayerTable layers;
    Selections selections;
    CImageTile32 pixelCache;
    NRECT boundRect;
    std::vector<NMemHandle*> lineCache; // one slot per canvas row, filled on demand
    size_t lineBytes = 0;               // the size every row and the fallback row were allocated with
    NMemHandle* fallbackRow = nullptr;
    // Made in this order by InitConstructor and deleted in the same order by the destructor.
    std::unique_ptr<CDovidEngineAnimation> animation;
    std::unique_ptr<CDovidEngineTimeline> timeline;
    std::unique_ptr<CDovidEngineMerged> merged;
    std::unique_ptr<CDovidEngineRaster> raster;
    std::unique_ptr<CDovidEngineOverlay> overlay;
    std::unique_ptr<CDovidEngineCMS> cms;
    TimelapseRecorder timelapse;
    // Held through its declaration only: the unit that creates the buffers supplies the deleter.
    std::shared_ptr<CDovidBrushDensity> density;

    // State of the lasso-fill exclusion points (fill_lasso.cpp)
    mutable std::mutex lassoExcludeGuard;
    std::vector<CVector2<double>> lassoExcludes;
};

} // namespace vesk
