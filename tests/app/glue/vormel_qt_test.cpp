/*
 * Checks what constructing a VormelQt leaves behind: a folder tree under the data home, with
 * private modes for the drawing copies, and the application names in QCoreApplication. Further
 * tests cover the static path functions, the text for update flags and the single process-wide
 * object. Each folder test opens a DataHomeScope before building VormelQt, so the tree is made
 * inside that scope.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

#include "app/glue/vormel_qt.h"
#include "engine/base/update_flags.h"
#include "qt_glue_fixture.h"

namespace vesk::test {
namespace {

// Every entry below the folder with its permissions and modification time.
QStringList Snapshot(const QString& root)
{
    QStringList out;
    // Hidden entries are included, so a new dot file would show up as a difference too.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        out << fi.filePath() + " " + QString::number(int(fi.permissions()), 16) + " " +
                   QString::number(fi.lastModified().toMSecsSinceEpoch());
    }
    // QDirIterator promises no order, and two snapshots can be compared only when sorted.
    out.sort();
    return out;
}

mode_t Mode(const QString& path)
{
    struct stat st = {};
    // A missing path gives 0, which fails the comparison with 0700 instead of passing unnoticed.
    if (::stat(path.toUtf8().constData(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

TEST(VormelQtFolders, LayoutUnderTheDataHome)
{
    GlueApp();
    DataHomeScope home;
    VormelQt qt;
    const QString base = home.Path() + "/Kestvormel/Kestvormel";

    // Mind the endings: the data, tmp, debug and auto-save folders end in a slash, iccFolder does
    // not.
    EXPECT_EQ(qt.dataFolder, base + "/");
    EXPECT_EQ(qt.settingsFolder, qt.dataFolder);
    EXPECT_TRUE(QFileInfo(qt.dataFolder).isAbsolute());
    EXPECT_FALSE(qt.dataFolder.endsWith("//"));
    EXPECT_EQ(qt.iccFolder, base + "/icc_profile");
    EXPECT_EQ(qt.tmpFolder, base + "/tmp/");
    EXPECT_EQ(qt.debugFolder, base + "/debug/");
    EXPECT_EQ(qt.autosaveFolder, base + "/autosave/");
    EXPECT_EQ(qt.autosaveBackupFolder, base + "/autosave_backup/");
    for (const QString& f :
         {qt.iccFolder, qt.tmpFolder, qt.debugFolder, qt.autosaveFolder, qt.autosaveBackupFolder})
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
    // The auto-save and scratch folders hold copies of drawings: nobody else may read them.
    EXPECT_EQ(Mode(qt.autosaveFolder), 0700u);
    EXPECT_EQ(Mode(qt.tmpFolder), 0700u);

    EXPECT_EQ(QCoreApplication::organizationName(), "Kestvormel");
    EXPECT_EQ(QCoreApplication::applicationName(), "Kestvormel");
    EXPECT_EQ(QCoreApplication::organizationDomain(), QString::fromUtf8(kOrganisationDomain));
}

TEST(VormelQtFolders, SecondConstructionChangesNothingOnDisk)
{
    GlueApp();
    DataHomeScope home;
    {
        VormelQt first;
    }
    const QStringList before = Snapshot(home.Path());
    // Two empty lists would compare equal, so the first construction must have made something.
    // Modification times are part of each entry, so a file rewritten with the same content would
    // normally show as well.
    ASSERT_FALSE(before.isEmpty());
    VormelQt second;
    EXPECT_EQ(Snapshot(home.Path()), before);
}

TEST(VormelQtFolders, PathOperationsFollowTheApplicationName)
{
    GlueApp();
    DataHomeScope home;
    VormelQt qt;
    QString data = qt.dataFolder;
    // The trailing slash has to go because ".x" is attached to the folder's own name: the result
    // is a sibling, .../Kestvormel.x, not a file inside the folder.
    data.chop(1);
    EXPECT_EQ(VormelQt::RoundingPolicyPathV3("Kestvormel"), data + "/rounding_policy.dat");
    EXPECT_EQ(VormelQt::AppLocalFilePathV3("Kestvormel", ".x"), data + ".x");

    // AppLocalPath also changes the application name of the process; SetDomainAppName puts it
    // back, or later tests would see "Other".
    EXPECT_EQ(VormelQt::AppLocalPath("Other"), home.Path() + "/Kestvormel/Other");
    EXPECT_EQ(QCoreApplication::applicationName(), "Other");
    VormelQt::SetDomainAppName();
    EXPECT_EQ(QCoreApplication::applicationName(), "Kestvormel");
}

TEST(VormelQt, RefreshFlagNames)
{
    struct Case
    {
        int mask;
        const char* text;
    };
    // Names come out in the function's own order, not the order written in the mask, and each one
    // carries a closing ", ". The bit 0x8000 has no name and adds nothing.
    const Case cases[] = {
        {0, ""},
        {DOVID_UPDATE_LAYER | DOVID_UPDATE_BRUSHLIST | 0x8000, "LAYER, BRUSHLIST, "},
        {0x8000, ""},
        {DOVID_UPDATE_BRUSHCONTROLFIXED | DOVID_UPDATE_NAVI_R, "NAVI_R, BRUSHCONTROLFIXED, "},
        {DOVID_UPDATE_TOOL_R | DOVID_UPDATE_CONTROL | DOVID_UPDATE_CHILD_LAYERPREVIEW,
         "TOOL_R, CONTROL, CHILD_LAYERPREVIEW, "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VormelQt::dovidUpdateString(c.mask).toStdString(), c.text) << c.mask;
}

TEST(VormelQt, OneProcessObject)
{
    GlueApp();
    // Called ahead of AQ(), whose object must have its data folder below this home.
    ProgramDataHome();
    VormelQt* a = AQ();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetVormelQt(), a);
    EXPECT_EQ(gVormelQt, a);
    EXPECT_TRUE(a->dataFolder.startsWith(ProgramDataHome() + "/"));
}

} // namespace
} // namespace vesk::test
