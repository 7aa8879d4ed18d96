// The static command handlers behind the main window's menus. They keep no data of their own.
#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <string>

class QComboBox;
class WidgetCanvas;

namespace vesk {
class CImage32;
}

// One category of bindable actions: the table entry that titles its menu.
struct TShortcutNameGroup
{
    QString (*table)(int);
    int id;
};

// The menu item whose text names one bindable action; group indexes the groups in editor order.
struct TShortcutNameRow
{
    const char* actionId;
    int group;
    QString (*table)(int);
    int id;
};

class MainMisc
{
public:
    // Gives every record of the shortcut store its display name and category in the current language:
    // the texts of the menus its command stands in, without access-key group and "...". Run once, by
    // the main window's start-up.
    static void TranslateShortcut();

    static std::span<const TShortcutNameGroup> ShortcutNameGroups();
    static std::span<const TShortcutNameRow> ShortcutNameRows();

    // The name filters of the files a new document can be made from.
    static QStringList NewFileFilter();
    // Opens the file by its extension into a new canvas of the main window and returns it, or null with a
    // message. As untitled, the document is named "Untitled" and gets a fresh auto-save and no saved path,
    // so the file itself is never written. remember is for the recent-files list.
    static WidgetCanvas* OpenImage(const QString& path, bool remember, bool asUntitled);
    // Crash recovery: reopens the auto-save file an earlier run left (the document path its path file
    // names, the auto-save file, the path file) into a new document window that goes on saving into it.
    // Null, with no window left behind, when the file is missing or cannot be reopened.
    static WidgetCanvas* ResumeAutoSaveFile(const std::wstring& documentPath, const std::wstring& qvzPath,
                                            const std::wstring& pathFile);

    // The corner-roundness percentages of the option bars: editable, "100" down to "10", edit text "80",
    // no completer.
    static void InitRoundCombo(QComboBox* combo);
    // The move bar's arrows: with "Determine by Each Drag" the selected layers of the active canvas move by
    // (dx, dy) at once, else the offset joins the pending move. Nothing without an active canvas.
    static void OnLayerMove1px(int dx, int dy);
    // The Snap menu: the curve ruler's points stroked with the current brush, fading in and out when asked.
    static void OnSnapDraw(bool fade);
    // Converts a small image the way the canvas shows its document, so that colour swatches match the
    // canvas: through the document's display colour management. Without a canvas (or, in the second form,
    // without an active canvas) the image stays as it is.
    static void ApplyCMS(WidgetCanvas* canvas, vesk::CImage32* image);
    static void ApplyCMS(vesk::CImage32* image);
    // Layers of the active canvas, for the Layer menu and the layer dock (main_misc_layer.cpp). OnLayerAdd
    // adds a layer of the kind (a vesk::TLayerAddType) above the active one; choosePlacement is for the
    // layer panel's placement toggle. OnLayerLM works on the active layer's mask: 0 add, 1 remove, 2 apply,
    // 3 switch on or off. Both do nothing without a canvas, while its input thread holds queued input or
    // while commands are forbidden.
    static void OnLayerAdd(int kind, bool choosePlacement);
    static void OnLayerLM(int op);
};
