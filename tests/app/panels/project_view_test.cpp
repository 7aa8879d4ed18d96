/*
 * Checks how the project model saves its page list as XML, reads it back and does its page
 * arithmetic. The file tests run in a ProjectFolder: a model is saved and the bytes on disk are
 * compared, or hand-written text goes to Open on a second model, so that writer and reader do not
 * hide each other's errors. Damaged text, refused page names and forced save failures are judged
 * by what is left on disk and in the model. The ProjectModel tests need no file and compare rows,
 * facing pages, spread flags and pixel sizes with fixed tables. The forced failure is a static
 * setting shared by the models, so the test that sets it puts it back.
 */
#include "app/panels/project_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/document/engine.h"
#include "engine/layer/layer_prop.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/native/safe_save.h"
#include "tests/app/panels/panel_fixture.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps line ends as they are on disk, which the byte comparisons need. A file
    // that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text)
{
    // The old content is replaced. The temporary stream closes at the end of this statement, so
    // the text is on disk before a following Open reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// A project file inside a folder of its own, inside a parent that tests can check for stray writes.
struct ProjectFolder
{
    // The order of these members matters: parent, folder and file are built from data and from
    // each other, and C++ initialises members in the order of their declaration.
    test::CTestDataFolder data;
    std::string parent = data.root().toStdString();
    std::string folder = parent + "/book";
    std::string file = folder + "/book.qvps";
    CDovidProjectView p;

    // Makes the folder and points the model at a file in it, but writes no project file; that is
    // left to Saved, OpenText or the test.
    ProjectFolder()
    {
        test::InstallOnce();
        NCreateDir(to_nstring(folder));
        p.projectPath = to_nstring(file);
    }
    std::string Saved()
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string. After a failed save the text returned is whatever the
        // file held before.
        EXPECT_TRUE(p.Save());
        return ReadAll(file);
    }
    // Opens a project file of this text into a fresh model.
    bool OpenText(CDovidProjectView& into, const std::string& text, bool* changed = nullptr)
    {
        // This overwrites the file that Saved writes, so a test that needs the saved bytes has to
        // read them before calling this.
        WriteAll(file, text);
        bool c = false;
        return into.Open(to_nstring(file), changed ? changed : &c);
    }
};

// Compared byte for byte, so the order of the attributes, the indent and the number forms are part
// of what is checked.
const char* const kFreshGuide =
    "    <ComicGuide visible=\"false\" dpi=\"600\" spread=\"false\" nuritashi=\"0.3\" spineWidth=\"0\" "
    "outerWidth=\"10\" outerHeight=\"10\" innerWidth=\"5\" innerHeight=\"5\" outerWidthUnit=\"cm\" "
    "outerHeightUnit=\"cm\" innerWidthUnit=\"cm\" innerHeightUnit=\"cm\" />\n";

// Compares the whole file, so an added, dropped or reordered attribute fails here. A fresh project
// writes no dpi attribute on the Project element, whereas the next test, which sets 350, expects
// one between nombre and type.
TEST(ProjectFile, FreshProjectBytes)
{
    ProjectFolder f;
    EXPECT_EQ(f.Saved(),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                          "<Project begin=\"1\" dir=\"0\" nombre=\"true\" type=\"-1\" width=\"1024\" "
                          "height=\"1024\" unitx=\"0\" unity=\"0\" ext=\"qvz\" nombreFont=\"\" "
                          "nombrePos=\"0\" nombreSize=\"14\" nombreAdjustX=\"0\" nombreAdjustY=\"0\" "
                          "nombreEdgeEnabled=\"false\" nombreEdgePixel=\"2\">\n") +
                  kFreshGuide + "</Project>\n");
}

