#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "app/commands/apng_timeline.h"
#include "app/commands/main_misc.h"
#include "app/export/apng_dialogs.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "formats/codec/apng.h"
#include "formats/codec/gif_encoder.h"
#include "platform/mp4/mp4_writer.h"
#include "vesk/core/progress.h"
#include "vesk/image/image32.h"

using namespace vesk;

QString MainMisc::ApngLengthText(int frames, double total)
{
    return QString::number(frames) + QLatin1Char(' ') + Trans_StrChild(23) + QStringLiteral("  ") +
           QString::number(total, 'f', 1) + QLatin1Char(' ') + Trans_StrChild(24);
}

namespace {

// "2, 5, 7" of the numbers listed, with "…" when the count is larger than the list.
QString NumberList(const std::vector<int>& numbers, int count)
{
    QStringList parts;
    for (const int n : numbers)
        parts << QString::number(n);
    QString text = parts.join(QStringLiteral(", "));
    if (count > int(numbers.size())) text += QStringLiteral(", \u2026");
    return text;
}

} // namespace

QString MainMisc::ApngLossText(const std::wstring& path, const TApngLoss& loss, bool nothing, int leftOut,
                               int limitLayers)
{
    QStringList lines;
    // Frames never read because the layers ran out are left out, not missing: the file may hold them.
    const int read = loss.read;
    const int64_t total = std::max<int64_t>(int64_t(loss.declared), int64_t(read) + std::max(0, leftOut));
    const QString of = QString::number(total);
    const uint32_t missing = leftOut > 0 ? 0 : loss.Missing();
    if (missing == 1) {
        lines << Trans_StrMain(742).arg(QString::number(total), of);
    } else if (missing == 2) {
        lines << Trans_StrMain(743).arg(QString::number(read + 1), QString::number(read + 2), of);
    } else if (missing > 2) {
        lines << Trans_StrMain(744).arg(QString::number(read + 1), QString::number(total), of);
    }
    if (loss.damagedCount == 1) {
        lines << Trans_StrMain(745).arg(QString::number(loss.damaged.front()), of);
    } else if (loss.damagedCount > 1) {
        lines << Trans_StrMain(746).arg(NumberList(loss.damaged, loss.damagedCount), of);
    }
    if (!loss.damaged.empty() && loss.damaged.front() == 1) lines << Trans_StrMain(747);
    if (leftOut > 0)
        lines << Trans_StrMain(748).arg(QString::number(read), of, QString::number(limitLayers),
                                        QString::number(leftOut));
    if (lines.isEmpty() && !nothing) return QString();
    const QString file = QString::fromStdWString(path);
    return Trans_StrMain(nothing ? 741 : 740).arg(file) + QStringLiteral("\n\n") +
           lines.join(QLatin1Char('\n'));
}

