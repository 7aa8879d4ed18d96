/*
 * Exercises Lua brush scripts inside the stroke engine: how they are found, loaded, confined,
 * limited and run. A ProgramFixture writes its script into a temporary ScriptFolder and points a
 * brush record at it. The script is then loaded directly through Load, or a stroke goes through
 * UpdateAll, where ScriptDab loads it on the first dab and calls its main. Scripts leave results
 * in globals, which GlobalString and GlobalNumber read back from the engine's Lua state, while
 * failures are read from ProgramError. The script folder is process-wide, so the fixture built
 * last decides where names resolve, and a script has to be loaded before another fixture is built.
 */
#include "engine/script/brush_program.h"

#include "engine/base/data_folder.h"
#include "engine/brush/brush_info.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace vesk;

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 128;

// Widens byte by byte without decoding, so it suits ASCII paths only.
nstring Native(const std::string& s)
{
    return nstring(s.begin(), s.end());
}

// A scratch brush-script folder inside a fresh temporary folder, set as the process's script folder.
struct ScriptFolder
{
    // The destructor removes everything under root. Tests may also put files here, beside the
    // script folder, to stand for files a script name must not reach.
    fs::path root;
    fs::path scripts;

    ScriptFolder()
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a named,
        // writable string.
        std::string tmpl = (fs::temp_directory_path() / "bsXXXXXX").string();
        root = mkdtemp(tmpl.data());
        scripts = root / "scripts";
        fs::create_directory(scripts);
        CDovidFolder::SetBrushScript(Native(scripts.string() + "/"));
    }
    ~ScriptFolder()
    {
        // The setting outlives this object, so it is emptied before the folder it names
        // disappears.
        CDovidFolder::SetBrushScript(nstring());
        // With an error code remove_all reports a failed removal instead of throwing, which would
        // end the process from a destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static void WriteAt(const fs::path& p, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // load can follow. Binary mode keeps compiled chunks byte for byte.
        std::ofstream(p, std::ios::binary) << text;
    }
    void Write(const std::string& name, const std::string& text) const { WriteAt(scripts / name, text); }
};

// The per-dab steps the script renderer takes, enough to drive a script through the stroke pipeline.
int g_liveCalls = 0;
// Ignores the result of CallLuaMain and reports a drawn dab either way, so a script that fails
// does not end the stroke.
void ScriptDab(CDovidBrush* b, CDovidBrushFragment* f, bool& drew)
{
    if (f->dabIndex == 0) b->InitLua(f->stroke);
    // Counted before main runs: the dab on which a script is stopped still counts, and later dabs
    // find the copy unloaded and do not.
    if (b->Lua(b->SymmIndex()).loaded) ++g_liveCalls;
    b->CallLuaMain(f->x, f->y, f->stylus.pressure);
    b->AddLuaRect(int(f->x), int(f->y));
    drew = true;
}

// A script brush over a kSide-square 32-bit layer with its stroke buffers, drawn through ScriptDab.
struct ProgramFixture
{
    // Declared first, so it is built before and destroyed after the engine that loads from it.
    ScriptFolder folder;
    CDovidBrush engine;
    CBrushInfo brush;
    CBrushStroke stroke;
    CDovidBrushUpdateInfo info;
    CImageTile32 dest{kSide, kSide};
    CImageTile32 copy{kSide, kSide};
    CDovidBrushDensity density{kSide, kSide};
    CDirtyRect dirty{kSide, kSide, 128};
    NRECT rect;

