#include "formats/codec/png_read.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "engine/base/dovid.h"
#include "engine/base/image_bands.h"

namespace vesk {

namespace {

struct TSource
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
};

void ReadBytes(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<TSource*>(png_get_io_ptr(png));
    if (count > source->size - source->pos) png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->pos, count);
    source->pos += count;
}

// The reader's words go nowhere: what the user is told comes from the result.
void OnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct TState
{
    CImageBands* out = nullptr;
    TPngBandsInfo* info = nullptr;
    TPngBands result = TPngBands::kBad;
    int band = -1; // the band being filled, -1 before the rows
    bool begun = false;
};

// libpng reports errors by a long jump back into this frame, so nothing in it has a destructor, and what
// must survive the jump lives in *state.
void ReadRows(png_structp png, png_infop pinfo, TState* state)
{
    if (setjmp(png_jmpbuf(png))) return;
    png_set_user_limits(png, CDovid::kMaxResolution, CDovid::kMaxResolution);
    // The compressed data is asked for in small pieces: a file cut inside its data keeps every row the
    // bytes before the cut hold, not only those before the last whole piece.
    png_set_compression_buffer_size(png, 512);
    png_read_info(png, pinfo);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, pinfo, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE) {
        state->result = TPngBands::kOtherForm;
        return;
    }
    const bool transparent = png_get_valid(png, pinfo, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    if (depth == 16) png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !transparent) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_read_update_info(png, pinfo);
    if (png_get_rowbytes(png, pinfo) != size_t(width) * 4) return;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, pinfo, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX <= 0x7FFFFFFF &&
        resY <= 0x7FFFFFFF) {
        state->info->dotsPerMeterX = int(resX);
        state->info->dotsPerMeterY = int(resY);
    }
    state->info->width = int(width);
    state->info->height = int(height);
    CImageBands& out = *state->out;
    if (!out.Begin(int(width), int(height))) {
        state->result = TPngBands::kStopped;
        return;
    }
    state->begun = true;
    for (int b = 0; b < out.Bands(); ++b) {
        // Every row of the band is written, so the buffer needs no clearing first.
        state->band = b;
        const int rows = std::min(CImageBands::kBand, int(height) - b * CImageBands::kBand);
        for (int k = 0; k < rows; ++k) {
            png_read_row(png, reinterpret_cast<png_bytep>(out.BandRow(k)), nullptr);
            ++state->info->rowsRead;
        }
        state->band = -1;
        if (!out.Commit(b)) {
            state->result = TPngBands::kStopped;
            return;
        }
    }
    state->result = TPngBands::kWhole;
}

} // namespace

TPngBands NReadPngBands(const uint8_t* data, uint64_t size, CImageBands& out, TPngBandsInfo* info)
{
    TPngBandsInfo ignored;
    if (!info) info = &ignored;
    *info = TPngBandsInfo();
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return TPngBands::kBad;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) return TPngBands::kBad;
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return TPngBands::kBad;
    }
    TSource source{data, size, 0};
    png_set_read_fn(png, &source, ReadBytes);
    TState state;
    state.out = &out;
    state.info = info;
    ReadRows(png, pinfo, &state);
    png_destroy_read_struct(&png, &pinfo, nullptr);
    if (state.result != TPngBands::kBad || !state.begun) return state.result;
    // The data broke inside the rows: the rows read so far are kept, the rest stays transparent.
    if (info->rowsRead == 0) return TPngBands::kBad;
    if (state.band >= 0) {
        // The rest of the band the data broke in is transparent, as the bands after it are.
        const int first = info->rowsRead - state.band * CImageBands::kBand;
        for (int k = first; k < CImageBands::kBand; ++k)
            std::fill(out.BandRow(k), out.BandRow(k) + out.Width(), TBpp32());
        if (!out.Commit(state.band)) return TPngBands::kStopped;
    }
    return TPngBands::kCut;
}

} // namespace vesk
