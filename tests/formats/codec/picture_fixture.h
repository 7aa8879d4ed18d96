// Small JPEG, GIF and WebP files made by a few lines of code over the format libraries' writers: whole
// pictures, and the crafted ones the picture-open road must bound (many scans, scans that end early, sizes
// the data cannot fill, LZW that ends early or never yields a pixel, an animation's huge canvas).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <webp/encode.h>

namespace vesk_picture_test {

using TBytes = std::vector<uint8_t>;

// A grey (components 1) or colour (3) JPEG of the pixels value(x, y) gives (the same value in every
// channel); a progressive one takes the library's own scan script. Its colour is kept at every pixel, not
// subsampled, when fullColour says so.
inline TBytes Jpeg(int width, int height, int components, bool progressive,
                   const std::function<uint8_t(int, int)>& value, int quality = 90, bool fullColour = false)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (fullColour)
        for (int k = 0; k < c.num_components; ++k)
            c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < components; ++k)
                row[size_t(x) * size_t(components) + size_t(k)] = value(x, y);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    TBytes bytes(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&c);
    return bytes;
}

// Where each marker segment of a JPEG starts, up to its end-of-image marker (entropy data skipped).
inline std::vector<size_t> JpegMarkers(const TBytes& j)
{
    std::vector<size_t> at;
    size_t p = 2;
    while (p + 4 <= j.size() && j[p] == 0xFF) {
        at.push_back(p);
        const uint8_t m = j[p + 1];
        if (m == 0xD9) break;
        const size_t length = size_t(j[p + 2]) << 8 | j[p + 3];
        p += 2 + length;
        if (m != 0xDA) continue;
        while (p + 1 < j.size() && !(j[p] == 0xFF && j[p + 1] != 0 && (j[p + 1] < 0xD0 || j[p + 1] > 0xD7)))
            ++p;
    }
    return at;
}

// The progressive JPEG with its last scan (and the tables written just before it) repeated until it holds
// scans scans: each repeat is a refinement the decoder must walk over every block for, and adds nothing.
inline TBytes ManyScans(const TBytes& progressive, int scans)
{
    const std::vector<size_t> at = JpegMarkers(progressive);
    int have = 0;
    size_t lastScan = 0, end = progressive.size() - 2;
    for (size_t k = 0; k < at.size(); ++k) {
        if (progressive[at[k] + 1] == 0xDA) {
            ++have;
            lastScan = at[k];
            if (k > 0 && progressive[at[k - 1] + 1] == 0xC4) lastScan = at[k - 1];
        }
        if (progressive[at[k] + 1] == 0xD9) end = at[k];
    }
    TBytes out(progressive.begin(), progressive.begin() + ptrdiff_t(end));
    const TBytes repeat(progressive.begin() + ptrdiff_t(lastScan), progressive.begin() + ptrdiff_t(end));
    for (int k = have; k < scans; ++k)
        out.insert(out.end(), repeat.begin(), repeat.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// The JPEG with its frame header declaring another size, its data unchanged.
inline TBytes JpegDeclaring(TBytes j, int width, int height)
{
    for (size_t p : JpegMarkers(j))
        if (j[p + 1] >= 0xC0 && j[p + 1] <= 0xC2) {
            j[p + 5] = uint8_t(height >> 8), j[p + 6] = uint8_t(height);
            j[p + 7] = uint8_t(width >> 8), j[p + 8] = uint8_t(width);
        }
    return j;
}

// The baseline JPEG with its scan's entropy data cut to keep bytes, then a proper end-of-image marker.
inline TBytes JpegScanCut(const TBytes& j, size_t keep)
{
    for (size_t p : JpegMarkers(j))
        if (j[p + 1] == 0xDA) {
            const size_t data = p + 2 + (size_t(j[p + 2]) << 8 | j[p + 3]);
            TBytes out(j.begin(), j.begin() + ptrdiff_t(data + keep));
            // Never end on a lone 0xFF: the next byte would be read as a marker.
            if (out.back() == 0xFF) out.pop_back();
            out.push_back(0xFF);
            out.push_back(0xD9);
            return out;
        }
    return j;
}

// LSB-first codes of a GIF's LZW stream, in sub-blocks of up to 255 bytes and a zero block.
class CLzwBits
{
public:
    void Code(uint32_t code, int width)
    {
        for (int i = 0; i < width; ++i) {
            if (bit == 0) bytes.push_back(0);
            bytes.back() |= uint8_t(((code >> i) & 1) << bit);
            bit = (bit + 1) & 7;
        }
    }
    TBytes Blocks() const
    {
        TBytes out;
        for (size_t p = 0; p < bytes.size(); p += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - p);
            out.push_back(uint8_t(n));
            out.insert(out.end(), bytes.begin() + ptrdiff_t(p), bytes.begin() + ptrdiff_t(p + n));
        }
        out.push_back(0);
        return out;
    }

private:
    TBytes bytes;
    int bit = 0;
};

// A GIF of a screen and one picture of the given place and size, a four-entry palette (black, white,
// red, blue), whose LZW data are the codes given (code size 2: clear 4, end 5, codes 3 bits wide while
// each clear keeps the table empty), with whole blocks and a trailer.
inline TBytes GifOf(int screenW, int screenH, int left, int top, int width, int height, const CLzwBits& lzw,
                    bool interlaced = false)
{
    TBytes g = {'G', 'I', 'F', '8', '9', 'a'};
    const auto le16 = [&g](int v) {
        g.push_back(uint8_t(v));
        g.push_back(uint8_t(v >> 8));
    };
    le16(screenW);
    le16(screenH);
    g.insert(g.end(), {0x81, 0, 0}); // a global table of 4 entries
    g.insert(g.end(), {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255});
    g.push_back(0x2C);
    le16(left);
    le16(top);
    le16(width);
    le16(height);
    g.push_back(interlaced ? 0x40 : 0);
    g.push_back(2);
    const TBytes blocks = lzw.Blocks();
    g.insert(g.end(), blocks.begin(), blocks.end());
    g.push_back(0x3B);
    return g;
}

// Codes for n pixels of colour index, as an encoder that never compresses writes them: a clear before
// every second pixel keeps the codes 3 bits wide; then the end code.
inline CLzwBits LiteralPixels(int n, uint32_t index, bool end = true)
{
    CLzwBits bits;
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0) bits.Code(4, 3);
        bits.Code(index, 3);
    }
    if (end) bits.Code(5, 3);
    return bits;
}

