// The file browser's thumbnails of single-file (.qvp) and page-store (.qvz) documents: only the thumbnail
// the application stored when it saved the document is read, fitted into the requested box and handed
// back to be drawn. No layer is decoded, nothing is written and nothing is kept between requests, so
// requests may run on any thread, side by side.
#pragma once

#include "platform/quicklook/quicklook.h"
#include "vesk/core/base.h"
#include "vesk/image/image32.h"

namespace vesk {

// Picks the reader by the path's last four bytes, compared case-sensitively: ".qvp" reports the canvas
// size, ".qvz" the thumbnail's; both report a size of the thumbnail's proportions. Any other path fails
// without touching the file. path is UTF-8.
bool OpenTARNELThumb(CImage32* image, nstring path, int* width, int* height);

} // namespace vesk

namespace kv {

// The error domain: the organisation's reversed web host and ".thumbnailer".
inline constexpr const char* kThumbnailerId = "example.kestvormel.thumbnailer";
// The log's subsystem is the program's own name: its lines go to standard error, where the factory that
// ran it and a user reading that log know a command by the name it was started as.
inline constexpr const char* kThumbnailerName = "kestvormel-thumbnailer";
inline constexpr const char* kThumbnailFailText = "Failed to decode PXV image data.";
inline constexpr int kThumbnailFailCode = 1;

class QvzThumbnailProvider
{
public:
    using TReader = bool (*)(vesk::CImage32* image, vesk::nstring path, int* width, int* height);

    explicit QvzThumbnailProvider(TReader reader = &vesk::OpenTARNELThumb) : reader(reader) {}

    // Always ends by calling done exactly once: with a reply whose context is the fitted size in points,
    // or with the one error every failure gives (code 1, kThumbnailFailText), whatever the reader threw.
    void ProvideThumbnailForFileRequest(const TThumbnailRequest& request,
                                        const TThumbnailCompletion& done) const;

private:
    TReader reader;
};

} // namespace kv
