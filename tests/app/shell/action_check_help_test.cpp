#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QTest>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/dialogs/developer/widget_stroke_debug.h"
#include "app/glue/vormel_manager.h"
#include "app/settings/dialog_settings_import.h"
#include "app/shell/document_area.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "tests/app/shell/action_check.h"
#include "vesk/runtime/task.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

constexpr const char* kInforms = "the dialog only informs: it has nothing to apply";

size_t Brushes()
{
    return Man()->Brush()->List()->ShownList()->size();
}

// The brushes, the backups and the gradients when the set-up ended; rows run one at a time.
size_t gBrushes = 0;
QStringList gBackups;
size_t gGrads = 0;

// The settings backups, by name: each a folder named by the time it was made.
QStringList Backups(CActionCheck& h)
{
    QStringList names = QDir(h.window().settingsBackupFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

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
    {A::action_HelpAbout, nullptr, kEffectDialog, nullptr, "DialogAbout", kInforms},
    // Qt's own box takes the active window for its parent: the main window, whose menu was clicked.
    {A::action_HelpQt,
     [](CActionCheck& h) {
         h.window().activateWindow();
         EXPECT_TRUE(QTest::qWaitForWindowActive(&h.window()));
     },
     kEffectDialog, nullptr, "About Qt", kInforms},
    {A::action_HelpStaff, nullptr, kEffectDialog, nullptr, "DialogStaff", kInforms},
    // OK backs the settings up into a new folder of the backup folder; the offer to show it is declined.
    {A::action_HelpExportSettings,
     [](CActionCheck& h) {
         gBackups = Backups(h);
         h.answers().pressButton(QMessageBox::Ok);
         h.answers().pressButton(QMessageBox::No);
     },
     kEffectDialog,
     [](CActionCheck& h) {
         const QStringList now = Backups(h);
         ASSERT_EQ(now.size(), gBackups.size() + 1);
         const QString made = h.window().settingsBackupFolder() + QLatin1Char('/') + now.last();
         EXPECT_FALSE(QDir(made).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
             << "the backup is empty";
     },
     "Do you want to back up your brushes"},
    // A backup made by the menu, then the gradients cut to one: importing the backup gives them back.
    {A::action_HelpImportSettings,
     [](CActionCheck& h) {
         gGrads = h.window().Grads().size();
         ASSERT_GT(gGrads, 1u);
         h.answers().pressButton(QMessageBox::Ok);
         h.answers().pressButton(QMessageBox::No);
         h.use(A::action_HelpExportSettings);
         ASSERT_FALSE(Backups(h).isEmpty());
         h.window().Grads().resize(1);
         AnswerWith<DialogSettingsImport>(h, [](DialogSettingsImport* d) {
             ASSERT_GE(d->combo->count(), 2);
             d->combo->setCurrentIndex(d->combo->count() - 1);
             PressOk(d);
         });
         h.answers().pressButton(QMessageBox::Ok);
     },
     kEffectDialog, [](CActionCheck& h) { EXPECT_EQ(h.window().Grads().size(), gGrads); },
     "DialogSettingsImport"},
    Toggles(A::action_HelpMT, nullptr, [](CActionCheck&) { return NMultiThread(); }),
    Toggles(A::action_HelpBrushDirty, nullptr, [](CActionCheck&) { return CDovid::UpdateDirty(); }),
    Toggles(
        A::action_HelpStrokeLog, nullptr,
        [](CActionCheck& h) { return h.window().Central()->strokeDebug->isVisible(); }, kEffectWindow),
    Toggles(A::action_HelpEventThread, nullptr,
            [](CActionCheck&) { return AM()->System()->eventThread != 0; }),
    {A::action_HelpConfig, nullptr, kEffectUrl},
    // The tests' own data folders hold the brushes and gradients, so OK is pressed: the brush list the
    // user added to comes back as the presets give it (a second restore changes nothing more).
    {A::action_HelpRestoreBrushKV,
     [](CActionCheck& h) {
         h.open();
         h.use(A::action_BrushAdd);
         h.use(A::action_BrushAdd);
         gBrushes = Brushes();
         h.answers().pressButton(QMessageBox::Ok);
     },
     kEffectDialog,
     [](CActionCheck& h) {
         const size_t restored = Brushes();
         EXPECT_EQ(restored, gBrushes - 2);
         h.answers().pressButton(QMessageBox::Ok);
         h.use(A::action_HelpRestoreBrushKV);
         EXPECT_EQ(Brushes(), restored);
     },
     "Are you sure you want to initialize the brush?"},
    {A::action_HelpRestoreGrads,
     [](CActionCheck& h) {
         h.window().Grads().resize(1);
         h.answers().pressButton(QMessageBox::Ok);
     },
     kEffectDialog,
     [](CActionCheck& h) {
         std::vector<CGradMapMaker> presets;
         DialogGradEdit::initGrads(presets);
         ASSERT_GT(presets.size(), 1u);
         EXPECT_EQ(h.window().Grads().size(), presets.size());
     },
     "Are you sure you want to initialize the gradients?"},
    {A::action_HelpDeleteBrushKV,
     [](CActionCheck& h) {
         h.open();
         ASSERT_GT(Brushes(), 1u);
         h.answers().pressButton(QMessageBox::Ok);
     },
     kEffectDialog,
     [](CActionCheck& h) {
         // One plain pen is left to paint with.
         EXPECT_EQ(Brushes(), 1u);
         // The rows and tests after this one paint with the presets again.
         h.answers().pressButton(QMessageBox::Ok);
         h.use(A::action_HelpRestoreBrushKV);
         EXPECT_GT(Brushes(), 1u);
     },
     "Are you sure you want to delete all brushes?"},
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
