// The comic panel dialogs: dividing the selected panel into rows and columns, adding a panel at the page
// guide's safe or finish line, and the line width and colour of the selected panel. Each Execute is the
// whole command the Layer menu runs.
#pragma once

#include <QDialog>

#include "vesk/core/pixel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class WidgetColorBG;

class DialogMaterialDivide : public QDialog
{
public:
    explicit DialogMaterialDivide(QWidget* parent);
    QSize sizeHint() const override;

    // Divides the active layer's selected panel; one by one does nothing.
    static void Execute();

    void getParam(int& rows, int& columns) const;

    QSpinBox* rowsSpin;
    QSpinBox* columnsSpin;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class DialogMaterialKoma : public QDialog
{
public:
    explicit DialogMaterialKoma(QWidget* parent);
    QSize sizeHint() const override;

    // Adds a panel to the active layer (two around the spine of a spread) with the line width offered from
    // lineWidth, which takes the width accepted. False when nothing was added.
    static bool Execute(int& lineWidth);

    void initControl(bool guideUsable);
    void setLineWidth(int width);
    int getLineWidth() const;
    bool useFGColor() const;
    void onSpin(int value);
    void updateCaption();

    QComboBox* positionCombo;
    QSpinBox* widthSpin;
    QLabel* caption;
    QComboBox* colourCombo;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class DialogMaterialProp : public QDialog
{
public:
    explicit DialogMaterialProp(QWidget* parent);
    QSize sizeHint() const override;

    // The line width and colour of the active layer's selected frame, as one undo step; nothing without
    // a selected frame.
    static void Execute();

    void SetMatProp(int width, bool antialias);
    void SetColor(vesk::TBpp32 colour) { shownColour = colour; }
    int GetWidth() const;
    bool GetAA() const;
    vesk::TBpp32 GetColor() const;
    void onSpin(int value);
    void updateCaption();

    QSpinBox* widthSpin;
    QLabel* caption;
    QCheckBox* aaCheck;
    WidgetColorBG* colourWidget;
    vesk::TBpp32 shownColour{0, 0, 0, 255};

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// The caption of a line width in pixels at the active document's resolution: millimetres with at most two
// decimals; the label keeps its text without an active canvas.
void NUpdateWidthCaption(QLabel* caption, int pixels);
