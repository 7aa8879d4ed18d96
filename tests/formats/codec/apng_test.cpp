/*
 * Checks the animated PNG encoder and decoder against each other, against libpng, ImageMagick and
 * ffmpeg, and against streams assembled by hand. Encoder tests write into a temporary folder, then
 * split the file into chunks and compare fields, sequence numbers and inflated rows. Reader tests
 * use a chunk builder whose counter numbers frame controls and frame data in call order, so its
 * calls must follow file order. Frames are then pulled from the decoder one call at a time and
 * compared with expected canvases. Damaged input, the frame limit and the memory budget come
 * towards the end.
 */
#include "formats/codec/apng.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <random>

#include "engine/base/dovid.h"
#include "engine/base/open_memory.h"
#include "tests/formats/codec/codec_fixture.h"

namespace vesk {
namespace {

using namespace vesk_codec_test;

// PNG stores integers with the highest byte first, so 0, 0, 1, 44 reads as 300. The caller must
// make sure that four bytes are there.
uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// One chunk as found in a file. A wrong checksum is recorded rather than dropping the chunk, so a
// test can name the one that failed.
struct TChunk
{
    std::string type;
    std::vector<uint8_t> data;
    bool crcGood = false;
};

// Splits a file into chunks without checking the signature. A chunk that runs past the end stops
// the walk, and the chunks before it are still returned, which lets unfinished files be inspected.
std::vector<TChunk> Chunks(const std::vector<uint8_t>& file)
{
    std::vector<TChunk> out;
    // Starts after the 8-byte signature. A chunk takes at least 12 bytes: length, type and
    // checksum at four bytes apiece.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t n = Be32(file.data() + at);
        if (at + 12 + n > file.size()) break;
        TChunk c;
        c.type.assign(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        c.data.assign(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + n);
        // The checksum covers the type and the data but not the length field, hence n + 4 bytes
        // starting at the type.
        c.crcGood = crc32(0, file.data() + at + 4, uInt(n + 4)) == Be32(file.data() + at + 8 + n);
        out.push_back(c);
        at += 12 + n;
    }
    return out;
}

// Unpacks one zlib stream of at most 4 MiB. Bad data and a larger result both give an empty
// vector, so callers compare the size to notice failure.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed)
{
    std::vector<uint8_t> out(1 << 22);
    uLongf size = uLongf(out.size());
    if (uncompress(out.data(), &size, packed.data(), uLong(packed.size())) != Z_OK) return {};
    out.resize(size);
    return out;
}

// An APNG built chunk by chunk, for the forms our writer never makes.
struct TPngBuilder
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> bytes{std::begin(kSignature), std::end(kSignature)};
    // Frame controls and frame data share this one counter, as APNG requires. With a control,
    // IDAT, a control and fdAT, the numbers are 0, 1 and 2, because IDAT carries none.
    uint32_t sequence = 0;

