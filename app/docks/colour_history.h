// The colour history dock: the colours used last, newest first, as a grid of cells with a tool bar that
// deletes the chosen entry or clears the list. Picking a cell makes it the foreground colour. The main
// window loads the entries at start-up and saves them with the other settings.
//
// Threads: the UI thread.
#pragma once

#include <QWidget>

#include <vector>

#include "app/panels/palette_panel.h"
#include "app/widgets/dock_panel_state.h"
#include "engine/widget/palette_view.h"

class QAction;
class QScrollBar;
class QToolBar;

class WidgetColorHistoryList : public QWidget
{
    Q_OBJECT
public:
    // Adding a colour that is not in the list keeps at most this many entries.
    static constexpr int kMaxEntries = 256;

    explicit WidgetColorHistoryList(QWidget* parent = nullptr);

    void OnResize();
    // Makes entry i the foreground colour; an index outside the list is ignored.
    void setActiveIndex(int i);
    bool mouseInside() const { return m_mouseInside; }
    int pressButton() const { return m_button; }

    std::vector<vesk::CDovidPalette> entries;
    vesk::CDovidPaletteView model;
    QScrollBar* bar = nullptr;

public Q_SLOTS:
    void onScroll(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void handle(const vesk::TPaletteResult& result);

    bool m_mouseInside = false;
    int m_button = 1;
};

class WidgetColorHistory : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetColorHistory(QWidget* parent = nullptr);

    // The foreground colour to the front of the history.
    void onAdd();
    void updateControl();
    bool canClearPalette() const { return !list->entries.empty(); }
    void clearPalette() {}
    static QString Str(int id);
    QSize sizeHint() const override;

    CDockPanelState& state() { return m_state; }

    WidgetColorHistoryList* list = nullptr;
    QToolBar* toolBar = nullptr;
    QAction* deleteAction = nullptr;
    QAction* clearAction = nullptr;

public Q_SLOTS:
    void onDelete();
    void onClear();

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CDockPanelState m_state;
};
