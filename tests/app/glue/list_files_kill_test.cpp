// A list save that ends by SIGKILL just before it replaces the file: the next save removes what it left,
// beside the list and in the temporary folder, and never what a save of a live process is writing.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/glue/list_files.h"
#include "tests/support/child_process.h"

namespace {

constexpr char kStopped[] = "\nLIST-SAVE-STOPPED\n";

// In the child: says where it stands, then dies there ("kill") or waits for a byte on its input.
void StopBeforeTheReplace()
{
    (void)!::write(1, kStopped, sizeof kStopped - 1);
    const char* how = std::getenv("KV_LIST_SAVE_STOP");
    if (how && std::strcmp(how, "kill") == 0) ::raise(SIGKILL);
    char byte = 0;
    while (::read(0, &byte, 1) < 0 && errno == EINTR) {
    }
}

// Run only as the child of the test below, which names the list to save.
TEST(ListFileSaveChild, DISABLED_StopsJustBeforeItsReplace)
{
    const char* target = std::getenv("KV_LIST_SAVE_TARGET");
    ASSERT_NE(target, nullptr);
    NSetListFileReplaceHook(StopBeforeTheReplace);
    EXPECT_TRUE(
        NWritePaletteFile(QString::fromUtf8(target), {{vesk::TBpp32::FromWord(0xFF445566), L"held"}}));
    NSetListFileReplaceHook(nullptr);
}

// The child save of target, with its input and output on pipes; TMPDIR is tmp.
struct TSaveChild
{
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    QByteArray said;

    bool Start(const QString& target, const QString& tmp, const char* how)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return false;
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        char self[PATH_MAX] = {};
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return false;
        std::string filter = "--gtest_filter=ListFileSaveChild.DISABLED_StopsJustBeforeItsReplace";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {self, filter.data(), disabled.data(), nullptr};
        std::vector<std::string> env = vesk::test::ChildEnvironment(
            {"TMPDIR=" + tmp.toStdString(), "KV_LIST_SAVE_TARGET=" + target.toStdString(),
             std::string("KV_LIST_SAVE_STOP=") + how});
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const bool spawned = ::posix_spawn(&pid, self, &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        output = out[0];
        if (!spawned) pid = -1;
        return spawned;
    }
    // Reads until the child stands before its replace (true) or its output ends (false).
    bool WaitStopped()
    {
        while (!said.contains(kStopped)) {
            char buffer[4096];
            const ssize_t n = ::read(output, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            said.append(buffer, qsizetype(n));
        }
        return true;
    }
    // Lets it go on (release: a live child; a dead one's input would raise SIGPIPE here), reads the rest
    // and reaps it: its exit status, or -1 when a signal ended it.
    int Finish(bool release)
    {
        if (input >= 0) {
            if (release) (void)!::write(input, "g", 1);
            ::close(input);
            input = -1;
        }
        char buffer[4096];
        for (ssize_t n; (n = ::read(output, buffer, sizeof buffer)) != 0;)
            if (n > 0)
                said.append(buffer, qsizetype(n));
            else if (errno != EINTR)
                break;
        ::close(output);
        output = -1;
        const int code = vesk::test::ReapChild(pid);
        pid = -1;
        return code;
    }
    ~TSaveChild()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            Finish(false);
        }
    }
};

QStringList FilesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

std::wstring FirstName(const QString& path)
{
    const std::vector<vesk::CDovidPalette> entries = NReadPaletteFile(QSettings(path, QSettings::IniFormat));
    return entries.empty() ? std::wstring() : entries[0].name;
}

TEST(ListFileSave, AKilledSavesLeftoversGoAtTheNextSaveAndALiveSavesStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("lists");
    const QString tmp = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(tmp));
    const QString first = folder + "/Palette1.ini";
    const QString second = folder + "/Palette2.ini";
    auto names = [&] {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    ASSERT_TRUE(NWritePaletteFile(first, {{vesk::TBpp32::FromWord(0xFF010203), L"old"}}));

    {
        TSaveChild killed;
        ASSERT_TRUE(killed.Start(first, tmp, "kill"));
        EXPECT_TRUE(killed.WaitStopped()) << killed.said.constData();
        EXPECT_EQ(killed.Finish(false), -1) << killed.said.constData();
    }
    EXPECT_EQ(FirstName(first), L"old");
    const QStringList afterKill = names();

    // A second program saving its own list in the same folder, alive before its replace.
    TSaveChild live;
    ASSERT_TRUE(live.Start(second, tmp, "hold"));
    ASSERT_TRUE(live.WaitStopped()) << live.said.constData();
    QStringList liveOwn;
    for (const QString& name : names())
        if (!afterKill.contains(name)) liveOwn << name;

    ASSERT_TRUE(NWritePaletteFile(first, {{vesk::TBpp32::FromWord(0xFF040506), L"new"}}));
    EXPECT_EQ(FirstName(first), L"new");
    QStringList expected = QStringList{"Palette1.ini"} + liveOwn;
    expected.sort();
    EXPECT_EQ(names().join(' ').toStdString(), expected.join(' ').toStdString())
        << "after the kill: " << afterKill.join(' ').toStdString();

    EXPECT_EQ(live.Finish(true), 0) << live.said.constData();
    EXPECT_EQ(FirstName(second), L"held");
    EXPECT_EQ(names().join(' ').toStdString(), "Palette1.ini Palette2.ini");
    EXPECT_EQ(FilesUnder(tmp).join(' ').toStdString(), "") << "the saves left files in the temporary folder";
}

} // namespace
