// Writing and reading the XML description of a native document. Needs no Qt and no engine objects, so the
// thumbnail readers and the fuzz target build it against the Qt-free base library.
#include "formats/native/qvi_description.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "formats/native/qvi_attrs_internal.h"
#include "formats/native/safe_save.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {

namespace {

using namespace qvi_xml;

// clang-format off
const char* const kSnapTypes[] = {"para", "radial", "circle", "curve", "vanish"};
// A word's position in these tables is the number kept in memory, from 0 for perceptual to 3 for
// absolute. The writer indexes the table and the reader searches it, so reordering the words would
// change the meaning of files already written.
const char* const kIntents[] = {"perceptual", "saturation", "relative", "absolute"};
const char* const kHalftones[] = {"none", "circle", "xline", "yline"};
// clang-format on

int IndexOf(const char* const* words, int count, const std::string& text)
{
    // The match is exact, case included. An unknown or missing word gives -1, and each caller
    // picks its own fallback: ReadSnap falls back to kind 0, a halftone keeps its default, and the
    // rendering intent stays -1.
    for (int i = 0; i < count; ++i)
        if (text == words[i]) return i;
    return -1;
}

// Whether the kind keeps a pixel entry named by "bin" and a colour in "color".
bool HasPixelEntry(TLayerType t)
{
    // ReadQVILayer takes up the bin, binType and color attributes just for these kinds.
    // WriteQVILayer writes bin and binType for all kinds, so on a folder they are present in the
    // file but ignored on reading.
    return t == kLayer64Bpp || t == kLayer32Bpp || t == kLayer16Bpp || t == kLayer8Bpp || t == kLayer1Bpp ||
           t == kLayerText;
}

void WriteSnap(const CSnapData& s, TiXmlElement& e)
{
    e.SetAttribute("name", unicode_to_utf8(s.name).c_str());
    // The clamped kind picks both the word and the geometry below, so the two agree even for a bad
    // value: a kind of 7 is written as "para" with its rad. It also keeps the table index in
    // range.
    const int kind = s.kind >= 0 && s.kind <= 4 ? s.kind : 0;
    e.SetAttribute("type", kSnapTypes[kind]);
    auto point = [&e](const CVector2<double>& p) {
        TiXmlElement* c = AddChild(e, "point");
        SetReal(*c, "x", p.x);
        SetReal(*c, "y", p.y);
    };
    switch (kind) {
    case 0:
        SetReal(e, "rad", s.angle);
        break;
    case 1:
    case 2:
        SetInt(e, "x", s.center.x);
        SetInt(e, "y", s.center.y);
        break;
    case 3:
        SetBool(e, "ellipse", s.curveEllipse);
        SetBool(e, "close", s.curveClosed);
        for (const auto& p : s.curve)
            point(p);
        break;
    // After the clamp this is kind 4, the "vanish" snap.
    default:
        for (const auto& p : s.quad)
            point(p);
        break;
    }
}

// Reads back what WriteSnap wrote, fetching just the geometry that belongs to the kind; the other
// fields keep the values of a new CSnapData.
CSnapData ReadSnap(const TiXmlElement& e, std::vector<std::string>* warnings)
{
    CSnapData s;
    s.name = utf8_to_unicode(Attribute(&e, "name"));
    CAttrs a(e, warnings);
    const int kind = IndexOf(kSnapTypes, 5, a.Text("type"));
    s.kind = kind < 0 ? 0 : kind;
    auto point = [warnings](const TiXmlElement& p) {
        CAttrs pa(p, warnings);
        // Reading x into a local first fixes the order of the two reads. As constructor arguments
        // they could run either way round, and both go through the same reader and warnings list.
        const double x = pa.Real("x", 0);
        return CVector2<double>(x, pa.Real("y", 0));
    };
    // The switch uses the looked-up kind, not s.kind. An unknown type is stored as kind 0 but has
    // kind -1 here, so it falls to the default case and its rad is not read.
    switch (kind) {
    case 0:
        s.angle = a.Real("rad", 0);
        break;
    case 1:
    case 2: {
        const int32_t x = Truncate(a.Real("x", 0));
        s.center = CVector2<int32_t>(x, Truncate(a.Real("y", 0)));
        break;
    }
    case 3:
        s.curveEllipse = a.True("ellipse");
        s.curveClosed = a.Bool("close", false);
        for (const TiXmlElement* p = e.FirstChildElement("point"); p; p = p->NextSiblingElement("point"))
            s.curve.push_back(point(*p));
        break;
    case 4: {
        uint32_t n = 0;
        // The count stops at four, which keeps the index inside quad; further points are ignored.
        // quadState records how many were found, so a snap with two point elements ends with
        // quadState 2 and its other corners at their initial values.
        for (const TiXmlElement* p = e.FirstChildElement("point"); p && n < 4;
             p = p->NextSiblingElement("point"))
            s.quad[n++] = point(*p);
        s.quadState = n;
        break;
    }
    default:
        break;
    }
    return s;
}

} // namespace

