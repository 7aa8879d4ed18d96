// Layer-tree and undo faults reached through the main window's menus: each command is triggered as its
// menu item, after the menu has refreshed and shows it enabled, and the document it leaves is checked.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_canvas_size.h"
#include "app/dialogs/dialog_image_size.h"
#include "app/dialogs/dialog_layer_merge.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/progress.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/select/select_shape.h"
#include "engine/undo/undo_history.h"
#include "tests/app/support/ui_harness.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/core/progress.h"

using namespace vesk;

namespace {

class MainWindowLayerTree : public vesk::test::UiTest
{
protected:
    MainWindowLayerTree()
    {
        w.resize(1000, 700);
        w.show();
        ui = w.form();
        c = w.newCanvas(200, 150, 72, kLayer32Bpp);
    }
    ~MainWindowLayerTree() override
    {
        DialogLayerMerge::gHidden = false;
        DialogLayerMerge::gText = false;
        DialogLayerMerge::gBG = false;
    }
    CDovidEngine* Engine() const { return c->Canvas()->Engine(); }
    int Steps() const { return c->Canvas()->Data()->Undo()->Count(); }

    // The menu item as a user reaches it: the menu refreshes as it opens, and only an enabled item runs.
    ::testing::AssertionResult Choose(QMenu* menu, QAction* action)
    {
        Q_EMIT menu->aboutToShow();
        if (!action->isEnabled())
            return ::testing::AssertionFailure() << action->objectName().toStdString() << " is disabled";
        action->trigger();
        return ::testing::AssertionSuccess();
    }

    MainWindow w;
    MainWindowForm* ui = nullptr;
    WidgetCanvas* c = nullptr;
};

// Merge All keeping hidden layers, with a hidden folder inside a visible one: both folders stay, so the
// hidden one never names a parent that was merged away; undo gives the tree back.
TEST_F(MainWindowLayerTree, MergeAllKeepingHiddenKeepsTheFolderAroundAHiddenFolder)
{
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = Engine();
    CDovidLayer* outer = e->AddLayerFolder(true, false);
    ASSERT_NE(outer, nullptr);
    outer->SetName(L"outer");
    outer->SetOpenFolder(true);
    const int outerID = outer->ID();
    e->SetActive(e->FindLayerIndexByID(outerID));
    ASSERT_NE(e->AddLayer32(true, false), nullptr);
    e->SetActive(e->FindLayerIndexByID(outerID));
    CDovidLayer* inner = e->AddLayerFolder(true, false);
    ASSERT_NE(inner, nullptr);
    inner->SetName(L"inner");
    inner->SetVisible(false);
    const int innerID = inner->ID();
    e->SetActive();
    ASSERT_EQ(inner->ParentID(), outerID);
    ASSERT_TRUE(e->LayerTable().CheckLayerRelation());
    const int layers = e->LayerCount(), steps = Steps();

    modal.answer([](QWidget* widget) {
        auto* d = dynamic_cast<DialogLayerMerge*>(widget);
        ASSERT_NE(d, nullptr);
        d->hiddenCheck->setChecked(true);
        d->textCheck->setChecked(false);
        d->accept();
    });
    ASSERT_TRUE(Choose(ui->menu_Layer, ui->action_LayerMergeAll));
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(e->LayerTable().CheckLayerRelation());
    const int innerAt = e->FindLayerIndexByID(innerID), outerAt = e->FindLayerIndexByID(outerID);
    ASSERT_GE(innerAt, 0);
    ASSERT_GE(outerAt, 0) << "the folder holding the kept hidden folder stays";
    EXPECT_EQ(e->LayerAt(innerAt)->ParentID(), outerID);

    ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditUndo));
    EXPECT_EQ(e->LayerCount(), layers);
    EXPECT_TRUE(e->LayerTable().CheckLayerRelation());
}

