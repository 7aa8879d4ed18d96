// Seeded random brush records of every kind, each field set within what brush files carry for that kind
// (the other fields stay as a reader of a new record leaves them), and a field-by-field comparison of two
// records, so that a round trip through any file that holds brushes can be checked whole.
#pragma once

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "engine/brush/brush_info.h"
#include "engine/script/brush_program.h"
#include "formats/resource/grad_xml.h"
#include "tests/formats/resource/brush_fixture.h"

namespace vesk::test {

// Draws every value from one generator, so a seed stands for a fixed sequence of records as long
// as the calls are made in the same order. Adding, removing or moving a draw changes everything
// after it for that seed. The standard leaves the distribution's method to the library, so another
// toolchain may give other records.
class CRandomBrush
{
public:
    explicit CRandomBrush(uint32_t seed) : rng(seed) {}

    // A record of kind, with the unified layers of the bits of layers enabled (bit k for layer k).
    CBrushInfo Make(int kind, int layers)
    {
        // The kind is set before the fields because the choice between Unified and Classic, and
        // the tests inside Classic, ask the record what it is. For a kind that is not unified,
        // layers has no effect.
        CBrushInfo b;
        b.Initialize();
        b.SetType(kind);
        b.name = L"brush " + std::to_wstring(Int(0, 9999)) + L" \u00e9\u4e00";
        b.group = Int(-1, 5);
        b.blend = Blend();
        // Gives 0.1 to 2000.0 in tenths, at most five significant digits, so the number survives
        // being written as text.
        b.size = Int(1, 20000) / 10.0;
        // Half the records have the two sizes equal and the rest draw them apart, so both cases
        // occur.
        b.curSize = Chance(50) ? b.size : Int(1, 20000) / 10.0;
        b.minSize = Int(0, 100) / 100.0;
        b.alpha = Int(0, 100) / 100.0;
        b.control = Int(1, 400) / 100.0;
        b.correction = Int(-1, 20);
        // The other 40 in 100 records leave the stroke settings as they were, which checks that a
        // reader fills in the same defaults.
        if (Chance(60)) {
            CStrokePP& pp = b.strokePP;
            pp.enabled = true;
            pp.stylusMul = Real(0, 300);
            pp.fingerMul = Real(0, 300);
            pp.fadeInLen = Real(0, 100);
            pp.fadeOutLen = Real(0, 100);
            pp.fadeFunc = Chance(50) ? CStrokePP::FadeSmooth : CStrokePP::FadeLinear;
            pp.inkPoolInLen = Real(0, 100);
            pp.inkPoolOutLen = Real(0, 100);
            pp.inkPoolInAdd = Real(0, 100);
            pp.inkPoolOutAdd = Real(0, 100);
            pp.inkFunc = Chance(50) ? CStrokePP::InkDrop : CStrokePP::InkLinear;
        }
        if (b.IsUnified())
            Unified(b, layers);
        else
            Classic(b);
        return b;
    }

private:
    std::mt19937 rng;

    // Both ends are included, and lo must not be greater than hi.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // Int gives 0 to 99, so Chance(40) is true for 0 to 39, Chance(0) is never true and
    // Chance(100) always is.
    bool Chance(int percent) { return Int(0, 99) < percent; }
    // Hundredths, which the files' six significant digits keep exactly.
    double Real(int lo, int hi) { return Int(lo, hi) / 100.0; }
    // Alpha is fixed at 255, so the drawn colours vary only in their three colour channels.
    TBpp32 Colour() { return TBpp32(uint8_t(Int(0, 255)), uint8_t(Int(0, 255)), uint8_t(Int(0, 255)), 255); }
    TBlendMode Blend()
    {
        static const TBlendMode modes[] = {kBlendNormal, kBlendMul,     kBlendAdd,  kBlendSub,
                                           kBlendScreen, kBlendOverlay, kBlendDiff, kBlendHardmix};
        // Int includes its upper end, hence the minus one: eight modes give indices 0 to 7.
        return modes[Int(0, int(std::size(modes)) - 1)];
    }
    // A stem of L"tip" with a drawn 7 gives L"tip7.png". Only the name is made up; no file is
    // created.
    std::wstring File(const wchar_t* stem) { return stem + std::to_wstring(Int(0, 99)) + L".png"; }

