// Vector objects of a vector layer as "S" elements, and the standalone vector document.
#include "formats/native/qvi_vector.h"

#include <cmath>
#include <limits>

#include <tinyxml.h>

#include "engine/base/comic_template.h"
#include "engine/base/core.h"
#include "engine/base/dovid.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "formats/native/qvi_description.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_scene3d.h"
#include "formats/native/qvi_text.h"
#include "formats/native/qvi_vector_internal.h"
#include "formats/native/safe_save.h"
#include "vesk/core/bits.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {

namespace {

using namespace qvi_xml;

// Serves two ends: as the default colour, which is left out of the file, and as the mask that
// gives a colour read from six digits its full alpha.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// Most copies of an image object along either axis: each is drawn.
constexpr int32_t kMaxRepeat = 1024;

// The "type" word of each kind that has one; the brush stroke and the unused kinds have none.
const char* TypeName(TVectorType type)
{
    switch (type) {
    case VectorRect:
        return "rect";
    case VectorEllipse:
        return "ellipse";
    case VectorFrameRect:
        return "frect";
    case VectorPolygon:
        return "poly";
    case VectorFrame:
        return "frame";
    case VectorLine:
        return "line";
    case VectorImage:
        return "img";
    case VectorText:
        return "text";
    case VectorComic:
        return "comic";
    case Vector3D:
        return "3d";
    default:
        return nullptr;
    }
}

std::string ColourText(TBpp32 c)
{
    return NumToHexStr(c.Word() & 0xFFFFFFu, 6);
}

// Width and height of the pixels an image or text object holds at its depth.
void PixelSize(const CDovidVector& v, int& w, int& h)
{
    // The size comes from the image that belongs to the object's depth. With any other depth there
    // is no image to ask, and 1 x 1 is stated.
    switch (v.imageBpp) {
    case 32:
        w = v.img32.width, h = v.img32.height;
        return;
    case 8:
        w = v.img8.width, h = v.img8.height;
        return;
    case 1:
        w = v.img1.width, h = v.img1.height;
        return;
    default:
        w = h = 1;
        return;
    }
}

// A point list: every number in short number text, joined by commas.
class CPointText
{
public:
    void Add(double v)
    {
        // The comma goes before every number but the first, so the list has no trailing separator:
        // 1, 2 and -3 give "1,2,-3".
        if (!text.empty()) text += ',';
        text += CDovidFileQVIVector::ToString(v);
    }
    const std::string& Text() const { return text; }

private:
    std::string text;
};

// The numbers of a point list in groups of size: empty pieces dropped, a short last group completed by
// repeating its last number. False (a.Fail) at a number that does not parse or lies out of range.
bool ParsePoints(CStrictAttrs& a, const std::string& text, size_t size, std::vector<double>& out)
{
    // The bound includes the text's length, so an empty text or a trailing comma gives one last
    // empty piece, which is dropped. The step past the end then stops the loop. "1,,2" yields 1
    // and 2, and an empty text yields no numbers and still succeeds.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            double v = 0;
            const std::string piece = text.substr(start, end - start);
            // The finite test is needed beside the range test, because a NaN compares false with
            // the limit and would slip through. The message quotes at most 32 characters of the
            // piece, however long it is.
            if (!ParseReal(piece, v) || !std::isfinite(v) ||
                std::fabs(v) > CDovidFileQVIVector::kMaxCoordinate) {
                a.Fail("\"p\" holds a number that is not usable (\"" + piece.substr(0, 32) + "\")");
                return false;
            }
            out.push_back(v);
        }
        start = end + 1;
    }
    // In groups of three, "1,2,3,4" becomes 1, 2, 3, 4, 4, 4; in pairs, "1,2,3" becomes 1, 2, 3,
    // 3. An empty list already has a remainder of 0, so back() is never called without an element.
    while (out.size() % size != 0)
        out.push_back(out.back());
    return true;
}

std::vector<CVector2<double>> Pairs(const std::vector<double>& n)
{
    std::vector<CVector2<double>> points;
    points.reserve(n.size() / 2);
    // Written as i + 1 < size rather than i < size - 1, because the size is unsigned and would
    // wrap round for an empty list.
    for (size_t i = 0; i + 1 < n.size(); i += 2)
        points.emplace_back(n[i], n[i + 1]);
    return points;
}

