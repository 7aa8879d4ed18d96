// The application's two clipboards. The system clipboard carries a flat image that other programs see; the
// own clipboard keeps a small document of copies of the selected layers, so that layer kinds, masks,
// folders, vector layers and high-depth pixels survive a copy and paste between canvases. Copy and cut fill
// both; paste takes one of them (the manager's EventCopy, EventCut and EventPaste). UI thread only.
#pragma once

#include <string>

#include "vesk/geometry/rect.h"

namespace vesk {

class CClipboard;
class CDovidEngine;
class CImage32;
class VormelManager;

class VormelClipboard
{
public:
    VormelClipboard() = default;
    ~VormelClipboard();
    VormelClipboard(const VormelClipboard&) = delete;
    VormelClipboard& operator=(const VormelClipboard&) = delete;

    CDovidEngine* Document() const { return document; }
    // Where the copy came from in its document; a paste moves the layers by its x and y.
    const NRECT& Rect() const { return rect; }
    // Adopts the document (null empties the clipboard); the previous one is destroyed.
    void SetDocument(CDovidEngine* d);
    // Destroys the document; the manager calls it last, after its own documents.
    void Clear() { SetDocument(nullptr); }

    // Copies of the source's selected layers, cut down to its current selection and trimmed to that
    // selection's bounds, which also become the rectangle; without a selection the whole document.
    void Copy(VormelManager* manager, CDovidEngine* source);
    void Cut(VormelManager* manager, CDovidEngine* source) { Copy(manager, source); }
    // Whether a paste with both clipboards full may take the system image without asking: true unless the
    // own copy holds more than one layer or its active layer is something a flat image loses (a mask, an
    // effect, a vector layer, a folder, 16- or 64-bit pixels).
    bool SystemDataPreferred() const;

private:
    CDovidEngine* document = nullptr;
    NRECT rect;
};

// The system clipboard through the toolkit's application clipboard: colour as ARGB32, grey as Indexed8
// with an opaque grey table (inverted: the engine's 255 is black), one bit as Mono; reads take 32-bit
// images as colour, one-bit images inverted, anything else through Indexed8 greys. An image larger than
// the largest canvas is refused before it is converted. Without a running application every put fails
// and nothing is read.
CClipboard* NQtClipboard();

// Whether the system clipboard holds an image, or text.
bool ClipboardIsImage();
bool ClipboardIsText();
void SetClipboardEmpty();
// Text is not written to the system clipboard from here: false.
bool SetClipboard(const std::string& text);
// No private format is exchanged through the system clipboard.
bool SetClipboardOwn();
bool GetClipboardOwn();
bool IsLocalClippedBitmap();
// The system clipboard's image as colour: grey and one-bit images are drawn into a colour image of their
// size with the default blit. The second argument is not used.
bool GetClipImage(CImage32& image, int* unused = nullptr);

} // namespace vesk
