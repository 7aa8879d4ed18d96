#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "engine/base/dovid.h"
#include "engine/base/image_bands.h"
#include "formats/codec/picture_read.h"

namespace vesk {

namespace {

struct TGifSource
{
    const uint8_t* data;
    uint64_t size;
    uint64_t at = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* to, int n)
{
    auto* source = static_cast<TGifSource*>(gif->UserData);
    const uint64_t left = source->size - source->at;
    const auto take = size_t(std::min<uint64_t>(left, uint64_t(std::max(n, 0))));
    std::memcpy(to, source->data + source->at, take);
    source->at += take;
    return int(take);
}

// What an LZW stream yields, learnt from its codes alone (the table's string lengths, never its pixels):
// the pixels up to its end code or the end of its data, and the clear codes it holds. The library empties
// its whole table on every clear code, so a stream of clear codes costs it thousands of steps a byte.
struct TLzwYield
{
    uint64_t pixels = 0;
    uint64_t clears = 0;
};

TLzwYield LzwYield(const uint8_t* data, uint64_t size, uint64_t at, int codeSize, uint64_t enough)
{
    TLzwYield y;
    if (codeSize < 1 || codeSize > 11) return y;
    const uint32_t clear = 1u << codeSize, end = clear + 1;
    std::vector<uint16_t> length(4096, 0);
    int width = codeSize + 1;
    uint32_t next = clear + 2;
    uint32_t previous = 0;
    bool first = true;
    uint32_t bits = 0, have = 0;
    uint64_t blockLeft = 0;
    while (y.pixels < enough) {
        while (have < uint32_t(width)) {
            if (blockLeft == 0) {
                if (at >= size || data[at] == 0) return y;
                blockLeft = data[at++];
            }
            if (at >= size) return y;
            bits |= uint32_t(data[at++]) << have;
            have += 8;
            --blockLeft;
        }
        const uint32_t code = bits & ((1u << width) - 1);
        bits >>= width;
        have -= uint32_t(width);
        if (code == clear) {
            ++y.clears;
            width = codeSize + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        if (code == end) return y;
        uint32_t n = 0;
        if (first) {
            if (code > clear) return y;
            n = 1;
            first = false;
        } else {
            if (code < clear)
                n = 1;
            else if (code < next)
                n = length[code];
            else if (code == next)
                n = uint32_t(length[previous]) + 1;
            else
                return y;
            if (next < 4096) {
                length[next] = uint16_t(std::min<uint32_t>(uint32_t(length[previous]) + 1, 4096));
                ++next;
                if (next == (1u << width) && width < 12) ++width;
            }
        }
        if (code < clear) length[code] = 1;
        y.pixels += n;
        previous = code;
    }
    return y;
}

struct TGifClose
{
    GifFileType* gif;
    ~TGifClose()
    {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

} // namespace

TPictureRead NReadGifBands(const uint8_t* data, uint64_t size, CImageBands& out, TPictureInfo* info)
{
    TPictureInfo ignored;
    if (!info) info = &ignored;
    *info = TPictureInfo();
    if (NPictureKind(data, size) != TPictureKind::kGif) return TPictureRead::kBad;
    TGifSource source{data, size};
    int error = 0;
    TGifClose file{DGifOpen(&source, ReadBytes, &error)};
    GifFileType* gif = file.gif;
    if (!gif) return TPictureRead::kBad;

    // The first picture's extensions, then its descriptor; a file that ends first holds no picture.
    int transparent = -1;
    bool described = false;
    while (!described) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) break;
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                transparent = (block[1] & 1) ? int(block[4]) : -1;
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return TPictureRead::kBad;
            continue;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) break;
            described = true;
        }
    }
    const GifImageDesc& desc = gif->Image;
    const bool hasFrame = described && desc.Width > 0 && desc.Height > 0;
    // The logical screen is the picture; a file that gives none takes its first picture's extent. A file with
    // no picture before its end is none the toolkit would show.
    if (!described) return TPictureRead::kBad;
    int width = gif->SWidth, height = gif->SHeight;
    if (width < 1 || height < 1) {
        if (!hasFrame) return TPictureRead::kBad;
        width = desc.Left + desc.Width;
        height = desc.Top + desc.Height;
    }
    if (width > CDovid::kMaxResolution || height > CDovid::kMaxResolution) return TPictureRead::kBad;
    info->width = width;
    info->height = height;
    if (!out.Begin(width, height)) return TPictureRead::kStopped;
    if (!hasFrame) {
        info->rowsRead = height;
        return out.Report(100.0) ? TPictureRead::kWhole : TPictureRead::kStopped;
    }

    TBpp32 colours[256];
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    for (int i = 0; i < 256; ++i) {
        if (map && i < map->ColorCount)
            colours[i] = TBpp32(map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 255);
        else if (!map)
            colours[i] = TBpp32(uint8_t(i), uint8_t(i), uint8_t(i), 255);
        else
            colours[i] = TBpp32();
    }
    if (transparent >= 0) colours[transparent] = TBpp32();

