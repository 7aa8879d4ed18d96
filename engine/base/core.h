// What describes a document apart from its layers and selections: the shared tool state, canvas size and
// resolution, channel depths, file data, the edit bookkeeping that undo and the view caches follow, the
// background and view switches, the navigator previews, the edit copies, the saved rulers, the guide
// lines, the comic page guide and the modifier keys of the last key event. Layers and commands reach the
// document through a pointer to it; only the document engine derives from it and is created.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/comic_guide.h"
#include "vesk/core/pixel.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidTool;
class CDovidControl;
class CDovidAlign;
class CDovidSystem;
class CSnapData; // the brush folder's ruler copy; complete wherever the rulers are used

// One guide line: direction 0 is a vertical line at an x position, 1 a horizontal line at a y position;
// other directions are kept but never moved or scaled.
struct CDovidGuideData
{
    int32_t dir = 0;
    double pos = 0;
    TBpp32 color = TBpp32::FromWord(0xFF00E0E0);

    bool operator==(const CDovidGuideData&) const = default;
};

class CDovidCore
{
public:
    static constexpr int kDefaultDpi = 600;
    static constexpr uint64_t kShiftKey = 0x01000020;
    static constexpr uint64_t kControlKey = 0x01000021;

    // Copies the document's description (edit state, file data, size, resolution, depths, background, the
    // comic guide, rulers and guides); view switches, previews, edit copies and key state stay.
    void Copy(const CDovidCore& src);

    int Width() const { return width; }
    int Height() const { return height; }
    int Dpi() const { return dpi; }
    // Stores the size only; the engine resizes the images.
    void Resize(int w, int h)
    {
        width = w;
        height = h;
    }
    // A resolution that is not positive becomes the default.
    void SetDpi(int d) { dpi = d > 0 ? d : kDefaultDpi; }

    // Only 8 and 16 bits per channel are taken.
    int CanvasDepth() const { return canvasDepth; }
    int LayerDepth() const { return layerDepth; }
    void SetCanvasDepth(int d);
    void SetLayerDepth(int d);
    bool CanvasDepth8() const { return canvasDepth == 8; }
    bool CanvasDepth16() const { return canvasDepth == 16; }
    bool LayerDepth8() const { return layerDepth == 8; }
    bool LayerDepth16() const { return layerDepth == 16; }

    bool IsEdit() const { return edited; }
    void Edit() { edited = true; }
    void Save() { edited = false; }
    uint64_t EditID() const { return editId; }
    void SetEditID(uint64_t id) { editId = id; }
    void PushEditID() { ++editId; }
    void PopEditID() { --editId; }

    std::wstring FileName() const { return fileName; }
    void SetFileName(const std::wstring& name) { fileName = name; }
    uint64_t CreateTime() const { return createTime; }
    void SetCreateTime(uint64_t t) { createTime = t; }
    uint64_t Rev() const { return rev; }
    void SetRev(uint64_t r) { rev = r; }
    void IncRev() { ++rev; }

    TBpp32 BackgroundColor() const { return bgColor; }
    void SetBackgroundColor(TBpp32 c) { bgColor = c; }
    bool CheckerBG() const { return checkerBG; }
    void SetCheckerBG(bool on) { checkerBG = on; }
    bool CheckerDark() const { return checkerDark; }
    void SetCheckerDark(bool on) { checkerDark = on; }
    bool GreyView() const { return greyView; }
    void SetGreyView(bool on) { greyView = on; }
    // Layers skip rebuilding reduced levels and thumbnails while this is off.
    bool UpdateMipmap() const { return updateMipmap; }

    // The document thumbnail code brackets its own use of the previews with these.
    void StorePreviewCache(CImage32& a, CImage32& b, double& scale) const;
    void RestorePreviewCache(const CImage32& a, const CImage32& b, double scale);
    CImage32& Preview1() { return *preview1; }
    CImage32& Preview2() { return *preview2; }
    double PreviewScale() const { return previewScale; }

    // Reads Shift and Control from the platform key state.
    void UpdateKeyState();
    bool ShiftKeyDown() const { return shiftDown; }
    bool CtrlKeyDown() const { return ctrlDown; }
    void SetMoveShift(bool on) { moveShift = on; }
    void SetMoveCtrl(bool on) { moveCtrl = on; }
    bool MoveShift() const { return moveShift; }
    bool MoveCtrl() const { return moveCtrl; }

    // Set while a frame vertex is dragged, so that the renderers draw the panel-gap guides.
    void SetShowFrameMargin(bool show, int vertex)
    {
        showFrameMargin = show;
        frameVertex = vertex;
    }
    bool ShowFrameMargin() const { return showFrameMargin; }
    int FrameMarginVertex() const { return frameVertex; }

    CDovidTool* Tool() const { return tool; }
    CDovidControl* Control() const { return control; }
    CDovidAlign* Align() const { return align; }
    CDovidSystem* System() const { return system; }

protected:
    CDovidCore(CDovidTool* tool, CDovidControl* control, CDovidAlign* align, CDovidSystem* system);
    ~CDovidCore();
    CDovidCore(const CDovidCore&) = delete;
    CDovidCore& operator=(const CDovidCore&) = delete;

    CDovidTool* tool;       // not owned
    CDovidControl* control; // not owned
    CDovidAlign* align;     // not owned
    CDovidSystem* system;   // not owned
    bool edited = false;
    uint64_t editId = 0; // one more for every undo record pushed, one less for every record popped
    std::wstring fileName = L"Untitled";
    uint64_t createTime = 0; // seconds since 1970-01-01 UTC
    uint64_t rev = 0;
    int32_t width = 10;
    int32_t height = 10;
    int32_t dpi = kDefaultDpi;
    int32_t canvasDepth = 8;
    int32_t layerDepth = 8;
    TBpp32 bgColor = TBpp32::FromWord(0xFFFFFFFF);
    bool checkerBG = true;
    bool checkerDark = false;
    bool greyView = false;
    bool updateMipmap = true;
    std::unique_ptr<CImage32> preview1;
    std::unique_ptr<CImage32> preview2;
    double previewScale = 0.25;

public:
    // Copies of the active layer's images, of the selection and of the layer mask, kept by the engine.
    CImageTile<CImage64, 128> copy64;
    CImageTile<CImage32, 128> copy32;
    CImageTile<CImage16, 128> copy16;
    CImageTile<CImage8, 128> copy8;
    CImageTile<CImage1, 128> copy1;
    CImageTile<CImage8, 128> copySelect;
    CImageTile<CImage16, 128> copyMask;
    int32_t copyLayerId = -1; // the layer whose pixels the edit copies hold

protected:
    bool showFrameMargin = false;
    int32_t frameVertex = -1;

public:
    CDovidComicGuide comicGuide;
    std::vector<CSnapData> snaps; // the rulers saved with the document
    std::vector<CDovidGuideData> guides;

protected:
    bool shiftDown = false;
    bool ctrlDown = false;
    bool moveShift = false;
    bool moveCtrl = false;
};

} // namespace vesk
