// The operation log's fill, gradient, text and image events. A fill or gradient carries a copy of the tool
// settings that shaped it; an image is stored once in the asset table and named by its id.
#include "engine/document/dovid_control.h"
#include "formats/oplog/oplog.h"
#include "vesk/core/string_convert.h"
#include "vesk/draw/gradient.h"
#include "vesk/image/tile_image.h"
#include "vesk/text/text_balloon.h"

#include <cstring>

namespace vesk {

namespace {

// FillLasso and FillLassoFast both take their settings from here, so the two events describe the
// lasso tool in the same way. The result is a copy by value: a later change to the control does
// not alter an event already built.
CTimelapseOpLog::FillLassoParam LassoParamOf(const CDovidControl& c)
{
    CTimelapseOpLog::FillLassoParam p;
    p.antiAlias = c.fillLassoAA;
    p.expand = c.fillLassoExtend;
    p.gap = c.fillLassoLeak;
    p.tolerance = c.fillLassoThreshold;
    p.reference = c.fillLassoReference;
    p.closed = c.fillLassoClosed;
    p.skipNarrow = c.fillLassoNarrow;
    // The payload holds opacity in one byte, and the mask keeps the low eight bits rather than
    // clamping: 255 stays 255, while 300 would be stored as 44.
    p.opacity = static_cast<uint8_t>(c.fillLassoOpacity & 0xFF);
    p.closedTarget = c.fillLassoClosedKind;
    p.erase = c.fillLassoTransparent;
    return p;
}

// A gradient anchor as a stored stop: fore- and background anchors take the current colours made opaque,
// and every colour type becomes a specified colour.
CTimelapseOpLog::GradientStopD StopOf(const CGradMapMaker::Anchor& a, uint32_t foreground,
                                      uint32_t background)
{
    CTimelapseOpLog::GradientStopD s;
    s.position = a.pos;
    s.alpha = a.alpha;
    s.interp = static_cast<uint32_t>(a.interp);
    // The OR only forces the top byte, so 0x00336699 is stored as 0xFF336699. The stop's own
    // transparency is not lost, since it travels separately in alpha.
    if (a.colorType == CGradMapMaker::ColorFore)
        s.color = foreground | 0xFF000000u;
    else if (a.colorType == CGradMapMaker::ColorBG)
        s.color = background | 0xFF000000u;
    else
        s.color = a.color.Word();
    // Types 0, 1 and 2 all become 2, because the colour has just been resolved above. Type 3 and
    // up is stored unchanged, and the cast to unsigned means a negative value would also count as
    // large and pass through.
    s.colorType = static_cast<uint32_t>(a.colorType) < 3 ? 2u : static_cast<uint32_t>(a.colorType);
    return s;
}

// Converts the double-precision stops to the stored form, keeping their order. The braces below
// fill TimelapseColorStop by position, so reordering that struct's fields means reordering these
// values too.
std::vector<TimelapseColorStop> NarrowStops(const std::vector<CTimelapseOpLog::GradientStopD>& stops)
{
    std::vector<TimelapseColorStop> out;
    out.reserve(stops.size());
    for (const auto& s : stops)
        out.push_back(
            {static_cast<float>(s.position), s.colorType, s.color, static_cast<float>(s.alpha), s.interp});
    return out;
}

// Resolves the maker's anchors against the given colours, in anchor order. It allocates and may
// throw, so Gradient and FilterGradientMap both call it inside their try blocks.
std::vector<CTimelapseOpLog::GradientStopD> StopsOf(const CGradMapMaker& maker, uint32_t foreground,
                                                    uint32_t background)
{
    std::vector<CTimelapseOpLog::GradientStopD> stops;
    stops.reserve(size_t(maker.AnchorNum()));
    // An index that yields no anchor is skipped, so the list can be shorter than AnchorNum().
    for (int i = 0; i < maker.AnchorNum(); ++i)
        if (const CGradMapMaker::Anchor* a = maker.GetAnchor(i))
            stops.push_back(StopOf(*a, foreground, background));
    return stops;
}

} // namespace

// Reads the bucket settings out of the live control and hands them on as a plain record. Without a
// control there are no settings to store and no event is recorded.
void CTimelapseOpLog::FillBucket(int x, int y, uint32_t color, const CDovidControl* c)
{
    if (!c) return;
    FillBucketParam p;
    p.drag = c->bucketDrag;
    p.erase = c->bucketTransparent;
    p.protectBlack = c->bucketProtectBlack;
    p.antiAlias = c->bucketAA;
    p.expand = c->bucketExtend;
    p.gap = c->bucketLeak;
    p.tolerance = c->bucketThreshold;
    p.reference = c->bucketReference;
    RecordFillBucketCommitted(x, y, color, p);
}

void CTimelapseOpLog::RecordFillBucketCommitted(int x, int y, uint32_t color, const FillBucketParam& param)
{
    FillBucketPayload r;
    r.x = x;
    r.y = y;
    r.value = color;
    // Assigning the record fills the payload's optional, so a bucket event made here has settings
    // even if they are all defaults.
    r.param = param;
    Append(TimelapseEventType::FillBucket, Now(), std::move(r));
}

void CTimelapseOpLog::FillLasso(const TPoints& points, uint32_t color, const CDovidControl* c)
{
    if (!c) return;
    // An exception while the settings or arguments are prepared ends here: the event is dropped
    // and the fill command carries on.
    try {
        RecordFillLassoCommitted(points, color, LassoParamOf(*c));
    } catch (...) {
    }
}

void CTimelapseOpLog::RecordFillLassoCommitted(const std::vector<PointF>& points, uint32_t color,
                                               const FillLassoParam& param)
{
    // Taken before the points are copied, so the time spent on a long outline does not shift the
    // event's timestamp.
    const int64_t t = Now();
    try {
        FillLassoPayload r;
        r.points = NarrowPoints(points);
        r.color = color;
        r.param = param;
        // The payload is given up to Append with its point list, so r must not be read after this
        // line.
        Append(TimelapseEventType::FillLasso, t, std::move(r));
    } catch (...) {
    }
}

void CTimelapseOpLog::FillLassoFast(const TPoints& points, uint32_t color, const CDovidControl* c,
                                    const TPoints& exclusion)
{
    if (!c) return;
    try {
        FillLassoFastParam p;
        p.lasso = LassoParamOf(*c);
        p.fastMode = static_cast<int32_t>(c->fillLassoFastMode);
        p.fastFlag = c->fillLassoFastFlag;
        p.exclusion = c->fillLassoExclude;
        // Stands in for the caller's exclusion outline when that option is off. With the option on
        // and an empty outline, the event has the flag set and no points; with it off, the flag is
        // clear and any outline passed in is ignored.
        static const std::vector<PointF> kNone;
        RecordFillLassoFastCommitted(points, color, p, p.exclusion ? exclusion : kNone);
    } catch (...) {
    }
}

void CTimelapseOpLog::RecordFillLassoFastCommitted(const std::vector<PointF>& points, uint32_t color,
                                                   const FillLassoFastParam& param,
                                                   const std::vector<PointF>& exclusion)
{
    const int64_t t = Now();
    try {
        FillLassoFastPayload r;
        r.points = NarrowPoints(points);
        r.color = color;
        r.param = param;
        r.exclusion = NarrowPoints(exclusion);
        Append(TimelapseEventType::FillLassoFast, t, std::move(r));
    } catch (...) {
    }
}

// Records a drag from (x0, y0) to (x1, y1) in one of two forms. Mode 3 copies the custom gradient
// held by the control, with its stops; other modes record just the type and spread options.
void CTimelapseOpLog::Gradient(double x0, double y0, double x1, double y1, const CDovidControl* c)
{
    if (!c) return;
    // Read before the branch because both forms store the two colours. In mode 3 they also replace
    // the fore- and background anchors, so the stops do not depend on the tool colours at a later
    // time.
    const uint32_t fg = c->Color().Word(), bg = c->ColorBG().Word();
    const int mode = c->gradOption;
    if (mode != 3) {
        RecordGradientCommitted(x0, y0, x1, y1, mode, c->gradType, c->gradSpread, fg, bg, nullptr);
        return;
    }
    try {
        GradientDataD data;
        // RecordGradientCommitted ignores the data unless this is set, and would store the default
        // gradient instead.
        data.plain.present = true;
        data.plain.type = c->grad.GetType();
        data.plain.spread = c->grad.GetSpread();
        data.plain.antiAlias = c->grad.GetAA();
        data.plain.hue = c->grad.GetHue();
        data.plain.repeat = c->grad.GetRepeat();
        data.stops = StopsOf(c->grad, fg, bg);
        // The custom type and spread go in twice, as the event's v1 and v2 and inside the gradient
        // record, so both places agree.
        RecordGradientCommitted(x0, y0, x1, y1, 3, data.plain.type, data.plain.spread, fg, bg, &data);
    } catch (...) {
    }
}

void CTimelapseOpLog::RecordGradientCommitted(double x0, double y0, double x1, double y1, int mode, int v1,
                                              int v2, uint32_t foreground, uint32_t background,
                                              const GradientDataD* data)
{
    const int64_t t = Now();
    try {
        GradientPayload r;
        r.x0 = static_cast<float>(x0);
        r.y0 = static_cast<float>(y0);
        r.x1 = static_cast<float>(x1);
        r.y1 = static_cast<float>(y1);
        r.v0 = mode;
        r.v1 = v1;
        r.v2 = v2;
        r.color0 = foreground;
        r.color1 = background;
        if (data && data->plain.present) {
            r.gradient = data->plain;
            r.stops = NarrowStops(data->stops);
        } // else the defaults: not present, linear, pad, anti-aliased, hue 0, repeat 1, no stops
        Append(TimelapseEventType::Gradient, t, std::move(r));
    } catch (...) {
    }
}

// The payload has no fields for the two tool colours. They survive only through the stops, which
// is why fore- and background anchors are resolved before storing.
void CTimelapseOpLog::FilterGradientMap(const CGradMapMaker& maker, const CDovidControl* c)
{
    // With no control the anchors still need colours: opaque black serves as foreground and opaque
    // white as background.
    const uint32_t fg = c ? c->Color().Word() : 0xFF000000u;
    const uint32_t bg = c ? c->ColorBG().Word() : 0xFFFFFFFFu;
    const int64_t t = Now();
    try {
        FilterGradientMapPayload r;
        r.gradient.present = true;
        r.gradient.type = maker.GetType();
        r.gradient.spread = maker.GetSpread();
        r.gradient.antiAlias = maker.GetAA();
        r.gradient.hue = maker.GetHue();
        r.gradient.repeat = maker.GetRepeat();
        r.stops = NarrowStops(StopsOf(maker, fg, bg));
        Append(TimelapseEventType::FilterGradientMap, t, std::move(r));
    } catch (...) {
    }
}

// Gathers the balloon's settings into a TextData and passes it to RecordTextCommitted, which does
// the narrowing to 32-bit floats. The full text and the separate lines are both kept.
void CTimelapseOpLog::TextFromBalloon(int value, double x, double y, const CTextBalloon& b,
                                      const std::string& text)
{
    try {
        TextData d;
        d.value = value;
        // The casts drop the fraction towards zero: 12.9 becomes 12 and -0.5 becomes 0.
        d.x = static_cast<int32_t>(x);
        d.y = static_cast<int32_t>(y);
        d.font = nstring_to_utf8(b.font);
        d.fontCode = b.charset;
        d.bold = b.bold;
        d.italic = b.italic;
        d.strike = b.strike;
        d.underline = b.under;
        d.vertical = b.column;
        d.unit = static_cast<int32_t>(b.unit);
        d.charSize = b.cs;
        d.charMargin = b.cm;
        d.lineMargin = b.lm;
        d.align = b.align;
        d.antiAlias = b.AA;
        const uint32_t style = b.color.Word();
        // Copies the colour word as raw bytes, so their order is that of the machine's memory: on
        // a little-endian one 0x11223344 is stored as 44 33 22 11.
        std::memcpy(d.style, &style, sizeof d.style);
        d.rotation = b.rotRad;
        d.edgeColor = b.edgeColor.Word();
        d.edgeWidth = static_cast<uint32_t>(b.edgePixel);
        d.extra1 = b.spare1;
        d.edgeColor2 = b.edgeColor2.Word();
        d.edgeWidth2 = static_cast<uint32_t>(b.edgePixel2);
        d.extra2 = b.spare2;
        for (unsigned i = 0; i < b.LineNum(); ++i)
            d.lines.push_back(nstring_to_utf8(b.Line(int(i))));
        d.text = text;
        RecordTextCommitted(d);
    } catch (...) {
    }
}

void CTimelapseOpLog::RecordTextCommitted(const TextData& d)
{
    const int64_t t = Now();
    try {
        TextPayload r;
        // The three general integers hold the caller's value and then the position, in that order.
        r.v0 = d.value;
        r.v1 = d.x;
        r.v2 = d.y;
        r.font = d.font;
        TimelapseTextSettings& s = r.settings;
        s.fontCode = d.fontCode;
        s.bold = d.bold;
        s.italic = d.italic;
        s.strike = d.strike;
        s.underline = d.underline;
        s.vertical = d.vertical;
        s.unit = d.unit;
        s.charSize = static_cast<float>(d.charSize);
        s.charMargin = static_cast<float>(d.charMargin);
        s.lineMargin = static_cast<float>(d.lineMargin);
        s.align = d.align;
        s.antiAlias = d.antiAlias;
        // The size comes from the destination, which is four bytes, so d.style must supply at
        // least that many. The bytes keep the order they arrive in.
        std::memcpy(s.style, d.style, sizeof s.style);
        s.rotation = static_cast<float>(d.rotation);
        s.edgeColor = d.edgeColor;
        s.edgeWidth = d.edgeWidth;
        s.extra1 = d.extra1;
        s.edgeColor2 = d.edgeColor2;
        s.edgeWidth2 = d.edgeWidth2;
        s.extra2 = d.extra2;
        r.lines = d.lines;
        r.text = d.text;
        Append(TimelapseEventType::Text, t, std::move(r));
    } catch (...) {
    }
}

namespace {

// Encodes and registers an image; kNoAsset for no image, a failed encoding, no bytes or a refused entry.
template <class Encode>
uint32_t StoreAsset(CTimelapseOpLog& log, CTimelapseOpLog::AssetType type, Encode encode)
{
    try {
        std::vector<uint8_t> bytes;
        // The encoder's result is tested first, so bytes left behind by a failed encoding are
        // never registered.
        if (!encode(bytes) || bytes.empty()) return CTimelapseOpLog::kNoAsset;
        return log.RegisterAsset(type, std::move(bytes));
    } catch (...) {
        // Turning an exception into kNoAsset lets the callers go on and append their event without
        // an image.
        return CTimelapseOpLog::kNoAsset;
    }
}

} // namespace

// The paste is recorded even when its image cannot be stored; the event then carries kNoAsset with
// the position and clipboard type intact.
void CTimelapseOpLog::PasteCommitted(const CImage32* image, int clipboardType, int x, int y)
{
    // Stamped before the encoding, which can take a while for a large image.
    const int64_t t = Now();
    const uint32_t id = StoreAsset(*this, AssetType::PastedImage, [&](std::vector<uint8_t>& out) {
        // The null test comes first, so the encoder runs only on a real image and a missing one
        // counts as a failed encoding.
        return image && EncodeAssetImage32ToBinary(image, out);
    });
    // The asset is registered before this line, so its id is known when the event is built. The
    // values follow PastePayload's field order, where 32 is the bits field.
    Append(TimelapseEventType::Paste, t, PastePayload{id, 32, clipboardType, x, y});
}

// Works as PasteCommitted does, but the event holds nothing except the asset id.
void CTimelapseOpLog::ImageLayerAdded(const CImage32* image)
{
    const int64_t t = Now();
    const uint32_t id = StoreAsset(*this, AssetType::ImageLayer, [&](std::vector<uint8_t>& out) {
        return image && EncodeAssetImage32ToBinary(image, out);
    });
    Append(TimelapseEventType::ImageLayerAdded, t, ImageLayerAddedPayload{id});
}

void CTimelapseOpLog::TextLayerRasterized(int value, const CImageTile<CImage32, 128>& image)
{
    const int64_t t = Now();
    const uint32_t id = StoreAsset(*this, AssetType::RasterizedText, [&](std::vector<uint8_t>& out) {
        // The tiled image arrives by reference, so there is no null case to test here.
        return EncodeAssetImageTile32ToBinary(image, out);
    });
    Append(TimelapseEventType::TextLayerRasterized, t, TextLayerRasterizedPayload{id, value});
}

} // namespace vesk
