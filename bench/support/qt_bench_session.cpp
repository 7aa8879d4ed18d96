/*
 * Gives a benchmark process a home of its own and clears away modal windows. The home object saves
 * six environment variables, points them into one scratch folder and puts them back when it goes.
 * The watchdog works from a timer: each tick closes what is open and records it, and TakeClosed
 * hands the records over once, after a last pass of its own.
 */
#include "bench/support/qt_bench_session.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "bench/support/scratch_folder.h"

namespace vesk_bench {

namespace {

// The set that is saved and given back; it must name every variable the constructor overwrites, or
// that one would stay changed afterwards.
const char* const kFolderVars[] = {"HOME",           "XDG_DATA_HOME",  "XDG_CONFIG_HOME",
                                   "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};

std::string Describe(QWidget* w)
{
    QString text = QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") +
                   w->windowTitle() + QStringLiteral("\"");
    if (auto* box = qobject_cast<QMessageBox*>(w)) text += QStringLiteral(": ") + box->text();
    return text.simplified().toStdString();
}

} // namespace

CBenchHome::CBenchHome()
{
    for (const char* var : kFolderVars) {
        // The flag tells an unset variable from an empty one, so that the destructor unsets the
        // first and restores the second.
        const char* old = std::getenv(var);
        saved_.push_back({var, {old != nullptr, old ? old : ""}});
    }
    root_ = NScratchFolder("kv_bench_home_");
    if (root_.empty()) return;
    const std::pair<const char*, const char*> folders[] = {{"HOME", ""},
                                                           {"XDG_DATA_HOME", "/share"},
                                                           {"XDG_CONFIG_HOME", "/config"},
                                                           {"XDG_CACHE_HOME", "/cache"},
                                                           {"XDG_STATE_HOME", "/state"},
                                                           {"XDG_RUNTIME_DIR", "/runtime"}};
    for (const auto& [var, sub] : folders) {
        const std::string path = root_ + sub;
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        // Qt refuses a runtime folder that others may enter.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        ::setenv(var, path.c_str(), 1);
    }
    QStandardPaths::setTestModeEnabled(true);
}

CBenchHome::~CBenchHome()
{
    for (const auto& [var, old] : saved_) {
        if (old.first)
            ::setenv(var.c_str(), old.second.c_str(), 1);
        else
            ::unsetenv(var.c_str());
    }
    if (root_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

CModalWatchdog::CModalWatchdog(int intervalMs)
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &CModalWatchdog::Poll);
    timer_.start();
}

std::vector<std::string> CModalWatchdog::TakeClosed()
{
    // A modal that opened since the last tick counts too.
    Poll();
    return std::exchange(closed_, {});
}

void CModalWatchdog::Poll()
{
    // Modals stack: the innermost goes first, then the one under it on the next pass.
    for (int guard = 0; guard < 16; ++guard) {
        // Sixteen passes bound one tick even if closing a window keeps opening another.
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        // refused_ is a QPointer and turns null when its widget is destroyed, so a later window at
        // the same address is still named. Describing comes before closing, which may delete the
        // widget.
        if (w != refused_) closed_.push_back(Describe(w));
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
        if (QApplication::activeModalWidget() == w) {
            refused_ = w; // the next tick tries again, without naming it twice
            return;
        }
    }
}

} // namespace vesk_bench
