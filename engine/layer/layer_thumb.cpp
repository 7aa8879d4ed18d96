// Layer thumbnails for the layer list.
#include "engine/layer/layer.h"

namespace vesk {

void CDovidLayer::UpdateThumb(CImage64& t64, CImage32& t32, CImage16& t16, CImage8& t8, bool force)
{
    // Thumbnail drawing lands with the thumbnail work; until then the thumbnails keep their pixels.
    (void)t64;
    (void)t32;
    (void)t16;
    (void)t8;
    (void)force;
}

} // namespace vesk
