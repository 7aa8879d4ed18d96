// The project panel: the pages in rows of facing pages, the current page framed, spreads labelled once,
// and the pointer input that selects, reorders and scrolls.
#include <algorithm>
#include <cmath>

#include "app/panels/panel_frame.h"
#include "app/panels/project_view.h"
#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "engine/widget/color_palette.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/key_state.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/line_draw.h"
#include "vesk/text/drawn_text.h"
#include "vesk/text/text_render.h"

namespace vesk {

namespace {

// Holding this key at the press turns it into a scroll drag instead of a selection.
constexpr uint64_t kKeySpace = 32;
const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);
const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);

void BltNormal(CImage32& dst, int x, int y, const CImage32& src, int opacity)
{
    CBltInfo<TBpp32> info(kBltNormal);
    // The opacity is narrowed to a byte, so callers must stay within 0 to 255; they pass 96, 128
    // or 255.
    info.opacity = uint8_t(opacity);
    dst.Blt(&info, x, y, &src);
}

nstring Number(int v)
{
    const std::string s = std::to_string(v);
    // Each char is widened on its own, which is enough because to_string yields ASCII digits and a
    // minus sign.
    return nstring(s.begin(), s.end());
}

// The estimated width of a left-hand label, before magnification.
int LabelWidth(int k, bool spread)
{
    // One digit takes 10, two take 14, more take 18. A spread label holds two numbers and gets
    // twice that, so page 12 in a spread gives 28.
    const int w = k < 10 ? 10 : k < 100 ? 14 : 18;
    return spread ? 2 * w : w;
}

} // namespace

int CDovidProjectView::BarPos() const
{
    // Without a scroll bar the layout starts at the top.
    return scrollBar ? ScrollBarPos(scrollBar) : 0;
}

void CDovidProjectView::OnResize(QPainter* painter, int w, int ht)
{
    (void)painter;
    view->Resize(std::max(1, w), std::max(1, ht));
    // The row height must be the same MagInt(h) that UpdateView uses for a row, or the bar's range
    // would not match what is drawn.
    if (scrollBar) FitScrollBar(scrollBar, LayerNum(), CDovid::MagInt(h), ht);
}

void CDovidProjectView::GetPageThumb(int i, CImage32* out)
{
    const CDovidPage* p = Page(i);
    if (p == nullptr || out == nullptr) return;
    if (p->Exists() && !p->missing) {
        // A copy, because the border below is drawn into the result and must not end up in the
        // stored thumbnail.
        out->Copy(p->panelThumb);
    } else {
        // The longer side gets 92% of the row height and the other follows the project's
        // proportions. With a row of 100 and a project of 2000 by 1000 pixels the picture is 92 by
        // 46.
        const int b = int(CDovid::MagInt(h) * 0.92);
        const int pw = std::max(1, ProjectPixelWidth()), ph = std::max(1, ProjectPixelHeight());
        int w = b, ht = b;
        if (ph < pw)
            ht = int(double(b) * ph / pw);
        else
            w = int(double(b) * pw / ph);
        out->Resize(std::max(1, w), std::max(1, ht));
        // The checker's size is its period: two cells.
        out->FillChecker(TBpp32::FromWord(0xFFFFFFFF), TBpp32::FromWord(0xFFE8E8E8), 2 * CDovid::MagShift(8));
    }
    DrawBorder(out, 0, 0, out->Width(), out->Height(), kBlack, 255, CDovid::MagInt(1));
}

void CDovidProjectView::UpdateThumb()
{
    for (CDovidPage& p : pages) {
        if (p.sourceThumb.Width() > 0 && p.sourceThumb.Height() > 0) {
            // SetThumbnail receives the page as well as the picture, so the copy keeps its input
            // from being a field of the page it works on.
            const CImage32 source(p.sourceThumb);
            SetThumbnail(&p, &source);
        }
    }
}