// A lossless WebP of the BGRA pixels value(x, y) gives.
inline TBytes WebpLossless(int width, int height, const std::function<uint32_t(int, int)>& argb)
{
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t v = argb(x, y);
            uint8_t* p = bgra.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
        }
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeLosslessBGRA(bgra.data(), width, height, width * 4, &out);
    TBytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

inline void PutLe(TBytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline void PutChunk(TBytes& b, const char* fourcc, const TBytes& data)
{
    b.insert(b.end(), fourcc, fourcc + 4);
    PutLe(b, uint32_t(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
}

// An animated WebP of the canvas size whose frames are the still lossless files given, each at its place.
struct TWebpFrame
{
    TBytes still;
    int x = 0, y = 0; // even, as the format stores halves
    int width = 1, height = 1;
};
inline TBytes WebpAnimation(int canvasW, int canvasH, const std::vector<TWebpFrame>& frames)
{
    TBytes body = {'W', 'E', 'B', 'P'};
    TBytes vp8x;
    PutLe(vp8x, 0x02 | 0x10, 1); // animation, alpha
    PutLe(vp8x, 0, 3);
    PutLe(vp8x, uint32_t(canvasW - 1), 3);
    PutLe(vp8x, uint32_t(canvasH - 1), 3);
    PutChunk(body, "VP8X", vp8x);
    TBytes anim;
    PutLe(anim, 0, 4);
    PutLe(anim, 0, 2);
    PutChunk(body, "ANIM", anim);
    for (const TWebpFrame& f : frames) {
        TBytes anmf;
        PutLe(anmf, uint32_t(f.x / 2), 3);
        PutLe(anmf, uint32_t(f.y / 2), 3);
        PutLe(anmf, uint32_t(f.width - 1), 3);
        PutLe(anmf, uint32_t(f.height - 1), 3);
        PutLe(anmf, 100, 3);
        PutLe(anmf, 0, 1);
        // The still's chunks after its RIFF header and "WEBP".
        anmf.insert(anmf.end(), f.still.begin() + 12, f.still.end());
        PutChunk(body, "ANMF", anmf);
    }
    TBytes file = {'R', 'I', 'F', 'F'};
    PutLe(file, uint32_t(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace vesk_picture_test
