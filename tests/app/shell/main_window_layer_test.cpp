/*
 * Calls the layer slots of a main window directly and checks the layers, the undo count and the
 * dialogs that result. The fixture opens one canvas, which starts with a single 32-bit layer, and
 * its window subclass counts the calls that end floating content. Settings and the colour reached
 * through AM() are changed by some tests and put back by the fixture's destructor.
 */
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QMessageBox>
#include <QTest>

#include <chrono>
#include <thread>

#include "app/canvas/widget_canvas.h"
#include "app/docks/colour_history.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

// The main window, counting how often something ends what floats on the canvas.
class CountingWindow : public MainWindow
{
public:
    // Counts first and then forwards, so the window behaves as usual while a test compares the
    // count around a command.
    void endFloating(bool endLiquify) override
    {
        ++floatingEnds;
        MainWindow::endFloating(endLiquify);
    }
    int floatingEnds = 0;
};

class MainWindowLayer : public vesk::test::UiTest
{
protected:
    MainWindowLayer()
    {
        w.resize(1000, 700);
        w.show();
        c = w.newCanvas(200, 150, 72, kLayer32Bpp);
    }
    ~MainWindowLayer() override
    {
        AM()->System()->layerFolderType = 1;
        AM()->Control()->InitColor();
    }
    CDovidEngine* Engine() const { return c->Canvas()->Engine(); }
    // Looked up on each call, because the commands under test change which layer is active.
    CDovidLayer* Active() const { return Engine()->ActiveLayer(); }
    int Steps() const { return c->Canvas()->Data()->Undo()->Count(); }

    CountingWindow w;
    WidgetCanvas* c = nullptr;
};

// The count runs 3, 2, 2, 1: a delete without a question, one cancelled, one confirmed.
TEST_F(MainWindowLayer, DeleteAsksOnlyWhenTheSettingSaysSo)
{
    ASSERT_NE(c, nullptr);
    w.onLayerAddARGB();
    w.onLayerAddARGB();
    ASSERT_EQ(Engine()->LayerCount(), 3);
    w.setLayerRemoveWarning(false);
    w.onLayerRemove();
    EXPECT_EQ(Engine()->LayerCount(), 2);
    EXPECT_TRUE(modal.seen().empty());

    w.setLayerRemoveWarning(true);
    // Read before the command, since the question must name the layer about to go.
    const QString name = QString::fromStdWString(Active()->Name());
    modal.pressButton(QMessageBox::Cancel);
    w.onLayerRemove();
    EXPECT_EQ(Engine()->LayerCount(), 2);
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, Trans_StrMain(450) + "\n\n(" + Trans_StrMain(451) + ")\n\n" + name);
    modal.pressButton(QMessageBox::Ok);
    w.onLayerRemove();
    EXPECT_EQ(Engine()->LayerCount(), 1);
}

// The setting is read when the folder is added: 0 gives kBlendThrough, 1 gives kBlendNormal. The
// new folder becomes the active layer, so Active() is the one just made.
TEST_F(MainWindowLayer, TheFolderSettingChoosesTheFolderKind)
{
    for (const auto& [setting, mode] : {std::pair{0, kBlendThrough}, std::pair{1, kBlendNormal}}) {
        AM()->System()->layerFolderType = setting;
        w.onLayerAddFolder();
        ASSERT_TRUE(Active()->IsFolder()) << setting;
        EXPECT_EQ(Active()->Mode(), mode) << setting;
    }
}

// Mask is type 0 and stencil type 1. A switch turns masking off only if it is on with that
// switch's own type; otherwise it turns masking on with its type. So masking of type 1 under the
// mask command stays on and becomes type 0.
TEST_F(MainWindowLayer, TheMaskingSwitchTurnsOffOnlyForTheSameKind)
{
    const int steps = Steps();
    w.onLayerConvertMask();
    EXPECT_EQ(Steps(), steps) << "a colour layer has no masking";
    EXPECT_FALSE(Active()->Masking());

    w.onLayerAddDensity();
    ASSERT_TRUE(Active()->Is8Bpp());
    const struct
    {
        bool masking;
        int type;
        void (MainWindow::*slot)();
        bool masking2;
        int type2;
    } cases[] = {
        {true, 0, &MainWindow::onLayerConvertMask, false, 0},
        {true, 1, &MainWindow::onLayerConvertMask, true, 0},
        {false, 0, &MainWindow::onLayerConvertStencil, true, 1},
        {true, 0, &MainWindow::onLayerConvertStencil, true, 1},
    };
    for (const auto& k : cases) {
        // The start state is set straight on the layer before the count is read, so the one step
        // expected below is the slot's own.
        Active()->SetMasking(k.masking);
        Active()->SetMaskingType(k.type);
        const int before = Steps();
        (w.*k.slot)();
        EXPECT_EQ(Active()->Masking(), k.masking2);
        EXPECT_EQ(Active()->MaskingType(), k.type2);
        EXPECT_EQ(Steps(), before + 1) << "the properties are recorded first";
    }
}

