// The brush dock as the program's start-up makes it.
#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QFile>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/widgets/panel_registry.h"
#include "engine/document/dovid_control.h"
#include "tests/app/support/ui_harness.h"

namespace {

using MainWindowDockBrush = vesk::test::UiTest;

TEST_F(MainWindowDockBrush, StartUpMakesTheDockLoadsTheListsAndAppliesTheActiveBrush)
{
    const QString base = vesk::AQ()->dataFolder;
    QDir().mkpath(base);
    QFile::remove(base + QStringLiteral("BrushNew.xml"));
    QFile::remove(base + QStringLiteral("EraserNew.xml"));
    {
        MainWindow window;
        WidgetBrush* dock = Man()->Brush();
        ASSERT_NE(dock, nullptr);
        auto* frame = qobject_cast<QDockWidget*>(dock->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->objectName(), QStringLiteral("DockBrush"));
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Brush"));
        WidgetBrushList* list = dock->List();
        EXPECT_EQ(list->Items(0).size(), 41u) << "no list files and no built-in sets: the presets";
        EXPECT_EQ(list->Items(2).size(), 7u);
        EXPECT_EQ(vesk::AM()->Control()->BrushInfo(), &list->Items(0)[0].brush);
        EXPECT_EQ(WidgetBrushList::Folders().bitmap, base + QStringLiteral("brush_bitmap/"));

        list->AddBrushNormal();
        EXPECT_TRUE(QFile::exists(base + QStringLiteral("BrushNew.xml")));
    }
    EXPECT_EQ(vesk::AM()->Control()->BrushInfo(), vesk::AM()->Control()->PenBrush())
        << "the engine lets go of the lists with the window";
    QFile::remove(base + QStringLiteral("BrushNew.xml"));
    QFile::remove(base + QStringLiteral("EraserNew.xml"));
}

} // namespace
