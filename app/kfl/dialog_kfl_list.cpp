/*
 * Shows the filter packages of a folder as a row of cards and loads the clicked one into the panel
 * below. Titles and versions are read at once while listing; thumbnails follow through a chain of
 * background tasks that ends on the main thread. AsyncExecutor polls the main-thread queue on a
 * timer until as many tasks have finished as were started. Its shared state outlives the widgets,
 * so a task still running after the dialog has gone sees the closed flag and touches no widget.
 */
#include "app/kfl/dialog_kfl_list.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <vector>

#include "app/glue/qt_image.h"
#include "app/kfl/kaf_header.h"
#include "app/kfl/widget_kfl.h"
#include "app/strings/panel_texts.h"
#include "engine/base/dovid.h"
#include "kfl/ir/errors.h"
#include "kfl/package/zip_reader.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/future.h"

namespace {

const char* const kNoThumbnail = ":/images/kfl_nothumbnail.png";

// Runs the main-thread queue empty. Whatever a task raises stops with it and the rest still run: the queue
// also holds plain tasks of other code (an open's progress), which have no future to take it, and out of a Qt
// slot an exception ends the program. A future's own continuation keeps what it raises in its future.
void DrainMainThreadQueue()
{
    // An exception leaves the call with tasks possibly still waiting, so it is made again; the
    // loop ends only with a call that raises nothing.
    for (;;) {
        try {
            vesk::NMainThreadExecutor_RunAll(vesk::NGetMainThreadExecutor());
            return;
        } catch (const std::exception& e) {
            qDebug("A main-thread task raised and was dropped: %s", e.what());
        } catch (...) {
            qDebug("A main-thread task raised and was dropped.");
        }
    }
}

// Where the dialog last stood in this run of the program.
struct TPlacement
{
    int x = 0, y = 0, width = 0, height = 0;
    // False until the dialog is first hidden; until then showEvent leaves place and size alone.
    bool set = false;
};
TPlacement gPlacement;

} // namespace

AsyncExecutor::AsyncExecutor(QObject* parent)
    : QObject(parent), m_timer(new QTimer(this)), m_state(std::make_shared<AsyncExecutorState>())
{
    connect(m_timer, &QTimer::timeout, this, &AsyncExecutor::Tick);
}

AsyncExecutor::~AsyncExecutor()
{
    // Tasks still in flight keep the state alive and see it closed.
    m_state->closed.store(true);
}

void AsyncExecutor::StartIfPending()
{
    // The timer runs only while something is outstanding, so an empty folder never starts it.
    if (m_state->finished.load() < m_state->started && !m_state->closed.load()) m_timer->start(m_interval);
}

void AsyncExecutor::Tick()
{
    // Tested before draining, so the timer stops one tick after the last result: with 3 started,
    // the tick that brings finished to 3 still drains, and the next one stops.
    if (m_state->finished.load() >= m_state->started || m_state->closed.load()) {
        m_timer->stop();
        return;
    }
    DrainMainThreadQueue();
}

KAFItemWidget::KAFItemWidget(const KAFEntry& entry, WidgetKFLList* list) : QWidget(list), m_entry(entry)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 6);
    m_thumbnail = new QLabel(this);
    m_thumbnail->setScaledContents(true);
    m_thumbnail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_thumbnail->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_thumbnail);
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    grid->setSpacing(4);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setRowStretch(3, 1);
    m_title = new QLabel(QString::fromStdString(m_entry.title), box);
    grid->addWidget(m_title, 0, 1, 1, 2);
    grid->addWidget(new QLabel(WidgetKFLList::MStr(59), box), 1, 1);
    m_version = new QLabel(
        m_entry.version.empty() ? QStringLiteral("(empty)") : QString::fromStdString(m_entry.version), box);
    grid->addWidget(m_version, 1, 2);
    grid->addWidget(new QLabel(WidgetKFLList::MStr(60), box), 2, 1);
    m_time = new QLabel(m_entry.time.toString(QStringLiteral("yyyy-MM-dd hh:mm")), box);
    grid->addWidget(m_time, 2, 2);
    layout->addWidget(box);
    layout->addStretch(1);

    // The thumbnail: read on the sequential pool, decoded on the CPU pool, shown on the UI thread.
    std::shared_ptr<AsyncExecutorState> state = list->Executor()->State();
    // Counted before the chain is queued and matched by one increment of finished in its last
    // step. If the two lost their pairing, the timer would stop early or never.
    ++state->started;
    // The tasks capture this copy of the path and not the card, which may be deleted before the
    // read begins.
    const std::wstring path = m_entry.path;
    // Becomes null when the label is destroyed. It is tested and used only in the last step, on
    // the main thread, where widgets live and die.
    QPointer<QLabel> label(m_thumbnail);
    // Every stage looks at the closed flag again, so reads and decodes still queued when the
    // dialog goes away cost almost nothing.
    vesk::NAsync(
        [state, path] { return state->closed.load() ? std::vector<uint8_t>() : ReadKAFThumbnail(path); },
        vesk::NExecutor_Sequential)
        .ThenValue(
            [state](std::vector<uint8_t> bytes) {
                // A QImage may be decoded on a worker thread; the QPixmap is made from it in the
                // last step, on the UI thread.
                QImage image;
                if (!bytes.empty() && !state->closed.load())
                    image.loadFromData(bytes.data(), int(bytes.size()), "PNG");
                return image;
            },
            vesk::NExecutor_CPUPool)
        .ThenTry(
            [state, label](vesk::FTry<QImage>&& result) {
                // This comes before the early return: a card deleted by a new listing must still
                // be counted, or the timer would go on ticking. ThenTry also runs when an earlier
                // stage raised, so a failed read is counted as well.
                state->finished.fetch_add(1);
                if (state->closed.load() || !label) return;
                QImage image;
                if (result.HasValue()) image = std::move(result.Value());
                // A null image stands for a failed read, a package without a thumbnail or data
                // that is not a valid PNG; all of them show the placeholder.
                label->setPixmap(image.isNull() ? QPixmap(QString::fromLatin1(kNoThumbnail))
                                                : QPixmap::fromImage(image));
            },
            vesk::NExecutor_MainThread);
}