std::vector<CVectorStrokePoint> Triples(const std::vector<double>& n)
{
    std::vector<CVectorStrokePoint> points;
    points.reserve(n.size() / 3);
    for (size_t i = 0; i + 2 < n.size(); i += 3)
        points.push_back({n[i], n[i + 1], n[i + 2]});
    return points;
}

// The row layout of an image or text object's pixels into entry name. False, with nothing added, when the
// buffer could not be built or the entry not added.
bool AddPixels(const CDovidVector& v, CPackerEncode& container, const std::string& name)
{
    CBitBuffer buffer(0x100000, false);
    bool ok = true;
    switch (v.imageBpp) {
    case 32:
        ok = CDovidFileQVI::SaveRowBlock(v.img32, buffer);
        break;
    case 8:
        ok = CDovidFileQVI::SaveRowBlock(v.img8, buffer);
        break;
    case 1:
        ok = CDovidFileQVI::SaveRowBlock(v.img1, buffer);
        break;
    default:
        break;
    }
    // Tested before the container is touched, so a failed buffer leaves no partial entry behind.
    if (!ok || buffer.failed) return false;
    // Blank pixels have no rows; the entry is still written so that the reader finds it.
    static const uint8_t kNone = 0;
    return container.AddData(buffer.data ? buffer.data : &kNone, buffer.bytePos, name.c_str(), 1);
}

// The ok flag is only ever cleared here, never set, so that one flag can gather the result of a
// whole layer. The entry name matters only for image and text objects, and then only with a
// container.
void SaveObject(const CDovidVector& v, TiXmlElement& e, CPackerEncode* container, const std::string& name,
                bool& ok)
{
    const CDovidVectorProp& p = v.prop;
    if (p.color.Word() != kOpaqueBlack) e.SetAttribute("c", ColourText(p.color).c_str());
    SetBool(e, "aa", p.aa != 0);
    SetAttributeNstring(&e, "name", p.name);
    SetBool(e, "visible", p.visible != 0);
    SetInt(e, "alpha", p.alpha);
    // A turned object keeps its turn: without it a reopened document would draw it upright.
    if (v.rotation != 0) SetReal(e, "rot", v.rotation);
    const char* type = TypeName(p.type);
    switch (p.type) {
    // A stroke writes no "type" attribute; its absence is how CObjectReader::Read recognises one.
    // Its points are stored as x, y and z in turn, which is why they are read back in groups of
    // three.
    case VectorStroke: {
        SetInt(e, "r", p.lineWidth);
        if (p.strokeValue != 0) e.SetAttribute("m", CDovidFileQVIVector::ToString(p.strokeValue).c_str());
        if (p.alpha != 255) SetInt(e, "a", p.alpha);
        CPointText points;
        for (const CVectorStrokePoint& s : v.strokePoints) {
            points.Add(s.x);
            points.Add(s.y);
            points.Add(s.z);
        }
        e.SetAttribute("p", points.Text().c_str());
        break;
    }
    case VectorRect:
    case VectorEllipse:
    case VectorFrameRect:
        e.SetAttribute("type", type);
        if (p.type == VectorFrameRect) SetInt(e, "r", p.lineWidth);
        SetInt(e, "x", v.rect.x);
        // Written as whole numbers, while CObjectReader::Rectangle also accepts fractions and cuts
        // them.
        SetInt(e, "y", v.rect.y);
        SetInt(e, "w", v.rect.width);
        SetInt(e, "h", v.rect.height);
        if (p.type == VectorRect && p.round) {
            e.SetAttribute("round", "true");
            SetReal(e, "roundRate", p.roundRate);
        }
        break;
    case VectorPolygon:
    case VectorFrame:
    case VectorLine: {
        e.SetAttribute("type", type);
        if (p.type == VectorPolygon) {
            if (p.round) {
                e.SetAttribute("round", "true");
                SetReal(e, "roundRate", p.roundRate);
            }
            SetBool(e, "oddEven", p.oddEven != 0);
        } else {
            SetInt(e, "r", p.lineWidth);
        }
        CPointText points;
        for (const CVector2<double>& q : v.points) {
            points.Add(q.x);
            points.Add(q.y);
        }
        e.SetAttribute("p", points.Text().c_str());
        break;
    }
    case VectorImage:
    case VectorText: {
        // The size stated is that of the stored pixels, not of the displayed rectangle: the reader
        // needs it to size the image before decoding the rows, and it works out the displayed size
        // again from resolution, zoom and repetition.
        int w = 0, h = 0;
        PixelSize(v, w, h);
        if (p.type == VectorImage) {
            e.SetAttribute("type", type);
            SetInt(e, "x", v.rect.x);
            SetInt(e, "y", v.rect.y);
        } else {
            // This call sets "type" as well and appends the lines as children. A text object keeps
            // its position in "ofsx" and "ofsy", where an image uses "x" and "y".
            SetQVITextProperty(e, v.text);
            SetInt(e, "ofsx", v.rect.x);
            SetInt(e, "ofsy", v.rect.y);
        }
        SetInt(e, "width", w);
        SetInt(e, "height", h);
        SetInt(e, "bpp", v.imageBpp);
        if (p.type == VectorImage) {
            SetInt(e, "dpi", p.dpi);
            e.SetAttribute("zoomx", CDovidFileQVIVector::ToString(p.zoomX).c_str());
            e.SetAttribute("zoomy", CDovidFileQVIVector::ToString(p.zoomY).c_str());
            SetInt(e, "repeatx", p.repeatX);
            SetInt(e, "repeaty", p.repeatY);
        }
        // Without a container, as in the standalone document, size and depth are still stated but
        // no pixels go out. A failed entry only clears the flag, and the element stays complete.
        if (container) {
            e.SetAttribute("bin", name.c_str());
            if (!AddPixels(v, *container, name)) ok = false;
        }
        break;
    }
    case VectorComic:
        e.SetAttribute("type", type);
        SetReal(e, "innerWidth", p.innerWidth);
        SetReal(e, "innerHeight", p.innerHeight);
        SetReal(e, "outerWidth", p.outerWidth);
        SetReal(e, "outerHeight", p.outerHeight);
        SetReal(e, "cutSize", p.cutSize);
        SetBool(e, "open", p.open != 0);
        SetReal(e, "openOffset", p.openOffset);
        break;
    case Vector3D:
        e.SetAttribute("type", type);
        SetInt(e, "x", v.rect.x);
        SetInt(e, "y", v.rect.y);
        SetInt(e, "w", v.rect.width);
        SetInt(e, "h", v.rect.height);
        SetBool(e, "culling", v.scene.culling);
        SetBool(e, "shadowing", v.scene.shadowing);
        // The scene goes into child elements of this one, next to the view attributes set above.
        SaveQVIScene3D(v, e);
        break;
    default:
        break;
    }
}

