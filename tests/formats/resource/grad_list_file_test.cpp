/*
 * Saves, opens, exports and imports gradients through CDovidFileGrad in a temporary folder, and
 * compares both the records and the raw bytes on disk. Load and Store go around the gradient code,
 * so a test can plant damaged files and see exactly what a failed call left behind. Each gradient
 * has current values and a stored default, prop with propSrc and anchors with anchorsSrc, and much
 * of the checking is about when one is copied to the other.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/native/safe_save.h"
#include "formats/resource/grad_list_file.h"
#include "formats/resource/resource_save.h"
#include "tests/formats/resource/brush_fixture.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("kv_gradlist") {}
    // Hides the base operator to give the nstring paths that the file calls take. The qualified
    // name is needed, as a plain one would call this operator again.
    nstring operator/(const std::string& name) const { return utf8_to_nstring(TTempDir::operator/(name)); }
};

// A file that cannot be opened gives an empty string, so a comparison with expected bytes fails.
std::string Load(const nstring& path)
{
    std::ifstream f(nstring_to_utf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Store(const nstring& path, const std::string& bytes)
{
    std::ofstream f(nstring_to_utf8(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

CGradMapMaker Named(const wchar_t* name)
{
    CGradMapMaker g = test::TwoColourGradient();
    g.prop.name = name;
    return g;
}

bool SameAnchors(const std::vector<CGradMapMaker::Anchor>& a, const std::vector<CGradMapMaker::Anchor>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!CGradMapMaker::IsSame(a[i], b[i])) return false;
    return true;
}

TEST(GradListFile, SaveFillsDefaultsAndReopensEqual)
{
    TempDir dir;
    std::vector<CGradMapMaker> list = {Named(L"a"), Named(L"b")};
    list[1].SetHasDefault(false);
    list[1].prop.hue = 90;
    list[1].anchors[0].pos = 0;
    ASSERT_TRUE(CDovidFileGrad::SaveList(dir / "grad.xml", list));
    // SaveList changes the caller's list: the missing default is filled from the current values,
    // which is how the hue of 90 reaches propSrc.
    EXPECT_TRUE(list[1].HasDefault());
    EXPECT_EQ(list[1].propSrc.hue, 90);

    // The stale entry shows that opening replaces the list and does not append to it.
    std::vector<CGradMapMaker> r = {Named(L"stale")};
    ASSERT_TRUE(CDovidFileGrad::OpenList(dir / "grad.xml", r));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].prop.name, L"a");
    EXPECT_TRUE(CGradMapMaker::IsSame(r[1].prop, r[1].propSrc));
    EXPECT_TRUE(SameAnchors(r[1].anchors, r[1].anchorsSrc));
    EXPECT_TRUE(SameAnchors(r[1].anchors, list[1].anchors));

    // A failed save keeps the old file.
    const std::string old = Load(dir / "grad.xml");
    // Makes the save fail at its sync step. The setting is global, so it has to be reset before
    // any later save.
    gResourceFailStepForTests = CSafeSave::kStepSync;
    EXPECT_FALSE(CDovidFileGrad::SaveList(dir / "grad.xml", r));
    gResourceFailStepForTests = CSafeSave::kStepNone;
    EXPECT_EQ(Load(dir / "grad.xml"), old);
}

TEST(GradListFile, DamagedListsKeepWhatTheyCanAndTheUsersCopy)
{
    TempDir dir;
    const nstring path = dir / "grad.xml";
    Store(path, "<Root><Gradients><Gradient><Prop name=\"ok\"/></Gradient><Gradient><Prop hue=\"warm\"/>"
                "</Gradient><Gradient><Prop name=\"also\"/></Gradient></Gradients></Root>");
    std::vector<CGradMapMaker> r;
    ASSERT_TRUE(CDovidFileGrad::OpenList(path, r));
    // The entry with the unreadable hue is dropped alone; its neighbours on both sides survive.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].prop.name, L"also");

    std::vector<CGradMapMaker> missing = {Named(L"kept")};
    EXPECT_FALSE(CDovidFileGrad::OpenList(dir / "none.xml", missing));
    // A missing file leaves the list as it was, while the unparsable one below empties it.
    EXPECT_EQ(missing.size(), 1u);

    const std::string broken = "<Root><Gradients><Gradient>";
    Store(path, broken);
    EXPECT_FALSE(CDovidFileGrad::OpenList(path, r));
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(Load(dir / "grad.xml.bak"), broken);
    EXPECT_FALSE(CDovidFileGrad::OpenList(path, r));
    // The second failed open takes a new name, so the first copy is not overwritten. It also shows
    // that the broken file itself stayed in place.
    EXPECT_EQ(Load(dir / "grad.xml_2.bak"), broken);
}

TEST(GradListFile, QvgExportAndImport)
{
    TempDir dir;
    CGradMapMaker g = Named(L"sky");
    g.propSrc.name = L"older";
    g.importFileName = L"from.qvg";
    ASSERT_TRUE(CDovidFileGrad::ExportQVG(dir / "sky.qvg", g));
    EXPECT_EQ(Load(dir / "sky.qvg").find("importFileName"), std::string::npos);

    std::vector<CGradMapMaker> list = {Named(L"x"), Named(L"y")};
    ASSERT_TRUE(CDovidFileGrad::ImportQVG(dir / "sky.qvg", list, 0));
    // The first import goes in front of x, giving sky, x, y. Index 3 then equals the size and
    // appends, giving sky, x, y, sky.
    ASSERT_TRUE(CDovidFileGrad::ImportQVG(dir / "sky.qvg", list, 3));
    ASSERT_EQ(list.size(), 4u);
    for (int i : {0, 3}) {
        EXPECT_EQ(list[i].prop.name, L"sky");
        // The file's stored default is replaced by its current values.
        EXPECT_EQ(list[i].propSrc.name, L"sky");
        // Set on import from the file's name without its folder, in place of the exported record's
        // own "from.qvg".
        EXPECT_EQ(list[i].importFileName, L"sky.qvg");
    }
    EXPECT_EQ(list[1].prop.name, L"x");

    Store(dir / "bad.qvg", "<Root><Gradient><Controls><Control pos=\"far\"/></Controls></Gradient></Root>");
    Store(dir / "foreign.qvg", "<Root><Palette/></Root>");
    for (const char* name : {"bad.qvg", "foreign.qvg", "none.qvg"})
        EXPECT_FALSE(CDovidFileGrad::ImportQVG(dir / name, list, 0)) << name;
    EXPECT_EQ(list.size(), 4u);
}

} // namespace
} // namespace vesk
