#include <QMessageBox>

#include "app/dialogs/developer/widget_stroke_debug.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/document_area.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "tests/app/shell/action_check.h"
#include "vesk/runtime/task.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// A language is chosen for the next start: the program says so and closes, and the refreshed item is
// ticked. From another language than the row's, chosen the same way first.
TActionRow Language(A action, int index)
{
    return {action,
            [index](CActionCheck& h) {
                if (h.window().languageIndex() != index) return;
                h.use(index == 1 ? A::action_HelpAuto : A::action_HelpEnglish);
                h.window().show();
                h.settle();
            },
            kEffectDialog | kEffectWindow,
            [action, index](CActionCheck& h) {
                EXPECT_EQ(h.window().languageIndex(), index);
                EXPECT_FALSE(h.window().isVisible()) << "the program did not close for its new language";
                h.refreshMenusOf(action);
                EXPECT_TRUE(h.ui()->action(action)->isChecked());
                h.window().show();
                h.settle();
            },
            "In order to update the language setting"};
}

const TActionRow kRows[] = {
    {A::action_HelpOfficial, nullptr, kEffectUrl},
    {A::action_HelpAbout, nullptr, kEffectDialog, nullptr, "DialogAbout"},
    {A::action_HelpQt, nullptr, kEffectDialog, nullptr, "About Qt"},
    {A::action_HelpStaff, nullptr, kEffectDialog, nullptr, "DialogStaff"},
    {A::action_HelpExportSettings, nullptr, kEffectDialog, nullptr, "Do you want to back up your brushes"},
    {A::action_HelpImportSettings, nullptr, kEffectDialog, nullptr, "DialogSettingsImport"},
    Toggles(A::action_HelpMT, nullptr, [](CActionCheck&) { return NMultiThread(); }),
    Toggles(A::action_HelpBrushDirty, nullptr, [](CActionCheck&) { return CDovid::UpdateDirty(); }),
    Toggles(
        A::action_HelpStrokeLog, nullptr,
        [](CActionCheck& h) { return h.window().Central()->strokeDebug->isVisible(); }, kEffectWindow),
    Toggles(A::action_HelpEventThread, nullptr,
            [](CActionCheck&) { return AM()->System()->eventThread != 0; }),
    {A::action_HelpConfig, nullptr, kEffectUrl},
    {A::action_HelpRestoreBrushKV, [](CActionCheck& h) { h.answers().pressButton(QMessageBox::Cancel); },
     kEffectDialog, nullptr, "Are you sure you want to initialize the brush?"},
    {A::action_HelpRestoreGrads, [](CActionCheck& h) { h.answers().pressButton(QMessageBox::Cancel); },
     kEffectDialog, nullptr, "Are you sure you want to initialize the gradients?"},
    {A::action_HelpDeleteBrushKV, [](CActionCheck& h) { h.answers().pressButton(QMessageBox::Cancel); },
     kEffectDialog, nullptr, "Are you sure you want to delete all brushes?"},
    {A::action_HelpParentLayer, TwoLayers, kEffectUndo},
    Language(A::action_HelpJapanese, 2),
    Language(A::action_HelpChineseSimp, 3),
    Language(A::action_HelpChineseTrad, 4),
    Language(A::action_HelpKorean, 5),
    Language(A::action_HelpPortugues, 6),
    Language(A::action_HelpSpanish, 7),
    Language(A::action_HelpGerman, 8),
    Language(A::action_HelpFrench, 9),
    Language(A::action_HelpRussian, 10),
    Language(A::action_HelpAuto, 0),
    // Last, so that the tests after this one read English.
    Language(A::action_HelpEnglish, 1),
};

constexpr const char* kDeveloper = "the Help menu's refresh hides the developer dialogs every time";
constexpr const char* kOldSettings = "the Help menu's refresh hides the old-settings import every time";
constexpr const char* kWintab = "the Help menu's refresh hides the tablet interface switch every time";
constexpr const char* kLanguages =
    "the Help menu's refresh hides the three languages without complete texts every time";
constexpr const char* kDebugMenu =
    "the Debug sub-menu shows only while the developer dialog exists, which only hidden items open";

const TInertRow kInert[] = {
    {A::action_HelpDebugDialog, TInert::Hidden, kDeveloper},
    {A::action_HelpDebugDialog2, TInert::Hidden, kDeveloper},
    {A::action_HelpBenchDialog, TInert::Hidden, kDeveloper},
    {A::action_HelpImportOldSettings, TInert::Hidden, kOldSettings},
    {A::action_HelpWintab, TInert::Hidden, kWintab},
    {A::action_HelpHindi, TInert::Hidden, kLanguages},
    {A::action_HelpBengali, TInert::Hidden, kLanguages},
    {A::action_HelpPolish, TInert::Hidden, kLanguages},
    {A::action_HelpDebugUpdateRegion, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugShowStroke, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugShowFragment, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugLayer, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugLayerBound, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugLayerTile, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugCopyTile, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugLayerTileEditCount, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugViewDelay, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugKeyState, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugPxv, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugEnableTileAllocator, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebugEnableImgHandle, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebug0, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebug1, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebug2, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebug3, TInert::Hidden, kDebugMenu},
    {A::action_HelpDebug4, TInert::Hidden, kDebugMenu},
};

} // namespace

KV_ACTION_GROUP(menu_Help, kRows, kInert)