// The active layer is already 32-bit, so converting it to ARGB fails and shows a message with an
// empty title.
TEST_F(MainWindowLayer, AConversionWithNothingToConvertReportsTheFailure)
{
    modal.pressButton(QMessageBox::Ok);
    w.onLayerConvertARGB();
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, Trans_StrMain(700));
    EXPECT_EQ(modal.seen()[0].title, QString());

    // The optimising conversion has nothing to report.
    modal.clearSeen();
    w.onLayerConvertOpt();
    EXPECT_TRUE(modal.seen().empty());
}

TEST_F(MainWindowLayer, FillPutsItsColourInTheHistoryOnlyWhileTheHistoryShows)
{
    WidgetColorHistory* history = w.colorHistoryPanel();
    ASSERT_NE(history, nullptr);
    history->list->entries.clear();
    AM()->Control()->SetColor(TBpp32::FromWord(0xFF336699));
    ASSERT_FALSE(history->isVisible());
    w.onLayerFill();
    EXPECT_TRUE(history->list->entries.empty());
    // Proves that the first fill did run, so the empty history comes from the hidden panel.
    ASSERT_GT(Steps(), 0);

    // A child widget is visible only while its parents are, so the panel's parent has to be shown.
    history->parentWidget()->show();
    ASSERT_TRUE(history->isVisible());
    w.onLayerFill();
    ASSERT_FALSE(history->list->entries.empty());
    EXPECT_EQ(history->list->entries[0].color.Word(), 0xFF336699u);
}

// Each slot must flip its flag, and all but the visibility one must end floating content exactly
// once.
TEST_F(MainWindowLayer, OnlyVisibleLeavesWhatFloats)
{
    const struct
    {
        void (MainWindow::*slot)();
        bool (CDovidLayer::*flag)() const;
        bool ends;
    } toggles[] = {
        {&MainWindow::onLayerVisible, &CDovidLayer::Visible, false},
        {&MainWindow::onLayerProtectAlpha, &CDovidLayer::ProtectAlpha, true},
        {&MainWindow::onLayerClipping, &CDovidLayer::Clipping, true},
        {&MainWindow::onLayerLock, &CDovidLayer::Locked, true},
        {&MainWindow::onLayerDraft, &CDovidLayer::Draft, true},
    };
    // Flags are not put back, so later rows run on a layer that is already hidden or locked; each
    // row therefore compares with values taken just before its own call.
    for (const auto& t : toggles) {
        const bool was = (Active()->*t.flag)();
        const int ends = w.floatingEnds;
        (w.*t.slot)();
        EXPECT_NE((Active()->*t.flag)(), was);
        EXPECT_EQ(w.floatingEnds - ends, t.ends ? 1 : 0);
    }
}

// While input is still queued, the structure commands must do nothing; once the queue is empty
// they work again.
TEST_F(MainWindowLayer, StructureCommandsWaitForQueuedInput)
{
    w.onLayerAddARGB();
    ASSERT_EQ(Engine()->LayerCount(), 2);
    CDovidSystem* system = AM()->System();
    VormelCanvasThread* thread = c->Thread();
    ASSERT_NE(thread, nullptr);
    system->eventThread = 1;
    // Paused before the push, so the event stays queued while the slots are called; a running
    // thread could have taken it already.
    thread->SetPause(true);
    thread->Push(VormelCanvasThread::EventRedo);
    ASSERT_TRUE(thread->Processing());
    const int steps = Steps();
    for (void (MainWindow::*slot)() :
         {&MainWindow::onLayerAddARGB, &MainWindow::onLayerAddFolder, &MainWindow::onLayerDuplicate,
          &MainWindow::onLayerRemove, &MainWindow::onLayerMerge, &MainWindow::onLayerCombineInFolder})
        (w.*slot)();
    EXPECT_EQ(Engine()->LayerCount(), 2);
    // Compared as well as the layer count, in which an add and a remove could cancel out.
    EXPECT_EQ(Steps(), steps);
    thread->SetPause(false);
    // The time limit turns a stuck queue into a failed check below instead of a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (thread->QueueSize() != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    system->eventThread = 0;
    EXPECT_EQ(thread->QueueSize(), 0u);
    w.onLayerDuplicate();
    EXPECT_EQ(Engine()->LayerCount(), 3);
}

} // namespace
