#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "engine/base/dovid.h"
#include "engine/base/image_bands.h"
#include "formats/codec/picture_read.h"

namespace vesk {

namespace {

// The incremental decoder takes the bytes in steps of this size, with a progress report between them.
constexpr size_t kStep = size_t(256) << 10;
// A step decodes every row its bytes hold in one call, and a few bytes of a lossless picture can hold all
// of a huge one: the call runs on a thread of its own while this one reports at least this often.
constexpr int kBeatMs = 100;
constexpr const char* kStepThreadName = "webp decode";

// One step of the incremental decoder, reporting percent to the bands while it runs. *stopped is set when
// a report asked to stop; the step itself cannot be broken off and is waited for.
VP8StatusCode UpdateReporting(WebPIDecoder* decoder, const uint8_t* data, size_t size, CImageBands& out,
                              double percent, bool* stopped)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    std::thread worker;
    try {
        worker = std::thread([&] {
            // Named, so that a look at the process's threads tells the step from the pools' workers.
            pthread_setname_np(pthread_self(), kStepThreadName);
            const VP8StatusCode decoded = WebPIUpdate(decoder, data, size);
            std::lock_guard<std::mutex> lock(mutex);
            status = decoded;
            done = true;
            finished.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the step runs here, reported after it.
        return WebPIUpdate(decoder, data, size);
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(kBeatMs), [&] { return done; })) {
        lock.unlock();
        if (!*stopped && !out.Report(percent)) *stopped = true;
        lock.lock();
    }
    lock.unlock();
    worker.join();
    return status;
}

// A picture decoded whole into straight BGRA pixels, the rows after a cut left transparent.
struct TWebpPixels
{
    // Zeroed by the allocator: pages of a huge picture are the system's until the decoder writes them,
    // where a fill would pass over every pixel on the reporting thread first.
    struct TFree
    {
        void operator()(TBpp32* p) const { std::free(p); }
    };
    std::unique_ptr<TBpp32, TFree> pixels;
    int width = 0;
    int height = 0;
    int rowsRead = 0;
    uint64_t taken = 0;
};

// Decodes one WebP bitstream (a still file or an animation frame's fragment). kWhole, kCut (rowsRead rows
// arrived), kBad or kStopped; the percent reports run from base to base + span.
TPictureRead DecodeWhole(const uint8_t* data, size_t size, CImageBands& out, TWebpPixels& to, double base,
                         double span)
{
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return TPictureRead::kBad;
    if (features.width < 1 || features.height < 1 || features.width > CDovid::kMaxResolution ||
        features.height > CDovid::kMaxResolution)
        return TPictureRead::kBad;
    to.width = features.width;
    to.height = features.height;
    const uint64_t bytes = uint64_t(to.width) * uint64_t(to.height) * sizeof(TBpp32);
    // The lossless decoder keeps a whole picture of its own beside the one it fills, four bytes a pixel and
    // a few rows of cache, since its back-references reach any pixel decoded before; the lossy one keeps a
    // few rows. Taken with the picture, so that a refusal names the open's true need.
    constexpr uint64_t kLosslessCacheRows = 32;
    const uint64_t held =
        features.format == 2
            ? uint64_t(to.width) * (uint64_t(to.height) + kLosslessCacheRows) * sizeof(uint32_t)
            : 0;
    if (!out.Take(bytes + held)) return TPictureRead::kStopped;
    to.taken = bytes + held;
    to.pixels.reset(static_cast<TBpp32*>(std::calloc(size_t(bytes / sizeof(TBpp32)), sizeof(TBpp32))));
    if (!to.pixels) return TPictureRead::kStopped;
    WebPIDecoder* decoder = WebPINewRGB(MODE_BGRA, reinterpret_cast<uint8_t*>(to.pixels.get()), size_t(bytes),
                                        to.width * int(sizeof(TBpp32)));
    if (!decoder) return TPictureRead::kStopped;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (size_t at = 0; at < size && status == VP8_STATUS_SUSPENDED; at += kStep) {
        bool stopped = false;
        status = UpdateReporting(decoder, data, std::min(size, at + kStep), out,
                                 base + span * double(at) / double(size), &stopped);
        if (stopped || !out.Report(base + span * double(std::min(size, at + kStep)) / double(size))) {
            WebPIDelete(decoder);
            return TPictureRead::kStopped;
        }
    }
    int lastY = 0;
    if (!WebPIDecGetRGB(decoder, &lastY, nullptr, nullptr, nullptr)) lastY = 0;
    WebPIDelete(decoder);
    // The decoder's own picture is gone: the tiles the bands make next may use its room.
    out.Give(held);
    to.taken -= held;
    to.rowsRead = status == VP8_STATUS_OK ? to.height : std::clamp(lastY, 0, to.height);
    if (to.rowsRead < to.height)
        std::fill(to.pixels.get() + size_t(to.rowsRead) * size_t(to.width),
                  to.pixels.get() + size_t(to.width) * size_t(to.height), TBpp32());
    if (status == VP8_STATUS_OK) return TPictureRead::kWhole;
    return TPictureRead::kCut;
}

// Places the decoded picture at (left, top) of the bands, which are begun; bands it does not touch stay
// transparent without a pass over their pixels.
bool Place(const TWebpPixels& picture, int left, int top, CImageBands& out)
{
    const int width = out.Width(), height = out.Height();
    const int x0 = std::clamp(left, 0, width), x1 = std::clamp(left + picture.width, 0, width);
    if (x0 >= x1) return true;
    for (int b = 0; b < out.Bands(); ++b) {
        const int bandTop = b * CImageBands::kBand;
        const int rows = std::min(CImageBands::kBand, height - bandTop);
        if (bandTop + rows <= top || bandTop >= top + picture.height) continue;
        out.Clear(TBpp32());
        for (int k = 0; k < rows; ++k) {
            const int y = bandTop + k - top;
            if (y < 0 || y >= picture.height) continue;
            std::memcpy(out.BandRow(k) + x0,
                        picture.pixels.get() + size_t(y) * size_t(picture.width) + (x0 - left),
                        size_t(x1 - x0) * sizeof(TBpp32));
        }
        if (!out.Commit(b)) return false;
    }
    return true;
}

struct TDemuxClose
{
    WebPDemuxer* demux;
    ~TDemuxClose() { WebPDemuxDelete(demux); }
};

} // namespace

TPictureRead NReadWebpBands(const uint8_t* data, uint64_t size, CImageBands& out, TPictureInfo* info)
{
    TPictureInfo ignored;
    if (!info) info = &ignored;
    *info = TPictureInfo();
    if (NPictureKind(data, size) != TPictureKind::kWebp || size > uint64_t(SIZE_MAX))
        return TPictureRead::kBad;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size_t(size), &features) != VP8_STATUS_OK) return TPictureRead::kBad;
    TWebpPixels picture;
    struct TGive
    {
        CImageBands& out;
        TWebpPixels& picture;
        ~TGive() { out.Give(picture.taken); }
    } give{out, picture};

    if (!features.has_animation) {
        if (features.width > CDovid::kMaxResolution || features.height > CDovid::kMaxResolution)
            return TPictureRead::kBad;
        info->width = features.width;
        info->height = features.height;
        // The bands first: the refusal of a picture too large for the memory names its size.
        if (!out.Begin(features.width, features.height)) return TPictureRead::kStopped;
        const TPictureRead read = DecodeWhole(data, size_t(size), out, picture, 0.0, 50.0);
        if (read == TPictureRead::kBad || read == TPictureRead::kStopped) return read;
        info->rowsRead = picture.rowsRead;
        info->work = uint64_t(picture.width) * uint64_t(picture.rowsRead);
        if (!Place(picture, 0, 0, out)) return TPictureRead::kStopped;
        return read;
    }

    // An animation: its canvas, and the first frame where it lies on it. Only the frame is decoded.
    WebPData whole{data, size_t(size)};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    TDemuxClose demux{WebPDemuxPartial(&whole, &state)};
    if (!demux.demux || state == WEBP_DEMUX_PARSE_ERROR) return TPictureRead::kBad;
    const int width = int(WebPDemuxGetI(demux.demux, WEBP_FF_CANVAS_WIDTH));
    const int height = int(WebPDemuxGetI(demux.demux, WEBP_FF_CANVAS_HEIGHT));
    if (width < 1 || height < 1 || width > CDovid::kMaxResolution || height > CDovid::kMaxResolution)
        return TPictureRead::kBad;
    info->width = width;
    info->height = height;
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.demux, 1, &frame)) {
        // The file ends before its first frame: the canvas alone, said to be cut.
        if (state == WEBP_DEMUX_DONE) return TPictureRead::kBad;
        if (!out.Begin(width, height)) return TPictureRead::kStopped;
        return out.Report(100.0) ? TPictureRead::kCut : TPictureRead::kStopped;
    }
    const int left = frame.x_offset, top = frame.y_offset;
    const bool complete = frame.complete != 0;
    const uint8_t* fragment = frame.fragment.bytes;
    const size_t fragmentSize = frame.fragment.size;
    WebPDemuxReleaseIterator(&frame);
    if (!out.Begin(width, height)) return TPictureRead::kStopped;
    TPictureRead read = DecodeWhole(fragment, fragmentSize, out, picture, 0.0, 50.0);
    if (read == TPictureRead::kStopped) return read;
    if (read == TPictureRead::kBad) {
        // A frame whose data break before its header: the canvas stands, the frame is lost.
        info->rowsRead = 0;
        return out.Report(100.0) ? TPictureRead::kCut : TPictureRead::kStopped;
    }
    info->work = uint64_t(picture.width) * uint64_t(picture.rowsRead);
    if (!Place(picture, left, top, out)) return TPictureRead::kStopped;
    const bool cut = read == TPictureRead::kCut || !complete;
    info->rowsRead = cut ? std::min(height, top + picture.rowsRead) : height;
    return cut ? TPictureRead::kCut : TPictureRead::kWhole;
}

} // namespace vesk
