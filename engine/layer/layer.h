// One layer of a document: its property record, one sparse tile image per pixel depth with its pyramid,
// the copy buffer, thumbnails, the parts of the non-raster kinds, the compositor's per-worker buffers,
// edit bookkeeping and the page-store stream ids of its stored data.
//
// Ownership: a layer has one owner (the document's layer table, an undo record or a temporary engine). The
// core pointer is never owned and is set only by Initialize, CopyProp and Copy. Images, pyramids and parts
// are held by value, the mask by std::unique_ptr; parts keep plain back-pointers.
//
// Threads: the layer takes no lock. The thread that owns the document works on it; after OnUpdateAsync
// the owner leaves the layer alone until the returned future resolves.
//
// Edit counts: pixels change only through the tile images, whose writes advance their counts. Whole-image
// operations read MaxTileEditCount first and set every count to that value + 1 after. Lock/Unlock
// TileEditCount nest a per-layer counter that only suspends SetTileEditCount and AddTileEditCount.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/layer/change_list.h"
#include "engine/layer/layer_effect.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/layer_prop.h"
#include "engine/layer/text_part.h"
#include "engine/layer/tile_save_marks.h"
#include "engine/layer/vector_list.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"
#include "vesk/raster/halftone.h"
#include "vesk/runtime/future.h"

namespace vesk {

class CDovidCore;

// The part of an adjustment layer: one value that nothing reads yet.
class CDovidLayerAdjust
{
public:
    uint64_t value = 0;
};

class CDovidLayer
{
public:
    static constexpr int kSlots = 16;

    CDovidLayer();
    ~CDovidLayer();
    CDovidLayer(const CDovidLayer&) = delete;
    CDovidLayer& operator=(const CDovidLayer&) = delete;

    // Construction and kind.
    void Initialize(TLayerType type, int width, int height, CDovidCore* core);
    void SetType(TLayerType type) { prop.Type = type; }
    void ClearUnusedBuffer();
    void ClearBuffer(TLayerType type);
    CDovidCore* Core() const { return core; }

    // Property record.
    CDovidLayerProp& Prop() { return prop; }
    const CDovidLayerProp& Prop() const { return prop; }
    void SetProp(const CDovidLayerProp& p) { prop.Set(p); }
    int ID() const { return prop.ID; }
    void SetID(int id) { prop.ID = id; }
    int ParentID() const { return prop.ParentID; }
    void SetParentID(int id) { prop.ParentID = id; }
    bool NoParent() const { return prop.ParentID == -1; }
    int ParentIndex() const { return prop.ParentIndex; }
    void SetParentIndex(int i) { prop.ParentIndex = i; }
    TLayerType Type() const { return prop.Type; }
    TBlendMode Mode() const { return prop.Mode; }
    void SetMode(TBlendMode m) { prop.Mode = m; }
    bool ModeThrough() const { return prop.Mode == kBlendThrough; }
    uint8_t Lumi() const { return prop.lumi; }
    void SetLumi(uint8_t l) { prop.lumi = l; }
    bool Visible() const { return prop.Visible; }
    void SetVisible(bool b) { prop.Visible = b; }
    uint8_t Alpha() const { return prop.Alpha; }
    void SetAlpha(uint8_t a) { prop.Alpha = a; }
    uint16_t Alpha16() const { return uint16_t(prop.Alpha * 257); }
    TBpp32 Color() const { return prop.Color; }
    void SetColor(TBpp32 c) { prop.Color = c; }
    TBpp32 UIColor() const { return prop.UIColor; }
    void SetUIColor(TBpp32 c) { prop.UIColor = c; }
    bool Draft() const { return prop.Draft; }
    void SetDraft(bool b) { prop.Draft = b; }
    bool Locked() const { return prop.Locked; }
    void SetLocked(bool b) { prop.Locked = b; }
    bool HiddenOrLocked() const { return !prop.Visible || prop.Locked; }
    bool Clipping() const { return prop.Clipping; }
    void SetClipping(bool b) { prop.Clipping = b; }
    bool ProtectAlpha() const { return prop.ProtectAlpha; }
    void SetProtectAlpha(bool b) { prop.ProtectAlpha = b; }
    bool Referenced() const { return prop.Referenced; }
    void SetReferenced(bool b) { prop.Referenced = b; }
    int FrameNum() const { return prop.FrameNum; }
    void SetFrameNum(int n) { prop.FrameNum = n; }
    bool OpenFolder() const { return prop.OpenFolder; }
    void SetOpenFolder(bool b) { prop.OpenFolder = b; }
    bool Masking() const { return prop.Masking; }
    void SetMasking(bool b) { prop.Masking = b; }
    int MaskingType() const { return prop.MaskingType; }
    void SetMaskingType(int t) { prop.MaskingType = t; }
    bool MaskingTypeMask() const { return prop.MaskingType == 0; }
    bool MaskingTypeStencil() const { return prop.MaskingType == 1; }
    bool ClippingOrMasking() const { return prop.Clipping || prop.Masking; }
    bool Base() const;
    TLayerAA AA() const { return prop.AA; }
    void SetAA(TLayerAA aa) { prop.AA = aa; }
    std::wstring& Name() { return prop.Name; }
    const std::wstring& Name() const { return prop.Name; }
    void SetName(const std::wstring& name) { prop.Name = name; }
    THalftoneType HalftoneType() const { return prop.HalftoneType; }
    int HalftoneLine() const { return prop.HalftoneLine; }
    bool HalftoneAA() const { return prop.HalftoneAA; }
    int OfsX() const { return prop.OfsX; }
    int OfsY() const { return prop.OfsY; }
    void SetOffset(int x, int y)
    {
        prop.OfsX = x;
        prop.OfsY = y;
    }
    TBltType MergeOp() const;
    TBltType ClipOp() const;

