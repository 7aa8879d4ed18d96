/*
 * Changes the canvas size in two ways: Trim and Resize cut or extend the canvas around content
 * kept at its scale, while Resample stretches the content to the new size. Both routes set the
 * canvas size first, then change layers and selections, and last bring guides, snaps and the align
 * object along and restore the layer selection. Trim spreads its work over pool tasks and waits
 * for them before touching pen layers. A layer or selection that fails is remembered in a flag
 * while the others go on, so a false result can come with a canvas already changed.
 */
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/document/working_scope_internal.h"
#include "engine/layer/layer_resample_mode.h"
#include "engine/stroke/ruler.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/future.h"
#include "vesk/transform/stretch_tile.h"

namespace vesk {

namespace {

// Runs work, turning any exception into the FException a future carries.
template <class F> void RunGuarded(F& work)
{
    // FException is caught first and passed on unchanged; other standard exceptions keep their
    // text and get code 1.
    try {
        work();
    } catch (const FException&) {
        throw;
    } catch (const std::exception& e) {
        throw FException(e.what(), 1);
    }
}

// A canvas side the document can take: OnResize cuts a longer one down, while the layers and selections
// would still take the size asked for and no longer match the canvas.
bool CanvasSide(int64_t side)
{
    return side >= 1 && side <= CDovid::kMaxResolution;
}

} // namespace

bool CDovidEngine::Trim(const NRECT* rect, bool crop, TProgressCallback progress)
{
    if (!rect) return false;
    // The copy keeps the rectangle fixed through OnResize, even if the pointer leads to state that
    // the resize changes.
    const NRECT r = *rect;
    if (!CanvasSide(r.width) || !CanvasSide(r.height)) return false;
    CWorkingScope scope(*this);
    const int oldW = width, oldH = height;
    // No layer has been touched yet, so setting the old size again is all there is to undo.
    if (!OnResize(r.width, r.height)) {
        OnResize(oldW, oldH);
        return false;
    }

    const std::vector<int> chosen = GetActiveSelected();
    const int n = LayerCount();
    const int m = SelectCount();
    const int total = n + m;
    // Both are touched only by the progress steps, which run on the main-thread queue this thread drains
    // while it waits, and read here after the wait.
    int step = 0;
    bool failed = false;
    // Receives the FTry rather than a value, so a task that threw still counts as a finished step.
    // It refers to locals of this call, which is why the wait must come before the return.
    auto report = [&step, &failed, progress, total](FTry<FUnit>&& result) {
        if (result.HasException()) failed = true;
        ++step;
        CallbackStep(progress, step, total);
    };

    std::vector<Future<FUnit>> steps;
    std::vector<CDovidLayer*> pens;
    for (int i = 0; i < n; ++i) {
        CDovidLayer* layer = LayerAt(i);
        if (!layer) continue;
        // A pen layer's redraw reads document state, so it is trimmed here after the pool tasks.
        if (layer->IsPen()) {
            pens.push_back(layer);
            continue;
        }
        auto work = [layer, r, crop] {
            if (trimTaskHook) trimTaskHook(layer);
            layer->Trim(r, crop);
        };
        steps.push_back(NAsync([work]() mutable { RunGuarded(work); }, NExecutor_CPUPool)
                            .ThenTry(report, NExecutor_MainThread));
    }
    for (int i = 0; i < m; ++i) {
        CDovidSelect* sel = SelectAt(i);
        if (!sel) continue;
        auto work = [sel, r] { sel->Trim(r); };
        steps.push_back(NAsync([work]() mutable { RunGuarded(work); }, NExecutor_CPUPool)
                            .ThenTry(report, NExecutor_MainThread));
    }
    if (!steps.empty()) {
        Future<std::vector<FUnit>> all = CollectAll(steps);
        try {
            FutureBlocker::Wait(all);
        } catch (const FException&) {
            failed = true;
        }
    }
    // These run one by one on the calling thread and count their own steps. Catching inside the
    // loop lets the remaining pen layers be trimmed after one fails.
    for (CDovidLayer* layer : pens) {
        try {
            auto work = [layer, r, crop] {
                if (trimTaskHook) trimTaskHook(layer);
                layer->Trim(r, crop);
            };
            RunGuarded(work);
        } catch (const FException&) {
            failed = true;
        }
        ++step;
        CallbackStep(progress, step, total);
    }

    // The rectangle's corner becomes the new origin: with r.x = 100, a dir 0 guide at 300 moves to
    // 200.
    for (CDovidGuideData& g : guides) {
        if (g.dir == 0) g.pos -= r.x;
        if (g.dir == 1) g.pos -= r.y;
    }
    for (CSnapData& s : snaps)
        s.Move(-r.x, -r.y);
    if (align) align->Move(-r.x, -r.y);

    if (LayerCount() > 0) SetActiveSelected(chosen);
    return !failed;
}

// Anchors 0 to 8 number a 3 by 3 grid row by row. Going from 1000x800 to 600x400 with anchor 5
// gives column 2 and row 1, so x = 400 and y = 400 - 200 = 200. A larger target gives negative
// offsets. Other anchors leave x and y as the caller set them.
void CDovidEngine::TrimOffset(int w, int h, int anchor, int* x, int* y) const
{
    if (anchor < 0 || anchor > 8) return;
    const int col = anchor % 3;
    const int row = anchor / 3;
    *x = col == 0 ? 0 : col == 1 ? width / 2 - w / 2 : width - w;
    *y = row == 0 ? 0 : row == 1 ? height / 2 - h / 2 : height - h;
}

bool CDovidEngine::Resize(int w, int h, int anchor, bool crop, TProgressCallback progress)
{
    int x = 0;
    int y = 0;
    TrimOffset(w, h, anchor, &x, &y);
    const NRECT r(x, y, w, h);
    return Trim(&r, crop, progress);
}

bool CDovidEngine::Resample(int w, int h, TResampleType type, TProgressCallback progress)
{
    if (!CanvasSide(w) || !CanvasSide(h)) return false;
    const CResampleNearestScope mode(type == kResampleNearest);
    CWorkingScope scope(*this);
    // Taken before OnResize replaces width and height. Going from 1000 to 1500 wide gives 1.5,
    // which later moves a dir 0 guide from 200 to 300.
    const double sx = double(w) / width;
    const double sy = double(h) / height;
    const int oldW = width, oldH = height;
    if (!OnResize(w, h)) {
        OnResize(oldW, oldH);
        return false;
    }
    const std::vector<int> chosen = GetActiveSelected();

    bool failed = false;
    {
        // Shared by every layer's stretch; it must outlive them all, which the wait below ensures.
        ProgressChecker checker(progress);
        std::vector<Future<FUnit>> chains;
        for (int i = 0; i < LayerCount(); ++i) {
            CDovidLayer* layer = LayerAt(i);
            if (!layer) continue;
            // An exception leaving the loop would destroy checker while chains already started
            // still use it, so it is only noted.
            try {
                chains.push_back(layer->ResampleAsync(sx, sy, checker));
            } catch (const std::exception&) {
                failed = true;
            }
        }
        if (!chains.empty()) {
            Future<std::vector<FUnit>> all = CollectAll(chains);
            try {
                FutureBlocker::Wait(all);
            } catch (const FException&) {
                failed = true;
            }
        }
    }
    // width and height already hold the new size here, so selections get a target size where
    // layers got factors.
    for (int i = 0; i < SelectCount(); ++i) {
        CDovidSelect* sel = SelectAt(i);
        if (sel && !sel->Resample(width, height)) failed = true;
    }
    CCallbackInfo::InitPhase();

    for (CDovidGuideData& g : guides) {
        if (g.dir == 0) g.pos *= sx;
        if (g.dir == 1) g.pos *= sy;
    }
    for (CSnapData& s : snaps)
        s.Mul(sx, sy);
    if (align) align->Mul(sx, sy);

    if (LayerCount() > 0) SetActiveSelected(chosen);
    return !failed;
}

} // namespace vesk
