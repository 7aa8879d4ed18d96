// The model of the brush list and the eraser list: groups with collapsible headers and brush rows in a
// compact style (type swatch, size, name) or a preview style (stroke thumbnail and label), drawn into one
// panel image at screen resolution. Thumbnails live in a 256-slot cache that the panel's timer fills once a
// row has stayed on screen; the active brush also gets a larger preview for the host. Input covers the
// active item, the multi-selection, dragging the selection to a new place or into a group, hand scrolling
// and group edits. The host owns the items, the groups and the active index; the model edits them in place.
// UI thread only (the owned thumbnail worker runs on its own thread but gets no requests from the model).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/brush/brush_list_item.h"
#include "engine/stroke/brush_preview.h"
#include "vesk/core/pixel.h"
#include "vesk/core/tick.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/image_view.h"
#include "vesk/text/text_render.h"

class QPainter;
class QScrollBar;

namespace vesk {

class BrushThumbWorker;

// What a press or release asks of the host.
struct TBrushListResult
{
    // Release: 0 nothing, 1 the active item changed (index), 2 the gear column was released on.
    // Press: 0 nothing, 1 active changed, 2 Control toggled the item, 3 Shift selected a range.
    int code = 0;
    int index = -1;
};

class CDovidBrushListView
{
public:
    struct UIItem
    {
        int kind = 0;  // 1 group header, 0 item row
        int group = 0; // the header's group
        int item = 0;  // the row's item
    };

    static constexpr int kCacheSize = 256;
    // Preview rows show their type swatch; the settings keep it.
    static inline bool g_showTypeRect = true;

    CDovidBrushListView();
    ~CDovidBrushListView();
    CDovidBrushListView(const CDovidBrushListView&) = delete;
    CDovidBrushListView& operator=(const CDovidBrushListView&) = delete;

    // The bar must not be null in this form.
    void Initialize(QScrollBar* bar, int topOffset, std::vector<CBrushListItem>* items,
                    std::vector<CBrushListGroup>* groups, int* activeIndex, int* scrollStore);
    void Initialize(int topOffset, std::vector<CBrushListItem>* items, std::vector<CBrushListGroup>* groups,
                    int* activeIndex, int* scrollStore);
    void UpdateScrollbar();
    // Logical width and height; the preview size is in device pixels (0 x 0 leaves no preview).
    void OnResize(int w, int h, int pw, int ph);
    int BarPos() const;
    void SaveScrollPos();
    void SetEndScrollbar();
    std::vector<CBrushListItem>* List() { return items; }
    const std::vector<CBrushListItem>* List() const { return items; }
    void SetIconGear(CImage32* icon) { gearIcon = icon; }
    void SetIconPlus(CImage32* icon) { plusIcon = icon; }
    void SetIconMinus(CImage32* icon) { minusIcon = icon; }

    // The clock of cache ages and the timer's budget; null reads NTick.
    void SetClock(TTickSource c) { clock = c; }

    // Metrics in device pixels.
    int MagInt(int n) const;
    int HL() const { return MagInt(rowMode == 0 ? 20 : 35); }
    int HL1() const { return MagInt(20); }
    int HL2() const { return MagInt(35); }
    int GI() const { return MagInt(20); }
    int ThumbWidth() const { return 5 * HL(); }
    int GearLeft() const;
    int GearOfsY() const;
    int ListNum() const { return int(GetUIList().size()); }
    int ListHeight() const { return ListNum() * HL(); }
    double UIMag() const { return uiMag; }

    // Rows.
    std::vector<int> GetGroup(int g) const;
    std::vector<UIItem> GetUIList() const;
    static int GetUIIndex(const std::vector<UIItem>& list, int item);
    static int GetAbsIndex(const std::vector<UIItem>& list, int row);
    // The row under device y: a group index (isGroup set), an item index, or -1.
    int OnIndex(int x, int y, bool* isGroup) const;
    // The row of an item, or of a group's header while the hover is on a group; -1 when it has none.
    int IndexToUI(int index) const;
    // The item of a row; -1 for a header or a row out of range.
    int UIToIndex(int row) const { return GetAbsIndex(GetUIList(), row); }

    // Thumbnail cache.
    CImage32* GetCache(const CBrushInfo* brush, int* slot, bool create, bool* created);
    CImage32* CreateCache(int slot, const CBrushInfo* brush, int id, bool fast);
    void UpdateThumbCache(const CBrushInfo* brush);
    void ClearThumbCache(const CBrushInfo* brush);
    void ClearThumbCache();
    void InitCache();
    void InitCache(int slot);
    int CacheKey(int slot) const { return cacheKey[size_t(slot)]; }
    uint64_t CacheLastUse(int slot) const { return cacheLast[size_t(slot)]; }
    const CImage32& CacheImage(int slot) const { return cacheImage[size_t(slot)]; }
    int ChooseSlot() const;
    void UpdateSeed();
    bool OnTimer();
    // Forgets the rows drawn since the last repaint, which point into the host's list: the host calls it
    // before it changes that list.
    void ClearPendingRows() { visibleRows.clear(); }

