// The right-hand column of the gradient editor: the fields of the current gradient, its bar, the anchor
// buttons, the settings of the active anchor, the default buttons and the OK/Cancel box of the modal uses.
// The panel keeps no copy of the gradient: every handler edits the list entry in place and the controls
// are reloaded from it. The combos react only to activated and the sliders only to the user's actions on
// them and their releases, so reloading the controls never writes back. UI thread only.
#pragma once

#include <QWidget>

#include "vesk/draw/gradient.h"

class DialogGradEdit;
class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class WidgetGradColor;
class WidgetGradEdit;

class WidgetGradProp : public QWidget
{
    Q_OBJECT
public:
    WidgetGradProp(QWidget* parent, DialogGradEdit* owner);

    QSize sizeHint() const override;
    static QString Str(int n);
    static vesk::CGradMapMaker::Interp IndexToInterp(int index);
    static int InterpToIndex(int interp);

    void updateControl();
    void updatePosCaption();
    // Reload, then the editor's repaint and live preview.
    void afterEdit();
    // The active anchor of the current gradient, or null.
    vesk::CGradMapMaker::Anchor* ActiveAnchor();
    // The shape and spread combos enabled (editing) or disabled (gradient map).
    void InitEdit();
    void InitGradmap();

    WidgetGradEdit* Bar() const { return bar; }
    WidgetGradColor* Swatch() const { return swatch; }
    QDialogButtonBox* ButtonBox() const { return buttons; }

    QLineEdit* nameEdit = nullptr;
    QComboBox* typeCombo = nullptr;
    QComboBox* spreadCombo = nullptr;
    QSlider* hueSlider = nullptr;
    QLabel* hueLabel = nullptr;
    QComboBox* repeatCombo = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* invertButton = nullptr;
    QLabel* posLabel = nullptr;
    QGroupBox* anchorGroup = nullptr;
    QRadioButton* foreRadio = nullptr;
    QRadioButton* bgRadio = nullptr;
    QRadioButton* colorRadio = nullptr;
    QPushButton* applyForeButton = nullptr;
    QSlider* opacitySlider = nullptr;
    QLabel* opacityLabel = nullptr;
    QComboBox* interpCombo = nullptr;
    QPushButton* interpAllButton = nullptr;
    QPushButton* revertButton = nullptr;
    QPushButton* defaultButton = nullptr;

public Q_SLOTS:
    void onEditName(const QString& text);
    void onComboType(int index);
    void onComboSpread(int index);
    void onSliderHue(int value);
    void onSliderHueRelase();
    void onComboRepeat(int index);
    void onAnchorAdd(bool);
    void onAnchorRemove(bool);
    void onAnchorInvert(bool);
    void onRadioFore(bool);
    void onRadioBG(bool);
    void onRadioColor(bool);
    void onApplyFore(bool);
    void onSliderOpacity(int value);
    void onSliderOpacityRelase();
    void onComboInterpolate(int index);
    void onButtonInterpAll(bool);
    void onButtonRevert(bool);
    void onButtonDefault(bool);
    void onOk();
    void onCancel();

private:
    void onRadio(vesk::CGradMapMaker::ColorType type);
    int ActiveIndex() const;

    DialogGradEdit* owner;
    WidgetGradEdit* bar = nullptr;
    WidgetGradColor* swatch = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
