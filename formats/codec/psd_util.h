// The PSD channel encoder: PackBits rows and the sample blocks of layer channels (the block without its
// two-byte compression field, which the caller writes), plus the big-endian integer writes that every PSD
// writer shares. PSD integers are big-endian and the host is little-endian, so every 16- and 32-bit field
// is swapped on its way to the file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vesk/core/file.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

static_assert(std::endian::native == std::endian::little,
              "the PSD writers swap integers for a little-endian host");

// Row y of a plain image (valid while its pixels are locked) and its sample count.
template <class TImage> inline auto* RowOf(const TImage& image, int y)
{
    return const_cast<TImage&>(image).Pixels() + int64_t(y) * image.Width();
}
template <class TImage> inline int64_t Count(const TImage& image)
{
    return int64_t(image.Width()) * image.Height();
}

class CPSDUtil
{
public:
    // Whether file integers must be swapped on this host (always: the file is big-endian).
    static constexpr bool SwapEndian() { return true; }

    // Appends the PackBits form of n input bytes. Packets are capped at 125 bytes; a literal keeps the
    // first byte of an equal pair, so A B C C C packs as 2 A B C, -1 C.
    static bool PackRLE(const uint8_t* in, size_t n, std::vector<uint8_t>& out);
    static bool PackRLE(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
    {
        return PackRLE(in.data(), in.size(), out);
    }
    // Appends n copies of v: runs of 120, then the remainder.
    static bool PackRLERun(int64_t n, uint8_t v, std::vector<uint8_t>& out);

    // One channel (0 red, 1 green, 2 blue, 3 alpha) over rect (image coordinates, inside the image) at the
    // file's position. compress: RLE (a table of row sizes, then the packed rows) or raw rows. Returns the
    // bytes written; an empty rectangle writes nothing. -1 when a packed row is too long for the 16-bit
    // size table (the block cannot be read back) or the image's row cache could not be made (its rows
    // would be written empty); the caller fails the save.
    static int64_t SetChannel(CFileSeek& file, const CImageTile64& image, int channel, bool compress,
                              const NRECT& rect);
    static int64_t SetChannel(CFileSeek& file, const CImageTile32& image, int channel, bool compress,
                              const NRECT& rect);
    // The 8- and 1-bit sources are drawn in colour: its red, green and blue are constant channels, the
    // pixels (8 bits: the value; 1 bit: 255 where set) the alpha.
    static int64_t SetChannel(CFileSeek& file, const CImageTile8& image, TBpp32 colour, int channel,
                              bool compress, const NRECT& rect);
    static int64_t SetChannel(CFileSeek& file, const CImageTile1& image, TBpp32 colour, int channel,
                              bool compress, const NRECT& rect);
    // A 16-bit grey source drawn in colour like the 8-bit one, its alpha the most significant byte.
    static int64_t SetChannel(CFileSeek& file, const CImageTile16& image, TBpp32 colour, int channel,
                              bool compress, const NRECT& rect);
    // A mask channel: 255 - value (the document keeps the amount hidden, the file the amount shown).
    static int64_t SetChannelMask(CFileSeek& file, const CImageTile8& image, bool compress,
                                  const NRECT& rect);
    // The layer mask as it is kept (16 bits): the same bytes as its 8-bit reduction (the most significant
    // byte) through the 8-bit form, without the temporary image.
    static int64_t SetChannelMask(CFileSeek& file, const CImageTile16& image, bool compress,
                                  const NRECT& rect);

    // Big-endian integer fields.
    static bool Write16(CFileSeek& file, uint16_t v);
    static bool Write32(CFileSeek& file, uint32_t v);
    // Moves to an absolute position (from the start of the file).
    static bool SeekTo(CFileSeek& file, int64_t position);

    // What a row fetch gave: w samples, one constant sample (in the first byte; packed as runs of 120),
    // or nothing (the row is written as zeros).
    enum TRow : int { kRowNone = 0, kRowData = 1, kRowConst = 2 };
    // The rows of a channel: fetch(row, samples) fills a buffer of w samples for each of h rows and says
    // what it gave. Shared by the layer sources above and by the merged image's planes.
    template <class F> static int64_t WriteRows(CFileSeek& file, int w, int h, bool compress, F&& fetch);

    // Reading side. Every decoder works on bytes already read from the file (the caller checks each length
    // against what remains of its section and of the file first), reports failure by its result and never
    // writes outside the plane.
    static bool Check8BPS(const void* bytes);
    static bool Check8BIM(const void* bytes);
    // Big-endian integer fields; false (and 0) when the file ends first.
    static bool Read16(CFileSeek& file, uint16_t& v);
    static bool Read32(CFileSeek& file, uint32_t& v);
    // Empties the table, then reads n big-endian 16-bit counts into it; false when the file ends first.
    static bool ReadRLECounts(CFileSeek& file, std::vector<uint16_t>& table, int64_t n);
    // The least number of packed bytes that can fill rows rows of rowBytes bytes, count table excluded.
    static int64_t MinRLESize(int64_t rows, int64_t rowBytes);
    // One plane whose row i has the packed size table[c * height + i]; data holds the rows back to back.
    // True when every row produced exactly its width and consumed exactly its count. A 16-bit row packs
    // 2 * width big-endian bytes, turned into native samples.
    static bool UnPackRLE(const uint8_t* data, size_t size, CImage8& plane, int64_t expected,
                          const std::vector<uint16_t>& table, int c);
    static bool UnPackRLE(const uint8_t* data, size_t size, CImage16& plane, int64_t expected,
                          const std::vector<uint16_t>& table, int c);
    // Rows rows of rowBytes bytes into out, row i packed in table[first + i] bytes of data back to back; true
    // when every row produced exactly rowBytes bytes from exactly its count.
    static bool UnPackRLERows(const uint8_t* data, size_t size, uint8_t* out, int64_t rowBytes, int rows,
                              const std::vector<uint16_t>& table, size_t first);
    // One PackBits stream without a row table into out until n bytes are produced; true when exactly n.
    // consumed (when given) receives the packed bytes used.
    static bool UnPackRLE_Old(const uint8_t* data, size_t size, uint8_t* out, int64_t n,
                              size_t* consumed = nullptr);
    // The same without storing.
    static bool SeekRLE_Old(const uint8_t* data, size_t size, int64_t n, size_t* consumed = nullptr);
    // Inflates one zlib stream filling the plane exactly; compression 3 undoes the row prediction (8-bit
    // sums wrap at 8 bits, 16-bit ones at 16). consumed receives the compressed bytes of the stream.
    static bool UnPackZip(const uint8_t* data, size_t size, CImage8& plane, int compression,
                          size_t* consumed = nullptr);
    static bool UnPackZip(const uint8_t* data, size_t size, CImage16& plane, int compression,
                          size_t* consumed = nullptr);
    // Raw samples; 16-bit ones are big-endian in the file. False when data is short of the plane.
    static bool UnPackRaw(const uint8_t* data, size_t size, CImage8& plane);
    static bool UnPackRaw(const uint8_t* data, size_t size, CImage16& plane);

    // Assembly of a decoded plane into the work image of the layer rectangle (the plane has its size).
    // Channel ids: 0 red, 1 green, 2 blue, -1 transparency. A 16-bit plane gives its most significant byte.
    static void GetChannel1T(CImage32& work, const CImage8& plane);
    static void GetChannel1T(CImage32& work, const CImage16& plane);
    // Grey (any id but -1) plus transparency (-1).
    static void GetChannel2T(CImage32& work, const CImage8& plane, int id);
    static void GetChannel2T(CImage32& work, const CImage16& plane, int id);
    static void GetChannel4T(CImage32& work, const CImage8& plane, int id);
    static void GetChannel4T(CImage32& work, const CImage16& plane, int id);
    // The same into 64-bit work images: the whole 16-bit sample is kept, full opacity is 65535.
    static void GetChannel1T(CImage64& work, const CImage16& plane);
    static void GetChannel2T(CImage64& work, const CImage16& plane, int id);
    static void GetChannel4T(CImage64& work, const CImage16& plane, int id);
    // CMYK: the inks go to the work image in the arrangement CPSDMisc::CMYK2RGB expects (0 cyan to byte 3,
    // 1 magenta to byte 1, 2 yellow to byte 0, 3 black to byte 2), -1 to the transparency image.
    static void GetChannel5T(CImage32& work, CImage8& alpha, const CImage8& plane, int id);

    // Header probes: true when the signature is "8BPS"; bits 1 for a one-channel bitmap file, 8 for a
    // one-channel greyscale file, 32 otherwise.
    static bool CheckPSDHeader(const nstring& path, int& bits);
    // The signature is "8BPS" and the mode greyscale (any channel count).
    static bool CheckPSDGray(const nstring& path);
    // The canvas the header declares and the bits per channel; false for no PSD, a short file or a side of
    // 0 or beyond 2^31 - 1.
    static bool PSDCanvas(const nstring& path, int& width, int& height, int& depth);
};

// One layer channel's samples read a band of rows at a time from where its data lies in the file, so that a
// record costs a band of its rectangle while it is read instead of a plane of it: raw, PackBits (with the
// row table) or zlib (with or without the row prediction) samples of 8 or 16 bits. The same rows and the
// same failures as the whole-plane decoders: every row exactly full, the last PackBits row consuming
// exactly its count, a zlib stream that ends exactly at the plane's end; data that ends early fails.
class CPSDChannelRows
{
public:
    // Bytes of input held at a time (and about what zlib's state takes besides).
    static constexpr int64_t kChunk = int64_t(64) << 10;

