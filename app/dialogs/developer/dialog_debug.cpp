/*
 * Shows a live debug log and registers itself as the program's log view, so that code elsewhere
 * can write to it through CDebugLogView. Registration is the constructor's last step and is
 * withdrawn in the destructor. Text from outside and the reports of the dialog's own buttons end
 * up in the same text box through AddEdit, while the status labels are set separately by index.
 * Showing the dialog turns on two shared timing counters, and hiding or destroying it turns them
 * off.
 */
#include "app/dialogs/developer/dialog_debug.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <sstream>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/widgets/main_services.h"
#include "engine/base/debug_image.h"
#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/view/view.h"
#include "engine/view/view_tile_cache.h"
#include "vesk/core/tick.h"
#include "vesk/memory/image_memory.h"
#include "vesk/memory/tile_alloc.h"

using namespace vesk;

namespace {

// Six significant digits without trailing zeros: 1.5 stays 1.5, and 1.3333333 becomes 1.33333.
QString Num(double v)
{
    return QString::number(v, 'g', 6);
}

// The layer panel's list, found by its class so that this dialog needs nothing of the docks.
const QWidget* LayerListWidget(const QWidget* window)
{
    if (!window) return nullptr;
    // Searches all descendants and takes the first match. The class is matched by its name as a
    // string, so renaming it would still compile but the search would return null, and the caller
    // would then print the window's ratio instead.
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (w->inherits("WidgetLayerList")) return w;
    return nullptr;
}

// A non-null result also has a non-null Canvas(), which is why callers use it without a second
// check. Null covers missing main services, no active canvas widget and a widget without a
// document.
WidgetCanvas* ActiveCanvas()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c && c->Canvas() ? c : nullptr;
}

} // namespace

// Widgets are added from top to bottom in the order they appear. Each has the dialog as its
// parent, so Qt deletes them with it and the stored pointers own nothing.
DialogDebug::DialogDebug(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    setContentsMargins(4, 4, 4, 4);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    // The loop variable is a reference to the pointer, so the assignment fills the labels array
    // itself; a plain copy would leave the entries null.
    for (QLabel*& label : labels) {
        label = new QLabel(QStringLiteral("---"), this);
        box->addWidget(label, 0);
    }
    filter = new QLineEdit(this);
    filter->setPlaceholderText(QStringLiteral("Filtering word..."));
    filter->setClearButtonEnabled(true);
    box->addWidget(filter, 1);
    log = new QTextEdit(this);
    box->addWidget(log, 99);
    // The slots take a bool because clicked delivers the checked state; none of them uses it.
    const auto button = [this, box](const QString& text, void (DialogDebug::*slot)(bool)) {
        auto* b = new QPushButton(text, this);
        box->addWidget(b, 1);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    clearButton = button(QStringLiteral("Clear"), &DialogDebug::onClear);
    infoButton = button(QStringLiteral("Device Information"), &DialogDebug::onInfo);
    memoryButton = button(QStringLiteral("Heap Memory Used"), &DialogDebug::onMemory);
    exportMipButton = button(QStringLiteral("Export Mip Tiles"), &DialogDebug::onExportMipTiles);
    reclaimButton = button(QStringLiteral("Reclaim Unused Tiles"), &DialogDebug::onReclaimTile);
    addLog = new QCheckBox(QStringLiteral("Add Log"), this);
    addLog->setChecked(true);
    box->addWidget(addLog, 1);
    addWMLog = new QCheckBox(QStringLiteral("Add WM Log"), this);
    box->addWidget(addWMLog, 1);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);

    AddEdit(QStringLiteral("KESTVORMEL_NETWORK defined"));
    AddEdit(QString());
    // Registration comes last because the view's methods use the log, labels, filter and check
    // boxes without null checks, so all of them must exist before other code can reach the dialog.
    NSetDebugLogView(this);
}

DialogDebug::~DialogDebug()
{
    // Going with its window while shown gets no hide event; the counters stop all the same.
    if (isVisible()) {
        DovidBench().SetEnabled(false);
        DovidBenchMT().SetEnabled(false);
    }
    // Clears the registration only if it is still this dialog's, so destroying an old dialog does
    // not disconnect one registered after it.
    if (NDebugLogView() == this) NSetDebugLogView(nullptr);
}

QSize DialogDebug::sizeHint() const
{
    return QSize(CDovid::MagInt(300), CDovid::MagInt(500));
}

bool DialogDebug::AddLogChecked() const
{
    return addLog->isChecked();
}

bool DialogDebug::AddWMLogChecked() const
{
    return addWMLog->isChecked();
}

QString DialogDebug::FilterText() const
{
    return filter->text();
}

void DialogDebug::AddEdit(const QString& text)
{
    log->append(text);
}

// An index outside 0 to 8 is ignored; the unsigned cast turns a negative one into a large number,
// so a single comparison is enough.
void DialogDebug::SetLabel(int index, const QString& text)
{
    if (unsigned(index) < unsigned(kLabelCount)) labels[index]->setText(text);
}

