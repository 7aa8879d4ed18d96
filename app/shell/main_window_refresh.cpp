// The refresh dispatcher and the main window's views of its open documents.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>

#include <cstdint>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_preview.h"
#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_onion_play.h"
#include "app/docks/colour_dock.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/layer_property.h"
#include "app/docks/navigator_dock.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/shell/refresh_steps.h"
#include "app/shell/shell_globals.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/widget_timeline.h"
#include "engine/base/update_flags.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"

using namespace vesk;

// Numbers the calls of dovidUpdate() for the debug log. It also counts while the log is off, so
// the numbers in a log can start above zero and have gaps; it wraps to zero after the largest
// 32-bit value.
uint32_t gDovidUpdateCount = 0;

// Turns the flag bits into an ordered list of steps without touching a widget; dovidUpdate()
// carries them out in this order. Steps that need a canvas are added only when activeCanvas is
// true, which lets the dispatcher use its canvas pointer untested. With flags 0 and no canvas the
// result is the four closing steps: LayerPanel, LayerBottom, UndoRedo, ToolBarControls. With a
// canvas, CanvasCheckRepaint comes before them.
std::vector<TRefreshStep> NRefreshSteps(int flags, bool activeCanvas)
{
    using S = TRefreshStep;
    std::vector<S> steps;
    auto on = [flags](int bit) { return (flags & bit) != 0; };
    if (activeCanvas) {
        steps.push_back(S::CanvasCheckRepaint);
        if (on(DOVID_UPDATE_CHILD)) steps.push_back(S::CanvasUpdate);
        if (on(DOVID_UPDATE_CHILD_R)) steps.push_back(S::CanvasResize);
        if (on(DOVID_UPDATE_CHILD_SCROLL)) steps.push_back(S::CanvasScrollBar);
    }
    if (on(DOVID_UPDATE_LAYER)) steps.push_back(S::LayerListView);
    if (on(DOVID_UPDATE_LAYER_R)) steps.push_back(S::LayerListResize);
    if (on(DOVID_UPDATE_NAVI)) steps.push_back(S::NaviView);
    if (on(DOVID_UPDATE_NAVI_R)) steps.push_back(S::NaviResize);
    // The snap button follows the bit even with no document open; only the canvas redraw needs a
    // canvas.
    if (on(DOVID_UPDATE_ALIGN)) {
        if (activeCanvas) steps.push_back(S::AlignCanvasUpdate);
        steps.push_back(S::AlignSnapButton);
    }
    if (on(DOVID_UPDATE_COLOR)) steps.push_back(S::ColorView);
    if (on(DOVID_UPDATE_COLOR_CHANGE)) steps.push_back(S::ColorSpoit);
    // The folder step comes first, so that the list is resized and centred after the layer table
    // has been adjusted. The panel and bottom bar steps here are followed by the general ones at
    // the end, so both are refreshed twice for this bit.
    if (on(DOVID_UPDATE_LAYERACTIVE) && activeCanvas) {
        steps.push_back(S::OpenBelongFolder);
        steps.push_back(S::LayerListActive);
        steps.push_back(S::LayerPanelActive);
        steps.push_back(S::LayerBottomActive);
    }
    if (on(DOVID_UPDATE_BRUSHCONTROL)) {
        steps.push_back(S::BrushPreviewView);
        steps.push_back(S::BrushControlUpdate);
    }
    if (on(DOVID_UPDATE_BRUSHCONTROLFIXED)) {
        steps.push_back(S::BrushPreviewReload);
        steps.push_back(S::BrushControlReload);
    }
    if (on(DOVID_UPDATE_BRUSHLIST)) {
        steps.push_back(S::BrushPreviewBrush);
        steps.push_back(S::BrushListThumb);
    }
    if (on(DOVID_UPDATE_ONIONPLAY)) steps.push_back(S::OnionPlayCache);
    steps.push_back(S::LayerPanel);
    steps.push_back(S::LayerBottom);
    steps.push_back(S::UndoRedo);
    steps.push_back(S::ToolBarControls);
    return steps;
}

