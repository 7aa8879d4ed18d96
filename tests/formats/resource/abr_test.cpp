/*
 * Feeds brush-set files, assembled in memory by the byte builders, to two layers of code. The
 * parser tests go through Read, which runs ABRReadFile straight on the bytes and hands back the
 * result even after a failure, so partial results can be checked. The importer tests go through
 * TFolders, which writes the bytes to disk, runs ImportABR and leaves the produced tip and brush
 * files in place for inspection. A second TFolders is used where files from the first import would
 * spoil the check.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/resource/abr_import.h"
#include "formats/resource/abr_read.h"
#include "tests/formats/resource/abr_builder.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

using namespace test;
namespace fs = std::filesystem;

ABRFile Read(const std::string& bytes, bool* ok = nullptr)
{
    ABRFile f;
    const bool r = ABRReadFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), f);
    if (ok) *ok = r;
    return f;
}

// Pixel data for an uncompressed 8-bit image of n pixels, all of value v, so n has to be width
// times height.
std::string Raw8(int n, int v)
{
    return std::string(size_t(n), char(v));
}

TEST(ABRRead, VersionsSamplesAndTheirEncodings)
{
    // The sub-version given to Sample sets how many filler bytes follow the id (10 for 1, 264 for
    // 2, none for others), so it must match the one given to File. The second sample is 16-bit and
    // big-endian: 0x1234 and 0x5678 keep their high bytes, 0x12 and 0x56.
    const std::string samples = Section("samp", Sample("s1", 1, 16, 32, 8, 0, Raw8(16 * 32, 7)) +
                                                    Sample("wide", 1, 2, 1, 16, 0, "\x12\x34\x56\x78"));
    bool ok = false;
    Read(File(2, 1, samples), &ok);
    EXPECT_FALSE(ok);
    const ABRFile f = Read(File(6, 1, samples), &ok);
    ASSERT_TRUE(ok);
    // ASSERT rather than EXPECT, because the lines below index the list and would read past its
    // end if a sample were lost.
    ASSERT_EQ(f.samples.size(), 2u);
    EXPECT_EQ(f.samples[0].width, 16);
    EXPECT_EQ(f.samples[0].height, 32);
    EXPECT_EQ(f.samples[1].pixels, (std::vector<uint8_t>{0x12, 0x56}));

    // PackBits: a literal of two, the no-op header 128, a run of three.
    const std::string row = U8(1) + "\x05\x06" + U8(128) + U8(254) + "\x09";
    // Packed images start with a 16-bit byte count per row. This single row takes 6 bytes and
    // unpacks to 2 + 0 + 3 = 5 pixels, the sample's width.
    const std::string packed = U16(int(row.size())) + row;
    const ABRFile p = Read(File(10, 2, Section("samp", Sample("p", 2, 5, 1, 8, 1, packed))));
    ASSERT_EQ(p.samples.size(), 1u);
    EXPECT_EQ(p.samples[0].pixels, (std::vector<uint8_t>{5, 6, 9, 9, 9}));

    // Sizes the record cannot hold are dropped before anything is allocated; the next record is read.
    const ABRFile big = Read(File(6, 0,
                                  Section("samp", Sample("huge", 0, 20000, 20000, 8, 0, Raw8(8, 1)) +
                                                      Sample("ok", 0, 1, 1, 8, 0, Raw8(1, 3)) +
                                                      Sample("packed", 0, 20000, 20000, 8, 1, Raw8(8, 1)))));
    ASSERT_EQ(big.samples.size(), 1u);
    EXPECT_EQ(big.samples[0].id, "ok");
}

TEST(ABRRead, PatternsTextsAndDescriptorDepth)
{
    // Pure red turns into grey as 0.299 * 255 = 76.2, stored as 76. The second pattern claims RGB
    // but has only two channels, so its first channel is taken as the grey unchanged, 0x40.
    const std::string patterns =
        Section("patt", Pattern("rgb", "Red", 3, 1, 1, {"\xff", std::string(1, '\0'), std::string(1, '\0')}) +
                            Pattern("two", "", 3, 1, 1, {"\x40", std::string(1, '\0')}));
    const ABRFile f = Read(File(6, 1, patterns));
    ASSERT_EQ(f.patterns.size(), 2u);
    EXPECT_EQ(f.patterns[0].grey, std::vector<uint8_t>{76});
    EXPECT_EQ(f.patterns[1].grey, std::vector<uint8_t>{0x40});
    EXPECT_EQ(f.patternMap.at("Red"), 0u);

    // Text units: a surrogate pair, a lone low surrogate, a zero unit dropped.
    const std::string text = "TEXT" + Units({0xD83D, 0xDE00, 0xDC00, 0, 'a'});
    const ABRFile t =
        Read(File(6, 1, Section("desc", U32(16) + Unicode("") + ID("null") + Items({{"Nm  ", text}}))));
    ASSERT_TRUE(t.descriptorOk);
    // The pair D83D DE00 becomes the four bytes of U+1F600, and the lone DC00 is kept as the three
    // bytes ED B0 80. The literal is split because "a" is a hex digit and would otherwise be read
    // as part of the \x80 escape.
    EXPECT_EQ(t.root.Find("Nm  ")->text, "\xF0\x9F\x98\x80\xED\xB0\x80"
                                         "a");

    // Nesting: the root's items are at depth 1; a value at depth 33 fails the descriptor, not the samples.
    auto nested = [](int depth) {
        std::string v = Num(1);
        // Wraps the number in depth - 1 objects: nested(32) has 31 of them around a value at depth
        // 32, the deepest accepted.
        for (int d = depth; d > 1; --d)
            v = Obj({{"k", v}});
        return File(6, 1,
                    Section("samp", Sample("s", 1, 1, 1, 8, 0, "\x01")) +
                        Section("desc", U32(16) + Unicode("") + ID("null") + Items({{"k", v}})));
    };
    EXPECT_TRUE(Read(nested(32)).descriptorOk);
    const ABRFile deep = Read(nested(33));
    EXPECT_FALSE(deep.descriptorOk);
    EXPECT_EQ(deep.samples.size(), 1u);
}

// dir must stay the first member, since the initializers of tips and textures use it. Both paths
// end in a slash so that a file name can be appended directly.
struct TFolders
{
    vesk_test::TTempDir dir{"kv_abr"};
    std::string tips = dir / "tips/";
    std::string textures = dir / "textures/";
    TFolders()
    {
        fs::create_directories(tips);
        fs::create_directories(textures);
    }
    std::vector<ABRBrushItem> Import(const std::string& bytes, const std::string& out = "",
                                     const std::string& base = "", bool suppressDual = false)
    {
        const std::string path = dir / "set.abr";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before ImportABR opens it. Binary mode keeps newline bytes in the data from
        // being translated.
        std::ofstream(path, std::ios::binary) << bytes;
        return ImportABR(utf8_to_nstring(path), utf8_to_nstring(out), utf8_to_nstring(base),
                         utf8_to_nstring(tips), utf8_to_nstring(textures), suppressDual);
    }
};

std::string Tip(TItems items)
{
    return Obj(items);
}

TEST(ABRImport, BrushesFromSamplesAlone)
{
    TFolders f;
    // With no descriptor section, each sample becomes a numbered brush whose size is the longer
    // side of its image, here 7 of 3 x 7.
    const auto items = f.Import(File(6, 1,
                                     Section("samp", Sample("$a1b2-c3.d4", 1, 3, 7, 8, 0, Raw8(21, 200)) +
                                                         Sample("b", 1, 4, 2, 8, 0, Raw8(8, 9)))));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, L"Brush 1");
    EXPECT_EQ(items[1].name, L"Brush 2");
    EXPECT_EQ(items[0].brush.size, 7);
    const CBrushUnifiedTip& tip = items[0].brush.unified.strokes[0].tips[0];
    EXPECT_EQ(tip.type, CBrushUnifiedTip::kTypeBmp);
    // Characters of the sample id such as "$" and "." become underscores in the file name, while
    // the hyphen stays.
    EXPECT_EQ(tip.file, L"abr__a1b2-c3_d4.png");
    EXPECT_TRUE(fs::exists(f.tips + "abr__a1b2-c3_d4.png"));
    EXPECT_TRUE(items[0].qvbPath.empty());
}

TEST(ABRImport, SettingsConvertAsTheTableSays)
{
    TFolders f;
    const std::string samples = Section("samp", Sample("s", 1, 100, 50, 8, 0, Raw8(5000, 255)));
    // The last brush has no tip and is dropped, so four descriptors give three items.
    const std::vector<std::string> brushes = {
        Obj({{"Nm  ", TextValue("soft")},
             {"Brsh", Tip({{"Dmtr", Unit(5000)},
                           {"Hrdn", Unit(40)},
                           {"Angl", Unit(30)},
                           {"Rndn", Unit(50)},
                           {"Spcn", Unit(25)}})},
             {"toolOptions", Obj({{"Md  ", Enum("BlnM", "linearDodge")}, {"Opct", Unit(50)}})}}),
        Obj({{"Brsh", Tip({{"sampledData", TextValue("s")},
                           {"Spcn", Unit(25)},
                           {"Angl", Unit(-200)},
                           {"Dmtr", Unit(0.05)}})}}),
        Obj({{"Brsh", Tip({{"Angl", Unit(200)}, {"Spcn", Unit(1)}, {"Rndn", Unit(50)}})},
             {"toolOptions", Obj({{"Md  ", Enum("BlnM", "Nrml")}})},
             {"dualBrush", Obj({{"useDualBrush", Bool(true)},
                                {"Brsh", Tip({{"sampledData", TextValue("s")}, {"flipX", Bool(true)}})}})}}),
        Obj({{"Nm  ", TextValue("no tip")}}),
    };
    const auto items = f.Import(File(6, 1, samples + Desc(brushes)));
    ASSERT_EQ(items.size(), 3u);

    const CBrushInfo& a = items[0].brush;
    EXPECT_EQ(a.name, L"soft");
    // Diameters are clamped: 5000 comes down to 2000 here, and 0.05 goes up to 0.1 in the next
    // brush.
    EXPECT_EQ(a.size, 2000);
    EXPECT_EQ(a.alpha, 0.5);
    EXPECT_EQ(a.blend, TBlendMode(16));
    const CBrushUnifiedTip& soft = a.unified.strokes[0].tips[0];
    EXPECT_EQ(soft.type, CBrushUnifiedTip::kTypeCircle);
    EXPECT_TRUE(soft.softEdge);
    EXPECT_DOUBLE_EQ(soft.softEdgeHardness, 2.8);
    EXPECT_EQ(soft.rotDeg, -30);
    EXPECT_EQ(soft.transformY, 50);
    // Spacing is scaled by the tip's roundness: 25% of 50% is 0.125.
    EXPECT_DOUBLE_EQ(a.unified.strokes[0].interval, 0.125);

    const CBrushInfo& b = items[1].brush;
    EXPECT_EQ(b.size, 0.1);
    // The angle changes sign and is wrapped to within half a turn: -200 becomes 200, then -160.
    // The third brush goes the other way, from 200 to 160.
    EXPECT_EQ(b.unified.strokes[0].tips[0].rotDeg, -160);
    // This brush gives no roundness, so the sample's 100 x 50 shape supplies the ratio: 0.25 * 50
    // / 100.
    EXPECT_DOUBLE_EQ(b.unified.strokes[0].interval, 0.125);
    EXPECT_FALSE(b.unified.strokes[1].enabled);

    const CBrushInfo& c = items[2].brush;
    EXPECT_EQ(c.blend, TBlendMode(1));
    EXPECT_EQ(c.unified.strokes[0].tips[0].rotDeg, 160);
    // 1% spacing at 50% roundness would be 0.005, which is raised to the minimum of 0.01.
    EXPECT_DOUBLE_EQ(c.unified.strokes[0].interval, 0.01);
    ASSERT_TRUE(c.unified.strokes[1].enabled);
    EXPECT_EQ(c.unified.strokes[1].merge, CBrushUnifiedStroke::kMergeStencil);
    // The suffix marks the tip mirrored by flipX, which is written as a file of its own.
    EXPECT_EQ(c.unified.strokes[1].tips[0].file, L"abr_s_fx.png");

    // Suppressed dual brushes leave no second layer and write no dual tips.
    TFolders g;
    const auto plain = g.Import(File(6, 1, samples + Desc(brushes)), "", "", true);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_FALSE(plain[2].brush.unified.strokes[1].enabled);
    EXPECT_FALSE(fs::exists(g.tips + "abr_s_fx.png"));
}

TEST(ABRImport, FilesOfTheUserAndBrushFiles)
{
    TFolders f;
    std::ofstream(f.tips + "abr_a.png") << "the user's own";
    auto tip = [](const char* id) { return Obj({{"Brsh", Tip({{"sampledData", TextValue(id)}})}}); };
    const std::string bytes =
        File(6, 1,
             Section("samp", Sample("a", 1, 1, 1, 8, 0, "\x10") + Sample("c", 1, 1, 1, 8, 0, "\x30")) +
                 Desc({tip("a"), tip("missing"), tip("c")}));
    // The brush whose sample is missing is dropped; the brush files keep consecutive numbers.
    fs::create_directories(f.dir / "out");
    // Passing an output folder and base name makes the import write brush files; the earlier tests
    // leave both empty and get an empty qvbPath.
    const auto items = f.Import(bytes, f.dir / "out/", "base");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].qvbPath, utf8_to_nstring(f.dir / "out/base-0.qvb"));
    EXPECT_EQ(items[1].qvbPath, utf8_to_nstring(f.dir / "out/base-1.qvb"));
    EXPECT_TRUE(fs::is_regular_file(f.dir / "out/base-1.qvb"));
    // The earlier file of that name is kept and the brush names the new one.
    std::ifstream own(f.tips + "abr_a.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), {}), "the user's own");
    EXPECT_EQ(items[0].brush.unified.strokes[0].tips[0].file, L"abr_a_2.png");

    // A brush file that cannot be written drops its brush: a folder stands where it would go.
    TFolders g;
    fs::create_directories(g.dir / "out/base-0.qvb");
    // Both usable brushes fail, not just the first: a failed write does not use up its number, so
    // the second brush also tries base-0.qvb and meets the same folder.
    EXPECT_TRUE(g.Import(bytes, g.dir / "out/", "base").empty());
}

} // namespace
} // namespace vesk
