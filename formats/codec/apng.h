// PNG and animated PNG (APNG): the chunk helpers, the reader that composes the frames of an animation one
// at a time, and the writer of 8-bit RGBA animations (whole frames or changed rectangles) and still PNGs.
//
// The reader trusts nothing in the file: chunk lengths must lie within it, the image header's sides within
// the engine's largest image, every frame rectangle within the canvas, and inflation never produces more
// than the rows of the frame need. Read into an array, it stops after 1024 frames or 2 GiB of composed
// frames; read one frame at a time it does so too unless asked to stream without them. Frames are
// decoded in every colour type and bit depth of the PNG standard (16-bit samples by their high byte),
// interlaced ones included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/class_array.h"
#include "vesk/core/crc32.h"
#include "vesk/core/file.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"

namespace vesk {

class COpenBudget;
class CSafeSave;

class CApng
{
public:
    enum TChunk : int {
        kChunkOther = -1,
        kChunkIHDR = 1,
        kChunkIEND = 2,
        kChunkIDAT = 3,
        kChunktRNS = 4,
        kChunkiCCP = 5,
        kChunkPLTE = 6,
        kChunkacTL = 10,
        kChunkfcTL = 11,
        kChunkfdAT = 12,
    };

    struct TPngHeader
    {
        uint32_t width = 0;
        uint32_t height = 0;
        uint8_t depth = 0;
        uint8_t colourType = 0;
        uint8_t compression = 0;
        uint8_t filter = 0;
        uint8_t interlace = 0;
    };

    // The 26 bytes of "fcTL".
    struct TFrameControl
    {
        uint32_t sequence = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t x = 0;
        uint32_t y = 0;
        uint16_t delayNum = 0;
        uint16_t delayDen = 0;
        uint8_t dispose = 0;
        uint8_t blend = 0;
    };

    // The transparency chunk as read: for colour types 0 and 2 it holds the colour key.
    struct TTransparency
    {
        uint8_t bytes[256] = {};
        int length = 0;
    };

    static bool CheckPngHeader(const uint8_t* bytes);
    static void SetPngHeader(uint8_t* bytes);
    static bool CheckChunkType(const uint8_t* bytes, const char* type);
    static void SetChunkType(uint8_t* bytes, const char* type);
    static int GetChunkType(const uint8_t* bytes);
};

// What a read found against what the file declares. Frames are counted in the animation (a default
// image outside it is not one) and numbered from 1.
struct TApngLoss
{
    static constexpr size_t kListed = 64;
    // The frame count of the animation control chunk.
    uint32_t declared = 0;
    // Animation frames produced, damaged ones included.
    int read = 0;
    // Frames whose data did not inflate: each drew nothing, so it shows the picture of the frame
    // before it (the first, an empty canvas). The first kListed numbers, and how many in all.
    std::vector<int> damaged;
    int damagedCount = 0;
    // The canvas the image header declares, and whether it is beyond what a read composes (a side past
    // the largest image, or more than kMaxFrameBytes): then nothing is read.
    uint32_t width = 0;
    uint32_t height = 0;
    bool tooLarge = false;
    // The declared frames that never came: the file ended or broke before them.
    uint32_t Missing() const { return declared > uint32_t(read) ? declared - uint32_t(read) : 0; }
};

class CApngDecoder
{
public:
    static constexpr int kMaxFrames = 1024;
    static constexpr uint64_t kMaxFrameBytes = uint64_t(2) << 30;

    CApngDecoder() = default;
    ~CApngDecoder();
    CApngDecoder(const CApngDecoder&) = delete;
    CApngDecoder& operator=(const CApngDecoder&) = delete;

