#include "thumbnail/png_write.h"

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

namespace kv {

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports by longjmp: only plain data lives in this frame, the rows are the caller's.
bool Encode(png_structp png, png_infop info, const uint8_t* rgba, int w, int h, std::vector<uint8_t>* out)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, &AppendBytes, &NoFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba + size_t(y) * size_t(w) * 4));
    png_write_end(png, info);
    return true;
}

} // namespace

bool NEncodeThumbnailPNG(const uint8_t* bgra, int w, int h, std::vector<uint8_t>& out)
{
    out.clear();
    if (bgra == nullptr || w <= 0 || h <= 0) return false;
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = bgra[i + 3];
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    const bool ok = info != nullptr && Encode(png, info, rgba.data(), w, h, &out);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) out.clear();
    return ok;
}

bool NWriteFileInPlace(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (path.empty()) return false;
    // The caller hands the finished picture, so a render that failed never reaches the file; a file the
    // caller made keeps its owner and mode.
    int fd = -1;
    do
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    bool ok = ftruncate(fd, 0) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n > 0)
            done += size_t(n);
        else
            ok = n < 0 && errno == EINTR;
    }
    // A full disk may only show at the sync; the reader must not meet a picture that was never stored.
    ok = ok && fsync(fd) == 0;
    if (!ok) (void)ftruncate(fd, 0);
    ok = close(fd) == 0 && ok;
    return ok;
}

} // namespace kv
