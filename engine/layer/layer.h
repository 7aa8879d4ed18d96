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
#include <set>
#include <string>
#include <vector>

#include "engine/layer/layer_effect.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/layer_prop.h"
#include "engine/layer/text_part.h"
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
    CDovidLayerMask* CreateMask(int w, int h, CDovidLayerProp::TOperand op);
    CDovidLayerMask* CreateMask(int w, int h) { return CreateMask(w, h, CDovidLayerProp::kOpMask); }
    bool RemoveMask();
    CDovidLayerProp::TOperand Op() const { return prop.Op; }
    void SetOp(CDovidLayerProp::TOperand op);
    bool OpMask() const { return mask && prop.Op == CDovidLayerProp::kOpMask; }
    bool OpLayer() const { return !mask || prop.Op == CDovidLayerProp::kOpLayer; }
    void MoveLayer(int dx, int dy);
    void MoveMask(int dx, int dy);
    // Moves the edit target, and with the mask link both, by whole pixels.
    void Move(int dx, int dy);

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
    std::vector<int64_t>& GarbageStreams() { return garbageStreams; }
    void VacuumGarbageStreams(std::set<int64_t>& out);
    void FinalizeStreams(std::set<int64_t>& out);

    // Display scale of the thumbnails.
    double DevicePixelRatio() const { return devicePixelRatio; }
    void SetDevicePixelRatio(double r);

    // Change notification.
    void OnUpdate() { OnUpdate(true); }
    void OnUpdate(bool thumbnails);
    void OnUpdate(int x, int y, int width, int height, bool thumbnails);
    void OnUpdate(int x, int y, int width, int height) { OnUpdate(x, y, width, height, true); }
    void OnUpdate(const NRECT* r) { OnUpdate(r, true); }
    void OnUpdate(const NRECT* r, bool thumbnails);
    Future<bool> OnUpdateAsync(bool thumbnails);
    Future<bool> OnUpdateAsync() { return OnUpdateAsync(true); }
    void OnUpdate(CImageTile64* image);
    void OnUpdate(CImageTile32* image);
    void OnUpdate(CImageTile8* image);
    void OnUpdateClear();
    void OnUpdateBrush(const NRECT* rect);
    void OnUpdateBrushClose();
    void UpdateBoundRect() { boundRect = ColoredRectLayer(); }
    void SetBoundRect(const NRECT& r) { boundRect = r; }
    bool ShouldUpdateMipmap() const;

    // Thumbnails for the layer list (layer_thumb.cpp).
    void UpdateThumb() { UpdateThumb(thumb64, thumb32, thumb16, thumb8, false); }
    void UpdateThumb(CImage64& t64, CImage32& t32, CImage16& t16, CImage8& t8, bool force);

    // Memory figures and type reduction (layer_memory.cpp).

    // The halftone screen of grey layers (layer_halftone.cpp).
    void SetHalftone(THalftoneType type, int lines, bool resize);
    void UpdateHalftone(const NRECT* rect);

    // The watercolour-edge effect (layer_effect.cpp).
    void UpdateEffect(const NRECT* rect = nullptr);

    // Rendered content of vector, text, 3D and pen layers, and the histogram (layer_content.cpp).
    void UpdateHistogram();
    void UpdateVectorBuffer();
    void UpdateText();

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

    // The copy buffer (layer_copy_buffer.cpp).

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
    // The colour histogram per channel.
    std::array<std::vector<uint64_t>, 4> histogram;

    // The copy buffer.
    CImageTile64 copy64;
    CImageTile32 copy32;
    CImageTile16 copy16;
    CImageTile8 copy8;
    CImageTile1 copy1;
    CDirtyRect copyDirty;

private:
    bool Has(uint32_t flags) const { return LayerKindHas(prop.Type, flags); }
    static int FlagSlot(int slot) { return slot <= 0 || slot >= kSlots ? 0 : slot; }
    static int BufferSlot(int slot) { return slot < 0 ? 0 : slot; }
    // What the layer reads of its document; a layer without one sees a 1 x 1 canvas at the default
    // resolution.
    int CoreWidth() const;
    int CoreHeight() const;
    int CoreDpi() const;
    CImageTile32* CoreWorkImage32() const;
    void EmptyHalftoneScreens();
    void HalftoneRefresh();
    void ThumbRefresh();
    // The pyramid refresh of the kind's own image in one of the notification forms.
    void RefreshPyramid(int form, const NRECT* rect);

    CDovidCore* core = nullptr; // not owned
    CDovidLayerProp prop;
    std::vector<int64_t> streams;
    std::vector<int64_t> garbageStreams;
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

    // State of the halftone screen and the effect.

    // State of the rendered content.

    // State of the mask, placement, resampling and rotation.

    // State of liquify and the copy buffer.
};

} // namespace vesk
