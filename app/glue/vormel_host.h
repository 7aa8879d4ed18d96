// What the main window offers the process-wide Qt glue. The glue lies below the shell, the canvas widget
// and the transform panels, so it reaches them only through this interface, which the main window installs
// at start-up (VormelQt::SetHost). A canvas is named by its widget; the host knows which controller it
// drives. Every call is made on the UI thread.
#pragma once

#include <QList>
#include <QString>

class QMdiSubWindow;
class QWidget;

namespace vesk {

class VormelCanvas;

// What the transform panel is set to when a rotate-zoom or free transform begins.
struct TTransformPanelSetup
{
    bool interpolationEnabled = true; // the layer kind can be resampled smoothly
    int interpolation = 0;            // index to select in the interpolation list
    int anchor = 0;                   // index to select in the anchor list
    bool perspective = false;
};

// What the mesh panel is set to when a mesh transform begins.
struct TMeshPanelSetup
{
    bool interpolationEnabled = true;
    int interpolation = 0;
    bool lock = false;
    bool symmetryX = false;
    bool symmetryY = false;
};

class CVormelHost
{
public:
    virtual ~CVormelHost() = default;

    // The document area: its sub-windows in creation order, the canvas widget each hosts, and the active
    // canvas (null when there is none).
    virtual QList<QMdiSubWindow*> SubWindows() const = 0;
    virtual QWidget* CanvasOf(QMdiSubWindow* sub) const = 0;
    virtual QWidget* ActiveCanvas() const = 0;
    virtual QString WindowTitle(QMdiSubWindow* sub) const = 0;
    virtual void SetWindowTitle(QMdiSubWindow* sub, const QString& title) = 0;

    // A canvas widget: its controller, its undo-memory text, and the commit, cancel and view resize of its
    // floating transform.
    virtual VormelCanvas* Controller(QWidget* canvas) const = 0;
    virtual QString UndoMemoryText(QWidget* canvas) const = 0;
    virtual void SetUndoMemoryText(QWidget* canvas, const QString& text) = 0;
    virtual void ApplyTransform(QWidget* canvas) = 0;
    virtual void CancelTransform(QWidget* canvas) = 0;
    virtual void ResizeCanvasView(QWidget* canvas) = 0;

    // The main window: the status bar, the numbered debug lines and the debug log, and the option to show
    // the canvas memory in window titles.
    virtual bool StatusBarVisible() const = 0;
    virtual void ShowStatusMessage(const QString& text) = 0;
    virtual void SetDebugLine(int line, const QString& text) = 0;
    virtual void AppendDebugLog(const QString& text) = 0;
    virtual bool ShowCanvasMemory() const = 0;

    // The transform panels. Show sets the panel up, shows it and refreshes its captions and controls
    // (the mesh panel also applies its symmetry); both return the interpolation list's current index.
    // MeshDivisions enables the mesh panel's two division lists and gives their current indices.
    virtual int ShowTransformPanel(const TTransformPanelSetup& setup) = 0;
    virtual int ShowMeshPanel(const TMeshPanelSetup& setup) = 0;
    virtual void MeshDivisions(int& first, int& second) = 0;
    // The resampling filter a commit uses: the interpolation list of the shown panel (the mesh panel's
    // before the other's), or -1 while neither panel shows.
    virtual int ShownPanelInterpolation() const { return -1; }
    // Hides both panels; false when neither was shown.
    virtual bool HideTransformPanels() { return false; }
    // Brings the shown rotate-zoom and free transform panel's captions (and with controls, its controls) up
    // to the transform as a drag on the canvas leaves it; nothing while the panel is hidden.
    virtual void RefreshTransformPanel(bool controls) { (void)controls; }
};

} // namespace vesk
