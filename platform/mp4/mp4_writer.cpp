#include "platform/mp4/mp4_writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

constexpr int64_t kMaxMacroblocks = Mp4Writer::kMaxMacroblocks;

// The encoder's frame threads: as many as it would choose itself (one and a half per processor), set so
// that what they hold is known before the encoder opens.
int EncoderThreads()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::min(64u, cores + cores / 2));
}

// Encoder messages are for developers: kept out of the user's terminal in release builds.
void LogLine(void* avcl, int level, const char* format, va_list args)
{
#ifdef NDEBUG
    (void)avcl, (void)level, (void)format, (void)args;
#else
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line(avcl, level, format, args, line, sizeof line, &prefix);
    std::fprintf(stderr, "mp4: %s", line);
#endif
}

// Full-range B, G, R, A rows into limited-range BT.709 luma and 2 x 2 averaged chroma, in 16-bit fixed
// point, as the stream is tagged. The planes are the even padded size: the last column and row repeat.
void ToYuv420(const uint8_t* bgra, int w, int h, uint8_t* const planes[], const int strides[])
{
    constexpr int kYR = 11966, kYG = 40254, kYB = 4064;
    constexpr int kUR = -6596, kUG = -22188, kUB = 28784;
    constexpr int kVR = 28784, kVG = -26145, kVB = -2639;
    constexpr int kLuma = (16 << 16) + (1 << 15);
    const int pw = w + (w & 1), ph = h + (h & 1);
    const size_t stride = size_t(w) * 4;
    for (int y = 0; y < ph; y += 2) {
        const uint8_t* r0 = bgra + size_t(std::min(y, h - 1)) * stride;
        const uint8_t* r1 = bgra + size_t(std::min(y + 1, h - 1)) * stride;
        uint8_t* y0 = planes[0] + size_t(y) * size_t(strides[0]);
        uint8_t* y1 = y0 + strides[0];
        uint8_t* u = planes[1] + size_t(y / 2) * size_t(strides[1]);
        uint8_t* v = planes[2] + size_t(y / 2) * size_t(strides[2]);
        for (int x = 0; x < pw; x += 2) {
            const size_t a = size_t(std::min(x, w - 1)) * 4, b = size_t(std::min(x + 1, w - 1)) * 4;
            const int b00 = r0[a], g00 = r0[a + 1], red00 = r0[a + 2];
            const int b01 = r0[b], g01 = r0[b + 1], red01 = r0[b + 2];
            const int b10 = r1[a], g10 = r1[a + 1], red10 = r1[a + 2];
            const int b11 = r1[b], g11 = r1[b + 1], red11 = r1[b + 2];
            y0[x] = uint8_t((kYR * red00 + kYG * g00 + kYB * b00 + kLuma) >> 16);
            y0[x + 1] = uint8_t((kYR * red01 + kYG * g01 + kYB * b01 + kLuma) >> 16);
            y1[x] = uint8_t((kYR * red10 + kYG * g10 + kYB * b10 + kLuma) >> 16);
            y1[x + 1] = uint8_t((kYR * red11 + kYG * g11 + kYB * b11 + kLuma) >> 16);
            const int sr = red00 + red01 + red10 + red11, sg = g00 + g01 + g10 + g11,
                      sb = b00 + b01 + b10 + b11;
            // Sums of four: the quarter folds into the shift.
            u[x / 2] = uint8_t((kUR * sr + kUG * sg + kUB * sb + (128 << 18) + (1 << 17)) >> 18);
            v[x / 2] = uint8_t((kVR * sr + kVG * sg + kVB * sb + (128 << 18) + (1 << 17)) >> 18);
        }
    }
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

class Mp4WriterImpl
{
public:
    ~Mp4WriterImpl() { Release(true); }

    bool Open(const std::string& target, uint32_t w, uint32_t h, uint32_t bitRate, uint32_t rate);
    TMp4Failure failure = TMp4Failure::kNone;
    int error = 0;
    bool Write(const uint8_t* bgra);
    bool Finish();
    void Discard() { Release(true); }

private:
    static int WritePacket(void* opaque, uint8_t* data, int size);
    static int64_t SeekTo(void* opaque, int64_t offset, int whence);
    bool Drain(bool flush);
    void Release(bool removeTemp);

    std::string target, temp;
    int fd = -1;
    bool ioFailed = false;
    bool failed = false;
    bool open = false;
    uint32_t width = 0, height = 0, fps = 0;
    int paddedW = 0, paddedH = 0;
    int64_t frameCount = 0;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

int Mp4WriterImpl::WritePacket(void* opaque, uint8_t* data, int size)
{
    auto* self = static_cast<Mp4WriterImpl*>(opaque);
    while (size > 0) {
        const ssize_t n = ::write(self->fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            self->ioFailed = true;
            return AVERROR(EIO);
        }
        data += n;
        size -= int(n);
    }
    return 0;
}

int64_t Mp4WriterImpl::SeekTo(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<Mp4WriterImpl*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return ::fstat(self->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(EIO);
    }
    const off_t at = ::lseek(self->fd, off_t(offset), whence & ~AVSEEK_FORCE);
    if (at < 0) {
        self->ioFailed = true;
        return AVERROR(EIO);
    }
    return int64_t(at);
}

void Mp4WriterImpl::Release(bool removeTemp)
{
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) avformat_free_context(format);
    format = nullptr;
    stream = nullptr;
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (removeTemp && !temp.empty()) ::unlink(temp.c_str());
    temp.clear();
    open = false;
}

bool Mp4WriterImpl::Open(const std::string& path, uint32_t w, uint32_t h, uint32_t bitRate, uint32_t rate)
{
    Release(true);
    failed = ioFailed = false;
    frameCount = 0;
    width = w, height = h, fps = rate;
    error = 0;
    failure = TMp4Failure::kSize;
    if (!Mp4Writer::SizeFits(w, h)) return false;
    failure = TMp4Failure::kSettings;
    if (rate < 1 || rate > INT_MAX || bitRate < 1) return false;
    paddedW = int(w + (w & 1));
    paddedH = int(h + (h & 1));
    failure = TMp4Failure::kFolder;
    error = EISDIR;
    if (path.empty() || path.back() == '/') return false;
    target = path;

    // The temporary beside the target, made exclusively: the path never goes to libavformat.
    std::string pattern = Folder(path) + "/.kv_mp4_" + std::to_string(::getpid()) + "_XXXXXX";
    fd = ::mkstemp(pattern.data());
    error = errno;
    if (fd < 0) return false;
    error = 0;
    failure = TMp4Failure::kEncoder;
    temp = pattern;
    ::fchmod(fd, 0644);

    av_log_set_callback(&LogLine);
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264 || avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr) < 0 || !format) {
        Release(true);
        return false;
    }
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    io = buffer ? avio_alloc_context(buffer, kBuffer, 1, this, nullptr, &WritePacket, &SeekTo) : nullptr;
    if (!io) {
        av_free(buffer);
        Release(true);
        return false;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;

    codec = avcodec_alloc_context3(h264);
    stream = avformat_new_stream(format, nullptr);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!codec || !stream || !frame || !packet) {
        Release(true);
        return false;
    }
    codec->width = paddedW;
    codec->height = paddedH;
    codec->time_base = AVRational{1, int(rate)};
    codec->framerate = AVRational{int(rate), 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->bit_rate = int64_t(bitRate);
    codec->profile = FF_PROFILE_H264_HIGH;
    codec->colorspace = AVCOL_SPC_BT709;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    codec->color_range = AVCOL_RANGE_MPEG;
    const Mp4Writer::TPipeline pipeline = Mp4Writer::Pipeline(w, h);
    codec->thread_count = pipeline.threads;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(codec->priv_data, "profile", "high", 0);
    if (pipeline.lookahead != Mp4Writer::kDefaultLookahead)
        av_opt_set_int(codec->priv_data, "rc-lookahead", pipeline.lookahead, 0);
    if (avcodec_open2(codec, h264, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, codec) < 0) {
        Release(true);
        return false;
    }
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    if (avformat_write_header(format, nullptr) < 0 || ioFailed) {
        Release(true);
        return false;
    }

    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = paddedW;
    frame->height = paddedH;
    if (av_frame_get_buffer(frame, 0) < 0) {
        Release(true);
        return false;
    }
    failure = TMp4Failure::kNone;
    open = true;
    return true;
}