    // Drawing.
    void UpdateView(QPainter* painter, bool disabled);
    void DrawList(CImage32& image, int g, int& y);
    void DrawItem(CImage32& image, int i, int x, int y);
    void DrawItemString(CImage32& image, const CBrushListItem& item, int x, int y, bool active, bool hover);
    void DrawItemPreview(CImage32& image, const CBrushListItem& item, int x, int y, bool active, bool hover,
                         int listIndex);
    void DrawGear(CImage32& row, int dx, int y, bool active, bool hover);
    static void DrawTriangle(CImage32& image, double cx, double cy, double r, double angle, int alpha);
    static TBpp32 ThumbColor(TBrushType type);
    static nstring SizeText(double size);
    static nstring NameText(const CBrushInfo& brush);
    nstring GroupLabel(int g) const;
    void UpdateBrushPreview();

    const CImageView& Panel() const { return panel; }
    const CImageView& BrushPreview() const { return preview; }

    // Selection.
    void SetActiveIndex(int i);
    void SetActiveIndex(int i, bool clearSelection);
    void ClearIndex();
    void ForceActiveIndex();
    void SetOnIndex(int i);
    void SetOnIndexGroup(int g);
    std::vector<int> SelectedIndex() const;
    void GetIndexOrder(std::vector<int>& order, int& position) const;
    int PrevIndex() const;
    int NextIndex() const;
    bool CanDragInsert() const { return travel > int(HL() * 0.65); }

    // Input, positions in logical pixels.
    TBrushListResult OnMouseDown(int x, int y, int button);
    void OnMouseMove(int x, int y);
    TBrushListResult OnMouseUp(int x, int y, int button);
    void OnDoubleClick() { ignoreNextPress = true; }

    void GroupDelete(int g);
    void GroupRelease(int g);

    // State the host reads and writes.
    QScrollBar* bar = nullptr; // not owned
    bool repaintRequest = false;
    int topOffset = 0;
    bool previewSwitch = true;
    int rowMode = 0; // 0 compact, else preview rows; the host then clears the cache and resizes
    uint32_t previewSeed = 0;
    int* activeIndex = nullptr;
    int* scrollStore = nullptr;
    int pointerX = 0, pointerY = 0;
    bool dragArmed = false;
    int pressItem = -1;
    bool ignoreNextPress = false;
    int travel = 0;
    bool handScroll = false;
    int hoverItem = -1;
    int hoverGroup = -1;
    bool hoverIsGroup = false;
    double uiMag = 1.0; // the host's device pixel ratio

private:
    struct TVisibleRow
    {
        const CBrushInfo* brush = nullptr;
        uint64_t drawn = 0;
        int index = -1; // the row's item, checked again before the timer reads the brush
        int uniqueId = 0;
    };

    uint64_t Now() const { return clock ? clock() : NTick(); }
    int Active() const { return activeIndex ? *activeIndex : -1; }
    bool ValidItem(int i) const { return items && i >= 0 && i < int(items->size()); }
    bool ValidGroup(int g) const { return groups && g >= 0 && g < int(groups->size()); }
    int FindCache(int uniqueId) const;
    void DrawHeader(CImage32& image, int g, int y);
    static void DrawRowBorder(CImage32& row, int height);
    void DrawSwatch(CImage32& row, TBrushType type, int x, int y, int s);
    void DrawDragMarker();
    // The coverage of a string in the renderer's current style, from the cache of recent strings: a repaint
    // draws the same screenful of labels again.
    const CImage8& TextCoverage(const nstring& str);
    void DrawText(CImage32& image, const nstring& str, int x, int y);

    BrushThumbWorker* worker = nullptr; // owned
    CTextRender text;
    CTextRenderCache textCache;
    CImage8 coverage;
    CBrushPreview previewRenderer{1.0};
    std::array<CImage32, kCacheSize> cacheImage;
    std::array<uint64_t, kCacheSize> cacheLast{};
    std::array<int, kCacheSize> cacheKey{};
    std::vector<TVisibleRow> visibleRows;
    std::vector<CBrushListItem>* items = nullptr;
    std::vector<CBrushListGroup>* groups = nullptr;
    CImageView panel;
    CImageView preview;
    bool previewSized = false; // the host asked for a preview of a size
    CImage32 rowImage;
    CImage32* gearIcon = nullptr;
    CImage32* plusIcon = nullptr;
    CImage32* minusIcon = nullptr;
    TTickSource clock = nullptr;
};

} // namespace vesk
