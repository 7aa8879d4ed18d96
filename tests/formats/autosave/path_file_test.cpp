/*
 * Checks how the side file that remembers a document's path is saved, loaded and removed. Each
 * test works in its own temporary folder, saves through the static functions or the free writer,
 * then compares the raw bytes on disk with what the loader returns. Counting the folder's entries
 * shows whether a save left a temporary file behind. Failures are provoked through a static step
 * number, which has to be put back to 0 before the next ordinary save.
 */
#include "formats/autosave/path_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "formats/native/safe_save.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

// Reads in binary mode so that no line ending is translated. A file that can't be opened gives an
// empty string, the same as an empty file.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts subfolders as well as files, without descending into them. A missing folder makes the
// iterator throw, which fails the test.
size_t FilesIn(const std::string& folder)
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

// The side file holds the path as UTF-8, without byte-order mark or terminator, and reads back unchanged.
TEST(PXVPathFile, NonAsciiPathRoundTrips)
{
    vesk_test::TTempDir dir("pathfile");
    const std::string side = dir / "7_auto_save_path.txt";
    const std::string text = "/home/\xC3\xA9lodie/\xE6\xBC\xAB\xE7\x94\xBB/page 1.qvz";
    ASSERT_TRUE(DovidPXVPathFile::SavePathTo(utf8_to_nstring(side), utf8_to_nstring(text)));
    EXPECT_EQ(Bytes(side), text);
    EXPECT_EQ(nstring_to_utf8(DovidPXVPathFile::LoadPathFrom(utf8_to_nstring(side))), text);
    // Replacing it leaves no temporary behind.
    ASSERT_TRUE(DovidPXVPathFile::SavePathTo(utf8_to_nstring(side), utf8_to_nstring("/b.qvz")));
    EXPECT_EQ(Bytes(side), "/b.qvz");
    // One entry means the second save replaced the first file and its temporary is gone.
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(PXVPathFile, MissingFileReadsAsUntitled)
{
    vesk_test::TTempDir dir("pathfile");
    EXPECT_EQ(nstring_to_utf8(DovidPXVPathFile::LoadPathFrom(utf8_to_nstring(dir / "none.txt"))), "Untitled");
    EXPECT_EQ(nstring_to_utf8(DovidPXVPathFile::LoadPathFrom(utf8_to_nstring(dir.path()))), "Untitled")
        << "a folder is no side file";
    // Damaged text decodes without harm; a file far too long for a path is not a side file.
    std::ofstream(dir / "bad.txt", std::ios::binary) << std::string("/a\xFF\xC3", 4);
    EXPECT_FALSE(DovidPXVPathFile::LoadPathFrom(utf8_to_nstring(dir / "bad.txt")).empty());
    // 1,048,577 bytes, one more than 1 MiB, of a harmless letter, so the length alone must cause
    // the refusal.
    std::ofstream(dir / "long.txt", std::ios::binary) << std::string((1 << 20) + 1, 'a');
    EXPECT_EQ(nstring_to_utf8(DovidPXVPathFile::LoadPathFrom(utf8_to_nstring(dir / "long.txt"))), "Untitled");
}

// A write that fails at any step keeps the old side file whole and leaves no temporary.
TEST(PXVPathFile, FailedWriteKeepsTheOldFile)
{
    vesk_test::TTempDir dir("pathfile");
    const std::string side = dir / "side.txt";
    ASSERT_TRUE(DovidPXVPathFile::SavePathTo(utf8_to_nstring(side), utf8_to_nstring("/old.qvz")));
    for (const CSafeSave::TStep step :
         {CSafeSave::kStepWrite, CSafeSave::kStepSync, CSafeSave::kStepRename}) {
        // The step is static, so it affects the next save without an object being passed.
        DovidPXVPathFile::failStepForTests = int(step);
        EXPECT_FALSE(DovidPXVPathFile::SavePathTo(utf8_to_nstring(side), utf8_to_nstring("/new.qvz")))
            << step;
        // Reset straight after the attempt; otherwise the failure would leak into later saves,
        // including those of other tests.
        DovidPXVPathFile::failStepForTests = 0;
        EXPECT_EQ(Bytes(side), "/old.qvz") << step;
        EXPECT_EQ(FilesIn(dir.path()), 1u) << step;
    }
}

TEST(PXVPathFile, WritePXVPathFile)
{
    vesk_test::TTempDir dir("pathfile");
    const std::string side = dir / "side.txt";
    ASSERT_TRUE(WritePXVPathFile(utf8_to_nstring(side), utf8_to_nstring("/doc.qvz")));
    EXPECT_TRUE(WritePXVPathFile(utf8_to_nstring(side), nstring())) << "a document without a path yet";
    EXPECT_TRUE(std::filesystem::exists(side));
    EXPECT_EQ(std::filesystem::file_size(side), 0u);
    // An empty side file loads as an empty path, unlike a missing one, which loads as "Untitled".
    EXPECT_EQ(nstring_to_utf8(DovidPXVPathFile::LoadPathFrom(utf8_to_nstring(side))), "");
    // The writer must not create the parent folder, which the next check confirms.
    EXPECT_FALSE(WritePXVPathFile(utf8_to_nstring(dir / "missing/side.txt"), utf8_to_nstring("/doc.qvz")));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    DovidPXVPathFile file;
    file.RemovePathFile(); // no path: nothing happens
    file.SetPath(utf8_to_nstring(side));
    file.RemovePathFile();
    EXPECT_FALSE(std::filesystem::exists(side));
    file.RemovePathFile(); // already gone
}

} // namespace
} // namespace vesk
