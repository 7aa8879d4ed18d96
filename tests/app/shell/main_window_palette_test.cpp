// The palette panel in the main window: registered and loaded from the palette files by the start-up, and
// its add and delete writing the sixteen files of the data folder.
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
    // A group kept by an earlier run: read at start-up, so the next save keeps it.
    const QString kept = vesk::AQ()->dataFolder + "Palette7.ini";
    {
        QSettings earlier(kept, QSettings::IniFormat);
        earlier.setValue("0/name", "Moss");
        earlier.setValue("0/r", 300); // eight bits of it
        earlier.setValue("0/g", 80);
        earlier.setValue("1/name", "Ink");
        earlier.setValue("2/r", 9); // no name: the list ends before it
    }
    // An empty first group kept by an earlier run (without its file it would hold the built-in colours).
    {
        QFile first(vesk::AQ()->dataFolder + "Palette.ini");
        ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    }
    MainWindow w;
    WidgetPalette* panel = Man()->Palette();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, w.palettePanel());
    EXPECT_EQ(w.PalettePath(15), vesk::AQ()->dataFolder + "Palette16.ini");
    ASSERT_EQ(panel->list->palettes[6].size(), 2u);
    EXPECT_EQ(panel->list->palettes[6][0].name, L"Moss");
    EXPECT_EQ(panel->list->palettes[6][0].color.Word(), 0xFF2C5000u);
    EXPECT_EQ(panel->list->palettes[6][1].color.Word(), 0xFF000000u);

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
    EXPECT_EQ(first.value("0/r").toInt(), 255);
    EXPECT_EQ(first.value("0/g").toInt(), 128);
    EXPECT_EQ(first.value("0/b").toInt(), 1);
    EXPECT_FALSE(first.contains("1/name"));
    QSettings third(w.PalettePath(2), QSettings::IniFormat);
    EXPECT_EQ(third.value("0/name").toString(), "third");
    EXPECT_EQ(third.value("0/b").toInt(), 3);
    EXPECT_FALSE(QFile::exists(w.PalettePath(4)));
    EXPECT_FALSE(QFile::exists(w.PalettePath(1)));
    EXPECT_EQ(QSettings(kept, QSettings::IniFormat).value("1/name").toString(), "Ink");

    modal.pressButton(QMessageBox::Ok);
    panel->actDelete->trigger();
    EXPECT_TRUE(panel->list->palettes[0].empty());
    // The emptied first group is kept as a file without entries, so that it stays empty.
    ASSERT_TRUE(QFile::exists(w.PalettePath(0)));
    EXPECT_FALSE(QSettings(w.PalettePath(0), QSettings::IniFormat).contains("0/name"));
    EXPECT_TRUE(QFile::exists(w.PalettePath(2)));
    for (int i = 0; i < 16; ++i)
        QFile::remove(w.PalettePath(i));
}

} // namespace