bool Mp4WriterImpl::Drain(bool flush)
{
    if (flush && avcodec_send_frame(codec, nullptr) < 0) return false;
    for (;;) {
        const int got = avcodec_receive_packet(codec, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        if (packet->duration == 0) packet->duration = 1;
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(format, packet);
        av_packet_unref(packet);
        if (written < 0 || ioFailed) return false;
    }
}

bool Mp4WriterImpl::Write(const uint8_t* bgra)
{
    if (!open || failed || !bgra) return false;
    if (av_frame_make_writable(frame) < 0) {
        failed = true;
        return false;
    }
    ToYuv420(bgra, int(width), int(height), frame->data, frame->linesize);
    frame->pts = frameCount;
    if (avcodec_send_frame(codec, frame) < 0 || !Drain(false)) {
        failed = true;
        return false;
    }
    ++frameCount;
    return true;
}

bool Mp4WriterImpl::Finish()
{
    if (!open) return false;
    bool ok = !failed && Drain(true);
    ok = ok && av_write_trailer(format) == 0;
    if (io) avio_flush(io);
    ok = ok && !ioFailed && ::fsync(fd) == 0;
    ok = ok && ::close(fd) == 0;
    fd = -1;
    if (ok) {
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
        if (ok) {
            temp.clear();
            const int dir = ::open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
    }
    Release(true);
    return ok;
}

Mp4Writer::Mp4Writer() : impl(std::make_unique<Mp4WriterImpl>()) {}

bool Mp4Writer::SizeFits(uint32_t width, uint32_t height)
{
    if (width < 1 || height < 1 || width > INT_MAX / 4 || height > INT_MAX / 4) return false;
    const int64_t w = int64_t(width) + (width & 1), h = int64_t(height) + (height & 1);
    return ((w + 15) / 16) * ((h + 15) / 16) <= kMaxMacroblocks;
}

int Mp4Writer::Threads()
{
    return EncoderThreads();
}

namespace {

// The pixel term of HeldBytes: the frames in the look-ahead (the threads' own among them) and those on the
// threads, in bytes per pixel.
uint64_t PipelinePixelBytes(uint64_t n, int threads, int lookahead)
{
    const uint64_t t = uint64_t(std::max(1, threads));
    const uint64_t ahead = uint64_t(std::max(0, lookahead)) + t + 2;
    return 4 + 6 * std::min(n, ahead) + 4 * std::min(n, t);
}

} // namespace

Mp4Writer::TPipeline Mp4Writer::Pipeline(uint32_t width, uint32_t height, int threads)
{
    const uint64_t pixels = uint64_t(width + (width & 1)) * uint64_t(height + (height & 1));
    TPipeline p{std::max(1, threads), kDefaultLookahead};
    const auto held = [&] { return pixels * PipelinePixelBytes(UINT64_MAX, p.threads, p.lookahead); };
    // The look-ahead gives way first (its frames cost the most), then the threads.
    while (held() > kPipelineBytes && p.lookahead > kLeastLookahead)
        p.lookahead = std::max(kLeastLookahead, p.lookahead - 5);
    while (held() > kPipelineBytes && p.threads > 1)
        --p.threads;
    return p;
}

uint64_t Mp4Writer::HeldBytes(uint32_t width, uint32_t height, int64_t frames, int threads)
{
    // Fitted over the peaks of whole conversions (1000², 2000² and 4000²; 2 to 300 frames of noise and of a
    // moving pattern; 1 to 64 threads), with the conversion's three pictures of 4 bytes a pixel beside it:
    // never below them, at most 1.5 times them; refitted (10 and 100 frames of noise) since large frames get
    // a shorter pipeline. The encoder takes a frame's buffers as each frame comes and
    // gives none back until its pipeline is full: its look-ahead, and on each frame thread a frame whose
    // reconstruction and half-pixel planes cost more. Beside the frames each thread keeps its own tables and
    // stack. The writer's own frame in the video's colours (1.5 bytes a pixel) is in the pixel term.
    const uint64_t pixels = uint64_t(width + (width & 1)) * uint64_t(height + (height & 1));
    const TPipeline p = Pipeline(width, height, threads);
    const uint64_t t = uint64_t(p.threads);
    const uint64_t n = uint64_t(std::max<int64_t>(1, frames));
    constexpr uint64_t kMB = uint64_t(1) << 20;
    return 16 * kMB + t * 5 * kMB + pixels * PipelinePixelBytes(n, p.threads, p.lookahead);
}

uint64_t Mp4Writer::HeldAddressSpace(uint32_t width, uint32_t height, int64_t frames, int threads)
{
    // Fitted as HeldBytes, over the growth of the address space under the program's heap settings: never
    // below it, at most 1.4 times it.
    const uint64_t pixels = uint64_t(width + (width & 1)) * uint64_t(height + (height & 1));
    // Never fewer than three such buffers: the heap arenas and the encoder's own frames map them beside
    // the threads' when the threads are few.
    const uint64_t t = uint64_t(std::max(3, Pipeline(width, height, threads).threads));
    constexpr uint64_t kMB = uint64_t(1) << 20;
    return HeldBytes(width, height, frames, threads) + t * (12 * kMB + pixels * 11);
}

TMp4Failure Mp4Writer::Failure() const
{
    return impl->failure;
}

int Mp4Writer::Errno() const
{
    return impl->error;
}

Mp4Writer::~Mp4Writer()
{
    Discard();
}

bool Mp4Writer::Initialize(const nstring& path, uint32_t width, uint32_t height, uint32_t bitRate,
                           uint32_t fps)
{
    return impl->Open(nstring_to_utf8(path), width, height, bitRate, fps);
}

bool Mp4Writer::WriteFrame(const uint8_t* bgra)
{
    return impl->Write(bgra);
}

bool Mp4Writer::Finalize()
{
    return impl->Finish();
}

void Mp4Writer::Discard()
{
    impl->Discard();
}

} // namespace vesk
