// The layer dock: its content widget stacks the property panel, the layer list and the button bar; the
// drop dialog asks what to do with files dropped on the list. The main window makes one WidgetLayer and
// registers it in the window registry, through which the parts reach each other. UI thread only.
#pragma once

#include <QDialog>
#include <QWidget>

#include "app/widgets/dock_panel_state.h"

class QAction;
class QRadioButton;
class QToolBar;
class WidgetLayerList;
class WidgetLayerPanel;

class WidgetLayerBottom : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetLayerBottom(QWidget* parent);

    static QString Str(int n);
    // Enables each button by the active document's test; without a document all are disabled.
    void updatePanel();

    QToolBar* toolBar = nullptr;
    QAction* actAdd = nullptr;
    QAction* actAddLM = nullptr; // made and wired, never placed on the bar: masks come from the Layer menu
    QAction* actAddFolder = nullptr;
    QAction* actDuplicate = nullptr;
    QAction* actMerge = nullptr;
    QAction* actRemove = nullptr;
    QAction* actAdd8 = nullptr;
    QAction* actAdd1 = nullptr;

public Q_SLOTS:
    void onAdd();
    void onAdd8();
    void onAdd1();
    void onAddLM();
    void onAddFolder();
    void onDuplicate();
    void onMerge();
    void onRemove();
};

class WidgetLayer : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetLayer(QWidget* parent);

    // The width the dock asks for, before the UI magnification: the property panel lays its boxes out in it.
    static constexpr int kHintWidth = 260;
    QSize sizeHint() const override;
    void OnResize();

    WidgetLayerPanel* panel = nullptr;
    WidgetLayerList* list = nullptr;
    WidgetLayerBottom* bottom = nullptr;
    CDockPanelState state;
    bool mouseOver = false;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// Asked for every drop of files on the layer list. The last choice and the last place of the dialog stay
// for the rest of the run.
class DialogLayerDrop : public QDialog
{
    Q_OBJECT
public:
    explicit DialogLayerDrop(QWidget* parent);

    static QString Str(int n);
    QSize sizeHint() const override;

    QRadioButton* radioAdd = nullptr;
    QRadioButton* radioPattern = nullptr;

    static inline int gType = 0; // 0 add as layers, 1 paste the first file as a pattern
    static inline int gPosX = 0;
    static inline int gPosY = 0;
    static inline bool gPosInit = false;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// Runs a command slot of the main window by name (the dock sits below the shell), with an optional bool
// argument; false when the window or the slot is not there.
bool NInvokeMainCommand(const char* slot);
bool NInvokeMainCommand(const char* slot, bool argument);
