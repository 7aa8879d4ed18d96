#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "app/canvas/widget_canvas.h"
#include "app/commands/apng_open.h"
#include "app/commands/apng_timeline.h"
#include "app/commands/main_misc.h"
#include "app/export/apng_dialogs.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/picture_reader.h"
#include "app/widgets/progress.h"
#include "engine/base/image_bands.h"
#include "engine/base/open_memory.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "formats/codec/apng.h"
#include "formats/codec/gif_encoder.h"
#include "platform/mp4/mp4_writer.h"
#include "vesk/core/progress.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image32.h"
#include "vesk/runtime/task.h"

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
        lines << Trans_StrMain(Trans_StrMainCountForm(leftOut, 989, 1063, 748))
                     .arg(QString::number(read), of, QString::number(limitLayers), QString::number(leftOut));
    const QString file = QString::fromStdWString(path);
    if (nothing && loss.tooLarge)
        return Trans_StrMain(871).arg(file, QString::number(loss.width), QString::number(loss.height),
                                      QString::number(CApngDecoder::kMaxFrameBytes >> 20));
    if (lines.isEmpty() && !nothing) return QString();
    // Frames left out for want of layers are no damage: the file is whole.
    const bool lost = missing > 0 || loss.damagedCount > 0;
    return Trans_StrMain(nothing ? 741
                         : lost  ? 740
                                 : 872)
               .arg(file) +
           QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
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

