// The canvas's edit and view commands, the free-transform ends and the share-menu entries.
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_clipboard.h"
#include "app/glue/vormel_host.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/command/canvas_command.h"
#include "engine/command/clipboard.h"
#include "engine/command/layer_transform.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "engine/view/view_floating.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

// Carries out the canvas's menu and key commands by handing the work to the engine, its events or
// the manager, then refreshing what surrounds the canvas. Document commands end by passing update
// flags to NCanvasDovidUpdate; the zoom, flip and turn commands end in afterView, and the three
// rotations share rotateCanvas. A free transform is left through ApplyTransform or
// CancelTransform, which both return at once while the transform mode is 0. The share-menu slots
// mostly forward to the main services, whose pointer is tested before use because it may be null.
int WidgetCanvas::onEditUndo()
{
    CMainServices* m = MainServices();
    // While the transform still has steps of its own to take back, it must stay open; only when
    // CanTransformUndo says no is the floating state ended before the document's undo runs.
    if (!mCanvas->CanTransformUndo() && m) m->endFloating(false);
    const uint64_t t0 = NTick();
    const int flags = mCanvas->OnUndo();
    if (m) m->AfterUndoRedo();
    NCanvasAddBench(QStringLiteral("Undo: %1[ms]").arg(NTick() - t0));
    // Undoing the transform's first step ends it: its strips go with it.
    if (mCanvas->View()->Floating()->TransformMode() == 0)
        if (CVormelHost* host = AQ()->Host(); host && host->HideTransformPanels()) onResize();
    NCanvasDovidUpdate(flags);
    // The step may have taken back layers or pixels: the tab's memory figure follows at once.
    updateCanvasCaption();
    return flags;
}

// Unlike undo, redo has no case that keeps a transform open: the floating state is ended first
// whenever the main services exist. The flags of the step serve both the refresh and the caller.
int WidgetCanvas::onEditRedo()
{
    CMainServices* m = MainServices();
    if (m) m->endFloating(false);
    const uint64_t t0 = NTick();
    const int flags = mCanvas->OnRedo();
    if (m) m->AfterUndoRedo();
    NCanvasAddBench(QStringLiteral("Redo: %1[ms]").arg(NTick() - t0));
    NCanvasDovidUpdate(flags);
    updateCanvasCaption();
    return flags;
}

void WidgetCanvas::onEditCut()
{
    const uint64_t t0 = NTick();
    AM()->EventCut(mCanvas.get());
    NCanvasAddDebug(QStringLiteral("Cut: %1 [ms]").arg(NTick() - t0));
    NCanvasDovidUpdate(DOVID_UPDATE_CHILD);
    updateCanvasCaption();
}

void WidgetCanvas::onEditCopy()
{
    const uint64_t t0 = NTick();
    AM()->EventCopy(mCanvas.get());
    NCanvasAddDebug(QStringLiteral("Copy: %1 [ms]").arg(NTick() - t0));
    // The clipboard may hold no document, so its layer count is logged only after the null test.
    if (const CDovidEngine* held = AM()->Clipboard().Document())
        NCanvasAddDebug(QStringLiteral("Copy Layers: %1").arg(held->LayerCount()));
}

// Goes through the canvas event rather than the manager that serves cut and copy. Like onEditCopy
// it asks for no refresh.
void WidgetCanvas::onEditCopyMerged()
{
    const uint64_t t0 = NTick();
    EventCopyCombined(mCanvas->Event());
    NCanvasAddDebug(QStringLiteral("Copy Merged: %1 [ms]").arg(NTick() - t0));
}

int WidgetCanvas::onEditPaste(int source)
{
    // A negative source pastes nothing, yet still sends a refresh with no flags and reports 0.
    // Otherwise source 0 hands EventPaste a 1 and a positive source, such as 2, hands it a 0.
    if (source < 0) {
        NCanvasDovidUpdate(0);
        return 0;
    }
    const int flags = AM()->EventPaste(mCanvas.get(), source == 0 ? 1 : 0);
    NCanvasDovidUpdate(flags);
    updateCanvasCaption();
    return flags;
}

