/*
 * Renders a block of text lines into one colour image, holding the finished pixels back until
 * every step has succeeded. UpdateImageCommon takes a configured renderer from GetTextRender,
 * measures each line to size a white scratch image, then draws the lines on it in black. Darkness
 * then becomes coverage, tinted with the text colour over any grown edges, and the result takes
 * its quarter turn before the free rotation. The tile form goes through the same rendering into a
 * flat image first.
 */
#include "vesk/text/text_balloon.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "vesk/color/color_convert.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image8.h"
#include "vesk/raster/extend_round.h"
#include "vesk/transform/rotzoom.h"

namespace vesk {

namespace {

constexpr TBpp32 kBlack = TBpp32::FromWord(0xff000000);
constexpr TBpp32 kWhite = TBpp32::FromWord(0xffffffff);

// Truncation toward zero held inside the int range; NaN gives 0.
int TruncToInt(double v)
{
    // NaN fails both range comparisons below, so without this test it would reach the cast, which
    // is undefined for it.
    if (v != v) return 0;
    if (v <= double(INT_MIN)) return INT_MIN;
    if (v >= double(INT_MAX)) return INT_MAX;
    return int(v);
}

int ClampToInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// The union of line boxes in 64 bits, with the null-rectangle rule of NRECT: an all-zero box adds nothing.
struct TBounds
{
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool null = true;

