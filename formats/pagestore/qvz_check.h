// Cheap questions asked of a QVZ page store without opening a document: is a header or a file one of a
// readable version, and what thumbnail does it hold.
//
// Header: "pxv" and a version byte; versions 0 and 1 are readable. A file holds both master pages, so it is
// at least 131072 bytes long. The thumbnail is the description's thumbnail entry (width, height, vidx of a
// packed stream of width x height B, G, R, A pixels, rows top first). Files are untrusted: the thumbnail
// must measure 1 ... 512 on both sides and its stream must decode to exactly width x height x 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/pagestore/page_pack.h"
#include "vesk/core/base.h"

namespace vesk {

class CImage32;

constexpr int64_t kPXVMinFileSize = 131072;
constexpr int kPXVThumbMaxSide = 512;

// The version byte, or 255 when count is below 4 or the bytes do not begin with "pxv".
uint8_t GetPXVFormatVersion(const void* bytes, size_t count);
// At least 4 bytes, "pxv" and a version below 2.
bool IsValidPXVHeader(const void* bytes, size_t count);
// The file exists, holds at least 131072 bytes and begins with a readable header. Nothing past the first
// four bytes is looked at.
bool IsValidPXVFile(const nstring& path);

// Reads the thumbnail of an open decoder's store into image. The stored width and height go to the outputs
// as soon as the description is read, even when the pixels then fail. Every
// PXVError (a damaged description, store or stream) gives false, as does a description without a
// thumbnail, a size outside 1 ... 512, or pixels that do not decode to width x height x 4 bytes; image is
// not touched before the pixels have decoded.
bool OpenPXVThumbFromPacker(CImage32& image, pxvpack::PXVPackerDecode& decoder, int& width, int& height);
// The same from a file: false without touching the outputs when it is no valid QVZ file or cannot be
// opened. The file is open only for the call.
bool OpenPXVThumb(CImage32& image, const nstring& path, int& width, int& height);

} // namespace vesk