    static void Put32(std::vector<uint8_t>& d, uint32_t v)
    {
        d.insert(d.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    // Appends length, type, data and checksum. The type needs four characters, and empty data is
    // fine, as for IEND. Returning the builder allows calls to be chained in file order.
    TPngBuilder& Chunk(const char* type, const std::vector<uint8_t>& data)
    {
        Put32(bytes, uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        bytes.insert(bytes.end(), body.begin(), body.end());
        Put32(bytes, uint32_t(crc32(0, body.data(), uInt(body.size()))));
        return *this;
    }
    // Defaults to 8-bit RGBA without interlacing, the layout that Packed produces. Nothing is
    // validated, so tests can declare impossible sizes on purpose.
    TPngBuilder& Header(int w, int h, int depth = 8, int type = 6, int interlace = 0)
    {
        std::vector<uint8_t> d;
        Put32(d, uint32_t(w));
        Put32(d, uint32_t(h));
        d.insert(d.end(), {uint8_t(depth), uint8_t(type), 0, 0, uint8_t(interlace)});
        return Chunk("IHDR", d);
    }
    // Writes the declared frame count as given, whether or not that many frames follow. A play
    // count of 0 means endless repetition in APNG.
    TPngBuilder& Animation(uint32_t frames, uint32_t plays)
    {
        std::vector<uint8_t> d;
        Put32(d, frames);
        Put32(d, plays);
        return Chunk("acTL", d);
    }
    // Builds the 26-byte frame control: sequence number, size, position, then a delay as two
    // 16-bit numbers. A num of 3 over a den of 10 is 0.3 seconds. Dispose is 0 for keep, 1 for
    // clear and 2 for restore; blend is 0 for replace and 1 for over.
    TPngBuilder& Control(int w, int h, int x, int y, int num, int den, int dispose, int blend)
    {
        std::vector<uint8_t> d;
        Put32(d, sequence++);
        for (const int v : {w, h, x, y})
            Put32(d, uint32_t(v));
        d.insert(d.end(), {uint8_t(num >> 8), uint8_t(num), uint8_t(den >> 8), uint8_t(den), uint8_t(dispose),
                           uint8_t(blend)});
        return Chunk("fcTL", d);
    }
    // Turns an image into zlib-packed RGBA rows. Each row starts with filter byte 0, meaning
    // unfiltered, so a 4x4 image is 4 * (1 + 16) = 68 bytes before packing.
    static std::vector<uint8_t> Packed(const CImage32& image)
    {
        std::vector<uint8_t> raw;
        for (int y = 0; y < image.Height(); ++y) {
            raw.push_back(0);
            for (int x = 0; x < image.Width(); ++x) {
                const TBpp32 c = image.PixelGetNC(x, y);
                raw.insert(raw.end(), {c.r, c.g, c.b, c.a});
            }
        }
        std::vector<uint8_t> out(compressBound(uLong(raw.size())));
        uLongf size = uLongf(out.size());
        compress(out.data(), &size, raw.data(), uLong(raw.size()));
        out.resize(size);
        return out;
    }
    // Picture data for the default image. Placed after a frame control it is the first animation
    // frame; without one before it, it stays outside the animation.
    TPngBuilder& Data(const CImage32& image) { return Chunk("IDAT", Packed(image)); }
    // Same pixels as Data but with a sequence number in front. The number is taken at the call, so
    // the frame's control must have been added before.
    TPngBuilder& FrameData(const CImage32& image)
    {
        std::vector<uint8_t> d;
        Put32(d, sequence++);
        const std::vector<uint8_t> p = Packed(image);
        d.insert(d.end(), p.begin(), p.end());
        return Chunk("fdAT", d);
    }
    TPngBuilder& End() { return Chunk("IEND", {}); }
};

// The word is alpha, red, green, blue from the high byte down: 0xFFFF0000 is opaque red.
CImage32 Flat(int w, int h, uint32_t word)
{
    CImage32 image;
    image.Resize(w, h);
    image.Fill(TBpp32::FromWord(word));
    return image;
}

// What one decoder call yields: the composed canvas, its frame number and its delay as a fraction.
struct TFrame
{
    CImage32 image;
    int number = 0, num = 0, den = 0;
};

// Every frame produced, read one chunk at a time.
std::vector<TFrame> ReadFrames(const nstring& path, CApngDecoder* decoder = nullptr)
{
    CApngDecoder own;
    // A caller passes its own decoder when it wants to ask about damage, loss or budget
    // afterwards, or to set streaming beforehand.
    CApngDecoder& d = decoder ? *decoder : own;
    std::vector<TFrame> out;
    if (!d.Open(path)) return out;
    // The bound turns a decoder that keeps asking for more into a failed expectation instead of a
    // test that hangs.
    for (int guard = 0; guard < 100000; ++guard) {
        TFrame f;
        bool produced = false;
        const bool more = d.Decode(&f.image, &produced, &f.number, &f.num, &f.den);
        // Stored before the stop check, so a frame that arrives together with the final call is
        // not lost.
        if (produced) out.push_back(std::move(f));
        if (!more) break;
    }
    return out;
}

// libpng's decode, expanded to 8-bit BGRA (16-bit samples by their high byte).
bool LibpngRead(const std::string& path, CImage32* image)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    // With no error handler given, libpng jumps back here on an error. The structures and the file
    // are released here because the lines at the end are then skipped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Palette entries, grey samples below 8 bits and transparency keys become full 8-bit channels.
    // Together with the calls below, every source form ends as four bytes per pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Adds an opaque alpha byte to pictures without alpha; those that have one keep it.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // Lets png_read_image run all passes of an interlaced file and merge them into full rows.
    png_set_interlace_handling(png);
    // Must come after the transformations are chosen, because it works out the row layout that the
    // read will use.
    png_read_update_info(png, info);
    const int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
    image->Resize(w, h);
    // The row pointers lead straight into the image, so the image must not be resized until
    // reading is done.
    for (int y = 0; y < h; ++y)
        rows.push_back(reinterpret_cast<png_bytep>(image->PixelAddress(0, y)));
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// Rows of 4-byte pixels with their filter bytes, unfiltered as the format defines the five filters.
std::vector<uint8_t> Unfilter(const std::vector<uint8_t>& rows, size_t rowBytes)
{
    std::vector<uint8_t> out;
    // The row above the first one counts as zeros, so filters 2 to 4 work there without a special
    // case.
    std::vector<uint8_t> prev(rowBytes, 0);
    for (size_t at = 0; at + rowBytes + 1 <= rows.size(); at += rowBytes + 1) {
        const uint8_t type = rows[at];
        std::vector<uint8_t> cur(rows.begin() + long(at + 1), rows.begin() + long(at + 1 + rowBytes));
        for (size_t i = 0; i < rowBytes; ++i) {
            // The left neighbour is one pixel, so four bytes, back. It is read from cur, which is
            // undone in place from left to right, so it already holds its final value.
            const int a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
            // Paeth takes whichever of a, b and c lies nearest to a + b - c. For a = 4, b = 8, c =
            // 6 the estimate is 6, the distances are 2, 2 and 0, and c is chosen.
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int pred = type == 1   ? a
                             : type == 2 ? b
                             : type == 3 ? (a + b) / 2
                             : type == 4 ? (pa <= pb && pa <= pc ? a
                                            : pb <= pc           ? b
                                                                 : c)
                                         : 0;
            // The sum wraps modulo 256, as the filters require: 250 plus a prediction of 10 gives
            // 4.
            cur[i] = uint8_t(cur[i] + pred);
        }
        out.insert(out.end(), cur.begin(), cur.end());
        prev = cur;
    }
    return out;
}

// Random pixels, alpha included, hardly compress, which makes the data long enough to be split
// into pieces. The same seed gives the same picture on each run.
CImage32 Noise(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    CImage32 image;
    image.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.PixelSetNC(x, y, TBpp32::FromWord(uint32_t(random())));
    return image;
}

TEST(ApngWriter, OneFrameFileLayout)
{
    TempDir dir;
    const CImage32 image = Picture(9, 6, true);
    CApngEncoder encoder;
    // 24 is the frame rate and 0 the play count; both come back in the chunk bytes checked below.
    ASSERT_TRUE(encoder.Open(dir / "one.png", 24, 0));
    ASSERT_TRUE(encoder.Add(image, 1));
    ASSERT_TRUE(encoder.Close());
    // The first Close ends the recording, so a second one has nothing to finish and reports false.
    EXPECT_FALSE(encoder.Close());
    const std::vector<TChunk> chunks = Chunks(ReadBytes(dir.Path("one.png")));
    std::string types;
    for (const TChunk& c : chunks) {
        types += c.type + " ";
        EXPECT_TRUE(c.crcGood) << c.type;
    }
    // The order matters: the frame control before IDAT is what makes the still picture the first
    // animation frame.
    EXPECT_EQ(types, "IHDR acTL fcTL IDAT IEND ");
    ASSERT_EQ(chunks.size(), 5u);
    // Width 9, height 6, depth 8, colour type 6 (RGBA), then compression, filter and interlace
    // methods of 0.
    EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 9, 0, 0, 0, 6, 8, 6, 0, 0, 0}));
    EXPECT_EQ(chunks[1].data, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 0}));
    // Sequence 0, size 9 by 6, position 0,0, delay 1/24, then dispose and blend of 0.
    EXPECT_EQ(chunks[2].data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0,  6, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 24, 0, 0}));
    // Six rows of one filter byte plus nine 4-byte pixels: 6 * 37 = 222 bytes.
    EXPECT_EQ(Inflate(chunks[3].data).size(), size_t(6 * (9 * 4 + 1)));

    // No frame: the signature alone.
    CApngEncoder empty;
    ASSERT_TRUE(empty.Open(dir / "empty.png", 24, 0));
    EXPECT_TRUE(empty.Close());
    EXPECT_EQ(ReadBytes(dir.Path("empty.png")).size(), 8u);

    // The peers read the still image pixel for pixel; players show one frame of one second.
    ASSERT_TRUE(CApngEncoder::SavePng(dir / "still.png", image));
    CImage32 viaLibpng;
    ASSERT_TRUE(LibpngRead(dir.Path("still.png"), &viaLibpng));
    EXPECT_EQ(Difference(viaLibpng, image), "");
    ASSERT_TRUE(RunTool(std::string(Magick()) + " " + dir.Path("still.png") +
                        " -depth 8 rgba:" + dir.Path("still.rgba")));
    EXPECT_EQ(ReadBytes(dir.Path("still.rgba")), RawRgba(image));
    EXPECT_DOUBLE_EQ(CApngDecoder::TotalSec(dir / "still.png"), 1.0);
    // Encoding to memory and saving to a file must give identical bytes.
    std::vector<uint8_t> memory;
    ASSERT_TRUE(CApngEncoder::EncodePng(image, memory));
    EXPECT_EQ(memory, ReadBytes(dir.Path("still.png")));
}

