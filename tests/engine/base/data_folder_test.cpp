#include "engine/base/data_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/vesk/core/temp_dir.h"

using namespace vesk;

namespace {

// The folders are process-wide: every case leaves them empty as it found them.
class DataFolder : public ::testing::Test
{
protected:
    void TearDown() override
    {
        CDovidFolder::SetBrushScript({});
        CDovidFolder::SetBrushBitmap({});
        CDovidFolder::SetBrushBitmapSecure({});
        CDovidFolder::SetBrushTexture({});
        CDovidFolder::SetBrushTextureSecure({});
    }
};

nstring Path(const char* s)
{
    return nstring(s, s + std::char_traits<char>::length(s));
}

} // namespace

TEST_F(DataFolder, EachFolderKeepsItsOwnCopy)
{
    EXPECT_TRUE(CDovidFolder::GetBrushBitmapSecure().empty());
    EXPECT_TRUE(CDovidFolder::GetBrushTextureSecure().empty());

    nstring script = Path("/data/script");
    CDovidFolder::SetBrushScript(script);
    CDovidFolder::SetBrushBitmap(Path("/data/bitmap"));
    CDovidFolder::SetBrushBitmapSecure(Path("/secure/bitmap"));
    CDovidFolder::SetBrushTexture(Path("/data/texture"));
    CDovidFolder::SetBrushTextureSecure(Path("/secure/texture"));
    script[1] = 'X'; // the setter took a copy

    EXPECT_EQ(CDovidFolder::GetBrushScript(), Path("/data/script"));
    EXPECT_EQ(CDovidFolder::GetBrushBitmap(), Path("/data/bitmap"));
    EXPECT_EQ(CDovidFolder::GetBrushBitmapSecure(), Path("/secure/bitmap"));
    EXPECT_EQ(CDovidFolder::GetBrushTexture(), Path("/data/texture"));
    EXPECT_EQ(CDovidFolder::GetBrushTextureSecure(), Path("/secure/texture"));

    nstring got = CDovidFolder::GetBrushTexture();
    got.clear(); // the getter handed out a copy
    EXPECT_EQ(CDovidFolder::GetBrushTexture(), Path("/data/texture"));
}

// The UI thread sets a folder while a worker reads it: every read sees one whole path.
TEST_F(DataFolder, ReaderSeesWholePathsWhileWriterSets)
{
    const nstring a = Path("/a/short"), b = Path("/b/a-much-longer-path-that-needs-its-own-allocation");
    CDovidFolder::SetBrushBitmap(a);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done.load()) {
            const nstring p = CDovidFolder::GetBrushBitmap();
            if (p != a && p != b) bad.fetch_add(1);
        }
    });
    for (int i = 0; i < 20000; ++i)
        CDovidFolder::SetBrushBitmap(i % 2 ? a : b);
    done.store(true);
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(CDovidFolder::GetBrushBitmap(), a);
}

namespace {

// The installed data is found from where the binary lies, never from where the sources were: beside an
// installed prefix's bin/, a build tree's app/ and the test programs two folders further down, and
// otherwise in the system's data folders.
TEST(ProgramDataFolder, FoundBesideTheBinaryThenInTheDataFolders)
{
    namespace fs = std::filesystem;
    vesk_test::TTempDir root("kv_data_folder");
    for (const char* dir :
         {"prefix/bin", "prefix/share/kestvormel", "build/app", "build/tests/app/shell/deeper",
          "build/share/kestvormel", "lone/bin", "system/kestvormel"})
        fs::create_directories(root / dir);
    const std::string system = root / "system";
    const struct
    {
        std::string binary, dataDirs, found;
    } cases[] = {
        {root / "prefix/bin", "", root / "prefix/share/kestvormel/"},
        {root / "build/app", system, root / "build/share/kestvormel/"},
        {root / "build/tests/app", "", root / "build/share/kestvormel/"},
        {root / "build/tests/app/shell", "", root / "build/share/kestvormel/"},
        {root / "lone/bin", "relative/share:" + system, system + "/kestvormel/"},
        {"", system, system + "/kestvormel/"},
        {root / "lone/bin", root / "nowhere", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NProgramDataFolderFrom(c.binary, c.dataDirs), c.found) << c.binary << " | " << c.dataDirs;
    // Three folders up is no longer the program's prefix.
    EXPECT_EQ(NProgramDataFolderFrom(root / "build/tests/app/shell/deeper", root / "nowhere"), "");
}

} // namespace
