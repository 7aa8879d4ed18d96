#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it names the warnings by their codes.
#include <jerror.h>

#include "engine/base/dovid.h"
#include "engine/base/image_bands.h"
#include "formats/codec/picture_read.h"

namespace vesk {

namespace {

// The library reports a fatal error by calling error_exit, which must not return: it jumps back to the
// decode's one setjmp. Warnings arrive through emit_message and are counted, those that mean lost data
// marked.
struct TJpegError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool damaged = false;
};

[[noreturn]] void OnError(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<TJpegError*>(c->err)->jump, 1);
}

void OnMessage(j_common_ptr c, int level)
{
    if (level >= 0) return; // trace messages
    auto* error = reinterpret_cast<TJpegError*>(c->err);
    ++c->err->num_warnings;
    switch (c->err->msg_code) {
    case JWRN_HIT_MARKER:     // a scan's data ended at a marker before its blocks did
    case JWRN_JPEG_EOF:       // the bytes ended
    case JWRN_HUFF_BAD_CODE:  // entropy data that decodes to nothing
    case JWRN_ARITH_BAD_CODE: // the same in arithmetic-coded data
    case JWRN_MUST_RESYNC:    // a lost restart interval
    case JWRN_NOT_SEQUENTIAL: // restart markers out of order: rows lost between them
        error->damaged = true;
        break;
    default:
        break;
    }
}

void Silent(j_common_ptr) {}

// Everything the decode keeps across the library's jump lives here, on the heap, never in locals the jump
// could leave stale.
struct TJpegRun
{
    jpeg_decompress_struct cinfo{};
    TJpegError error;
    std::vector<JSAMPLE> row;
    uint64_t taken = 0; // coefficient bytes taken from the budget
    uint64_t held = 0;  // what a header read alone says the decode holds beside the bands
    bool created = false;
    TPictureRead result = TPictureRead::kBad;
};

uint64_t RoundUp(uint64_t v, uint64_t m)
{
    return m ? (v + m - 1) / m * m : v;
}

// One decoded row into the band row: BGRA passes as it is, CMYK (stored inverted by the encoders that write
// it, as the toolkit's reader assumes) becomes RGB.
void PutRow(const JSAMPLE* src, TBpp32* dst, int width, bool cmyk)
{
    if (!cmyk) {
        std::memcpy(dst, src, size_t(width) * sizeof(TBpp32));
        return;
    }
    for (int x = 0; x < width; ++x, src += 4) {
        const unsigned k = src[3];
        dst[x] = TBpp32(uint8_t(src[2] * k / 255), uint8_t(src[1] * k / 255), uint8_t(src[0] * k / 255), 255);
    }
}