TEST(ApngWriter, RectangleFramesAndDataPieces)
{
    TempDir dir;
    const CImage32 first = Noise(96, 96, 1);
    const CImage32 second = Noise(96, 96, 2);
    const CImage32 third = Noise(96, 96, 3); // compresses to well over two pieces
    CApngEncoder encoder;
    // Ten ticks a second and three plays. The last argument of Add is the number of ticks a frame
    // is shown: 2, 1 and 4 here.
    ASSERT_TRUE(encoder.Open(dir / "a.png", 10, 3));
    ASSERT_TRUE(encoder.Add(first, 2));
    ASSERT_TRUE(encoder.Add(second, NRECT(10, 20, 5, 5), 1));
    ASSERT_TRUE(encoder.Add(third, 4));
    ASSERT_TRUE(encoder.Close());
    const std::vector<TChunk> chunks = Chunks(ReadBytes(dir.Path("a.png")));
    ASSERT_GE(chunks.size(), 8u);
    EXPECT_EQ(chunks[1].type, "acTL");
    EXPECT_EQ(Be32(chunks[1].data.data()), 3u);
    // The play count follows the frame count, four bytes into the chunk.
    EXPECT_EQ(Be32(chunks[1].data.data() + 4), 3u);

    std::vector<const TChunk*> controls;
    // One counter runs over frame controls and frame data alike, so a gap or a repeat in either
    // kind shows up here.
    uint32_t expectSequence = 0;
    for (const TChunk& c : chunks) {
        if (c.type == "fcTL" || c.type == "fdAT") {
            EXPECT_EQ(Be32(c.data.data()), expectSequence++) << c.type;
        }
        if (c.type == "fcTL") controls.push_back(&c);
    }
    ASSERT_EQ(controls.size(), 3u);
    const std::vector<uint8_t>& rect = controls[1]->data;
    // Size comes before position in the control chunk, so the rectangle at 10,20 reads back as 5,
    // 5, 10, 20.
    EXPECT_EQ(Be32(rect.data() + 4), 5u);
    EXPECT_EQ(Be32(rect.data() + 8), 5u);
    EXPECT_EQ(Be32(rect.data() + 12), 10u);
    EXPECT_EQ(Be32(rect.data() + 16), 20u);

    // The rectangle's data: rows of 21 bytes, a filter byte then the filtered pixels inside it.
    std::vector<uint8_t> packed;
    std::vector<uint32_t> thirdPieces;
    // Counts frame controls passed so far. The first frame's pixels are in IDAT, which the loop
    // skips, so fdAT chunks belong to frame 1 or 2.
    int frame = -1;
    for (const TChunk& c : chunks) {
        if (c.type == "fcTL") ++frame;
        if (c.type != "fdAT") continue;
        // The first four bytes are the sequence number. They are dropped before joining, as they
        // are no part of the zlib stream.
        if (frame == 1) packed.insert(packed.end(), c.data.begin() + 4, c.data.end());
        if (frame == 2) thirdPieces.push_back(uint32_t(c.data.size()));
    }
    const std::vector<uint8_t> filtered = Inflate(packed);
    ASSERT_EQ(filtered.size(), 105u);
    const std::vector<uint8_t> rows = Unfilter(filtered, 20);
    ASSERT_EQ(rows.size(), 100u);
    for (int y = 0; y < 5; ++y) {
        // PNG defines the filter types 0 to 4; a higher value would mean the rows are out of step.
        EXPECT_LE(filtered[size_t(y) * 21], 4);
        const TBpp32 c = second.PixelGetNC(10, 20 + y);
        EXPECT_EQ(rows[size_t(y) * 20], c.r);
        EXPECT_EQ(rows[size_t(y) * 20 + 3], c.a);
    }
    // Pieces of 8192 bytes plus the sequence number, the remainder last.
    uint8_t* data = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(encoder.Encode(&data, &size, third, NRECT(0, 0, 96, 96)));
    // The encoder hands over a malloc'd buffer that the caller must free. Just its size is needed
    // here.
    std::free(data);
    // More than two full pieces, so that splitting is really tested.
    ASSERT_GT(size, 16384u);
    // A packed size of 20000 would give two chunks of 8196 bytes and one of 3616 + 4 = 3620. An
    // exact multiple of 8192 must not add an empty piece.
    std::vector<uint32_t> expect(size_t(size / 8192), 8196);
    if (size % 8192) expect.push_back(uint32_t(size % 8192) + 4);
    EXPECT_EQ(thirdPieces, expect);

    // Our reader and ffmpeg's compose the same canvases.
    const std::vector<TFrame> frames = ReadFrames(dir / "a.png");
    ASSERT_EQ(frames.size(), 3u);
    CImage32 composed;
    composed.Copy(first);
    EXPECT_EQ(Difference(frames[0].image, composed), "");
    // The second frame touches its 5x5 rectangle and leaves the first picture around it.
    composed.Blt(10, 20, &second, 10, 20, 5, 5);
    EXPECT_EQ(Difference(frames[1].image, composed), "");
    EXPECT_EQ(Difference(frames[2].image, third), "");
    EXPECT_EQ(frames[1].num, 1);
    EXPECT_EQ(frames[2].num, 4);
    EXPECT_EQ(frames[2].den, 10);
    // The ticks add up to 2 + 1 + 4 = 7, at ten a second.
    EXPECT_NEAR(CApngDecoder::TotalSec(dir / "a.png"), 0.7, 1e-9);

    std::string probe;
    ASSERT_TRUE(RunTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " +
                            dir.Path("a.png"),
                        &probe));
    EXPECT_EQ(probe, "apng,96,96,3\n");
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out the unequal delays,
    // so exactly three raw frames are expected.
    ASSERT_TRUE(RunTool("ffmpeg -v error -i " + dir.Path("a.png") +
                        " -fps_mode passthrough -f rawvideo -pix_fmt rgba " + dir.Path("a.rgba")));
    const std::vector<uint8_t> raw = ReadBytes(dir.Path("a.rgba"));
    const size_t frameBytes = 96 * 96 * 4;
    ASSERT_EQ(raw.size(), 3 * frameBytes);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(std::equal(raw.begin() + long(i * frameBytes), raw.begin() + long((i + 1) * frameBytes),
                               RawRgba(frames[i].image).begin()))
            << "frame " << i;
}

