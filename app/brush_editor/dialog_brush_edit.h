// The brush editor: one modeless dialog that edits every setting of the current brush record. It writes
// each change straight into the record the brush list owns, publishes it to the list, the dock controls
// and the canvases, and keeps a backup of the record as it was loaded for Cancel and Revert.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/brush/brush_editor_port.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class WidgetBrushEditOption;
class WidgetBrushEditOption2;
class WidgetBrushEditOptionComp;
class WidgetBrushEditPP;
class WidgetBrushEditPreview;
class WidgetBrushEditPressure;
class WidgetBrushEditTexture;
class WidgetTrackbarSimple;
class WidgetTrackbarSimple2;

namespace vesk {
class CBrushInfo;
}

class DialogBrushEdit : public QDialog, public CBrushEditorPort
{
    Q_OBJECT

public:
    // The type lists of the type combo.
    enum TTypeList {
        kTypesOrdinary = 0,
        kTypesBitmap = 1,
        kTypesScript = 2,
        kTypesEraserTool = 3,
        kTypesUnified = 4
    };

    explicit DialogBrushEdit(QWidget* parent = nullptr);
    ~DialogBrushEdit() override;

    // Shows the brush and makes it the edited record; with backup it first becomes the revert target.
    // A null brush copies the backup into the edited record and shows that (revert). Loading writes
    // nothing into the record. The record belongs to the brush list and must outlive the editing.
    void getBrushInfo(vesk::CBrushInfo* brush, bool selectName, bool backup);
    // The port the brush list and its controls reach the editor through.
    QDialog* Dialog() override { return this; }
    void EditBrush(vesk::CBrushInfo* brush, bool selectName, bool backup) override
    {
        getBrushInfo(brush, selectName, backup);
    }
    void FollowOpacity() override;
    vesk::CBrushInfo* BrushInfo() const { return brush; }
    const vesk::CBrushInfo* Backup() const { return backup.get(); }

    // Writes every control into the edited record; without noRefresh it then refreshes and publishes.
    // stroke names the stroke preview to redraw: 0, 1, 2, or -1 for all three.
    void setBrushInfo(bool noRefresh, int stroke);
    void setBrushInfoStroke(int stroke) { setBrushInfo(false, stroke); }
    void setBrushInfoName();

    // Publishes a change of the current brush to the list, its thumbnail, the stroke preview and the dock
    // controls; the light form only redraws the list.
    static void ApplyInfo(bool full);
    void ApplyInfo() { ApplyInfo(true); }

    // Reads the bars the user worked since the last refresh into the record and writes the captions; a bar
    // the user left alone never overwrites its field (it may not be able to show the value exactly).
    void onUpdateCaption();
    void onUpdateCaptionOption();
    void updatePreview();
    void updatePreviewStroke();
    // Redraws the preview of stroke 0, 1 or 2 (-1: all three) and shows or hides all three.
    void updatePreviewStroke(int stroke);
    void updatePreviewAll();
    void updateBlendComboEnabled();
    void updateOpacityControl();
    void OnValueInit();
    void OnValueChanged();
    // Which bars the user worked: the size bar, the minimum-width and opacity pair, the texture strength.
    enum TBars { kBarSize = 1, kBarPercent = 2, kBarEffect = 4 };
    // Marks bars as worked by the user, so that the next caption refresh writes their fields.
    void MarkBarsChanged(int bars) { barsChanged |= bars; }

    int StrokeIndex() const;
    int TipIndex() const;
    void SetTipIndex(int index);
    void InsertTip(int a, int b);
    void OnActivate();
    void UpdateMaterial();

    static QString Str(int id);
    // The type list the combo shows for a brush with the current tool.
    static int TypeList(const vesk::CBrushInfo& brush);
    // The type combo's entry for the brush's type in a list.
    static int TypeEntry(int list, const vesk::CBrushInfo& brush);

    // The brush texture files of the texture folder and their display names, and the combo helpers.
    static void EnumTextureFiles();
    static void InitTextureCombo(QComboBox* combo, bool withNone);
    static void UpdateComboMaterial(QComboBox* combo, std::vector<QString>& entries);
    static void ApplyBrushOptionTranslation(const vesk::CBrushInfo& brush, QLabel* const* labels);

    static int gPosX, gPosY, gPosW, gPosH;
    static bool gPosInit;
    static int gLastTabOld, gLastTabUnified;
    static QStringList gTextureFiles, gTextureNames;

    // The controls, reached by the pages and the track-bar functions.
    QLineEdit* nameEdit = nullptr;
    QComboBox* typeCombo = nullptr;
    QComboBox* blendCombo = nullptr;
    QLabel* bmpLabel = nullptr;
    QComboBox* bmpCombo = nullptr;
    QPushButton* galleryButton = nullptr;
    WidgetTrackbarSimple2* sizeBar = nullptr;
    QLineEdit* sizeEdit = nullptr;
    WidgetTrackbarSimple* minBar = nullptr;
    QLabel* minLabel = nullptr;
    WidgetTrackbarSimple* opacityBar = nullptr;
    QLabel* opacityLabel = nullptr;
    QCheckBox* checkPressWidth = nullptr;
    QCheckBox* checkPressTrans = nullptr;
    QCheckBox* checkSoftEdge = nullptr;
    QTabWidget* tabs = nullptr;
    QPushButton* revertButton = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    WidgetBrushEditOption* option = nullptr;
    WidgetBrushEditOption2* option2 = nullptr;
    WidgetBrushEditOptionComp* optionComp = nullptr;
    WidgetBrushEditPressure* pressure = nullptr;
    WidgetBrushEditTexture* texture = nullptr;
    WidgetBrushEditPP* pp = nullptr;
    QScrollArea* ppArea = nullptr;
    WidgetBrushEditPreview* preview = nullptr;
    // The previews of stroke layers 0, 1 and 2; the column shows them bottom-up.
    WidgetBrushEditPreview* strokePreview[3] = {};
    std::vector<QString> imageEntries;
    bool optionChanged = false;

    // Run by the 50 ms timer: writes a pending option change 501 ms after the last slider move.
    void checkOptionChanged();

public Q_SLOTS:
    void setBrushInfo() { setBrushInfo(false, -1); }
    void onSlideChanged(int value);
    void onTabChanged(int index);
    void onBrushName(const QString& text);
    void onTypeSelect();
    void onBlendSelect();
    void onBmpSelect();
    void onBmpGallery();
    void onEditWidthUp();
    void onRevert(bool checked = false);
    void onCancel(bool checked = false);
    void onReject();

    void setVisible(bool visible) override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fillTypeCombo(int list);
    void fillTabs();

    vesk::CBrushInfo* brush = nullptr;
    std::unique_ptr<vesk::CBrushInfo> backup;
    bool rebuilding = false;
    int barsChanged = 0;
    bool blendPicked = false;
    int editedId = 0;
    int typeList = -1;
    uint64_t lastOptionMove = 0;
    int timerId = 0;
};

// The one editor; null until it is constructed.
DialogBrushEdit* GetBrushEdit();
// A new editor as a child of parent: the maker the program installs for the brush list.
CBrushEditorPort* NMakeBrushEditor(QWidget* parent);

// The track bars' plain callbacks; each does nothing while there is no editor.
void gBrushEditSizeTrackDown();
void gBrushEditSizeTrackMove();
void gBrushEditSizeTrackUp();
void gBrushEditOpaqueTrackUp();
void gBrushEditPressureTrackUp();
void gBrushEditCaption();
void gBrushEditTextureEffectUp();
