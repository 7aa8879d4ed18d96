// The grid settings dialog: one tab per grid unit (pixel, centimetre, millimetre, division), each a page of
// plain fields. The View menu's command fills every page from the grid settings, runs the dialog and, on
// OK, keeps the unit of the current tab and reads that page alone; the dialog validates nothing.
#pragma once

#include <QDialog>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QTabWidget;

// Item i of the numeric lists stands for the number i + 1.
class WidgetGridPixel : public QWidget
{
public:
    explicit WidgetGridPixel(QWidget* parent);
    static QString Str(int id);
    QSize sizeHint() const override;

    QLineEdit* widthEdit;
    QLineEdit* heightEdit;
    QComboBox* subdivCombo; // "1" ... "10"

protected:
    void paintEvent(QPaintEvent*) override {}
};

class WidgetGridCm : public QWidget
{
public:
    explicit WidgetGridCm(QWidget* parent);
    static QString Str(int id);
    QSize sizeHint() const override;

    QLineEdit* widthEdit;
    QLineEdit* heightEdit;

protected:
    void paintEvent(QPaintEvent*) override {}
};

class WidgetGridMm : public QWidget
{
public:
    explicit WidgetGridMm(QWidget* parent);
    static QString Str(int id);
    QSize sizeHint() const override;

    QLineEdit* widthEdit;
    QLineEdit* heightEdit;

protected:
    void paintEvent(QPaintEvent*) override {}
};

class WidgetGridDiv : public QWidget
{
public:
    explicit WidgetGridDiv(QWidget* parent);
    static QString Str(int id);
    QSize sizeHint() const override;

    QComboBox* widthCombo;  // "1" ... "40"
    QComboBox* heightCombo; // "1" ... "40"

protected:
    void paintEvent(QPaintEvent*) override {}
};

class DialogGrid : public QDialog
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

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
