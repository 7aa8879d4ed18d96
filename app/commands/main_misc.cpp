/*
 * Supplies the texts that name and group the bindable actions, the name patterns of openable
 * files, and the reopening of a document from a leftover auto-save. Two constant tables drive the
 * naming: one lists the categories, the other ties an action id to a category number and to a text
 * function with its id. TranslateShortcut joins the two and writes the result into the shortcut
 * store, while the accessors hand the same tables out read-only. The tables hold functions and ids
 * rather than finished strings, so the text is looked up when it is asked for. Recovery is
 * independent of the tables and works through the main window and a new canvas.
 */
#include "app/commands/main_misc.h"

#include <QMessageBox>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/kv_texts.h"
#include "app/strings/layer_texts.h"
#include "app/strings/menu_texts.h"
#include "app/widgets/kestvormel_shortcut.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

namespace {

// In the order of the store's categories.
const TShortcutNameGroup kNameGroups[] = {
    {Trans_StrMenuFile, 0},   {Trans_StrMenuEdit, 0},  {Trans_StrMenuLayer, 0}, {Trans_StrMenuLayer, 32},
    {Trans_StrMenuSelect, 0}, {Trans_StrMenuSnap, 0},  {Trans_StrMenuColor, 0}, {Trans_StrKV, 2100},
    {Trans_StrMenuView, 0},   {Trans_StrMenuAnime, 0}, {Trans_StrMenuTool, 0},  {Trans_StrMenuWindow, 0},
};

// Every action id of the store once, by group; the layer properties take the layer panel's texts.
const TShortcutNameRow kNameRows[] = {
    {"FileNew", 0, Trans_StrMenuFile, 1},
    {"FileNewClip", 0, Trans_StrMenuFile, 2},
    {"FileOpen", 0, Trans_StrMenuFile, 3},
    {"FileOpenAsLayer", 0, Trans_StrMenuFile, 17},
    {"FileSave", 0, Trans_StrMenuFile, 5},
    {"FileSaveAs", 0, Trans_StrMenuFile, 6},
    {"FileSaveAsDate", 0, Trans_StrMenuFile, 18},
    {"FileLapseBegin", 0, Trans_StrMenuFile, 28},
    {"FileLapseEnd", 0, Trans_StrMenuFile, 29},
    {"FilePrint", 0, Trans_StrMenuFile, 11},
    {"FileExport", 0, Trans_StrMenuFile, 13},
    {"FileExportCMYK", 0, Trans_StrMenuFile, 15},
    {"FileExportICO", 0, Trans_StrMenuFile, 23},
    {"FileEnv", 0, Trans_StrMenuFile, 8},
    {"FileShortcut", 0, Trans_StrMenuFile, 10},
    {"EditUndo", 1, Trans_StrMenuEdit, 1},
    {"EditRedo", 1, Trans_StrMenuEdit, 2},
    {"EditCut", 1, Trans_StrMenuEdit, 3},
    {"EditCopy", 1, Trans_StrMenuEdit, 4},
    {"EditCopyMerged", 1, Trans_StrMenuEdit, 12},
    {"EditPaste", 1, Trans_StrMenuEdit, 5},
    {"EditTrim", 1, Trans_StrMenuEdit, 6},
    {"EditRotLeft", 1, Trans_StrMenuEdit, 7},
    {"EditRotRight", 1, Trans_StrMenuEdit, 8},
    {"EditRotMirror", 1, Trans_StrMenuEdit, 9},
    {"EditResolution", 1, Trans_StrMenuEdit, 10},
    {"EditResize", 1, Trans_StrMenuEdit, 11},
    {"EditExpansion", 1, Trans_StrMenuEdit, 14},
    {"LayerAdd32", 2, Trans_StrMenuLayer, 1},
    {"LayerAdd8", 2, Trans_StrMenuLayer, 15},
    {"LayerAdd1", 2, Trans_StrMenuLayer, 16},
    {"LayerAddFolder", 2, Trans_StrMenuLayer, 20},
    {"LayerAddMask", 2, Trans_StrMenuLayer, 47},
    {"LayerAddStencil", 2, Trans_StrMenuLayer, 48},
    {"LayerDuplicate", 2, Trans_StrMenuLayer, 2},
    {"LayerMerge", 2, Trans_StrMenuLayer, 3},
    {"LayerMergeFolder", 2, Trans_StrMenuLayer, 21},
    {"LayerCombineInFolder", 2, Trans_StrMenuLayer, 53},
    {"LayerMergeAll", 2, Trans_StrMenuLayer, 30},
    {"LayerAddKoma", 2, Trans_StrMenuLayer, 25},
    {"LayerRasterMaterial", 2, Trans_StrMenuLayer, 26},
    {"LayerRemove", 2, Trans_StrMenuLayer, 4},
    {"LayerHorizontally", 2, Trans_StrMenuLayer, 9},
    {"LayerVertically", 2, Trans_StrMenuLayer, 8},
    {"LayerFill", 2, Trans_StrMenuLayer, 5},
    {"LayerClear", 2, Trans_StrMenuLayer, 6},
    {"LayerClearThrough", 2, Trans_StrMenuLayer, 72},
    {"LayerVisible", 2, Trans_StrLayer, 305},
    {"LayerPropProtect", 2, Trans_StrLayer, 302},
    {"LayerPropClipping", 2, Trans_StrLayer, 303},
    {"LayerPropLock", 2, Trans_StrLayer, 304},
    {"LayerPropDraft", 2, Trans_StrLayer, 306},
    {"LayerPropDialog", 2, Trans_StrLayer, 307},
    {"FilterLevel", 3, Trans_StrMenuLayer, 10},
    {"FilterBrightness", 3, Trans_StrMenuLayer, 77},
    {"FilterHue", 3, Trans_StrMenuLayer, 11},
    {"FilterToneCurve", 3, Trans_StrMenuLayer, 44},
    {"FilterPoster", 3, Trans_StrMenuLayer, 78},
    {"FilterGradMap", 3, Trans_StrMenuLayer, 61},
    {"FilterNegaPosi", 3, Trans_StrMenuLayer, 73},
    {"FilterMonoY", 3, Trans_StrMenuLayer, 74},
    {"FilterMonoRGB", 3, Trans_StrMenuLayer, 75},
    {"FilterChannelOp", 3, Trans_StrMenuLayer, 46},
    {"FilterChromaticAberration", 3, Trans_StrMenuLayer, 49},
    {"FilterGauss", 3, Trans_StrMenuLayer, 12},
    {"FilterMosaic", 3, Trans_StrMenuLayer, 13},
    {"FilterExtract", 3, Trans_StrMenuLayer, 22},
    {"FilterCloud", 3, Trans_StrMenuLayer, 33},
    {"FilterSand", 3, Trans_StrMenuLayer, 34},
    {"SelectAll", 4, Trans_StrMenuSelect, 1},
    {"SelectDeselect", 4, Trans_StrMenuSelect, 2},
    {"SelectInverse", 4, Trans_StrMenuSelect, 3},
    {"SelectExpand", 4, Trans_StrMenuSelect, 4},
    {"SelectContract", 4, Trans_StrMenuSelect, 5},
    {"SelectTransform", 4, Trans_StrMenuSelect, 8},
    {"SelectFree", 4, Trans_StrMenuSelect, 16},
    {"SelectMesh", 4, Trans_StrMenuSelect, 10},
    {"SelectBorder", 4, Trans_StrMenuSelect, 9},
    {"SelectHighlight", 4, Trans_StrMenuSelect, 11},
    {"SelectAnts", 4, Trans_StrMenuSelect, 13},
    {"SelectFromOpacity", 4, Trans_StrMenuSelect, 6},
    {"SelectFromBrightness", 4, Trans_StrMenuSelect, 7},
    {"SelectFromForeColor", 4, Trans_StrMenuSelect, 12},
    {"SnapOff", 5, Trans_StrMenuSnap, 1},
    {"SnapParallel", 5, Trans_StrMenuSnap, 2},
    {"SnapCrisscross", 5, Trans_StrMenuSnap, 3},
    {"SnapFour", 5, Trans_StrMenuSnap, 4},
    {"SnapRadial", 5, Trans_StrMenuSnap, 5},
    {"SnapCircle", 5, Trans_StrMenuSnap, 6},
    {"SnapCurve", 5, Trans_StrMenuSnap, 7},
    {"Snap3D", 5, Trans_StrMenuSnap, 12},
    {"SnapGrid", 5, Trans_StrMenuSnap, 15},
    {"SnapGuide", 5, Trans_StrMenuSnap, 16},
    {"SnapSettings", 5, Trans_StrMenuSnap, 14},
    {"SnapDrawCurve", 5, Trans_StrMenuSnap, 9},
    {"SnapDrawCurveFade", 5, Trans_StrMenuSnap, 10},
    {"ColorTransparent", 6, Trans_StrMenuColor, 5},
    {"ColorSwap", 6, Trans_StrMenuColor, 1},
    {"ColorInit", 6, Trans_StrMenuColor, 2},
    {"ColorGradEdit", 6, Trans_StrMenuColor, 11},
    {"BrushPrev", 7, Trans_StrKV, 2101},
    {"BrushNext", 7, Trans_StrKV, 2102},
    {"BrushPrevSize", 7, Trans_StrKV, 2103},
    {"BrushNextSize", 7, Trans_StrKV, 2104},
    {"BrushOpacityDown", 7, Trans_StrKV, 2112},
    {"BrushOpacityUp", 7, Trans_StrKV, 2113},
    {"BrushBS", 7, Trans_StrKV, 2105},
    {"BrushEdit", 7, Trans_StrKV, 2110},
    {"ViewZoomIn", 8, Trans_StrMenuView, 1},
    {"ViewZoomOut", 8, Trans_StrMenuView, 2},
    {"ViewZoomAdjust", 8, Trans_StrMenuView, 3},
    {"ViewZoom100", 8, Trans_StrMenuView, 28},
    {"ViewZoom200", 8, Trans_StrMenuView, 29},
    {"ViewRight", 8, Trans_StrMenuView, 6},
    {"ViewLeft", 8, Trans_StrMenuView, 4},
    {"ViewFlipInit", 8, Trans_StrMenuView, 5},
    {"ViewFlip", 8, Trans_StrMenuView, 7},
    {"ViewActiveLayer", 8, Trans_StrMenuView, 30},
    {"ViewGrid", 8, Trans_StrMenuView, 8},
    {"ViewGridSettings", 8, Trans_StrMenuView, 27},
    {"ViewTrans", 8, Trans_StrMenuView, 9},
    {"ViewCheckerDark", 8, Trans_StrMenuView, 31},
    {"AnimeMode", 9, Trans_StrMenuAnime, 15},
    {"AnimeOnionNextPrev", 9, Trans_StrMenuAnime, 20},
    {"AnimeOnionNextPrevLoop", 9, Trans_StrMenuAnime, 21},
    {"AnimeOnionNum1", 9, Trans_StrMenuAnime, 34},
    {"AnimeOnionNum2", 9, Trans_StrMenuAnime, 35},
    {"AnimeOnionNum3", 9, Trans_StrMenuAnime, 36},
    {"AnimeOnionBase", 9, Trans_StrMenuAnime, 19},
    {"AnimeOnionFirst", 9, Trans_StrMenuAnime, 38},
    {"AnimeOnionLast", 9, Trans_StrMenuAnime, 39},
    {"AnimeOnionBright", 9, Trans_StrMenuAnime, 31},
    {"AnimeOnionOpacity", 9, Trans_StrMenuAnime, 32},
    {"AnimeOnionColor", 9, Trans_StrMenuAnime, 37},
    {"AnimeOnionPlay", 9, Trans_StrMenuAnime, 18},
    {"AnimeOnionUpper", 9, Trans_StrMenuAnime, 16},
    {"AnimeOnionLower", 9, Trans_StrMenuAnime, 17},
    {"ToolBrush", 10, Trans_StrMenuTool, 1},
    {"ToolDotBrush", 10, Trans_StrMenuTool, 3},
    {"ToolEraser", 10, Trans_StrMenuTool, 2},
    {"ToolMove", 10, Trans_StrMenuTool, 4},
    {"ToolBucket", 10, Trans_StrMenuTool, 6},
    {"ToolGradient", 10, Trans_StrMenuTool, 7},
    {"ToolFill", 10, Trans_StrMenuTool, 5},
    {"ToolFillLasso", 10, Trans_StrMenuTool, 18},
    {"ToolSelect", 10, Trans_StrMenuTool, 8},
    {"ToolLasso", 10, Trans_StrMenuTool, 16},
    {"ToolWand", 10, Trans_StrMenuTool, 9},
    {"ToolSelectPen", 10, Trans_StrMenuTool, 10},
    {"ToolSelectErase", 10, Trans_StrMenuTool, 11},
    {"ToolObject", 10, Trans_StrMenuTool, 15},
    {"ToolDivide", 10, Trans_StrMenuTool, 17},
    {"ToolText", 10, Trans_StrMenuTool, 14},
    {"ToolSpoit", 10, Trans_StrMenuTool, 12},
    {"ToolHand", 10, Trans_StrMenuTool, 13},
    {"WindowFull", 11, Trans_StrMenuWindow, 22},
};

} // namespace