// The decode proper. Returns through the result kept in run when the library jumps out. Without bands only
// the header is read, for what the decode would hold beside them (run.held).
void Decode(TJpegRun& run, const uint8_t* data, uint64_t size, CImageBands* bands, TPictureInfo& info)
{
    jpeg_decompress_struct& c = run.cinfo;
    c.err = jpeg_std_error(&run.error.pub);
    run.error.pub.error_exit = OnError;
    run.error.pub.emit_message = OnMessage;
    run.error.pub.output_message = Silent;
    if (setjmp(run.error.jump)) return;
    jpeg_create_decompress(&c);
    run.created = true;
    jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) return;
    if (c.image_width < 1 || c.image_height < 1 || c.image_width > unsigned(CDovid::kMaxResolution) ||
        c.image_height > unsigned(CDovid::kMaxResolution))
        return;
    const int width = int(c.image_width), height = int(c.image_height);
    info.width = width;
    info.height = height;
    if (c.saw_JFIF_marker && c.X_density > 0) {
        if (c.density_unit == 1) info.dotsPerMeterX = int(std::lround(c.X_density / 0.0254));
        if (c.density_unit == 2) info.dotsPerMeterX = int(c.X_density) * 100;
    }
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    uint64_t blocks = 0, coefficients = 0;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& comp = c.comp_info[i];
        blocks += uint64_t(comp.width_in_blocks) * comp.height_in_blocks;
        coefficients += RoundUp(comp.width_in_blocks, comp.h_samp_factor) *
                        RoundUp(comp.height_in_blocks, comp.v_samp_factor) * sizeof(JBLOCK);
    }
    const bool multi = jpeg_has_multiple_scans(&c);
    if (!bands) {
        run.held = multi ? coefficients : 0;
        return;
    }
    CImageBands& out = *bands;
    run.result = TPictureRead::kStopped;
    // Every block of a component's first scan of DC values takes at least a bit: a progressive file of
    // fewer bytes than that declares a size its data cannot fill, and would have the library decode the
    // whole of it from nothing.
    if (multi && size * 8 < blocks) {
        if (out.Begin(width, height)) run.result = TPictureRead::kCut;
        return;
    }
    // The scans of such a file arrive in full before a row can be made: their coefficients are held whole.
    if (multi) {
        if (!out.Take(coefficients)) return;
        run.taken = coefficients;
    }
    if (!out.Begin(width, height)) return;
    run.row.assign(size_t(width) * 4, 0);
    c.buffered_image = multi ? TRUE : FALSE;
    jpeg_start_decompress(&c);

    int outputScan = 1;
    bool limited = false;
    if (multi) {
        const uint64_t limit = std::max(kJpegMinWorkBlocks, kJpegWorkPasses * blocks);
        const auto scanBlocks = [&c]() {
            uint64_t n = 0;
            for (int i = 0; i < c.comps_in_scan; ++i)
                n += uint64_t(c.cur_comp_info[i]->width_in_blocks) * c.cur_comp_info[i]->height_in_blocks;
            return n;
        };
        // The first scan's header was read with the file's header.
        info.work = scanBlocks();
        info.scansRead = 1;
        for (;;) {
            const int r = jpeg_consume_input(&c);
            if (r == JPEG_REACHED_EOI || r == JPEG_SUSPENDED) break;
            if (r == JPEG_REACHED_SOS) {
                const uint64_t next = scanBlocks();
                if (info.work + next > limit) {
                    limited = true;
                    break;
                }
                info.work += next;
                ++info.scansRead;
            }
            if (run.error.damaged) break;
            const double read = double(size - c.src->bytes_in_buffer) / double(size);
            if (!out.Report(read * 50.0)) return;
        }
        // A scan that broke off is shown with what it held; rows of it are never waited for, as the
        // library would decode the rest of its blocks from nothing.
        outputScan = c.input_scan_number;
        if ((limited || run.error.damaged) && outputScan > 1 && !jpeg_input_complete(&c)) --outputScan;
        jpeg_start_output(&c, outputScan);
    }

    JSAMPROW rows[1] = {run.row.data()};
    int rowsGood = height;
    for (int b = 0; b < out.Bands() && rowsGood == height; ++b) {
        const int top = b * CImageBands::kBand;
        const int count = std::min(CImageBands::kBand, height - top);
        for (int k = 0; k < count; ++k) {
            const int before = int(c.output_scanline);
            if (jpeg_read_scanlines(&c, rows, 1) != 1 || (!multi && run.error.damaged)) {
                // The rows from the one that found the data missing are not the picture's.
                rowsGood = before;
                for (int j = k; j < count; ++j)
                    std::fill_n(out.BandRow(j), width, TBpp32());
                break;
            }
            PutRow(run.row.data(), out.BandRow(k), width, cmyk);
        }
        if (!out.Commit(b)) return;
    }
    if (!multi) info.work = blocks * uint64_t(rowsGood) / uint64_t(height);
    info.rowsRead = rowsGood;
    if (multi) {
        info.rowsRead = height;
        if (run.error.damaged) {
            // What the broken scan reached: the rows above its last whole row of blocks.
            info.rowsRead = int(std::min<uint64_t>(
                uint64_t(height), uint64_t(c.input_iMCU_row) * uint64_t(c.max_v_samp_factor) * DCTSIZE));
        }
    }
    if (limited)
        run.result = TPictureRead::kScans;
    else if (run.error.damaged || rowsGood < height)
        run.result = TPictureRead::kCut;
    else
        run.result = TPictureRead::kWhole;
}

} // namespace

TPictureKind NPictureKind(const uint8_t* data, uint64_t size)
{
    if (!data) return TPictureKind::kOther;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return TPictureKind::kJpeg;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return TPictureKind::kGif;
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return TPictureKind::kWebp;
    // Classic and big TIFF, in either byte order.
    if (size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0 ||
                      std::memcmp(data, "II+\0", 4) == 0 || std::memcmp(data, "MM\0+", 4) == 0))
        return TPictureKind::kTiff;
    return TPictureKind::kOther;
}

uint64_t NJpegHeldOnHeader(const uint8_t* data, uint64_t size)
{
    if (NPictureKind(data, size) != TPictureKind::kJpeg || size > uint64_t(~0ul)) return 0;
    auto run = std::make_unique<TJpegRun>();
    TPictureInfo info;
    Decode(*run, data, size, nullptr, info);
    if (run->created) jpeg_destroy_decompress(&run->cinfo);
    return run->held;
}

TPictureRead NReadJpegBands(const uint8_t* data, uint64_t size, CImageBands& out, TPictureInfo* info)
{
    TPictureInfo ignored;
    if (!info) info = &ignored;
    *info = TPictureInfo();
    if (NPictureKind(data, size) != TPictureKind::kJpeg || size > uint64_t(~0ul)) return TPictureRead::kBad;
    auto run = std::make_unique<TJpegRun>();
    Decode(*run, data, size, &out, *info);
    if (run->created) jpeg_destroy_decompress(&run->cinfo);
    if (run->taken) out.Give(run->taken);
    // A library error after the bands began (a broken marker in the middle) keeps what was committed as
    // a cut picture; one before them is a file this reader cannot take.
    if (run->result == TPictureRead::kStopped && out.Stop() == TBandsStop::kNone) {
        if (out.Committed() == 0 && info->rowsRead == 0 && out.Width() == 0) return TPictureRead::kBad;
        info->rowsRead = std::min(info->height, out.Committed() * CImageBands::kBand);
        return out.Committed() > 0 ? TPictureRead::kCut : TPictureRead::kBad;
    }
    return run->result;
}

} // namespace vesk