    // Opens the file and checks the PNG signature.
    bool Open(const nstring& path);
    // Reads one chunk. When it completes a frame, produced is set and image receives the composed canvas
    // with that frame's number and delay. False after "IEND", at the end of the file, and once the file
    // broke a bound (the frame that completed on that call is still produced). A file that ends, or breaks
    // off inside a chunk, after a frame's whole data still gives that frame.
    bool Decode(CImage32* image, bool* produced, int* frame, int* delayNum, int* delayDen);
    // Every frame of the file, at most 1024; the answer of Open.
    bool Decode(const nstring& path, class_array<CImage32, kMaxFrames>* frames);
    // For a caller that keeps no frame but the latest ones (a conversion): the frame-at-a-time Decode then
    // reads any number of frames, each still bounded by the canvas, without the frame count or the total
    // of composed bytes. The all-frames Decode keeps both bounds. Kept across Open.
    void SetStreaming(bool on) { streaming = on; }
    // The memory of the open: the canvas, a frame's picture, a kept canvas and the collected data are each
    // taken from it before they are allocated, and a refusal stops the read (Refused). Null: none. Kept
    // across Open; what was taken is given back by Release.
    void SetBudget(COpenBudget* open) { budget = open; }
    // Hands each frame the frame-at-a-time Decode produces to take, as the composed canvas before the
    // frame's disposal changes it, so that a caller that keeps the frame in another form needs no flat copy
    // of it (the image argument of Decode may then be null). An answer of false stops the read. Kept across
    // Open.
    void SetFrameSink(std::function<bool(const CImage32&)> take) { frameSink = std::move(take); }
    // Frees the canvas and the buffers and gives their memory back to the budget.
    void Release();
    bool Refused() const { return refused; }
    // Whether the frame sink stopped the read.
    bool SinkStopped() const { return sinkStopped; }
    // The part of the canvas that the frame produced last changed since the frame produced before it (the
    // whole canvas for the first): what a caller that keeps the latest frame must bring up to date.
    const NRECT& Changed() const { return changed; }

    // Whether the file is a PNG with an animation control chunk; its size and counts.
    static bool IsAPNG(const nstring& path, int* width, int* height, int* frames, int* plays);
    static bool IsAPNG(const nstring& path);
    // Whether a canvas of w x h is one a read composes.
    static bool CanvasFits(int64_t w, int64_t h);
    // The sum of the frame delays in seconds (a denominator of 0 counts as 100); 0 for a file that is not
    // animated.
    static double TotalSec(const nstring& path);
    // Hands the delay of every frame control chunk, in file order, to visit (numerator, denominator as
    // stored). False for a file that is not animated.
    static bool ForEachDelay(const nstring& path, const std::function<void(int num, int den)>& visit);

    // Decodes the collected (compressed) data of one frame of w x h into image. False, with the image
    // cleared to transparent black, when the data does not inflate into whole rows; a filter method other
    // than 0 gives opaque black. The data is emptied either way.
    static bool DecodeFrame(int w, int h, const CApng::TPngHeader& header, std::vector<uint8_t>& data,
                            const TBpp32* palette, const CApng::TTransparency& key, CImage32* image);
    static int PaethPredictor(int a, int b, int c);

    // Whether the last frame produced failed to inflate. A default image is then cleared; an animation
    // frame draws nothing.
    bool FrameDamaged() const { return damaged; }
    // Whether decoding stopped at a bound the file broke, or at the frame or byte bound (Capped).
    bool Broken() const { return broken; }
    bool Capped() const { return capped; }
    const TApngLoss& Loss() const { return loss; }

private:
    void Produce(CImage32* image, bool* produced, int* delayNum, int* delayDen);
    void Dispose(const CImage32& kept, int x, int y, int w, int h);
    bool Stop();
    // Takes bytes from the budget (true without one); a refusal marks the read refused.
    bool Take(uint64_t bytes);
    void Give(uint64_t bytes);
    // A frame that is not interlaced goes from its data straight onto the canvas, row by row, with no
    // picture of the frame; false (the canvas untouched) when its data does not inflate into whole rows.
    bool DrawRows(int x, int y, int w, int h);
    // Brings the canvas up to date before it is drawn on or copied.
    void Settle();
    // Whether the chunk read last ends a frame's data when a chunk of this type follows it.
    bool Ends(int type) const;
    // Decodes, composes and produces the frame whose data was collected. At the end of the file, data that
    // does not inflate is a frame cut short and is not produced. False when no frame may be added.
    bool Complete(bool atEnd, CImage32* image, bool* produced, int* delayNum, int* delayDen);