// Image Size leaves an image object's zooms at fractions; a turn of the canvas rounds its box, and undoing
// the turn must give the box back exactly, not turn the rounded one back.
TEST_F(MainWindowLayerTree, UndoOfARotateAfterImageSizeGivesBackTheVectorObject)
{
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = Engine();
    CDovidLayer* vector = e->AddLayerVector(true, false);
    ASSERT_NE(vector, nullptr);
    CImage32 pixels(7, 5);
    pixels.Fill(TBpp32::FromWord(0xFF2040C0));
    CDovidVector* object = vector->Vector().List().Add();
    ASSERT_TRUE(object->SetImg32(pixels, VectorImage));
    object->rect = NRECT(33, 21, 7, 5);
    vector->UpdateVectorBuffer();

    modal.answer([](QWidget* widget) {
        auto* d = dynamic_cast<DialogCanvasReso2*>(widget);
        ASSERT_NE(d, nullptr);
        d->setWidth(173);
        d->setHeight(129);
        d->accept();
    });
    ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditResolution));
    ASSERT_EQ(e->Width(), 173);
    auto box = [e] {
        const CDovidVector* v = e->LayerAt(e->LayerCount() - 1)->Vector().List().Get(0);
        return std::to_string(v->rect.x) + "," + std::to_string(v->rect.y) + " " +
               std::to_string(v->rect.width) + "x" + std::to_string(v->rect.height);
    };
    ASSERT_TRUE(e->LayerAt(e->LayerCount() - 1)->IsVector());
    const std::string resampled = box();
    for (QAction* turn : {ui->action_EditRotateRight, ui->action_EditRotateLeft, ui->action_EditMirror}) {
        SCOPED_TRACE(turn->objectName().toStdString());
        ASSERT_TRUE(Choose(ui->menu_Edit, turn));
        ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditUndo));
        EXPECT_EQ(box(), resampled);
    }
}

template <class TImage> std::string ImageDigest(const TImage& image)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto p = image.PixelGet(x, y);
            uint64_t v = 0;
            std::memcpy(&v, &p, sizeof(p) < sizeof(v) ? sizeof(p) : sizeof(v));
            h = (h ^ v) * 1099511628211ull;
        }
    return std::to_string(image.width) + "x" + std::to_string(image.height) + ":" + std::to_string(h);
}

// The document as text, a line per layer: its kind, place in the tree, offset and size, then every one of
// its images (the depths its kind leaves empty included) with size and pixels, and its mask.
std::string DocumentDigest(const CDovidEngine& e)
{
    std::ostringstream s;
    s << "canvas " << e.Width() << "x" << e.Height() << "\n";
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer* l = e.LayerAt(i);
        s << "layer " << i << " kind " << int(l->Type()) << " id " << l->ID() << " parent " << l->ParentID()
          << " at " << l->OfsX() << "," << l->OfsY() << " size " << l->Width() << "x" << l->Height() << " 1 "
          << ImageDigest(l->Img1()) << " 8 " << ImageDigest(l->Img8()) << " 16 " << ImageDigest(l->Img16())
          << " 32 " << ImageDigest(l->Img32()) << " 64 " << ImageDigest(l->Img64());
        if (const CDovidLayerMask* m = l->Mask())
            s << " mask at " << m->OfsX() << "," << m->OfsY() << " " << ImageDigest(m->img);
        s << "\n";
    }
    return s.str();
}

// The lines of got that differ from want.
std::string DigestChanges(const std::string& want, const std::string& got)
{
    std::istringstream a(want), b(got);
    std::string x, y, out;
    while (std::getline(a, x) && std::getline(b, y))
        if (x != y) out += "\n  want " + x + "\n  got  " + y;
    if (std::getline(a, x) || std::getline(b, y)) out += "\n  the layer counts differ";
    return out;
}

