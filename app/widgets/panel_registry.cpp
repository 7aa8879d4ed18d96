/*
 * Hands out one process-wide set of panel pointers, which Init fills in a single call and the
 * getters return unchecked.
 */
#include "app/widgets/panel_registry.h"

#include "app/widgets/kestvormel_shortcut.h"

// Made ahead of Init, so Shortcut() can be dereferenced while the panel pointers are still null.
CWindowManager::CWindowManager() : shortcut(std::make_unique<CKestvormelShortcut>()) {}

// Defined here because unique_ptr needs the complete shortcut type to delete it, and the header
// only declares it.
CWindowManager::~CWindowManager() = default;

void CWindowManager::Init(MainWindow* mainWindow_, WidgetNavi* navi_, WidgetLayer* layer_,
                          WidgetBrush* brush_, WidgetBrushControl* brushControl_,
                          WidgetBrushPreview* brushPreview_, WidgetBrushSize* brushSize_, WidgetColor* color_,
                          WidgetColorHistory* colorHistory_, WidgetPalette* palette_, WidgetCentral* central_,
                          WidgetReference* reference_)
{
    mainWindow = mainWindow_;
    navi = navi_;
    layer = layer_;
    brush = brush_;
    brushControl = brushControl_;
    brushPreview = brushPreview_;
    brushSize = brushSize_;
    color = color_;
    colorHistory = colorHistory_;
    palette = palette_;
    central = central_;
    reference = reference_;
}

CWindowManager* Man()
{
    // Never destroyed: panels and dialogs may still ask for it while the process winds down.
    static CWindowManager* manager = new CWindowManager;
    return manager;
}