    // The default text is the smallest script that passes: a file that defines no main fails
    // CheckProgram.
    explicit ProgramFixture(const std::string& text = "function main() end")
    {
        brush.SetType(kBrushProgram);
        brush.SetSize(10, true);
        brush.property.script = L"test.bs";
        folder.Write("test.bs", text);
        stroke.SetInfo(&brush);
        stroke.stroke.curve = false;
        // Built from the brush record, so type, size and script are set in it first.
        info = CDovidBrushUpdateInfo(brush);
        engine.SetCanvas(kSide, kSide, 600, 0, 1);
        engine.SetType(kBrushProgram);
        // The engine gets the addresses of members here, so a fixture has to stay where it was
        // built.
        engine.Set32(nullptr, &dest, &copy, nullptr, &density);
        engine.SetFuncDraw(&ScriptDab);
    }
    // Appends two points of a horizontal stroke. A second call would lengthen the stroke, not
    // replace it.
    void Line(double x0, double x1, double y = 64)
    {
        stroke.stroke.points.emplace_back(x0, y, 1.0);
        stroke.stroke.points.emplace_back(x1, y, 1.0);
    }
    bool UpdateAll() { return engine.UpdateAll(&stroke, &info, &rect, &dirty); }
    // Loads the script into copy 0 as the first dab of a stroke does.
    bool Load()
    {
        engine.SetSymmIndex(0);
        engine.InitLua(&stroke);
        return engine.Lua(0).loaded;
    }
    // The state belongs to the engine, so the pointer is good only until that copy is freed or
    // loaded anew.
    lua_State* L(int k = 0) { return engine.Lua(k).state; }
};

// Copies the text before the pop, because Lua guarantees the pointer only while the value is on
// the stack. Taking the length keeps embedded zero bytes, and the marker text tells a missing
// global from an empty string.
std::string GlobalString(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string out = s ? std::string(s, n) : std::string("<not a string>");
    lua_pop(L, 1);
    return out;
}

// A missing or non-numeric global reads as 0, so an expected value of 0 would not show that the
// script ran.
double GlobalNumber(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    const double d = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return d;
}

bool Contains(const std::string& s, const std::string& part)
{
    return s.find(part) != std::string::npos;
}

} // namespace