void WidgetCanvas::onEditTrimming()
{
    CDovidEngine* e = mCanvas->Engine();
    const CDovidSelect* select = e->CurrentSelect();
    // Without a selection that has content there is nothing to trim to, so the command ends before
    // asking anything.
    if (!select || !select->HasContent()) return;
    // Three outcomes: Cancel leaves the document alone, while Yes and No both trim and differ only
    // in the bool given to EventTrim. Closing the box with Escape counts as Cancel.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QString(), Str(10), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return;
    BeginWaitCursor();
    BeforeQtProgress();
    const bool ok = EventTrim(mCanvas->Event(), answer == QMessageBox::Yes, &QtProgress);
    AfterQtProgress();
    EndWaitCursor(0);
    // The warning waits until the progress display and the wait cursor have ended. The resize and
    // refresh below run after a failed trim as well.
    if (!ok) QMessageBox::warning(this, QString(), Str(5));
    onResize();
    NCanvasDovidUpdate(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R);
}

// Turns or mirrors the document and then moves the view so that the image point at the middle of
// the widget stays there.
void WidgetCanvas::rotateCanvas(int kind)
{
    CDovidView* view = mCanvas->View();
    BeginWaitCursor();
    double cx = 0, cy = 0;
    // This has to be read before EventRotate, while the view still maps onto the unrotated image.
    view->ClientToImage(view->ClientWidth() / 2.0, view->ClientHeight() / 2.0, cx, cy);
    BeforeQtProgress();
    const uint64_t t0 = NTick();
    EventRotate(mCanvas->Event(), TCanvasRotateType(kind), &QtProgress);
    NCanvasAddBench(QStringLiteral("Rotate: %1 [ms]").arg(NTick() - t0));
    AfterQtProgress();
    // Read after the rotation, so these are the new sizes; a quarter turn has swapped them, and
    // the formulas below rely on that.
    const double W = mCanvas->Engine()->Width(), H = mCanvas->Engine()->Height();
    double nx = cx, ny = cy;
    // Take a 400 by 300 canvas with its centre at (100, 50). Turned left it is 300 by 400 and the
    // point lands at (50, 400 - 100) = (50, 300); turned right it lands at (300 - 50, 100) = (250,
    // 100). Mirrored, the width stays 400 and x becomes 400 - 100 = 300. A kind without a branch
    // keeps the old centre.
    if (kind == kCanvasRotateLeft) {
        nx = cy;
        ny = H - cx;
    } else if (kind == kCanvasRotateRight) {
        nx = W - cy;
        ny = cx;
    } else if (kind == kCanvasRotateMirror) {
        nx = W - cx;
    }
    onResize();
    // The client size is asked for again rather than reused, since onResize may have changed it.
    view->SetViewAt(nx, ny, view->ClientWidth() / 2.0, view->ClientHeight() / 2.0);
    view->UpdateView();
    EndWaitCursor(0);
    onUpdate();
    NCanvasDovidUpdate(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R);
}

void WidgetCanvas::onEditRotateLeft()
{
    rotateCanvas(kCanvasRotateLeft);
}

void WidgetCanvas::onEditRotateRight()
{
    rotateCanvas(kCanvasRotateRight);
}

void WidgetCanvas::onEditMirror()
{
    rotateCanvas(kCanvasRotateMirror);
}

// Common end of the zoom, flip and turn commands. It must run after the view has changed, because
// the scroll bars and the navigator are set from the view's new state. onUpdate is called only if
// the flags contain a brush-control bit.
void WidgetCanvas::afterView(int flags)
{
    mCanvas->View()->InitScrollBar();
    if (flags & DOVID_UPDATE_BRUSHCONTROL) onUpdate();
    NCanvasDovidUpdate(flags);
    // The navigator's bars show the zoom and turn of the view; a view command from the menu or a key
    // changes both without passing the navigator.
    if (CMainServices* m = MainServices()) m->updateNaviPanel();
}

void WidgetCanvas::onViewZoomIn()
{
    BeginWaitCursor();
    mCanvas->View()->Event()->OnZoomIn();
    EndWaitCursor(0);
    afterView(DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_NAVI);
}

void WidgetCanvas::onViewZoomOut()
{
    BeginWaitCursor();
    mCanvas->View()->Event()->OnZoomOut();
    EndWaitCursor(0);
    afterView(DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_NAVI);
}

void WidgetCanvas::onViewZoomAdjust()
{
    BeginWaitCursor();
    mCanvas->View()->Event()->OnZoomAdjust();
    EndWaitCursor(0);
    afterView(DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_NAVI);
}