    // Kind predicates.
    bool Is1Bpp() const { return prop.Type == kLayer1Bpp; }
    bool Is8Bpp() const { return prop.Type == kLayer8Bpp; }
    bool Is16Bpp() const { return prop.Type == kLayer16Bpp; }
    bool Is32Bpp() const { return prop.Type == kLayer32Bpp; }
    bool Is64Bpp() const { return prop.Type == kLayer64Bpp; }
    bool IsFolder() const { return prop.Type == kLayerFolder; }
    bool IsVector() const { return prop.Type == kLayerVector; }
    bool IsText() const { return prop.Type == kLayerText; }
    bool IsPen() const { return prop.Type == kLayerPen; }
    bool IsAdjust() const { return prop.Type == kLayerAdjust; }
    bool TypeBitmap() const { return Has(kKindBitmap); }
    bool TypeBitmapOrFolder() const { return Has(kKindBitmap | kKindFolder); }
    bool TypeBrush() const { return Has(kKindBrush); }
    bool TypeBrush32() const { return Has(kKindBrush32); }
    bool TypeBrush64() const { return Has(kKindBrush64); }
    bool TypeARGB() const { return Has(kKindARGB); }
    bool TypeDensity() const { return Has(kKindDensity); }
    bool TypeTransform() const { return Has(kKindTransform); }
    bool TypeLayerColor() const { return Has(kKindLayerColor); }
    bool LC8() const { return Has(kKindLC8); }
    bool LC16() const { return Has(kKindLC16); }
    bool Type32() const { return Has(kKindType32); }
    bool Type64() const { return Has(kKindType64); }
    bool IsPen32() const { return IsPen(); }
    bool IsPen64() const { return false; }

