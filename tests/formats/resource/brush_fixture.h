// Brush records for the brush-file tests: a unified brush of three layers that uses every part of the
// vocabulary, and the text of a record as the writer stores it.
#pragma once

#include <string>

#include <tinyxml.h>

#include "engine/brush/brush_info.h"
#include "formats/resource/brush_xml.h"

namespace vesk::test {

// Fields are assigned one at a time so that points can stand inline in a braced curve list, as in
// P(0.5, 0.75).
inline CVector2<double> P(double x, double y)
{
    CVector2<double> v;
    v.x = x;
    v.y = y;
    return v;
}

// A radial gradient with one fixed-colour anchor at position 1 and one anchor at 0.5 that names
// the background colour instead of a value. Both kinds of anchor therefore pass through whatever
// stores the gradient.
inline CGradMapMaker TwoColourGradient()
{
    CGradMapMaker g;
    g.prop.name = L"dusk";
    g.prop.type = GradRadial;
    g.prop.spread = GradReflect;
    g.prop.hue = 20;
    g.prop.repeat = 3;
    g.AddAnchor(TBpp32(10, 20, 30, 255), 1, CGradMapMaker::InterpSmooth, 0);
    g.AddAnchor(CGradMapMaker::ColorBG, 0.5, CGradMapMaker::InterpFlat, 1);
    // The source copies are taken after both anchors are in, so they match the working state. A
    // caller that changes prop afterwards has to copy it to propSrc again.
    g.propSrc = g.prop;
    g.anchorsSrc = g.anchors;
    return g;
}

// The brush is built afresh and returned by value, so a caller may alter its own copy, as the list
// tests do with the group. Neighbouring fields get different values where possible, so that two
// fields swapped on the way through a file show up as a difference.
inline CBrushInfo RichUnified()
{
    CBrushInfo b;
    b.SetUnified();
    b.name = L"Tinte \u00fc\u4e00";
    b.blend = kBlendScreen;
    b.group = 1;
    b.size = 33.5;
    b.curSize = 20;
    b.minSize = 0.25;
    b.alpha = 0.75;
    b.control = 2;
    b.correction = 5;
    b.strokePP.enabled = true;
    b.strokePP.SetMul(1.5, 0.5);
    b.strokePP.SetFadeInOut(0.2, 0.3, CStrokePP::FadeSmooth);
    b.strokePP.SetInkPool(0.1, 0.2, 0, 0.3, 0.4, 0, CStrokePP::InkDrop);

    CBrushUnified& u = b.unified;
    u.dest = CBrushUnified::kDestLayer;
    u.order = CBrushUnified::kOrderBelow;
    u.eraser = true;
    u.eraseThrough = true;
    u.eraseThroughType = CBrushUnified::kEraseThroughFolder;
    u.triLinear = false;
    u.oldTextureApply = true;
    u.updateDeltaMinPx = 0.5;

    CBrushUnifiedStroke& a = u.strokes[0];
    a.enabled = true;
    a.blend = kBlendAdd;
    a.interval = 0.25;
    a.sizeMul = 1.5;
    a.sizeControl.enabled[CBrushInputControl::SourcePressure] = true;
    // The pressure curve spans x from 0 to 1 with a middle point at 0.5, 0.75. Azimuth, switched
    // on next, keeps the curve it already had, so one control holds both cases.
    a.sizeControl.curves[CBrushInputControl::SourcePressure].Clear({P(0, 0.125), P(0.5, 0.75), P(1, 1)});
    a.sizeControl.enabled[CBrushInputControl::SourceAzimuth] = true;
    a.opacity = 0.5;
    a.opacityByInterval = true;
    a.opacityControl.enabled[CBrushInputControl::SourceSpeed] = true;
    a.aa = CBrushUnifiedStroke::kAAOn;
    a.aaSoftness = 2;
    a.prioritizeAA = true;
    a.drawColor = CBrushUnifiedTip::kColorGrad;
    a.grad = TwoColourGradient();
    a.gradControl.enabled[CBrushInputControl::SourceAltitude] = true;
    a.mixColor = CBrushUnifiedStroke::kMixWC;
    // The older watercolour amounts are not kept with the element: their switch stays off.
    a.wcMix = 50;
    a.wcWater = 40;
    a.wcExt = 10;
    // Each of the three controls gets a different source (0, 1 and 2), so a mix-up between them
    // changes the text.
    a.wcMixControl.enabled[0] = a.wcWaterControl.enabled[1] = a.wcExtControl.enabled[2] = true;
    a.scatter = true;
    a.scatterTimes = 4;
    a.scatterSizePer = 30;
    a.scatterRandomPer = 70;
    a.scatterSpread = 2;
    a.scatterPoint = true;
    a.scatterPointDensityPer = 90;
    a.colorOfs.space = CBrushColorOfs::SpaceHLS;
    a.colorOfs.hue = 30;
    a.colorOfs.sat = -10;
    a.colorOfs.light = 5;
    a.colorJitter.hue = 12;
    a.colorJitter.alpha = 40;
    a.ofsXPer = 10;
    a.ofsYPer = -5;
    a.ofsControl.enabled[CBrushInputControl::SourceSpeed] = true;
    a.textureEnabled = true;
    a.textureTarget = CBrushUnifiedStroke::kTextureTargetStroke;
    a.textureFile = L"paper.png";
    a.textureOp = CBrushUnifiedStroke::kTextureMul2;
    a.textureEffect = 0.8;
    // This control starts from the inverted curve, and is reset before its source is switched on
    // so that the switch is set on the reset state.
    a.textureEffectControl.ClearInvert();
    a.textureEffectControl.enabled[CBrushInputControl::SourcePressure] = true;
    a.textureSizeMul = 2;
    a.textureBrightness = -20;
    a.textureContrast = 15;
    a.textureInvert = a.textureInvertErasing = a.textureRandomOfs = true;
    a.tipIndex = CBrushUnifiedStroke::kIndexInput;
    a.tipOrder = CBrushUnifiedStroke::kOrderDescend;
    a.tipDrawCount = 3;
    a.tipIndexControl.enabled[CBrushInputControl::SourcePressure] = true;
    // A circle, an image tip and a path tip with their own colours, jitter and soft edge.
    a.tips[0].mul = 80;
    // This reference is last used before TipAlloc(2) is called. Keep that order, because storage
    // that grows may move its elements.
    CBrushUnifiedTip& bmp = *a.TipAlloc(1);
    bmp.type = CBrushUnifiedTip::kTypeBmp;
    bmp.file = L"leaf.png";
    bmp.layerIndex = 2;
    bmp.rotType = CBrushUnifiedTip::kRotAzimuth;
    bmp.rotDeg = 45;
    bmp.rotRandomPer = 10;
    bmp.rotStrokeRandomPer = 5;
    bmp.transformX = 50;
    bmp.transformY = 150;
    bmp.weight = 3;
    bmp.drawColorStroke = false;
    bmp.drawColor = CBrushUnifiedTip::kColorTrans;
    CBrushUnifiedTip& path = *a.TipAlloc(2);
    path.type = CBrushUnifiedTip::kTypePath;
    path.path.Set("M0 0 L10 0 L5 8 Z");
    path.path.rule = CStrokePath::kRuleNonZero;
    path.drawColorStroke = false;
    path.drawColor = CBrushUnifiedTip::kColorSpec;
    // The three channel values all differ, so channels stored in the wrong order would show; a
    // grey would hide it.
    path.colorSpec = TBpp32(0x56, 0x34, 0x12, 255);
    path.opacity = 60;
    path.colorJitter.space = CBrushColorOfs::SpaceHLS;
    path.colorJitter.hue = 1;
    path.colorJitter.sat = 2;
    path.colorJitter.light = 3;
    path.colorJitter.alpha = 4;
    path.softEdge = true;
    path.softEdgeHardness = 0.4;

    // The second and third layers each set few fields, so the rest go through at the values
    // SetUnified left. Between them they add clipping and stencil merges, smudge and blur mixing,
    // and the roller draw.
    CBrushUnifiedStroke& m = u.strokes[1];
    m.enabled = true;
    m.merge = CBrushUnifiedStroke::kMergeClipping;
    m.draw = CBrushUnifiedStroke::kDrawRoller;
    m.drawColor = CBrushUnifiedTip::kColorTrans;
    m.mixColor = CBrushUnifiedStroke::kMixSmudge;
    m.textureEnabled = false;

    CBrushUnifiedStroke& t = u.strokes[2];
    t.enabled = true;
    t.merge = CBrushUnifiedStroke::kMergeStencil;
    t.drawColor = CBrushUnifiedTip::kColorSpec;
    t.specColor = TBpp32(3, 2, 1, 255);
    t.mixColor = CBrushUnifiedStroke::kMixBlur;
    t.aa = CBrushUnifiedStroke::kAAOff;
    t.textureEnabled = false;
    return b;
}

// The element's text as the writer stores it, on one line.
inline std::string ElementText(const CBrushInfo& b, bool withGroup = true, bool withName = true)
{
    // Stream printing drops indents and line breaks, which lets tests compare two records as plain
    // strings. Only what the writer stores can differ, so a field it leaves out goes unnoticed
    // here.
    TiXmlElement e("Brush");
    CDovidFileQVB::SetElement(&e, b, withGroup, withName);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    e.Accept(&printer);
    return printer.Str();
}

// The first element of text.
struct TParsed
{
    // The document owns the nodes, so the pointer from Root is good only while this object lives.
    TiXmlDocument doc;
    // Parse errors are not reported here. Text with no element makes Root return null, which the
    // caller has to expect.
    explicit TParsed(const std::string& text) { doc.Parse(text.c_str()); }
    const TiXmlElement* Root() const { return doc.RootElement(); }
};

} // namespace vesk::test