// A time of 0 ms is passed on as it is, so NFpsOfMs has to cope with it. A bad index is dropped by
// SetLabel.
void DialogDebug::SetLabelFps(int index, const QString& name, unsigned long ms)
{
    SetLabel(index, name + QStringLiteral(": ") + QString::number(ms) + QStringLiteral(" ms -> ") +
                        QString::number(NFpsOfMs(ms)) + QStringLiteral(" fps"));
}

void DialogDebug::AddEditMs(const QString& name, unsigned long ms)
{
    AddEdit(name + QStringLiteral(": ") + QString::number(ms) + QStringLiteral(" ms"));
}

// Empties only the log; the status labels keep their last text.
void DialogDebug::onClear(bool)
{
    log->clear();
}

void DialogDebug::onInfo(bool)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen both figures are reported as 0.
    const double logicalX = screen ? screen->logicalDotsPerInchX() : 0;
    // The platform's own figure, before the high-DPI scaling divides it by the screen's ratio.
    const double platformX = screen ? screen->logicalDotsPerInchX() * screen->devicePixelRatio() : 0;
    AddEdit(QStringLiteral("baseDpi: 72"));
    AddEdit(QStringLiteral("logicalDotsPerInchX (UIMag): ") + QString::number(int(logicalX)));
    // At 96 logical dots per inch and a pixel ratio of 1.5 this prints 144, while the line above
    // it prints 96. The int conversion cuts off any fraction.
    AddEdit(QStringLiteral("logicalDpi: ") + QString::number(int(platformX)));
    AddEdit(QStringLiteral("UIMag: ") + Num(CDovid::UIMag()));
    AddEdit(QString());
    CMainServices* m = MainServices();
    const QWidget* window = m ? m->asWidget() : nullptr;
    // Without a main window the dialog's own ratio is used, and that value in turn stands in for
    // the layer list if the list is not found.
    const double windowRatio = window ? window->devicePixelRatioF() : devicePixelRatioF();
    const QWidget* list = LayerListWidget(window);
    AddEdit(QStringLiteral("MainWindow devicePixelRatio: ") + Num(windowRatio));
    AddEdit(QStringLiteral("MainWindow devicePixelRatioF: ") + Num(windowRatio));
    AddEdit(QStringLiteral("LayerList devicePixelRatioF: ") +
            Num(list ? list->devicePixelRatioF() : windowRatio));
    AddEdit(QString());
}

// Writes the document's memory summary and then its detailed lines. Allocator statistics follow
// only while the tile allocator flag is on. Without an active document nothing is logged.
void DialogDebug::onMemory(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    const VormelCanvas* canvas = c->Canvas();
    AddEdit(QString::fromStdWString(canvas->UsedMemoryString()));
    AddEdit(QString());
    for (const nstring& line : canvas->UsedMemoryStrings())
        AddEdit(QString::fromStdWString(line));
    if (NFLAGS_enable_tile_alloc.load()) {
        AddEdit(QString());
        AddEdit(QStringLiteral("=== Tile Allocator Stats ==="));
        AddEdit(QString());
        std::basic_ostringstream<nchar> dump;
        NDebugMemoryDump(dump);
        AddEdit(QString::fromStdWString(dump.str()));
    }
    AddEdit(QString());
}

void DialogDebug::onExportMipTiles(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    const CDovidView* view = c->Canvas()->View();
    // A missing view or cache skips the dump, and so does an empty slot, but the debug folder is
    // opened in either case. Only the lack of an active canvas stops the method earlier.
    if (const CDovidViewGPU* cache = view ? view->GPU() : nullptr)
        for (int slot = 0; slot < cache->SlotNum(); ++slot)
            if (const CImage32* image = cache->SlotImage(slot)) CDovidDebugImage::Dump(*image);
    QDesktopServices::openUrl(QUrl::fromLocalFile(AQ()->debugFolder));
}

// Works without an open document. The line reports the elapsed time only, not how much memory was
// released, and it appears even when there was nothing to reclaim.
void DialogDebug::onReclaimTile(bool)
{
    const uint64_t t0 = NTick();
    TryReclaimTileSegment();
    const uint64_t elapsed = NTick() - t0;
    AddEdit(QStringLiteral("Reclaim Unused Tiles: Done (") + QString::number(elapsed) +
            QStringLiteral(" ms) "));
}

// Must switch the same two counters as hideEvent and the destructor; one missed there would keep
// recording with no dialog on screen.
void DialogDebug::showEvent(QShowEvent* event)
{
    DovidBench().SetEnabled(true);
    DovidBenchMT().SetEnabled(true);
    QDialog::showEvent(event);
}

// Qt also sends hide and show events when the window system minimizes and restores a window, so
// recording can pause while the dialog is minimized.
void DialogDebug::hideEvent(QHideEvent* event)
{
    DovidBench().SetEnabled(false);
    DovidBenchMT().SetEnabled(false);
    QDialog::hideEvent(event);
}
