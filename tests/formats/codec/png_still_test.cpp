#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/codec/apng.h"
#include "formats/codec/png_still.h"
#include "tests/formats/codec/codec_fixture.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using vesk_codec_test::TempDir;
using vesk_codec_test::WriteBytes;

namespace {

struct TDecoded
{
    int width = 0, height = 0, colourType = -1;
    int dpmX = 0, dpmY = 0;
    std::vector<uint8_t> rgba; // expanded to R, G, B, A
};

struct TMemory
{
    const std::vector<uint8_t>* bytes;
    size_t at;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t n)
{
    auto* m = static_cast<TMemory*>(png_get_io_ptr(png));
    if (m->at + n > m->bytes->size()) png_error(png, "past the end");
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
}

// libpng's decode, which checks every chunk's CRC and the zlib stream's checksum.
bool LibpngDecode(const std::vector<uint8_t>& file, TDecoded& out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    TMemory m{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &m, &ReadMemory);
    png_read_info(png, info);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    out.colourType = png_get_color_type(png, info);
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
        out.dpmX = int(rx);
        out.dpmY = int(ry);
    }
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    std::vector<png_bytep> rows;
    for (int y = 0; y < out.height; ++y)
        rows.push_back(out.rgba.data() + size_t(y) * size_t(out.width) * 4);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// A picture of the given kind in the row layout, with a few spare bytes after every row.
struct TPicture
{
    const char* name;
    int width, height;
    TPngRows rows;
    int colourType; // expected
    enum TKind { Colour, Grey, GreyAlpha, Opaque, RedIsGreen, Averaged, Grain } kind;
};

std::vector<uint8_t> Pixels(const TPicture& p, size_t stride, std::vector<uint8_t>& rgba)
{
    const int ch = p.rows == TPngRows::RGB ? 3 : 4;
    std::vector<uint8_t> bytes(stride * size_t(p.height), 0xEE);
    rgba.assign(size_t(p.width) * size_t(p.height) * 4, 0);
    std::mt19937 random(uint32_t(p.width * 31 + p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Smooth parts and grain, so that every filter wins some rows.
            const uint32_t n = random();
            uint8_t r = uint8_t(x * 3 + (n & 3)), g = uint8_t(y * 5 + x),
                    b = uint8_t((x ^ y) + (n >> 8 & 15));
            uint8_t a = uint8_t(p.kind == TPicture::Opaque ? 255 : (x * 9 + y) & 255);
            if (p.kind == TPicture::Grey || p.kind == TPicture::GreyAlpha) r = b = g;
            if (p.kind == TPicture::RedIsGreen) r = g;
            if (p.kind == TPicture::Averaged) {
                // Bright pixels close to the mean of the left and upper ones: the average filter wins, with
                // sums past 255.
                const uint8_t* left =
                    x ? rgba.data() + (size_t(y) * size_t(p.width) + size_t(x) - 1) * 4 : nullptr;
                const uint8_t* up =
                    y ? rgba.data() + (size_t(y - 1) * size_t(p.width) + size_t(x)) * 4 : nullptr;
                uint8_t v[3];
                for (int c = 0; c < 3; ++c) {
                    const int mean = ((left ? left[c] : 230) + (up ? up[c] : 230)) >> 1;
                    v[c] = uint8_t(std::min(255, std::max(200, mean + int(n >> (4 * c) & 3) - 1)));
                }
                r = v[0], g = v[1], b = v[2];
            }
            if (p.kind == TPicture::Grain) r = uint8_t(n), g = uint8_t(n >> 8), b = uint8_t(n >> 16);
            if (p.kind == TPicture::Grey) a = 255;
            if (ch == 3) a = 255;
            uint8_t* q = bytes.data() + size_t(y) * stride + size_t(x) * size_t(ch);
            const uint8_t order[4] = {p.rows == TPngRows::BGRA ? b : r, g, p.rows == TPngRows::BGRA ? r : b,
                                      a};
            std::memcpy(q, order, size_t(ch));
            uint8_t* e = rgba.data() + (size_t(y) * size_t(p.width) + size_t(x)) * 4;
            e[0] = r, e[1] = g, e[2] = b, e[3] = a;
        }
    return bytes;
}

const TPicture kPictures[] = {
    {"colour RGB", 97, 61, TPngRows::RGB, 2, TPicture::Colour},
    {"grey RGB", 64, 40, TPngRows::RGB, 0, TPicture::Grey},
    {"transparent RGBA", 50, 33, TPngRows::RGBA, 6, TPicture::Colour},
    {"transparent BGRA", 50, 33, TPngRows::BGRA, 6, TPicture::Colour},
    {"opaque BGRA", 77, 20, TPngRows::BGRA, 2, TPicture::Opaque},
    {"grey BGRA, opaque", 30, 30, TPngRows::BGRA, 0, TPicture::Grey},
    {"grey BGRA with alpha", 30, 30, TPngRows::BGRA, 4, TPicture::GreyAlpha},
    {"red equal to green, not blue", 30, 30, TPngRows::BGRA, 6, TPicture::RedIsGreen},
    {"one pixel", 1, 1, TPngRows::RGB, 2, TPicture::Colour},
    {"bright means", 120, 80, TPngRows::RGB, 2, TPicture::Averaged},
    // Several bands, each primed with the rows before it.
    {"many bands", 1000, 400, TPngRows::RGB, 2, TPicture::Colour},
    // Short rows: the 32 KB window before the second band spans hundreds of rows.
    {"narrow and tall", 40, 30000, TPngRows::RGB, 0, TPicture::Grey},
    // Packs to most of its bytes: the shallower search of grainy pictures.
    {"grain", 300, 200, TPngRows::RGB, 2, TPicture::Grain},
};

} // namespace

// Every picture decodes, in libpng and in our reader, to exactly its pixels, in the smallest colour type
// that holds them, with its resolution.
TEST(PngStill, PicturesDecodeToTheirPixelsInTheSmallestColourType)
{
    TempDir dir;
    for (const TPicture& p : kPictures) {
        SCOPED_TRACE(p.name);
        const size_t stride = size_t(p.width) * (p.rows == TPngRows::RGB ? 3 : 4) + 5;
        std::vector<uint8_t> rgba;
        const std::vector<uint8_t> pixels = Pixels(p, stride, rgba);
        TPngStill still{p.width, p.height, p.rows, pixels.data(), stride, 11811, 3780};
        std::vector<uint8_t> file;
        ASSERT_TRUE(NEncodePngStill(still, file));

        TDecoded d;
        ASSERT_TRUE(LibpngDecode(file, d));
        EXPECT_EQ(d.width, p.width);
        EXPECT_EQ(d.height, p.height);
        EXPECT_EQ(d.colourType, p.colourType);
        EXPECT_EQ(d.dpmX, 11811);
        EXPECT_EQ(d.dpmY, 3780);
        EXPECT_TRUE(d.rgba == rgba) << "libpng reads other pixels";

        WriteBytes(dir.Path("still.png"), file);
        class_array<CImage32, CApngDecoder::kMaxFrames> frames;
        CApngDecoder decoder;
        ASSERT_TRUE(decoder.Decode(dir / "still.png", &frames));
        ASSERT_EQ(frames.count, 1);
        const CImage32& back = *frames[0];
        ASSERT_EQ(back.Width(), p.width);
        ASSERT_EQ(back.Height(), p.height);
        size_t wrong = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const TBpp32 c = back.PixelGetNC(x, y);
                const uint8_t* e = rgba.data() + (size_t(y) * size_t(p.width) + size_t(x)) * 4;
                wrong += c.r != e[0] || c.g != e[1] || c.b != e[2] || c.a != e[3];
            }
        EXPECT_EQ(wrong, 0u) << "our reader reads other pixels";
    }
}

