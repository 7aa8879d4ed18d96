/*
 * Runs the encoder behind the msf_gif calls over small generated RGBA frames and checks what it
 * writes in several ways: against exact bytes, through a small GIF reader, against a second encode
 * of the same frames, and with ImageMagick. Encode takes a list of frames through begin, frame,
 * end and free; ParseGif turns the file back into TGifFrame records, whose control bytes, tables
 * and indices the tests compare. The alpha threshold and repeat count are globals rather than
 * parameters, so each test holds a GifSettings object while it encodes. Tests that look into the
 * encoder's state or use its streaming calls drive msf_gif_state themselves.
 */
#include "formats/codec/gif_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/formats/codec/codec_fixture.h"
#include "vesk/core/simd.h"

namespace {

using namespace vesk_codec_test;

// The settings are process-wide: every test starts from the callers' defaults and leaves them so.
struct GifSettings
{
    // This has to be a named local that outlives the encode: an unnamed temporary would be
    // destroyed at the end of its own statement and put the zeros back too early.
    GifSettings(int threshold = 0, uint16_t repeat = 0)
    {
        msf_gif_alpha_threshold = threshold;
        msf_gif_repeat_count = repeat;
    }
    // Also runs when a failed ASSERT returns from the test early, so its threshold cannot leak
    // into the next one. It writes zeros, not the earlier values, so a nested object would wipe
    // the settings of the outer one.
    ~GifSettings()
    {
        msf_gif_alpha_threshold = 0;
        msf_gif_repeat_count = 0;
    }
};

// Each frame holds w * h * 4 bytes without row padding, and delays needs an entry for every frame.
// The result is empty when msf_gif_begin refuses the size.
std::vector<uint8_t> Encode(int w, int h, const std::vector<std::vector<uint8_t>>& frames,
                            const std::vector<int>& delays, int maxDepth = 16, int pitch = 0)
{
    msf_gif_state state = {};
    if (!msf_gif_begin(&state, w, h)) return {};
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t> copy = frames[i];
        uint8_t* data = copy.data();
        if (pitch < 0) data += size_t(h - 1) * size_t(w) * 4;
        // EXPECT, because ASSERT can't be used in a function that returns a value; after a failed
        // frame the loop goes on and msf_gif_end is still reached.
        EXPECT_EQ(msf_gif_frame(&state, pitch < 0 ? copy.data() : data, delays[i], maxDepth, pitch), 1);
    }
    msf_gif_result result = msf_gif_end(&state);
    // The bytes are copied out first, since msf_gif_free takes the result's buffer away.
    std::vector<uint8_t> out(static_cast<uint8_t*>(result.data),
                             static_cast<uint8_t*>(result.data) + result.dataSize);
    msf_gif_free(result);
    return out;
}

// What a reader sees of one frame.
struct TGifFrame
{
    // Bit 0 is the transparency flag and bits 2 to 4 the disposal method, so 0x05 is method 1
    // (leave in place) and 0x09 is method 2 (restore to background).
    uint8_t packed = 0; // of the graphic control extension
    int delay = 0;
    int tableBits = 0;
    std::vector<uint8_t> table; // 3 bytes per entry
    std::vector<int> indices;
};