// Sets values that differ from the fresh ones, checks the text, then opens it in a second model. A
// value that was written wrongly or not read at all would show as the default in the second model.
TEST(ProjectFile, PagesBytesAndRoundTrip)
{
    ProjectFolder f;
    CDovidProjectView& p = f.p;
    p.SetPageNum(3);
    p.pages[0].fileName = L"p1.qvz";
    p.pages[1].fileName = L"p2.qvp";
    p.pages[1].spread = true;
    p.pages[1].nombrePos = 2;
    p.pages[1].nombreAdjustX = -3;
    p.pages[1].nombreAdjustY = 4;
    p.pages[2].nombreDisabled = true;
    p.begin = 2;
    p.dir = 1;
    p.nombre = false;
    p.dpi = 350;
    p.type = 5;
    // Seven significant digits, one more than the file keeps: 1234567 is written as 1.23457e+06
    // and comes back as 1234570.
    p.width = 1234567.0;
    p.height = 25.7;
    p.unitX = 1;
    p.unitY = 2;
    p.ext = "qvp";
    // A character outside ASCII, to check the conversion: the one wide character 00fc must be the
    // two bytes c3 bc in the file.
    p.nombreInfo.font = L"Gr\u00fcn Sans";
    p.nombreInfo.position = 1;
    p.nombreInfo.size = 9.5;
    p.nombreInfo.adjustX = 7;
    p.nombreInfo.adjustY = -8;
    p.nombreInfo.edgeEnabled = true;
    // Zero differs from the fresh value 2, so a reader that took zero for "not given" would be
    // caught.
    p.nombreInfo.edgePixel = 0;
    p.comicGuide.visible = true;
    p.comicGuide.outerWidth = 18.2;

    const std::string text = f.Saved();
    EXPECT_NE(
        text.find("<Project begin=\"2\" dir=\"1\" nombre=\"false\" dpi=\"350\" type=\"5\" "
                  "width=\"1.23457e+06\" height=\"25.7\" unitx=\"1\" unity=\"2\" ext=\"qvp\" "
                  "nombreFont=\"Gr\xc3\xbcn Sans\" nombrePos=\"1\" nombreSize=\"9.5\" nombreAdjustX=\"7\" "
                  "nombreAdjustY=\"-8\" nombreEdgeEnabled=\"true\" nombreEdgePixel=\"0\">"),
        std::string::npos)
        << text;
    // Page attributes with their default value are left out, as the first page shows, but the
    // filename is written even when it is empty; without that the third page would have no name
    // attribute.
    EXPECT_NE(text.find("    <Page filename=\"p1.qvz\" />\n"
                        "    <Page filename=\"p2.qvp\" spread=\"true\" nombrePos=\"2\" nombreAdjustX=\"-3\" "
                        "nombreAdjustY=\"4\" />\n"
                        "    <Page filename=\"\" nombreDisabled=\"true\" />\n"
                        "</Project>\n"),
              std::string::npos)
        << text;

    CDovidProjectView q;
    // Starts as true so that the check below proves Open wrote false.
    bool changed = true;
    ASSERT_TRUE(q.Open(to_nstring(f.file), &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(q.projectPath, to_nstring(f.file));
    EXPECT_EQ(q.currentPage, 0);
    EXPECT_EQ(q.begin, 2);
    EXPECT_EQ(q.dir, 1);
    EXPECT_FALSE(q.nombre);
    EXPECT_EQ(q.dpi, 350);
    EXPECT_EQ(q.type, 5);
    EXPECT_DOUBLE_EQ(q.width, 1234570.0); // six significant digits on disk
    EXPECT_DOUBLE_EQ(q.height, 25.7);
    EXPECT_EQ(q.unitX, 1);
    EXPECT_EQ(q.unitY, 2);
    EXPECT_EQ(q.ext, "qvp");
    EXPECT_EQ(q.nombreInfo.font, p.nombreInfo.font);
    EXPECT_EQ(q.nombreInfo.position, 1);
    EXPECT_DOUBLE_EQ(q.nombreInfo.size, 9.5);
    EXPECT_EQ(q.nombreInfo.adjustX, 7);
    EXPECT_EQ(q.nombreInfo.adjustY, -8);
    EXPECT_TRUE(q.nombreInfo.edgeEnabled);
    EXPECT_EQ(q.nombreInfo.edgePixel, 0);
    EXPECT_TRUE(q.comicGuide.inUse);
    EXPECT_TRUE(q.comicGuide.visible);
    EXPECT_DOUBLE_EQ(q.comicGuide.outerWidth, 18.2);
    ASSERT_EQ(q.PageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CDovidPage &a = p.pages[size_t(i)], &b = q.pages[size_t(i)];
        EXPECT_EQ(a.fileName, b.fileName);
        EXPECT_EQ(a.spread, b.spread);
        EXPECT_EQ(a.nombrePos, b.nombrePos);
        EXPECT_EQ(a.nombreAdjustX, b.nombreAdjustX);
        EXPECT_EQ(a.nombreAdjustY, b.nombreAdjustY);
        EXPECT_EQ(a.nombreDisabled, b.nombreDisabled);
        // The page documents do not exist: their names are kept and they are marked missing.
        EXPECT_EQ(b.missing, b.Exists());
    }
}

// A bad number ends the reading of its own Project or Page element, and what follows it there
// keeps the old value. Here begin is read, dir="x" stops the element, and nombre, width and type
// stay as they were. The child elements are still read, and a bad number in the guide does not
// stop the guide's other numbers.
TEST(ProjectFile, MalformedNumbersEndOnlyTheirElement)
{
    ProjectFolder f;
    CDovidProjectView q;
    // Neither the fresh 1024 nor the 5 in the text, so finding 77 afterwards shows that the field
    // was not touched at all.
    q.width = 77;
    ASSERT_TRUE(f.OpenText(q, "<Project begin=\"3\" dir=\"x\" nombre=\"false\" width=\"5\" type=\"9\">"
                              "<ComicGuide dpi=\"1e\" innerWidth=\"2.5\" spineWidth=\"nan\" />"
                              "<Page filename=\"a.qvp\" nombrePos=\"q\" nombreDisabled=\"true\" />"
                              "<Page filename=\"b.qvp\" spread=\"yes\" nombrePos=\"3\" />"
                              "</Project>"));
    EXPECT_EQ(q.begin, 3);
    EXPECT_EQ(q.dir, 0);
    EXPECT_TRUE(q.nombre);
    EXPECT_EQ(q.width, 77);
    EXPECT_EQ(q.type, -1);
    // Bad guide numbers keep their reading defaults; the others are read.
    EXPECT_EQ(q.comicGuide.dpi, 0);
    EXPECT_DOUBLE_EQ(q.comicGuide.innerWidth, 2.5);
    EXPECT_DOUBLE_EQ(q.comicGuide.spineWidth, 0);
    ASSERT_EQ(q.PageCount(), 2);
    EXPECT_EQ(q.pages[0].nombrePos, -1);
    EXPECT_FALSE(q.pages[0].nombreDisabled) << "the page's reading ended at the bad number";
    EXPECT_EQ(q.pages[1].fileName, L"b.qvp");
    // The word "yes" reads as false but is no bad number: the page's reading goes on and finds
    // nombrePos 3.
    EXPECT_FALSE(q.pages[1].spread);
    EXPECT_EQ(q.pages[1].nombrePos, 3);
    EXPECT_GE(q.Warnings().size(), 3u);
}

TEST(ProjectFile, PageNamesStayInTheFolder)
{
    ProjectFolder f;
    // Bait outside the project folder: a reader that followed a name would read it, a save that followed
    // one would overwrite it.
    WriteAll(f.parent + "/x.qvp", "bait");
    WriteAll(f.folder + "/a", "bait");
    // One case for each form: up to the parent, an absolute path, a subfolder, a foreign suffix, a
    // bare "..", backslashes as separators, and the suffix of project files.
    const char* const bad[] = {"../x.qvp", "/abs.qvp", "a/b.qvp", "page.txt", "..", "a\\..\\x.qvp", "x.qvps"};
    std::string pages;
    for (const char* name : bad)
        pages += std::string("<Page filename=\"") + name + "\" spread=\"true\" />";
    // Two names that must pass: the suffix is matched without regard to case while the name keeps
    // its spelling, and an empty name is a page without a document.
    pages += "<Page filename=\"Ok.QVZ\" /><Page filename=\"\" />";
    CDovidProjectView q;
    ASSERT_TRUE(f.OpenText(q, "<Project ext=\"qvz/../../x\">" + pages + "</Project>"));
    EXPECT_EQ(q.ext, "qvz") << "the suffix of new pages cannot carry a path either";
    ASSERT_EQ(q.PageCount(), int(std::size(bad)) + 2);
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(bad[i]);
        EXPECT_TRUE(q.pages[i].fileName.empty());
        EXPECT_TRUE(q.pages[i].spread) << "the rest of the page is still read";
    }
    EXPECT_EQ(q.pages[std::size(bad)].fileName, L"Ok.QVZ");
    // One warning for each of the seven refused names and one for the ext attribute, eight in
    // total; the two good names add none.
    EXPECT_EQ(q.Warnings().size(), std::size(bad) + 1);
    CDovidProjectView upper;
    ASSERT_TRUE(f.OpenText(upper, "<Project ext=\"QVP\" />"));
    // The accepted suffix is stored in lower case, unlike the page name above, which keeps its
    // capitals.
    EXPECT_EQ(upper.ext, "qvp");
    // A name set by a caller is not followed either.
    q.pages[0].fileName = L"../x.qvp";
    bool changed = false;
    q.UpdateThumbnail(0, &changed);
    EXPECT_FALSE(q.pages[0].missing);
    // The save itself must succeed with such a name in the list; what counts is that both bait
    // files still hold their text.
    ASSERT_TRUE(q.Save());
    EXPECT_EQ(ReadAll(f.parent + "/x.qvp"), "bait");
    EXPECT_EQ(ReadAll(f.folder + "/a"), "bait");
}

// Makes the save fail at the write, the sync and the rename in turn and expects the old file whole
// each time. A new folder for each step keeps one round's leftovers from deciding the next.
TEST(ProjectFile, FailedSaveKeepsTheOldFile)
{
    for (int step : {CSafeSave::kStepWrite, CSafeSave::kStepSync, CSafeSave::kStepRename}) {
        SCOPED_TRACE(step);
        ProjectFolder f;
        f.p.SetPageNum(2);
        const std::string before = f.Saved();
        // Five pages instead of two make the new text differ from the old, so a write that reached
        // the file would be seen.
        f.p.SetPageNum(5);
        CDovidProjectView::failSaveAt = step;
        EXPECT_FALSE(f.p.Save());
        // The setting is static and would fail the saves of later tests. The check above is an
        // EXPECT, so this line is reached even when that check fails.
        CDovidProjectView::failSaveAt = CSafeSave::kStepNone;
        EXPECT_EQ(ReadAll(f.file), before);
    }
    CDovidProjectView none;
    EXPECT_FALSE(none.Save()) << "no project path";
    ProjectFolder gone;
    gone.p.projectPath = to_nstring(gone.folder + "/no/such/folder/b.qvps");
    EXPECT_FALSE(gone.p.Save());
}

// Open must succeed as a whole or leave the model alone: pages, names and project path stay those
// of the earlier project. The texts cover an empty file, XML that breaks off, a wrong root element
// and bytes that are no XML.
TEST(ProjectFile, UnreadableFileLeavesTheProject)
{
    ProjectFolder f;
    f.p.SetPageNum(2);
    f.p.pages[1].fileName = L"keep.qvp";
    const nstring path = f.p.projectPath;
    const std::string damaged[] = {"", "<Project begin=\"1\"", "<Book />", "\xff\xfe junk"};
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        WriteAll(f.folder + "/other.qvps", text);
        bool changed = true;
        EXPECT_FALSE(f.p.Open(to_nstring(f.folder + "/other.qvps"), &changed));
        EXPECT_FALSE(changed);
        ASSERT_EQ(f.p.PageCount(), 2);
        EXPECT_EQ(f.p.pages[1].fileName, L"keep.qvp");
        EXPECT_EQ(f.p.projectPath, path);
    }
    bool changed = true;
    EXPECT_FALSE(f.p.Open(to_nstring(f.folder + "/missing.qvps"), &changed));
    EXPECT_EQ(f.p.PageCount(), 2);
}

