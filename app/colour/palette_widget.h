// The palette panel: sixteen groups of named colours, one shown at a time as a grid of cells over the
// engine-drawn cell model. A click makes a cell's colour the drawing colour, a drag moves a cell (not while
// locked), a double click edits it; the tool bar switches the group and adds or deletes cells. Adding and
// deleting write the sixteen palette files through the main window. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <vector>

#include "app/panels/palette_panel.h"
#include "app/widgets/dock_panel_state.h"
#include "engine/widget/palette_view.h"

class QAction;
class QComboBox;
class QLabel;
class QScrollBar;
class QToolBar;
class WidgetPalette;

class WidgetPaletteList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGroups = 16;

    WidgetPaletteList(QWidget* parent, WidgetPalette* owner);

    void OnResize();
    int GroupIndex() const { return activeGroup; }
    // "#" and the active group's number counted from 1.
    QString GroupName() const;
    // Entry i of the active group becomes the drawing colour and the selected cell.
    void setActiveIndex(int i);
    std::vector<vesk::CDovidPalette>& Group() { return palettes[size_t(activeGroup)]; }
    // Binds the model to group i with no hovered or selected cell.
    void BindGroup(int i);

    std::array<std::vector<vesk::CDovidPalette>, kGroups> palettes;
    vesk::CDovidPaletteView model;
    QScrollBar* bar = nullptr;
    bool hover = false;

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
    bool ValidIndex(int i) { return i >= 0 && i < int(Group().size()); }

    WidgetPalette* owner;
    int activeGroup = 0;
    int pressButton = 0;
};

class WidgetPalette : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetPalette(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    bool canClearPalette() { return !list->Group().empty(); }
    void clearPalette();
    void updateGroupName();
    void afterSelectCombo(int index);

    WidgetPaletteList* list = nullptr;
    QToolBar* toolBar = nullptr;
    QComboBox* combo = nullptr;
    QAction* actAdd = nullptr;
    QAction* actDelete = nullptr;
    QLabel* labelName = nullptr;
    std::array<QString, WidgetPaletteList::kGroups> groupNames;
    // Whether the user closed the palette dock; it follows show and hide only once the main window has
    // restored the layout and cleared the freeze flag.
    CDockPanelState& state() { return m_state; }

public Q_SLOTS:
    // Selects the first cell of the drawing colour's red, green and blue, or none.
    void syncPalette();
    void updateControl();
    void onComboSelect(int index);
    void onAdd();
    void onDelete();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CDockPanelState m_state;
};