    // Sources switched on at random, each with its own curve or the identity; switched-off sources keep
    // the reset curve (inverted for the texture effect), as a reader leaves them.
    void Control(CBrushInputControl& c, bool inverted = false)
    {
        // The reset, and the inversion where asked for, come before the loop, because the sources
        // it skips keep the curve set here.
        c.Clear();
        if (inverted) c.Invert();
        for (int k = 0; k < CBrushInputControl::SourceNum; ++k) {
            c.enabled[k] = Chance(40);
            // A source passes over its own curve either because it is off or by a second draw
            // while on. About 24 in 100 sources get random points: 40 in 100 are on, and 60 in 100
            // of those go further.
            if (!c.enabled[k] || Chance(40)) continue;
            std::vector<CVector2<double>> points = {P(0, Real(0, 100))};
            // Up to three inner points fall at x 0.2, 0.4 and 0.6. With the ends at 0 and 1, a
            // curve has two to five points and its x values rise strictly, whatever is drawn for
            // y.
            for (int i = 0, n = Int(0, 3); i < n; ++i)
                points.push_back(P((i + 1) / 5.0, Real(0, 100)));
            points.push_back(P(1, Real(0, 100)));
            c.curves[k].Clear(points);
        }
    }

    // Fills a brush that is not unified. It still keeps its settings in the first unified layer
    // and that layer's first tip, so only those and the option slots are touched. Each part is
    // filled only if the kind uses it, since a value the file does not carry would come back
    // different.
    void Classic(CBrushInfo& b)
    {
        CBrushUnifiedStroke& first = b.unified.strokes[0];
        first.sizeControl.enabled[CBrushInputControl::SourcePressure] = Chance(50);
        first.opacityControl.enabled[CBrushInputControl::SourcePressure] = Chance(50);
        if (b.IsProgram()) {
            // The script name has to be in place before SetParam, which is handed only the brush
            // and two flags.
            b.property.script = File(L"script");
            CDovidBrushProgram::SetParam(&b, false, false);
        }
        if (b.UseBitmapFile()) first.tips[0].file = File(L"tip");
        if (b.UseTextureFile() && Chance(60)) {
            first.textureFile = File(L"paper");
            first.textureOp = Int(0, 2);
            first.textureEffect = Real(0, 100);
            first.textureRandomOfs = Chance(50);
        }
        if (b.SoftEdgeEnabled()) first.tips[0].softEdge = Chance(50);
        static const CBrushUnifiedTip::TDrawColor colours[] = {
            CBrushUnifiedTip::kColorFore, CBrushUnifiedTip::kColorBG, CBrushUnifiedTip::kColorSpec,
            CBrushUnifiedTip::kColorTrans};
        // Four of the draw colours are listed by name, unlike in the unified layers, which draw
        // from the values 0 to 5.
        first.drawColor = colours[Int(0, 3)];
        if (first.DrawColorSpec()) {
            // Only the three colour channels are copied, so specColor keeps the alpha it already
            // had. A unified layer takes the whole colour instead.
            const TBpp32 c = Colour();
            first.specColor.r = c.r;
            first.specColor.g = c.g;
            first.specColor.b = c.b;
        }
        first.aa = Int(0, 2);
        // This runs after the kind and any script are set, because it uses the slot count and
        // limits they leave. Each value stays within its own slot's range, and slots past the
        // count are not changed.
        for (int i = 0; i < b.property.count; ++i) {
            CBrushProperty::TSlot& s = b.property.slots[i];
            s.value = Int(s.min, s.max);
        }
    }

