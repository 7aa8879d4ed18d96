// The stroke benchmark of the developer dialogs: one long fixed pen stroke drawn by a private manager and
// canvas on a fresh document, timed from the press to the end of the release, with the drawn pixels and
// the stroke and view reports of the run handed back. Nothing of the open documents or settings is
// touched, apart from the process-wide timing counters, whose switch ends as it was. The calling thread
// (the UI thread in the dialog), which the run blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CBrushInfo;

class VormelBench
{
public:
    // One lap, less the last thousandth, of an ellipse round the canvas centre with radii 0.9 of the half
    // sizes, pressure rising from 0.1, in 1000 pen events. The brush is used in place and must outlive
    // the call. The lists are replaced. The counters are not cleared first. Returns the milliseconds.
    static int64_t Stroke(int width, int height, int viewWidth, int viewHeight, CBrushInfo& brush,
                          CImageTile32& result, std::vector<nstring>& strokeLines,
                          std::vector<nstring>& viewLines);
    // A named run on a 5000 x 5000 document in a 2000 x 2000 view with a brush of size 50: preset 0 the
    // plain pen, 1 the unified pen, 2 the unified pen on the colour destination, 3 the unified pen with
    // anti-aliasing softness 3; any other the default record. Appends a header and both reports to lines;
    // the stroke and view counters end cleared.
    static int64_t StrokeTest(int preset, CImageTile32& result, std::vector<nstring>& lines);
};

} // namespace vesk