// The target keeps its old content until Close puts the new file in its place; meanwhile the temporary
// declares every frame added so far.
// Rows are filtered one by one as the reference library chooses (the least sum of the filtered bytes taken
// as signed values): a painting-like picture comes out about as small as the library's own file of it, and
// the library reads back every pixel.
TEST(ApngWriter, FilteredRowsAreAsSmallAsTheReferenceLibrarys)
{
    TempDir dir;
    const int w = 600, h = 400;
    CImage32 image;
    image.Resize(w, h);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A grain of 0 to 4 keeps neighbouring rows from being identical, while the slopes
            // beneath still reward a good filter choice.
            const int grain = int(random() % 5);
            // A flat disc of radius 90 gives hard edges and even areas beside the gradients.
            const bool disc = (x - 200) * (x - 200) + (y - 200) * (y - 200) < 90 * 90;
            // Alpha climbs from left to right in the top 50 rows and is opaque below, so
            // translucent pixels are covered as well.
            image.PixelSetNC(
                x, y,
                TBpp32(uint8_t(disc ? 40 : (x + y) / 4 + grain), uint8_t(disc ? 60 : y * 255 / h),
                       uint8_t(disc ? 220 : x * 255 / w + grain), uint8_t(y < 50 ? x * 255 / w : 255)));
        }
    ASSERT_TRUE(CApngEncoder::SavePng(dir / "ours.png", image));
    CImage32 back;
    ASSERT_TRUE(LibpngRead(dir.Path("ours.png"), &back));
    EXPECT_EQ(Difference(back, image), "");

    // The library's file of the same rows with its default filter choice and compression level.
    const std::string theirs = dir.Path("libpng.png");
    FILE* f = std::fopen(theirs.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // FAIL returns from the test, so libpng's structures and the file must be released before it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        FAIL() << "libpng refused the picture";
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    // The image holds blue first in memory while PNG stores red first; without this call the two
    // files would hold different pictures.
    png_set_bgr(png);
    std::vector<png_bytep> rows;
    for (int y = 0; y < h; ++y)
        rows.push_back(reinterpret_cast<png_bytep>(image.PixelAddress(0, y)));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    const size_t ours = ReadBytes(dir.Path("ours.png")).size(), library = ReadBytes(theirs).size();
    // A lower zlib level than the library's keeps the time of unfiltered rows: a few percent larger at most.
    EXPECT_LE(double(ours), double(library) * 1.1) << ours << " bytes against " << library;
}

TEST(ApngWriter, RecordingLandsOnlyAtClose)
{
    TempDir dir;
    // Three bytes that are no PNG, so any early write to the target would be noticed.
    WriteBytes(dir.Path("rec.png"), {7, 7, 7});
    CApngEncoder encoder;
    ASSERT_TRUE(encoder.Open(dir / "rec.png", 30, 0));
    const CImage32 image = Picture(16, 16, false);
    ASSERT_TRUE(encoder.Add(image, 1));
    ASSERT_TRUE(encoder.Add(image, NRECT(1, 1, 2, 2), 1));
    ASSERT_TRUE(encoder.Add(image, NRECT(3, 1, 2, 2), 1));
    EXPECT_EQ(ReadBytes(dir.Path("rec.png")), (std::vector<uint8_t>{7, 7, 7}));
    const std::vector<std::string> names = dir.Names();
    ASSERT_EQ(names.size(), 2u);
    // The temporary's name isn't fixed by the test; it is simply the entry that isn't the target.
    // This relies on exactly two names, asserted above.
    const std::string temp = names[0] == "rec.png" ? names[1] : names[0];
    const std::vector<TChunk> partial = Chunks(ReadBytes(dir.Path(temp)));
    ASSERT_GE(partial.size(), 2u);
    // The frame count sits near the start of the file, so it has to be rewritten as frames are
    // added.
    EXPECT_EQ(Be32(partial[1].data.data()), 3u);
    // The end chunk is still absent because more frames may follow; Close completes the file.
    EXPECT_NE(partial.back().type, "IEND");
    ASSERT_TRUE(encoder.Close());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"rec.png"});
    EXPECT_EQ(ReadFrames(dir / "rec.png").size(), 3u);

    // A folder that does not exist: nothing opens, nothing is added.
    CApngEncoder nowhere;
    EXPECT_FALSE(nowhere.Open(dir / "missing/x.png", 24, 0));
    // After a failed Open the encoder stays unusable: Add and Close must both return false.
    EXPECT_FALSE(nowhere.Add(image, 1));
    EXPECT_FALSE(nowhere.Close());
    EXPECT_FALSE(CApngEncoder::SavePng(dir / "missing/x.png", image));
}

