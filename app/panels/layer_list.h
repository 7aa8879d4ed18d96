// The model of the layer panel: it draws the document's flattened layer list, one row per entry, into one
// panel image at screen resolution, and turns presses, eye-column drags, double clicks and drag and drop
// into layer commands. The host widget forwards its events, carries out what needs the widget layer
// (pop-ups, the selection commands, the auto-scroll) from the result record, and hands the returned refresh
// flags to the main window. UI thread only.
#pragma once

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/text/text_render.h"

class QPainter;
class QScrollBar;

namespace vesk {

class CDovidEngine;
class CDovidEvent;
class CDovidLayer;
class CDovidView;
class CImageView;

// What a press or release asks the host to do; every field is -1 when nothing.
struct CDovidViewLayerEvent
{
    // 3 property popup of index (the active layer), 4 select the range from the active layer to index,
    // 5 toggle the selection flag of index, 6 selection from the marked layer's pixels or mask (7 adding
    // to the selection), 8 layers were moved (the model's last insert tells where).
    int kind = -1;
    int index = -1;
    int markIndex = -1;
    int markKind = -1; // 0 the layer's pixels, 1 its mask
};

class CDovidViewLayer
{
public:
    // Where a drop goes relative to the row under the pointer.
    enum TDestType : int {
        DestAbove = 0,  // upper third of the row
        DestInto = 1,   // middle third
        DestBelow = 2,  // lower third
        DestBottom = 3, // bottom sixth
    };

    // What the panel assembly hands to the drawing of one row.
    struct TDrawListInfo
    {
        int pos = -1;
        int index = -1;       // absolute index of the row's layer
        int active = -1;      // the engine's active layer, -1 without layers
        uint8_t selected = 0; // active or flagged
        int xofs = 0;         // indentation in panel pixels
        int y = 0;            // top of the row in the panel
        uint8_t clipped = 0;  // clips to the layer below
        int level = 0;        // indentation level
        int notBottom = 0;    // 1 for every row but pos 0
        TBpp32 frame = TBpp32::FromWord(0xFF202020);
    };

    // The row scale of the layer panel (the main window's "layer list size" setting).
    static inline double g_mag = 1.0;

    CDovidViewLayer();
    ~CDovidViewLayer();
    CDovidViewLayer(const CDovidViewLayer&) = delete;
    CDovidViewLayer& operator=(const CDovidViewLayer&) = delete;

    void Initialize(QScrollBar* vertical, QScrollBar* horizontal, int yOffset);
    void Initialize(int yOffset);

    // Icons: copied, and scaled at once to the panel's scale.
    void SetDraftIcon(const CImage32& image);
    void SetLockIcon(const CImage32& image);
    void SetClipIcon(const CImage32& image);
    void SetGearIcon(const CImage32& image);
    void SetPlusIcon(const CImage32& image);
    void SetMinusIcon(const CImage32& image);
    void SetFolderIcon(const CImage32& image, int k); // 0 open, 1 closed
    void ResizeIcon(CImage32& destination, const CImage32& source) const;
    // Stored for the host, not drawn.
    void SetLayerIcon(CImage32* image, int k); // 0 ... 6
    void SetPinIcon(CImage32* image, int k);   // 0 linked, 1 unlinked

    void SetDevicePixelRatio(double r);
    double UIMag() const { return ratio; }

    // Width and height in widget pixels; the host sets the device pixel ratio first.
    void OnResize(QPainter* painter, CDovidView* view, int width, int height);
    // Redraws the whole panel and paints it; a null view gives the empty panel.
    void UpdateView(QPainter* painter, CDovidEvent* event, CDovidView* view);
    // Paints the panel as last drawn, without reading the document.
    void ShowLast(QPainter* painter) const;
    void DrawList(CImage32& row, CDovidLayer* layer, CDovidView* view, const TDrawListInfo* info,
                  int eyeHover);
    void DrawListString(CImage32& image, const nstring& text, int bias, int x, int y);
    // The texts of a row: the name line, the second line, and the developer line that replaces the second
    // while the engine's layer-id switch is on.
    static nstring NameLine(const CDovidLayer* layer, const CDovidEngine* e);
    static nstring SecondLine(const CDovidLayer* layer);
    // A bitmap layer's memory on its second line: kilobytes up to 9999, then megabytes with one decimal.
    static nstring SizeText(uint64_t kilobytes);
    static nstring DebugLine(const CDovidLayer* layer, const CDovidEngine* e, int index);

    // The flattened list, bottom first; empty without a view.
    void LayerList(CDovidView* view, std::vector<CDovidLayer*>& layers, std::vector<int>& indices) const;
    int CurrentPos(CDovidView* view, int* inRow) const;
    int CurrentPos(CDovidView* view) const { return CurrentPos(view, nullptr); }
    // -1 without a view or for a pos outside the list.
    int AbsIndex(CDovidView* view, int pos) const;
    int AbsIndex(CDovidView* view, const std::vector<int>& indices, int pos) const;
    CDovidLayer* AbsLayer(CDovidView* view, int pos, const std::vector<CDovidLayer*>& layers,
                          const std::vector<int>& indices) const;

