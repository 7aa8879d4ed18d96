/*
 * Holds the built-in brush scripts to a table of what each should say about itself and which
 * density plane it should draw to. Scripts() supplies the expectations and CScriptBrush sets up an
 * engine for one script from the Qt resources. The descriptive tests query name, slots, size and
 * base, while DrawStroke calls the script's main directly, without the engine's own stroke
 * pipeline, and Pixels captures the result for comparison. The script language is process-wide, so
 * the test that changes it puts the earlier one back.
 */
#include "engine/brush/brush_info.h"
#include "engine/script/brush_program.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"

#include <gtest/gtest.h>

#include <QFile>
// Qt's keyword macro would hide the brush record's option slots.
#undef slots

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vesk;

namespace {

// The answer expected from one option function of a script: its label in the default language, its
// range and its default.
struct TSlotDesc
{
    std::wstring label;
    int min, max, def;
};

struct TScriptDesc
{
    const char* file;
    std::wstring name;
    // In slot order: element k is what GetProgramParam has to return for slot k, and slots past
    // the end must be absent.
    std::vector<TSlotDesc> options;
    // When false the script offers no size of its own, and the size and ratio beside it are only
    // fillers that are not compared.
    bool hasSize;
    double size, ratio;
    // 0 means the script draws into the 32-bit density plane, 1 that it draws into the 8-bit one.
    int mode;
    bool useBase;
};

// Shared by the scripts that leave this option off by default. Thorn spells out its own entry
// because its default is 1.
const TSlotDesc kOpacity{L"Opacity by Pressure", 0, 1, 0};
const TSlotDesc kLines{L"Number of Lines", 2, 32, 5};

const std::vector<TScriptDesc>& Scripts()
{
    // The order matters: TwoEnginesOnTwoThreads picks its scripts by position, index 1 and index
    // 8.
    static const std::vector<TScriptDesc> table = {
        {"symm_x.bs", L"Symmetry", {kOpacity}, false, 0, 0, 1, true},
        {"moco.bs", L"Fluffy", {kOpacity}, true, 20, 0.2, 1, false},
        {"symm_rot.bs", L"Symmetry Rotate", {kLines, kOpacity}, false, 0, 0, 1, true},
        {"symm_rot2.bs", L"Symmetry Rotate 2", {kLines, kOpacity}, false, 0, 0, 1, true},
        {"analog.bs",
         L"Analog Pen",
         {{L"Ink", 0, 100, 80}, {L"Scratchy", 0, 100, 0}, kOpacity},
         true,
         15,
         0,
         1,
         false},
        {"marker.bs", L"Marker", {{L"Angle", 0, 100, 0}, kOpacity}, false, 0, 0, 1, false},
        {"mizutama.bs",
         L"Polka Dot",
         {{L"Interval", 10, 100, 36}, {L"Num", 2, 100, 8}},
         false,
         0,
         0,
         0,
         false},
        {"kakeami.bs", L"Kakeami", {}, true, 50, 0.8, 1, false},
        {"thorn.bs",
         L"Thorn",
         {{L"Density", 5, 100, 20}, {L"Color Random", 0, 100, 40}, {L"Opacity by Pressure", 0, 1, 1}},
         true,
         50,
         0.5,
         0,
         false},
    };
    return table;
}

// Widens the name byte by byte, which is enough for the ASCII file names in the table.
std::wstring Resource(const char* file)
{
    return L":/bs/" + std::wstring(file, file + std::strlen(file));
}

// A 32-bit layer over a 300 x 200 document, the brush record pointing at one built-in script.
struct CScriptBrush
{
    // The buffers come before the engine that gets their addresses, so they outlive it on
    // destruction.
    CDovidBrushDensity density{300, 200};
    CImageTile32 layer{300, 200};
    CImageTile32 copy{300, 200};
    CDovidBrush brush;
    CBrushInfo record;
    CBrushStroke stroke;