// Rows longer than a band (wider than our reader takes): a band a row, the sampled first and last bands
// wholly taken by the heuristic's trial, and the stream still closed after the last row.
TEST(PngStill, RowsLongerThanABandDecodeToTheirPixels)
{
    const TPicture p{"a band a row", 400000, 3, TPngRows::RGB, 2, TPicture::Colour};
    const size_t stride = size_t(p.width) * 3;
    std::vector<uint8_t> rgba;
    const std::vector<uint8_t> pixels = Pixels(p, stride, rgba);
    std::vector<uint8_t> file;
    ASSERT_TRUE(NEncodePngStill({p.width, p.height, p.rows, pixels.data(), stride, 0, 0}, file));
    TDecoded d;
    ASSERT_TRUE(LibpngDecode(file, d));
    EXPECT_EQ(d.width, p.width);
    EXPECT_EQ(d.height, p.height);
    EXPECT_TRUE(d.rgba == rgba);
}

// The bands are a fixed size: one worker or many write the same bytes.
TEST(PngStill, TheBytesDoNotDependOnTheWorkerCount)
{
    const TPicture p = kPictures[10];
    const size_t stride = size_t(p.width) * 3;
    std::vector<uint8_t> rgba;
    const std::vector<uint8_t> pixels = Pixels(p, stride, rgba);
    const TPngStill still{p.width, p.height, p.rows, pixels.data(), stride, 0, 0};
    const int before = NMaxThreadAuto() ? 0 : NMaxThread();
    std::vector<uint8_t> one, many;
    NSetMaxThread(1);
    ASSERT_TRUE(NEncodePngStill(still, one));
    NSetMaxThread(8);
    ASSERT_TRUE(NEncodePngStill(still, many));
    NSetMaxThread(before);
    EXPECT_TRUE(one == many);
    TDecoded d;
    ASSERT_TRUE(LibpngDecode(one, d));
    EXPECT_TRUE(d.rgba == rgba);
}

