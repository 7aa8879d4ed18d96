// The file browser hands the thumbnailer files the user never opened: whatever their bytes, the provider
// must answer once, with a thumbnail of the fitted size or the one error, and the PNG of a reply must
// encode. The first byte picks the suffix (even: a single-file document, odd: a page document), the rest
// is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_scratch.h"
#include "thumbnail/png_write.h"
#include "thumbnail/thumbnail_provider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const bool single = (data[0] & 1) == 0;
    const std::string path =
        vesk::fuzz::ScratchPath("fuzz_thumbnail_provider", single ? "doc.qvp" : "doc.qvz");
    if (!vesk::fuzz::WriteScratch(path, size > 1 ? data + 1 : data, size > 1 ? size - 1 : 0)) return 0;
    // The box follows the first byte too, so that reductions, enlargements and an empty fit all run.
    const double side = double((data[0] >> 1) * 9);
    int answers = 0;
    std::optional<kv::TThumbnailReply> reply;
    kv::QvzThumbnailProvider().ProvideThumbnailForFileRequest(
        kv::TThumbnailRequest{path, {side, side}, 1},
        [&](std::optional<kv::TThumbnailReply> r, std::optional<kv::TThumbnailError> error) {
            ++answers;
            if (r.has_value() == error.has_value()) __builtin_trap();
            if (error && (error->code != kv::kThumbnailFailCode || error->text != kv::kThumbnailFailText))
                __builtin_trap();
            reply = std::move(r);
        });
    std::remove(path.c_str());
    if (answers != 1) __builtin_trap();
    if (!reply) return 0;
    const double w = reply->contextSize.width, h = reply->contextSize.height;
    if (w < 0 || h < 0 || w > side || h > side) __builtin_trap();
    kv::CBitmapContext context(w < 1 ? 1 : int(w), h < 1 ? 1 : int(h));
    if (!reply->drawingBlock(context)) __builtin_trap();
    std::vector<uint8_t> png;
    if (!kv::NEncodeThumbnailPNG(context.Pixels(), context.Width(), context.Height(), png) || png.size() < 8)
        __builtin_trap();
    return 0;
}
