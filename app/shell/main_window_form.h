// The main window's form: every action and menu of the application, the menu bar, the status bar and a
// placeholder central widget, built from the table of main_window_form_table.h. The form only creates and
// arranges; wiring, menu states, icons, key sequences and other languages' texts belong to the main window.
#pragma once

#include <span>

#include "app/shell/main_window_form_table.h"

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QStatusBar;
class QWidget;

enum class TFormAction : int {
#define KV_FORM_X(name, text, flags) name,
    KV_FORM_ACTIONS(KV_FORM_X)
#undef KV_FORM_X
        Count
};

enum class TFormMenu : int {
#define KV_FORM_X(name, title, flags) name,
    KV_FORM_MENUS(KV_FORM_X)
#undef KV_FORM_X
        Count
};

constexpr int kFormActionCount = int(TFormAction::Count);
constexpr int kFormMenuCount = int(TFormMenu::Count);
constexpr int kFormTopMenuCount = 14;

struct TFormEntry
{
    const char* name; // object name
    const char* text; // English text or title, "&" marking the access key
    unsigned flags;   // TFormFlag bits
};

enum class TFormItemKind : unsigned char { Action, Separator, SubMenu };

// One row of a menu's layout: an action, a separator or a sub-menu (index into actions or menus).
struct TFormRow
{
    TFormMenu menu;
    TFormItemKind kind;
    int index;
};

class MainWindowForm
{
public:
#define KV_FORM_X(name, text, flags) QAction* name = nullptr;
    KV_FORM_ACTIONS(KV_FORM_X)
#undef KV_FORM_X
    QWidget* centralWidget = nullptr;
    QMenuBar* menuBar = nullptr;
#define KV_FORM_X(name, title, flags) QMenu* name = nullptr;
    KV_FORM_MENUS(KV_FORM_X)
#undef KV_FORM_X
    QStatusBar* statusBar = nullptr;

    // Builds every object on the window and ends with retranslateUi.
    void setupUi(QMainWindow* window);
    // The window title, every text and title and the two tool tips, through translation in the context
    // "MainWindow".
    void retranslateUi(QMainWindow* window);

    QAction* action(TFormAction a) const;
    QMenu* menu(TFormMenu m) const;

    static std::span<const TFormEntry> actionTable();
    static std::span<const TFormEntry> menuTable();
    static std::span<const TFormRow> layoutTable();
    // The top-level menu that a menu is, or stands in (itself for a top-level menu).
    static TFormMenu topMenuOf(TFormMenu m);
};