// A plain GIF reader of what the encoder writes: the frames' control data, colour tables and indices.
bool ParseGif(const std::vector<uint8_t>& file, std::vector<TGifFrame>& frames, int* repeat = nullptr)
{
    // The fixed start is 32 bytes: signature 6, screen descriptor 7 without a global table,
    // looping extension 19. The loop count sits at 13 + 3 + 11 + 2 = 29, and at least one more
    // byte must follow.
    if (file.size() < 33 || std::string(file.begin(), file.begin() + 6) != "GIF89a") return false;
    const int w = file[6] | file[7] << 8, h = file[8] | file[9] << 8;
    if (repeat) *repeat = file[29] | file[30] << 8;
    size_t at = 32;
    while (at < file.size() && file[at] == 0x21) {
        TGifFrame f;
        // The control extension takes 8 bytes: 21 F9 04, packed, delay low, delay high,
        // transparent index, 0.
        f.packed = file[at + 3];
        f.delay = file[at + 4] | file[at + 5] << 8;
        at += 8;
        if (file[at] != 0x2C) return false;
        // The low three bits store the table's size exponent less one: 0x81 gives 2 bits, so 4
        // entries and 12 bytes.
        f.tableBits = (file[at + 9] & 7) + 1;
        at += 10;
        f.table.assign(file.begin() + long(at), file.begin() + long(at) + (3 << f.tableBits));
        at += size_t(3) << f.tableBits;
        const int minCode = file[at++];
        std::vector<uint8_t> data;
        // The sub-blocks are joined before decoding because a code may straddle the border between
        // two of them; a length of zero ends the list.
        while (file[at] != 0) {
            data.insert(data.end(), file.begin() + long(at) + 1, file.begin() + long(at) + 1 + file[at]);
            at += size_t(file[at]) + 1;
        }
        ++at;
        // LZW decoding.
        const int clear = 1 << minCode;
        std::vector<std::vector<int>> dict;
        auto reset = [&] {
            // The two extra empty entries hold the places of the clear and end codes, so that an
            // entry's position equals its code.
            dict.assign(size_t(clear) + 2, {});
            for (int i = 0; i < clear; ++i)
                dict[size_t(i)] = {i};
        };
        reset();
        // A prev of -1 means no code since the last clear, in which case the next code adds
        // nothing to the dictionary.
        int width = minCode + 1, prev = -1;
        size_t bit = 0;
        while (bit + size_t(width) <= data.size() * 8) {
            int code = 0;
            for (int i = 0; i < width; ++i, ++bit)
                code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
            if (code == clear) {
                reset();
                width = minCode + 1;
                prev = -1;
                continue;
            }
            if (code == clear + 1) break;
            std::vector<int> entry;
            if (code < int(dict.size())) {
                entry = dict[size_t(code)];
            } else if (prev >= 0 && code == int(dict.size())) {
                // The code names the entry that is only about to be added: the previous run plus
                // its own first index. With minCode 2, the indices 1 1 1 can arrive as codes 1 and
                // 6; when 6 is read the dictionary has 6 entries, so it decodes to 1 1.
                entry = dict[size_t(prev)];
                entry.push_back(entry[0]);
            } else {
                return false;
            }
            f.indices.insert(f.indices.end(), entry.begin(), entry.end());
            if (prev >= 0 && dict.size() < 4096) {
                std::vector<int> grown = dict[size_t(prev)];
                grown.push_back(entry[0]);
                dict.push_back(grown);
            }
            // The width must grow exactly when the writer's does, or every later code is misread.
            // With minCode 2 the dictionary starts at 6 entries, the second code makes 7 and the
            // third 8, so the fourth is read with 4 bits. GIF codes stop at 12 bits, hence the
            // 4096 limit above.
            if (int(dict.size()) == (1 << width) && width < 12) ++width;
            prev = code;
        }
        if (int(f.indices.size()) != w * h) return false;
        frames.push_back(f);
    }
    // The trailer must be the very last byte, so stray data after it fails too.
    return at < file.size() && file[at] == 0x3B && at + 1 == file.size();
}

// Red is the top byte and alpha the lowest: 0x336699FF gives 33 66 99 FF on any host.
std::vector<uint8_t> Pixels(int w, int h, uint32_t rgba)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < w * h; ++i)
        out.insert(out.end(), {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)});
    return out;
}

TEST(GifEncoder, OneOpaquePixelByteForByte)
{
    GifSettings settings;
    const std::vector<uint8_t> file = Encode(1, 1, {Pixels(1, 1, 0xFF0000FF)}, {100});
    // The two LZW bytes are 4 | 1 << 3 | 5 << 6 = 0x14C, stored low byte first.
    const std::vector<uint8_t> expect = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x70, 0, 0, 0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A',
        'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0,
        // graphic control: do not dispose, transparency on; delay 100 = 64 00; index 0
        0x21, 0xF9, 0x04, 0x05, 0x64, 0x00, 0, 0,
        // image of 1 x 1 with a local table of 4 entries: transparent black, then red
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x81, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0,
        // minimum code size 2; one sub-block: clear (4), index 1, end (5), three bits each
        2, 2, 0x4C, 0x01, 0, 0x3B};
    EXPECT_EQ(file, expect);
}

TEST(GifEncoder, TransparencyDifferencingAndDisposal)
{
    GifSettings settings(128, 3);
    std::vector<uint8_t> picture;
    for (int i = 0; i < 6 * 4; ++i)
        picture.insert(picture.end(), {uint8_t(i * 10), uint8_t(255 - i * 7), uint8_t(i * 3), 255});
    // Alpha 0 lies below the threshold of 128, so the colour 12 34 56 must not turn up in the
    // table.
    const std::vector<uint8_t> clear = Pixels(6, 4, 0x12345600);
    const std::vector<uint8_t> file = Encode(6, 4, {picture, picture, clear, picture}, {12, 37, 5, 7});
    std::vector<TGifFrame> frames;
    int repeat = -1;
    ASSERT_TRUE(ParseGif(file, frames, &repeat));
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(repeat, 3);
    EXPECT_EQ(frames[0].delay, 12);
    EXPECT_EQ(frames[1].delay, 37);
    // The same picture again: every pixel shows the frame before through index 0.
    for (const int i : frames[1].indices)
        ASSERT_EQ(i, 0);
    for (const int i : frames[0].indices)
        ASSERT_NE(i, 0);
    // The frame before a transparent one is restored to the background after it.
    EXPECT_EQ(frames[0].packed, 0x05);
    // Disposal depends on the following frame: frame 2 is transparent, so frame 1 has to be
    // cleared away.
    EXPECT_EQ(frames[1].packed, 0x09);
    // An all-transparent frame: one colour, a table of four black entries, only index 0.
    EXPECT_EQ(frames[2].tableBits, 2);
    EXPECT_EQ(frames[2].table, std::vector<uint8_t>(12, 0));
    for (const int i : frames[2].indices)
        ASSERT_EQ(i, 0);
    // After a transparent frame nothing is differenced: the picture is drawn whole again.
    EXPECT_EQ(frames[3].indices, frames[0].indices);
    EXPECT_EQ(frames[3].packed, 0x05);
}

