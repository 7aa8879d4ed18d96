// Commands that change the whole document rather than one layer: trim to the selection, quarter turns and
// flips, resample, resize and expansion, channel depth, guide lines, draft removal, flattening the folder
// tree and rasterising into the pixels of a new document. Each holds the document's lock for its run and,
// except the rasterise pair, records one undo step under a fixed English label before it changes anything.
//
// A trim, resample or resize that the document could not finish (a layer task failed, the callback
// cancelled the resample) is rolled back from its own snapshot: the document is as before, the step is
// gone and the command returns false.
#pragma once

#include <cstdint>

#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

struct CDovidGuideData;

// The turn of EventRotate; recorded as the same TUndoRotType.
enum TCanvasRotateType : int32_t {
    kCanvasRotateRight = 0, // a quarter turn clockwise
    kCanvasRotateLeft = 1,
    kCanvasRotate180 = 2,
    kCanvasRotateMirror = 3,     // left and right swapped
    kCanvasRotateUpsideDown = 4, // top and bottom swapped
};

// Request and results of EventRasterize. The caller zero-fills the choices, names the output kind and
// reads the one result image of that kind afterwards.
struct CRasterizeInfo
{
    bool forceLayerColor = false;
    bool excludeText = false;
    bool noHalftone = false;
    int32_t outputKind = 4; // TLayerType: 4 colour 32-bit, 5 colour 64-bit, 2 grey 8-bit, 1 one bit
    int32_t area = 0;       // 0 the canvas, 1 extended to the trim marks, 2 the finish line, 3 the safe line
    CImageTile<CImage64, 128> image64;
    CImageTile<CImage32, 128> image32; // also the working image of kinds 2 and 1
    CImageTile<CImage8, 128> image8;
    CImageTile<CImage1, 128> image1;
};

// Crops the canvas to the exact bounds of the current selection. Refused (false, no step) while the
// controller is busy, without a selection, for an empty selection or when the snapshot is refused. A
// rectangular selection is cleared; other shapes stay, cropped with the document.
bool EventTrim(CDovidEvent* event, bool deleteCropped, TProgressCallback progress);
// Trim, the turns, resample and resize hold the controller's busy flag for their run, so that what the
// progress callback lets run meanwhile (timers, painting, panels, other commands) leaves the document
// alone; while the flag is held elsewhere they change and record nothing (false).
// A kind outside 0..4 records and turns nothing.
void EventRotate(CDovidEvent* event, TCanvasRotateType kind, TProgressCallback progress);
// Sets the resolution, then scales the canvas and every layer; the durations (ms) of the snapshot and of
// the resample go to the outputs.
bool EventCanvasResample(CDovidEvent* event, int width, int height, int dpi, TResampleType type,
                         uint64_t* snapshotMs, uint64_t* resampleMs, TProgressCallback progress);
bool EventCanvasResample(CDovidEvent* event, int width, int height, int dpi, TResampleType type,
                         TProgressCallback progress);
// The old canvas placed in the new size by anchor 0..8 (rows top, middle, bottom; columns left, centre,
// right; other values top left).
bool EventCanvasResize(CDovidEvent* event, int anchor, int width, int height, bool deleteCropped,
                       TProgressCallback progress);
// The new canvas is rect in the current one's coordinates; it may start before it or reach past it.
bool EventCanvasResize(CDovidEvent* event, const NRECT& rect, bool deleteCropped, TProgressCallback progress);
// Switches the channel depth, converting every colour layer when asked. The mode already set is true
// with nothing recorded. A refused conversion snapshot gives false with nothing changed.
bool EventCanvasLC(CDovidEvent* event, TLayerChannel channel, bool convert);
void EventGuideAdd(CDovidEvent* event, CDovidGuideData guide);
void EventGuideClear(CDovidEvent* event);
// Removes every draft layer (a folder with its contents) and makes the top layer active.
void EventDraftDelete(CDovidEvent* event);
// At least one layer is a draft and not every one is.
bool CanEventDraftDelete(const CDovidEvent* event);
// Every layer taken out of its folder, order kept; returns the refresh flags NAVI, CHILD and LAYER_R.
int32_t EventRemoveLayerRelation(CDovidEvent* event);
// Composites the document (or the selection's bounds, cut out by the selection) into info's result of
// its output kind; the document is not changed.
void EventRasterize(CDovidEvent* event, CRasterizeInfo& info);
// The new document takes the source's resolution and comic guide, the guide hidden.
void EventRasterizeFinalize(CDovidEvent* event, CDovidEngine* target);

} // namespace vesk
