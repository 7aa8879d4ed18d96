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

class Mp4Writer
{
public:
    Mp4Writer();
    // Discards a file that was not finalized: a writer left by a failure or an exception never puts an
    // unfinished video over the target.
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // False for a size of 0, a padded size beyond 139264 macroblocks, a frame rate or bit rate of 0, a
    // folder that does not exist or cannot take the temporary, or an encoder that does not open.
    bool Initialize(const nstring& path, uint32_t width, uint32_t height, uint32_t bitRate, uint32_t fps);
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