TEST(ProjectFile, PageSummariesComeFromTheDocuments)
{
    ProjectFolder f;
    {
        // The block destroys the engine before the project is opened, so the size, dpi and guide
        // below must come from the saved document.
        CDovidEngineParam param;
        CDovidEngine e(param);
        e.Initialize(128, 64, kLayer32Bpp);
        e.SetDpi(350);
        e.comicGuide.inUse = true;
        e.comicGuide.outerWidth = 12.5;
        CQVISaveInfo info;
        ASSERT_TRUE(CDovidFileQVP::Save(&e, to_nstring(f.folder + "/p1.qvp"), &info));
    }
    f.p.SetPageNum(2);
    f.p.pages[0].fileName = L"p1.qvp";
    f.p.pages[1].fileName = L"gone.qvz";
    ASSERT_TRUE(f.p.Save());
    CDovidProjectView q;
    bool changed = true;
    ASSERT_TRUE(q.Open(to_nstring(f.file), &changed));
    EXPECT_FALSE(changed) << "a missing page is not a change to save";
    const CDovidPage& page = q.pages[0];
    EXPECT_FALSE(page.missing);
    EXPECT_EQ(page.canvasWidth, 128);
    EXPECT_EQ(page.canvasHeight, 64);
    EXPECT_EQ(page.dpi, 350);
    EXPECT_DOUBLE_EQ(page.comicGuide.outerWidth, 12.5);
    EXPECT_FALSE(page.hasComicFrame);
    // Fitted into the panel cell of 70 x 0.92 pixels.
    EXPECT_EQ(page.panelThumb.Width(), 64);
    // The 128 by 64 canvas keeps its ratio: 70 x 0.92 is 64.4, cut to 64 wide, and 64 x 64 / 128
    // gives 32 high.
    EXPECT_EQ(page.panelThumb.Height(), 32);
    EXPECT_EQ(q.pages[1].fileName, L"gone.qvz");
    EXPECT_TRUE(q.pages[1].missing);

    // Assignment copies every field, images included, and a page never read gives its blank thumbnail.
    const int blank = CImage32().Width();
    CDovidPage copy = q.pages[1];
    EXPECT_EQ(copy.sourceThumb.Width(), blank);
    copy = q.pages[0];
    EXPECT_EQ(copy.fileName, L"p1.qvp");
    EXPECT_EQ(copy.sourceThumb.Width(), page.sourceThumb.Width());
    EXPECT_EQ(copy.panelThumb.PixelGet(10, 10).Word(), page.panelThumb.PixelGet(10, 10).Word());
    // The target still holds the pictures of page 0 here, so this shows that assigning a page
    // without a picture replaces them with blank ones.
    copy = q.pages[1];
    EXPECT_EQ(copy.sourceThumb.Width(), blank);
    EXPECT_TRUE(copy.missing);
}

