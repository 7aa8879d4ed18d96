// The grid settings dialog: one tab per grid unit (pixel, centimetre, millimetre, division), each a page of
// plain fields. The View menu's command fills every page from the grid settings, runs the dialog and, on
// OK, keeps the unit of the current tab and reads that page alone; the dialog validates nothing.
#pragma once

#include <QDialog>
#include <QWidget>

#include "app/dialogs/dialog_support.h"

class QComboBox;
class QLineEdit;
class QTabWidget;
class QVBoxLayout;

// A tab page of the dialog: its rows in a column over a stretch, drawing nothing of its own, with the
// design width of its unit (the layout sets the height).
class WidgetGridPage : public QWidget
{
public:
    static QString Str(int id);
    QSize sizeHint() const override;

protected:
    WidgetGridPage(QWidget* parent, int designWidth);
    void paintEvent(QPaintEvent*) override {}

    QVBoxLayout* box;

private:
    int hintWidth;
};

// A page of a width and a height in one length unit, each "label, edit, unit", the edits holding text.
class WidgetGridLengths : public WidgetGridPage
{
public:
    QLineEdit* widthEdit;
    QLineEdit* heightEdit;

protected:
    WidgetGridLengths(QWidget* parent, int designWidth, const char* text, const char* unit);
};

// Item i of the numeric lists stands for the number i + 1.
class WidgetGridPixel : public WidgetGridLengths
{
public:
    explicit WidgetGridPixel(QWidget* parent);

    QComboBox* subdivCombo; // "1" ... "10"
};

class WidgetGridCm : public WidgetGridLengths
{
public:
    explicit WidgetGridCm(QWidget* parent);
};

class WidgetGridMm : public WidgetGridLengths
{
public:
    explicit WidgetGridMm(QWidget* parent);
};

class WidgetGridDiv : public WidgetGridPage
{
public:
    explicit WidgetGridDiv(QWidget* parent);

    QComboBox* widthCombo;  // "1" ... "40"
    QComboBox* heightCombo; // "1" ... "40"
};

class DialogGrid : public DialogOptionTpl<DialogGrid>
{
public:
    explicit DialogGrid(QWidget* parent);
    static QString Str(int id);

    // The current tab: 0 pixel, 1 centimetre, 2 millimetre, 3 division.
    int Unit() const;
    // Below 0 picks the pixel tab, above 3 the division tab (the inch unit has none).
    void SetUnit(int unit);

    QTabWidget* tabs;
    WidgetGridPixel* pixelPage;
    WidgetGridCm* cmPage;
    WidgetGridMm* mmPage;
    WidgetGridDiv* divPage;

    static int gPosX, gPosY;
    static bool gPosInit;
};