    void Unified(CBrushInfo& b, int layers)
    {
        CBrushUnified& u = b.unified;
        u.dest = CBrushUnified::TDest(Int(0, 2));
        u.order = CBrushUnified::TOrder(Int(0, 1));
        u.eraser = Chance(40);
        // The second draw happens only for an eraser, so a brush that is not one never erases
        // through. The type below depends on this flag in turn and otherwise keeps its default.
        u.eraseThrough = u.eraser && Chance(50);
        if (u.eraseThrough) u.eraseThroughType = CBrushUnified::TEraseThroughType(Int(0, 2));
        u.triLinear = Chance(50);
        u.oldTextureApply = Chance(30);
        // Half the brushes take 0.01, and the rest take 0.01 to 5.00.
        u.updateDeltaMinPx = Chance(50) ? 0.01 : Real(1, 500);
        // Bit k switches on layer k: layers 5, binary 101, enables the first and third and leaves
        // the second off. Layers that are off are filled at random too, so the round trip also
        // covers what they hold.
        for (int k = 0; k < CBrushUnified::StrokeLayerNum; ++k)
            Layer(u.strokes[k], (layers >> k & 1) != 0, k == 0);
    }

    void Layer(CBrushUnifiedStroke& s, bool enabled, bool first)
    {
        s.enabled = enabled;
        // The first layer always merges normally.
        s.merge = first ? CBrushUnifiedStroke::kMergeNormal : CBrushUnifiedStroke::TMerge(Int(0, 3));
        s.blend = Blend();
        s.draw = CBrushUnifiedStroke::TDraw(Int(0, 1));
        s.interval = Real(1, 1000);
        s.sizeMul = Real(0, 400);
        Control(s.sizeControl);
        s.opacity = Real(0, 100);
        s.opacityByInterval = Chance(50);
        Control(s.opacityControl);
        s.aa = Int(0, 2);
        s.aaSoftness = Int(0, 5);
        s.prioritizeAA = Chance(50);
        s.drawColor = CBrushUnifiedTip::TDrawColor(Int(0, 5));
        // The colour is drawn only when the layer paints with it; otherwise it stays at its
        // default, like the gradient below.
        if (s.DrawColorSpec()) s.specColor = Colour();
        if (s.DrawColorGrad()) {
            s.grad = TwoColourGradient();
            s.grad.prop.hue = Int(0, 359);
            s.grad.prop.repeat = Int(1, 5);
            // TwoColourGradient copied its properties before hue and repeat were changed here, so
            // the copy is made again. Without it, a drawn hue of 200 would sit beside a source hue
            // of 20.
            s.grad.propSrc = s.grad.prop;
            Control(s.gradControl);
        }
        s.mixColor = CBrushUnifiedStroke::TMixColor(Int(0, 3));
        if (s.MixColorWC()) {
            // The two older amounts are carried only while this switch is on, so they are left at
            // their defaults when it is off. The newer three amounts and their controls depend on
            // the mix mode alone.
            s.wcAroundEnabled = Chance(50);
            if (s.wcAroundEnabled) {
                s.wcAround = Int(0, 100);
                s.wcBrush = Int(0, 100);
            }
            s.wcMix = Int(0, 100);
            s.wcWater = Int(0, 100);
            s.wcExt = Int(0, 100);
            Control(s.wcMixControl);
            Control(s.wcWaterControl);
            Control(s.wcExtControl);
        }
        // Scatter is tried only on layers that draw normally, so the draw mode has to be chosen
        // before this point.
        if (s.DrawNormal() && Chance(50)) {
            s.scatter = true;
            s.scatterTimes = Real(100, 3000);
            s.scatterSizePer = Real(0, 10000);
            s.scatterRandomPer = Real(0, 10000);
            s.scatterSpread = Real(0, 500);
            s.scatterPoint = Chance(50);
            s.scatterPointDensityPer = Real(0, 30000);
        }
        s.colorOfs.space = Int(0, 1);
        s.colorOfs.hue = Int(-180, 180);
        s.colorOfs.sat = Int(-100, 100);
        s.colorOfs.light = Int(-100, 100);
        s.colorJitter.space = Int(0, 1);
        s.colorJitter.hue = Int(0, 100);
        s.colorJitter.sat = Int(0, 100);
        s.colorJitter.light = Int(0, 100);
        s.colorJitter.alpha = Int(0, 100);
        // Gives -100.00 to 100.00 in hundredths, which takes at most five significant digits.
        s.ofsXPer = Real(-10000, 10000);
        s.ofsYPer = Real(-10000, 10000);
        Control(s.ofsControl);
        // When this is skipped, the texture fields and their control keep what a new record holds,
        // so the comparison then checks the defaults.
        if (Chance(50)) {
            s.textureEnabled = true;
            s.textureTarget = Int(0, 1);
            s.textureFile = File(L"grain");
            s.textureOp = Int(0, 2);
            s.textureEffect = Real(0, 100);
            // The effect control starts from the inverted curve, which its switched-off sources
            // must keep to match a reader's result.
            Control(s.textureEffectControl, true);
            s.textureSizeMul = Real(1, 400);
            s.textureBrightness = Int(-100, 100);
            s.textureContrast = Int(-100, 100);
            s.textureInvert = Chance(50);
            s.textureInvertErasing = Chance(50);
            s.textureRandomOfs = Chance(50);
        }
        s.tipIndex = Int(0, 5);
        s.tipOrder = Int(0, 1);
        s.tipDrawCount = Int(0, 4);
        Control(s.tipIndexControl);
        // A layer gets one to four tips. Each reference from TipAlloc is used up before the next
        // call, so none is held while the tips grow.
        const int tips = Int(1, 4);
        for (int i = 0; i < tips; ++i)
            Tip(*s.TipAlloc(i));
    }

