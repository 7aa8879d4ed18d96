#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "engine/layer/layer.h"
#include "platform/keystate/keystate.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/key_state.h"

namespace {

class MainWindowStatusKeys : public vesk::test::UiTest
{
protected:
    ~MainWindowStatusKeys() override { vesk::KeyEventClear(); }
};

} // namespace

// Keys pressed over the main window and let go while a dialog has the keyboard leave the status bar's key
// marks when the dialog closes.
TEST_F(MainWindowStatusKeys, KeysReleasedInADialogLeaveTheStatusBar)
{
    MainWindow w;
    w.show();
    ASSERT_TRUE(w.newCanvas(64, 64, 72, vesk::kLayer32Bpp));
    QApplication::processEvents();
    // Shift and Ctrl held over the main window.
    kv::CFakeKeyState keys(kv::ModifierBitShift | kv::ModifierBitControl);
    vesk::AQ()->updateStatusTitle();
    ASSERT_TRUE(vesk::AQ()->statusText.contains("[Ctrl]")) << vesk::AQ()->statusText.toStdString();
    ASSERT_TRUE(vesk::AQ()->statusText.contains("[Shift]")) << vesk::AQ()->statusText.toStdString();

    modal.answer([&keys](QWidget* dialog) {
        keys.Set(0);
        QTest::keyRelease(dialog, Qt::Key_Control, Qt::ShiftModifier);
        QTest::keyRelease(dialog, Qt::Key_Shift);
        static_cast<QDialog*>(dialog)->reject();
    });
    w.findChild<QAction*>("action_HelpAbout")->trigger();
    EXPECT_EQ(modal.pending(), 0);
    QApplication::processEvents();
    EXPECT_FALSE(vesk::IsKeydown(Qt::Key_Control));
    EXPECT_FALSE(vesk::IsKeydown(Qt::Key_Shift));
    EXPECT_FALSE(vesk::AQ()->statusText.contains("[Ctrl]")) << vesk::AQ()->statusText.toStdString();
    EXPECT_FALSE(vesk::AQ()->statusText.contains("[Shift]"));
}
