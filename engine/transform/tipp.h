// Tipp, the tile-parallel drawing program: instructions (fills, blits, texture-mapped blits) are recorded,
// filed under every 128-pixel destination tile their bounding box touches (a texture-mapped blit only
// under those of them its polygon, grown by a pixel, meets), and played back with one task
// per tile on the worker pool, each task drawing its tile's instructions in push order. Tiles are
// independent, so no two workers write the same pixels and nothing is locked while drawing.
//
// A texture-mapped blit draws on a tile exactly the pixels that one Texmap call on the whole destination
// draws there: the scan conversion runs in destination coordinates restricted to the tile, with the
// texture coordinate of every pixel taken from its span's start, so pieces meet without seams and the
// program matches the single-threaded path pixel for pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/transform/texmap.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/progress.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/raster/disc_fill.h"
#include "vesk/runtime/task.h"

namespace vesk {

// One instruction: its kind and the parameter block it owns. Setters copy their arguments, except the
// source images, which must stay alive and unchanged until the program has run.
class TippFunc
{
public:
    enum Inst : int32_t {
        kNone = 0,
        kFillTest = 1,
        kFillRect = 2,
        kFillPolygon = 3,
        kFillCircle32 = 4,
        kFillCircle8 = 5, // can be set up, never filed (no executor)
        kFillCircle1 = 6, // likewise
        kBltRect = 7,
        kBltRectTile = 8,
        kBltTexmap64 = 9,
        kBltTexmap32 = 10,
        kBltTexmap16 = 11,
        kBltTexmap8 = 12,
        kBltTexmap1 = 13,
    };

    struct TBlock
    {
        virtual ~TBlock() = default;
    };

    TippFunc() = default;
    ~TippFunc() { Clear(); }
    TippFunc(const TippFunc&) = delete;
    TippFunc& operator=(const TippFunc&) = delete;

    // Frees the block; the kind stays.
    void Clear() { block.reset(); }
    void SetInst(Inst k)
    {
        Clear();
        kind = k;
    }
    Inst Kind() const { return kind; }
    const TBlock* Block() const { return block.get(); }

    void FillTest(int x, int y, int w, int h);
    void FillRect(const CBltInfo<TBpp32>& info, int x, int y, int w, int h);
    void FillPolygon(const CPolygonInfo& info, const std::vector<CVector2<double>>& points, TBpp32 color,
                     uint8_t alpha);
    void FillCircle(const CCircleInfo<TBpp32>& info, const CCirclePos& pos);
    void FillCircle(const CCircleInfo<TBpp8>& info, const CCirclePos& pos);
    void FillCircle(const CCircleInfo<TBpp1>& info, const CCirclePos& pos);
    void BltRect(const CBltInfo<TBpp32>& info, int dx, int dy, const CImage32* source, int sx, int sy, int w,
                 int h);
    void BltRect(const CBltInfo<TBpp32>& info, int dx, int dy, const CImage32* source);
    void BltRect(const CBltInfo<TBpp32>& info, int dx, int dy, const CImageTile32* source, int sx, int sy,
                 int w, int h);
    void BltRect(const CBltInfo<TBpp32>& info, int dx, int dy, const CImageTile32* source);
    void BltTexmap(const CTexmapInfo& info, const CTexmapVertex& polygon, const CImageTile64* source);
    void BltTexmap(const CTexmapInfo& info, const CTexmapVertex& polygon, const CImageTile32* source);
    void BltTexmap(const CTexmapInfo& info, const CTexmapVertex& polygon, const CImageTile16* source);
    void BltTexmap(const CTexmapInfo& info, const CTexmapVertex& polygon, const CImageTile8* source);
    void BltTexmap(const CTexmapInfo& info, const CTexmapVertex& polygon, const CImageTile1* source);

    // The destination pixels the instruction may touch; false for kinds that are never filed.
    bool Covered(NRECT& rect) const;

private:
    Inst kind = kNone;
    std::unique_ptr<TBlock> block;
};

// One filed instruction on one tile.
struct TippUnit
{
    uint32_t sequence = 0;
    int32_t kind = 0;
    const TippFunc::TBlock* block = nullptr; // not owned
};

class TippThread
{
public:
    // One task: one tile of one destination depth.
    struct Param
    {
        int x = 0, y = 0;           // the tile's origin in the destination
        int32_t sequence = 0;       // 1000000 for the first tile with work, one more for each later one
        int frameW = 0, frameH = 0; // the whole destination
        CImage64* tile64 = nullptr; // the tile's own image; at most one is set
        CImage32* tile32 = nullptr;
        CImage16* tile16 = nullptr;
        CImage8* tile8 = nullptr;
        CImage1* tile1 = nullptr;
        const std::vector<TippUnit>* units = nullptr;
        // A tile created for this task and not yet given its uniform value: the task fills it before its
        // units draw, so that creating many tiles does not clear them one by one on the calling thread.
        bool fill = false;
        TBpp64 fill64{};
        TBpp32 fill32{};
        TBpp16 fill16{};
        TBpp8 fill8{};
        TBpp1 fill1{};
        // Set when the program optimises what it drew: called with the destination and the tile's place
        // once the task's units are drawn.
        void (*optimize)(void* image, int c, int r) = nullptr;
        void* image = nullptr;
        // Called last, with the tile's place, when the program was given a tile-done hook.
        void (*done)(void* context, int c, int r) = nullptr;
        void* doneContext = nullptr;
    };