    void Tip(CBrushUnifiedTip& t)
    {
        // The type is chosen first because the blocks below ask for it: only image tips get a file
        // and layer index, and only path tips get an outline and a fill rule.
        t.type = CBrushUnifiedTip::TType(Int(0, 3));
        if (t.TypeBmp()) {
            t.file = File(L"leaf");
            t.layerIndex = Int(0, 3);
        }
        if (t.TypePath()) {
            static const char* const paths[] = {"M0 0 L10 0 L5 8 Z", "M0 0 L4 0 L4 4 L0 4 Z",
                                                "M1 1 L9 2 L5 9 Z"};
            t.path.Set(paths[Int(0, 2)]);
            t.path.rule = Int(0, 1);
        }
        // Rotation is set for every type but the circle, which keeps the defaults.
        if (!t.TypeCircle()) {
            t.rotType = Int(0, 2);
            t.rotDeg = Real(-36000, 36000);
            t.rotRandomPer = Real(0, 10000);
            t.rotStrokeRandomPer = Real(0, 10000);
        }
        t.mul = Int(1, 300);
        t.transformX = Int(1, 300);
        t.transformY = Int(1, 300);
        t.weight = Int(0, 20);
        t.drawColorStroke = Chance(50);
        // The colour choice is drawn even when the tip follows the stroke's colour, so the two
        // fields are checked independently of each other.
        t.drawColor = CBrushUnifiedTip::TDrawColor(Int(0, 5));
        if (t.DrawColorSpec()) t.colorSpec = Colour();
        t.opacity = Int(0, 100);
        t.colorJitter.space = Int(0, 1);
        t.colorJitter.hue = Int(0, 100);
        t.colorJitter.sat = Int(0, 100);
        t.colorJitter.light = Int(0, 100);
        t.colorJitter.alpha = Int(0, 100);
        t.softEdge = Chance(50);
        // Hardness goes with the soft edge: with the edge off it stays at its default.
        if (t.softEdge) t.softEdgeHardness = Real(0, 100);
    }
};

// Writes the gradient as one line of text so that two gradients can be compared with a single
// equality. The comparison sees only what the writer stores, and only to the precision it prints.
inline std::string GradText(const CGradMapMaker& g)
{
    TiXmlElement e("g");
    CDovidGradXml::SetGrad(g, &e);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    e.Accept(&printer);
    return printer.Str();
}

inline void ExpectSameControl(const CBrushInputControl& a, const CBrushInputControl& b, const char* what)
{
    SCOPED_TRACE(what);
    for (int k = 0; k < CBrushInputControl::SourceNum; ++k) {
        EXPECT_EQ(a.enabled[k], b.enabled[k]) << k;
        EXPECT_EQ(a.curves[k].linear, b.curves[k].linear) << k;
        // The point counts must match before the points are indexed, or the loop would run past
        // the end of the shorter curve. A mismatch leaves this function only, and the caller goes
        // on to the next control.
        ASSERT_EQ(a.curves[k].points.size(), b.curves[k].points.size()) << k;
        for (size_t i = 0; i < a.curves[k].points.size(); ++i) {
            EXPECT_EQ(a.curves[k].points[i].x, b.curves[k].points[i].x) << k << " " << i;
            EXPECT_EQ(a.curves[k].points[i].y, b.curves[k].points[i].y) << k << " " << i;
        }
    }
}

// Compares two tips field by field, including fields their type does not use, which should hold
// the same defaults on both sides.
inline void ExpectSameTip(const CBrushUnifiedTip& a, const CBrushUnifiedTip& b)
{
#define VESK_SAME(f) EXPECT_EQ(a.f, b.f) << #f
    VESK_SAME(type);
    VESK_SAME(file);
    VESK_SAME(path.svg);
    VESK_SAME(path.rule);
    VESK_SAME(path.enabled);
    VESK_SAME(drawColorStroke);
    VESK_SAME(drawColor);
    VESK_SAME(layerIndex);
    VESK_SAME(opacity);
    VESK_SAME(mul);
    VESK_SAME(transformX);
    VESK_SAME(transformY);
    VESK_SAME(weight);
    VESK_SAME(rotType);
    VESK_SAME(rotDeg);
    VESK_SAME(rotRandomPer);
    VESK_SAME(rotStrokeRandomPer);
    VESK_SAME(softEdge);
    VESK_SAME(softEdgeHardness);
    VESK_SAME(colorSpec);
    VESK_SAME(colorJitter.space);
    VESK_SAME(colorJitter.hue);
    VESK_SAME(colorJitter.sat);
    VESK_SAME(colorJitter.light);
    VESK_SAME(colorJitter.alpha);
}

// Compares one layer with all its controls and tips. Fields behind a switch are checked even when
// the switch is off, so a value set there but not carried by the file makes the round trip fail.
inline void ExpectSameLayer(const CBrushUnifiedStroke& a, const CBrushUnifiedStroke& b)
{
    VESK_SAME(enabled);
    VESK_SAME(merge);
    VESK_SAME(blend);
    VESK_SAME(draw);
    VESK_SAME(drawColor);
    VESK_SAME(mixColor);
    VESK_SAME(interval);
    VESK_SAME(opacity);
    VESK_SAME(opacityByInterval);
    VESK_SAME(sizeMul);
    VESK_SAME(aa);
    VESK_SAME(aaSoftness);
    VESK_SAME(specColor);
    VESK_SAME(prioritizeAA);
    VESK_SAME(ofsXPer);
    VESK_SAME(ofsYPer);
    VESK_SAME(wcAroundEnabled);
    VESK_SAME(wcAround);
    VESK_SAME(wcBrush);
    VESK_SAME(wcMix);
    VESK_SAME(wcWater);
    VESK_SAME(wcExt);
    VESK_SAME(scatter);
    VESK_SAME(scatterTimes);
    VESK_SAME(scatterSizePer);
    VESK_SAME(scatterRandomPer);
    VESK_SAME(scatterSpread);
    VESK_SAME(scatterPoint);
    VESK_SAME(scatterPointDensityPer);
    VESK_SAME(colorOfs.space);
    VESK_SAME(colorOfs.hue);
    VESK_SAME(colorOfs.sat);
    VESK_SAME(colorOfs.light);
    VESK_SAME(colorJitter.space);
    VESK_SAME(colorJitter.hue);
    VESK_SAME(colorJitter.sat);
    VESK_SAME(colorJitter.light);
    VESK_SAME(colorJitter.alpha);
    VESK_SAME(tipIndex);
    VESK_SAME(tipOrder);
    VESK_SAME(tipDrawCount);
    VESK_SAME(textureFile);
    VESK_SAME(textureEnabled);
    VESK_SAME(textureTarget);
    VESK_SAME(textureOp);
    VESK_SAME(textureEffect);
    VESK_SAME(textureInvert);
    VESK_SAME(textureInvertErasing);
    VESK_SAME(textureSizeMul);
    VESK_SAME(textureBrightness);
    VESK_SAME(textureContrast);
    VESK_SAME(textureRandomOfs);
    // Gradients are compared through their written form, which covers properties and anchors in
    // one step.
    EXPECT_EQ(GradText(a.grad), GradText(b.grad));
    ExpectSameControl(a.sizeControl, b.sizeControl, "size");
    ExpectSameControl(a.opacityControl, b.opacityControl, "opacity");
    ExpectSameControl(a.gradControl, b.gradControl, "gradient");
    ExpectSameControl(a.ofsControl, b.ofsControl, "offset");
    ExpectSameControl(a.wcMixControl, b.wcMixControl, "wc mix");
    ExpectSameControl(a.wcWaterControl, b.wcWaterControl, "wc water");
    ExpectSameControl(a.wcExtControl, b.wcExtControl, "wc ext");
    ExpectSameControl(a.tipIndexControl, b.tipIndexControl, "tip index");
    ExpectSameControl(a.textureEffectControl, b.textureEffectControl, "texture effect");
    // Tip counts are checked before any tip is indexed, for the same reason as the curve points. A
    // mismatch ends this layer's comparison but not that of the remaining layers.
    ASSERT_EQ(a.TipNum(), b.TipNum());
    for (int i = 0; i < a.TipNum(); ++i) {
        // The note joins the one for the layer, so a failure names its place, such as "layer 1"
        // and "tip 2".
        SCOPED_TRACE("tip " + std::to_string(i));
        ExpectSameTip(a.tips[size_t(i)], b.tips[size_t(i)]);
    }
}

// Every field brush files carry, compared one by one; the name and the group only where the file keeps
// them.
inline void ExpectSameBrush(const CBrushInfo& a, const CBrushInfo& b, bool withName, bool withGroup)
{
    VESK_SAME(type);
    // A file that does not store the name leaves the reader's own value in it, so the caller says
    // whether it counts; the group works the same way.
    if (withName) {
        VESK_SAME(name);
    }
    if (withGroup) {
        VESK_SAME(group);
    }
    VESK_SAME(blend);
    VESK_SAME(size);
    VESK_SAME(curSize);
    VESK_SAME(minSize);
    VESK_SAME(alpha);
    VESK_SAME(control);
    VESK_SAME(correction);
    VESK_SAME(strokePP.enabled);
    VESK_SAME(strokePP.stylusMul);
    VESK_SAME(strokePP.fingerMul);
    VESK_SAME(strokePP.fadeInLen);
    VESK_SAME(strokePP.fadeOutLen);
    VESK_SAME(strokePP.fadeFunc);
    VESK_SAME(strokePP.inkPoolInLen);
    VESK_SAME(strokePP.inkPoolOutLen);
    VESK_SAME(strokePP.inkPoolInAdd);
    VESK_SAME(strokePP.inkPoolOutAdd);
    VESK_SAME(strokePP.inkFunc);
    VESK_SAME(property.count);
    VESK_SAME(property.script);
    // Runs over all slots rather than the first count of them, so a value that strays into an
    // unused slot is noticed. The limits of a slot are not compared.
    for (int i = 0; i < CBrushProperty::SlotNum; ++i)
        EXPECT_EQ(a.property.slots[i].value, b.property.slots[i].value) << "option " << i;
    VESK_SAME(unified.dest);
    VESK_SAME(unified.order);
    VESK_SAME(unified.eraser);
    VESK_SAME(unified.eraseThrough);
    VESK_SAME(unified.eraseThroughType);
    VESK_SAME(unified.triLinear);
    VESK_SAME(unified.oldTextureApply);
    VESK_SAME(unified.updateDeltaMinPx);
#undef VESK_SAME
    // Layers that are off are compared as fully as the rest. The note with the layer number lasts
    // for one pass of the loop.
    for (int k = 0; k < CBrushUnified::StrokeLayerNum; ++k) {
        SCOPED_TRACE("layer " + std::to_string(k));
        ExpectSameLayer(a.unified.strokes[k], b.unified.strokes[k]);
    }
}

} // namespace vesk::test
