// The Animation menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_onion_play.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_globals.h"
#include "app/widgets/ui_icons.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"

void MainWindow::onAnimeMode() {}

void MainWindow::onAnimeNextPrev() {}

void MainWindow::onAnimeNextPrevLoop() {}

void MainWindow::onAnimeBase() {}

void MainWindow::onAnimeSettings()
{
    MainMisc::OnAnimeSettings();
}

void MainWindow::onAnimeFirst() {}

void MainWindow::onAnimeLast() {}

void MainWindow::onAnimeBright() {}

void MainWindow::onAnimeOpacity() {}

void MainWindow::onAnimeColor() {}

void MainWindow::onAnimeUpper() {}

void MainWindow::onAnimeLower() {}

void MainWindow::onAnimePlay()
{
    if (!gDialogOnionPlay) {
        gDialogOnionPlay = new DialogOnionPlay(this);
        SetModelessDialogStayOnTop(gDialogOnionPlay);
        // The window goes with the main window; a later main window makes its own.
        connect(gDialogOnionPlay, &QObject::destroyed, [] { gDialogOnionPlay = nullptr; });
    }
    if (WidgetCanvas* c = AC()) gDialogOnionPlay->SetFps(c->Canvas()->Engine()->Animation()->Fps());
    if (gDialogOnionPlay->isVisible())
        gDialogOnionPlay->hide();
    else
        gDialogOnionPlay->show();
}

void MainWindow::onAnimeTimeline()
{
    MainMisc::OnionOption(3);
}

void MainWindow::onAnimeTimelineSettings()
{
    MainMisc::OnionOption(4);
}

void MainWindow::onAnimeOnion1() {}

void MainWindow::onAnimeOnion2() {}

void MainWindow::onAnimeOnion3() {}
