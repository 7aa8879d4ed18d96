#include "vesk/text/text_render.h"

#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <climits>

#include "vesk/blend/blt_info.h"
#include "vesk/image/image_view.h"

namespace vesk {

namespace {

constexpr TBpp32 kBlack = TBpp32::FromWord(0xff000000);
constexpr TBpp32 kWhite = TBpp32::FromWord(0xffffffff);

// Fonts exist only once the GUI application does; without one every measure is empty and nothing is drawn.
bool FontsAvailable()
{
    return qGuiApp != nullptr;
}

// A paint device over the pixels of an on-screen image: its Qt image keeps the rows in one block of four
// bytes a pixel, so painting here paints the view itself.
QImage DeviceOf(CImageView* view)
{
    auto* bits = reinterpret_cast<uchar*>(view->PixelAddressNC(0, 0));
    return QImage(bits, view->Width(), view->Height(), qsizetype(view->Width()) * 4, QImage::Format_RGB32);
}

QString OneCodePoint(const nchar* ch)
{
    const char32_t c = char32_t(*ch);
    return QString::fromUcs4(&c, 1);
}

// A scratch image of the measured size, white, with the text drawn in at (dx, dy) in the renderer's
// colour. False when the memory was refused.
bool RenderScratch(const CTextRender& r, CImageView& scratch, const nstring& text, int w, int h, int dx,
                   int dy)
{
    if (!scratch.Resize(w, h)) return false;
    scratch.Fill(kWhite);
    QImage device = DeviceOf(&scratch);
    QPainter painter(&device);
    NRECT drawn;
    r.DrawString(&painter, text, dx, dy, &drawn, true);
    return true;
}

// The measure of text from (x, y), through a painter on a small scratch view.
void MeasureText(const CTextRender& r, const nstring& text, int x, int y, NRECT* rect)
{
    CImageView probe;
    r.DrawString(&probe, text, x, y, rect, false);
}

} // namespace

void text_detail::BltCoverage(CImage32* dst, const CImage8* src, TBpp32 colour)
{
    if (!dst || !src) return;
    CBltInfo<TBpp32> info(kBltNormalDA);
    info.color = colour;
    CImageLockPixelGuard<CImage32> dstGuard(dst);
    CImageLockPixelGuard<const CImage8> srcGuard(src);
    const int w = std::min(dst->Width(), src->Width());
    const int h = std::min(dst->Height(), src->Height());
    for (int y = 0; y < h; ++y)
        vesk::Blt(&info, src->PixelAddress(0, y), 0, dst->PixelAddress(0, y), 0, w);
}

bool CTextRenderProp::IsSame(const CTextRenderProp& o) const
{
    return font == o.font && styleTag == o.styleTag && charset == o.charset && charSize == o.charSize &&
           charMargin == o.charMargin && bold == o.bold && italic == o.italic && underline == o.underline &&
           strikeOut == o.strikeOut && vertical == o.vertical && color == o.color && AA == o.AA;
}

void CTextRender::SetStyleQt(QPainter* painter) const
{
    if (!painter) return;
    QFont f(QString::fromUcs4(reinterpret_cast<const char32_t*>(font.data()), qsizetype(font.size())), -1, -1,
            false);
    // Qt refuses sizes below 1 with a warning; such a style keeps the default size.
    if (charSize > 0) f.setPixelSize(charSize);
    if (bold) f.setWeight(QFont::Bold);
    if (italic) f.setStyle(QFont::StyleItalic);
    if (underline) f.setUnderline(true);
    if (strikeOut) f.setStrikeOut(true);
    painter->setFont(f);
    painter->setRenderHint(QPainter::TextAntialiasing, AA);
    painter->setRenderHint(QPainter::Antialiasing, AA);
}

void CTextRender::DrawCharQt(QPainter* painter, const nchar* ch, int x, int y, NRECT* rect, bool draw) const
{
    NRECT local;
    if (!rect) rect = &local;
    rect->SetNull();
    if (!painter || !ch || !FontsAvailable()) return;
    const QString s = OneCodePoint(ch);
    const QFontMetrics m = painter->fontMetrics();
    const QRect b = m.boundingRect(s);
    rect->Set(x, y, m.horizontalAdvance(s, -1), b.bottom() - b.top() + 1);
    if (!draw) return;
    painter->setPen(QColor(color.r, color.g, color.b, color.a));
    painter->drawText(QPointF(x, double(y) - b.top()), s);
}

NRECT CTextRender::GetBlankLineRect(QPainter* painter, int x, int y) const
{
    if (!painter || !FontsAvailable()) return NRECT();
    const QRect b = painter->fontMetrics().boundingRect(QStringLiteral("A"));
    return NRECT(x, y, 1, b.bottom() - b.top() + 1);
}

void CTextRender::DrawString(QPainter* painter, const nstring& text, int x, int y, NRECT* rect,
                             bool draw) const
{
    NRECT local;
    if (!rect) rect = &local;
    rect->SetNull();
    if (!painter || !FontsAvailable()) return;
    SetStyleQt(painter);
    int64_t cx = x;
    for (size_t i = 0; i < text.size(); ++i) {
        NRECT r;
        DrawCharQt(painter, &text[i], int(cx), y, &r, draw);
        const int w = r.width;
        // A negative margin pulls the next character closer but never narrows the box.
        if (charMargin >= 0) r.width = w + charMargin;
        rect->Add(&r);
        cx += int64_t(w) + charMargin;
    }
    if (text.empty()) {
        const NRECT blank = GetBlankLineRect(painter, x, y);
        rect->Add(&blank);
    }
}

void CTextRender::DrawString(CImageView* view, const nstring& text, int x, int y, NRECT* rect,
                             bool draw) const
{
    NRECT local;
    if (!rect) rect = &local;
    rect->SetNull();
    if (!view) return;
    QImage device = DeviceOf(view);
    QPainter painter(&device);
    DrawString(&painter, text, x, y, rect, draw);
}

void CTextRender::DrawString(CImage32* image, const nstring& text, int x, int y, NRECT* rect, bool draw)
{
    NRECT local;
    if (!rect) rect = &local;
    MeasureText(*this, text, x, y, rect);
    if (!draw || !image) return;

    // Slanted glyphs reach beyond their boxes; half the size keeps them whole.
    const int extra = italic ? charSize / 2 : 0;
    const NRECT full(rect->x, rect->y, int(std::min<int64_t>(int64_t(rect->width) + extra, INT32_MAX)),
                     rect->height);
    // Only the part that lands in the image is rendered, so a long line mostly outside costs no memory.
    const NRECT bounds(image->Width(), image->Height());
    const NRECT part = NRECT::And(&full, &bounds);
    if (part.width <= 0 || part.height <= 0) return;

    CImageView scratch;
    const TBpp32 saved = color;
    color = kBlack;
    const bool ok =
        RenderScratch(*this, scratch, text, part.width, part.height, rect->x - part.x, rect->y - part.y);
    color = saved;
    if (!ok) return;
    // Dark ink becomes opaque colour, white becomes transparent.
    scratch.Filter(FilterMeanToAlpha, color);
    CBltInfo<TBpp32> info(kBltNormalDA);
    image->Blt(&info, part.x, part.y, &scratch);
}

void CTextRender::DrawString(CImage32& out, const nstring& text)
{
    CImageView scratch;
    NRECT r;
    MeasureText(*this, text, 0, 0, &r);
    if (!RenderScratch(*this, scratch, text, r.width, r.height, 0, 0)) return;
    scratch.Filter(FilterOr, kBlack);
    out.Copy(scratch);
}

void CTextRender::GetString(CImage8& out, const nstring& text)
{
    const TBpp32 saved = color;
    color = kBlack;
    CImageView scratch;
    NRECT r;
    MeasureText(*this, text, 0, 0, &r);
    if (RenderScratch(*this, scratch, text, r.width, r.height, 0, 0) &&
        out.Resize(scratch.Width(), scratch.Height())) {
        CImageLockPixelGuard<CImage8> guard(&out);
        for (int y = 0; y < scratch.Height(); ++y)
            for (int x = 0; x < scratch.Width(); ++x)
                out.PixelSetNC(x, y, TBpp8(255 - scratch.PixelGetNC(x, y).r));
    }
    color = saved;
}

void CTextRender::GetString(CImage32& out, const nstring& text)
{
    CImage8 coverage;
    GetString(coverage, text);
    if (!out.Resize(coverage.Width(), coverage.Height())) return;
    out.Fill(TBpp32());
    text_detail::BltCoverage(&out, &coverage, color);
}

CTextRenderCache::~CTextRenderCache()
{
    Clear();
}

void CTextRenderCache::Clear()
{
    for (Item& item : items)
        delete item.image;
    items.clear();
}

void CTextRenderCache::SetMax(size_t n)
{
    Clear();
    max = n;
}

void CTextRenderCache::GetString(const CTextRenderProp& style, CImage8& out, const nstring& text, bool& hit)
{
    hit = false;
    for (Item& item : items) {
        if (item.style.IsSame(style) && item.text == text) {
            out.Copy(*item.image);
            item.stamp = useCounter++;
            hit = true;
            return;
        }
    }
    if (items.size() > max) {
        size_t oldest = 0;
        for (size_t i = 1; i < items.size(); ++i)
            if (items[i].stamp < items[oldest].stamp) oldest = i;
        delete items[oldest].image;
        items.erase(items.begin() + ptrdiff_t(oldest));
    }
    CTextRender r;
    static_cast<CTextRenderProp&>(r) = style;
    r.GetString(out, text);
    Item item;
    item.style = style;
    item.image = new CImage8(out);
    item.text = text;
    item.stamp = useCounter++;
    items.push_back(std::move(item));
}

} // namespace vesk
