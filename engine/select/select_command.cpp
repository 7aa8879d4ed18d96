// Whole-selection commands (described in select_command.h).
#include "engine/select/select_command.h"

#include "engine/base/select.h"
#include "engine/command/command_scope.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/filter/box_blur.h"
#include "engine/filter/filter_request.h"
#include "engine/filter/mask_morph.h"
#include "engine/filter/morph_round.h"
#include "engine/filter/progress_watch.h"
#include "engine/input/event.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "vesk/image/tile_image.h"

#include <algorithm>

namespace vesk {

namespace {

using TKind = CDovidSelect::TType;

// The document's current selection and its index; select is null when there is nothing to work on.
struct TTarget
{
    CDovidEngine* engine = nullptr;
    CDovidSelect* select = nullptr;
    int index = -1;
};

// Ends a pending liquify edit and finds the current selection. The caller holds the drawing lock.
TTarget Begin(CDovidEvent* event)
{
    CDovidAct::EndLiquify(event);
    TTarget t;
    t.engine = event->Core();
    if (!event->View() || !t.engine) return t;
    t.index = t.engine->CurrentSelectIndex();
    if (t.index >= 0) t.select = t.engine->CurrentSelect();
    return t;
}

// The undo step of the whole selection with its kind before the edit. Without its step a change could not
// be taken back, so a refused push refuses the command.
bool PushWhole(CDovidEvent* event, const TTarget& t, const char* label)
{
    const CImageTile8& image = t.select->img;
    const NRECT whole(0, 0, image.width, image.height);
    return !event->Undo() ||
           event->Undo()->PushUndoSelectRect(image, &whole, t.index, TKind(t.select->type), label);
}

enum class TRefresh { Before, After };

// Grow, shrink and soften: the pass runs on a copy while the busy flag is held; only a pass that finished
// records the step and replaces the selection. refresh picks the tile bounds the bookkeeping covers: of
// the selection before the pass (a shrink) or after it.
template <class TPass> bool ReplaceByPass(CDovidEvent* event, const char* label, TRefresh refresh, TPass pass)
{
    if (!event || !event->Core()) return false;
    auto lock = event->LockDocument();
    const TTarget t = Begin(event);
    CDovidBusyScope running(event);
    if (!running.Held() || !t.select) return false;
    CImageTile8& image = t.select->img;
    bool ok = false;
    CImageTile8 work(image, &ok);
    if (!ok || !pass(work)) return false;
    NRECT rect = refresh == TRefresh::Before ? image.ColoredRect() : work.ColoredRect();
    if (!PushWhole(event, t, label)) return false;
    // A refused tile leaves a selection part old, part new; its step restores the old one.
    if (!image.Copy(work)) ok = false;
    t.select->ants.GetRegion(&image);
    t.select->type = CDovidSelect::TypeFree;
    CDovidAct::SelectEdit(event->View(), t.select, &rect);
    return ok;
}

} // namespace

bool EventSelectAll(CDovidEvent* event)
{
    if (!event || !event->Core()) return false;
    auto lock = event->LockDocument();
    const TTarget t = Begin(event);
    if (event->Busy() || !t.select || !PushWhole(event, t, "Select (All)")) return false;
    t.select->img.Fill(TBpp8(255));
    t.select->type = CDovidSelect::TypeAll;
    CDovidAct::SelectEditFill(event->View(), t.select);
    t.select->ants.GetRegionAll(&t.select->img);
    if (event->Core()->Timelapse().Recording()) event->Core()->Timelapse().RecordSelectAllCommitted();
    return true;
}

bool EventSelectDeselect(CDovidEvent* event)
{
    if (!event || !event->Core()) return false;
    auto lock = event->LockDocument();
    const TTarget t = Begin(event);
    if (event->Busy() || !t.select || !t.select->HasContent()) return false;
    if (!PushWhole(event, t, "Select (Clear)")) return false;
    t.select->Clear();
    if (event->Core()->Timelapse().Recording()) event->Core()->Timelapse().RecordDeselectCommitted();
    CDovidAct::SelectEditClear(event->View(), t.select);
    return true;
}

bool EventSelectInverse(CDovidEvent* event)
{
    if (!event || !event->Core()) return false;
    auto lock = event->LockDocument();
    const TTarget t = Begin(event);
    if (event->Busy() || !t.select || !PushWhole(event, t, "Select (Inverse)")) return false;
    CImageTile8& image = t.select->img;
    {
        CPixelLock<CImageTile8> pixels(&image);
        for (int r = 0; r < image.rows; ++r) {
            for (int c = 0; c < image.cols; ++c) {
                TBpp8 uniform = 0;
                // An absent tile only turns its value over; it is not allocated.
                if (CImage8* tile = image.GetTile(c, r, &uniform))
                    tile->Filter(FilterNot, 0);
                else
                    image.SetTileColor(c, r, TBpp8(255 - uniform));
            }
        }
    }
    t.select->ants.GetRegion(&image);
    t.select->type = CDovidSelect::TypeFree;
    CDovidAct::SelectEdit(event->View(), t.select);
    if (event->Core()->Timelapse().Recording()) event->Core()->Timelapse().RecordSelectInverseCommitted();
    return true;
}

bool EventSelectExtend(CDovidEvent* event, int pixels, bool round, TProgressCallback progress)
{
    return ReplaceByPass(event, "Select (Extend)", TRefresh::After, [&](CImageTile8& work) {
        return round ? ExtendRound(&work, pixels, progress) : Extend(&work, pixels, progress);
    });
}

bool EventSelectShrink(CDovidEvent* event, int pixels, bool round, TProgressCallback progress)
{
    return ReplaceByPass(event, "Select (Shrink)", TRefresh::Before, [&](CImageTile8& work) {
        return round ? ShrinkRound(&work, pixels, 1, progress) : Shrink(&work, pixels, progress);
    });
}

bool EventSelectGauss(CDovidEvent* event, int radius, TProgressCallback progress)
{
    return ReplaceByPass(event, "Select (Gauss)", TRefresh::After, [&](CImageTile8& work) {
        // The blur reports progress but cannot stop: a refusal drops the copy once it returned.
        CProgressWatch watch(progress);
        CFilterInfo info;
        info.Set(&work, watch.Callback());
        GaussBlurBox(&info, &work, double(radius));
        return !watch.Refused();
    });
}

bool EventSelectRectize(CDovidEvent* event)
{
    if (!event || !event->Core()) return false;
    auto lock = event->LockDocument();
    const TTarget t = Begin(event);
    if (!t.select || !PushWhole(event, t, "Select (to Rect)")) return false;
    CImageTile8& image = t.select->img;
    // Any value above 0 counts as selected.
    const NRECT r = image.ColoredRectDetail();
    image.Clear();
    if (r.width > 0 && r.height > 0) {
        CBltInfo<TBpp8> fill;
        fill.type = kBltNormal;
        fill.color = 255;
        fill.opacity = 255;
        image.Fill(&fill, r.x, r.y, r.width, r.height);
    }
    t.select->ants.GetRegionRect(&image, r.x, r.y, r.width, r.height);
    t.select->type = CDovidSelect::TypeRect;
    CDovidAct::SelectEdit(event->View(), t.select, &r);
    return true;
}

bool EventSelectForeColor(CDovidEvent* event)
{
    if (!event || !event->Core()) return false;
    auto lock = event->LockDocument();
    const TTarget t = Begin(event);
    CDovidBusyScope running(event);
    if (!running.Held() || !t.select || !event->Control()) return false;
    if (!PushWhole(event, t, "Select (ForeColor)")) return false;
    const TBpp32 f = event->Control()->Color();
    CImageTile8& image = t.select->img;
    CDovidEngine& e = *t.engine;
    image.Clear();
    {
        CPixelLock<CImageTile32> composite(&e.PixelCache());
        CPixelLock<CImageTile8> pixels(&image);
        const int w = std::min(image.width, e.Width());
        const int h = std::min(image.height, e.Height());
        // Exact: no tolerance, and only fully opaque pixels.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const TBpp32 c = e.PixelGet(x, y);
                if (c.a == 255 && c.r == f.r && c.g == f.g && c.b == f.b) image.PixelSet(x, y, TBpp8(255));
            }
        }
    }
    t.select->OnUpdate();
    // Strokes and fills clip to the working copy: it must follow the new selection.
    e.UpdateCopySelect();
    t.select->ants.GetRegion(&image);
    t.select->type = CDovidSelect::TypeFree;
    e.ClearCache();
    return true;
}

