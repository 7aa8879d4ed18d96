// The memory and timing reports of a canvas: fixed English lines for the developer dialogs and the status
// text, built fresh on every call from what the document, its view and the process-wide counters hold.
#include <cmath>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_effect.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/vector_list.h"
#include "engine/undo/undo_data.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_tile_cache.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"

namespace vesk {

namespace {

nstring N(int64_t v)
{
    return IntToStringN(int(int32_t(uint32_t(uint64_t(v)))));
}

// Megabytes of the tile cache, cut toward zero.
nstring MB(double v)
{
    return N(int64_t(v));
}

} // namespace

nstring VormelCanvas::MemoryString(uint64_t b)
{
    if (b <= 999) return N(int64_t(b)) + L" B";
    if (b <= 999999) return N(int64_t(b / 1000)) + L" KB";
    if (b <= 9999999) return DoubleToStringN(double(b) / 1000000.0, 1) + L" MB";
    if (b <= 999999999) return N(int64_t(b / 1000000)) + L" MB";
    return DoubleToStringN(double(b) / 1000000000.0, 2) + L" GB";
}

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
        const uint64_t t0 = NTick();
        uint64_t total = 0;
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
    const int slots = cache ? cache->SlotNum() : 0;
    out.push_back(L" [CacheNum] " + N(slots));
    for (int k = 0; k < 5; ++k) {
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
        int r = undo->Head() - 1 - i;
        if (r < 0) r += CDovidUndo::kSlots;
        const CUndoData* u = undo->DataUndo(r);
        const CUndoData* d = undo->DataRedo(r);
        out.push_back(L" [" + N(r) + L"] Undo - " + u->DebugString() + L", " + MemoryString(u->Size()));
        out.push_back(L" [" + N(r) + L"] Redo - " + d->DebugString() + L", " + MemoryString(d->Size()));
    }
    return out;
}

} // namespace vesk