// An unknown type gives an empty string rather than null, so the result can be passed on directly
// as an attribute value.
const char* QVILayerTypeName(TLayerType type)
{
    const TLayerKindInfo* info = LayerKindInfo(type);
    return info ? info->name : "";
}

// Inverse of QVILayerTypeName over the kLayerKinds table. On failure type is left as it was.
bool QVILayerTypeFromName(const std::string& name, TLayerType& type)
{
    for (const TLayerKindInfo& k : kLayerKinds)
        if (name == k.name) {
            type = k.type;
            return true;
        }
    return false;
}

// Writes one layer as attributes of e. Several are left out when they hold the value ReadQVILayer
// assumes for a missing one, so a default changed on one side must be changed on the other as
// well.
void WriteQVILayer(const CQVILayerDesc& layer, TiXmlElement& e)
{
    const CDovidLayerProp& p = layer.prop;
    e.SetAttribute("name", unicode_to_utf8(p.Name).c_str());
    SetInt(e, "width", layer.width);
    SetInt(e, "height", layer.height);
    e.SetAttribute("mode", ModeString(p.Mode));
    SetInt(e, "alpha", p.Alpha);
    SetInt(e, "id", p.ID);
    SetInt(e, "parentId", p.ParentID);
    // From here to the frame number, a missing attribute stands for a default: visible, offsets of
    // 0, flags off and frame number 1. A plain layer therefore gets none of them.
    if (!p.Visible) SetBool(e, "visible", false);
    if (p.OfsX != 0) SetInt(e, "ofsx", p.OfsX);
    if (p.OfsY != 0) SetInt(e, "ofsy", p.OfsY);
    if (p.ProtectAlpha) SetBool(e, "protectAlpha", true);
    if (p.Locked) SetBool(e, "locked", true);
    if (p.Clipping) SetBool(e, "clipping", true);
    // The masking type is stored just while masking is on. With masking off it is dropped, and the
    // layer reads back with type 0.
    if (p.Masking) {
        SetBool(e, "masking", true);
        SetInt(e, "maskingType", p.MaskingType);
    }
    if (p.Draft) SetBool(e, "draft", true);
    // Tied to the add mode on both sides. The reader takes a missing value as on, so an off state
    // has to be written out.
    if (p.Mode == kBlendAdd) SetBool(e, "lumi", p.lumi != 0);
    if (p.FrameNum != 1) SetInt(e, "frameNum", p.FrameNum);
    if (p.Type == kLayerFolder) SetBool(e, "folderOpen", p.OpenFolder);
    if (p.Type == kLayerVector) {
        // The reader uses -1 for a layer whose count is absent from the file. That marker is not
        // passed on; it is written as 0.
        SetInt(e, "vectorCount", layer.vectorCount < 0 ? 0 : layer.vectorCount);
        e.SetAttribute("aa", LayerAAWord(p.AA));
    }
    if (p.UIColor.Word() != 0) e.SetAttribute("uiColor", ColorToCode(p.UIColor).c_str());
    SetInt(e, "binType", layer.binType);
    e.SetAttribute("bin", layer.bin.c_str());
    if (HasPixelEntry(p.Type)) e.SetAttribute("color", NumToHexStr(p.Color.Word(), 8).c_str());
    if (p.Type == kLayer8Bpp) {
        // An out-of-range type is written as "none", which also keeps the index inside the table.
        const int ht = p.HalftoneType >= 0 && p.HalftoneType <= 3 ? p.HalftoneType : 0;
        e.SetAttribute("halftoneType", kHalftones[ht]);
        SetInt(e, "halftoneLine", p.HalftoneLine);
        if (p.HalftoneAA) SetBool(e, "halftoneAA", true);
        // The reader maps both "fixed" and "step" to density type 1, so a file that said "step" is
        // saved again as "fixed".
        if (p.HalftoneDensityType == 1) {
            e.SetAttribute("halftoneDensityType", "fixed");
            SetInt(e, "halftoneDensityValue", p.HalftoneDensityValue);
        }
    }
    if (p.Type == kLayerText) {
        SetInt(e, "tofsx", layer.textOfsX);
        SetInt(e, "tofsy", layer.textOfsY);
        SetBool(e, "taa", layer.textAA);
    }
    e.SetAttribute("type", QVILayerTypeName(p.Type));
}

