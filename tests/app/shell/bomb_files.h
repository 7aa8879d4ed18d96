// Small crafted picture files for the tests of the reading roads: made in a few lines, each a few kilobytes,
// some declaring far more than they hold.
#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

#include <zlib.h>

namespace vesk::test {

inline void Put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i)));
}

inline void PutChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    const uint32_t n = uint32_t(data.size());
    for (int i = 3; i >= 0; --i)
        png.append(char(n >> (8 * i)));
    const QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    const uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    for (int i = 3; i >= 0; --i)
        png.append(char(crc >> (8 * i)));
}

// A PNG of the given bit depth and colour type whose rows, without filters, row(pass, y, columns, bytes)
// fills (the bytes after each row's filter byte), deflated one at a time so that the file is made without
// the whole picture in memory. An interlaced one holds its seven passes in turn, each as (first column,
// first row, column step, row step); a plain picture is one pass.
struct TPngPass
{
    int x0, y0, dx, dy;
};

inline QByteArray PngOfRows(int width, int height, int depth, int colour, int channels, bool interlaced,
                            const std::function<void(const TPngPass&, int, int, uint8_t*)>& row)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int i = 3; i >= 0; --i)
            ihdr.append(char(v >> (8 * i)));
    ihdr.append(char(depth));
    ihdr.append(char(colour));
    ihdr.append(QByteArray("\x00\x00", 2));
    ihdr.append(char(interlaced ? 1 : 0));
    PutChunk(png, "IHDR", ihdr);
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<uint8_t> out(1 << 16);
    QByteArray idat;
    const auto put = [&](const std::vector<uint8_t>* bytes) {
        z.next_in = bytes ? const_cast<uint8_t*>(bytes->data()) : nullptr;
        z.avail_in = bytes ? uInt(bytes->size()) : 0;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, bytes ? Z_NO_FLUSH : Z_FINISH);
            idat.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0 || (!bytes && z.avail_in != 0));
    };
    static constexpr TPngPass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static constexpr TPngPass kPlain[] = {{0, 0, 1, 1}};
    for (const TPngPass& pass : interlaced ? std::vector<TPngPass>(std::begin(kAdam7), std::end(kAdam7))
                                           : std::vector<TPngPass>(std::begin(kPlain), std::end(kPlain))) {
        const int columns = width > pass.x0 ? (width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        if (columns == 0) continue;
        std::vector<uint8_t> bytes(size_t((uint64_t(columns) * depth * channels + 7) / 8 + 1));
        for (int y = pass.y0; y < height; y += pass.dy) {
            std::fill(bytes.begin(), bytes.end(), 0);
            row(pass, y, columns, bytes.data() + 1);
            put(&bytes);
        }
    }
    put(nullptr);
    deflateEnd(&z);
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", QByteArray());
    return png;
}

// A one-bit grey PNG, black where set(x, y) says nothing and white where it says so: a 16384² one of one
// colour is a few kilobytes.
inline QByteArray GreyPng1(int width, int height, const std::function<bool(int, int)>& set,
                           bool interlaced = false)
{
    return PngOfRows(width, height, 1, 0, 1, interlaced,
                     [&](const TPngPass& pass, int y, int columns, uint8_t* row) {
                         if (set)
                             for (int i = 0; i < columns; ++i)
                                 if (set(pass.x0 + i * pass.dx, y)) row[i / 8] |= uint8_t(0x80 >> (i % 8));
                     });
}

// An icon file of one directory entry that says 256 x 256 (written 0, as the format writes that size) and
// holds the given bytes: a PNG, as icons keep their large pictures, of whatever size it is.
inline QByteArray IconHolding(const QByteArray& entry)
{
    QByteArray ico("\0\0\1\0\1\0", 6);
    ico.append(QByteArray("\0\0\0\0\1\0\x20\0", 8));
    Put32(ico, uint32_t(entry.size()));
    Put32(ico, 6 + 16);
    return ico + entry;
}

// A baseline TIFF of one 8-bit grey strip, every row alike (sample(x) in each column), deflated; of the
// orientation given (1 to 8), where it is not the usual one.
inline QByteArray GreyTiff(int width, int height, const std::function<uint8_t(int)>& sample,
                           uint16_t orientation = 1)
{
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<uint8_t> row(size_t(width), 0);
    for (int x = 0; x < width; ++x)
        row[size_t(x)] = sample(x);
    std::vector<uint8_t> out(1 << 16);
    QByteArray strip;
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = last ? nullptr : const_cast<uint8_t*>(row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            strip.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0 || (last && z.avail_in != 0));
    }
    deflateEnd(&z);
    if (strip.size() & 1) strip.append('\0');
    QByteArray tiff("II*\0", 4);
    Put32(tiff, uint32_t(8 + strip.size()));
    tiff.append(strip);
    struct TEntry
    {
        uint16_t tag, type;
        uint32_t value;
    };
    std::vector<TEntry> entries = {
        {256, 4, uint32_t(width)},
        {257, 4, uint32_t(height)},
        {258, 3, 8},
        {259, 3, 8},
        {262, 3, 1},
        {273, 4, 8},
        {277, 3, 1},
        {278, 4, uint32_t(height)},
        {279, 4, uint32_t(strip.size())},
    };
    if (orientation != 1) entries.insert(entries.begin() + 6, TEntry{274, 3, orientation});
    const auto put16 = [&tiff](uint16_t v) { tiff.append(char(v)).append(char(v >> 8)); };
    put16(uint16_t(entries.size()));
    for (const auto& e : entries) {
        put16(e.tag);
        put16(e.type);
        Put32(tiff, 1);
        if (e.type == 3) {
            put16(uint16_t(e.value));
            put16(0);
        } else {
            Put32(tiff, e.value);
        }
    }
    Put32(tiff, 0);
    return tiff;
}

// Every sample 0: a legal 30000² one is 875 KB.
inline QByteArray GreyTiffZeros(int width, int height)
{
    return GreyTiff(width, height, [](int) { return uint8_t(0); });
}

// Noise, so that compressed data is spread over the rows and a cut loses the rows after it.
inline bool Noise(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h >> 16) & 1) != 0;
}

} // namespace vesk::test
