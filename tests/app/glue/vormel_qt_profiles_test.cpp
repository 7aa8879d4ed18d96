/*
 * Checks how VormelQt collects colour profiles: the tests write generated sRGB profiles into
 * temporary and data-home folders, run EnumColorProfiles and read back the path lists reached
 * through AM(). Those lists outlive a single test, so the fixture clears them before and after.
 * The display profile path is process-wide too, and its test restores it by hand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <lcms2.h>

#include <vector>

#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "engine/document/engine_cms.h"
#include "qt_glue_fixture.h"
#include "vesk/core/numbers.h"
#include "vesk/core/string_convert.h"

namespace vesk::test {
namespace {

QByteArray SRGBProfile()
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsUInt32Number n = 0;
    // Little CMS is called twice: a null buffer makes it report the needed size in n, then the
    // second call fills a buffer of that size.
    cmsSaveProfileToMem(h, nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(h, bytes.data(), &n);
    cmsCloseProfile(h);
    return bytes;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves this helper but not the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

std::vector<std::string> RgbPaths()
{
    std::vector<std::string> out;
    for (const nstring& p : AM()->Control()->Profiles().rgbPaths)
        out.push_back(nstring_to_utf8(p));
    return out;
}

class VormelQtProfiles : public ::testing::Test
{
protected:
    DataHomeScope home;
    VormelQt qt;

    VormelQtProfiles()
    {
        GlueApp();
        AM()->Control()->Profiles().ClearProfile();
    }
    ~VormelQtProfiles() override { AM()->Control()->Profiles().ClearProfile(); }
};

// Debian's packages put their profiles one folder down (colord/, ghostscript/): the folder is searched with
// its sub-folders, for *.icc and *.icm in any case, in path order; a file that is no profile is passed over.
TEST_F(VormelQtProfiles, FolderTakesProfilesBelowItInAnyCase)
{
    // Name and content must both fit: broken.icc has the extension but no profile inside,
    // notes.txt holds a valid profile under the wrong extension.
    QTemporaryDir dir;
    const QByteArray icc = SRGBProfile();
    Write(dir.path() + "/upper.ICC", icc);
    Write(dir.path() + "/other.icm", icc);
    Write(dir.path() + "/nested/inner.icc", icc);
    Write(dir.path() + "/broken.icc", "not a profile");
    Write(dir.path() + "/notes.txt", icc);

    qt.EnumColorProfiles(dir.path());
    EXPECT_EQ(RgbPaths(), std::vector<std::string>({(dir.path() + "/nested/inner.icc").toStdString(),
                                                    (dir.path() + "/other.icm").toStdString(),
                                                    (dir.path() + "/upper.ICC").toStdString()}));
    EXPECT_TRUE(AM()->Control()->Profiles().cmykPaths.empty());

    // The count stays at 3, so a further search does not empty the list either.
    qt.EnumColorProfiles(dir.path() + "/missing"); // skipped silently
    EXPECT_EQ(RgbPaths().size(), 3u);
}

TEST_F(VormelQtProfiles, UserFoldersFollowTheSystemFolder)
{
    const QByteArray icc = SRGBProfile();
    const QString shared = home.Path() + "/icc/shared.icc";
    const QString own = qt.iccFolder + "/own.icc";
    Write(shared, icc);
    Write(own, icc);

    qt.EnumColorProfiles();
    const std::vector<std::string> paths = RgbPaths();
    // Guards the index size() - 2 below, which would wrap around on a shorter list. Counting from
    // the end keeps the test independent of how many system profiles exist.
    ASSERT_GE(paths.size(), 2u);
    // The system's profiles (whatever this machine has) come first.
    EXPECT_EQ(paths[paths.size() - 2], shared.toStdString());
    EXPECT_EQ(paths.back(), own.toStdString());
}

TEST_F(VormelQtProfiles, NoDisplayFolderLeavesTheDisplayPath)
{
    // The checks in between are EXPECTs, which do not end the test, so the restoring call is
    // reached even if one fails.
    const nstring before = NDisplayProfilePath();
    NSetDisplayProfilePath(utf8_to_nstring("/somewhere/monitor.icc"));
    qt.InitColorProfiles();
    EXPECT_EQ(nstring_to_utf8(NDisplayProfilePath()), "/somewhere/monitor.icc");
    NSetDisplayProfilePath(before);
}

} // namespace
} // namespace vesk::test
