/*
 * Brushes are exported into a container together with the tips, textures and scripts they name,
 * then imported into another set of folders, where both the brush and the installed files are
 * checked. TSides supplies the two sets; the script folder is a process-wide setting, so a test
 * switches it before the export or import that depends on it. Other containers are put together
 * entry by entry to reach names, formats and versions that Export would not give. The last test
 * forces failures and expects folders and files to be as before.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/data_folder.h"
#include "engine/unified/unified_convert.h"
#include "formats/native/safe_save.h"
#include "formats/resource/brush_xml.h"
#include "formats/resource/resource_save.h"
#include "tests/formats/resource/brush_fixture.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string, so comparing with known bytes also proves
// that the file exists.
std::string Load(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Store(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Sorted because directory order is unspecified and the results are compared with fixed lists. The
// iterator throws on a missing folder, so callers pass a path from Folder(), which creates it.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A source installation (tips, textures, scripts) and a receiving one, each with its three folders; the
// brush-script folder is process-wide and points at the side being used.
struct TSides
{
    vesk_test::TTempDir dir{"kv_qvb"};
    // Creates the folder on each call, so it exists again even after a test has removed it. The
    // trailing slash is part of the result because callers append file names directly: "src" and
    // "tips" give "src_tips/", then "leaf.png".
    std::string Folder(const std::string& side, const char* kind) const
    {
        const std::string f = dir / (side + "_" + kind);
        fs::create_directories(f);
        return f + "/";
    }
    nstring Tips(const std::string& side) const { return utf8_to_nstring(Folder(side, "tips")); }
    nstring Textures(const std::string& side) const { return utf8_to_nstring(Folder(side, "textures")); }
    void UseScripts(const std::string& side) const
    {
        CDovidFolder::SetBrushScript(utf8_to_nstring(Folder(side, "scripts")));
    }
    nstring File(const std::string& name) const { return utf8_to_nstring(dir / name); }
    // Without this the process-wide folder would still point into this test's directory when the
    // next one runs.
    ~TSides() { CDovidFolder::SetBrushScript(nstring()); }
};

// A unified brush whose two layers name tips and a texture of the source folders.
CBrushInfo BrushWithImages(const TSides& s)
{
    // The files hold short words, not pictures: export and import carry them as bytes, and the
    // words tell later which file was installed.
    CBrushInfo b = test::RichUnified();
    b.unified.strokes[1].textureEnabled = true;
    b.unified.strokes[1].textureFile = L"grain.png";
    b.unified.strokes[1].tips[0].type = CBrushUnifiedTip::kTypeBmp;
    b.unified.strokes[1].tips[0].file = L"leaf.png";
    Store(s.Folder("src", "tips") + "leaf.png", "LEAF");
    Store(s.Folder("src", "textures") + "paper.png", "PAPER");
    Store(s.Folder("src", "textures") + "grain.png", "GRAIN");
    return b;
}

// Entries of a container written from a list of name and bytes.
void WriteContainer(const nstring& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // ASSERT macros return from the function they stand in, so it must return void. A failure here
    // ends only this helper and the calling test goes on, already marked as failed.
    CPackerEncode out;
    ASSERT_TRUE(out.Open(path));
    for (const auto& [name, bytes] : entries)
        ASSERT_TRUE(out.AddData(bytes.data(), int32_t(bytes.size()), name.c_str(), 0));
    ASSERT_TRUE(out.Save());
}

// Gives the text of a "_Property_" entry for hand-made containers. The document takes ownership of
// the linked nodes, and the printer's text is copied into the returned string before the printer
// goes.
std::string PropertyOf(const CBrushInfo& b)
{
    TiXmlDocument xml;
    xml.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    CDovidFileQVB::SetElement(xml.LinkEndChild(new TiXmlElement("Brush"))->ToElement(), b, false, true);
    TiXmlPrinter printer;
    xml.Accept(&printer);
    return printer.Str();
}

TEST(QvbFile, ExportAndImportRebuildTheBrushAndItsFiles)
{
    TSides s;
    const CBrushInfo b = BrushWithImages(s);
    s.UseScripts("src");
    ASSERT_TRUE(CDovidFileQVB::Export(s.File("a.qvb"), b, s.Tips("src"), s.Textures("src")));

    CPackerDecode decode;
    ASSERT_TRUE(decode.Open(s.File("a.qvb")));
    // Get hands over a buffer that the caller must free. It starts as null, so freeing is also
    // harmless when the entry is not found.
    auto has = [&](const char* name) {
        TPackerHeader h;
        uint8_t* payload = nullptr;
        const bool found = decode.Get(name, h, payload);
        std::free(payload);
        return found;
    };
    // The first layer's tips are a circle without a file and then leaf.png, stored for the second tip.
    for (const char* name : {"_Version_", "_Property_", "_ImageFile_0_1_", "_ImageFile_1_0_", "_TextureFile_",
                             "_TextureFile_1_", "_BrushFormat_"})
        EXPECT_TRUE(has(name)) << name;
    // The first layer's first tip uses the name without numbers, and here it is a circle with no
    // file. Other tips carry layer and tip, as in "_ImageFile_0_1_"; the second layer's texture
    // carries only its layer.
    EXPECT_FALSE(has("_ImageFile_"));

    s.UseScripts("dst");
    CBrushInfo r;
    ASSERT_TRUE(CDovidFileQVB::Import(s.File("a.qvb"), r, s.Tips("dst"), s.Textures("dst")));
    EXPECT_EQ(test::ElementText(r, false), test::ElementText(b, false));
    // leaf.png was stored twice, once for each tip that names it, but is installed once because
    // the bytes are the same.
    EXPECT_EQ(Names(s.Folder("dst", "tips")), std::vector<std::string>{"leaf.png"});
    EXPECT_EQ(Names(s.Folder("dst", "textures")), (std::vector<std::string>{"grain.png", "paper.png"}));
    EXPECT_EQ(Load(s.Folder("dst", "textures") + "paper.png"), "PAPER");

    // A second import finds the same images and installs nothing new; a different image of the same name
    // goes beside it under a free name that the brush then uses.
    Store(s.Folder("dst", "textures") + "grain.png", "OTHER");
    CBrushInfo again;
    ASSERT_TRUE(CDovidFileQVB::Import(s.File("a.qvb"), again, s.Tips("dst"), s.Textures("dst")));
    EXPECT_EQ(Names(s.Folder("dst", "tips")), std::vector<std::string>{"leaf.png"});
    EXPECT_EQ(again.unified.strokes[1].textureFile, L"grain_2.png");
    EXPECT_EQ(Load(s.Folder("dst", "textures") + "grain_2.png"), "GRAIN");
}

TEST(QvbFile, ScriptsAreInstalledAgainAndPresetsKept)
{
    TSides s;
    CBrushInfo b;
    b.SetProgram();
    b.property.script = L"ink.lua";
    s.UseScripts("src");
    Store(s.Folder("src", "scripts") + "ink.lua", "-- ink");
    ASSERT_TRUE(CDovidFileQVB::Export(s.File("s.qvb"), b, s.Tips("src"), s.Textures("src")));
    s.UseScripts("dst");
    // The order matters: the second import meets the ink.lua installed by the first. Unlike an
    // image, a script with identical bytes is not reused but installed again under a free name.
    for (const char* expected : {"ink.lua", "ink_2.lua"}) {
        CBrushInfo r;
        ASSERT_TRUE(CDovidFileQVB::Import(s.File("s.qvb"), r, s.Tips("dst"), s.Textures("dst")));
        EXPECT_EQ(r.property.script, utf8_to_unicode(expected));
    }
    EXPECT_EQ(Load(s.Folder("dst", "scripts") + "ink_2.lua"), "-- ink");

    // Here the receiving folder already has a file of that name with other bytes. It is neither
    // overwritten nor joined by a numbered copy, as grain.png was in the test above; the brush
    // simply uses the one present.
    CBrushInfo bitmap;
    bitmap.SetBitmap();
    bitmap.unified.strokes[0].tips[0].file = L"preset_round.png";
    Store(s.Folder("src", "tips") + "preset_round.png", "NEW");
    Store(s.Folder("dst", "tips") + "preset_round.png", "OLD");
    ASSERT_TRUE(CDovidFileQVB::Export(s.File("p.qvb"), bitmap, s.Tips("src"), s.Textures("src")));
    CBrushInfo r;
    ASSERT_TRUE(CDovidFileQVB::Import(s.File("p.qvb"), r, s.Tips("dst"), s.Textures("dst")));
    EXPECT_EQ(r.unified.strokes[0].tips[0].file, L"preset_round.png");
    EXPECT_EQ(Names(s.Folder("dst", "tips")), std::vector<std::string>{"preset_round.png"});
    EXPECT_EQ(Load(s.Folder("dst", "tips") + "preset_round.png"), "OLD");
}

TEST(QvbFile, NamesFormatAndVersionOfHandMadeFiles)
{
    TSides s;
    CBrushInfo bitmap;
    bitmap.SetBitmap();
    // The length is given because the bytes include zeros, at which a plain literal would end.
    // Only the first two would remain, which is just what the "format too short" case stores.
    const std::string format("\x39\x30\0\0", 4);
    struct TCase
    {
        const char* name;
        std::wstring tip;
        std::vector<std::pair<std::string, std::string>> extra;
        bool ok;
    };
    // Only the part after the last slash counts: "../x.png" installs x.png, while "a/.." leaves
    // "..", which is refused, as is any backslash case here. The format entry may be absent, but
    // one that is present must be long enough and hold an accepted value.
    const TCase cases[] = {
        {"folder part dropped", L"../x.png", {{"_BrushFormat_", format}}, true},
        {"backslash", L"..\\x.png", {{"_BrushFormat_", format}}, false},
        {"dot dot", L"a/..", {}, false},
        {"format 1", L"x.png", {{"_BrushFormat_", std::string("\1\0\0\0", 4)}}, false},
        {"format too short", L"x.png", {{"_BrushFormat_", "90"}}, false},
        {"no format entry", L"x.png", {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must start with an empty tip folder, or the x.png of an accepted case would
        // still be there when a refused one is checked. Later calls to Folder() create it again.
        fs::remove_all(s.Folder("dst", "tips"));
        bitmap.unified.strokes[0].tips[0].file = c.tip;
        std::vector<std::pair<std::string, std::string>> entries = {{"_Version_", std::string("\1\0\0\0", 4)},
                                                                    {"_Property_", PropertyOf(bitmap)},
                                                                    {"_ImageFile_", "IMG"}};
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        WriteContainer(s.File("h.qvb"), entries);
        CBrushInfo r;
        EXPECT_EQ(CDovidFileQVB::Import(s.File("h.qvb"), r, s.Tips("dst"), s.Textures("dst")), c.ok);
        // The container holds image bytes in every case, so an empty folder shows that a refused
        // import installed nothing.
        EXPECT_EQ(Names(s.Folder("dst", "tips")),
                  c.ok ? std::vector<std::string>{"x.png"} : std::vector<std::string>{});
        if (c.ok) {
            EXPECT_EQ(r.unified.strokes[0].tips[0].file, L"x.png");
        }
    }

    // Without a version entry the option layout of older files is assumed.
    bitmap.unified.strokes[0].tips[0].file.clear();
    // The last case's tip name is cleared since these containers carry no image. The slots in use
    // are moved off their minimum so that the option values have something to show when converted.
    for (int i = 0; i < bitmap.property.count; ++i)
        bitmap.property.slots[i].value = bitmap.property.slots[i].min + 1;
    WriteContainer(s.File("v0.qvb"), {{"_Property_", PropertyOf(bitmap)}});
    WriteContainer(s.File("v1.qvb"),
                   {{"_Version_", std::string("\1\0\0\0", 4)}, {"_Property_", PropertyOf(bitmap)}});
    CBrushInfo v0, v1;
    ASSERT_TRUE(CDovidFileQVB::Import(s.File("v0.qvb"), v0, s.Tips("dst"), s.Textures("dst")));
    ASSERT_TRUE(CDovidFileQVB::Import(s.File("v1.qvb"), v1, s.Tips("dst"), s.Textures("dst")));
    // The versioned file is read as it stands. Converting its options by hand must give what
    // Import made of the same text without a version, compared over all slots and not just the
    // first count.
    CBrushProperty converted = v1.property;
    ConvertBrushPropBitmap(&converted);
    for (int i = 0; i < CBrushProperty::SlotNum; ++i)
        EXPECT_EQ(v0.property.slots[i].value, converted.slots[i].value) << i;

    // The property entry is required: a version alone makes no brush, and neither does a file that
    // does not exist.
    WriteContainer(s.File("none.qvb"), {{"_Version_", std::string("\1\0\0\0", 4)}});
    CBrushInfo r;
    EXPECT_FALSE(CDovidFileQVB::Import(s.File("none.qvb"), r, s.Tips("dst"), s.Textures("dst")));
    EXPECT_FALSE(CDovidFileQVB::Import(s.File("missing.qvb"), r, s.Tips("dst"), s.Textures("dst")));
}

TEST(QvbFile, FailedInstallOrSaveLeavesTheFoldersAsTheyWere)
{
    TSides s;
    const CBrushInfo b = BrushWithImages(s);
    ASSERT_TRUE(CDovidFileQVB::Export(s.File("a.qvb"), b, s.Tips("src"), s.Textures("src")));
    const std::string exported = Load(s.dir / "a.qvb");

    // The texture folder refuses the files: the tip installed before is taken back.
    CBrushInfo r;
    // The texture path is built from dir directly, because Folder() would create the directory and
    // the import would then succeed.
    EXPECT_FALSE(
        CDovidFileQVB::Import(s.File("a.qvb"), r, s.Tips("dst"), utf8_to_nstring(s.dir / "no/such/")));
    EXPECT_TRUE(Names(s.Folder("dst", "tips")).empty());

    // This switch is global and stays on until reset. The checks in between are EXPECT and not
    // ASSERT, so a failed one cannot leave the function with the switch still set.
    gResourceFailStepForTests = CSafeSave::kStepRename;
    CBrushInfo r2;
    EXPECT_FALSE(CDovidFileQVB::Import(s.File("a.qvb"), r2, s.Tips("dst"), s.Textures("dst")));
    EXPECT_FALSE(CDovidFileQVB::Export(s.File("a.qvb"), CBrushInfo(), s.Tips("src"), s.Textures("src")));
    gResourceFailStepForTests = CSafeSave::kStepNone;
    EXPECT_TRUE(Names(s.Folder("dst", "tips")).empty());
    EXPECT_TRUE(Names(s.Folder("dst", "textures")).empty());
    // The failed export was given a different brush for the same path, so unchanged bytes show
    // that the earlier file was not replaced.
    EXPECT_EQ(Load(s.dir / "a.qvb"), exported);
}

} // namespace
} // namespace vesk