    // Mask and edit target (the mask operations proper join with the mask's own work).
    bool HasMask() const { return mask != nullptr; }
    CDovidLayerMask* Mask() { return mask.get(); }
    const CDovidLayerMask* Mask() const { return mask.get(); }
    // Creates the mask, or re-sizes an existing one (its content stays only at the same size); the
    // forms without a size take the canvas size, which needs the document.
    CDovidLayerMask* CreateMask(int w, int h, CDovidLayerProp::TOperand op);
    CDovidLayerMask* CreateMask(int w, int h) { return CreateMask(w, h, CDovidLayerProp::kOpMask); }
    CDovidLayerMask* CreateMask(CDovidLayerProp::TOperand op);
    CDovidLayerMask* CreateMask() { return CreateMask(CDovidLayerProp::kOpMask); }
    bool RemoveMask();
    CDovidLayerProp::TOperand Op() const { return prop.Op; }
    // Only the layer (0) and an enabled mask (1) can be the target; anything else makes it the layer.
    void SetOp(CDovidLayerProp::TOperand op);
    bool OpMask() const { return mask && prop.Op == CDovidLayerProp::kOpMask; }
    bool OpLayer() const { return !mask || prop.Op == CDovidLayerProp::kOpLayer; }
    // Offsets and size of what the edit target names: the mask image or the layer's own.
    int OpOfsX() const { return OpMask() ? mask->OfsX() : prop.OfsX; }
    int OpOfsY() const { return OpMask() ? mask->OfsY() : prop.OfsY; }
    int OpWidth() const { return OpMask() ? mask->Width() : Width(); }
    int OpHeight() const { return OpMask() ? mask->Height() : Height(); }
    // What moves and transforms act on: the target, and with the mask link both.
    void OpLinked(bool& layer, bool& maskToo) const;
    bool MergeMask() const { return mask && mask->Enabled; }
    // Burns the mask into the pixels of a raster layer and removes it (other kinds only lose it); false
    // for a vector layer, which keeps its mask, and without a mask. The caller refreshes the layer.
    bool ApplyMask();
    // Cuts the raster pixels down to the selection (255 keeps, 0 removes), given in canvas coordinates;
    // an empty selection changes nothing.
    void ApplySelect(CImageTile8* selection);
    // Rebuilds a raster image around its content, keeping the offset 0 or a negative multiple of 128 and
    // the image over the whole canvas; other kinds move their parts. Without a document there is no
    // canvas to fit, and the raster kinds and the mask only shift their offsets.
    void MoveLayer(int dx, int dy);
    void MoveMask(int dx, int dy);
    // Moves the edit target, and with the mask link both, by whole pixels.
    void Move(int dx, int dy);
    // The image that holds content r (canvas coordinates) after a move: the content goes to (dstX, dstY)
    // of a width x height image at (ofsX, ofsY). width and height enter holding the canvas size.
    static void GetMoveParam(const NRECT& r, int& dstX, int& dstY, int& ofsX, int& ofsY, int& width,
                             int& height);
    // Re-bases what Move would move onto the canvas unless the layer already has that size at offset 0.
    void AdjustSize(int width, int height);
    bool OfsOrigin() const { return prop.OfsX == 0 && prop.OfsY == 0; }
    bool OfsAligned() const { return prop.OfsX % 128 == 0 && prop.OfsY % 128 == 0; }
    bool Movable() const;
    bool Rotable() const;
    // Turns the selected objects of a vector layer about (cx, cy); other kinds stay.
    void AddRoting(double angle, double cx, double cy);
    // The drag of the move tool: the offset so far and the part committed at the last FixMoving. The
    // read-outs keep only the longer axis while the document's Shift constraint is on.
    void SetMoving(double x, double y)
    {
        prop.MovingX = prop.MovingFixedX = x;
        prop.MovingY = prop.MovingFixedY = y;
    }
    void AddMoving(double dx, double dy)
    {
        prop.MovingX += dx;
        prop.MovingY += dy;
    }
    void FixMoving()
    {
        prop.MovingFixedX = prop.MovingX;
        prop.MovingFixedY = prop.MovingY;
    }
    bool IsMoving() const { return prop.MovingX != 0 || prop.MovingY != 0; }
    double MovingX() const;
    double MovingY() const;
    double MovingFixedX() const;
    double MovingFixedY() const;
    int MovingX_Int() const;
    int MovingY_Int() const;

    // Parts.
    CDovidLayerEffect& Effect() { return effect; }
    const CDovidLayerEffect& Effect() const { return effect; }
    CDovidLayerOverlay& Overlay() { return overlay; }
    const CDovidLayerOverlay& Overlay() const { return overlay; }
    CDovidLayerVector& Vector() { return vector; }
    const CDovidLayerVector& Vector() const { return vector; }
    CDovidLayerPen& Pen() { return pen; }
    const CDovidLayerPen& Pen() const { return pen; }
    CDovidLayerText& Text() { return text; }
    const CDovidLayerText& Text() const { return text; }
    CDovidLayerAdjust& Adjust() { return adjust; }
    const CDovidLayerAdjust& Adjust() const { return adjust; }
    CDovidLayerSVG& SVG() { return svg; }
    const CDovidLayerSVG& SVG() const { return svg; }
    bool Processing() const { return IsPen() && pen.Drawing(); }

    // Compositor work buffers per worker slot: negative slots use entry 0, slots above 15 give null.
    CImage32* FolderBuffer32(int slot);
    CImage32* ClipBuffer32(int slot);
    CImage64* FolderBuffer64(int slot);
    CImage64* ClipBuffer64(int slot);
    NRECT* DirtyRect(int slot);
    // Slots of 0 or less, or of 16 or more, use entry 0.
    void SetFirstFolder(bool b, int slot) { firstFolder[FlagSlot(slot)] = b; }
    bool FirstFolder(int slot) const { return firstFolder[FlagSlot(slot)]; }
    void SetFirstClip(bool b, int slot) { firstClip[FlagSlot(slot)] = b; }
    bool FirstClip(int slot) const { return firstClip[FlagSlot(slot)]; }

