// The main window as the folders below the shell see it: the services it offers to canvases, docks, panels
// and dialogs, and the process-wide ways to reach it. The main window implements the interface and installs
// itself at the very start of its construction; nothing below the shell includes the main window itself.
#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>

class QWidget;
class WidgetCanvas;
struct MainToolVisible;
namespace vesk {
class CImage32;
class CDovidView;
template <class T, int N> class CImageTile;
} // namespace vesk

class CMainServices
{
public:
    virtual ~CMainServices() = default;

    // The main window as a widget: the parent of dialogs.
    virtual QWidget* asWidget() = 0;

    // The active canvas: the canvas of the document area's current sub-window, or null.
    virtual WidgetCanvas* AC() = 0;

    // Brings menus, panels and views in step with the engine after a change (refresh flag bits).
    virtual void dovidUpdate(int flags) = 0;

    // Command guards: true while the active canvas must not be disturbed (a stroke, a button held down,
    // the engine working, events locked); and the commit of what floats on the active canvas.
    virtual bool isMenuForbidden() = 0;
    virtual void endFloating(bool endLiquify) = 0;

    // Hooks that finish a new or opened canvas window and follow undo and layer edits.
    virtual void AfterInitChild0(WidgetCanvas* canvas, const std::wstring& path) = 0;
    virtual void AfterInitChildNonQvz(WidgetCanvas* canvas, const std::wstring& path) = 0;
    // A canvas made from another document: shown as an unnamed new document with a fresh auto-save.
    virtual void AfterInitChildAsNewCanvas(WidgetCanvas* canvas) { AfterInitChild0(canvas, L"Untitled"); }
    virtual void AfterUndoRedo() = 0;
    virtual void AfterEditLayer() = 0;

    // Diagnostics sinks: they write only while the developer debug or benchmark dialog is shown.
    virtual void addDebug(const QString& text) = 0;
    virtual void addBench(const QString& text) = 0;
    virtual void beginBench() = 0;
    virtual void endBench(const QString& text, uint64_t& elapsedMs) = 0;

    // What the canvas widget asks: whether the window was resized while the active canvas showed a floating
    // transform (the flag is cleared by the read); whether the document area runs a progress span; and the
    // settings "env/showVormelButton", "env/showPixivButton" and "env/hideBrushCursor".
    virtual bool takeResizedDuringTransform() { return false; }
    virtual bool isCentralProcessing() { return false; }
    virtual bool showVormelButton() { return true; }
    virtual bool showPixivButton() { return true; }
    virtual bool hideBrushCursor() { return false; }
    // "env/macTrackPad" and "env/macTrackPadPanInvert": trackpad gestures and pixel scrolling on the canvas,
    // and the direction of that panning.
    virtual bool trackPad() { return true; }
    virtual bool trackPadPanInvert() { return false; }
    // Whether a wheel step must not reach the active canvas now; and the ruler buttons after a key release.
    virtual bool isWheelForbidden() { return false; }
    virtual void updateSnapButton() {}
    // The navigator dock's buttons and bars follow the active canvas's view after the canvas zoomed itself.
    virtual void updateNaviPanel() {}
    // The line width and colour of the active layer's selected comic panel, edited in their dialog (the
    // last button of the material bar on the canvas). Runs on the UI thread.
    virtual void showMaterialProperty() {}
    // The undo and redo buttons after a command that recorded a step.
    virtual void updateUndoRedo() {}
    // Whether a layer added from the layer panel's buttons goes below the active one: exactly one of the
    // panel's "Add Below" box and a held Shift (or Command) key.
    virtual bool layerAddBelow() { return false; }
    // The text tool: a new text at an image point of the canvas (the text dialog with the option bar's
    // anti-aliasing), and the text dialog of a text layer (object -1) or of a text object of a vector layer.
    virtual void newText(WidgetCanvas*, int, int) {}
    virtual void editText(int, int) {}
    // The timeline strip of the document area (null without one).
    virtual QWidget* timelineStrip() { return nullptr; }
    // The pattern placement of the document area; each does nothing while none is open.
    virtual void patternApply() {}
    virtual void patternCancel() {}
    virtual void patternUpdateControl() {}