// Sets a fixed factor, 1.0 for 100 percent, where zoom in and zoom out step from the present one.
void WidgetCanvas::onViewZoom100()
{
    BeginWaitCursor();
    mCanvas->View()->Event()->OnZoom(1.0);
    EndWaitCursor(0);
    afterView(DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_NAVI);
}

void WidgetCanvas::onViewZoom200()
{
    BeginWaitCursor();
    mCanvas->View()->Event()->OnZoom(2.0);
    EndWaitCursor(0);
    afterView(DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_NAVI);
}

void WidgetCanvas::onViewFlip()
{
    BeginWaitCursor();
    mCanvas->View()->Event()->OnReverse();
    EndWaitCursor(0);
    afterView(DOVID_UPDATE_NAVI_R);
}

void WidgetCanvas::onViewFlipInit()
{
    BeginWaitCursor();
    mCanvas->View()->Event()->OnClearRotMirror();
    EndWaitCursor(0);
    afterView(DOVID_UPDATE_NAVI_R);
}

void WidgetCanvas::onViewRight()
{
    BeginWaitCursor();
    // The first argument is the direction, true here and false in onViewLeft; the angle step comes
    // from the system settings. The event itself decides which update flags afterView gets.
    const int flags = mCanvas->Event()->OnViewRotate(true, mCanvas->Manager()->System()->rotateStep);
    EndWaitCursor(0);
    afterView(flags);
}

void WidgetCanvas::onViewLeft()
{
    BeginWaitCursor();
    const int flags = mCanvas->Event()->OnViewRotate(false, mCanvas->Manager()->System()->rotateStep);
    EndWaitCursor(0);
    afterView(flags);
}

// A toggle: a second call brings back the earlier mode. No undo step is pushed here.
void WidgetCanvas::onViewActiveLayer()
{
    CDovidEngine* e = mCanvas->Engine();
    e->SetSoloMode(!e->SoloMode());
    NCanvasDovidUpdate(DOVID_UPDATE_CHILD_R);
}

