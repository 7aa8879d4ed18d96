// Icons of tool-bar and panel actions from the resources, and a few one-line helpers that dialogs and buttons
// share. An icon is named as its bitmap was (":/images/tool_brush", with "_x2" for the double-resolution
// one); where an SVG drawing of that name exists (":/icons/tool_brush.svg", "_dark.svg" for a dark
// interface) it is used at every size and density, else the bitmap.
//
// Threads: the UI thread.
#pragma once

#include <QFileSelector>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

#include <set>

class QAction;
class QDialog;
class QPushButton;
namespace vesk {
class CImage32;
}

class UIIconManager : public QObject
{
    Q_OBJECT

public:
    UIIconManager();

    // The action's icon becomes the icon file of the name.
    void setIcon(QAction* action, const QString& name);
    // The SVG drawing of the name for the current light or dark interface when there is one, else the file
    // that the selector picks for name + ".png". Every name asked for is remembered.
    QString iconFile(const QString& name);
    // The drawing's base name of an icon name (":/images/tool_brush_x2" and "tool_brush.png" give
    // "tool_brush").
    static QString baseName(const QString& name);
    // The base names asked for so far, in order, each once.
    QStringList requested() const { return askedOrder; }

private:
    QFileSelector selector;
    std::set<QString> asked;
    QStringList askedOrder;
};

// The process's icon manager.
UIIconManager* NIconManager();

// Whether the double-resolution icons are wanted: the UI magnification times the application's device
// pixel ratio is at least 2.
bool NUseHighDensityIcons();

// The icon of the name: its drawing, or the bitmap name + "_x2.png" when high-density icons are wanted, else
// name + ".png".
QIcon UIIcon(const QString& name);

// The small gear that list rows and gradient swatches draw themselves, rendered from its drawing at
// 12 pixels times scale. False when the drawing cannot be rendered.
bool NGearImage(vesk::CImage32& out, double scale);

// A new action with the text and parent. Its icon is icon + ".png", or icon + "_x2.png" when highDensity is
// asked for and the screen wants it; the choice is fixed now, a later change of the display scale keeps it.
QAction* CreateAction(const QString& icon, const QString& text, QObject* parent, bool highDensity);

// Adds the stay-on-top flag to the dialog's current window flags.
void SetModelessDialogStayOnTop(QDialog* dialog);
// The padding of the shell's text buttons.
void SetButtonMargin(QPushButton* button);
