// What a benchmark program that drives widgets needs around its rows: folders of its own in place of the
// user's, and a guard against modal windows, which nothing answers in a benchmark.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace vesk_bench {

// Points the home, data, settings, cache, state and runtime folders into a fresh private folder and puts
// Qt's standard paths in test mode, so that the program neither reads the user's settings and brushes nor
// finds (and resumes, or moves away) the auto-saves a crashed session of the user left. Made before the
// application object; the folder goes with everything in it when this goes, and the environment is given
// back.
class CBenchHome
{
public:
    CBenchHome();
    ~CBenchHome();
    CBenchHome(const CBenchHome&) = delete;
    CBenchHome& operator=(const CBenchHome&) = delete;

    bool Valid() const { return !root_.empty(); }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// Closes every modal window that opens while the application's event loop runs (also the nested loop of
// the modal itself), and keeps what each was, so that the row that opened it can be failed by name instead
// of the run waiting forever.
class CModalWatchdog : public QObject
{
public:
    explicit CModalWatchdog(int intervalMs = 250);

    // The modal windows closed since the last call, each as "class "title": text", oldest first.
    std::vector<std::string> TakeClosed();

private:
    void Poll();

    QTimer timer_;
    std::vector<std::string> closed_;
    QPointer<QWidget> refused_;
};

} // namespace vesk_bench
