/*
 * Runs short Lua scripts through the brush program interpreter and checks what the bs_ functions
 * return, paint and record. CScriptScene ties a brush to a target layer, a copy of its stroke
 * start, the density buffers and an optional selection mask, then opens an interpreter on it;
 * results come back through Lua globals. On a 32-bit target the mode decides where a shape goes: 0
 * the colour buffer, 1 the coverage buffer, 2 the layer, 3 nowhere, the dab rectangle being
 * recorded in each. Scripts and layers count in layer pixels, buffers and mask in canvas pixels,
 * so expected places differ by the layer offset.
 */
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/script/brush_program.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/core/numbers.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace vesk;

namespace {

// The 400 x 300 layer at (100, 50) ends at (500, 350), inside the document. The two offsets
// differ, so mixing up x and y would show.
constexpr int kDocW = 600, kDocH = 400;
constexpr int kOfsX = 100, kOfsY = 50;

// One interpreter of an engine whose target is a 32-bit layer at (100, 50) on a 600 x 400 document.
struct CScriptScene
{
    // The brush is handed pointers to these members, so they are declared before it and outlive
    // it. The destructor body runs before any member goes, so the interpreter is closed while
    // brush and buffers still exist.
    CDovidBrushDensity density{kDocW, kDocH};
    CImageTile32 layer{400, 300};
    // The layer as it was when the stroke began; bs_reset puts these pixels back.
    CImageTile32 copy{400, 300};
    CImageTile1 layer1{64, 64};
    CImageTile1 copy1{64, 64};
    CImageTile8 layer8{64, 64};
    CImageTile8 copy8{64, 64};
    // As large as the document, because the selection is looked up by canvas position. Tests that
    // ask for a mask fill it before they draw.
    CImageTile8 mask{kDocW, kDocH};
    CDovidBrush brush;
    lua_State* L = nullptr;

    // Depths 1 and 8 pick the small 64 x 64 targets; any other value takes the 32-bit layer.
    // Without masked the brush gets a null mask and shapes are not limited by a selection.
    explicit CScriptScene(int depth = 32, bool masked = false)
    {
        const CImageTile8* m = masked ? &mask : nullptr;
        if (depth == 1)
            brush.Set1(nullptr, &layer1, &copy1, m, &density);
        else if (depth == 8)
            brush.Set8(nullptr, &layer8, &copy8, m, &density);
        else
            brush.Set32(nullptr, &layer, &copy, m, &density);
        // The target and its offset are set before the program is initialised and the interpreter
        // opened, so a script sees a complete brush from its first call.
        brush.SetLayerOfs(kOfsX, kOfsY);
        CDovidBrushProgram::Init(&brush);
        // Copy 0 is the one whose dab rectangle and debug lines the tests read through
        // brush.Lua(0).
        L = CDovidBrushProgram::NewState(&brush, 0);
    }
    ~CScriptScene() { CDovidBrushProgram::CloseState(L); }
    // A copied scene would close the same interpreter twice, and its brush would still point at
    // the first scene's images.
    CScriptScene(const CScriptScene&) = delete;
    CScriptScene& operator=(const CScriptScene&) = delete;

    void Run(const std::string& text)
    {
        // This ASSERT leaves Run only. Values and Text go on after it, which is why they test L
        // again before touching the stack.
        ASSERT_NE(L, nullptr);
        std::string error;
        EXPECT_TRUE(CDovidBrushProgram::Run(L, text, "test", error)) << error;
        EXPECT_EQ(error, "");
    }

    // The results of one call, as numbers.
    std::vector<double> Values(const std::string& call)
    {
        // Wrapping the call in a table constructor keeps every value it returns: bs_base() gives
        // two entries, and a function that returns nothing gives an empty table instead of an
        // error.
        Run("results__ = {" + call + "}");
        std::vector<double> out;
        if (!L) return out;
        lua_getfield(L, LUA_GLOBALSINDEX, "results__");
        const int n = int(lua_objlen(L, -1));
        // Lua arrays start at 1. Each element is popped again at once so that the table stays at
        // index -1 for the next read.
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            out.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        // Popping the table leaves the stack as it was found, so any number of calls can share one
        // interpreter.
        lua_pop(L, 1);
        return out;
    }

    std::string Text(const std::string& call)
    {
        Run("text__ = " + call);
        if (!L) return {};
        lua_getfield(L, LUA_GLOBALSINDEX, "text__");
        const char* s = lua_tostring(L, -1);
        // The characters belong to Lua and may go once the value is popped, so they are copied
        // first. A value that is neither string nor number gives null and becomes an empty string.
        std::string out = s ? s : "";
        lua_pop(L, 1);
        return out;
    }

