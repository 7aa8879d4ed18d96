// MP4 video files: H.264 (High profile, level chosen by the encoder) at a fixed frame rate and average
// bit rate, from 32-bit frames in the B, G, R, A byte order of CImage32 rows, top row first. Odd sizes are
// padded to even ones by repeating the last column and row. The file is written to a temporary in the
// target's folder (hidden, named ".kv_mp4_<process id>_..." so that what a killed write left can be told
// from what a running one writes) and put in place by Finalize, so a failed export never touches an older
// file.
#pragma once

#include <cstdint>
#include <memory>

#include "vesk/core/base.h"

namespace vesk {

class Mp4WriterImpl;

// Why Initialize refused.
enum class TMp4Failure {
    kNone,
    kSize,    // a size of 0, or beyond the macroblocks the highest H.264 level holds
    kFolder,  // the target's folder does not take the temporary (Errno says why)
    kEncoder, // the H.264 encoder or the container did not open (the library is missing, or out of memory)
    kSettings // a frame rate or bit rate of 0
};

class Mp4Writer
{
public:
    // The most 16 x 16 macroblocks one frame may have.
    static constexpr int64_t kMaxMacroblocks = 139264;
    // Whether a video of width x height can be written (its padded size within kMaxMacroblocks).
    static bool SizeFits(uint32_t width, uint32_t height);
    // The encoder's threads: one and a half per processor, at most 64.
    static int Threads();
    // The frames the encoder keeps in flight for a video of width x height: its threads (each works on a
    // frame) and the frames it looks ahead over. Left at what the encoder would choose while those frames
    // fit in kPipelineBytes; for larger frames fewer, so that what they hold stays near that whatever the
    // number of frames given (never fewer than one thread and kLeastLookahead frames of look-ahead).
    struct TPipeline
    {
        int threads = 1;
        int lookahead = 0;
    };
    static constexpr uint64_t kPipelineBytes = uint64_t(3) << 29;
    static constexpr int kDefaultLookahead = 40;
    static constexpr int kLeastLookahead = 10;
    static TPipeline Pipeline(uint32_t width, uint32_t height, int threads = Threads());
    // What the writer holds at most while it is given frames of width x height: the frames in the
    // encoder's look-ahead and in flight on its threads (as Pipeline chooses them for the size and the
    // threads asked for), with their analysis buffers. A video of fewer frames than its pipeline holds
    // takes only those.
    static uint64_t HeldBytes(uint32_t width, uint32_t height, int64_t frames, int threads = Threads());
    // The address space the writer maps at most for the same video, which an address-space limit counts:
    // what it holds and, on each frame thread, buffers for the whole frame that it touches only in part.
    static uint64_t HeldAddressSpace(uint32_t width, uint32_t height, int64_t frames,
                                     int threads = Threads());

    Mp4Writer();
    // Discards a file that was not finalized: a writer left by a failure or an exception never puts an
    // unfinished video over the target.
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // False for a size of 0, a padded size beyond 139264 macroblocks, a frame rate or bit rate of 0, a
    // folder that does not exist or cannot take the temporary, or an encoder that does not open.
    bool Initialize(const nstring& path, uint32_t width, uint32_t height, uint32_t bitRate, uint32_t fps);
    // After a refused Initialize: why, and for kFolder the system's error number.
    TMp4Failure Failure() const;
    int Errno() const;
    // Encodes one frame of width x height pixels at time frameCount / fps. False when the writer is not
    // open or the frame could not be encoded or written; the file then fails at Finalize.
    bool WriteFrame(const uint8_t* bgra);
    // Drains the encoder, finishes the container and renames the temporary over the target. True when the
    // new file landed; false (the temporary removed, an older file untouched) otherwise and on any later
    // call.
    bool Finalize();
    // Gives the file up: the encoder released and the temporary removed, the target never touched. Later
    // calls of Finalize answer false.
    void Discard();

private:
    std::unique_ptr<Mp4WriterImpl> impl;
};

} // namespace vesk
