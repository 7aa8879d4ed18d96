// Copy, copy with the layer mask applied, copy merged, cut and paste between a document and the clipboard.
//
// The engine reaches the system clipboard only through CClipboard, which the Qt glue installs at start-up
// (SetClipboardBackend); without one installed every put fails and every read finds nothing. Tests install
// the in-memory CClipboardMemory. The commands hold the document's lock for their run.
//
// Every copy leaves a copy record in the engine-wide settings (position, source document, resolution) so
// that a paste into the same document lands where the pixels came from; a paste uses that position only
// while the clipboard still holds the image this process put there.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/input/event.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidLayer;

// What a paste reads back: the kind (-1 none, 32, 8 or 1) and the image of that kind.
struct CClipImage
{
    int kind = -1;
    CImage32 image32;
    CImage8 image8;
    CImage1 image1;
};

// The system clipboard as the engine sees it. Puts are false when no clipboard is offered or the image
// could not be stored; ChangeCount advances whenever anyone (another program included) replaces it.
class CClipboard
{
public:
    virtual ~CClipboard() = default;
    virtual bool Put(const CImage32& image) = 0; // colour with alpha
    virtual bool Put(const CImage8& image) = 0;  // 256-level grey
    virtual bool Put(const CImage1& image) = 0;  // one bit
    // The clipboard's image into out (kind 32, 8 or 1; anything else converted to 8-bit); false, out's
    // kind -1, when it holds no image.
    virtual bool Get(CClipImage& out) = 0;
    virtual uint64_t ChangeCount() const = 0;
};

// One image kept in memory. A put of an empty image, or any put while refusing, fails.
class CClipboardMemory : public CClipboard
{
public:
    bool Put(const CImage32& image) override;
    bool Put(const CImage8& image) override;
    bool Put(const CImage1& image) override;
    bool Get(CClipImage& out) override;
    uint64_t ChangeCount() const override;
    // Test switches: refuse every put; empty the clipboard as another program would.
    void SetRefuse(bool on);
    void Empty();

private:
    mutable std::mutex guard;
    CClipImage held;
    uint64_t changes = 0;
    bool refuse = false;
};

// The installed clipboard (not owned; null for none).
void SetClipboardBackend(CClipboard* clipboard);
CClipboard* ClipboardBackend();

// Puts a tile image on the clipboard: 64-bit colour narrowed to 32 bits, 16-bit grey to 8 bits. False
// when no clipboard is installed or it refused the image.
bool SetClipboard(const CImageTile<CImage64, 128>& image);
bool SetClipboard(const CImageTile<CImage32, 128>& image);
bool SetClipboard(const CImageTile<CImage16, 128>& image);
bool SetClipboard(const CImageTile<CImage8, 128>& image);
bool SetClipboard(const CImageTile<CImage1, 128>& image);
// Reads the clipboard's image; whether its kind is positive.
bool GetClipImage(CClipImage& out);
// Whether the clipboard still holds the image of this process's last successful put.
bool ClipboardHoldsOwnImage();

// The layer's mask lowers the alpha of image at (mask offset - origin) in proportion to the mask value.
void BltLayerMask(const CDovidLayer* layer, CImageTile<CImage32, 128>& image, int originX, int originY);
// The layer's 32-bit image with its mask applied (in scratch) when the mask applies on merging, else the
// layer's own image.
const CImageTile<CImage32, 128>* MaskAppliedImage(CDovidLayer* layer, CImageTile<CImage32, 128>& scratch);

// The active layer (or its mask while the mask is edited), or the merge of several selected layers, cut
// out by the selection.
void EventCopy(CDovidEvent* event);
// As EventCopy with the masks of colour layers and folders applied, never the mask alone.
void EventCopyMasked(CDovidEvent* event);
// The composite of the visible document, cut out by the selection.
void EventCopyCombined(CDovidEvent* event);
// Copies, then erases the selected pixels (the whole layer with wholeLayer and no selection) as one step
// "Cut". Nothing is erased unless the image reached the clipboard: then 0 with nothing changed. Otherwise
// the refresh flags LAYER, NAVI_R and CHILD.
int32_t EventCut(CDovidEvent* event, bool wholeLayer);
int32_t EventCut(CDovidEvent* event);
// The image as a new layer (an image object of an active vector layer) at the copy position. The refresh
// flags NAVI_R, OBJECT_R, CHILD and LAYER_R when it was added, else 0 (no image, no active layer, a size
// past the document limit, refused memory).
int32_t EventPaste(CDovidEvent* event, const CClipImage& image);
int32_t EventPaste(CDovidEvent* event);

} // namespace vesk
