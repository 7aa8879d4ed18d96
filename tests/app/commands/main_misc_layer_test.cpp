/*
 * Tests the layer commands and the enabling of filters on a real main window. Each test opens a
 * canvas, brings its engine into a known state, runs a command through MainMisc or a menu action,
 * and then reads back layers, pixels, enabled actions or the chosen tool. The head of the undo
 * history serves as a witness: if it has not moved, the command recorded nothing. Filter rules are
 * checked against a second table written here, so a change to a rule has to be made in both
 * places.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_comic_panel.h"
#include "app/docks/layer_property.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/base/select.h"
#include "engine/command/layer_add.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "platform/keystate/keystate.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

// Built on the plain UI fixture, so the MainMisc prompts are not replaced here; only dialogs
// queued on modal are answered.
class MainMiscLayer : public vesk::test::UiTest
{
protected:
    MainMiscLayer()
    {
        w.resize(900, 700);
        w.show();
    }

    WidgetCanvas* Open(int width = 64, int height = 64)
    {
        return w.newCanvas(width, height, 72, kLayer32Bpp);
    }
    static CDovidEngine* Engine(WidgetCanvas* c) { return c->Canvas()->Engine(); }
    static int64_t UndoSerial(WidgetCanvas* c) { return c->Canvas()->Data()->Undo()->Head(); }
    // Compares addresses, so it finds a layer again after others were inserted around it; -1 means
    // it is no longer in the document.
    static int IndexOf(CDovidEngine* e, const CDovidLayer* layer)
    {
        for (int i = 0; i < e->LayerCount(); ++i)
            if (e->LayerAt(i) == layer) return i;
        return -1;
    }
    // Leaves count raster layers of the depth (1, 8, 16, 32 or 64), all selected, the last one active.
    static void Layers(CDovidEngine* e, int depth, int count)
    {
        // Stops when the engine refuses a deletion, which would otherwise keep this loop running
        // forever.
        while (e->LayerCount() > 0)
            if (!e->DeleteLayerAt(0)) break;
        for (int k = 0; k < count; ++k) {
            switch (depth) {
            case 1:
                e->AddLayer1(false, false);
                break;
            case 8:
                e->AddLayer8(false, false, 0);
                break;
            case 16:
                e->AddLayer16(false, false, 0);
                break;
            case 32:
                e->AddLayer32(false, false);
                break;
            default:
                e->AddLayer64(false, false);
                break;
            }
        }
        e->SetActive(count - 1);
        // The flags are set directly in the layer table, so that with a count of 2 a filter sees
        // two targets and not just the active layer.
        for (int k = 0; k < count; ++k)
            e->LayerTable().SetSelected(k, true);
    }

    MainWindow w;
};

// The enabling rules of the remembered filters, written out from the filters' own requirements.
bool Expected(int f, int depth, bool mask, int targets, bool ants)
{
    // Folds the depths into three classes: 64 counts as 32, 16 counts as 8, and 1 stays 1. A test
    // for d >= 1 therefore passes for every depth the test uses, and d == 32 also takes 64-bit
    // layers.
    const int d = depth >= 32 ? 32 : depth >= 8 ? 8 : depth;
    const bool one = targets == 1;
    switch (f) {
    case 1:
    case 5:
    case 13:
    case 16:
        // No look at the mask here: these filters may also run while a mask is present.
        return d >= 8;
    case 2:
    case 4:
    case 12:
        return !mask && d >= 8;
    case 3:
    case 8:
    case 9:
    case 11:
    case 17:
        return !mask && d == 32;
    case 6:
        // Unlike the rules using one, this also accepts zero targets.
        return targets <= 1 && !mask && d == 32;
    case 7:
    case 21:
        return d >= 1;
    case 10:
        // The only rule that depends on the selection: a 32-bit layer without a mask passes until
        // an area is selected.
        return !mask && !ants && d == 32;
    case 14:
        return !mask && one && d >= 8;
    case 15:
        return !mask && one && d == 32;
    case 18:
    case 19:
        return targets <= 1 && !mask && d >= 8;
    case 20:
        return !mask && d >= 1;
    case 22:
    case 23:
    case 24:
        return !mask && one && d >= 1;
    case 25:
        return d == 32 && !mask;
    default:
        // Reached by 0 and 26, the indexes just outside the filters, which must be disabled
        // whatever the state.
        return false;
    }
}

} // namespace

TEST_F(MainMiscLayer, FilterEnabledFollowsDepthMaskLayersAndSelection)
{
    // Has to come before Open, as it checks the answer while no canvas exists.
    EXPECT_FALSE(MainMisc::FilterEnabled(FilterIndexGauss)) << "no canvas";
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = Engine(c);
    // Five depths, two mask states, two layer counts and two selection states give 40 set-ups,
    // each tried with 27 indexes.
    for (int depth : {1, 8, 16, 32, 64})
        for (bool mask : {false, true})
            for (int count : {1, 2})
                for (bool ants : {false, true}) {
                    // Rebuilt on every pass, so a mask created in the previous one does not carry
                    // over.
                    Layers(e, depth, count);
                    if (mask) {
                        ASSERT_NE(e->ActiveLayer()->CreateMask(), nullptr);
                    }
                    // Made once and then reused; its 64 x 64 matches the default size of Open.
                    if (!e->CurrentSelect()) e->AddSelect(64, 64);
                    CDovidSelect* s = e->CurrentSelect();
                    ASSERT_NE(s, nullptr);
                    for (int y = 10; y < 30; ++y)
                        for (int x = 10; x < 30; ++x)
                            s->img.PixelSet(x, y, TBpp8(255));
                    s->type = CDovidSelect::TypeFree;
                    // The outline is derived from the pixels, so it is computed after the 20 x 20
                    // block is filled. The passes without a selection then clear it again.
                    s->ants.GetRegion(&s->img);
                    if (!ants) s->Clear();
                    for (int f = 0; f <= 26; ++f)
                        EXPECT_EQ(MainMisc::FilterEnabled(f), Expected(f, depth, mask, count, ants))
                            << "filter " << f << " depth " << depth << " mask " << mask << " layers " << count
                            << " selection " << ants;
                }
}

TEST_F(MainMiscLayer, FilterNamesAndTheFilterMenu)
{
    EXPECT_EQ(MainMisc::FilterName(25), QStringLiteral("KFL Filters..."));
    EXPECT_EQ(MainMisc::FilterName(14), QStringLiteral("Motion Blur (&M)..."));
    EXPECT_TRUE(MainMisc::FilterName(0).isEmpty());
    EXPECT_TRUE(MainMisc::FilterName(26).isEmpty());
    for (int f = 1; f <= 25; ++f)
        EXPECT_FALSE(MainMisc::FilterName(f).isEmpty()) << f;

    // The menu enables each remembered filter by its rule: one 1-bit layer takes the line filters only
    // among the blurs and lines.
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    Layers(Engine(c), 1, 1);
    w.updateFilterMenu();
    MainWindowForm* ui = w.form();
    EXPECT_TRUE(ui->action_FilterLineConcent->isEnabled());
    EXPECT_TRUE(ui->action_FilterNoise->isEnabled());
    EXPECT_FALSE(ui->action_FilterMotionBlur->isEnabled());
    EXPECT_FALSE(ui->action_FilterGauss->isEnabled());
    EXPECT_FALSE(ui->action_FilterLast->isEnabled()) << "nothing remembered yet";
    Layers(Engine(c), 32, 1);
    // The actions keep their old state until the menu is updated, so this call must follow the
    // change of layers.
    w.updateFilterMenu();
    EXPECT_TRUE(ui->action_FilterGauss->isEnabled());
    EXPECT_TRUE(ui->action_FilterHue->isEnabled());
}

TEST_F(MainMiscLayer, AddPlacesByCallerAndKeysAndNamesThe3DLayer)
{
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = Engine(c);
    ASSERT_NE(gLayerPanel, nullptr) << "the layer dock's panel";
    // Outside the panel neither the keys nor the check box matter, and the layer goes above. From
    // the panel the check box decides, and Shift or Control reverses it: Shift with the box
    // checked gives above again, as in the last row but one.
    const struct
    {
        bool panel;
        uint32_t keys;
        bool addBelow;
        bool below;
    } cases[] = {
        {false, kv::ModifierBitShift, false, false},
        {false, 0, false, false},
        {false, 0, true, false},
        {true, 0, false, false},
        {true, kv::ModifierBitShift, false, true},
        {true, kv::ModifierBitControl, false, true},
        {true, kv::ModifierBitShift, true, false},
        {true, 0, true, true},
    };
    for (const auto& k : cases) {
        // Lives for one turn of the loop, so each row sees only its own keys.
        kv::CFakeKeyState keys(k.keys);
        gLayerPanel->checkAddBelow->setChecked(k.addBelow);
        CDovidLayer* before = e->ActiveLayer();
        const int count = e->LayerCount();
        MainMisc::OnLayerAdd(LayerAdd32, k.panel);
        ASSERT_EQ(e->LayerCount(), count + 1) << k.panel << " " << k.keys;
        EXPECT_NE(e->ActiveLayer(), before);
        // The old layer is looked up again because an insertion below shifts it: with the old one
        // at 0, the new one takes 0 and the old one moves to 1, and 0 < 1 reads as below.
        EXPECT_EQ(e->ActiveIndex() < IndexOf(e, before), k.below)
            << k.panel << " " << k.keys << " " << k.addBelow;
    }
    gLayerPanel->checkAddBelow->setChecked(false);
    MainMisc::OnLayerAdd(LayerAdd3D, false);
    ASSERT_NE(e->ActiveLayer(), nullptr);
    EXPECT_EQ(e->ActiveLayer()->Name(), std::wstring(L"3D Perspective"));
}

TEST_F(MainMiscLayer, AFullDocumentTakesNeitherLayersNorMaskOperations)
{
    WidgetCanvas* c = Open(16, 16);
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = Engine(c);
    // Adding and removing a mask works first on a document with room, so the refusals further down
    // can only come from the layer limit.
    MainMisc::OnLayerLM(0);
    ASSERT_TRUE(e->ActiveLayer()->HasMask()) << "a mask is added below the limit";
    MainMisc::OnLayerLM(1);
    ASSERT_TRUE(!e->ActiveLayer()->HasMask());
    while (e->LayerCount() < CDovidLayerTable::kMaxLayers)
        ASSERT_NE(e->AddLayer8(false, false, 0), nullptr);
    // Taken after the filling, so it covers just the refused commands that follow.
    const int64_t serial = UndoSerial(c);
    MainMisc::OnLayerAdd(LayerAdd32, false);
    for (int op = 0; op < 4; ++op)
        MainMisc::OnLayerLM(op);
    EXPECT_EQ(e->LayerCount(), CDovidLayerTable::kMaxLayers);
    EXPECT_TRUE(!e->ActiveLayer()->HasMask());
    EXPECT_EQ(UndoSerial(c), serial);
}

TEST_F(MainMiscLayer, OneStepMoves)
{
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = Engine(c);
    const int64_t serial = UndoSerial(c);

    // On, the step is one undo step of its own; off, it adds to the pending move and records nothing.
    CDovidControl* control = AM()->Control();
    // The setting belongs to the application's shared control object and is put back at the end
    // for the tests that follow.
    const bool keep = control->moveUndoEach;
    ASSERT_TRUE(e->ActiveLayer()->Is32Bpp());
    control->moveUndoEach = true;
    MainMisc::OnLayerMove1px(0, 2);
    EXPECT_EQ(UndoSerial(c), serial) << "an empty layer has nothing to move";
    // Written straight into a newly allocated tile, past the undo history. The arguments run blue,
    // green, red, alpha, so this opaque red reads back as 0xFFFF0000.
    e->ActiveLayer()->Img32().AllocTile(0, 0)->PixelSet(5, 5, TBpp32(0, 0, 255, 255));
    MainMisc::OnLayerMove1px(0, 2);
    EXPECT_FALSE(c->Canvas()->Event()->Mouse()->LayerMovingFlag());
    // Moved by (0, 2), the pixel goes from (5, 5) to (5, 7).
    EXPECT_EQ(e->ActiveLayer()->Img32().PixelGet(5, 7).Word(), 0xFFFF0000u);
    EXPECT_EQ(UndoSerial(c), serial + 1) << "the step is recorded";
    c->Canvas()->OnUndo();
    EXPECT_EQ(e->ActiveLayer()->Img32().PixelGet(5, 5).Word(), 0xFFFF0000u);
    EXPECT_EQ(e->ActiveLayer()->Img32().PixelGet(5, 7).Word(), 0u);
    c->Canvas()->OnRedo();
    control->moveUndoEach = false;
    // Read afresh after undo and redo, as the base for the step that must record nothing.
    const int64_t moved = UndoSerial(c);
    MainMisc::OnLayerMove1px(3, 0);
    EXPECT_EQ(UndoSerial(c), moved);
    // The flag stays set because the move is still pending, whereas the recorded step above left
    // it clear.
    EXPECT_TRUE(c->Canvas()->Event()->Mouse()->LayerMovingFlag());
    control->moveUndoEach = keep;
}

// The Layer menu's panel-border command offers the width kept from its last use (10 at first), adds the
// border and chooses the divide tool; Cancel changes nothing and keeps the width.
TEST_F(MainMiscLayer, AddPanelBorderKeepsItsWidthAndChoosesTheDivideTool)
{
    WidgetCanvas* c = Open(300, 400);
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = Engine(c);
    EXPECT_EQ(w.frameWidth(), 10);
    const int tool = w.currentToolIndex();
    const int64_t serial = UndoSerial(c);
    // Queued before the trigger, because the action shows its dialog at once and needs the answer
    // ready.
    modal.answer([](QWidget* widget) {
        auto* d = dynamic_cast<DialogMaterialKoma*>(widget);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->widthSpin->value(), 10);
        d->reject();
    });
    w.form()->action_LayerAddKoma->trigger();
    EXPECT_EQ(UndoSerial(c), serial);
    EXPECT_EQ(w.currentToolIndex(), tool);
    EXPECT_EQ(e->ActiveLayer()->Overlay().Count(), 0);

    modal.answer([](QWidget* widget) {
        auto* d = dynamic_cast<DialogMaterialKoma*>(widget);
        ASSERT_NE(d, nullptr);
        d->widthSpin->setValue(6);
        d->accept();
    });
    w.form()->action_LayerAddKoma->trigger();
    // An assertion rather than an expectation, since the next line reads item 0.
    ASSERT_EQ(e->ActiveLayer()->Overlay().Count(), 1);
    const CDovidLayerOverlayProp& p = e->ActiveLayer()->Overlay().Item(0)->prop;
    // The canvas is 300 wide, so the margin is 300 / 30 = 10 and the frame spans 300 - 2 * 10 =
    // 280.
    EXPECT_EQ(int(p.x0), 10) << "a margin of a thirtieth of the width without a guide";
    EXPECT_EQ(int(p.x1 - p.x0), 280);
    EXPECT_EQ(p.fw, 6);
    EXPECT_EQ(w.frameWidth(), 6);
    EXPECT_EQ(w.currentToolIndex(), 16) << "the divide tool";
    // Opened a third time only to see that the accepted 6 is now offered; rejecting it adds no
    // second border.
    modal.answer([](QWidget* widget) {
        auto* d = dynamic_cast<DialogMaterialKoma*>(widget);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->widthSpin->value(), 6);
        d->reject();
    });
    w.form()->action_LayerAddKoma->trigger();
}
