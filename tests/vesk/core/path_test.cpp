/*
 * Checks the path helpers, mostly by tables of input and expected text. N and U convert between
 * UTF-8 and nstring, so that expectations can be written as plain literals. Most cases work on the
 * text alone; splitting a relative path also depends on the current folder, and NoDuplicatePath
 * needs real files on disk.
 */
#include "vesk/core/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "vesk/core/string_convert.h"

#include "tests/vesk/core/temp_dir.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

nstring N(const std::string& utf8)
{
    return utf8_to_nstring(utf8);
}

std::string U(const nstring& text)
{
    return nstring_to_utf8(text);
}

std::string Cwd()
{
    return fs::current_path().string();
}

} // namespace

// A folder comes back absolute, with "." and ".." resolved and a closing slash, while the
// extension keeps its case and includes the dot. A name that starts with its only dot, such as
// ".cfg", counts as all extension.
TEST(PathStrings, TakesPathsApart)
{
    // folder "@" stands for the current folder.
    const struct
    {
        const char* path;
        const char* name;
        const char* folder;
        const char* ext;
    } cases[] = {
        {"/a/b/c.png", "c.png", "/a/b/", ".png"},
        {"/a.b/c", "c", "/a.b/", ""},
        {"/a/b.tar.gz", "b.tar.gz", "/a/", ".gz"},
        {"/x/y/a.b.PnG", "a.b.PnG", "/x/y/", ".PnG"},
        {"/a/b/", "", "/a/b/", ""},
        {"/a/./b/../c.png", "c.png", "/a/", ".png"},
        {"/", "", "/", ""},
        {"p.png", "p.png", "@/", ".png"},
        {"sub/q", "q", "@/sub/", ""},
        {".cfg", ".cfg", "@/", ".cfg"},
        {"/\xe5\x86\x99\xe7\x9c\x9f/\xe7\xb5\xb5.PSD", "\xe7\xb5\xb5.PSD", "/\xe5\x86\x99\xe7\x9c\x9f/",
         ".PSD"},
    };
    for (const auto& c : cases) {
        std::string folder = c.folder;
        // In the root folder the prefix must be empty, or "@/sub/" would become "//sub/" instead
        // of "/sub/".
        if (folder[0] == '@') folder = (Cwd() == "/" ? std::string() : Cwd()) + folder.substr(1);
        EXPECT_EQ(U(GetFileName(N(c.path))), c.name) << c.path;
        EXPECT_EQ(U(GetFileFolder(N(c.path))), folder) << c.path;
        EXPECT_EQ(U(GetFileExt(N(c.path))), c.ext) << c.path;
    }
    EXPECT_EQ(U(GetFileExtLower(N("/a/B.PSD"))), ".psd");
    EXPECT_EQ(U(CFilePathMisc::FolderString()), "/");
}

TEST(PathStrings, PlainFileNamesStayInTheirFolder)
{
    for (const char* plain : {"", "x.png", "..x", "a..b", ". ."})
        EXPECT_TRUE(IsPlainFileName(to_nstring(plain))) << plain;
    for (const char* not_plain : {".", "..", "a/b", "/x", "..\\x.png", "x\\"})
        EXPECT_FALSE(IsPlainFileName(to_nstring(not_plain))) << not_plain;
    // The explicit length keeps the zero byte; from a bare literal the string would end at "a",
    // which is a plain name.
    EXPECT_FALSE(IsPlainFileName(to_nstring(std::string("a\0b", 3))));
}

TEST(PathStrings, ChangesExtensions)
{
    const struct
    {
        const char* path;
        const char* ext;
        const char* result;
    } cases[] = {
        {"/a/b.qvi", ".qvibin", "/a/b.qvibin"},
        {"/a.d/b", ".x", "/a.d/b"}, // no extension is added
        {"/a/b.c.d", "", "/a/b.c"}, // only the last one goes
        {"/a/b/", ".x", "/a/b/"},
        {".cfg", "", ""},
        {"rel/x.PNG", ".jpg", "rel/x.jpg"},
    };
    // Unlike GetFileFolder, this leaves a relative path relative.
    for (const auto& c : cases)
        EXPECT_EQ(U(ChangeFileExt(N(c.path), N(c.ext))), c.result) << c.path << " " << c.ext;
}

TEST(PathStrings, LowerCaseKeepsOtherCharactersAndLength)
{
    const nstring text = N("AbC D \xe8\x8c\xa8\xe5\x9f\x8e EFG");
    const nstring lower = GetLower(text);
    EXPECT_EQ(U(lower), "abc d \xe8\x8c\xa8\xe5\x9f\x8e efg");
    EXPECT_EQ(lower.size(), text.size());
}

TEST(PathStrings, NoDuplicatePathNumbersFromTwo)
{
    const vesk_test::TTempDir tmp("vesk_path");
    const std::string& dir = tmp.path();
    // The occupied names must exist before the calls. With x.png, _2 and _3 taken, the first free
    // number is 4; the number goes before the extension, so ".cfg", which has no stem, becomes
    // "_2.cfg".
    for (const char* name : {"x.png", "x_2.png", "x_3.png", "README", ".cfg"})
        std::ofstream(dir + "/" + name) << "1";

    EXPECT_EQ(U(NoDuplicatePath(N(dir + "/x.png"))), dir + "/x_4.png");
    EXPECT_EQ(U(NoDuplicatePath(N(dir + "/README"))), dir + "/README_2");
    EXPECT_EQ(U(NoDuplicatePath(N(dir + "/.cfg"))), dir + "/_2.cfg");
    EXPECT_EQ(U(NoDuplicatePath(N(dir + "/free.png"))), dir + "/free.png");
}