// Reads one "S" element into a fresh object of the layer.
class CObjectReader
{
public:
    // The object and the element are held by reference and must outlive the reader. All kinds
    // share the one attribute reader: the first method to fail marks it, and Read reports that.
    // Nothing is rolled back, so a failed object keeps what was set before the failure.
    CObjectReader(CDovidVector& v, const TiXmlElement& e, CPackerDecode* container, std::string entry,
                  std::vector<std::string>* warnings)
        : v(v), e(e), a(e), container(container), entry(std::move(entry)), warnings(warnings)
    {
    }

    // False when the element ended the layer (reason set).
    bool Read();
    // Whether a pixel entry was damaged (what was decoded is kept).
    bool Damaged() const { return damaged; }
    const std::string& Reason() const { return a.Reason(); }

private:
    void Common();
    void Stroke();
    void Rectangle(TVectorType type);
    void Polygon(TVectorType type);
    void Image();
    void Text();
    void Comic();
    bool Scene();
    // The entry's pixels at depth bpp ("32", "8" or "1") into an image of w x h handed to the object with
    // kind; found tells whether the entry was there (empty or of another depth it loads nothing).
    void Pixels(const std::string& bpp, int32_t w, int32_t h, TVectorType kind, bool& found);
    // A size of 0 passes, since an image or text without pixels is valid. The upper limit itself
    // is still allowed on each side.
    bool SizeOk(int32_t w, int32_t h)
    {
        if (w >= 0 && h >= 0 && w <= CDovid::kMaxResolution && h <= CDovid::kMaxResolution) return true;
        a.Fail("the pixel size is out of range");
        return false;
    }
    // Line widths are drawn as discs and outlines of that size.
    int32_t Width(const char* name)
    {
        // A fraction is cut before the range is tested. The result is returned even after a
        // failure, so callers must check the attribute reader before they use it.
        const int32_t r = Truncate(a.Real(name));
        if (!a.Failed() && (r < 0 || r > CDovid::kMaxResolution)) a.Fail("the line width is out of range");
        return r;
    }

