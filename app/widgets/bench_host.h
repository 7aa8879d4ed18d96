// What the developer benchmark window needs of the main window beyond its services: the load times its
// log's header reports and a way to open a drawn image as a document. The main window installs the host
// when it is built.
#pragma once

#include <cstdint>

class WidgetCanvas;

namespace vesk {
class CImage32;
template <class T, int kTileSize> class CImageTile;
} // namespace vesk

class CBenchHost
{
public:
    virtual ~CBenchHost() = default;
    // Milliseconds the brush list (or the eraser list) took to load at start-up.
    virtual uint64_t brushLoadMs(bool eraser) = 0;
    // Milliseconds of the last translation of every menu and action text.
    virtual uint64_t translateMenuMs() = 0;
    // A new document window holding the image as its layer; null when none was made.
    virtual WidgetCanvas* newCanvasOfImage(vesk::CImageTile<vesk::CImage32, 128>* image) = 0;
};

// Null before the main window installs it.
CBenchHost* NBenchHost();
void NSetBenchHost(CBenchHost* host);
