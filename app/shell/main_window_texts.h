// Finding the form's menus and actions by object name, as the text map and the binding table name them.
#pragma once

#include <QString>

class MainWindowForm;
class QAction;
class QMenu;

// Null when the form has no such object.
QAction* NFormActionByName(const MainWindowForm* form, const QString& name);
QMenu* NFormMenuByName(const MainWindowForm* form, const QString& name);
