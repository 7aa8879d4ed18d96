// Icons of tool-bar and panel actions from the resources, with the double-resolution variant ("_x2") on
// high-density screens, and a few one-line helpers that dialogs and buttons share.
//
// Threads: the UI thread.
#pragma once

#include <QFileSelector>
#include <QIcon>
#include <QObject>
#include <QString>

class QAction;
class QDialog;
class QPushButton;

class UIIconManager : public QObject
{
    Q_OBJECT

public:
    UIIconManager();

    // The action's icon becomes the file that the selector picks for name + ".png".
    void setIcon(QAction* action, const QString& name);
    QString iconFile(const QString& name);

private:
    QFileSelector selector;
};

// The process's icon manager.
UIIconManager* NIconManager();

// Whether the double-resolution icons are wanted: the UI magnification times the application's device
// pixel ratio is at least 2.
bool NUseHighDensityIcons();

// The icon of name + "_x2.png" when high-density icons are wanted, else of name + ".png".
QIcon UIIcon(const QString& name);

// A new action with the text and parent. Its icon is icon + ".png", or icon + "_x2.png" when highDensity is
// asked for and the screen wants it; the choice is fixed now, a later change of the display scale keeps it.
QAction* CreateAction(const QString& icon, const QString& text, QObject* parent, bool highDensity);

// Adds the stay-on-top flag to the dialog's current window flags.
void SetModelessDialogStayOnTop(QDialog* dialog);
// The padding of the shell's text buttons.
void SetButtonMargin(QPushButton* button);
