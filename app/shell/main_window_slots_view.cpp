// The View menu's command slots: zoom and rotation forwarded to the active canvas, the process-wide view
// switches, the grid, and the document's display properties, colour management, guides, comic guide and
// paper colour.
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QSettings>

#include "app/canvas/widget_canvas.h"
#include "app/colour/palette_widget.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_bg_color.h"
#include "app/dialogs/dialog_guide.h"
#include "app/document/comic_guide_widget.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/settings/dialog_cms.h"
#include "app/shell/main_window.h"
#include "engine/base/core.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/command/canvas_command.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"

using namespace vesk;

namespace {

// Folds the checks for a missing view and a missing canvas into one null result, so the slots need
// a single test before using the document.
CDovidEngine* EngineOf(WidgetCanvas* c)
{
    return c && c->Canvas() ? c->Canvas()->Engine() : nullptr;
}

const char* const kLabelBackground = "Change Background Color";

} // namespace

// Takes the canvas command as a member pointer, so the busy test and the check for an active
// canvas stand in one place for the zoom, rotation and flip slots.
void MainWindow::forwardToCanvas(void (WidgetCanvas::*command)())
{
    if (isMenuForbidden()) return;
    if (WidgetCanvas* c = AC()) (c->*command)();
}

void MainWindow::onViewZoomIn()
{
    forwardToCanvas(&WidgetCanvas::onViewZoomIn);
}

void MainWindow::onViewZoomOut()
{
    forwardToCanvas(&WidgetCanvas::onViewZoomOut);
}

void MainWindow::onViewZoomAdjust()
{
    forwardToCanvas(&WidgetCanvas::onViewZoomAdjust);
}

void MainWindow::onViewZoom100()
{
    forwardToCanvas(&WidgetCanvas::onViewZoom100);
}

void MainWindow::onViewZoom200()
{
    forwardToCanvas(&WidgetCanvas::onViewZoom200);
}

void MainWindow::onViewLeft()
{
    forwardToCanvas(&WidgetCanvas::onViewLeft);
}

void MainWindow::onViewFlipInit()
{
    forwardToCanvas(&WidgetCanvas::onViewFlipInit);
}

void MainWindow::onViewRight()
{
    forwardToCanvas(&WidgetCanvas::onViewRight);
}

void MainWindow::onViewFlip()
{
    forwardToCanvas(&WidgetCanvas::onViewFlip);
}

void MainWindow::onViewActiveLayer()
{
    forwardToCanvas(&WidgetCanvas::onViewActiveLayer);
}

// Refreshes what depends on colour management: the views, the palette and the canvas caption. The
// setting must be changed before this is called.
void MainWindow::AfterCMSChanged()
{
    dovidUpdate(DOVID_UPDATE_COLOR | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R);
    // The palette's cells are drawn through the display transform too.
    if (m_palette && m_palette->list) m_palette->list->update();
    if (WidgetCanvas* c = AC()) c->updateCanvasCaption();
}

void MainWindow::onViewCMS()
{
    CDovidEngine* e = EngineOf(AC());
    if (!e || !e->CMS()) return;
    e->CMS()->SetEnabled(!e->CMS()->Enabled());
    AfterCMSChanged();
}

void MainWindow::onViewCMSProof()
{
    CDovidEngine* e = EngineOf(AC());
    if (!e || !e->CMS()) return;
    e->CMS()->SetCMYKSoftProof(!e->CMS()->CMYKSoftProof());
    AfterCMSChanged();
}

// The dialog edits the document live; Cancel puts the kept state back. A copy only takes the profiles the
// kept state has, so the slots it lacks are emptied first.
void MainWindow::onViewCMSSettings()
{
    if (isMenuForbidden()) return;
    CDovidEngine* e = EngineOf(AC());
    CDovidEngineCMS* cms = e ? e->CMS() : nullptr;
    if (!cms) return;
    // The copy is taken before the dialog receives the live object, because edits made there reach
    // the document at once and Cancel has nothing else to restore from.
    CDovidEngineCMS saved;
    saved.Copy(cms);
    DialogCMS dialog(this);
    dialog.SetControl(cms);
    if (dialog.exec() == QDialog::Accepted) {
        // The monitor profile switch is application-wide and not part of the saved state, so it is
        // written only on acceptance and needs no restoring.
        AQ()->useMonitorProfile = dialog.checkMonitor->isChecked();
    } else {
        if (!saved.HasProfileRGB()) cms->ClearProfileRGB();
        if (!saved.HasProfileCMYK()) cms->ClearProfileCMYK();
        cms->Copy(&saved);
    }
    // Needed on Cancel as well: the display may still show the settings that were tried out in the
    // dialog.
    AfterCMSChanged();
}

