// The stored thumbnail of a native document, read without opening it: the "Thumb" child of the
// description names the container entry that holds width x height pixels, bytes B, G, R, A, rows top to
// bottom. These readers also build without Qt (UTF-8 paths) for the thumbnail provider.
//
// Integer attributes are read leniently, as the leading decimal number of their text (0 when there is
// none), in both builds. A thumbnail is taken only when it is 1 ... 256 pixels on each side and its entry
// declares a raw size of exactly width x height x 4 bytes; a larger entry is not read at all. docWidth
// and docHeight may be set when a later step fails.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/image/image32.h"

namespace vesk {

namespace qvithumb {

// Largest side of a stored thumbnail.
constexpr int kMaxThumbSide = 256;

// The leading decimal number of text (an optional sign, then digits), clamped to 32 bits; 0 without one.
int32_t LeadingInt(const char* text);

// A description file and its container, usable only when the container file is length bytes long.
bool OpenQVIThumb(CImage32* out, const nstring& xmlPath, const nstring& containerPath, int64_t offset,
                  int64_t length, int* docWidth, int* docHeight);
// The description already in memory (xmlText ends with a zero byte); the container's length is not
// checked and only the thumbnail's entry is read.
bool OpenQVIThumbFast(CImage32* out, const std::vector<char>& xmlText, const nstring& containerPath,
                      int64_t offset, int* docWidth, int* docHeight);

} // namespace qvithumb

namespace qvpthumb {

// A single-file document's thumbnail: its header, description and thumbnail entry, nothing else.
bool OpenQVPThumb(CImage32* out, const nstring& path, int* docWidth, int* docHeight);

} // namespace qvpthumb

} // namespace vesk