    // Edit bookkeeping.
    bool IsEdited() const { return edited; }
    uint64_t EditID() const { return editID; }
    uint64_t EditTime() const { return editTime; }
    bool IsNew() const { return isNew; }
    void SetEdited(bool b)
    {
        edited = b;
        isNew = false;
    }
    void SetNew(bool b) { isNew = b; }
    bool IsEditedOrNew() const { return edited || isNew; }
    bool NeedHistUpdate() const { return needHistUpdate; }
    void SetNeedHistUpdate(bool b) { needHistUpdate = b; }
    bool NeedLayerViewUpdate();
    void Edit();

    // Copying.
    void CopyProp(const CDovidLayer& src, CDovidCore* core, bool copyEdit);
    void CopyProp(const CDovidLayer& src, CDovidCore* core) { CopyProp(src, core, true); }
    void Copy(const CDovidLayer& src, CDovidCore* core);

    // Stored streams.
    std::vector<int64_t>& Streams() { return streams; }
    const std::vector<int64_t>& Streams() const { return streams; }
    std::vector<int64_t>& GarbageStreams() { return garbageStreams; }
    // What the store the layer is attached to holds of its saved image's tiles (set by the page-store save
    // once committed, and by the loader); a copy of the layer starts without.
    CTileSaveMarks& SavedTiles() { return savedTiles; }
    const CTileSaveMarks& SavedTiles() const { return savedTiles; }
    void VacuumGarbageStreams(std::set<int64_t>& out);
    void FinalizeStreams(std::set<int64_t>& out);

    // Display scale of the thumbnails.
    double DevicePixelRatio() const { return devicePixelRatio; }
    void SetDevicePixelRatio(double r);

    // Change notification.
    void OnUpdate() { OnUpdate(true); }
    void OnUpdate(bool thumbnails);
    // OnUpdate(thumbnails) whose vector render tells progress (may be null) between its bands; false when
    // progress asked to stop, the layer then left with an empty image and nothing after the render done.
    bool OnUpdate(bool thumbnails, TProgressCallback progress);
    void OnUpdate(int x, int y, int width, int height, bool thumbnails);
    void OnUpdate(int x, int y, int width, int height) { OnUpdate(x, y, width, height, true); }
    void OnUpdate(const NRECT* r) { OnUpdate(r, true); }
    void OnUpdate(const NRECT* r, bool thumbnails);
    // firstLevelDone: the tiles of the source and of the levels whose quadrant in the level below of the
    // layer's own pyramid was already written since its last resize (a feed's Done()); the rebuild leaves
    // them out.
    Future<bool> OnUpdateAsync(bool thumbnails,
                               std::shared_ptr<const std::vector<uint8_t>> firstLevelDone = nullptr);
    Future<bool> OnUpdateAsync() { return OnUpdateAsync(true); }
    // OnUpdate(thumbnails) after a reader placed the layer's tiles and fed the levels of its own pyramid as
    // they went in (fed: the feed's Done(), null for none); the rebuild leaves the fed quadrants out.
    // False as OnUpdate(thumbnails, progress) is.
    bool OnUpdateFed(std::shared_ptr<const std::vector<uint8_t>> fed, bool thumbnails = true,
                     TProgressCallback progress = nullptr);
    void OnUpdate(CImageTile64* image);
    void OnUpdate(CImageTile32* image);
    void OnUpdate(CImageTile8* image);
    void OnUpdateClear();
    void OnUpdateBrush(const NRECT* rect);
    void OnUpdateBrushClose();
    // The rectangles (layer pixels) of the changes above, for the developer overlays: list 0 the changes of
    // an area (OnUpdate with a rectangle), list 1 those of a stroke in progress (OnUpdateBrush). Each is
    // collected only while its overlay's switch is on and dropped at the next change once it is off.
    const CLayerChangeList& ChangeList(int which) const { return changeLists[which == 0 ? 0 : 1]; }
    void UpdateBoundRect() { boundRect = ColoredRectLayer(); }
    void SetBoundRect(const NRECT& r) { boundRect = r; }
    bool ShouldUpdateMipmap() const;
    // While held (holds nest), the refreshes of the layer's own pyramid and of its thumbnails are put off:
    // a command that changes the layer in several steps and reads neither in between holds them, and the
    // last release rebuilds each once, whole, if any step asked for it. fed: the Done() of a feed of the
    // pyramid's levels since they were last sized (see OnUpdateFed), passed to that rebuild; null for none.
    void HoldPyramid() { ++pyramidHold; }
    void ReleasePyramid(std::shared_ptr<const std::vector<uint8_t>> fed = nullptr);