    CDovidVector& v;
    const TiXmlElement& e;
    CStrictAttrs a;
    CPackerDecode* container;
    std::string entry;
    std::vector<std::string>* warnings;
    bool damaged = false;
};

bool CObjectReader::Read()
{
    // Must run before the kind is read: Comic and Scene pass on the name it stores, and Image and
    // Text replace or build on its properties.
    Common();
    if (a.Failed()) return false;
    // A type word that matches no branch is not an error: the object keeps its common properties
    // without a shape, and the layer goes on with the next element.
    const std::string type = a.Text("type");
    if (type.empty())
        Stroke();
    else if (type == "rect")
        Rectangle(VectorRect);
    else if (type == "ellipse")
        Rectangle(VectorEllipse);
    else if (type == "frect")
        Rectangle(VectorFrameRect);
    else if (type == "poly")
        Polygon(VectorPolygon);
    else if (type == "frame")
        Polygon(VectorFrame);
    else if (type == "line")
        Polygon(VectorLine);
    else if (type == "img")
        Image();
    else if (type == "text")
        Text();
    else if (type == "comic")
        Comic();
    else if (type == "3d" && !Scene())
        return false;
    // The methods for the single kinds return nothing and may leave early; whatever stopped them
    // is found in the attribute reader here.
    return !a.Failed();
}

void CObjectReader::Common()
{
    CDovidVectorProp& p = v.prop;
    const std::string c = a.Text("c");
    p.color = TBpp32::FromWord(c.empty() ? kOpaqueBlack : HexStrToNum(c) | kOpaqueBlack);
    if (a.Present("rot")) {
        // Goes through a local value so that a malformed turn never reaches the object.
        const double rot = a.Real("rot");
        if (a.Failed()) return;
        v.rotation = rot;
    }
    p.aa = a.True("aa") ? 1 : 0;
    p.name = AttributeNstring(&e, "name");
    if (a.Present("visible")) p.visible = a.True("visible") ? 1 : 0;
    // The opacity's own fallback: a malformed value leaves it opaque.
    int32_t alpha = 255;
    // The reset covers whatever a failed parse may have left in the variable.
    if (a.Present("alpha") && !ParseInt(a.Text("alpha"), alpha)) alpha = 255;
    // Keeps the low eight bits rather than clamping: 255 stays 255, and 300 becomes 44.
    p.alpha = uint8_t(alpha & 0xFF);
}

void CObjectReader::Stroke()
{
    const int32_t r = Width("r");
    const double m = a.Real("m");
    std::vector<double> n;
    // The points are parsed only after the width and "m" proved good, so the reason kept is the
    // earlier one. An empty list is accepted and gives a stroke without points.
    if (a.Failed() || !ParsePoints(a, a.Text("p"), 3, n)) return;
    v.SetStroke(Triples(n), r, m, true);
}

void CObjectReader::Rectangle(TVectorType type)
{
    // Read as real numbers and then cut, so a file with fractional coordinates still opens.
    const int32_t x = Truncate(a.Real("x")), y = Truncate(a.Real("y"));
    const int32_t w = Truncate(a.Real("w")), h = Truncate(a.Real("h"));
    const int32_t r = type == VectorFrameRect ? Width("r") : 0;
    if (a.Failed()) return;
    if (type == VectorRect)
        v.SetRect(x, y, w, h);
    else if (type == VectorEllipse)
        v.SetEllipse(x, y, w, h);
    else
        v.SetFrameRect(x, y, w, h, r);
    // Applied after the Set call, so that the element's values win over anything that call puts
    // into the properties. A malformed rate leaves the shape in place but still fails the object
    // through Read.
    if (a.Present("round")) v.prop.round = a.True("round") ? 1 : 0;
    if (a.Present("roundRate")) {
        const double rate = a.Real("roundRate");
        if (!a.Failed()) v.prop.roundRate = rate;
    }
}

