/*
 * Keeps a selection's reduced levels in step with its coverage image: they take it as their source
 * from construction on, so they are resized, then refilled, after its content changes. Trim and
 * Resample draw from a temporary copy of the old image. Neither touches the thumbnail.
 */
#include "engine/document/select.h"

#include "engine/document/core.h"
#include "vesk/blend/blt_info.h"
#include "vesk/transform/stretch_tile.h"

namespace vesk {

CDovidSelect::CDovidSelect()
{
    mipmap.source = &img;
}

void CDovidSelect::Resize(int width, int height)
{
    img.Resize(width, height);
    mipmap.Resize();
}

void CDovidSelect::Trim(const NRECT& r)
{
    const CImageTile8 old(img);
    img.Resize(r.width, r.height);
    CBltInfo<TBpp8> info(kBltCopy);
    // With r.x = 10 and r.y = 20, old pixel (10, 20) lands at (0, 0).
    img.Blt(&info, -r.x, -r.y, &old, 0, 0, old.width, old.height);
    img.Optimize();
    mipmap.Resize();
    mipmap.UpdateAll();
}

bool CDovidSelect::Resample(int width, int height)
{
    const CImageTile8 old(img);
    if (!img.Resize(width, height)) {
        img.Copy(old);
        return false;
    }
    bool ok = true;
    ProgressChecker checker;
    Future<FUnit> done = StretchTileAsync(&img, &old, 0, 0, width, height, checker);
    try {
        FutureBlocker::Wait(done);
    } catch (const FException&) {
        ok = false;
    }
    // Restored before the levels are rebuilt, so they match the old image.
    if (!ok) img.Copy(old);
    img.Optimize();
    mipmap.Resize();
    mipmap.UpdateAll();
    return ok;
}

void CDovidSelect::Copy(const CDovidSelect& src)
{
    img.Copy(src.img);
    mipmap.Resize();
    mipmap.UpdateAll();
    thumb.Copy(src.thumb);
}

int32_t CDovidSelect::Size() const
{
    const int64_t tiles = int64_t(GetAllocatedTileRects(img).size());
    // Summed in 64 bits so that the cap below sees the true total.
    const int64_t bytes =
        tiles * CImageTile8::kTile * CImageTile8::kTile + int64_t(thumb.Width()) * thumb.Height();
    return bytes > INT32_MAX ? INT32_MAX : int32_t(bytes);
}

void CDovidSelect::ResizeThumb()
{
    // Without an owner there is no preview size, so the thumbnail stays unchanged.
    if (!owner) return;
    thumb.Resize(owner->Preview1().Width(), owner->Preview1().Height());
    thumb.Fill(TBpp8(0));
}

void CDovidSelect::ClearThumb()
{
    thumb.Fill(TBpp8(0));
}

} // namespace vesk
