// The tone curve: four response curves (master, red, green, blue) bent in a square editor, previewed on
// the canvas and applied through the filter front. The curves start from identity at every opening.
#pragma once

#include <QWidget>

#include <array>
#include <vector>

#include "app/dialogs/dialog_filter_frame.h"
#include "engine/widget/curve_edit.h"
#include "vesk/image/image_view.h"

class QComboBox;
class QPushButton;

class WidgetToneCurve : public QWidget
{
public:
    explicit WidgetToneCurve(QWidget* parent);
    QSize sizeHint() const override;

    vesk::CImageView surface;
    vesk::CToneCurve model;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class DialogFilterToneCurve : public DialogFilterTpl<DialogFilterToneCurve>
{
    Q_OBJECT
public:
    explicit DialogFilterToneCurve(QWidget* parent);
    ~DialogFilterToneCurve() override;
    void Filter() override;

    // The four 65536-entry tables, master, R, G, B; with the RGB channel chosen the master is copied over
    // the colour curves first.
    void BuildTables();
    void onComboSelect(int index);
    void onReset();
    // A pointer move in the editor: under the response view priority the preview follows at once.
    void onCurveMoved(bool changed);

    WidgetToneCurve* curveWidget;
    QComboBox* channelCombo;
    QPushButton* resetButton;
    std::array<std::vector<double>, 4> tables;

    static int gPosX, gPosY;
    static bool gPosInit;
    // The dialog being shown, for the editor's previews; null when none is.
    static DialogFilterToneCurve* gDialogFilterToneCurve;

protected:
    void drawPreview() override;
    void onShown() override;
};
