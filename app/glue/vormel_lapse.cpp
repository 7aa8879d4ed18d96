/*
 * Records the canvas view as an animation file and draws three small time-driven animations. A
 * recording goes through Begin, repeated Add calls and End: Add takes the view's picture, drops it
 * if it comes too soon or shows nothing new, fits it onto a fixed-size frame and gives the encoder
 * the part that changed. The copies of the last picture and frame carry over between Add calls for
 * these comparisons. The drawing functions keep no state and work out their picture from the time
 * passed in.
 */
#include "app/glue/vormel_lapse.h"

#include <algorithm>
#include <cmath>

#include "app/glue/vormel_canvas.h"
#include "engine/input/event.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_misc.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/file.h"
#include "vesk/core/tick.h"
#include "vesk/raster/disc_fill.h"
#include "vesk/transform/resample.h"

namespace vesk {

VormelLapse::~VormelLapse()
{
    End();
}

void VormelLapse::Begin(const nstring& file, int width, int height, int frameRate, bool mirrorOn,
                        bool selectOn, bool draftOn)
{
    // A running recording is finished first, since the encoder, path and frame below are reused.
    if (recording) End();
    // Add divides 1000 by the rate, so it must not be zero.
    rate = std::max(1, frameRate);
    opened = encoder.Open(file, uint32_t(rate), 0);
    closed = false;
    path = file;
    recording = true;
    frameWidth = std::clamp(width, 1, kMaxFrameSide);
    frameHeight = std::clamp(height, 1, kMaxFrameSide);
    mirror = mirrorOn;
    select = selectOn;
    draft = draftOn;
    // 1 x 1 stand-ins make the first offer count as a change.
    previousCache.Resize(1, 1);
    previousFrame.Resize(1, 1);
    frame.Resize(frameWidth, frameHeight);
    lastTick = 0;
    cacheMs = stretchMs = diffMs = addMs = 0;
}

// Returns true only when a frame went to the encoder. force skips the interval and sameness tests,
// but not the refusal during a floating transform or layer move.
bool VormelLapse::Add(VormelCanvas* canvas, bool force, int delay)
{
    if (!recording || !canvas || !canvas->View() || !canvas->Event()) return false;
    const uint64_t t = canvas->Event()->Now();
    const CDovidViewFloating* floating = canvas->View()->Floating();
    if ((floating && floating->Active()) || canvas->Event()->LayerMoving()) return false;
    // Whole milliseconds between frames: a rate of 24 gives 41.
    if (!force && t - lastTick < uint64_t(1000 / rate)) return false;

    CDovidViewMisc::MipmapParam param(canvas->View(), mirror);
    param.showSelect = select;
    param.draft = draft;
    uint64_t s = NTick();
    // The view is requested at twice the frame size, so the averaging reduction below has more
    // than one source pixel to work from.
    const CImage32& cache = canvas->GetViewCache(frameWidth * 2, frameHeight * 2, param, true);
    cacheMs += int64_t(NTick() - s);
    // A dropped picture leaves lastTick alone, so the next change can be recorded without waiting
    // another interval.
    if (!force && cache.IsSame(&previousCache)) return false;

    s = NTick();
    const NRECT fit = FitRect(frameWidth, frameHeight, cache.Width(), cache.Height());
    CImage32 reduced;
    const int rw = std::max(1, fit.width), rh = std::max(1, fit.height);
    if (!reduced.Resize(rw, rh)) return false;
    Resample(&reduced, &cache, 0, 0, rw, rh, StretchAverage);
    stretchMs += int64_t(NTick() - s);

    frame.Fill(TBpp32::FromWord(kBackground));
    // Centres the picture on the background: 960 x 720 in a 1280 x 720 frame goes to x = 640 - 480
    // = 160, y = 0.
    frame.Blt(frameWidth / 2 - rw / 2, frameHeight / 2 - rh / 2, &reduced);

    // The first frame goes in whole, as there is no earlier one to differ from; later ones carry
    // only the changed rectangle.
    if (encoder.Frames() > 0) {
        s = NTick();
        NRECT changed = frame.DiffRect(&previousFrame);
        // A frame region must not be empty: an unchanged picture (a forced offer) repeats one pixel.
        if (changed.width <= 0 || changed.height <= 0) changed = NRECT(0, 0, 1, 1);
        diffMs += int64_t(NTick() - s);
        s = NTick();
        encoder.Add(frame, changed, delay);
    } else {
        s = NTick();
        encoder.Add(frame, delay);
    }
    addMs += int64_t(NTick() - s);

    lastTick = t;
    // The cache is a reference to the canvas's picture, so a copy is kept for the next comparison.
    previousCache.Copy(&cache);
    previousFrame.Copy(&frame);
    return true;
}

// Does nothing when no recording runs, so the destructor may call it after an explicit End. The
// rate serves as the delay because delays count in units of 1/rate second: 24 units at rate 24.
void VormelLapse::End()
{
    if (!recording) return;
    // The last picture stays on for a second; a recording without frames has nothing to repeat.
    if (encoder.Frames() > 0) encoder.Add(frame, rate);
    closed = encoder.Close();
    recording = false;
}

int64_t VormelLapse::Size() const
{
    return GetFileSize(path);
}

void VormelLoadingAnimation::drawLoading2(CImage32* target, int64_t time)
{
    if (!target) return;
    target->Fill(TBpp32());
    // One pulse lasts 800 ms, with the disc growing as it fades. At 400 ms x is 0.5, the opacity
    // 127 and the radius 0.24 of the width.
    const double x = double(time % 800) / 800.0;
    const uint8_t opacity = uint8_t((1.0 - x) * 255.0);
    TBpp32 colour = TBpp32::FromWord(0xFF606060u);
    const TBpp32 white = TBpp32::FromWord(0xFFFFFFFFu);
    PixelSet(&colour, &white, opacity);
    CCircleInfo<TBpp32> info;
    info.color = colour;
    info.alpha = opacity;
    CCirclePos pos;
    pos.x = target->Width() / 2.0;
    pos.y = target->Height() / 2.0;
    pos.radius = 0.48 * target->Width() * x;
    FillCircle32(&info, target, pos);
}

void VormelLoadingAnimation::drawTimelapse(CImage32* target, int64_t time)
{
    if (!target) return;
    const int64_t p = time % 5000;
    double a = 255.0;
    // Opaque for 4.5 seconds, then one cosine wave: 255 at 4500 ms, 0 at 4750 and back toward 255
    // at 5000, so the loop joins without a jump.
    if (p >= 4500) a = (std::cos(double(p - 4500) / 500.0 * 2.0 * M_PI) * 0.5 + 0.5) * 255.0;
    // The discs are drawn on a separate image and faded as one, so the lower discs do not show
    // through the upper ones.
    CImage32 mark;
    if (!mark.Resize(target->Width(), target->Height())) return;
    mark.Fill(TBpp32());
    const double w = target->Width();
    const struct
    {
        uint32_t colour;
        double radius;
    } discs[] = {{0xFF808080u, w / 2.0}, {0xFF000000u, 0.45 * w}, {0xFFE00000u, 0.35 * w}};
    // Largest first, as each disc covers the middle of the one before: a width of 100 gives radii
    // of 50, 45 and 35.
    for (const auto& d : discs) {
        CCircleInfo<TBpp32> info;
        info.color = TBpp32::FromWord(d.colour);
        CCirclePos pos;
        pos.x = w / 2.0;
        pos.y = target->Height() / 2.0;
        pos.radius = d.radius;
        FillCircle32(&info, &mark, pos);
    }
    target->Fill(TBpp32());
    CBltInfo<TBpp32> blt(kBltNormalDA);
    blt.opacity = uint8_t(a);
    target->Blt(&blt, 0, 0, &mark);
}

void VormelLoadingAnimation::drawLoading(CImage32* target, const CImage32* source, int64_t time)
{
    if (!target || !source) return;
    target->Fill(TBpp32());
    CBltInfo<TBpp32> blt(kBltNormalDA);
    // Fades over each second and then jumps back to full: 255 at 0 ms, 128 at 500 and 1 at 999.
    blt.opacity = uint8_t(255 - (time % 1000) * 255 / 1000);
    target->Blt(&blt, 0, 0, source);
}

} // namespace vesk
