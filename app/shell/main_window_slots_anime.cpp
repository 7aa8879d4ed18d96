// The Animation menu's command slots: each hands its switch, count or frame step to the onion-skin
// commands, which act on the active canvas and do nothing without one.
#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_onion_play.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_globals.h"
#include "app/widgets/ui_icons.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"

void MainWindow::onAnimeMode()
{
    MainMisc::OnionOption(0);
}

void MainWindow::onAnimeNextPrev()
{
    MainMisc::OnionOption(2);
}

void MainWindow::onAnimeNextPrevLoop()
{
    MainMisc::OnionOption(5);
}

void MainWindow::onAnimeBase()
{
    MainMisc::OnionOption(1);
}

void MainWindow::onAnimeSettings()
{
    MainMisc::OnAnimeSettings();
}

void MainWindow::onAnimeFirst()
{
    MainMisc::OnAnimeFirst();
}

void MainWindow::onAnimeLast()
{
    MainMisc::OnAnimeLast();
}

void MainWindow::onAnimeBright()
{
    MainMisc::OnAnimeBright();
}

void MainWindow::onAnimeOpacity()
{
    MainMisc::OnAnimeOpacity();
}

void MainWindow::onAnimeColor()
{
    MainMisc::OnAnimeColor();
}

void MainWindow::onAnimeUpper()
{
    MainMisc::OnionSelect(true);
}

void MainWindow::onAnimeLower()
{
    MainMisc::OnionSelect(false);
}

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

void MainWindow::onAnimeOnion1()
{
    MainMisc::OnionNum(1);
}

void MainWindow::onAnimeOnion2()
{
    MainMisc::OnionNum(2);
}

void MainWindow::onAnimeOnion3()
{
    MainMisc::OnionNum(3);
}
