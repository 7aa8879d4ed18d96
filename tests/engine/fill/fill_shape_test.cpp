/*
 * Draws shapes with the fill commands on a test document and reads the pixels back at canvas
 * coordinates. The fixture sets known tool and edge settings and turns the grey layer into a
 * coverage map; a test then adjusts the view, tool, symmetry or layer state, calls the EventFill
 * functions, and checks pixels, undo count and step label. The symmetry shape and the command
 * table are static state that outlives one fixture, so code that changes them has to put the
 * earlier value back. The last test reaches the fills through the controller and therefore has to
 * register the commands first.
 */
#include "engine/fill/fill_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "engine/stroke/symmetry.h"
#include "tests/engine/command/layer_command_fixture.h"

namespace vesk::test {
namespace {

const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);
const TBpp32 kRed(0, 0, 255, 255);

using TList = std::vector<CVector2<double>>;

// On the grey layer (384 x 384 at -128, -128) a black fill leaves the coverage value itself, so the
// shape's coverage is read straight from the layer.
struct ShapeFixture : LayerCommandFixture
{
    // Copied before the constructor body runs and written back by the destructor. Without this, a
    // mirror set in one test would add copies to the shapes of the next.
    CDovidBrushSymmetry savedSymmetry = CDovidControl::g_symmShape;
    ShapeFixture()
    {
        // Set explicitly so that the tests start from smooth edges and sharp polygon corners
        // whatever the defaults are. The rectangle tool also means that polygon tests run without
        // the polygon tool unless they select it.
        Control().fillAA = true;
        Control().fillRound = false;
        Tool().SetFillRect();
    }
    ~ShapeFixture() { CDovidControl::SetSymmShape(savedSymmetry); }
    // Turns canvas coordinates into layer coordinates: the layer starts at -128, so canvas (20,
    // 20) is layer pixel (148, 148).
    int Grey(int x, int y) { return Layer(L"8bit")->Img8().PixelGet(x + 128, y + 128); }
    // Canvas pixels of the grey layer that hold a value.
    std::set<std::pair<int, int>> Covered(int value = -1)
    {
        // A negative value accepts whatever is not zero, otherwise the pixel must match exactly.
        // Zero pixels are dropped first, so asking for 0 gives an empty set.
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int v = Grey(x, y);
                if (v != 0 && (value < 0 || v == value)) out.insert({x, y});
            }
        return out;
    }
    // The distinct values over the whole canvas, untouched pixels included, so a partly filled
    // canvas also yields 0. The set is sorted, which lets a caller read the largest value from its
    // end.
    std::set<int> Values()
    {
        std::set<int> out;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                out.insert(Grey(x, y));
        return out;
    }
    // Reflects x to 256 - x. The shape is static, so the setting holds for later fills until the
    // fixture's destructor restores the saved one.
    void MirrorAcrossVerticalCentre()
    {
        CDovidBrushSymmetry s;
        s.SetType(CDovidBrushSymmetry::TypeLineValue);
        s.LineType() = 0;
        CDovidControl::SetSymmShape(s);
    }
};

TEST(FillShape, TheUnturnedRectangleFillsWholePixelsWhateverTheAntiAliasing)
{
    for (bool aa : {true, false}) {
        SCOPED_TRACE(aa);
        ShapeFixture f;
        f.Activate(L"8bit");
        f.Control().fillAA = aa;
        // Origin and size are cut to whole numbers separately: 10.7 and 5.6 become column 10 and
        // width 5, so columns 10 to 14. Cutting the far edge instead, 10.7 + 5.6 = 16.3, would
        // give a sixth column.
        EventFillRect(f.event, 10.7, 3.2, 5.6, 4.9, 5.6, 4.9, kBlack, 255);
        std::set<std::pair<int, int>> want;
        for (int y = 3; y <= 6; ++y)
            for (int x = 10; x <= 14; ++x)
                want.insert({x, y});
        EXPECT_EQ(f.Covered(), want);
        // The first check takes in faint pixels too; together the two show that no edge pixel has
        // a value between 0 and 255.
        EXPECT_EQ(f.Covered(255), want);
        EXPECT_EQ(f.Last(), "Fill Shape (Layer)");
    }
    {
        // A drag to the upper left is the same rectangle.
        ShapeFixture f;
        f.Activate(L"8bit");
        // 16.3 - 5.6 = 10.7 and 8.1 - 4.9 = 3.2, so the normalised origin is the one used above,
        // and the 20 pixels are again 5 columns by 4 rows.
        EventFillRect(f.event, 16.3, 8.1, -5.6, -4.9, 5.6, 4.9, kBlack, 255);
        EXPECT_EQ(f.Grey(10, 3), 255);
        EXPECT_EQ(f.Grey(15, 8), 0);
        EXPECT_EQ(f.Covered().size(), 20u);
    }
}

