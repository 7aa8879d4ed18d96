// Overlay images drawn over a document's composite, each a 32-bit image at a canvas position. Owned by
// the document engine; a copied document copies them.
#pragma once

#include <memory>
#include <vector>

#include "vesk/image/image32.h"

namespace vesk {

class CDovidEngine;

class CDovidEngineOverlay
{
public:
    struct Item
    {
        CImage32 image;
        int x = 0;
        int y = 0;
    };

    explicit CDovidEngineOverlay(CDovidEngine* e) : engine(e) {}
    CDovidEngineOverlay(const CDovidEngineOverlay&) = delete;
    CDovidEngineOverlay& operator=(const CDovidEngineOverlay&) = delete;

    CDovidEngine* Engine() const { return engine; }
    int Count() const { return int(items.size()); }
    const Item* Get(int i) const { return i >= 0 && i < Count() ? items[size_t(i)].get() : nullptr; }
    // A new empty image at the end.
    Item* Add()
    {
        items.push_back(std::make_unique<Item>());
        return items.back().get();
    }
    void Clear() { items.clear(); }
    // The other document's images, replacing these.
    void Copy(const CDovidEngineOverlay& src)
    {
        Clear();
        for (const auto& s : src.items) {
            Item* d = Add();
            d->image.Copy(&s->image);
            d->x = s->x;
            d->y = s->y;
        }
    }

private:
    CDovidEngine* engine; // not owned
    std::vector<std::unique_ptr<Item>> items;
};

} // namespace vesk
