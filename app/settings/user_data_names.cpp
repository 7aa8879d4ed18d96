/*
 * Turns the two macro lists of the header into code: name functions and the settings set from one,
 * tool table, flag access and reset from the other. Because the enum, the fields and the Tools()
 * rows come from the same list, a tool value indexes its own row. BarOrder() is a separate,
 * handwritten order that FillToolBar follows when it rebuilds the bar.
 */
#include "app/settings/user_data_names.h"

#include <QToolBar>

#include "app/strings/menu_texts.h"

#define KV_USER_DATA_DEFINE_File(op, name)                                                                   \
    QString VormelFile::op()                                                                                 \
    {                                                                                                        \
        return QStringLiteral(name);                                                                         \
    }
// A folder's name function is the same as a file's; the kind makes a difference in SettingsSet.
#define KV_USER_DATA_DEFINE_Folder(op, name) KV_USER_DATA_DEFINE_File(op, name)
// Expands to nothing, since Palette takes a slot number and is defined by hand below.
#define KV_USER_DATA_DEFINE_PaletteSlots(op, name)
// Pastes the kind column onto the macro name, so the Grad row, of kind File, becomes
// KV_USER_DATA_DEFINE_File(Grad, "grad.xml").
#define KV_USER_DATA_DEFINE(op, name, kind, copied) KV_USER_DATA_DEFINE_##kind(op, name)
KV_USER_DATA_NAMES(KV_USER_DATA_DEFINE)
#undef KV_USER_DATA_DEFINE

// Slot 0 has no number; slot n > 0 is numbered n + 1, so no slot is ever "Palette1.ini".
QString VormelFile::Palette(int n)
{
    // Negative slots fall back to slot 0. Slot 1 gives "Palette2.ini" and slot 15 gives
    // "Palette16.ini".
    if (n <= 0) return QStringLiteral("Palette.ini");
    return QStringLiteral("Palette") + QString::number(n + 1) + QStringLiteral(".ini");
}

std::vector<VormelFile::TSettingsItem> VormelFile::SettingsSet()
{
    std::vector<TSettingsItem> items;
#define KV_USER_DATA_ITEM_File(op) items.push_back({op(), false});
#define KV_USER_DATA_ITEM_Folder(op) items.push_back({op(), true});
// One list row becomes kPaletteSlots items, from "Palette.ini" to "Palette16.ini", each treated as
// a plain file.
#define KV_USER_DATA_ITEM_PaletteSlots(op)                                                                   \
    for (int n = 0; n < kPaletteSlots; ++n)                                                                  \
        items.push_back({op(n), false});
#define KV_USER_DATA_ITEM(op, name, kind, copied)                                                            \
    if (copied) {                                                                                            \
        KV_USER_DATA_ITEM_##kind(op)                                                                         \
    }
    KV_USER_DATA_NAMES(KV_USER_DATA_ITEM)
#undef KV_USER_DATA_ITEM
    return items;
}

const std::array<MainToolVisible::TToolInfo, MainToolVisible::kCount>& MainToolVisible::Tools()
{
    static const std::array<TToolInfo, kCount> tools = {{
#define KV_TOOL_INFO(flag, text, key, group) {text, key, group},
        KV_TOOL_VISIBLE(KV_TOOL_INFO)
#undef KV_TOOL_INFO
    }};
    return tools;
}

const std::array<MainToolVisible::TTool, MainToolVisible::kCount>& MainToolVisible::BarOrder()
{
    // A new tool must be added here by hand: a missing initializer is zero, which is Tool_brush
    // again. Group numbers may not fall along the list, because FillToolBar only counts upwards.
    static const std::array<TTool, kCount> order = {
        Tool_brush,         Tool_eraser, Tool_dot,    Tool_move,  Tool_fill,  Tool_fill_lasso,
        Tool_bucket,        Tool_grad,   Tool_select, Tool_lasso, Tool_wand,  Tool_select_pen,
        Tool_select_eraser, Tool_text,   Tool_op,     Tool_div,   Tool_spoit, Tool_hand};
    return order;
}

QString MainToolVisible::Text(TTool tool)
{
    return Trans_StrMenuTool(Tools()[tool].textId);
}

MainToolVisible::MainToolVisible()
{
    SetAll(true);
}

void MainToolVisible::SetAll(bool visible)
{
#define KV_TOOL_SET(flag, text, key, group) flag = visible;
    KV_TOOL_VISIBLE(KV_TOOL_SET)
#undef KV_TOOL_SET
}

bool& MainToolVisible::Flag(TTool tool)
{
    switch (tool) {
#define KV_TOOL_CASE(flag, text, key, group)                                                                 \
    case Tool_##flag:                                                                                        \
        return flag;
        KV_TOOL_VISIBLE(KV_TOOL_CASE)
#undef KV_TOOL_CASE
    case kCount:
        break;
    }
    // Reached for kCount or a value outside the enum; a reference has to be returned, so it is
    // that of brush.
    return brush;
}

bool MainToolVisible::Flag(TTool tool) const
{
    // The non-const overload only selects a field and writes nothing, and the result leaves here
    // as a copy.
    return const_cast<MainToolVisible*>(this)->Flag(tool);
}

void MainToolVisible::FillToolBar(QToolBar* bar, const std::array<QAction*, kCount>& actions) const
{
    // Separators made by an earlier fill belong to the bar; clearing alone would keep them alive.
    QList<QAction*> separators;
    // Collected before clear(), after which the bar no longer lists them. The parent test spares
    // separators that another object owns.
    for (QAction* action : bar->actions())
        if (action->isSeparator() && action->parent() == bar) separators.push_back(action);
    bar->clear();
    qDeleteAll(separators);
    int group = 0;
    for (TTool tool : BarOrder()) {
        const int toolGroup = Tools()[tool].group;
        // Runs before the visibility test, so hidden tools still advance the group. With move
        // hidden, its group adds one separator and fill the next, leaving two side by side between
        // dot and fill.
        for (; group < toolGroup; ++group)
            bar->addSeparator();
        if (Flag(tool) && actions[tool]) bar->addAction(actions[tool]);
    }
}