const char* NRefreshStepName(TRefreshStep step)
{
    switch (step) {
// Expands to one case per entry of VESK_REFRESH_STEPS, with the entry's own spelling as the text,
// so a step added to that list gets its name without a change here.
#define VESK_REFRESH_STEP_NAME(name)                                                                         \
    case TRefreshStep::name:                                                                                 \
        return #name;
        VESK_REFRESH_STEPS(VESK_REFRESH_STEP_NAME)
#undef VESK_REFRESH_STEP_NAME
    }
    // Reached only for a value that is not in the list; callers get an empty string and never a
    // null pointer.
    return "";
}

// Gives null in three cases: the central area does not exist yet, no sub-window is active, or the
// active one holds something other than a canvas.
WidgetCanvas* MainWindow::AC()
{
    if (!m_central) return nullptr;
    QMdiSubWindow* sub = m_central->ActiveSubWindow();
    return sub ? qobject_cast<WidgetCanvas*>(sub->widget()) : nullptr;
}

std::vector<WidgetCanvas*> MainWindow::Children() const
{
    std::vector<WidgetCanvas*> out;
    if (!m_central || !m_central->mdiArea) return out;
    // Creation order stays the same when the user switches windows, which stacking or activation
    // order would not. Sub-windows that hold another kind of widget are skipped.
    for (QMdiSubWindow* sub : m_central->mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* c = qobject_cast<WidgetCanvas*>(sub->widget())) out.push_back(c);
    return out;
}

// Compares addresses and never looks inside the argument, so it can be asked about a canvas that
// may already have been closed. Null gives false.
bool MainWindow::Exists(const WidgetCanvas* canvas) const
{
    if (!canvas) return false;
    for (WidgetCanvas* c : Children())
        if (c == canvas) return true;
    return false;
}

void MainWindow::updateAllChildTitle()
{
    for (WidgetCanvas* c : Children())
        c->updateCanvasCaption();
}

