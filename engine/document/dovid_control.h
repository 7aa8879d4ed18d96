// The current tool settings shared by all documents. Holds the members the tool state reads; the rest of the
// class (colours, brushes, the shared stroke engine, the option blocks of every tool) joins it here.
#pragma once

#include <mutex>

namespace vesk {

class CDovidBrushSymmetry;

class CDovidControl
{
public:
    // 0 freehand, 1 straight line, 2 polyline, 3 polygon, 4 rectangle, 5 ellipse, 6 super ellipse, 7 curve,
    // 8 closed curve; 0 while a selection tool is current.
    int brushShape = 0;

    // The process-wide symmetries of brush strokes and of filled shapes. The UI thread writes them through
    // the setters; strokes on input threads take copies (CDovidTool::GetSymmetry), both under SymmetryLock.
    static CDovidBrushSymmetry g_symmBrush;
    static CDovidBrushSymmetry g_symmShape;
    static std::mutex& SymmetryLock();
    static void SetSymmBrush(const CDovidBrushSymmetry& s);
    static void SetSymmShape(const CDovidBrushSymmetry& s);
};

} // namespace vesk
