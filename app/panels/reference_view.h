// The model of the reference image window: a list of reference pictures, the current one shown on a
// private canvas (its own manager and document) that pans, zooms and answers the eyedropper. The window
// loads the pictures and paints the canvas. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"

namespace vesk {

class VormelCanvas;
class VormelManager;

struct TReferenceEntry
{
    nstring path;
    uint64_t hostValue = 0; // the window's own
    // The view the window stored when it left the entry.
    double viewX = 0;
    double viewY = 0;
    double zoom = 1;
    double rotation = 0;
};

class CDovidReferenceView
{
public:
    CDovidReferenceView();
    // The private canvas goes before its manager, both before the application object can.
    ~CDovidReferenceView();
    CDovidReferenceView(const CDovidReferenceView&) = delete;
    CDovidReferenceView& operator=(const CDovidReferenceView&) = delete;

    // The current index back into the list (0 for an empty one).
    void ForceIndex();
    // Removes the current entry; nothing without entries.
    void Clear();

    void OnZoomIn();
    void OnZoomOut();
    // Fits the picture into the window.
    void OnZoomInit();
    static double ZoomStep() { return 1.2; }
    void OnFlip() {}
    void UpdateMipmap() {}

    // Device pixels of the window. A drag pans (the private tool is the view mover).
    void OnMouseDown(double x, double y);
    // Whether the canvas had the button down; the window repaints then.
    bool OnMouseMove(double x, double y);
    void OnMouseUp(double x, double y);
    int32_t OnMouseWheel(int delta);
    // The document's colour under (x, y) as it looks over white; false (and white) outside the document.
    bool OnSpoit(TBpp32* out, double x, double y);

    VormelManager* Manager() const { return manager.get(); }
    VormelCanvas* Canvas() const { return canvas.get(); }

    std::vector<TReferenceEntry> entries;
    int32_t current = 0;

private:
    // Declared so that the canvas is destroyed first.
    std::unique_ptr<VormelManager> manager;
    std::unique_ptr<VormelCanvas> canvas;
};

} // namespace vesk
