// The list panel of the brush dock: the user's brushes and erasers, each list with its groups, shown one at
// a time through the engine-drawn list model, and the switch that makes the chosen entry the engine's
// current brush. It also keeps the list files, the default lists and the built-in presets, adds, copies
// and deletes brushes together with the files only they use, groups and searches them, and writes and
// reads brush set files.
//
// Four lists, addressed as slot = view type x 2 + list type: 0 brushes, 1 brushes found by the search,
// 2 erasers, 3 erasers found by the search. Slots 0 and 2 are saved.
//
// Records never move under a reader: every edit that inserts, erases, reorders or rebuilds entries first
// drops the model's rows waiting for thumbnails, waits until no thumbnail is rendering, holds the stroke
// lock of the shared tool settings while it changes the vectors, and forgets the record SetCurrentBrush
// remembered, so that the next SetCurrentBrush points the engine at the entry's new place.
//
// Threads: the UI thread.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/panels/brush_list.h"
#include "engine/brush/brush_list_item.h"
#include "vesk/core/tick.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

class QAction;
class QScrollBar;
class QSettings;
class CBrushEditorPort;

namespace vesk {
class CDovidBrushResource;
class VormelManager;
} // namespace vesk

// The user's brush folders (each ending with "/") and the list files beside them.
struct TBrushFolders
{
    QString data;
    QString bitmap;
    QString script;
    QString texture;
    QString path;
    QString BrushNew() const { return data + QStringLiteral("BrushNew.xml"); }
    QString EraserNew() const { return data + QStringLiteral("EraserNew.xml"); }
    QString BrushNewTmp() const { return data + QStringLiteral("BrushNewTmp.xml"); }
    QString EraserNewTmp() const { return data + QStringLiteral("EraserNewTmp.xml"); }
    QString BrushIni() const { return data + QStringLiteral("Brush.ini"); }
    QString EraserIni() const { return data + QStringLiteral("Eraser.ini"); }
    QString BrushGroupIni() const { return data + QStringLiteral("BrushGroup.ini"); }
    QString EraserGroupIni() const { return data + QStringLiteral("EraserGroup.ini"); }
};

class WidgetBrushList : public QWidget
{
    Q_OBJECT

public:
    enum TBrushPreset {
        kPresetPen = 0,
        kPresetPenFade,
        kPresetPencil,
        kPresetPencil2,
        kPresetPencil3,
        kPresetEraser,
        kPresetAir,
        kPresetAir2,
        kPresetWater,
        kPresetWater2,
        kPresetBlur,
        kPresetFinger,
        kPresetMix,
        kPresetMix2,
        kPresetEdge,
        kPresetEdge2,
        kPresetBitmapHira,
        kPresetBitmapLeaf,
        kPresetBitmapLeaf2,
        kPresetBitmapFlower,
        kPresetBitmapParticle,
        kPresetBitmapStar,
        kPresetBitmapStar2,
        kPresetBitmapStar3,
        kPresetBitmapStalk,
        kPresetBitmapStalk2,
        kPresetBitmapStalk3,
        kPresetBitmapArrow,
        kPresetBitmapRamen,
        kPresetScriptMarker,
        kPresetScriptMoco,
        kPresetScriptSymmX,
        kPresetScriptSymmRot,
        kPresetScriptSymmRot2,
        kPresetScriptThorn,
        kPresetScriptKakeami,
        kPresetScriptMizutama,
        kPresetScriptAnalog,
        kPresetBitmapVormel,
        kPresetBitmapVormel2,
        kPresetBitmapVormel3,
        kPresetCount
    };
    static constexpr int kBuiltinSetCount = 100;

    explicit WidgetBrushList(QWidget* parent = nullptr);
    ~WidgetBrushList() override;

    // --- Folders, hooks and diagnostics (process-wide). ---
    // The folders below a data folder (ending with "/"); the engine's brush folders follow. Until set, the
    // application's data folder.
    static void SetDataFolder(const QString& dataFolder);
    static TBrushFolders Folders();
    // Where the built-in brush set files lie; empty: "brush_preset/" beside the executable.
    static void SetPresetFolder(const QString& folder);
    static QString PresetFolder();
    // Debug and benchmark lines go to the main window's logs and, when set, to this sink as well.
    static void SetDebugSink(std::function<void(const QString&)> sink);
    static void AddDebug(const QString& text);
    // The tick the script trial and the thumbnails measure with (null: NTick).
    static void SetClock(vesk::TTickSource clock);
    static uint64_t Now();

