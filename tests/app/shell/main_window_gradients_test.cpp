// The user gradient list in the main window: filled with the built-in gradients by the start-up, bound to
// the gradient editor, opened from the gradient bar's "Custom" source, and restored from the help menu.
#include <gtest/gtest.h>

#include <QComboBox>

#include "app/colour/dialog_grad_edit.h"
#include "app/colour/grad_binding.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "engine/document/dovid_control.h"
#include "tests/app/support/ui_harness.h"

namespace {

using MainWindowGradients = vesk::test::UiTest;

TEST_F(MainWindowGradients, StartUpFillsTheListAndCustomOpensTheEditor)
{
    MainWindow w;
    ASSERT_EQ(w.Grads().size(), 109u);
    EXPECT_EQ(&NGrads(), &w.Grads());
    EXPECT_EQ(w.Grads()[0].GetName(), L"Fore Color -> BG Color");
    EXPECT_EQ(w.Grads()[4].GetName(), L"Blue Neon");

    auto* kind = qobject_cast<QComboBox*>(w.barControl(TBarControl::GradKind));
    ASSERT_NE(kind, nullptr);
    w.SetGradsIndex(4);
    kind->setCurrentIndex(3);
    Q_EMIT kind->activated(3);
    EXPECT_TRUE(DialogGradVisible());
    // The gradient tool draws the current gradient of the list.
    EXPECT_EQ(vesk::AM()->Control()->grad.GetName(), L"Blue Neon");
    kind->setCurrentIndex(0);
    Q_EMIT kind->activated(0);
    EXPECT_FALSE(DialogGradVisible());

    w.Grads().resize(3);
    modal.pressButton(QMessageBox::Cancel);
    w.onHelpRestoreGrads();
    EXPECT_EQ(w.Grads().size(), 3u);
    modal.pressButton(QMessageBox::Ok);
    w.onHelpRestoreGrads();
    EXPECT_EQ(w.Grads().size(), 109u);
    EXPECT_EQ(w.GradsIndex(), 0);
    EXPECT_EQ(modal.pending(), 0);
}

} // namespace