// Decodes the source frame by frame and hands the frames that the placer shows to show(image, first, end,
// changed), in order, where changed holds every pixel in which the image differs from the one shown before
// it (the whole canvas for the first); a shown frame waits until the next one is placed. report(index)
// follows every decoding step. Either answering false stops the conversion.
template <class TShow, class TReport>
TPlaced PlaceFrames(CApngDecoder& decoder, const std::wstring& source, int w, int h, CApngTimeline& timeline,
                    int64_t least, bool bench, TShow show, TReport report)
{
    // Only two frames are held, so a recording of any length converts whole: the one shown last and the
    // latest, and which frame each holds (-1 none). A frame of a few pixels costs a few pixels: each picture
    // is brought up to date only where the canvas changed since it was last (stale), and each knows what
    // changed over the frames decoded into it since the other was (run).
    decoder.SetStreaming(true);
    CImage32 pictures[2];
    int64_t holds[2] = {-1, -1};
    NRECT stale[2] = {NRECT(w, h), NRECT(w, h)};
    NRECT run[2];
    int into = 0;
    bool flipped = true;
    // Once a frame is left out, what changed since the last one shown is no longer known.
    bool whole = false;
    int64_t lastShown = -1;
    const NRECT all(w, h);
    decoder.SetFrameSink([&](const CImage32& canvas) {
        const NRECT& changed = decoder.Changed();
        stale[0].Add(&changed);
        stale[1].Add(&changed);
        CImage32& picture = pictures[into];
        if (canvas.Width() != w || canvas.Height() != h) return true;
        if (picture.Width() != w || picture.Height() != h) {
            if (!picture.Resize(w, h) || picture.Width() != w || picture.Height() != h) return true;
            stale[into] = all;
        }
        const NRECT copied = NRECT::And(&stale[into], &all);
        picture.Blt(&canvas, &copied);
        stale[into].SetNull();
        return true;
    });
    if (!decoder.Open(source)) return TPlaced::kNothing;
    CFramePlacer placer(least);
    // A frame whose picture a later frame of another size was decoded over is left out.
    const auto shown = [&](const CFramePlacer::TShown& placed) {
        const int at = holds[0] == placed.frame ? 0 : holds[1] == placed.frame ? 1 : -1;
        if (at < 0) {
            whole = true;
            return true;
        }
        // The frames since the one shown last were decoded into this picture, and into the other one
        // when it holds a frame between the two.
        NRECT changed = run[at];
        if (holds[1 - at] > lastShown && holds[1 - at] < placed.frame) changed.Add(&run[1 - at]);
        if (whole || lastShown < 0) changed = all;
        whole = false;
        lastShown = placed.frame;
        return show(pictures[at], placed.first, placed.end, changed);
    };
    int64_t count = 0;
    bool more = true;
    while (more) {
        bool produced = false;
        int index = 0, num = 0, den = 0;
        if (bench) MainBenchBegin();
        more = decoder.Decode(nullptr, &produced, &index, &num, &den);
        if (bench) MainBenchEnd(QStringLiteral("APNG Decode: "));
        if (produced) {
            holds[into] = -1;
            if (pictures[into].Width() == w && pictures[into].Height() == h && stale[into].IsNull()) {
                const int64_t frame = count++;
                holds[into] = frame;
                if (flipped) run[into].SetNull();
                // A damaged file may have resized the canvas between two frames.
                const NRECT changed = NRECT::And(&decoder.Changed(), &all);
                run[into].Add(&changed);
                flipped = false;
                std::optional<CFramePlacer::TShown> done;
                const bool kept = placer.Add(frame, timeline.Next(num, den), &done);
                if (done && !shown(*done)) return TPlaced::kStopped;
                // The kept frame waits in its picture; a merged one is decoded over by the next.
                if (kept) {
                    into = 1 - into;
                    flipped = true;
                }
            } else {
                whole = true;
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

// Whether the reader composes a canvas of w x h; otherwise the painter is told.
bool CanvasComposed(const std::wstring& source, int w, int h)
{
    if (CApngDecoder::CanvasFits(w, h)) return true;
    TApngLoss loss;
    loss.width = uint32_t(std::max(0, w));
    loss.height = uint32_t(std::max(0, h));
    loss.tooLarge = true;
    MainMisc::Prompts().warn(Main(), MainMisc::ApngLossText(source, loss, true));
    return false;
}

// What a conversion's budget is counted against: the memory that is free, or the address space that the
// process's limit on it (ulimit -v) leaves, which counts what the encoder maps as well as what it uses.
enum class TConversionRoom { kMemory, kAddressSpace };

// A conversion that does not fit in the room it is counted against: the file it would write, what it
// needed, and of what.
void WarnConversionMemory(const std::wstring& source, const std::wstring& target, int w, int h,
                          const COpenBudget& budget, TConversionRoom room = TConversionRoom::kMemory)
{
    QString need, free;
    if (!NMemoryFigures(budget.Needed(), budget.Available(), &need, &free)) {
        // No count to name: the memory ran out all the same.
        MainMisc::Prompts().warn(Main(),
                                 Trans_StrMain(971).arg(QString::fromStdWString(target),
                                                        QString::fromLocal8Bit(std::strerror(ENOMEM))));
        return;
    }
    // One pass, so that a name holding "%3" keeps it.
    if (room == TConversionRoom::kAddressSpace) {
        MainMisc::Prompts().warn(
            Main(), Trans_StrMain(1200).arg(QString::fromStdWString(target), QString::fromStdWString(source),
                                            QString::number(w), QString::number(h), need, free,
                                            QString::number(NAddressSpaceLimit() >> 20)));
        return;
    }
    MainMisc::Prompts().warn(
        Main(), Trans_StrMain(970).arg(QString::fromStdWString(target), QString::fromStdWString(source),
                                       QString::number(w), QString::number(h), need, free));
}

// Whether a conversion of source (w x h) to target may start: its canvas must be one the reader composes,
// and the canvas, the two pictures the placer holds and what the writer holds at once (writer bytes) must
// fit in the room that is left. Otherwise the painter is told why and nothing is written. The budget
// taken is left in *budget, for what the writer takes as it goes.
bool ConversionFits(const std::wstring& source, const std::wstring& target, int w, int h, uint64_t writer,
                    COpenBudget* budget, TConversionRoom room = TConversionRoom::kMemory)
{
    if (!CanvasComposed(source, w, h)) return false;
    const uint64_t picture = uint64_t(w) * uint64_t(h) * sizeof(TBpp32);
    if (!budget->Take(picture * 3) || !budget->Take(writer)) {
        WarnConversionMemory(source, target, w, h, *budget, room);
        return false;
    }
    return true;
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

QString MainMisc::VideoRefusal(TMp4Failure failure, int error, const std::wstring& source,
                               const std::wstring& target, int w, int h, int bitRate)
{
    const QString file = QString::fromStdWString(target);
    QString why;
    switch (failure) {
    case TMp4Failure::kSize:
        why = Trans_StrMain(936).arg(QString::fromStdWString(source), QString::number(w), QString::number(h),
                                     QString::number(Mp4Writer::kMaxMacroblocks));
        break;
    case TMp4Failure::kFolder:
        why = Trans_StrMain(937).arg(file, QString::fromLocal8Bit(std::strerror(error)));
        break;
    default:
        why = Trans_StrMain(938).arg(file, QString::number(w), QString::number(h), QString::number(bitRate));
        break;
    }
    return Trans_StrKV(2720) + QStringLiteral("\n\n") + why;
}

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
    // A size the video cannot have is told before anything is read or reserved.
    if (!CanvasComposed(source, w, h)) return;
    if (!Mp4Writer::SizeFits(uint32_t(std::max(0, w)), uint32_t(std::max(0, h)))) {
        Prompts().warn(Main(), VideoRefusal(TMp4Failure::kSize, 0, source, target, w, h, bitRate));
        return;
    }
    CApngTimeline timeline = SourceTimeline(source);
    timeline.Begin(seconds, kVideoFps);
    // All that the writer and its encoder keep in flight, which grows with the frames it is given up to
    // what its pipeline holds: a short video takes a fraction of what a long one does.
    const int64_t frames = std::max<int64_t>(1, timeline.Steps());
    // Under an address-space limit what the encoder maps counts too, touched or not: its frame threads map
    // far more than they use.
    if (const uint64_t room = NAddressSpaceRoomBytes(); room != UINT64_MAX) {
        COpenBudget mapped(room > COpenBudget::kReserveBytes ? room - COpenBudget::kReserveBytes : 0);
        if (!ConversionFits(source, target, w, h,
                            Mp4Writer::HeldAddressSpace(uint32_t(w), uint32_t(h), frames), &mapped,
                            TConversionRoom::kAddressSpace))
            return;
    }
    COpenBudget budget;
    if (!ConversionFits(source, target, w, h, Mp4Writer::HeldBytes(uint32_t(w), uint32_t(h), frames),
                        &budget))
        return;
    Mp4Writer writer;
    MainBenchBegin();
    const bool ready =
        BeginVideo(writer, target, uint32_t(w), uint32_t(h), uint32_t(std::max(0, bitRate)), kVideoFps);
    MainBenchEnd(QStringLiteral("Mp4 Init: "));
    if (!ready) {
        Prompts().warn(Main(), VideoRefusal(writer.Failure(), writer.Errno(), source, target, w, h, bitRate));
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
        [&](CImage32& image, int64_t first, int64_t end, const NRECT&) {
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
    // The frame's pixels as the encoder is handed them, its previous and current frame as colour keys, the
    // room it compresses a frame into and its tables (2.5 MB); the file it makes is taken as it grows.
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    COpenBudget budget;
    if (!ConversionFits(source, target, w, h, pixels * 4 + pixels * 8 + pixels * 3 / 2 + (uint64_t(10) << 18),
                        &budget))
        return;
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
    // The encoded file is kept whole until the end, and joined into one block there: each frame's bytes
    // are taken as they come, and the file's once more before the join.
    uint64_t encoded = 0;
    const msf_gif_block* counted = state.listTail;
    const auto takeEncoded = [&]() {
        uint64_t grown = 0;
        for (const msf_gif_block* b = counted ? counted->next : state.listHead; b; b = b->next) {
            grown += b->numBytes;
            counted = b;
        }
        encoded += grown;
        return budget.Take(grown);
    };
    bool outOfMemory = false;
    std::vector<uint8_t> data(size_t(pixels) * 4);
    BeforeQtProgressCancelable();
    double percent = 0;
    CApngDecoder decoder;
    const TPlaced placed = PlaceFrames(
        decoder, source, w, h, timeline, kGifLeastDelay, false,
        [&](CImage32& image, int64_t first, int64_t end, const NRECT& changed) {
            // The encoder's pixels stay those of the frame shown last outside what changed.
            PutGifData(image, changed, data.data());
            NRECT rect = changed;
            for (const int delay : NGifDelays(end - first)) {
                if (!msf_gif_frame_rect(&state, data.data(), delay, 16, w * 4, rect.x, rect.y, rect.width,
                                        rect.height))
                    return false;
                // A picture held over several GIF frames changes nothing after its first.
                rect.SetNull();
                if (!takeEncoded()) {
                    outOfMemory = true;
                    return false;
                }
                if (!ReportPercent(percent)) return false;
            }
            return true;
        },
        [&](int index) {
            percent = double(index) / double(std::max(1, n)) * 100.0;
            return ReportPercent(percent);
        });
    bool failed = false;
    int error = 0;
    if (placed == TPlaced::kAll && !budget.Take(encoded)) outOfMemory = true;
    if (placed == TPlaced::kAll && !outOfMemory)
        FinishGif(&state, target, &failed, &error);
    else
        msf_gif_free(msf_gif_end(&state));
    AfterQtProgress();
    if (outOfMemory)
        WarnConversionMemory(source, target, w, h, budget);
    else if (failed && error != 0)
        Prompts().warn(Main(), Trans_StrMain(971).arg(QString::fromStdWString(target),
                                                      QString::fromLocal8Bit(std::strerror(error))));
    else if (failed)
        WarnWrite(target);
    else
        WarnLoss(source, decoder, placed);
}

namespace {

// What a layer holds beside its tiles (its record, the grids of its images, its view levels) before the
// first layer tells: counted so that a thousand small frames are not taken as free.
constexpr uint64_t kLayerBytes = uint64_t(64) << 10;

// The number of frames an animated PNG holds: its frame control chunks, or the count it declares when
// that is larger.
int64_t FramesInFile(const std::wstring& path, const TApngLoss& loss)
{
    int64_t controls = 0;
    CApngDecoder::ForEachDelay(path, [&controls](int, int) { ++controls; });
    return std::max<int64_t>(controls, loss.declared);
}

// Reads the frames of an animated PNG one at a time into tile images, within the open's memory budget and
// reporting to the cancellable progress: only the canvas being composed is held flat, and a frame's tiles
// of one colour take no memory.
class CApngFrameReader
{
public:
    explicit CApngFrameReader(const std::wstring& path) : path(path)
    {
        int w = 0, h = 0, n = 0, plays = 0;
        CApngDecoder::IsAPNG(path, &w, &h, &n, &plays);
        const int64_t bands = (std::max(1, h) + CImageBands::kBand - 1) / CImageBands::kBand;
        steps = std::max<int64_t>(1, FramesInFile(path, TApngLoss())) * bands;
        decoder.SetStreaming(true);
        decoder.SetBudget(&budget);
        decoder.SetFrameSink([this](const CImage32& canvas) { return Take(canvas); });
        more = decoder.Open(path);
    }

    // The next frame's tiles, null after the last or when the read stopped.
    CImageTile32* Next()
    {
        taken = false;
        while (more && !taken && !Stopped())
            more = decoder.Decode(nullptr, nullptr, nullptr, nullptr, nullptr);
        return taken && !Stopped() ? &tiles : nullptr;
    }

    bool Stopped() const { return canceled || Refused(); }
    bool Canceled() const { return canceled; }
    bool Refused() const { return refused || decoder.Refused(); }
    // Whether the file may hold frames that were not asked for.
    bool More() const { return more; }
    const TApngLoss& Loss() const { return decoder.Loss(); }
    COpenBudget& Budget() { return budget; }
    // What a layer made for a frame holds beside the frame's tiles: each frame after it is counted at that
    // much (never less than the first guess), and this one is topped up to it. False when the budget
    // refuses the top-up; the read then stops.
    bool CountLayer(uint64_t beside)
    {
        if (beside <= layerBytes) return true;
        if (!budget.Take(beside - layerBytes)) {
            refused = true;
            return false;
        }
        layerBytes = beside;
        return true;
    }
    // The composed canvas goes with the read; what the layers took stays counted.
    void Release() { decoder.Release(); }

private:
    bool Take(const CImage32& canvas)
    {
        const int w = canvas.Width(), h = canvas.Height();
        const uint64_t bandBytes = uint64_t(w) * CImageBands::kBand * sizeof(TBpp32);
        CImageBands bands(tiles, budget, nullptr);
        if (!budget.Take(layerBytes) || !bands.Begin(w, h)) {
            refused = true;
            return false;
        }
        CImageLockPixelGuard<const CImage32> lock(&canvas);
        for (int b = 0; b < bands.Bands(); ++b) {
            const int top = b * CImageBands::kBand;
            const int rows = std::min(CImageBands::kBand, h - top);
            for (int k = 0; k < rows; ++k)
                std::memcpy(bands.BandRow(k), canvas.PixelAddressNC(0, top + k), size_t(w) * sizeof(TBpp32));
            if (!bands.Commit(b)) {
                refused = true;
                return false;
            }
            ++step;
            if (!ReportFrames(step, std::max(step, steps))) {
                canceled = true;
                return false;
            }
        }
        // The band buffer goes with this frame; its tiles and their grid stay with the layer.
        budget.Give(bandBytes);
        taken = true;
        return true;
    }

    std::wstring path;
    COpenBudget budget;
    CApngDecoder decoder;
    CImageTile32 tiles;
    uint64_t layerBytes = kLayerBytes;
    int64_t step = 0;
    int64_t steps = 1;
    bool more = false;
    bool taken = false;
    bool canceled = false;
    bool refused = false;
};

// Hands the frame's tiles to the layer's image slot for slot, so that a frame is never held twice; false
// when the layer's image could not take the frame's size (it then stays as it was).
bool TakeFrameTiles(CImageTile32& layer, CImageTile32& frame)
{
    if (!layer.Resize(frame.width, frame.height)) return false;
    if (layer.tileCount != frame.tileCount || !layer.tiles || !frame.tiles) return layer.tileCount == 0;
    for (int i = 0; i < layer.tileCount; ++i) {
        std::swap(layer.tiles[i], frame.tiles[i]);
        std::swap(layer.tileColors[i], frame.tileColors[i]);
    }
    return true;
}

// The bytes of the tiles the frame holds.
uint64_t TileBytes(const CImageTile32& frame)
{
    uint64_t present = 0;
    for (int i = 0; frame.tiles && i < frame.tileCount; ++i)
        present += frame.tiles[i] != nullptr;
    return present * uint64_t(CImageTile32::kTile) * CImageTile32::kTile * sizeof(TBpp32);
}

// What the layer holds beside tiles of the given bytes.
uint64_t Beside(const CDovidLayer* layer, uint64_t tiles)
{
    const uint64_t size = layer ? layer->Size() : 0;
    return size > tiles ? size - tiles : 0;
}

// One 32-bit layer per frame, bottom first, each in a folder of its own in folders, until the reader has
// no more or the layer table is full. The first frame was read already.
void PlaceFrameLayers(CDovidEngine* e, CApngFrameReader& reader, CImageTile32* first, bool folders)
{
    e->Initialize(first->width, first->height, kLayer32Bpp);
    CDovidLayer* image = e->ActiveLayer();
    if (image) {
        const uint64_t tiles = TileBytes(*first);
        TakeFrameTiles(image->Img32(), *first);
        image->UpdateHistogram();
        image->OnUpdate();
        if (!reader.CountLayer(Beside(image, tiles))) return;
    }
    // A frame takes its layer and, in folders, its folder.
    const int perFrame = folders ? 2 : 1;
    for (;;) {
        if (folders && image) {
            if (const CDovidLayer* folder = e->AddLayerFolder(false, false)) image->SetParentID(folder->ID());
        }
        if (e->LayerCount() + perFrame > CDovidLayerTable::kMaxLayers) break;
        CImageTile32* frame = reader.Next();
        if (!frame) break;
        image =
            e->AddLayerImage(e->LayerCount(), static_cast<const CImageTile32*>(nullptr), nullptr, nullptr);
        if (!image) break;
        image->SetType(kLayer32Bpp);
        image->Resize(frame->width, frame->height);
        const uint64_t tiles = TileBytes(*frame);
        if (!TakeFrameTiles(image->Img32(), *frame)) break;
        image->UpdateHistogram();
        image->OnUpdate();
        if (!reader.CountLayer(Beside(image, tiles))) break;
    }
    if (folders) e->LayerTable().UpdateLayerParentIndex();
}

} // namespace

WidgetCanvas* NOpenApngCanvas(CMainServices* main, const QString& native, bool* handled, bool* lossy)
{
    const std::wstring path = native.toStdWString();
    DialogOpenApng dialog(main->asWidget());
    if (dialog.exec() != QDialog::Accepted) {
        *handled = true;
        return nullptr;
    }
    if (dialog.radioMp4->isChecked() || dialog.radioGif->isChecked()) {
        const bool mp4 = dialog.radioMp4->isChecked();
        *handled = true;
        if (mp4)
            MainMisc::Apng2MP4(path);
        else
            MainMisc::Apng2Gif(path);
        return nullptr;
    }
    *handled = true;
    int w = 0, h = 0, n = 0, plays = 0;
    CApngDecoder::IsAPNG(path, &w, &h, &n, &plays);
    WidgetCanvas* canvas = nullptr;
    bool spanOpen = false;
    const auto endSpan = [&spanOpen]() {
        if (spanOpen) AfterQtProgress();
        spanOpen = false;
    };
    // Nothing half-made is shown: a stopped read takes its canvas with it.
    const auto drop = [&]() {
        endSpan();
        delete canvas;
        canvas = nullptr;
    };
    try {
        CApngFrameReader reader(path);
        const auto stopped = [&]() -> WidgetCanvas* {
            drop();
            // The figures are said only when the need passed what is free. Memory the allocator refused while
            // the budget still had room (an address-space limit that the heaps and the threads fill beside
            // the counted bytes) ran out as a refused allocation does.
            const COpenBudget& budget = reader.Budget();
            if (reader.Refused() && budget.Refused() && budget.Needed() > budget.Available())
                MainMisc::WarnOpenMemory(main->asWidget(), native, w, h, budget.Needed(), budget.Available());
            else if (reader.Refused())
                MainMisc::Prompts().warn(main->asWidget(), Trans_StrMain(870).arg(native));
            return nullptr;
        };
        BeforeQtProgressCancelable();
        spanOpen = true;
        CImageTile32* first = reader.Next();
        endSpan();
        if (reader.Stopped()) return stopped();
        if (!first) {
            MainMisc::Prompts().warn(main->asWidget(), MainMisc::ApngLossText(path, reader.Loss(), true));
            return nullptr;
        }
        const bool folders = MainMisc::Prompts().ask(main->asWidget(), Trans_StrMain(96),
                                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        BeforeQtProgressCancelable();
        spanOpen = true;
        canvas = new WidgetCanvas(main->asWidget());
        PlaceFrameLayers(canvas->Canvas()->Engine(), reader, first, folders);
        reader.Release();
        if (reader.Stopped()) return stopped();
        // A reader still running was stopped by the layer table: the frames after it are left out.
        const int64_t leftOut = reader.More() ? FramesInFile(path, reader.Loss()) - reader.Loss().read : 0;
        endSpan();
        canvas->AfterInitialize();
        main->AfterInitChildNonQvz(canvas, path);
        const QString text =
            MainMisc::ApngLossText(path, reader.Loss(), false, int(std::clamp<int64_t>(leftOut, 0, INT_MAX)),
                                   CDovidLayerTable::kMaxLayers);
        if (!text.isEmpty())
            MainMisc::Prompts().warn(main->asWidget(), text + QStringLiteral("\n\n") + Trans_StrMain(750));
    } catch (const std::bad_alloc&) {
        // Memory that the budget did not foresee ran out (an address-space limit, another program): this
        // read ends, and the program and its other documents go on.
        drop();
        MainMisc::Prompts().warn(main->asWidget(), Trans_StrMain(870).arg(native));
        return nullptr;
    }
    *handled = false;
    // Even a whole animation is no longer one: Save would write a single flat picture over its frames.
    *lossy = true;
    return canvas;
}
