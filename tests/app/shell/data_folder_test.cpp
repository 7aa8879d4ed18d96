/*
 * Sets up the data folder in a temporary directory and checks three starts: without the marker
 * file _Abort.dat, with it, and with a folder holding its name. The fixture's Init hands
 * NInitDataFolder a callback that begins the startup log, and reports what that callback found.
 * The log is shared by the whole process, so a test closes it before reading the file, and the
 * fixture closes it again at the end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/shell/data_folder.h"
#include "engine/base/data_folder.h"
#include "engine/base/dovid_log.h"

namespace {

// A file that cannot be opened gives an empty list, so the comparison fails instead of the test
// crashing. Text ending in a newline splits into one entry too many ("a\nb\n" gives "a", "b", "");
// that one is dropped, while blank lines inside the log stay.
QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

class DataFolder : public ::testing::Test
{
protected:
    DataFolder()
    {
        // Non-ASCII on purpose: the engine must get the folders as they are.
        base = dir.filePath(QStringLiteral("d\u00e4ten \u7d75")) + QLatin1Char('/');
        QDir().mkpath(base);
        // Fixed values, so that the head of the log can be compared word for word.
        info.version = QStringLiteral("2.16.5");
        info.threads = 8;
        info.date = QStringLiteral("Mon Dec 28 06:00:00 2026");
    }
    // The body runs before the members are destroyed, so the log is closed while its folder still
    // exists.
    ~DataFolder() override { vesk::CDovidLog::Close(); }

    bool Init()
    {
        bool found = false;
        // The result stays false unless the callback runs and NBeginStartupLog returns true; the
        // inner callback counts how often the log was opened.
        NInitDataFolder(paths, base, base,
                        [&]() { found = NBeginStartupLog(paths, info, [this]() { ++opened; }); });
        return found;
    }

    QTemporaryDir dir;
    QString base;
    TDataFolderPaths paths;
    TStartupLogInfo info;
    int opened = 0;
};

TEST_F(DataFolder, FirstStartMakesTheFoldersAndOnlyTheMarker)
{
    EXPECT_FALSE(Init());
    EXPECT_EQ(opened, 0);
    for (const char* name : {"brush_bitmap", "brush_path", "brush_script", "brush_texture", "new_template",
                             "timelapse", "ref", "_backup_settings", "filter_kaf"})
        EXPECT_TRUE(QDir(base + QString::fromLatin1(name)).exists()) << name;
    EXPECT_FALSE(QDir(base + QStringLiteral("debug")).exists()) << "the Qt glue makes the debug folder";
    // Hidden files are listed too, so this also proves that no log, Config.ini or grad.xml was
    // created: the paths only name them.
    EXPECT_EQ(QDir(base).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("_Abort.dat")});

    for (const QString* folder : paths.Folders()) {
        EXPECT_TRUE(folder->startsWith(base)) << folder->toStdString();
        // Exactly one closing slash, so that a file name can be appended directly.
        EXPECT_TRUE(folder->endsWith(QLatin1Char('/')) && !folder->endsWith(QStringLiteral("//")))
            << folder->toStdString();
    }
    for (const QString* file : paths.Files()) {
        EXPECT_TRUE(file->startsWith(base)) << file->toStdString();
        EXPECT_FALSE(file->endsWith(QLatin1Char('/'))) << file->toStdString();
    }
    EXPECT_EQ(paths.fileConfig, base + QStringLiteral("Config.ini"));
    EXPECT_EQ(paths.fileGrad, base + QStringLiteral("grad.xml"));
    EXPECT_EQ(vesk::CDovidFolder::GetBrushBitmap(), (base + QStringLiteral("brush_bitmap/")).toStdWString());
    EXPECT_EQ(vesk::CDovidFolder::GetBrushScript(), (base + QStringLiteral("brush_script/")).toStdWString());
    EXPECT_EQ(vesk::CDovidFolder::GetBrushTexture(),
              (base + QStringLiteral("brush_texture/")).toStdWString());
    EXPECT_FALSE(vesk::CDovidLog::Enabled());
}

TEST_F(DataFolder, MarkerOfAFailedStartOpensTheLogAndTheFolder)
{
    // The temporary QFile is destroyed at the end of the statement, which closes it and leaves an
    // empty marker.
    QFile(base + QStringLiteral("_Abort.dat")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(Init());
    EXPECT_EQ(opened, 1);
    vesk::CDovidLog::Close();
    QStringList lines = ReadLines(base + QStringLiteral("StartupLog.txt"));
    // Durations differ on each run, so "[12 ms]" becomes "[t ms]" before the comparison.
    for (QString& line : lines)
        line.replace(QRegularExpression(QStringLiteral("\\[\\d+ ms\\]")), QStringLiteral("[t ms]"));
    // The order matters as well: the marker step ends before the folders are made, and a step
    // inside another is indented by two spaces.
    const QStringList expected = {
        QStringLiteral("Startup Log: Mon Dec 28 06:00:00 2026"),
        QString(),
        QStringLiteral("Version: 2.16.5"),
        QStringLiteral("CPU Threads: 8"),
        QStringLiteral("OS: 64bit"),
        QString(),
        QStringLiteral("Begin: HelpConfig"),
        QStringLiteral("  Begin: HelpConfig Open"),
        QStringLiteral("  End: HelpConfig Open [t ms]"),
        QStringLiteral("End: HelpConfig [t ms]"),
        QString(),
        QStringLiteral("Begin: CreateAbort"),
        QStringLiteral("End: CreateAbort [t ms]"),
        QString(),
        QStringLiteral("Begin: Mkpath"),
        QStringLiteral("End: Mkpath [t ms]"),
        QString(),
        QStringLiteral("* Log Closed *"),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(QFile::exists(base + QStringLiteral("_Abort.dat")));
}

TEST_F(DataFolder, AMarkerThatCannotBeWrittenIsLogged)
{
    // A folder in the marker's place: found, but no file can be made there.
    QDir().mkpath(base + QStringLiteral("_Abort.dat"));
    EXPECT_TRUE(Init());
    vesk::CDovidLog::Close();
    EXPECT_TRUE(
        ReadLines(base + QStringLiteral("StartupLog.txt")).contains(QStringLiteral("  CreateAbort Failed")));
}

} // namespace
