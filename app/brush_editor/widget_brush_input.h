// The response-curve editor under each input-source check box of the brush editor: it edits the curve of
// one source of a brush's input control in place and reports the end of each edit through a callback.
#pragma once

#include <QWidget>

#include "engine/widget/curve_edit.h"
#include "vesk/image/image_view.h"

class QCheckBox;

namespace vesk {
class CBrushInputControl;
class CInputOutputCurve;
} // namespace vesk

class WidgetBrushInput : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushInput(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // With a control and its source on: the curve being edited; otherwise null (the widget is inert).
    vesk::CInputOutputCurve* ActiveCurve() const;

    vesk::CBrushInputControl* bic = nullptr; // not owned
    int source = 0;                          // 0 pressure, 1 speed
    vesk::CCurveEdit edit;
    void (*callback)() = nullptr;
    vesk::CImageView surface;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// An empty square of the curve editor's size.
class WidgetBrushInputView : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushInputView(QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

// A check box and an empty view, owned but placed in no layout.
class WidgetBrushInputData : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushInputData(QWidget* parent = nullptr);
    ~WidgetBrushInputData() override;

    QCheckBox* check = nullptr;
    WidgetBrushInputView* view = nullptr;
};
