/*
 * Maps points of a drawn stroke onto its copies by mirroring, turning about a centre or shifting
 * between tiles. Copy numbers run from 0 to StrokeNum() - 1, and Apply decodes the same numbering,
 * so the two must change together. The list forms of Apply hand each point to the single-point
 * form, which rewrites it in place.
 */
#include "engine/stroke/symmetry.h"

#include "vesk/core/numbers.h"

#include <algorithm>
#include <cmath>

namespace vesk {

void CDovidBrushSymmetry::SetTileNum(int x, int y)
{
    // Apply divides by both counts, so neither may reach 0: a request for 0 becomes 1, and 40
    // becomes 16.
    tileNumX = std::clamp(x, 1, 16);
    tileNumY = std::clamp(y, 1, 16);
}

int CDovidBrushSymmetry::StrokeNum() const
{
    switch (type) {
    case TypeLineValue:
        return 2;
    case TypeRotateValue:
        return rotateMirror ? 2 * rotateNum : rotateNum;
    case TypeTileValue:
        // One extra tile on every side lets copies centred just outside the canvas reach into it:
        // 2 x 2 tiles give 4 x 4 = 16 copies.
        return (tileNumX + 2) * (tileNumY + 2);
    default:
        return 1;
    }
}

void CDovidBrushSymmetry::Apply(double& x, double& y, int i, int width, int height,
                                const CVector2<double>& origin) const
{
    const double cx = width / 2.0 + centerOfs.x, cy = height / 2.0 + centerOfs.y;
    switch (type) {
    case TypeLineValue:
        if (i == 0) return;
        if (lineType == 0) {
            x = 2 * cx - x;
        } else if (lineType == 1) {
            y = 2 * cy - y;
        } else if (lineType == 2) {
            const CVector2<double> v(x, y);
            CVector2<double> out;
            lineAxis.VerticalOpposite(&v, &out);
            x = out.x;
            y = out.y;
        }
        return;
    case TypeRotateValue: {
        if (i == 0 || rotateNum <= 0) return;
        const double o = 2 * M_PI / rotateNum;
        const double px = x - cx, py = y - cy;
        if (!rotateMirror) {
            const double a = i * o;
            x = cx + px * std::cos(a) - py * std::sin(a);
            y = cy + px * std::sin(a) + py * std::cos(a);
            return;
        }
        const double r = std::sqrt(px * px + py * py);
        const double theta = Atan3(py, px);
        // Copy N mirrors across the line through the centre at o/2 - pi/2; copy N + k turns that by k o.
        const double phi = i < rotateNum ? theta + i * o : (i - rotateNum + 1) * o - M_PI - theta;
        x = cx + r * std::cos(phi);
        y = cy + r * std::sin(phi);
        return;
    }
    case TypeTileValue: {
        const double tw = double(width) / tileNumX, th = double(height) / tileNumY;
        const int gx = int(origin.x / tw), gy = int(origin.y / th);
        // Copies count row by row from tile (-1, -1), so copy 0 is not the drawn stroke here. With
        // tileNumX = 2, i = 5 gives col 0 and row 0.
        const int col = i % (tileNumX + 2) - 1, row = i / (tileNumX + 2) - 1;
        x += (col - gx) * tw;
        y += (row - gy) * th;
        // Parity is compared with the stroke's own column, so the copy that matches the drawn
        // stroke stays in place.
        if (halfDrop && IMod32(gx, 2) != IMod32(col, 2)) y -= th / 2;
        return;
    }
    default:
        return;
    }
}

void CDovidBrushSymmetry::Apply(std::vector<CVector2<double>>& points, int i, int width, int height,
                                const CVector2<double>& origin) const
{
    for (CVector2<double>& p : points)
        Apply(p.x, p.y, i, width, height, origin);
}

void CDovidBrushSymmetry::Apply(std::vector<std::vector<CVector2<double>>>& lists, int i, int width,
                                int height, const CVector2<double>& origin) const
{
    for (std::vector<CVector2<double>>& list : lists)
        Apply(list, i, width, height, origin);
}

} // namespace vesk