// Lays out and draws in one pass, and leaves in each page's panelRect the area that OnMouseMove
// tests. The hit areas are therefore those of the last drawing, not of a later scroll or reorder.
void CDovidProjectView::UpdateView(QPainter* painter)
{
    CImageView& img = *view;
    const int W = img.Width();
    const int cell = CDovid::MagInt(h);
    const int scroll = BarPos();
    const int cx = W / 2;
    img.Fill(CDovidUI::ListOutside());
    CTextRender text;
    text.SetCharSize(CDovid::MagInt(text.CharSize()));
    int r = 0;
    bool rowStart = true;
    for (int i = 0; i < PageCount(); ++i) {
        CDovidPage& page = pages[size_t(i)];
        // Cleared before the visibility test, so that a page scrolled out of sight does not keep
        // the rectangle of an earlier drawing.
        page.panelRect.SetNull();
        const int facing = NeighborIndex(i);
        // The other half of a spread: the facing page carries the flag, so this one is crossed out
        // and gets no label.
        const bool covered = !page.spread && facing >= 0 && pages[size_t(facing)].spread;
        const int k = begin + i;
        // A row ends after an odd number. With begin 1, page 1 stands alone and 2 and 3 share the
        // next row; with begin 2, the first two pages share a row. A negative number counts as
        // even.
        const bool odd = k >= 0 && (k & 1);
        const int y = cell * r - scroll;
        // The row's background is painted once, before its first page; painting it again for the
        // second would erase the first.
        if (rowStart) {
            img.Fill(0, y, W, cell, CDovidUI::ListBG());
            const int w2 = std::max(W, 2), c2 = std::max(cell, 2);
            img.DrawXLine(0, w2 - 1, y, kBlack, 255);
            img.DrawXLine(0, w2 - 1, y + c2 - 1, kBlack, 255);
            img.DrawYLine(0, y + 1, y + c2 - 2, kBlack, 255);
            img.DrawYLine(w2 - 1, y + 1, y + c2 - 2, kBlack, 255);
        }
        int drawnHeight = -1;
        if (img.FillTest(0, y, W, cell)) {
            CImage32 t;
            GetPageThumb(i, &t);
            const int w = t.Width(), ht = t.Height();
            // Reading right to left puts odd numbers on the left, and the other direction puts
            // them on the right.
            const bool left = dir == 0 ? odd : !odd;
            const int x = left ? cx - w - 3 : cx + 4;
            const int yt = y + cell / 2 - ht / 2;
            int opacity = 255;
            if (dragging) {
                if (i == hoverPage) opacity = 96;
                // Tested after the hovered page, so the pressed page keeps 128 when it is both.
                if (i == pressedPage) opacity = 128;
            }
            BltNormal(img, x, yt, t, opacity);
            // The current page's frame lies one pixel outside the thumbnail and takes the place of
            // the hover tint.
            if (i == currentPage) {
                DrawRectFrame(&img, x - 1, yt - 1, w + 2, ht + 2, UIColorHighlight3(), 255,
                              std::max(3, CDovid::MagInt(3)));
            } else if (!dragging && !scrollDrag && i == hoverPage) {
                img.Fill(x, yt, w, ht, UIColorHighlight(), 64);
            }
            if (covered) {
                img.Fill(x, yt, w, ht, kBlack, 32);
                // Both diagonals two pixels wide: a second copy one pixel along the shorter extent.
                const bool wide = w >= ht;
                const double dx = wide ? 0 : 1, dy = wide ? 1 : 0;
                for (int s = 0; s < 2; ++s) {
                    DrawLine(&img, kRed, 255, x + 1 + s * dx, yt + 1 + s * dy, x + w - 2 + s * dx,
                             yt + ht - 2 + s * dy);
                    DrawLine(&img, kRed, 255, x + w - 2 + s * dx, yt + 1 + s * dy, x + 1 + s * dx,
                             yt + ht - 2 + s * dy);
                }
            }
            page.panelRect.Set(x, yt, w, ht);
            drawnHeight = ht;
            if (!covered) {
                nstring label = Number(k);
                const bool spreadLabel = page.spread && facing >= 0;
                if (spreadLabel) {
                    const nstring other = Number(begin + facing);
                    // The label follows the screen order. For pages 2 and 3 it reads "3/2" right
                    // to left, where 3 is on the left, and "2/3" otherwise. It relies on rowStart,
                    // which is cleared only after the label is drawn.
                    const bool facingFirst = dir == 0 ? rowStart : !rowStart;
                    label = facingFirst ? other + L"/" + label : label + L"/" + other;
                }
                const int lx = left ? x - CDovid::MagInt(LabelWidth(k, spreadLabel)) : x + w + 5;
                TBpp32 colour = CDovidUI::ListText();
                // Red marks a page with a document that has neither a comic frame nor a guide in
                // use while numbering is on, or one whose number is hidden in the binding. A
                // disabled number is tested last and overrides red.
                const bool noPlace = page.Exists() && nombre && !page.hasComicFrame && !page.comicGuide.inUse;
                if (noPlace || page.nombrePos == 3) colour = kRed;
                if (page.nombreDisabled) colour = CDovidUI::ListText2();
                text.color = colour;
                NNoteDrawnText(label);
                text.DrawString(static_cast<CImage32*>(&img), label, lx, yt + ht - CDovid::MagInt(10),
                                nullptr, true);
            }
        }
        rowStart = false;
        // The odd page closes the row, so the binding marks are drawn here: one at mid-height and
        // one 35% of the thumbnail height above and below. A page that was not drawn lends the
        // estimated height instead.
        if (odd) {
            const int hgt = drawnHeight >= 0 ? drawnHeight : int(CDovid::MagInt(h) * 0.92);
            const int y0 = y + cell / 2;
            const int off = int(0.35 * hgt);
            for (int yy : {y0, y0 - off, y0 + off})
                img.DrawYLine(cx, yy - 3, yy + 3, CDovidUI::ListText(), 128);
            ++r;
            rowStart = true;
        }
    }
    // Drawn after all the pages so that the dragged picture lies on top. Over another page it is
    // opaque with a shadow, showing that a drop would reorder; elsewhere it is half transparent.
    if (dragging && Page(pressedPage) && hoverPage != pressedPage) {
        CImage32 t;
        GetPageThumb(pressedPage, &t);
        const int x = mouseX - t.Width() / 2, y = mouseY - t.Height() / 2;
        if (hoverPage < 0) {
            BltNormal(img, x, y, t, 128);
        } else {
            img.Fill(x + 3, y + 3, t.Width(), t.Height(), kBlack, 96);
            BltNormal(img, x, y, t, 255);
        }
    }
    img.Display(painter, 0, displayOffset, true);
}

