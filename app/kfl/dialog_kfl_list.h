// The installed-filter list: a card per filter package of a folder (thumbnail, title, version, date
// added) above one filter panel. Clicking a card compiles its package into the panel.
//
// Thumbnails are read one after another on the sequential pool and decoded on the CPU pool; only the
// main-thread step touches a card, and it checks both the executor's closed flag and a guarded pointer to
// its own label, so a list refilled or destroyed with tasks in flight is never touched afterwards.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QObject>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/kfl_host/kfl_target.h"

class QLabel;
class QListWidget;
class QTimer;
class WidgetKFL;
class WidgetKFLList;

struct KAFEntry
{
    std::wstring path;
    std::string title; // the header's, else the file name
    std::string version;
    QDateTime time; // the file's birth time
};

// Shared with every thumbnail task still in flight.
struct AsyncExecutorState
{
    uint64_t started = 0; // UI thread only
    std::atomic<uint64_t> finished{0};
    std::atomic<bool> closed{false};
};

// Runs the main-thread continuations of the thumbnail tasks while any is outstanding.
class AsyncExecutor : public QObject
{
    Q_OBJECT
public:
    explicit AsyncExecutor(QObject* parent);
    ~AsyncExecutor() override;

    const std::shared_ptr<AsyncExecutorState>& State() const { return m_state; }
    // Starts the timer when tasks are outstanding and the executor is open.
    void StartIfPending();
    QTimer* Timer() const { return m_timer; }

private:
    void Tick();

    QTimer* m_timer;
    std::shared_ptr<AsyncExecutorState> m_state;
    int32_t m_interval = 100;
};

class KAFItemWidget : public QWidget
{
    Q_OBJECT
public:
    KAFItemWidget(const KAFEntry& entry, WidgetKFLList* list);

    const KAFEntry& Entry() const { return m_entry; }
    QLabel* Thumbnail() const { return m_thumbnail; }
    QLabel* TitleLabel() const { return m_title; }
    QLabel* VersionLabel() const { return m_version; }
    QLabel* TimeLabel() const { return m_time; }

private:
    KAFEntry m_entry;
    QLabel* m_thumbnail;
    QLabel* m_title;
    QLabel* m_version;
    QLabel* m_time;
};

class WidgetKFLList : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetKFLList(QWidget* parent);

    static QString MStr(int id);
    void listKAF(const QDir& folder);

    AsyncExecutor* Executor() const { return m_executor; }
    QListWidget* List() const { return m_list; }
    KAFItemWidget* Card(int row) const;

Q_SIGNALS:
    void kafSelected(const KAFEntry& entry);

private:
    AsyncExecutor* m_executor;
    QListWidget* m_list;
};

class DialogKFLList : public QDialog
{
    Q_OBJECT
public:
    DialogKFLList(qt_pal::KFLTarget&& target, const QDir& folder, QWidget* parent);

    static QString MStr(int id);
    QSize sizeHint() const override;

    WidgetKFLList* List() const { return m_list; }
    WidgetKFL* Panel() const { return m_panel; }
    // Compiles the package into the panel; compile errors go to the host's log as one line.
    void LoadEntry(const KAFEntry& entry);

Q_SIGNALS:
    void updatePreview();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    WidgetKFLList* m_list;
    WidgetKFL* m_panel;
};