// Returns false for an unknown type or a size that is not positive. The record is built in a local
// and moved to layer at the very end, so a rejected element leaves the caller's layer untouched.
bool ReadQVILayer(const TiXmlElement& e, CQVILayerDesc& layer, std::vector<std::string>* warnings)
{
    CQVILayerDesc out;
    // A borrowed pointer into the XML document. It is valid only as long as that document lives,
    // and whoever keeps the record longer has to clear it, as ParseQVIDescription does.
    out.element = &e;
    CDovidLayerProp& p = out.prop;
    if (!QVILayerTypeFromName(Attribute(&e, "type"), p.Type)) return false;
    // A size that is absent, empty, zero or no number gives no layer.
    if (!ParseInt(Attribute(&e, "width"), out.width) || !ParseInt(Attribute(&e, "height"), out.height) ||
        out.width <= 0 || out.height <= 0)
        return false;

    p.Name = utf8_to_unicode(Attribute(&e, "name"));
    // Created after the type and size checks, so a layer rejected by them adds nothing to the
    // warnings.
    CAttrs a(e, warnings);
    // The mode has to be known before lumi is read further down, since that read depends on it.
    p.Mode = StringMode(a.Text("mode"));
    p.Alpha = uint8_t(a.Int("alpha", 255));
    p.ID = a.Int("id", 0);
    p.ParentID = a.Int("parentId", -1);
    p.Visible = a.Bool("visible", true);
    p.OfsX = a.Int("ofsx", 0);
    p.OfsY = a.Int("ofsy", 0);
    p.ProtectAlpha = a.Bool("protectAlpha", false);
    p.Locked = a.Bool("locked", false);
    p.Clipping = a.Bool("clipping", false);
    p.Masking = a.Bool("masking", false);
    p.MaskingType = a.Int("maskingType", 0);
    p.Draft = a.Bool("draft", false);
    if (p.Mode == kBlendAdd) p.lumi = a.Bool("lumi", true) ? 1 : 0;
    p.FrameNum = a.Int("frameNum", 1);
    if (p.Type == kLayerFolder) p.OpenFolder = a.Bool("folderOpen", true);
    if (p.Type == kLayerVector) out.vectorCount = a.Int("vectorCount", -1);
    // A read can end the reader, after which Ended is true. The tests here and below then leave
    // the antialiasing, pixel entry and halftone fields at their defaults instead of filling them
    // from an ended reader.
    if (!a.Ended()) p.AA = LayerAAFromWord(a.Text("aa"));
    if (a.Present("uiColor")) p.UIColor = CodeToColor(a.Text("uiColor"));
    if (HasPixelEntry(p.Type) && !a.Ended()) {
        // Anything other than exactly "2", a missing attribute included, counts as 1.
        out.binType = a.Text("binType") == "2" ? 2 : 1;
        out.bin = a.Text("bin");
        // Files written before every kind kept its colour leave the default of a new layer.
        if (a.Present("color")) p.Color = TBpp32::FromWord(HexStrToNum(a.Text("color")));
    }
    if (p.Type == kLayer8Bpp && !a.Ended()) {
        const int ht = IndexOf(kHalftones, 4, a.Text("halftoneType"));
        // An unknown or missing word keeps the type a new layer starts with.
        if (ht >= 0) p.HalftoneType = ht;
        p.HalftoneLine = a.IntOr("halftoneLine", 0, 60);
        if (!a.Text("halftoneAA").empty()) p.HalftoneAA = a.True("halftoneAA");
        const std::string density = a.Text("halftoneDensityType");
        if (density == "fixed" || density == "step") {
            p.HalftoneDensityType = 1;
            p.HalftoneDensityValue = a.IntOr("halftoneDensityValue", 0, 10);
        }
    }
    if (p.Type == kLayerText) {
        out.textOfsX = a.Int("tofsx", 0);
        out.textOfsY = a.Int("tofsy", 0);
        out.textAA = a.Bool("taa", true);
    }
    layer = std::move(out);
    return true;
}