    // Input.
    int OnMouseDown(QPainter* painter, CDovidEvent* event, int x, int y, int button,
                    CDovidViewLayerEvent* result);
    int OnMouseMove(CDovidView* view, int x, int y);
    int OnMouseUp(QPainter* painter, CDovidEvent* event, int x, int y, int button,
                  CDovidViewLayerEvent* result);
    int OnDoubleClick(QPainter* painter, CDovidEvent* event);
    void OnKeyDown(CDovidView* view);
    void OnKeyUp();
    // -1 no row, 4 the indentation, 0 the eye column, 2 a folder's icon, 3 the rest of the row.
    int CurrentRegion(CDovidView* view) const;
    int InsertPos(CDovidView* view, const std::vector<int>& indices, int* rowPos, TDestType* kind) const;
    bool GetInsertIndex(CDovidEvent* event, int* insertPos, int* destination, TDestType* kind,
                        int* parent) const;
    bool CanInsert(CDovidView* view, int destination, int source, int parent) const;
    void UpdateThumbIndex(CDovidView* view, int pos);
    NRECT DropAddRect() const;
    NRECT DropPatternRect() const;
    static bool KeyActiving();
    static bool KeyMultiSelecting();
    static bool KeyInvertSelecting();

    // Metrics in panel pixels.
    int S(int n) const;
    int RowHeight() const { return S(40); }
    int GearWidth() const { return scaled[kGear].Width(); }
    int PlusWidth() const { return scaled[kPlus].Width(); }
    int GearLeft() const;
    int PlusLeft() const;
    int GearOfsY() const;
    int PlusOfsY() const;
    int IndentOfs(CDovidView* view, int pos) const;
    int BarPosY() const;
    int BarPosX() const;

    // The panel as last drawn, in device pixels.
    const CImageView& Panel() const { return *panel; }
    // The icon at the panel's scale: 0 draft, 1 lock, 2 clip, 3 clip inverted, 4 folder open, 5 folder
    // closed, 6 gear, 7 plus, 8 minus.
    const CImage32& ScaledIcon(int k) const { return scaled[size_t(k)]; }

    // State the host reads and sets.
    QScrollBar* barV = nullptr; // not owned
    QScrollBar* barH = nullptr; // not owned; the host hides it
    int savedScroll = 0;        // last non-zero position of a Space scroll
    int yOffset = 0;
    uint8_t externalDrag = 0; // files from outside hover over the panel
    uint8_t pressed = 0;
    int pointerX = -1, pointerY = -1;
    int pressX = 0, pressY = 0;
    uint8_t dragActive = 0;
    int dragSource = -1;
    int pressedPos = -1;
    uint8_t spaceScroll = 0;
    uint8_t swallowNext = 0;
    int deferredActive = -1;
    int folderPreview = -1;
    int hoverPos = -1;
    uint8_t dropPossible = 0;
    int thumbMark = -1;
    int thumbMarkKind = 0;
    uint8_t eyeDrag = 0;
    std::vector<bool> visibleAtPress;
    std::vector<bool> visited;
    NRECT thumbRect, maskRect, linkRect;  // hit areas of the hovered row
    int lastInsert[4] = {-1, -1, -1, -1}; // source, destination, kind, parent id
    // Read and written by the settings and the environment dialog; it changes no drawing.
    bool detail = true;

    enum TIcon : int {
        kDraft,
        kLock,
        kClip,
        kClipInv,
        kFolderOpen,
        kFolderClose,
        kGear,
        kPlus,
        kMinus,
        kIcons
    };

private:
    void SetIcon(int k, const CImage32& image);
    void RemakeIcons();
    static int Convert(int v, double r);
    void DrawFolderPreview(CDovidView* view);
    void DrawDropFeedback(CDovidView* view, const std::vector<CDovidLayer*>& layers,
                          const std::vector<int>& indices, int kind, int insertPos, TDestType dest);

    // The coverage of a string in the renderer's current style, from the cache of recent strings: a
    // repaint draws the same few dozen labels again.
    void TextCoverage(CImage8& out, const nstring& str);

    CTextRender text;
    CTextRenderCache textCache;
    std::unique_ptr<CImageView> panel;
    std::unique_ptr<CImageView> spare;
    CImage32 rowImage;
    std::array<CImage32*, 7> kindIcons{};
    std::array<CImage32*, 2> pinIcons{};
    std::array<CImage32, kIcons> sources;
    std::array<CImage32, kIcons> scaled;
    double ratio = 1.0;
    double appliedScale = 0.0;
    static constexpr int kNoPointerPos = -2;
    int drawPointerPos = kNoPointerPos; // the pointer's row while UpdateView draws the rows
};

} // namespace vesk
