// The binding table between the shortcut store's action ids and the main window's actions: which action
// carries the key of an id, and the order in which the ids are bound (it decides which action the key
// registry keeps when two register the same combination: the later one).
#pragma once

#include <QString>
#include <vector>

// The object name of the form's action that carries the key of an id.
QString NShortcutObjectName(const QString& id);
// Every id of the store's action list once, in binding order.
const std::vector<QString>& NShortcutBindingOrder();