void CObjectReader::Polygon(TVectorType type)
{
    // A polygon is filled and has no "r", so it is not asked for one. Frame and line must have a
    // usable width before their points are parsed.
    const int32_t r = type == VectorPolygon ? 0 : Width("r");
    std::vector<double> n;
    if (a.Failed() || !ParsePoints(a, a.Text("p"), 2, n)) return;
    const std::vector<CVector2<double>> points = Pairs(n);
    if (type == VectorFrame) {
        v.SetFrame(points, r);
    } else if (type == VectorLine) {
        v.SetLine(points, false, 0.5, r);
    } else {
        v.SetPolygon(points, false, 1.0);
        if (a.Present("round")) v.prop.round = a.True("round") ? 1 : 0;
        if (a.Present("roundRate")) {
            const double rate = a.Real("roundRate");
            if (a.Failed()) return;
            v.prop.roundRate = rate;
        }
        if (a.Present("oddEven")) v.prop.oddEven = a.True("oddEven") ? 1 : 0;
    }
}

// Gives three outcomes the callers treat differently: no entry (found stays false), an entry that
// loads nothing because it is empty or of another depth, and pixels handed to the object. Damage
// is noted beside these and does not fail the object, so the rest of the layer is still read.
void CObjectReader::Pixels(const std::string& bpp, int32_t w, int32_t h, TVectorType kind, bool& found)
{
    found = false;
    CEntry data(container, entry);
    if (data.damaged) {
        damaged = true;
        if (warnings) warnings->push_back("the vector entry \"" + entry + "\" is damaged");
    }
    if (!data.found) return;
    found = true;
    if (data.data == nullptr || (bpp != "32" && bpp != "8" && bpp != "1")) return;
    std::string error;
    bool decoded = false;
    // The image is sized first because the rows are decoded into it. It is handed to the object
    // even when decoding failed, which keeps the rows read so far. If there is no memory for it,
    // the object gets no image, decoded stays false and the entry counts as damaged.
    auto take = [&](auto& image, auto set) {
        if (!image.Resize(w, h)) {
            error = "no memory for the pixels";
            return;
        }
        decoded = CDovidFileQVI::OpenRowBlock(image, data.data, data.length, &error);
        (v.*set)(image, kind);
    };
    if (bpp == "32") {
        CImageTile32 image;
        // The cast names the overload wanted, since an auto parameter cannot choose between
        // overloads of a member function.
        take(image,
             static_cast<bool (CDovidVector::*)(const CImageTile32&, TVectorType)>(&CDovidVector::SetImg32));
    } else if (bpp == "8") {
        CImageTile8 image;
        take(image,
             static_cast<bool (CDovidVector::*)(const CImageTile8&, TVectorType)>(&CDovidVector::SetImg8));
    } else {
        CImageTile1 image;
        take(image,
             static_cast<bool (CDovidVector::*)(const CImageTile1&, TVectorType)>(&CDovidVector::SetImg1));
    }
    if (!decoded) {
        damaged = true;
        if (warnings) warnings->push_back("the vector entry \"" + entry + "\" is damaged: " + error);
    }
}