// The span points into a constant table that lives as long as the program, so a caller may keep it
// and has nothing to free. An entry's position is the group number the rows use: position 3 is the
// second Trans_StrMenuLayer entry, id 32, which the Filter rows name with group 3. Inserting or
// moving an entry therefore means renumbering the group column of the rows as well.
std::span<const TShortcutNameGroup> MainMisc::ShortcutNameGroups()
{
    return kNameGroups;
}

// Same lifetime as the groups. Each row's group must be a position in ShortcutNameGroups(), at
// present 0 to 11, because TranslateShortcut uses it directly as an array index. A row's text
// function need not be that of its group: LayerVisible takes its name from Trans_StrLayer with id
// 305 but stands in group 2, which is titled by Trans_StrMenuLayer.
std::span<const TShortcutNameRow> MainMisc::ShortcutNameRows()
{
    return kNameRows;
}

// Returns a new list of separate wildcard patterns, one per extension, so JPEG takes three
// entries. They carry no description and no separators; a caller that wants a single dialog filter
// string has to join them itself.
QStringList MainMisc::NewFileFilter()
{
    return {QStringLiteral("*.qvp"),  QStringLiteral("*.png"), QStringLiteral("*.jpg"),
            QStringLiteral("*.jpeg"), QStringLiteral("*.jpe"), QStringLiteral("*.gif"),
            QStringLiteral("*.psd"),  QStringLiteral("*.bmp")};
}