    // Thumbnails for the layer list (layer_thumb.cpp).
    // Refreshes the layer's own thumbnails while the document keeps mipmaps (always without a document).
    void UpdateThumb();
    // Draws the layer's content into the image of its kind's depth (64, 32, 16 bits, or 8 bits for grey
    // and 1-bit layers), fitted into a square box of the engine's thumbnail size times the device pixel
    // ratio. The layer's own images of that depth and of 32 bits (whose size the layer list reads) take the
    // fitted size, the other two are 1 x 1 and zero; they are swapped in whole under the thumbnail
    // mutex; a caller's image keeps its size and receives the whole layer (or, with the crop switch on,
    // its coloured rectangle) scaled to it. force true shows the whole layer whatever the crop switch says.
    void UpdateThumb(CImage64& t64, CImage32& t32, CImage16& t16, CImage8& t8, bool force);
    // Zero pixels in all four own thumbnails; their sizes stay.
    void ClearThumb();
    // Readers on another thread (the layer list) take copies; false when memory for the copy was refused.
    bool CopyThumb(CImage64& out) const;
    bool CopyThumb(CImage32& out) const;
    bool CopyThumb(CImage16& out) const;
    bool CopyThumb(CImage8& out) const;
    // The mask's thumbnail, copied under the same mutex; false without a mask.
    bool CopyMaskThumb(CImage16& out) const;
    // Held while an own or the mask's thumbnail is replaced or copied out.
    std::mutex& ThumbMutex() const { return thumbMutex; }
    // Which thumbnail the kind draws: that of the depth of the image holding its pixels (1-bit layers
    // draw their coverage into the 8-bit one); folders and adjustment layers draw none.
    bool TypeThumb64() const { return ThumbDepth() == 64; }
    bool TypeThumb32() const { return ThumbDepth() == 32; }
    bool TypeThumb16() const { return ThumbDepth() == 16; }
    bool TypeThumb8() const { return ThumbDepth() == 8; }
    bool TypeThumb1() const { return ThumbDepth() == 1; }
    int ThumbDepth() const
    {
        const TLayerKindInfo* info = LayerKindInfo(prop.Type);
        return info ? info->ownDepth : 0;
    }

    // Memory figures and type reduction (layer_memory.cpp).
    // Figures read tile tables and image headers only, never pixels.
    // The document's memory total: allocated tiles of the five images, the copy buffer, the five pyramids,
    // a vector layer's objects, the 32-bit work buffers, the overlay and the effect.
    uint64_t Size() const;
    // The layer panel's figure in KiB: the kind's own image and pyramid, plus the overlay.
    uint64_t SizeView() const;
    // What the own image would take with every tile allocated; 0 for kinds without pixels of their own.
    uint64_t MaxSizeImg() const;
    // The detailed breakdown: the object, the 64 work buffers, the five images, the copy buffer, the five
    // pyramids, the effect, the pen part, the overlay, the thumbnails, the mask and the halftone data, each
    // with its tile tables and row caches.
    std::array<uint64_t, 11> SizeActual2() const;
    uint64_t SizeActual() const;
    // Over the 32-bit image: one-bit when every painted pixel is opaque and of one colour, eight-bit when
    // they are of one colour; false as soon as two painted pixels differ in colour. colour receives the
    // painted colour (alpha byte 0) and is left alone when nothing is painted.
    bool CanOptimizeType32(bool& oneBit, bool& eightBit, TBpp32& colour) const;
    // True when the 8-bit image holds only 0 and 255.
    bool CanOptimizeType8() const;
    // Reduce a one-colour 32-bit layer to a 1-bit or 8-bit layer of that colour, or a 0/255 8-bit layer to
    // a 1-bit one. All or nothing: the new image is filled first, and kind, colour and images change only
    // when every tile could be allocated. True when the layer was changed.
    bool OptimizeType32();
    bool OptimizeType8();
    bool OptimizeType();
    // Collapses the flat tiles of the own image of a raster kind.
    void Optimize();