// Appends the declaration and the root to xml, so the document should be empty on entry.
// ReadQVIDescription finds the sections by name, so their order does not matter to it, but snaps,
// guides, profiles and layers keep their order within a section.
void WriteQVIDescription(const CQVIDocumentDesc& d, TiXmlDocument& xml)
{
    xml.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = AddChild(xml, "Qvidesk");
    SetInt(*root, "width", d.width);
    SetInt(*root, "height", d.height);
    SetInt(*root, "dpi", d.dpi);
    SetBool(*root, "checkerBG", d.checkerBG);
    if (d.checkerDark) SetBool(*root, "checkerDark", true);
    SetInt(*root, "bgColorR", d.bgR);
    SetInt(*root, "bgColorG", d.bgG);
    SetInt(*root, "bgColorB", d.bgB);
    SetBool(*root, "channel16", d.channel16);

    TiXmlElement* created = AddChild(*root, "CreateTime");
    SetInt(*created, "time", d.createTime);
    // The readable string is derived from the number beside it. The reader takes just the number,
    // so editing the string in a file has no effect.
    created->SetAttribute("timeString", DayClockString(d.createTime).c_str());
    TiXmlElement* updated = AddChild(*root, "UpdateTime");
    SetInt(*updated, "time", d.updateTime);
    updated->SetAttribute("timeString", DayClockString(d.updateTime).c_str());
    SetInt(*updated, "rev", d.rev);

    TiXmlElement* thumb = AddChild(*root, "Thumb");
    SetInt(*thumb, "width", d.thumbWidth);
    SetInt(*thumb, "height", d.thumbHeight);
    thumb->SetAttribute("bin", d.thumbBin.c_str());

    TiXmlElement* snaps = AddChild(*root, "Snaps");
    for (const CSnapData& s : d.snaps)
        WriteSnap(s, *AddChild(*snaps, "Snap"));

    TiXmlElement* guides = AddChild(*root, "Guides");
    for (const CDovidGuideData& g : d.guides) {
        TiXmlElement* e = AddChild(*guides, "Guide");
        SetInt(*e, "dir", g.dir);
        SetReal(*e, "pos", g.pos);
        SetInt(*e, "colorR", g.color.r);
        SetInt(*e, "colorG", g.color.g);
        SetInt(*e, "colorB", g.color.b);
    }

    TiXmlElement* icc = AddChild(*root, "ICCProfiles");
    SetBool(*icc, "enabled", d.iccEnabled);
    SetBool(*icc, "cmykView", d.iccCmykView);
    SetBool(*icc, "blackPoint", d.iccBlackPoint);
    // After reading a file with an unknown or missing intent, iccIntent is -1. The range test
    // turns that into "perceptual" instead of indexing before the table.
    icc->SetAttribute("renderingIntent", kIntents[d.iccIntent >= 0 && d.iccIntent <= 3 ? d.iccIntent : 0]);
    for (const CQVIProfileRef& r : d.profiles) {
        TiXmlElement* e = AddChild(*icc, "ICCProfile");
        e->SetAttribute("type", r.type.c_str());
        e->SetAttribute("bin", r.bin.c_str());
    }

    if (d.hasComicGuide) AddChild(*root, "ComicGuide");

    TiXmlElement* anim = AddChild(*root, "Animation");
    SetBool(*anim, "enabled", d.animEnabled);
    SetBool(*anim, "showNextPrev", d.animShowNextPrev);
    SetBool(*anim, "showNextPrevLoop", d.animShowNextPrevLoop);
    SetBool(*anim, "baseLayer", d.animBaseLayer);
    SetInt(*anim, "fps", d.animFps);

    TiXmlElement* layers = AddChild(*root, "Layers");
    SetInt(*layers, "active", d.layers.empty() ? -1 : d.active);
    for (const CQVILayerDesc& l : d.layers)
        WriteQVILayer(l, *AddChild(*layers, "Layer"));
}