TEST(DovidBrushProgram, SandboxOffersNoFilesProcessOrLoaders)
{
    // The checks sit at the top level of the script, so loading alone runs them and main has
    // nothing to do. The reader passed to load hands out "return " and "7", then nil, which ends
    // the chunk. The compiled function is offered twice, once as a string and once through a
    // reader, since these are separate ways into the loader.
    ProgramFixture f(R"(
        function main() end
        local found = {}
        for _, n in ipairs({"io", "os", "debug", "package", "dofile", "loadfile", "require", "newproxy"}) do
            if _G[n] ~= nil then found[#found + 1] = n end
        end
        leaked = table.concat(found, ",")
        usable = math.floor(2.5) + #string.rep("ab", 2) + #table.concat({"x"})
        local ok = loadstring("return 40 + 2")
        text = ok and ok() or -1
        local parts = {"return ", "7"}
        local i = 0
        local fromReader = load(function() i = i + 1 return parts[i] end)
        reader = fromReader and fromReader() or -1
        local bin = string.dump(function() return 1 end)
        local f1, e1 = loadstring(bin)
        local done = false
        local f2, e2 = load(function() if done then return nil end done = true return bin end)
        binary = tostring(f1 == nil and f2 == nil) .. " " .. tostring(e1) .. " " .. tostring(e2)
    )");
    ASSERT_TRUE(f.Load()) << f.engine.ProgramError();
    EXPECT_EQ(GlobalString(f.L(), "leaked"), "");
    // floor(2.5) gives 2, "abab" has length 4 and "x" has length 1, so the kept libraries add up
    // to 7.
    EXPECT_EQ(GlobalNumber(f.L(), "usable"), 2 + 4 + 1);
    EXPECT_EQ(GlobalNumber(f.L(), "text"), 42);
    EXPECT_EQ(GlobalNumber(f.L(), "reader"), 7);
    const std::string binary = GlobalString(f.L(), "binary");
    // The text starts with "true" only when both compiled chunks came back as nil. The two error
    // messages follow it.
    EXPECT_TRUE(binary.rfind("true ", 0) == 0) << binary;
    EXPECT_TRUE(Contains(binary, "binary")) << binary;
}

TEST(DovidBrushProgram, BinaryScriptFilesAreRefused)
{
    // A precompiled chunk made by an interpreter of the same version.
    lua_State* host = luaL_newstate();
    // Compiling leaves the function on top of the stack, where lua_dump expects it.
    ASSERT_EQ(luaL_loadstring(host, "function main() end"), 0);
    std::string chunk;
    // lua_dump hands the chunk over in pieces, so the writer appends, and its 0 tells Lua to go
    // on.
    lua_dump(
        host,
        [](lua_State*, const void* p, size_t n, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &chunk);
    lua_close(host);
    // Makes sure the text really is a compiled chunk: escape (octal 33) followed by "Lua".
    // Otherwise the refusal below could have another cause.
    ASSERT_EQ(chunk.substr(0, 4), "\033Lua");

    ProgramFixture f(chunk);
    EXPECT_FALSE(f.Load());
    EXPECT_TRUE(Contains(f.engine.ProgramError(), "binary")) << f.engine.ProgramError();
    EXPECT_TRUE(Contains(f.engine.ProgramError(), "test.bs")) << f.engine.ProgramError();
    // The trial run has to refuse the file as well, not only the plain load.
    EXPECT_FALSE(f.engine.CheckProgram(&f.stroke));
}

TEST(DovidBrushProgram, ScriptFilesArriveWholeUpToTheirBound)
{
    // A comment pads the text: the value set at its end is read only when the whole file arrived.
    const auto padded = [](size_t bytes) {
        // The text around the padding adds 33 bytes: 2 for the dashes and 31 for the lines after
        // it. With 16 MiB less 64 bytes of padding the file ends 31 bytes under 16 MiB, and with a
        // full 16 MiB it is 33 bytes over.
        std::string text = "--";
        text.append(bytes, 'x');
        return text + "\ntail = 42\nfunction main() end\n";
    };
    struct Case
    {
        const char* what;
        size_t padding;
        bool loads;
    };
    const Case cases[] = {
        {"one byte", 1, true},
        {"many read pieces", 200000, true},
        {"just under the bound", (size_t(16) << 20) - 64, true},
        {"just over the bound", size_t(16) << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFixture f(padded(c.padding));
        ASSERT_EQ(f.Load(), c.loads) << f.engine.ProgramError();
        if (c.loads)
            EXPECT_EQ(GlobalNumber(f.L(), "tail"), 42);
        else
            EXPECT_TRUE(Contains(f.engine.ProgramError(), "too large")) << f.engine.ProgramError();
    }
}

// Each case runs a whole stroke whose script would never finish, or not in reasonable time, and
// expects the engine to stop it, name the limit it hit and still complete the stroke. The variants
// with pcall show that a script cannot catch the stop and carry on: their outer loops would
// otherwise never end.
TEST(DovidBrushProgram, RunawayScriptsStopWithAnErrorAndTheStrokeGoesOn)
{
    struct Case
    {
        const char* what;
        // The plain find has a needle of 500001 characters that differs from the text only at its
        // end. With about 500000 starting positions and up to 500000 equal characters at each,
        // that is some 250 billion comparisons inside one native call.
        const char* text;
        // Part of the message expected in ProgramError, naming the limit: instruction count or
        // memory.
        const char* error;
    };
    // clang-format off
    const Case cases[] = {
        {"endless main", "function main() while true do end end", "instructions"},
        {"endless main behind its own pcall",
         "function main() while true do pcall(function() while true do end end) end end", "instructions"},
        {"memory bomb in main",
         "function main() local t = {} for i = 1, 1e9 do t[i] = string.rep(tostring(i), 1000) end end", "64 MiB"},
        {"memory bomb behind its own pcall",
         "function main() local t = {} while true do pcall(function() t[#t + 1] = string.rep(tostring(#t), 9000) end) end end",
         "64 MiB"},
        // The pattern functions backtrack inside one native call, which no instruction count sees.
        {"backtracking find", "function main() string.find(string.rep('a', 3000), '.-.-.-.-b') end", "instructions"},
        {"backtracking match behind its own pcall",
         "function main() local s = string.rep('a', 3000) while true do pcall(s.match, s, '.-.-.-.-b') end end",
         "instructions"},
        {"backtracking gmatch", "function main() for a in string.rep('a', 3000):gmatch('(.-)(.-)(.-)b') do end end",
         "instructions"},
        {"backtracking gfind", "function main() for a in string.gfind(string.rep('a', 3000), '.-.-.-b') do end end",
         "instructions"},
        {"backtracking gsub", "function main() string.rep('a', 3000):gsub('.-.-.-.-b', '') end", "instructions"},
        {"plain find of a long needle",
         "function main() string.rep('a', 1000000):find(string.rep('a', 500000) .. 'b', 1, true) end",
         "instructions"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFixture f(c.text);
        f.Line(10, 100);
        // The counter is shared by all cases, so it starts from zero for each stroke.
        g_liveCalls = 0;
        EXPECT_TRUE(f.UpdateAll());
        // More than one dab is needed for the next check to mean something: with a single dab the
        // count would be 1 even if the script stayed loaded.
        EXPECT_GT(f.engine.FragList(0).size(), 1u);
        EXPECT_EQ(g_liveCalls, 1); // the stopped copy stays unloaded for the rest of the stroke
        EXPECT_FALSE(f.engine.Lua(0).loaded);
        EXPECT_TRUE(Contains(f.engine.ProgramError(), c.error)) << f.engine.ProgramError();
        EXPECT_TRUE(Contains(f.engine.ProgramError(), "stopped")) << f.engine.ProgramError();
    }

    // The top level and the self-description run under the same budget.
    ProgramFixture top("while true do end function main() end");
    EXPECT_FALSE(top.Load());
    EXPECT_TRUE(Contains(top.engine.ProgramError(), "instructions"));
    // The top level and main are harmless here, so the script loads and the budget runs out inside
    // param1, which answers for slot 0.
    ProgramFixture query("function main() end function param1() while true do end end");
    std::wstring label;
    // The value -7 marks untouched outputs: a query that fails must not write to them.
    int lo = -7, hi = -7, def = -7;
    EXPECT_FALSE(query.engine.GetProgramParam(&query.stroke, 0, label, lo, hi, def));
    EXPECT_EQ(lo, -7);
    EXPECT_TRUE(Contains(query.engine.ProgramError(), "instructions"));
}

TEST(DovidBrushProgram, ScriptNamesStayInTheScriptFolder)
{
    ScriptFolder folder;
    folder.Write("inside.bs", "which = 'inside' function main() end");
    // A decoy of the same name one level up. A name that escaped the folder would load it and
    // report "outside", where a missing file would only fail the load.
    ScriptFolder::WriteAt(folder.root / "inside.bs", "which = 'outside' function main() end");
    const std::string outside = (folder.root / "inside.bs").string();
    // Plain, parent, backslash, absolute and nested forms all have to end at the same file inside
    // the folder.
    for (const std::string& name :
         {std::string("inside.bs"), std::string("../inside.bs"), std::string("..\\inside.bs"), outside,
          std::string("sub/../../inside.bs")}) {
        SCOPED_TRACE(name);
        CBrushInfo brush;
        brush.SetType(kBrushProgram);
        brush.property.script = std::wstring(name.begin(), name.end());
        CBrushStroke stroke;
        stroke.SetInfo(&brush);
        CDovidBrush engine;
        // No canvas, layer or brush type is set on this engine: loading needs only the stroke and
        // its brush record.
        engine.InitLua(&stroke);
        ASSERT_TRUE(engine.Lua(0).loaded) << engine.ProgramError();
        EXPECT_EQ(GlobalString(engine.Lua(0).state, "which"), "inside");
    }
    // The resource prefix stays and only the last part of the name is kept, so "../x/" drops out.
    EXPECT_EQ(CDovidBrushProgram::ScriptPath(Native(":/bs/../x/marker.bs")), Native(":/bs/marker.bs"));
    // Nothing usable as a file name is left of "..", and the result is an empty path.
    EXPECT_EQ(CDovidBrushProgram::ScriptPath(Native("..")), nstring());

    // A missing file fails the load and its error names the file.
    CBrushInfo brush;
    brush.SetType(kBrushProgram);
    brush.property.script = L"missing.bs";
    CBrushStroke stroke;
    stroke.SetInfo(&brush);
    CDovidBrush engine;
    engine.InitLua(&stroke);
    EXPECT_FALSE(engine.Lua(0).loaded);
    EXPECT_TRUE(Contains(engine.ProgramError(), "missing.bs")) << engine.ProgramError();
}

TEST(DovidBrushProgram, SetParamReadsTheSlotsWithSwapClampAndCount)
{
    // The functions return label, two bounds and default. param1 gives its bounds as 50, 10 to
    // test the swap, param3 goes beyond 0 to 100 on both sides, param2 is missing and param4
    // raises an error.
    ProgramFixture f(R"(
        function main() end
        function param1() return "Größe", 50, 10, 30 end
        function param3() return "Range", -5, 300, 150 end
        function param4() error("no slot") end
    )");
    CBrushProperty& prop = f.brush.property;
    // Slot 1 belongs to the missing param2. Its marked name and value must come through unchanged.
    prop.slots[1].name = L"kept";
    prop.slots[1].value = 77;
    EXPECT_EQ(CDovidBrushProgram::SetParam(&f.brush, true, false), "");
    EXPECT_EQ(prop.count, 2); // slots whose function succeeded, not the highest number
    // The non-ASCII letters show that labels are decoded from the script's bytes, not widened one
    // by one.
    EXPECT_EQ(prop.slots[0].name, L"Größe");
    EXPECT_EQ(prop.slots[0].min, 10);
    EXPECT_EQ(prop.slots[0].max, 50);
    EXPECT_EQ(prop.slots[0].value, 30);
    EXPECT_EQ(prop.slots[1].name, L"kept");
    EXPECT_EQ(prop.slots[1].value, 77);
    EXPECT_EQ(prop.slots[2].min, 0);
    EXPECT_EQ(prop.slots[2].max, 100);
    EXPECT_EQ(prop.slots[2].value, 100); // the default 150, clamped into the range
    EXPECT_EQ(prop.slots[3].name, L"name");

    // Without resetting values they are only clamped.
    prop.slots[0].value = 5;
    CDovidBrushProgram::SetParam(&f.brush, false, false);
    // The value 5 lies below the script's minimum of 10 and is lifted to it. A reset would have
    // given 30.
    EXPECT_EQ(prop.slots[0].value, 10);

    // Other kinds are left alone.
    CBrushInfo pen;
    pen.property.count = 3;
    EXPECT_EQ(CDovidBrushProgram::SetParam(&pen, true, true), "");
    EXPECT_EQ(pen.property.count, 3);
}

TEST(DovidBrushProgram, SetParamDefaultSizeNameAndBase)
{
    // The expected values after clamping. Size 5000 becomes 2000 and 0.01 becomes 0.1, while ratio
    // 3 becomes 1 and -1 becomes 0. A script without default_size gets 10 and 0, and a missing or
    // empty name gives NONAME.
    struct Case
    {
        const char* script;
        double size, ratio;
        bool base;
        const wchar_t* name;
    };
    // clang-format off
    const Case cases[] = {
        {"function default_size() return 5000, 3 end function use_base() return true end", 2000, 1, true, L"NONAME"},
        {"function default_size() return 0.01, -1 end function default_name() return 'Dots' end", 0.1, 0, false, L"Dots"},
        {"function default_name() return '' end", 10, 0, false, L"NONAME"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ProgramFixture f(std::string("function main() end ") + c.script);
        // Starting values that differ from the expected size and ratio in every case, so a field
        // SetParam skipped would show. The base flag starts true and has to fall to false where
        // the script has no use_base.
        f.brush.property.scriptBase = true;
        f.brush.size = f.brush.curSize = 33;
        f.brush.minSize = 0.5;
        EXPECT_EQ(CDovidBrushProgram::SetParam(&f.brush, true, true), "");
        EXPECT_DOUBLE_EQ(f.brush.size, c.size);
        EXPECT_DOUBLE_EQ(f.brush.curSize, c.size);
        EXPECT_DOUBLE_EQ(f.brush.minSize, c.ratio);
        EXPECT_EQ(f.brush.property.scriptBase, c.base);
        EXPECT_EQ(f.brush.name, c.name);
    }

    // A script that does not load reports why and sets nothing but the size defaults.
    ProgramFixture broken("function main( end");
    // A failed load must not replace the name with NONAME, as a loaded script without a name of
    // its own would.
    broken.brush.name = L"Mine";
    const std::string error = CDovidBrushProgram::SetParam(&broken.brush, true, true);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(broken.brush.property.count, 0);
    EXPECT_EQ(broken.brush.name, L"Mine");
    EXPECT_DOUBLE_EQ(broken.brush.size, 10);
}

TEST(DovidBrushProgram, CheckProgramReportsTheScriptsError)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* error;
    };
    // The first script asserts the arguments of the trial call itself: position 0, 0 at pressure
    // 1. An error value that is a table has no text, so a message of the engine's own stands in
    // for it.
    const Case cases[] = {
        {"function main(x, y, p) assert(x == 0 and y == 0 and p == 1) end", true, ""},
        {"function main() error('boom at the first dab') end", false, "boom at the first dab"},
        {"function main() error({}) end", false, "not a string"},
        {"function main( end", false, "expected"},
        {"x = 1", false, "nil value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProgramFixture f(c.text);
        EXPECT_EQ(f.engine.CheckProgram(&f.stroke), c.ok);
        // An empty string is found in any text, so for the passing script this line asks nothing.
        EXPECT_TRUE(Contains(f.engine.ProgramError(), c.error)) << f.engine.ProgramError();
        EXPECT_FALSE(f.engine.Lua(0).Open()); // the trial run frees what it loaded
    }
}

TEST(DovidBrushProgram, LastProgramRunsLastOnlyWhereThereIsOne)
{
    ProgramFixture only("function main() end");
    only.Line(10, 40);
    only.UpdateAll();
    // Without a function named last nothing runs, and the result is false.
    EXPECT_FALSE(only.engine.LastProgram(&only.stroke, &only.info, 1, 2, 0.5));

    ProgramFixture f("function main() end function last(x, y, p) got = x .. ',' .. y .. ',' .. p end");
    f.Line(10, 40);
    // The stroke has to be drawn first, as it determines the area that LastProgram recomposites.
    f.UpdateAll();
    // The whole stroke area is recomposited from the stroke-start copy; the rest of the layer is not.
    const TBpp32 red(0, 0, 255, 255);
    // The stroke runs from x 10 to 40 at y 64, so (20, 64) lies on it and (20, 5) is 59 rows away.
    f.dest.PixelSet(20, 64, red);
    f.dest.PixelSet(20, 5, red);
    EXPECT_TRUE(f.engine.LastProgram(&f.stroke, &f.info, 3, 4, 2.5));
    EXPECT_EQ(GlobalString(f.L(), "got"), "3,4,1"); // the pressure clamped to 1
    EXPECT_EQ(f.dest.PixelGet(20, 64), f.copy.PixelGet(20, 64));
    EXPECT_EQ(f.dest.PixelGet(20, 5), red);

    // A stroke that never drew loads the script first.
    ProgramFixture fresh("function main() end function last() ran = true end");
    EXPECT_TRUE(fresh.engine.LastProgram(&fresh.stroke, &fresh.info, 0, 0, 1));
}

TEST(DovidBrushProgram, EachSymmetricCopyHasItsOwnGlobalsAndState)
{
    // The top level sets n to 0 and each main call adds 1, so n ends as the number of dabs its own
    // state saw. Copies sharing one state would both show the total.
    ProgramFixture f("n = 0 function main() n = n + 1 end");
    CDovidBrushSymmetry sym;
    sym.SetType(CDovidBrushSymmetry::TypeRotateValue);
    sym.RotateNum() = 2;
    f.engine.SetSymmetry(sym);
    f.Line(20, 60);
    // The counter is static and other tests raise it too, so only differences from this value are
    // compared.
    const int strokes = CDovidBrushProgram::m_count;
    f.UpdateAll();
    // One stroke counts once, even though it ran two copies.
    EXPECT_EQ(CDovidBrushProgram::m_count, strokes + 1);
    ASSERT_EQ(f.engine.LuaSize(), 2);
    int dabs[2] = {0, 0};
    for (const CDovidBrushFragment& d : f.engine.FragList(0))
        ++dabs[d.symmIndex];
    ASSERT_GT(dabs[0], 1);
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(f.engine.Lua(k).loaded);
        EXPECT_NE(f.L(0), f.L(1));
        EXPECT_EQ(GlobalNumber(f.L(k), "n"), dabs[k]) << k;
        // A native function finds its engine and copy through the state's registry.
        EXPECT_EQ(CDovidBrushProgram::Engine(f.L(k)), &f.engine);
        EXPECT_EQ(CDovidBrushProgram::Copy(f.L(k)), k);
    }

    // The next stroke starts every copy afresh.
    f.UpdateAll();
    // The same points are drawn again. Had the state survived, n would be twice the dab count.
    EXPECT_EQ(GlobalNumber(f.L(0), "n"), dabs[0]);
    // A stroke of another kind does not count.
    f.engine.SetType(kBrushPen);
    f.engine.SetFuncDraw(nullptr);
    f.UpdateAll();
    EXPECT_EQ(CDovidBrushProgram::m_count, strokes + 2);
}

TEST(DovidBrushProgram, TwoEnginesRunScriptsOnTwoThreadsAtOnce)
{
    // Set once before the threads start, because both engines resolve the name through this
    // process-wide folder.
    ScriptFolder folder;
    folder.Write("busy.bs", R"(
        n = 0
        function main(x, y, p)
            local s = 0
            for i = 1, 20000 do s = s + math.sin(i) end
            n = n + 1
            words = string.rep("w", n)
        end
    )");
    // Everything the stroke needs is local to the call, so the two threads share no engine, layer
    // or record.
    auto run = [](int& dabs, double& n, bool& loaded) {
        CBrushInfo brush;
        brush.SetType(kBrushProgram);
        brush.SetSize(10, true);
        brush.property.script = L"busy.bs";
        CBrushStroke stroke;
        stroke.SetInfo(&brush);
        stroke.stroke.curve = false;
        stroke.stroke.points.emplace_back(10, 64, 1.0);
        stroke.stroke.points.emplace_back(110, 64, 1.0);
        CDovidBrushUpdateInfo info(brush);
        CImageTile32 dest(kSide, kSide), copy(kSide, kSide);
        CDovidBrushDensity density(kSide, kSide);
        CDirtyRect dirty(kSide, kSide, 128);
        NRECT rect;
        // Declared after the buffers it is given, so it is destroyed before them.
        CDovidBrush engine;
        engine.SetCanvas(kSide, kSide, 600, 0, 1);
        engine.SetType(kBrushProgram);
        engine.Set32(nullptr, &dest, &copy, nullptr, &density);
        // ScriptDab is not used here: it changes a plain global counter, which two threads must
        // not do at once.
        engine.SetFuncDraw([](CDovidBrush* b, CDovidBrushFragment* f, bool& drew) {
            if (f->dabIndex == 0) b->InitLua(f->stroke);
            drew = b->CallLuaMain(f->x, f->y, f->stylus.pressure);
        });
        engine.UpdateAll(&stroke, &info, &rect, &dirty);
        dabs = int(engine.FragList(0).size());
        loaded = engine.Lua(0).loaded;
        // Read before the function returns, since the state goes away with the engine.
        n = GlobalNumber(engine.Lua(0).state, "n");
    };
    int dabs[2] = {0, 0};
    double n[2] = {0, 0};
    bool loaded[2] = {false, false};
    // std::thread copies its arguments, so the result slots need std::ref to reach the caller.
    // Each thread writes only to its own elements.
    std::thread a(run, std::ref(dabs[0]), std::ref(n[0]), std::ref(loaded[0]));
    std::thread b(run, std::ref(dabs[1]), std::ref(n[1]), std::ref(loaded[1]));
    a.join();
    b.join();
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(loaded[k]);
        EXPECT_GT(dabs[k], 1);
        // n grows only after the long loop, so equality means every main call got past it without
        // being stopped.
        EXPECT_EQ(n[k], dabs[k]);
    }
}
