// The names of the files and folders kept in the per-user data folder, and the tool bar's per-tool
// visibility flags. Callers join a name to the data folder (which ends with "/") by plain concatenation,
// so no name carries a separator.
#pragma once

#include <QString>

#include <array>
#include <vector>

class QAction;
class QToolBar;

// Kinds of user data entries: a file, a folder, or the numbered palette files.
enum class TUserDataKind { File, Folder, PaletteSlots };

// Every user data name, in the order the settings export and import copy them; the last column says
// whether they do. Columns: operation, name, kind, copied by the settings set.
#define KV_USER_DATA_NAMES(X)                                                                                \
    X(BrushNew, "BrushNew.xml", File, true)                                                                  \
    X(EraserNew, "EraserNew.xml", File, true)                                                                \
    X(BrushSize, "BrushSize.ini", File, true)                                                                \
    X(FolderBrushBitmap, "brush_bitmap", Folder, true)                                                       \
    X(FolderBrushScript, "brush_script", Folder, true)                                                       \
    X(FolderBrushTexture, "brush_texture", Folder, true)                                                     \
    X(FolderBrushPath, "brush_path", Folder, true)                                                           \
    X(Grad, "grad.xml", File, true)                                                                          \
    X(Palette, "Palette", PaletteSlots, true)                                                                \
    X(Shortcut, "Shortcut.ini", File, true)                                                                  \
    X(NewHistory, "NewHistory.ini", File, true)                                                              \
    X(FolderICCProfile, "icc_profile", Folder, true)                                                         \
    X(FolderNewTemplate, "new_template", Folder, true)                                                       \
    X(FolderTimelapse, "timelapse", Folder, false)                                                           \
    X(FolderBackupSettings, "_backup_settings", Folder, false)

#define KV_USER_DATA_ARG_File
#define KV_USER_DATA_ARG_Folder
#define KV_USER_DATA_ARG_PaletteSlots int n

class VormelFile
{
public:
#define KV_USER_DATA_DECLARE(op, name, kind, copied) static QString op(KV_USER_DATA_ARG_##kind);
    KV_USER_DATA_NAMES(KV_USER_DATA_DECLARE)
#undef KV_USER_DATA_DECLARE

    // The palette slots the settings set copies: 0 ... kPaletteSlots - 1.
    static constexpr int kPaletteSlots = 16;

    struct TSettingsItem
    {
        QString name;
        bool folder;
    };
    // The files and folders the settings export and import copy, in their order, palette slots expanded.
    static std::vector<TSettingsItem> SettingsSet();
};

// The tools of the tool bar in flag order. Columns: flag, tool menu text id, settings key, tool bar group.
#define KV_TOOL_VISIBLE(X)                                                                                   \
    X(brush, 1, "tool_vis/brush", 0)                                                                         \
    X(eraser, 2, "tool_vis/eraser", 0)                                                                       \
    X(dot, 3, "tool_vis/dot", 0)                                                                             \
    X(move, 4, "tool_vis/move", 1)                                                                           \
    X(bucket, 6, "tool_vis/bucket", 2)                                                                       \
    X(grad, 7, "tool_vis/grad", 2)                                                                           \
    X(fill, 5, "tool_vis/fill", 2)                                                                           \
    X(fill_lasso, 18, "tool_vis/fill_lasso", 2)                                                              \
    X(select, 8, "tool_vis/select", 3)                                                                       \
    X(lasso, 16, "tool_vis/lasso", 3)                                                                        \
    X(wand, 9, "tool_vis/wand", 3)                                                                           \
    X(select_pen, 10, "tool_vis/select_pen", 3)                                                              \
    X(select_eraser, 11, "tool_vis/select_eraser", 3)                                                        \
    X(text, 14, "tool_vis/text", 4)                                                                          \
    X(op, 15, "tool_vis/op", 4)                                                                              \
    X(div, 17, "tool_vis/div", 4)                                                                            \
    X(spoit, 12, "tool_vis/spoit", 5)                                                                        \
    X(hand, 13, "tool_vis/hand", 5)

// Which tools the tool bar shows (true: shown); the main window's choice for the run.
struct MainToolVisible
{
    enum TTool : int {
#define KV_TOOL_ENUM(flag, text, key, group) Tool_##flag,
        KV_TOOL_VISIBLE(KV_TOOL_ENUM)
#undef KV_TOOL_ENUM
            kCount
    };
    static constexpr int kGroups = 6;

    struct TToolInfo
    {
        int textId; // in the tool menu's string table
        const char* key;
        int group;
    };
    static const std::array<TToolInfo, kCount>& Tools();
    // The tools in tool bar order: the groups in turn; inside the bucket group fill and lasso fill come
    // before bucket and gradient.
    static const std::array<TTool, kCount>& BarOrder();
    // The check-box text of a tool in the current language.
    static QString Text(TTool tool);

    MainToolVisible();
    void SetAll(bool visible);
    bool& Flag(TTool tool);
    bool Flag(TTool tool) const;

    // Clears the bar and adds the action of every shown tool in bar order, with a separator after each
    // group but the last whether or not any of its tools is shown. actions[i] belongs to tool i; a null
    // action is left out.
    void FillToolBar(QToolBar* bar, const std::array<QAction*, kCount>& actions) const;

#define KV_TOOL_FIELD(flag, text, key, group) bool flag;
    KV_TOOL_VISIBLE(KV_TOOL_FIELD)
#undef KV_TOOL_FIELD
};
