#include "engine/widget/color_palette.h"

#include "vesk/image/image_view.h"
#include "vesk/raster/line_draw.h"

namespace vesk {

void CColorPalette::DrawForeBG(CImageView* view, TBpp32 fore, TBpp32 back, int size, int d, bool highlight,
                               double scale)
{
    if (!view) return;
    const int e = LineWidth(scale);
    constexpr TBpp32 kBlack = TBpp32::FromWord(0xFF000000);
    const int b = size - d;
    view->Fill(b, b, d, d, back);
    DrawRectFrame(view, b, b, d, d, kBlack, 128, e);
    view->Fill(0, 0, d, d, fore);
    if (highlight) {
        DrawRectFrame(view, 0, 0, d, d, TBpp32::FromWord(0xFF303030), 255, e);
        DrawRectFrame(view, e, e, d - 2 * e, d - 2 * e, TBpp32::FromWord(0xFFD0D0D0), 255, e);
    } else {
        DrawRectFrame(view, 0, 0, d, d, kBlack, 128, e);
    }
}

} // namespace vesk
