// The static command handlers behind the main window's menus. They keep no data of their own.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class WidgetCanvas;
struct msf_gif_state;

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

    // GIF writing (main_misc_gif.cpp). The GIF writer's pixel data of an image: R, G, B, A bytes, rows top
    // to bottom.
    static std::vector<uint8_t> GetGifData(const vesk::CImage32& image);
    // One image as a one-frame GIF of one second, played once; with transparent, alpha below 128 becomes
    // transparent. False when nothing was written.
    static bool SaveGIF(const vesk::CImage32& image, const std::wstring& path, bool transparent);
    // Ends the writer's file and puts its bytes at path through a temporary beside it. False when the writer
    // had no output (size refused, memory) or, with *writeFailed set, when the file could not be written.
    static bool FinishGif(msf_gif_state* state, const std::wstring& path, bool* writeFailed = nullptr);
};
