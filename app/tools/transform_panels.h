// The strips under the document area while the active canvas transforms its layer or selection: one for
// the rotate-zoom and free transforms, one for the mesh transform. They hold no transform state: every
// control acts on the active canvas's floating transform and then lays the canvas out again; without an
// active canvas a control does nothing. The glue prepares and shows them when a transform begins.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace vesk {
struct TTransformPanelSetup;
struct TMeshPanelSetup;
} // namespace vesk

class WidgetTransform : public QWidget
{
public:
    explicit WidgetTransform(QWidget* parent);
    static QString Str(int id);

    // The angle of a rotate-zoom transform, "-90 Degree" for 270 degrees; empty for the other kinds.
    void updateCaption();
    // The move buttons and "10 px" work on rotate-zoom transforms only.
    void updateControl();
    // Moves by whole steps of 1 pixel, or 10 with "10 px" checked, as one transform undo step.
    void onMove(int dx, int dy);

    // The glue's side: set up from a beginning transform, shown, captions and controls refreshed; the
    // interpolation list's current index.
    int Show(const vesk::TTransformPanelSetup& setup);

    void onLeft() { onMove(-1, 0); }
    void onUp() { onMove(0, -1); }
    void onDown() { onMove(0, 1); }
    void onRight() { onMove(1, 0); }
    void on10px() {}
    void onFlipX();
    void onFlipY();
    void onAnchorSelect(int index);
    void onPersp();
    void onFilterSelect(int index);
    void onButtonOk();
    void onButtonCancel();

    QToolButton* moveLeftButton;
    QToolButton* moveUpButton;
    QToolButton* moveDownButton;
    QToolButton* moveRightButton;
    QCheckBox* move10pxCheck;
    QLabel* angleLabel;
    QPushButton* flipXButton;
    QPushButton* flipYButton;
    QComboBox* anchorCombo;
    QCheckBox* perspectiveCheck;
    QComboBox* filterCombo;
    QPushButton* cancelButton;
    QPushButton* okButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class WidgetTransformMesh : public QWidget
{
public:
    explicit WidgetTransformMesh(QWidget* parent);
    static QString Str(int id);

    // (column index + 2) by (row index + 2) points.
    void resizeMesh();
    void applySymm();

    // The glue's side: set up from a beginning mesh transform, shown, symmetry applied; the interpolation
    // list's current index.
    int Show(const vesk::TMeshPanelSetup& setup);
    // Enables both division lists and gives their current indices.
    void Divisions(int& columns, int& rows);

    // A 1 by 1 division is never used: choosing "1" for one axis while the other is "1" makes it "2".
    void onDivX(int index);
    void onDivY(int index);
    void onFilterSelect(int index);
    void onCheckSymm(bool checked);
    void onCheckLock(bool checked);
    void onButtonOk();
    void onButtonCancel();

    QLabel* divXLabel;
    QComboBox* divXCombo;
    QLabel* divYLabel;
    QComboBox* divYCombo;
    QComboBox* filterCombo;
    QCheckBox* symmXCheck;
    QCheckBox* symmYCheck;
    QCheckBox* lockCheck;
    QPushButton* cancelButton;
    QPushButton* okButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The caption's angle: degrees above 180 taken below zero, truncated to tenths; never "-0".
QString NTransformAngleText(double degrees);