    CPSDChannelRows() = default;
    ~CPSDChannelRows();
    CPSDChannelRows(const CPSDChannelRows&) = delete;
    CPSDChannelRows& operator=(const CPSDChannelRows&) = delete;

    // data is the file position after the compression field, length the bytes from there; w and h the
    // plane's size in samples. False for a compression above 3, or a row table that is not there.
    bool Begin(CFileSeek& file, int64_t data, int64_t length, int compression, int w, int h, int bytes);
    // The next band.Height() rows into the band (band.Width() == w; native samples).
    bool Next(CFileSeek& file, CImage8& band);
    bool Next(CFileSeek& file, CImage16& band);
    // After the last row: whether the data ended where the plane did.
    bool Finish(CFileSeek& file);

private:
    bool Rows(CFileSeek& file, uint8_t* out, int rows);
    // At least n unread input bytes in the buffer, refilled from the file; false where the data ends first.
    // Asked once a packet: the refill stays out of line.
    bool Need(CFileSeek& file, size_t n) { return in.size() - at >= n || Refill(file, n); }
    bool Refill(CFileSeek& file, size_t n);

    int compression = 0, width = 0, height = 0, bytes = 1;
    int64_t rowBytes = 0;
    int row = 0;
    int64_t next = 0, end = 0; // the file position of the next unread input byte and the data's end
    std::vector<uint16_t> counts;
    bool clean = true, ended = false;
    std::vector<uint8_t> in;
    size_t at = 0; // the next unread byte of in
    void* zip = nullptr;
};

template <class F> int64_t CPSDUtil::WriteRows(CFileSeek& file, int w, int h, bool compress, F&& fetch)
{
    if (w <= 0 || h <= 0) return 0;
    std::vector<uint8_t> row(size_t(w), 0);
    if (!compress) {
        for (int y = 0; y < h; ++y) {
            const int kind = fetch(y, row.data());
            if (kind != kRowData) std::fill(row.begin(), row.end(), kind == kRowConst ? row[0] : uint8_t(0));
            file.Write(row.data(), w);
        }
        return int64_t(w) * h;
    }
    const int64_t table = file.Pos();
    std::vector<uint8_t> zeros(size_t(h) * 2, 0);
    file.Write(zeros.data(), int64_t(zeros.size()));
    std::vector<uint16_t> sizes(size_t(h), 0);
    std::vector<uint8_t> packed;
    packed.reserve(size_t(w) + size_t(w) / 64 + 8);
    int64_t total = 0;
    bool tooLong = false;
    for (int y = 0; y < h; ++y) {
        packed.clear();
        const int kind = fetch(y, row.data());
        if (kind == kRowData)
            PackRLE(row.data(), row.size(), packed);
        else
            PackRLERun(w, kind == kRowConst ? row[0] : uint8_t(0), packed);
        file.Write(packed.data(), int64_t(packed.size()));
        tooLong = tooLong || packed.size() > 0xFFFF;
        sizes[size_t(y)] = uint16_t(packed.size());
        total += int64_t(packed.size());
    }
    const int64_t end = file.Pos();
    for (int y = 0; y < h; ++y) {
        zeros[size_t(y) * 2] = uint8_t(sizes[size_t(y)] >> 8);
        zeros[size_t(y) * 2 + 1] = uint8_t(sizes[size_t(y)]);
    }
    SeekTo(file, table);
    file.Write(zeros.data(), int64_t(zeros.size()));
    SeekTo(file, end);
    return tooLong ? -1 : total + 2 * int64_t(h);
}

} // namespace vesk
