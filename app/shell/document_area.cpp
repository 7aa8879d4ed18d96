/*
 * Stacks the tabbed document area over six strips that start hidden, and turns double clicks and
 * drops into signals. The constructor registers the progress strip and the stroke log through
 * global setters, and the destructor withdraws them, so that no pointer to a dead strip stays
 * behind. A drop passes from dropEvent to OpenDropped, which emits one signal per local file and
 * then has the active canvas's view resized.
 */
#include "app/shell/document_area.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "app/colour/pattern_panel.h"
#include "app/dialogs/developer/widget_stroke_debug.h"
#include "app/glue/vormel_host.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/tools/transform_panels.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/platform_workarounds.h"
#include "app/widgets/progress.h"
#include "app/widgets/widget_timeline.h"

namespace {

// Hidden strips take no room. Of 1010 pixels a single visible strip's share is 10, so in practice
// its own minimum height decides.
constexpr int kAreaStretch = 100;
constexpr int kPanelStretch = 1;

} // namespace

WidgetCentral::WidgetCentral(QWidget* parent) : QWidget(parent)
{
    mdiArea = new QMdiArea;
    mdiArea->setViewMode(QMdiArea::TabbedView);
    progress = new WidgetProcessing;
    progress->hide();
    transform = new WidgetTransform(this);
    transform->hide();
    transformMesh = new WidgetTransformMesh(this);
    transformMesh->hide();
    timeline = new WidgetTimeline(this);
    timeline->hide();
    strokeDebug = new WidgetStrokeDebug;
    strokeDebug->hide();
    pattern = new WidgetPattern(this);
    pattern->hide();

    // Adding to this layout makes mdiArea, progress and strokeDebug, created without a parent,
    // children of this widget, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mdiArea, kAreaStretch);
    layout->addWidget(transform, kPanelStretch);
    layout->addWidget(transformMesh, kPanelStretch);
    layout->addWidget(progress, kPanelStretch);
    layout->addWidget(timeline, kPanelStretch);
    layout->addWidget(strokeDebug, kPanelStretch);
    layout->addWidget(pattern, kPanelStretch);
    setAcceptDrops(true);
    NSetWidgetProcessing(progress);
    NSetStrokeLogView(strokeDebug);
}

WidgetCentral::~WidgetCentral()
{
    // Another window may have registered its own strip by now, so each pointer is cleared just
    // when it is still this one's.
    if (GetWidgetProcessing() == progress) NSetWidgetProcessing(nullptr);
    if (NStrokeLogView() == strokeDebug) NSetStrokeLogView(nullptr);
}

bool WidgetCentral::Processing() const
{
    return progress->Processing();
}

QMdiSubWindow* WidgetCentral::ActiveSubWindow() const
{
    return mdiArea->currentSubWindow();
}

void WidgetCentral::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!ActiveSubWindow()) Q_EMIT fileOpenRequested();
    event->accept();
}

void WidgetCentral::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void WidgetCentral::dropEvent(QDropEvent* event)
{
    OpenDropped(event->mimeData());
    event->acceptProposedAction();
}

void WidgetCentral::OpenDropped(const QMimeData* data)
{
    if (!data || !data->hasUrls()) return;
    for (const QUrl& url : data->urls()) {
        // Asked again before each file, since the one opened before it may have taken the last
        // place.
        if (!vesk::AM()->CanCreateData()) break;
        const QString local = workaroundMimeDataUrl(url).toLocalFile();
        NAddDebug(url.path(QUrl::FullyDecoded));
        NAddDebug(local);
        // Only files of this machine are opened; anything else is never fetched.
        if (local.isEmpty()) continue;
        Q_EMIT fileDropped(local);
    }
    // Also reached when the loop broke off or skipped every URL.
    vesk::CVormelHost* host = vesk::gVormelQt ? vesk::gVormelQt->Host() : nullptr;
    if (host && host->ActiveCanvas()) host->ResizeCanvasView(host->ActiveCanvas());
}