class MainWindowCanvasCommands : public MainWindowLayerTree
{
protected:
    // A painted layer of each kind, a mask and a folder with a child, the canvas then trimmed to 34 x 1
    // with Edit > Trim keeping what it crops, so that every painted layer reaches far past the canvas.
    void TrimKeepingTheLayers()
    {
        CDovidEngine* e = Engine();
        e->AddLayer8(true, false, 0);
        e->AddLayer64(true, false);
        e->AddLayer32(true, false);
        e->AddLayerLM();
        e->AddLayer1(true, false);
        e->AddLayer16(true, false, 0);
        e->AddLayerPen(true, false);
        e->AddLayerVector(true, false);
        CDovidLayer* folder = e->AddLayerFolder(true, false);
        folder->SetOpenFolder(true);
        e->SetActive(e->FindLayerIndexByID(folder->ID()));
        ASSERT_NE(e->AddLayer32(true, false), nullptr);
        for (int i = 0; i < e->LayerCount(); ++i) {
            CDovidLayer* l = e->LayerAt(i);
            for (int y = 0; y < l->Height(); y += 3)
                for (int x = 0; x < l->Width(); x += 5) {
                    const NRECT dot(x, y, 2, 2);
                    if (l->Is1Bpp()) l->Img1().PixelSet(x, y, 1);
                    if (l->Is8Bpp()) l->Img8().PixelSet(x, y, TBpp8(uint8_t(x + 3 * y)));
                    if (l->Is16Bpp()) vesk::test::FillRect(l->Img16(), dot, TBpp16(uint16_t(x * 300 + y)));
                    if (l->Is32Bpp())
                        l->Img32().PixelSet(x, y, TBpp32::FromWord(0xFF000000u | uint32_t(x * 977 + y)));
                    if (l->Is64Bpp())
                        vesk::test::FillRect(l->Img64(), dot,
                                             TBpp64::FromWord(0xFFFF000000000000ull | uint64_t(x * 977 + y)));
                    if (CDovidLayerMask* m = l->Mask())
                        vesk::test::FillRect(m->img, dot, TBpp16(uint16_t(40000 - x * 100)));
                }
            l->OnUpdate();
        }
        EventSelectRect(c->Canvas()->Event(), 0, 0, 34, 1, 0, 0, TSelectOp(0));
        modal.pressButton(QMessageBox::No);
        ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditTrimming));
        ASSERT_EQ(e->Width(), 34);
        ASSERT_EQ(e->Height(), 1);
        ASSERT_GT(e->LayerAt(0)->Width(), 150) << "the trim cropped the layers";
    }
    // Chooses a size command from the Edit menu and answers its dialog (a Dialog) with w x h.
    // failed: the command is expected to fail, and its warning is answered.
    template <class Dialog> void Size(QAction* action, int w, int h, bool failed = false)
    {
        modal.answer([w, h](QWidget* widget) {
            auto* d = dynamic_cast<Dialog*>(widget);
            ASSERT_NE(d, nullptr);
            d->setWidth(w);
            d->setHeight(h);
            d->accept();
        });
        if (failed) modal.pressButton(QMessageBox::Ok);
        ASSERT_TRUE(Choose(ui->menu_Edit, action));
    }
    void ImageSize(int w, int h, bool failed = false)
    {
        Size<DialogCanvasReso2>(ui->action_EditResolution, w, h, failed);
    }
    void CanvasSize(int w, int h, bool failed = false)
    {
        Size<DialogCanvasResize>(ui->action_EditResize, w, h, failed);
    }

    struct TCommand
    {
        const char* name;
        std::function<void()> run;
        std::function<void()> setup = nullptr;
    };
    // The canvas commands of the Edit menu, each with what it needs of the document first.
    std::vector<TCommand> Commands()
    {
        return {
            {"image size", [this] { ImageSize(68, 30); }},
            {"image size down", [this] { ImageSize(17, 1); }},
            {"canvas size", [this] { CanvasSize(60, 20); }},
            {"rotate left", [this] { ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditRotateLeft)); }},
            {"rotate right", [this] { ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditRotateRight)); }},
            {"flip", [this] { ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditMirror)); }},
            {"trim",
             [this] {
                 modal.pressButton(QMessageBox::No);
                 ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditTrimming));
             },
             [this] { EventSelectRect(c->Canvas()->Event(), 3, 0, 20, 1, 0, 0, TSelectOp(0)); }},
        };
    }
};

// A resample that the user cancels, from its first progress report on, leaves every layer of a document
// whose layers reach past the canvas as it was, and nothing to undo.
TEST_F(MainWindowCanvasCommands, ACancelledImageSizeLeavesTheDocumentAsItWas)
{
    ASSERT_NE(c, nullptr);
    TrimKeepingTheLayers();
    if (HasFatalFailure()) return;
    const std::string before = DocumentDigest(*Engine());
    const int steps = Steps();
    // Every report passes the progress throttle; the cancel arrives while the first one lets events run.
    static std::atomic<uint64_t> tick{0};
    CCallbackInfo::SetClock([] { return tick += 1000; });
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (GetWidgetProcessing() && GetWidgetProcessing()->Processing()) CancelProgress();
    });
    cancel.start(0);
    ImageSize(68, 30, true);
    cancel.stop();
    CCallbackInfo::SetClock(nullptr);
    EXPECT_EQ(Engine()->Width(), 34);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(DigestChanges(before, DocumentDigest(*Engine())), "");
}

