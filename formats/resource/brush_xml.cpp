/*
 * Converts brush records to XML elements and back. SetElement and GetElement handle the whole
 * record: a plain brush keeps its settings in layer 0 and stores them as flat attributes, while a
 * unified brush stores a uUnified child and one uStroke child per layer. Each layer goes through
 * SetUnifiedStroke or GetUnifiedStroke, which pass tips, controls, scatter and texture to the
 * helpers ahead of them. Writers leave out many values that equal a default, so readers rely on
 * fallbacks or on a freshly made record. Readers set a type or mode first, because the checks
 * after it decide which attributes are read.
 */
#include "formats/resource/brush_xml.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "engine/script/brush_program.h"
#include "engine/unified/unified_convert.h"
#include "formats/resource/grad_xml.h"
#include "formats/resource/resource_xml_internal.h"
#include "vesk/core/path.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {

using namespace resource_xml;

namespace {

using TTip = CBrushUnifiedTip;
using TLayer = CBrushUnifiedStroke;

// More tips than this in one layer are ignored: no brush needs them, and each costs a path parse.
constexpr int kMaxTips = 256;

// The position of a word is its operation number. TextureOpToString and StringToTextureOp each
// carry their own limit for this table, so a fourth word means changing both.
const char* const kTextureOpWords[] = {"mul", "sub", "mul2"};

// An integer read as a real and truncated toward zero, kept inside the integer range.
int TruncatedInt(const TiXmlElement* e, const char* name)
{
    // A stored "-12.7" gives -12 and "3e9" gives 2147483647. The clamp has to come before the
    // cast, since converting a double outside the int range is undefined in C++.
    const double v = std::trunc(RealDef(e, name, 0));
    return int(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// A control element under parent, attached only when some source is enabled.
void AddControl(TiXmlElement* parent, const char* name, const CBrushInputControl& control)
{
    // The unique_ptr owns the element until SetBrushInput reports a written source; LinkEndChild
    // then takes ownership, hence the release(). With no source enabled the element is destroyed
    // here and the parent gets no child.
    auto element = std::make_unique<TiXmlElement>(name);
    if (CDovidFileQVB::SetBrushInput(control, element.get())) parent->LinkEndChild(element.release());
}

// Resets the control (with inverted curves when asked) and reads the child of that name when there is one.
void ReadControl(CBrushInputControl& control, const TiXmlElement* parent, const char* name,
                 bool inverted = false)
{
    // GetBrushInput switches sources on but never off, so without this reset a source enabled
    // earlier would survive a file that does not mention it. The choice of reset also matters
    // later: a source stored without points keeps the curve set here.
    if (inverted)
        control.ClearInvert();
    else
        control.Clear();
    if (const TiXmlElement* c = parent->FirstChildElement(name)) CDovidFileQVB::GetBrushInput(control, c);
}

// The prefix lets one routine serve two layouts: "uColorJitter" gives flat names such as
// uColorJitterHue on a tip, and "u" gives uHue on an element of its own. Zeros are left out, so
// they come back as zero only when the reader's target already holds zero.
void SetColorValues(TiXmlElement* e, const char* prefix, int space, int hue, int sat, int light)
{
    const std::string p = prefix;
    if (space != 0) e->SetAttribute((p + "CS").c_str(), CDovidFileQVB::ColorSpaceToString(space).c_str());
    if (hue != 0) SetInt(e, (p + "Hue").c_str(), hue);
    if (sat != 0) SetInt(e, (p + "Sat").c_str(), sat);
    if (light != 0) SetInt(e, (p + "Light").c_str(), light);
}

// A value whose attribute is absent stays as the caller had it. GetUnifiedStroke depends on this
// when it reads the flat attributes first and the child element second into the same variables.
void ReadColorValues(const TiXmlElement* e, const char* prefix, int& space, int& hue, int& sat, int& light)
{
    const std::string p = prefix;
    if (Has(e, (p + "CS").c_str())) space = CDovidFileQVB::StringToColorSpace(Raw(e, (p + "CS").c_str()));
    ReadInt(e, (p + "Hue").c_str(), hue);
    ReadInt(e, (p + "Sat").c_str(), sat);
    ReadInt(e, (p + "Light").c_str(), light);
}

// Writes the tips in list order, which is also their identity: GetTips puts the first uTip into
// tip 0, the second into tip 1 and so on. Type-specific attributes are written only for the type
// that uses them, under the same conditions GetTip checks.
void SetTips(const TLayer& layer, TiXmlElement* tips)
{
    tips->SetAttribute("uIndex", layer.TipIndexString().c_str());
    tips->SetAttribute("uOrder", layer.TipOrderString().c_str());
    if (layer.tipDrawCount > 0) SetInt(tips, "uDrawCount", layer.tipDrawCount);
    for (const TTip& t : layer.tips) {
        TiXmlElement* e = AddChild(tips, "uTip");
        e->SetAttribute("uType", t.TypeString().c_str());
        if (t.TypeBmp()) {
            SetText(e, "uFile", t.file);
            if (t.layerIndex != 0) SetInt(e, "uLayerIndex", t.layerIndex);
        }
        if (t.TypePath()) {
            e->SetAttribute("uPath", t.path.svg.c_str());
            const char* rule = CStrokePath::RuleTable().Word(t.path.rule);
            if (*rule) e->SetAttribute("uPathRule", rule);
        }
        // Rotation is stored for every tip type except the circle. GetTip makes the same test, so
        // the two conditions have to change together.
        if (!t.TypeCircle()) {
            e->SetAttribute("uRotType", t.RotTypeString().c_str());
            if (t.rotDeg != 0) SetReal(e, "uRotDeg", t.rotDeg);
            if (t.rotRandomPer != 0) SetReal(e, "uRotRandomPer", t.rotRandomPer);
            if (t.rotStrokeRandomPer != 0) SetReal(e, "uRotStrokeRandomPer", t.rotStrokeRandomPer);
        }
        // These three are left out at 100, and GetTip then leaves the tip's own value alone, so a
        // tip has to start at 100 for them to survive a round trip. The same holds for the opacity
        // below.
        if (t.mul != 100) SetInt(e, "uMul", t.mul);
        if (t.transformX != 100) SetInt(e, "uTransformX", t.transformX);
        if (t.transformY != 100) SetInt(e, "uTransformY", t.transformY);
        SetInt(e, "uWeight", t.weight);
        SetBool(e, "uStrokeColor", t.drawColorStroke);
        e->SetAttribute("uColor", t.DrawColorString().c_str());
        if (t.DrawColorSpec()) e->SetAttribute("uColorSpec", ColorToCode(t.colorSpec).c_str());
        if (t.opacity != 100) SetInt(e, "uOpacity", t.opacity);
        const CBrushColorJitter& j = t.colorJitter;
        SetColorValues(e, "uColorJitter", j.space, j.hue, j.sat, j.light);
        if (j.alpha != 0) SetInt(e, "uColorJitterAlpha", j.alpha);
        // The hardness is stored only while the soft edge is on. A tip with the edge off and a
        // hardness of 0.3 comes back with the edge off and a hardness of 1.
        if (t.softEdge) {
            SetBool(e, "uSoftEdge", true);
            SetReal(e, "uSoftEdgeHardness", t.softEdgeHardness);
        }
    }
}

// Fills one tip from its uTip element. The type must be set first, since it decides whether the
// file, path and rotation attributes are looked at. Some values fall back to a fixed number and
// others keep what the tip holds, so the result is fully determined only for a new tip.
void GetTip(TTip& t, const TiXmlElement* e)
{
    t.SetType(Raw(e, "uType"));
    if (t.TypeBmp()) {
        t.file = Text(e, "uFile");
        ReadInt(e, "uLayerIndex", t.layerIndex);
    }
    if (t.TypePath()) {
        t.path.Set(Raw(e, "uPath"));
        CStrokePath::RuleTable().Set(Raw(e, "uPathRule"), t.path.rule);
    }
    if (!t.TypeCircle()) {
        // The rotation type starts from none, then takes the uRotAlong switch, and only then the
        // uRotType word. The order lets the word be applied over the switch when an element has
        // both.
        t.rotType = TTip::kRotNone;
        if (Flag(e, "uRotAlong")) t.rotType = TTip::kRotAlong;
        t.SetRotType(Raw(e, "uRotType"));
        t.rotDeg = RealDef(e, "uRotDeg", 0);
        t.rotRandomPer = RealDef(e, "uRotRandomPer", 0);
        t.rotStrokeRandomPer = RealDef(e, "uRotStrokeRandomPer", 0);
    }
    ReadInt(e, "uMul", t.mul);
    ReadInt(e, "uTransformX", t.transformX);
    ReadInt(e, "uTransformY", t.transformY);
    ReadInt(e, "uWeight", t.weight);
    if (Has(e, "uStrokeColor")) t.drawColorStroke = FlagDef(e, "uStrokeColor", false);
    t.SetDrawColor(Raw(e, "uColor"));
    // The colour code is read only when uColor says "spec"; for any other source the tip keeps the
    // specific colour it had.
    if (Is(e, "uColor", "spec")) t.colorSpec = CodeToColor(Raw(e, "uColorSpec"));
    ReadInt(e, "uOpacity", t.opacity);
    CBrushColorJitter& j = t.colorJitter;
    if (Has(e, "uColorJitterCS")) j.space = CDovidFileQVB::StringToColorSpace(Raw(e, "uColorJitterCS"));
    ReadInt(e, "uColorJitterHue", j.hue);
    ReadInt(e, "uColorJitterLight", j.light);
    ReadInt(e, "uColorJitterSat", j.sat);
    ReadInt(e, "uColorJitterAlpha", j.alpha);
    t.softEdge = FlagDef(e, "uSoftEdge", false);
    t.softEdgeHardness = RealDef(e, "uSoftEdgeHardness", 1);
}

void GetTips(TLayer& layer, const TiXmlElement* tips)
{
    // The layer's own uTipIndex and uTipOrder attributes have already been applied by
    // GetUnifiedStroke. The presence checks keep those values when the uTips element does not
    // carry its own.
    if (Has(tips, "uIndex")) layer.SetTipIndex(Raw(tips, "uIndex"));
    if (Has(tips, "uOrder")) layer.SetTipOrder(Raw(tips, "uOrder"));
    ReadInt(tips, "uDrawCount", layer.tipDrawCount);
    int i = 0;
    // The limit is tested before TipAlloc, so children from the 257th on are neither allocated nor
    // parsed.
    for (const TiXmlElement* e = tips->FirstChildElement("uTip"); e && i < kMaxTips;
         e = e->NextSiblingElement("uTip"), ++i)
        GetTip(*layer.TipAlloc(i), e);
}

// The scatter values, from the flat attributes of a layer (prefix "uScatter") or from its element.
void ReadScatter(TLayer& s, const TiXmlElement* e, const std::string& p)
{
    // The flag must be stored before DrawNormalScatter() is asked, and GetUnifiedStroke has set
    // the draw mode by then. When the answer is no, the amounts stay untouched; when it is yes,
    // each missing amount takes its fallback instead of an earlier value.
    s.scatter = FlagDef(e, (p + "Enabled").c_str(), false);
    if (!s.DrawNormalScatter()) return;
    s.scatterTimes = RealDef(e, (p + "Times").c_str(), 10);
    s.scatterSizePer = RealDef(e, (p + "SizePer").c_str(), 50);
    s.scatterRandomPer = RealDef(e, (p + "RandomPer").c_str(), 50);
    s.scatterSpread = RealDef(e, (p + "Spread").c_str(), 1);
    s.scatterPoint = Flag(e, (p + "Point").c_str());
    s.scatterPointDensityPer = RealDef(e, (p + "PointDensityPer").c_str(), 150);
}

// The texture, from the flat attributes of a layer (prefix "uTexture", effect control a child of the
// layer) or from its element (prefix "u", its own child, with the invert-while-erasing flag).
void ReadTexture(TLayer& s, const TiXmlElement* e, const std::string& p, const char* control, bool element)
{
    // The switch and the name are both replaced on each call. When GetUnifiedStroke reads the flat
    // attributes and then a uTexture element, the element therefore decides alone: one with
    // neither a switch nor a name turns off a texture named by the flat attributes.
    s.textureEnabled = FlagDef(e, (p + "Enabled").c_str(), false);
    s.textureFile = Text(e, (p + "File").c_str());
    if (!s.textureEnabled && s.textureFile.empty()) return;
    // A texture named is a texture on: older files stored the name alone.
    s.textureEnabled = true;
    s.textureTarget = IntDef(e, (p + "Target").c_str(), 0);
    s.textureOp = IntDef(e, (p + "Op").c_str(), 1);
    s.textureEffect = RealDef(e, (p + "Effect").c_str(), 0.5);
    // This control is reset with inverted curves, so an enabled source without uPoints keeps the
    // inverted curve here, unlike the layer's other controls.
    ReadControl(s.textureEffectControl, e, control, true);
    s.textureSizeMul = RealDef(e, (p + "SizeMul").c_str(), 1);
    s.textureBrightness = TruncatedInt(e, (p + "Brightness").c_str());
    s.textureContrast = TruncatedInt(e, (p + "Contrast").c_str());
    s.textureInvert = FlagDef(e, (p + "Invert").c_str(), false);
    if (element) s.textureInvertErasing = FlagDef(e, "uInvertErasing", false);
    s.textureRandomOfs = FlagDef(e, (p + "RandomOfs").c_str(), false);
}

} // namespace

std::string CDovidFileQVB::ColorSpaceToString(int space)
{
    return space == CBrushColorOfs::SpaceHLS ? "HSL" : "HCL";
}

int CDovidFileQVB::StringToColorSpace(const std::string& text)
{
    return text == "HSL" ? CBrushColorOfs::SpaceHLS : CBrushColorOfs::SpaceHCL;
}

std::string CDovidFileQVB::TypeToString(int type)
{
    return CBrushInfo::TypeTable().Word(type);
}

int CDovidFileQVB::StringToType(const std::string& text)
{
    int32_t kind = kBrushPen;
    return CBrushInfo::TypeTable().Find(text, &kind) ? kind : kBrushPen;
}

std::string CDovidFileQVB::TextureOpToString(int op)
{
    // The range check guards the array access. An operation outside 0 to 2, such as 3, gives an
    // empty word, which StringToTextureOp then reads as 1.
    return op >= 0 && op <= 2 ? kTextureOpWords[op] : "";
}

int CDovidFileQVB::StringToTextureOp(const std::string& text)
{
    for (int i = 0; i < 3; ++i)
        if (text == kTextureOpWords[i]) return i;
    return 1;
}

bool CDovidFileQVB::SetBrushInput(const CBrushInputControl& control, TiXmlElement* element)
{
    bool any = false;
    // A disabled source leaves no trace in the file, so a curve that was shaped and then switched
    // off is not kept.
    for (int k = 0; k < CBrushInputControl::SourceNum; ++k) {
        if (!control.enabled[k]) continue;
        TiXmlElement* in = AddChild(element, "uInput");
        in->SetAttribute("uType", CBrushInputControl::String(k).c_str());
        const CInputOutputCurve& curve = control.curves[k];
        // A linear curve writes no uPoints. Any other curve becomes one flat list, x before y: two
        // points give four numbers separated by single spaces.
        if (!curve.linear) {
            std::string points;
            for (const CVector2<double>& p : curve.points) {
                if (!points.empty()) points += ' ';
                points += DoubleToString(p.x);
                points += ' ';
                points += DoubleToString(p.y);
            }
            in->SetAttribute("uPoints", points.c_str());
        }
        any = true;
    }
    return any;
}

void CDovidFileQVB::GetBrushInput(CBrushInputControl& control, const TiXmlElement* element)
{
    for (const TiXmlElement* in = element->FirstChildElement("uInput"); in;
         in = in->NextSiblingElement("uInput")) {
        // A source word that maps outside the arrays is skipped, which protects the indexing below
        // and lets the remaining inputs still be read. When a source appears twice, the points of
        // the later element replace the earlier ones.
        const int k = CBrushInputControl::Source(Raw(in, "uType"));
        if (k < 0 || k >= CBrushInputControl::SourceNum) continue;
        control.enabled[k] = true;
        // Without points the source is still enabled and uses the curve the control already holds,
        // normally the one ReadControl has just reset.
        const char* text = Raw(in, "uPoints");
        if (!*text) continue;
        const std::vector<std::string> pieces = Split(text, " ");
        std::vector<CVector2<double>> points;
        points.reserve(pieces.size() / 2);
        // The pieces are taken in pairs, and the i + 1 test drops a number without a partner: "0 0
        // 1" gives the single point (0, 0). An empty piece counts as 0 instead of being passed to
        // ToReal.
        for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
            const double x = pieces[i].empty() ? 0 : ToReal(pieces[i]);
            const double y = pieces[i + 1].empty() ? 0 : ToReal(pieces[i + 1]);
            points.push_back(CVector2<double>(x, y));
        }
        // The curve is replaced only after every number has converted, so a bad number throws with
        // this curve unchanged, although its source is already enabled.
        control.curves[k].Clear(points);
    }
}

// Writes one layer. The mode questions (DrawColorGrad, MixColorWC, DrawNormalScatter) choose which
// groups appear, so settings of a mode the layer is not using are not stored. A value left out at
// its default must match the fallback in GetUnifiedStroke, as with 1 for uSizeMul and uOpacity.
void CDovidFileQVB::SetUnifiedStroke(const CBrushUnifiedStroke& s, TiXmlElement* e)
{
    SetBool(e, "uEnabled", s.enabled);
    e->SetAttribute("uMerge", s.MergeString().c_str());
    // A normal blend is left out, and GetUnifiedStroke then does not touch the blend, so reading
    // into a layer that already has another mode would keep that mode.
    if (s.blend != kBlendNormal) e->SetAttribute("uBlend", ModeString(s.blend));
    e->SetAttribute("uDraw", s.DrawString().c_str());
    SetReal(e, "uInterval", s.interval);
    if (s.sizeMul != 1) SetReal(e, "uSizeMul", s.sizeMul);
    if (s.opacity != 1) SetReal(e, "uOpacity", s.opacity);
    SetBool(e, "uOpacityByInterval", s.opacityByInterval);
    if (s.aa != TLayer::kAADefault) e->SetAttribute("uAA", s.AAString().c_str());
    if (s.aaSoftness > 0) SetInt(e, "uAASoftness", s.aaSoftness);
    if (s.prioritizeAA) SetBool(e, "uPrioritizeAA", true);
    // The transparent source is written too: without it a transparent layer came back painting the
    // foreground colour.
    if (!s.DrawColorFore()) e->SetAttribute("uStrokeColor", s.DrawColorString().c_str());
    if (s.DrawColorSpec()) e->SetAttribute("uStrokeColorSpec", ColorToCode(s.specColor).c_str());
    if (!s.MixColorNone()) e->SetAttribute("uStrokeMix", s.MixColorString().c_str());
    if (s.MixColorWC()) {
        // The amounts must stay out of the file while the switch is off, because GetUnifiedStroke
        // turns the switch on as soon as it finds either attribute.
        if (s.wcAroundEnabled) {
            SetInt(e, "uWcAround", s.wcAround);
            SetInt(e, "uWcBrush", s.wcBrush);
        }
        SetInt(e, "uWcMix", s.wcMix);
        SetInt(e, "uWcWater", s.wcWater);
        SetInt(e, "uWcExt", s.wcExt);
    }
    if (s.ofsXPer != 0) SetReal(e, "uOfsXPer", s.ofsXPer);
    if (s.ofsYPer != 0) SetReal(e, "uOfsYPer", s.ofsYPer);

    AddControl(e, "uSizeControl", s.sizeControl);
    AddControl(e, "uOpacityControl", s.opacityControl);
    if (s.DrawColorGrad()) {
        CDovidGradXml::SetGrad(s.grad, AddChild(e, "uGrad"));
        AddControl(e, "uGradControl", s.gradControl);
    }
    if (s.MixColorWC()) {
        AddControl(e, "uWcMixControl", s.wcMixControl);
        AddControl(e, "uWcWaterControl", s.wcWaterControl);
        AddControl(e, "uWcExtControl", s.wcExtControl);
    }
    if (s.DrawNormalScatter()) {
        TiXmlElement* c = AddChild(e, "uScatter");
        SetBool(c, "uEnabled", true);
        SetReal(c, "uTimes", s.scatterTimes);
        SetReal(c, "uSizePer", s.scatterSizePer);
        SetReal(c, "uRandomPer", s.scatterRandomPer);
        SetReal(c, "uSpread", s.scatterSpread);
        SetBool(c, "uPoint", s.scatterPoint);
        SetReal(c, "uPointDensityPer", s.scatterPointDensityPer);
    }
    if (!s.colorOfs.IsDefault()) {
        const CBrushColorOfs& o = s.colorOfs;
        SetColorValues(AddChild(e, "uColorOfs"), "u", o.space, o.hue, o.sat, o.light);
    }
    if (!s.colorJitter.IsDefault()) {
        const CBrushColorJitter& j = s.colorJitter;
        TiXmlElement* c = AddChild(e, "uColorJitter");
        SetColorValues(c, "u", j.space, j.hue, j.sat, j.light);
        if (j.alpha != 0) SetInt(c, "uAlpha", j.alpha);
    }
    AddControl(e, "uOfsControl", s.ofsControl);
    // A texture that is switched off must write nothing, not even its name: ReadTexture turns on
    // any texture that has one.
    if (s.textureEnabled) {
        TiXmlElement* c = AddChild(e, "uTexture");
        SetBool(c, "uEnabled", true);
        SetInt(c, "uTarget", s.textureTarget);
        SetText(c, "uFile", s.textureFile);
        SetInt(c, "uOp", s.textureOp);
        SetReal(c, "uEffect", s.textureEffect);
        if (s.textureSizeMul != 1) SetReal(c, "uSizeMul", s.textureSizeMul);
        if (s.textureBrightness != 0) SetInt(c, "uBrightness", s.textureBrightness);
        if (s.textureContrast != 0) SetInt(c, "uContrast", s.textureContrast);
        if (s.textureInvert) SetBool(c, "uInvert", true);
        if (s.textureInvertErasing) SetBool(c, "uInvertErasing", true);
        if (s.textureRandomOfs) SetBool(c, "uRandomOfs", true);
        AddControl(c, "uEffectControl", s.textureEffectControl);
    }
    AddControl(e, "uTipIndexControl", s.tipIndexControl);
    SetTips(s, AddChild(e, "uTips"));
}

// Reads one layer in an order that matters. The draw, colour and mix modes are set before the
// groups that ask for them, and the flat attributes are read before the child elements, so the
// children win where both exist. A bad number throws midway and leaves the layer partly filled.
void CDovidFileQVB::GetUnifiedStroke(CBrushUnifiedStroke& s, const TiXmlElement* e)
{
    s.enabled = Flag(e, "uEnabled");
    s.SetMerge(Raw(e, "uMerge"));
    if (Has(e, "uBlend")) s.blend = StringMode(Raw(e, "uBlend"));
    s.SetDraw(Raw(e, "uDraw"));
    s.SetInterval(RealDef(e, "uInterval", 0.1));
    s.sizeMul = RealDef(e, "uSizeMul", 1);
    ReadControl(s.sizeControl, e, "uSizeControl");
    s.opacity = RealDef(e, "uOpacity", 1);
    s.opacityByInterval = Flag(e, "uOpacityByInterval");
    ReadControl(s.opacityControl, e, "uOpacityControl");

    if (Is(e, "uAA", "global"))
        s.aa = TLayer::kAADefault;
    else
        s.SetAA(Raw(e, "uAA"));
    s.aaSoftness = IntDef(e, "uAASoftness", 0);
    s.prioritizeAA = Flag(e, "uPrioritizeAA");

    s.SetDrawColor(Raw(e, "uStrokeColor"));
    if (Is(e, "uStrokeColor", "spec")) s.specColor = CodeToColor(Raw(e, "uStrokeColorSpec"));
    if (Is(e, "uStrokeColor", "grad")) {
        if (const TiXmlElement* g = e->FirstChildElement("uGrad")) CDovidGradXml::GetGrad(s.grad, g);
        ReadControl(s.gradControl, e, "uGradControl");
    }

    s.SetMixColor(Raw(e, "uStrokeMix"));
    // This asks for the mode set on the line before. In any other mix mode the amounts and their
    // controls keep what the layer had.
    if (s.MixColorWC()) {
        // The two surround amounts are written only while their switch is on, so their presence is the
        // switch; without it the dabs would ignore the amounts just read.
        s.wcAroundEnabled = Has(e, "uWcAround") || Has(e, "uWcBrush");
        // Either attribute alone turns the switch on and the other takes its fallback: a layer
        // with only uWcAround="50" gets 50 and 30.
        s.wcAround = IntDef(e, "uWcAround", 70);
        s.wcBrush = IntDef(e, "uWcBrush", 30);
        s.wcMix = IntDef(e, "uWcMix", 70);
        s.wcWater = IntDef(e, "uWcWater", 70);
        s.wcExt = IntDef(e, "uWcExt", 0);
        ReadControl(s.wcMixControl, e, "uWcMixControl");
        ReadControl(s.wcWaterControl, e, "uWcWaterControl");
        ReadControl(s.wcExtControl, e, "uWcExtControl");
    }

    ReadScatter(s, e, "uScatter");
    if (const TiXmlElement* c = e->FirstChildElement("uScatter")) ReadScatter(s, c, "u");

    CBrushColorOfs& o = s.colorOfs;
    // Unlike scatter and texture, the two sources merge value by value. With uColorOfsHue="20" on
    // the layer and a uColorOfs child that has only uSat="5", the result is hue 20 and saturation
    // 5.
    ReadColorValues(e, "uColorOfs", o.space, o.hue, o.sat, o.light);
    if (const TiXmlElement* c = e->FirstChildElement("uColorOfs"))
        ReadColorValues(c, "u", o.space, o.hue, o.sat, o.light);
    CBrushColorJitter& j = s.colorJitter;
    ReadColorValues(e, "uColorJitter", j.space, j.hue, j.sat, j.light);
    ReadInt(e, "uColorJitterAlpha", j.alpha);
    if (const TiXmlElement* c = e->FirstChildElement("uColorJitter")) {
        ReadColorValues(c, "u", j.space, j.hue, j.sat, j.light);
        ReadInt(c, "uAlpha", j.alpha);
    }

    s.ofsXPer = RealDef(e, "uOfsXPer", 0);
    s.ofsYPer = RealDef(e, "uOfsYPer", 0);
    ReadControl(s.ofsControl, e, "uOfsControl");

    ReadTexture(s, e, "uTexture", "uTextureEffectControl", false);
    if (const TiXmlElement* c = e->FirstChildElement("uTexture"))
        ReadTexture(s, c, "u", "uEffectControl", true);

    // These flat attributes must be read before the uTips element, whose own index, order and draw
    // count replace them when present.
    s.SetTipIndex(Raw(e, "uTipIndex"));
    s.SetTipOrder(Raw(e, "uTipOrder"));
    ReadInt(e, "uTipDrawCount", s.tipDrawCount);
    ReadControl(s.tipIndexControl, e, "uTipIndexControl");
    if (const TiXmlElement* c = e->FirstChildElement("uTips")) GetTips(s, c);
}

void CDovidFileQVB::SetElement(TiXmlElement* e, const CBrushInfo& b, bool withGroup, bool withName)
{
    e->SetAttribute("type", TypeToString(b.type).c_str());
    if (withName) SetText(e, "name", b.name);
    if (b.blend != kBlendNormal) e->SetAttribute("blend", ModeString(b.blend));
    if (withGroup && b.group != -1) SetInt(e, "group", b.group);
    SetReal(e, "R", b.size);
    // The current size is written only when it differs from the base size; GetElement starts
    // curSize from R for that reason.
    if (b.curSize != b.size) SetReal(e, "curR", b.curSize);
    if (b.minSize != 0) SetReal(e, "minR", b.minSize);
    SetReal(e, "alpha", b.alpha);
    if (b.control != 1) SetReal(e, "control", b.control);
    if (b.correction != -1) SetInt(e, "correction", b.correction);

    // Layer 0 holds the settings of a plain brush too, so both branches work on the same structure
    // and differ only in how it is stored.
    const TLayer& first = b.unified.strokes[0];
    if (!b.IsUnified()) {
        SetBool(e, "pressWidth", first.sizeControl.enabled[CBrushInputControl::SourcePressure]);
        SetBool(e, "pressTrans", first.opacityControl.enabled[CBrushInputControl::SourcePressure]);
        if (b.IsProgram()) SetText(e, "file", b.property.script);
        // The file attribute names a script or a tip image depending on the type, which is why
        // GetElement sets the type before reading it. A bitmap brush without tips writes an empty
        // name.
        if (b.UseBitmapFile()) SetText(e, "file", first.tips.empty() ? std::wstring() : first.tips[0].file);
        if (b.UseTextureFile() && !first.textureFile.empty()) {
            SetText(e, "texFile", first.textureFile);
            e->SetAttribute("texOp", TextureOpToString(first.textureOp).c_str());
            SetReal(e, "texEffect", first.textureEffect);
            if (first.textureRandomOfs) SetBool(e, "texRandom", true);
        }
        if (b.SoftEdgeEnabled()) SetBool(e, "softEdge", !first.tips.empty() && first.tips[0].softEdge);
        if (first.DrawColorBG()) e->SetAttribute("drawColor", "bg");
        if (first.DrawColorTrans()) e->SetAttribute("drawColor", "trans");
        if (first.DrawColorSpec()) {
            e->SetAttribute("drawColor", "spec");
            SetInt(e, "drawColorFixedR", first.specColor.r);
            SetInt(e, "drawColorFixedG", first.specColor.g);
            SetInt(e, "drawColorFixedB", first.specColor.b);
        }
        if (first.aa == TLayer::kAAOn || first.aa == TLayer::kAAOff)
            e->SetAttribute("aa", first.AAString().c_str());
        // The count is limited to the slot array, so a count beyond it cannot read past the end,
        // and a negative one writes no options.
        const int slots = std::clamp(b.property.count, 0, int(CBrushProperty::SlotNum));
        for (int i = 0; i < slots; ++i)
            SetInt(e, ("option" + std::to_string(i)).c_str(), b.property.slots[i].value);
    }

    const CStrokePP& pp = b.strokePP;
    if (pp.enabled) {
        SetBool(e, "iriNuki", true);
        SetBool(e, "pp", true);
        SetReal(e, "ppStylusMul", pp.stylusMul);
        SetReal(e, "ppFingerMul", pp.fingerMul);
        SetReal(e, "ppFadeInLen", pp.fadeInLen);
        SetReal(e, "ppFadeOutLen", pp.fadeOutLen);
        e->SetAttribute("ppFadeFunc", CStrokePP::FadeFunction2Str(pp.fadeFunc).c_str());
        SetReal(e, "ppInkPoolInLen", pp.inkPoolInLen);
        SetReal(e, "ppInkPoolOutLen", pp.inkPoolOutLen);
        SetReal(e, "ppInkPoolInAdd", pp.inkPoolInAdd);
        SetReal(e, "ppInkPoolOutAdd", pp.inkPoolOutAdd);
        e->SetAttribute("ppInkFunc", CStrokePP::InkFunction2Str(pp.inkFunc).c_str());
    }

    if (b.IsUnified()) {
        const CBrushUnified& u = b.unified;
        // uUnified carries the settings of the whole brush. The uStroke layers are its siblings
        // under the record element, not its children, and GetElement looks for them there.
        TiXmlElement* c = AddChild(e, "uUnified");
        const char* dest = u.DestMono() ? "mono" : u.DestColor() ? "color" : "layer";
        c->SetAttribute("uDest", dest);
        if (u.OrderBelow()) c->SetAttribute("uOrder", "below");
        if (u.eraser) SetBool(c, "uEraser", true);
        if (u.eraser && u.eraseThrough) {
            SetBool(c, "uEraseThrough", true);
            const char* type = u.EraseThroughTypeTable().Word(u.eraseThroughType);
            if (*type) c->SetAttribute("uEraseThroughType", type);
        }
        SetBool(c, "uTriLinear", u.triLinear);
        if (u.oldTextureApply) SetBool(c, "uOldTextureApply", true);
        if (u.updateDeltaMinPx != 0.01) SetReal(c, "uUpdateDeltaMinPx", u.updateDeltaMinPx);
        // Every layer, disabled ones too, in slot order: a reader that fills layers 0, 1 and 2 from the
        // children in order then puts each back in its own slot, with the settings a painter switched off
        // and may switch on again.
        for (const TLayer& s : u.strokes)
            SetUnifiedStroke(s, AddChild(e, "uStroke"));
    }
}

bool CDovidFileQVB::GetElement(const TiXmlElement* e, CBrushInfo& b, bool withGroup, int version)
{
    try {
        // The reset comes first, so attributes that are absent and read without a fallback, such
        // as alpha or control, end up with the initial values. Everything below stays inside the
        // try, because any of the number reads may throw.
        b.Initialize();
        b.name = Text(e, "name");
        b.blend = StringMode(Raw(e, "blend"));
        const std::string typeText = Raw(e, "type");
        b.SetType(StringToType(typeText));

        TLayer& first = b.unified.strokes[0];
        if (!b.IsUnified()) {
            if (b.IsProgram()) {
                b.property.script = GetFileName(Text(e, "file"));
                // This runs before the option attributes are read, so the stored option values are
                // applied over whatever it sets in the slots.
                CDovidBrushProgram::SetParam(&b, false, false);
            }
            if (b.UseBitmapFile()) first.TipAlloc(0)->file = Text(e, "file");
            if (b.UseTextureFile() && Has(e, "texFile")) {
                first.textureFile = Text(e, "texFile");
                first.textureOp = StringToTextureOp(Raw(e, "texOp"));
                first.textureEffect = RealDef(e, "texEffect", 0.5);
                first.textureRandomOfs = FlagDef(e, "texRandom", false);
            }
            const std::string drawColor = Raw(e, "drawColor");
            if (drawColor == "fore") first.drawColor = TTip::kColorFore;
            if (drawColor == "bg") first.drawColor = TTip::kColorBG;
            if (drawColor == "grad") first.drawColor = TTip::kColorGrad;
            if (drawColor == "trans") first.drawColor = TTip::kColorTrans;
            if (drawColor == "spec") {
                first.drawColor = TTip::kColorSpec;
                // The mask keeps the low eight bits instead of clamping: 300 becomes 44 and -1
                // becomes 255.
                first.specColor.r = uint8_t(IntDef(e, "drawColorFixedR", 0) & 0xff);
                first.specColor.g = uint8_t(IntDef(e, "drawColorFixedG", 0) & 0xff);
                first.specColor.b = uint8_t(IntDef(e, "drawColorFixedB", 0) & 0xff);
            }
            first.SetAA(Raw(e, "aa"));
            first.sizeControl.enabled[CBrushInputControl::SourcePressure] = Flag(e, "pressWidth");
            first.opacityControl.enabled[CBrushInputControl::SourcePressure] = Flag(e, "pressTrans");
            // When the attribute is missing, the soft edge is on for kBrushWC and off for the
            // other types.
            if (b.SoftEdgeEnabled()) first.TipAlloc(0)->softEdge = FlagDef(e, "softEdge", b.type == kBrushWC);
            // Every slot is tried, whatever the option count, and a slot without an attribute
            // keeps its value. ForceValue() must come after the loop so that it sees the values
            // from the file.
            for (int i = 0; i < CBrushProperty::SlotNum; ++i)
                ReadInt(e, ("option" + std::to_string(i)).c_str(), b.property.slots[i].value);
            b.property.ForceValue();
        }

        if (withGroup) b.group = IntDef(e, "group", -1);
        b.size = std::clamp(RealDef(e, "R", 0), CBrushInfo::MIN_SIZE, CBrushInfo::MAX_SIZE);
        b.curSize = b.size;
        if (Has(e, "curR"))
            b.curSize = std::clamp(RealDef(e, "curR", 0), CBrushInfo::MIN_SIZE, CBrushInfo::MAX_SIZE);
        ReadReal(e, "minR", b.minSize);
        b.minSize = std::clamp(b.minSize, 0.0, 1.0);
        ReadReal(e, "alpha", b.alpha);
        b.alpha = std::clamp(b.alpha, 0.0, 1.0);
        ReadReal(e, "control", b.control);
        // A value out of range goes back to 1 and is not clamped to the nearest limit: 5 becomes
        // 1, not 4.
        if (b.control < 0.01 || b.control > 4) b.control = 1;
        ReadInt(e, "correction", b.correction);
        if (b.correction < -1) b.correction = -1;

        CStrokePP& pp = b.strokePP;
        pp.enabled = FlagDef(e, "pp", false);
        if (pp.enabled) {
            pp.stylusMul = RealDef(e, "ppStylusMul", 1);
            pp.fingerMul = RealDef(e, "ppFingerMul", 1);
            pp.fadeInLen = RealDef(e, "ppFadeInLen", 0.5);
            pp.fadeOutLen = RealDef(e, "ppFadeOutLen", 0.5);
            pp.fadeFunc = CStrokePP::Str2FadeFunction(Raw(e, "ppFadeFunc"));
            pp.inkPoolInLen = RealDef(e, "ppInkPoolInLen", 0);
            pp.inkPoolOutLen = RealDef(e, "ppInkPoolOutLen", 0);
            pp.inkPoolInAdd = RealDef(e, "ppInkPoolInAdd", 0);
            pp.inkPoolOutAdd = RealDef(e, "ppInkPoolOutAdd", 0);
            pp.inkFunc = CStrokePP::Str2InkFunction(Raw(e, "ppInkFunc"));
        }

        if (b.IsUnified()) {
            CBrushUnified& u = b.unified;
            // A missing uUnified leaves the brush-wide settings as they were, but the layers below
            // are still read.
            if (const TiXmlElement* c = e->FirstChildElement("uUnified")) {
                u.SetDest(Raw(c, "uDest"));
                u.SetOrder(Raw(c, "uOrder"));
                u.eraser = Flag(c, "uEraser");
                u.eraseThrough = FlagDef(c, "uEraseThrough", false);
                if (u.eraseThrough) u.SetEraseThroughType(Raw(c, "uEraseThroughType"));
                u.triLinear = FlagDef(c, "uTriLinear", false);
                if (Has(c, "uOldTextureApply")) u.oldTextureApply = FlagDef(c, "uOldTextureApply", false);
                ReadReal(c, "uUpdateDeltaMinPx", u.updateDeltaMinPx);
            }
            int k = 0;
            // Children fill the slots in order and any beyond StrokeLayerNum are ignored. With
            // fewer children, the remaining slots keep what the record held. Sanitize() follows
            // the loop so that it works on the layers as read.
            for (const TiXmlElement* c = e->FirstChildElement("uStroke");
                 c && k < CBrushUnified::StrokeLayerNum; c = c->NextSiblingElement("uStroke"), ++k)
                GetUnifiedStroke(u.strokes[k], c);
            u.Sanitize();
        }

        // The stored word is compared, not b.type, since StringToType turns unknown words into
        // pen. The step must follow the option loop, because it rearranges the values read there.
        if (version == 0) {
            if (typeText == "bitmap") ConvertBrushPropBitmap(&b.property);
            if (typeText == "bitmapwc") ConvertBrushPropBitmapWc(&b.property);
            if (typeText == "scatter") ConvertBrushPropScatter(&b.property);
            if (typeText == "scatterwc") ConvertBrushPropScatterWc(&b.property);
        }
        return true;
    } catch (const boost::bad_lexical_cast&) {
        // Only a failed number conversion is caught here; other exceptions pass to the caller.
        // With a bad alpha, for example, the name, type and sizes are already in the record, while
        // control and everything after it are not read.
        return false;
    }
}

} // namespace vesk