    NRECT DabRect() { return brush.Lua(0).dabRect; }
};

// A tuple compares field by field and prints its four numbers when an expectation fails.
std::tuple<int, int, int, int> Box(const NRECT& r)
{
    return {r.x, r.y, r.width, r.height};
}

// Canvas pixels that a buffer holds something at.
template <class I, class F> std::vector<std::pair<int, int>> Marked(const I& image, F nonZero)
{
    // The scan goes row by row, so two buffers that hold the same pixels give equal lists and can
    // be compared directly.
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (nonZero(image.PixelGet(x, y))) out.emplace_back(x, y);
    return out;
}

TEST(BrushScriptFunctions, RegisteredInTheirFixedOrder)
{
    // A metatable on the globals records each new global as it is stored.
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    // The libraries are opened before the metatable is set, so their globals are not recorded.
    luaL_openlibs(L);
    // __newindex runs only for names not yet present, and rawset stores the value without
    // triggering it again. order__ is created before the metatable is attached and so does not
    // list itself.
    ASSERT_EQ(luaL_dostring(L, "order__ = {} setmetatable(_G, {__newindex = function(t, k, v) "
                               "order__[#order__ + 1] = k rawset(t, k, v) end})"),
              0);
    RegisterBrushScriptFunctions(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "order__");
    std::vector<std::string> names;
    for (int i = 1; i <= int(lua_objlen(L, -1)); ++i) {
        lua_rawgeti(L, -1, i);
        names.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
    // The whole list is compared, so a function that is added, dropped or moved has to be matched
    // here at the same place.
    const std::vector<std::string> expected = {"bs_param1",
                                               "bs_param2",
                                               "bs_param3",
                                               "bs_param4",
                                               "bs_param5",
                                               "bs_param6",
                                               "bs_param7",
                                               "bs_param8",
                                               "bs_param9",
                                               "bs_param10",
                                               "bs_setmode",
                                               "bs_setguide",
                                               "bs_setinterval",
                                               "bs_preview",
                                               "bs_lang",
                                               "bs_canvas_width",
                                               "bs_canvas_height",
                                               "bs_canvas_dpi",
                                               "bs_canvas_angle",
                                               "bs_canvas_zoom",
                                               "bs_width",
                                               "bs_width_max",
                                               "bs_width_min",
                                               "bs_opaque",
                                               "bs_opacity",
                                               "bs_distance",
                                               "bs_atan",
                                               "bs_rotate",
                                               "bs_srand",
                                               "bs_rand",
                                               "bs_grand",
                                               "bs_ms",
                                               "bs_count",
                                               "bs_base",
                                               "bs_dir",
                                               "bs_normal",
                                               "bs_fore",
                                               "bs_bg",
                                               "bs_forebg",
                                               "bs_pixel_get",
                                               "bs_pixel_get_alpha",
                                               "bs_pixel_get_layer",
                                               "bs_pixel_set",
                                               "bs_rect",
                                               "bs_ellipse",
                                               "bs_circle_average",
                                               "bs_circle_average_f",
                                               "bs_rect_average",
                                               "bs_polygon",
                                               "bs_polygon_move",
                                               "bs_polygon_move_center",
                                               "bs_polygon_rotate",
                                               "bs_polygon_mul",
                                               "bs_polygon_region",
                                               "bs_polygon_clear",
                                               "bs_bezier_begin",
                                               "bs_bezier_m",
                                               "bs_bezier_c",
                                               "bs_bezier_v",
                                               "bs_bezier_y",
                                               "bs_bezier_l",
                                               "bs_bezier_svgpath",
                                               "bs_bezier_move",
                                               "bs_bezier_move_center",
                                               "bs_bezier_rotate",
                                               "bs_bezier_mul",
                                               "bs_bezier_region",
                                               "bs_bezier_clear",
                                               "bs_fill",
                                               "bs_reset",
                                               "bs_debug_log",
                                               "bs_left",
                                               "bs_top",
                                               "bs_stroke_length",
                                               "bs_app_name",
                                               "bs_app_version"};
    EXPECT_EQ(names, expected);
}

TEST(BrushScriptFunctions, ValuesAndArgumentsCountedFromTheTop)
{
    CScriptScene s;
    struct TCase
    {
        const char* call;
        std::vector<double> expected;
    };
    const double halfPi = std::acos(-1.0) / 2;
    // bs_atan takes x before y: (0, 2) points along positive y and gives pi / 2. bs_left and
    // bs_top turn canvas positions into layer positions: 130 - 100 = 30 and 80 - 50 = 30. An empty
    // list means the call returns no values at all.
    const TCase cases[] = {
        {"bs_distance(3, 4)", {5}},
        {"bs_distance(0, 0)", {0}},
        // One value passed to a two-argument function is its last argument; the first reads 0.
        {"bs_distance(3)", {3}},
        // Extra values at the front are passed over.
        {"bs_distance(99, 6, 8)", {10}},
        {"bs_atan(0, 2)", {halfPi}},
        {"bs_atan(0, -2)", {-halfPi}},
        {"bs_atan(0, 0)", {0}},
        {"bs_left(130)", {30}},
        {"bs_top(80)", {30}},
        {"bs_base()", {-1, -1}},
        {"bs_rect_average(1, 2, 3)", {}},
    };
    for (const TCase& c : cases) {
        const std::vector<double> got = s.Values(c.call);
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(got.size(), c.expected.size()) << c.call;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-12) << c.call;
    }
    const std::vector<double> turned = s.Values("bs_rotate(1, 0, math.pi / 2)");
    // A quarter turn takes (1, 0) to (0, 1); the tolerance absorbs the rounding of the sine and
    // cosine.
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_NEAR(turned[0], 0, 1e-12);
    EXPECT_NEAR(turned[1], 1, 1e-12);
    EXPECT_EQ(s.Text("bs_app_name()"), "Kestvormel");
    EXPECT_EQ(s.Text("bs_app_version()"), "2.16.5");

    // The base is kept in canvas pixels and handed out in layer pixels: 150 - 100 = 50 and 60 - 50
    // = 10. In the table above, before it was set, both values read -1.
    s.brush.ProgramParam().baseX = 150;
    s.brush.ProgramParam().baseY = 60;
    EXPECT_EQ(s.Values("bs_base()"), (std::vector<double>{50, 10}));
}

TEST(BrushScriptFunctions, ForeBackBlendAndGenerator)
{
    CScriptScene s;
    s.brush.ProgramParam().foreground = TBpp32(0, 0, 0, 255);
    s.brush.ProgramParam().background = TBpp32(255, 255, 255, 255);
    // The argument is the share of foreground: 1 gives black and 0 white. For 0.5, 255 * 0.5 is
    // cut to 127, and white darkened by 127 leaves 128.
    EXPECT_EQ(s.Values("bs_forebg(1)"), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(s.Values("bs_forebg(0)"), (std::vector<double>{255, 255, 255}));
    // Opacity 127 of black over white.
    EXPECT_EQ(s.Values("bs_forebg(0.5)"), (std::vector<double>{128, 128, 128}));

    // The engine's generator: a seed repeats its sequence whatever the process-wide generator does.
    s.Run("bs_srand(7) first__ = {bs_rand(), bs_rand(), bs_grand(10, 0)}");
    // Reseeding the process-wide generator between the two runs would change the second sequence
    // if the script functions drew from it.
    NRandSeed(12345);
    s.Run("bs_srand(7) second__ = {bs_rand(), bs_rand(), bs_grand(10, 0)}");
    const std::vector<double> first = s.Values("unpack(first__)");
    EXPECT_EQ(first, s.Values("unpack(second__)"));
    ASSERT_EQ(first.size(), 3u);
    // Guards against a generator stuck on one value, which would also repeat perfectly.
    EXPECT_NE(first[0], first[1]);
    // With a spread of 0 the bell-shaped draw can only return its centre, 10.
    EXPECT_EQ(first[2], 10);
}

TEST(BrushScriptFunctions, SetIntervalClampsItsValue)
{
    // Values are held between 0.01 and 1: 5 becomes 1, 0 and -3 become 0.01, and 0.25 passes
    // unchanged. Each case gets a new scene, so no interval carries over from the one before.
    const std::pair<const char*, double> cases[] = {{"5", 1.0}, {"0", 0.01}, {"0.25", 0.25}, {"-3", 0.01}};
    for (const auto& c : cases) {
        CScriptScene s;
        s.Run(std::string("bs_setinterval(") + c.first + ")");
        EXPECT_DOUBLE_EQ(s.brush.ProgramInterval(), c.second) << c.first;
    }
}

// Each shape is drawn once in mode 0 (colour buffer) and once in mode 1 (coverage buffer): both land on the
// same canvas pixels, the script position moved by the layer offset.
TEST(BrushScriptFunctions, ColourAndCoverageModesLandAtOneCanvasPlace)
{
    struct TCase
    {
        const char* name;
        const char* draw;
        NRECT rect; // the recorded dab rectangle, layer pixels
    };
    // The rectangle is recorded as given. The ellipse of diameter 8 round (10, 10) spans 6 to 14
    // and grows by one pixel to start 5, size 10. The polygon's box, start (2, 2) and size 10 x 7,
    // grows by two on each side to start (0, 0) and size 14 x 11.
    const TCase cases[] = {
        {"rect", "bs_rect(0, 0, 4, 3, 200, 10, 10, 255)", NRECT(0, 0, 4, 3)},
        {"ellipse", "bs_ellipse(10, 10, 8, 8, 1, 200, 10, 10, 255)", NRECT(5, 5, 10, 10)},
        {"fill", "bs_polygon(2, 2) bs_polygon(12, 2) bs_polygon(12, 9) bs_fill(200, 10, 10, 255)",
         NRECT(0, 0, 14, 11)},
    };
    for (const TCase& c : cases) {
        CScriptScene colour;
        colour.Run(std::string("bs_setmode(0) ") + c.draw);
        CScriptScene coverage;
        coverage.Run(std::string("bs_setmode(1) ") + c.draw);
        const auto inColour = Marked(colour.density.dens32, [](TBpp32 p) { return p.a != 0; });
        const auto inCoverage = Marked(coverage.density.dens8, [](TBpp8 p) { return uint8_t(p) != 0; });
        // Two empty lists would be equal, so the shape must first be shown to have painted
        // something.
        ASSERT_FALSE(inColour.empty()) << c.name;
        EXPECT_EQ(inColour, inCoverage) << c.name;
        // Painted pixels are canvas positions and the recorded rectangle is in layer pixels, so
        // the offset is added before testing that nothing was painted outside it.
        for (const auto& [x, y] : inColour) {
            EXPECT_GE(x, kOfsX + c.rect.x) << c.name;
            EXPECT_GE(y, kOfsY + c.rect.y) << c.name;
            EXPECT_LT(x, kOfsX + c.rect.x + c.rect.width) << c.name;
            EXPECT_LT(y, kOfsY + c.rect.y + c.rect.height) << c.name;
        }
        EXPECT_EQ(Box(colour.DabRect()), Box(c.rect)) << c.name;
        EXPECT_EQ(Box(coverage.DabRect()), Box(c.rect)) << c.name;
        // Neither mode touches the layer itself.
        EXPECT_FALSE(colour.layer.SomeTileColored()) << c.name;
        EXPECT_FALSE(coverage.layer.SomeTileColored()) << c.name;
    }
    // The script's (0, 0) is canvas (100, 50) in the colour buffer, in the script's colour.
    CScriptScene s;
    s.Run("bs_rect(0, 0, 1, 1, 200, 10, 20, 255)");
    // Read at the layer offset, since the buffer covers the whole canvas.
    const TBpp32 p = s.density.dens32.PixelGet(kOfsX, kOfsY);
    EXPECT_EQ(p.r, 200);
    EXPECT_EQ(p.g, 10);
    EXPECT_EQ(p.b, 20);
    EXPECT_EQ(p.a, 255);
}

// The selection lies over the canvas: with the layer at (100, 50), only script x below 10 is selected.
TEST(BrushScriptFunctions, SelectionMaskReadAtCanvasPlaces)
{
    // Each shape reaches past script x = 10, so its right end is cut by the selection and not by
    // its own size.
    const char* const shapes[] = {
        "bs_rect(0, 0, 20, 6, 0, 0, 0, 255)",
        "bs_ellipse(10, 10, 16, 16, 0, 0, 0, 0, 255)",
        "bs_polygon(0, 0) bs_polygon(20, 0) bs_polygon(20, 8) bs_polygon(0, 8) bs_fill(0, 0, 0, 255)",
        "for x = 0, 19 do bs_pixel_set(x, 2, 0, 0, 0, 255) end",
    };
    for (int mode = 0; mode <= 2; ++mode)
        for (const char* shape : shapes) {
            CScriptScene s(32, true);
            // Canvas columns 0 to 109 are selected, which is script x up to 9.
            for (int y = 0; y < kDocH; ++y)
                for (int x = 0; x < kOfsX + 10; ++x)
                    s.mask.PixelSet(x, y, TBpp8(255));
            s.Run("bs_setmode(" + std::to_string(mode) + ") " + shape);
            std::vector<std::pair<int, int>> canvas;
            if (mode == 0) canvas = Marked(s.density.dens32, [](TBpp32 p) { return p.a != 0; });
            if (mode == 1) canvas = Marked(s.density.dens8, [](TBpp8 p) { return uint8_t(p) != 0; });
            // In mode 2 the shape is in the layer, whose positions need the offset to become
            // canvas positions; the two buffers already count in canvas pixels.
            if (mode == 2)
                for (const auto& [x, y] : Marked(s.layer, [](TBpp32 p) { return p.a != 0; }))
                    canvas.emplace_back(x + kOfsX, y + kOfsY);
            ASSERT_FALSE(canvas.empty()) << mode << " " << shape;
            int right = 0;
            for (const auto& xy : canvas)
                right = std::max(right, xy.first);
            // The last painted column must be 109. A mask looked up at layer positions would let
            // the shapes run on, the rectangle as far as canvas column 119.
            EXPECT_EQ(right, kOfsX + 9) << mode << " " << shape;
        }
}

// A partial selection takes its complement off the shape's alpha rather than scaling it: a half-transparent
// shape (alpha 128) over mask values 255, 200, 128, 100 and 0 keeps 128, 73, 1, 0 and 0 (scaling would keep
// 128, 100, 64, 50 and 0). Rectangles and polygons alike, on every kind of target, and the engine's work
// tiles they pass through are empty again afterwards.
TEST(BrushScriptFunctions, PartialSelectionIsSubtractedFromTheShapesAlpha)
{
    struct TCase
    {
        const char* name;
        int depth;
        int mode;
        bool eraser;
        int start;   // every layer pixel before the shape
        // For alpha 128 the mask value 200 leaves 128 - (255 - 200) = 73 and 128 leaves 128 - 127
        // = 1; 100 would give -27 and is held at 0. On grey, painting 73 gives 200 + 55 * 73 / 255
        // = 215 after truncation, while erasing gives 200 - 73 = 127.
        int want[5]; // at script (i, 1) over mask value i
    };
    // clang-format off
    const TCase cases[] = {
        {"layer alpha",     32, 2, false, 0,   {128, 73, 1, 0, 0}},
        {"colour buffer",   32, 0, false, 0,   {128, 73, 1, 0, 0}},
        {"coverage",        32, 1, false, 0,   {128, 73, 1, 0, 0}},
        // Black over grey 200: 200 + (255 - 200) * alpha / 255.
        {"grey layer",       8, 0, false, 200, {227, 215, 200, 200, 200}},
        {"grey eraser",      8, 0, true,  200, {72, 127, 199, 200, 200}},
        // One bit: selected from 128 up, alpha ignored.
        {"one bit",          1, 0, false, 0,   {1, 1, 1, 0, 0}},
        {"one-bit eraser",   1, 0, true,  1,   {0, 0, 0, 1, 1}},
    };
    // clang-format on
    const int maskValues[5] = {255, 200, 128, 100, 0};
    // Both shapes cover script columns 0 to 4 and rows 0 to 3, so one table of results serves
    // them; the values are read in row 1, inside the shape.
    const char* const shapes[] = {
        "bs_rect(0, 0, 5, 4, 0, 0, 0, 128)",
        "bs_polygon(0, 0) bs_polygon(5, 0) bs_polygon(5, 4) bs_polygon(0, 4) bs_fill(0, 0, 0, 128)",
    };
    for (const TCase& c : cases)
        for (const char* shape : shapes) {
            CScriptScene s(c.depth, true);
            // Each of the five columns gets its own mask value at its canvas position, so a single
            // shape tests all five strengths.
            for (int y = 0; y < kDocH; ++y)
                for (int i = 0; i < 5; ++i)
                    s.mask.PixelSet(kOfsX + i, y, TBpp8(uint8_t(maskValues[i])));
            // Both small layers are filled in every case; only the one that matches the depth is
            // the brush's target and is read later.
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    s.layer8.PixelSet(x, y, TBpp8(uint8_t(c.start)));
                    s.layer1.PixelSet(x, y, TBpp1(uint8_t(c.start)));
                }
            CDovidBrushProgramParam& p = s.brush.ProgramParam();
            // The work tiles are created here so that the test can look into them afterwards. Each
            // has the size of what it serves: the 32-bit layer, the two small layers, and the
            // canvas for coverage.
            p.work32 = std::make_unique<CImageTile32>(400, 300);
            p.work8 = std::make_unique<CImageTile8>(64, 64);
            p.work1 = std::make_unique<CImageTile1>(64, 64);
            p.workCoverage = std::make_unique<CImageTile8>(kDocW, kDocH);
            // Set before the script runs, since it decides whether the shape adds paint or takes
            // it away.
            s.brush.SetTmpEraser(c.eraser);
            s.Run("bs_setmode(" + std::to_string(c.mode) + ") " + shape);
            for (int i = 0; i < 5; ++i) {
                // -1 equals none of the wanted values, so a case that matches none of the branches
                // below fails instead of passing by accident.
                int got = -1;
                if (c.depth == 8) got = uint8_t(s.layer8.PixelGet(i, 1));
                if (c.depth == 1) got = uint8_t(s.layer1.PixelGet(i, 1));
                if (c.depth == 32 && c.mode == 2) got = s.layer.PixelGet(i, 1).a;
                // The buffers are read at canvas places, hence the offset; the layers above are
                // read at the script's own position.
                if (c.depth == 32 && c.mode == 0) got = s.density.dens32.PixelGet(kOfsX + i, kOfsY + 1).a;
                if (c.depth == 32 && c.mode == 1)
                    got = uint8_t(s.density.dens8.PixelGet(kOfsX + i, kOfsY + 1));
                EXPECT_EQ(got, c.want[i]) << c.name << ", mask " << maskValues[i] << ", " << shape;
            }
            // An empty tile here means that the shape left nothing behind for a later one to pick
            // up.
            EXPECT_FALSE(p.work32->SomeTileColored()) << c.name << ", " << shape;
            EXPECT_FALSE(p.work8->SomeTileColored()) << c.name << ", " << shape;
            EXPECT_FALSE(p.work1->SomeTileColored()) << c.name << ", " << shape;
            EXPECT_FALSE(p.workCoverage->SomeTileColored()) << c.name << ", " << shape;
        }
}

TEST(BrushScriptFunctions, DirectModeDrawsIntoTheLayerAndOtherModesOnlyRecord)
{
    CScriptScene direct;
    // Mode 2 goes straight to the layer at the script's position, without the canvas offset, and
    // bypasses the colour buffer.
    direct.Run("bs_setmode(2) bs_rect(3, 4, 2, 2, 0, 0, 255, 255)");
    EXPECT_EQ(direct.layer.PixelGet(3, 4).b, 255);
    EXPECT_FALSE(direct.density.dens32.SomeTileColored());

    CScriptScene none;
    // Mode 3 paints nowhere, yet the rectangle is still recorded, unchanged and in layer pixels.
    none.Run("bs_setmode(3) bs_rect(3, 4, 2, 2, 0, 0, 255, 255)");
    EXPECT_FALSE(none.layer.SomeTileColored());
    EXPECT_FALSE(none.density.dens32.SomeTileColored());
    EXPECT_FALSE(none.density.dens8.SomeTileColored());
    EXPECT_EQ(Box(none.DabRect()), Box(NRECT(3, 4, 2, 2)));
}

// Grey layers take colour-mode shapes themselves (dark is much paint) and coverage-mode shapes in the
// coverage buffer; one-bit layers take every mode themselves; the temporary eraser takes paint away.
TEST(BrushScriptFunctions, GreyAndOneBitLayers)
{
    struct TCase
    {
        int depth;
        int mode;
        bool eraser;
        const char* draw;
        int layerValue;    // at script (3, 3), the layer starting at 200 (grey) or 1 (one-bit)
        bool coverageUsed; // the coverage buffer got the shape
    };
    // On grey, opaque black sets 255 and opaque white 0; erasing with alpha 100 leaves 200 - 100 =
    // 100, and alpha 255 stops at 0. On one-bit layers a white shape clears the bit even without
    // the eraser, in coverage mode too. Position (3, 3) lies inside each shape.
    const TCase cases[] = {
        {8, 0, false, "bs_rect(0, 0, 8, 8, 0, 0, 0, 255)", 255, false},
        {8, 0, false, "bs_rect(0, 0, 8, 8, 255, 255, 255, 255)", 0, false},
        {8, 0, true, "bs_rect(0, 0, 8, 8, 0, 0, 0, 100)", 100, false},
        {8, 0, true, "bs_ellipse(3, 3, 8, 8, 0, 0, 0, 0, 255)", 0, false},
        {8, 2, false, "bs_pixel_set(3, 3, 0, 0, 0, 255)", 255, false},
        {8, 1, false, "bs_rect(0, 0, 8, 8, 0, 0, 0, 255)", 200, true},
        {1, 0, false, "bs_rect(0, 0, 8, 8, 255, 255, 255, 255)", 0, false},
        {1, 1, false, "bs_ellipse(3, 3, 8, 8, 0, 255, 255, 255, 255)", 0, false},
        {1, 1, true, "bs_polygon(0, 0) bs_polygon(8, 0) bs_polygon(8, 8) bs_fill(0, 0, 0, 255)", 0, false},
    };
    for (const TCase& c : cases) {
        CScriptScene s(c.depth);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Starting at 200, and at 1 for one bit, leaves something to erase, and on grey
                // there is also room to add paint.
                s.layer8.PixelSet(x, y, TBpp8(200));
                s.layer1.PixelSet(x, y, TBpp1(1));
            }
        s.brush.SetTmpEraser(c.eraser);
        s.Run("bs_setmode(" + std::to_string(c.mode) + ") " + c.draw);
        const int got = c.depth == 8 ? uint8_t(s.layer8.PixelGet(3, 3)) : uint8_t(s.layer1.PixelGet(3, 3));
        EXPECT_EQ(got, c.layerValue) << c.draw << " mode " << c.mode << " eraser " << c.eraser;
        // The flag is compared both ways: only the grey layer in coverage mode may touch this
        // buffer.
        EXPECT_EQ(s.density.dens8.SomeTileColored(), c.coverageUsed) << c.draw;
    }
}