// The grid belongs to the system settings, not to a document, so the switch flips even with no
// canvas open; only the redraw needs one.
void MainWindow::onViewGrid()
{
    if (isMenuForbidden()) return;
    CDovidGrid& grid = AM()->System()->grid;
    grid.SetEnabled(!grid.Enabled());
    updateControl();
    if (WidgetCanvas* c = AC()) c->onUpdateDirty();
}

void MainWindow::onViewPixelGrid()
{
    if (isMenuForbidden()) return;
    CDovidGrid& grid = AM()->System()->grid;
    grid.SetPixelGrid(!grid.PixelGrid());
    if (WidgetCanvas* c = AC()) c->onUpdateDirty();
}

void MainWindow::onViewGridSettings()
{
    MainMisc::OnViewGridSettings();
}

void MainWindow::onViewRuler()
{
    CDovidSystem* s = AM()->System();
    s->rulerShown = s->rulerShown ? 0 : 1;
    // The ruler takes room beside the image: a re-layout, not only a redraw.
    if (WidgetCanvas* c = AC()) c->onResize();
}

// Stores 0 for centimetres, 1 for inches or 2 for pixels. The ruler's visibility is unchanged, so
// a redraw is enough and no new layout is requested.
void MainWindow::setRulerUnit(int unit)
{
    AM()->System()->rulerUnit = unit;
    if (WidgetCanvas* c = AC()) c->onUpdateDirty();
}

void MainWindow::onViewRulerCm()
{
    setRulerUnit(0);
}

void MainWindow::onViewRulerInch()
{
    setRulerUnit(1);
}

void MainWindow::onViewRulerPixel()
{
    setRulerUnit(2);
}

void MainWindow::onViewGuides()
{
    CDovidSystem* s = AM()->System();
    s->guidesShown = s->guidesShown ? 0 : 1;
    if (WidgetCanvas* c = AC()) c->onUpdateDirty();
}

void MainWindow::onViewBrushSize()
{
    if (isMenuForbidden()) return;
    CDovidSystem* s = AM()->System();
    s->brushSizeShown = s->brushSizeShown ? 0 : 1;
    if (WidgetCanvas* c = AC()) c->onUpdateDirty();
}

void MainWindow::onViewHideBrushCursor()
{
    if (isMenuForbidden()) return;
    // The setting itself is the switch the canvas cursor reads.
    if (m_settings) m_settings->setValue(QStringLiteral("env/hideBrushCursor"), !hideBrushCursor());
}

void MainWindow::onViewGuidesAdd()
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    // The modal dialog runs its own event loop, in which the view can be destroyed. QPointer then
    // turns null, and the test after exec keeps the raw pointer from being used.
    QPointer<WidgetCanvas> guard(c);
    DialogGuide dialog(this);
    if (dialog.exec() != QDialog::Accepted || !guard) return;
    CDovidGuideData guide;
    guide.dir = dialog.Dir();
    guide.pos = dialog.Px();
    EventGuideAdd(c->Canvas()->Event(), guide);
    // Guides are switched on so that the one just added can be seen even if they had been hidden.
    AM()->System()->guidesShown = 1;
    dovidUpdate(DOVID_UPDATE_CHILD);
}

void MainWindow::onViewGuidesClear()
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    EventGuideClear(c->Canvas()->Event());
    dovidUpdate(DOVID_UPDATE_CHILD);
}

// Flips the flag in the document itself, then asks for a new layout of the active view.
void MainWindow::onViewComicShow()
{
    WidgetCanvas* c = AC();
    CDovidEngine* e = EngineOf(c);
    if (!e) return;
    e->comicGuide.visible = !e->comicGuide.visible;
    c->onResize();
}

void MainWindow::onViewComicSettings()
{
    WidgetCanvas* c = AC();
    CDovidEngine* e = EngineOf(c);
    if (!e) return;
    QPointer<WidgetCanvas> guard(c);
    DialogComicGuide dialog(this);
    // A guide not yet in use gets starting values derived from the document before the dialog
    // reads them; one already in use keeps its own values.
    if (!e->comicGuide.inUse) {
        e->comicGuide.Init(e);
        e->comicGuide.inUse = true;
    }
    dialog.widget->Init(e->comicGuide);
    if (dialog.exec() != QDialog::Accepted || !guard) return;
    // A guide change that cannot be undone is not made.
    if (!c->Canvas()->Event()->Undo()->PushUndoCore(e, "Change ComicGuide")) return;
    dialog.widget->GetParams(e->comicGuide);
    c->onResize();
}

