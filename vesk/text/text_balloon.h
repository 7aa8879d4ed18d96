// The text block of a text layer or of a vector text object: lines in one style, rendered whole into a
// colour image (measured and laid out top to bottom, outlined by growing the coverage, turned a quarter
// turn for vertical writing, rotated by the block's angle). Only the Qt build has it.
#pragma once

#if !VESK_QT
#error "text_balloon.h is part of the Qt build only"
#endif

#include <cstdint>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
#include "vesk/core/progress.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"
#include "vesk/text/text_render.h"

namespace vesk {

// Clipping of the tile form of UpdateImage; that form reads none of it.
struct TextClippingInfo
{
};

class CTextBalloon
{
public:
    // Largest laid-out block in either direction, before edges.
    static constexpr int kMaxSide = 20000;
    // Largest rendering, in pixels, of the block with its edges and of its rotated form: beyond it the
    // scratch images would take gigabytes, so the rendering is refused instead.
    static constexpr int64_t kMaxPixels = int64_t(1) << 26;

    nstring font;
    uint32_t charset = 0;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool under = false;
    bool column = false; // vertical writing
    uint32_t unit = 0;   // 0: cs, cm and lm in points; otherwise in pixels
    double cs = 10.0;    // character size
    double cm = 0;       // extra advance after each character
    double lm = 0;       // extra space between lines; may be negative
    int32_t align = 0;   // 0 left, 1 centre, 2 right
    bool AA = true;
    TBpp32 color = TBpp32::FromWord(0xff000000);
    double rotRad = 0;
    TBpp32 edgeColor = TBpp32::FromWord(0xffffffff);  // inner edge
    TBpp32 edgeColor2 = TBpp32::FromWord(0xff000000); // outer edge
    int32_t edgePixel = 0;                            // inner edge width in pixels; 0 none
    int32_t edgePixel2 = 0;                           // outer edge width beyond the inner one; 0 none
    int64_t spare1 = 0;
    int64_t spare2 = 0;

    CTextBalloon() = default;

    void SetFont(nstring name, uint32_t set)
    {
        font = std::move(name);
        charset = set;
    }
    void Copy(const CTextBalloon& other);

    void AddLine(nstring line) { lines.push_back(std::move(line)); }
    // 0 <= i < LineNum.
    nstring Line(int i) const { return lines[size_t(i)]; }
    nstring FirstLine() const { return lines.empty() ? nstring() : lines.front(); }
    std::vector<nstring> GetLines() const { return lines; }
    void SetLines(const std::vector<nstring>& l) { lines = l; }
    unsigned LineNum() const { return unsigned(lines.size()); }

    // A size in the block's unit as pixels at dpi, capped at 5000 from above.
    double SizeToPixel(double size, int dpi) const;
    double SizeToPseudoPt(double size, int dpi) const { return SizeToPixel(size, dpi); }

    // A renderer with the block's style at dpi; lineMargin receives the line margin in pixels.
    CTextRender GetTextRender(int dpi, int& lineMargin) const;

    void EdgeSwap();

    // Renders the block into out. False, with out unchanged, when the rendering would pass kMaxPixels or
    // memory was refused.
    bool UpdateImageCommon(CImage32* out, int dpi) const;
    bool UpdateImage(CImage32* out, int dpi) const { return UpdateImageCommon(out, dpi); }
    bool UpdateImage(CImageTile<CImage32, 128>* out, int dpi, TextClippingInfo clip) const;
    // A one-bit rendering is not made: the image is left as it is.
    void UpdateImage(CImage1*, int) const {}

private:
    std::vector<nstring> lines;
};

// Turns the image a quarter turn clockwise in place. False, with the image unchanged, when the callback
// cancels or memory was refused. The second form works through the caller's scratch image, which ends up
// holding the turned image as well.
bool RotateRight(CImage32* image, TProgressCallback callback);
bool RotateRight(CImage32* image, CImage32* scratch, TProgressCallback callback);

} // namespace vesk
