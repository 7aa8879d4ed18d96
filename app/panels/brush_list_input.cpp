// The brush list's input: the active item and the multi-selection, hover, clicks on rows, headers and the
// gear, dragging the selection into place or into a group, hand scrolling and group edits.
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

#include "app/panels/brush_list.h"
#include "app/panels/panel_frame.h"
#include "vesk/core/key_state.h"

namespace vesk {

namespace {

constexpr uint64_t kKeySpace = 0x20;
constexpr uint64_t kKeyShift = 0x01000020;
constexpr uint64_t kKeyControl = 0x01000021;

} // namespace

void CDovidBrushListView::SetActiveIndex(int i)
{
    SetActiveIndex(i, true);
}

// Drops the hover and the active index first, so an out-of-range i ends as no active item (-1)
// while the selected flags stay as they were. UpdateBrushPreview runs only for a valid item.
void CDovidBrushListView::SetActiveIndex(int i, bool clearSelection)
{
    hoverItem = -1;
    if (activeIndex) *activeIndex = -1;
    if (!ValidItem(i)) return;
    if (clearSelection)
        for (CBrushListItem& item : *items)
            item.selected = false;
    hoverItem = i;
    if (activeIndex) *activeIndex = i;
    UpdateBrushPreview();
}

void CDovidBrushListView::ClearIndex()
{
    hoverItem = -1;
    if (activeIndex) *activeIndex = -1;
}

// Clamps the host's index into the list: with 3 items, 7 becomes 2 and -1 becomes 0, while an
// empty list gives -1. Neither the hover nor the preview is touched.
void CDovidBrushListView::ForceActiveIndex()
{
    if (!items || !activeIndex) return;
    const int n = int(items->size());
    int& a = *activeIndex;
    if (n == 0)
        a = -1;
    else if (a < 0)
        a = 0;
    else if (a >= n)
        a = n - 1;
}

void CDovidBrushListView::SetOnIndex(int i)
{
    if (i == -1 || ValidItem(i)) hoverItem = i;
}

void CDovidBrushListView::SetOnIndexGroup(int g)
{
    if (g == -1 || ValidGroup(g)) hoverGroup = g;
}

// The active item counts as selected even when its flag is off, so a size of 1 means there is no
// multi-selection. Indexes come out ascending.
std::vector<int> CDovidBrushListView::SelectedIndex() const
{
    std::vector<int> out;
    if (!items) return out;
    for (int i = 0; i < int(items->size()); ++i)
        if ((*items)[size_t(i)].selected || i == Active()) out.push_back(i);
    return out;
}

// Lists the items group by group with those of group -1 last, which can differ from their order in
// the vector. When the active item isn't found, position falls back to the raw active index: with
// -1, NextIndex yields the first entry and PrevIndex yields -1.
void CDovidBrushListView::GetIndexOrder(std::vector<int>& order, int& position) const
{
    order.clear();
    const int ng = groups ? int(groups->size()) : 0;
    for (int g = 0; g < ng; ++g)
        for (int i : GetGroup(g))
            order.push_back(i);
    for (int i : GetGroup(-1))
        order.push_back(i);
    const auto it = std::find(order.begin(), order.end(), Active());
    position = it != order.end() ? int(it - order.begin()) : Active();
}

int CDovidBrushListView::PrevIndex() const
{
    if (!items || items->size() < 2) return -1;
    std::vector<int> order;
    int p = 0;
    GetIndexOrder(order, p);
    return p - 1 >= 0 && p - 1 < int(order.size()) ? order[size_t(p - 1)] : -1;
}

int CDovidBrushListView::NextIndex() const
{
    if (!items || items->size() < 2) return -1;
    std::vector<int> order;
    int p = 0;
    GetIndexOrder(order, p);
    return p + 1 >= 0 && p + 1 < int(order.size()) ? order[size_t(p + 1)] : -1;
}

TBrushListResult CDovidBrushListView::OnMouseDown(int x, int y, int button)
{
    TBrushListResult result;
    // OnDoubleClick sets this flag; one press is then swallowed before the travel, pointer or drag
    // state changes.
    if (ignoreNextPress) {
        ignoreNextPress = false;
        return result;
    }
    travel = 0;
    pointerX = int(x * uiMag);
    pointerY = int(y * uiMag);
    if (IsKeydown(kKeySpace)) {
        handScroll = true;
        return result;
    }
    bool isGroup = false;
    const int c = OnIndex(pointerX, pointerY, &isGroup);
    if (c < 0) return result;
    if (isGroup) {
        // An empty group has nothing to show, so it stays as it is.
        if (button == 1 && ValidGroup(c) && !GetGroup(c).empty()) (*groups)[size_t(c)].open ^= true;
        return result;
    }
    const bool shift = IsKeydown(kKeyShift), control = IsKeydown(kKeyControl);
    if (button == 1 && c != Active()) {
        if (!shift && !control) {
            // Collapsing a multi-selection here would leave a drag with only one item to move, so
            // the switch happens at once only when at most one item is selected.
            if (SelectedIndex().size() <= 1) {
                SetActiveIndex(c);
                result = {1, c};
            }
            // Otherwise the release decides whether the press collapsed the selection.
            dragArmed = true;
            pressItem = c;
            return result;
        }
        if (shift) {
            const std::vector<UIItem> list = GetUIList();
            const int a = GetUIIndex(list, Active()), b = GetUIIndex(list, c);
            // Flags the rows between the active item and the pressed one and leaves the active
            // index alone. For rows 5 and 2 it walks 2 to 5, skipping headers; max(0, ...) keeps a
            // negative row from being used as an index.
            const int lo = std::max(0, std::min(a, b)), hi = std::max(a, b);
            for (int r = lo; r <= hi && r < int(list.size()); ++r)
                if (list[size_t(r)].kind == 0) (*items)[size_t(list[size_t(r)].item)].selected = true;
            result = {3, c};
        }
        if (control) {
            (*items)[size_t(c)].selected ^= true;
            result = {2, c};
        }
    }
    dragArmed = true;
    pressItem = c;
    return result;
}

void CDovidBrushListView::OnMouseMove(int x, int y)
{
    const int nx = int(x * uiMag), ny = int(y * uiMag);
    const int oldY = pointerY;
    // Travel adds up vertical movement in both directions, so 8 pixels down and 8 up count as 16.
    // CanDragInsert compares it with 65% of a row: at a row height of 20 it must exceed 13.
    travel += std::abs(ny - oldY);
    pointerX = nx;
    pointerY = ny;
    if (handScroll) {
        // Pulling the pointer down by 10 lowers the bar position by 10, so the rows follow the
        // hand.
        if (bar) SetScrollBarPos(bar, ScrollBarPos(bar) - (ny - oldY));
        return;
    }
    bool isGroup = false;
    const int r = OnIndex(nx, ny, &isGroup);
    if (r >= 0 && isGroup) {
        hoverItem = -1;
        hoverIsGroup = true;
        hoverGroup = r;
    } else {
        hoverItem = r;
        hoverIsGroup = false;
        hoverGroup = -1;
    }
}

TBrushListResult CDovidBrushListView::OnMouseUp(int x, int y, int)
{
    TBrushListResult result;
    // The drop target is the stored hover, as OnMouseMove keeps it, not the release point; x and y
    // serve only the gear test below.
    const bool overItem = !hoverIsGroup && ValidItem(hoverItem);
    const bool overHeader = hoverIsGroup && ValidGroup(hoverGroup);
    bool dropped = false;
    if (dragArmed && CanDragInsert() && ValidItem(Active()) && ValidItem(pressItem) &&
        pressItem != hoverItem && (overItem || overHeader)) {
        dropped = true;
        int target = overItem ? (*items)[size_t(hoverItem)].brush.group : -1;
        // Erasing and inserting shift the indexes, so the active item is found again by its id
        // afterwards.
        const int activeId = (*items)[size_t(Active())].id;
        // A downward drag lands after the hovered item, an upward one before it. Pressing item 1
        // and dropping it on item 4 gives 5; erasing item 1 below lowers that to 4, the place
        // right behind the old item 4.
        int pos = hoverItem + (pressItem < hoverItem ? 1 : 0);
        if (overHeader) {
            (*groups)[size_t(hoverGroup)].open = true;
            target = hoverGroup;
            pos = -1;
            for (int i = 0; i < int(items->size()); ++i)
                if ((*items)[size_t(i)].brush.group == hoverGroup) pos = i + 1;
        }
        std::vector<CBrushListItem> moved;
        // Walking backwards keeps the indexes still to be visited valid after each erase, and
        // inserting at the front of moved restores the original order.
        for (int i = int(items->size()) - 1; i >= 0; --i) {
            CBrushListItem& item = (*items)[size_t(i)];
            if (!item.selected && i != Active()) continue;
            moved.insert(moved.begin(), item);
            items->erase(items->begin() + i);
            if (i < hoverItem) --pos;
        }
        pos = std::clamp(pos, 0, int(items->size()));
        for (CBrushListItem& item : moved)
            item.brush.group = target;
        items->insert(items->begin() + pos, moved.begin(), moved.end());
        for (int i = 0; i < int(items->size()); ++i)
            if ((*items)[size_t(i)].id == activeId) {
                hoverItem = i;
                *activeIndex = i;
                UpdateBrushPreview();
                result = {1, i};
                break;
            }
    }
    if (!dropped && !hoverIsGroup && !IsKeydown(kKeyShift) && !IsKeydown(kKeyControl) &&
        SelectedIndex().size() >= 2) {
        // A press on one item of a multi-selection that did not drag makes it the only one.
        const int target = hoverItem;
        hoverItem = -1;
        if (activeIndex) *activeIndex = -1;
        if (ValidItem(target)) {
            for (CBrushListItem& item : *items)
                item.selected = false;
            hoverItem = target;
            if (activeIndex) *activeIndex = target;
            UpdateBrushPreview();
            result = {1, target};
        }
    }
    if (gearIcon) {
        const int dx = int(x * uiMag), dy = int(y * uiMag);
        bool isGroup = false;
        const int r = OnIndex(dx, dy, &isGroup);
        // Only code is replaced; index keeps whatever the steps above stored, so a gear release
        // can still carry a new active item.
        if (r >= 0 && !isGroup && dx >= GearLeft()) result.code = 2;
    }
    dragArmed = false;
    pressItem = -1;
    handScroll = false;
    return result;
}

// Items of later groups step down by one to follow the erase: deleting group 1 turns group 3 into
// 2.
void CDovidBrushListView::GroupDelete(int g)
{
    if (!ValidGroup(g)) return;
    if (items)
        for (CBrushListItem& item : *items)
            if (item.brush.group >= g) --item.brush.group;
    groups->erase(groups->begin() + g);
}

void CDovidBrushListView::GroupRelease(int g)
{
    if (!ValidGroup(g) || !items) return;
    // The group's items leave the list before GroupDelete, so its renumbering doesn't reach them;
    // they return at the end with group -1, in their former order.
    std::vector<CBrushListItem> taken;
    for (int i = 0; i < int(items->size());) {
        if ((*items)[size_t(i)].brush.group == g) {
            taken.push_back((*items)[size_t(i)]);
            items->erase(items->begin() + i);
        } else {
            ++i;
        }
    }
    GroupDelete(g);
    for (CBrushListItem& item : taken) {
        item.brush.group = -1;
        items->push_back(item);
    }
}

} // namespace vesk