void MainWindow::onViewTrans()
{
    if (isMenuForbidden()) return;
    WidgetCanvas* c = AC();
    if (CDovidEngine* e = EngineOf(c)) {
        // The record is pushed before the flag changes, so that undo returns to the earlier
        // background. If the push fails, the background stays as it was.
        if (c->Canvas()->Event()->Undo()->PushUndoBG(e, kLabelBackground)) {
            e->SetCheckerBG(!e->CheckerBG());
            c->onUpdateDirty();
        }
    }
    dovidUpdate(DOVID_UPDATE_NAVI_R);
}

// A display property of the document: it flips without an undo record, unlike the transparent
// background.
void MainWindow::onViewGray()
{
    if (isMenuForbidden()) return;
    WidgetCanvas* c = AC();
    if (CDovidEngine* e = EngineOf(c)) {
        e->SetGreyView(!e->GreyView());
        c->onUpdateDirty();
    }
    dovidUpdate(DOVID_UPDATE_COLOR | DOVID_UPDATE_NAVI_R);
}

void MainWindow::onViewCheckerDark()
{
    if (isMenuForbidden()) return;
    WidgetCanvas* c = AC();
    if (CDovidEngine* e = EngineOf(c)) {
        e->SetCheckerDark(!e->CheckerDark());
        c->onUpdateDirty();
    }
    dovidUpdate(DOVID_UPDATE_NAVI_R);
}

// Previews the paper colour live, puts the old state back when the dialog closes, and only then
// applies an accepted choice as one undoable step.
void MainWindow::onViewBG()
{
    if (isMenuForbidden()) return;
    WidgetCanvas* c = AC();
    CDovidEngine* e = EngineOf(c);
    if (!e) {
        dovidUpdate(DOVID_UPDATE_NAVI_R);
        return;
    }
    // Both values are kept because the preview alters both: the colour through the dialog's signal
    // and the transparency just below.
    const TBpp32 savedColor = e->BackgroundColor();
    const bool savedTransparent = e->CheckerBG();
    // The preview shows the paper colour, which a transparent background would hide.
    e->SetCheckerBG(false);
    c->onUpdateDirty();

    QPointer<WidgetCanvas> guard(c);
    auto* dialog = new DialogBgColor(this);
    dialog->InitColor(savedColor);
    // The lambda holds its own QPointer, so a colour signal arriving after the view has gone is
    // ignored.
    connect(dialog, &DialogBgColor::colorChanged, this, [guard](TBpp32 colour) {
        if (!guard || !guard->Canvas()) return;
        guard->Canvas()->Engine()->SetBackgroundColor(colour);
        guard->onUpdateDirty();
    });
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The colour is read before the dialog is deleted; accepted and chosen are all that is needed
    // from it afterwards.
    const TBpp32 chosen = dialog->Color();
    delete dialog;
    // With the view gone, e may point to a destroyed document, so the function leaves before
    // touching it.
    if (!guard) {
        dovidUpdate(DOVID_UPDATE_NAVI_R);
        return;
    }
    // The undo record must hold the colour from before the preview.
    e->SetBackgroundColor(savedColor);
    e->SetCheckerBG(savedTransparent);
    // Accepting the same colour on an opaque background changes nothing and makes no record. On a
    // transparent one it does count, since the paper becomes opaque: the record is pushed first
    // and the new state set after it.
    if (accepted && (chosen != savedColor || savedTransparent) &&
        c->Canvas()->Event()->Undo()->PushUndoBG(e, kLabelBackground)) {
        e->SetBackgroundColor(chosen);
        e->SetCheckerBG(false);
    }
    // Runs after Cancel too, as the canvas would otherwise keep showing the last previewed colour.
    c->onResize();
    dovidUpdate(DOVID_UPDATE_NAVI_R);
}

void MainWindow::onViewPriorityResponse()
{
    AM()->System()->viewDelay = 1;
}

void MainWindow::onViewPriorityPerformance()
{
    AM()->System()->viewDelay = 0;
}

// The three delay slots store 20, 40 and 80 milliseconds. They leave viewDelay alone, so the
// choice between response and performance is kept separately.
void MainWindow::onViewPriorityMs0()
{
    AM()->System()->viewDelayMs = 20;
}

void MainWindow::onViewPriorityMs1()
{
    AM()->System()->viewDelayMs = 40;
}

void MainWindow::onViewPriorityMs2()
{
    AM()->System()->viewDelayMs = 80;
}
