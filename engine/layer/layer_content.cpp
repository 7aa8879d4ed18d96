// Rendered layer content: the vector buffer, text, 3D objects, the pen redraw and the histogram.
#include <algorithm>
#include <cmath>

#include "engine/base/core.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_object.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/histogram.h"
#include "vesk/mipmap/mipmap_reduce.h"

namespace vesk {

namespace {

// The drag offset in whole pixels; under the document's Shift-constrained move only the larger axis moves.
void DragOffset(const CDovidLayerProp& prop, const CDovidCore* core, int& dx, int& dy)
{
    dx = int(std::floor(prop.MovingX + 0.5));
    dy = int(std::floor(prop.MovingY + 0.5));
    if (core && core->MoveShift()) {
        if (std::fabs(prop.MovingY) > std::fabs(prop.MovingX)) dx = 0;
        if (std::fabs(prop.MovingX) > std::fabs(prop.MovingY)) dy = 0;
    }
}

// The image a histogram counts: the smallest pyramid level whose half still fits 768 x 768, or the
// source itself when its half already fits.
template <class TPyramid> const auto* HistogramImage(const TPyramid& pyramid)
{
    const auto* source = pyramid.source;
    const int c = GetMipmapLevel(768, 768, source->width, source->height);
    return c == 0 ? source : pyramid.levels[c - 1];
}

} // namespace

const std::vector<uint64_t>& CDovidLayer::Hist(int channel) const
{
    static const std::vector<uint64_t> none(kHistogramBins, 0);
    const std::vector<uint64_t>& h = histogram[size_t(channel)];
    return h.empty() ? none : h;
}

void CDovidLayer::UpdateHistogram()
{
    needHistUpdate = false;
    for (auto& h : histogram)
        h.assign(kHistogramBins, 0);
    // The combined counts of a colour layer are the sums of its channels' counts: each counted pixel adds
    // one at its red, its green and its blue level to both. One pass over the level gives all four.
    const auto sumChannels = [this] {
        for (int v = 0; v < kHistogramBins; ++v)
            histogram[0][size_t(v)] =
                histogram[1][size_t(v)] + histogram[2][size_t(v)] + histogram[3][size_t(v)];
    };
    switch (prop.Type) {
    case kLayer64Bpp:
        GetHistBuf(histogram[1].data(), histogram[2].data(), histogram[3].data(), HistogramImage(mipmap64));
        sumChannels();
        break;
    case kLayer32Bpp:
        GetHistBuf(histogram[1].data(), histogram[2].data(), histogram[3].data(), HistogramImage(mipmap32));
        sumChannels();
        break;
    case kLayer8Bpp:
        GetHistBuf(histogram[0].data(), HistogramImage(mipmap8));
        break;
    default:
        break;
    }
}

void CDovidLayer::UpdateVectorBuffer()
{
    UpdateVectorBuffer(nullptr);
}

bool CDovidLayer::UpdateVectorBuffer(TProgressCallback progress)
{
    if (!IsVector()) return true;
    const int cursor = BeginWaitCursor();
    img32.Clear();
    int dx = 0, dy = 0;
    DragOffset(prop, core, dx, dy);
    const bool drawn = vector.RenderObjects(Width(), Height(), &img32, prop.AA, dx, dy, progress);
    // A stopped render leaves no part of the objects behind.
    if (!drawn) img32.Clear();
    // The pyramid follows at once, flat tiles kept as they are, whether or not the document keeps its
    // pyramids current: the views draw the objects from it while they are dragged.
    CMipmapBoost::UpdateParallelCommon(mipmap32, 0, 0, img32.width, img32.height, false);
    EndWaitCursor(cursor);
    return drawn;
}

void CDovidLayer::UpdateVectorBufferOld()
{
    if (!IsVector()) return;
    const int cursor = BeginWaitCursor();
    img32.Clear();
    int dx = 0, dy = 0;
    DragOffset(prop, core, dx, dy);
    vector.RenderObjectsOld(Width(), Height(), &img32, prop.AA, dx, dy);
    CMipmapBoost::UpdateParallelCommon(mipmap32, 0, 0, img32.width, img32.height, false);
    EndWaitCursor(cursor);
}

void CDovidLayer::UpdateText()
{
    // A block too large to render keeps the image it had.
    CImage32 rendered;
    if (!text.TB().UpdateImage(&rendered, CoreDpi())) return;
    img32.Resize(rendered.Width(), rendered.Height());
    img32.Set(rendered);
    mipmap32.source = &img32;
    mipmap32.Resize();
    mipmap32.UpdateAll();
    boundRect = ColoredRectLayer();
    ThumbRefresh();
    SetEdited(true);
}

void CDovidLayer::Update3D()
{
    if (!IsVector()) return;
    CDovidVectorList& list = vector.List();
    for (int i = 0; i < list.Count(); ++i)
        if (CDovidVector* v = list.Get(i)) v->Update3D();
}

} // namespace vesk