// In a process of its own, whose pools stay shut: pools shut down as at exit (while a save may still be
// writing) destroy the tasks they are given, and the write must then do all its bands itself and give the
// same bytes, not wait for ever. A hang ends the process by the alarm.
int WriteAfterThePoolsShutDown()
{
    ::alarm(10);
    NSetMaxThread(8);
    const TPicture p = kPictures[10];
    const size_t stride = size_t(p.width) * 3;
    std::vector<uint8_t> rgba;
    const std::vector<uint8_t> pixels = Pixels(p, stride, rgba);
    const TPngStill still{p.width, p.height, p.rows, pixels.data(), stride, 0, 0};
    std::vector<uint8_t> before, after;
    if (!NEncodePngStill(still, before)) return 1;
    NShutdownThreadPools();
    if (!NEncodePngStill(still, after)) return 2;
    return before == after ? 0 : 3;
}

TEST(PngStill, WritesTheSameBytesOncePoolsAreShutDown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(WriteAfterThePoolsShutDown()), ::testing::ExitedWithCode(0), "");
}

TEST(PngStill, RefusesWhatItCannotWrite)
{
    const uint8_t pixels[64] = {};
    const struct
    {
        const char* why;
        TPngStill still;
    } cases[] = {
        {"no width", {0, 4, TPngRows::RGB, pixels, 12}},
        {"no height", {4, 0, TPngRows::RGB, pixels, 12}},
        {"negative width", {-4, 4, TPngRows::RGB, pixels, 12}},
        {"no pixels", {4, 4, TPngRows::RGB, nullptr, 12}},
        {"rows shorter than the width", {4, 4, TPngRows::RGBA, pixels, 12}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(3, 1);
        EXPECT_FALSE(NEncodePngStill(c.still, out)) << c.why;
        EXPECT_TRUE(out.empty()) << c.why;
    }
}
