// The halftone screen of grey layers: the density image screened, tile by tile on the task runner, into a
// 1-bit screen (or a 16-bit one when anti-aliased), anchored to the canvas, with the pyramid of each.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/layer/layer.h"
#include "vesk/image/image.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

constexpr int kTile = CImageTile8::kTile;

// One tile's screening job; the screen tiles were allocated by the caller, so workers touch no tile table.
struct CUpdateHalftoneThread
{
    const CHalftoneData* cells = nullptr;
    CImageTile1* screen1 = nullptr;
    CImageTile16* screen16 = nullptr;
    const CImage8* density = nullptr; // null: the tile is uniform
    TBpp8 uniform = 0;
    int32_t c = 0;
    int32_t r = 0;
    int32_t ofsX = 0;
    int32_t ofsY = 0;

    static void Func(void* task)
    {
        const auto* p = static_cast<const CUpdateHalftoneThread*>(GetTaskFuncParam(task));
        CDovidLayer::UpdateHalftone_Tile(*p->cells, p->screen1, p->screen16, p->density, p->uniform, p->c,
                                         p->r, p->ofsX, p->ofsY);
    }
};

// Whether every cell the screen reads was allocated at its full size: a refused image is left 1 x 1.
bool CellsComplete(const CHalftoneData& cells)
{
    if (!cells.HasCells() || cells.CellWidth() < 2 || cells.CellHeight() < 2) return false;
    const int w = cells.CellWidth();
    const int h = cells.CellHeight();
    // The dot screen keeps grey cells for the lower half only and mirrors them for the upper half.
    const int greyCells = cells.Type() == 1 ? 128 : 256;
    for (int k = 0; k < 256; ++k) {
        const CImage1* c = cells.Cell(k);
        if (!c || c->Width() != w || c->Height() != h) return false;
        if (k >= greyCells) continue;
        const CImage8* g = cells.Cell8(k);
        if (!g || g->Width() != w || g->Height() != h) return false;
    }
    return true;
}

// The screening of a clipped rectangle into one of the two screens: the tile table work on this thread,
// then one job per tile that is not uniformly empty.
template <class TScreen>
void ScreenRect(const CHalftoneData& cells, TScreen& screen, const CImageTile8& density, int x, int y, int w,
                int h, int ofsX, int ofsY)
{
    if (!screen.tiles || !cells.HasCells()) return;
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, screen.width);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + h, screen.height);
    if (w <= 0 || h <= 0 || x1 <= x0 || y1 <= y0) return;
    NRECT t(x0, y0, int(x1 - x0), int(y1 - y0));
    t.Align(kTile, kTile);
    if (t.width < kTile || t.height < kTile) return;
    std::vector<CUpdateHalftoneThread> jobs;
    const int c0 = t.x / kTile, r0 = t.y / kTile;
    const int c1 = std::min(c0 + t.width / kTile, screen.cols);
    const int r1 = std::min(r0 + t.height / kTile, screen.rows);
    jobs.reserve(size_t(std::max(0, c1 - c0)) * size_t(std::max(0, r1 - r0)));
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            TBpp8 uniform = 0;
            const CImage8* tile = density.GetTile(c, r, &uniform);
            if (!tile && uniform == 0) {
                screen.FreeTile(c, r);
                continue;
            }
            // A tile that cannot be had is skipped; the rest is still screened.
            if (!screen.AllocTile(c, r)) continue;
            CUpdateHalftoneThread job;
            job.cells = &cells;
            if constexpr (TScreen::kDepth == 1)
                job.screen1 = &screen;
            else
                job.screen16 = &screen;
            job.density = tile;
            job.uniform = uniform;
            job.c = c;
            job.r = r;
            job.ofsX = ofsX;
            job.ofsY = ofsY;
            jobs.push_back(job);
        }
    }
    if (jobs.empty()) return;
    std::vector<void*> params;
    params.reserve(jobs.size());
    for (CUpdateHalftoneThread& j : jobs)
        params.push_back(&j);
    NRunInfo run(&CUpdateHalftoneThread::Func);
    NRunTask(&run, params);
}

// Phase of one axis: the screen position of layer pixel 0 for a layer whose pixel 0 lies at offset on the
// canvas, so that the screen stays put on the canvas (the offset modulo the screen's whole repeat, never
// negative). Anchoring modulo less than the whole repeat would move the dots whenever a layer is re-tiled
// without moving, as when it grows to the left or a reader puts it on the tile grid.
int Phase(int offset, int period)
{
    if (period <= 0) return 0;
    const int r = offset % period;
    return r < 0 ? period + r : r;
}

} // namespace