// Fails just for a missing or differently named root; a missing section leaves its flag unset and
// its fields at their defaults. Results are gathered in a local, so desc is unchanged on failure.
// On success its layers and comicGuide point into xml, which must outlive them.
bool ReadQVIDescription(const TiXmlDocument& xml, CQVIDocumentDesc& desc, std::string* error)
{
    const TiXmlElement* root = xml.RootElement();
    if (root == nullptr || std::string(root->Value()) != "Qvidesk") {
        if (error) *error = "the description has no \"Qvidesk\" root";
        return false;
    }
    CQVIDocumentDesc d;
    // Points into the local d. Each reader that holds it is confined to an inner block, so none is
    // left when d is moved out at the end.
    std::vector<std::string>* w = &d.warnings;
    {
        CAttrs a(*root, w);
        d.width = a.Int("width", 0);
        d.height = a.Int("height", 0);
        d.dpi = a.Int("dpi", 0);
        d.checkerBG = a.Bool("checkerBG", true);
        d.checkerDark = a.Bool("checkerDark", false);
        // Records whether a channel was really read. If the attribute is missing, or reading it
        // ended the reader, has is false and v keeps its default. Otherwise v takes the low eight
        // bits of the number.
        auto channel = [&a](const char* name, uint8_t& v, bool& has) {
            has = a.Present(name);
            if (has) {
                const int32_t n = a.Int(name, 0);
                has = !a.Ended();
                if (has) v = uint8_t(n);
            }
        };
        channel("bgColorR", d.bgR, d.hasBgR);
        channel("bgColorG", d.bgG, d.hasBgG);
        channel("bgColorB", d.bgB, d.hasBgB);
        // Kept apart from the value, so that a file without the attribute can be told from one
        // that says false.
        d.hasChannel16 = a.Present("channel16");
        d.channel16 = a.Bool("channel16", false);
    }
    if (const TiXmlElement* e = root->FirstChildElement("CreateTime")) {
        CAttrs a(*e, w);
        d.createTime = a.Int("time", 0);
        d.hasCreateTime = true;
    }
    if (const TiXmlElement* e = root->FirstChildElement("UpdateTime")) {
        CAttrs a(*e, w);
        d.hasUpdateTime = true;
        d.updateTime = a.Int("time", 0);
        d.rev = a.Int("rev", 0);
    }
    if (const TiXmlElement* e = root->FirstChildElement("Thumb")) {
        CAttrs a(*e, w);
        d.hasThumb = true;
        d.thumbWidth = a.Int("width", 0);
        d.thumbHeight = a.Int("height", 0);
        d.thumbBin = a.Text("bin");
    }
    if (const TiXmlElement* e = root->FirstChildElement("Snaps")) {
        // Snaps beyond kQVIMaxSnaps are left unread, without a warning.
        for (const TiXmlElement* s = e->FirstChildElement("Snap"); s && int(d.snaps.size()) < kQVIMaxSnaps;
             s = s->NextSiblingElement("Snap"))
            d.snaps.push_back(ReadSnap(*s, w));
    }
    if (const TiXmlElement* e = root->FirstChildElement("Guides")) {
        for (const TiXmlElement* g = e->FirstChildElement("Guide"); g; g = g->NextSiblingElement("Guide")) {
            CDovidGuideData guide;
            CAttrs a(*g, w);
            guide.dir = a.Int("dir", 0);
            guide.pos = a.Real("pos", 0);
            // The colour a new guide starts with is the fallback, so each missing channel keeps
            // its own initial value.
            guide.color.r = uint8_t(Truncate(a.Real("colorR", guide.color.r)));
            guide.color.g = uint8_t(Truncate(a.Real("colorG", guide.color.g)));
            guide.color.b = uint8_t(Truncate(a.Real("colorB", guide.color.b)));
            d.guides.push_back(guide);
        }
    }
    if (const TiXmlElement* e = root->FirstChildElement("ICCProfiles")) {
        CAttrs a(*e, w);
        d.hasICC = true;
        d.iccEnabled = a.Bool("enabled", false);
        d.iccCmykView = a.Bool("cmykView", false);
        d.iccBlackPoint = a.Bool("blackPoint", true);
        // Stays -1 for an unknown or missing word, so callers must check it before using it as an
        // index.
        d.iccIntent = IndexOf(kIntents, 4, a.Text("renderingIntent"));
        for (const TiXmlElement* p = e->FirstChildElement("ICCProfile"); p;
             p = p->NextSiblingElement("ICCProfile"))
            d.profiles.push_back({Attribute(p, "type"), Attribute(p, "bin")});
    }
    if (const TiXmlElement* e = root->FirstChildElement("ComicGuide")) {
        d.hasComicGuide = true;
        d.comicGuide = e;
    }
    if (const TiXmlElement* e = root->FirstChildElement("Animation")) {
        CAttrs a(*e, w);
        d.hasAnimation = true;
        // Two names for one setting, with "enabled" taking precedence: a file with just onionSkin
        // uses that, and one holding both ignores it. The writer produces "enabled" alone, so the
        // order of these two lines matters.
        d.animEnabled = a.Bool("onionSkin", false);
        if (a.Present("enabled")) d.animEnabled = a.Bool("enabled", false);
        d.animShowNextPrev = a.Bool("showNextPrev", true);
        d.animShowNextPrevLoop = a.Bool("showNextPrevLoop", false);
        d.animBaseLayer = a.Bool("baseLayer", false);
        d.animFps = a.Int("fps", 24);
    }
    if (const TiXmlElement* e = root->FirstChildElement("Layers")) {
        CAttrs a(*e, w);
        d.hasLayers = true;
        d.active = a.IntOr("active", 0, 0);
        for (const TiXmlElement* l = e->FirstChildElement("Layer"); l; l = l->NextSiblingElement("Layer")) {
            CQVILayerDesc layer;
            // A layer that cannot be read does not fail the document. Of three Layer elements
            // where one lacks a width, two are kept and skippedLayers becomes 1.
            if (ReadQVILayer(*l, layer, w))
                d.layers.push_back(std::move(layer));
            else
                ++d.skippedLayers;
        }
    }
    desc = std::move(d);
    return true;
}