    explicit CScriptBrush(const char* file)
    {
        record.SetType(kBrushProgram);
        // A resource path instead of a bare file name, so no script folder has to be set up.
        record.property.script = Resource(file);
        brush.SetType(kBrushProgram);
        brush.SetCanvas(300, 200, 350, 0, 1);
        brush.Set32(nullptr, &layer, &copy, nullptr, &density);
        stroke.SetInfo(&record);
    }
};

TEST(BuiltinBrushScripts, ServedAsUtf8TextFromTheResource)
{
    for (const TScriptDesc& d : Scripts()) {
        QFile f(QString::fromStdWString(Resource(d.file)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << d.file;
        const QByteArray text = f.readAll();
        ASSERT_FALSE(text.isEmpty()) << d.file;
        EXPECT_NE(text[0], '\x1b') << d.file; // text, not a compiled chunk
        EXPECT_TRUE(text.contains("function main")) << d.file;
        // Decoding and encoding again gives the same bytes only for valid UTF-8.
        EXPECT_EQ(QString::fromUtf8(text).toUtf8(), text) << d.file;
    }
}

TEST(BuiltinBrushScripts, DescribeThemselves)
{
    for (const TScriptDesc& d : Scripts()) {
        CScriptBrush s(d.file);
        std::wstring name;
        ASSERT_TRUE(s.brush.GetProgramDefaultName(&s.stroke, name))
            << d.file << ": " << s.brush.ProgramError();
        EXPECT_EQ(name, d.name) << d.file;
        // Goes past the listed options on purpose, so a script with an extra slot fails as well.
        // Kakeami lists none, so all ten have to be absent.
        for (int k = 0; k < 10; ++k) {
            std::wstring label;
            // The value -7 is none of the expected numbers, so an output the query left unwritten
            // would show.
            int min = -7, max = -7, def = -7;
            const bool has = s.brush.GetProgramParam(&s.stroke, k, label, min, max, def);
            if (size_t(k) >= d.options.size()) {
                EXPECT_FALSE(has) << d.file << " slot " << k;
                continue;
            }
            ASSERT_TRUE(has) << d.file << " slot " << k;
            EXPECT_EQ(label, d.options[size_t(k)].label) << d.file << " slot " << k;
            EXPECT_EQ(min, d.options[size_t(k)].min) << d.file << " slot " << k;
            EXPECT_EQ(max, d.options[size_t(k)].max) << d.file << " slot " << k;
            EXPECT_EQ(def, d.options[size_t(k)].def) << d.file << " slot " << k;
        }
        double size = -1, ratio = -1;
        EXPECT_EQ(s.brush.GetProgramDefaultSize(&s.stroke, size, ratio), d.hasSize) << d.file;
        if (d.hasSize) {
            EXPECT_DOUBLE_EQ(size, d.size) << d.file;
            EXPECT_DOUBLE_EQ(ratio, d.ratio) << d.file;
        }
        bool useBase = false;
        // The result tells whether the script answers at all, and useBase holds the answer. In
        // this table the scripts that answer are those that say true.
        EXPECT_EQ(s.brush.GetProgramBase(&s.stroke, useBase), d.useBase) << d.file;
        if (d.useBase) {
            EXPECT_TRUE(useBase) << d.file;
        }
    }
}

TEST(BuiltinBrushScripts, JapaneseTextsWhenTheLanguageIsJapanese)
{
    const std::string before = CDovidBrushProgram::Lang();
    CDovidBrushProgram::SetLang("ja");
    for (const TScriptDesc& d : Scripts()) {
        CScriptBrush s(d.file);
        std::wstring name;
        ASSERT_TRUE(s.brush.GetProgramDefaultName(&s.stroke, name)) << d.file;
        EXPECT_FALSE(name.empty()) << d.file;
        // Compared with the default-language text, so a script that ignores the language setting
        // is caught.
        EXPECT_NE(name, d.name) << d.file;
        for (size_t k = 0; k < d.options.size(); ++k) {
            std::wstring label;
            int min = 0, max = 0, def = 0;
            ASSERT_TRUE(s.brush.GetProgramParam(&s.stroke, int(k), label, min, max, def)) << d.file;
            EXPECT_NE(label, d.options[k].label) << d.file;
            // Only the texts may change with the language. A default that moved with it would
            // change how the brush draws.
            EXPECT_EQ(def, d.options[k].def) << d.file;
        }
    }
    CDovidBrushProgram::SetLang(before);
}

// A stroke of dabs along a gentle curve, with the values the dab renderer hands each call; false at the
// first failing call.
bool DrawStroke(CScriptBrush& s, const TScriptDesc& d)
{
    // The options go into the record before the script loads, each at its default, as for a brush
    // nobody has adjusted.
    s.record.property.count = int(d.options.size());
    for (size_t k = 0; k < d.options.size(); ++k)
        s.record.property.slots[k].value = d.options[k].def;
    s.brush.InitLua(&s.stroke);
    // The number of copies is checked first, so that Lua(0) is not asked for when there is none.
    if (s.brush.LuaSize() < 1 || !s.brush.Lua(0).loaded) return false;
    CDovidBrushProgramParam& p = s.brush.ProgramParam();
    for (int i = 0; i < 120; ++i) {
        // x runs from 40 to 218.5 and y stays between 50 and 70, which keeps the path well inside
        // the 300 x 200 document.
        const double x = 40 + i * 1.5, y = 60 + 10 * std::sin(i * 0.05);
        // Direction and normal stay fixed at right angles although the path bends a little. The
        // script gets plausible values, not exact tangents.
        p.dirX = 1;
        p.dirY = 0;
        p.normalX = 0;
        p.normalY = 1;
        p.width = p.widthMax = 12;
        p.widthMin = 2;
        if (!s.brush.CallLuaMain(x, y, 0.8)) return false;
    }
    return true;
}

// Folds both density planes into one word per pixel, 60000 in all, row by row. A script here draws
// into one plane and leaves the other blank, so the XOR loses nothing and one comparison covers
// both.
std::vector<uint32_t> Pixels(const CScriptBrush& s)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            out.push_back(s.density.dens32.PixelGet(x, y).Word() ^ uint8_t(s.density.dens8.PixelGet(x, y)));
    return out;
}

TEST(BuiltinBrushScripts, DrawAStrokeWithoutErrors)
{
    for (const TScriptDesc& d : Scripts()) {
        CScriptBrush s(d.file);
        EXPECT_TRUE(DrawStroke(s, d)) << d.file << ": " << s.brush.ProgramError();
        EXPECT_EQ(s.brush.ProgramMode(), d.mode) << d.file;
        EXPECT_EQ(s.brush.ProgramError(), "") << d.file;
        const bool colour = s.density.dens32.SomeTileColored();
        const bool coverage = s.density.dens8.SomeTileColored();
        // The two checks together require the plane of the script's mode to be drawn and the other
        // to stay blank.
        EXPECT_EQ(colour, d.mode == 0) << d.file;
        EXPECT_EQ(coverage, d.mode == 1) << d.file;
        // Calling main fills only the density planes. The layer itself must not change.
        EXPECT_FALSE(s.layer.SomeTileColored()) << d.file;
        s.brush.FreeLua();
    }
}

// Scripts of random shapes on two engines at once draw what each draws alone: every engine has its own
// script state and generator.
TEST(BuiltinBrushScripts, TwoEnginesOnTwoThreads)
{
    const TScriptDesc& thorn = Scripts()[8];
    const TScriptDesc& fluffy = Scripts()[1];
    // Guards the fixed positions above against a reordered table.
    ASSERT_STREQ(thorn.file, "thorn.bs");
    ASSERT_STREQ(fluffy.file, "moco.bs");
    std::vector<uint32_t> alone[2];
    {
        // Reference drawings, made one after the other on engines whose generators are still in
        // their starting state.
        CScriptBrush a(thorn.file), b(fluffy.file);
        ASSERT_TRUE(DrawStroke(a, thorn));
        ASSERT_TRUE(DrawStroke(b, fluffy));
        alone[0] = Pixels(a);
        alone[1] = Pixels(b);
    }
    CScriptBrush a(thorn.file), b(fluffy.file);
    bool ok[2] = {false, false};
    std::thread t0([&] {
        // Up to three rounds, to give the threads more chance to overlap. The loop ends at the
        // first failure, so a later success cannot hide it.
        for (int i = 0; i < 3 && (i == 0 || ok[0]); ++i) {
            // Script state, density and generator all go back to the start. Without the new
            // generator a second round would continue the random sequence and draw other shapes
            // than the reference.
            a.brush.FreeLua();
            a.density.ClearDensity(false, false);
            a.brush.ProgramRandom() = CDovidBrushScriptRandom();
            ok[0] = DrawStroke(a, thorn);
        }
    });
    std::thread t1([&] {
        for (int i = 0; i < 3 && (i == 0 || ok[1]); ++i) {
            b.brush.FreeLua();
            b.density.ClearDensity(false, false);
            b.brush.ProgramRandom() = CDovidBrushScriptRandom();
            ok[1] = DrawStroke(b, fluffy);
        }
    });
    t0.join();
    t1.join();
    ASSERT_TRUE(ok[0]);
    ASSERT_TRUE(ok[1]);
    // Pixels are read only after both joins, and hold the last round alone because each round
    // cleared the density first.
    EXPECT_EQ(Pixels(a), alone[0]);
    EXPECT_EQ(Pixels(b), alone[1]);
}

} // namespace