void CObjectReader::Image()
{
    const int32_t x = Truncate(a.Real("x")), y = Truncate(a.Real("y"));
    const int32_t w = a.Int("width"), h = a.Int("height");
    const std::string bpp = a.Text("bpp");
    const int32_t dpi = a.Int("dpi");
    // A missing zoom or repetition falls back to the value the fresh object already has, while the
    // other numbers have no such fallback here.
    const double zoomX = a.Real("zoomx", v.prop.zoomX), zoomY = a.Real("zoomy", v.prop.zoomY);
    const int32_t repeatX = a.Int("repeatx", v.prop.repeatX), repeatY = a.Int("repeaty", v.prop.repeatY);
    if (a.Failed() || !SizeOk(w, h)) return;
    // Both 0 and 1024 copies are accepted.
    if (repeatX < 0 || repeatY < 0 || repeatX > kMaxRepeat || repeatY > kMaxRepeat) {
        a.Fail("the repetition counts are out of range");
        return;
    }
    // A resolution of 0 (absent) is taken as the default rather than dividing the displayed size by it.
    CDovidVectorProp shown = v.prop;
    shown.SetDpi(dpi);
    // The ratio of the document's resolution to the image's. In a 600 dpi document a 300 dpi image
    // gets 2, so 100 pixels at zoom 1 with 3 copies come to 600. An object without a core is
    // measured against the default resolution. The copy of the properties keeps the object
    // unchanged until the checks are through.
    const double f = double(v.core ? v.core->Dpi() : CDovidVectorProp::kDefaultDpi) / shown.Dpi();
    // The displayed size, repetitions included, becomes an integer rectangle.
    if (!(std::fabs(w * f * zoomX * repeatX) <= CDovidFileQVIVector::kMaxCoordinate &&
          std::fabs(h * f * zoomY * repeatY) <= CDovidFileQVIVector::kMaxCoordinate)) {
        // The test asks whether both sizes are within the limit and negates the answer, so a
        // product that is NaN ends here too.
        a.Fail("the displayed size of the image is out of range");
        return;
    }
    bool found = false;
    Pixels(bpp, w, h, VectorImage, found);
    // Pixels without a visible one are stored as an empty entry (and a vector document stores none): the
    // object is still an image of its stated size, transparent, so that it stays one through every save.
    if (v.prop.type != VectorImage) {
        // Depths "8" and "1" get an image of their own kind, and any other word gets 32 bits.
        const bool made = bpp == "8"   ? v.InitImg8(w, h, VectorImage)
                          : bpp == "1" ? v.InitImg1(w, h, VectorImage)
                                       : v.InitImg32(w, h, VectorImage);
        // Having no pixels is a failure only when some were asked for; with a width or height of 0
        // the object passes as an empty image.
        if (!made && w > 0 && h > 0) {
            a.Fail("no memory for the pixels of an image object");
            return;
        }
        v.OnImageUpdate();
    }
    // Position, zoom, resolution and repetition come last, after the pixels are in, so the
    // element's values stand over any the image calls set. From here on nothing can fail.
    v.SetOffset(x, y);
    v.prop.zoomX = zoomX;
    v.prop.zoomY = zoomY;
    v.prop.SetDpi(dpi);
    v.prop.repeatX = repeatX;
    v.prop.repeatY = repeatY;
}

void CObjectReader::Text()
{
    // Makes the object a text with no content first, because the next call appends lines to the
    // balloon instead of replacing them.
    v.SetText(nstring());
    // The cast only meets the parameter's type: the function reads the element through a const
    // reference. It uses an attribute reader of its own, so a malformed text number does not fail
    // this object.
    GetQVITextProperty(const_cast<TiXmlElement*>(&e), v.text, nullptr);
    // Replaces the name that Common took from the element.
    v.prop.name = v.text.FirstLine();
    // The position's own fallback: a malformed or out-of-range value leaves it where it was.
    auto position = [this](const char* name, int32_t current) {
        // An absent position counts as 0, and only an unusable one keeps the current value. With
        // the rectangle at 12, no "ofsx" gives 0 and "abc" gives 12.
        const std::string text = a.Text(name);
        double p = 0;
        if (text.empty()) return 0.0;
        if (ParseReal(text, p) && std::fabs(p) <= CDovidFileQVIVector::kMaxCoordinate) return p;
        return double(current);
    };
    const double x = position("ofsx", v.rect.x), y = position("ofsy", v.rect.y);
    const int32_t w = a.Int("width"), h = a.Int("height");
    const std::string bpp = a.Text("bpp");
    if (a.Failed() || !SizeOk(w, h)) return;
    v.SetOffset(Truncate(x), Truncate(y));
    // Stored pixels are preferred, and the text is drawn anew only when there is no container, no
    // stated depth or no entry. The offset is set before, so that drawing starts from it, and
    // again after, so that it holds whatever loading or drawing did to the rectangle.
    if (container && !bpp.empty()) {
        bool found = false;
        Pixels(bpp, w, h, VectorText, found);
        if (!found) v.UpdateText();
        v.SetOffset(Truncate(x), Truncate(y));
    } else {
        v.UpdateText();
    }
}

void CObjectReader::Comic()
{
    v.SetComic(v.prop.name);
    TComicTemplate t;
    // The values go into a separate template first, so a malformed one leaves the properties as
    // SetComic made them. That function has its own attribute reader, so its failure must be
    // passed on by hand.
    if (!CDovidFileQVIVector::GetComicTemplateInfo(&e, t)) {
        a.Fail("a comic template value is not a usable number");
        return;
    }
    CDovidVectorProp& p = v.prop;
    p.innerWidth = t.innerWidth;
    p.innerHeight = t.innerHeight;
    p.outerWidth = t.outerWidth;
    p.outerHeight = t.outerHeight;
    p.cutSize = t.cutSize;
    p.open = t.open ? 1 : 0;
    p.openOffset = t.openOffset;
}

