// The memory and timing reports of a canvas: fixed English lines for the developer dialogs and the status
// text, built fresh on every call from what the document, its view and the process-wide counters hold.
#include <cmath>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/perf_counter.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_effect.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/vector_list.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/undo/undo_data.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_tile_cache.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

namespace vesk {

namespace {

// Turns sizes, cache slots, undo steps and timing counters into lines of text. The memory reports
// walk the engine, view, tile cache and undo ring of one canvas and show zeros where the engine,
// cache or undo data is absent. The timing reports read process-wide counters by fixed id, so
// their figures are not tied to one canvas. Reading leaves those counters as they are; the
// matching clear call starts a new measurement. The stroke report is the one that also changes
// something, as it empties the brush script log it prints.
nstring N(int64_t v)
{
    // Only the low 32 bits survive and are read as signed: 2147483647 prints as it is, 4294967296
    // prints as 0. Values meant to be exact must fit an int.
    return IntToStringN(int(int32_t(uint32_t(uint64_t(v)))));
}

// Megabytes of the tile cache, cut toward zero.
nstring MB(double v)
{
    return N(int64_t(v));
}

} // namespace

// Units are decimal, in steps of 1000, and whole numbers are cut, not rounded: 999999 gives 999 KB
// and 12345678 gives 12 MB. Only the ranges from 1000000 to 9999999 and from 1000000000 up go
// through a double to show decimals, so 1500000 gives 1.5 MB. The largest value handed to N here
// is 999, far from its limit.
nstring VormelCanvas::MemoryString(uint64_t b)
{
    if (b <= 999) return N(int64_t(b)) + L" B";
    if (b <= 999999) return N(int64_t(b / 1000)) + L" KB";
    if (b <= 9999999) return DoubleToStringN(double(b) / 1000000.0, 1) + L" MB";
    if (b <= 999999999) return N(int64_t(b / 1000000)) + L" MB";
    return DoubleToStringN(double(b) / 1000000000.0, 2) + L" GB";
}

// The one-line summary: document, view, tile cache in use against its maximum, then undo data. The
// engine, the cache and the undo data may each be null and then count as 0, but view must exist.
nstring VormelCanvas::UsedMemoryString() const
{
    const CDovidEngine* e = Engine();
    const CDovidViewGPU* cache = view->GPU();
    nstring s = L"[L] " + MemoryString(e ? e->Size() : 0);
    s += L"  [V] " + MemoryString(uint64_t(view->SizeView()));
    s += L"  [VC] " + MB(cache ? cache->CacheMB() : 0) + L"/" + MB(cache ? cache->MaxCacheMB() : 0) + L" MB";
    s += L"  [U] " + MemoryString(data && data->Undo() ? data->Undo()->Size() : 0);
    return s;
}

std::vector<nstring> VormelCanvas::UsedMemoryStrings() const
{
    std::vector<nstring> out;
    const CDovidEngine* e = Engine();

    out.push_back(L"* Layer *");
    out.push_back(L"");
    {
        // The time covers the whole loop, including the building of its lines, not just the
        // measuring of the layers.
        const uint64_t t0 = NTick();
        uint64_t total = 0;
        // A null engine gives a count of 0, which is what keeps the loop from touching it. Empty
        // layer places are skipped, yet the printed index stays the layer's real one.
        const int n = e ? e->LayerCount() : 0;
        for (int i = 0; i < n; ++i) {
            const CDovidLayer* layer = e->LayerAt(i);
            if (!layer) continue;
            const uint64_t size = layer->SizeActual();
            total += size;
            out.push_back(L" [" + N(i) + L"] " + layer->Name() + L" - " + MemoryString(size));
        }
        out.push_back(L" [Total] " + MemoryString(total));
        out.push_back(L" [Ms] " + N(int64_t(NTick() - t0)));
        out.push_back(L"");
    }

    out.push_back(L"* Classes *");
    out.push_back(L"");
    // These sizes are divided by 1024 and cut, unlike MemoryString with its steps of 1000, so a
    // class below 1024 bytes would show 0 KB. They are the bare object sizes and leave out memory
    // the objects own elsewhere.
    out.push_back(L"CDovidEngine: " + N(int64_t(sizeof(CDovidEngine) / 1024)) + L" KB");
    out.push_back(L"CDovidLayer: " + N(int64_t(sizeof(CDovidLayer) / 1024)) + L" KB");
    out.push_back(L"CDovidLayerMask: " + N(int64_t(sizeof(CDovidLayerMask))) + L" B");
    out.push_back(L"CDovidLayerOverlay: " + N(int64_t(sizeof(CDovidLayerOverlay))) + L" B");
    out.push_back(L"CDovidLayerEffect: " + N(int64_t(sizeof(CDovidLayerEffect))) + L" B");
    out.push_back(L"CDovidLayerVector: " + N(int64_t(sizeof(CDovidLayerVector))) + L" B");
    out.push_back(L"CDovidLayerPen: " + N(int64_t(sizeof(CDovidLayerPen) / 1024)) + L" KB");
    out.push_back(L"");

    out.push_back(L"* Engine *");
    out.push_back(L"");
    out.push_back(L" [Work] " + MemoryString(e ? uint64_t(e->SizeWork()) : 0));
    {
        const uint64_t t1 = NTick();
        // Measured into a variable between two ticks, so that the time below holds the size walk
        // alone and no text building.
        const uint64_t actual = e ? e->SizeActual() : 0;
        const uint64_t t2 = NTick();
        out.push_back(L" [Total] " + MemoryString(actual));
        out.push_back(L" [Ms] " + N(int64_t(t2 - t1)));
        out.push_back(L"");
    }

    out.push_back(L"* View *");
    out.push_back(L"");
    out.push_back(L" [ViewSize] " + MemoryString(uint64_t(view->SizeView())));
    out.push_back(L"");
    const CDovidViewGPU* cache = view->GPU();
    out.push_back(L" [CacheUsing] " + MB(cache ? cache->CacheMB() : 0) + L" MB");
    out.push_back(L" [CacheMax] " + MB(cache ? cache->MaxCacheMB() : 0) + L" MB");
    out.push_back(L"");
    // Without a cache there are 0 slots, so the inner loop below never uses the null pointer.
    const int slots = cache ? cache->SlotNum() : 0;
    out.push_back(L" [CacheNum] " + N(slots));
    for (int k = 0; k < 5; ++k) {
        // Levels 0 to 4 stand for the scales 1, 0.5, 0.25, 0.125 and 0.0625. Powers of two are
        // exact in a double, so comparing with == works; a slot at another scale is counted in no
        // level.
        const double level = std::ldexp(1.0, -k);
        int count = 0;
        for (int i = 0; i < slots; ++i) {
            double scale = 0;
            if (cache->SlotScale(i, scale) && scale == level) ++count;
        }
        out.push_back(L" [CacheLevel " + N(k) + L"] " + N(count));
    }
    out.push_back(L"");

    out.push_back(L"* Undo/Redo *");
    out.push_back(L"");
    const CDovidUndo* undo = data ? data->Undo() : nullptr;
    const int steps = undo ? undo->Count() : 0;
    for (int i = 0; i < steps; ++i) {
        // Walks the ring from the newest step back, Head being one past it. With Head at 1, the
        // first pass reads slot 0 and the second gets -1, which becomes kSlots - 1. Adding kSlots
        // once is enough as long as Count does not exceed kSlots.
        int r = undo->Head() - 1 - i;
        if (r < 0) r += CDovidUndo::kSlots;
        const CUndoData* u = undo->DataUndo(r);
        const CUndoData* d = undo->DataRedo(r);
        out.push_back(L" [" + N(r) + L"] Undo - " + u->DebugString() + L", " + MemoryString(u->Size()));
        out.push_back(L" [" + N(r) + L"] Redo - " + d->DebugString() + L", " + MemoryString(d->Size()));
    }
    return out;
}

// Timing reports.

namespace {

// Ms, Clock and the per-thread Ms of an id.
int Ms(int id)
{
    return int(DovidBench().Ms(id));
}
uint64_t Clock(int id)
{
    return DovidBench().Clock(id);
}
int MT(int id)
{
    return int(DovidBenchMT().Ms(id));
}

// Label and value for each id from first on, joined as they stand (each label carries its separator).
nstring Items(const std::initializer_list<const wchar_t*>& labels, int first)
{
    // Ids follow the order of the labels: three labels from 66 read 66, 67 and 68. Putting a label
    // in the middle therefore moves every later one to the next counter.
    nstring line;
    int id = first;
    for (const wchar_t* label : labels)
        line += label + N(Ms(id++));
    return line;
}

// The stroke report's separator: comma, space, ideographic space.
const nstring kSep = L", \u3000";

} // namespace

std::vector<nstring> VormelCanvas::GetViewBenchResult()
{
    // Ids 4 to 6, the rm1, rm2 and rm count items, are printed below but left out of this total.
    // The sum is unsigned so that an overflow wraps instead of being undefined.
    const int total = int(uint32_t(Ms(1)) + uint32_t(Ms(2)) + uint32_t(Ms(3)) + uint32_t(Ms(7)) +
                          uint32_t(Ms(8)) + uint32_t(Ms(9)) + uint32_t(Ms(10)));
    nstring uv = Items({L"UV: rsz tmp ", L",  ruler ", L",  raster mip ", L",  rm1 ", L",  rm2 ",
                        L",  rm count ", L",  draw mip ", L",  draw line ", L",  blt rot ", L",  post "},
                       1);
    uv += L",  [Total] " + N(total) + L" ms";
    nstring dl;
    const wchar_t* const kDL[] = {L"DL: onion ",      L",  clip buffer ", L",  folder init ",
                                  L",  create clip ", L",  blt rect ",    L",  trans ",
                                  L",  blt over ",    L",  blt folder ",  L",  blt clip "};
    // These nine values come from the per-thread counters, ids 0 to 8, which are numbered apart
    // from the ones in the line above.
    for (int k = 0; k < 9; ++k)
        dl += kDL[k] + N(MT(k));
    return {uv, dl};
}

void VormelCanvas::ClearViewBenchResult()
{
    DovidBench().ClearUV();
    DovidBenchMT().ClearDL();
}

std::vector<nstring> VormelCanvas::GetBucketBenchResult()
{
    uint32_t total = 0;
    // The bounds must match the two lists below, which split the same nine ids into 44 to 47 and
    // 48 to 52.
    for (int id = 44; id <= 52; ++id)
        total += uint32_t(Ms(id));
    return {L"Total: " + N(int(total)), Items({L"pre ", L",  rast ", L",  ext ", L",  shr "}, 44),
            Items({L",  fld ", L",  shr ", L",  fld ", L",  bank ", L",  fill "}, 48)};
}

void VormelCanvas::ClearBucketBenchResult()
{
    DovidBench().ClearBucket();
}

std::vector<nstring> VormelCanvas::GetLassoBenchResult()
{
    // The two lines read 66 to 68 and 69 to 74. The fill report starts right after at 75, so one
    // more label here would print a counter of that report.
    return {Items({L"poly ", L",  cut ", L",  closed "}, 66),
            Items({L"mono ", L",  pre ", L",  bucket ", L",  bucket times ", L",  bucket2 ",
                   L",  bucket2 times "},
                  69)};
}

// Takes two clear calls, while the trans and fill reports need one each.
void VormelCanvas::ClearLassoBenchResult()
{
    DovidBench().ClearLasso();
    DovidBench().ClearClosed();
}

std::vector<nstring> VormelCanvas::GetTransBenchResult()
{
    return {Items({L"restore ", L",  undo ", L",  cut ", L",  trans ", L",  move ", L",  edit "}, 60)};
}

void VormelCanvas::ClearTransBenchResult()
{
    DovidBench().ClearTrans();
}

std::vector<nstring> VormelCanvas::GetFillBenchResult()
{
    return {Items({L"draw ", L",  undo ", L",  cut ", L",  blt ", L",  opt ", L",  edit "}, 75)};
}

void VormelCanvas::ClearFillBenchResult()
{
    DovidBench().ClearFill();
}

std::vector<nstring> VormelCanvas::GetLayerActiveBenchResult()
{
    return {
        Items({L"LA: copy ", L",  work ", L",  parent ", L",  through ", L",  bound ", L",  onion "}, 81)};
}

void VormelCanvas::ClearLayerActiveBenchResult()
{
    DovidBench().ClearActive();
}

// Four groups are cleared together because the stroke report combines them; leaving one out would
// mix old strokes into the next reading.
void VormelCanvas::ClearStrokeBenchResult()
{
    DovidBench().ClearBrush();
    DovidBench().ClearMB();
    DovidBench().ClearWCE();
    DovidBench().ClearMBD();
}

// The canvas may be null: the engine, layer and brush parts then fall back to nothing or 0, while
// the counters are still reported.
std::vector<nstring> VormelCanvas::GetStrokeBenchResult(VormelCanvas* canvas)
{
    std::vector<nstring> out;
    const CDovidEngine* e = canvas ? canvas->Engine() : nullptr;
    const CDovidLayer* active = e ? e->ActiveLayer() : nullptr;
    const bool effect = active && int(active->Effect().Type()) > 0;
    const wchar_t* mmLabel = effect ? L"mm+wc " : L"mm ";

    // The draw time decides for the whole line: if it is 0, the other four are not shown either.
    if (Ms(11) != 0) {
        const int ids[5] = {11, 12, 13, 14, 15};
        const wchar_t* labels[5] = {L"draw ", mmLabel, L"view ", L"ht ", L"close "};
        uint32_t sum = 0;
        for (int id : ids)
            sum += uint32_t(Ms(id));
        const int total = int(sum);
        nstring line;
        for (int i = 0; i < 5; ++i) {
            // Each share is cut to a whole percent, so 50 of 200 gives 25, and three equal parts
            // would give 33 each and not add up to 100. The test for 0 guards the division.
            const int p = total == 0 ? 0 : int(double(Ms(ids[i])) / double(total) * 100.0);
            if (i) line += kSep;
            line += labels[i] + N(Ms(ids[i])) + L" [" + N(p) + L" %]";
        }
        out.push_back(line);
    }

    {
        const wchar_t* labels[6] = {L"mb_list ", L"mb_draw ", L"mb_blt ",
                                    L"mb_ave ",  L"mb_undo ", L"mb_last "};
        nstring line;
        for (int i = 0; i < 6; ++i)
            if (Ms(16 + i) != 0) line += labels[i] + N(Ms(16 + i)) + kSep;
        if (Ms(22) != 0) line += L"mb_blt_blur " + N(Ms(22));
        // Added even when every item was 0, so the report can hold an empty line here.
        out.push_back(line);
    }

    // The overall clock is the divisor for the shares below, so this test also keeps them from
    // dividing by 0.
    if (Clock(23) != 0) {
        const wchar_t* labels[9] = {L"mbd_float ", L"mbd_resize ", L"mbd_rot ",
                                    L"mbd_blt ",   L"mbd_ave ",    L"mbd_tex ",
                                    L"mbd_poly ",  L"mbd_circle ", L"mbd_stretch "};
        nstring line = L"mbd_all " + N(int64_t(Clock(23))) + kSep;
        nstring share;
        for (int i = 0; i < 9; ++i) {
            const uint64_t c = Clock(24 + i);
            if (c == 0) continue;
            line += labels[i] + N(int64_t(c)) + kSep;
            // Whole-number division: a part of 30 in an overall 120 gives 3000 / 120, which is 25
            // percent.
            share += labels[i] + N(int64_t(c * 100 / Clock(23))) + L"%,  ";
        }
        if (Clock(33) != 0) line += L"mbd_draw_times " + N(int64_t(Clock(33)));
        out.push_back(line);
        out.push_back(share);
    }

    CDovidBrush* brush = canvas ? canvas->Manager()->Control()->BrushEngine() : nullptr;
    const int vertices = canvas ? canvas->View()->Stroke(0).stroke.Num() : 0;
    const int fragments = brush ? int(brush->FragList(0).size()) : 0;
    out.push_back(L"input vertex " + N(vertices) + L" -> " + L"fragment " + N(fragments));

    if (effect) {
        out.push_back(L"wc_get " + N(Ms(34)) + kSep + L"wc_ext " + N(Ms(35)) + kSep + L"wc_cpy " + N(Ms(36)) +
                      kSep + L"wc_apl " + N(Ms(37)) + kSep + L"wc_upd " + N(Ms(38)));
    }

    // The scatter sum of the process-wide manager's current brush, as a whole number.
    double scatter = 0;
    // Reads the brush through AM(), not through the manager of the given canvas, so it also works
    // with a null canvas.
    if (const CBrushInfo* info = AM()->Control()->BrushInfo())
        for (const CBrushUnifiedStroke& s : info->unified.strokes)
            scatter += s.scatterAccumulator2;
    const double l1 = brush ? brush->FragListLength(0) : 0;
    const double l2 = brush ? brush->FragListLength2(0) : 0;
    out.push_back(L"frag len: " + DoubleToStringN(l1, 2) + L" frag len 2: " + DoubleToStringN(l2, 2) +
                  L" scat sum: " + DoubleToStringN(std::trunc(scatter), 5));

    if (brush && !brush->Lua(0).debugLines.empty()) {
        CWaitCursorScope wait;
        out.push_back(L"Brush Script Log:");
        for (const std::string& line : brush->Lua(0).debugLines)
            out.push_back(to_nstring(line));
        // The log is handed out once: after this the next report shows only lines written since.
        brush->Lua(0).debugLines.clear();
    }
    return out;
}

} // namespace vesk