int CDovidProjectView::OnMouseDown(QPainter* painter, int x, int y, int button, CDovidProjectViewEvent* event)
{
    (void)x;
    (void)y;
    (void)button;
    (void)event;
    // The press acts on hoverPage as the last OnMouseMove left it, not on x and y, so the host has
    // to deliver a move to the position first.
    buttonDown = true;
    if (IsKeydown(kKeySpace)) {
        scrollDrag = true;
    } else if (Page(hoverPage)) {
        currentPage = hoverPage;
        pressedPage = hoverPage;
    }
    UpdateView(painter);
    return 0;
}

int CDovidProjectView::OnMouseMove(int x, int y)
{
    // Widget pixels, as the layout uses them: only the host's input scale applies.
    const int previousY = mouseY;
    mouseX = int(std::ceil(x * inputScale));
    mouseY = int(std::ceil(y * inputScale));
    // The first move after a double click drops the press that belonged to it, which would
    // otherwise start a drag once the pointer left the page.
    if (doubleClicked) {
        doubleClicked = false;
        dragging = false;
        pressedPage = -1;
    }
    if (scrollDrag) {
        // The content follows the pointer: moving up from 100 to 90 scrolls 10 further. The
        // hovered page is left as it was during the scroll.
        if (scrollBar) SetScrollBarPos(scrollBar, BarPos() + (previousY - mouseY));
        return 0;
    }
    hoverPage = -1;
    for (int i = 0; i < PageCount(); ++i) {
        if (pages[size_t(i)].panelRect.Inside(mouseX, mouseY)) {
            hoverPage = i;
            break;
        }
    }
    // Leaving the pressed page starts the drag. Coming back does not end it, but a release there
    // moves nothing.
    if (pressedPage >= 0 && pressedPage != hoverPage) dragging = true;
    return 0;
}

int CDovidProjectView::OnMouseUp(QPainter* painter, int x, int y, int button, bool* changed)
{
    (void)painter;
    (void)x;
    (void)y;
    (void)button;
    if (changed) *changed = false;
    if (dragging && Page(hoverPage) && Page(pressedPage) && hoverPage != pressedPage) {
        // Copied out before the erase. The insertion uses the index the target had before it, so
        // in A B C D dragging A onto C gives B C A D, and dragging C onto A gives C A B D.
        CDovidPage moved = pages[size_t(pressedPage)];
        pages.erase(pages.begin() + pressedPage);
        pages.insert(pages.begin() + hoverPage, std::move(moved));
        currentPage = hoverPage;
        if (changed) *changed = true;
        // The move can change which pages face each other, so the spread flags have to be settled
        // again.
        UpdateSpreadPage();
    }
    pressedPage = -1;
    dragging = false;
    buttonDown = false;
    scrollDrag = false;
    return 0;
}

int CDovidProjectView::OnDoubleClick(QPainter* painter)
{
    (void)painter;
    // Makes the next OnMouseMove cancel the pending press.
    doubleClicked = true;
    return hoverPage;
}

void CDovidProjectView::ResetMousePos()
{
    // With no hovered page, a press before the next move selects nothing.
    hoverPage = mouseX = mouseY = -1;
}

} // namespace vesk
