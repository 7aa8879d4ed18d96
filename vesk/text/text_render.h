// Text into pixels through the toolkit's fonts: a text style, a renderer that measures and draws a string
// one character at a time, and a small cache of rendered strings for labels drawn again and again.
//
// Character boxes have their top at the given y whatever the glyph: the glyph's bounding box is placed to
// start there. Only the Qt build has these.
#pragma once

#if !VESK_QT
#error "text_render.h is part of the Qt build only"
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

class QPainter;

namespace vesk {

class CImageView;

// A text style as a plain comparable record; it is the cache key of a rendered string.
class CTextRenderProp
{
public:
    // A style code that no operation changes; part of the style's identity.
    uint32_t styleTag = 2;
    // Family name handed to the toolkit; its font matching picks the face for names it does not know.
    nstring font = L"MS UI Gothic";
    // Accompanies the family; stored and compared only.
    uint32_t charset = 0;
    int32_t charSize = 10;  // pixels
    int32_t charMargin = 0; // extra advance after each character; may be negative
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    // Stored and compared only: text is always laid out horizontally.
    bool vertical = false;
    TBpp32 color = TBpp32::FromWord(0xff000000);
    bool AA = false;

    void Clear() { *this = CTextRenderProp(); }
    bool IsSame(const CTextRenderProp& other) const;
};

class CTextRender : public CTextRenderProp
{
public:
    CTextRender() = default;

    void SetFont(nstring family, uint32_t set)
    {
        font = std::move(family);
        charset = set;
    }
    void SetCharSize(int size) { charSize = size; }
    int CharSize() const { return charSize; }
    void SetCharMargin(int margin) { charMargin = margin; }
    void SetBold(bool on) { bold = on; }
    void SetItalic(bool on) { italic = on; }
    void SetUnderline(bool on) { underline = on; }
    void SetStrikeOut(bool on) { strikeOut = on; }
    void SetVertical(bool on) { vertical = on; }
    void SetAA(bool on) { AA = on; }
    void SetColor(TBpp32 c) { color = c; }

    // The style's font and anti-aliasing onto the painter.
    void SetStyleQt(QPainter* painter) const;
    void SetStyle(QPainter* painter) const { SetStyleQt(painter); }
    void ReleaseStyle(QPainter*) const {}

    // The box of the one character at ch with its top-left at (x, y): the advance wide and the glyph's
    // bounding height high. With draw the glyph is painted in `color` with the painter's current font.
    void DrawCharQt(QPainter* painter, const nchar* ch, int x, int y, NRECT* rect, bool draw) const;
    void DrawChar(QPainter* painter, const nchar* ch, int x, int y, NRECT* rect, bool draw) const
    {
        DrawCharQt(painter, ch, x, y, rect, draw);
    }

    // The string from (x, y); rect receives the union of the character boxes, a non-negative margin
    // included in each box. An empty string occupies the blank-line box.
    void DrawString(QPainter* painter, const nstring& text, int x, int y, NRECT* rect, bool draw) const;
    void DrawString(CImageView* view, const nstring& text, int x, int y, NRECT* rect, bool draw) const;
    // Measures; with draw composites the text in `color` into the image (the part that falls inside it).
    void DrawString(CImage32* image, const nstring& text, int x, int y, NRECT* rect, bool draw);
    // out becomes an opaque image of the text in `color` on white, of exactly the measured size.
    void DrawString(CImage32& out, const nstring& text);
    // out becomes the 8-bit coverage of the text (drawn in black whatever `color` says).
    void GetString(CImage8& out, const nstring& text);
    // out becomes the text in `color` on transparent black.
    void GetString(CImage32& out, const nstring& text);

    // What an empty line occupies: one pixel wide and as tall as "A", with its top at y.
    NRECT GetBlankLineRect(QPainter* painter, int x, int y) const;
};

// The last few rendered strings as coverage images, keyed by style and text. It holds up to Max() + 1
// items: an eviction happens only when a miss finds more than Max() of them.
class CTextRenderCache
{
public:
    struct Item
    {
        CTextRenderProp style;
        CImage8* image = nullptr; // owned by the cache
        nstring text;
        uint64_t stamp = 0; // use counter at insertion or at the last hit
    };

    CTextRenderCache() = default;
    ~CTextRenderCache();
    CTextRenderCache(const CTextRenderCache&) = delete;
    CTextRenderCache& operator=(const CTextRenderCache&) = delete;

    // Empties the cache; the use counter and the maximum stay.
    void Clear();
    void SetMax(size_t n);
    size_t Max() const { return size_t(max); }

    // out receives the coverage of text in the style, from the cache (hit true) or freshly rendered.
    void GetString(const CTextRenderProp& style, CImage8& out, const nstring& text, bool& hit);

private:
    std::vector<Item> items;
    uint64_t useCounter = 0;
    uint64_t max = 10;
};

namespace text_detail {

// Composites an 8-bit coverage image at (0, 0) into a colour image in the given colour (NormalDA at full
// opacity), over the part both images share.
void BltCoverage(CImage32* dst, const CImage8* src, TBpp32 colour);

} // namespace text_detail

} // namespace vesk