    const int frameW = desc.Width, frameH = desc.Height, left = desc.Left, top = desc.Top;
    // The part of the picture that lies on the screen.
    const int x0 = std::clamp(left, 0, width), x1 = std::clamp(left + frameW, 0, width);
    const uint64_t pixels = uint64_t(frameW) * uint64_t(frameH);
    // The library has read the code size; its first sub-block starts where it stopped.
    const uint64_t codeAt = source.at;
    const TLzwYield yield =
        codeAt >= 1 ? LzwYield(data, size, codeAt, data[codeAt - 1], pixels) : TLzwYield();
    // Data that cannot fill the picture is known before a pixel is decoded. An encoder that keeps its codes
    // narrow clears the table every few codes, never more often than every second pixel: a stream of more
    // clear codes is no picture's, and would hold the library on each of them.
    const bool fillable = yield.pixels >= pixels;
    const bool decodable = 2 * yield.clears <= yield.pixels + 128;
    std::vector<GifPixelType> line;
    std::vector<GifPixelType> whole; // the interlaced picture's indices, its rows arriving in four passes
    std::vector<uint8_t> arrived;
    uint64_t wholeBytes = 0;
    try {
        line.resize(size_t(frameW));
        if (desc.Interlace && fillable) {
            wholeBytes = pixels + uint64_t(frameH);
            if (!out.Take(wholeBytes)) return TPictureRead::kStopped;
            whole.assign(size_t(pixels), 0);
            arrived.assign(size_t(frameH), 0);
        }
    } catch (const std::bad_alloc&) {
        if (wholeBytes) out.Give(wholeBytes);
        return TPictureRead::kStopped;
    }
    struct TGive
    {
        CImageBands& out;
        uint64_t bytes;
        ~TGive() { out.Give(bytes); }
    } give{out, wholeBytes};

    // Rows of the picture in the order they arrive; false when the data end or break.
    int rowsRead = 0;
    bool broken = !decodable || (!fillable && desc.Interlace);
    // The library's own work beside the pixels: it empties its table of 4,096 codes on each clear code.
    if (!broken) info->work += yield.clears * 4096;
    if (desc.Interlace && !broken) {
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4 && !broken; ++pass)
            for (int y = kStart[pass]; y < frameH; y += kStep[pass]) {
                if (DGifGetLine(gif, whole.data() + size_t(y) * size_t(frameW), frameW) == GIF_ERROR) {
                    broken = true;
                    break;
                }
                arrived[size_t(y)] = 1;
                ++rowsRead;
                info->work += uint64_t(frameW);
                if ((rowsRead & 255) == 0 && !out.Report(50.0 * rowsRead / frameH))
                    return TPictureRead::kStopped;
            }
    }
    const auto paint = [&](const GifPixelType* indices, TBpp32* row) {
        for (int x = x0; x < x1; ++x)
            row[x] = colours[indices[x - left]];
    };
    for (int b = 0; b < out.Bands(); ++b) {
        const int bandTop = b * CImageBands::kBand;
        const int rows = std::min(CImageBands::kBand, height - bandTop);
        // Bands above or below the picture stay transparent without a pass over their pixels.
        if (bandTop + rows <= top || bandTop >= top + frameH || x0 >= x1) continue;
        if (!desc.Interlace && broken) break;
        out.Clear(TBpp32());
        for (int k = 0; k < rows; ++k) {
            const int y = bandTop + k - top;
            if (y < 0) continue;
            if (y >= frameH) break;
            if (desc.Interlace) {
                // Rows the data never reached stay transparent.
                if (!whole.empty() && arrived[size_t(y)])
                    paint(whole.data() + size_t(y) * size_t(frameW), out.BandRow(k));
                continue;
            }
            if (DGifGetLine(gif, line.data(), frameW) == GIF_ERROR) {
                broken = true;
                break;
            }
            ++rowsRead;
            info->work += uint64_t(frameW);
            paint(line.data(), out.BandRow(k));
        }
        if (!out.Commit(b)) return TPictureRead::kStopped;
    }
    // Rows of the picture below the screen are read too, so that data missing there is known.
    if (!desc.Interlace && !broken)
        for (int y = rowsRead; y < frameH; ++y) {
            if (DGifGetLine(gif, line.data(), frameW) == GIF_ERROR) {
                broken = true;
                break;
            }
            ++rowsRead;
            info->work += uint64_t(frameW);
        }
    const bool cut = broken || rowsRead < frameH;
    // Rows of the screen, from its top, that hold what the file meant: all of them for a whole file, down
    // to the picture's first missing row for a cut one.
    int reached = rowsRead;
    if (desc.Interlace) {
        reached = 0;
        while (reached < frameH && !arrived.empty() && arrived[size_t(reached)])
            ++reached;
    }
    info->rowsRead = cut ? std::clamp(top + reached, 0, height) : height;
    return cut ? TPictureRead::kCut : TPictureRead::kWhole;
}

} // namespace vesk
