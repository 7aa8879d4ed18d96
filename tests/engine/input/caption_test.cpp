#include <gtest/gtest.h>

#include <string>

#include "engine/base/strings.h"
#include "engine/base/system_settings.h"
#include "engine/input/caption.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/ruler.h"
#include "tests/engine/support/input_fixture.h"

using namespace vesk;

namespace {

class Caption : public ::testing::Test, public test::InputFixture
{
protected:
    void Pointer(double x, double y)
    {
        Mouse().currentImage = {x, y};
        Mouse().currentSnapImage = {x, y};
    }
    // The colour line with the active layer named, its canvas part checked against the engine's
    // eyedropper pixel and cut off.
    std::wstring Colour(const wchar_t* layer)
    {
        Activate(layer);
        const TBpp32 c = e.PixelGetSpoit(10, 20, false, false, false);
        const std::wstring canvas = L"RGB [ " + std::to_wstring(c.r) + L", " + std::to_wstring(c.g) + L", " +
                                    std::to_wstring(c.b) + L" ]";
        const std::wstring line = CDovidCaption::Color(event);
        EXPECT_EQ(line.substr(0, canvas.size()), canvas);
        return line.substr(canvas.size());
    }
};

TEST_F(Caption, CoordRoundsByTool)
{
    const struct
    {
        void (CDovidTool::*set)();
        double x;
        const wchar_t* text;
    } cases[] = {
        {&CDovidTool::SetFillRect, -2.5, L"( -3, 7 )"},   {&CDovidTool::SetFillRect, 2.5, L"( 3, 7 )"},
        {&CDovidTool::SetSelectRect, 2.4, L"( 2, 7 )"},   {&CDovidTool::SetBrushPen, -2.5, L"( -3, 7 )"},
        {&CDovidTool::SetBrushPen, 2.5, L"( 2, 7 )"},     {&CDovidTool::SetBrushDot, 2.9, L"( 2, 7 )"},
        {&CDovidTool::SetPathVertex, -0.5, L"( -1, 7 )"}, {&CDovidTool::SetGrad, 2.9, L"( 2, 7 )"},
    };
    for (const auto& c : cases) {
        (Tool().*c.set)();
        Pointer(c.x, 7.25);
        EXPECT_EQ(CDovidCaption::Coord(event), c.text) << c.x;
    }
    // The shape tools read the snapped pointer, the brush the raw one.
    Tool().SetFillRect();
    Mouse().currentImage = {40, 40};
    Mouse().currentSnapImage = {50, 60};
    EXPECT_EQ(CDovidCaption::Coord(event), L"( 50, 60 )");
    Tool().SetBrushPen();
    EXPECT_EQ(CDovidCaption::Coord(event), L"( 40, 40 )");
}

TEST_F(Caption, OffsetOfTheMoveInProgress)
{
    EXPECT_EQ(CDovidCaption::Offset(event), L"");
    Mouse().pressImage = {10, 10};
    Mouse().currentImage = {12.5, 9.4};
    Mouse().selectMoving = true;
    EXPECT_EQ(CDovidCaption::Offset(event), L"-> ( 3, -1 )");
    // A layer move wins over the selection move.
    Layer(L"32bit")->SetMoving(-4, 7);
    Mouse().layerMoving = true;
    EXPECT_EQ(CDovidCaption::Offset(event), L"-> ( -4, 7 )");
    // An empty offset leaves the first caption line as it was.
    Mouse().layerMoving = Mouse().selectMoving = false;
    event->SetCaptionRect();
    const std::wstring before = event->Caption1();
    event->SetCaptionOffset();
    EXPECT_EQ(event->Caption1(), before);
}

TEST_F(Caption, RectWithAndWithoutFixedAspect)
{
    Tool().SetFillRect();
    Mouse().pressSnapImage = {10, 20};
    Pointer(40.7, 5.2); // D = (30.7, -14.8)
    e.SetDpi(254);      // 100 pixels per centimetre
    EXPECT_EQ(CDovidCaption::Rect(event), L" ( 10, 20 ) - ( 40, 5 ) = ( 30, 14 ) px = ( 0.3, 0.14 ) cm ");
    Control().fillCenter = true;
    EXPECT_EQ(CDovidCaption::Rect(event), L" ( 61, 29 )");
    Control().fillAspect = true; // squared to 30.7 both ways, then doubled
    EXPECT_EQ(CDovidCaption::Rect(event), L" ( 61, 61 )");
    Control().fillCenter = false;
    EXPECT_EQ(CDovidCaption::Rect(event), L" ( 30, 30 )");
    // The selection switches count only with a selection tool.
    Control().fillAspect = false;
    Control().selectAspect = true;
    EXPECT_EQ(CDovidCaption::Rect(event).substr(0, 12), L" ( 10, 20 ) ");
    Tool().SetSelectRect();
    EXPECT_EQ(CDovidCaption::Rect(event), L" ( 30, 30 )");
    EXPECT_EQ(CDovidCaption::Ruler(event), L"");
}

TEST_F(Caption, ColourLinePerLayerDepth)
{
    Pointer(10.6, 20.2);
    Layer(L"8bit")->Img8().PixelSet(10 + 128, 20 + 128, TBpp8(128)); // the layer lies at (-128, -128)
    Layer(L"32bit")->Img32().PixelSet(10, 20, TBpp32(30, 20, 10, 255));
    Layer(L"32bit")->Mask()->img.PixelSet(10, 20, TBpp16(65535), 65535);
    Layer(L"64bit")->Img64().PixelSetDA(10 + 128, 20 + 128, TBpp64(0x1234, 0x5678, 0x9ABC, 0xFFFF), 65535);
    Layer(L"1bit")->Img1().PixelSet(10, 20, TBpp1(1));
    const std::wstring hint = L"  " + S(kStrHintLayerColor);
    EXPECT_EQ(Colour(L"32bit"), L"   32bit RGB/A [ 10, 20, 30 / 255 ]    Mask: [ 255 , 100% ]" + hint);
    EXPECT_EQ(Colour(L"8bit"), L"   8bit [ 128 , 50% ]" + hint);
    EXPECT_EQ(Colour(L"1bit"), L"   1bit [1]" + hint);
    EXPECT_EQ(Colour(L"64bit"), L" RGB/A [ 154, 86, 18 / 255 ] = [ 39612, 22136, 4660 / 65535 ]" + hint);
    // The eyedropper's source picks the hint; a radius marks the line and averages the layer.
    Control().spoitSource = 1;
    EXPECT_EQ(Colour(L"1bit"), L"   1bit [1]  " + S(kStrHintCanvasColor));
    Control().spoitSource = 2;
    EXPECT_EQ(Colour(L"1bit"), L"   1bit [1]");
    Control().spoitSource = 0;
    Control().spoitRadius = 1;
    Activate(L"8bit");
    const std::wstring line = CDovidCaption::Color(event);
    EXPECT_EQ(line.substr(0, 2), L"* ");
    EXPECT_NE(line.find(L"   8bit [ 14 , 5% ]"), std::wstring::npos) << line; // 128 / 9
}

TEST_F(Caption, ColourLineShowsTheLiquifyDisplacement)
{
    Pointer(5, 6);
    Control().spoitSource = 2;
    Activate(L"32bit");
    CDovidBrushDensity* density = e.Density();
    ASSERT_NE(density, nullptr);
    density->liqA.Resize(kSide, kSide);
    // fx = 1.5 px, fy = -0.25 px, as two signed 16.16 words.
    const int32_t fx = 98304, fy = -16384;
    TBpp64 p;
    std::memcpy(reinterpret_cast<unsigned char*>(&p), &fx, 4);
    std::memcpy(reinterpret_cast<unsigned char*>(&p) + 4, &fy, 4);
    density->liqA.PixelSetDA(5, 6, p, 65535);
    ASSERT_EQ(density->liqA.PixelGet(5, 6).a, p.a);
    const std::wstring line = CDovidCaption::Color(event);
    EXPECT_EQ(line.substr(line.size() - 18), L" Liq( 1.5, -0.25 )") << line;
    Pointer(6, 6);
    EXPECT_EQ(CDovidCaption::Color(event).find(L"Liq"), std::wstring::npos);
}

TEST_F(Caption, HintLineRules)
{
    // The pen says whether it can draw on the active layer.
    Tool().SetBrushPen();
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintBrush));
    Layer(L"32bit")->SetVisible(false);
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintLayerHidden));
    Layer(L"32bit")->SetVisible(true);
    Tool().SetSelectRect();
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintSelectCtrl));
    CDovid::SetSelectSubAlt(true);
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintSelectAlt));
    // The zoom chord appends its text and the drag direction; zoom out wins.
    Tool().SetViewMove();
    Hold({kSpace, kControl, kAlt});
    EXPECT_EQ(CDovidCaption::Default(event),
              L"Zoom Out by Clicking. Zoom In and Out by dragging up and down.");
    System().zoomDir = 1;
    Hold({kSpace, kControl});
    EXPECT_EQ(CDovidCaption::Default(event),
              L"Zoom In by Clicking. Zoom In and Out by dragging left and right.");
    ReleaseKeys();
    // Rulers being set up.
    Align().setting = true;
    Align().SetBrush(CDovidAlign::BrushCurveValue);
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintCurveEllipse));
    // Once placing has begun, and for the kinds without a text of their own, the line says what a drag
    // does while the pen paints nothing.
    Align().curve = {{1, 1}};
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintRulerPlace));
    Align().SetBrush(CDovidAlign::BrushRadialValue);
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintRulerPlace));
    Align().SetBrush(CDovidAlign::BrushParaValue);
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintRulerPlace) + L" " + S(kStrHintParallel));
    Align().SetBrush(CDovidAlign::BrushFourValue);
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintVanish));
    Align().SetBrush(CDovidAlign::BrushCurveValue);
    Align().setting = false;
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintCurveVertex));
    Align().SetBrush(CDovidAlign::BrushNoneValue);
    // A locked layer under an editing tool wins over the tool's own hint.
    Tool().SetMove();
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintStraightMove));
    Layer(L"32bit")->SetLocked(true);
    EXPECT_EQ(CDovidCaption::Default(event), S(kStrHintLocked));
}

TEST_F(Caption, HintTextsAreTheEngineTexts)
{
    EXPECT_EQ(S(kStrHintBrush),
              L"Draw a straight line by holding down Shift, Change a brush size by holding down "
              L"Ctrl+Alt and dragging, A+click to activate layer");
    EXPECT_EQ(S(kStrHintDivide),
              L"Divide horizontally and vertically by dragging, divide on angles by holding Shift");
    EXPECT_EQ(S(TDovidString(34)), L"Clicking Ctrl and dragging will allow for length to be preserved");
    EXPECT_EQ(S(kStrHintLayerSelect), L"Click to select the top layer, drag to select layers within range");
}

} // namespace