// Works in two passes, category titles first and then the rows that refer to them. The texts are
// those of the language in force during the call, so the language has to be chosen before it runs.
void MainMisc::TranslateShortcut()
{
    // A reference to the manager's own store, not a copy, so the names land in the live records.
    // The manager must already exist here.
    CKestvormelShortcut& store = Man()->Shortcut();
    QString categories[std::size(kNameGroups)];
    // Each title is looked up once and then shared by all rows of its group. The array takes its
    // size from the table, so a new group needs no change here.
    for (size_t g = 0; g < std::size(kNameGroups); ++g)
        categories[g] = vesk::VormelQt::r4s(kNameGroups[g].table(kNameGroups[g].id));
    // For example, the row EditUndo with group 1 and id 1 gets Trans_StrMenuEdit(1) as its name
    // and categories[1], which is Trans_StrMenuEdit(0), as its category. The action ids are plain
    // ASCII, so the Latin-1 conversion keeps them exact as keys.
    for (const TShortcutNameRow& row : kNameRows)
        store.Translate(QString::fromLatin1(row.actionId), vesk::VormelQt::r4s(row.table(row.id)),
                        categories[row.group]);
}

// The checks that can refuse run before a canvas exists, so those exits have nothing to undo; only
// a failed resume has to clean up. The path file is not opened here but passed on to the canvas
// with the other two paths.
WidgetCanvas* MainMisc::ResumeAutoSaveFile(const std::wstring& documentPath, const std::wstring& qvzPath,
                                           const std::wstring& pathFile)
{
    // The wide path goes through UTF-8 to reach the string type that the file functions take.
    if (!vesk::IsFileExists(vesk::utf8_to_nstring(vesk::unicode_to_utf8(qvzPath)))) return nullptr;
    // May be null, which is tested below before the document slots are asked about.
    CMainServices* main = MainServices();
    // Every document slot taken: the auto-save stays on disk for a later start.
    if (!main || !vesk::AM()->CanCreateData()) return nullptr;
    // The main window's widget becomes the Qt parent and so the owner; the pointer returned at the
    // end is not the caller's to delete.
    auto* canvas = new WidgetCanvas(main->asWidget());
    // The canvas has to hold its document before the main window is told about it, so this comes
    // ahead of AfterInitChild0.
    if (!canvas->ResumeQVZAndAttach(documentPath, qvzPath, pathFile)) {
        // Without this the failed canvas would stay a child of the main window until that window
        // is destroyed. Deleting it also takes it off the parent's list of children, and the main
        // window has not yet been handed it through AfterInitChild0.
        delete canvas;
        return nullptr;
    }
    // Reached only with a resumed document. It is given the document's path, not that of the
    // auto-save file the content came from.
    main->AfterInitChild0(canvas, documentPath);
    return canvas;
}
