/*
 * Converts a gradient to XML attributes and back, with each getter mirroring its setter. SetGrad
 * and GetGrad split the host into property and anchor children and pass these to the Prop and
 * Anchors methods. Enum values travel as words from the tables below, so both directions depend on
 * the same table order.
 */
#include "formats/resource/grad_xml.h"

#include "formats/resource/resource_xml_internal.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {

using namespace resource_xml;

namespace {

// A word's position in its table is the numeric value of the enum it stands for. Reordering a
// table would make saved words load as other values; for the tables read through IndexOf, entry 0
// is also the result for an unknown word.
const char* const kTypeWords[] = {"linear", "radial", "conic"};
const char* const kSpreadWords[] = {"pad", "repeat", "reflect"};
const char* const kInterpWords[] = {"flat", "linear", "smooth50", "smooth", "cubic", "quint"};
const char* const kColorTypeWords[] = {"fore", "bg", "spec"};

template <size_t N> const char* WordOf(const char* const (&words)[N], int value)
{
    // A value outside the table becomes an empty word, which matches no entry and so reads back as
    // the fallback.
    return value >= 0 && value < int(N) ? words[value] : "";
}

// The index of word among words[1..], else 0.
template <size_t N> int IndexOf(const char* const (&words)[N], const char* word)
{
    for (int i = 1; i < int(N); ++i)
        if (std::strcmp(words[i], word) == 0) return i;
    return 0;
}

// Unlike IndexOf this tests entry 0 too, since an unknown word gives InterpLinear here and "flat"
// must be matched by itself.
CGradMapMaker::Interp InterpOf(const char* word)
{
    // The bound is the length of kInterpWords and has to change with it.
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(kInterpWords[i], word) == 0) return CGradMapMaker::Interp(i);
    // Older spellings of two of the curves.
    if (std::strcmp(word, "cosine") == 0) return CGradMapMaker::InterpSmooth;
    if (std::strcmp(word, "power") == 0) return CGradMapMaker::InterpCubic;
    return CGradMapMaker::InterpLinear;
}

} // namespace

void CDovidGradXml::SetProp(const CGradMapMaker::Property& prop, TiXmlElement* element)
{
    SetAttributeNstring(element, "name", prop.name);
    element->SetAttribute("type", WordOf(kTypeWords, prop.type));
    element->SetAttribute("spread", WordOf(kSpreadWords, prop.spread));
    SetInt(element, "hue", prop.hue);
    SetBool(element, "aa", prop.aa);
    SetInt(element, "repeat", prop.repeat);
}

void CDovidGradXml::GetProp(CGradMapMaker::Property& prop, const TiXmlElement* element)
{
    prop.name = AttributeNstring(element, "name");
    prop.type = TGradType(IndexOf(kTypeWords, Raw(element, "type")));
    prop.spread = TGradSpread(IndexOf(kSpreadWords, Raw(element, "spread")));
    prop.hue = StrToIntDef(Raw(element, "hue"), 0);
    prop.aa = FlagDef(element, "aa", true);
    // A missing count means 1, while a missing hue means 0 and a missing aa means on.
    prop.repeat = StrToIntDef(Raw(element, "repeat"), 1);
}

void CDovidGradXml::SetAnchors(const std::vector<CGradMapMaker::Anchor>& anchors, TiXmlElement* element)
{
    for (const CGradMapMaker::Anchor& a : anchors) {
        TiXmlElement* c = AddChild(element, "Control");
        SetReal(c, "pos", a.pos);
        SetReal(c, "alpha", a.alpha);
        c->SetAttribute("interp", WordOf(kInterpWords, a.interp));
        c->SetAttribute("colorType", WordOf(kColorTypeWords, a.colorType));
        // The other colour kinds store no components, so an anchor's unused colour is lost in a
        // save and load.
        if (a.colorType == CGradMapMaker::ColorSpec) {
            SetInt(c, "colorR", a.color.r);
            SetInt(c, "colorG", a.color.g);
            SetInt(c, "colorB", a.color.b);
        }
    }
}

void CDovidGradXml::GetAnchors(std::vector<CGradMapMaker::Anchor>& anchors, const TiXmlElement* element)
{
    anchors.clear();
    for (const TiXmlElement* c = element->FirstChildElement("Control"); c;
         c = c->NextSiblingElement("Control")) {
        CGradMapMaker::Anchor a;
        a.pos = RealDef(c, "pos", 0);
        a.alpha = RealDef(c, "alpha", 0);
        a.interp = InterpOf(Raw(c, "interp"));
        a.colorType = CGradMapMaker::ColorType(IndexOf(kColorTypeWords, Raw(c, "colorType")));
        // A component that fails to convert throws before push_back, so the list then ends with
        // the previous anchor.
        const int r = StrToInt(Raw(c, "colorR"));
        const int g = StrToInt(Raw(c, "colorG"));
        const int b = StrToInt(Raw(c, "colorB"));
        // TBpp32 takes blue, green, red, alpha. The mask keeps the low eight bits, so 300 loads as
        // 44; opacity is held apart in a.alpha.
        a.color = TBpp32(uint8_t(b & 0xff), uint8_t(g & 0xff), uint8_t(r & 0xff), 255);
        anchors.push_back(a);
    }
}

void CDovidGradXml::SetGrad(const CGradMapMaker& grad, TiXmlElement* host)
{
    SetProp(grad.prop, AddChild(host, "Prop"));
    SetProp(grad.propSrc, AddChild(host, "PropSrc"));
    SetAnchors(grad.anchors, AddChild(host, "Controls"));
    SetAnchors(grad.anchorsSrc, AddChild(host, "ControlsSrc"));
    if (!grad.importFileName.empty()) SetAttributeNstring(host, "importFileName", grad.importFileName);
}

void CDovidGradXml::GetGrad(CGradMapMaker& grad, const TiXmlElement* host)
{
    if (const TiXmlElement* e = host->FirstChildElement("Prop")) GetProp(grad.prop, e);
    if (const TiXmlElement* e = host->FirstChildElement("PropSrc")) GetProp(grad.propSrc, e);
    if (const TiXmlElement* e = host->FirstChildElement("Controls")) {
        GetAnchors(grad.anchors, e);
        // Close has to follow GetAnchors, which empties the list and refills it from the file.
        grad.Close(grad.anchors, false);
    }
    if (const TiXmlElement* e = host->FirstChildElement("ControlsSrc")) {
        GetAnchors(grad.anchorsSrc, e);
        grad.Close(grad.anchorsSrc, false);
    }
    grad.importFileName = AttributeNstring(host, "importFileName");
}

} // namespace vesk
