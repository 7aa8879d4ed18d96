#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>

#include <QTabWidget>

#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/document/dialog_new.h"
#include "app/document/new_standard.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/tools/transform_panels.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "formats/autosave/auto_save.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MainWindowCanvas : public vesk::test::UiTest
{
};

// File > New asks for the canvas and shows it maximised and ready; a document larger than the window is
// fitted into it. Cancel makes nothing.
TEST_F(MainWindowCanvas, NewCanvasIsShownAndFitted)
{
    MainWindow w;
    w.resize(900, 700);
    w.show();
    modal.reject();
    w.onFileNew();
    EXPECT_EQ(w.AC(), nullptr);
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_EQ(modal.seen().back().className, "DialogNew");

    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<DialogNew*>(widget);
        ASSERT_TRUE(d);
        d->tabs->setCurrentIndex(DialogNew::TabStandard);
        d->standard->setWidth(2000);
        d->standard->setHeight(2000);
        d->standard->setDpi(350);
        d->accept();
    });
    w.onFileNew();
    WidgetCanvas* c = w.AC();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->mReady);
    EXPECT_TRUE(c->parentWidget()->isMaximized());
    EXPECT_EQ(c->Canvas()->Engine()->Width(), 2000);
    EXPECT_EQ(c->Canvas()->Engine()->Dpi(), 350);
    EXPECT_EQ(QString::fromStdWString(c->Canvas()->Engine()->FileName()), QStringLiteral("Untitled"));
    EXPECT_LT(c->Canvas()->View()->CanvasZoom(), 1.0);
    EXPECT_TRUE(c->Canvas()->Data()->AutoSave()->Attached());
}

// Without a document the canvas commands ask nothing and do nothing.
TEST_F(MainWindowCanvas, CanvasCommandsNeedACanvas)
{
    MainWindow w;
    w.show();
    vesk::test::CModalAnswerer answers;
    w.onFileSave();
    w.onFileSaveAs();
    w.onFileSaveAsDate();
    w.onFileOpenAsLayer();
    w.onFileExport();
    w.onFilePrint();
    w.onFileClose();
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_TRUE(w.Children().empty());
}

} // namespace

// The transform commands show the document area's strips for the active canvas; running the same command
// again while nothing moved cancels the transform.
TEST_F(MainWindowCanvas, TransformCommandsShowTheDocumentAreasStrips)
{
    MainWindow w;
    w.setWindowState(Qt::WindowNoState); // a first start opens maximised
    w.resize(900, 700);
    w.show();
    modal.accept(); // the new-canvas dialog's default canvas
    w.onFileNew();
    WidgetCanvas* c = w.AC();
    ASSERT_NE(c, nullptr);
    auto* central = qobject_cast<WidgetCentral*>(w.centralWidget());
    ASSERT_NE(central, nullptr);
    CDovidViewFloating* floating = c->Canvas()->View()->Floating();
    // A stroke gives the layer something to transform.
    const auto mouse = [c](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, c->mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(c, &event);
    };
    mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    for (int i = 1; i <= 10; ++i)
        mouse(QEvent::MouseMove, QPointF(100 + 20 * i, 100 + 15 * i), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(300, 250), Qt::NoButton);
    ASSERT_TRUE(c->Canvas()->CanBeginTransformLayer());

    vesk::AQ()->TransformMenu(0);
    EXPECT_NE(floating->TransformMode(), 0);
    EXPECT_TRUE(central->transform->isVisible());
    vesk::AQ()->TransformMenu(0);
    EXPECT_EQ(floating->TransformMode(), 0);

    vesk::AQ()->TransformMenu(1);
    EXPECT_NE(floating->TransformMode(), 0);
    EXPECT_TRUE(central->transformMesh->isVisible());
    vesk::AQ()->CancelTransform();
    EXPECT_EQ(floating->TransformMode(), 0);
}

// Changing the canvas's channel depth asks twice: Cancel at either question changes nothing, No switches
// the depth without converting a layer, Yes converts them.
TEST_F(MainWindowCanvas, ChannelDepthChangeAsksAndNoConvertsNothing)
{
    const struct
    {
        std::vector<QMessageBox::StandardButton> answers;
        TLayerChannel channel;
        TLayerType layer;
    } cases[] = {
        {{QMessageBox::Cancel}, kLayerChannel8, kLayer32Bpp},
        {{QMessageBox::Ok, QMessageBox::Cancel}, kLayerChannel8, kLayer32Bpp},
        {{QMessageBox::Ok, QMessageBox::No}, kLayerChannel16, kLayer32Bpp},
        {{QMessageBox::Ok, QMessageBox::Yes}, kLayerChannel16, kLayer64Bpp},
    };
    MainWindow w;
    w.resize(900, 700);
    w.show();
    for (const auto& c : cases) {
        WidgetCanvas* canvas = w.newCanvas(64, 48, 350, kLayer32Bpp);
        ASSERT_NE(canvas, nullptr);
        CDovidEngine* e = canvas->Canvas()->Engine();
        ASSERT_EQ(e->LC(), kLayerChannel8);
        for (QMessageBox::StandardButton b : c.answers)
            modal.pressButton(b);
        w.changeCanvasLC(1);
        EXPECT_EQ(modal.pending(), 0);
        EXPECT_EQ(e->LC(), c.channel) << c.answers.size();
        EXPECT_EQ(e->ActiveLayer()->Type(), c.layer) << c.answers.size();
    }
}