WidgetKFLList::WidgetKFLList(QWidget* parent) : QWidget(parent)
{
    m_executor = new AsyncExecutor(this);
    m_list = new QListWidget(this);
    m_list->setFlow(QListView::LeftToRight);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: rgb(128, 128, 255); }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (auto* card = qobject_cast<KAFItemWidget*>(m_list->itemWidget(item))) {
            // A copy: loading may rebuild the list's neighbours, never this card's entry.
            const KAFEntry entry = card->Entry();
            Q_EMIT kafSelected(entry);
        }
    });
}

QString WidgetKFLList::MStr(int id)
{
    return Trans_StrKFL(id);
}

KAFItemWidget* WidgetKFLList::Card(int row) const
{
    QListWidgetItem* item = m_list->item(row);
    // A row out of range yields a null item, and so a null card.
    return item ? qobject_cast<KAFItemWidget*>(m_list->itemWidget(item)) : nullptr;
}

void WidgetKFLList::listKAF(const QDir& folder)
{
    // Sorted by file name, not by the title shown on the card; symbolic links are left out.
    const QFileInfoList files = folder.entryInfoList(
        {QStringLiteral("*.kaf")}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    std::vector<KAFEntry> entries;
    entries.reserve(size_t(files.size()));
    for (const QFileInfo& info : files) {
        KAFEntry entry;
        entry.path = info.absoluteFilePath().toStdWString();
        const KAFHeader header = ReadKAFHeader(entry.path);
        // A package without a title is listed under its file name, extension included.
        entry.title = header.title.empty() ? info.fileName().toStdString() : header.title;
        entry.version = header.version;
        // Not every file system records a birth time; the last change stands in for it there.
        entry.time = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        entries.push_back(std::move(entry));
    }
    // The entries are complete before the old cards go. Thumbnail tasks of the old cards run on
    // and are still counted, but find no label once it is deleted.
    m_list->clear();
    for (const KAFEntry& entry : entries) {
        auto* item = new QListWidgetItem(m_list);
        auto* card = new KAFItemWidget(entry, this);
        m_list->setItemWidget(item, card);
        // The list does not size an item from the widget set on it, so the card's hint is copied
        // to the item.
        const QSize hint = card->sizeHint();
        if (hint.isValid()) item->setSizeHint(hint);
    }
    // Thumbnails that are ready by now appear at once; the timer started next fetches the others.
    DrainMainThreadQueue();
    m_executor->StartIfPending();
}

DialogKFLList::DialogKFLList(qt_pal::KFLTarget&& target, const QDir& folder, QWidget* parent)
    : QDialog(parent)
{
    // The panel takes over the target by move, so later code must reach it through
    // m_panel->Target(), as LoadEntry does.
    m_panel = new WidgetKFL(std::move(target), this);
    vesk::RemoveQuestion(this);
    setContentsMargins(0, 0, 0, 0);
    m_list = new WidgetKFLList(this);
    m_list->listKAF(folder);
    m_list->setFixedHeight(vesk::CDovid::MagInt(240));
    connect(m_list, &WidgetKFLList::kafSelected, this, &DialogKFLList::LoadEntry);
    auto* row = new QHBoxLayout;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    row->addWidget(buttons);
    m_panel->Connect(this, buttons);
    connect(m_panel, &WidgetKFL::updatePreview, this, &DialogKFLList::updatePreview);
    m_panel->setMinimumHeight(vesk::CDovid::MagInt(180));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cancel, Escape and closing the window all end in rejected, so each of them also cancels
    // running progress.
    connect(this, &QDialog::rejected, this, [] { qt_pal::KFLTarget::CancelProgress(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_panel);
    layout->addStretch();
    layout->addLayout(row);
    setWindowTitle(MStr(58));
}

QString DialogKFLList::MStr(int id)
{
    return Trans_StrKFL(id);
}

QSize DialogKFLList::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(600), vesk::CDovid::MagInt(400));
}

void DialogKFLList::LoadEntry(const KAFEntry& entry)
{
    qt_pal::KFLTarget& target = m_panel->Target();
    try {
        m_panel->LoadKAF(QString::fromStdWString(entry.path));
    } catch (const kfl_parser::ParseError& e) {
        target.Log("ParseError:" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.what());
    } catch (const kfl_internal::UserError& e) {
        target.Log(std::string("UserError: ") + e.what());
    } catch (const kfl_internal::Error& e) {
        target.Log(std::string("Error: ") + e.what());
    } catch (const cppunzip::UnZipError& e) {
        target.Log(std::string("UnZipError: ") + e.what());
    }
}

void DialogKFLList::showEvent(QShowEvent* event)
{
    if (gPlacement.set) {
        move(gPlacement.x, gPlacement.y);
        resize(gPlacement.width, gPlacement.height);
    }
    QDialog::showEvent(event);
    m_panel->ShowEvent();
}

void DialogKFLList::hideEvent(QHideEvent* event)
{
    // pos() includes the window frame, as move() expects, while the geometry's size excludes it,
    // as resize() expects; mixing the two would shift or grow the dialog each time it is reopened.
    gPlacement = {pos().x(), pos().y(), geometry().width(), geometry().height(), true};
    QDialog::hideEvent(event);
    m_panel->HideEvent();
}
