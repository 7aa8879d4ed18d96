#include "thumbnail/thumbnail_provider.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "formats/native/qvi_info_thumb.h"
#include "formats/pagestore/qvz_check.h"
#include "vesk/geometry/rect.h"
#include "vesk/transform/resample.h"

namespace vesk {

bool OpenTARNELThumb(CImage32* image, nstring path, int* width, int* height)
{
    if (image == nullptr || width == nullptr || height == nullptr || path.size() < 4) return false;
    const char* suffix = path.data() + path.size() - 4;
    if (std::memcmp(suffix, ".qvp", 4) == 0)
        return qvpthumb::OpenQVPThumb(image, nstring(path), width, height);
    if (std::memcmp(suffix, ".qvz", 4) == 0) return OpenPXVThumb(*image, nstring(path), *width, *height);
    return false;
}

} // namespace vesk

namespace kv {

namespace {

// A side of the pixel box: points times scale, truncated toward zero; nothing for a product that is not a
// number, negative, or past what an image side can be.
int BoxSide(double points, double scale)
{
    const double v = points * scale;
    if (!(v > 0)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(v);
}

// The fitted thumbnail, or nothing when the reader failed, left the source without pixels or the
// destination could not be made.
std::optional<TThumbnailReply> Answer(QvzThumbnailProvider::TReader reader, const TThumbnailRequest& request)
{
    if (!(request.scale > 0) || !std::isfinite(request.scale)) return std::nullopt;
    vesk::CImage32 source, destination;
    int width = 0, height = 0;
    if (!reader(&source, vesk::nstring(request.path), &width, &height)) return std::nullopt;
    if (source.Width() < 1 || source.Height() < 1 || source.Buffer() == nullptr) return std::nullopt;
    const int boxWidth = BoxSide(request.maximumSize.width, request.scale);
    const int boxHeight = BoxSide(request.maximumSize.height, request.scale);
    const vesk::NRECT fit = vesk::FitRect(boxWidth, boxHeight, width, height);
    // A fit of nothing still gets an image: an image is never smaller than 1 x 1.
    if (!destination.Resize(fit.width, fit.height)) return std::nullopt;
    if (!vesk::Stretch(&destination, &source, 0, 0, destination.Width(), destination.Height(),
                       vesk::StretchAverage))
        return std::nullopt;
    // The block owns a copy of the pixels (copying the block copies them): it may be drawn after this
    // request is over. A copy refused memory comes out 1 x 1, which tells it by its size.
    vesk::CImage32 image(destination);
    if (image.Width() != destination.Width() || image.Height() != destination.Height()) return std::nullopt;
    const vesk::NRECT rect = fit;
    return TThumbnailReply::ReplyWithContextSize(
        fit.width / request.scale, fit.height / request.scale, [image, rect](CBitmapContext& context) {
            vesk::CImageLockPixelGuard<const vesk::CImage32> lock(&image);
            context.DrawImage(rect.x, rect.y, rect.width, rect.height,
                              reinterpret_cast<const uint8_t*>(image.Buffer()), image.Width(),
                              image.Height());
            return true;
        });
}

} // namespace

void QvzThumbnailProvider::ProvideThumbnailForFileRequest(const TThumbnailRequest& request,
                                                          const TThumbnailCompletion& done) const
{
    const CThumbnailLog log(kThumbnailerName, "Provider");
    (void)request.StartAccessing();
    std::optional<TThumbnailReply> reply;
    try {
        reply = Answer(reader, request);
    } catch (...) {
        // A damaged or hostile file may make a reader throw (a description that does not verify, memory
        // refused): that is a failed thumbnail like any other.
        reply.reset();
    }
    if (reply) {
        done(std::move(reply), std::nullopt);
        return;
    }
    if (log.DefaultEnabled()) log.Log("OpenTARNELThumb fail: " + request.path);
    done(std::nullopt, TThumbnailError{kThumbnailerId, kThumbnailFailCode, kThumbnailFailText});
}

} // namespace kv
