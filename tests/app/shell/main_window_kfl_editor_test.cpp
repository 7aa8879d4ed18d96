// The filter-language editor window through the main window's menu command and the host's log line.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QTextEdit>

#include "app/kfl/dialog_kfl_editor.h"
#include "app/kfl/kfl_samples.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "tests/app/support/ui_harness.h"

namespace {

class MainWindowKflEditor : public vesk::test::UiTest
{
protected:
    MainWindowKflEditor()
    {
        w.resize(900, 700);
        w.show();
    }
    MainWindow w;
};

TEST_F(MainWindowKflEditor, MenuCommandMakesTheWindowOnceAndToggles)
{
    // Lines logged before the window exists are dropped.
    w.KFLLogToEditor("early");
    EXPECT_EQ(w.kflEditor(), nullptr);

    w.form()->action_FilterKFLEditor->trigger();
    DialogKFLEditor* editor = w.kflEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->parentWidget(), &w);
    EXPECT_TRUE(editor->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(editor->isModal());
    EXPECT_EQ(editor->editor->GetContent(), QString::fromUtf8(kfl_samples::g_kfl_script_negaposi_invert));
    EXPECT_TRUE(editor->ctrl->output()->toPlainText().isEmpty());

    // Another sample replaces the content without asking; Run changes nothing.
    editor->ctrl->sampleCombo()->setCurrentIndex(6);
    EXPECT_EQ(editor->editor->GetContent(), QString::fromUtf8(kfl_samples::g_kfl_script_median_filter));
    editor->ctrl->onRunScript(true);
    EXPECT_EQ(editor->editor->GetContent(), QString::fromUtf8(kfl_samples::g_kfl_script_median_filter));

    w.form()->action_FilterKFLEditor->trigger();
    EXPECT_FALSE(editor->isVisible());
    // Hidden, the window keeps its text and still takes the host's lines, trimmed.
    w.KFLLogToEditor("  ParseError:3:7: Unknown function: 'foo'\n");
    w.KFLLogToEditor("\tprinted 42 ");
    EXPECT_EQ(editor->ctrl->output()->toPlainText(),
              QString::fromUtf8("ParseError:3:7: Unknown function: 'foo'\nprinted 42"));

    w.form()->action_FilterKFLEditor->trigger();
    EXPECT_EQ(w.kflEditor(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->editor->GetContent(), QString::fromUtf8(kfl_samples::g_kfl_script_median_filter));
}

} // namespace