bool CObjectReader::Scene()
{
    // Must come before OpenQVIScene3D, which returns success without reading anything when the
    // object has no scene list.
    v.Set3D(v.prop.name);
    const int32_t x = Truncate(a.Real("x")), y = Truncate(a.Real("y"));
    const int32_t w = Truncate(a.Real("w")), h = Truncate(a.Real("h"));
    if (a.Failed()) return false;
    // Each side has its own limit and the area a further one. The product is formed in 64 bits:
    // 50000 x 50000 is 2,500,000,000, more than a 32-bit integer can hold.
    if (w < 0 || h < 0 || w > CDovid::kMaxResolution || h > CDovid::kMaxResolution ||
        int64_t(w) * h > CDovidFileQVIVector::kMax3DPixels) {
        a.Fail("the 3D view size is out of range");
        return false;
    }
    // The rectangle, culling and shadowing have to be in place before the scene is opened, because
    // OpenQVIScene3D renders as its last step.
    v.rect.Set(x, y, w, h);
    v.scene.culling = a.True("culling");
    v.scene.shadowing = a.True("shadowing");
    std::string reason;
    if (OpenQVIScene3D(v, e, reason)) return true;
    a.Fail(reason);
    return false;
}

} // namespace

bool CDovidFileQVIVector::Save(CDovidLayer* layer, TiXmlElement& parent, bool, CPackerEncode* container,
                               const std::string& prefix)
{
    if (layer == nullptr) return true;
    const CDovidVectorList& list = layer->Vector().List();
    bool ok = true;
    // A pixel entry that fails does not stop the loop: the remaining objects are still written,
    // and the result tells the caller that something is lacking. A missing layer counts as nothing
    // to save and succeeds.
    for (int i = 0; i < list.Count(); ++i) {
        const CDovidVector* v = list.Get(i);
        if (v == nullptr) continue;
        TiXmlElement e("S");
        SaveObject(*v, e, container, prefix + std::to_string(i), ok);
        // The parent takes a copy of the element, so the local one may go at the end of each
        // round.
        parent.InsertEndChild(e);
    }
    return ok;
}

bool CDovidFileQVIVector::Save(int width, int height, CDovidLayer* layer, TiXmlDocument& doc, bool flag)
{
    doc.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = AddChild(doc, "VL");
    SetInt(*root, "w", width);
    SetInt(*root, "h", height);
    return Save(layer, *root, flag, nullptr, std::string());
}

bool CDovidFileQVIVector::Save(int width, int height, CDovidLayer* layer, const nstring& path, bool flag)
{
    TiXmlDocument doc;
    // The result need not be looked at: only a pixel entry can make it false, and without a
    // container none is written.
    Save(width, height, layer, doc, flag);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    CSafeSave save;
    if (!save.Begin(path)) return false;
    CFileSeek file;
    // Written to the temporary, not the target. The file is closed before the failure flag is
    // read, and Commit is told the outcome in either case.
    bool written = file.OpenWrite(save.Temp());
    written = written && file.Write(printer.CStr(), int64_t(printer.Size()));
    file.Close();
    return save.Commit(written && !file.WriteFailed());
}

bool CDovidFileQVIVector::Open(CDovidLayer* layer, TiXmlElement* parent, CPackerDecode* container,
                               const std::string& prefix, CFontList*, TProgressCallback callback,
                               std::vector<std::string>* warnings)
{
    if (layer == nullptr || parent == nullptr) return false;
    CDovidVectorList& list = layer->Vector().List();
    // Used for the progress callback alone; the loop itself follows the elements.
    const int count = TiChildNum(parent, "S");
    bool complete = true;
    int i = 0;
    for (const TiXmlElement* e = parent->FirstChildElement("S"); e; e = e->NextSiblingElement("S"), ++i) {
        CDovidVector* v = list.Add();
        // The position still advances when an object cannot be added, so the entry names of later
        // elements stay in step with their place in the document.
        if (v == nullptr) continue;
        // Has to be set before Read, which takes the document's resolution from the core to work
        // out an image's displayed size.
        v->core = layer->Core();
        // The entry name is rebuilt from the element's position and not taken from its "bin"
        // attribute: with the prefix "v", the third element looks for "v2".
        CObjectReader reader(*v, *e, container, prefix + std::to_string(i), warnings);
        // A malformed object ends the layer. Objects read before it stay in the list, as does the
        // failed one with what it had received, and the layer's thumbnail is not refreshed.
        if (!reader.Read()) {
            if (warnings) warnings->push_back(reader.Reason() + "; the rest of the vector layer is not read");
            return false;
        }
        // Damaged pixels are milder: reading goes on, and the result turns false at the end.
        complete = complete && !reader.Damaged();
        v->ResizeThumb();
        v->UpdateThumb();
        CallbackStep(callback, i, count);
    }
    layer->UpdateThumb();
    return complete;
}

