// Writing and reading the comic guide element.
#include "formats/native/qvi_comic_guide.h"

#include <cmath>

#include "engine/base/comic_guide.h"
#include "formats/native/qvi_attrs_internal.h"

namespace vesk {

namespace {

using namespace qvi_xml;

// Strict numbers of one element that never end it: a malformed text keeps the default and is noted.
class CGuideAttrs
{
public:
    // Both pointers are borrowed, so the element and the warnings list must outlive this reader;
    // either may be null.
    CGuideAttrs(const TiXmlElement* element, std::vector<std::string>* warnings)
        : e(element), warnings(warnings)
    {
    }

    // An absent attribute and a null element both come back as empty text, which Int and Real take
    // as the default without a note.
    std::string Text(const char* name) const { return e ? Attribute(e, name) : std::string(); }
    // The whole text must be an integer: "+300" gives 300, while "300.0" or "300dpi" is noted and
    // gives the fallback.
    int32_t Int(const char* name, int32_t fallback)
    {
        const std::string text = Text(name);
        int32_t v = 0;
        if (text.empty()) return fallback;
        if (ParseInt(text, v)) return v;
        Note(name, text);
        return fallback;
    }
    double Real(const char* name, double fallback)
    {
        const std::string text = Text(name);
        double v = 0;
        // Tested before parsing because ParseReal refuses empty text, which would otherwise be
        // noted as malformed and turn the result false.
        if (text.empty()) return fallback;
        // Infinities and NaN would reach the pixel conversions of the guide.
        if (ParseReal(text, v) && std::isfinite(v)) return v;
        Note(name, text);
        return fallback;
    }
    bool Ok() const { return ok; }

private:
    // The flag is cleared before the list is looked at, so a caller that passes no warnings still
    // learns of the failure from Ok.
    void Note(const char* name, const std::string& text)
    {
        ok = false;
        if (warnings)
            warnings->push_back(std::string("\"ComicGuide\": \"") + name + "\" is not a number (\"" +
                                text.substr(0, 32) + "\"); its default is kept");
    }

    const TiXmlElement* e;
    std::vector<std::string>* warnings;
    // Only ever goes from true to false, so one bad number marks the whole read.
    bool ok = true;
};

} // namespace

void SaveQVIComicGuide(const CDovidComicGuide& g, TiXmlElement& e)
{
    SetBool(e, "visible", g.visible);
    SetInt(e, "dpi", g.dpi);
    SetBool(e, "spread", g.spread);
    // The bleed is stored under this name, and OpenQVIComicGuide looks up the same one; changing
    // it on one side alone would make every bleed read as 0.3.
    SetReal(e, "nuritashi", g.bleed);
    SetReal(e, "spineWidth", g.spineWidth);
    SetReal(e, "outerWidth", g.outerWidth);
    SetReal(e, "outerHeight", g.outerHeight);
    SetReal(e, "innerWidth", g.innerWidth);
    SetReal(e, "innerHeight", g.innerHeight);
    e.SetAttribute("outerWidthUnit", CDovidComicGuide::UnitString(g.outerWidthUnit));
    e.SetAttribute("outerHeightUnit", CDovidComicGuide::UnitString(g.outerHeightUnit));
    e.SetAttribute("innerWidthUnit", CDovidComicGuide::UnitString(g.innerWidthUnit));
    e.SetAttribute("innerHeightUnit", CDovidComicGuide::UnitString(g.innerHeightUnit));
}

bool OpenQVIComicGuide(CDovidComicGuide& g, TiXmlElement* element, std::vector<std::string>* warnings)
{
    CGuideAttrs a(element, warnings);
    // Flags and units bypass Note, so odd text in them neither adds a warning nor changes the
    // result.
    g.visible = ToBool(a.Text("visible"));
    g.dpi = a.Int("dpi", 0);
    g.spread = ToBool(a.Text("spread"));
    g.bleed = a.Real("nuritashi", 0.3);
    g.spineWidth = a.Real("spineWidth", 0);
    g.outerWidth = a.Real("outerWidth", 2);
    g.outerHeight = a.Real("outerHeight", 2);
    g.innerWidth = a.Real("innerWidth", 1);
    g.innerHeight = a.Real("innerHeight", 1);
    g.outerWidthUnit = CDovidComicGuide::StringUnit(a.Text("outerWidthUnit"));
    g.outerHeightUnit = CDovidComicGuide::StringUnit(a.Text("outerHeightUnit"));
    g.innerWidthUnit = CDovidComicGuide::StringUnit(a.Text("innerWidthUnit"));
    g.innerHeightUnit = CDovidComicGuide::StringUnit(a.Text("innerHeightUnit"));
    // By now every field above is assigned, even when this is false: a spineWidth of "5mm" leaves
    // 0 there and the later sizes are still read.
    return a.Ok();
}

} // namespace vesk
