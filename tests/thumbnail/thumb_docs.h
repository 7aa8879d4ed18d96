// One line of the thumbnail readers' results, written by the application build's document maker and
// compared by the Qt-free build: a file's name, the reader's answer and size, the image's size and an
// FNV-1a hash of its pixels.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "vesk/image/image32.h"

namespace kv_test {

struct TThumbResult
{
    std::string name;
    bool ok = false;
    int width = 0, height = 0;
    int imageWidth = 0, imageHeight = 0;
    uint64_t hash = 0;

    TThumbResult() = default;
    TThumbResult(std::string name_, bool ok_, int w, int h, const vesk::CImage32& image)
        : name(std::move(name_)), ok(ok_), width(w), height(h), imageWidth(image.Width()),
          imageHeight(image.Height()), hash(PixelHash(image))
    {
    }

    static uint64_t PixelHash(const vesk::CImage32& image)
    {
        vesk::CImageLockPixelGuard<const vesk::CImage32> lock(&image);
        uint64_t h = 1469598103934665603ull;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(image.Buffer());
        if (p == nullptr) return 0;
        for (size_t i = 0, n = size_t(image.Width()) * size_t(image.Height()) * 4; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }

    std::string Line() const
    {
        std::ostringstream s;
        s << name << " " << ok << " " << width << " " << height << " " << imageWidth << " " << imageHeight
          << " " << hash;
        return s.str();
    }
};

} // namespace kv_test
