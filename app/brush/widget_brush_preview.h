// The stroke preview of the brush dock: the current brush's size as a disc at the size it has on the
// active canvas, and beside it a sample stroke drawn by the brush engine. A click resets the current size
// to the brush's stored size.
#pragma once

#include <QWidget>

#include "app/widgets/dock_panel_state.h"
#include "engine/stroke/brush_preview.h"
#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

class WidgetBrushPreview : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushPreview(QWidget* parent = nullptr);
    ~WidgetBrushPreview() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    CDockPanelState& state() { return m_state; }

    // Rebuilds the sample stroke for the current brush.
    void UpdateBrush();
    // Composes the size part and the stroke already built, and repaints.
    void UpdateView();
    // Both.
    void UpdateAll();

    const vesk::CImageView& Panel() const { return panel; }
    const vesk::CImageView& SizePart() const { return sizePart; }
    const vesk::CImage32& StrokePart() const { return strokePart; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CDockPanelState m_state;
    vesk::CImageView panel;
    vesk::CImageView sizePart;
    vesk::CImage32 strokePart;
    double ratio = 1.0;
    vesk::CBrushPreview renderer{1.0};
};