bool CDovidFileQVIVector::Open(CDovidLayer* layer, TiXmlDocument& doc, CFontList* fonts,
                               TProgressCallback callback, std::vector<std::string>* warnings)
{
    TiXmlElement* root = doc.RootElement();
    if (root == nullptr || std::string(root->Value()) != "VL") return false;
    // With no container there are no stored pixels, so texts are drawn anew and images become
    // transparent ones of their stated size.
    return Open(layer, root, nullptr, std::string(), fonts, callback, warnings);
}

bool CDovidFileQVIVector::Open(CDovidLayer* layer, const nstring& path, CFontList* fonts,
                               TProgressCallback callback, std::vector<std::string>* warnings)
{
    TiXmlDocument doc;
    std::string error;
    if (!LoadQVIXmlFile(path, doc, &error)) {
        if (warnings) warnings->push_back(error);
        return false;
    }
    return Open(layer, doc, fonts, callback, warnings);
}

// Without an element the template is left as it is, which counts as success. Otherwise the fields
// are filled as they are read, so after a false result the template is a mixture and should not be
// used.
bool CDovidFileQVIVector::GetComicTemplateInfo(const TiXmlElement* element, TComicTemplate& t)
{
    if (element == nullptr) return true;
    CStrictAttrs a(*element);
    t.innerWidth = a.Real("innerWidth");
    t.innerHeight = a.Real("innerHeight");
    t.outerWidth = a.Real("outerWidth");
    t.outerHeight = a.Real("outerHeight");
    t.cutSize = a.Real("cutSize");
    t.open = a.True("open");
    t.openOffset = a.Real("openOffset");
    return !a.Failed();
}

std::string CDovidFileQVIVector::ToString(double value)
{
    // The integer test runs in double so that values beyond 32 bits (and NaN) never meet an undefined
    // conversion.
    if (value >= double(std::numeric_limits<int32_t>::min()) &&
        value <= double(std::numeric_limits<int32_t>::max()) && value == std::trunc(value))
        return IntToString(int32_t(value));
    // Reached by fractions, by whole numbers beyond 32 bits such as 3000000000, and by NaN, for
    // which the comparisons above are false. Whole numbers in range take the branch above: 5.0
    // gives "5", and negative zero gives "0".
    return DoubleToString(value, 3);
}

namespace {

// Cuts the value to a multiple of 1/steps, changes it in place and returns the same result. With 8
// steps, 1.3 scales to 10.4, is cut to 10 and ends as 1.25.
double Quantise(double& value, double steps)
{
    const double scaled = value * steps;
    value = double(Truncate(scaled)) / steps;
    return value;
}

} // namespace

double CDovidFileQVIVector::PrecLimit1(double& value)
{
    return Quantise(value, 8);
}
double CDovidFileQVIVector::PrecLimit2(double& value)
{
    // Finer than PrecLimit1: 1.3 becomes 166/128, which is 1.296875. The step counts of all three
    // limits are powers of two, so the results are held exactly in a double.
    return Quantise(value, 128);
}
double CDovidFileQVIVector::PrecLimit3(double& value)
{
    return Quantise(value, 1024);
}

void CDovidFileQVIVector::SetTextProperty(TiXmlElement& element, const CTextBalloon& balloon)
{
    SetQVITextProperty(element, balloon);
}
void CDovidFileQVIVector::GetTextProperty(TiXmlElement* element, CTextBalloon& balloon, CFontList* fonts)
{
    GetQVITextProperty(element, balloon, fonts);
}

} // namespace vesk