TEST(GifEncoder, DepthIsLoweredUntilTheColoursFit)
{
    GifSettings settings;
    std::mt19937 random(3);
    std::vector<uint8_t> noise(64 * 48 * 4);
    // 64 x 48 opaque noise gives 3072 pixels of nearly as many colours, far beyond a 256-entry
    // table. The fixed seed repeats the same noise on every run.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = i % 4 == 3 ? 255 : uint8_t(random());
    msf_gif_state state = {};
    ASSERT_EQ(msf_gif_begin(&state, 64, 48), 1);
    ASSERT_EQ(msf_gif_frame(&state, noise.data(), 4, 16, 0), 1);
    EXPECT_LT(state.previousFrame.depth, 16);
    EXPECT_LT(state.previousFrame.count, 256);
    EXPECT_EQ(state.previousFrame.rbits + state.previousFrame.gbits + state.previousFrame.bbits,
              state.previousFrame.depth);
    // The next frame starts from that depth, raised by 160 / the colour count (nothing for a full table);
    // a frame of few colours lets the one after it climb back.
    const int lowered = state.previousFrame.depth;
    std::vector<uint8_t> few = Pixels(64, 48, 0x336699FF);
    ASSERT_EQ(msf_gif_frame(&state, few.data(), 4, 16, 0), 1);
    EXPECT_EQ(state.previousFrame.depth, lowered);
    // Read before the next call replaces previousFrame. The division is whole: a count above 160
    // adds nothing, and one of 10 or fewer adds at least 16 and meets the cap.
    const int count = state.previousFrame.count;
    ASSERT_EQ(msf_gif_frame(&state, few.data(), 4, 16, 0), 1);
    EXPECT_EQ(state.previousFrame.depth, std::min(16, lowered + 160 / count));
    msf_gif_result result = msf_gif_end(&state);
    std::vector<uint8_t> file(static_cast<uint8_t*>(result.data),
                              static_cast<uint8_t*>(result.data) + result.dataSize);
    msf_gif_free(result);
    std::vector<TGifFrame> frames;
    ASSERT_TRUE(ParseGif(file, frames));
    EXPECT_EQ(frames[0].tableBits, 8);
    EXPECT_EQ(state.listHead, nullptr);
}

// The vector road computes the formula's keys: same bytes at every depth, with transparency, odd widths
// and bottom-up rows.
TEST(GifEncoder, VectorRoadMatchesThePlainFormula)
{
    // Random alpha falls on both sides of 100, so both roads meet opaque and transparent pixels. A
    // width of 37 leaves 5 pixels after four groups of eight.
    GifSettings settings(100);
    std::mt19937 random(11);
    std::vector<std::vector<uint8_t>> frames(3, std::vector<uint8_t>(37 * 23 * 4));
    for (auto& f : frames)
        for (uint8_t& v : f)
            v = uint8_t(random());
    for (const int depth : {16, 12, 9, 6, 3, 1}) {
        for (const int pitch : {0, -37 * 4}) {
            std::vector<uint8_t> plain, vector;
            {
                // The braces end this level object before the next one is made.
                vesk::CSimdLevelForTests level(vesk::TSimdLevel::Plain);
                plain = Encode(37, 23, frames, {1, 2, 3}, depth, pitch);
            }
            {
                vesk::CSimdLevelForTests level(vesk::TSimdLevel::Avx2);
                vector = Encode(37, 23, frames, {1, 2, 3}, depth, pitch);
            }
            // Two failed encodes would both be empty and compare equal.
            ASSERT_FALSE(plain.empty());
            EXPECT_EQ(plain, vector) << "depth " << depth << " pitch " << pitch;
        }
    }
    // Bottom-up rows encode as the same picture stored top-down.
    std::vector<uint8_t> flipped(frames[0].size());
    // A row is 37 * 4 = 148 bytes and 22 is the last row. With a negative pitch the first row
    // stored is the bottom of the picture.
    for (int y = 0; y < 23; ++y)
        std::copy(frames[0].begin() + y * 148, frames[0].begin() + (y + 1) * 148,
                  flipped.begin() + (22 - y) * 148);
    EXPECT_EQ(Encode(37, 23, {frames[0]}, {1}, 16, 0), Encode(37, 23, {flipped}, {1}, 16, -148));
}

