// The comic project dock: the pages of a multi-page project as thumbnails (drawn by the project page model),
// making and opening the page documents, clearing pages and stamping each open page's number ("nombre")
// onto its document as an overlay image. WidgetProject is the dock content with its tool bar;
// WidgetProjectView is the scrolling page view inside it. The main window does not create the dock: it is
// a component of its own.
//
// Page files come from the project file, so a page's name is used only when it names a file directly in
// the project folder; any other name opens nothing.
//
// Threads: the UI thread.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

#include "app/panels/project_view.h"
#include "app/widgets/dock_panel_state.h"

class QAction;
class QScrollBar;
class QToolBar;
class WidgetCanvas;
namespace vesk {
class CDovidEngine;
class CImage32;
class VormelCanvas;
} // namespace vesk

// Where a page number goes, relative to the page centre (pixels; positive y downwards).
struct TNombrePlacement
{
    int position = 0; // 0 centre, 1 outside, 2 inside, 3 hidden; any other value: the adjustments alone
    int side = 0;     // 1 left-hand page, 0 right-hand page
    int imageWidth = 0;
    int imageHeight = 0;
    double outerWidth = 0; // the trim frame
    double outerHeight = 0;
    double dx = 0; // the adjustments, already in pixels and signed for the side
    double dy = 0;
};
// The top-left corner of the number image, truncated.
void NNombreOffset(const TNombrePlacement& placement, int* x, int* y);

class WidgetProjectView : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetProjectView(QWidget* parent);

    vesk::CDovidProjectView& Model() { return m_model; }
    QScrollBar* ScrollBar() const { return m_bar; }

    // Asks how to fill an empty page (from the comic guide, a new canvas or a page file of the project
    // folder) and fills it; Cancel leaves the page empty.
    void NewPage(vesk::CDovidPage* page, int index);
    // A new document from the project's comic guide, saved as the page; null when none was made.
    WidgetCanvas* NewPageProject(vesk::CDovidPage* page, int index);
    // A new document from the new-canvas dialog, saved as the page; null when the dialog was cancelled.
    WidgetCanvas* NewPageDialog(vesk::CDovidPage* page, int index);
    // Names the document after the page number, saves it into the project folder and records its name.
    bool SaveNewPage(WidgetCanvas* canvas, vesk::CDovidPage* page, int index);
    // Opens the page's document, or activates its window when it is open (null then); a page name that
    // does not stay inside the project folder opens nothing and says so.
    WidgetCanvas* OpenPage(vesk::CDovidPage* page);
    // Whether path (any separators) is one of the open project's pages; index -1 when it is not.
    bool Included(const QString& path, int* index) const;

    // Page-number overlays of a document: rebuilt from scratch, or removed.
    void SetNombre(vesk::CDovidPage* page, vesk::CDovidEngine* engine, int index);
    bool GetNombreImage(vesk::CDovidPage* page, vesk::CDovidEngine* engine, vesk::CImage32* image, int* x,
                        int* y, int index);
    void ClearNombre(vesk::CDovidEngine* engine);
    void UpdateNombre(WidgetCanvas* canvas);
    void UpdateNombre(vesk::CDovidPage* page, WidgetCanvas* canvas, int index);
    void UpdateNombre(vesk::CDovidPage* page, vesk::VormelCanvas* canvas, int index);
    void UpdateNombre(vesk::VormelCanvas* canvas, const QString& path);

    // "0007", "0042", "1234"; a negative number gets three zeros before its sign ("000-5").
    static QString PageStr(int n);
    // ".qvp" for the project format "qvp" exactly, else ".qvz".
    static QString PageExt(const std::string& ext);
    static QString Str(int n);
    // The folder of the project file, with "/" separators and no trailing one.
    QString ProjectFolder() const;
    // The page document's path when the page's name is a plain page file name directly in the project
    // folder; empty otherwise.
    QString PagePath(const vesk::CDovidPage& page) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateCursor();
    void scrollBy(int pixels);
    void repaintCanvas(WidgetCanvas* canvas);

    QScrollBar* m_bar;
    vesk::CDovidProjectView m_model;
    bool m_spaceDown = false;
};

class WidgetProject : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetProject(QWidget* parent = nullptr);
    ~WidgetProject() override;

    WidgetProjectView* View() const { return m_view; }
    CDockPanelState& State() { return m_state; }
    QAction* ZoomInAction() const { return m_zoomIn; }
    QAction* ZoomOutAction() const { return m_zoomOut; }
    QAction* RemoveAction() const { return m_remove; }
    bool MouseInside() const { return m_mouseInside; }

    QSize sizeHint() const override;
    void UpdateControl();
    // A page document was saved: its thumbnail is read again.
    void OnCanvasSaved(const QString& path);
    void Open(const QString&) {}
    void SetThumbSize(int) {}
    void UpdateTitleText() {}
    static QString Str(int n);
    // The row height after one zoom step in or out, kept within 70 ... 256 magnified pixels.
    static int ZoomedH(int h, bool in);

public Q_SLOTS:
    void onRemove();
    void onZoomIn();
    void onZoomOut();

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void zoom(bool in);

    WidgetProjectView* m_view;
    QToolBar* m_bar;
    QAction* m_zoomIn;
    QAction* m_zoomOut;
    QAction* m_remove;
    CDockPanelState m_state;
    bool m_mouseInside = false;
};

// The project dock, set by its constructor; the view reaches the dock's controls through it.
extern WidgetProject* gWidgetProject;
