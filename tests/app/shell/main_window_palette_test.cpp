// The palette panel in the main window: registered by the start-up, and its add and delete writing the
// sixteen palette files of the data folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QSettings>

#include "app/colour/palette_dialogs.h"
#include "app/colour/palette_widget.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/widgets/panel_registry.h"
#include "tests/app/support/ui_harness.h"

namespace {

using MainWindowPalette = vesk::test::UiTest;

TEST_F(MainWindowPalette, AddAndDeleteWriteEveryPaletteFile)
{
    MainWindow w;
    WidgetPalette* panel = Man()->Palette();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, w.palettePanel());
    EXPECT_EQ(w.PalettePath(15), vesk::AQ()->dataFolder + "Palette16.ini");

    // A stale file of a group that is empty now goes at the next save.
    {
        QFile stale(w.PalettePath(4));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    panel->list->palettes[2] = {{vesk::TBpp32::FromWord(0xFF010203), L"third"}};
    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<DialogPaletteName*>(widget);
        ASSERT_NE(d, nullptr);
        d->editName->setText(QStringLiteral("Rot"));
        d->editCode->setText(QStringLiteral("FF8001"));
        d->accept();
    });
    panel->actAdd->trigger();

    QSettings first(w.PalettePath(0), QSettings::IniFormat);
    EXPECT_EQ(first.value("0/name").toString(), "Rot");
    EXPECT_EQ(first.value("0/r").toString(), "255");
    EXPECT_EQ(first.value("0/g").toString(), "128");
    EXPECT_EQ(first.value("0/b").toString(), "1");
    EXPECT_FALSE(first.contains("1/name"));
    QSettings third(w.PalettePath(2), QSettings::IniFormat);
    EXPECT_EQ(third.value("0/name").toString(), "third");
    EXPECT_EQ(third.value("0/b").toInt(), 3);
    EXPECT_FALSE(QFile::exists(w.PalettePath(4)));
    EXPECT_FALSE(QFile::exists(w.PalettePath(1)));

    modal.pressButton(QMessageBox::Ok);
    panel->actDelete->trigger();
    EXPECT_TRUE(panel->list->palettes[0].empty());
    EXPECT_FALSE(QFile::exists(w.PalettePath(0)));
    EXPECT_TRUE(QFile::exists(w.PalettePath(2)));
}

} // namespace