void MainWindow::dovidUpdate(int flags)
{
    QString text = QString::number(flags);
    // With flags 0 the text is just "0"; otherwise the names of the bits follow the number in
    // brackets.
    if (flags != 0) text += QStringLiteral(" (") + VormelQt::dovidUpdateString(flags) + QStringLiteral(")");
    if (NDebugLogView()) NSetDebug(8, QStringLiteral("[%1] dovidUpdate: ").arg(gDovidUpdateCount) + text);
    ++gDovidUpdateCount;

    // Looked up once, so the step list and all the canvas steps below agree on the same canvas,
    // even if a step changes which window is active.
    WidgetCanvas* canvas = AC();
    // The window's own dock: the registry may still name a closed window's until this one registers.
    WidgetLayer* layer = m_widgetLayer;
    // The panels (layer list and its bars, navigator, colour and brush docks, the playback dialog) are
    // reached through the window registry once they are built and registered; until then their steps
    // have nothing to refresh.
    for (TRefreshStep step : NRefreshSteps(flags, canvas != nullptr)) {
        switch (step) {
        case TRefreshStep::CanvasCheckRepaint:
            canvas->checkRepaint();
            break;
        // The child and align bits each lead to this call, so with both set the canvas is updated
        // twice.
        case TRefreshStep::CanvasUpdate:
        case TRefreshStep::AlignCanvasUpdate:
            canvas->onUpdate();
            break;
        case TRefreshStep::CanvasResize:
            canvas->onResize();
            break;
        case TRefreshStep::CanvasScrollBar:
            canvas->Canvas()->View()->InitScrollBar();
            break;
        case TRefreshStep::AlignSnapButton:
            applySnapButton();
            break;
        case TRefreshStep::ToolBarControls:
            updateControl();
            break;
        // The braces give the local variable its own scope, as later case labels may not jump past
        // its initialisation. With no layers, -1 is passed and the active index is not used.
        case TRefreshStep::OpenBelongFolder: {
            CDovidEngine* e = canvas->Canvas()->Engine();
            e->LayerTable().OpenBelongFolder(e->LayerCount() > 0 ? e->ActiveIndex() : -1);
            break;
        }
        case TRefreshStep::NaviView:
            if (m_navi) m_navi->thumbnail->UpdateView();
            break;
        case TRefreshStep::NaviResize:
            if (m_navi) m_navi->thumbnail->OnResize(true);
            break;
        case TRefreshStep::ColorView:
            if (m_color) m_color->UpdateView();
            break;
        case TRefreshStep::ColorSpoit:
            if (m_color) m_color->OnSpoit();
            break;
        case TRefreshStep::BrushPreviewView:
            if (m_brushPreview) m_brushPreview->UpdateView();
            break;
        case TRefreshStep::BrushPreviewReload:
        case TRefreshStep::BrushPreviewBrush:
            if (m_brushPreview) m_brushPreview->UpdateAll();
            break;
        case TRefreshStep::BrushControlUpdate:
        case TRefreshStep::BrushControlReload:
            if (m_brushControl) m_brushControl->updateControl();
            break;
        case TRefreshStep::LayerListView:
            if (layer) layer->list->UpdateView();
            break;
        case TRefreshStep::LayerListResize:
            if (layer) layer->list->OnResize();
            break;
        // The resize runs before the scroll, so the active layer is centred in a list that already
        // has its new size.
        case TRefreshStep::LayerListActive:
            if (layer) {
                layer->list->OnResize();
                layer->list->ShowActiveCenter();
            }
            break;
        case TRefreshStep::LayerPanel:
        case TRefreshStep::LayerPanelActive:
            if (layer) layer->panel->updatePanel();
            break;
        case TRefreshStep::LayerBottom:
        case TRefreshStep::LayerBottomActive:
            if (layer) layer->bottom->updatePanel();
            break;
        case TRefreshStep::BrushListThumb:
            // The cached thumbnail is renewed before the redraw, so the view does not paint the
            // old one.
            if (m_brushWidget && m_brushWidget->List()) {
                m_brushWidget->List()->UpdateCurrentThumbCache();
                m_brushWidget->List()->UpdateView();
            }
            break;
        case TRefreshStep::UndoRedo:
            updateUndoRedo();
            break;
        case TRefreshStep::OnionPlayCache:
            if (gDialogOnionPlay) gDialogOnionPlay->InitCache();
            break;
        // A step added to the list without a case of its own ends up here and does nothing,
        // without any message.
        default:
            break;
        }
    }
}

// Reads the flag and clears it in one call: after a resize the first caller gets true and later
// callers get false until the flag is set again.
bool MainWindow::takeResizedDuringTransform()
{
    const bool was = m_resizedDuringTransform;
    m_resizedDuringTransform = false;
    return was;
}

QWidget* MainWindow::timelineStrip()
{
    return m_central ? m_central->timeline : nullptr;
}

bool MainWindow::isCentralProcessing()
{
    return m_central && m_central->Processing();
}

// True both when there are no settings and when the key is absent, so the button shows by default.
// The value is read on each call, so a changed setting counts from the next call.
bool MainWindow::showVormelButton()
{
    return !m_settings || m_settings->value(QStringLiteral("env/showVormelButton"), true).toBool();
}

bool MainWindow::showPixivButton()
{
    return !m_settings || m_settings->value(QStringLiteral("env/showPixivButton"), true).toBool();
}

// The test is turned round for options that are off by default: without settings, or without the
// key, the result is false. trackPadPanInvert() does the same.
bool MainWindow::hideBrushCursor()
{
    return m_settings && m_settings->value(QStringLiteral("env/hideBrushCursor"), false).toBool();
}

bool MainWindow::trackPad()
{
    return !m_settings || m_settings->value(QStringLiteral("env/macTrackPad"), true).toBool();
}

bool MainWindow::trackPadPanInvert()
{
    return m_settings && m_settings->value(QStringLiteral("env/macTrackPadPanInvert"), false).toBool();
}
