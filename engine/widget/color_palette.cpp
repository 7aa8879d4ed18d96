#include "engine/widget/color_palette.h"

#include "vesk/image/image32.h"
#include "vesk/raster/line_draw.h"

namespace vesk {

namespace {

constexpr TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);
constexpr TBpp32 kCheckerGrey = TBpp32::FromWord(0xFFE0E0E0);
constexpr TBpp32 kCheckerFrame = TBpp32::FromWord(0xFF808080);
constexpr TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
constexpr TBpp32 kBlack = TBpp32::FromWord(0xFF000000);

} // namespace

void CColorPalette::DrawChecker(CImage32* image, int margin, bool red, double scale)
{
    if (!image) return;
    const int e = LineWidth(scale);
    const int64_t w = int64_t(image->Width()) - 2 * int64_t(margin);
    const int64_t h = int64_t(image->Height()) - 2 * int64_t(margin);
    if (w > 0 && h > 0) {
        // One period holds two cells.
        image->FillChecker(margin, margin, int(w), int(h), kWhite, kCheckerGrey, 16 * e, margin, margin);
        DrawRectFrame(image, margin, margin, int(w), int(h), kCheckerFrame, 255, e);
    }
    if (red) DrawRectFrame(image, 0, 0, image->Width(), image->Height(), kRed, 255, 2 * e);
}

void CColorPalette::DrawColor(CImage32* image, TBpp32 colour, double scale)
{
    if (!image) return;
    image->Fill(colour);
    DrawRectFrame(image, 0, 0, image->Width(), image->Height(), kBlack, 128, LineWidth(scale));
}

void DrawBorder(CImage32* image, int x, int y, int w, int h, TBpp32 colour, uint8_t alpha, int n)
{
    DrawRectFrame(image, x, y, w, h, colour, alpha, n);
}

} // namespace vesk
