// The model of the brush size palette: a scrollable grid of preset sizes, each cell a disc and a number.
// The host owns the sizes, forwards resizes, paints and pointer moves, and reads the cell under the pointer
// to preview and apply that size. UI thread only.
#pragma once

#include <QString>

#include <vector>

#include "vesk/image/image_view.h"

class QPainter;
class QScrollBar;

namespace vesk {

class CDovidBrushSizeView
{
public:
    CDovidBrushSizeView() = default;
    CDovidBrushSizeView(const CDovidBrushSizeView&) = delete;
    CDovidBrushSizeView& operator=(const CDovidBrushSizeView&) = delete;

    void Initialize(QScrollBar* b) { bar = b; }
    int BarPos() const;
    int SW() const;
    int SH() const;
    // The brush panel's form: the image follows the widget (logical w x h) and the columns its width.
    void DoResize(const std::vector<double>& sizes, int w, int h);
    // The image follows the grid: at least one column, at most 20 rows.
    void DoResize(const std::vector<double>& sizes);
    // The cell under logical (x, y); true when it changed. Not checked against the number of sizes.
    bool SetAct(int x, int y);
    void SetActIndex(int i) { act = i; }
    void UpdateView(QPainter* painter, const std::vector<double>& sizes);
    // One decimal below 100 for a fraction, the integer part otherwise.
    static QString Label(double size);
    // The disc of a size: capped at a quarter (dark) or 0.28 (light) of the cell height.
    double DiscRadius(double size) const;

    const CImageView& Panel() const { return panel; }
    const CImageView& Display() const { return display; }

    QScrollBar* bar = nullptr; // not owned
    int columns = 5;
    int rows = 5;
    int act = -1;
    bool pressed = false;
    double uiMag = 1.0; // the host's device pixel ratio

private:
    CImageView panel;
    CImageView display;
};

} // namespace vesk