    // Only a box with all four values zero is skipped: an empty box at y 20 still stretches the
    // union down to 20.
    void Add(int64_t x, int64_t y, int64_t w, int64_t h)
    {
        if (x == 0 && y == 0 && w == 0 && h == 0) return;
        if (null) {
            x0 = x, y0 = y, x1 = x + w, y1 = y + h;
            null = false;
            return;
        }
        x0 = std::min(x0, x), y0 = std::min(y0, y);
        x1 = std::max(x1, x + w), y1 = std::max(y1, y + h);
    }
    int64_t Width() const { return null ? 0 : x1 - x0; }
    int64_t Height() const { return null ? 0 : y1 - y0; }
};

bool SizeAllowed(int64_t w, int64_t h)
{
    // The sides are tested singly first, so the product stays within 2^52 and cannot overflow. An
    // empty side counts as 1.
    return w <= CTextBalloon::kMaxPixels && h <= CTextBalloon::kMaxPixels &&
           std::max<int64_t>(w, 1) * std::max<int64_t>(h, 1) <= CTextBalloon::kMaxPixels;
}

} // namespace

void CTextBalloon::Copy(const CTextBalloon& other)
{
    if (&other == this) return;
    // Rebuilt from the C string, the name ends at its first zero character; the lines are copied
    // whole.
    font = nstring(other.font.c_str());
    charset = other.charset;
    bold = other.bold;
    italic = other.italic;
    strike = other.strike;
    under = other.under;
    column = other.column;
    unit = other.unit;
    cs = other.cs;
    cm = other.cm;
    lm = other.lm;
    align = other.align;
    AA = other.AA;
    color = other.color;
    rotRad = other.rotRad;
    edgeColor = other.edgeColor;
    edgeColor2 = other.edgeColor2;
    edgePixel = other.edgePixel;
    edgePixel2 = other.edgePixel2;
    spare1 = other.spare1;
    spare2 = other.spare2;
    lines = other.lines;
}

double CTextBalloon::SizeToPixel(double size, int dpi) const
{
    // Points become inches at 72 to the inch: 36 points are half an inch, 72 pixels at 144 dpi.
    const double v = unit == 0 ? Inch2Pixel(size / 72, dpi) : size;
    return std::min(v, 5000.0);
}

CTextRender CTextBalloon::GetTextRender(int dpi, int& lineMargin) const
{
    CTextRender r;
    r.SetFont(font, charset);
    r.SetBold(bold);
    r.SetItalic(italic);
    r.SetStrikeOut(strike);
    r.SetUnderline(under);
    r.SetVertical(column);
    r.SetAA(AA);
    // Fractions are dropped toward zero, so 13.9 gives 13. A size below one pixel gives 0, for
    // which the renderer sets no pixel size.
    r.SetCharSize(TruncToInt(SizeToPixel(cs, dpi)));
    r.SetCharMargin(TruncToInt(SizeToPixel(cm, dpi)));
    lineMargin = TruncToInt(SizeToPixel(lm, dpi));
    return r;
}

void CTextBalloon::EdgeSwap()
{
    // Colour and width move together. Widths 2 and 5 become 5 and 2, so the total room stays 7.
    std::swap(edgeColor, edgeColor2);
    std::swap(edgePixel, edgePixel2);
}

bool CTextBalloon::UpdateImageCommon(CImage32* out, int dpi) const
{
    if (!out) return false;
    try {
        int lmI = 0;
        CTextRender r = GetTextRender(dpi, lmI);
        // Black whatever the block's colour, because darkness is read as coverage later and the
        // colour is applied then.
        r.SetColor(kBlack);
        const int64_t lmL = lmI;

        // Measure pass.
        std::vector<nstring> text;
        std::vector<NRECT> measured;
        text.reserve(lines.size());
        measured.reserve(lines.size());
        TBounds bounds;
        int64_t Y = 0;
        for (const nstring& line : lines) {
            text.emplace_back(line.c_str());
            NRECT m;
            // A null image makes this a pure measurement; the cast selects the overload for colour
            // images.
            r.DrawString(static_cast<CImage32*>(nullptr), text.back(), 0, 0, &m, false);
            measured.push_back(m);
            bounds.Add(m.x, m.y + Y, m.width, m.height + lmL);
            Y += m.height + lmL;
        }
        int64_t bw = bounds.Width();
        // Slanted glyphs reach past their advance, so half a character size is added on the right.
        if (italic) bw += r.CharSize() / 2;
        int64_t bh = bounds.Height();
        // With a negative margin the union lost n margins; adding them back gives the sum of line heights.
        if (lmL < 0) bh -= int64_t(lines.size()) * lmL;
        const int64_t W = std::clamp<int64_t>(bw, 0, kMaxSide);
        const int64_t H = std::clamp<int64_t>(bh + 3, 0, kMaxSide);

        // A negative edge width draws no edge and takes no room.
        const int64_t e1 = std::max<int32_t>(edgePixel, 0), e2 = std::max<int32_t>(edgePixel2, 0);
        const int64_t E = e1 + e2;
        const int64_t sw = W + 2 * E, sh = H + 2 * E;
        // The side limit alone does not suffice: 20000 by 20000 is 400 million pixels, far above
        // kMaxPixels.
        if (!SizeAllowed(sw, sh)) return false;

        CImage32 scratch;
        if (!scratch.Resize(int(sw), int(sh))) return false;
        scratch.Fill(kWhite);

        // Draw pass.
        int64_t y = E;
        for (size_t i = 0; i < text.size(); ++i) {
            const int64_t mw = measured[i].width;
            int64_t xoff = 0;
            if (align == 2)
                xoff = W - mw;
            else if (align == 1)
                xoff = W / 2 - mw / 2;
            NRECT d;
            r.DrawString(&scratch, text[i], ClampToInt(xoff + E), ClampToInt(y), &d, true);
            // Advances by the same height plus margin as the measure pass, so the lines land where
            // they were measured.
            y += d.height + lmL;
        }

        CImage32 result;
        if (e1 > 0 || e2 > 0) {
            CImage8 c;
            if (!c.Resize(int(sw), int(sh))) return false;
            {
                CImageLockPixelGuard<CImage8> cGuard(&c);
                CImageLockPixelGuard<CImage32> sGuard(&scratch);
                // Inverted brightness is coverage: black ink gives high values and the white
                // ground gives 0.
                for (int py = 0; py < int(sh); ++py)
                    for (int px = 0; px < int(sw); ++px)
                        c.PixelSetNC(px, py, TBpp8(255 - ARGB2Y(scratch.PixelGetNC(px, py))));
            }
            scratch.Resize(1, 1); // its memory is no longer needed
            if (!result.Resize(int(sw), int(sh))) return false;
            result.Fill(TBpp32());
            // Layers go from back to front. With widths 2 and 3 the outer shape grows by 5 and the
            // inner by 2, leaving 3 pixels of outer colour visible. Each grows its own copy, so c
            // still holds the plain text for the last layer.
            if (e2 > 0) {
                CImage8 outer(c);
                if (outer.Width() != c.Width() || !ExtendRound(&outer, int(e1 + e2))) return false;
                text_detail::BltCoverage(&result, &outer, edgeColor2);
            }
            if (e1 > 0) {
                CImage8 inner(c);
                if (inner.Width() != c.Width() || !ExtendRound(&inner, int(e1))) return false;
                text_detail::BltCoverage(&result, &inner, edgeColor);
            }
            text_detail::BltCoverage(&result, &c, color);
        } else {
            if (!result.Copy(scratch)) return false;
            scratch.Resize(1, 1);
            result.Filter(FilterMeanToAlpha, color);
        }

        // The renderer lays text out horizontally even for vertical writing, so the finished
        // picture is turned here, before the block's own angle applies.
        if (column && !RotateRight(&result, nullptr)) return false;

        // A rotation that is not a finite number would leave nothing to see; such a block stays upright.
        if (rotRad != 0 && std::isfinite(rotRad)) {
            double wr = 0, hr = 0;
            const NRECT all(result.Width(), result.Height());
            MinRotRect(&all, rotRad, &wr, &hr);
            const int64_t rw = int64_t(std::ceil(wr)), rh = int64_t(std::ceil(hr));
            // Rotation enlarges the bounding box, so the limit is tested again: 8000 by 8000
            // passes, but at 45 degrees it needs about 11314 each way and is refused.
            if (!SizeAllowed(rw, rh)) return false;
            CImage32 turned;
            if (!turned.Resize(int(rw), int(rh))) return false;
            turned.Fill(TBpp32());
            BltRotZoom(&turned, &result, AA2PGF_BL(AA), nullptr, 0, 0, -rotRad, 1.0, result.Width() * 0.5,
                       result.Height() * 0.5, 0, 0, int(rw), int(rh));
            return out->Copy(turned);
        }
        return out->Copy(result);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CTextBalloon::UpdateImage(CImageTile<CImage32, 128>* out, int dpi, TextClippingInfo) const
{
    if (!out) return false;
    CImage32 flat;
    // Rendering into a separate image keeps out untouched when this step fails.
    if (!UpdateImageCommon(&flat, dpi)) return false;
    CImageLockPixelGuard<CImageTile<CImage32, 128>> guard(out);
    return out->Resize(flat.Width(), flat.Height()) && out->Set(flat);
}

bool RotateRight(CImage32* image, CImage32* scratch, TProgressCallback callback)
{
    // The two images must differ, since scratch is resized before the source is read.
    if (!image || !scratch || scratch == image) return false;
    const int w = image->Width(), h = image->Height();
    if (!scratch->Resize(h, w)) return false;
    {
        CImageLockPixelGuard<CImage32> iGuard(image);
        CImageLockPixelGuard<CImage32> sGuard(scratch);
        // New pixel (j, i) is old pixel (i, h - 1 - j): the old bottom-left corner becomes the top-left.
        for (int i = 0; i < w; ++i) {
            // For an image 3 wide and 2 high, old (0, 1) goes to (0, 0) and old (2, 0) to (1, 2).
            for (int j = 0; j < h; ++j)
                scratch->PixelSetNC(j, i, image->PixelGetNC(i, h - 1 - j));
            // Cancelling leaves scratch partly filled, while the image is written only by the
            // final copy.
            if (!CallbackPercent(callback, i, w)) return false;
        }
    }
    return image->Copy(*scratch);
}

bool RotateRight(CImage32* image, TProgressCallback callback)
{
    CImage32 scratch;
    return RotateRight(image, &scratch, callback);
}

} // namespace vesk
