// The small modal questions of the selection commands (border band, expand or contract, edge blur) and of
// pasting when both clipboards hold an image. Each remembers its answer for the rest of the run.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;
class WidgetCanvas;

// Border kind 0 inside, 1 outside, 2 on the boundary; width in pixels; round corners (as 0 or 1).
extern int gDialogBorderType;
extern int gDialogBorderPixel;
extern int gDialogBorderRound;
void SetDialogBorderDefault(int type, int pixel, int round);

class DialogBorder : public QDialog
{
public:
    explicit DialogBorder(QWidget* parent);
    static QString Str(int id);

    // Runs the dialog and, on OK, paints the band on the canvas's active layer in the foreground colour.
    static void Execute(WidgetCanvas* canvas);

    QComboBox* comboType;
    QSpinBox* spinPixel; // 1 to 128
    QCheckBox* checkRound;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class DialogSelectExpand : public QDialog
{
public:
    explicit DialogSelectExpand(QWidget* parent);
    // Mode 0 grows the active canvas's selection, 1 shrinks it; another mode only asks.
    static void Execute(int mode);

    QSpinBox* spin; // 1 to 100
    QCheckBox* checkRound;

    static int gValue;
    static bool gRound;
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class DialogSelectGauss : public QDialog
{
public:
    explicit DialogSelectGauss(QWidget* parent);
    // Blurs the edge of the active canvas's selection.
    static void Execute();

    QSpinBox* spin; // 1 to 100

    static int gValue;
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class DialogClipSelect : public QDialog
{
public:
    explicit DialogClipSelect(QWidget* parent);
    static QString Str(int id);

    // 0 the own clipboard, 1 the system one.
    int Type() const;
    QSize sizeHint() const override;

    QRadioButton* radioOwn;
    QRadioButton* radioSystem;

    static int gDefault;
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// Which clipboard a paste takes: 0 the own one, 1 the system one, -1 none (both empty, or the question
// was cancelled). Asks with DialogClipSelect over parent only when both hold an image and the system
// image may lose something of the own copy.
int NChooseClipboard(QWidget* parent);

// Of the same family, with nothing to ask yet.
class DialogSelectColor : public QDialog
{
public:
    explicit DialogSelectColor(QWidget* parent);

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
