// The rubber-band display of one canvas: the outlines the shape, selection, polygon, line and curve tools
// show while they are dragged or built, queued as two-tone lines in client pixels for the canvas's next
// repaint. It never touches the document.
//
// Threads: the display runs on the thread that drives the pointer state machine (the canvas input thread)
// or on the UI thread for key events, while the canvas paints on the UI thread. The outlines therefore go
// into the canvas's own guarded list (List()), never into the process-wide one: every drawing binds that
// list to the calling thread for its run, and the painter takes or copies the records under its lock.
#pragma once

#include "vesk/geometry/vector2.h"
#include "vesk/raster/view_overlay.h"

#include <vector>

namespace vesk {

class CDovidBrushSymmetry;
class CDovidEvent;

class CDovidEventDisplay
{
public:
    explicit CDovidEventDisplay(CDovidEvent* owner) : event(owner) {}
    CDovidEventDisplay(const CDovidEventDisplay&) = delete;
    CDovidEventDisplay& operator=(const CDovidEventDisplay&) = delete;

    // The Shift straight line of a brush, from the end of the last stroke to the pointer.
    void DisplayBrushStraight();
    // The rectangle or rounded rectangle of the fill, selection and brush-rectangle tools, and the path
    // tool's drag rectangle.
    void DisplayRect();
    // The path selection rectangle, corner by corner so that it follows the view's rotation.
    void DisplayRectPath();
    // An ellipse or a super ellipse.
    void DisplayEllipse(bool superEllipse);
    // The polygon, polyline or lasso being built, with the rubber line to the pointer.
    void DisplayPolygon(bool closed);
    // A straight line from the press position to the pointer.
    void DisplayLine();
    // A Catmull-Rom curve through the built points and the pointer.
    void DisplayCurve(bool closed);

    // Drops the queued outline and the copy of the last drawing (the polygon commit).
    void ClearQueue();

    // The canvas's overlay list that the painter draws from.
    CViewDrawList& List() { return list; }
    // The records of this display's last drawing.
    const CViewDrawCommand& Last() const { return last; }

    CDovidEvent* event;

private:
    using TPoints = std::vector<CVector2<double>>;

    // Starts a drawing: asks the view to show itself again.
    void Begin();
    // Ends a drawing: what was queued replaces the previous outline in the list and is kept as Last.
    void End();
    // Client outline mapped onto symmetric copy i (client -> canvas, mapped about ref, -> client).
    TPoints MapClient(const TPoints& client, const CDovidBrushSymmetry& symm, int i,
                      const CVector2<double>& ref) const;
    // A canvas point mapped onto copy i about ref, in client pixels.
    CVector2<double> MapToClient(const CVector2<double>& p, const CDovidBrushSymmetry& symm, int i,
                                 const CVector2<double>& ref) const;
    // The current tool's symmetry (whether the active layer is a pen layer decides which).
    CDovidBrushSymmetry ToolSymmetry() const;

    CViewDrawList list;
    CViewDrawList scratch; // the drawing being built, bound to the drawing thread while it runs
    CViewDrawCommand last;
};

} // namespace vesk