    // --- The lists and the current brush. ---
    void SetBrush(int index);
    void SetCurrentBrush();
    vesk::CBrushInfo* activeBrush();
    void DeleteAll();
    void SetViewType(int type);
    int GetViewType() const { return viewType; }
    void SetListType(int type) { listType = type; }
    int GetListType() const { return listType; }
    void OnResize();
    // The simple display: compact rows (the type swatch, the size and the name) instead of rows with the
    // brush's stroke thumbnail. Off at every start and never saved.
    void SetSimple(bool on);
    bool IsSimple() const { return model.rowMode == 0; }
    static QString Str(int id);

    std::vector<vesk::CBrushListItem>& Items(int slot) { return lists[size_t(slot)]; }
    std::vector<vesk::CBrushListGroup>& Groups(int slot) { return groups[size_t(slot)]; }
    int& ActiveIndex(int slot) { return activeIndices[size_t(slot)]; }
    int Slot() const { return viewType * 2 + listType; }
    // The list the model shows (never null: the slot's vector).
    std::vector<vesk::CBrushListItem>* ShownList() { return model.List(); }
    vesk::CDovidBrushListView& Model() { return model; }
    QScrollBar* ScrollBar() const { return bar; }
    // The record SetCurrentBrush applied last (null after a list edit).
    const vesk::CBrushInfo* RememberedBrush() const { return lastBrush; }

    // --- List files and default lists. ---
    static int openSettingsBrush(const QString& path, std::vector<vesk::CBrushListItem>& items,
                                 int* activeIndex);
    static bool openSettingsBrushNew(const QString& path, std::vector<vesk::CBrushListItem>& items,
                                     std::vector<vesk::CBrushListGroup>& groups, int* activeIndex);
    static bool saveSettingsBrushNew(const QString& path, const std::vector<vesk::CBrushListItem>& items,
                                     const std::vector<vesk::CBrushListGroup>& groups, int activeIndex);
    void InitListBrushNew();
    void InitListBrush();
    void InitListEraser();
    // Start-up: both lists from their files or the defaults, then the active brush made current.
    void LoadLists();
    // Both lists through their temporary files; the real files are replaced only when both were written
    // and both renames succeeded, otherwise both keep their previous content.
    bool SaveLists();
    // What made the last SaveLists fail.
    enum class TSaveFailure { None, Write, BrushRename, EraserRename };
    TSaveFailure lastSaveFailure = TSaveFailure::None;
    const QStringList& BuiltinSetNames() const { return builtinSets; }
    uint64_t loadTimeBrush = 0;
    uint64_t loadTimeEraser = 0;

    // --- Presets. ---
    static void SetPreset(vesk::CBrushInfo* brush, TBrushPreset preset);
    static QString PresetName(TBrushPreset preset);
    static void SetPresetMaterial(vesk::CBrushInfo* brush, const QString& resource);
    static void SetPresetScript(vesk::CBrushInfo* brush, const QString& resource, const std::wstring& name);
    static void SetPresetUnified(vesk::CBrushInfo* brush, int kind);
    static QString PresetNameUnified(int kind);
    static void InitPresetTextures();
    static void InitPresetTexture(const QString& resource);
    static void InitPresetSVGPath();
    static void InitPresetSVGPath(const QString& resource);
    // Copies a resource into the folder under its own name; an existing file stays. False when nothing
    // is there afterwards.
    static bool InstallResource(const QString& resource, const QString& folder);
    void RestorePreset();

    // --- Editing. ---
    void UpdateView();
    void ResizeScrollBar();
    void updateCursor();
    void NextBrush();
    void PrevBrush();
    void OpacityDown();
    void OpacityUp();
    void AfterOpacity();
    vesk::CBrushInfo* AddBrush(vesk::CBrushInfo& brush, bool joinGroup);
    void AddBrushNormal();
    void AddBrushEraser();
    void AddBrushUnified();
    void AddBrushPreset();
    void AddBrushPresetUnified();
    void AddBrushStore();
    void AddBrushScript();
    // A brush of the tip file in the brush pictures' folder; chosen: the painter's file it was copied from
    // (empty where the program made the tip), which words about it name.
    void AddBrushBitmap(const QString& file, const QString& name, const QString& chosen = QString());
    void DuplicateActiveBrush();
    void DeleteActiveBrush();
    void DeleteBrush();
    void DeleteBrush(int index);
    std::vector<vesk::CBrushInfo*> ListAll();
    void UpdateCurrentThumbCache();
    // The brush editor, made on first use through the installed maker (null while none is installed).
    CBrushEditorPort* GetEditDialog();
    bool EditDialogVisible() const;
    void OpenEditDialog();
    void ShowEditDialog(vesk::CBrushInfo* brush);
    void ToggleEditDialog();
    void ExportQVB() { onMenuExport(); }
    // What the import and export-all commands do once their dialog has answered. ExportAll is false when
    // it wrote nothing (declined) or a file failed.
    void ImportFiles(const QStringList& files);
    bool ExportAll(const QString& folder);
    void ImportQVB() { onMenuImport(); }
    int MenuGroup() const { return menuGroup; }
    void SetMenuGroup(int g) { menuGroup = g; }

