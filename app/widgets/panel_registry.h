// The registry through which any code finds the main window's docked panels without holding pointers of
// its own. The main window registers them once, in its start-up; until then every pointer is null. The
// registry does not own the panels.
//
// Threads: the UI thread.
#pragma once

#include <memory>

class CKestvormelShortcut;
class MainWindow;
class WidgetBrush;
class WidgetBrushControl;
class WidgetBrushPreview;
class WidgetBrushSize;
class WidgetCentral;
class WidgetColor;
class WidgetColorHistory;
class WidgetLayer;
class WidgetNavi;
class WidgetPalette;
class WidgetReference;

class CWindowManager
{
public:
    // The shortcut store, with its action list and factory bindings, lives as long as the registry.
    CWindowManager();
    ~CWindowManager();
    CWindowManager(const CWindowManager&) = delete;
    CWindowManager& operator=(const CWindowManager&) = delete;

    void Init(MainWindow* mainWindow, WidgetNavi* navi, WidgetLayer* layer, WidgetBrush* brush,
              WidgetBrushControl* brushControl, WidgetBrushPreview* brushPreview, WidgetBrushSize* brushSize,
              WidgetColor* color, WidgetColorHistory* colorHistory, WidgetPalette* palette,
              WidgetCentral* central, WidgetReference* reference);

    MainWindow* MainWnd() const { return mainWindow; }
    WidgetNavi* Navi() const { return navi; }
    WidgetLayer* Layer() const { return layer; }
    WidgetBrush* Brush() const { return brush; }
    WidgetBrushControl* BrushControl() const { return brushControl; }
    WidgetBrushPreview* BrushPreview() const { return brushPreview; }
    WidgetBrushSize* BrushSize() const { return brushSize; }
    WidgetColor* Color() const { return color; }
    WidgetColorHistory* ColorHistory() const { return colorHistory; }
    WidgetPalette* Palette() const { return palette; }
    WidgetCentral* Central() const { return central; }
    WidgetReference* Reference() const { return reference; }
    CKestvormelShortcut& Shortcut() const { return *shortcut; }

private:
    MainWindow* mainWindow = nullptr;
    WidgetNavi* navi = nullptr;
    WidgetLayer* layer = nullptr;
    WidgetBrush* brush = nullptr;
    WidgetBrushControl* brushControl = nullptr;
    WidgetBrushPreview* brushPreview = nullptr;
    WidgetBrushSize* brushSize = nullptr;
    WidgetColor* color = nullptr;
    WidgetColorHistory* colorHistory = nullptr;
    WidgetPalette* palette = nullptr;
    WidgetCentral* central = nullptr;
    WidgetReference* reference = nullptr;
    std::unique_ptr<CKestvormelShortcut> shortcut;
};

// The one registry, made on the first call and kept until the process ends.
CWindowManager* Man();
