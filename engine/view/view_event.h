// The navigation handler of a view: turns resize, pan, zoom, rotation and mirror requests into changes of
// the view's position record followed by the right kind of redraw, and draws the marching-ants tick of the
// selection outline. It keeps no navigation state of its own (every request reads and writes the view's
// record), only whether a mouse button is down on the view and the last mouse position.
//
// Threads: the caller holds nothing; the redraws take the document's drawing lock themselves.
#pragma once

namespace vesk {

class CDovidView;

class CDovidViewEvent
{
public:
    explicit CDovidViewEvent(CDovidView* v) : view(v) {}

    CDovidView* View() const { return view; }

    bool MouseDown() const { return mouseDown; }
    void SetMouseDown(bool down) { mouseDown = down; }
    int MouseX() const { return mouseX; }
    int MouseY() const { return mouseY; }
    void SetMousePos(int x, int y)
    {
        mouseX = x;
        mouseY = y;
    }

    void OnResize(int w, int h);

    // Panning: the canvas point (x, y) at the client centre, or under client point (cx, cy).
    void OnViewCenter(double x, double y);
    void OnViewMove(double x, double y, int cx, int cy);
    // The quick pan of a drag zoom: live navigation, smoothing allowed.
    void OnViewMoveNA(double x, double y, int cx, int cy);
    void OnViewMovePattern(double x, double y, int cx, int cy);

    // One zoom step about the client centre, or about a client point that stays put.
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomIn(int cx, int cy);
    void OnZoomOut(int cx, int cy);
    // A wheel turn in the engine's sign: -120 is one step in, +120 one step out, other deltas zoom
    // smoothly about the pointer. Converting a toolkit's wheel delta is the caller's job.
    void OnZoomDelta(int cx, int cy, int delta);
    void OnZoom(double zoom);
    // Fits the document into the client (beside the ruler bars when shown); the caller redraws.
    void OnZoomAdjust();

    // Rotation about the client centre; full asks for a full-quality redraw even while turning.
    void OnSetRot(double angle, bool full);
    void OnAddRot(double delta);
    void OnClearRotMirror();
    void OnReverse();

    // One tick of the selection outline with the dash phase and the outline's canvas origin (x, y). False,
    // with nothing drawn, when there is no outline to show.
    bool OnAnts(unsigned phase, int x, int y, bool force);

    // Clamps a canvas point into the document, both edges included.
    void ForceInsideCanvas(double* x, double* y) const;

private:
    CDovidView* view; // not owned
    bool mouseDown = false;
    int mouseX = 0;
    int mouseY = 0;
};

} // namespace vesk
