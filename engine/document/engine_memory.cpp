// The document's memory totals over the working buffers, the layers and the selections. They read tile
// tables and image headers only, so the status bar and the save check may ask often.
#include <algorithm>

#include "engine/document/engine.h"

namespace vesk {

uint64_t CDovidEngine::Size() const
{
    uint64_t bytes = uint64_t(std::max<int64_t>(SizeWork(), 0));
    for (int i = 0; i < layers.Count(); ++i)
        if (const CDovidLayer* l = layers.LayerAt(i)) bytes += l->Size();
    for (int i = 0; i < selections.count; ++i)
        if (const CDovidSelect* s = selections.Get(i)) bytes += uint64_t(std::max<int64_t>(s->Size(), 0));
    return bytes;
}

uint64_t CDovidEngine::SizeActual() const
{
    uint64_t bytes = uint64_t(std::max<int64_t>(SizeWork(), 0)) + sizeof(CDovidEngine);
    for (int i = 0; i < layers.Count(); ++i)
        if (const CDovidLayer* l = layers.LayerAt(i)) bytes += l->SizeActual();
    for (int i = 0; i < selections.count; ++i)
        if (const CDovidSelect* s = selections.Get(i)) bytes += uint64_t(std::max<int64_t>(s->Size(), 0));
    return bytes;
}

uint64_t CDovidEngine::MaxSizeLayerImg() const
{
    uint64_t largest = 0;
    for (int i = 0; i < layers.Count(); ++i)
        if (const CDovidLayer* l = layers.LayerAt(i)) largest = std::max(largest, l->MaxSizeImg());
    return largest;
}

} // namespace vesk
