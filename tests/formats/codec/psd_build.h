// A builder of PSD files for the reader's tests: layer records whose channels are stored raw, RLE, ZIP or
// ZIP with prediction at 8 or 16 bits, masks, folders, names and any merged image, with every length
// written as given so that damaged files can be made on purpose.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "formats/codec/psd_util.h"

namespace vesk_test {

// A growing buffer whose appenders return the object, so calls chain in file order. Wider integers
// are built from U8, high byte first: U16(0x1234) appends 12 34.
struct TBytes
{
    std::vector<uint8_t> b;
    TBytes& U8(uint32_t v)
    {
        // Only the low 8 bits are kept, which lets U16 and U32 pass unmasked shifts and lets
        // negative numbers cast to unsigned come out as two's complement.
        b.push_back(uint8_t(v));
        return *this;
    }
    TBytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    TBytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    TBytes& Str(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    TBytes& Add(const std::vector<uint8_t>& v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    // A 32-bit length, then the bytes.
    TBytes& Block(const std::vector<uint8_t>& v) { return U32(uint32_t(v.size())).Add(v); }
};

// Channel data (compression field included) of w x h samples of bytes each, big-endian for 16 bits.
inline std::vector<uint8_t> EncodeChannel(const std::vector<uint8_t>& samples, int w, int h, int bytes,
                                          int compression)
{
    TBytes out;
    out.U16(uint32_t(compression));
    const size_t row = size_t(w) * size_t(bytes);
    if (compression == 0) {
        out.Add(samples);
    } else if (compression == 1) {
        // Every row is packed before any is added, because the 16-bit sizes of all rows stand
        // ahead of the first row's data.
        std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            vesk::CPSDUtil::PackRLE(samples.data() + size_t(y) * row, row, rows[size_t(y)]);
            out.U16(uint32_t(rows[size_t(y)].size()));
        }
        for (auto& r : rows)
            out.Add(r);
    } else {
        // Values other than 0 and 1 are all deflated, and only 3 takes differences first; the
        // compression field already holds the number as given.
        std::vector<uint8_t> s = samples;
        if (compression == 3)
            for (int y = 0; y < h; ++y)
                for (int x = w - 1; x > 0; --x) {
                    // Running from the right keeps p[x - 1] an original sample when it is
                    // subtracted; the first sample of a row stays as it is. 10, 12, 15 becomes 10,
                    // 2, 3.
                    uint8_t* p = s.data() + size_t(y) * row;
                    if (bytes == 1) {
                        p[x] = uint8_t(p[x] - p[x - 1]);
                    } else {
                        // The difference is taken on whole samples so that a borrow crosses the
                        // bytes: 0x0100 after 0x00FF gives 0x0001.
                        const uint16_t a = uint16_t((p[x * 2] << 8) | p[x * 2 + 1]);
                        const uint16_t b = uint16_t((p[x * 2 - 2] << 8) | p[x * 2 - 1]);
                        const uint16_t d = uint16_t(a - b);
                        p[x * 2] = uint8_t(d >> 8), p[x * 2 + 1] = uint8_t(d);
                    }
                }
        // n goes in as the room available and comes back as the size written, hence the resize
        // after compress2.
        uLongf n = compressBound(uLong(s.size()));
        std::vector<uint8_t> z(n);
        compress2(z.data(), &n, s.data(), uLong(s.size()), 6);
        z.resize(n);
        out.Add(z);
    }
    return out.b;
}

// Channel data (compression field included) of n deflated zero samples, made without holding the samples:
// a large buffer freed just before the open would be given back to the system during it and hide what
// the open holds.
inline std::vector<uint8_t> DeflatedZeros(int64_t n)
{
    std::vector<uint8_t> out = {0, 2};
    z_stream z{};
    deflateInit(&z, 6);
    const std::vector<uint8_t> zeros(size_t(1) << 16, 0);
    std::vector<uint8_t> chunk(size_t(1) << 16);
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        // For n = 100000 the rounds take 65536 and then 34464, the second with Z_FINISH. With n =
        // 0 the first round finishes at once and gives a valid empty stream.
        const uInt take = uInt(std::min<int64_t>(n, int64_t(zeros.size())));
        n -= take;
        flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = take;
        do {
            // A chunk filled to the end may mean more output is waiting, so deflate runs again
            // until it leaves room; only then is the input used up and may next_in be set anew.
            z.next_out = chunk.data();
            z.avail_out = uInt(chunk.size());
            deflate(&z, flush);
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

struct TBuildChannel
{
    // Written as 16 bits in two's complement, so -1 is stored as FFFF.
    int id;
    std::vector<uint8_t> data; // as EncodeChannel gives it
};

struct TBuildLayer
{
    // Nothing checks the rectangle against the samples in the channels; the caller keeps them in
    // step, or apart on purpose.
    int top = 0, left = 0, bottom = 0, right = 0;
    std::vector<TBuildChannel> channels;
    std::string key = "norm";
    uint8_t opacity = 255, clipping = 0, flags = 0;
    bool mask = false;
    int maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
    uint8_t maskColor = 0, maskFlags = 0;
    // The length goes into a single byte, so a name has to stay within 255 bytes.
    std::string name;                // Pascal name bytes
    std::vector<uint8_t> additional; // whole blocks
    // When set, the mask, name and additional blocks are left out of the file, whatever they hold.
    bool noExtra = false;            // a record without extra data

    static std::vector<uint8_t> Luni(const std::u16string& s)
    {
        TBytes d;
        // The count is in UTF-16 units, not bytes: three units make a block of 4 + 6 = 10 bytes.
        d.U32(uint32_t(s.size()));
        for (char16_t c : s)
            d.U16(c);
        TBytes b;
        b.Str("8BIMluni").Block(d.b);
        return b.b;
    }
    static std::vector<uint8_t> Section(uint32_t type, const std::string& key = "")
    {
        TBytes d;
        d.U32(type);
        // Without a key the block holds the 4-byte type alone; a four-letter key makes it 12
        // bytes.
        if (!key.empty()) d.Str("8BIM").Str(key);
        TBytes b;
        b.Str("8BIMlsct").Block(d.b);
        return b.b;
    }
};

struct TBuildFile
{
    int width = 4, height = 3, channels = 3, depth = 8, mode = 3, version = 1;
    std::vector<uint8_t> colourData;
    std::vector<uint8_t> resources; // whole blocks
    std::vector<TBuildLayer> layers;
    bool layerSection = true;
    bool negativeCount = false; // the merged image's fourth plane is its transparency
    int mergedCompression = 0;
    std::vector<uint8_t> merged; // after the compression field

    static std::vector<uint8_t> Resource(uint16_t id, const std::vector<uint8_t>& data)
    {
        TBytes b;
        b.Str("8BIM").U16(id).U16(0).Block(data);
        // The pad byte keeps the next resource at an even offset but isn't counted: 3 bytes of
        // data are stored with length 3 and take 4.
        if (data.size() & 1) b.U8(0);
        return b.b;
    }

    std::vector<uint8_t> Bytes() const
    {
        TBytes f;
        f.Str("8BPS").U16(uint32_t(version)).U32(0).U16(0).U16(uint32_t(channels));
        f.U32(uint32_t(height)).U32(uint32_t(width)).U16(uint32_t(depth)).U16(uint32_t(mode));
        f.Block(colourData).Block(resources);
        TBytes section;
        // With no layers the section stays empty and is written as a zero length, the same bytes
        // as with layerSection off.
        if (layerSection && !layers.empty()) {
            TBytes info;
            // Two layers with negativeCount set are stored as FFFE.
            info.U16(uint32_t(negativeCount ? -int(layers.size()) : int(layers.size())));
            for (const TBuildLayer& l : layers) {
                info.U32(uint32_t(l.top))
                    .U32(uint32_t(l.left))
                    .U32(uint32_t(l.bottom))
                    .U32(uint32_t(l.right));
                info.U16(uint32_t(l.channels.size()));
                for (const TBuildChannel& c : l.channels)
                    info.U16(uint32_t(uint16_t(int16_t(c.id)))).U32(uint32_t(c.data.size()));
                info.Str("8BIM").Str(l.key).U8(l.opacity).U8(l.clipping).U8(l.flags).U8(0);
                TBytes extra;
                if (l.mask) {
                    // 20 is the size of what follows: four 32-bit edges, colour, flags and two
                    // bytes of padding.
                    extra.U32(20)
                        .U32(uint32_t(l.maskTop))
                        .U32(uint32_t(l.maskLeft))
                        .U32(uint32_t(l.maskBottom));
                    extra.U32(uint32_t(l.maskRight)).U8(l.maskColor).U8(l.maskFlags).U16(0);
                } else {
                    extra.U32(0);
                }
                extra.U32(0).U8(uint32_t(l.name.size())).Str(l.name);
                // What precedes the name is a multiple of 4, so this pads the length byte and name
                // together: "abc" needs nothing, "abcd" gets three zeros.
                while (extra.b.size() % 4)
                    extra.U8(0);
                extra.Add(l.additional);
                if (l.noExtra)
                    info.U32(0);
                else
                    info.Block(extra.b);
            }
            // Channel data follows the last record, in the order of the records, since only the
            // lengths given there tell where each channel starts.
            for (const TBuildLayer& l : layers)
                for (const TBuildChannel& c : l.channels)
                    info.Add(c.data);
            // Padded before Block measures it, so the stored length includes this byte.
            if (info.b.size() & 1) info.U8(0);
            section.Block(info.b).U32(0);
        }
        if (layerSection)
            f.Block(section.b);
        else
            f.U32(0);
        f.U16(uint32_t(mergedCompression)).Add(merged);
        return f.b;
    }
};

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace vesk_test