    // The halftone screen of grey layers (layer_halftone.cpp).
    // Only 8-bit layers take a screen. Lines under 6 are stored as 5; cells are built only inside a
    // document, and a refused cell set leaves the screen empty.
    void SetHalftone(THalftoneType type, int lines, bool resize);
    void SetHalftone() { SetHalftone(prop.HalftoneType, prop.HalftoneLine, true); }
    bool TypeHalftone() const { return Is8Bpp(); }
    // Whole rebuild over the density's coloured tiles; a null rectangle means the same.
    void UpdateHalftone();
    void UpdateHalftone(const NRECT* rect);
    void UpdateHalftone(int x, int y, int w, int h);
    // Screens a rectangle of the density into a screen of the same size, whole tiles at a time on the task
    // runner; a uniformly empty density tile frees its screen tile.
    static void UpdateHalftone(const CHalftoneData& cells, CImageTile1& screen, const CImageTile8& density,
                               int x, int y, int w, int h, int ofsX, int ofsY);
    static void UpdateHalftoneAA(const CHalftoneData& cells, CImageTile16& screen, const CImageTile8& density,
                                 int x, int y, int w, int h, int ofsX, int ofsY);
    // One tile into whichever screen is given, whose tile must exist; density null means uniform.
    static void UpdateHalftone_Tile(const CHalftoneData& cells, CImageTile1* screen1, CImageTile16* screen16,
                                    const CImage8* density, TBpp8 uniform, int c, int r, int ofsX, int ofsY);
    // Where layer pixel 0 falls in the screen's repeat for a layer at the offset, pinning it to the canvas.
    static void GetHalftoneOffset(const CHalftoneData& cells, int ofsX, int ofsY, int& phaseX, int& phaseY);

    // The watercolour-edge effect (layer_effect.cpp).
    // Refreshes the effect result over the rectangle (null: whole layer) with the layer's own image; 1-,
    // 8- and 16-bit layers show their coverage in the layer colour. Nothing while the effect kind is 0.
    void UpdateEffect(const NRECT* rect = nullptr);
    bool UseEffect() const { return effect.Type() != 0; }
    // The kinds the effect is offered for.
    bool TypeEffect() const { return Is32Bpp() || Is64Bpp(); }

    // Rendered content of vector, text, 3D and pen layers, and the histogram (layer_content.cpp).
    void UpdateHistogram();
    void UpdateVectorBuffer();
    // False, with the image left empty, when progress (may be null) asked to stop between the bands.
    bool UpdateVectorBuffer(TProgressCallback progress);
    void UpdateText();
    void OnUpdateVectorMoving() { UpdateVectorBuffer(); }
    // As UpdateVectorBuffer, through the sequential renderer.
    void UpdateVectorBufferOld();
    void Update3D();
    // The gradual redraw of a pen layer into image 32. It replays over the pen part's own pre-stroke image,
    // never the document's edit copy, which a later stroke on the active layer still reads.
    void OnUpdatePen();
    // Restarts the redraw over the whole layer with every stroke recomputed (after an undo or redo).
    void OnUpdatePenRefresh();
    // One timer step of at most budget milliseconds: done tells whether the redraw is complete; rect
    // receives the area drawn in this step, left unchanged when nothing was drawn.
    void OnUpdatePenTimer(uint64_t budget, NRECT& rect, bool& done);
    // Counts of the counted pyramid level (see UpdateHistogram): red, green and blue values together
    // (grey values for grey layers), then each colour channel. 256 entries each.
    const std::vector<uint64_t>& HistAll() const { return Hist(0); }
    const std::vector<uint64_t>& HistR() const { return Hist(1); }
    const std::vector<uint64_t>& HistG() const { return Hist(2); }
    const std::vector<uint64_t>& HistB() const { return Hist(3); }

    // Resampling with the canvas (layer_resample.cpp).
    // Scales every part of the layer by (sx, sy); sizes round half away from zero and stay at least 1 x 1.
    // The one-bit image, text offset, pen strokes and vector objects change before the call returns; the
    // other images stretch on the CPU pool, and the layer must stay untouched until the future resolves.
    // A failed or cancelled stretch (code 2) puts the images back, so the layer ends as it was.
    Future<FUnit> ResampleAsync(double sx, double sy, struct ProgressChecker& checker);
    // Scales the vector objects (only the selected ones with selectedOnly) and refreshes the layer.
    void ResampleVector(double sx, double sy, bool selectedOnly, bool aroundOwnCorner);