    // --- Groups and search. ---
    int AddFolder(const std::wstring& name);
    void AddFolder();
    bool CanDeleteGroup();
    void InsertGroup(int o, int a, int b);
    void ApplySearch();
    void SyncFiltered();
    // The search text comes from the dock's search box; null: no text.
    void SetSearchSource(std::function<QString()> source) { searchSource = std::move(source); }

    // --- Brush set files and images. ---
    static bool ImportBrushGallery(QWidget* parent, QString& name, QString& file, QString* chosen = nullptr);
    // The gallery's checks and copy for a picked file: a document over 2048 pixels either way is refused.
    static bool AcceptGalleryFile(const QString& path, QString& name, QString& file);
    void AddBrushBitmap();
    void AddBrushBitmap(vesk::CImageTile32& image, const QString& name);
    void AddBrushCanvas(int mode);
    static void LoadUnifiedMaterial(vesk::CBrushInfo* brush);
    static void LoadBrushTexture(vesk::CBrushInfo* brush, vesk::CDovidBrushResource* resource);
    // The file name export-all gives a brush: separators, ".." and control characters become "_".
    static QString ExportFileName(const std::wstring& name);

    // The context menus, built as a right-button release builds them (for inspection).
    void FillGroupMenu(class QMenu* menu, int group);
    void FillBrushMenu(class QMenu* menu);

    QAction* actGroupName = nullptr;
    QAction* actGroupDelete = nullptr;
    QAction* actGroupRelease = nullptr;
    QAction* actGroupUpper = nullptr;
    QAction* actGroupLower = nullptr;
    QAction* actExport = nullptr;
    QAction* actImport = nullptr;
    QAction* actConvert = nullptr;

public Q_SLOTS:
    void onScroll(int value);
    void onSliderReleased();
    void onRemove();
    void onMenuGroupName();
    void onMenuGroupDelete();
    void onMenuGroupRelease();
    void onMenuGroupUpper();
    void onMenuGroupLower();
    void onMenuExport();
    void onMenuImport();
    void onMenuExportAll();
    void onMenuImportList() {}
    void onMenuConvert();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Held for one edit of the lists: see the header comment.
    class CListEdit
    {
    public:
        explicit CListEdit(WidgetBrushList* panel);
        ~CListEdit();
        CListEdit(const CListEdit&) = delete;
        CListEdit& operator=(const CListEdit&) = delete;

    private:
        std::unique_lock<std::mutex> lock;
    };
    friend class CListEdit;

    void BindModel();
    void ForgetCurrent() { lastBrush = nullptr; }
    void SaveAfterEdit();
    void OpenEditorOn(vesk::CBrushInfo* brush);
    bool RemoveIfUnused(const QString& folder, const std::wstring& file, int users, const char* removed,
                        const char* failed, const char* using_);

    int listType = 0;
    std::vector<vesk::CBrushListItem> lists[4];
    std::vector<vesk::CBrushListGroup> groups[4];
    int activeIndices[4] = {0, 0, 0, 0};
    int scrollPos[4] = {0, 0, 0, 0};
    QStringList builtinSets;
    int viewType = 0;
    vesk::CDovidBrushListView model;
    const vesk::CBrushInfo* lastBrush = nullptr;
    // Set while a brush whose files were just read is added: SetCurrentBrush does not read them again.
    bool tipsRead = false;
    int lastMode = -1;
    int timerId = 0;
    vesk::CImage32 iconGear;
    vesk::CImage32 iconPlus;
    vesk::CImage32 iconMinus;
    CBrushEditorPort* editDialog = nullptr;
    QScrollBar* bar = nullptr;
    double pixelRatio = 1.0;
    int mouseState = 1;
    int menuGroup = -1;
    std::function<QString()> searchSource;
};
