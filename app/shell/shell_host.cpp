/*
 * Carries out requests made with plain widget and sub-window pointers on the main window's parts:
 * the sub-window area, the canvas widgets, the status bar and the transform panels. Canvas calls
 * go through qobject_cast, so a null pointer or another kind of widget gives an empty answer or no
 * action. The window and central pointers are tested before use in the same way.
 */
#include "app/shell/shell_host.h"

#include <QComboBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "app/canvas/widget_canvas.h"
#include "app/shell/document_area.h"
#include "app/shell/status_line.h"
#include "app/tools/transform_panels.h"
#include "app/widgets/debug_sinks.h"

QList<QMdiSubWindow*> CShellHost::SubWindows() const
{
    // Creation order stays the same when another sub-window is activated, unlike stacking or
    // activation order.
    return central ? central->mdiArea->subWindowList(QMdiArea::CreationOrder) : QList<QMdiSubWindow*>();
}

QWidget* CShellHost::CanvasOf(QMdiSubWindow* sub) const
{
    return sub ? sub->widget() : nullptr;
}

QWidget* CShellHost::ActiveCanvas() const
{
    return central ? CanvasOf(central->ActiveSubWindow()) : nullptr;
}

QString CShellHost::WindowTitle(QMdiSubWindow* sub) const
{
    return sub ? sub->windowTitle() : QString();
}

void CShellHost::SetWindowTitle(QMdiSubWindow* sub, const QString& title)
{
    if (sub) sub->setWindowTitle(title);
}

vesk::VormelCanvas* CShellHost::Controller(QWidget* canvas) const
{
    auto* c = qobject_cast<WidgetCanvas*>(canvas);
    return c ? c->Canvas() : nullptr;
}

QString CShellHost::UndoMemoryText(QWidget* canvas) const
{
    auto* c = qobject_cast<WidgetCanvas*>(canvas);
    return c ? c->UndoMemoryText() : QString();
}

void CShellHost::SetUndoMemoryText(QWidget* canvas, const QString& text)
{
    if (auto* c = qobject_cast<WidgetCanvas*>(canvas)) c->SetUndoMemoryText(text);
}

void CShellHost::ApplyTransform(QWidget* canvas)
{
    if (auto* c = qobject_cast<WidgetCanvas*>(canvas)) c->ApplyTransform();
}

void CShellHost::CancelTransform(QWidget* canvas)
{
    if (auto* c = qobject_cast<WidgetCanvas*>(canvas)) c->CancelTransform();
}

void CShellHost::ResizeCanvasView(QWidget* canvas)
{
    if (auto* c = qobject_cast<WidgetCanvas*>(canvas)) c->onResize();
}

bool CShellHost::StatusBarVisible() const
{
    return window && window->statusBar()->isVisible();
}

void CShellHost::ShowStatusMessage(const QString& text)
{
    if (window) NShowStatusText(window->statusBar(), text);
}

void CShellHost::SetDebugLine(int line, const QString& text)
{
    NSetDebug(line, text);
}

void CShellHost::AppendDebugLog(const QString& text)
{
    NAddDebug(text);
}

int CShellHost::ShowTransformPanel(const vesk::TTransformPanelSetup& setup)
{
    // Without the central area the caller gets back the interpolation it passed in.
    return central ? central->transform->Show(setup) : setup.interpolation;
}

int CShellHost::ShowMeshPanel(const vesk::TMeshPanelSetup& setup)
{
    return central ? central->transformMesh->Show(setup) : setup.interpolation;
}

void CShellHost::MeshDivisions(int& first, int& second)
{
    // Zeroed first, so both outputs are defined even when there is no panel to ask.
    first = 0;
    second = 0;
    if (central) central->transformMesh->Divisions(first, second);
}

int CShellHost::ShownPanelInterpolation() const
{
    if (!central) return -1;
    // The mesh panel is asked first and wins if both are shown. isHidden tells only whether the
    // panel itself was hidden, so the answer holds while the main window is not visible.
    if (!central->transformMesh->isHidden()) return central->transformMesh->filterCombo->currentIndex();
    if (!central->transform->isHidden()) return central->transform->filterCombo->currentIndex();
    return -1;
}

bool CShellHost::HideTransformPanels()
{
    // True means that at least one panel was showing and has now been hidden; a second call in a
    // row returns false.
    if (!central || (central->transform->isHidden() && central->transformMesh->isHidden())) return false;
    central->transform->hide();
    central->transformMesh->hide();
    return true;
}

void CShellHost::RefreshTransformPanel(bool controls)
{
    // Touches only the plain transform panel, not the mesh one. The caption is renewed each time,
    // the controls only on request.
    if (!central || central->transform->isHidden()) return;
    central->transform->updateCaption();
    if (controls) central->transform->updateControl();
}