    // Free rotation (layer_rotate.cpp).
    // Turns pixels and mask about the centre of their images by angle radians (counter-clockwise on the
    // screen), growing the images to hold the turned content; right angles sample nearest. A text layer
    // turns its text block, a vector layer nothing. False, with the layer unchanged, when the grown image
    // cannot be had.
    bool Rotate(double angle, TPixelGetFilter filter, TProgressCallback callback = nullptr);

    // Liquify (layer_liquify.cpp).
    // Resamples the canvas area from the saved pixels at each pixel's position plus its displacement.
    // newTiles are layer tiles reached for the first time: they are saved into the copy buffer first.
    void OnUpdateLiquify(const std::vector<NRECT>& newTiles, const CImageTile64* field,
                         TPixelGetFilter filter, const NRECT& area);

    // The copy buffer (layer_copy_buffer.cpp).
    // Only the copy image of the layer's own kind is used; the other kinds touch no image.
    bool CopyExists() const { return !copyDirty.IsNull(); }
    // Saves the tiles of rect (layer pixels) that no earlier save reached, before the caller changes them.
    void CopySave(const NRECT& rect);
    // Puts every saved tile back and notifies the change over the saved tiles.
    void CopyRevert();
    void CopyClear();
    // Exchanges layer and copy content on the copy's coloured tiles; twice restores both.
    void SwapImgCopy();
    void RevertFromCopy();
    // Marks exactly the allocated tiles of the copy image.
    void SyncCopyDirty();

    // Tile bookkeeping and pixel queries.
    uint64_t MaxTileEditCount() const;
    void SetTileEditCount(uint64_t n);
    void AddTileEditCount(uint64_t n);
    void LockTileEditCount() { ++tileEditLock; }
    void UnlockTileEditCount()
    {
        if (tileEditLock > 0) --tileEditLock;
    }
    bool TileEditCountLocked() const { return tileEditLock > 0; }
    NRECT ColoredRectLayer() const;
    NRECT ColoredRectCanvas() const;
    NRECT ColoredRectLayerDetail() const;
    NRECT ColoredRectCanvasDetail() const;
    void UpdateColoredRectDetail();
    NRECT ColoredRectDetail();
    NRECT ColoredRectDetailCached() const { return coloredRectDetailCache; }
    bool SomeTileColored() const;
    bool IsTileColored(const NRECT& r) const;
    void AllocateTile(const NRECT* canvasRect);
    bool Spoit(int x, int y, TBpp32& colour, int radius, bool alpha) const;
    CImageTile32* Img32View(int level);
    CImageTile64* Img64View(int level);
    bool ActFillBitmap() const;
    bool ActFillVector() const;
    bool GetMultiBrushImage(CImage32& out, bool trimmed);
    int BucketRefID() const { return bucketRefID; }
    int WandRefID() const { return wandRefID; }
    void SetBucketRefID(int id) { bucketRefID = id; }
    void SetWandRefID(int id) { wandRefID = id; }

    // Sizing.
    int Width() const;
    int Height() const;
    void Resize(int width, int height);
    void ResizeImgMipmap(int width, int height);
    void ResizeCopy();
    void ResizeOthers(int width, int height);
    void ResizeMipmap();
    void AfterResize(int width, int height);
    void Expand(int top, int bottom, int left, int right);
    void Trim(const NRECT& r, bool resize);

    // Images and pyramids, read directly by the compositor, the views and the stroke engine.
    CImageTile64& Img64() { return img64; }
    CImageTile32& Img32() { return img32; }
    CImageTile16& Img16() { return img16; }
    CImageTile8& Img8() { return img8; }
    CImageTile1& Img1() { return img1; }
    const CImageTile64& Img64() const { return img64; }
    const CImageTile32& Img32() const { return img32; }
    const CImageTile16& Img16() const { return img16; }
    const CImageTile8& Img8() const { return img8; }
    const CImageTile1& Img1() const { return img1; }
    CMipmapTile64& Mipmap64() { return mipmap64; }
    CMipmapTile32& Mipmap32() { return mipmap32; }
    CMipmapTile16& Mipmap16() { return mipmap16; }
    CMipmapTile8& Mipmap8() { return mipmap8; }
    CMipmapTile1& Mipmap1() { return mipmap1; }
    CImage64& Thumb64() { return thumb64; }
    CImage32& Thumb32() { return thumb32; }
    CImage16& Thumb16() { return thumb16; }
    CImage8& Thumb8() { return thumb8; }
    CHalftoneData& Halftone() { return halftone; }

