// Text properties and "Line" children of a text block.
#include "formats/native/qvi_text.h"

#include <tinyxml.h>

#include "formats/native/qvi_attrs_internal.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/xml_zlib.h"
#include "vesk/text/text_balloon.h"

namespace vesk {

namespace {

using namespace qvi_xml;

// Edge colours are stored without their alpha: six digits RRGGBB.
std::string ColourText(TBpp32 c)
{
    return NumToHexStr(c.Word() & 0xFFFFFFu, 6);
}

TBpp32 ColourFromText(const std::string& text)
{
    // Full alpha is added because the text has none: "102030" becomes 0xFF102030.
    return TBpp32::FromWord(HexStrToNum(text) | 0xFF000000u);
}

const char* AlignText(int32_t align)
{
    // Any value other than 1 and 2 is written as "top".
    return align == 1 ? "center" : align == 2 ? "bottom" : "top";
}

} // namespace

void SetQVITextProperty(TiXmlElement& e, const CTextBalloon& b)
{
    e.SetAttribute("type", "text");
    SetAttributeNstring(&e, "font", b.font);
    e.SetAttribute("unit", b.unit == 1 ? "pixel" : "pt");
    SetReal(e, "cs", b.cs);
    SetReal(e, "lm", b.lm);
    SetReal(e, "cm", b.cm);
    SetBool(e, "column", b.column);
    SetBool(e, "bold", b.bold);
    SetBool(e, "italic", b.italic);
    SetBool(e, "strike", b.strike);
    SetBool(e, "under", b.under);
    e.SetAttribute("align", AlignText(b.align));
    SetReal(e, "rotRad", b.rotRad);
    if (b.edgePixel > 0) {
        SetInt(e, "edgePixel", b.edgePixel);
        e.SetAttribute("edgeColor", ColourText(b.edgeColor).c_str());
    }
    if (b.edgePixel2 > 0) {
        SetInt(e, "edgePixel2", b.edgePixel2);
        e.SetAttribute("edgeColor2", ColourText(b.edgeColor2).c_str());
    }
    for (unsigned i = 0; i < b.LineNum(); ++i)
        SetAttributeNstring(AddChild(e, "Line"), "text", b.Line(int(i)));
}

void GetQVITextProperty(TiXmlElement* element, CTextBalloon& b, CFontList*)
{
    if (element == nullptr) return;
    const TiXmlElement& e = *element;
    b.SetFont(AttributeNstring(&e, "font"), 0);
    b.column = ToBool(Attribute(&e, "column"));
    b.bold = ToBool(Attribute(&e, "bold"));
    b.italic = ToBool(Attribute(&e, "italic"));
    b.strike = ToBool(Attribute(&e, "strike"));
    b.under = ToBool(Attribute(&e, "under"));
    const std::string unit = Attribute(&e, "unit");
    // A word other than these two, or none, leaves the unit as the balloon has it.
    if (unit == "pt") b.unit = 0;
    if (unit == "pixel") b.unit = 1;
    const std::string align = Attribute(&e, "align");
    if (align == "center") b.align = 1;
    // "right" is accepted as another word for "bottom", though AlignText writes only the latter.
    if (align == "bottom" || align == "right") b.align = 2;
    if (const std::string c = Attribute(&e, "edgeColor"); !c.empty()) b.edgeColor = ColourFromText(c);
    if (const std::string c = Attribute(&e, "edgeColor2"); !c.empty()) b.edgeColor2 = ColourFromText(c);

    // The numbers stop at the first malformed one; each keeps the balloon's value from there on.
    CAttrs a(e, nullptr);
    // An absent size becomes 0, unlike the rotation and edge widths below, which fall back to the
    // balloon's value. Once a malformed number has ended the reading, the field is not touched at
    // all, not even to set the 0.
    auto sized = [&a](const char* name, double& field) {
        if (!a.Ended()) field = a.Text(name).empty() ? 0.0 : a.Real(name, field);
    };
    // The order of these reads decides what survives a malformed number. With a bad "lm", the
    // element's "cs" and "cm" are kept, while the margin, the rotation and both edge widths stay
    // as the balloon had them.
    sized("cs", b.cs);
    sized("cm", b.cm);
    sized("lm", b.lm);
    b.rotRad = a.Real("rotRad", b.rotRad);
    b.edgePixel = a.Int("edgePixel", b.edgePixel);
    b.edgePixel2 = a.Int("edgePixel2", b.edgePixel2);

    // This loop does not depend on the numeric reader, so a malformed number costs no text. Lines
    // are added in document order.
    for (const TiXmlElement* line = e.FirstChildElement("Line"); line;
         line = line->NextSiblingElement("Line"))
        b.AddLine(AttributeNstring(line, "text"));
}

} // namespace vesk
