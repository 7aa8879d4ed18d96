// The main window's central widget: the tabbed document area in which every open canvas is one
// sub-window, and below it the panels that appear only while an operation runs (the progress bar first).
// Files dropped onto it are handed on, one by one, to be opened as documents; a double click into an empty
// document area asks for the open-file command.
//
// Threads: the UI thread.
#pragma once

#include <QString>
#include <QWidget>

class QMdiArea;
class QMdiSubWindow;
class QMimeData;
class WidgetProcessing;
class WidgetTransform;
class WidgetTransformMesh;
class WidgetStrokeDebug;
class WidgetTimeline;
class WidgetPattern;

class WidgetCentral : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetCentral(QWidget* parent = nullptr);
    ~WidgetCentral() override;

    QMdiArea* mdiArea = nullptr;
    WidgetProcessing* progress = nullptr;
    // The strips of a running transform, shown by the transform commands.
    WidgetTransform* transform = nullptr;
    WidgetTransformMesh* transformMesh = nullptr;
    // The animation's timeline strip, hidden until Animation > Timeline shows it.
    WidgetTimeline* timeline = nullptr;
    // The developer's stroke log, hidden until Help > Stroke Debug Log shows it; the canvases write to it.
    WidgetStrokeDebug* strokeDebug = nullptr;
    // The pattern placement bar, serving whichever canvas is active.
    WidgetPattern* pattern = nullptr;

    // A progress span is open: canvas resizing and the onion-skin frame panel skip their work meanwhile.
    bool Processing() const;
    // The sub-window of the active canvas, or null.
    QMdiSubWindow* ActiveSubWindow() const;

    // The drop's local files, in order, each handed to fileDropped; stops as soon as no further document
    // can be created. A URL without a local file is skipped, never fetched.
    void OpenDropped(const QMimeData* data);

Q_SIGNALS:
    // A dropped file to open as a document; the open command is connected directly, so the next file is
    // looked at only after this one has been opened.
    void fileDropped(const QString& path);
    // A double click into the empty document area.
    void fileOpenRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
