// What the codec tests share: a scratch folder, the peer tools installed from Debian (ImageMagick, the
// libav command-line tools) run over our files, and small pictures with a value in every channel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image32.h"

namespace vesk_codec_test {

struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("kv_codec") {}
    std::string Path(const std::string& name) const { return TTempDir::operator/(name); }
    vesk::nstring operator/(const std::string& name) const { return vesk::utf8_to_nstring(Path(name)); }
};

// The Debian ImageMagick, never a wrapper earlier on the search path.
inline const char* Magick()
{
    return "/usr/bin/convert";
}

// Runs a shell command; its standard output, and whether it exited with 0.
inline bool RunTool(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = ::popen((command + (output ? "" : " >/dev/null") + " 2>/dev/null").c_str(), "r");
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

// What ImageMagick's identify reads of a GIF's frames: their delays in centiseconds.
inline std::vector<int> GifDelays(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(RunTool("/usr/bin/identify -format \"%T,\" '" + path + "'", &text)) << path;
    std::vector<int> delays;
    for (size_t at = 0; at < text.size();) {
        const size_t comma = text.find(',', at);
        if (comma == std::string::npos) break;
        delays.push_back(std::atoi(text.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return delays;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture whose pixels all differ: red and green follow x and y, blue both, alpha steps when asked.
inline vesk::CImage32 Picture(int w, int h, bool alpha, int seed = 0)
{
    vesk::CImage32 image;
    image.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.PixelSetNC(x, y,
                             vesk::TBpp32(uint8_t(x * 7 + y * 13 + seed), uint8_t(y * 31 + seed * 3),
                                          uint8_t(x * 17 + seed * 5),
                                          alpha ? uint8_t((x * 40 + y * 70 + seed) | 1) : uint8_t(255)));
    return image;
}

// The picture as ImageMagick's raw RGBA input.
inline std::vector<uint8_t> RawRgba(const vesk::CImage32& image)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const vesk::TBpp32 c = image.PixelGetNC(x, y);
            out.insert(out.end(), {c.r, c.g, c.b, c.a});
        }
    return out;
}

// First differing pixel as text, empty when the two are equal in size and pixels.
inline std::string Difference(const vesk::CImage32& a, const vesk::CImage32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return "size " + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) + " vs " +
               std::to_string(b.Width()) + "x" + std::to_string(b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.PixelGetNC(x, y) == b.PixelGetNC(x, y))) {
                char t[96];
                std::snprintf(t, sizeof t, "(%d,%d): %08x vs %08x", x, y, a.PixelGetNC(x, y).Word(),
                              b.PixelGetNC(x, y).Word());
                return t;
            }
    return {};
}

// The loop count of a GIF's application extension, -1 without one.
inline int LoopCount(const std::vector<uint8_t>& bytes)
{
    static const std::string kApp = "NETSCAPE2.0";
    auto at = std::search(bytes.begin(), bytes.end(), kApp.begin(), kApp.end());
    if (at == bytes.end() || bytes.end() - at < 15) return -1;
    const size_t i = size_t(at - bytes.begin()) + kApp.size();
    return bytes[i + 2] | (bytes[i + 3] << 8);
}

} // namespace vesk_codec_test