namespace {

// Videos are made at this rate whatever the source's delays.
constexpr uint32_t kVideoFps = 15;
// A GIF keeps each frame's own delay to the centisecond.
constexpr uint32_t kCentisecondsPerSecond = 100;

// The source's facts and the two lines of the settings dialogs; false for a file that is no animation.
bool DescribeSource(const std::wstring& source, QLabel* first, QLabel* second)
{
    int w = 0, h = 0, n = 0, plays = 0;
    if (!CApngDecoder::IsAPNG(source, &w, &h, &n, &plays)) return false;
    first->setText(Trans_StrChild(25) + QStringLiteral("  ") + QString::fromStdWString(source));
    second->setText(MainMisc::ApngLengthText(n, CApngDecoder::TotalSec(source)));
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

CApngTimeline SourceTimeline(const std::wstring& source)
{
    CApngTimeline timeline;
    CApngDecoder::ForEachDelay(source, [&](int num, int den) { timeline.Count(num, den); });
    return timeline;
}

enum class TPlaced { kAll, kStopped, kNothing };

// Decodes the source frame by frame and hands the frames that the placer shows to show(image, first,
// end), in order; a shown frame waits until the next one is placed. report(index) follows every decoding
// step. Either answering false stops the conversion.
template <class TShow, class TReport>
TPlaced PlaceFrames(CApngDecoder& decoder, const std::wstring& source, int w, int h, CApngTimeline& timeline,
                    int64_t least, bool bench, TShow show, TReport report)
{
    // Only two frames are held, so a recording of any length converts whole: the one shown last and the
    // latest, and which frame each holds (-1 none).
    decoder.SetStreaming(true);
    if (!decoder.Open(source)) return TPlaced::kNothing;
    CImage32 pictures[2];
    int64_t holds[2] = {-1, -1};
    int into = 0;
    CFramePlacer placer(least);
    // A frame whose picture a later frame of another size was decoded over is left out.
    const auto shown = [&](const CFramePlacer::TShown& placed) {
        const int at = holds[0] == placed.frame ? 0 : holds[1] == placed.frame ? 1 : -1;
        return at < 0 || show(pictures[at], placed.first, placed.end);
    };
    int64_t count = 0;
    bool more = true;
    while (more) {
        bool produced = false;
        int index = 0, num = 0, den = 0;
        if (bench) MainBenchBegin();
        more = decoder.Decode(&pictures[into], &produced, &index, &num, &den);
        if (bench) MainBenchEnd(QStringLiteral("APNG Decode: "));
        if (produced) {
            holds[into] = -1;
            if (pictures[into].Width() == w && pictures[into].Height() == h) {
                const int64_t frame = count++;
                holds[into] = frame;
                std::optional<CFramePlacer::TShown> done;
                const bool kept = placer.Add(frame, timeline.Next(num, den), &done);
                if (done && !shown(*done)) return TPlaced::kStopped;
                // The kept frame waits in its picture; a merged one is decoded over by the next.
                if (kept) into = 1 - into;
            }
        }
        if (!report(index)) return TPlaced::kStopped;
    }
    if (count == 0) return TPlaced::kNothing;
    for (const CFramePlacer::TShown& placed : placer.Finish(timeline.End()))
        if (!shown(placed)) return TPlaced::kStopped;
    return TPlaced::kAll;
}

bool ReportPercent(double percent)
{
    return CallbackPercent(&QtProgress, std::clamp(percent, 0.0, 100.0));
}

// written of total video frames, as the bar shows them (scaled down where they pass what it counts).
bool ReportFrames(int64_t written, int64_t total)
{
    const int64_t scale = total / INT32_MAX + 1;
    return CallbackStep(&QtProgress, int(std::min(written, total) / scale), int(total / scale));
}

void WarnWrite(const std::wstring& target)
{
    MainMisc::Prompts().warn(Main(),
                             Trans_StrChild(3) + QStringLiteral("\n\n") + QString::fromStdWString(target));
}

// After a conversion that ran to its end: what the source lost, when it lost anything. A source of which
// no frame could be read writes nothing and says so.
void WarnLoss(const std::wstring& source, const CApngDecoder& decoder, TPlaced placed)
{
    if (placed == TPlaced::kStopped) return;
    const QString text = MainMisc::ApngLossText(source, decoder.Loss(), placed == TPlaced::kNothing);
    if (!text.isEmpty()) MainMisc::Prompts().warn(Main(), text);
}

} // namespace

void MainMisc::Apng2MP4(const std::wstring& source)
{
    DialogConvertMp4 dialog(Main());
    if (!DescribeSource(source, dialog.rows.labelSource, dialog.rows.labelLength)) return;
    if (dialog.exec() != QDialog::Accepted) return;
    const int seconds = LimitSeconds(dialog.rows);
    const int bitRate = dialog.getBps();
    const QString target =
        Prompts().saveName(Main(), QString(), StartName(source), QStringLiteral("MP4 (*.mp4)"));
    if (target.isEmpty()) return;
    Apng2MP4(source, target.toStdWString(), seconds, bitRate);
}

void MainMisc::Apng2Gif(const std::wstring& source)
{
    DialogConvertGif dialog(Main());
    if (!DescribeSource(source, dialog.rows.labelSource, dialog.rows.labelLength)) return;
    if (dialog.exec() != QDialog::Accepted) return;
    const int seconds = LimitSeconds(dialog.rows);
    const QString target =
        Prompts().saveName(Main(), QString(), StartName(source), QStringLiteral("Animation GIF (*.gif)"));
    if (target.isEmpty()) return;
    Apng2Gif(source, target.toStdWString(), seconds);
}

void MainMisc::Apng2MP4(const std::wstring& source, const std::wstring& target, int seconds, int bitRate)
{
    int w = 0, h = 0, n = 0, plays = 0;
    if (!CApngDecoder::IsAPNG(source, &w, &h, &n, &plays)) return;
    CApngTimeline timeline = SourceTimeline(source);
    timeline.Begin(seconds, kVideoFps);
    Mp4Writer writer;
    MainBenchBegin();
    const bool ready =
        BeginVideo(writer, target, uint32_t(w), uint32_t(h), uint32_t(std::max(0, bitRate)), kVideoFps);
    MainBenchEnd(QStringLiteral("Mp4 Init: "));
    if (!ready) {
        Prompts().warn(Main(), Trans_StrKV(2720) + QStringLiteral("\n\n"));
        return;
    }
    // A conversion can run for hours on a file of long delays: it reports every video frame, as a count of
    // the whole (a percentage stays at 0 for the first hundredth of a run of hours), and can be cancelled.
    BeforeQtProgressCancelable();
    const int64_t steps = std::max<int64_t>(1, timeline.Steps());
    int64_t written = 0;
    bool failed = false;
    const auto report = [&]() { return ReportFrames(written, steps); };
    CApngDecoder decoder;
    const TPlaced placed = PlaceFrames(
        decoder, source, w, h, timeline, 1, true,
        [&](CImage32& image, int64_t first, int64_t end) {
            CImageLockPixelGuard<CImage32> lock(&image);
            const auto* pixels = reinterpret_cast<const uint8_t*>(image.Buffer());
            for (int64_t k = first; k < end; ++k) {
                MainBenchBegin();
                const bool ok = writer.WriteFrame(pixels);
                MainBenchEnd(QStringLiteral("Mp4 Write: "));
                if (!ok) {
                    failed = true;
                    return false;
                }
                ++written;
                if (!report()) return false;
            }
            return true;
        },
        [&](int) { return report(); });
    bool landed = false;
    if (placed == TPlaced::kAll)
        landed = writer.Finalize();
    else
        writer.Discard();
    AfterQtProgress();
    if (failed || (placed == TPlaced::kAll && !landed))
        WarnWrite(target);
    else
        WarnLoss(source, decoder, placed);
}

void MainMisc::Apng2Gif(const std::wstring& source, const std::wstring& target, int seconds)
{
    int w = 0, h = 0, n = 0, plays = 0;
    if (!CApngDecoder::IsAPNG(source, &w, &h, &n, &plays)) return;
    // Each frame ends on the centisecond at or after its end in the (compressed) source time, so delays do
    // not add up rounding and an even source stays even; frames that would get less than a player honours
    // are merged into the next.
    CApngTimeline timeline = SourceTimeline(source);
    timeline.Begin(seconds, kCentisecondsPerSecond);
    // A conversion owes nothing to the last export's choices: opaque, looping for ever.
    msf_gif_alpha_threshold = 0;
    msf_gif_repeat_count = 0;
    msf_gif_state state = {};
    if (!msf_gif_begin(&state, w, h)) {
        // The encoder's frame buffers could not be had: nothing was written, and the painter is told.
        WarnWrite(target);
        return;
    }
    BeforeQtProgressCancelable();
    double percent = 0;
    CApngDecoder decoder;
    const TPlaced placed = PlaceFrames(
        decoder, source, w, h, timeline, kGifLeastDelay, false,
        [&](CImage32& image, int64_t first, int64_t end) {
            std::vector<uint8_t> data = GetGifData(image);
            for (const int delay : NGifDelays(end - first)) {
                if (!msf_gif_frame(&state, data.data(), delay, 16, w * 4)) return false;
                if (!ReportPercent(percent)) return false;
            }
            return true;
        },
        [&](int index) {
            percent = double(index) / double(std::max(1, n)) * 100.0;
            return ReportPercent(percent);
        });
    bool failed = false;
    if (placed == TPlaced::kAll)
        FinishGif(&state, target, &failed);
    else
        msf_gif_free(msf_gif_end(&state));
    AfterQtProgress();
    if (failed)
        WarnWrite(target);
    else
        WarnLoss(source, decoder, placed);
}
