// The animated GIF encoder: frames of 8-bit R, G, B, A bytes, each reduced to at most 255 colours by a bit
// split per channel with ordered dithering, with its own colour table and graphic control extension, pixels
// that did not change since the last frame drawn transparent, LZW-compressed into blocks kept in memory and
// joined at the end into the file's bytes (GIF89a with the looping extension).
//
// The functions and records keep the plain form the export commands call: the caller owns a zeroed state,
// sets the two settings below, calls msf_gif_begin, msf_gif_frame per frame and msf_gif_end.
#pragma once

#include <cstddef>
#include <cstdint>

// A pixel whose alpha is below this value is transparent; 0 makes every pixel opaque.
extern int msf_gif_alpha_threshold;
// The loop count msf_gif_begin writes; 0 loops forever.
extern uint16_t msf_gif_repeat_count;

using msf_gif_write_fn = size_t (*)(const void* buffer, size_t size, size_t count, void* stream);

struct msf_gif_cooked
{
    uint32_t* pixels; // one colour key per pixel
    int depth, count, rbits, gbits, bbits;
};

struct msf_gif_block
{
    msf_gif_block* next;
    size_t numBytes;
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct msf_gif_result
{
    void* data;
    size_t dataSize;
    size_t allocSize;
    void* contextPointer;
};

struct msf_gif_state
{
    msf_gif_write_fn fileWriteFunc;
    void* fileWriteData;
    msf_gif_cooked previousFrame, currentFrame;
    int16_t* lzwMem;
    uint8_t* tlb;  // palette index of each colour key
    uint8_t* used; // 1 where a colour key occurs in the frame
    msf_gif_block *listHead, *listTail;
    int width, height;
    void* customAllocatorContext;
    int framesSubmitted;
    // The pixels of each colour key of the previous frame, so that a frame that changed a rectangle is
    // cooked and counted there only.
    uint32_t* keyPixels;
};

// 1 on success; 0 for a size outside 1 ... 65535 or a width not below 2^28 / height, or when memory runs
// out (nothing is then held).
int msf_gif_begin(msf_gif_state* handle, int width, int height);
// 1 on success, 0 after a failure or without msf_gif_begin. A pitch of 0 is width x 4; a negative pitch
// reads the rows bottom-up. maxBitDepth is clamped to 1 ... 16.
int msf_gif_frame(msf_gif_state* handle, uint8_t* pixelData, int centiSecondsPerFrame, int maxBitDepth,
                  int pitchInBytes);
// A frame that differs from the one before only within the rectangle (left, top, width x height) of the
// canvas; pixelData and pitch are the whole frame's, as for msf_gif_frame. It decodes to what msf_gif_frame
// makes of the frame, but where the frame keeps the depth and colour split of the one before, only the
// rectangle is cooked and written (as an image of that rectangle). Only for a file without transparency
// (an alpha threshold of 0 or less, which no frame can then change); otherwise, and for the first frame or
// a rectangle outside the canvas, the frame is written whole.
int msf_gif_frame_rect(msf_gif_state* handle, uint8_t* pixelData, int centiSecondsPerFrame, int maxBitDepth,
                       int pitchInBytes, int left, int top, int width, int height);
// The file's bytes (free with msf_gif_free); all zero when nothing was begun, a null buffer when memory ran
// out. The state is released either way.
msf_gif_result msf_gif_end(msf_gif_state* handle);
void msf_gif_free(msf_gif_result result);
void msf_gif_free_state(msf_gif_state* handle);

// The same, handing each finished block to the write function one frame behind the encoding.
int msf_gif_begin_to_file(msf_gif_state* handle, int width, int height, msf_gif_write_fn func,
                          void* filePointer);
int msf_gif_frame_to_file(msf_gif_state* handle, uint8_t* pixelData, int centiSecondsPerFrame,
                          int maxBitDepth, int pitchInBytes);
int msf_gif_end_to_file(msf_gif_state* handle);