    int64_t fileSize = 0;
    CFileSeek file;
    CApng::TPngHeader header;
    CApng::TFrameControl control;
    uint32_t animFrames = 0;
    uint32_t animPlays = 0;
    std::vector<uint8_t> data;
    CImage32 frameImage;
    TBpp32 palette[256];
    CApng::TTransparency key;
    CImage32 canvas;
    int previous = CApng::kChunkOther;
    int n = 0;
    bool hiddenDefault = true;
    bool damaged = false;
    bool broken = false;
    bool capped = false;
    bool defaultInAnimation = false;
    // A frame control whose frame has not come yet.
    bool controlPending = false;
    bool producedNow = false;
    TApngLoss loss;
    bool headerSeen = false;
    bool streaming = false;
    int producedCount = 0;
    uint64_t producedBytes = 0;
    // Set while the all-frames Decode runs: produced frames go straight into it.
    class_array<CImage32, kMaxFrames>* sink = nullptr;
    // The array slot that holds what the canvas should (the canvas itself is stale), and whether the
    // canvas is still to be cleared after its image header.
    CImage32* deferred = nullptr;
    bool fresh = false;
    COpenBudget* budget = nullptr;
    uint64_t taken = 0;     // bytes taken from the budget and not given back
    uint64_t dataTaken = 0; // of them, for the collected data of the frame being read
    bool refused = false;
    std::function<bool(const CImage32&)> frameSink;
    bool sinkStopped = false;
    // What the canvas changed since the last frame produced, and what it had changed when that one was.
    NRECT touched;
    NRECT changed;
    void Touch(int x, int y, int w, int h);
};

class CApngEncoder
{
public:
    CApngEncoder();
    ~CApngEncoder();
    CApngEncoder(const CApngEncoder&) = delete;
    CApngEncoder& operator=(const CApngEncoder&) = delete;

    void Initialize();
    // Starts a new file: the frames go to a temporary beside path, which Close puts in its place. False when
    // the temporary cannot be made or its signature cannot be written.
    bool Open(const nstring& path, uint32_t delayDen, uint32_t plays);
    // A whole frame, and a frame of the rectangle of the image placed at the rectangle's position. The first
    // frame must be the whole image. False when no file is open or a write failed (this one or earlier).
    bool Add(const CImage32& image, int delayNum);
    bool Add(const CImage32& image, const NRECT& rect, int delayNum);
    // The zlib stream of the rectangle's unfiltered RGBA rows; the block is from malloc and freed by the
    // caller.
    bool Encode(uint8_t** out, uint64_t* size, const CImage32& image, const NRECT& rect);
    // Finishes the file and renames it over the target: true when the new file landed. Later calls answer
    // false and write nothing.
    bool Close();

    // The bytes SavePng writes, in memory.
    static bool EncodePng(const CImage32& image, std::vector<uint8_t>& out);
    // A still image as a one-frame animation with a delay of one second.
    static bool SavePng(const nstring& path, const CImage32& image);

    // Frames added and the frame count the file declares.
    uint32_t Frames() const { return frames; }

private:
    bool WriteBytes(const std::vector<uint8_t>& bytes);

    int state = 0;
    nstring path;
    uint32_t delayDen = 24;
    uint32_t plays = 0;
    CFileSeek file;
    std::unique_ptr<CSafeSave> save;
    uint32_t frames = 0;
    uint32_t sequence = 0;
    int64_t controlPos = 0;
    bool failed = false;
};

} // namespace vesk
