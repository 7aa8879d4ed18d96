// The symmetry ruler: how one pen stroke is repeated on the canvas (mirrored across a line, rotated around a
// centre with optional mirrored copies, or repeated on a grid of tiles). It holds no stroke; it maps a point
// of the drawn stroke to the matching point of copy i.
#pragma once

#include "vesk/geometry/shape.h"
#include "vesk/geometry/vector2.h"

#include <vector>

namespace vesk {

class CDovidBrushSymmetry
{
public:
    enum TType { TypeNoneValue = 0, TypeLineValue = 1, TypeRotateValue = 2, TypeTileValue = 3 };

    CDovidBrushSymmetry() = default;

    TType Type() const { return type; }
    void SetType(TType t) { type = t; }
    bool TypeNone() const { return type == TypeNoneValue; }
    bool TypeLine() const { return type == TypeLineValue; }
    bool TypeRotate() const { return type == TypeRotateValue; }
    bool TypeTile() const { return type == TypeTileValue; }

    int& LineType() { return lineType; }
    int LineType() const { return lineType; }
    bool LineTypeCenterX() const { return lineType == 0; }
    bool LineTypeCenterY() const { return lineType == 1; }
    bool LineTypeFree() const { return lineType == 2; }

    int& RotateType() { return rotateType; }
    int RotateType() const { return rotateType; }
    CVector2<double>& RotateOfs() { return rotateOfs; }
    const CVector2<double>& RotateOfs() const { return rotateOfs; }
    int& RotateNum() { return rotateNum; }
    int RotateNum() const { return rotateNum; }
    bool& RotateMirror() { return rotateMirror; }
    bool RotateMirror() const { return rotateMirror; }

    void SetTileNum(int x, int y);
    int TileNumX() const { return tileNumX; }
    int TileNumY() const { return tileNumY; }
    void SetHalfDrop(bool b) { halfDrop = b; }
    bool HalfDrop() const { return halfDrop; }

    CVector2<double>& CenterOfs() { return centerOfs; }
    const CVector2<double>& CenterOfs() const { return centerOfs; }
    CLine& LineAxis() { return lineAxis; }
    const CLine& LineAxis() const { return lineAxis; }

    // Tiles ignore the centre offset.
    bool OffsetEnabled() const { return type != TypeTileValue; }
    // Copies of a stroke, the drawn one included.
    int StrokeNum() const;

    // Maps (x, y) in place to copy i on a canvas of width x height; origin places the tiles, so every point
    // of one stroke moves by the same tile offset.
    void Apply(double& x, double& y, int i, int width, int height, const CVector2<double>& origin) const;
    void Apply(std::vector<CVector2<double>>& points, int i, int width, int height,
               const CVector2<double>& origin) const;
    void Apply(std::vector<std::vector<CVector2<double>>>& lists, int i, int width, int height,
               const CVector2<double>& origin) const;

    TType type = TypeNoneValue;
    int lineType = 0; // 0 across the vertical centre line, 1 across the horizontal one, 2 across lineAxis
    int rotateType = 0;
    CVector2<double> rotateOfs;
    int rotateNum = 2;
    bool rotateMirror = false;
    int tileNumX = 2; // 1..16
    int tileNumY = 2;
    bool halfDrop = false;
    CVector2<double> centerOfs; // offset of the centre from the canvas centre
    CLine lineAxis{0, 0, 100, 100};
    bool mark = false;
};

} // namespace vesk
