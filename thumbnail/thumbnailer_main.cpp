// kestvormel-thumbnailer -s SIZE INPUT OUTPUT: the desktop's thumbnail factory runs this for every .qvp and
// .qvz file its file browser shows (see kestvormel.thumbnailer). It asks the provider for one SIZE x SIZE
// thumbnail at one pixel per point and writes it to OUTPUT as an RGBA PNG, into that very file: the
// factory may have made OUTPUT and read it back through the descriptor it keeps.
// Exit status: 0 written, 1 no thumbnail (OUTPUT as it was, or empty), 2 wrong arguments.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "thumbnail/png_write.h"
#include "thumbnail/thumbnail_provider.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: %s -s SIZE INPUT OUTPUT\n", kv::kThumbnailerName);
    return 2;
}

// A size is a non-negative decimal number and nothing else.
bool ParseSize(const char* text, double& size)
{
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    size = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && std::isfinite(size) && size >= 0;
}

// The pixels the reply draws, at its context size in whole pixels (1 x 1 for an empty one), as a PNG.
bool Render(const kv::TThumbnailReply& reply, double scale, std::vector<uint8_t>& png)
{
    const auto pixels = [scale](double points) {
        const double v = std::round(points * scale);
        return v >= 1 && v < 1 << 20 ? int(v) : 1;
    };
    kv::CBitmapContext context(pixels(reply.contextSize.width), pixels(reply.contextSize.height));
    if (!reply.drawingBlock || !reply.drawingBlock(context)) return false;
    return kv::NEncodeThumbnailPNG(context.Pixels(), context.Width(), context.Height(), png);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], "-s") != 0) return Usage();
    double size = 0;
    if (!ParseSize(argv[2], size)) return Usage();
    const kv::TThumbnailRequest request{argv[3], {size, size}, 1.0};
    std::optional<kv::TThumbnailReply> reply;
    kv::QvzThumbnailProvider().ProvideThumbnailForFileRequest(
        request, [&reply](std::optional<kv::TThumbnailReply> r, std::optional<kv::TThumbnailError> error) {
            if (error) std::fprintf(stderr, "%s: %s\n", kv::kThumbnailerName, error->text.c_str());
            reply = std::move(r);
        });
    if (!reply) return 1;
    std::vector<uint8_t> png;
    try {
        if (!Render(*reply, request.scale, png)) return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (!kv::NWriteFileInPlace(argv[4], png)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kv::kThumbnailerName, argv[4],
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
