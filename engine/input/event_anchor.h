// The handles a pointer can take on a canvas: the floating transform's handles (rotate-zoom frame, free
// corners and edges, mesh vertices), the vertices and rectangle handles of the active vector layer's
// objects, and the handles of the active pixel layer's selected material. The two records remember from
// press to release what was taken and which operation runs; the hit tests fill them.
//
// Threads: everything runs on the canvas input thread with the other pointer handling; nothing locks.
#pragma once

#include "vesk/geometry/vector2.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CDovidEvent;

// Which vector anchor or material handle a gesture took, from press to release.
class CAnchorInfo
{
public:
    int32_t layer = -1;  // the active layer when a vector handle was found, -1 after a miss
    int32_t object = -1; // the object whose handle or body was found
    // Rectangle handles 0..7; outline points by index; n + k the middle of a frame polygon's edge k.
    int32_t vertex = -1;
    int32_t handle = -1;                      // the material handle taken at the press
    std::vector<CVector2<double>> strokeCopy; // a stroke's or line's points at the press of a transform
    // The active outline in client pixels, reused by every hover test so that it allocates only when the
    // outline grows.
    std::vector<CVector2<double>> clientScratch;

    // Hit flags of the last test.
    bool vertexHit = false;  // a vertex or a shape's rectangle handle
    bool segmentHit = false; // an insertion point on the active object's outline
    bool objectHit = false;  // an image or text handle, or the body of a selected object
    bool edgeMiddle = false; // vertex is a frame polygon's edge middle

    // Operation flags, set at a press and cleared at the release.
    bool vertexMove = false;
    bool strokeTransform = false;
    bool objectMove = false;
    bool pressureDrag = false;

    bool material = false;   // a material handle is stretched; its release records the undo step
    bool undoPushed = false; // the gesture has pushed its undo record

    int32_t insertIndex = -1; // the segment after whose first point a new point goes
    CVector2<double> insertPoint{0, 0};

    // Press geometry: the rectangle of a rectangle-like object, the taken vertex and the next one (the two
    // ends of a frame polygon's taken edge).
    double rectX0 = 0, rectY0 = 0, rectX1 = 0, rectY1 = 0;
    int32_t vertexX = 0, vertexY = 0, nextX = 0, nextY = 0;

    // Clears every flag and the insertion point; the indices, the stroke copy and the press geometry stay.
    void EndOperation()
    {
        vertexHit = segmentHit = objectHit = edgeMiddle = false;
        vertexMove = strokeTransform = objectMove = pressureDrag = false;
        material = undoPushed = false;
        insertIndex = -1;
        insertPoint = {0, 0};
    }
    bool Operating() const { return vertexMove || strokeTransform || objectMove || pressureDrag; }

    // Material handle classes: sides changing the width, sides changing the height, corners.
    static bool MaterialAnchorX(int h) { return h == 3 || h == 7; }
    static bool MaterialAnchorY(int h) { return h == 1 || h == 5; }
    static bool MaterialAnchorXY(int h) { return h == 0 || h == 2 || h == 4 || h == 6; }
    bool MaterialAnchorX() const { return material && MaterialAnchorX(handle); }
    bool MaterialAnchorY() const { return material && MaterialAnchorY(handle); }
    bool MaterialAnchorXY() const { return material && MaterialAnchorXY(handle); }
};

// Which handle of the floating transform a drag took, from press to release.
class CTransformInfo
{
public:
    // -1 none; rotate-zoom frame 0..7 in rectangle handle order; free corners 0..3 and edge middles 4..7;
    // mesh vertex row * columns + column.
    int32_t handle = -1;
    int32_t hitX = 0, hitY = 0; // client position of the last rotate-zoom handle hit
    bool handleDrag = false;
    bool moveDrag = false;                 // the inside: moves the whole content
    bool rotateDrag = false;               // the outside: turns it
    int32_t lastResult = -1;               // what the last hit test returned
    std::vector<CVector2<double>> scratch; // the inside tests' polygon, reused on every hover

    void EndOperation()
    {
        handleDrag = moveDrag = rotateDrag = false;
        handle = -1;
    }
    bool Operating() const { return handleDrag || moveDrag || rotateDrag; }
    bool AnchorIndexX() const { return handle == 3 || handle == 7; }
    bool AnchorIndexY() const { return handle == 1 || handle == 5; }
    bool AnchorIndexSlant() const
    {
        return handle != -1 && handle != 1 && handle != 3 && handle != 5 && handle != 7;
    }
};

// The hit tests. x, y are the pointer's client position in whole pixels.
class CDovidEventAnchor
{
public:
    // The floating transform: -1 nothing, 0 a handle (its number in info.handle), 1 move, 2 rotate. push is
    // true on a press: it snapshots the rotate-zoom frame and pushes a step of the floating history.
    static int OnTransform(CDovidEvent* event, int x, int y, CTransformInfo& info, bool push);
    // The active vector layer: true when a vertex, a rectangle handle or a body was found (a bare insertion
    // point gives false but sets the segment-hit flag).
    static bool OnVector(CDovidEvent* event, int x, int y, CAnchorInfo& info);
    // The handle of the active layer's selected material under the pointer (first match), or -1.
    static int OnMaterial(CDovidEvent* event, int x, int y);
    // Stores the client distance between the pointer and the canvas point (ax, ay); true when it is below
    // the anchor hit distance.
    static bool NearToAnchor(CDovidEvent* event, int x, int y, double ax, double ay, double& distance);
    static void SetAnchorInfo(CAnchorInfo& info, int layer, int object, int vertex);
};

} // namespace vesk
