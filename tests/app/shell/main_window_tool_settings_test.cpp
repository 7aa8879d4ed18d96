#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include "app/settings/dialog_tool_settings.h"
#include "app/shell/main_window.h"
#include "tests/app/support/ui_harness.h"

namespace {

class ToolSettings : public vesk::test::UiTest
{
protected:
    ToolSettings() { w.show(); }

    // The Tool menu's Settings command with fn answering its dialog.
    void Run(std::function<void(DialogToolSettings*)> fn)
    {
        modal.answer([fn](QWidget* widget) {
            auto* d = qobject_cast<DialogToolSettings*>(widget);
            ASSERT_NE(d, nullptr);
            fn(d);
        });
        w.findChild<QAction*>("action_ToolSettings")->trigger();
        EXPECT_EQ(modal.pending(), 0);
    }

    int Buttons() const
    {
        int n = 0;
        for (QAction* a : w.toolBar->actions())
            n += a->isSeparator() ? 0 : 1;
        return n;
    }
    int Separators() const { return int(w.toolBar->actions().size()) - Buttons(); }

    MainWindow w;
};

TEST_F(ToolSettings, TheDialogSetsWhichToolsTheBarShows)
{
    ASSERT_EQ(Buttons(), 18);
    // Every tool off: only the five group separators are left.
    Run([](DialogToolSettings* d) {
        ASSERT_EQ(d->checks.size(), 18u);
        EXPECT_EQ(d->checks[4]->text(), MainToolVisible::Text(MainToolVisible::Tool_fill));
        for (QCheckBox* c : d->checks) {
            EXPECT_TRUE(c->isChecked());
            QTest::keyClick(c, Qt::Key_Space);
        }
        d->accept();
    });
    EXPECT_EQ(Buttons(), 0);
    EXPECT_EQ(Separators(), 5);
    EXPECT_FALSE(w.toolVisible(0));
    EXPECT_TRUE(w.toolVisible(3)); // the liquify tool has no button and stays in the menu

    // Cancel after changes leaves the bar as it was.
    Run([](DialogToolSettings* d) {
        for (QCheckBox* c : d->checks)
            EXPECT_FALSE(c->isChecked());
        QTest::keyClick(d->checks[0], Qt::Key_Space);
        d->reject();
    });
    EXPECT_EQ(Buttons(), 0);

    // One tool back, then all of them.
    Run([](DialogToolSettings* d) {
        QTest::keyClick(d->checks[6], Qt::Key_Space);
        d->accept();
    });
    ASSERT_EQ(Buttons(), 1);
    EXPECT_EQ(w.toolBar->actions()[2], w.toolActions()[5]); // bucket, in its group after two separators
    Run([](DialogToolSettings* d) {
        QTest::keyClick(d->allButton, Qt::Key_Space);
        d->accept();
    });
    EXPECT_EQ(Buttons(), 18);
    EXPECT_EQ(Separators(), 5);
}

// The flags' keys in the main window's settings: saved as bools, and read back only where present.
TEST_F(ToolSettings, SaveAndOpenKeepTheFlagsUnderTheirKeys)
{
    QSettings* s = w.appSettings();
    ASSERT_NE(s, nullptr);
    w.setToolVisible(5, false);
    DialogToolSettings::SaveSettings();
    EXPECT_EQ(s->value("tool_vis/bucket").toBool(), false);
    EXPECT_EQ(s->value("tool_vis/hand").toBool(), true);
    s->remove("tool_vis/hand");
    s->setValue("tool_vis/bucket", true);
    s->setValue("tool_vis/brush", false);
    w.setToolVisible(18, false);
    DialogToolSettings::OpenSettings();
    EXPECT_TRUE(w.toolVisible(5));
    EXPECT_FALSE(w.toolVisible(0));
    EXPECT_FALSE(w.toolVisible(18)); // absent: unchanged
}

} // namespace