// With page number = begin + index, an even number shares its row with the next odd one. For begin
// 1 the numbers are 1 | 2 3 | 4 5, so page 0 faces nothing; for begin 2 they are 2 3 | 4 5 | 6, so
// page 4 faces nothing. With dir 0 odd numbers are on side 1 and even ones on side 0; dir 1 swaps
// them.
TEST(ProjectModel, RowsFacingPagesAndSides)
{
    struct Case
    {
        int begin, dir;
        std::vector<int> rows, facing, sides;
    };
    const Case cases[] = {
        {1, 0, {0, 1, 1, 2, 2}, {-1, 2, 1, 4, 3}, {1, 0, 1, 0, 1}},
        {1, 1, {0, 1, 1, 2, 2}, {-1, 2, 1, 4, 3}, {0, 1, 0, 1, 0}},
        {2, 0, {0, 0, 1, 1, 2}, {1, 0, 3, 2, -1}, {0, 1, 0, 1, 0}},
        {2, 1, {0, 0, 1, 1, 2}, {1, 0, 3, 2, -1}, {1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "begin " << c.begin << " dir " << c.dir);
        CDovidProjectView p;
        p.SetPageBegin(c.begin);
        p.SetPageDir(c.dir);
        p.SetPageNum(5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(p.LayerPos(i), c.rows[size_t(i)]) << i;
            EXPECT_EQ(p.NeighborIndex(i), c.facing[size_t(i)]) << i;
            EXPECT_EQ(p.Side(i), c.sides[size_t(i)]) << i;
        }
        EXPECT_EQ(p.LayerNum(), 3);
        EXPECT_EQ(p.LayerPos(5), -1);
        EXPECT_EQ(p.NeighborIndex(-1), -1);
    }
    CDovidProjectView p;
    EXPECT_EQ(p.LayerNum(), 1) << "no pages and an odd begin still count one row";
    p.SetPageBegin(2);
    p.SetPageNum(4);
    // The numbers 2 to 5 fill the rows 2 3 and 4 5; beginning at 1, four pages would take three
    // rows.
    EXPECT_EQ(p.LayerNum(), 2);
}

// A spread needs two pages, and the first page of the row carries the flag unless just the second
// had it. Page 0 faces nothing and loses its flag, page 1 keeps its flag while page 2 loses it,
// and page 4 keeps its own.
TEST(ProjectModel, SpreadFlagsNormalise)
{
    CDovidProjectView p;
    p.SetPageNum(5); // rows {0}, {1, 2}, {3, 4}
    p.pages[0].spread = p.pages[1].spread = p.pages[2].spread = p.pages[4].spread = true;
    // The argument is a page index and not a row. Page 3 has no flag itself, but page 4 in the
    // same row has one.
    EXPECT_TRUE(p.SpreadLayer(3));
    p.UpdateSpreadPage();
    const bool expect[] = {false, true, false, false, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p.pages[size_t(i)].spread, expect[i]) << i;
    EXPECT_TRUE(p.SpreadLayer(2));
    EXPECT_FALSE(p.SpreadLayer(0));
    EXPECT_FALSE(p.SpreadLayer(9));
}

TEST(ProjectModel, PageListOperations)
{
    CDovidProjectView p;
    p.projectPath = L"/books/one/book.qvps";
    p.SetPageNum(3);
    p.pages[2].fileName = L"Page.qvz";
    p.currentPage = 2;
    EXPECT_EQ(p.PagePath(2), L"/books/one/Page.qvz");
    EXPECT_EQ(p.PageIndex(L"/books/one/Page.qvz"), 2);
    // The comparison respects case, so "page" does not find "Page".
    EXPECT_EQ(p.PageIndex(L"/books/one/page.qvz"), -1);
    int index = 7;
    EXPECT_EQ(p.Page(L"/books/one/none.qvz", &index), nullptr);
    // The index is left alone when nothing is found, so a caller must test the returned pointer
    // first.
    EXPECT_EQ(index, 7);
    EXPECT_EQ(p.PagePath(3), L"");

    p.Remove(5, 1);
    EXPECT_EQ(p.PageCount(), 3);
    // Asking for more pages than there are still leaves one, here the last. The current page moves
    // from 2 to 0 to stay inside the list.
    p.Remove(0, 10);
    EXPECT_EQ(p.PageCount(), 1);
    EXPECT_EQ(p.currentPage, 0);
    EXPECT_EQ(p.pages[0].fileName, L"Page.qvz");

    p.Insert(0, 2);
    // An index equal to the page count is accepted and appends.
    p.Insert(3, 1);
    ASSERT_EQ(p.PageCount(), 4);
    EXPECT_EQ(p.pages[2].fileName, L"Page.qvz");
    p.pages[1].nombreDisabled = true;
    p.pages[1].nombrePos = 2;
    p.pages[1].nombreAdjustX = 3;
    // Position and offsets go back to their defaults, but a page that was switched off stays off.
    p.ResetAllNombre();
    EXPECT_EQ(p.pages[1].nombrePos, -1);
    EXPECT_EQ(p.pages[1].nombreAdjustX, 0);
    EXPECT_TRUE(p.pages[1].nombreDisabled);

    // The same count as before still replaces the pages: names and settings are gone afterwards,
    // so this is no plain resize.
    p.SetPageNum(4);
    ASSERT_EQ(p.PageCount(), 4);
    for (const CDovidPage& page : p.pages)
        EXPECT_FALSE(page.Exists());

    p.width = 2;
    p.height = 1;
    p.unitX = 2;
    p.unitY = 1;
    p.dpi = 300;
    // Unit 2 counts in inches: 2 x 300 = 600. Unit 1 counts in centimetres: 1 / 2.54 x 300 =
    // 118.1, which gives 118.
    EXPECT_EQ(p.ProjectPixelWidth(), 600);
    EXPECT_EQ(p.ProjectPixelHeight(), 118);
}

} // namespace
} // namespace vesk
