// The dialogs of a comic project: its settings in three tabs (pages, the project's page guide and the page
// numbers), the choice how an empty page is filled, and the options of writing every page as a flat image.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include "app/dialogs/dialog_support.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class WidgetComicGuide;
class WidgetRasterOption;

namespace vesk {
class CDovidProjectView;
}

// A tab of the project settings: its controls in a column and its texts from the project table; it draws
// nothing of its own and leaves its size to the layout.
class WidgetProjectTab : public QWidget
{
public:
    static QString Str(int n);

protected:
    explicit WidgetProjectTab(QWidget* parent) : QWidget(parent) {}
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent*) override {}
};

class WidgetDialogProjectPage : public WidgetProjectTab
{
    Q_OBJECT
public:
    explicit WidgetDialogProjectPage(QWidget* parent);

    QLineEdit* pageNumEdit = nullptr;
    QLineEdit* pageBeginEdit = nullptr;
    QComboBox* dirCombo = nullptr;
    QComboBox* formatCombo = nullptr;
};

class WidgetDialogProjectComic : public WidgetProjectTab
{
    Q_OBJECT
public:
    explicit WidgetDialogProjectComic(QWidget* parent);

    WidgetComicGuide* guide = nullptr;
};

class WidgetDialogProjectNombre : public WidgetProjectTab
{
    Q_OBJECT
public:
    explicit WidgetDialogProjectNombre(QWidget* parent);

    QComboBox* posCombo = nullptr;
    QLineEdit* adjustXEdit = nullptr;
    QLineEdit* adjustYEdit = nullptr;
    QComboBox* fontCombo = nullptr;
    QComboBox* sizeCombo = nullptr;
};

class DialogProject : public DialogOptionTpl<DialogProject>
{
    Q_OBJECT
public:
    explicit DialogProject(QWidget* parent);
    static QString Str(int n);

    void GetProject(const vesk::CDovidProjectView* project);
    void SetProject(vesk::CDovidProjectView* project) const;
    // The page count and start page fields: 1 to 999, text that is no integer counts as 0.
    int PageNum() const;
    int PageBegin() const;

    QTabWidget* tabs = nullptr;
    WidgetDialogProjectPage* page = nullptr;
    WidgetDialogProjectComic* comic = nullptr;
    WidgetDialogProjectNombre* nombre = nullptr;

    static int gTabIndex;
    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void onTab(int index);
};

class DialogProjectNewPage : public DialogOptionTpl<DialogProjectNewPage>
{
    Q_OBJECT
public:
    explicit DialogProjectNewPage(QWidget* parent);
    static QString Str(int n);

    // 0 from the project's settings, 1 from the new-canvas dialog, 2 an existing file; -1 none checked.
    int RadioIndex() const;

    QRadioButton* radioProject = nullptr;
    QRadioButton* radioNew = nullptr;
    QRadioButton* radioFile = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    QSize sizeHint() const override;
};

class DialogProjectExport : public DialogOptionTpl<DialogProjectExport>
{
    Q_OBJECT
public:
    explicit DialogProjectExport(QWidget* parent);
    static QString Str(int n);

    // The rasterize panel's output box serves the PSD format only.
    void updateControl();

    WidgetRasterOption* raster = nullptr;
    QComboBox* formatCombo = nullptr;
    QCheckBox* checkWhite = nullptr;
    QCheckBox* checkNombre = nullptr;
    QCheckBox* checkAll = nullptr;
    QComboBox* startCombo = nullptr;
    QComboBox* endCombo = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    QSize sizeHint() const override;

public Q_SLOTS:
    void onCheckExportAll(bool checked);
    void onCombo(int index);
};
