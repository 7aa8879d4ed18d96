// The reference window that the main window puts into its "Reference" dock: an icon tool bar over the
// viewing area. Every button forwards to the viewer and then re-reads which buttons may be used. The
// window keeps the dock flags with which the main window remembers whether the user closed it.
//
// Threads: the UI thread.
#pragma once

#include <QWidget>

#include "app/widgets/dock_panel_state.h"

class QAction;
class QMenu;
class QToolBar;
class WidgetReferenceMain;

class WidgetReferencePanel : public QWidget
{
    Q_OBJECT
public:
    // The buttons in tool-bar order; each one's kind for the viewer's buttonEnabled, -1 for none.
    enum TButton {
        Add,
        AddRandom,
        Remove,
        ZoomIn,
        ZoomOut,
        ZoomFit,
        Spoit,
        Left,
        Norot,
        Right,
        Flip,
        kButtons
    };

    explicit WidgetReferencePanel(QWidget* parent = nullptr);
    // The viewer the buttons act on; not owned.
    void setViewer(WidgetReferenceMain* viewer) { m_viewer = viewer; }

    bool isSpoitMode() const;
    bool isFlipMode() const;
    void updatePanel();
    // General string table id 2400 + n.
    static QString Str(int n);

    QAction* button(TButton b) const { return m_buttons[b]; }
    QAction* popFileAction() const { return m_popFile; }
    QAction* popClipboardAction() const { return m_popClipboard; }
    QToolBar* toolBar() const { return m_bar; }
    // The add menu while it is open (null otherwise).
    QMenu* addMenu() const { return m_menu; }

public Q_SLOTS:
    void onAdd();
    void onAddRandom();
    void onRemove();
    void onZoomIn();
    void onZoomOut();
    void onZoomInit();
    void onLeft();
    void onNorot();
    void onRight();
    void onFlip();
    void onPopFile();
    void onPopClipboard();

private:
    WidgetReferenceMain* m_viewer = nullptr; // not owned
    QToolBar* m_bar = nullptr;
    QAction* m_buttons[kButtons] = {};
    QAction* m_popFile = nullptr;
    QAction* m_popClipboard = nullptr;
    QMenu* m_menu = nullptr;
};

class WidgetReference : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetReference(QWidget* parent = nullptr);

    WidgetReferencePanel* referencePanel = nullptr;
    WidgetReferenceMain* referenceMain = nullptr;

    // Hidden is the window's closed-by-the-user flag; frozen stands for the times (start-up, the Tab key's
    // hiding of all panels) when showing and hiding are not the user's choice.
    CDockPanelState& state() { return m_state; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CDockPanelState m_state;
};
