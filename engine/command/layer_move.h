// Moving layers: the live drag of the Move tool, its commit as one undo step, the keyboard nudges and
// the typed move, and alignment of the selected layers to a canvas anchor or to a common reference.
//
// A drag only gives the selected layers a moving offset that the display applies; pixels, text and
// vector objects are shifted by whole pixels once, at the commit. Every operation here returns with all
// offsets back at zero, except the live move and the accumulating nudge, which build a pending move, and
// a commit that found nothing to move.
#pragma once

#include "engine/input/event.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CDovidEngine;

// DovidUpdateFlag results of the commit.
constexpr int kLayerMoveUpdate = 0x123;      // LAYER | OBJECT | NAVI_R | CHILD: a move was committed
constexpr int kLayerMoveNothing = 0x100;     // CHILD: the rounded offset was (0, 0)
constexpr int kLayerMoveAlignUpdate = 0xA20; // LAYER_R | CHILD_R | NAVI_R, what the align entries refresh

// The live move: every layer of the transform set (or only the active folder when its mask is the edit
// target) gets the offset (set) or has it added to its live offset. No pixel changes.
void EventLayerMove_Moving(CDovidEvent* event, const CVector2<double>& offset, bool set);
// Commits the pending move: the active layer's fixed offset, rounded, decides whether anything moves.
// One selected non-folder layer moves by it ("Move Layer", "Move Text", "Move Vector"; snap pulls moved
// vector objects onto the ruler or grid); an active folder or several selected layers each move by their
// own rounded live offset ("Move Layers", every layer's own offset recorded so that undo is exact).
// kLayerMoveUpdate after a commit, kLayerMoveNothing when the rounded offset was (0, 0) (offsets kept),
// 0 when the active layer refused (hidden, locked, an unmovable vector layer; offsets dropped).
int _EventLayerMove_Move(CDovidEvent* event, bool snap);
// The commit, then every offset back to zero.
int EventLayerMove(CDovidEvent* event, bool snap);
// Throws the pending move away.
void _EventLayerMove_Reset(CDovidEvent* event);

// Moves the selected layers by (dx, dy) at once, one undo step.
void EventLayerMoveOffset(CDovidEvent* event, int dx, int dy);
// The nudge that accumulates: into the open floating transform, into a floating move of the selected
// part that it starts while a selection is shown, or else into the pending layer move.
void EventLayerMoveOffsetFloating(CDovidEvent* event, int dx, int dy);

// Moves the selected layers as one block to one of the nine anchor cells of the canvas (0 top left ...
// 4 centre ... 8 bottom right, others as 0). Nothing happens when the block is empty.
void EventLayerMoveAlign(CDovidEvent* event, int kind);
// Adds the anchor displacement of a block rect inside the document to (dx, dy).
void _EventLayerMoveAlign_Align(const CDovidEngine& engine, const NRECT& rect, int& dx, int& dy, int kind);

class CLayerAlignMisc
{
public:
    // Which edge or centre line of each layer is aligned.
    enum TPos : int32_t {
        PosLeft = 0,
        PosCenterH = 1,
        PosRight = 2,
        PosTop = 3,
        PosCenterV = 4,
        PosBottom = 5
    };
    // Whether the layer's edge (0) or its centre (1) meets the reference line.
    enum TBase : int32_t { BaseEdge = 0, BaseCenter = 1 };
    // The reference: the union of the selected layers (0) or the shown pixel selection, else the canvas (1).
    enum TRef : int32_t { RefLayers = 0, RefSelection = 1 };

    // The moves that align each selected raster, text or vector layer (own selection flag only; pen,
    // adjustment and folder layers are left out), as triples (layer index, dx, dy) in ascending index,
    // listed also when both are 0. reference (empty on entry) receives the reference rectangle in
    // canvas pixels. Changes nothing.
    static std::vector<int> GetMoveList(CDovidEvent* event, TPos pos, TBase base, TRef ref, NRECT& reference);
};

// Aligns the selected layers ("Layer Move Each"); always 0.
int EventLayerAlign(CDovidEvent* event, CLayerAlignMisc::TPos pos, CLayerAlignMisc::TBase base,
                    CLayerAlignMisc::TRef ref);
// Moves each listed layer by its own offset, one undo step ("Layer Move Each"); always 0.
int EventLayerMoveEach(CDovidEvent* event, const std::vector<int>& list);

// Guards of the menu entries.
bool CanLayerMoveAlign(const CDovidEvent* event);
bool CanLayerMoveDetermine(const CDovidEvent* event);
bool CanLayerMove1px(const CDovidEvent* event);

// Installs the move tool's layer move into the controller's command table (start-up).
void RegisterLayerMoveCommands();

} // namespace vesk
