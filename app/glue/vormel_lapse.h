// Time-lapse recording of a canvas as an animated PNG, and the small animations drawn over the canvas.
//
// While recording, the canvas widget offers the canvas every 100 ms; a frame is written when the picture
// changed and the frame rate allows. Frames are the view cache at twice the frame size, fitted into the frame
// on a dark background; after the first only the changed rectangle is stored. Times come from the canvas's
// input controller clock. UI thread only.
#pragma once

#include <cstdint>

#include "formats/codec/apng.h"
#include "vesk/core/base.h"
#include "vesk/image/image32.h"

namespace vesk {

class VormelCanvas;

class VormelLapse
{
public:
    static constexpr int kMaxFrameSide = 2048;
    static constexpr uint32_t kBackground = 0xFF202020u;

    VormelLapse() = default;
    ~VormelLapse();
    VormelLapse(const VormelLapse&) = delete;
    VormelLapse& operator=(const VormelLapse&) = delete;

    // Frame sides are clamped to 1 to 2048, a rate below 1 counts as 1. A file that cannot be opened leaves
    // the recording running with nothing written.
    void Begin(const nstring& path, int width, int height, int rate, bool mirror, bool select, bool draft);
    // True when a frame was written. Forced offers skip the rate and the change tests; delay is the frame's
    // display time in 1/rate seconds.
    bool Add(VormelCanvas* canvas, bool force, int delay);
    bool Add(VormelCanvas* canvas) { return Add(canvas, false, 1); }
    // Writes the last frame again for one second and closes the file; after no frame it only closes.
    void End();
    int64_t Size() const;

    bool Recording() const { return recording; }
    // Whether the file of the running (or last) recording could be created, and finished by End.
    bool Opened() const { return opened; }
    bool Closed() const { return closed; }
    const nstring& Path() const { return path; }
    // Milliseconds spent since Begin: rendering the view, fitting it into the frame, finding the change,
    // encoding.
    int64_t CacheMs() const { return cacheMs; }
    int64_t StretchMs() const { return stretchMs; }
    int64_t DiffMs() const { return diffMs; }
    int64_t AddMs() const { return addMs; }
    int FrameWidth() const { return frameWidth; }
    int FrameHeight() const { return frameHeight; }
    int Rate() const { return rate; }
    uint32_t Frames() const { return encoder.Frames(); }
    const CImage32& FrameImage() const { return frame; }

private:
    CApngEncoder encoder;
    nstring path;
    bool recording = false;
    bool opened = false;
    bool closed = false;
    CImage32 frame, previousFrame, previousCache;
    uint64_t lastTick = 0;
    int frameWidth = 1, frameHeight = 1;
    int rate = 1;
    bool mirror = false, select = false, draft = false;
    int64_t cacheMs = 0, stretchMs = 0, diffMs = 0, addMs = 0;
};

// The animations the canvas widget shows: the busy indicator while posting, the recording indicator, and a
// fade of a source image (no caller). Times in milliseconds.
class VormelLoadingAnimation
{
public:
    static void drawLoading2(CImage32* target, int64_t time);
    static void drawTimelapse(CImage32* target, int64_t time);
    static void drawLoading(CImage32* target, const CImage32* source, int64_t time);
};

} // namespace vesk
