#include "engine/base/select.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/base/core.h"
#include "vesk/blend/blt_info.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/resample.h"
#include "vesk/transform/stretch_tile.h"

namespace vesk {

namespace {

constexpr int kTile = CImageTile8::kTile;

// One destination tile of a stretch that runs without the main-thread queue.
struct TAverageJob
{
    CImage8* tile;
    int ox, oy;
    int x0, x1, y0, y1; // the part of the region inside the tile
    const CImageTile8* src;
    int64_t stepX, stepY;
};

void AverageJob(void* task)
{
    const TAverageJob& job = *static_cast<const TAverageJob*>(GetTaskFuncParam(task));
    CImageLockPixelGuard<CImage8> lock(job.tile);
    std::vector<TSamplerPixelOf<CImageTile8>> line(size_t(job.x1 - job.x0));
    for (int y = job.y0; y < job.y1; ++y) {
        RowGetAverage(job.src, job.stepX, job.stepY, job.x0, y, job.x1 - job.x0, line.data());
        for (int x = job.x0; x < job.x1; ++x)
            job.tile->PixelSetNC(x - job.ox, y - job.oy, TBpp8(line[size_t(x - job.x0)]));
    }
}

// The stretch of StretchTileAsync for a thread other than the UI thread, whose average road reports
// through the main-thread queue that only the UI thread drains: the same pixels, from tasks of the data
// parallel runner that report progress on the calling thread. False when cancelled or refused.
bool StretchHere(CImageTile8* dst, const CImageTile8* src, const NRECT& region, TProgressCallback progress)
{
    if (dst->width % src->width == 0 && dst->height % src->height == 0) {
        // Whole multiples repeat the nearest pixel on the calling thread; without a callback that road posts
        // nothing to the main-thread queue and its future has resolved on return.
        ProgressChecker quiet;
        Future<FUnit> done =
            StretchTileAsync(dst, src, region.x, region.y, region.width, region.height, quiet);
        try {
            FutureBlocker::Wait(done);
        } catch (const FException&) {
            return false;
        }
        return CallbackPercent(progress, 1, 1);
    }
    const int x0 = std::max(region.x, 0), y0 = std::max(region.y, 0);
    const int x1 = int(std::min<int64_t>(int64_t(region.x) + region.width, dst->width));
    const int y1 = int(std::min<int64_t>(int64_t(region.y) + region.height, dst->height));
    if (x1 <= x0 || y1 <= y0) return true;
    // The same 16.16 steps as the tile road, so both threads give the same pixels.
    const int64_t stepX = int64_t(double(src->width) / double(dst->width) * 65536.0);
    const int64_t stepY = int64_t(double(src->height) / double(dst->height) * 65536.0);
    std::vector<TAverageJob> jobs;
    for (int r = y0 / kTile; r <= (y1 - 1) / kTile; ++r) {
        for (int c = x0 / kTile; c <= (x1 - 1) / kTile; ++c) {
            CImage8* tile = dst->AllocTile(c, r);
            if (!tile) continue; // refused memory: the tile keeps its uniform value
            const int ox = c * kTile, oy = r * kTile;
            jobs.push_back(TAverageJob{tile, ox, oy, std::max(x0, ox), std::min(x1, ox + kTile),
                                       std::max(y0, oy), std::min(y1, oy + kTile), src, stepX, stepY});
        }
    }
    std::vector<void*> params;
    params.reserve(jobs.size());
    for (TAverageJob& job : jobs)
        params.push_back(&job);
    NRunInfo info(AverageJob, progress);
    CImageLockPixelGuard<const CImageTile8> srcLock(src);
    NRunTask(&info, params);
    return jobs.empty() || info.state == 2;
}

} // namespace

CDovidSelect::CDovidSelect()
{
    mipmap.source = &img;
    ants.Set(&mipmap);
}

void CDovidSelect::Resize(int width, int height)
{
    img.Resize(width, height);
    mipmap.Resize();
    ants.Reset();
}

bool CDovidSelect::UniformSelected(TBpp8* value) const
{
    if (!img.tiles || img.tileCount <= 0) return false;
    const TBpp8 v = img.tileColors[0];
    if (v == 0) return false;
    for (int i = 0; i < img.tileCount; ++i)
        if (img.tiles[i] || img.tileColors[i] != v) return false;
    *value = v;
    return true;
}

void CDovidSelect::AfterResize()
{
    mipmap.Resize();
    mipmap.UpdateAll();
    ants.Reset();
}

NRECT CDovidSelect::ResampleRect(const NRECT& content, int oldWidth, int oldHeight, int width, int height)
{
    const double sx = double(width) / double(oldWidth);
    const double sy = double(height) / double(oldHeight);
    return NRECT(int(std::trunc(content.x * sx)), int(std::trunc(content.y * sy)),
                 int(std::trunc(content.width * sx)) + 1, int(std::trunc(content.height * sy)) + 1);
}

void CDovidSelect::Trim(const NRECT& r)
{
    const int oldWidth = img.width, oldHeight = img.height;
    TBpp8 all = 0;
    if (UniformSelected(&all) && r.x >= 0 && r.y >= 0 && int64_t(r.x) + r.width <= oldWidth &&
        int64_t(r.y) + r.height <= oldHeight) {
        // Inside a select-all every pixel stays selected: no tile needs to be made.
        if (img.Resize(r.width, r.height)) img.Fill(all);
    } else if (!img.SomeTileColored()) {
        img.Resize(r.width, r.height);
    } else {
        bool ok = false;
        const CImageTile8 old(img, &ok);
        if (ok && img.Resize(r.width, r.height)) {
            const CBltInfo<TBpp8> info(kBltCopy);
            img.Blt(&info, -r.x, -r.y, &old, 0, 0, old.width, old.height);
            img.Optimize();
        } else {
            // Without room for the old content the selection cannot survive the new canvas.
            img.Resize(r.width, r.height);
        }
    }
    AfterResize();
}

bool CDovidSelect::Resample(int width, int height, TProgressCallback progress)
{
    if (width <= 0 || height <= 0) return false;
    TBpp8 all = 0;
    if (UniformSelected(&all)) {
        if (!img.Resize(width, height)) return false;
        img.Fill(all);
        AfterResize();
        return CallbackPercent(progress, 1, 1);
    }
    if (!img.SomeTileColored() || img.width <= 0 || img.height <= 0) {
        if (!img.Resize(width, height)) return false;
        AfterResize();
        return true;
    }

    bool ok = false;
    const CImageTile8 old(img, &ok);
    if (!ok || !img.Resize(width, height)) return false;
    const NRECT region = ResampleRect(old.ColoredRect(), old.width, old.height, width, height);
    if (NUIThread()) {
        // The tile road's progress runs from the main-thread queue, which this wait drains.
        ProgressChecker checker(progress);
        Future<FUnit> done =
            StretchTileAsync(&img, &old, region.x, region.y, region.width, region.height, checker);
        try {
            FutureBlocker::Wait(done);
        } catch (const FException&) {
            ok = false;
        }
    } else {
        try {
            ok = StretchHere(&img, &old, region, progress);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    if (!ok) {
        img.Copy(old);
        AfterResize();
        return false;
    }
    img.Optimize();
    AfterResize();
    return true;
}

void CDovidSelect::Copy(const CDovidSelect& src)
{
    img.Copy(src.img);
    for (int k = 0; k < 10; ++k)
        mipmap.levels[k]->Copy(*src.mipmap.levels[k]);
    thumb.Copy(src.thumb);
    ants.Copy(src.ants);
    type = src.type;
}

void CDovidSelect::Clear()
{
    img.Clear();
    mipmap.Clear();
    ants.Clear();
    type = TypeNone;
}

int64_t CDovidSelect::GetAllocatedTileCount() const
{
    if (!img.tiles) return 0;
    int64_t count = 0;
    for (int i = 0; i < img.tileCount; ++i)
        count += img.tiles[i] != nullptr;
    return count;
}

void CDovidSelect::OnUpdate()
{
    mipmap.UpdateAll();
}

void CDovidSelect::OnUpdate(int x, int y, int w, int h)
{
    NRECT r(x, y, w, h);
    r.Align(kTile);
    mipmap.Update(r.x, r.y, r.width, r.height, 10);
}

void CDovidSelect::OnUpdate(const NRECT* r)
{
    if (r) OnUpdate(r->x, r->y, r->width, r->height);
}

void CDovidSelect::OnUpdateNew(int x, int y, int w, int h)
{
    NRECT r(x, y, w, h);
    r.Align(kTile);
    mipmap.Clear();
    mipmap.Update(r.x, r.y, r.width, r.height, 10);
    ClearThumb();
}

void CDovidSelect::OnUpdateClear()
{
    mipmap.Clear();
    ClearThumb();
}

void CDovidSelect::OnUpdateFill()
{
    for (CImageTile8* level : mipmap.levels)
        level->Fill(TBpp8(255));
    thumb.Fill(TBpp8(255));
}

int64_t CDovidSelect::Size() const
{
    return GetAllocatedTileCount() * kTile * kTile + mipmap.Size();
}

bool CDovidSelect::CanConvertRect() const
{
    return GetAllocatedTileCount() > 0 && type != TypeRect && type != TypeAll;
}

void CDovidSelect::ResizeThumb()
{
    const NRECT box = FitRect(kThumbBox, kThumbBox, img.width, img.height);
    thumb.Resize(std::max(box.width, 1), std::max(box.height, 1));
    thumb.Fill(TBpp8(0));
}

void CDovidSelect::ClearThumb()
{
    thumb.Fill(TBpp8(0));
}

} // namespace vesk