    // Enclosing pass-through folders, cached by the document engine (not owned).
    std::vector<CDovidLayer*> throughFolders;
    int32_t lastActiveChildID = -1;
    NRECT boundRect;
    // The colour histogram per channel; empty until the first UpdateHistogram (a layer that is never
    // counted keeps no counters), read as zeros until then.
    std::array<std::vector<uint64_t>, 4> histogram;

    // The copy buffer.
    CImageTile64 copy64;
    CImageTile32 copy32;
    CImageTile16 copy16;
    CImageTile8 copy8;
    CImageTile1 copy1;
    CDirtyRect copyDirty;

    // Turning with the canvas (layer_turn.cpp).
    // The layer's share of an exact quarter turn, half turn or flip of the whole canvas, which is
    // canvasW x canvasH before the turn: raster offsets (and the mask's) move so that the content keeps
    // its place on the turned canvas, the images of the kind and the mask are turned, vector objects and
    // pen strokes follow (a vector layer's image only on quarter turns). Nothing is re-laid yet.
    void TurnWithCanvas(TRotateType kind, int canvasW, int canvasH);
    // Once the document carries its new size: a raster image or a mask whose offset is not the origin is
    // re-laid over the new canvas (unless relay is false), then everything sized after the layer follows
    // its size.
    void FitAfterTurn(bool relay = true);

private:
    bool Has(uint32_t flags) const { return LayerKindHas(prop.Type, flags); }
    const std::vector<uint64_t>& Hist(int channel) const;
    static int FlagSlot(int slot) { return slot <= 0 || slot >= kSlots ? 0 : slot; }
    static int BufferSlot(int slot) { return slot < 0 ? 0 : slot; }
    // What the layer reads of its document; a layer without one sees a 1 x 1 canvas at the default
    // resolution.
    int CoreWidth() const;
    int CoreHeight() const;
    int CoreDpi() const;
    void EmptyHalftoneScreens();
    void HalftoneRefresh();
    void ThumbRefresh();
    // The pyramid refresh of the kind's own image in one of the notification forms.
    void RefreshPyramid(int form, const NRECT* rect,
                        std::shared_ptr<const std::vector<uint8_t>> fed = nullptr);

    CDovidCore* core = nullptr; // not owned
    int pyramidHold = 0;
    bool pyramidDue = false;
    bool thumbDue = false;
    CDovidLayerProp prop;
    std::vector<int64_t> streams;
    std::vector<int64_t> garbageStreams;
    CTileSaveMarks savedTiles;
    bool firstFolder[kSlots] = {};
    bool firstClip[kSlots] = {};
    std::unique_ptr<CDovidLayerMask> mask;
    CDovidLayerOverlay overlay;
    CDovidLayerEffect effect;
    CDovidLayerAdjust adjust;
    CDovidLayerVector vector;
    CDovidLayerPen pen;
    CDovidLayerText text;
    CDovidLayerSVG svg;
    CImageTile64 img64;
    CImageTile32 img32;
    CImageTile16 img16;
    CImageTile8 img8;
    CImageTile1 img1;
    CMipmapTile64 mipmap64;
    CMipmapTile32 mipmap32;
    CMipmapTile16 mipmap16;
    CMipmapTile8 mipmap8;
    CMipmapTile1 mipmap1;
    CImage64 thumb64;
    CImage32 thumb32;
    CImage16 thumb16;
    CImage8 thumb8;
    int32_t bucketRefID = -1;
    int32_t wandRefID = -1;
    CHalftoneData halftone;
    NRECT coloredRectDetailCache;
    bool edited = false;
    uint64_t editTime = 0;
    uint64_t editID = 0;
    bool isNew = true;
    bool needHistUpdate = false;
    bool needLayerViewUpdate = false;
    int tileEditLock = 0;
    CImage32 folderBuffer32[kSlots];
    CImage32 clipBuffer32[kSlots];
    CImage64 folderBuffer64[kSlots];
    CImage64 clipBuffer64[kSlots];
    NRECT slotDirty[kSlots];
    double devicePixelRatio = 1.0;

    // State of the thumbnails and memory figures.
    mutable std::mutex thumbMutex;
    CLayerChangeList changeLists[2];
    // Takes the other layer's four thumbnails over, both layers' thumbnail mutexes held.
    void CopyThumbs(const CDovidLayer& src);

    // State of the halftone screen and the effect.

    // State of the rendered content.

    // State of the mask, placement, resampling and rotation.

    // State of liquify and the copy buffer.
};

} // namespace vesk
