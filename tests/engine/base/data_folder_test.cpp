#include "engine/base/data_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