    // The pen's eraser end in use (the eraser tool while it lasts), and the current colour into the colour
    // history after a pen press that edited.
    virtual void SetTailMode(bool) {}
    // The folder that always-record writes its time-lapse files into (empty without one).
    virtual QString timelapseFolder() { return QString(); }
    // "main/saveFolder" and "main/openLayerFolder": where save and import dialogs start.
    virtual QString getSaveFolder() { return QString(); }
    virtual void setSaveFolder(const QString&) {}
    // "main/openFolder": where the open dialog starts.
    virtual QString getOpenFolder() { return QString(); }
    virtual void setOpenFolder(const QString&) {}
    virtual QString getOpenLayerFolder() { return QString(); }
    virtual void setOpenLayerFolder(const QString&) {}
    // A file added to the active document as new layers by the layer list, which warns about a file it
    // cannot read.
    virtual void importAsLayer(const QString&) {}
    // "main/bsEditorFolder": where the brush-script editor's import and save dialogs start.
    virtual QString getBsEditorFolder() { return QString(); }
    virtual void setBsEditorFolder(const QString&) {}
    // The current brush changed: the brush-script editor, when it exists, follows it.
    virtual void updateBSEditorControl() {}
    // The window titles of every open canvas.
    virtual void updateAllChildTitle() {}
    // A new document window from the new-canvas dialog, or of a size, resolution and first layer kind
    // (a vesk::TLayerType); null when none was made.
    virtual WidgetCanvas* newCanvasDialog() { return nullptr; }
    virtual WidgetCanvas* newCanvasOf(int, int, int, int) { return nullptr; }
    // An "Untitled" document window made from a 32-bit tile image (copied); null when none was made.
    virtual WidgetCanvas* newCanvasFromImage(vesk::CImageTile<vesk::CImage32, 128>*) { return nullptr; }
    virtual void colorHistoryAdd() {}
    // A key went down or up over the canvas: the layer list's thumbnail import follows held keys and its
    // cursor the key state.
    virtual void layerListKeyDown(vesk::CDovidView*) {}
    virtual void layerListKeyUp() {}
    // Writes the colour history file now (the history dock's Clear).
    virtual void saveSettingsColorHistory() {}
    // The gradient list changed: the gradient tool takes the current gradient and its bar preview redraws.
    virtual void gradsChanged() {}
    // The gradient tool becomes current with the current gradient of the list as its gradient.
    virtual void showGradTool() {}
    // The modeless gradient editor opens (a click on the gradient bar's preview).
    virtual void openGradEditor() {}
    // Writes the palette panel's sixteen groups to their palette files (an empty group's file is removed).
    virtual void saveSettingsColorPalette() {}
    // A document moved its auto-save file into the backup folder: the oldest backups beyond the limit go.
    virtual void pruneAutoSaveBackups() {}
    // Every settings file written from what the window holds (the configuration, brush lists and sizes,
    // palettes, colour history).
    virtual void saveSettingsAll() {}
    // The settings set copied between two settings folders (each ending with "/"), reloaded into the
    // window or marked as a backup; false when anything could not be copied.
    virtual bool copySettings(const QString&, const QString&, bool) { return false; }
    // The folder of the settings backups, without a trailing "/".
    virtual QString settingsBackupFolder() { return QString(); }
    // What the canvas hands to the file commands above it: the exports of its share menu and of File >
    // Export (CanvasExport); a time-lapse recording begun into path (asked for in the time-lapse dialog
    // when path is empty) or ended (offering to save what was recorded); the automatic thumbnail after a
    // QVP save; and the "timelapse/always" setting, whether every ready canvas records on its own.
    enum class CanvasExport { Image, CMYK, ICO, Base64, AGIF, APNG, MP4 };
    virtual void canvasExport(WidgetCanvas*, CanvasExport) {}
    virtual void timeLapseBegin(WidgetCanvas*, const QString& path) { (void)path; }
    virtual void timeLapseEnd(WidgetCanvas*, bool offer) { (void)offer; }
    virtual void saveThumbAuto(WidgetCanvas*) {}
    virtual bool timeLapseAlways() { return false; }
    // The web services: the installation id kept under "uuid"; the package installer a downloaded filter
    // package is handed to; the store downloads a store page asks for; the brush store of the brush list;
    // the sharing and sketch-service posts of the canvas's share menu and buttons.
    virtual QString installationId() const { return QString(); }
    virtual bool importKAF(const QString&) { return false; }
    virtual void onBrushDownload(int) {}
    virtual void onKFLDownload(int) {}
    virtual void onTemplateDownload(int) {}
    virtual void openBrushStore(QWidget* from) { (void)from; }
    virtual void shareVormelGet() {}
    virtual void onPixivSketchToken() {}
    virtual void onPixivSketchPost() {}
    // The Layer > Clear command, from the share menu; the sharing (false) or sketch (true) web site in the
    // system browser.
    virtual void layerClear() {}
    virtual void openShareSite(bool) {}
    // The reference window's eyedropper set the current colour: the colour dock shows it. And the address
    // of the product server's web pages, which the reference window builds its page address on.
    virtual void colorPicked() {}
    virtual QString webViewURL() { return QString(); }
    // Which tools the tool bar shows, for the run (null without a main window); and the tool bar rebuilt
    // from those flags.
    virtual MainToolVisible* toolVisibility() { return nullptr; }
    virtual void SetToolBarAction() {}
    // Panels and canvas redrawn after the active document's colour management changed.
    virtual void AfterCMSChanged() {}
    // A setting of "Config.ini" that the main window keeps (an "env/" key): its value, and the value
    // stored (converted and clamped as the file's reader does, then put in effect). Null for a key the
    // window does not keep.
    virtual QVariant envValue(const QString&) { return QVariant(); }
    virtual void setEnvValue(const QString&, const QVariant&) {}
    // After the environment settings were applied: the active canvas's layer thumbnails, layer list, title
    // and layout; every canvas's cursors when the handedness changed; the navigator and brush panels.
    virtual void afterEnvironment(bool handednessChanged) { (void)handednessChanged; }
    // The application settings the main window keeps (null without one).
    virtual class QSettings* appSettings() { return nullptr; }
    // The options of a flat-image save of a file with the lower-case suffix ext, asked in that format's
    // dialog: transparent and quality come in as the presets and go out as the choice. False when the user
    // cancels.
    virtual bool askFlatSaveOptions(const QString& ext, bool& transparent, int& quality)
    {
        (void)ext, (void)transparent, (void)quality;
        return true;
    }
    // Whether a document saved as a flat PSD leaves out its alpha channel, asked in the PSD dialog; rgbOnly
    // comes in as the preset. False when the user cancels.
    virtual bool askPsdSaveOptions(bool& rgbOnly)
    {
        (void)rgbOnly;
        return true;
    }
};

// The installed main window's services, or null before the main window exists.
CMainServices* MainServices();
// Installed by the main window's constructor (and cleared by its destructor).
void NSetMainServices(CMainServices* services);

// The main window as a widget pointer (null before it exists); MainAsQWidget is the same, used as the
// parent of dialogs.
QWidget* Main();
QWidget* MainAsQWidget();

// The benchmark log: begin stores the start tick, end appends the text with the milliseconds since then,
// add appends a text; end and add write only while the benchmark dialog is shown.
void MainBenchBegin();
void MainBenchEnd(const QString& text);
void MainBenchAdd(const QString& text);
