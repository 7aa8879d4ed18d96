// Commands that change the document's current selection as a whole: select all, deselect, inverse, grow,
// shrink, soften, turn into its bounding rectangle, select the foreground colour and move. Each holds the
// document's drawing lock for its whole run, ends a pending liquify edit, records one undo step of the
// whole selection (its pixels and its kind) before the first change, marks the marching ants stale and
// runs the selection's after-edit bookkeeping.
//
// The busy flag of the controller: grow, shrink, soften and the foreground colour hold it while they run;
// every command except to-rectangle returns at once, changing nothing, while it is held.
//
// Each returns true when the selection was changed and one step recorded; false when refused (no
// document, no current selection, a busy controller, a deselect of an empty selection, an undo step that
// could not be recorded) or cancelled. Grow, shrink and soften work on a copy: a pass cancelled through
// the progress callback leaves the selection and the undo history as they were.
#pragma once

#include "vesk/core/progress.h"

namespace vesk {

class CDovidEvent;
struct CDovidEventCommands;

// Everything selected, as uniform tiles; kind "whole canvas". "Select (All)".
bool EventSelectAll(CDovidEvent* event);
// Nothing selected; kind "empty". An empty selection (no tile allocated, every uniform value 0) is left
// alone without a step. "Select (Clear)".
bool EventSelectDeselect(CDovidEvent* event);
// Every value v becomes 255 - v; absent tiles stay absent. "Select (Inverse)".
bool EventSelectInverse(CDovidEvent* event);
// Grows (shrinks) the selected area by pixels with a square or, with round, a disc-shaped window.
// "Select (Extend)", "Select (Shrink)".
bool EventSelectExtend(CDovidEvent* event, int pixels, bool round, TProgressCallback progress);
bool EventSelectShrink(CDovidEvent* event, int pixels, bool round, TProgressCallback progress);
// Softens the selection with a box-approximated Gaussian of the radius. "Select (Gauss)".
bool EventSelectGauss(CDovidEvent* event, int radius, TProgressCallback progress);
// The exact bounding rectangle of every non-zero selection pixel, fully selected; kind "rectangle", also
// for an empty selection (which stays empty). Runs while the busy flag is held. "Select (to Rect)".
bool EventSelectRectize(CDovidEvent* event);
// Exactly the opaque canvas pixels of the foreground colour's red, green and blue, read from the
// composited canvas. "Select (ForeColor)".
bool EventSelectForeColor(CDovidEvent* event);
// Every value moves by (dx, dy); what leaves the canvas is lost, the uncovered area is unselected.
// "Select (Move)".
bool EventSelectMove(CDovidEvent* event, int dx, int dy);

// Enters the commands the input controller calls (the deselect of a lasso double-click, the move of the
// selection outline) into the table; the other entries stay as they are.
void AddSelectCommands(CDovidEventCommands& table);
// The same entries installed into the registered table (start-up).
void RegisterSelectCommands();

} // namespace vesk