void CDovidLayer::SetHalftone(THalftoneType type, int lines, bool resize)
{
    if (!Is8Bpp()) return;
    prop.HalftoneType = type;
    prop.HalftoneLine = lines < 6 ? 5 : lines;
    halftone.Clear();
    if (type == 0) return;
    // Undo snapshots and other layers outside a document keep the settings only: a document sizes cells.
    if (core) {
        const int dpi = CoreDpi();
        // Coarse rulings at high resolutions are built at dpi / 256 lines at least, which bounds a cell to
        // 256 pixels across; the stored ruling stays as asked.
        const double cellLines = std::max(double(prop.HalftoneLine), dpi / 256.0);
        try {
            halftone.Create(type, cellLines, dpi);
        } catch (const std::bad_alloc&) {
            halftone.Clear();
        }
        if (!CellsComplete(halftone)) halftone.Clear();
    }
    if (resize) {
        img1.Resize(img8.width, img8.height);
        img16.Resize(img8.width, img8.height);
        mipmap1.Resize();
        mipmap16.Resize();
    } else if (!halftone.HasCells()) {
        // Without cells nothing may show an earlier screen.
        EmptyHalftoneScreens();
    }
}

void CDovidLayer::UpdateHalftone()
{
    if (Is8Bpp()) HalftoneRefresh();
}

void CDovidLayer::UpdateHalftone(const NRECT* rect)
{
    if (!rect) {
        UpdateHalftone();
        return;
    }
    UpdateHalftone(rect->x, rect->y, rect->width, rect->height);
}

void CDovidLayer::UpdateHalftone(int x, int y, int w, int h)
{
    if (!Is8Bpp() || prop.HalftoneType == 0) return;
    if (prop.HalftoneAA) {
        UpdateHalftoneAA(halftone, img16, img8, x, y, w, h, prop.OfsX, prop.OfsY);
        mipmap16.Update(x, y, w, h, 10);
    } else {
        UpdateHalftone(halftone, img1, img8, x, y, w, h, prop.OfsX, prop.OfsY);
        mipmap1.Update(x, y, w, h, 10);
    }
}

void CDovidLayer::UpdateHalftone(const CHalftoneData& cells, CImageTile1& screen, const CImageTile8& density,
                                 int x, int y, int w, int h, int ofsX, int ofsY)
{
    ScreenRect(cells, screen, density, x, y, w, h, ofsX, ofsY);
}

void CDovidLayer::UpdateHalftoneAA(const CHalftoneData& cells, CImageTile16& screen,
                                   const CImageTile8& density, int x, int y, int w, int h, int ofsX, int ofsY)
{
    ScreenRect(cells, screen, density, x, y, w, h, ofsX, ofsY);
}

void CDovidLayer::GetHalftoneOffset(const CHalftoneData& cells, int ofsX, int ofsY, int& phaseX, int& phaseY)
{
    // The dot screen's cell parity and ordered thresholds between cells repeat every 16 cells, the line
    // screens' every 8: the screen's whole repeat, as CHalftoneData tabulates it.
    const int cellsPerRepeat = cells.Type() == 1 ? 16 : 8;
    phaseX = Phase(ofsX, cells.CellWidth() * cellsPerRepeat);
    phaseY = Phase(ofsY, cells.CellHeight() * cellsPerRepeat);
}

void CDovidLayer::UpdateHalftone_Tile(const CHalftoneData& cells, CImageTile1* screen1,
                                      CImageTile16* screen16, const CImage8* density, TBpp8 uniform, int c,
                                      int r, int ofsX, int ofsY)
{
    int phaseX = 0, phaseY = 0;
    GetHalftoneOffset(cells, ofsX, ofsY, phaseX, phaseY);
    const int ox = c * kTile + phaseX;
    const int oy = r * kTile + phaseY;
    CImageLockPixelGuard<const CImage8> lockD(density);
    const auto densityRow = [&](int i, TBpp8* own) -> const TBpp8* {
        if (density) return density->CacheMT(0, i);
        return own;
    };
    TBpp8 flat[kTile];
    std::fill(flat, flat + kTile, uniform);
    // Full ink is full ink in every cell: no screen to look up.
    const bool solid = !density && uniform == 255;
    if (screen1 && screen1->InGrid(c, r)) {
        if (CImage1* tile = screen1->tiles[r * screen1->cols + c]) {
            CImageLockPixelGuard<CImage1> lock(tile);
            for (int i = 0; i < kTile; ++i) {
                const TBpp8* d = densityRow(i, flat);
                TBpp1* out = tile->PixelAddressY(i);
                if (!d || !out) continue;
                static_assert(sizeof(TBpp1) == 1);
                if (solid) {
                    std::fill(out, out + kTile / 8, TBpp1(255));
                    continue;
                }
                cells.DitherRow(ox, oy + i, d, kTile, reinterpret_cast<uint8_t*>(out));
            }
        }
    }
    if (screen16 && screen16->InGrid(c, r)) {
        if (CImage16* tile = screen16->tiles[r * screen16->cols + c]) {
            CImageLockPixelGuard<CImage16> lock(tile);
            for (int i = 0; i < kTile; ++i) {
                const TBpp8* d = densityRow(i, flat);
                TBpp16* out = tile->CacheMT(0, i);
                if (!d || !out) continue;
                if (solid) {
                    std::fill(out, out + kTile, TBpp16(65535));
                    continue;
                }
                cells.Pixel16Row(ox, oy + i, d, kTile, out);
            }
        }
    }
}

} // namespace vesk