TEST(BrushScriptFunctions, EllipseBeyond2000TakesThePolygonPath)
{
    // The disc records its square grown by one pixel; the polygon its outline's box grown by two.
    struct TCase
    {
        const char* call;
        NRECT rect;
    };
    // At diameter 2000 the square from -1000 to 1000 grows by one, to start -1001 and width 2002.
    // At 2001 the outline's box grows by two, to start -1002 and width 2004. The small circles go
    // from 15 to 25 and become start 14, width 12.
    const TCase cases[] = {
        {"bs_ellipse(0, 0, 2000, 2000, 0, 0, 0, 0, 255)", NRECT(-1001, -1001, 2002, 2002)},
        {"bs_ellipse(0, 0, 2001, 2001, 0, 0, 0, 0, 255)", NRECT(-1002, -1002, 2004, 2004)},
        {"bs_ellipse(20, 20, 10, 10, 1, 0, 0, 0, 255)", NRECT(14, 14, 12, 12)},
        {"bs_ellipse(20, 20, 10, 10, 0, 0, 0, 0, 255)", NRECT(14, 14, 12, 12)},
    };
    // One entry is added per case, in table order; the last check depends on entries 2 and 3 being
    // the two small circles that differ only in angle.
    std::vector<std::vector<std::pair<int, int>>> drawn;
    for (const TCase& c : cases) {
        CScriptScene s;
        s.Run(std::string("bs_setmode(1) ") + c.call);
        EXPECT_EQ(Box(s.DabRect()), Box(c.rect)) << c.call;
        drawn.push_back(Marked(s.density.dens8, [](TBpp8 p) { return uint8_t(p) != 0; }));
        EXPECT_FALSE(drawn.back().empty()) << c.call;
    }
    // The angle does not turn a circle.
    EXPECT_EQ(drawn[2], drawn[3]);
}