// Each canvas command on such a document, undone from the Edit menu, gives back exactly the document
// before it, and redone, exactly the one after it.
TEST_F(MainWindowCanvasCommands, UndoAndRedoOfCanvasCommandsGiveBackEveryLayer)
{
    for (const TCommand& k : Commands()) {
        SCOPED_TRACE(k.name);
        // A document of its own for each command.
        c = w.newCanvas(200, 150, 72, kLayer32Bpp);
        ASSERT_NE(c, nullptr);
        TrimKeepingTheLayers();
        if (HasFatalFailure()) return;
        if (k.setup) k.setup();
        const std::string before = DocumentDigest(*Engine());
        const int steps = Steps();
        k.run();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Steps(), steps + 1) << "the command recorded no step";
        const std::string after = DocumentDigest(*Engine());
        ASSERT_NE(after, before);
        ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditUndo));
        EXPECT_EQ(DigestChanges(before, DocumentDigest(*Engine())), "") << "undo";
        ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditRedo));
        EXPECT_EQ(DigestChanges(after, DocumentDigest(*Engine())), "") << "redo";
    }
}

// A widget as it is on screen now: what its own repaints left there, read back from the screen (a grab of
// the widget would paint it afresh).
QImage OnScreen(QWidget* widget)
{
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// A canvas command reports progress and so lets events run while its pool tasks rewrite the layers: every
// event that runs then finds the canvas busy, the flag by which the window's timers, the painting, the
// panels and the menus leave the document to the command. The canvas and the layer list, repainted
// meanwhile, show the result once it has ended.
TEST_F(MainWindowCanvasCommands, EventsThatRunDuringACanvasCommandFindTheCanvasBusy)
{
    ASSERT_NE(Man()->Layer(), nullptr);
    QWidget* list = Man()->Layer()->list;
    // Every report passes the progress throttle and lets events run.
    static std::atomic<uint64_t> tick{0};
    CCallbackInfo::SetClock([] { return tick += 1000; });
    struct TClockBack
    {
        ~TClockBack() { CCallbackInfo::SetClock(nullptr); }
    } clockBack;
    for (const TCommand& k : Commands()) {
        SCOPED_TRACE(k.name);
        c = w.newCanvas(200, 150, 72, kLayer32Bpp);
        ASSERT_NE(c, nullptr);
        TrimKeepingTheLayers();
        if (HasFatalFailure()) return;
        if (k.setup) k.setup();
        const int steps = Steps();
        int during = 0, free = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!GetWidgetProcessing() || !GetWidgetProcessing()->Processing()) return;
            ++during;
            if (!c->Canvas()->Event()->Busy()) ++free;
            list->repaint();
            c->repaint();
        });
        probe.start(0);
        k.run();
        probe.stop();
        if (HasFatalFailure()) return;
        EXPECT_EQ(Steps(), steps + 1) << "the command did not run";
        EXPECT_GT(during, 0) << "the command let no events run";
        EXPECT_EQ(free, 0) << "of " << during << " times events ran during the command, the canvas was free";
        EXPECT_FALSE(c->Canvas()->Event()->Busy()) << "the command kept the canvas busy";
        for (QWidget* shown : {list, static_cast<QWidget*>(c)})
            EXPECT_TRUE(QTest::qWaitFor(
                [shown] {
                    return OnScreen(shown) == shown->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                },
                2000))
                << shown->metaObject()->className() << " still shows what it painted during the command";
    }
}

// A Canvas Size that could not cut one of the layers (its memory refused) puts the document back as it
// was, warns, and leaves nothing to undo.
TEST_F(MainWindowCanvasCommands, AFailedCanvasSizeLeavesTheDocumentAsItWas)
{
    ASSERT_NE(c, nullptr);
    TrimKeepingTheLayers();
    if (HasFatalFailure()) return;
    const std::string before = DocumentDigest(*Engine());
    const int steps = Steps();
    CDovidEngine::trimTaskHook = [](const CDovidLayer* l) {
        if (l->Is8Bpp()) throw std::bad_alloc();
    };
    CanvasSize(60, 20, true);
    CDovidEngine::trimTaskHook = nullptr;
    EXPECT_EQ(modal.pending(), 0) << "no warning";
    EXPECT_EQ(Engine()->Width(), 34);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(DigestChanges(before, DocumentDigest(*Engine())), "");
}

} // namespace
