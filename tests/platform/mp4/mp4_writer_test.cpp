#include "platform/mp4/mp4_writer.h"

#include "tests/support/process_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace {

using vesk::Mp4Writer;

struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("kv_mp4") {}
    std::string Path(const std::string& name) const { return TTempDir::operator/(name); }
    vesk::nstring operator/(const std::string& name) const { return vesk::utf8_to_nstring(Path(name)); }
};

bool RunTool(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return status == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A smooth picture that moves with the frame number: B, G, R, A bytes, top row first.
std::vector<uint8_t> Frame(int w, int h, int n)
{
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = out.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = uint8_t(40 + 160 * x / w);
            p[1] = uint8_t(30 + 180 * y / h);
            p[2] = uint8_t((x + y + n * 4) % 256 < 128 ? 60 : 200);
            p[3] = 255;
        }
    return out;
}

// PSNR over the R, G, B bytes of a decoded frame against the source.
double Psnr(const std::vector<uint8_t>& bgra, const std::vector<uint8_t>& rgb, int w, int h)
{
    double sum = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double(bgra[i * 4 + size_t(2 - c)]) - double(rgb[i * 3 + size_t(c)]);
            sum += d * d;
        }
    const double mse = sum / (double(w) * h * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(Mp4Writer, StreamsProbeAsWritten)
{
    const struct
    {
        int w, h, fps, megabits, frames;
    } cases[] = {{64, 48, 8, 1, 10}, {65, 49, 15, 1, 5}, {320, 240, 30, 2, 60}, {16, 16, 1, 1, 1}};
    TempDir dir;
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + ".mp4";
        SCOPED_TRACE(name);
        std::vector<std::vector<uint8_t>> frames;
        {
            Mp4Writer writer;
            ASSERT_TRUE(writer.Initialize(dir / name, uint32_t(c.w), uint32_t(c.h),
                                          uint32_t(c.megabits) * 1000000, uint32_t(c.fps)));
            for (int i = 0; i < c.frames; ++i) {
                frames.push_back(Frame(c.w, c.h, i));
                ASSERT_TRUE(writer.WriteFrame(frames.back().data()));
            }
            ASSERT_TRUE(writer.Finalize());
            EXPECT_FALSE(writer.Finalize());
            EXPECT_FALSE(writer.WriteFrame(frames[0].data()));
        }
        std::string probe;
        ASSERT_TRUE(
            RunTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=codec_name,profile,width,height,nb_read_frames,color_space:format=duration "
                    "-of default=nw=1 " +
                        dir.Path(name),
                    &probe));
        const int pw = c.w + (c.w & 1), ph = c.h + (c.h & 1);
        EXPECT_NE(probe.find("codec_name=h264\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("profile=High\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("width=" + std::to_string(pw) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("height=" + std::to_string(ph) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("color_space=bt709\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(c.frames) + "\n"), std::string::npos)
            << probe;
        const size_t at = probe.find("duration=");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NEAR(std::stod(probe.substr(at + 9)), double(c.frames) / c.fps, 0.5 / c.fps) << probe;

        // The first and the last frame decode close to what went in (the padding cropped away).
        const std::string raw = dir.Path(name + ".rgb");
        ASSERT_TRUE(RunTool("ffmpeg -v error -y -i " + dir.Path(name) +
                            " -vf format=rgb24,crop=" + std::to_string(c.w) + ":" + std::to_string(c.h) +
                            ":0:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 " + raw));
        const std::vector<uint8_t> decoded = ReadBytes(raw);
        const size_t frameBytes = size_t(c.w) * size_t(c.h) * 3;
        ASSERT_EQ(decoded.size(), frameBytes * size_t(c.frames));
        const std::vector<uint8_t> first(decoded.begin(), decoded.begin() + long(frameBytes));
        const std::vector<uint8_t> last(decoded.end() - long(frameBytes), decoded.end());
        EXPECT_GE(Psnr(frames.front(), first, c.w, c.h), 30.0);
        EXPECT_GE(Psnr(frames.back(), last, c.w, c.h), 30.0);
    }
}

TEST(Mp4Writer, RefusalsLeaveAnOlderFileAlone)
{
    TempDir dir;
    {
        std::ofstream old(dir.Path("old.mp4"), std::ios::binary);
        old << "previous export";
    }
    const std::vector<uint8_t> old = ReadBytes(dir.Path("old.mp4"));
    const struct
    {
        const char* name;
        std::string path;
        uint32_t w, h, bitRate, fps;
    } refused[] = {
        {"fps 0", dir.Path("old.mp4"), 64, 48, 1000000, 0},
        {"bit rate 0", dir.Path("old.mp4"), 64, 48, 0, 8},
        {"width 0", dir.Path("old.mp4"), 0, 48, 1000000, 8},
        {"beyond the largest level", dir.Path("old.mp4"), 8192, 4352 + 16, 1000000, 8},
        {"missing folder", dir.Path("none/x.mp4"), 64, 48, 1000000, 8},
        {"a folder as the file", dir.Path(""), 64, 48, 1000000, 8},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        Mp4Writer writer;
        EXPECT_FALSE(writer.Initialize(vesk::utf8_to_nstring(r.path), r.w, r.h, r.bitRate, r.fps));
        const std::vector<uint8_t> frame(64 * 48 * 4, 128);
        EXPECT_FALSE(writer.WriteFrame(frame.data()));
        EXPECT_FALSE(writer.Finalize());
        EXPECT_EQ(ReadBytes(dir.Path("old.mp4")), old);
    }
    // The largest level's frame size is accepted.
    Mp4Writer largest;
    EXPECT_TRUE(largest.Initialize(dir / "largest.mp4", 8192, 4352, 1000000, 1));
    // Nothing but the older file and the finished one remain: no temporary is left behind.
    EXPECT_TRUE(largest.Finalize());
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"largest.mp4", "old.mp4"}));
}

// A writer given up half-way, by Discard or by going out of scope unfinished (a failure or an exception
// on the way), leaves an older file of the name as it was and no temporary.
TEST(Mp4Writer, AnUnfinishedWriteLeavesTheOlderFile)
{
    TempDir dir;
    {
        std::ofstream old(dir.Path("old.mp4"), std::ios::binary);
        old << "previous export";
    }
    const std::vector<uint8_t> old = ReadBytes(dir.Path("old.mp4"));
    for (bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "discarded" : "destroyed");
        {
            Mp4Writer writer;
            ASSERT_TRUE(writer.Initialize(dir / "old.mp4", 64, 48, 1000000, 8));
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(writer.WriteFrame(Frame(64, 48, i).data()));
            if (discard) {
                writer.Discard();
                EXPECT_FALSE(writer.Finalize());
            }
        }
        EXPECT_EQ(ReadBytes(dir.Path("old.mp4")), old);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.mp4"});
    }
}

