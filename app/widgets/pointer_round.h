// Pointer positions reach the engine-drawn models as whole pixels: Qt hands fractional positions on
// high-density screens and tablets, and the models expect the nearest pixel with halves away from zero.
#pragma once

#include <QPoint>
#include <QPointF>

// x + 0.5 for x >= 0, x - 0.5 below, then truncated: 10.5 gives 11, -0.5 gives -1.
inline int NRoundHalfAway(double x)
{
    return int(x >= 0 ? x + 0.5 : x - 0.5);
}

inline QPoint NRoundPointer(const QPointF& p)
{
    return QPoint(NRoundHalfAway(p.x()), NRoundHalfAway(p.y()));
}
