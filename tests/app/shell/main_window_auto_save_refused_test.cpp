// A document whose first auto-save cannot be written (the file system refuses its size: a quota, a full
// disk) opens without an auto-save and leaves nothing in the auto-save folder: no store laid out or begun,
// no side file naming an auto-save that is not there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMessageBox>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/document_area.h"
#include "formats/autosave/auto_save.h"
#include "formats/pagestore/page_store.h"
#include "platform/singleinstance/live_lock.h"
#include "tests/app/shell/painting_support.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

// While it lives, no file of this process may grow past bytes: a write past them fails with EFBIG (as
// root too), and the signal that would end the process for it is held off.
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit cap = before;
        cap.rlim_cur = bytes;
        applied = ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
        oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldSignal);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

    bool applied = false;

private:
    rlimit before{};
    void (*oldSignal)(int) = SIG_DFL;
};

class AutoSaveRefused : public vesk::test::PaintingWindow
{
protected:
    AutoSaveRefused() { UseFolders(data.root() + QStringLiteral("/")); }
    ~AutoSaveRefused() override
    {
        static QTemporaryDir afterwards;
        UseFolders(afterwards.path() + QStringLiteral("/"));
    }
    static void UseFolders(const QString& base) { vesk::test::UseAutoSaveFolders(base); }
    // What the auto-save folder holds, hidden files too, but the two files of the folder that stay by
    // design whatever is open: the lock file that carries the documents' claims and the one record of
    // the document in front.
    static QStringList AutoSaveFiles()
    {
        QStringList names =
            QDir(AQ()->autosaveFolder)
                .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name);
        names.removeAll(QString::fromLatin1(kv::CLiveIdClaim::kLockFileName));
        names.removeAll(QStringLiteral("active_document.txt"));
        return names;
    }
    // Every document closed, and gone with its files.
    void CloseAll()
    {
        w.Central()->mdiArea->closeAllSubWindows();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static std::string Listed(const QStringList& names) { return names.join(QLatin1Char(' ')).toStdString(); }
    // File > Open of path, chosen from the menu; the canvas it added, or null.
    WidgetCanvas* OpenFromMenu(const QString& path)
    {
        const size_t before = w.Children().size();
        modal.clearSeen();
        modal.chooseFile(path);
        modal.pressButton(QMessageBox::Ok);
        EXPECT_TRUE(Choose(ui->action_FileOpen));
        modal.clearAnswers();
        return w.Children().size() == before + 1 ? w.AC() : nullptr;
    }
};

} // namespace

// File > Open of a picture and of a drawing, the file system refusing the auto-save's size from its first
// page on (the store cannot be laid out) or past its masters (the first save fails): the document opens,
// without an auto-save, and the auto-save folder holds nothing of it, then or after it is saved under its
// name. With room, the same open makes both files (what the check would see if they were left).
TEST_F(AutoSaveRefused, AFirstWriteThatFailsLeavesNoFileBehind)
{
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(0xFF336699);
    const QString png = data.root() + QStringLiteral("/picture.png");
    ASSERT_TRUE(picture.save(png));
    const QString qvp = data.root() + QStringLiteral("/drawing.qvp");
    ASSERT_NE(Open(40, 30), nullptr);
    modal.chooseFile(qvp);
    modal.accept(); // the format's options, where it asks them
    ASSERT_TRUE(Choose(ui->action_FileSaveAs));
    modal.clearAnswers();
    ASSERT_TRUE(QFile::exists(qvp));

    const struct
    {
        const char* what;
        rlim_t limit; // 0: none
    } cases[] = {
        {"room", 0},
        {"no room for the store's first page", rlim_t(pagestore::kPageSize) / 2},
        {"room for the store's masters only", rlim_t(3 * pagestore::kPageSize)},
    };
    for (const QString& path : {png, qvp})
        for (const auto& c : cases) {
            SCOPED_TRACE(path.toStdString() + ", " + c.what);
            CloseAll();
            ASSERT_EQ(Listed(AutoSaveFiles()), "");
            WidgetCanvas* opened = nullptr;
            if (c.limit == 0) {
                opened = OpenFromMenu(path);
            } else {
                CFileSizeLimit limit(c.limit);
                ASSERT_TRUE(limit.applied);
                opened = OpenFromMenu(path);
            }
            ASSERT_NE(opened, nullptr);
            DovidPXVAutoSave* autoSave = opened->Canvas()->Data()->AutoSave();
            ASSERT_NE(autoSave, nullptr);
            if (c.limit == 0) {
                EXPECT_TRUE(autoSave->Attached());
                EXPECT_EQ(AutoSaveFiles().size(), 2) << Listed(AutoSaveFiles());
                continue;
            }
            EXPECT_FALSE(autoSave->Attached());
            EXPECT_EQ(Listed(AutoSaveFiles()), "");
            // A save under its own name writes no side file for the auto-save that is not there.
            canvas = opened;
            ASSERT_TRUE(Choose(ui->action_FileSave));
            modal.clearAnswers();
            EXPECT_EQ(Listed(AutoSaveFiles()), "");
        }
    CloseAll();
    EXPECT_EQ(Listed(AutoSaveFiles()), "");
}