TEST(PngReader, PeerWrittenFormsDecodeAsLibpngDoes)
{
    TempDir dir;
    std::mt19937 random(5);
    std::vector<uint8_t> colour(40 * 30 * 4), deep(40 * 30 * 8), keyed(40 * 30 * 4), levels(13 * 11 * 4),
        few(40 * 30 * 4);
    // Alpha is 0, 255 or a random value, each about a third of the time. In keyed it is just 0 or
    // 255, because a transparency key can't express partial alpha.
    for (size_t i = 0; i < colour.size(); ++i) {
        colour[i] = uint8_t(i % 4 == 3 ? (random() % 3 == 0 ? 0 : random() % 2 ? 255 : random()) : random());
        keyed[i] = uint8_t(i % 4 == 3 ? (random() % 3 == 0 ? 0 : 255) : random());
    }
    // Eight bytes a pixel, that is four 16-bit channels, so low bytes exist for the reader to
    // discard.
    for (uint8_t& v : deep)
        v = uint8_t(random());
    // The greys 0, 85, 170 and 255 are exactly what two bits can hold. Transparent pixels come at
    // p = 2, 13, 24 and so on, one in eleven. The odd 13x11 size leaves rows that end inside a
    // byte at low depths.
    for (size_t p = 0; p < 13 * 11; ++p) {
        const uint8_t v = uint8_t((p % 4) * 85);
        levels[p * 4] = levels[p * 4 + 1] = levels[p * 4 + 2] = v;
        levels[p * 4 + 3] = (p * 7) % 11 == 3 ? 0 : 255;
    }
    for (size_t p = 0; p < 40 * 30; ++p) {
        // Three opaque colours written as red, green, blue, alpha from the high byte down. So few
        // colours fit a 2-bit palette.
        const uint32_t choice[3] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF};
        const uint32_t c = choice[random() % 3];
        few[p * 4] = uint8_t(c >> 24), few[p * 4 + 1] = uint8_t(c >> 16), few[p * 4 + 2] = uint8_t(c >> 8);
        few[p * 4 + 3] = uint8_t(c);
    }
    WriteBytes(dir.Path("colour.rgba"), colour);
    WriteBytes(dir.Path("deep.rgba"), deep);
    WriteBytes(dir.Path("keyed.rgba"), keyed);
    WriteBytes(dir.Path("levels.rgba"), levels);
    WriteBytes(dir.Path("few.rgba"), few);
    // Each case names a raw input, the ImageMagick options and the header they should produce. The
    // qualities 91 to 95 are there because the last digit selects ImageMagick's PNG row filter.
    const struct
    {
        const char* input; // source, its size and sample depth
        const char* options;
        int colourType, depth, interlace;
    } cases[] = {
        {"colour.rgba 40x30 8", "PNG32:", 6, 8, 0},
        {"colour.rgba 40x30 8", "-alpha off PNG24:", 2, 8, 0},
        {"deep.rgba 40x30 16", "PNG64:", 6, 16, 0},
        {"deep.rgba 40x30 16", "-alpha off PNG48:", 2, 16, 0},
        {"deep.rgba 40x30 16", "-colorspace gray PNG:", 4, 16, 0},
        {"deep.rgba 40x30 16", "-colorspace gray -alpha off PNG:", 0, 16, 0},
        {"colour.rgba 40x30 8", "-colorspace gray -define png:color-type=4 PNG:", 4, 8, 0},
        {"keyed.rgba 40x30 8", "-define png:color-type=2 -define png:bit-depth=8 PNG:", 2, 8, 0},
        {"deep.rgba 40x30 16", "-define png:color-type=2 -define png:bit-depth=16 -alpha off PNG:", 2, 16, 0},
        {"levels.rgba 13x11 8", "-define png:color-type=0 -define png:bit-depth=1 PNG:", 0, 1, 0},
        {"levels.rgba 13x11 8", "-define png:color-type=0 -define png:bit-depth=2 -interlace PNG PNG:", 0, 2,
         1},
        {"levels.rgba 13x11 8", "-define png:color-type=0 -define png:bit-depth=4 PNG:", 0, 4, 0},
        {"levels.rgba 13x11 8", "-define png:color-type=0 -define png:bit-depth=8 PNG:", 0, 8, 0},
        {"levels.rgba 13x11 8", "-define png:color-type=3 PNG:", 3, 4, 0},
        {"few.rgba 40x30 8", "-define png:bit-depth=2 PNG8:", 3, 2, 0},
        {"colour.rgba 40x30 8", "-colors 200 PNG8:", 3, 8, 0},
        {"colour.rgba 40x30 8", "-interlace PNG PNG32:", 6, 8, 1},
        {"deep.rgba 40x30 16", "-interlace PNG PNG64:", 6, 16, 1},
        {"colour.rgba 40x30 8", "-quality 91 PNG32:", 6, 8, 0},
        {"colour.rgba 40x30 8", "-quality 92 PNG32:", 6, 8, 0},
        {"colour.rgba 40x30 8", "-quality 93 PNG32:", 6, 8, 0},
        {"colour.rgba 40x30 8", "-quality 94 PNG32:", 6, 8, 0},
        {"colour.rgba 40x30 8", "-quality 95 PNG32:", 6, 8, 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.options);
        char name[32], size[16];
        int depth = 0;
        // The field widths are one less than the buffers, which leaves room for the terminator.
        ASSERT_EQ(std::sscanf(c.input, "%31s %15s %d", name, size, &depth), 3);
        const std::string out = dir.Path("case" + std::to_string(index++) + ".png");
        ASSERT_TRUE(RunTool(std::string(Magick()) + " -size " + size + " -depth " + std::to_string(depth) +
                            " rgba:" + dir.Path(name) + " " + c.options + out));
        const std::vector<TChunk> chunks = Chunks(ReadBytes(out));
        ASSERT_FALSE(chunks.empty());
        // Header bytes 8, 9 and 12 are depth, colour type and interlace. Checking them proves that
        // the tool wrote the form the case is about, not another one it found suitable.
        EXPECT_EQ(chunks[0].data[9], c.colourType);
        EXPECT_EQ(chunks[0].data[8], c.depth);
        EXPECT_EQ(chunks[0].data[12], c.interlace);
        CImage32 expect;
        // libpng's result is the reference; transparency keys, palettes and interlacing all have
        // to come out the same.
        ASSERT_TRUE(LibpngRead(out, &expect));
        class_array<CImage32, CApngDecoder::kMaxFrames> frames;
        CApngDecoder decoder;
        ASSERT_TRUE(decoder.Decode(utf8_to_nstring(out), &frames));
        ASSERT_EQ(frames.count, 1);
        EXPECT_FALSE(decoder.FrameDamaged());
        EXPECT_EQ(Difference(*frames[0], expect), "");
    }
}

