#include <cstdint>
#include <utility>
#include <vector>

#include "engine/document/engine.h"
#include "engine/document/working_scope_internal.h"
#include "vesk/image/tile_rotate.h"

namespace vesk {

bool CDovidEngine::Rotate(TRotateType kind, TProgressCallback callback, bool fit)
{
    if (unsigned(kind) > unsigned(ROTATE_180)) return true;
    CWorkingScope scope(*this);
    const bool quarter = kind == ROTATE_RIGHT || kind == ROTATE_LEFT;
    const int n = LayerCount();
    const int m = SelectCount();
    const std::vector<int> chosen = GetActiveSelected();
    const int oldW = width, oldH = height;

    // Everything that maps against the canvas is turned while the document still has its old size.
    std::vector<uint64_t> counts(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        CallbackStep(callback, i, n + m);
        CDovidLayer* layer = LayerAt(i);
        if (!layer) continue;
        counts[size_t(i)] = layer->MaxTileEditCount();
        layer->TurnWithCanvas(kind, oldW, oldH);
    }
    for (int j = 0; j < m; ++j) {
        CallbackStep(callback, n + j, n + m);
        CDovidSelect* sel = SelectAt(j);
        if (!sel) continue;
        CImageTile8 work;
        RotateTileImage(&sel->img, &work, kind);
        sel->img.Optimize();
        sel->ants.GetRegion(&sel->img);
        sel->mipmap.source = &sel->img;
        sel->mipmap.Resize();
        sel->OnUpdate();
    }

    int newW = oldW, newH = oldH;
    if (quarter) {
        std::swap(newW, newH);
        if (comicGuide.inUse && !comicGuide.spread) {
            std::swap(comicGuide.innerWidth, comicGuide.innerHeight);
            std::swap(comicGuide.outerWidth, comicGuide.outerHeight);
        }
    }
    OnResize(newW, newH);

    // Re-laying needs the new canvas: an image laid over the old one may not cover the turned one.
    for (int i = 0; i < n; ++i) {
        CDovidLayer* layer = LayerAt(i);
        if (!layer) continue;
        layer->FitAfterTurn(fit);
        SetLayerEdit(layer);
        // Every cache keyed on tile counts must see every tile as changed.
        layer->SetTileEditCount(counts[size_t(i)] + 1);
    }

    if (LayerCount() > 0) SetActiveSelected(chosen);
    return true;
}

} // namespace vesk