    // Gives a task's new tile its uniform value, once.
    static void FillNew(Param* p);

    // The task entry of NRunTask.
    static void Func(void* task);
    static void Func64(Param* p, const TippUnit& unit, int worker);
    static void Func32(Param* p, const TippUnit& unit, int worker);
    static void Func16(Param* p, const TippUnit& unit, int worker);
    static void Func8(Param* p, const TippUnit& unit, int worker);
    static void Func1(Param* p, const TippUnit& unit, int worker);
};

class Tipp
{
public:
    static constexpr int kTile = CImageTile32::kTile;

    Tipp() = default;
    explicit Tipp(CImageTile64* dst) { SetDest(dst); }
    explicit Tipp(CImageTile32* dst) { SetDest(dst); }
    explicit Tipp(CImageTile16* dst) { SetDest(dst); }
    explicit Tipp(CImageTile8* dst) { SetDest(dst); }
    explicit Tipp(CImageTile1* dst) { SetDest(dst); }
    Tipp(const Tipp&) = delete;
    Tipp& operator=(const Tipp&) = delete;
    ~Tipp();

    // Sets that depth's destination (null is ignored) and takes its tile grid.
    void SetDest(CImageTile64* dst);
    void SetDest(CImageTile32* dst);
    void SetDest(CImageTile16* dst);
    void SetDest(CImageTile8* dst);
    void SetDest(CImageTile1* dst);
    // Clears the destinations, the unit counter and the grid size.
    void InitMember();
    // Each task leaves the tile it drew as Optimize would (a flat tile uniform, the rest clean) and marks
    // it so, for a destination that is optimised whole after the run: the tile is still in the worker's
    // cache, where a later pass would read it from memory again.
    void SetOptimize(bool on) { optimize = on; }
    // Each task calls done(context, c, r) for its tile once it has drawn (and optimised) it, on the worker
    // that still holds the tile in its cache; null for none.
    void SetTileDone(void (*done)(void* context, int c, int r), void* context)
    {
        tileDone = done;
        tileDoneContext = context;
    }

    // A new empty instruction, owned by the program.
    TippFunc* CreateFunc();
    // Files the instruction under every tile it covers; null and unfiled kinds are ignored. An instruction
    // pushed twice runs twice.
    void Push(TippFunc* func);
    // Deletes every instruction. The unit lists must be empty (after Execute or ClearList).
    void ClearFunc();

    void InitList(int columns, int rows);
    void ClearList();
    void ClearList(int column, int row);
    void ClearUnit(int column, int row) { ClearList(column, row); }
    // c + r x columns, or -1 outside the grid.
    int UnitIndex(int column, int row) const;
    TippUnit* AddUnit(int column, int row);
    void AddUnit(const NRECT& tiles, int kind, const TippFunc::TBlock* block);
    // A texture-mapped blit: only the tiles of the rectangle that its polygon meets.
    void AddTexmapUnits(const NRECT& tiles, int kind, const TippFunc::TBlock* block);
    uint32_t InitUnit(TippUnit* unit);
    const std::vector<TippUnit>* Units(int column, int row) const;
    int Columns() const { return columns; }
    int Rows() const { return rows; }

    // Covered tiles, in tile coordinates.
    static NRECT CoveredTile(const NRECT& pixels);
    static NRECT CoveredTile(const CCirclePos& circle);
    static NRECT CoveredTile(const std::vector<CVector2<double>>& points);
    static NRECT CoveredTile(const std::vector<std::vector<TTexmapVertex>>& quads);
    static NRECT CoveredTile(const CTexmapVertex& polygon);
    // Grows the pixel rectangle by 1 and converts it to tile coordinates.
    static void AlignTile(NRECT& rect);

    // Builds the task list anew, runs it (the callback may stop it: unstarted tiles stay unchanged) and
    // empties the unit lists. False when cancelled.
    bool Execute(TProgressCallback progress = nullptr);
    // The same with the caller's runner request; the unit lists stay.
    bool ExecuteEx(NRunInfo* run);
    // Tasks of the last run, in the order they were handed out.
    size_t TaskCount() const { return tasks.size(); }

    // One tile-source blit through a program on dst; the whole source when no rectangle is given.
    static bool BltRect(CBltInfo<TBpp32>* info, CImageTile32& dst, int dx, int dy, const CImageTile32& src,
                        int sx, int sy, int w, int h);
    static bool BltRect(CBltInfo<TBpp32>* info, CImageTile32& dst, int dx, int dy, const CImageTile32& src);

private:
    void TakeGrid(int w, int h);
    void PrepareThread();

    CImageTile64* dst64 = nullptr;
    CImageTile32* dst32 = nullptr;
    CImageTile16* dst16 = nullptr;
    CImageTile8* dst8 = nullptr;
    CImageTile1* dst1 = nullptr;
    std::vector<TippThread::Param> tasks;
    std::vector<std::unique_ptr<TippFunc>> funcs;
    uint32_t unitCounter = 0;
    int columns = 0, rows = 0;
    bool optimize = false;
    void (*tileDone)(void* context, int c, int r) = nullptr;
    void* tileDoneContext = nullptr;
    std::vector<std::vector<TippUnit>> units;
};

} // namespace vesk
