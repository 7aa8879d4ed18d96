// The colour dock's content: the colour information panel beside the colour picker, both over the shared
// foreground colour of the tool state. The information panel's requests land in the slots below, which
// work on the shared colour.
//
// Threads: the UI thread.
#pragma once

#include <QWidget>

#include "app/widgets/dock_panel_state.h"
#include "vesk/core/pixel.h"

class QHBoxLayout;
class WidgetColorInfo;
class WidgetColorPicker;

namespace vesk {
class CImageView;
}

class WidgetColor : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetColor(QWidget* parent = nullptr);

    // Repaints both parts from the shared colour.
    void UpdateView();
    // The colour was changed elsewhere: the picker takes it over and the information panel shows it.
    void OnSpoit();
    QSize sizeHint() const override;

    CDockPanelState& state() { return m_state; }
    // The row that holds the information panel (stretch 1) and the picker (stretch 100).
    QHBoxLayout* row() const { return m_row; }

    WidgetColorInfo* info = nullptr;
    WidgetColorPicker* picker = nullptr;

public Q_SLOTS:
    // The requests of the information panel.
    void onApplyCMS(vesk::CImageView* image);
    void onSwapColor();
    void onPeekToumeiState(bool& transparent);
    void onToumeiSelected();
    void onRGBEdited(vesk::TBpp32 colour);
    void onHandlePaste(vesk::TBpp32 colour);
    void onPeekCurrentColor(vesk::TBpp32& colour);

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CDockPanelState m_state;
    QHBoxLayout* m_row = nullptr;
};
