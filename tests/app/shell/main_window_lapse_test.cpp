/*
 * Drives the time-lapse commands of a real main window through their menu actions, then checks the
 * options, the recording state and the file they leave. The options are static members of
 * DialogLapse that outlive a window and a test, so the fixture sets them before and after each
 * test. Answers to dialogs are queued on modal before the action is triggered, because the results
 * are read straight after it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/dialogs/dialog_lapse.h"
#include "app/glue/vormel_lapse.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/base/dovid.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class LapseCommands : public vesk::test::UiTest
{
protected:
    LapseCommands() { Defaults(); }
    ~LapseCommands() override
    {
        // The windows are locals of the test body and already gone here, so the file is removed
        // after their last chance to write it and saved options do not reach the next test.
        Defaults();
        AQ()->closing = false;
        QFile::remove(AQ()->dataFolder + "Config.ini");
    }
    static void Defaults()
    {
        DialogLapse::gAlways = false;
        DialogLapse::gMirror = false;
        DialogLapse::gSelect = false;
        DialogLapse::gDraft = true;
    }
};

// Always-record: Cancel changes nothing; OK switches it on with the chosen options, and every ready canvas
// then records into the time-lapse folder under a dated name; the second command ends the recordings.
TEST_F(LapseCommands, AlwaysRecordSwitchesEveryCanvas)
{
    MainWindow w;
    w.show();
    WidgetCanvas* c = w.newCanvas(64, 48, 72, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<DialogLapse*>(widget);
        ASSERT_NE(d, nullptr);
        // A fresh start offers only the draft layers.
        EXPECT_FALSE(d->checkMirror->isChecked());
        EXPECT_FALSE(d->checkSelect->isChecked());
        EXPECT_TRUE(d->checkDraft->isChecked());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Timelapse Settings"));
        EXPECT_EQ(d->sizeHint(), QSize(CDovid::MagInt(450), CDovid::MagInt(100)));
        // Ticked only to give Cancel something to discard: gSelect must still be false afterwards.
        d->checkSelect->setChecked(true);
        d->reject();
    });
    w.form()->action_FileLapseAlways->trigger();
    EXPECT_FALSE(DialogLapse::gAlways);
    EXPECT_FALSE(DialogLapse::gSelect) << "Cancel keeps the options";
    // Calling the tick by hand avoids waiting for a timer. With gAlways off it must not start a
    // recording; the same call further down, with gAlways on, must.
    NCanvasLapseTick(c);
    EXPECT_FALSE(c->LapseRecording());

    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<DialogLapse*>(widget);
        ASSERT_NE(d, nullptr);
        d->checkMirror->setChecked(true);
        d->accept();
    });
    w.form()->action_FileLapseAlways->trigger();
    EXPECT_TRUE(DialogLapse::gAlways);
    EXPECT_TRUE(DialogLapse::gMirror);
    w.onFileMenu();
    EXPECT_TRUE(w.form()->action_FileLapseAlways->isChecked());
    EXPECT_FALSE(w.form()->action_FileLapseBegin->isEnabled());

    NCanvasLapseTick(c);
    ASSERT_TRUE(c->LapseRecording());
    const QFileInfo file(QString::fromStdWString(c->Lapse().Path()));
    EXPECT_EQ(file.absolutePath().toStdString(),
              QDir(w.paths().folderTimelapse).absolutePath().toStdString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.png$"))
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();

    // The action is now checked, so triggering it again switches recording off. An unchanged count
    // of seen dialogs shows that it did so without asking.
    const size_t seen = modal.seen().size();
    w.form()->action_FileLapseAlways->trigger();
    EXPECT_FALSE(DialogLapse::gAlways);
    EXPECT_FALSE(c->LapseRecording());
    EXPECT_EQ(modal.seen().size(), seen) << "no dialog and no conversion question";
    EXPECT_TRUE(file.exists());
}

// The four options are kept in the settings and offered again at the next start; the management command
// opens its window and changes nothing.
TEST_F(LapseCommands, OptionsSurviveARestart)
{
    {
        MainWindow w;
        w.show();
        // Each value is the opposite of what Defaults() sets, so none can be read back correctly
        // by chance.
        DialogLapse::gAlways = true;
        DialogLapse::gMirror = true;
        DialogLapse::gSelect = true;
        DialogLapse::gDraft = false;
        modal.accept();
        w.form()->action_FileLapseManage->trigger();
        ASSERT_FALSE(modal.seen().empty());
        EXPECT_EQ(modal.seen().back().className, QStringLiteral("DialogLapseManager"));
        EXPECT_EQ(modal.seen().back().title, QStringLiteral("Timelapse Settings"));
        ASSERT_TRUE(w.close());
    }
    // The application object outlives the first window, so its flag is cleared by hand before a
    // second window starts.
    AQ()->closing = false;
    // Without this the statics would still hold the first window's values, and the checks would
    // pass even if nothing had been loaded.
    Defaults();
    MainWindow w;
    EXPECT_TRUE(DialogLapse::gAlways);
    EXPECT_TRUE(DialogLapse::gMirror);
    EXPECT_TRUE(DialogLapse::gSelect);
    EXPECT_FALSE(DialogLapse::gDraft);
    DialogLapse dialog(nullptr);
    EXPECT_TRUE(dialog.checkMirror->isChecked());
    EXPECT_FALSE(dialog.checkDraft->isChecked());
}

} // namespace