std::string QVIDescriptionText(const CQVIDocumentDesc& desc)
{
    TiXmlDocument xml;
    WriteQVIDescription(desc, xml);
    TiXmlPrinter printer;
    xml.Accept(&printer);
    return printer.Str();
}

// Parses text into a local document and reads the records from it. The element and comicGuide
// pointers are null on return, so a caller that needs them has to keep its own document and call
// ReadQVIDescription.
bool ParseQVIDescription(const char* text, size_t length, CQVIDocumentDesc& desc, std::string* error)
{
    TiXmlDocument xml;
    if (!ParseQVIXml(text, length, xml, error)) return false;
    // The records point into the document; keep them only while it lives.
    if (!ReadQVIDescription(xml, desc, error)) return false;
    for (CQVILayerDesc& l : desc.layers)
        l.element = nullptr;
    desc.comicGuide = nullptr;
    return true;
}

// Writes through a temporary file that CSafeSave supplies, either the caller's or a local one. The
// text is built before Begin, so no temporary file is involved until the whole description is
// ready.
bool SaveQVIDescriptionFile(const CQVIDocumentDesc& desc, const nstring& path, std::string* error,
                            CSafeSave* save)
{
    CSafeSave own;
    CSafeSave& s = save ? *save : own;
    const std::string text = QVIDescriptionText(desc);
    if (!s.Begin(path)) {
        if (error) *error = "cannot create a temporary file beside " + nstring_to_utf8(path);
        return false;
    }
    CFileSeek file;
    // Each step runs only if the one before succeeded, but Close runs in either case. WriteFailed
    // is asked after Close, so that an error showing up on closing still counts.
    bool written = file.OpenWrite(s.Temp());
    written = written && file.Write(text.data(), int64_t(text.size()));
    file.Close();
    written = written && !file.WriteFailed();
    // Commit is called after a failed write too, with false, so that the save object learns the
    // outcome. Both kinds of failure then leave through this one branch.
    if (!s.Commit(written)) {
        if (error) *error = "cannot write " + nstring_to_utf8(path);
        return false;
    }
    return true;
}

// File counterpart of ParseQVIDescription, with maxBytes handed to the loader. The document is
// local here as well, so the pointers into it are cleared before returning.
bool OpenQVIDescriptionFile(const nstring& path, CQVIDocumentDesc& desc, std::string* error, int64_t maxBytes)
{
    TiXmlDocument xml;
    if (!LoadQVIXmlFile(path, xml, error, maxBytes)) return false;
    if (!ReadQVIDescription(xml, desc, error)) return false;
    for (CQVILayerDesc& l : desc.layers)
        l.element = nullptr;
    desc.comicGuide = nullptr;
    return true;
}

} // namespace vesk
