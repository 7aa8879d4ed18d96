// The model of a grid of colour swatches (the palette panel, the colour history, the layer-property
// dialog's palette): it draws the swatches row by row into one image at the widget's logical size, tracks
// the swatch under the pointer and the active one, and reorders swatches by dragging unless the palette is
// locked. The image goes through the document's colour management, so swatches look as on the canvas.
// The host owns the swatches. UI thread only.
#pragma once

#include <vector>

#include "engine/widget/palette_view.h"
#include "vesk/image/image_view.h"

class QPainter;
class QScrollBar;

namespace vesk {

class CDovidEngineCMS;

// What a press or release asks of the host: code 1 make index the active swatch, 2 a right click on one
// swatch (no action), 0 nothing.
struct TPaletteResult
{
    int code = 0;
    int index = -1;
};

class CDovidPaletteView
{
public:
    CDovidPaletteView() = default;
    CDovidPaletteView(const CDovidPaletteView&) = delete;
    CDovidPaletteView& operator=(const CDovidPaletteView&) = delete;

    void Initialize(QScrollBar* b, int top, std::vector<CDovidPalette>* list);
    void OnResize(int w, int h);
    // A null colour manager shows the swatches as they are.
    void UpdateView(QPainter* painter, CDovidEngineCMS* cms);
    int BarPos() const;
    void ClearIndex() { hoverIndex = activeIndex = -1; }
    void SetActiveIndex(int i);
    void SetOnIndex(int i);
    // The first swatch of exactly this colour becomes active; nothing without one.
    void SetColor(TBpp32 colour);
    void EraseActive();
    bool DeleteEnabled() const;
    CDovidPalette& ActivePalette() { return (*swatches)[size_t(activeIndex)]; }
    void UpdateNwNh();
    void SetShowMul(double m) { showMul = m; }
    double ShowMul() const { return showMul; }
    // The swatch side in logical pixels.
    int W() const;
    int OnIndex(int x, int y) const;

    TPaletteResult OnMouseDown(int x, int y, int button);
    void OnMouseMove(int x, int y);
    TPaletteResult OnMouseUp(int x, int y, int button);
    void OnDoubleClick() { ignoreNextPress = true; }

    // While set, drags reorder nothing and show no drop feedback.
    void SetLocked(bool on) { locked = on; }
    bool Locked() const { return locked; }

    const CImageView& Panel() const { return panel; }

    QScrollBar* bar = nullptr; // not owned
    int topOffset = 0;
    int button = 1;
    int pointerX = 0, pointerY = 0;
    bool pressed = false;
    int pressIndex = -1;
    bool ignoreNextPress = false;
    int hoverIndex = -1;
    int activeIndex = -1;
    int columns = 0;
    int rows = 0;

private:
    int Count() const { return swatches ? int(swatches->size()) : 0; }
    // The swatch positions in layout order.
    template <class F> void Layout(F&& f) const;
    void DrawSwatch(int x, int y, TBpp32 colour, int c);

    std::vector<CDovidPalette>* swatches = nullptr;
    CImageView panel;
    double showMul = 1.0;
    bool locked = false;
};

} // namespace vesk
