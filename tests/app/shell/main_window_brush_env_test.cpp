// The brush environment and pen-pressure interface dialogs through the main window's File menu, and what
// a start sets of them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSettings>

#include "app/brush/widget_brush_gamma.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/settings/dialog_brush_env.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "tests/app/support/ui_harness.h"

namespace {

using vesk::AM;

// Fixture for the dialogs that the File menu opens. The engine objects behind AM(), the brush
// coordinate of WidgetCanvas and the configuration file are shared by the whole process, so the
// constructor and destructor keep one test's settings from reaching the next.
class MainWindowBrushEnv : public vesk::test::UiTest
{
protected:
    // Runs before a test body builds its MainWindow, so the window starts without stored settings
    // unless the test writes some first.
    MainWindowBrushEnv() { QFile::remove(ConfigPath()); }
    ~MainWindowBrushEnv() override
    {
        // The window is a local of the test body and is already gone here, so whatever it wrote on
        // closing is removed too.
        vesk::AQ()->closing = false;
        QFile::remove(ConfigPath());
        AM()->Control()->brushMaxSpeed = 30;
        AM()->Control()->brushPressPower = 1.0;
        AM()->System()->rightSpoit = 0;
        AM()->System()->pressureStart = 0;
        AM()->System()->SetTabletAPI(1);
        WidgetCanvas::SetBrushCoordinate(0);
    }
    static QString ConfigPath() { return vesk::AQ()->dataFolder + "Config.ini"; }
    // Answers the next brush environment dialog with fn, then presses OK (or Cancel).
    void RunEnvBrush(MainWindow& w, std::function<void(DialogEnvBrush*)> fn, bool ok = true)
    {
        // The answer has to be queued before the menu action is triggered, because the modal
        // dialog runs inside trigger(). A failed ASSERT leaves only this lambda, not the test.
        modal.answer([fn, ok](QWidget* widget) {
            auto* d = qobject_cast<DialogEnvBrush*>(widget);
            ASSERT_NE(d, nullptr);
            fn(d);
            ok ? d->accept() : d->reject();
        });
        w.form()->action_FileEnvBrush->trigger();
        // Zero pending answers shows that the dialog did open; without this, the checks inside fn
        // could be skipped unnoticed.
        EXPECT_EQ(modal.pending(), 0);
    }
};

TEST_F(MainWindowBrushEnv, AStartTakesTheStoredCoordinatesAndThePenTabletInterface)
{
    {
        // The inner scope destroys the QSettings object, which writes the value to disk before the
        // window reads it.
        QSettings s(ConfigPath(), QSettings::IniFormat);
        s.setValue("env/brushCoord", 1);
    }
    // Set to 2 beforehand, so that finding 1 afterwards proves the start itself changed it.
    AM()->System()->SetTabletAPI(2);
    MainWindow w;
    EXPECT_EQ(w.brushCoord(), 1);
    EXPECT_EQ(WidgetCanvas::BrushCoordinate(), 1);
    EXPECT_EQ(w.tabletApi(), 1);
    EXPECT_EQ(AM()->System()->TabletAPI(), 1);
}

// The dialog shows every store, writes each back on OK and none on Cancel.
TEST_F(MainWindowBrushEnv, TheDialogFillsFromTheStoresAndWritesBackOnOK)
{
    MainWindow w;
    w.setTailEraserTool(false);
    AM()->System()->rightSpoit = 1;
    AM()->Control()->brushPressPower = 2.5;
    AM()->Control()->brushMaxSpeed = 75;
    AM()->System()->pressureStart = 1;

    // Used for both runs, first with Cancel and then with OK. The opening checks therefore also
    // show, the second time, that Cancel left the stores as they were.
    auto change = [](DialogEnvBrush* d) {
        EXPECT_EQ(d->coordCombo->currentIndex(), 0);
        EXPECT_EQ(d->rightCombo->currentIndex(), 1);
        EXPECT_FALSE(d->tailCheck->isChecked());
        EXPECT_DOUBLE_EQ(d->gamma->gamma, 2.5);
        EXPECT_EQ(d->speedCombo->currentText(), "75");
        EXPECT_TRUE(d->pressureStartCheck->isChecked());
        EXPECT_FALSE(d->tabletCombo->isVisible());
        EXPECT_FALSE(d->pressureStartCheck->isVisible());
        d->coordCombo->setCurrentIndex(1);
        d->rightCombo->setCurrentIndex(0);
        d->tailCheck->setChecked(true);
        // A fixed size makes the press position independent of the dialog's layout; the press at
        // (35, 10) turns the gamma of 2.5 into the 0.6 expected after OK.
        d->gamma->resize(140, 140);
        d->gamma->OnResize();
        const QPointF p(35, 10);
        QMouseEvent press(QEvent::MouseButtonPress, p, d->gamma->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the new gamma is in place before the dialog is accepted.
        QApplication::sendEvent(d->gamma, &press);
        d->speedCombo->setCurrentText("150");
    };
    RunEnvBrush(w, change, false);
    EXPECT_EQ(w.brushCoord(), 0);
    EXPECT_EQ(AM()->System()->rightSpoit, 1);
    EXPECT_FALSE(w.tailEraserTool());
    EXPECT_DOUBLE_EQ(AM()->Control()->brushPressPower, 2.5);
    EXPECT_EQ(AM()->Control()->brushMaxSpeed, 75);

    RunEnvBrush(w, change);
    EXPECT_EQ(w.brushCoord(), 1);
    EXPECT_EQ(WidgetCanvas::BrushCoordinate(), 1);
    EXPECT_EQ(AM()->System()->rightSpoit, 0);
    EXPECT_TRUE(w.tailEraserTool());
    EXPECT_DOUBLE_EQ(AM()->Control()->brushPressPower, 0.6);
    EXPECT_EQ(AM()->Control()->brushMaxSpeed, 150);
    EXPECT_EQ(AM()->System()->pressureStart, 1);
    EXPECT_EQ(w.tabletApi(), 1);
    EXPECT_EQ(AM()->System()->TabletAPI(), 1);

    // The values reach the configuration file at exit.
    w.close();
    QSettings s(ConfigPath(), QSettings::IniFormat);
    EXPECT_EQ(s.value("env/brushCoord").toInt(), 1);
    EXPECT_EQ(s.value("tool/brushMaxSpeed").toInt(), 150);
    EXPECT_DOUBLE_EQ(s.value("env/brushPressureGamma").toDouble(), 0.6);
    EXPECT_TRUE(s.value("env/tailEraserTool").toBool());
}

TEST_F(MainWindowBrushEnv, TypedSpeedsAreClampedAndTruncated)
{
    MainWindow w;
    // Numbers are cut to whole ones and held within 3 to 300: 12.9 gives 12, 2 gives 3 and 1000
    // gives 300. Text that is no number, "nan" included, gives 30, while "inf" counts as a number
    // and is clamped to 300.
    const std::pair<const char*, int> table[] = {{"2", 3},     {"1000", 300}, {"12.9", 12}, {"abc", 30},
                                                 {"", 30},     {"3", 3},      {"300", 300}, {"nan", 30},
                                                 {" 45 ", 45}, {"inf", 300}};
    for (const auto& [text, speed] : table) {
        // 77 is not among the expected results, so each row proves that OK wrote a value.
        AM()->Control()->brushMaxSpeed = 77;
        RunEnvBrush(w, [text = text](DialogEnvBrush* d) { d->speedCombo->setCurrentText(text); });
        EXPECT_EQ(AM()->Control()->brushMaxSpeed, speed) << text;
    }
}

// The hidden tablet choice passes the engine's interface through: OK without changes keeps it, and the
// pressure-start switch, as they were.
TEST_F(MainWindowBrushEnv, OKWithoutChangesKeepsTheTabletInterfaceAndPressureStart)
{
    MainWindow w;
    // The window starts with 1, so 0 and 2 can only come from the engine. The pressure switch
    // takes both states, 1 with interface 0 and 0 with interface 2.
    for (int api : {0, 2}) {
        AM()->System()->SetTabletAPI(api);
        AM()->System()->pressureStart = api == 0 ? 1 : 0;
        RunEnvBrush(w, [](DialogEnvBrush*) {});
        EXPECT_EQ(AM()->System()->TabletAPI(), api);
        EXPECT_EQ(w.tabletApi(), api);
        EXPECT_EQ(AM()->System()->pressureStart, api == 0 ? 1 : 0);
    }
}

TEST_F(MainWindowBrushEnv, TheTabletInterfaceDialog)
{
    DialogTabletAPI d;
    // One dialog serves all values in turn, so 5, coming after 2, must also clear the button
    // already checked; with none checked the getter returns -1.
    for (int api : {0, 1, 2, 5, -1}) {
        d.SetTabletAPI(api);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(d.radio[i]->isChecked(), i == api) << api << " " << i;
        EXPECT_EQ(d.GetTabletAPI(), api >= 0 && api <= 2 ? api : -1);
    }

    MainWindow w;
    // The user picks "Tablet PC" over the window's choice.
    modal.answer([](QWidget* widget) {
        auto* t = qobject_cast<DialogTabletAPI*>(widget);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->radio[1]->isChecked());
        // Checking one radio button unchecks the other, as the next line confirms.
        t->radio[2]->click();
        EXPECT_FALSE(t->radio[1]->isChecked());
        t->accept();
    });
    w.form()->action_FileStylusAPI->trigger();
    EXPECT_EQ(w.tabletApi(), 2);
    EXPECT_EQ(AM()->System()->TabletAPI(), 2);

    // Nothing checked and OK: no choice, and the engine takes the pen tablet interface.
    modal.answer([](QWidget* widget) {
        auto* t = qobject_cast<DialogTabletAPI*>(widget);
        ASSERT_NE(t, nullptr);
        // A click cannot uncheck the chosen button, so an out-of-range value is used to clear all
        // three.
        t->SetTabletAPI(5);
        t->accept();
    });
    w.form()->action_FileStylusAPI->trigger();
    EXPECT_EQ(w.tabletApi(), -1);
    EXPECT_EQ(AM()->System()->TabletAPI(), 1);

    // Cancel changes nothing.
    modal.reject();
    w.form()->action_FileStylusAPI->trigger();
    // The values left by the previous step, so this check depends on running after it.
    EXPECT_EQ(w.tabletApi(), -1);
    EXPECT_EQ(AM()->System()->TabletAPI(), 1);
}

} // namespace