// The kernel's figure of one line of /proc/self/status ("VmHWM", "VmRSS"), in bytes.
uint64_t StatusBytes(const char* name)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return uint64_t(std::stoull(line.substr(key.size()))) << 10;
    return 0;
}

// What writing frames of noise of w x h grows the resident memory by at its peak, measured in a child so that
// nothing before counts: 0 when the child failed.
uint64_t MeasuredPeak(const std::string& path, int w, int h, int frames)
{
    int fds[2];
    if (::pipe(fds) != 0) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::vector<uint8_t> frame(size_t(w) * size_t(h) * 4);
        uint32_t seed = 1;
        uint64_t grown = 0;
        const uint64_t before = StatusBytes("VmRSS");
        // The peak counts from here: the frame above is the caller's, not the writer's.
        std::ofstream("/proc/self/clear_refs") << "5";
        Mp4Writer writer;
        bool ok = writer.Initialize(vesk::utf8_to_nstring(path), uint32_t(w), uint32_t(h), 1000000, 15);
        for (int k = 0; ok && k < frames; ++k) {
            for (uint8_t& b : frame) {
                seed = seed * 1664525u + 1013904223u;
                b = uint8_t(seed >> 24);
            }
            ok = writer.WriteFrame(frame.data());
        }
        ok = ok && writer.Finalize();
        if (ok) grown = StatusBytes("VmHWM") - before;
        ::_exit(::write(fds[1], &grown, sizeof grown) == ssize_t(sizeof grown) ? 0 : 1);
    }
    ::close(fds[1]);
    uint64_t grown = 0;
    if (child < 0 || ::read(fds[0], &grown, sizeof grown) != ssize_t(sizeof grown)) grown = 0;
    ::close(fds[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return grown;
}

// What the writer holds grows with the frames it is given until the encoder's pipeline is full, then stays
// put however long the video: a conversion of ten frames is not charged what one of ten thousand is. The
// figure is never below what writing takes here, and not far above it.
TEST(Mp4Writer, HeldBytesFollowTheFramesUpToWhatTheEncoderHolds)
{
    for (const int threads : {1, 22, 64}) {
        SCOPED_TRACE(threads);
        uint64_t previous = 0;
        for (int frames = 1; frames <= 120; ++frames) {
            const uint64_t held = Mp4Writer::HeldBytes(4000, 4000, frames, threads);
            EXPECT_GE(held, previous) << frames;
            previous = held;
        }
        EXPECT_EQ(Mp4Writer::HeldBytes(4000, 4000, 10000, threads),
                  Mp4Writer::HeldBytes(4000, 4000, 100, threads));
        // Large frames get a shorter pipeline: what a long video of them holds stays near its bound, where
        // the encoder's own choice held gigabytes (57 frames of 4000 x 4000 look-ahead on 22 threads).
        const Mp4Writer::TPipeline large = Mp4Writer::Pipeline(4000, 4000, threads);
        EXPECT_GE(large.threads, 1);
        EXPECT_GE(large.lookahead, Mp4Writer::kLeastLookahead);
        EXPECT_LE(Mp4Writer::HeldBytes(4000, 4000, 10000, threads),
                  Mp4Writer::kPipelineBytes + (uint64_t(16 + 5 * large.threads) << 20));
        // Small frames keep the encoder's own pipeline.
        const Mp4Writer::TPipeline small = Mp4Writer::Pipeline(640, 480, threads);
        EXPECT_EQ(small.threads, threads);
        EXPECT_EQ(small.lookahead, Mp4Writer::kDefaultLookahead);
    }
    // The peaks of conversions on a machine of 22 encoder threads, in MiB: noise (10 frames) and a moving
    // pattern or noise (100 frames), with the conversion's three pictures of 4 bytes a pixel beside the
    // writer. The 2000 x 100 and 4000 x 4000 rows are of the shorter pipeline.
    const struct
    {
        uint32_t side;
        int frames;
        uint64_t peakMiB;
    } measured[] = {{1000, 10, 205},   {1000, 100, 513}, {2000, 10, 517},
                    {2000, 100, 1444}, {4000, 10, 1248}, {4000, 100, 1588}};
    for (const auto& m : measured) {
        SCOPED_TRACE(std::to_string(m.side) + " x " + std::to_string(m.frames));
        const double figure =
            double(Mp4Writer::HeldBytes(m.side, m.side, m.frames, 22) + uint64_t(m.side) * m.side * 12) /
            double(uint64_t(1) << 20);
        EXPECT_GE(figure, double(m.peakMiB));
        EXPECT_LE(figure, 1.5 * double(m.peakMiB));
    }

    // The growth of the address space over the same conversions, under the program's heap settings.
    const struct
    {
        uint32_t side;
        int frames;
        uint64_t peakMiB;
    } mapped[] = {{1000, 10, 572},   {1000, 100, 825}, {2000, 10, 1538},
                  {2000, 100, 2214}, {4000, 10, 1598}, {4000, 100, 1950}};
    for (const auto& m : mapped) {
        SCOPED_TRACE("mapped " + std::to_string(m.side) + " x " + std::to_string(m.frames));
        const double figure = double(Mp4Writer::HeldAddressSpace(m.side, m.side, m.frames, 22) +
                                     uint64_t(m.side) * m.side * 12) /
                              double(uint64_t(1) << 20);
        EXPECT_GE(figure, double(m.peakMiB));
        EXPECT_LE(figure, 1.5 * double(m.peakMiB));
    }

    // And here, with this machine's threads: ten frames of noise of 1000 x 1000.
    TempDir dir;
    const uint64_t peak = MeasuredPeak(dir.Path("noise.mp4"), 1000, 1000, 10);
    ASSERT_GT(peak, 0u);
    const uint64_t held = Mp4Writer::HeldBytes(1000, 1000, 10);
    // A sanitizer's shadow and red zones are resident beside what the encoder holds: the bounds are the
    // plain build's.
    if (vesk::test::kShadowFactor == 1) {
        EXPECT_GE(held, peak);
        EXPECT_LE(double(held), 1.5 * double(peak));
    }
}

} // namespace
