/*
 * Checks that a brush list, with its groups, selected index and scroll position, survives being
 * saved and opened again through real files in a temporary directory. Tests either save a built
 * list and open it, or write chosen text to a file to see how damaged input is read. The results
 * of opening come back through reference arguments, so tests fill these beforehand with values
 * that reveal whether they were touched. The last test also sets a global failure step, which must
 * be put back after each save.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/native/safe_save.h"
#include "formats/resource/brush_list_file.h"
#include "formats/resource/resource_save.h"
#include "tests/formats/resource/brush_fixture.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

// Turns the UTF-8 path of the base class into the nstring the brush-file calls take. The base
// operator is called by its qualified name because a plain call would find this one again.
struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("kv_brushlist") {}
    nstring operator/(const std::string& name) const { return utf8_to_nstring(TTempDir::operator/(name)); }
};

// Binary mode keeps line ends as they are, so contents compare byte for byte. A file that cannot
// be opened gives an empty string.
std::string Load(const nstring& path)
{
    std::ifstream f(nstring_to_utf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The stream closes on return, so the bytes are written out before the test opens the file.
void Store(const nstring& path, const std::string& bytes)
{
    std::ofstream f(nstring_to_utf8(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Every item is the same rich brush apart from its group: Items({1, -1}) gives two, the second in
// no group.
std::vector<CBrushListItem> Items(std::initializer_list<int> groups)
{
    std::vector<CBrushListItem> items;
    for (int g : groups) {
        items.emplace_back(test::RichUnified());
        items.back().brush.group = g;
    }
    return items;
}

// Even groups are open and odd ones closed, so Groups(2) gives an open "group 0" and a closed
// "group 1".
std::vector<CBrushListGroup> Groups(int n)
{
    std::vector<CBrushListGroup> groups;
    for (int i = 0; i < n; ++i)
        groups.emplace_back(i % 2 == 0, L"group " + std::to_wstring(i));
    return groups;
}

TEST(BrushListFile, RoundTripKeepsBrushesGroupsAndSelection)
{
    TempDir dir;
    std::vector<CBrushListItem> items = Items({1, -1});
    items.emplace_back();
    items.back().brush.SetEraser();
    const std::vector<CBrushListGroup> groups = Groups(2);
    ASSERT_TRUE(CDovidFileBrush::SaveList(dir / "BrushNew.xml", items, groups, 2, 140));
    EXPECT_EQ(Load(dir / "BrushNew.xml"), CDovidFileBrush::ListText(items, groups, 2, 140));

    std::vector<CBrushListItem> r;
    std::vector<CBrushListGroup> g;
    int index = -1, scroll = 0;
    ASSERT_TRUE(CDovidFileBrush::OpenList(dir / "BrushNew.xml", r, g, index, scroll));
    ASSERT_EQ(r.size(), 3u);
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(test::ElementText(r[i].brush), test::ElementText(items[i].brush)) << i;
    // The first two brushes differ only in their group, yet opening gives them separate ids.
    EXPECT_NE(r[0].id, r[1].id);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_TRUE(g[0].open);
    EXPECT_FALSE(g[1].open);
    EXPECT_EQ(g[1].name, L"group 1");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(scroll, 140);
}

TEST(BrushListFile, EmptyListAndGroupIndicesOutsideTheGroups)
{
    TempDir dir;
    const nstring path = dir / "EraserNew.xml";
    // An empty list saves well, but opening it returns false. The item placed in r beforehand is
    // still removed and both groups are still read, so false does not mean the arguments were left
    // alone.
    ASSERT_TRUE(CDovidFileBrush::SaveList(path, {}, Groups(2), 0, 0));
    std::vector<CBrushListItem> r = Items({0});
    std::vector<CBrushListGroup> g;
    int index = 5, scroll = 0;
    EXPECT_FALSE(CDovidFileBrush::OpenList(path, r, g, index, scroll));
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(g.size(), 2u);

    // Three groups, edited by hand down to one: index 2 names no group any more, 0 still does, and a
    // negative index below -1 is no group either.
    ASSERT_TRUE(CDovidFileBrush::SaveList(path, Items({2, 0, -5}), Groups(3), 0, 0));
    std::string text = Load(path);
    for (int i = 1; i <= 2; ++i) {
        const std::string group = "<Group name=\"group " + std::to_string(i) + "\"";
        const size_t at = text.find(group);
        ASSERT_NE(at, std::string::npos);
        // Cuts from the start of the element through its closing mark: with at at 100 and "/>" at
        // 130, 130 + 2 - 100 removes 32 characters. It relies on the group element having no
        // children.
        text.erase(at, text.find("/>", at) + 2 - at);
    }
    Store(path, text);
    ASSERT_TRUE(CDovidFileBrush::OpenList(path, r, g, index, scroll));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(g.size(), 1u);
    EXPECT_EQ(r[0].brush.group, -1);
    EXPECT_EQ(r[1].brush.group, 0);
    EXPECT_EQ(r[2].brush.group, -1);
}

TEST(BrushListFile, SelectionWordsAndDamagedFiles)
{
    TempDir dir;
    const nstring path = dir / "list.xml";
    // The index is a word, so it ends at 0 rather than its earlier 4, and the 9 in scrollPos is
    // not taken up. With no groups in the text, the one already in g stays.
    Store(path, "<Root><Brushes><Brush type=\"pen\"/><Brush R=\"x\"/></Brushes>"
                "<Active index=\"third\" scrollPos=\"9\"/></Root>");
    std::vector<CBrushListItem> r;
    std::vector<CBrushListGroup> g = Groups(1);
    int index = 4, scroll = 77;
    // The damaged brush is kept as far as it was read; the word leaves the selection and scroll alone.
    ASSERT_TRUE(CDovidFileBrush::OpenList(path, r, g, index, scroll));
    EXPECT_EQ(r.size(), 2u);
    EXPECT_EQ(g.size(), 1u);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(scroll, 77);

    // Missing, malformed, too deeply nested or rootless files touch nothing but the selection.
    std::string deep = "<Root><Brushes><Brush type=\"pen\"/>";
    // The elements are closed again below, so the text is well formed and only its depth can make
    // opening fail.
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";
    deep += "</Brushes></Root>";
    for (const std::string& text : {std::string("<Root><Brushes><Brush"), deep, std::string("<List/>")}) {
        Store(path, text);
        // The list and index are refilled for each text, so an earlier pass cannot hide a change
        // made by a later one.
        r = Items({0});
        index = 3;
        EXPECT_FALSE(CDovidFileBrush::OpenList(path, r, g, index, scroll));
        EXPECT_EQ(r.size(), 1u);
        EXPECT_EQ(g.size(), 1u);
        EXPECT_EQ(index, 0);
    }
    EXPECT_FALSE(CDovidFileBrush::OpenList(dir / "none.xml", r, g, index, scroll));
    EXPECT_EQ(r.size(), 1u);
}

TEST(BrushListFile, FailedSaveLeavesTheOldFile)
{
    TempDir dir;
    const nstring path = dir / "BrushNew.xml";
    ASSERT_TRUE(CDovidFileBrush::SaveList(path, Items({-1}), {}, 0, 0));
    const std::string old = Load(path);
    for (int step : {CSafeSave::kStepWrite, CSafeSave::kStepSync, CSafeSave::kStepRename}) {
        SCOPED_TRACE(step);
        // The step is global, so it is cleared straight after the save and before the file is
        // checked. The expectation between them does not stop the test, so the clearing line is
        // reached even when it fails.
        gResourceFailStepForTests = step;
        EXPECT_FALSE(CDovidFileBrush::SaveList(path, Items({-1, -1}), Groups(1), 1, 0));
        gResourceFailStepForTests = CSafeSave::kStepNone;
        EXPECT_EQ(Load(path), old);
        // The old file is the only name left, so a failed save leaves no temporary file behind
        // either.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"BrushNew.xml"});
    }
    EXPECT_FALSE(CDovidFileBrush::SaveList(dir / "missing/BrushNew.xml", Items({-1}), {}, 0, 0));
}

} // namespace
} // namespace vesk
