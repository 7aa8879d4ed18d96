/*
 * Swatches are placed by one wrapping rule that is written twice: Layout walks it to paint, and
 * UpdateNwNh counts its columns and rows for hit tests and the scroll bar. The two must stay in
 * step, or a click picks another swatch than the one drawn under it. OnResize sets the image width
 * first, since both read it, and a change of scale or list needs UpdateNwNh again before OnIndex.
 * Moves set hoverIndex, a press sets pressIndex, and the release compares the two to tell a click
 * from a drag.
 */
#include "app/panels/palette_panel.h"

#include <QScrollBar>

#include <algorithm>

#include "app/panels/panel_frame.h"
#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "engine/document/engine_cms.h"
#include "vesk/raster/line_draw.h"

namespace vesk {

namespace {

const TBpp32 kWhite = TBpp32::FromWord(0xffffffff);

} // namespace

void CDovidPaletteView::Initialize(QScrollBar* b, int top, std::vector<CDovidPalette>* list)
{
    bar = b;
    topOffset = top;
    swatches = list;
}

int CDovidPaletteView::W() const
{
    // The result is truncated and can reach 0 at a small scale, so code that divides by it or
    // steps with it clamps it to 1.
    return int(CDovid::MagDouble(showMul * 14));
}

int CDovidPaletteView::BarPos() const
{
    return bar ? ScrollBarPos(bar) : 0;
}

template <class F> void CDovidPaletteView::Layout(F&& f) const
{
    const int c = std::max(1, W()), width = panel.Width();
    int x = 0, y = 0;
    for (int i = 0; i < Count(); ++i) {
        f(i, x, y);
        x += c;
        // The right edge must stay strictly inside the width: with side 14, a width of 100 takes 7
        // columns (98) but a width of 98 takes only 6.
        if (x + c >= width) {
            x = 0;
            y += c;
        }
    }
}

void CDovidPaletteView::UpdateNwNh()
{
    const int c = std::max(1, W()), width = panel.Width(), n = Count();
    columns = 0;
    rows = 0;
    int x = 0, breaks = 0;
    bool broken = false;
    for (int i = 0; i < n; ++i) {
        if (!broken) ++columns;
        x += c;
        if (x + c >= width) {
            x = 0;
            broken = true;
            // A break after the last swatch is not counted, so a full last row adds no empty one:
            // at 7 columns, 7 swatches make 1 row and 8 make 2.
            if (i < n - 1) ++breaks;
        }
    }
    rows = n > 0 ? 1 + breaks : 1;
}

void CDovidPaletteView::OnResize(int w, int h)
{
    panel.Resize(std::max(1, w), std::max(1, h));
    UpdateNwNh();
    if (bar) FitScrollBar(bar, rows, W(), h);
}

void CDovidPaletteView::SetActiveIndex(int i)
{
    if (i >= 0 && i < Count()) activeIndex = i;
}

void CDovidPaletteView::SetOnIndex(int i)
{
    if (i == -1 || (i >= 0 && i < Count())) hoverIndex = i;
}

void CDovidPaletteView::SetColor(TBpp32 colour)
{
    for (int i = 0; i < Count(); ++i)
        if ((*swatches)[size_t(i)].color.Word() == colour.Word()) {
            activeIndex = i;
            return;
        }
}

void CDovidPaletteView::EraseActive()
{
    if (activeIndex < 0 || activeIndex >= Count()) return;
    swatches->erase(swatches->begin() + activeIndex);
    hoverIndex = activeIndex = -1;
}

bool CDovidPaletteView::DeleteEnabled() const
{
    return Count() > 0 && activeIndex >= 0 && activeIndex < Count();
}

int CDovidPaletteView::OnIndex(int x, int y) const
{
    const int c = std::max(1, W());
    // Tested before dividing, since -5 / 14 truncates to 0 and would hit the first column; v is
    // tested for the same reason.
    if (x < 0) return -1;
    const int column = x / c;
    if (column >= columns) return -1;
    const int v = y + BarPos() - topOffset;
    if (v < 0) return -1;
    const int row = v / c;
    if (row >= rows) return -1;
    const int index = column + row * columns;
    return index < 0 || index >= Count() ? -1 : index;
}

void CDovidPaletteView::DrawSwatch(int x, int y, TBpp32 colour, int c)
{
    panel.Fill(x, y, c, c, kWhite);
    panel.Fill(x + 1, y + 1, c - 2, c - 2, colour);
}

void CDovidPaletteView::UpdateView(QPainter* painter, CDovidEngineCMS* cms)
{
    const int c = W(), p = BarPos();
    panel.FillChecker(CDovidUI::Checker0(), CDovidUI::Checker1(), CDovid::MagShift(8));
    const TBpp32 black = TBpp32::FromWord(0xff000000);
    int hoverX = 0, hoverY = 0;
    bool hoverSeen = false;
    Layout([&](int i, int x, int y0) {
        const int y = y0 - p;
        DrawSwatch(x, y, (*swatches)[size_t(i)].color, c);
        const int e = std::max(c, 2);
        DrawLine(&panel, black, 24, x, y, x + e - 1, y);
        DrawLine(&panel, black, 24, x, y + e - 1, x + e - 1, y + e - 1);
        DrawLine(&panel, black, 24, x, y + 1, x, y + e - 2);
        DrawLine(&panel, black, 24, x + e - 1, y + 1, x + e - 1, y + e - 2);
        if (pressed && i == hoverIndex) {
            hoverX = x;
            hoverY = y;
            hoverSeen = true;
        }
    });
    const int L = 2 * CDovid::MagLineWidth();
    const TBpp32 red = TBpp32::FromWord(0xffff0000);
    // A second pass, so that no neighbouring swatch paints over a frame.
    Layout([&](int i, int x, int y) {
        if (i == hoverIndex) DrawRectFrame(&panel, x, y - p, c, c, red, 128, L);
        if (i == activeIndex) DrawRectFrame(&panel, x, y - p, c, c, red, 196, L);
    });
    // A locked palette takes no drop, so it shows none.
    if (pressed && hoverSeen && !locked && pressIndex >= 0 && pressIndex < Count()) {
        if (hoverIndex != pressIndex) panel.Fill(kWhite, 96);
        DrawSwatch(hoverX, hoverY, (*swatches)[size_t(pressIndex)].color, c);
        DrawRectFrame(&panel, hoverX, hoverY, c, c, TBpp32::FromWord(0xff0000ff), 255, L);
    }
    // Runs on the finished image, so the checker, the frames and the drop feedback are converted
    // along with the swatches.
    if (cms) cms->TransformAuto(&panel);
    panel.Display(painter, 0, topOffset, false);
}

TPaletteResult CDovidPaletteView::OnMouseDown(int x, int y, int b)
{
    // Kept for OnMouseUp, which ignores its own arguments.
    button = b;
    if (ignoreNextPress) {
        ignoreNextPress = false;
        return {};
    }
    const int i = OnIndex(x, y);
    if (i < 0 || (b != 1 && b != 2)) return {};
    pressed = true;
    pressIndex = i;
    return b == 1 ? TPaletteResult{1, i} : TPaletteResult{};
}

void CDovidPaletteView::OnMouseMove(int x, int y)
{
    pointerX = x;
    pointerY = y;
    hoverIndex = OnIndex(x, y);
}

TPaletteResult CDovidPaletteView::OnMouseUp(int, int, int)
{
    TPaletteResult result;
    // The target is the swatch of the last move, not the release position, so the host must report
    // moves during a drag.
    if (pressed && pressIndex >= 0 && pressIndex < Count() && hoverIndex >= 0 && hoverIndex < Count()) {
        if (hoverIndex == pressIndex && button == 2) {
            result = {2, hoverIndex};
        } else if (hoverIndex == pressIndex) {
            result = {1, hoverIndex};
        } else if (!locked) {
            // Copied before the erase destroys it. Dragging 0 to 2 in A B C D gives B C D, then B
            // C A D: the swatch ends at exactly hoverIndex.
            const CDovidPalette moved = (*swatches)[size_t(pressIndex)];
            swatches->erase(swatches->begin() + pressIndex);
            swatches->insert(swatches->begin() + hoverIndex, moved);
            result = {1, hoverIndex};
        }
    }
    pressed = false;
    pressIndex = -1;
    return result;
}

} // namespace vesk
