/*
 * Draws the layer list of a view into a panel image and maps the pointer back to its rows. The
 * engine's layer table supplies two parallel lists, layers and their table indices, ordered from
 * the bottom row up, so a position of 0 means the lowest row on screen. UpdateView works out the
 * drop target and the hover state first, then draws the visible rows, and lays the drop mark and
 * the folder preview on top before showing the panel. Lengths go through S(), which applies the
 * pixel ratio and g_mag; icons are rescaled from kept originals when that scale changes.
 */
#include "app/panels/layer_list.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/panels/panel_frame.h"
#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_misc.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/key_state.h"
#include "vesk/image/image_view.h"
#include "vesk/transform/resample.h"

namespace vesk {

namespace {

constexpr uint64_t kQtKeyShift = 0x01000020;

} // namespace

CDovidViewLayer::CDovidViewLayer()
    : panel(std::make_unique<CImageView>()), spare(std::make_unique<CImageView>())
{
    text.SetAA(true);
    // Room for every label of a full screen of rows at two sizes.
    textCache.SetMax(256);
}

// Defined here because unique_ptr can only destroy a complete type, which image_view.h supplies.
CDovidViewLayer::~CDovidViewLayer() = default;

void CDovidViewLayer::Initialize(QScrollBar* vertical, QScrollBar* horizontal, int y)
{
    barV = vertical;
    barH = horizontal;
    yOffset = y;
}

void CDovidViewLayer::Initialize(int y)
{
    yOffset = y;
}

// Leaves a plain copy when the factor is 1, the source is empty or the resize fails, so the
// destination follows the source in each case. A 16 pixel icon at factor 1.5 becomes 24; no side
// drops below 1.
void CDovidViewLayer::ResizeIcon(CImage32& destination, const CImage32& source) const
{
    destination.Copy(source);
    const double f = ratio * g_mag * CDovid::UIMag();
    if (f == 1.0 || source.Width() <= 0 || source.Height() <= 0) return;
    const int w = std::max(1, int(source.Width() * f)), h = std::max(1, int(source.Height() * f));
    if (!destination.Resize(w, h)) {
        destination.Copy(source);
        return;
    }
    destination.Fill(TBpp32());
    Resample(&destination, &source, 0, 0, w, h, StretchAverage);
}

// The original is kept beside the scaled icon so that later scale changes start from it and losses
// don't add up. k is not checked.
void CDovidViewLayer::SetIcon(int k, const CImage32& image)
{
    sources[size_t(k)].Copy(image);
    ResizeIcon(scaled[size_t(k)], sources[size_t(k)]);
}

void CDovidViewLayer::SetDraftIcon(const CImage32& image)
{
    SetIcon(kDraft, image);
}

void CDovidViewLayer::SetLockIcon(const CImage32& image)
{
    SetIcon(kLock, image);
}

void CDovidViewLayer::SetClipIcon(const CImage32& image)
{
    SetIcon(kClip, image);
    // Dark mode adds the inverted icon where light mode multiplies the plain one.
    CImage32 inverted;
    inverted.Copy(image);
    for (int y = 0; y < inverted.Height(); ++y)
        for (int x = 0; x < inverted.Width(); ++x) {
            // The XOR flips the three colour bytes and leaves the top byte alone: 0xFF102030
            // becomes 0xFFEFDFCF.
            const TBpp32 c = inverted.PixelGetNC(x, y);
            inverted.PixelSetNC(x, y, TBpp32::FromWord(c.Word() ^ 0xFFFFFFu));
        }
    SetIcon(kClipInv, inverted);
}

void CDovidViewLayer::SetGearIcon(const CImage32& image)
{
    SetIcon(kGear, image);
}

void CDovidViewLayer::SetPlusIcon(const CImage32& image)
{
    SetIcon(kPlus, image);
}

void CDovidViewLayer::SetMinusIcon(const CImage32& image)
{
    SetIcon(kMinus, image);
}

void CDovidViewLayer::SetFolderIcon(const CImage32& image, int k)
{
    if (k == 0 || k == 1) SetIcon(k == 0 ? kFolderOpen : kFolderClose, image);
}

// Keeps the pointer, not a copy, so the image has to outlive its use here, and RemakeIcons does
// not rescale it. An index out of range is ignored.
void CDovidViewLayer::SetLayerIcon(CImage32* image, int k)
{
    if (k >= 0 && k < int(kindIcons.size())) kindIcons[size_t(k)] = image;
}

void CDovidViewLayer::SetPinIcon(CImage32* image, int k)
{
    if (k >= 0 && k < int(pinIcons.size())) pinIcons[size_t(k)] = image;
}

void CDovidViewLayer::RemakeIcons()
{
    for (size_t k = 0; k < sources.size(); ++k)
        ResizeIcon(scaled[k], sources[k]);
}

void CDovidViewLayer::SetDevicePixelRatio(double r)
{
    // Set before RemakeIcons, which reads it through ResizeIcon. appliedScale remembers the last
    // product, so repeated calls with an unchanged scale cost nothing.
    ratio = r;
    if (r * g_mag == appliedScale) return;
    RemakeIcons();
    appliedScale = r * g_mag;
}

int CDovidViewLayer::S(int n) const
{
    return CDovid::MagInt(n, ratio * g_mag);
}

int CDovidViewLayer::GearLeft() const
{
    return panel->Width() - GearWidth() - S(4);
}

// Laid out from the right edge: with a panel of 300, both icons 16 wide and S(4) equal to 4, the
// gear starts at 280 and the plus at 260.
int CDovidViewLayer::PlusLeft() const
{
    return panel->Width() - GearWidth() - S(4) - PlusWidth() - S(4);
}

int CDovidViewLayer::GearOfsY() const
{
    return S(40) / 2 + S(1) - scaled[kGear].Height() / 2;
}

int CDovidViewLayer::PlusOfsY() const
{
    return S(40) / 2 + S(1) - scaled[kPlus].Height() / 2;
}

// The two drop bands are one row high each and stacked at the panel's bottom: with a height of 400
// and rows of 40 this one starts at 320 and the pattern band at 360.
NRECT CDovidViewLayer::DropAddRect() const
{
    return NRECT(0, panel->Height() - 2 * S(40), panel->Width(), S(40));
}

NRECT CDovidViewLayer::DropPatternRect() const
{
    return NRECT(0, panel->Height() - S(40), panel->Width(), S(40));
}

int CDovidViewLayer::BarPosY() const
{
    return barV ? ScrollBarPos(barV) : 0;
}

int CDovidViewLayer::BarPosX() const
{
    return barH ? ScrollBarPos(barH) : 0;
}

void CDovidViewLayer::LayerList(CDovidView* view, std::vector<CDovidLayer*>& layers,
                                std::vector<int>& indices) const
{
    layers.clear();
    indices.clear();
    if (view == nullptr || view->Core() == nullptr) return;
    view->Core()->LayerTable().UILayerList(layers, indices);
}

// Rows are counted from the top on screen but positions from the bottom: with 5 layers, rows of
// 40, no scroll and pointerY 50, q is 1, the position 3 and inRow 10. Below the last row the
// result is -1, though inRow is still filled.
int CDovidViewLayer::CurrentPos(CDovidView* view, int* inRow) const
{
    if (inRow) *inRow = 0;
    if (pointerY < 0 || pointerY >= panel->Height()) return -1;
    std::vector<CDovidLayer*> layers;
    std::vector<int> indices;
    LayerList(view, layers, indices);
    const int h = S(40);
    const int64_t v = int64_t(pointerY) + BarPosY();
    if (v < 0) return -1;
    const int64_t q = v / h;
    if (inRow) *inRow = int(v % h);
    const int64_t count = int64_t(indices.size());
    return q < count ? int(count - 1 - q) : -1;
}

int CDovidViewLayer::AbsIndex(CDovidView* view, const std::vector<int>& indices, int pos) const
{
    if (view == nullptr || view->Core() == nullptr) return -1;
    if (pos < 0 || size_t(pos) >= indices.size()) return -1;
    return indices[size_t(pos)];
}

int CDovidViewLayer::AbsIndex(CDovidView* view, int pos) const
{
    std::vector<CDovidLayer*> layers;
    std::vector<int> indices;
    LayerList(view, layers, indices);
    return AbsIndex(view, indices, pos);
}

// Relies on layers and indices coming from the same LayerList call, since pos indexes both.
CDovidLayer* CDovidViewLayer::AbsLayer(CDovidView* view, int pos, const std::vector<CDovidLayer*>& layers,
                                       const std::vector<int>& indices) const
{
    const int abs = AbsIndex(view, indices, pos);
    if (abs < 0 || size_t(pos) >= layers.size()) return nullptr;
    return layers[size_t(pos)];
}

int CDovidViewLayer::IndentOfs(CDovidView* view, int pos) const
{
    const int abs = AbsIndex(view, pos);
    // A null view or core also ends here, because AbsIndex returns -1 for it, so the next access
    // to Core() is covered.
    if (abs < 0) return 0;
    bool clipped = false;
    const int level = view->Core()->LayerTable().LayerIndent(abs, clipped);
    return level * S(20) + (clipped ? S(10) : 0);
}

void CDovidViewLayer::OnResize(QPainter*, CDovidView* view, int width, int height)
{
    // Rounded up so that a fractional ratio leaves no uncovered edge: 101 at 1.25 gives 127, not
    // 126.
    const int w = std::max(1, int(std::ceil(width * ratio))), h = std::max(1, int(std::ceil(height * ratio)));
    panel->Resize(w, h);
    if (barV) {
        std::vector<CDovidLayer*> layers;
        std::vector<int> indices;
        LayerList(view, layers, indices);
        FitScrollBar(barV, int(indices.size()), S(40), h);
    }
}

void CDovidViewLayer::ShowLast(QPainter* painter) const
{
    panel->Display(painter, 0, yOffset, true);
}

void CDovidViewLayer::UpdateView(QPainter* painter, CDovidEvent* event, CDovidView* view)
{
    // Repeated on each repaint, so icons rebuilt from their sources since the last one are
    // coloured too.
    CDovidUI::ApplyGearColor(scaled[kGear]);
    CDovidUI::ApplyGearColor(scaled[kPlus]);
    CDovidUI::ApplyGearColor(scaled[kMinus]);
    // Cleared before the early return below, so an empty list leaves no drop flag or rectangle
    // from an earlier repaint.
    dropPossible = 0;
    thumbRect.SetNull();
    maskRect.SetNull();
    linkRect.SetNull();
    const TBpp32 outside = CDovidUI::ListOutside();

    std::vector<CDovidLayer*> layers;
    std::vector<int> indices;
    LayerList(view, layers, indices);
    CDovidEngine* e = view ? view->Core() : nullptr;
    if (e == nullptr || layers.empty()) {
        panel->Fill(outside);
        panel->Display(painter, 0, yOffset, true);
        return;
    }
    const int count = int(layers.size());
    const int W = panel->Width(), Hp = panel->Height(), H = S(40);
    const int bar = BarPosY();
    const double rg = ratio * g_mag;
    // The outside colour shows left of the indented rows and below the list; the rows cover the rest, so
    // only those parts are filled.
    const int64_t listBottom = int64_t(count) * H - bar;
    if (listBottom < Hp) {
        const int top = int(std::max<int64_t>(0, listBottom));
        panel->Fill(0, top, W, Hp - top, outside);
    }

    // The drop target of a row drag in progress.
    int feedback = 0, insertPos = -1;
    TDestType dest = DestAbove;
    if (dragSource != -1) {
        int rowPos = -1, destination = -1, parent = -1;
        TDestType kind = DestAbove;
        const int ip = InsertPos(view, indices, &rowPos, &kind);
        // The pointer must have moved at least half a row from the press, 20 pixels for rows of
        // 40, before a target shows. feedback then becomes 1 for a box around a folder or 2 for an
        // insert line, and stays 0 if the engine refuses the move.
        if (ip != -1 && GetInsertIndex(event, &insertPos, &destination, &dest, &parent) &&
            std::abs(pointerY - pressY) >= H / 2) {
            const int t = e->LayerIndexAbs(indices, insertPos);
            if (e->CanLayerInsert(t, dragSource, parent)) {
                dropPossible = 1;
                const CDovidLayer* target = e->LayerAt(t);
                feedback = dest == DestInto && target && target->IsFolder() ? 1 : 2;
            }
        }
    }

    // How the pointer's row shows the eye column and the folder icon.
    int eyeHover = 0;
    if (hoverPos >= 0 && hoverPos < count) {
        bool hoverClipped = false;
        const int hoverLevel = e->LayerTable().LayerIndent(indices[size_t(hoverPos)], hoverClipped);
        // The hit zones shift with the row's indent: at level 1 with a scale of 1, the eye column
        // covers 20 to 39 and the folder icon 40 to 80.
        const int x0 = hoverLevel * S(20) + (hoverClipped ? S(10) : 0);
        if (pointerX >= x0 && pointerX < x0 + S(20))
            eyeHover = IsKeydown(kQtKeyShift) ? 2 : 1;
        else if (layers[size_t(hoverPos)]->IsFolder() && pointerX >= x0 + S(20) &&
                 pointerX < x0 + S(20) + S(41))
            eyeHover = 3;
    }

    const int active = e->LayerCount() > 0 ? e->ActiveIndex() : -1;
    // The rows read the pointer's row from here rather than walking the list again for each of them.
    drawPointerPos = CurrentPos(view);
    // Kept between repaints: a fresh full-width row image each time costs more than drawing it.
    CImage32& row = rowImage;
    if (row.Width() != W || row.Height() != H) row.Resize(W, H);
    int previousX = 0;
    // Only the rows that meet the panel are drawn, so a repaint costs the same however long the list is.
    const int first = std::max(0, bar / H), last = std::min(count - 1, (bar + Hp) / H);
    for (int q = first; q <= last; ++q) {
        const int pos = count - 1 - q, y = q * H - bar;
        // The range can include a row that starts exactly at the panel's lower edge: with bar 0, a
        // height of 200 and rows of 40, last may be 5, whose y is 200.
        if (y + H <= 0 || y >= Hp) continue;
        CDovidLayer* layer = layers[size_t(pos)];
        layer->SetDevicePixelRatio(rg);
        TDrawListInfo info;
        info.pos = pos;
        info.index = indices[size_t(pos)];
        info.active = active;
        info.selected = uint8_t(info.index == active || e->LayerTable().Selected(indices[size_t(pos)]));
        bool clipped = false;
        info.level = e->LayerTable().LayerIndent(info.index, clipped);
        info.clipped = uint8_t(clipped);
        info.xofs = info.level * S(20) + (clipped ? S(10) : 0);
        info.y = y;
        info.notBottom = pos != 0 ? 1 : 0;
        row.Fill(CDovidUI::ListBG());
        DrawList(row, layer, view, &info, eyeHover);
        if (info.xofs > 0) panel->Fill(0, y, info.xofs, H, outside);
        // The selected rows are paled while a drop is possible, as a sign of what would move.
        if (dragSource != -1 && feedback != 0 && info.selected) row.Fill(TBpp32::FromWord(0xFFFFFFFF), 128);
        panel->Blt(info.xofs, y, &row, 0, 0, W, H);
        // Starts at the indent of the row above, so the line closes that row's bottom edge: below
        // a row at 0, a row at 20 still gets its line from 0.
        panel->DrawXLine(previousX, W - 1, y, TBpp32::FromWord(0xFF202020), 255);
        previousX = info.xofs;
        if (clipped) {
            // The clip mark goes in the extra S(10) of indent left of the row, so it is drawn on
            // the panel after the row. Blend mode and icon have to change together: add with the
            // inverted one, multiply with the plain one.
            const int cx = info.level * S(20) + S(5) - S(10) / 2, cy = y + S(18);
            CBltInfo<TBpp32> blt(CDovid::DarkMode() ? kBltAdd : kBltMul);
            panel->Blt(&blt, cx, cy, &scaled[CDovid::DarkMode() ? kClipInv : kClip]);
        }
    }

    // Reset because the position holds for this repaint only; the pointer or the list may change
    // before the next.
    drawPointerPos = kNoPointerPos;
    if (feedback != 0) DrawDropFeedback(view, layers, indices, feedback, insertPos, dest);
    DrawFolderPreview(view);
    panel->Display(painter, 0, yOffset, true);
}

void CDovidViewLayer::DrawDropFeedback(CDovidView* view, const std::vector<CDovidLayer*>& layers,
                                       const std::vector<int>& indices, int kind, int insertPos,
                                       TDestType dest)
{
    CDovidEngine* e = view->Core();
    const int count = int(layers.size()), W = panel->Width(), H = S(40);
    int rowPos = -1;
    TDestType d = DestAbove;
    InsertPos(view, indices, &rowPos, &d);
    // The mark takes its indent from the row it belongs to, one position lower for DestBottom.
    const int under = dest == DestBottom ? rowPos - 1 : rowPos;
    int level = 0;
    if (under >= 0 && under < count) {
        bool clipped = false;
        level = e->LayerTable().LayerIndent(indices[size_t(under)], clipped);
    }
    const TBpp32 c = UIColorHighlight3();
    const int x = S(20) * level;
    // insertPos counts row boundaries from the bottom: with 5 rows of 40 and no scroll, 3 gives y
    // 80, the lower edge of position 3. A folder box therefore starts one row higher, at 40, and
    // frames that row.
    const int y = H * (count - insertPos) - BarPosY();
    if (kind == 2)
        CDovid::DrawInsertLine(panel.get(), x, y, W, c);
    else
        CDovidUI::DrawBoxFolder(panel.get(), x, y - H, W - x, H, c, ratio);
}

void CDovidViewLayer::DrawFolderPreview(CDovidView* view)
{
    CDovidEngine* e = view->Core();
    CDovidLayer* folder = folderPreview >= 0 ? e->LayerAt(folderPreview) : nullptr;
    if (folder == nullptr) return;
    const int fw = scaled[kFolderOpen].Width(), fh = scaled[kFolderOpen].Height();
    const int w = e->Width(), h = e->Height();
    if (fw <= 0 || fh <= 0 || w <= 0 || h <= 0) return;
    // Fits the document's proportions into the folder icon's size, then doubles it: a 32 x 32 icon
    // and a 1000 x 500 document give 64 x 32. The 64-bit products keep large documents from
    // overflowing.
    int pw = w <= h ? int(int64_t(fw) * w / h) : fw;
    int ph = w <= h ? fh : int(int64_t(fh) * h / w);
    pw = std::max(1, pw * 2);
    ph = std::max(1, ph * 2);
    CImage32 preview;
    if (!preview.Resize(pw, ph)) return;
    // The folder is made visible just for this drawing so that a hidden one still gets a preview.
    // No return lies between the two changes, so its own state comes back.
    const bool visible = folder->Visible();
    folder->SetVisible(true);
    CDovidViewMisc::DrawMipmapLayer(view, preview, folderPreview);
    folder->SetVisible(visible);
    const TBpp32 black = TBpp32::FromWord(0xFF000000);
    preview.DrawXLine(0, pw - 1, 0, black, 192);
    preview.DrawXLine(0, pw - 1, ph - 1, black, 192);
    // The sides run from 1 to ph - 2, because the corners already belong to the horizontal lines
    // and would be blended twice.
    preview.DrawYLine(0, 1, ph - 2, black, 192);
    preview.DrawYLine(pw - 1, 1, ph - 2, black, 192);
    // Placed right of the pointer and centred on it, but not above the panel: pointerY 10 with a
    // preview 32 high would give -6 and becomes 0.
    panel->Blt(pointerX + fw, std::max(0, pointerY - ph / 2), &preview);
}

} // namespace vesk
