// Materials and panel frames drawn over a layer.
#include "engine/layer/layer_overlay.h"

namespace vesk {

void CDovidLayerOverlay::Copy(const CDovidLayerOverlay& src)
{
    if (&src == this) return;
    items.clear();
    for (const auto& from : src.items) {
        auto item = std::make_unique<CDovidLayerOverlayData>();
        item->img.Copy(from->img);
        item->mipmap.source = &item->img;
        item->mipmap.Resize();
        item->mipmap.UpdateAll();
        item->Kind = from->Kind;
        items.push_back(std::move(item));
    }
    Update();
}

} // namespace vesk