// Ties go to a, then b: the order the standard fixes and readers must follow bit for bit.
TEST(PngReader, PaethTiesFollowTheStandardOrder)
{
    // Row 0, 6, 2 traced: the estimate is 0 + 6 - 2 = 4, the distances are 4, 2 and 2, and b wins
    // the tie with c, giving 6.
    const struct
    {
        int a, b, c, expect;
    } cases[] = {
        {10, 20, 10, 20}, {20, 10, 10, 20}, {10, 10, 10, 10}, {4, 8, 6, 6}, {0, 6, 2, 6}, // pb = pc < pa: b
        {8, 2, 4, 8},                                                                     // pa = pc < pb: a
        {7, 7, 3, 7},                                                                     // pa = pb < pc: a
        {255, 0, 255, 0}, {0, 255, 255, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CApngDecoder::PaethPredictor(c.a, c.b, c.c), c.expect) << c.a << "," << c.b << "," << c.c;
}

TEST(ApngReader, ComposesBlendAndDisposeAndNumbersFrames)
{
    TempDir dir;
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, clear = 0, green = 0xFF00FF00;
    // Three green pixels and one clear one at the lower right. The clear pixel tells the blend
    // modes apart: over keeps what lies beneath, replace punches a hole.
    CImage32 hole = Flat(2, 2, green);
    hole.PixelSetNC(1, 1, TBpp32::FromWord(clear));
    // The default image is the first frame; the second is drawn over it and restored afterwards; the
    // third replaces its rectangle, transparency included; the fourth clears its rectangle after it.
    TPngBuilder inside;
    // The delay of 1 over 0 is deliberate: APNG reads a zero denominator as 100, so this frame
    // lasts 0.01 seconds.
    inside.Header(4, 4).Animation(5, 0).Control(4, 4, 0, 0, 1, 0, 0, 0).Data(Flat(4, 4, red));
    // Restored afterwards (2) and blended over (1), so its green must be gone when the next frame
    // is drawn.
    inside.Control(2, 2, 1, 1, 3, 10, 2, 1).FrameData(hole);
    // Replaces its rectangle (0) and clears it afterwards (1), which leaves 0,0 empty from the
    // next frame on.
    inside.Control(2, 2, 0, 0, 1, 4, 1, 0).FrameData(hole);
    inside.Control(1, 1, 3, 3, 1, 4, 0, 1).FrameData(Flat(1, 1, blue));
    inside.Control(1, 1, 3, 0, 1, 4, 0, 0).FrameData(Flat(1, 1, blue)).End();
    WriteBytes(dir.Path("inside.png"), inside.bytes);
    const std::vector<TFrame> frames = ReadFrames(dir / "inside.png");
    ASSERT_EQ(frames.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frames[size_t(i)].number, i);
    auto at = [&](int f, int x, int y) { return frames[size_t(f)].image.PixelGetNC(x, y).Word(); };
    EXPECT_EQ(at(0, 2, 2), red);
    // The rectangle starts at 1,1, so canvas pixel 1,1 is the patch's green corner and 2,2 is its
    // clear one.
    EXPECT_EQ(at(1, 1, 1), green); // over: opaque source replaces
    EXPECT_EQ(at(1, 2, 2), red);   // over: a clear source keeps what is there
    EXPECT_EQ(at(2, 2, 2), red);   // frame 1 was restored away before frame 2
    EXPECT_EQ(at(2, 0, 0), green);
    EXPECT_EQ(at(2, 1, 1), clear); // source blend keeps the hole
    EXPECT_EQ(at(3, 0, 0), 0u);    // frame 2 was cleared to the background after it
    EXPECT_EQ(at(3, 3, 3), blue);
    EXPECT_EQ(at(4, 3, 0), blue);
    // Read all at once, the frames compose the same.
    {
        // Reading into an array takes another entry point, so it is compared with the step-by-step
        // result frame for frame.
        class_array<CImage32, CApngDecoder::kMaxFrames> all;
        CApngDecoder decoder;
        ASSERT_TRUE(decoder.Decode(dir / "inside.png", &all));
        ASSERT_EQ(all.count, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Difference(*all[i], frames[size_t(i)].image), "") << i;
    }
    // 0.01 + 0.3 + 3 * 0.25 = 1.06 seconds.
    EXPECT_NEAR(CApngDecoder::TotalSec(dir / "inside.png"), 0.01 + 0.3 + 0.25 + 0.25 + 0.25, 1e-9);
    // Plays starts at -1 so that an untouched value can't pass for the expected 0.
    int w = 0, h = 0, count = 0, plays = -1;
    EXPECT_TRUE(CApngDecoder::IsAPNG(dir / "inside.png", &w, &h, &count, &plays));
    EXPECT_EQ(std::vector<int>({w, h, count, plays}), std::vector<int>({4, 4, 5, 0}));

    // A default image outside the animation comes first, then every animation frame: 0, 1, 1, 2.
    TPngBuilder outside;
    // No frame control stands before IDAT, so this picture isn't part of the animation. The
    // declared count is 3, although the reader yields four pictures.
    outside.Header(3, 3).Animation(3, 2).Data(Flat(3, 3, blue));
    outside.Control(3, 3, 0, 0, 1, 5, 0, 0).FrameData(Flat(3, 3, red));
    outside.Control(3, 3, 0, 0, 1, 5, 0, 0).FrameData(Flat(3, 3, green));
    outside.Control(1, 1, 0, 0, 1, 5, 0, 0).FrameData(Flat(1, 1, blue)).End();
    WriteBytes(dir.Path("outside.png"), outside.bytes);
    const std::vector<TFrame> shown = ReadFrames(dir / "outside.png");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(std::vector<int>({shown[0].number, shown[1].number, shown[2].number, shown[3].number}),
              std::vector<int>({0, 1, 1, 2}));
    EXPECT_EQ(shown[0].image.PixelGetNC(1, 1).Word(), blue);
    EXPECT_EQ(shown[1].image.PixelGetNC(1, 1).Word(), red);
    EXPECT_EQ(shown[3].image.PixelGetNC(0, 0).Word(), blue);
    // The last frame covers a single pixel; the rest must still show the green frame before it.
    EXPECT_EQ(shown[3].image.PixelGetNC(1, 1).Word(), green);
    class_array<CImage32, CApngDecoder::kMaxFrames> all;
    CApngDecoder decoder;
    ASSERT_TRUE(decoder.Decode(dir / "outside.png", &all));
    ASSERT_EQ(all.count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Difference(*all[i], shown[size_t(i)].image), "") << i;

    // A plain PNG is one frame and not animated.
    ASSERT_TRUE(RunTool(std::string(Magick()) + " -size 5x5 xc:red PNG32:" + dir.Path("plain.png")));
    EXPECT_FALSE(CApngDecoder::IsAPNG(dir / "plain.png"));
    // Without an animation there are no delays to add up, so the length is 0, unlike the encoder's
    // own still, which lasts one second.
    EXPECT_EQ(CApngDecoder::TotalSec(dir / "plain.png"), 0.0);
    EXPECT_EQ(ReadFrames(dir / "plain.png").size(), 1u);
}

TEST(ApngReader, DamagedAndHostileFilesStopCleanly)
{
    TempDir dir;
    TPngBuilder good;
    good.Header(6, 5).Animation(2, 0).Control(6, 5, 0, 0, 1, 2, 0, 0).Data(Picture(6, 5, true));
    good.Control(3, 2, 1, 1, 1, 2, 0, 0).FrameData(Picture(3, 2, false)).End();
    // Kept as the intact original; each round below damages a fresh copy.
    const std::vector<uint8_t> bytes = good.bytes;

    // Cut anywhere and corrupted anywhere: the reader ends, never crashes, never reads outside the file.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        WriteBytes(dir.Path("cut.png"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        EXPECT_LE(ReadFrames(dir / "cut.png").size(), 2u) << cut;
        // The result isn't compared, because a cut file has no fixed length in time; the call just
        // has to return.
        CApngDecoder::TotalSec(dir / "cut.png");
    }
    // Starts after the signature, since a file with a broken signature would be turned away before
    // its chunks are looked at.
    for (size_t i = 8; i < bytes.size(); ++i) {
        std::vector<uint8_t> bad = bytes;
        // XOR with a nonzero value changes the byte for certain, so no round tests the intact file
        // by accident.
        bad[i] ^= 0xA5;
        WriteBytes(dir.Path("bad.png"), bad);
        EXPECT_LE(ReadFrames(dir / "bad.png").size(), 2u) << i;
    }

    // A stream whose structure fails is broken and stops there. Pixel data that fails to unpack
    // costs that frame's picture but isn't counted as broken.
    struct TCase
    {
        const char* name;
        TPngBuilder file;
        size_t frames;
        bool broken;
    };
    std::vector<TCase> cases;
    {
        TPngBuilder b;
        b.Header(0, 5).Data(Picture(1, 1, false)).End();
        cases.push_back({"width 0", b, 0, true});
    }
    {
        TPngBuilder b;
        // One pixel past the largest allowed width, and without picture data, as the header alone
        // has to be refused.
        b.Header(CDovid::kMaxResolution + 1, 1).End();
        cases.push_back({"too wide", b, 0, true});
    }
    {
        TPngBuilder b;
        b.Header(4, 4).Animation(2, 0).Control(4, 4, 0, 0, 1, 1, 0, 0).Data(Flat(4, 4, 0xFF123456));
        // A width of 3 starting at x = 2 ends at 5 on a canvas 4 wide. The frame before it is
        // still delivered, hence the expected count of 1.
        b.Control(3, 3, 2, 0, 1, 1, 0, 0).FrameData(Flat(3, 3, 0)).End();
        cases.push_back({"frame past the canvas", b, 1, true});
    }
    {
        TPngBuilder b;
        b.Header(4, 4).Chunk("IDAT", {0x78, 0x9C, 1, 2, 3, 4}).End();
        cases.push_back({"data that does not inflate", b, 1, false});
    }
    {
        TPngBuilder b;
        // Valid zlib data of two rows, 34 bytes, where the header calls for four rows, 68 bytes.
        b.Header(4, 4).Data(Flat(4, 2, 0xFF00FF00)).End();
        cases.push_back({"too few rows", b, 1, false});
    }
    {
        TPngBuilder b;
        b.Header(4, 4);
        // Declares over two billion bytes while three follow, so the reader has to measure the
        // length against the file before using it.
        TPngBuilder::Put32(b.bytes, 0x7FFFFFF0u);
        b.bytes.insert(b.bytes.end(), {'I', 'D', 'A', 'T', 1, 2, 3});
        cases.push_back({"chunk longer than the file", b, 0, true});
    }
    for (TCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.Path("case.png"), c.file.bytes);
        CApngDecoder decoder;
        const std::vector<TFrame> frames = ReadFrames(dir / "case.png", &decoder);
        EXPECT_EQ(frames.size(), c.frames);
        EXPECT_EQ(decoder.Broken(), c.broken);
        if (!c.broken && !frames.empty()) {
            // A frame that does not inflate into whole rows is cleared and reported.
            EXPECT_TRUE(decoder.FrameDamaged());
            // Zero even for the case whose first rows were valid green: a short frame is cleared
            // as a whole, not shown in part.
            EXPECT_EQ(frames[0].image.PixelGetNC(0, 0).Word(), 0u);
            EXPECT_EQ(frames[0].image.Width(), 4);
        }
    }

    // More than 1024 frames: the reader stops at 1024.
    TPngBuilder many;
    many.Header(1, 1).Animation(1100, 0).Control(1, 1, 0, 0, 1, 1, 0, 0).Data(Flat(1, 1, 0xFF000000));
    // The white pixel is packed once and reused for all the later frames.
    const std::vector<uint8_t> one = TPngBuilder::Packed(Flat(1, 1, 0xFFFFFFFF));
    for (int i = 1; i < 1100; ++i) {
        many.Control(1, 1, 0, 0, 1, 1, 0, 0);
        std::vector<uint8_t> d;
        // The frame data is put together by hand here, so the shared counter has to be advanced as
        // FrameData would do.
        TPngBuilder::Put32(d, many.sequence++);
        d.insert(d.end(), one.begin(), one.end());
        many.Chunk("fdAT", d);
    }
    many.End();
    WriteBytes(dir.Path("many.png"), many.bytes);
    CApngDecoder decoder;
    EXPECT_EQ(ReadFrames(dir / "many.png", &decoder).size(), size_t(CApngDecoder::kMaxFrames));
    // Stopping at the limit is reported as broken, so the caller can tell a shortened animation
    // from a complete one.
    EXPECT_TRUE(decoder.Broken());
    // Streamed, every frame comes; read into an array, the bound holds all the same.
    CApngDecoder stream;
    // Streaming lifts the limit because the frames aren't gathered in a fixed array by the
    // decoder.
    stream.SetStreaming(true);
    const std::vector<TFrame> all = ReadFrames(dir / "many.png", &stream);
    ASSERT_EQ(all.size(), 1100u);
    EXPECT_FALSE(stream.Broken());
    // Numbers count from 0, so the last of 1100 frames is 1099. It is white where the first is
    // black, which shows that the later frames were really drawn.
    EXPECT_EQ(all.back().number, 1099);
    EXPECT_EQ(all.back().image.PixelGetNC(0, 0).Word(), 0xFFFFFFFFu);
    class_array<CImage32, CApngDecoder::kMaxFrames> kept;
    // The same decoder is used again with streaming still on. Decode returns true for the frames
    // it kept, and Broken tells that the rest was left out.
    EXPECT_TRUE(stream.Decode(dir / "many.png", &kept));
    EXPECT_EQ(kept.count, CApngDecoder::kMaxFrames);
    EXPECT_TRUE(stream.Broken());

    // Eleven bytes without a PNG signature: refused outright, unlike a damaged PNG, which may
    // still yield frames.
    WriteBytes(dir.Path("text.png"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    class_array<CImage32, CApngDecoder::kMaxFrames> frames;
    EXPECT_FALSE(CApngDecoder().Decode(dir / "text.png", &frames));
    EXPECT_FALSE(CApngDecoder::IsAPNG(dir / "text.png"));
    EXPECT_EQ(CApngDecoder::TotalSec(dir / "missing.png"), 0.0);
}

// A frame control followed by another holds no data: that frame is still a frame of the animation, drawing
// nothing for its time, and is said to be the damaged one; no frame after it is called missing.
TEST(ApngReader, AFrameWithoutDataShowsThePictureBeforeIt)
{
    TempDir dir;
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    TPngBuilder b;
    b.Header(4, 4).Animation(4, 0).Control(4, 4, 0, 0, 1, 10, 0, 0).Data(Flat(4, 4, red));
    b.Control(2, 2, 0, 0, 1, 10, 0, 0).FrameData(Flat(2, 2, blue));
    // No data follows this control. Its delay of 3/10 differs from the others, so the test can
    // tell that this very frame was kept.
    b.Control(4, 4, 0, 0, 3, 10, 0, 0);
    b.Control(1, 1, 3, 3, 1, 10, 0, 0).FrameData(Flat(1, 1, blue)).End();
    WriteBytes(dir.Path("hole.png"), b.bytes);
    CApngDecoder decoder;
    const std::vector<TFrame> frames = ReadFrames(dir / "hole.png", &decoder);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[2].num, 3);
    EXPECT_EQ(Difference(frames[2].image, frames[1].image), "");
    EXPECT_EQ(frames[3].image.PixelGetNC(3, 3).Word(), blue);
    // The blue square from the second frame is still there, as neither the empty frame nor the
    // last one touches it.
    EXPECT_EQ(frames[3].image.PixelGetNC(0, 0).Word(), blue);
    // The empty frame counts as damaged, not missing. The list counts from 1, so the entry 3
    // stands for frames[2].
    EXPECT_EQ(decoder.Loss().Missing(), 0u);
    EXPECT_EQ(decoder.Loss().damaged, std::vector<int>{3});
}

