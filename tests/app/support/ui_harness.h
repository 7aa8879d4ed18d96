// What every UI test needs: one offscreen application for the test program, a fixture base that gives each
// test its own data folders, an answerer for the modal dialogs the code under test opens, capture of the
// URLs it hands to the desktop, and a clock the test sets by hand.
//
// Answers are queued before the call that opens the dialogs; each is given, in order, to the next modal
// widget that becomes active. A modal widget that finds no answer left is rejected (and recorded), so that
// a test never hangs on an unexpected dialog.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/widgets/progress.h"

namespace vesk::test {

// The process's QApplication on the offscreen platform, made on the first call, with the application's
// resources loaded. Every later call returns the same object.
QApplication* UiApp();

// A settable stand-in for the millisecond tick (a TTickSource: pass &TestClock::Read).
struct TestClock
{
    static inline std::atomic<uint64_t> now{100000};
    static uint64_t Read() { return now.load(); }
    static void Set(uint64_t t) { now.store(t); }
    static void Advance(uint64_t ms) { now.fetch_add(ms); }
};

// Both progress clocks (the display's and the report throttle's) moving on by most of a second at every
// reading, for the lifetime of the object: a long operation's progress offers its Cancel button after a
// handful of reports.
class CTickingClocks
{
public:
    CTickingClocks();
    ~CTickingClocks();
    CTickingClocks(const CTickingClocks&) = delete;
    CTickingClocks& operator=(const CTickingClocks&) = delete;
};

// Private home, data, configuration and cache folders with Qt's standard paths in test mode, for the
// lifetime of the object; the previous environment comes back when it goes.
class CTestDataFolder
{
public:
    CTestDataFolder();
    ~CTestDataFolder();
    CTestDataFolder(const CTestDataFolder&) = delete;
    CTestDataFolder& operator=(const CTestDataFolder&) = delete;

    bool valid() const { return dir_.isValid(); }
    QString root() const { return dir_.path(); }
    // QStandardPaths::AppLocalDataLocation as the code under test sees it (created).
    QString appData() const;

private:
    QTemporaryDir dir_;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// What the answerer did with one modal widget.
struct TModalSeen
{
    QString className;     // the widget's class, e.g. "QMessageBox", "QFileDialog"
    QString title;         // its window title
    QString text;          // a message box's text; empty for other widgets
    bool answered = false; // false: no answer was queued and the widget was rejected
    // The window the window system is told the widget belongs to (kept above it, blocking it), and the
    // class of our widget that has that window; null and empty when it names none.
    QPointer<QWindow> over;
    QString overClass;
    int width = 0; // its width as it showed
};

// What the answerer notes of a modal widget (answered left false).
TModalSeen NoteModal(QWidget* w);

// The width a window needs for its title to stand whole: the window system writes it into the bar beside
// the bar's own buttons and cuts in the middle what does not fit. 0 for no title.
int TitleBarWidth(const QString& title);

class CModalAnswerer : public QObject
{
    Q_OBJECT
public:
    CModalAnswerer();
    ~CModalAnswerer() override;

    // A message box: click the button of this role.
    void pressButton(QMessageBox::StandardButton button);
    // Any dialog: accept or reject it.
    void accept();
    void reject();
    // A file dialog: select the name filter (when given) and the file, then accept.
    void chooseFile(const QString& path, const QString& nameFilter = QString());
    // Anything else: run a function on the modal widget (it must close the widget). It is given whatever
    // modal widget comes next, a long operation's cancel dialog included; the two above wait it out.
    void answer(std::function<void(QWidget*)> fn);

    // Off: a modal widget with no answer left is recorded once and left open (a progress dialog that the
    // test lets run to its end, say). On by default.
    void setRejectUnexpected(bool on) { rejectUnexpected_ = on; }

    int pending() const { return int(answers_.size()); }
    // Drops the answers no dialog took.
    void clearAnswers() { answers_.clear(); }
    const std::vector<TModalSeen>& seen() const { return seen_; }
    void clearSeen() { seen_.clear(); }
    // Forgets the widgets seen after the first n: the dialogs a set-up went through.
    void forgetSeenAfter(size_t n)
    {
        if (seen_.size() > n) seen_.resize(n);
    }

private:
    void arm();
    void poll();

    struct TAnswer
    {
        std::function<void(QWidget*)> fn;
        // A message box's or a file dialog's answer: it waits while a long operation's cancel dialog is up,
        // which comes after five seconds of work however loaded the machine is, and goes by itself.
        bool waitsOutProgress = false;
    };
    std::deque<TAnswer> answers_;
    std::vector<TModalSeen> seen_;
    QTimer timer_;
    bool rejectUnexpected_ = true;
    QPointer<QWidget> leftOpen_;
};

// Queues the answer for a long operation's progress: its Cancel pressed, and shown set once it came. Any
// other modal widget in its place fails the test.
inline void AnswerWithCancel(CModalAnswerer& modal, bool& shown)
{
    modal.answer([&shown](QWidget* widget) {
        auto* dialog = qobject_cast<CancelDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
}

// Collects the URLs passed to QDesktopServices::openUrl for the schemes http, https and file, instead of
// starting a browser or file manager.
class CUrlCapture : public QObject
{
    Q_OBJECT
public:
    CUrlCapture();
    ~CUrlCapture() override;

    const QList<QUrl>& urls() const { return urls_; }
    void clear() { urls_.clear(); }

public Q_SLOTS:
    void open(const QUrl& url);

private:
    QList<QUrl> urls_;
};

// Base of UI tests: the application, own data folders, a modal answerer, URL capture and the clock at a
// fixed start. Tests that need none of it can still use UiApp() alone.
class UiTest : public ::testing::Test
{
public:
    UiTest();
    ~UiTest() override;

private:
    // Made first, so that the members below find the application.
    struct TAppFirst
    {
        TAppFirst() { UiApp(); }
    } appFirst_;

public:
    CTestDataFolder data;
    CModalAnswerer modal;
    CUrlCapture urls;
};

} // namespace vesk::test
