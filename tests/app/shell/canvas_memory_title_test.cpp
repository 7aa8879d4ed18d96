// The document's memory in its canvas tab ("Display memory usage on the canvas tab", on by default) follows
// each command that changes it, before any other event: the tab reads the new figure as the command ends.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QTabBar>
#include <QUrl>

#include <functional>
#include <string>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_layer_merge.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/vormel_canvas.h"
#include "engine/document/engine.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/support/ui_harness.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// The text of the active canvas's tab, as the painter reads it.
QString TabText(MainWindow& w)
{
    auto* area = w.findChild<QMdiArea*>();
    auto* tabs = area ? area->findChild<QTabBar*>() : nullptr;
    return tabs && tabs->currentIndex() >= 0 ? tabs->tabText(tabs->currentIndex()) : QString();
}

// A picture of 512 x 512 pixels of noise, which no tile holds as one colour: about a megabyte as a layer.
QString NoisePng(const QString& path)
{
    QImage image(512, 512, QImage::Format_ARGB32);
    uint32_t seed = 7;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed | 0xFF000000u);
        }
    EXPECT_TRUE(image.save(path));
    return path;
}

// Each road that adds or removes a layer, from the menu, a drop on the layer list or the clipboard: the tab
// shows the document's new memory the moment the command returns, without another event.
TEST_F(ActionCheck, TheCanvasTabShowsTheMemoryAfterEachCommandThatChangesIt)
{
    const QString png = NoisePng(folder() + QStringLiteral("/noise.png"));
    ASSERT_NE(open(64, 64), nullptr);
    settle();
    const auto trigger = [this](A action) {
        refreshMenusOf(action);
        ASSERT_TRUE(offered(action));
        ui()->action(action)->trigger();
    };
    const struct
    {
        const char* road;
        std::function<void()> run;
    } roads[] = {
        {"File > Open As a New Layer",
         [&] {
             answers().chooseFile(png);
             trigger(A::action_FileOpenAsLayer);
         }},
        {"a drop on the layer list, added as a layer",
         [&] {
             answers().answer([](QWidget* widget) {
                 auto* d = qobject_cast<DialogLayerDrop*>(widget);
                 ASSERT_NE(d, nullptr);
                 d->radioAdd->setChecked(true);
                 d->accept();
             });
             auto* list = window().findChild<WidgetLayerList*>();
             ASSERT_NE(list, nullptr);
             QMimeData mime;
             mime.setUrls({QUrl::fromLocalFile(png)});
             QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             static_cast<QObject*>(list)->event(&drop);
         }},
        {"Layer > Duplicate", [&] { trigger(A::action_LayerDuplicate); }},
        {"Edit > Paste",
         [&] {
             trigger(A::action_EditCopy);
             trigger(A::action_EditPaste);
         }},
        {"Layer > Clear", [&] { trigger(A::action_LayerClear); }},
        {"Layer > Delete", [&] { trigger(A::action_LayerRemove); }},
        {"Edit > Undo", [&] { trigger(A::action_EditUndo); }},
        {"Edit > Redo", [&] { trigger(A::action_EditRedo); }},
        {"Merge Selected Layers of the layer list's menu",
         [&] {
             CDovidEngine* e = engine();
             e->LayerTable().SelectOnly(e->LayerCount() - 1);
             e->LayerTable().SetSelected(e->LayerCount() - 2, true);
             auto* list = window().findChild<WidgetLayerList*>();
             ASSERT_NE(list, nullptr);
             QMenu menu;
             list->buildContextMenu(menu);
             ASSERT_TRUE(list->actMergeSelected->isEnabled());
             list->actMergeSelected->trigger();
         }},
        {"Layer > Merge All...",
         [&] {
             AnswerWith<DialogLayerMerge>(*this, [](DialogLayerMerge* d) { PressOk(d); });
             trigger(A::action_LayerMergeAll);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        const QString before = TabText(window());
        answers().clearSeen();
        road.run();
        for (const TModalSeen& seen : answers().seen())
            EXPECT_NE(seen.className, QLatin1String("QMessageBox")) << seen.text.toStdString();
        const QString after = TabText(window());
        const QString figure = QStringLiteral(" [") +
                               QString::fromStdWString(VormelCanvas::MemoryString(engine()->SizeActual())) +
                               QStringLiteral("]");
        EXPECT_TRUE(after.endsWith(figure))
            << after.toStdString() << " does not end in" << figure.toStdString();
        EXPECT_NE(after, before) << "the memory did not change: the road proves nothing";
        settle();
    }
}

} // namespace