TEST(BrushScriptFunctions, PixelGetReadsTheLayerAsTheScriptSeesIt)
{
    CScriptScene s32;
    // The pixel is built blue first, but the script receives red, green, blue, alpha: 10, 20, 30,
    // 40.
    s32.layer.PixelSet(2, 3, TBpp32(30, 20, 10, 40)); // b, g, r, a
    EXPECT_EQ(s32.Values("bs_pixel_get(2, 3)"), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(s32.Values("bs_pixel_get_alpha(2, 3)"), (std::vector<double>{40}));
    // Column 0 is painted so that an x of -1 pulled in to the border would read this pixel; zeros
    // show that it counts as outside. Likewise 400 is one past the last column, 399.
    s32.layer.PixelSet(0, 3, TBpp32(30, 20, 10, 40));
    EXPECT_EQ(s32.Values("bs_pixel_get(-1, 3)"), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(s32.Values("bs_pixel_get(400, 3)"), (std::vector<double>{0, 0, 0, 0}));

    CScriptScene s1(1);
    s1.layer1.PixelSet(5, 6, TBpp1(1));
    s1.layer1.PixelSet(0, 6, TBpp1(1));
    // A set bit reads as opaque black and a clear one as opaque white. Outside the layer
    // bs_pixel_get also gives opaque white, while bs_pixel_get_alpha gives 0.
    EXPECT_EQ(s1.Values("bs_pixel_get(5, 6)"), (std::vector<double>{0, 0, 0, 255}));
    EXPECT_EQ(s1.Values("bs_pixel_get(6, 6)"), (std::vector<double>{255, 255, 255, 255}));
    EXPECT_EQ(s1.Values("bs_pixel_get(-1, 6)"), (std::vector<double>{255, 255, 255, 255}));
    EXPECT_EQ(s1.Values("bs_pixel_get_alpha(5, 6)"), (std::vector<double>{255}));
    EXPECT_EQ(s1.Values("bs_pixel_get_alpha(-1, 6)"), (std::vector<double>{0}));
}

// Another layer's pixel: the index counted from the active layer, the position moved between the two
// layers' offsets; anything but a pixel layer reads zeros.
TEST(BrushScriptFunctions, PixelGetLayerReadsNeighbours)
{
    CDovidEngineParam param;
    CDovidEngine doc{param};
    doc.Initialize(64, 64);
    // Adds a layer of the document's size at the given offset. The returned pointers are used
    // after later additions, so the table must keep its layers in place as it grows.
    auto push = [&doc](TLayerType type, int ox, int oy) {
        CDovidLayer* l = doc.LayerTable().Add();
        l->Initialize(type, doc.Width(), doc.Height(), &doc);
        l->SetOffset(ox, oy);
        return l;
    };
    // The number of layers before the first push is also the index of the first pushed layer,
    // whatever the document started with.
    const int base = doc.LayerCount();
    CDovidLayer* active = push(kLayer32Bpp, 10, 5);
    CDovidLayer* grey = push(kLayer8Bpp, 0, 0);
    push(kLayerFolder, 0, 0);
    CDovidLayer* colour = push(kLayer32Bpp, 4, 4);
    doc.SetActive(base);
    ASSERT_EQ(doc.ActiveLayer(), active);
    // Script (3, 2) on the active layer at (10, 5) is canvas (13, 7). The grey layer at (0, 0)
    // therefore holds its mark at (13, 7) and the colour layer at (4, 4) holds it at (9, 3).
    grey->Img8().PixelSet(13, 7, TBpp8(255));
    colour->Img32().PixelSet(9, 3, TBpp32(3, 2, 1, 255));
    active->Img32().PixelSet(3, 2, TBpp32(9, 9, 9, 9));

    CDovidBrushDensity density{64, 64};
    CImageTile32 copy{64, 64};
    CDovidBrush brush;
    brush.Set32(&doc, &active->Img32(), &copy, nullptr, &density);
    // The same offset as the active layer's; it has to agree for script positions to match.
    brush.SetLayerOfs(10, 5);
    CDovidBrushProgram::Init(&brush);
    lua_State* L = CDovidBrushProgram::NewState(&brush, 0);
    ASSERT_NE(L, nullptr);
    struct TCase
    {
        std::string call;
        std::vector<double> expected;
    };
    // Grey 255 reads as opaque black and its unpainted neighbour as opaque white. Index 2 is the
    // folder and 4 lies past the last layer; -1 - base leads to layer index -1. These three read
    // zeros.
    const TCase cases[] = {
        {"bs_pixel_get_layer(3, 2, 0)", {9, 9, 9, 9}},
        {"bs_pixel_get_layer(3, 2, 1)", {0, 0, 0, 255}},
        {"bs_pixel_get_layer(4, 2, 1)", {255, 255, 255, 255}},
        {"bs_pixel_get_layer(3, 2, 2)", {0, 0, 0, 0}},
        {"bs_pixel_get_layer(3, 2, 3)", {1, 2, 3, 255}},
        {"bs_pixel_get_layer(3, 2, 4)", {0, 0, 0, 0}},
        {"bs_pixel_get_layer(3, 2, -1 - " + std::to_string(base) + ")", {0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        std::string error;
        ASSERT_TRUE(CDovidBrushProgram::Run(L, "r__ = {" + c.call + "}", "test", error)) << error;
        lua_getfield(L, LUA_GLOBALSINDEX, "r__");
        std::vector<double> got;
        for (int i = 1; i <= int(lua_objlen(L, -1)); ++i) {
            lua_rawgeti(L, -1, i);
            got.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        EXPECT_EQ(got, c.expected) << c.call;
    }
    CDovidBrushProgram::CloseState(L);
}

TEST(BrushScriptFunctions, PolygonRegionAndFill)
{
    CScriptScene s;
    struct TCase
    {
        const char* build;
        std::vector<double> region;
    };
    // A region is left, top, width and height between the outermost points: one point has size 0
    // and an empty polygon -1. Centring moves the box from 0..4 by 0..2 round its middle (2, 1),
    // giving (-2, -1). Multiplying by (2, -1) turns (1, 2) and (2, 3) into (2, -2) and (4, -3).
    const TCase cases[] = {
        {"", {0, 0, -1, -1}},
        {"bs_polygon(3, 4)", {3, 4, 0, 0}},
        {"bs_polygon(3, 4) bs_polygon(-1, 10)", {-1, 4, 4, 6}},
        {"bs_polygon(1, 1) bs_polygon(3, 1) bs_polygon_move(10, 20)", {11, 21, 2, 0}},
        {"bs_polygon(0, 0) bs_polygon(4, 2) bs_polygon_move_center()", {-2, -1, 4, 2}},
        {"bs_polygon(1, 2) bs_polygon(2, 3) bs_polygon_mul(2, -1)", {2, -3, 2, 1}},
    };
    for (const TCase& c : cases) {
        // The interpreter is shared by the cases and the polygon survives from one Run to the
        // next, so each case clears it first.
        s.Run(std::string("bs_polygon_clear() ") + c.build);
        EXPECT_EQ(s.Values("bs_polygon_region()"), c.region) << c.build;
    }

    // Two points fill nothing and still empty the polygon.
    s.Run("bs_polygon_clear() bs_polygon(0, 0) bs_polygon(50, 50) bs_fill(0, 0, 0, 255)");
    EXPECT_EQ(s.Values("bs_polygon_region()"), (std::vector<double>{0, 0, -1, -1}));
    EXPECT_FALSE(s.density.dens32.SomeTileColored());

    // A path of two subpaths fills both, each even-odd, and is emptied.
    s.Run("bs_bezier_begin(0, 0) bs_bezier_l(10, 0) bs_bezier_l(10, 10) bs_bezier_l(0, 10) "
          "bs_bezier_m(20, 0) bs_bezier_l(30, 0) bs_bezier_l(30, 10) bs_bezier_l(20, 10) "
          "bs_fill(0, 0, 0, 255)");
    EXPECT_EQ(s.Values("bs_bezier_region()"), (std::vector<double>{0, 0, -1, -1}));
    // The two squares cover x from 0 to 10 and from 20 to 30; 5 and 25 lie inside them, 15 in the
    // gap that must stay empty.
    EXPECT_NE(s.density.dens32.PixelGet(kOfsX + 5, kOfsY + 5).a, 0);
    EXPECT_NE(s.density.dens32.PixelGet(kOfsX + 25, kOfsY + 5).a, 0);
    EXPECT_EQ(s.density.dens32.PixelGet(kOfsX + 15, kOfsY + 5).a, 0);
}

// The polygon and the path outlive a dab, beyond the interpreter's memory cap: a script adding to them in a
// loop on every dab stops growing them at their limit, and what it built so far stays fillable.
TEST(BrushScriptFunctions, PolygonAndPathStopGrowingAcrossDabs)
{
    struct TRow
    {
        const char* start; // empties the shape and puts its first point at 0, 0
        const char* add;
        const char* addFar;
        const char* region;
    };
    // Each kind of segment has its own row, since the limit has to hold for all of them. The near
    // additions keep the box at (0, 0, 1, 1), so a far point that was accepted would be seen at
    // once.
    const TRow rows[] = {
        {"bs_polygon_clear() bs_polygon(0, 0)", "bs_polygon(1, 1)", "bs_polygon(5000, 5000)",
         "bs_polygon_region()"},
        {"bs_bezier_begin(0, 0)", "bs_bezier_l(1, 1)", "bs_bezier_l(5000, 5000)", "bs_bezier_region()"},
        {"bs_bezier_begin(0, 0)", "bs_bezier_c(1, 1, 1, 1, 1, 1)", "bs_bezier_c(1, 1, 1, 1, 5000, 5000)",
         "bs_bezier_region()"},
        {"bs_bezier_begin(0, 0)", "bs_bezier_v(1, 1, 1, 1)", "bs_bezier_v(1, 1, 5000, 5000)",
         "bs_bezier_region()"},
        {"bs_bezier_begin(0, 0)", "bs_bezier_y(1, 1, 1, 1)", "bs_bezier_y(1, 1, 5000, 5000)",
         "bs_bezier_region()"},
    };
    CScriptScene s;
    for (const TRow& r : rows) {
        // Two dabs of 600,000 additions each, every one well inside a dab's instruction budget.
        const std::string dab = std::string("for i = 1, 600000 do ") + r.add + " end";
        s.Run(r.start);
        // One dab makes 600,000 additions and two make 1,200,000, so the limit is passed only
        // because the shape is kept between dabs.
        s.Run(dab);
        s.Run(dab);
        s.Run(r.addFar);
        // The region is still that of the early points: the far one was refused, and what had been
        // built is intact.
        EXPECT_EQ(s.Values(r.region), (std::vector<double>{0, 0, 1, 1})) << r.add;
        // Emptied, the shape takes points again (a curve's box is measured on its flattening: near 5000).
        s.Run(std::string(r.start) + " " + r.addFar);
        const std::vector<double> far = s.Values(r.region);
        ASSERT_EQ(far.size(), 4u);
        EXPECT_GT(far[2], 4990) << r.add;
        // Both shapes are emptied because the next row works in the same interpreter.
        s.Run("bs_polygon_clear() bs_bezier_clear()");
    }
}

// Values a script may pass by mistake or on purpose: nothing fails, nothing is drawn where it should not be.
// Extreme arguments leave a state the stroke can go on from, in every mode: a shape wholly off the layer,
// without size or without points paints nothing and adds nothing to the dab's rectangle, readers and
// settings write nothing and keep the mode and a usable interval, and the next ordinary call paints
// exactly its own rectangle.
TEST(BrushScriptFunctions, ExtremeArgumentsAreHarmless)
{
    struct TRow
    {
        const char* call;
        bool paints;
        bool setsInterval = false;
    };
    // Rows marked as painting may cover part of the layer, so for them only the mode, the bounds
    // of the rectangle and the following call are checked. The others must leave every buffer
    // untouched.
    const TRow rows[] = {
        {"bs_rect(1e300, -1e300, 1e300, 1e300, 0, 0, 0, 255)", false},
        {"bs_rect(2147483647, 2147483647, 2147483647, 2147483647, 0, 0, 0, 255)", false},
        {"bs_pixel_set(-2147483648, 1e20, 0, 0, 0, 255)", false},
        {"bs_ellipse(0/0, 1/0, 1e300, 1e300, 0, 0, 0, 0, 255)", true},
        {"bs_ellipse(5, 5, -4, -4, 0, 0, 0, 0, 255)", false},
        {"bs_polygon(1e300, 0) bs_polygon(-1e300, 1e300) bs_polygon(0, -1e300) bs_fill(0, 0, 0, 255)", true},
        {"bs_pixel_get(1e300, -1e300) bs_pixel_get_layer(0, 0, 2147483647) bs_circle_average(0, 0, 1e300)",
         false},
        {"bs_srand(1e300) bs_grand(1e300, 1e300) bs_forebg(1e300) bs_setinterval(0/0)", false, true},
        {"bs_bezier_svgpath('M 0 0 L 10 x') bs_bezier_svgpath() bs_fill(0, 0, 0, 255) bs_debug_log({})",
         false},
    };
    // Looks at the layer and at each density buffer a shape could reach, including the wider ones,
    // so that paint in the wrong place is noticed too.
    auto written = [](CScriptScene& s) {
        auto any = [](const auto& image) { return image.SomeTileColored(); };
        return any(s.layer) || any(s.density.dens32) || any(s.density.dens8) || any(s.density.densU16[0]) ||
               any(s.density.densU64[0]);
    };
    const TBpp32 red(0, 0, 255, 255);
    for (const TRow& row : rows) {
        for (int mode = 0; mode <= 2; ++mode) {
            SCOPED_TRACE(std::string(row.call) + " in mode " + std::to_string(mode));
            // A new scene for each row and mode, so one extreme call cannot hide the effect of
            // another.
            CScriptScene s;
            s.Run("bs_setmode(" + std::to_string(mode) + ") " + row.call);
            EXPECT_EQ(s.brush.ProgramMode(), mode);
            if (row.setsInterval) {
                // Both bounds also catch a NaN taken over from 0/0, because any comparison with
                // NaN is false.
                EXPECT_GE(s.brush.ProgramInterval(), 0.01);
                EXPECT_LE(s.brush.ProgramInterval(), 1.0);
            }
            if (!row.paints) {
                EXPECT_FALSE(written(s));
            }
            // Coordinates are clamped to +-2^29 before any arithmetic (a filled shape's box then grows by
            // its edge), so the dab's rectangle stays bounded and its sums cannot overflow.
            const NRECT r = s.DabRect();
            constexpr int64_t kBound = (int64_t(1) << 29) + 4;
            // A null rectangle means that nothing was recorded and has no bounds to test.
            if (!r.IsNull()) {
                EXPECT_GE(r.x, -kBound);
                EXPECT_GE(r.y, -kBound);
                // Widened to 64 bits before adding, so the test's own sum cannot overflow while
                // looking for large values.
                EXPECT_LE(int64_t(r.x) + r.width, 2 * kBound);
                EXPECT_LE(int64_t(r.y) + r.height, 2 * kBound);
            }
            // The next call, on the layer itself, paints its rectangle and nothing beside it.
            s.Run("bs_setmode(2) bs_rect(2, 3, 4, 5, 255, 0, 0, 255)");
            // The rectangle at (2, 3), 4 wide and 5 high, ends at (5, 7); these are its first and
            // last pixels.
            EXPECT_EQ(s.layer.PixelGet(2, 3), red);
            EXPECT_EQ(s.layer.PixelGet(5, 7), red);
            // (6, 3) and (2, 8) lie just outside it. They are tested only if the extreme call
            // painted nothing, since it could have coloured them itself.
            if (!row.paints) {
                EXPECT_EQ(s.layer.PixelGet(6, 3).a, 0);
                EXPECT_EQ(s.layer.PixelGet(2, 8).a, 0);
            }
        }
    }
}

TEST(BrushScriptFunctions, PolygonKeepsAtMostAMillionPoints)
{
    CScriptScene s;
    s.Run("for i = 1, 1000005 do bs_polygon(i, 0) end");
    EXPECT_EQ(s.brush.ProgramParam().polygon.size(), 1000000u);
    // The last five points are refused and the earlier ones kept, so the final entry is the
    // millionth point.
    EXPECT_EQ(s.brush.ProgramParam().polygon.back().x, 1000000);
}

TEST(BrushScriptFunctions, DebugLogGoesToTheFirstCopyAndIsBounded)
{
    CScriptScene s;
    s.Run("for i = 1, 1005 do bs_debug_log('line ' .. i) end");
    // Of the 1005 lines the first 1000 stay and later ones are dropped, so the log holds the start
    // of the output.
    ASSERT_EQ(s.brush.Lua(0).debugLines.size(), 1000u);
    EXPECT_EQ(s.brush.Lua(0).debugLines.front(), "line 1");
    EXPECT_EQ(s.brush.Lua(0).debugLines.back(), "line 1000");
}

TEST(BrushScriptFunctions, ResetRestoresTheStrokeStart)
{
    CScriptScene s;
    // A pixel that only the copy holds tells restoring from clearing: after the reset it has to
    // appear in the layer with blue 1.
    s.copy.PixelSet(1, 1, TBpp32(1, 2, 3, 255));
    // Paints the layer directly and then the colour buffer, so the reset has both to undo.
    s.Run("bs_setmode(2) bs_rect(0, 0, 4, 4, 255, 0, 0, 255) bs_setmode(0) bs_rect(0, 0, 4, 4, 255, 0, 0, "
          "255)");
    ASSERT_TRUE(s.layer.SomeTileColored());
    s.Run("bs_reset()");
    EXPECT_EQ(s.layer.PixelGet(0, 0).a, 0);
    EXPECT_EQ(s.layer.PixelGet(1, 1).b, 1);
    EXPECT_FALSE(s.density.dens32.SomeTileColored());
    // The recorded rectangle is emptied along with the paint, so the dab no longer claims an area
    // it has not painted.
    EXPECT_TRUE(s.DabRect().IsNull());
}

} // namespace
