// The halftone screen of grey layers.
#include "engine/layer/layer.h"

namespace vesk {

void CDovidLayer::SetHalftone(THalftoneType type, int lines, bool resize)
{
    if (!Is8Bpp()) return;
    prop.HalftoneType = type;
    prop.HalftoneLine = lines < 6 ? 5 : lines;
    if (type == 0) {
        halftone.Clear();
        return;
    }
    // A layer outside a document screens at the default document resolution.
    halftone.Create(type, double(prop.HalftoneLine), CoreDpi());
    if (resize) {
        img1.Resize(img8.width, img8.height);
        img16.Resize(img8.width, img8.height);
        mipmap1.Resize();
        mipmap16.Resize();
    }
}

void CDovidLayer::UpdateHalftone(const NRECT* rect)
{
    // The screening of grey pixels lands with the halftone work; without it the screens stay empty.
    (void)rect;
}

} // namespace vesk