TEST(FillShape, HardEdgesGiveOnlyNothingOrTheOpacity)
{
    // A turned rectangle, ellipses and a super-ellipse: with anti-aliasing some edge pixel lies between,
    // without it none does, and exactly the pixels covered by half (128 of 255) or more are filled.
    struct Case
    {
        const char* name;
        // Takes the opacity as a parameter so that both runs draw exactly the same shape, once at
        // 255 to measure coverage and once at 200.
        std::function<void(ShapeFixture&, uint8_t)> draw;
    };
    const Case cases[] = {
        {"turned rectangle",
         [](ShapeFixture& f, uint8_t o) {
             // The view angle is in radians. The rectangle is turned against the canvas by it,
             // which gives slanted edges that cut through pixels.
             f.SetView(30 * 3.14159265358979 / 180, false);
             EventFillRect(f.event, 60, 60, 80, 50, 80, 50, kBlack, o);
         }},
        {"ellipse",
         [](ShapeFixture& f, uint8_t o) { EventFillEllipse(f.event, 30, 40, 90, 61, 90, 61, kBlack, o); }},
        {"super-ellipse",
         [](ShapeFixture& f, uint8_t o) {
             EventFillSuperEllipse(f.event, 30, 40, 90, 61, 90, 61, kBlack, o, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::pair<int, int>> half;
        {
            ShapeFixture f;
            f.Activate(L"8bit");
            c.draw(f, 255);
            const std::set<int> values = f.Values();
            // More than two distinct values means something besides 0 and 255 is present, which
            // has to be an edge pixel.
            EXPECT_GT(values.size(), 2u) << "anti-aliased edges";
            EXPECT_EQ(*values.rbegin(), 255);
            for (int y = 0; y < f.kSide; ++y)
                for (int x = 0; x < f.kSide; ++x)
                    if (f.Grey(x, y) >= 128) half.insert({x, y});
        }
        // A fresh document, so the hard-edged shape lands on an empty layer and not on top of the
        // smooth one.
        ShapeFixture f;
        f.Activate(L"8bit");
        f.Control().fillAA = false;
        c.draw(f, 200);
        EXPECT_EQ(f.Values(), (std::set<int>{0, 200}));
        // The threshold is applied to the coverage and not to the final value: a pixel covered by
        // 128 gets the full 200, one covered by 127 gets nothing.
        EXPECT_EQ(f.Covered(200), half);
    }
}

TEST(FillShape, TheTurnedRectangleFollowsTheView)
{
    ShapeFixture f;
    f.Activate(L"8bit");
    f.SetView(30 * 3.14159265358979 / 180, false);
    // The rectangle turns about its own centre, 78 + 50 and 103 + 25, not about its upper left
    // corner.
    EventFillRect(f.event, 78, 103, 100, 50, 100, 50, kBlack, 255);
    // The centre (128, 128); the long axis runs at 30 degrees below the x axis.
    const double c = std::cos(30 * 3.14159265358979 / 180), s = std::sin(30 * 3.14159265358979 / 180);
    // 45 is within the half length of 50, so the first point, near (166, 150), is inside. Its
    // mirror image near (166, 105) lies about 39 pixels off the long axis, beyond the half width
    // of 25.
    EXPECT_EQ(f.Grey(int(128 + 45 * c), int(128 + 45 * s)), 255) << "along the turned long axis";
    EXPECT_EQ(f.Grey(int(128 + 45 * c), int(128 - 45 * s)), 0) << "past the turned short side";
    EXPECT_EQ(f.Grey(170, 128), 255);
    // An unturned rectangle would cover this pixel, as it starts at (78, 103). Measured along the
    // turned long axis it is about 53 pixels from the centre, just past the end at 50.
    EXPECT_EQ(f.Grey(80, 104), 0) << "the unturned corner";
}

TEST(FillShape, SymmetricCopiesThatOverlapKeepOneCopysValue)
{
    ShapeFixture f;
    f.Activate(L"8bit");
    f.MirrorAcrossVerticalCentre();
    // x 110 .. 166 mirrored across 128 is 90 .. 146: they overlap on 110 .. 146.
    EventFillRect(f.event, 110, 50, 56, 20, 56, 20, kBlack, 100);
    EXPECT_EQ(f.Grey(95, 60), 100) << "the mirrored copy alone";
    EXPECT_EQ(f.Grey(160, 60), 100) << "the drawn copy alone";
    EXPECT_EQ(f.Grey(128, 60), 100) << "both copies";
    EXPECT_EQ(f.Values(), (std::set<int>{0, 100})) << "whole-pixel edges, no sums anywhere";
    EXPECT_EQ(f.undo.Count(), 1) << "one step for all copies";
}

TEST(FillShape, EllipseOutlineIsABandOnlyWhenTheFrameIsNarrowerThanHalfTheShape)
{
    // Frame width 10: 15 x 40 (10 is not below 7.5) is the solid ellipse, 25 x 40 a band inside it.
    {
        ShapeFixture f;
        f.Activate(L"8bit");
        EventFillFrameEllipse(f.event, 100, 100, 15, 40, 15, 40, kBlack, 255);
        ShapeFixture solid;
        solid.Activate(L"8bit");
        EventFillEllipse(solid.event, 100, 100, 15, 40, 15, 40, kBlack, 255);
        // Compares the sets of covered pixels with a real ellipse fill in a second document, so
        // the fallback must have the same outline and not just a filled centre.
        EXPECT_EQ(f.Covered(), solid.Covered());
        EXPECT_EQ(f.Grey(107, 120), 255);
    }
    ShapeFixture f;
    f.Activate(L"8bit");
    EventFillFrameEllipse(f.event, 100, 100, 25, 40, 25, 40, kBlack, 255);
    // The ellipse is centred on (112.5, 120). Taking 10 from the half width of 12.5 leaves an
    // opening only about 5 pixels wide, so this probe has to sit almost on the centre.
    EXPECT_EQ(f.Grey(112, 120), 0) << "the centre is left open";
    EXPECT_EQ(f.Grey(103, 120), 255) << "inside the band";
    EXPECT_EQ(f.Grey(112, 104), 255);
    EXPECT_EQ(f.Grey(98, 120), 0) << "outside the ellipse";
}

TEST(FillShape, RectangleOutlineLeavesTheInsideOpen)
{
    // Angle 0 gives the upright rectangle and 0.5 radians a turned one; the same distances from
    // the centre must hold for both.
    for (double angle : {0.0, 0.5}) {
        SCOPED_TRACE(angle);
        ShapeFixture f;
        f.Activate(L"8bit");
        f.SetView(angle, false);
        EventFillFrameRect(f.event, 78, 78, 100, 100, 100, 100, kBlack, 255);
        EXPECT_EQ(f.Grey(128, 128), 0);
        const double c = std::cos(angle), s = std::sin(angle);
        // 45 pixels out from the centre along the turned x axis: inside the 10-pixel band.
        EXPECT_EQ(f.Grey(int(std::lround(128 + 45 * c)), int(std::lround(128 + 45 * s))), 255);
        // The half side is 50, so the band runs from 40 to 50 along this axis and 56 is outside
        // it.
        EXPECT_EQ(f.Grey(int(std::lround(128 + 56 * c)), int(std::lround(128 + 56 * s))), 0);
    }
}

TEST(FillShape, PolygonRules)
{
    const TList square = {{40, 40}, {120, 40}, {120, 120}, {40, 120}};
    std::set<std::pair<int, int>> plain;
    {
        ShapeFixture f;
        f.Activate(L"8bit");
        // The command takes the list by reference and empties it, so the calls work on copies and
        // the constant square can be reused.
        TList p = square;
        EventFillPolygon(f.event, p, kBlack, 255);
        EXPECT_TRUE(p.empty()) << "the list is emptied after the fill";
        plain = f.Covered();
        // Corners on whole coordinates cover pixels 40 to 119 in each direction; the far edge at
        // 120 is not included.
        EXPECT_EQ(plain.size(), 80u * 80u);
    }
    {
        // A closing repeat of the first point changes nothing.
        ShapeFixture f;
        f.Activate(L"8bit");
        TList p = square;
        p.push_back(square.front());
        EventFillPolygon(f.event, p, kBlack, 255);
        EXPECT_EQ(f.Covered(), plain);
    }
    {
        // Two points fill nothing and leave an empty list; a hidden layer leaves the list as it was.
        ShapeFixture f;
        f.Activate(L"8bit");
        TList p = {{10, 10}, {100, 100}};
        EventFillPolygon(f.event, p, kBlack, 255);
        EXPECT_TRUE(p.empty());
        EXPECT_EQ(f.undo.Count(), 0);
        f.Layer(L"8bit")->SetVisible(false);
        // The list has to be filled again because the call before emptied it. The two outcomes
        // differ: too few points use the list up, while a refused layer leaves the caller its
        // points.
        p = square;
        EventFillPolygon(f.event, p, kBlack, 255);
        EXPECT_EQ(p.size(), 4u);
        EXPECT_EQ(f.undo.Count(), 0);
    }
    {
        // The five-pointed star drawn in one stroke: its twice-wound centre is filled (non-zero rule).
        ShapeFixture f;
        f.Activate(L"8bit");
        TList star;
        for (int k = 0; k < 5; ++k) {
            // Starts at the top and steps 144 degrees, so it skips every second point and the
            // sides cross. The outline goes round the centre twice; an even-odd rule would leave a
            // hole there.
            const double a = -3.14159265358979 / 2 + k * 4 * 3.14159265358979 / 5;
            star.emplace_back(128 + 80 * std::cos(a), 128 + 80 * std::sin(a));
        }
        EventFillPolygon(f.event, star, kBlack, 255);
        EXPECT_EQ(f.Grey(128, 128), 255);
        EXPECT_EQ(f.Grey(128, 60), 255) << "a point of the star";
    }
    {
        // Rounded corners: a smooth curve through the corners bulges out past the square's sides.
        ShapeFixture f;
        f.Activate(L"8bit");
        f.Control().fillRound = true;
        f.Control().fillRoundness = 1.0;
        TList p = square;
        EventFillPolygon(f.event, p, kBlack, 255);
        // Both probes are 6 pixels outside the sides at 40, where the sharp polygon has nothing.
        EXPECT_EQ(f.Grey(80, 34), 255);
        EXPECT_EQ(f.Grey(34, 80), 255);
        EXPECT_FALSE(plain.count({80, 34}));
    }
}

TEST(FillShape, OnlyTheFillToolsPolygonGetsSymmetricCopies)
{
    // The lasso fill calls the polygon command with its own anti-aliasing: never mirrored.
    const TList square = {{150, 40}, {200, 40}, {200, 90}, {150, 90}};
    for (bool polygonTool : {true, false}) {
        SCOPED_TRACE(polygonTool);
        ShapeFixture f;
        f.Activate(L"8bit");
        f.MirrorAcrossVerticalCentre();
        if (polygonTool)
            f.Tool().SetFillPolygon();
        else
            f.Tool().SetFillLasso();
        TList p = square;
        EventFillPolygon(f.event, p, kBlack, 255, false);
        EXPECT_EQ(f.Grey(175, 60), 255);
        // The square spans x 150 to 200 and its reflection 56 to 106, so (81, 60) can be filled
        // only by the copy. The mirror is set in both runs; the selected tool alone decides.
        EXPECT_EQ(f.Grey(81, 60), polygonTool ? 255 : 0) << "the mirrored copy";
        EXPECT_EQ(f.Values(), (std::set<int>{0, 255})) << "the passed anti-aliasing flag is off";
    }
}

TEST(FillShape, LineAndPolygonOutlineBands)
{
    {
        ShapeFixture f;
        f.Activate(L"8bit");
        TList p = {{20, 100}, {200, 100}};
        EventFillLine(f.event, p, kBlack, 255);
        EXPECT_TRUE(p.empty());
        // A width of 10 centred on y = 100 covers rows 95 to 104, so 96 and 103 are inside while
        // 92 and 107 are clear of both edges.
        EXPECT_EQ(f.Grey(100, 96), 255) << "frame width 10, centred";
        EXPECT_EQ(f.Grey(100, 103), 255);
        EXPECT_EQ(f.Grey(100, 107), 0);
        EXPECT_EQ(f.Grey(100, 92), 0);
        TList one = {{20, 20}};
        EventFillLine(f.event, one, kBlack, 255);
        EXPECT_TRUE(one.empty());
        // Still the one step from the first line: a single point empties its list without
        // recording anything.
        EXPECT_EQ(f.undo.Count(), 1);
    }
    ShapeFixture f;
    f.Activate(L"8bit");
    TList p = {{40, 40}, {140, 40}, {140, 140}, {40, 140}, {40, 40}};
    EventFillFrame(f.event, p, kBlack, 255);
    EXPECT_TRUE(p.empty());
    // Unlike the line, the band is not centred on the path: it takes columns 40 to 49, so 45 is
    // filled and 36 is not.
    EXPECT_EQ(f.Grey(45, 90), 255) << "the band lies inside the outline";
    EXPECT_EQ(f.Grey(90, 90), 0);
    EXPECT_EQ(f.Grey(36, 90), 0);
}

TEST(FillShape, EveryPixelKindAndTheMaskAsOneUndoStep)
{
    struct Case
    {
        const wchar_t* layer;
        bool mask;
        // The colour layers are compared with the exact red. The grey, 1-bit, 16-bit and mask
        // cases ask only for a value other than zero, since they don't store the colour as given.
        std::function<bool(ShapeFixture&)> filled; // at canvas (20, 20)
    };
    const Case cases[] = {
        {L"child", false,
         [](ShapeFixture& f) { return f.Layer(L"child")->Img32().PixelGet(20, 20) == kRed; }},
        {L"64bit", false,
         [](ShapeFixture& f) { return f.Layer(L"64bit")->Img64().PixelGet(148, 148) == Bpp64(kRed); }},
        {L"8bit", false, [](ShapeFixture& f) { return f.Layer(L"8bit")->Img8().PixelGet(148, 148) != 0; }},
        {L"1bit", false, [](ShapeFixture& f) { return f.Layer(L"1bit")->Img1().PixelGet(20, 20) != 0; }},
        {L"16bit", false, [](ShapeFixture& f) { return f.Layer(L"16bit")->Img16().PixelGet(20, 20) != 0; }},
        {L"32bit", true,
         [](ShapeFixture& f) { return f.Layer(L"32bit")->Mask()->img.PixelGet(20, 20) != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layer, c.layer + wcslen(c.layer)));
        ShapeFixture f;
        f.Activate(c.layer);
        // Taken before the fill, so that one undo has to bring the whole recorded state back, not
        // just the probed pixel.
        const std::string before = f.State();
        // 1-bit pixels take a dark colour; the others the red.
        EventFillRect(f.event, 10, 10, 30, 30, 30, 30, std::wstring(c.layer) == L"1bit" ? kBlack : kRed, 255);
        EXPECT_TRUE(c.filled(f));
        EXPECT_EQ(f.undo.Count(), 1);
        EXPECT_EQ(f.Last(), c.mask ? "Fill Shape (Mask)" : "Fill Shape (Layer)");
        f.Undo();
        EXPECT_EQ(f.State(), before);
    }
}

TEST(FillShape, RefusalsLeaveTheDocumentAndTheHistoryAlone)
{
    struct Case
    {
        const char* name;
        std::function<void(ShapeFixture&)> set;
    };
    const Case cases[] = {
        {"busy", [](ShapeFixture& f) { f.event->TryBusy(); }},
        {"hidden", [](ShapeFixture& f) { f.Layer(L"child")->SetVisible(false); }},
        {"locked", [](ShapeFixture& f) { f.Layer(L"child")->SetLocked(true); }},
        {"vector layer", [](ShapeFixture& f) { f.Activate(L"vector"); }},
        {"pen layer", [](ShapeFixture& f) { f.Activate(L"pen"); }},
        {"folder", [](ShapeFixture& f) { f.Activate(L"folder"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeFixture f;
        f.Activate(L"child");
        c.set(f);
        // Taken after the case's setup, since hiding or locking the layer is itself a change that
        // must not count against the fills.
        const std::string before = f.State();
        EventFillRect(f.event, 10, 10, 30, 30, 30, 30, kRed, 255);
        EventFillEllipse(f.event, 10, 10, 30, 30, 30, 30, kRed, 255);
        TList p = {{10, 10}, {60, 10}, {60, 60}};
        EventFillPolygon(f.event, p, kRed, 255);
        EXPECT_EQ(f.State(), before);
        EXPECT_EQ(f.undo.Count(), 0);
    }
}

TEST(FillShape, AFolderIsFilledOnlyThroughItsMask)
{
    ShapeFixture f;
    f.Activate(L"folder");
    CDovidLayer* folder = f.Layer(L"folder");
    // The mask makes the difference: the same folder without one is among the refusals above.
    folder->CreateMask();
    f.Activate(L"folder");
    EventFillRect(f.event, 10, 10, 30, 30, 30, 30, kRed, 255);
    EXPECT_EQ(f.Last(), "Fill Shape (Mask)");
    EXPECT_NE(folder->Mask()->img.PixelGet(20, 20), 0);
}

TEST(FillShape, TheControllerFillsAFinishedPolygonThroughTheCommandTable)
{
    const CDovidEventCommands saved = CDovidEventCommands::Get();
    CDovidEventCommands other;
    other.selectDeselect = [](CDovidEvent*) -> int32_t { return 7; };
    // Puts in a table with a foreign entry to prove that registering the shape fills adds to the
    // current table. If it built a new one, this entry would be null afterwards.
    CDovidEventCommands::Register(other);
    RegisterShapeFillCommands();
    EXPECT_NE(CDovidEventCommands::Get().selectDeselect, nullptr) << "other entries stay";
    {
        ShapeFixture f;
        f.Activate(L"8bit");
        f.Tool().SetFillPolygon();
        f.event->PolygonPoints() = {{40, 40}, {120, 40}, {120, 120}, {40, 120}};
        // Finishing picks the command from the selected tool, so the tool has to be set before
        // each call. The points are written straight into the controller's list in place of mouse
        // clicks.
        f.event->FinishPolygon();
        EXPECT_EQ(f.Grey(80, 80), 255);
        EXPECT_EQ(f.Last(), "Fill Shape (Layer)");
        f.Tool().SetFillLine();
        f.event->PolygonPoints() = {{20, 200}, {200, 200}};
        f.event->FinishPolygon();
        EXPECT_EQ(f.Grey(100, 200), 255);
        f.Tool().SetFillFrame();
        f.event->PolygonPoints() = {{140, 140}, {240, 140}, {240, 180}, {140, 180}};
        f.event->FinishPolygon();
        // The list does not repeat its first point, yet this pixel is 2 columns in from the left
        // side, which joins the last point to the first. The frame is therefore closed on the way
        // to the fill.
        EXPECT_EQ(f.Grey(142, 160), 255);
        EXPECT_EQ(f.Grey(190, 160), 0);
        EXPECT_EQ(f.undo.Count(), 3);
    }
    // Puts back the whole earlier table, including the entry this test replaced, so later tests
    // don't meet the stub.
    CDovidEventCommands::Register(saved);
}

} // namespace
} // namespace vesk::test
