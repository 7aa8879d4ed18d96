/*
 * Lays brush sizes out as a grid of cells, each with a disc and a label, and tracks the cell under
 * the pointer. A DoResize call sets the columns, the rows and both image sizes that SetAct and
 * UpdateView rely on, so it has to run before them and again when the sizes or the scale change.
 * Hit testing and drawing share SW, SH and BarPos, which keeps them agreed on where a cell lies.
 */
#include "app/panels/brush_size.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/panels/panel_frame.h"
#include "engine/base/dovid.h"
#include "vesk/color/color_convert.h"
#include "vesk/text/drawn_text.h"
#include "vesk/text/text_render.h"

namespace vesk {

int CDovidBrushSizeView::BarPos() const
{
    return bar ? ScrollBarPos(bar) : 0;
}

int CDovidBrushSizeView::SW() const
{
    return CDovid::MagInt(40, uiMag);
}

int CDovidBrushSizeView::SH() const
{
    return CDovid::MagInt(50, uiMag);
}

void CDovidBrushSizeView::DoResize(const std::vector<double>& sizes, int w, int h)
{
    const int iw = std::max(1, int(w * uiMag)), ih = std::max(1, int(h * uiMag));
    panel.Resize(iw, ih);
    display.Resize(iw, ih);
    columns = std::max(1, panel.Width() / std::max(1, SW()));
    // Rounds up: 10 sizes in 4 columns take 3 rows.
    rows = int((sizes.size() + size_t(columns) - 1) / size_t(columns));
}

// Keeps the column count and fits both images to whole cells, with at most 20 rows.
void CDovidBrushSizeView::DoResize(const std::vector<double>& sizes)
{
    columns = std::max(1, columns);
    rows = std::min(int((sizes.size() + size_t(columns) - 1) / size_t(columns)), 20);
    const int iw = std::max(1, SW() * columns), ih = std::max(1, SH() * rows);
    panel.Resize(iw, ih);
    display.Resize(iw, ih);
}

bool CDovidBrushSizeView::SetAct(int x, int y)
{
    const int dx = int(x * uiMag), dy = int(y * uiMag), p = BarPos();
    const int old = act;
    // The sign test is needed because integer division truncates toward zero: -10 / 40 is 0 and
    // would hit column 0. With 4 columns of 40 by 50 cells, dx 90 and dy + p 60 give 2 + 1 * 4 =
    // 6.
    if (dx < 0 || dy < 0 || dx / SW() >= columns)
        act = -1;
    else
        act = dx / SW() + ((dy + p) / SH()) * columns;
    return act != old;
}

QString CDovidBrushSizeView::Label(double size)
{
    if (size < 100 && size != std::floor(size)) return QString::number(size, 'f', 1);
    return QString::number(int(size));
}

double CDovidBrushSizeView::DiscRadius(double size) const
{
    // The cap keeps large discs inside the cell: with SH at 50 in dark mode it is 12, so size 10
    // gives 5 and anything from 24 up gives 12.
    const int R = CDovid::DarkMode() ? int(SH() * 0.25) : int(SH() * 0.28);
    return std::min(double(R), size * 0.5);
}

void CDovidBrushSizeView::UpdateView(QPainter* painter, const std::vector<double>& sizes)
{
    const bool dark = CDovid::DarkMode();
    const int p = BarPos();
    panel.Fill(TBpp32::FromWord(dark ? 0xff4a4747 : 0xfff0f0f0));
    CTextRender text;
    text.SetAA(true);
    text.SetCharSize(CDovid::MagInt(10, uiMag));
    text.SetColor(TBpp32::FromWord(dark ? 0xfff0f0f0 : 0xff404040));
    const TBpp32 face = TBpp32::FromWord(dark ? 0xff5c5c5c : 0xffffffff);
    const TBpp32 disc = TBpp32::FromWord(dark ? 0xfff0f0f0 : 0xff202020);
    const int sw = SW(), sh = SH();
    size_t k = 0;
    for (int row = 0; row < rows && k < sizes.size(); ++row)
        for (int col = 0; col < columns && k < sizes.size(); ++col, ++k) {
            const int x = sw * col, y = sh * row - p;
            panel.Fill(x + 1, y + 1, sw - 2, sh - 2, face, 255);
            if (int(k) == act)
                panel.Fill(x + 1, y + 1, sw - 2, sh - 2, dark ? UIColorHighlight() : UIColorHighlight2(),
                           pressed ? 255 : 127);
            panel.FillCircle(x + sw / 2, y - 5 + sh / 2, DiscRadius(sizes[k]), disc, 255, true);
            const nstring label = Label(sizes[k]).toStdWString();
            NNoteDrawnText(label);
            NRECT r;
            // This call fills r, from which the next one centres the label and sets its bottom 2
            // pixels above the cell's.
            text.DrawString(static_cast<CImage32*>(&panel), label, 0, 0, &r, false);
            text.DrawString(static_cast<CImage32*>(&panel), label, x + sw / 2 - r.width / 2,
                            y + sh - r.height - 2, nullptr, true);
        }
    display.Blt(0, 0, &panel);
    display.Display(painter, 0, 0, true);
}

} // namespace vesk
