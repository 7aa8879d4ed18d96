// Which square tiles of a canvas-sized area have changed, and for each changed tile the smallest rectangle
// inside it that really changed. Queries scan tiles row by row from the top, left to right, within the
// span of rows and columns marked since the last clear: every tile outside it is a clean default record,
// so a stroke's small updates on a large canvas cost what they touch, not the size of the grid.
#pragma once

#include "vesk/geometry/rect.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CDirtyRect
{
public:
    struct DirtyInfo
    {
        uint8_t dirty = 0;
        uint8_t reported = 0; // already returned by one of the once queries
        NRECT rect;           // changed pixels inside the tile, canvas coordinates; may be null
    };

    CDirtyRect();
    // A unit of 0 or less (or a negative size) leaves the empty 0 x 0 map.
    CDirtyRect(int w, int h, int unit);
    ~CDirtyRect();

    // Sets the area and the tile unit, clearing every mark. With the same size and unit the marks are
    // cleared only when clear is true. A unit of 0 or less, or a negative size, is ignored.
    void Resize(int w, int h, int unit, bool clear);
    // Marks tile (col, row) dirty and unites the part of r inside the tile and the area into its rect.
    // Ignored outside the grid; r may be null.
    void SetDirty(int col, int row, const NRECT* r);
    // Marks every tile r touches (a null r marks nothing); the pieces are clipped to the area.
    void Add(const NRECT* r);
    void Add(int x, int y, int w, int h);
    void Add(const CDirtyRect* other);
    void Clear();
    void ClearTile(int col, int row);
    void ClearIndex(int i); // ignored for an index outside the records
    void Copy(const CDirtyRect* other);
    void Copy(const CDirtyRect& other) { Copy(&other); }

    bool IsNull() const;
    const DirtyInfo* Tile(int col, int row) const;
    DirtyInfo* Tile(int col, int row);
    const std::vector<DirtyInfo>& Tiles() const { return tiles; }
    int Width() const { return width; }
    int Height() const { return height; }
    int Unit() const { return unit; }
    int TileWidth() const { return tileWidth; }
    int TileHeight() const { return tileHeight; }

    // Union of the full squares of the dirty tiles.
    void GetRect(NRECT* out) const;
    // Union of the changed rectangles of the dirty tiles.
    void GetRectMin(NRECT* out) const;
    NRECT GetRectMin() const;
    // One full square per dirty tile (not clipped to the area); with once, only tiles not yet reported,
    // which are then marked reported.
    void GetRects(std::vector<NRECT>& out, bool once);
    void GetRects(std::vector<NRECT>& out) const;
    void GetRectsOnce(std::vector<NRECT>& out) { GetRects(out, true); }
    // The once squares merged into horizontal runs or vertical columns.
    void GetRectsOnceChunk(std::vector<NRECT>& out);
    // The changed rectangle of each dirty tile that has one.
    void GetRectsMin(std::vector<NRECT>& out) const;
    std::vector<NRECT> GetRectsMin() const;
    // The changed rectangles merged along runs of neighbouring tiles within each tile row.
    void GetRectsMinChunk(std::vector<NRECT>& out) const;
    std::vector<NRECT> GetRectsMinChunk() const;
    std::vector<NRECT> GetRectsMinChunk(bool chunk) const;
    // Percentage of the changed bounding box that the changed rectangles cover; 100 when the box is empty.
    int RectsSumPercent() const;

private:
    bool Scannable() const { return !clean && tileWidth > 0 && tileHeight > 0 && row0 <= row1; }
    void ZeroAll();
    // Widens the span to tile (col, row), which lies in the grid.
    void Touch(int col, int row)
    {
        col0 = col < col0 ? col : col0;
        col1 = col > col1 ? col : col1;
        row0 = row < row0 ? row : row0;
        row1 = row > row1 ? row : row1;
    }
    void ResetSpan()
    {
        col0 = row0 = 0;
        col1 = row1 = -1;
    }
    NRECT Square(int col, int row) const { return NRECT(col * unit, row * unit, unit, unit); }
    template <class F> void ForEachDirty(F&& f) const;

    int width = 0;
    int height = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    int unit = 128;
    bool clean = true; // known to hold no dirty tile; a fast path only
    // The tiles that may differ from a default record: columns col0 ... col1, rows row0 ... row1.
    int col0 = 0, col1 = -1, row0 = 0, row1 = -1;
    std::vector<DirtyInfo> tiles;
};

} // namespace vesk
