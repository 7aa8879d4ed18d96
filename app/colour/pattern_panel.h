// The pattern placement bar under the document area: a picture tiled over the active canvas, scaled,
// turned and hue-shifted, dragged into place on the canvas with a live preview, and pasted into the active
// layer (or a new one) as one undo step. The settings live in the pattern record of the canvas's view,
// which the canvas input thread also writes while the pattern is dragged: every access here holds the
// document's drawing lock.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include "vesk/geometry/curve.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QSliderHD;
class WidgetCanvas;

class WidgetPattern : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetPattern(QWidget* parent);
    ~WidgetPattern() override;
    static QString Str(int n);

    // The one panel of the document area (null before the main window made it).
    static WidgetPattern* Instance();

    // A placement of the picture in the file; a warning and no placement when it cannot be read.
    void Begin(const QString& path);
    // A placement of the built-in sample picture.
    void Begin();
    void BeginInit();
    void Apply();
    void Cancel();
    void UpdateControl();
    void UpdateChild(bool full);
    void UpdateChild() { UpdateChild(true); }
    void UpdateChildDraft() { UpdateChild(false); }
    void UpdateControlInitButton(int percent);
    void SetSliderMul(int percent);
    bool Previewing() const { return isVisible(); }

    // The magnification in percent at a slider position, and the position of a percentage.
    double MulValue(int position) const;
    int MulPos(double percent) const;

    QSize sizeHint() const override;

    // "Add a Layer and Paste" at the last apply; kept in "pattern/newLayer", written at every apply and
    // read when the main window opens its settings.
    static bool gNewLayer;
    static void OpenSettings(QSettings* settings);

    QSliderHD* sliderMul = nullptr;
    QComboBox* comboMul = nullptr;
    QPushButton* buttonMul = nullptr;
    QSliderHD* sliderRot = nullptr;
    QComboBox* comboRot = nullptr;
    QPushButton* buttonRot = nullptr;
    QSliderHD* sliderHue = nullptr;
    QLabel* labelHue = nullptr;
    QPushButton* buttonHue = nullptr;
    QCheckBox* checkCenter = nullptr;
    QPushButton* buttonInitPos = nullptr;
    QCheckBox* checkAA = nullptr;
    QCheckBox* checkTone = nullptr;
    QCheckBox* checkNewLayer = nullptr;
    QPushButton* buttonCancel = nullptr;
    QPushButton* buttonOk = nullptr;

public Q_SLOTS:
    void onSliderMulMoved(int);
    void onSliderMulReleased();
    void onComboMul(const QString& text);
    void onSliderMoved(int);
    void onSliderReleased();
    void onComboRot(const QString& text);
    void onButtonRot(bool);
    void onButtonMul(bool);
    void onButtonHue(bool);
    void onCheckTone(bool);
    void onButtonInitPos(bool);
    void onCheckCenter(bool);
    void onCheckAA(bool);
    void onButtonOk();
    void onButtonCancel();

private:
    // The picture of the placement is in the record: its levels, the panel and the canvas's view mode.
    void Started(WidgetCanvas* canvas);
    vesk::CLinearMapper mMapper;
};

// A plain dialog shell with a remembered place.
class DialogPattern : public QDialog
{
    Q_OBJECT
public:
    explicit DialogPattern(QWidget* parent);
    static QString Str(int) { return QString(); }
    QSize sizeHint() const override { return QSize(450, 1); }

    static int gPosX, gPosY, gPosWidth, gPosHeight;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
