/*
 * Holds file-writing helpers for the export commands, and the GIF writer. WriteSafely lets a
 * callback fill a temporary, which CSafeSave then commits if the callback succeeded. SaveGIF packs
 * the image as RGBA bytes, feeds one frame to msf_gif and hands the state to FinishGif, which ends
 * the encoder and writes the result through WriteSafely.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/commands/main_misc.h"
#include "formats/codec/gif_encoder.h"
#include "formats/native/safe_save.h"
#include "platform/mp4/mp4_writer.h"
#include "vesk/core/file.h"
#include "vesk/image/image32.h"

using namespace vesk;

namespace {

// Step at which a save is made to fail on purpose; it applies to later WriteSafely calls until it
// is set back to kStepNone.
CSafeSave::TStep gWriteFailAt = CSafeSave::kStepNone;

} // namespace

void MainMisc::SetWriteFailStep(int step)
{
    gWriteFailAt = CSafeSave::TStep(step);
}

bool MainMisc::WriteSafely(const std::wstring& path,
                           const std::function<bool(const std::wstring& temp)>& write, int* error)
{
    // The old file stays until the new one is complete.
    if (error) *error = 0;
    CSafeSave save;
    save.failAt = gWriteFailAt;
    if (!save.Begin(path)) {
        if (error) *error = errno;
        return false;
    }
    errno = 0;
    bool written = write(save.Temp());
    // Saved at once because Commit can overwrite errno. The caller gets the write's own code if
    // the write failed and Commit's code otherwise.
    const int writeError = errno;
    if (gWriteFailAt == CSafeSave::kStepWrite) written = false;
    errno = 0;
    if (save.Commit(written)) return true;
    if (error) *error = written ? errno : writeError;
    return false;
}

bool MainMisc::BeginVideo(Mp4Writer& writer, const std::wstring& path, uint32_t width, uint32_t height,
                          uint32_t bitRate, uint32_t fps)
{
    // A write killed half-way leaves its temporary behind, and nothing else ever looks for it: each video
    // write clears what dead processes left in its folder, as every safe save does.
    const size_t slash = path.find_last_of(L'/');
    // A bare name uses the current folder, videos/a.mp4 uses videos, and /a.mp4, with its slash at
    // 0, keeps one character and uses the root.
    NSweepTemporaries(slash == std::wstring::npos ? std::wstring(L".")
                                                  : path.substr(0, std::max<size_t>(slash, 1)));
    return writer.Initialize(path, width, height, bitRate, fps);
}

std::vector<uint8_t> MainMisc::GetGifData(const CImage32& image)
{
    const int w = image.Width(), h = image.Height();
    if (w <= 0 || h <= 0) return {};
    std::vector<uint8_t> data(size_t(w) * size_t(h) * 4);
    PutGifData(image, NRECT(w, h), data.data());
    return data;
}

void MainMisc::PutGifData(const CImage32& image, const NRECT& rect, uint8_t* data)
{
    const size_t pitch = size_t(image.Width()) * 4;
    CImageLockPixelGuard<const CImage32> lock(&image);
    for (int y = rect.y; y < rect.Bottom(); ++y) {
        const TBpp32* in = image.PixelAddressNC(rect.x, y);
        // data covers the whole image, not just rect, so a part lands at its own position: pixel
        // (2, 1) of a 10 wide image starts at byte 48.
        uint8_t* out = data + size_t(y) * pitch + size_t(rect.x) * 4;
        for (int x = 0; x < rect.width; ++x, out += 4) {
            out[0] = in[x].r;
            out[1] = in[x].g;
            out[2] = in[x].b;
            out[3] = in[x].a;
        }
    }
}

bool MainMisc::FinishGif(msf_gif_state* state, const std::wstring& path, bool* writeFailed, int* error)
{
    if (writeFailed) *writeFailed = false;
    if (error) *error = 0;
    msf_gif_result result = msf_gif_end(state);
    // An encoder failure returns with writeFailed false and error 0, which tells the caller that
    // no file was attempted.
    if (!result.data || result.dataSize == 0) {
        msf_gif_free(result);
        return false;
    }
    const bool written = WriteSafely(
        path,
        [&](const std::wstring& temp) {
            FILE* f = NFOpen(temp, L"wb");
            if (!f) return false;
            const bool all = std::fwrite(result.data, 1, result.dataSize, f) == result.dataSize;
            return std::fclose(f) == 0 && all;
        },
        error);
    msf_gif_free(result);
    if (!written && writeFailed) *writeFailed = true;
    return written;
}

bool MainMisc::SaveGIF(const CImage32& image, const std::wstring& path, bool transparent)
{
    // These are globals of msf_gif, so they are set again for each save. Threshold 128 makes alpha
    // 127 transparent, and 0 turns transparency off.
    msf_gif_alpha_threshold = transparent ? 128 : 0;
    msf_gif_repeat_count = 1;
    msf_gif_state state = {};
    if (!msf_gif_begin(&state, image.Width(), image.Height())) return false;
    std::vector<uint8_t> data = GetGifData(image);
    if (!msf_gif_frame(&state, data.data(), 100, 16, image.Width() * 4)) {
        msf_gif_free(msf_gif_end(&state));
        return false;
    }
    return FinishGif(&state, path);
}
