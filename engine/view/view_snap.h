// Small services of the view: straight-line snapping of drags as the user sees them on screen, the
// filter-preview request of a layer, the selection-tint request, and overlay buttons drawn over the
// canvas that run a callback when clicked.
#pragma once

#include "engine/filter/filter_request.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CDovidLayer;
class CDovidSystem;
class CDovidView;
class CDovidViewFilter;
class CDovidViewFloating;

// Turns the drag from A to B to the nearest multiple of 45 degrees when it is within 5 degrees of one,
// keeping its length; otherwise B stays.
void SnapStraightClient(double ax, double ay, double& bx, double& by);
// The same for canvas points, snapped in client coordinates so that the result looks straight on screen
// at any rotation or mirroring. A is not changed.
void SnapStraightImage(CDovidView* view, double ax, double ay, double& bx, double& by);
// SnapStraightImage when shift is held; the integer forms truncate the result toward zero.
void ShiftSnap(bool shift, CDovidView* view, double ax, double ay, double& bx, double& by);
void ShiftSnap(bool shift, CDovidView* view, int ax, int ay, int& bx, int& by);
// Snaps when shift is not held.
void NoShiftSnap(bool shift, CDovidView* view, int ax, int ay, int& bx, int& by);

// The request for filtering a layer's work copy in a preview: the shown part of the copy as area, the filter
// view's selection image of the work level as mask (only when the current selection holds an allocated
// tile), the edit target's offset at the preview scale, no progress callback.
void SetFilterInfoPreview(CFilterInfo& info, CDovidViewFilter* filter, const CDovidLayer* layer);
// The same for a filter that reads up to reach pixels of the level around each pixel: the area is
// CDovidViewFilter::PreviewRect, so the copy must hold the shown part grown by twice the reach.
void SetFilterInfoPreview(CFilterInfo& info, CDovidViewFilter* filter, const CDovidLayer* layer, int reach);

// The selection tint: kernel Normal_I in the unselected-area colour where the selection is off, then
// Normal in the selected-area colour where it is on (the second wins when both are asked); unchanged when
// neither is. Without settings the defaults apply.
void SetMaskBltInfo(CBltInfo<TBpp32>& request, const CDovidSystem* settings, bool unselected, bool selected);
// Whether the view shows the selection region: not while a floating operation is being edited.
bool ShowSelectRegion(const CDovidViewFloating* floating);

// A clickable image over the canvas, in client coordinates. Copied by value.
class CDovidViewOverlayButton
{
public:
    using TButtonCallback = int64_t (*)(CDovidViewOverlayButton*);
    using TDataCallback = int64_t (*)(int64_t);

    TButtonCallback buttonCallback = nullptr;
    TDataCallback dataCallback = nullptr;
    int64_t userData = 0; // handed to the data callback
    CImage32 image;
    NRECT rect;
    bool visible = false;

    CDovidViewOverlayButton() = default;
    CDovidViewOverlayButton(const CDovidViewOverlayButton&) = default;
    CDovidViewOverlayButton& operator=(const CDovidViewOverlayButton& other);

    // The button callback with the button, else the data callback with the user data, else 0.
    int64_t DoCallback() const;
    bool HasCallback() const { return buttonCallback || dataCallback; }
    // Copies the image and centres the button on (cx, cy) (halves by integer division).
    void SetImageWithRect(int cx, int cy, const CImage32& source);
};

class CDovidViewOverlayButtonList
{
public:
    std::vector<CDovidViewOverlayButton> items;

    CDovidViewOverlayButtonList() = default;
    // The first visible button in list order whose rectangle holds the point; null when none does.
    CDovidViewOverlayButton* Inside(int x, int y);
};

} // namespace vesk
