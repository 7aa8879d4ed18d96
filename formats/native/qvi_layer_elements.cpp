// Materials, mask, pen strokes and watercolour-edge attributes of a "Layer" element.
#include "formats/native/qvi_layer_elements.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/stroke/stroke_engine.h"
#include "formats/native/open_meter.h"
#include "formats/native/qvi_attrs_internal.h"
#include "formats/native/qvi_file.h"
#include "formats/resource/brush_xml.h"
#include "vesk/core/bits.h"

namespace vesk {

namespace {

using namespace qvi_xml;

// Coordinates, scales and angles beyond this are not drawing data; they would also overflow the integer
// conversions of the overlay and the stroke renderers.
constexpr double kMaxCoordinate = 1e9;
// Mask offsets beyond this would overflow the sums of offset and size.
constexpr int32_t kMaxOffset = 1 << 24;
// Benchmark counter of the mask decoding, among those of document reading.
constexpr int kBenchReadMask = 41;

// Element readers: every rejection is reported with the element's name and the reason.
class CReject
{
public:
    // The list may be null: messages are then dropped, but a rejection still turns Ok to false.
    explicit CReject(std::vector<std::string>* warnings) : warnings(warnings) {}

    // Returns false in every case, so a reader can drop an element with "return reject.Fail(...)".
    // Called without the return, it reports damage and lets the reader go on with what it has.
    // Once ok is false it stays false for the whole layer element.
    bool Fail(const char* element, const std::string& why)
    {
        if (warnings) warnings->push_back(std::string("\"") + element + "\": " + why);
        ok = false;
        return false;
    }
    bool Ok() const { return ok; }

private:
    std::vector<std::string>* warnings;
    bool ok = true;
};

// The first out-of-range value of a set of reals, or null.
const char* BadReal(std::initializer_list<std::pair<const char*, double>> values)
{
    // The finite test is needed beside the range test, because a NaN compares false with the limit
    // and would pass. Exactly 1e9, positive or negative, is still accepted.
    for (const auto& [name, v] : values)
        if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return name;
    return nullptr;
}

// Why an element ended at a malformed number, and what became of it.
std::string NotANumber(const CAttrs& a, const char* outcome)
{
    return "\"" + a.EndedName() + "\" is not a number (\"" + a.EndedText() + "\"); " + outcome;
}

std::string OutOfRange(const char* name)
{
    return std::string("\"") + name + "\" is out of range";
}

// Alpha is not written; ReadColour always returns 255 for it.
void SetColour(TiXmlElement& e, TBpp32 c)
{
    SetInt(e, "red", c.r);
    SetInt(e, "green", c.g);
    SetInt(e, "blue", c.b);
}

// Only the low eight bits of each part are kept: 300 becomes 44 and -1 becomes 255. A malformed
// number is not reported here, so the caller has to test Ended afterwards.
TBpp32 ReadColour(CAttrs& a)
{
    const int r = a.Int("red", 0) & 0xff;
    const int g = a.Int("green", 0) & 0xff;
    const int b = a.Int("blue", 0) & 0xff;
    return TBpp32(uint8_t(b), uint8_t(g), uint8_t(r), 255);
}

// Writes one material's attributes and, for a bitmap, its pixels as a container entry called name.
// A kind outside the three cases gets no "type", which the reader skips while still counting the
// element.
void SaveMaterial(const CDovidLayerOverlayData& item, TiXmlElement& e, CPackerEncode* container,
                  const std::string& name)
{
    const CDovidLayerOverlayProp& p = item.prop;
    switch (item.Kind) {
    case CDovidLayerOverlayData::kImage: {
        e.SetAttribute("type", "bitmap");
        SetInt(e, "width", item.img.width);
        SetInt(e, "height", item.img.height);
        e.SetAttribute("bpp", "32");
        // The position is stored as whole numbers, matching the reader, which takes x and y with
        // Int; a fraction is lost on saving.
        SetInt(e, "x", Truncate(p.x));
        SetInt(e, "y", Truncate(p.y));
        SetReal(e, "mulx", p.mulx);
        SetReal(e, "muly", p.muly);
        SetReal(e, "rot", p.rot);
        // OpenQVILayerOverlay does not look at this attribute: it builds the entry name again from
        // the prefix and the element's position.
        e.SetAttribute("bin", name.c_str());
        // The attributes are complete by now, so a save without a container, or of an empty
        // bitmap, still describes the material.
        if (container == nullptr || item.img.width <= 0 || item.img.height <= 0) return;
        CBitBuffer buffer(1024, false);
        if (!CDovidFileQVI::SaveRowBlock(item.img, buffer)) return;
        // A blank bitmap has no rows; its entry is still written so the reader finds it.
        static const uint8_t kNone = 0;
        container->AddData(buffer.data ? buffer.data : &kNone, buffer.bytePos, name.c_str(), 1);
        return;
    }
    case CDovidLayerOverlayData::kFrameRect:
        e.SetAttribute("type", "frameRect");
        SetReal(e, "x0", p.x0);
        SetReal(e, "y0", p.y0);
        SetReal(e, "x1", p.x1);
        SetReal(e, "y1", p.y1);
        SetInt(e, "fw", p.fw);
        SetColour(e, p.Color);
        return;
    case CDovidLayerOverlayData::kFramePoly:
        e.SetAttribute("type", "framePoly");
        // The corner count comes with numbered pairs: three corners give num 3 and x0, y0 to x2,
        // y2.
        SetInt(e, "num", int32_t(p.Points.size()));
        for (size_t i = 0; i < p.Points.size(); ++i) {
            const std::string n = std::to_string(i);
            SetReal(e, ("x" + n).c_str(), p.Points[i].x);
            SetReal(e, ("y" + n).c_str(), p.Points[i].y);
        }
        SetInt(e, "fw", p.fw);
        SetColour(e, p.Color);
        return;
    default:
        return;
    }
}

// Zero is a valid width. OpenFrame applies this to both frame kinds.
bool FrameWidthOk(int32_t fw)
{
    return fw >= 0 && fw <= CDovid::kMaxResolution;
}

// One "bitmap" material; false when the element is rejected.
bool OpenBitmap(CDovidLayerOverlay& overlay, const TiXmlElement& e, CPackerDecode* container,
                const std::string& name, CReject& reject)
{
    CAttrs a(e, nullptr);
    const int32_t w = a.Int("width", 0);
    const int32_t h = a.Int("height", 0);
    CDovidLayerOverlayProp prop;
    prop.x = a.Int("x", 0);
    prop.y = a.Int("y", 0);
    prop.mulx = a.Real("mulx", 1);
    prop.muly = a.Real("muly", 1);
    prop.rot = a.Real("rot", 0);
    // One test after all the reads covers every number above, and it comes before any of them is
    // used.
    if (a.Ended()) return reject.Fail("Material", NotANumber(a, "the material is dropped"));
    // A side of zero passes, since it stands for a blank bitmap; only negative or too large sides
    // are rejected.
    if (w < 0 || h < 0 || w > CDovid::kMaxResolution || h > CDovid::kMaxResolution)
        return reject.Fail("Material", "the bitmap size is out of range");
    // Two sides that are each in range can still multiply to too many pixels. The product is
    // formed in 64 bits so it cannot overflow before the comparison.
    if (int64_t(w) * h > CDovidFileQVI::kMaxBitmapPixels)
        return reject.Fail("Material", "the bitmap is too large");
    if (const char* bad = BadReal({{"mulx", prop.mulx}, {"muly", prop.muly}, {"rot", prop.rot}}))
        return reject.Fail("Material", OutOfRange(bad));

    // The rows are read straight into the item the layer keeps: no image of the bitmap is made beside it,
    // so that the open needs the rows and the item's tiles at once, never a copy of them too.
    auto item = std::make_unique<CDovidLayerOverlayData>();
    item->Kind = CDovidLayerOverlayData::kImage;
    item->prop = prop;
    CImageTile32& image = item->img;
    if (w > 0 && h > 0) {
        // An upper limit for the entry's bytes, worked out from the declared size and given to
        // both objects below.
        const int64_t most = CDovidFileQVI::MaxPixelEntryBytes(w, h, 32, CDovidFileQVI::kBinRows);
        // Declared before the entry, so it is destroyed after it and covers the whole time the
        // packed rows are held.
        const CPackedRowsTake rows(NOpenMeterOfThread(), container, name, most);
        CEntry entry(container, name, most);
        // Damage is reported without returning: the material keeps its place and properties even
        // when its pixels are lost.
        if (entry.damaged) reject.Fail("Material", "the bitmap entry \"" + name + "\" is damaged");
        if (entry.found) {
            // Running out of memory is thrown and not reported as a rejection, so it is not
            // mistaken for a damaged material.
            if (!image.Resize(w, h)) throw std::bad_alloc();
            std::string error;
            // After a failed decode the image keeps its size and is still appended below.
            if (!CDovidFileQVI::OpenRowBlock(image, entry.data, entry.length, &error))
                reject.Fail("Material", "the bitmap entry \"" + name + "\" is damaged: " + error);
        }
    }
    // Reached with a zero side or when no entry was found, because the image is sized only once
    // there is an entry. An empty image then carries the properties, and the material is not
    // dropped.
    if (image.width <= 0 || image.height <= 0) {
        overlay.AddImg(CImage32(), prop, false);
        return true;
    }
    AppendBitmapMaterial(overlay, std::move(item));
    return true;
}

// Reads either frame kind into one property set. The two branches differ only in the corners;
// width and colour are read after them for both. Nothing is added to the overlay until every check
// has passed.
bool OpenFrame(CDovidLayerOverlay& overlay, const TiXmlElement& e, bool rectangle, CReject& reject)
{
    CAttrs a(e, nullptr);
    CDovidLayerOverlayProp prop;
    if (rectangle) {
        prop.x0 = a.Real("x0", 0);
        prop.y0 = a.Real("y0", 0);
        prop.x1 = a.Real("x1", 100);
        prop.y1 = a.Real("y1", 100);
        // Runs before the test for malformed numbers further down, so an out-of-range corner is
        // the reason reported when both apply.
        if (const char* bad = BadReal({{"x0", prop.x0}, {"y0", prop.y0}, {"x1", prop.x1}, {"y1", prop.y1}}))
            return reject.Fail("Material", OutOfRange(bad));
    } else {
        const int32_t num = a.Int("num", 0);
        // The count has to be known good before it sizes the corner list and drives the loop.
        if (a.Ended()) return reject.Fail("Material", NotANumber(a, "the frame is dropped"));
        // No corners: the frame adds nothing (and is no error).
        if (num <= 0) return true;
        // Checked before the resize, so a huge count in the file cannot cause a huge allocation.
        if (num > kQVIMaxFramePoints) return reject.Fail("Material", "too many frame corners");
        prop.Points.resize(size_t(num));
        for (int32_t i = 0; i < num; ++i) {
            const std::string n = std::to_string(i);
            const std::string xn = "x" + n, yn = "y" + n;
            CVector2<double>& p = prop.Points[size_t(i)];
            p.x = a.Real(xn.c_str(), 0);
            p.y = a.Real(yn.c_str(), 0);
            if (BadReal({{"x", p.x}, {"y", p.y}})) return reject.Fail("Material", OutOfRange(xn.c_str()));
        }
    }
    prop.fw = a.Int("fw", 4);
    prop.Color = ReadColour(a);
    // Covers the corners, the width and the colour together; for a polygon, num was already tested
    // above.
    if (a.Ended()) return reject.Fail("Material", NotANumber(a, "the frame is dropped"));
    if (!FrameWidthOk(prop.fw)) return reject.Fail("Material", OutOfRange("fw"));
    overlay.AddFrame(prop, rectangle, false);
    return true;
}

// The brush a pen object was drawn with, as the "Info" child: the brush element without name and group,
// read back in the current option layout. A brush that does not read whole keeps what was read, so that
// the stroke survives; the caller reports it.
void SavePenBrush(const CPenObject& o, TiXmlElement& obj)
{
    CDovidFileQVB::SetElement(AddChild(obj, "Info"), o.brush, false, false);
}
bool OpenPenBrush(const TiXmlElement* info, CBrushInfo& brush)
{
    // A missing "Info" is no error: the brush stays as it was constructed.
    return info == nullptr || CDovidFileQVB::GetElement(info, brush, false, 1);
}

// One "Obj"; false when the element is rejected (nothing is added).
bool OpenPenObject(CDovidLayerPen& pen, CDovidBrush& engine, const TiXmlElement& obj, CReject& reject)
{
    CBrushInfo brush;
    // Not returned: the stroke goes on with a partly read brush, though the layer as a whole then
    // reports failure.
    if (!OpenPenBrush(obj.FirstChildElement("Info"), brush))
        reject.Fail("Info", "a number does not convert; the stroke keeps the brush as far as it was read");
    CAttrs a(obj, nullptr);
    const double width = a.Real("width", 1);
    // Defaults mirror SaveQVILayerPen, which writes "eraser" only when it is set.
    const bool aa = a.Bool("aa", true);
    const int r = a.Int("r", 0) & 0xff;
    const int g = a.Int("g", 0) & 0xff;
    const int b = a.Int("b", 0) & 0xff;
    const bool eraser = a.Bool("eraser", false);
    if (a.Ended()) return reject.Fail("Obj", NotANumber(a, "the stroke is dropped"));
    // Width is only tested for being finite, not against kMaxCoordinate.
    if (!std::isfinite(width)) return reject.Fail("Obj", OutOfRange("width"));
    // The width repeats the brush's current size; only a width that differs (a stroke without its brush,
    // or one written elsewhere) sets the size, so that the brush's stored size is not lost.
    if (brush.Size() != width) brush.SetSize(width, true);

    CBrushStroke stroke;
    // The stroke gets the brush's address. The brush is declared first and so outlives the stroke,
    // and its size is already settled here.
    stroke.SetInfo(&brush);
    for (const TiXmlElement* v = obj.FirstChildElement("V"); v; v = v->NextSiblingElement("V")) {
        CAttrs va(*v, nullptr);
        const double x = va.Real("x", 0);
        const double y = va.Real("y", 0);
        // Full pressure is the default because the writer leaves "p" out when it is 1.
        const double p = va.Real("p", 1);
        // One bad point drops the whole stroke. That leaves no partial stroke behind, as the pen
        // is not touched until the loop has ended.
        if (va.Ended()) return reject.Fail("V", NotANumber(va, "the stroke is dropped"));
        if (const char* bad = BadReal({{"x", x}, {"y", y}})) return reject.Fail("V", OutOfRange(bad));
        // Written as a negated range so that a NaN is rejected too; "p < 0 || p > 1" would let it
        // through.
        if (!(p >= 0 && p <= 1)) return reject.Fail("V", OutOfRange("p"));
        stroke.stroke.Add(CStrokePoint(x, y, p));
    }

    // The engine is shared by the layer's strokes, so its type is set anew for each one before it
    // is used.
    engine.SetType(brush.Type());
    CDovidBrushUpdateInfo info(brush);
    info.foreColor = TBpp32(uint8_t(b), uint8_t(g), uint8_t(r), 255);
    info.tmpEraser = eraser;
    info.antiAlias = aa;
    // The only change to the pen, made after every check, which is why a rejected "Obj" adds
    // nothing.
    pen.Add(stroke, engine, info);
    return true;
}

} // namespace

// Takes ownership of a bitmap item whose pixels are already in place, builds its mipmap and hands
// it to the overlay. The item must not be null, and pixels changed after this call are not in the
// mipmap built here.
void AppendBitmapMaterial(CDovidLayerOverlay& overlay, std::unique_ptr<CDovidLayerOverlayData> item)
{
    item->Kind = CDovidLayerOverlayData::kImage;
    // Points at the item's own image. The item stays at the same heap address when its unique_ptr
    // is moved, so the pointer remains valid in the overlay.
    item->mipmap.source = &item->img;
    item->mipmap.Resize();
    // Needs the source and the sizes from the two lines above, so the order matters.
    item->mipmap.UpdateAll();
    overlay.Append(std::move(item));
}

void SaveQVILayerOverlay(CDovidLayer* layer, TiXmlElement& layerElement, CPackerEncode* container,
                         const std::string& prefix)
{
    if (layer == nullptr) return;
    const CDovidLayerOverlay& overlay = layer->Overlay();
    for (int m = 0; m < overlay.Count(); ++m) {
        // The element is added even when the item is null. Leaving it out would shift the later
        // elements, and the reader would then look for their pixels under the wrong names.
        TiXmlElement* e = AddChild(layerElement, "Material");
        if (const CDovidLayerOverlayData* item = overlay.Item(m))
            SaveMaterial(*item, *e, container, prefix + std::to_string(m));
    }
}

// Returns false if anything was rejected, but keeps the materials that did read. A null layer or
// element counts as success.
bool OpenQVILayerOverlay(CDovidLayer* layer, TiXmlElement* layerElement, CPackerDecode* container,
                         const std::string& prefix, std::vector<std::string>* warnings)
{
    if (layer == nullptr || layerElement == nullptr) return true;
    CDovidLayerOverlay& overlay = layer->Overlay();
    CReject reject(warnings);
    // Counts every "Material", including unknown and rejected ones, because the entry name comes
    // from the position. With materials of type bitmap, unknown, bitmap, the second bitmap is read
    // from prefix + "2", as it was saved.
    int n = 0;
    for (const TiXmlElement* e = layerElement->FirstChildElement("Material"); e;
         e = e->NextSiblingElement("Material"), ++n) {
        const std::string type = Attribute(e, "type");
        // Unknown types are skipped silently, and on a full layer they neither raise the warning
        // nor end the loop.
        const bool known = type == "bitmap" || type == "frameRect" || type == "framePoly";
        if (known && !overlay.CanAddMaterial()) {
            reject.Fail("Material", "more materials than a layer holds; the rest are dropped");
            break;
        }
        if (type == "bitmap")
            OpenBitmap(overlay, *e, container, prefix + std::to_string(n), reject);
        else if (type == "frameRect" || type == "framePoly")
            OpenFrame(overlay, *e, type == "frameRect", reject);
    }
    // Runs once after the loop, also when the loop stopped early at a full layer.
    overlay.Update();
    return reject.Ok();
}

void SaveQVILayerMask(CDovidLayer* layer, TiXmlElement& layerElement, CPackerEncode* container,
                      const std::string& name, CQVISaveInfo* info)
{
    if (layer == nullptr || !layer->HasMask()) return;
    const CDovidLayerMask& mask = *layer->Mask();
    TiXmlElement* e = AddChild(layerElement, "LayerMask");
    SetInt(*e, "width", mask.Width());
    SetInt(*e, "height", mask.Height());
    // Offset, link and enabled are written only when they differ from the defaults in
    // OpenQVILayerMask, which are 0, true and true. A change to a default on one side has to be
    // made on the other.
    if (mask.OfsX() != 0) SetInt(*e, "ofsx", mask.OfsX());
    if (mask.OfsY() != 0) SetInt(*e, "ofsy", mask.OfsY());
    if (!layer->Prop().MaskLink) SetBool(*e, "link", false);
    if (!mask.Enabled) SetBool(*e, "enabled", false);
    // Masks are always written as tiles; the row form is handled only when reading.
    SetInt(*e, "binType", CDovidFileQVI::kBinTiles);
    e->SetAttribute("bin", name.c_str());
    // A mask entry that fails leaves the mask blank on reading; the document is still saved.
    if (container) CDovidFileQVI::SaveMaskBinary(*container, CDovidFileQVI::kBinTiles, name, layer, info);
}

// Checks all attributes before creating the mask, so an element rejected for them leaves the layer
// as it was. After that point damage only adds warnings, and the mask stays. The entry name comes
// from the "bin" attribute, so the name passed in is unused.
bool OpenQVILayerMask(CDovidLayer* layer, TiXmlElement* layerElement, CPackerDecode* container,
                      const std::string&, std::vector<std::string>* warnings)
{
    if (layer == nullptr || layerElement == nullptr) return true;
    const TiXmlElement* e = layerElement->FirstChildElement("LayerMask");
    if (e == nullptr) return true;
    CReject reject(warnings);
    CAttrs a(*e, nullptr);
    // A type that is neither tiles nor rows passes without a warning: no decoder runs, decoded
    // stays true, and the mask keeps its size without pixels from the entry.
    const int32_t binType = a.Int("binType", -1);
    const std::string bin = a.Text("bin");
    const int32_t w = a.Int("width", 1);
    const int32_t h = a.Int("height", 1);
    const int32_t ofsx = a.Int("ofsx", 0);
    const int32_t ofsy = a.Int("ofsy", 0);
    const bool link = a.Bool("link", true);
    const bool enabled = a.Bool("enabled", true);
    if (a.Ended()) return reject.Fail("LayerMask", NotANumber(a, "the mask is dropped"));
    if (w < 1 || h < 1 || w > CDovid::kMaxResolution || h > CDovid::kMaxResolution)
        return reject.Fail("LayerMask", "the mask size is out of range; the mask is dropped");
    if (ofsx < -kMaxOffset || ofsx > kMaxOffset || ofsy < -kMaxOffset || ofsy > kMaxOffset)
        return reject.Fail("LayerMask", "the mask offset is out of range; the mask is dropped");

    CDovidLayerMask* mask = layer->CreateMask(CDovidLayerProp::kOpLayer);
    if (mask == nullptr) return reject.Fail("LayerMask", "the layer cannot take a mask");
    mask->Resize(w, h);
    const int64_t most = CDovidFileQVI::MaxPixelEntryBytes(w, h, 16, binType);
    // Only the row form hands over the thread's meter here; for any other type it is null.
    const CPackedRowsTake rows(binType == CDovidFileQVI::kBinRows ? NOpenMeterOfThread() : nullptr, container,
                               bin, most);
    CEntry entry(container, bin, most);
    if (entry.damaged) reject.Fail("LayerMask", "the mask entry \"" + bin + "\" is damaged");
    if (entry.found) {
        // Within an open, the tiles the entry declares are taken from its budget a band ahead of the decode,
        // and what its one-colour tiles did not keep goes back as it goes; the row road's band is one row of
        // tiles.
        CBudgetMeter* meter = NOpenMeterOfThread();
        const bool tiles = binType == CDovidFileQVI::kBinTiles;
        const uint64_t declared = tiles || binType == CDovidFileQVI::kBinRows
                                      ? NPixelEntryTiles(entry.data, entry.length, tiles, w, h, 16)
                                      : 0;
        std::optional<CEntryTake> take;
        // The row form's band is the number of 128-pixel tiles across the width, rounded up: 300
        // pixels give (300 + 127) / 128 = 3, and 128 pixels give 1.
        if (meter) take.emplace(*meter, declared, tiles ? NBandTiles(16) : (uint64_t(w) + 127) / 128, 16);
        // Counts the tiles the mask holds at the moment of the call, so the same lambda serves the
        // start, each band and the end.
        const auto held = [mask] { return uint64_t(GetAllocatedTileRects(mask->img).size()); };
        // Has to come before decoding, so that tiles present after Resize form the starting point.
        if (take) take->From(held());
        // Tells a stop for lack of budget from real damage, since the band callback can only
        // answer false to the decoder.
        bool overBudget = false;
        const CDovidFileQVI::TBandDone band = [&](int64_t, int64_t) {
            // Without a meter there is no take, so overBudget stays false and decoding runs to the
            // end.
            overBudget = take && !take->Band(held());
            return !overBudget;
        };
        std::string error;
        bool decoded = true;
        {
            // The inner block ends the timing right after decoding, leaving the mipmap work below
            // out of the count.
            CDovidBenchBlock timing(kBenchReadMask);
            if (binType == CDovidFileQVI::kBinTiles)
                decoded = CDovidFileQVI::OpenTileBlock(mask->img, entry.data, entry.length, &error, {}, band);
            else if (binType == CDovidFileQVI::kBinRows)
                decoded = CDovidFileQVI::OpenRowBlock(mask->img, entry.data, entry.length, &error, {}, band);
        }
        // Tested before decoded, so that a decode stopped by the budget is not reported as a
        // damaged entry. Done is skipped if a band has already failed. The exception leaves before
        // offset, link and enabled are set.
        if (overBudget || (take && !take->Done(held()))) throw TOverBudget();
        // What was decoded before the damage stays.
        if (!decoded) reject.Fail("LayerMask", "the mask entry \"" + bin + "\" is damaged: " + error);
        // The mipmap is refreshed after decoding, also when damage cut the decode short, so that
        // it matches the pixels that were kept.
        mask->ResizeMipmap();
        mask->OnUpdate();
    }
    // Applied even when no entry was found, so a blank mask still gets its position and flags.
    mask->SetOffset(ofsx, ofsy);
    layer->Prop().MaskLink = link;
    mask->Enabled = enabled;
    // False here can still mean a usable mask, for instance one whose entry was damaged halfway.
    return reject.Ok();
}

// Writes each stroke with its brush, colour, flags and points. The width repeats the brush's size,
// which lets OpenPenObject leave the stored size alone when the two agree.
void SaveQVILayerPen(CDovidLayer* layer, TiXmlElement& penElement)
{
    if (layer == nullptr) return;
    const CDovidLayerPen& pen = layer->Pen();
    for (int i = 0; i < pen.Num(); ++i) {
        const CPenObject& o = pen.Object(i);
        TiXmlElement* obj = AddChild(penElement, "Obj");
        SavePenBrush(o, *obj);
        SetReal(*obj, "width", o.brush.Size());
        SetBool(*obj, "aa", o.info.antiAlias);
        SetInt(*obj, "r", o.info.foreColor.r);
        SetInt(*obj, "g", o.info.foreColor.g);
        SetInt(*obj, "b", o.info.foreColor.b);
        if (o.info.tmpEraser) SetBool(*obj, "eraser", true);
        for (const CStrokePoint& p : o.Points()) {
            TiXmlElement* v = AddChild(*obj, "V");
            SetReal(*v, "x", p.x);
            SetReal(*v, "y", p.y);
            // Left out at full pressure, which the reader assumes.
            if (p.pressure != 1) SetReal(*v, "p", p.pressure);
        }
    }
}

// Strokes are read one by one, and a rejected one does not stop those after it. A layer without a
// "Pen" child counts as success.
bool OpenQVILayerPen(CDovidLayer* layer, TiXmlElement* layerElement, std::vector<std::string>* warnings)
{
    if (layer == nullptr) return true;
    CReject reject(warnings);
    if (const TiXmlElement* pen = layerElement ? layerElement->FirstChildElement("Pen") : nullptr) {
        // One engine serves all the strokes of the layer; OpenPenObject sets its type each time.
        CDovidBrush engine;
        for (const TiXmlElement* obj = pen->FirstChildElement("Obj"); obj;
             obj = obj->NextSiblingElement("Obj"))
            OpenPenObject(layer->Pen(), engine, *obj, reject);
    }
    // Runs once after all strokes, and also when there was no "Pen" or no element at all.
    layer->OnUpdatePen();
    return reject.Ok();
}

void SaveQVILayerEffect(CDovidLayer* layer, TiXmlElement& layerElement)
{
    if (layer == nullptr) return;
    const CDovidLayerEffect& effect = layer->Effect();
    // Without such an effect no attribute is written, and LoadQVILayerEffect then leaves the
    // layer's effect alone.
    if (!effect.TypeWc()) return;
    // Type 1 maps to "wcEdge" and any other to "wcEdge2"; the reader turns these names back into 1
    // and 2.
    layerElement.SetAttribute("effect", effect.Type() == 1 ? "wcEdge" : "wcEdge2");
    SetInt(layerElement, "wcEdgePx", effect.WcPixel());
    SetInt(layerElement, "wcEdgeAlpha", effect.WcAlpha());
    if (effect.WcIgnoreEdge()) SetBool(layerElement, "wcEdgeIgnore", true);
}

// Sets found only to true and never clears it, so the caller has to initialise it. Malformed
// numbers are not reported: reading just stops there, with the settings made so far kept.
void LoadQVILayerEffect(TiXmlElement* layerElement, CDovidLayer* layer, bool& found)
{
    if (layer == nullptr || layerElement == nullptr) return;
    const std::string name = Attribute(layerElement, "effect");
    if (name != "wcEdge" && name != "wcEdge2") return;
    // Set before the numbers are read, so an effect with a malformed setting still counts as
    // found.
    found = true;
    CDovidLayerEffect& effect = layer->Effect();
    effect.SetType(name == "wcEdge" ? 1 : 2);
    CAttrs a(*layerElement, nullptr);
    // Presence is tested first so that a missing attribute keeps the effect's current value and
    // does not set it to 0.
    if (a.Present("wcEdgePx")) {
        const int32_t px = a.Int("wcEdgePx", 0);
        // A malformed pixel width also leaves the alpha and the ignore flag unread.
        if (a.Ended()) return;
        effect.SetWcPixel(px);
    }
    if (a.Present("wcEdgeAlpha")) {
        const int32_t alpha = a.Int("wcEdgeAlpha", 0);
        if (a.Ended()) return;
        effect.SetWcAlpha(alpha);
    }
    if (a.Present("wcEdgeIgnore")) effect.SetWcIgnoreEdge(a.True("wcEdgeIgnore"));
}

} // namespace vesk
