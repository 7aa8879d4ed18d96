// The watercolour-edge effect of a layer: its settings and the images the compositor draws instead of
// the layer pixels while the effect is on. The rendering of the effect joins this class later; until then
// an effect stays off and its images empty.
#pragma once

#include <cstdint>

#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

class CDovidLayerEffect
{
public:
    struct Property
    {
        int32_t type = 0; // 0 no effect, 1 watercolour edge
        int32_t range = 0;
        int32_t alpha = 0;
        int32_t darken = 0;
        bool operator==(const Property&) const = default;
    };

    CDovidLayerEffect()
    {
        mipmap32.source = &img32;
        mipmap64.source = &img64;
    }
    CDovidLayerEffect(const CDovidLayerEffect&) = delete;
    CDovidLayerEffect& operator=(const CDovidLayerEffect&) = delete;

    int32_t Type() const { return prop.type; }
    const Property& Prop() const { return prop; }
    void CopyProp(const CDovidLayerEffect& src) { prop = src.prop; }
    void Resize(int w, int h)
    {
        img32.Resize(w, h);
        img64.Resize(w, h);
        mipmap32.Resize();
        mipmap64.Resize();
    }
    void Clear()
    {
        img32.Clear();
        img64.Clear();
        mipmap32.Clear();
        mipmap64.Clear();
    }

    Property prop;
    // The effect result per depth with its pyramid; the views read them through the layer.
    CImageTile32 img32;
    CImageTile64 img64;
    CMipmapTile32 mipmap32;
    CMipmapTile64 mipmap64;
};

} // namespace vesk
