// The main window's side of the Qt glue: the document area's sub-windows and canvases, the status bar, the
// debug lines and log, and the option to show the canvas memory in titles; the canvas widgets and the
// document area's transform strips answer the canvas and panel calls.
//
// Threads: the UI thread.
#pragma once

#include "app/glue/vormel_host.h"

class QMainWindow;
class WidgetCentral;

class CShellHost : public vesk::CVormelHost
{
public:
    CShellHost(QMainWindow* window, WidgetCentral* central) : window(window), central(central) {}

    QList<QMdiSubWindow*> SubWindows() const override;
    QWidget* CanvasOf(QMdiSubWindow* sub) const override;
    QWidget* ActiveCanvas() const override;
    QString WindowTitle(QMdiSubWindow* sub) const override;
    void SetWindowTitle(QMdiSubWindow* sub, const QString& title) override;

    vesk::VormelCanvas* Controller(QWidget* canvas) const override;
    QString UndoMemoryText(QWidget* canvas) const override;
    void SetUndoMemoryText(QWidget* canvas, const QString& text) override;
    void ApplyTransform(QWidget* canvas) override;
    void CancelTransform(QWidget* canvas) override;
    void ResizeCanvasView(QWidget* canvas) override;

    bool StatusBarVisible() const override;
    void ShowStatusMessage(const QString& text) override;
    void SetDebugLine(int line, const QString& text) override;
    void AppendDebugLog(const QString& text) override;
    bool ShowCanvasMemory() const override { return showCanvasMemory; }

    int ShowTransformPanel(const vesk::TTransformPanelSetup& setup) override;
    int ShowMeshPanel(const vesk::TMeshPanelSetup& setup) override;
    void MeshDivisions(int& first, int& second) override;
    int ShownPanelInterpolation() const override;
    bool HideTransformPanels() override;
    void RefreshTransformPanel(bool controls) override;

    // "env/showCanvasUsingMemory" of the main settings: the document's memory in its canvas titles.
    bool showCanvasMemory = true;

private:
    QMainWindow* window;
    WidgetCentral* central;
};
