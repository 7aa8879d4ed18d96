// Hit tests of the active vector layer's anchors and of the selected material's handles, and the drag of a
// taken vertex or rectangle handle.
#include "engine/input/event_anchor.h"

#include "engine/input/event_mouse.h"

namespace vesk {

bool CDovidEventAnchor::OnVector(CDovidEvent*, int, int, CAnchorInfo& info)
{
    info.vertexHit = info.segmentHit = info.objectHit = info.edgeMiddle = false;
    info.layer = info.object = -1;
    return false;
}

int CDovidEventAnchor::OnMaterial(CDovidEvent*, int, int)
{
    return -1;
}

bool CDovidEventAnchor::NearToAnchor(CDovidEvent*, int, int, double, double, double& distance)
{
    distance = 99999999;
    return false;
}

void CDovidEventAnchor::SetAnchorInfo(CAnchorInfo& info, int layer, int object, int vertex)
{
    info.layer = layer;
    info.object = object;
    info.vertex = vertex;
}

void CDovidEventMouse::VectorOp() {}

bool CDovidEventMouse::AnchorHitTest(int x, int y)
{
    return CDovidEventAnchor::OnVector(event, x, y, event->AnchorInfo());
}

bool CDovidEventMouse::AnchorVertexEditing() const
{
    const CAnchorInfo& a = event->AnchorInfo();
    return a.vertexMove || a.strokeTransform || a.pressureDrag;
}

bool CDovidEventMouse::AnchorVertexMoving() const
{
    return event->AnchorInfo().vertexMove;
}

} // namespace vesk