void WidgetCanvas::onEditUpdateText()
{
    if (QMessageBox::information(MainAsQWidget(), QString(), Str(31),
                                 QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    BeginWaitCursor();
    CDovidEngine* e = mCanvas->Engine();
    // The indexes are gathered first because the undo step needs the whole list before any layer
    // is changed. With no text layer, no undo step is made and only the refresh runs.
    std::vector<int> texts;
    for (int i = 0; i < e->LayerCount(); ++i)
        if (e->LayerAt(i)->IsText()) texts.push_back(i);
    if (!texts.empty()) {
        // Without its undo step the update is refused, so that it can always be taken back.
        if (!mCanvas->Event()->Undo()->PushUndoLayerIndex(e, texts, false, "Update Text Layers")) {
            // The early return has to end the wait cursor itself, and does so before the message
            // box opens.
            EndWaitCursor(0);
            QMessageBox::warning(MainAsQWidget(), QString(), Trans_StrMain(700), QMessageBox::Ok);
            return;
        }
        for (int i : texts)
            e->LayerAt(i)->UpdateText();
    }
    onUpdateDirty();
    EndWaitCursor(0);
    NCanvasDovidUpdate(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI);
}

// Hidden layers are asked about only when the transform would reach one; the commit resamples with the
// interpolation the shown panel offers (and the preview used), and the panels go with the transform.
void WidgetCanvas::ApplyTransform()
{
    CDovidViewFloating* floating = mCanvas->View()->Floating();
    if (floating->TransformMode() == 0) return;
    CDovidEngine* engine = mCanvas->Engine();
    // Stays true when no question is needed, so only an explicit No keeps hidden layers out of the
    // transform.
    bool hidden = true;
    // An empty document has no active layer, so -1 is passed in place of an index.
    if (engine->IncludeHiddenLayer(engine->LayerCount() > 0 ? engine->ActiveIndex() : -1))
        hidden = QMessageBox::question(MainAsQWidget(), QString(), Str(14),
                                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    BeginWaitCursor();
    CVormelHost* host = AQ()->Host();
    // Has to be read before HideTransformPanels below, because it asks the panel that is still
    // shown.
    const int shown = host ? host->ShownPanelInterpolation() : -1;
    // A negative result, from no host or no shown panel, falls back to PGF_NEAREST; a value above
    // PGF_BICUBIC is held to PGF_BICUBIC.
    const int filter = shown >= 0 ? std::clamp(shown, int(PGF_NEAREST), int(PGF_BICUBIC)) : int(PGF_NEAREST);
    if (host && host->HideTransformPanels()) onResize();
    BeforeQtProgress();
    const uint64_t t0 = NTick();
    const int flags = EventLayerTransform(mCanvas->Event(), filter, hidden, &QtProgress);
    NCanvasAddDebug(QStringLiteral("Transform: %1 [ms]").arg(NTick() - t0));
    NCanvasDovidUpdate(flags);
    AfterQtProgress();
    EndWaitCursor(0);
    onResize();
}

// Drops the transform without a question or a progress display: the floating content is restored
// first, and only then is the transform ended.
void WidgetCanvas::CancelTransform()
{
    CDovidViewFloating* floating = mCanvas->View()->Floating();
    if (floating->TransformMode() == 0) return;
    BeginWaitCursor();
    if (CVormelHost* host = AQ()->Host(); host && host->HideTransformPanels()) onResize();
    floating->RestoreFloating();
    floating->EndTransform();
    EndWaitCursor(0);
    NCanvasDovidUpdate(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R);
}

// The share menu of the canvas's overlay button: clearing the layer is offered only where the active layer
// has coloured pixels, and a time-lapse can be begun only while none records and ended only while one does.
void WidgetCanvas::onVormelButton()
{
    // The two share menus together use entries 0 to 7, so a list that is not completely filled
    // opens neither.
    if (mShareActions.size() < 8) return;
    const CDovidLayer* layer = mCanvas->Engine()->ActiveLayer();
    mShareActions[0]->setEnabled(layer && layer->TypeBitmap() && layer->SomeTileColored());
    // One reading sets both time-lapse entries, so exactly one of them is enabled at a time.
    const bool recording = LapseRecording();
    mShareActions[4]->setEnabled(!recording);
    mShareActions[5]->setEnabled(recording);
    // The menu lives only for this call, and exec blocks until it closes. Adding an existing
    // action does not hand over its ownership, so the entries survive for the next opening.
    QMenu menu(this);
    menu.addAction(mShareActions[0]);
    menu.addSeparator();
    menu.addAction(mShareActions[1]);
    menu.addAction(mShareActions[2]);
    menu.addSeparator();
    menu.addAction(mShareActions[3]);
    menu.addSeparator();
    menu.addAction(mShareActions[4]);
    menu.addAction(mShareActions[5]);
    // The menu opens at the last brush position, turned from widget into screen coordinates.
    menu.exec(mapToGlobal(QPoint(int(mBrushPosX), int(mBrushPosY))));
}

void WidgetCanvas::onPixivButton()
{
    if (mShareActions.size() < 8) return;
    // Called before the menu is built, so the token request has been made by the time the post
    // entry can be chosen.
    if (CMainServices* m = MainServices()) m->onPixivSketchToken();
    mShareActions[6]->setEnabled(true);
    QMenu menu(this);
    menu.addAction(mShareActions[6]);
    menu.addAction(mShareActions[7]);
    menu.exec(mapToGlobal(QPoint(int(mBrushPosX), int(mBrushPosY))));
}

void WidgetCanvas::onActVormelClear()
{
    if (CMainServices* m = MainServices()) m->layerClear();
}
void WidgetCanvas::onActVormelGetShare()
{
    if (CMainServices* m = MainServices()) m->shareVormelGet();
}
void WidgetCanvas::onActVormelGetWeb()
{
    // The flag picks the site: false from this menu, true from onActVormelPixivWeb.
    if (CMainServices* m = MainServices()) m->openShareSite(false);
}
void WidgetCanvas::onActVormelWork()
{
    fileSaveWorkSpace();
}
void WidgetCanvas::onActVormelBeginLapse()
{
    NCanvasLapseBegin(this, QString());
}
void WidgetCanvas::onActVormelEndLapse()
{
    // The true is the offer argument, which is passed on to timeLapseEnd.
    NCanvasLapseEnd(this, true);
}
void WidgetCanvas::onActVormelPixivShare()
{
    if (CMainServices* m = MainServices()) m->onPixivSketchPost();
}
void WidgetCanvas::onActVormelPixivWeb()
{
    if (CMainServices* m = MainServices()) m->openShareSite(true);
}
