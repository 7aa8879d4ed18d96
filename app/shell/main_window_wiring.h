// The command map as data: which slot each action, menu and bar control reaches. InitConnect connects from
// these, and the tests read the same answers back.
#pragma once

#include <QByteArray>

#include <span>

#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"

struct TActionSlot
{
    TFormAction action;
    const char* slot; // normalised signature
};

// One connection of a bar control: signal and slot signatures; late rows (the "Close the gap" check boxes)
// are made after the menus' after-hide connections.
struct TBarRow
{
    TBarControl control;
    const char* signal;
    const char* slot;
    bool late = false;
};

// The main window slot an action's triggered() reaches; empty for About Qt (the application object's
// aboutQt()) and for the actions the wiring leaves alone.
QByteArray NActionSlot(TFormAction action);
// The before-show slot of a menu; empty for the sub-menus that have none.
QByteArray NMenuShowSlot(TFormMenu menu);
std::span<const TFormMenu> NAfterHideMenus();
std::span<const TBarRow> NBarRows();
