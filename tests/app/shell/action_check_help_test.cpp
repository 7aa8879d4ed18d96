#include <QMessageBox>

#include "app/shell/document_area.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk::test;
using A = TFormAction;

// A switch of the Help menu: ticked after the trigger, put back by the next.
TActionRow Switch(A action, unsigned more = kEffectNone)
{
    return {action, nullptr, kEffectTick | more, [action](CActionCheck& h) {
                h.use(action);
                h.refreshMenusOf(action);
                EXPECT_EQ(h.ui()->action(action)->isChecked(), h.before().checked);
            }};
}

// A language is chosen only while no document is open; its item is ticked afterwards.
TActionRow Language(A action)
{
    return {action, nullptr, kEffectNone, [action](CActionCheck& h) {
                h.refreshMenusOf(action);
                EXPECT_TRUE(h.ui()->action(action)->isChecked());
            }};
}

const TActionRow kRows[] = {
    {A::action_HelpOfficial, nullptr, kEffectUrl},
    {A::action_HelpAbout, nullptr, kEffectDialog},
    {A::action_HelpQt, nullptr, kEffectDialog},
    {A::action_HelpStaff, nullptr, kEffectDialog},
    {A::action_HelpExportSettings, nullptr, kEffectDialog},
    {A::action_HelpImportSettings, nullptr, kEffectDialog},
    Switch(A::action_HelpMT),
    Switch(A::action_HelpBrushDirty),
    Switch(A::action_HelpStrokeLog, kEffectWindow),
    Switch(A::action_HelpEventThread),
    {A::action_HelpConfig, nullptr, kEffectUrl},
    {A::action_HelpRestoreBrushKV, [](CActionCheck& h) { h.answers().pressButton(QMessageBox::Cancel); },
     kEffectDialog},
    {A::action_HelpRestoreGrads, [](CActionCheck& h) { h.answers().pressButton(QMessageBox::Cancel); },
     kEffectDialog},
    {A::action_HelpDeleteBrushKV, [](CActionCheck& h) { h.answers().pressButton(QMessageBox::Cancel); },
     kEffectDialog},
    {A::action_HelpParentLayer, TwoLayers, kEffectUndo},
    Language(A::action_HelpJapanese),
    Language(A::action_HelpChineseSimp),
    Language(A::action_HelpChineseTrad),
    Language(A::action_HelpKorean),
    Language(A::action_HelpPortugues),
    Language(A::action_HelpSpanish),
    Language(A::action_HelpGerman),
    Language(A::action_HelpFrench),
    Language(A::action_HelpRussian),
    Language(A::action_HelpAuto),
    // Last, so that the tests after this one read English.
    Language(A::action_HelpEnglish),
};

const TInertRow kInert[] = {
    // The developer dialogs, the old-settings import, the tablet interface switch and the three
    // languages without complete texts are hidden by the menu refresh every time.
    {A::action_HelpDebugDialog, TInert::Hidden},
    {A::action_HelpDebugDialog2, TInert::Hidden},
    {A::action_HelpBenchDialog, TInert::Hidden},
    {A::action_HelpImportOldSettings, TInert::Hidden},
    {A::action_HelpWintab, TInert::Hidden},
    {A::action_HelpHindi, TInert::Hidden},
    {A::action_HelpBengali, TInert::Hidden},
    {A::action_HelpPolish, TInert::Hidden},
    // The Debug sub-menu shows only while the developer dialog exists, which the hidden items above open.
    {A::action_HelpDebugUpdateRegion, TInert::Hidden},
    {A::action_HelpDebugShowStroke, TInert::Hidden},
    {A::action_HelpDebugShowFragment, TInert::Hidden},
    {A::action_HelpDebugLayer, TInert::Hidden},
    {A::action_HelpDebugLayerBound, TInert::Hidden},
    {A::action_HelpDebugLayerTile, TInert::Hidden},
    {A::action_HelpDebugCopyTile, TInert::Hidden},
    {A::action_HelpDebugLayerTileEditCount, TInert::Hidden},
    {A::action_HelpDebugViewDelay, TInert::Hidden},
    {A::action_HelpDebugKeyState, TInert::Hidden},
    {A::action_HelpDebugPxv, TInert::Hidden},
    {A::action_HelpDebugEnableTileAllocator, TInert::Hidden},
    {A::action_HelpDebugEnableImgHandle, TInert::Hidden},
    {A::action_HelpDebug0, TInert::Hidden},
    {A::action_HelpDebug1, TInert::Hidden},
    {A::action_HelpDebug2, TInert::Hidden},
    {A::action_HelpDebug3, TInert::Hidden},
    {A::action_HelpDebug4, TInert::Hidden},
};

} // namespace

KV_ACTION_GROUP(menu_Help, kRows, kInert)
