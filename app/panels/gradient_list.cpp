/*
 * Paints and handles the mouse for the list of gradient presets, the strip of the gradient being
 * edited and the curve area. Mouse methods change state and paint nothing; UpdateView redraws a
 * panel image from that state, and Display puts the image on the widget. The list and the strip
 * work in device pixels, so incoming logical coordinates are multiplied by uiMag before they are
 * compared with anything. Finished list rows are cached by position, which is why a reorder has to
 * empty the cache.
 */
#include "app/panels/gradient_list.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/panels/panel_frame.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/draw/gradient_draw.h"
#include "vesk/raster/line_draw.h"

namespace vesk {

namespace {

const TBpp32 kWhite = TBpp32::FromWord(0xffffffff);
const TBpp32 kChecker = TBpp32::FromWord(0xffd0d0d0);

} // namespace

// The list.

CDovidGradList::CDovidGradList()
{
    ResetCache();
}

// Both pointers are borrowed. A null list counts as empty and a null bar as scroll position 0.
void CDovidGradList::Init(std::vector<CGradMapMaker>* list, QScrollBar* b)
{
    gradients = list;
    bar = b;
}

int CDovidGradList::RH() const
{
    return CDovid::MagInt(30, uiMag);
}

int CDovidGradList::BarPos() const
{
    return bar ? ScrollBarPos(bar) : 0;
}

void CDovidGradList::OnResize(int w, int h)
{
    panel.Resize(std::max(1, int(w * uiMag)), std::max(1, int(h * uiMag)));
    if (bar) FitScrollBar(bar, Count(), RH(), panel.Height());
    // Twice the rows that fit the panel, at least one: a height of 300 with rows of 30 gives 20
    // slots.
    slots = size_t(std::max(1, 2 * panel.Height() / std::max(1, RH())));
    ResetCache();
}

// Brings the four parallel arrays to the length of slots. The cache loops index them up to slots
// without a check, so a change of slots has to be followed by this call.
void CDovidGradList::ResetCache()
{
    clock = 0;
    valid.assign(slots, 0);
    keys.assign(slots, 0);
    stamps.assign(slots, 0);
    images.resize(slots);
    for (CImage32& image : images)
        image.Resize(1, 1);
}

void CDovidGradList::ClearCache()
{
    for (size_t s = 0; s < slots; ++s) {
        valid[s] = 0;
        images[s].Resize(1, 1);
    }
}

void CDovidGradList::ClearCache(int gradient)
{
    for (size_t s = 0; s < slots; ++s)
        if (keys[s] == uint64_t(int64_t(gradient))) {
            valid[s] = 0;
            images[s].Resize(1, 1);
            return;
        }
}

int CDovidGradList::CacheSlotOf(int i) const
{
    for (size_t s = 0; s < slots; ++s)
        if (valid[s] && keys[s] == uint64_t(int64_t(i))) return int(s);
    return -1;
}

// Takes slot 0 if it is empty or the only one, else the first empty slot, else the one with the
// smallest stamp: stamps 7, 3, 5 make slot 1 give way. A key already held only gets a new stamp
// and keeps its old image, so a changed gradient has to be cleared first.
void CDovidGradList::Store(uint64_t key, const CImage32& image)
{
    for (size_t s = 0; s < slots; ++s)
        if (valid[s] && keys[s] == key) {
            stamps[s] = clock++;
            return;
        }
    size_t slot = 0;
    if (!(valid[0] == 0 || slots == 1)) {
        size_t empty = slots;
        for (size_t s = 1; s < slots && empty == slots; ++s)
            if (!valid[s]) empty = s;
        if (empty < slots) {
            slot = empty;
        } else {
            for (size_t s = 1; s < slots; ++s)
                if (stamps[s] < stamps[slot]) slot = s;
        }
    }
    valid[slot] = 1;
    keys[slot] = key;
    images[slot].Resize(image.Width(), image.Height());
    images[slot].Blt(0, 0, &image);
    stamps[slot] = clock++;
}

CGradMapMaker* CDovidGradList::Maker()
{
    return Maker(index);
}

// The result points into the host's vector, so it must not be held across an insertion, a removal
// or a drag that reorders.
CGradMapMaker* CDovidGradList::Maker(int i)
{
    return i >= 0 && i < Count() ? &(*gradients)[size_t(i)] : nullptr;
}

void CDovidGradList::SetIndex(int i)
{
    if (i >= 0 && i < Count()) index = i;
}

int CDovidGradList::InsertIndex() const
{
    const int r = (pointerY + BarPos()) / RH();
    // The sum is tested as well as r because integer division rounds toward zero: -5 / 30 is 0 and
    // would pass for the first row.
    return pointerY + BarPos() >= 0 && r < Count() ? r : -1;
}

void CDovidGradList::UpdateView(const CDovidControl& control)
{
    const TBpp32 fore = control.Color(), back = control.ColorBG();
    panel.Fill(TBpp32::FromWord(0xff808080));
    const int W = panel.Width(), H = RH(), p = BarPos();
    CImage32 row;
    bool dragKept = false;
    for (int i = 0; i < Count(); ++i) {
        const int y = i * H - p;
        // Rows wholly outside the panel are skipped before any rendering: with H 30 and p 65, rows
        // 0 and 1 end at -35 and -5.
        if (y + H <= 0 || y >= panel.Height() || W <= 0) continue;
        if (!row.Resize(W, H)) continue;
        const int s = CacheSlotOf(i);
        if (s >= 0) {
            // A hit counts as a use. The image carries the colours it was made with, so fore and
            // back have no effect on it until the slot is cleared or reused.
            stamps[size_t(s)] = clock++;
            row.Blt(0, 0, &images[size_t(s)]);
        } else {
            const CGradMapMaker& g = (*gradients)[size_t(i)];
            CGradMap<TBpp32> map;
            g.Make(&map, fore, back);
            CGradParam param;
            // A linear preview runs left to right at mid height; other types get two opposite
            // corners of the row.
            if (g.GetType() == GradLinear)
                param.Set(0, H / 2, W, H / 2, g.GetType(), g.GetSpread());
            else
                param.Set(0, 0, W, H, g.GetType(), g.GetSpread());
            row.FillChecker(kWhite, kChecker, CDovid::MagShift(8));
            DrawGradMap(row, nullptr, NRECT(0, 0, W, H), 0, 0, param, map);
            Store(uint64_t(i), row);
        }
        panel.Blt(0, y, &row);
        const TBpp32 frame = TBpp32::FromWord(0xff404040);
        // The bottom line lies at y + H, the first line of the next row, which then paints its own
        // top line there.
        const int F = W < 3 ? 1 : W - 1, B = H < 2 ? y + 1 : y + H;
        DrawLine(&panel, frame, 255, 0, y, F, y);
        DrawLine(&panel, frame, 255, 0, B, F, B);
        DrawLine(&panel, frame, 255, 0, y + 1, 0, B - 1);
        DrawLine(&panel, frame, 255, F, y + 1, F, B - 1);
        // Copied from the panel, so the frame comes along. If the dragged row is scrolled out of
        // view, dragKept stays false and no image follows the pointer.
        if (i == dragItem) {
            dragImage.Resize(W, H);
            dragImage.Blt(0, 0, &panel, 0, std::max(0, y), W, H);
            dragKept = true;
        }
    }
    if (!moved) {
        const int m = H * index - p;
        DrawRectFrame(&panel, 0, m, W, H + 1, UIColorHighlight3(), 255, 2);
        const int t = W < 7 ? 3 : W - 3, v = H < 6 ? m + 5 : m + H;
        DrawLine(&panel, kWhite, 255, 2, m + 2, t, m + 2);
        DrawLine(&panel, kWhite, 255, 2, v - 2, t, v - 2);
        DrawLine(&panel, kWhite, 255, 2, m + 3, 2, v - 3);
        DrawLine(&panel, kWhite, 255, t, m + 3, t, v - 3);
    } else {
        if (dragKept) {
            CBltInfo<TBpp32> info(kBltNormal);
            info.opacity = 255;
            panel.Blt(&info, pointerX, pointerY - H / 2, &dragImage);
        }
        // Without a row under the pointer r is -1, which puts the insert line a full row above the
        // top of the list.
        int r = (pointerY + p) / H;
        if (pointerY + p < 0 || r >= Count()) r = -1;
        CDovid::DrawInsertLine(&panel, 0, r * H - p, W, UIColorHighlight3());
    }
}

void CDovidGradList::Display(QPainter* painter, int x, int y) const
{
    panel.Display(painter, x, y, true);
}

void CDovidGradList::OnMouseDown(int x, int y)
{
    const int dx = int(x * uiMag), dy = int(y * uiMag);
    const int r = (dy + BarPos()) / RH();
    // A press outside the rows keeps the selection, and the drag then starts from the selected
    // row.
    if (dy + BarPos() >= 0 && r < Count()) index = r;
    dragItem = index;
    moved = false;
    pressX = pointerX = dx;
    pressY = pointerY = dy;
}

void CDovidGradList::OnMouseMove(int x, int y)
{
    pointerX = int(x * uiMag);
    pointerY = int(y * uiMag);
    // Only vertical travel counts, a third of a row: 10 pixels for rows of 30. It is tested afresh
    // on each move, so going back near the press point calls the reorder off.
    moved = dragItem >= 0 && std::abs(pointerY - pressY) >= RH() / 3;
}

void CDovidGradList::OnMouseUp(int x, int y)
{
    pointerX = int(x * uiMag);
    pointerY = int(y * uiMag);
    const int g = dragItem;
    if (moved && g >= 0 && g < Count()) {
        const int v = pointerY + BarPos();
        int t = v / RH();
        if (v >= 0 && t < Count() && t != g) {
            // Taken by value because the erase removes the original. Erasing shifts later rows up
            // by one, hence the --t: moving row 1 onto row 4 inserts at 3, directly above the
            // former row 4.
            const CGradMapMaker copy = (*gradients)[size_t(g)];
            gradients->erase(gradients->begin() + g);
            if (g < t) --t;
            gradients->insert(gradients->begin() + t, copy);
            // The cache keys are positions.
            ClearCache();
            index = t;
        }
    }
    dragItem = -1;
    moved = false;
}

// The editor.

void CDovidGradEdit::OnResize(int w, int h)
{
    // The strip leaves 10 logical pixels free on each side, so markers at positions 0 and 1 still
    // fit on the panel.
    strip.Resize(std::max(1, int((w - 20) * uiMag)), std::max(1, int(h * uiMag)));
    panel.Resize(std::max(1, int(w * uiMag)), std::max(1, int(h * uiMag)));
}

void CDovidGradEdit::UpdateView(QPainter* painter, const CDovidControl& control, CGradMapMaker& gradient,
                                TBpp32 background, int x, int y)
{
    CGradMap<TBpp32> map;
    // The map is made with a single repeat so that colours line up with the anchor markers; the
    // gradient's own count is put back straight after.
    const int repeat = gradient.GetRepeat();
    gradient.SetRepeat(1);
    gradient.Make(&map, control.Color(), control.ColorBG());
    gradient.SetRepeat(repeat);
    const int sw = strip.Width(), sh = strip.Height();
    CGradParam param;
    param.Set(0, sh / 2, sw, sh / 2, GradLinear, GradPad);
    param.aa = gradient.GetAA();
    strip.FillChecker(kWhite, kChecker, CDovid::MagShift(8));
    DrawGradMap(strip, nullptr, NRECT(0, 0, sw, sh), 0, 0, param, map);
    panel.Fill(background);
    const int left = CDovid::MagInt(10, uiMag);
    panel.Blt(left, 0, &strip);
    const int big = CDovid::MagInt(9, uiMag), small = CDovid::MagInt(5, uiMag);
    const int cy = panel.Height() / 2;
    for (int i = 0; i < gradient.AnchorNum(); ++i) {
        // Position 0.5 on a strip of 200 with a left margin of 10 puts the marker's centre at 110.
        const int cx = left + int(gradient.GetAnchor(i)->pos * sw);
        panel.Fill(cx - big / 2, cy - big / 2, big, big, TBpp32::FromWord(0xff000000));
        panel.Fill(cx - small / 2, cy - small / 2, small, small,
                   i == activeAnchor ? UIColorHighlight3() : kWhite);
    }
    Display(painter, x, y);
}

void CDovidGradEdit::Display(QPainter* painter, int x, int y) const
{
    panel.Display(painter, x, y, true);
}

// Returns the first anchor in index order within reach, so of two overlapping markers the lower
// index wins. Distances are measured in strip pixels, hence the 10 taken off x.
int CDovidGradEdit::NearestIndex(const CGradMapMaker& gradient, int x, int y) const
{
    const int sw = strip.Width(), sh = strip.Height();
    for (int i = 0; i < gradient.AnchorNum(); ++i) {
        const int dx = int(sw * gradient.GetAnchor(i)->pos) - int((x - 10) * uiMag);
        const int dy = sh / 2 - int(y * uiMag);
        if (CDovid::MagDouble(7) >= int(std::sqrt(double(dx) * dx + double(dy) * dy))) return i;
    }
    return -1;
}

bool CDovidGradEdit::UponAnchor(const CGradMapMaker& gradient, int x, int y, int* out) const
{
    const int i = NearestIndex(gradient, x, y);
    if (out) *out = i;
    return i >= 0;
}

void CDovidGradEdit::OnMouseDown(const CGradMapMaker& gradient, int x, int y)
{
    const int i = NearestIndex(gradient, x, y);
    if (i < 0) return;
    activeAnchor = i;
    dragAnchor = i;
}

double CDovidGradEdit::OnMouseMove(CGradMapMaker& gradient, int x, int y)
{
    (void)y;
    const int d = dragAnchor, n = gradient.AnchorNum();
    if (d < 0 || d >= n) return -1;
    const double t = std::clamp(double(int((x - 10) * uiMag)) / std::max(1, strip.Width()), 0.0, 1.0);
    // An anchor moves only while strictly between its neighbours, which keeps positions ascending
    // without duplicates; otherwise it stays where it was.
    const bool afterPrev = d < 1 || t > gradient.GetAnchor(d - 1)->pos;
    const bool beforeNext = d + 1 >= n || t < gradient.GetAnchor(d + 1)->pos;
    if (afterPrev && beforeNext) gradient.GetAnchor(d)->pos = t;
    // The end anchors are pinned to 0 and 1 even when dragged. The returned t is the pointer's
    // clamped position, whether or not the anchor followed.
    gradient.GetAnchor(0)->pos = 0;
    gradient.GetAnchor(n - 1)->pos = 1;
    return t;
}

void CDovidGradEdit::OnMouseUp(const CGradMapMaker&, int, int)
{
    dragAnchor = -1;
}

// The curve area.

void CDovidGradCurve::OnResize(int w, int h)
{
    // Sized without the pixel ratio, unlike the list and the strip.
    panel.Resize(std::max(1, w), std::max(1, h));
}

void CDovidGradCurve::UpdateView(QPainter* painter, const CDovidControl& control, const CGradMapMaker&,
                                 TBpp32, int x, int y)
{
    panel.Fill(control.ColorBG());
    Display(painter, x, y);
}

void CDovidGradCurve::Display(QPainter* painter, int x, int y) const
{
    panel.Display(painter, x, y, false);
}

} // namespace vesk