TEST(GifEncoder, RefusedSizesAndFailedStatesWriteNothing)
{
    GifSettings settings;
    // GIF stores each side in 16 bits, which rules out 65536. 16384 x 16384 and 65535 x 4097 fit
    // that but are refused for their area, 2^28 pixels or slightly more.
    const struct
    {
        int w, h;
    } refused[] = {{0, 10}, {10, 0}, {65536, 1}, {1, 65536}, {16384, 16384}, {65535, 4097}, {-1, 5}};
    for (const auto& r : refused) {
        msf_gif_state state = {};
        EXPECT_EQ(msf_gif_begin(&state, r.w, r.h), 0) << r.w << "x" << r.h;
        EXPECT_EQ(state.listHead, nullptr);
        // Far smaller than most of the sizes above, so the call must return 0 without reading a
        // whole picture.
        uint8_t pixel[4] = {1, 2, 3, 4};
        EXPECT_EQ(msf_gif_frame(&state, pixel, 1, 16, 0), 0);
        const msf_gif_result result = msf_gif_end(&state);
        EXPECT_EQ(result.data, nullptr);
        EXPECT_EQ(result.dataSize, 0u);
    }
}

TEST(GifEncoder, FileVariantWritesTheSameBytes)
{
    GifSettings settings(128);
    std::vector<uint8_t> a = Pixels(5, 3, 0x102030FF), b = Pixels(5, 3, 0x102030FF), c = Pixels(5, 3, 0);
    // Byte 5 is the green of the second pixel, 0x20 before, so the second frame differs from the
    // first in one pixel. The third is wholly transparent.
    b[5] = 200;
    const std::vector<uint8_t> whole = Encode(5, 3, {a, b, c}, {3, 4, 5});
    std::vector<uint8_t> streamed;
    // Shaped like fwrite: returning count reports everything as written. It captures nothing, so
    // it converts to a plain function pointer, and the vector comes in through the last argument.
    auto sink = [](const void* data, size_t size, size_t count, void* out) -> size_t {
        auto* bytes = static_cast<std::vector<uint8_t>*>(out);
        bytes->insert(bytes->end(), static_cast<const uint8_t*>(data),
                      static_cast<const uint8_t*>(data) + size * count);
        return count;
    };
    msf_gif_state state = {};
    ASSERT_EQ(msf_gif_begin_to_file(&state, 5, 3, sink, &streamed), 1);
    for (auto* f : {&a, &b, &c})
        ASSERT_EQ(msf_gif_frame_to_file(&state, f->data(), f == &a ? 3 : f == &b ? 4 : 5, 16, 0), 1);
    EXPECT_EQ(msf_gif_end_to_file(&state), 1);
    EXPECT_EQ(streamed, whole);
}

// ImageMagick reads the animation back: frame count, delays and colours within a dither step.
TEST(GifEncoder, PeerDecodesFramesAndDelays)
{
    GifSettings settings;
    TempDir dir;
    std::vector<std::vector<uint8_t>> frames;
    // Red may wrap: x 19 in frame 2 gives 268, stored as 12. The comparison uses the stored byte,
    // so this does no harm.
    for (int f = 0; f < 3; ++f) {
        std::vector<uint8_t> p;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x)
                p.insert(p.end(), {uint8_t(x * 12 + f * 20), uint8_t(y * 15), uint8_t(f * 100), 255});
        frames.push_back(p);
    }
    WriteBytes(dir.Path("a.gif"), Encode(20, 16, frames, {12, 37, 100}));
    std::string delays;
    ASSERT_TRUE(RunTool(std::string("/usr/bin/identify -format \"%T,\" ") + dir.Path("a.gif"), &delays));
    // One comma per frame, so the text checks the frame count as well.
    EXPECT_EQ(delays, "12,37,100,");
    // Coalescing fills in pixels a later frame leaves transparent, so the output is three whole
    // pictures of 1280 bytes back to back.
    ASSERT_TRUE(RunTool(std::string(Magick()) + " " + dir.Path("a.gif") +
                        " -coalesce -depth 8 rgba:" + dir.Path("a.rgba")));
    const std::vector<uint8_t> raw = ReadBytes(dir.Path("a.rgba"));
    ASSERT_EQ(raw.size(), 3u * 20 * 16 * 4);
    for (size_t f = 0; f < 3; ++f)
        for (size_t i = 0; i < frames[f].size(); ++i)
            ASSERT_LE(std::abs(int(raw[f * frames[f].size() + i]) - int(frames[f][i])), 16)
                << "frame " << f << " byte " << i;
}

} // namespace
