/*
 * Covers auto-saving from the timed slices of a save to the recovery of left-over files. The slice
 * tests run a script of results against a made-up clock, so no real time passes. The folder tests
 * use pairs of files that share an id: a page store with the content and a text file with the path
 * of its document. Recovery reads the path files first; the sweep then moves stores without a path
 * file into the backup folder, and pruning limits how many stay there. Claims and markers held by
 * a running process keep others away from its files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <deque>
#include <string>
#include <vector>

#include "app/document/qt_auto_save.h"
#include "formats/autosave/auto_save.h"
#include "formats/autosave/path_file.h"
#include "formats/pagestore/page_store.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/string_convert.h"

namespace {

vesk::nstring N(const QString& s)
{
    return vesk::utf8_to_nstring(s.toStdString());
}

// A page-store file whose commit counter grows with commits.
void WriteStore(const QString& path, int commits)
{
    pagestore::PageStore store(pagestore::RawPageMapper(N(path), false));
    for (int i = 0; i < commits; ++i)
        store.Commit();
}

// For files whose mere presence matters, or whose bytes are compared afterwards.
void Touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A slice script: each step is a result (or -1 to throw the page store's error) and what it costs.
struct TStep
{
    int result;
    uint64_t ms;
};

// Stands in for both the saver and the clock. Time moves only by the cost of the steps taken,
// which makes the budget checks exact. The lambdas refer to this object, so calls and now can be
// read after the run.
struct TScript
{
    std::deque<TStep> steps;
    uint64_t now = 1000;
    int calls = 0;

    TAutoSaveRun Run()
    {
        return NRunAutoSaveSlices(
            [this]() {
                ++calls;
                // A script that runs out reports that there is nothing to do, which ends the run
                // and avoids taking a step from an empty queue.
                if (steps.empty()) return int(vesk::DovidPXVAutoSave::kSliceNothing);
                const TStep s = steps.front();
                steps.pop_front();
                // The cost is added before a possible throw, so a failing step uses up time as
                // well.
                now += s.ms;
                if (s.result < 0) throw vesk::PXVError("Fail to wait all future.");
                return s.result;
            },
            [this]() { return now; });
    }
};

} // namespace

// The budget is 100 ms of work, checked after each slice, so a slice that has begun may overrun
// it: in the first row 60 + 60 = 120 ms. Result 0 starts a pass, 1 saves a layer, 2 commits and
// ends the pass, and 3 finds nothing to do. Only 1 and 2 count as work, and only reaching 2
// completes the run.
TEST(AutoSaveSlices, TheTickStopsOnceItsBudgetIsSpentOrThePassEnds)
{
    const struct
    {
        std::vector<TStep> steps;
        int calls;
        bool worked, completed;
    } cases[] = {
        // A pass start costs nothing; two layer slices of 60 ms spend the budget, the next tick commits.
        {{{0, 0}, {1, 60}, {1, 60}, {2, 5}}, 3, true, false},
        {{{1, 50}, {1, 49}, {1, 1}, {2, 1}}, 3, true, false},  // 99 ms go on, 100 ms stop
        {{{0, 30}, {0, 80}, {1, 10}, {2, 10}}, 4, true, true}, // pass starts do not count
        {{{3, 0}, {1, 0}}, 1, false, false},
        {{{0, 0}, {3, 0}}, 2, false, false},
    };
    for (const auto& c : cases) {
        TScript script;
        script.steps.assign(c.steps.begin(), c.steps.end());
        const TAutoSaveRun run = script.Run();
        EXPECT_EQ(script.calls, c.calls);
        EXPECT_EQ(run.worked, c.worked);
        EXPECT_EQ(run.completed, c.completed);
        EXPECT_FALSE(run.failed);
    }
}

// The exception does not leave the run: its text ends up in error, and the third step is never
// called.
TEST(AutoSaveSlices, AThrownStoreErrorEndsTheRunAsAFailure)
{
    TScript script;
    script.steps = {{1, 10}, {-1, 0}, {1, 10}};
    const TAutoSaveRun run = script.Run();
    EXPECT_EQ(script.calls, 2);
    EXPECT_TRUE(run.failed);
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.error, "Fail to wait all future.");
}

TEST(AutoSaveSlices, EachPauseReasonLeavesTheDocumentAlone)
{
    // A default pause has no keyDown function at all, which has to count as no key held.
    EXPECT_FALSE(NAutoSaveMustWait({}));
    EXPECT_FALSE(NAutoSaveMustWait({false, [](uint64_t key) { return key == uint64_t(Qt::Key_A); }}));
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt}) {
        TAutoSavePause pause;
        pause.keyDown = [key](uint64_t k) { return k == uint64_t(key); };
        EXPECT_TRUE(NAutoSaveMustWait(pause)) << key;
    }
    // Each flag is set alone through a member pointer, so each one has to be enough by itself to
    // make the saver wait.
    for (bool TAutoSavePause::*flag : {&TAutoSavePause::buttonHeld, &TAutoSavePause::transforming,
                                       &TAutoSavePause::filterPreview, &TAutoSavePause::engineWorking}) {
        TAutoSavePause pause;
        pause.*flag = true;
        EXPECT_TRUE(NAutoSaveMustWait(pause));
    }
}

TEST(AutoSaveSlices, StatusAndStreamLines)
{
    // A plain TEST has no UI fixture, so the application is set up by hand.
    vesk::test::UiApp();
    EXPECT_EQ(NAutoSaveStatus(false, 120, 3456, 0), QStringLiteral("Auto Saving... 120/3456 [ms]"));
    // 5 * 1024 + 1023 is 6143 bytes, one short of 6K; the size is rounded down to 5K.
    EXPECT_EQ(NAutoSaveStatus(true, 120, 3456, 5 * 1024 + 1023), QStringLiteral("Auto Save Done - 5K bytes"));
    // The number in brackets is how many ids follow, and each id brings its own comma and space,
    // the last one too. With no ids there is no line at all.
    EXPECT_EQ(NAutoSaveStreamLine(QStringLiteral("QVZ: Stream New"), {7, 12}),
              QStringLiteral("QVZ: Stream New(2) 7, 12, "));
    EXPECT_TRUE(NAutoSaveStreamLine(QStringLiteral("QVZ: Stream Del"), {}).isEmpty());
}

// An id may also be written as a signed 32-bit number: -2094967296 + 4294967296 = 2200000000. The
// accepted text therefore runs from the signed minimum to the unsigned maximum, without 0, a plus
// sign or trailing characters.
TEST(AutoSaveNames, IdsAre32BitStampsAndNothingElse)
{
    const struct
    {
        const char* name;
        bool ok;
        uint32_t id;
    } cases[] = {
        {"1700000000", true, 1700000000u},
        {"4294967295", true, 4294967295u},
        {"-2094967296", true, 2200000000u},
        {"0", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"99999999999", false, 0},
        {"4294967296", false, 0},
        {"-2147483649", false, 0},
        {"+5", false, 0},
        {"12a", false, 0},
        {"-", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t id = 0;
        EXPECT_EQ(NAutoSaveIdFromName(QString::fromLatin1(c.name), id), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.name;
        }
    }
}

// Works on a temporary auto-save folder and a backup folder beside it, without the UI harness. The
// calls list records what recovery asked to reopen, and accept decides whether that reopening
// succeeds.
class AutoSaveFolders : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QDir folder, backup;
    struct TCall
    {
        std::wstring document, qvz, pathFile;
        uint32_t id;
    };
    std::vector<TCall> calls;
    bool accept = true;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir(tmp.path()).mkpath(QStringLiteral("autosave"));
        QDir(tmp.path()).mkpath(QStringLiteral("autosave_backup"));
        folder = QDir(tmp.path() + QStringLiteral("/autosave"));
        backup = QDir(tmp.path() + QStringLiteral("/autosave_backup"));
    }
    QString At(const QString& name) const { return folder.absoluteFilePath(name); }
    // A left-over pair: the auto-save file with commits, the path file naming document.
    void Pair(const QString& id, int commits, const QString& document)
    {
        WriteStore(At(id + QStringLiteral("_auto_save.qvz")), commits);
        ASSERT_TRUE(vesk::DovidPXVPathFile::SavePathTo(N(At(id + QStringLiteral("_auto_save_path.txt"))),
                                                       N(document)));
    }
    bool HasPathFile(const QString& id) const
    {
        return QFileInfo::exists(At(id + QStringLiteral("_auto_save_path.txt")));
    }
    TAutoSaveResume Resume()
    {
        // The callback takes the place of the application's open function. It copies its arguments
        // so that they can be checked after the recovery has returned, and does nothing with the
        // claim it is given.
        return NResumeAutoSaves(folder, [this](const std::wstring& d, const std::wstring& q,
                                               const std::wstring& p, uint32_t id, kv::CLiveIdClaim&) {
            calls.push_back({d, q, p, id});
            return accept;
        });
    }
};

// The marker resume_trial.dat exists while a recovery runs. Finding it with no process holding it
// means the last recovery did not finish, so the path files are removed and nothing is reopened.
// The auto-save file itself stays, and the marker is cleared so that the next start is a normal
// one.
TEST_F(AutoSaveFolders, AnUnfinishedRecoveryIsNotTriedAgain)
{
    Pair(QStringLiteral("1700000001"), 2, QStringLiteral("Untitled"));
    Touch(At(QStringLiteral("resume_trial.dat")));
    const TAutoSaveResume result = Resume();
    EXPECT_TRUE(result.previousFailed);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(HasPathFile(QStringLiteral("1700000001")));
    EXPECT_TRUE(QFileInfo::exists(At(QStringLiteral("1700000001_auto_save.qvz"))));
    EXPECT_FALSE(QFileInfo::exists(At(QStringLiteral("resume_trial.dat"))));
}

// A store is reopened if its counter is higher than that of the saved document, or if there is
// nothing to compare with. An equal counter, 3 against 3, means the document already holds
// everything. The ".QVZ" pair has equal counters too but is reopened, because the comparison is
// made only for the lower-case ending.
TEST_F(AutoSaveFolders, RecoveryReopensWhatIsNewerThanItsSavedDocument)
{
    const QString saved = tmp.path() + QStringLiteral("/saved.qvz");
    const QString savedUpper = tmp.path() + QStringLiteral("/saved.QVZ");
    const QString newer = tmp.path() + QStringLiteral("/newer.qvz");
    WriteStore(saved, 3);
    WriteStore(savedUpper, 3);
    WriteStore(newer, 5);
    Pair(QStringLiteral("1700000001"), 3, saved);                                    // as new: discarded
    Pair(QStringLiteral("1700000002"), 3, newer);                                    // older: discarded
    Pair(QStringLiteral("1700000003"), 3, savedUpper);                               // no ".qvz": reopened
    Pair(QStringLiteral("1700000004"), 3, tmp.path() + QStringLiteral("/gone.qvz")); // missing: reopened
    Pair(QStringLiteral("1700000005"), 4, saved);                                    // newer: reopened
    Pair(QStringLiteral("1700000006"), 1, QStringLiteral("Untitled"));
    // These names are not valid ids, so the pairs are dropped whatever their stores contain.
    for (const char* bad : {"0", "abc", "99999999999"})
        Pair(QString::fromLatin1(bad), 2, QStringLiteral("a.png"));
    // An auto-save file that is not there.
    ASSERT_TRUE(vesk::DovidPXVPathFile::SavePathTo(N(At(QStringLiteral("1700000007_auto_save_path.txt"))),
                                                   N(QStringLiteral("b.png"))));

    const TAutoSaveResume result = Resume();
    EXPECT_FALSE(result.previousFailed);
    EXPECT_EQ(result.reopened, 4);
    std::vector<uint32_t> ids;
    for (const TCall& c : calls)
        ids.push_back(c.id);
    // Recovery promises no order between the entries, so the ids are sorted before they are
    // compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{1700000003u, 1700000004u, 1700000005u, 1700000006u}));
    for (const TCall& c : calls)
        if (c.id == 1700000005u) {
            EXPECT_EQ(QString::fromStdWString(c.document), saved);
            EXPECT_EQ(QString::fromStdWString(c.qvz),
                      QDir::toNativeSeparators(At(QStringLiteral("1700000005_auto_save.qvz"))));
            EXPECT_EQ(QString::fromStdWString(c.pathFile),
                      QDir::toNativeSeparators(At(QStringLiteral("1700000005_auto_save_path.txt"))));
        }
    // Dropping an entry means deleting its path file. Reopened entries keep theirs, so they could
    // be recovered again.
    for (const char* gone : {"1700000001", "1700000002", "0", "abc", "99999999999", "1700000007"}) {
        EXPECT_FALSE(HasPathFile(QString::fromLatin1(gone))) << gone;
    }
    for (const char* kept : {"1700000003", "1700000004", "1700000005", "1700000006"})
        EXPECT_TRUE(HasPathFile(QString::fromLatin1(kept))) << kept;
    // Discarded entries keep their auto-save files for the next sweep.
    EXPECT_TRUE(QFileInfo::exists(At(QStringLiteral("1700000001_auto_save.qvz"))));
    EXPECT_FALSE(QFileInfo::exists(At(QStringLiteral("resume_trial.dat"))));
}

// Without its path file the entry is not tried again, while the content remains on disk. The
// document name "Untitled" is passed on as it stands, though it is no real path.
TEST_F(AutoSaveFolders, AFailedReopenLosesOnlyItsPathFile)
{
    Pair(QStringLiteral("1700000001"), 2, QStringLiteral("Untitled"));
    accept = false;
    EXPECT_EQ(Resume().reopened, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].document, L"Untitled");
    EXPECT_FALSE(HasPathFile(QStringLiteral("1700000001")));
    EXPECT_TRUE(QFileInfo::exists(At(QStringLiteral("1700000001_auto_save.qvz"))));
}

// Another running instance's documents and its recovery under way: nothing of theirs is reopened, deleted
// or moved.
TEST_F(AutoSaveFolders, WhatALiveProcessHoldsIsLeftAlone)
{
    Pair(QStringLiteral("1700000001"), 2, QStringLiteral("a.png"));
    Pair(QStringLiteral("1700000002"), 2, QStringLiteral("b.png"));
    // This store has no path file, so it would be an orphan for the sweep if its id were not
    // claimed.
    Touch(At(QStringLiteral("1700000003_auto_save.qvz")), "being made");
    const std::string path = folder.absolutePath().toStdString();
    kv::CLiveIdClaim first(path, 1700000001), third(path, 1700000003);
    ASSERT_TRUE(first.Held() && third.Held());
    {
        kv::CLiveMarker recovering;
        // The marker file is the same one an unfinished recovery leaves behind. What tells the two
        // cases apart is that it is held here.
        ASSERT_TRUE(recovering.Take(At(QStringLiteral("resume_trial.dat")).toStdString(), false).held);
        const TAutoSaveResume result = Resume();
        EXPECT_FALSE(result.previousFailed) << "a recovery under way taken for a failed one";
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(HasPathFile(QStringLiteral("1700000001")) && HasPathFile(QStringLiteral("1700000002")));
        recovering.Release(true);
    }
    const TAutoSaveResume result = Resume();
    // With the marker released recovery runs, but it skips the id that is still claimed and
    // reopens only the other one.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, 1700000002u);
    EXPECT_EQ(result.reopened, 1);
    EXPECT_TRUE(HasPathFile(QStringLiteral("1700000001")));
    QtAutoSave().sweepNonLinkAutosave(folder, backup);
    EXPECT_TRUE(QFileInfo::exists(At(QStringLiteral("1700000003_auto_save.qvz"))));
    // Once the claim is gone the same file is an ordinary orphan, and the second sweep takes it
    // away.
    third.Release();
    QtAutoSave().sweepNonLinkAutosave(folder, backup);
    EXPECT_FALSE(QFileInfo::exists(At(QStringLiteral("1700000003_auto_save.qvz"))));
}

// A store with a path file still belongs to a document and stays. An orphan replaces a backup of
// the same name, so the newer content wins.
TEST_F(AutoSaveFolders, TheSweepMovesOrphansIntoTheBackupFolder)
{
    Pair(QStringLiteral("1700000001"), 2, QStringLiteral("Untitled"));
    Touch(At(QStringLiteral("1700000002_auto_save.qvz")), "new");
    Touch(backup.absoluteFilePath(QStringLiteral("1700000002_auto_save.qvz")), "old");
    QtAutoSave().sweepNonLinkAutosave(folder, backup);
    EXPECT_TRUE(QFileInfo::exists(At(QStringLiteral("1700000001_auto_save.qvz"))));
    EXPECT_FALSE(QFileInfo::exists(At(QStringLiteral("1700000002_auto_save.qvz"))));
    QFile moved(backup.absoluteFilePath(QStringLiteral("1700000002_auto_save.qvz")));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("new"));
}

// 32 stores go in: 29 with consecutive stamps and the three special ones. The two that go are the
// one without a stamp, which ranks below every stamp, and the lowest stamp. The negative name
// counts as 2200000000, the newest of all; read as a signed number it would have been deleted
// first.
TEST_F(AutoSaveFolders, PruningDeletesTheOldestStampsBeyondTheLimit)
{
    QStringList names;
    for (int i = 0; i < 29; ++i)
        names << QStringLiteral("%1_auto_save.qvz").arg(1700000010 + i);
    names << QStringLiteral("1700000001_auto_save.qvz")  // the oldest stamp
          << QStringLiteral("-2094967296_auto_save.qvz") // a stamp past 2038, written wrapped
          << QStringLiteral("notes.qvz");                // no stamp at all
    for (const QString& n : names)
        Touch(backup.absoluteFilePath(n));
    Touch(backup.absoluteFilePath(QStringLiteral("keep.txt")));
    QtAutoSave::removeOldQvzTillLimit(backup);
    EXPECT_FALSE(QFileInfo::exists(backup.absoluteFilePath(QStringLiteral("notes.qvz"))));
    EXPECT_FALSE(QFileInfo::exists(backup.absoluteFilePath(QStringLiteral("1700000001_auto_save.qvz"))));
    EXPECT_TRUE(QFileInfo::exists(backup.absoluteFilePath(QStringLiteral("-2094967296_auto_save.qvz"))));
    EXPECT_TRUE(QFileInfo::exists(backup.absoluteFilePath(QStringLiteral("1700000010_auto_save.qvz"))));
    // Files with another ending are neither counted nor deleted.
    EXPECT_TRUE(QFileInfo::exists(backup.absoluteFilePath(QStringLiteral("keep.txt"))));
    EXPECT_EQ(backup.entryList({QStringLiteral("*.qvz")}, QDir::Files).size(), QtAutoSave::BACKUP_MAX);
    // At the limit nothing goes.
    QtAutoSave::removeOldQvzTillLimit(backup);
    EXPECT_EQ(backup.entryList({QStringLiteral("*.qvz")}, QDir::Files).size(), QtAutoSave::BACKUP_MAX);
}
