// The static command handlers behind the main window's menus. They keep no data of their own.
#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <string>

class WidgetCanvas;

class WidgetCanvas;

// One category of bindable actions: the table entry that titles its menu.
struct TShortcutNameGroup
{
    QString (*table)(int);
    int id;
};

// The types of the layer, filter, animation, snap and grid commands.
#include "app/commands/main_misc_commands.h"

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
    // Layer commands (main_misc_layer.cpp), on the active canvas. Those that change the layer structure
    // stop silently without a canvas, at the layer limit, while the input thread has queued input, while
    // menu commands are forbidden; they cancel a pending free transform and commit what floats first.
    // panel: called by the layer panel's add buttons, whose Shift or Command (or "Add Below") puts the
    // layer under the active one.
    static void OnLayerAdd(vesk::TLayerAddType kind, bool panel);
    // 0 add, 1 remove, 2 apply, 3 enable or disable the active layer's mask.
    static void OnLayerLM(int operation);
    // Moves at once, or adds to the pending move when the move tool determines only on request.
    static void OnLayerMove1px(int dx, int dy);
    static void OnLayerRotateDegree();
    static void OnLayerMaterialDivide();
    static void OnLayerMaterialAddKoma();
    static void OnLayerAlign(WidgetCanvas* canvas);
    // What the rotate and divide commands do with their dialog's answer: an angle of 0 and a 1 x 1 grid
    // change nothing.
    static void LayerRotateBy(WidgetCanvas* canvas, double degrees);
    static void LayerDivideBy(WidgetCanvas* canvas, int horizontal, int vertical);

    // Filter launchers (main_misc_filter.cpp). The caller has checked that the filter may run and ends
    // the preview afterwards.
    static void OnFilterLevel(WidgetCanvas* canvas, int mode);
    static void OnFilterSimple(WidgetCanvas* canvas, int kind);
    static void OnFilterBright(WidgetCanvas* canvas);
    static void OnFilterHue(WidgetCanvas* canvas);
    static void OnFilterTonecurve(WidgetCanvas* canvas);
    static void OnFilterPoster(WidgetCanvas* canvas);
    static void OnFilterColorBalance(WidgetCanvas* canvas);
    static void OnFilterChannelOp(WidgetCanvas* canvas);
    static void OnFilterChromaticAberration(WidgetCanvas* canvas);
    static void OnFilterGradMap(WidgetCanvas* canvas);
    static void OnFilterGauss(WidgetCanvas* canvas);
    static void OnFilterMotionBlur(WidgetCanvas* canvas);
    static void OnFilterLensBlur(WidgetCanvas* canvas);
    static void OnFilterUnsharpMask(WidgetCanvas* canvas);
    static void OnFilterMosaic(WidgetCanvas* canvas);
    static void OnFilterSwirl(WidgetCanvas* canvas);
    static void OnFilterWave(WidgetCanvas* canvas);
    static void OnFilterWagara(WidgetCanvas* canvas);
    static void OnFilterNoise(WidgetCanvas* canvas);
    static void OnFilterLineConcent(WidgetCanvas* canvas);
    static void OnFilterLineRyusen(WidgetCanvas* canvas);
    static void OnFilterLineUrchin(WidgetCanvas* canvas);
    static void OnFilterFullSize(WidgetCanvas* canvas);
    // Whether the remembered filter can run on the active document now; its menu name (empty for none).
    static bool FilterEnabled(int index);
    static QString FilterName(int index);
    // Runs the launcher of the index; false for the filters the main window runs itself and for none.
    static bool RunFilter(int index, WidgetCanvas* canvas);

    // Animation commands (main_misc_onion.cpp), on the active canvas's document: 0 animation mode, 1 always
    // the first frame, 2 onion skin, 3 timeline strip, 4 timeline settings, 5 onion loop.
    static void OnionOption(int kind);
    static void OnionNum(int count);
    static void OnionSelect(bool next);
    static void OnAnimeSettings();
    static void OnAnimeFirst();
    static void OnAnimeLast();
    static void OnAnimeBright();
    static void OnAnimeOpacity();
    static void OnAnimeColor();
    static void UpdateOnionFrame(WidgetCanvas* canvas);

    // Snap and grid commands and the edge auto-scroll (main_misc_snap.cpp).
    static void OnSnapDraw(bool fade);
    static void OnSnapSave();
    static QString SnapString(const vesk::CSnapData& snap);
    static void OnViewGridSettings();
    // Called on every auto-scroll tick with the step in UI units.
    static void TimerScroll(int step);

    // Built-in colours and small helpers (main_misc_preset.cpp).
    static void AddPresetColor(std::vector<vesk::CDovidPalette>& palette);
    static void InitRoundCombo(QComboBox* combo);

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
};