// Read within an open's budget, the reader takes the canvas and what each frame needs before it
// allocates, gives each frame's share back when the frame is drawn, and gives the rest back on Release: a
// long animation never adds up to more than one frame's worth. A budget smaller than the canvas stops the
// read before anything is allocated. A canvas beyond what a read composes is said to be so.
TEST(ApngReader, ReadsWithinTheOpensBudget)
{
    TempDir dir;
    const int w = 64, h = 48;
    // 64 * 48 * 4 = 12,288 bytes.
    const uint64_t canvas = uint64_t(w) * h * 4;
    TPngBuilder b;
    b.Header(w, h).Animation(40, 0).Control(w, h, 0, 0, 1, 10, 0, 0).Data(Noise(w, h, 1));
    // Every third frame asks to be restored and every odd one is blended over. Offsets reach at
    // most 7 and 4, so the 32x24 patches stay inside the canvas.
    for (int k = 1; k < 40; ++k) {
        // Every way a frame is drawn: replacing, over, and disposed to the picture before it.
        b.Control(w / 2, h / 2, k % 8, k % 5, 1, 10, k % 3 == 0 ? 2 : 0, k % 2);
        b.FrameData(Noise(w / 2, h / 2, unsigned(k)));
    }
    b.End();
    WriteBytes(dir.Path("budget.png"), b.bytes);
    // Read without a budget or a sink, as the reference for the frames handed over below.
    const std::vector<TFrame> plain = ReadFrames(dir / "budget.png");
    ASSERT_EQ(plain.size(), 40u);

    COpenBudget budget(uint64_t(1) << 30);
    CApngDecoder decoder;
    decoder.SetStreaming(true);
    decoder.SetBudget(&budget);
    std::vector<uint64_t> held;
    size_t same = 0;
    decoder.SetFrameSink([&](const CImage32& composed) {
        // Taken while the frame is being handed over, so the figure still includes what that frame
        // needs. It is pushed first because the next line uses the list's length as the frame's
        // index.
        held.push_back(budget.Used());
        same += Difference(composed, plain[held.size() - 1].image).empty();
        return true;
    });
    ASSERT_TRUE(decoder.Open(dir / "budget.png"));
    // With null for every output, the composed frames reach the test through the sink alone.
    while (decoder.Decode(nullptr, nullptr, nullptr, nullptr, nullptr)) {
    }
    EXPECT_EQ(same, 40u) << "frames handed to the sink differ from the ones read into an image";
    ASSERT_EQ(held.size(), 40u);
    // The bound is 24,576 bytes, whereas forty canvases kept together would come to 491,520.
    for (const uint64_t used : held)
        EXPECT_LE(used, 2 * canvas);
    EXPECT_FALSE(decoder.Refused());
    // Release must come before the check, because the canvas share is held until then.
    decoder.Release();
    EXPECT_EQ(budget.Used(), 0u);

    // One byte short of the canvas, the tightest budget that still has to be refused. Used must
    // then be 0, so a refused request may not leave a part reserved.
    COpenBudget small(canvas - 1);
    CApngDecoder refused;
    refused.SetBudget(&small);
    EXPECT_TRUE(ReadFrames(dir / "budget.png", &refused).empty());
    EXPECT_TRUE(refused.Refused());
    EXPECT_EQ(small.Used(), 0u);

    TPngBuilder huge;
    // A canvas this size would need 4,292,870,400 bytes, just under 4 GiB. The single pixel of
    // data doesn't matter, as the refusal comes from the declared size.
    huge.Header(32760, 32760).Animation(1, 0).Data(Flat(1, 1, 0)).End();
    WriteBytes(dir.Path("huge.png"), huge.bytes);
    CApngDecoder big;
    EXPECT_TRUE(ReadFrames(dir / "huge.png", &big).empty());
    EXPECT_TRUE(big.Loss().tooLarge);
    // The declared size is kept even though nothing was composed, so that a caller can report it.
    EXPECT_EQ(big.Loss().width, 32760u);
    EXPECT_EQ(big.Loss().height, 32760u);
    EXPECT_FALSE(CApngDecoder::CanvasFits(32760, 32760));
    // 16000x16000 comes to 1,024,000,000 bytes and must still be accepted, which bounds the limit
    // from below.
    EXPECT_TRUE(CApngDecoder::CanvasFits(16000, 16000));
}

} // namespace
} // namespace vesk
