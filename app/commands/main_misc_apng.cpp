#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "app/commands/main_misc.h"
#include "app/export/apng_dialogs.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "formats/codec/apng.h"
#include "formats/codec/gif_encoder.h"
#include "platform/mp4/mp4_writer.h"
#include "vesk/core/progress.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image32.h"

using namespace vesk;

CApngFrameFilter::CApngFrameFilter(int frames_, int seconds_, double total)
    : frames(frames_), seconds(seconds_)
{
    if (seconds < 0 || double(seconds) >= total) seconds = 0;
    step = seconds > 0 ? double(seconds) / total : 0;
}

bool CApngFrameFilter::Take(int index)
{
    const bool take = seconds == 0 || credit >= 1.0 || index == frames - 1;
    if (take) credit -= 1.0;
    credit += step;
    return take;
}

QString MainMisc::ApngLengthText(int frames, double total)
{
    return QString::number(frames) + QLatin1Char(' ') + Trans_StrChild(23) + QStringLiteral("  ") +
           QString::number(total, 'f', 1) + QLatin1Char(' ') + Trans_StrChild(24);
}

namespace {

// Conversions make videos of this rate whatever the source's delays.
constexpr uint32_t kConvertFps = 15;

// The source's facts and the two lines of the settings dialogs; false for a file that is no animation.
bool DescribeSource(const std::wstring& source, QLabel* first, QLabel* second, double* total)
{
    int w = 0, h = 0, n = 0, plays = 0;
    if (!CApngDecoder::IsAPNG(source, &w, &h, &n, &plays)) return false;
    *total = CApngDecoder::TotalSec(source);
    first->setText(Trans_StrChild(25) + QStringLiteral("  ") + QString::fromStdWString(source));
    second->setText(MainMisc::ApngLengthText(n, *total));
    return true;
}

int LimitSeconds(const CApngShortRows& rows)
{
    return rows.checkShort->isChecked() ? rows.seconds() : 0;
}

QString StartName(const std::wstring& source)
{
    const QFileInfo info(QString::fromStdWString(source));
    return info.absolutePath() + QLatin1Char('/') + info.fileName();
}

// Decodes every frame of the source and hands the frames the filter keeps, with their delay, to write.
template <class TWrite>
void ConvertFrames(const std::wstring& source, int seconds, double total, bool bench, TWrite write)
{
    int w = 0, h = 0, n = 0, plays = 0;
    CApngDecoder::IsAPNG(source, &w, &h, &n, &plays);
    CApngDecoder decoder;
    if (!decoder.Open(source)) return;
    CApngFrameFilter filter(n, seconds, total);
    CImage32 image;
    bool more = true;
    while (more) {
        bool produced = false;
        int index = 0, num = 0, den = 0;
        if (bench) MainBenchBegin();
        more = decoder.Decode(&image, &produced, &index, &num, &den);
        if (bench) MainBenchEnd(QStringLiteral("APNG Decode: "));
        if (!produced || den == 0) continue;
        BeginWaitCursor();
        if (filter.Take(index)) write(image, num, den);
        CallbackPercent(&QtProgress, double(index) / double(n) * 100.0);
        EndWaitCursor(0);
    }
}

// The video runs at a fixed rate, so a frame lasts as many video frames as its delay covers; a delay
// shorter than one video frame still shows the frame once.
int VideoHold(int num, int den)
{
    return std::max(1, int(std::lround(double(num) / double(den) * double(kConvertFps))));
}

void WarnWrite(const std::wstring& target)
{
    MainMisc::Prompts().warn(Main(),
                             Trans_StrChild(3) + QStringLiteral("\n\n") + QString::fromStdWString(target));
}

} // namespace

void MainMisc::Apng2MP4(const std::wstring& source)
{
    DialogConvertMp4 dialog(Main());
    double total = 0;
    if (!DescribeSource(source, dialog.rows.labelSource, dialog.rows.labelLength, &total)) return;
    if (dialog.exec() != QDialog::Accepted) return;
    const int seconds = LimitSeconds(dialog.rows);
    const int bitRate = dialog.getBps();
    const QString target =
        Prompts().saveName(Main(), QString(), StartName(source), QStringLiteral("MP4 (*.mp4)"));
    if (target.isEmpty()) return;
    Apng2MP4(source, target.toStdWString(), seconds, total, bitRate);
}

void MainMisc::Apng2Gif(const std::wstring& source)
{
    DialogConvertGif dialog(Main());
    double total = 0;
    if (!DescribeSource(source, dialog.rows.labelSource, dialog.rows.labelLength, &total)) return;
    if (dialog.exec() != QDialog::Accepted) return;
    const int seconds = LimitSeconds(dialog.rows);
    const QString target =
        Prompts().saveName(Main(), QString(), StartName(source), QStringLiteral("Animation GIF (*.gif)"));
    if (target.isEmpty()) return;
    Apng2Gif(source, target.toStdWString(), seconds, total);
}

void MainMisc::Apng2MP4(const std::wstring& source, const std::wstring& target, int seconds, double total,
                        int bitRate)
{
    int w = 0, h = 0, n = 0, plays = 0;
    if (!CApngDecoder::IsAPNG(source, &w, &h, &n, &plays)) return;
    Mp4Writer writer;
    MainBenchBegin();
    const bool ready =
        writer.Initialize(target, uint32_t(w), uint32_t(h), uint32_t(std::max(0, bitRate)), kConvertFps);
    MainBenchEnd(QStringLiteral("Mp4 Init: "));
    if (!ready) {
        Prompts().warn(Main(), Trans_StrKV(2720) + QStringLiteral("\n\n"));
        return;
    }
    BeforeQtProgress();
    bool written = true;
    ConvertFrames(source, seconds, total, true, [&](CImage32& image, int num, int den) {
        if (image.Width() != w || image.Height() != h) return;
        CImageLockPixelGuard<CImage32> lock(&image);
        for (int t = VideoHold(num, den); t > 0; --t) {
            MainBenchBegin();
            written = writer.WriteFrame(reinterpret_cast<const uint8_t*>(image.Buffer())) && written;
            MainBenchEnd(QStringLiteral("Mp4 Write: "));
        }
    });
    written = writer.Finalize() && written;
    AfterQtProgress();
    if (!written) WarnWrite(target);
}

void MainMisc::Apng2Gif(const std::wstring& source, const std::wstring& target, int seconds, double total)
{
    int w = 0, h = 0, n = 0, plays = 0;
    if (!CApngDecoder::IsAPNG(source, &w, &h, &n, &plays)) return;
    // A conversion owes nothing to the last export's choices: opaque, looping for ever.
    msf_gif_alpha_threshold = 0;
    msf_gif_repeat_count = 0;
    msf_gif_state state = {};
    if (!msf_gif_begin(&state, w, h)) return;
    BeforeQtProgress();
    ConvertFrames(source, seconds, total, false, [&](CImage32& image, int num, int den) {
        if (image.Width() != w || image.Height() != h) return;
        const int delay = int(double(num) / double(den) * 100.0);
        std::vector<uint8_t> data = GetGifData(image);
        msf_gif_frame(&state, data.data(), delay, 16, w * 4);
    });
    bool failed = false;
    FinishGif(&state, target, &failed);
    AfterQtProgress();
    if (failed) WarnWrite(target);
}
