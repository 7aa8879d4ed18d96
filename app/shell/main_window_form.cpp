/*
 * Builds the main window's menus from compile-time tables that are expanded from the KV_FORM
 * macros. Entry tables, enums and member-pointer arrays all come from the same lists, so one index
 * leads to an action's name, text, flags and pointer. The layout table is read twice: at compile
 * time to find each menu's parent, and in setupUi to fill the menus. setupUi makes all objects
 * before it arranges them and sets their texts last, through retranslateUi. That method can run
 * again later, because it starts from the English table texts each time.
 */
#include "app/shell/main_window_form.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <array>

namespace {

// #name makes the object name from the identifier itself, so the two cannot drift apart. The
// position of a row equals its TFormAction value.
constexpr TFormEntry kActions[] = {
#define KV_FORM_X(name, text, flags) {#name, text, flags},
    KV_FORM_ACTIONS(KV_FORM_X)
#undef KV_FORM_X
};

constexpr TFormEntry kMenus[] = {
#define KV_FORM_X(name, title, flags) {#name, title, flags},
    KV_FORM_MENUS(KV_FORM_X)
#undef KV_FORM_X
};

// index is a TFormAction value in action rows and a TFormMenu value in sub-menu rows, so it means
// nothing without kind. Separators carry -1, which must not be used as an index.
constexpr TFormRow kLayout[] = {
#define KV_FORM_A(menu, item) {TFormMenu::menu, TFormItemKind::Action, int(TFormAction::item)},
#define KV_FORM_S(menu) {TFormMenu::menu, TFormItemKind::Separator, -1},
#define KV_FORM_M(menu, sub) {TFormMenu::menu, TFormItemKind::SubMenu, int(TFormMenu::sub)},
    KV_FORM_LAYOUT(KV_FORM_A, KV_FORM_S, KV_FORM_M)
#undef KV_FORM_A
#undef KV_FORM_S
#undef KV_FORM_M
};

static_assert(std::size(kActions) == kFormActionCount);
static_assert(std::size(kMenus) == kFormMenuCount);

// Pointers to members let loops reach the named fields by number: this->*kActionMembers[int(a)] is
// the field that form code elsewhere uses by name. The order is that of TFormAction, as both
// expand the same list.
QAction* MainWindowForm::*const kActionMembers[] = {
#define KV_FORM_X(name, text, flags) &MainWindowForm::name,
    KV_FORM_ACTIONS(KV_FORM_X)
#undef KV_FORM_X
};

QMenu* MainWindowForm::*const kMenuMembers[] = {
#define KV_FORM_X(name, title, flags) &MainWindowForm::name,
    KV_FORM_MENUS(KV_FORM_X)
#undef KV_FORM_X
};

// The developer switches of the Help > Debug menu carry a tool tip; no other action does.
struct TFormToolTip
{
    TFormAction action;
    const char* text;
};
// Read at the end of retranslateUi. An action without a row here keeps Qt's default tool tip,
// which is made from its text.
constexpr TFormToolTip kToolTips[] = {
    {TFormAction::action_HelpDebugEnableTileAllocator, "Toggle enable tile allocator"},
    {TFormAction::action_HelpDebugEnableImgHandle, "Toggle enable img handle"},
};

// Parent of every menu, from the layout (top-level menus have none).
constexpr std::array<int, kFormMenuCount> ParentMenus()
{
    std::array<int, kFormMenuCount> parent{};
    // -1 marks "no parent". The zeros from the initialisation would not do, since 0 is the index
    // of menu_File.
    for (int& p : parent)
        p = -1;
    // The row SUBMENU(menu_File, menu_FileRecent) sets parent[1] = 0. If a menu stood in two such
    // rows, the later one would win, so each sub-menu should have a single row.
    for (const TFormRow& row : kLayout)
        if (row.kind == TFormItemKind::SubMenu) parent[row.index] = int(row.menu);
    return parent;
}
// Worked out once by the compiler and then used by topMenuOf and setupUi, so no menu has to state
// its parent a second time.
constexpr std::array<int, kFormMenuCount> kParent = ParentMenus();

constexpr int CountTopMenus()
{
    int n = 0;
    for (int p : kParent)
        n += p < 0 ? 1 : 0;
    return n;
}
// Catches a sub-menu that is listed but has no SUBMENU row: it would count as top-level and give
// 15 instead of 14. Adding a real top-level menu means raising kFormTopMenuCount as well.
static_assert(CountTopMenus() == kFormTopMenuCount);

QString Tr(const char* text)
{
    // The English text, including its "&", is the lookup key within the context. Changing a text
    // in the table therefore loses its translation, and translate then returns the English text
    // itself.
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

std::span<const TFormEntry> MainWindowForm::actionTable()
{
    return kActions;
}
std::span<const TFormEntry> MainWindowForm::menuTable()
{
    return kMenus;
}
std::span<const TFormRow> MainWindowForm::layoutTable()
{
    return kLayout;
}

// Climbs kParent until it meets -1: menu_FileRecent goes to menu_File and stops there, while
// menu_File is returned at once. The layout must not place a menu inside itself, directly or
// through others, or the loop would not end.
TFormMenu MainWindowForm::topMenuOf(TFormMenu m)
{
    int i = int(m);
    while (kParent[i] >= 0)
        i = kParent[i];
    return TFormMenu(i);
}

// Valid for real actions only, not for TFormAction::Count. The result is null until setupUi has
// run.
QAction* MainWindowForm::action(TFormAction a) const
{
    return this->*kActionMembers[int(a)];
}

QMenu* MainWindowForm::menu(TFormMenu m) const
{
    return this->*kMenuMembers[int(m)];
}

// The order matters: actions and menus must exist before the layout refers to them, and a
// containing menu before its sub-menus. Every object is given a parent, so the window deletes them
// all and the form only holds pointers. Call it once per form, since a second call would make new
// objects and overwrite the pointers to the old ones.
void MainWindowForm::setupUi(QMainWindow* window)
{
    // A name given by the caller is kept.
    if (window->objectName().isEmpty()) window->setObjectName(QStringLiteral("MainWindow"));
    window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

    for (int i = 0; i < kFormActionCount; ++i) {
        auto* a = new QAction(window);
        a->setObjectName(QString::fromLatin1(kActions[i].name));
        // The hidden flag is not acted on here; such an action is made and placed like any other.
        if (kActions[i].flags & kFormCheckable) a->setCheckable(true);
        // From here on the action can be reached by its named field as well as through action().
        this->*kActionMembers[i] = a;
    }

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // Top-level menus first, so that every sub-menu finds its containing menu made.
    for (int i = 0; i < kFormMenuCount; ++i) {
        // The top-level menus belong to the menu bar; sub-menus are left for the second pass.
        if (kParent[i] >= 0) continue;
        auto* m = new QMenu(menuBar);
        m->setObjectName(QString::fromLatin1(kMenus[i].name));
        this->*kMenuMembers[i] = m;
    }
    for (int i = 0; i < kFormMenuCount; ++i) {
        if (kParent[i] < 0) continue;
        // Every sub-menu in the present layout stands in a top-level menu, so the first pass has
        // made its parent. For a deeper level the containing menu must come earlier in
        // KV_FORM_MENUS, or its pointer would still be null here.
        auto* m = new QMenu(this->*kMenuMembers[kParent[i]]);
        m->setObjectName(QString::fromLatin1(kMenus[i].name));
        this->*kMenuMembers[i] = m;
    }
    window->setMenuBar(menuBar);

    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);

    // Goes by menu index, so the order of the menu list is the order on the bar.
    for (int i = 0; i < kFormMenuCount; ++i)
        if (kParent[i] < 0) menuBar->addAction((this->*kMenuMembers[i])->menuAction());
    // Each row is appended to its own menu, so only the order among rows of the same menu shows.
    // Rows of different menus could be mixed without any effect.
    for (const TFormRow& row : kLayout) {
        QMenu* m = menu(row.menu);
        switch (row.kind) {
        case TFormItemKind::Action:
            m->addAction(this->*kActionMembers[row.index]);
            break;
        case TFormItemKind::Separator:
            m->addSeparator();
            break;
        case TFormItemKind::SubMenu:
            // Adding the sub-menu's own action is what makes it open from its containing menu;
            // being its parent object alone would not show it.
            m->addAction((this->*kMenuMembers[row.index])->menuAction());
            break;
        }
    }

    // Comes last because it writes to every action and menu through the member pointers. Until
    // then they have no text.
    retranslateUi(window);
}

// Can be called again after a change of language, but only once setupUi has made the objects. It
// resets the window title and every text to the table's wording, so titles or action texts that
// were set at run time must be set again afterwards.
void MainWindowForm::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(Tr("MainWindow"));
    for (int i = 0; i < kFormActionCount; ++i)
        (this->*kActionMembers[i])->setText(Tr(kActions[i].text));
    for (int i = 0; i < kFormMenuCount; ++i)
        (this->*kMenuMembers[i])->setTitle(Tr(kMenus[i].text));
    for (const TFormToolTip& tip : kToolTips)
        action(tip.action)->setToolTip(Tr(tip.text));
}