bool EventSelectMove(CDovidEvent* event, int dx, int dy)
{
    if (!event || !event->Core()) return false;
    auto lock = event->LockDocument();
    const TTarget t = Begin(event);
    if (event->Busy() || !t.select) return false;
    CWaitCursorScope wait;
    CImageTile8& image = t.select->img;
    bool ok = false;
    // Uniform tiles stay uniform in the copy.
    CImageTile8 moved(image, &ok);
    if (!ok || !PushWhole(event, t, "Select (Move)")) return false;
    image.Clear();
    CBltInfo<TBpp8> blit;
    blit.type = kBltOr;
    image.Blt(&blit, dx, dy, &moved, 0, 0, moved.width, moved.height);
    image.Optimize();
    t.select->ants.GetRegion(&image);
    t.select->type = CDovidSelect::TypeFree;
    const NRECT r = image.ColoredRect();
    CDovidAct::SelectEditNew(event->View(), t.select, &r);
    return true;
}

void AddSelectCommands(CDovidEventCommands& table)
{
    table.selectDeselect = [](CDovidEvent* e) -> int32_t { return EventSelectDeselect(e) ? 1 : 0; };
    table.selectMove = [](CDovidEvent* e, int dx, int dy) -> int32_t {
        return EventSelectMove(e, dx, dy) ? 1 : 0;
    };
}

void RegisterSelectCommands()
{
    CDovidEventCommands table = CDovidEventCommands::Get();
    AddSelectCommands(table);
    CDovidEventCommands::Register(table);
}

} // namespace vesk
