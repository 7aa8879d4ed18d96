#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <sys/resource.h>
#include <type_traits>
#include <vector>
#include <zlib.h>

#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_layer_prop.h"
#include "app/export/animation_dialogs.h"
#include "app/export/apng_dialogs.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/progress.h"
#include "engine/base/open_memory.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/codec/apng.h"
#include "formats/codec/gif_encoder.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "platform/mp4/mp4_writer.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/support/memory_said.h"
#include "tests/app/support/ui_harness.h"
#include "tests/formats/codec/codec_fixture.h"
#include "tests/support/address_space.h"
#include "tests/support/child_process.h"
#include "tests/support/cpu_time.h"
#include "tests/support/process_memory.h"
#include "vesk/core/progress.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using vesk_codec_test::RunTool;
using A = TFormAction;

// The first video stream of a file as an independent reader counts it: frames decoded, the rate and the
// length in seconds.
struct TVideo
{
    int frames = -1;
    std::string rate;
    double seconds = -1;
};

TVideo Probe(const QString& path)
{
    std::string out;
    EXPECT_TRUE(RunTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=nb_read_frames,r_frame_rate,duration -of default=nw=1 '" +
                            path.toStdString() + "'",
                        &out))
        << path.toStdString();
    std::map<std::string, std::string> fields;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    TVideo v;
    if (fields.count("nb_read_frames")) v.frames = std::atoi(fields["nb_read_frames"].c_str());
    v.rate = fields["r_frame_rate"];
    if (fields.count("duration")) v.seconds = std::atof(fields["duration"].c_str());
    return v;
}

// An animated PNG of w x h whose frame k lasts delays[k] / den seconds; frame k is grey 20 k.
QString Animation(const QString& path, uint32_t den, const std::vector<int>& delays, int w = 16, int h = 10)
{
    CApngEncoder encoder;
    EXPECT_TRUE(encoder.Open(path.toStdWString(), den, 0));
    for (size_t k = 0; k < delays.size(); ++k) {
        CImage32 frame(w, h);
        const auto grey = uint8_t(20 * k);
        frame.Fill(TBpp32(grey, grey, grey, 0xFF));
        EXPECT_TRUE(encoder.Add(frame, delays[k]));
    }
    EXPECT_TRUE(encoder.Close());
    return path;
}

// The editable box of a dialog (the frame rate, the seconds, the density): the only one the user can type
// into.
QComboBox* TypingBox(QWidget* dialog)
{
    QComboBox* found = nullptr;
    for (QComboBox* box : dialog->findChildren<QComboBox*>())
        if (box->isEditable()) {
            EXPECT_EQ(found, nullptr) << "two editable boxes";
            found = box;
        }
    EXPECT_NE(found, nullptr);
    return found;
}

// File > Open of an animated PNG, "Convert to MP4 File" (preselected) or "Convert to Animated GIF File" and
// OK, the conversion dialog's controls set by fn before its OK, the result saved under target; during
// queues the answers to what comes up while the conversion runs.
template <class TDialog>
void ConvertThroughOpen(CActionCheck& h, const QString& source, const QString& target,
                        std::function<void(TDialog*)> fn, std::function<void()> during = nullptr)
{
    h.answers().chooseFile(source);
    AnswerWith<DialogOpenApng>(h, [](DialogOpenApng* d) {
        EXPECT_TRUE(d->radioMp4->isChecked());
        if (std::is_same_v<TDialog, DialogConvertGif>) ClickBox(d->radioGif);
        PressOk(d);
    });
    AnswerWith<TDialog>(h, [fn](TDialog* d) {
        fn(d);
        PressOk(d);
    });
    h.answers().chooseFile(target);
    if (during) during();
    h.use(A::action_FileOpen);
    EXPECT_EQ(h.answers().pending(), 0) << "a dialog of the conversion did not come up";
}

// "Fit within the Specified Number of Seconds" as the user leaves it: unticked for 0, else ticked with
// the seconds typed.
template <class TDialog> std::function<void(TDialog*)> FitWithin(int seconds)
{
    return [seconds](TDialog* d) {
        if (d->rows.checkShort->isChecked() != (seconds > 0)) ClickBox(d->rows.checkShort);
        if (seconds == 0) return;
        EXPECT_EQ(TypeAndLeave(TypingBox(d), QString::number(seconds)), QString::number(seconds));
    };
}

// The play time of a video or GIF as an independent reader gives it.
double ProbeSeconds(const QString& path)
{
    std::string out;
    EXPECT_TRUE(RunTool("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" +
                            path.toStdString() + "'",
                        &out))
        << path.toStdString();
    return out.empty() ? -1.0 : std::atof(out.c_str());
}

struct TConversionRow
{
    const char* name;
    uint32_t den; // as written into the file; 0 means hundredths
    std::vector<int> delays;
    int limit;           // the seconds typed for "Fit within"
    int videoFrames;     // the whole animation at fifteen frames a second
    int gifCentiseconds; // the whole animation
    // The GIF delay of every frame fitted within the limit, where the compressed time gives every frame of
    // an even source the same whole number of centiseconds (or fewer than two, merged into pairs); else 0.
    int fittedDelay = 0;
};

void PrintTo(const TConversionRow& row, std::ostream* out)
{
    *out << row.name;
}

std::vector<int> Repeat(int n, int delay, std::vector<int> then = {})
{
    std::vector<int> delays(size_t(n), delay);
    delays.insert(delays.end(), then.begin(), then.end());
    return delays;
}

// The source's play time and the counts a conversion must hit, worked out by hand: the whole animation
// ends at the first video frame (1/15 s) or centisecond at or after its end.
const TConversionRow kConversions[] = {
    {"FivePerSecond", 5, Repeat(10, 1), 1, 30, 200, 10},
    {"TenPerSecond", 10, Repeat(20, 1), 1, 30, 200, 5},
    {"TwelvePerSecond", 12, Repeat(20, 1), 1, 25, 167, 5},
    {"TwentyFourPerSecond", 24, Repeat(48, 1), 1, 30, 200},
    {"TwentyFivePerSecond", 25, Repeat(50, 1), 1, 30, 200, 2},
    {"ThirtyPerSecond", 30, Repeat(60, 1), 1, 30, 200},
    // Faster than a GIF shows: frames shorter than two centiseconds are merged.
    {"FiftyPerSecond", 50, Repeat(100, 1), 1, 30, 200, 2},
    {"SixtyPerSecond", 60, Repeat(120, 1), 1, 30, 200, 2},
    {"MixedDelays", 100, {5, 20, 50, 125, 3, 97}, 2, 45, 300},
    // A time-lapse recording: frames of 1/15 s and a last one of a second.
    {"Recording", 15, Repeat(29, 1, {15}), 2, 44, 294},
    {"LongRecording", 15, Repeat(899, 1, {15}), 10, 914, 6094},
    // Each delay is ten hundredths of a second.
    {"DenominatorZero", 0, Repeat(20, 10), 1, 30, 200, 5},
};

// Checks a GIF's delays: none shorter than players honour, the whole as long as expected to the
// centisecond, and where the source's frames are evenly spaced, so are the GIF's (to the centisecond,
// exactly when each gets a whole number of them).
void ExpectGifDelays(const QString& gif, int centiseconds, bool even, int each)
{
    const std::vector<int> delays = vesk_codec_test::GifDelays(gif.toStdString());
    ASSERT_FALSE(delays.empty());
    std::string listed;
    for (int d : delays)
        listed += std::to_string(d) + " ";
    SCOPED_TRACE(listed);
    EXPECT_GE(*std::min_element(delays.begin(), delays.end()), 2);
    EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), centiseconds);
    if (even) {
        EXPECT_LE(*std::max_element(delays.begin(), delays.end()) -
                      *std::min_element(delays.begin(), delays.end()),
                  1);
    }
    if (each > 0) {
        EXPECT_EQ(delays, std::vector<int>(size_t(centiseconds / each), each));
    }
}

class ApngConversion : public CActionCheck, public ::testing::WithParamInterface<TConversionRow>
{
};

// The converted video and GIF play as long as the animation, to one video frame (and to the centisecond
// for the GIF), whatever its delays; fitted within a number of seconds they last exactly that long and
// never longer.
TEST_P(ApngConversion, KeepsThePlayTimeOrFitsTheLimit)
{
    const TConversionRow& row = GetParam();
    const QString source = Animation(folder() + QStringLiteral("/anim.png"), row.den, row.delays);
    double total = 0;
    for (int d : row.delays)
        total += double(d) / double(row.den ? row.den : 100);
    ASSERT_LT(row.limit, total);
    for (int limit : {0, row.limit}) {
        SCOPED_TRACE(limit);
        const QString video = folder() + QStringLiteral("/anim%1.mp4").arg(limit);
        ConvertThroughOpen<DialogConvertMp4>(*this, source, video, FitWithin<DialogConvertMp4>(limit));
        const TVideo v = Probe(video);
        EXPECT_EQ(v.rate, "15/1");
        const double seconds = ProbeSeconds(video);
        if (limit == 0) {
            EXPECT_EQ(v.frames, row.videoFrames);
            EXPECT_LE(std::abs(seconds - total), 1.0 / 15.0 + 1e-6) << seconds << " s for " << total << " s";
        } else {
            EXPECT_EQ(v.frames, 15 * limit);
            EXPECT_LE(seconds, limit + 1e-6);
            EXPECT_GE(seconds, limit - 1.0 / 15.0);
        }

        const QString gif = folder() + QStringLiteral("/anim%1.gif").arg(limit);
        ConvertThroughOpen<DialogConvertGif>(*this, source, gif, FitWithin<DialogConvertGif>(limit));
        const double gifSeconds = ProbeSeconds(gif);
        const bool even = std::adjacent_find(row.delays.begin(), row.delays.end(), std::not_equal_to<>()) ==
                          row.delays.end();
        if (limit == 0) {
            EXPECT_NEAR(gifSeconds, row.gifCentiseconds / 100.0, 1e-6);
            EXPECT_LE(std::abs(gifSeconds - total), 1.0 / 100.0) << gifSeconds << " s for " << total << " s";
            ExpectGifDelays(gif, row.gifCentiseconds, even, 0);
        } else {
            EXPECT_NEAR(gifSeconds, limit, 1e-6);
            ExpectGifDelays(gif, 100 * limit, even, row.fittedDelay);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ApngConversion, ::testing::ValuesIn(kConversions),
                         [](const ::testing::TestParamInfo<TConversionRow>& info) {
                             return std::string(info.param.name);
                         });

// "Fit within" only ever shortens: a limit at or above the play time keeps it, and so do the dialogs'
// defaults (ticked, ten seconds) on a short animation. Each conversion dialog is kept over the main window
// it was opened from.
TEST_F(ActionCheck, FitWithinNeverStretchesAShortAnimation)
{
    // Ten frames of a fifth of a second: two seconds.
    const QString source = Animation(folder() + QStringLiteral("/two.png"), 5, Repeat(10, 1));
    const struct
    {
        const char* name;
        int limit; // the seconds typed, -1 the dialog as it opens
    } cases[] = {{"the play time", 2}, {"above the play time", 3}, {"the defaults", -1}};
    const auto setLimit = [](auto* d, int limit) {
        if (limit < 0) {
            EXPECT_TRUE(d->rows.checkShort->isChecked());
            EXPECT_EQ(d->rows.seconds(), 10);
        } else {
            FitWithin<std::remove_pointer_t<decltype(d)>>(limit)(d);
        }
    };
    const auto expectOverTheWindow = [this](const char* dialog) {
        const auto& seen = answers().seen();
        const auto at = std::find_if(seen.rbegin(), seen.rend(), [dialog](const TModalSeen& m) {
            return m.className == QLatin1String(dialog);
        });
        ASSERT_NE(at, seen.rend()) << dialog << " did not come up";
        EXPECT_TRUE(at->over && at->over == window().windowHandle())
            << dialog << " is not kept over the main window (over " << at->overClass.toStdString() << ")";
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString video = folder() + QStringLiteral("/two%1.mp4").arg(n);
        ConvertThroughOpen<DialogConvertMp4>(*this, source, video,
                                             [&](DialogConvertMp4* d) { setLimit(d, c.limit); });
        expectOverTheWindow("DialogConvertMp4");
        EXPECT_EQ(Probe(video).frames, 30);
        EXPECT_NEAR(ProbeSeconds(video), 2.0, 1e-6);

        const QString gif = folder() + QStringLiteral("/two%1.gif").arg(n++);
        ConvertThroughOpen<DialogConvertGif>(*this, source, gif,
                                             [&](DialogConvertGif* d) { setLimit(d, c.limit); });
        expectOverTheWindow("DialogConvertGif");
        EXPECT_EQ(vesk_codec_test::GifDelays(gif.toStdString()), Repeat(10, 20));
    }
}

// Each frame ffmpeg decodes of a video or GIF (with the options given before the output's), read back as
// the grey level / 20 at its middle: the level the source frame was filled with.
std::vector<int> GreyLevels(const QString& file, int w, int h, const std::string& options)
{
    const QString raw = file + QStringLiteral(".gray");
    EXPECT_TRUE(RunTool("ffmpeg -v error -y -i '" + file.toStdString() + "' " + options +
                        "-f rawvideo -pix_fmt gray '" + raw.toStdString() + "'"));
    const std::vector<uint8_t> bytes = vesk_codec_test::ReadBytes(raw.toStdString());
    QFile::remove(raw);
    std::vector<int> shown;
    const size_t frame = size_t(w) * size_t(h);
    for (size_t at = 0; at + frame <= bytes.size(); at += frame)
        shown.push_back(int(std::lround(bytes[at + frame / 2 + size_t(w) / 2] / 20.0)));
    return shown;
}

// The source frame each video frame shows.
std::vector<int> ShownFrames(const QString& video, int w, int h)
{
    return GreyLevels(video, w, h, "");
}

// Video frame k shows the frame that is on screen at k / 15 s of the animation; a frame shorter than a
// video frame may be passed over, but the last one always ends the video.
TEST_F(ActionCheck, EachVideoFrameShowsTheFrameOnScreenAtItsTime)
{
    const struct
    {
        const char* name;
        uint32_t den;
        std::vector<int> delays;
        std::vector<int> shown;
    } cases[] = {
        // Ends at 0.05, 0.25, 0.75 and 2 s: video frames 1, 4, 12 and 30.
        {"mixed delays", 20, {1, 4, 10, 25}, Repeat(1, 0, Repeat(3, 1, Repeat(8, 2, Repeat(18, 3))))},
        // Ends at half a video frame, one, one and a half and two: frames 1 and 3 fall between video
        // frames, and the last takes the place of the one before it.
        {"thirty per second", 30, {1, 1, 1, 1}, {0, 3}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Animation(folder() + QStringLiteral("/shown%1.png").arg(n), c.den, c.delays);
        const QString video = folder() + QStringLiteral("/shown%1.mp4").arg(n++);
        ConvertThroughOpen<DialogConvertMp4>(*this, source, video, FitWithin<DialogConvertMp4>(0));
        EXPECT_EQ(ShownFrames(video, 16, 10), c.shown);
    }
}

// A time-lapse recording of w x h whose frames each last 1/15 s: a grey first frame, then one pixel of a new
// colour a frame, as the recorder writes the changed rectangle only.
QString Recording(const QString& path, int w, int h, int frames)
{
    CApngEncoder encoder;
    EXPECT_TRUE(encoder.Open(path.toStdWString(), 15, 0));
    CImage32 canvas(w, h);
    canvas.Fill(TBpp32(0x80, 0x80, 0x80, 0xFF));
    EXPECT_TRUE(encoder.Add(canvas, 1));
    for (int k = 1; k < frames; ++k) {
        const int x = k % w, y = k / w % h;
        canvas.PixelSetNC(x, y, TBpp32(uint8_t(k), uint8_t(k >> 8), 0x40, 0xFF));
        EXPECT_TRUE(encoder.Add(canvas, NRECT(x, y, 1, 1), 1));
    }
    EXPECT_TRUE(encoder.Close());
    return path;
}

// A recording converts to its end however many frames it holds and however large its canvas, also fitted
// within a number of seconds: the video and the GIF have every step of the source's play time.
TEST_F(ActionCheck, ALongRecordingConvertsToItsEnd)
{
    const struct
    {
        const char* name;
        int w, h, frames;
        int limit;     // the seconds typed for "Fit within", 0 none
        int gifFrames; // the frames of at least two centiseconds
    } cases[] = {
        // Every frame lasts 6 or 7 hundredths (fitted, 5 or 6), so each is a GIF frame of its own.
        {"more frames than an array read holds", 16, 16, 1100, 0, 1100},
        {"more frames than an array read holds, fitted", 16, 16, 1100, 60, 1100},
        // 4 MiB a frame: 600 frames compose 2.3 GiB. Fitted, each lasts a third of a centisecond: every six
        // make a GIF frame of two.
        {"more bytes than an array read holds, fitted", 1024, 1024, 600, 2, 100},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Recording(folder() + QStringLiteral("/rec%1.png").arg(n), c.w, c.h, c.frames);
        const double total = c.frames / 15.0;
        // Each frame is a step of the video; fitted, the limit's steps are all there.
        const int steps = c.limit > 0 ? 15 * c.limit : c.frames;
        const double seconds = c.limit > 0 ? c.limit : total;

        const QString video = folder() + QStringLiteral("/rec%1.mp4").arg(n);
        ConvertThroughOpen<DialogConvertMp4>(*this, source, video, FitWithin<DialogConvertMp4>(c.limit));
        EXPECT_EQ(Probe(video).frames, steps);
        EXPECT_NEAR(ProbeSeconds(video), seconds, 1.0 / 15.0 + 1e-6);

        const QString gif = folder() + QStringLiteral("/rec%1.gif").arg(n);
        ConvertThroughOpen<DialogConvertGif>(*this, source, gif, FitWithin<DialogConvertGif>(c.limit));
        EXPECT_EQ(Probe(gif).frames, c.gifFrames);
        EXPECT_NEAR(ProbeSeconds(gif), seconds, 1.0 / 100.0 + 1e-6);
        QFile::remove(source);
        QFile::remove(video);
        QFile::remove(gif);
        ++n;
    }
}

// Every entry of a folder, hidden ones included, with its size.
std::vector<std::string> Listing(const QString& folder)
{
    std::vector<std::string> entries;
    for (const QFileInfo& info : QDir(folder).entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        entries.push_back(info.fileName().toStdString() + " " + std::to_string(info.size()));
    return entries;
}

// A conversion that would run for a long time (a file of long delays) shows its progress with a Cancel
// button; Cancel stops it and leaves the folder as it was: no target, no temporary.
TEST_F(ActionCheck, CancellingALongConversionLeavesTheFolderAsItWas)
{
    const struct
    {
        const char* name;
        bool gif;
        int seconds; // of each of the two frames
    } cases[] = {
        // 1,966,050 video frames: the bar counts them, where a percentage would stay at 0 for half an hour.
        {"video", false, 65535},
        // A hundred GIF frames each: one holds at most 655.35 s.
        {"GIF", true, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Animation(folder() + QStringLiteral("/long.png"), 1, {c.seconds, c.seconds});
        const QString target = folder() + (c.gif ? QStringLiteral("/long.gif") : QStringLiteral("/long.mp4"));
        const std::vector<std::string> before = Listing(folder());
        int barValue = -1, barMaximum = -1;
        const auto cancel = [&]() {
            AnswerWith<CancelDialog>(*this, [&](CancelDialog* d) {
                QProgressBar* bar = GetWidgetProcessing() ? GetWidgetProcessing()->Bar() : nullptr;
                ASSERT_NE(bar, nullptr);
                EXPECT_TRUE(bar->isVisibleTo(&window()));
                barValue = bar->value();
                barMaximum = bar->maximum();
                auto* buttons = d->findChild<QDialogButtonBox*>();
                ASSERT_NE(buttons, nullptr);
                QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            });
        };
        {
            CTickingClocks clocks;
            if (c.gif)
                ConvertThroughOpen<DialogConvertGif>(*this, source, target, FitWithin<DialogConvertGif>(0),
                                                     cancel);
            else
                ConvertThroughOpen<DialogConvertMp4>(*this, source, target, FitWithin<DialogConvertMp4>(0),
                                                     cancel);
        }
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(Listing(folder()), before);
        if (!c.gif) {
            // The frames written so far of all the video's frames.
            EXPECT_EQ(barMaximum, 2 * c.seconds * 15);
            EXPECT_GE(barValue, 0);
            EXPECT_LT(barValue, 100);
        }
        QFile::remove(source);
    }
}

constexpr char kKillFolderVariable[] = "KV_VIDEO_KILL_TEST_FOLDER";

class VideoKillChild : public UiTest
{
};

// The child's run; only the test below starts it (it is disabled in a plain run): the conversion of the
// folder's long.png, an hour of video, into out/long.mp4, killed while it writes.
TEST_F(VideoKillChild, DISABLED_Convert)
{
    const QString folder = qEnvironmentVariable(kKillFolderVariable);
    ASSERT_FALSE(folder.isEmpty()) << "started without its folder";
    MainMisc::Apng2MP4((folder + QStringLiteral("/long.png")).toStdWString(),
                       (folder + QStringLiteral("/out/long.mp4")).toStdWString(), 0, 1000000);
}

// A video write killed half-way leaves its hidden temporary beside the target; the next video write into
// that folder removes it, so that only the files the painter wrote remain.
TEST_F(ActionCheck, AVideoWriteRemovesWhatAKilledOneLeft)
{
    const QString out = folder() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    Animation(folder() + QStringLiteral("/long.png"), 1, {1800, 1800});
    // The child's own temporary folders go with the run's folder.
    const QString tmp = folder() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    CBackgroundChild child;
    ASSERT_TRUE(child.Start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--gtest_also_run_disabled_tests"),
                             QStringLiteral("--gtest_filter=VideoKillChild.DISABLED_Convert")},
                            {std::string(kKillFolderVariable) + "=" + folder().toStdString(),
                             "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp.toStdString()}));
    // Killed once its temporary has taken frames past the header.
    const auto temporary = [&out]() {
        const QFileInfoList found =
            QDir(out).entryInfoList({QStringLiteral(".kv_mp4_*")}, QDir::Files | QDir::Hidden);
        return found.isEmpty() ? QFileInfo() : found.first();
    };
    QElapsedTimer waited;
    waited.start();
    qint64 headerSize = -1;
    while (waited.elapsed() < 60000 && child.Running()) {
        const QFileInfo temp = temporary();
        if (temp.exists() && headerSize < 0) headerSize = temp.size();
        if (temp.exists() && temp.size() > headerSize) break;
        QThread::msleep(20);
    }
    ASSERT_TRUE(child.Running()) << "the child ended before the kill";
    const qint64 killed = child.Pid();
    child.Kill();
    ASSERT_TRUE(temporary().exists()) << "the killed write left nothing to remove";
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/long.mp4")));

    const QString source = Animation(folder() + QStringLiteral("/short.png"), 5, Repeat(10, 1));
    const QString target = out + QStringLiteral("/short.mp4");
    ConvertThroughOpen<DialogConvertMp4>(*this, source, target, FitWithin<DialogConvertMp4>(0));
    EXPECT_EQ(Probe(target).frames, 30);
    EXPECT_EQ(Listing(out),
              std::vector<std::string>{"short.mp4 " + std::to_string(QFileInfo(target).size())});

    // File > Export Animation (MP4) clears them too: here one the same process left under another name.
    QFile left(out + QStringLiteral("/.kv_mp4_%1_AbC123").arg(killed));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("an unfinished video");
    left.close();
    ASSERT_NE(open(24, 16), nullptr);
    addLayer();
    const QString exported = out + QStringLiteral("/export.mp4");
    answers().chooseFile(exported);
    AnswerWith<DialogMP4>(*this, [](DialogMP4* d) { PressOk(d); });
    use(A::action_FileExportMP4);
    EXPECT_EQ(Probe(exported).frames, 2);
    EXPECT_EQ(Listing(out),
              (std::vector<std::string>{"export.mp4 " + std::to_string(QFileInfo(exported).size()),
                                        "short.mp4 " + std::to_string(QFileInfo(target).size())}));
}

constexpr char kFailFolderVariable[] = "KV_COMPOSE_FAIL_TEST_FOLDER";
constexpr char kFailKindVariable[] = "KV_COMPOSE_FAIL_KIND";
// The bytes of one composed frame of the document below: no other allocation of the export has that size
// but the GIF encoder's two frame buffers, taken before the first frame.
constexpr int kFailW = 250, kFailH = 170;

// The child's run; only the test below starts it, with the failing allocator preloaded (it is disabled in a
// plain run), while the memory of a frame of the document below is refused: by its kind, File > Export
// Animation (MP4: "mp4", GIF: "gif") of a document of two frames over old.mp4 or old.gif of the folder, or
// the conversion of an animated PNG of that size to a GIF named old.gif ("convert"). It prints what each
// message box said.
TEST_F(ActionCheck, DISABLED_ExportWhileAFrameCannotBeComposed)
{
    const QString dir = qEnvironmentVariable(kFailFolderVariable);
    ASSERT_FALSE(dir.isEmpty()) << "started without its folder";
    const QString kind = qEnvironmentVariable(kFailKindVariable);
    const auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "kv_failing_malloc_arm"));
    ASSERT_NE(arm, nullptr) << "started without the failing allocator";
    ASSERT_NE(open(kFailW, kFailH), nullptr);
    addLayer();
    const size_t before = answers().seen().size();
    const QString old =
        dir + (kind == QLatin1String("mp4") ? QStringLiteral("/old.mp4") : QStringLiteral("/old.gif"));
    if (kind == QLatin1String("convert")) {
        // File > Open of an animated PNG of that size (beside the folder), converted to a GIF named old.gif.
        const QString source =
            Animation(QFileInfo(dir).path() + QStringLiteral("/source.png"), 5, {1, 1}, kFailW, kFailH);
        ConvertThroughOpen<DialogConvertGif>(*this, source, old, [arm](DialogConvertGif*) { arm(); });
    } else {
        // The file chosen, and Yes to replacing it (from a timer of its own: the answerer waits in this
        // answer).
        AnswerWith<QFileDialog>(*this, [&old](QFileDialog* d) {
            QTimer::singleShot(0, [] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                EXPECT_NE(box, nullptr) << "replacing the file was not asked";
                if (box) box->button(QMessageBox::Yes)->click();
            });
            d->selectFile(old);
            static_cast<QDialog*>(d)->accept();
        });
        if (kind == QLatin1String("gif")) {
            AnswerWith<DialogAGIF>(*this, [arm](DialogAGIF* d) {
                arm();
                PressOk(d);
            });
            use(A::action_FileExportAGIF);
        } else {
            AnswerWith<DialogMP4>(*this, [arm](DialogMP4* d) {
                arm();
                PressOk(d);
            });
            use(A::action_FileExportMP4);
        }
    }
    for (size_t k = before; k < answers().seen().size(); ++k)
        if (answers().seen()[k].className == QLatin1String("QMessageBox"))
            std::printf("MESSAGE %s\n", QString(answers().seen()[k].text)
                                            .replace(QLatin1Char('\n'), QLatin1Char('|'))
                                            .toUtf8()
                                            .constData());
    std::fflush(stdout);
}

// An export or conversion that cannot get the memory of a frame (the machine is out of memory) writes no
// video or GIF: an older file of the name keeps its bytes, and the painter is told that the file was not
// written.
TEST_F(ActionCheck, AFrameThatCannotBeComposedLeavesTheOlderVideo)
{
    for (const char* kind : {"mp4", "gif", "convert"}) {
        SCOPED_TRACE(kind);
        const QString dir = folder() + QStringLiteral("/out_") + QLatin1String(kind);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString old = dir + (QLatin1String(kind) == QLatin1String("mp4") ? QStringLiteral("/old.mp4")
                                                                               : QStringLiteral("/old.gif"));
        // The conversion writes a new name: the painter is told and no file is left.
        const bool older = QLatin1String(kind) != QLatin1String("convert");
        if (older) {
            QFile f(old);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the painter's earlier animation");
        }
        const std::vector<std::string> listed = Listing(dir);
        const QString tmp = folder() + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(tmp));
        // A sanitizer's runtime wants to come first; the preloaded allocator hands every other size on to it.
        const TChildResult child = RunChild(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=ActionCheck.DISABLED_ExportWhileAFrameCannotBeComposed")},
            120000,
            {std::string(kFailFolderVariable) + "=" + dir.toStdString(),
             std::string(kFailKindVariable) + "=" + kind, "QT_QPA_PLATFORM=offscreen",
             "TMPDIR=" + tmp.toStdString(), std::string("LD_PRELOAD=") + KV_FAILING_MALLOC,
             "KV_FAILING_MALLOC_SIZE=" + std::to_string(kFailW * kFailH * 4),
             "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS").toStdString() +
                 ":verify_asan_link_order=0"});
        ASSERT_TRUE(child.finished);
        const QString output = QString::fromUtf8(child.out);
        EXPECT_EQ(child.exitCode, 0) << output.toStdString();
        QStringList messages;
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("MESSAGE "))) messages << line.mid(8);
        EXPECT_EQ(messages, QStringList{QString(Trans_StrChild(3) + QStringLiteral("\n\n") + old)
                                            .replace(QLatin1Char('\n'), QLatin1Char('|'))});
        if (older) {
            QFile f(old);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("the painter's earlier animation"));
        }
        EXPECT_EQ(Listing(dir), listed);
    }
}

// The seconds typed into the conversion dialog are the limit: "3" stays 3 seconds and is not completed to
// "30" from the list, so a 6-second animation becomes a video of 3 seconds.
TEST_F(ActionCheck, TheTypedSecondsLimitTheConversion)
{
    // 18 frames of 1/3 s: 6 seconds.
    const QString source = Animation(folder() + QStringLiteral("/six.png"), 3, std::vector<int>(18, 1));
    const QString target = folder() + QStringLiteral("/six.mp4");
    QString shown;
    ConvertThroughOpen<DialogConvertMp4>(*this, source, target, [&shown](DialogConvertMp4* d) {
        EXPECT_TRUE(d->rows.checkShort->isChecked());
        shown = TypeAndLeave(TypingBox(d), QStringLiteral("3"));
    });
    EXPECT_EQ(shown, QStringLiteral("3"));
    EXPECT_EQ(Probe(target).frames, 3 * 15);
}

// The box keeps what is typed: a decimal ("1.5", "0.5") shows as typed and is refused on OK in words, the
// dialog staying open, for the conversions keep whole seconds; the whole number typed then is the play
// time of the video and of the GIF.
TEST_F(ActionCheck, TheSecondsBoxShowsOnlyALimitTheConversionKeeps)
{
    // 100 frames of 1/5 s: 20 seconds.
    const QString source = Animation(folder() + QStringLiteral("/twenty.png"), 5, std::vector<int>(100, 1));
    for (const char* typed : {"1.5", "0.5"}) {
        for (const bool video : {true, false}) {
            SCOPED_TRACE(std::string(typed) + (video ? " mp4" : " gif"));
            QString shown, told;
            bool again = false;
            const QString target =
                folder() + QStringLiteral("/fit%1.%2").arg(QLatin1String(typed), video ? "mp4" : "gif");
            answers().chooseFile(source);
            AnswerWith<DialogOpenApng>(*this, [video](DialogOpenApng* d) {
                if (!video) ClickBox(d->radioGif);
                PressOk(d);
            });
            // OK is pressed once the answer returns, so that the refusal is the next modal widget.
            answers().answer([&shown, typed](QWidget* d) {
                shown = TypeAndLeave(TypingBox(d), QLatin1String(typed));
                QTimer::singleShot(0, d, [d] { PressOk(d); });
            });
            answers().answer([&told](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_NE(box, nullptr) << w->metaObject()->className();
                told = box->text();
                box->button(QMessageBox::Ok)->click();
            });
            answers().answer([&again](QWidget* d) {
                again = true;
                EXPECT_EQ(TypeAndLeave(TypingBox(d), QStringLiteral("3")), QStringLiteral("3"));
                PressOk(d);
            });
            answers().chooseFile(target);
            use(A::action_FileOpen);
            EXPECT_EQ(answers().pending(), 0) << "a dialog of the conversion did not come up";
            EXPECT_EQ(shown, QLatin1String(typed));
            EXPECT_EQ(told, Trans_StrMain(939).arg(QLatin1String(typed)));
            EXPECT_TRUE(again) << "the refused limit closed the dialog";
            if (video)
                EXPECT_EQ(Probe(target).frames, 3 * 15);
            else
                EXPECT_NEAR(ProbeSeconds(target), 3, 0.011);
        }
    }
}

// The frame rate typed into the animation exports' dialogs is the rate of the file they write, also where
// the list holds a longer rate that starts with the typed digit (60, 30, 24, 12 …).
TEST_F(ActionCheck, TheTypedFrameRateIsTheExportedRate)
{
    ASSERT_NE(open(24, 16), nullptr);
    addLayer();
    const char* typed[] = {"3", "1", "6"};
    for (const char* keys : typed) {
        const int fps = std::atoi(keys);
        SCOPED_TRACE(keys);
        QString shown;
        const auto typeRate = [&shown, keys](QWidget* d) {
            shown = TypeAndLeave(TypingBox(d), QString::fromLatin1(keys));
            PressOk(d);
        };

        const QString mp4 = folder() + QStringLiteral("/rate%1.mp4").arg(fps);
        answers().chooseFile(mp4);
        AnswerWith<DialogMP4>(*this, typeRate);
        use(A::action_FileExportMP4);
        EXPECT_EQ(shown, QString::fromLatin1(keys));
        const TVideo v = Probe(mp4);
        EXPECT_EQ(v.rate, std::to_string(fps) + "/1");
        EXPECT_EQ(v.frames, 2);

        const QString gif = folder() + QStringLiteral("/rate%1.gif").arg(fps);
        shown.clear();
        answers().chooseFile(gif);
        AnswerWith<DialogAGIF>(*this, typeRate);
        use(A::action_FileExportAGIF);
        EXPECT_EQ(shown, QString::fromLatin1(keys));
        std::string delays;
        ASSERT_TRUE(RunTool("/usr/bin/identify -format \"%T,\" '" + gif.toStdString() + "'", &delays));
        // The frames end on the centisecond at or after 1 / fps and 2 / fps seconds.
        const int first = (100 + fps - 1) / fps, second = (200 + fps - 1) / fps - first;
        EXPECT_EQ(delays, std::to_string(first) + "," + std::to_string(second) + ",");

        const QString png = folder() + QStringLiteral("/rate%1.png").arg(fps);
        shown.clear();
        answers().chooseFile(png);
        AnswerWith<DialogAPNG>(*this, typeRate);
        use(A::action_FileExportAPNG);
        EXPECT_EQ(shown, QString::fromLatin1(keys));
        EXPECT_NEAR(CApngDecoder::TotalSec(png.toStdWString()), 2.0 / fps, 1e-9);
    }
}

// The density typed into the layer property dialog is the screen's: "3" is not completed to "30" from
// the list, and becomes the least density the screen takes.
TEST_F(ActionCheck, TheTypedHalftoneDensityIsTheLayersDensity)
{
    ASSERT_NE(open(24, 16), nullptr);
    use(A::action_LayerAddDensity);
    ASSERT_EQ(engine()->ActiveLayer()->Type(), kLayer8Bpp);
    QString shown;
    AnswerWith<DialogLayerProp>(*this, [&shown](DialogLayerProp* d) {
        ClickBox(d->halftoneCheck);
        shown = TypeAndLeave(d->densityCombo, QStringLiteral("3"));
        PressOk(d);
    });
    use(A::action_LayerPropDialog);
    EXPECT_EQ(shown, QStringLiteral("3"));
    CDovidLayer* layer = engine()->ActiveLayer();
    EXPECT_NE(layer->HalftoneType(), 0);
    EXPECT_EQ(layer->Prop().HalftoneLine, 10);
}

// ---------------------------------------------------------------------------------------------------------
// Damaged, cut and capped files on every road that reads them.

// The chunks of a PNG: where each starts (its length field), its type and its data length.
struct TChunkAt
{
    size_t at;
    std::string type;
    uint32_t length;
};

std::vector<TChunkAt> Chunks(const std::vector<uint8_t>& bytes)
{
    std::vector<TChunkAt> chunks;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        chunks.push_back(
            {at, std::string(bytes.begin() + long(at) + 4, bytes.begin() + long(at) + 8), length});
        at += 12 + size_t(length);
    }
    return chunks;
}

// The n-th chunk (from 0) of the type.
TChunkAt Nth(const std::vector<uint8_t>& bytes, const char* type, int n)
{
    for (const TChunkAt& c : Chunks(bytes))
        if (c.type == type && n-- == 0) return c;
    ADD_FAILURE() << "no such chunk " << type;
    return {bytes.size(), type, 0};
}

void WriteFile(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

std::vector<uint8_t> FileBytes(const QString& path)
{
    return vesk_codec_test::ReadBytes(path.toStdString());
}

// The messages the user was shown, in order, past the question whether to make folders.
std::vector<std::string> MessagesBesidesTheFolderQuestion(CActionCheck& h)
{
    std::vector<std::string> texts;
    for (const TModalSeen& seen : h.answers().seen())
        if (seen.className == QLatin1String("QMessageBox") && seen.text != Trans_StrMain(96))
            texts.push_back(seen.text.toStdString());
    return texts;
}

std::vector<std::string> Said(const QString& text)
{
    return text.isEmpty() ? std::vector<std::string>{} : std::vector<std::string>{text.toStdString()};
}

// File > Open of an animated PNG, "Load as canvas", and No to folders when the question comes.
void LoadThroughOpen(CActionCheck& h, const QString& source, bool asked = true)
{
    h.answers().chooseFile(source);
    AnswerWith<DialogOpenApng>(h, [](DialogOpenApng* d) {
        ClickBox(d->radioLoad);
        PressOk(d);
    });
    if (asked) h.answers().pressButton(QMessageBox::No);
    h.use(A::action_FileOpen);
    EXPECT_EQ(h.answers().pending(), 0);
}

// The grey level / 20 of each layer, bottom first: which source frame it holds.
std::vector<int> LayerFrames(CDovidEngine* e)
{
    std::vector<int> frames;
    for (int i = 0; e && i < e->LayerCount(); ++i) {
        const TBpp32 c = e->LayerAt(i)->Img32().PixelGet(e->Width() / 2, e->Height() / 2);
        frames.push_back(int(std::lround(c.r / 20.0)));
    }
    return frames;
}

// Every frame of a GIF once, as the grey level / 20 it shows.
std::vector<int> GifFrames(const QString& gif, int w, int h)
{
    return GreyLevels(gif, w, h, "-fps_mode passthrough ");
}

struct TDamageRow
{
    const char* name;
    // Damages the four-frame file's bytes.
    void (*damage)(std::vector<uint8_t>& bytes);
    // The source frame each layer holds; empty: no document.
    std::vector<int> layers;
    // The lines of the message after its first (none: no message).
    QStringList said;
};

// Four frames of one second each, frame k grey 20 k; damaged as a row says.
const TDamageRow kDamage[] = {
    {"CutAfterItsSecondFrame",
     [](std::vector<uint8_t>& b) { b.resize(Nth(b, "fcTL", 2).at); },
     {0, 1},
     {"Frames 3 and 4 of 4 are missing."}},
    {"CutInsideItsFourthFrame",
     [](std::vector<uint8_t>& b) {
         const TChunkAt c = Nth(b, "fdAT", 2);
         b.resize(c.at + 8 + c.length / 2);
     },
     {0, 1, 2},
     {"Frame 4 of 4 is missing."}},
    {"AFrameThatDoesNotInflate",
     [](std::vector<uint8_t>& b) {
         const TChunkAt c = Nth(b, "fdAT", 1);
         b[c.at + 12] = 0;
         b[c.at + 13] = 0;
     },
     {0, 1, 1, 3},
     {"Frame 3 of 4 is damaged: it shows the picture of the frame before it."}},
    {"CutInsideItsFirstFrame",
     [](std::vector<uint8_t>& b) {
         const TChunkAt c = Nth(b, "IDAT", 0);
         b.resize(c.at + 8 + c.length / 2);
     },
     {},
     {"Frames 1 to 4 of 4 are missing."}},
    {"AThirdFrameWithoutData",
     [](std::vector<uint8_t>& b) {
         const TChunkAt c = Nth(b, "fdAT", 1);
         b.erase(b.begin() + long(c.at), b.begin() + long(c.at + 12 + c.length));
     },
     {0, 1, 1, 3},
     {"Frame 3 of 4 is damaged: it shows the picture of the frame before it."}},
    {"WithoutItsEndChunk", [](std::vector<uint8_t>& b) { b.resize(b.size() - 12); }, {0, 1, 2, 3}, {}},
    {"Whole", [](std::vector<uint8_t>&) {}, {0, 1, 2, 3}, {}},
};

class ApngDamage : public CActionCheck, public ::testing::WithParamInterface<TDamageRow>
{
};

// Each road that reads an animated PNG (loaded as a canvas, converted to a video, converted to a GIF)
// gets every whole frame, shows a damaged one as the frame before it, and says in one message what the
// file lost; a file of which nothing could be read leaves no document and no file, and says so.
TEST_P(ApngDamage, EveryRoadReadsTheWholeFramesAndSaysWhatWasLost)
{
    const TDamageRow& row = GetParam();
    const QString source = Animation(folder() + "/damaged.png", 1, {1, 1, 1, 1}, 16, 10);
    std::vector<uint8_t> bytes = FileBytes(source);
    row.damage(bytes);
    WriteFile(source, bytes);
    const bool nothing = row.layers.empty();
    const QString first =
        QString::fromLatin1(nothing ? "%1 is damaged or cut short, and no frame of it could be read:"
                                    : "%1 is damaged or cut short. What could be read was kept:")
            .arg(source);
    const QString said = first + "\n\n" + row.said.join('\n');
    const QString saveAsks =
        "\n\nThe document holds less than its file: Save asks for a new name, so the file is not replaced.";

    LoadThroughOpen(*this, source, !nothing);
    if (nothing) {
        EXPECT_EQ(canvas(), nullptr);
        EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this), Said(said));
    } else {
        ASSERT_NE(canvas(), nullptr);
        EXPECT_EQ(LayerFrames(engine()), row.layers);
        EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this),
                  Said(row.said.isEmpty() ? QString() : said + saveAsks));
        // Save asks for a name and, refused, leaves the file as it was: frames in layers are no longer an
        // animation, and a whole file would get one flat picture over its frames.
        answers().clearSeen();
        answers().reject();
        use(A::action_FileSave);
        ASSERT_EQ(answers().seen().size(), 1u);
        EXPECT_EQ(answers().seen()[0].className, "QFileDialog");
        EXPECT_EQ(FileBytes(source), bytes);
    }
    // The folder goes with the document.
    reset();
    WriteFile(source, bytes);

    // The video lasts what was read: one second a frame, fifteen video frames a second.
    answers().clearSeen();
    const QString video = folder() + "/a.mp4";
    ConvertThroughOpen<DialogConvertMp4>(*this, source, video, FitWithin<DialogConvertMp4>(0));
    EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this), Said(row.said.isEmpty() ? QString() : said));
    std::vector<int> shown;
    for (const int k : row.layers)
        shown.insert(shown.end(), 15, k);
    if (nothing)
        EXPECT_FALSE(QFile::exists(video));
    else
        EXPECT_EQ(ShownFrames(video, 16, 10), shown);

    answers().clearSeen();
    const QString gif = folder() + "/a.gif";
    ConvertThroughOpen<DialogConvertGif>(*this, source, gif, FitWithin<DialogConvertGif>(0));
    EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this), Said(row.said.isEmpty() ? QString() : said));
    if (nothing)
        EXPECT_FALSE(QFile::exists(gif));
    else
        EXPECT_EQ(GifFrames(gif, 16, 10), row.layers);
}

INSTANTIATE_TEST_SUITE_P(Files, ApngDamage, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<TDamageRow>& info) {
                             return std::string(info.param.name);
                         });

// Every frame ffmpeg decodes of a GIF, as R, G, B, A bytes of the whole canvas.
std::vector<uint8_t> GifPixels(const QString& gif)
{
    const QString raw = gif + QStringLiteral(".rgba");
    EXPECT_TRUE(RunTool("ffmpeg -v error -y -i '" + gif.toStdString() +
                        "' -fps_mode passthrough -f rawvideo -pix_fmt rgba '" + raw.toStdString() + "'"));
    std::vector<uint8_t> bytes = vesk_codec_test::ReadBytes(raw.toStdString());
    QFile::remove(raw);
    return bytes;
}

// A frame of an animation made of parts of the canvas: its rectangle, its delay in centiseconds (tenths of
// a second where den is 10), its disposal (1 to the background, 2 to the frame before) and the GIF frames
// that show it (0: merged into the next, or left out for a later one).
struct TGifPart
{
    NRECT rect;
    int delay;
    int dispose;
    int shown;
    int den = 100;
};

// File > Open of the animation of parts converted to a GIF: the GIF decodes to the very frames of the GIF
// made of every shown frame whole, and where some frame changes only a part, it is smaller.
void ExpectTheGifOfTheWholeFrames(CActionCheck& check, const QString& name, int w, int h,
                                  const std::vector<TGifPart>& frames)
{
    SCOPED_TRACE(name.toStdString());
    const QString source = check.folder() + QStringLiteral("/") + name + QStringLiteral(".png");
    CImage32 canvas(w, h);
    {
        CApngEncoder encoder;
        ASSERT_TRUE(encoder.Open(source.toStdWString(), 100, 0));
        uint32_t seed = 7;
        for (size_t k = 0; k < frames.size(); ++k) {
            const NRECT& r = frames[k].rect;
            for (int y = r.y; y < r.Bottom(); ++y)
                for (int x = r.x; x < r.Right(); ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    // A few levels of grey first; noise in the frame of many colours.
                    const auto level = uint8_t(k == 0 ? (x / 8 + y / 6) * 40 : 60 + 17 * k);
                    canvas.PixelSetNC(
                        x, y,
                        k == 4 ? TBpp32(uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24), 0xFF)
                               : TBpp32(level, uint8_t(level / 2), uint8_t(255 - level), 0xFF));
                }
            ASSERT_TRUE(k == 0 ? encoder.Add(canvas, frames[k].delay)
                               : encoder.Add(canvas, r, frames[k].delay));
        }
        ASSERT_TRUE(encoder.Close());
    }
    std::vector<uint8_t> bytes = FileBytes(source);
    for (size_t k = 0; k < frames.size(); ++k) {
        const size_t control = Nth(bytes, "fcTL", int(k)).at + 8;
        bytes[control + 23] = uint8_t(frames[k].den);
        bytes[control + 24] = uint8_t(frames[k].dispose);
    }
    WriteFile(source, bytes);

    // The shown frames as the reader composes them, each given whole to the encoder, as many GIF frames
    // as the converted GIF gives it.
    class_array<CImage32, CApngDecoder::kMaxFrames> composed;
    CApngDecoder decoder;
    ASSERT_TRUE(decoder.Decode(source.toStdWString(), &composed));
    ASSERT_EQ(composed.count, int(frames.size()));
    const QString gif = check.folder() + QStringLiteral("/") + name + QStringLiteral(".gif");
    ConvertThroughOpen<DialogConvertGif>(check, source, gif, FitWithin<DialogConvertGif>(0));
    const std::vector<int> delays = vesk_codec_test::GifDelays(gif.toStdString());
    msf_gif_state state = {};
    ASSERT_TRUE(msf_gif_begin(&state, w, h));
    size_t at = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        std::vector<uint8_t> data = MainMisc::GetGifData(*composed[int(k)]);
        for (int i = 0; i < frames[k].shown; ++i, ++at) {
            ASSERT_LT(at, delays.size()) << ::testing::PrintToString(delays);
            ASSERT_TRUE(msf_gif_frame(&state, data.data(), delays[at], 16, w * 4));
        }
    }
    EXPECT_EQ(at, delays.size());
    const QString whole = check.folder() + QStringLiteral("/") + name + QStringLiteral("_whole.gif");
    ASSERT_TRUE(MainMisc::FinishGif(&state, whole.toStdWString()));

    const std::vector<uint8_t> expected = GifPixels(whole), got = GifPixels(gif);
    ASSERT_EQ(expected.size(), size_t(w) * h * 4 * delays.size());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t f = 0; f < delays.size(); ++f) {
        const size_t frame = size_t(w) * h * 4;
        size_t differ = 0;
        for (size_t i = f * frame; i < (f + 1) * frame; ++i)
            differ += got[i] != expected[i];
        EXPECT_EQ(differ, 0u) << "GIF frame " << f;
    }
    // The frames of a few pixels are written as such: the file is smaller than the one of whole frames.
    EXPECT_LT(FileBytes(gif).size(), FileBytes(whole).size());
}

// The GIF conversion writes each frame's changed rectangle only: over frames of one pixel (at columns off
// the dither's period of four), a frame merged into the next, frames disposed to the background and to the
// frame before, a frame of many colours that lowers the depth and one that covers them, after which the
// depth rises again, a frame held over two GIF frames and one that changes nothing. An animation that ends
// on a frame shorter than two centiseconds shows it over the steps of the frame before, which is then left
// out: the last GIF frame holds what both changed.
TEST_F(ActionCheck, TheConvertedGifShowsTheFramesOfTheWholeFrameGif)
{
    constexpr int w = 37, h = 23;
    ExpectTheGifOfTheWholeFrames(*this, QStringLiteral("parts"), w, h,
                                 {
                                     {NRECT(w, h), 10, 0, 1},
                                     {NRECT(5, 3, 1, 1), 10, 0, 1},
                                     {NRECT(30, 20, 3, 2), 1, 0, 0},
                                     {NRECT(1, 0, 1, 1), 10, 0, 1},
                                     {NRECT(10, 2, 20, 20), 10, 0, 1},
                                     {NRECT(10, 2, 20, 20), 10, 0, 1},
                                     {NRECT(0, 0, 2, 2), 10, 0, 1},
                                     {NRECT(21, 10, 4, 4), 10, 1, 1},
                                     {NRECT(2, 2, 1, 1), 10, 0, 1},
                                     {NRECT(7, 8, 5, 3), 10, 2, 1},
                                     {NRECT(36, 22, 1, 1), 7000, 0, 2, 10},
                                     {NRECT(36, 22, 1, 1), 10, 0, 1},
                                 });
    ExpectTheGifOfTheWholeFrames(*this, QStringLiteral("short_end"), w, h,
                                 {
                                     {NRECT(w, h), 10, 0, 1},
                                     {NRECT(5, 3, 2, 2), 2, 0, 0},
                                     {NRECT(30, 20, 3, 2), 1, 0, 1},
                                 });
}

// A damaged file whose image header comes again, larger and then back at the canvas's size, before a frame:
// the GIF still shows each frame whole, never what lay beyond the canvas.
TEST_F(ActionCheck, AnImageHeaderThatComesAgainKeepsTheGifWithinItsCanvas)
{
    const QString source = Animation(folder() + QStringLiteral("/twice.png"), 1, {1, 1}, 16, 10);
    std::vector<uint8_t> bytes = FileBytes(source);
    const TChunkAt header = Nth(bytes, "IHDR", 0);
    std::vector<uint8_t> same(bytes.begin() + long(header.at), bytes.begin() + long(header.at + 25));
    std::vector<uint8_t> larger = same;
    larger[8 + 3] = 64; // 64 x 40
    larger[12 + 3] = 40;
    const auto second = bytes.begin() + long(Nth(bytes, "fcTL", 1).at);
    std::vector<uint8_t> inserted = larger;
    inserted.insert(inserted.end(), same.begin(), same.end());
    bytes.insert(second, inserted.begin(), inserted.end());
    WriteFile(source, bytes);

    const QString gif = folder() + QStringLiteral("/twice.gif");
    ConvertThroughOpen<DialogConvertGif>(*this, source, gif, FitWithin<DialogConvertGif>(0));
    EXPECT_EQ(GifFrames(gif, 16, 10), (std::vector<int>{0, 1}));
}

// The child's run of the test below: File > Open of a recording of three frames of 3000 x 3000 converted to
// a video, with the address space capped at what the process holds and the room given. It prints each
// message and the frames of the video written.
constexpr char kVideoFolderVariable[] = "KV_VIDEO_ROOM_FOLDER";
constexpr char kVideoRoomVariable[] = "KV_VIDEO_ROOM_MB";

TEST_F(ActionCheck, DISABLED_VideoWithinARoom)
{
    const QString dir = qEnvironmentVariable(kVideoFolderVariable);
    ASSERT_FALSE(dir.isEmpty()) << "started without its folder";
    const QString source = Animation(dir + QStringLiteral("/three.png"), 15, {1, 1, 1}, 3000, 3000);
    const QString video = dir + QStringLiteral("/three.mp4");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = rlim_t(AddressSpace() + (qEnvironmentVariable(kVideoRoomVariable).toULongLong() << 20));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    ConvertThroughOpen<DialogConvertMp4>(*this, source, video, FitWithin<DialogConvertMp4>(0));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
    for (const std::string& text : MessagesBesidesTheFolderQuestion(*this))
        std::printf(
            "MESSAGE %s\n",
            QString::fromStdString(text).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8().constData());
    std::printf("FRAMES %d\n", QFile::exists(video) ? Probe(video).frames : 0);
    std::fflush(stdout);
}

// What the video conversion takes from the free memory follows the frames it is given: a video of three
// frames needs what its encoder holds for three, a small share of what a long one needs, so in a room that
// a long video of its size would not fit in it is written whole. In a room its three frames pass, it is
// refused with what it needs, more than what is free and no more than the room it was written in, and
// nothing is written.
#if KV_ADDRESS_SPACE_CAPPABLE
TEST_F(ActionCheck, AShortVideoConvertsInTheRoomItNeedsAndIsRefusedWithItsNeedInLess)
{
    // The address space the conversion may map for three frames (the encoder's threads are the machine's),
    // the three pictures it keeps, the budget's reserve and a margin.
    const int64_t fits =
        int64_t((Mp4Writer::HeldAddressSpace(3000, 3000, 3) + uint64_t(3000) * 3000 * 12) >> 20) +
        int64_t(COpenBudget::kReserveBytes >> 20) + 200;
    const struct
    {
        int64_t roomMB;
        int frames; // of the video written, 0 none
    } rows[] = {{fits, 3}, {300, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.roomMB);
        const QString dir = folder() + QStringLiteral("/room%1").arg(row.roomMB);
        ASSERT_TRUE(QDir().mkpath(dir));
        const TChildResult child =
            RunChild(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=ActionCheck.DISABLED_VideoWithinARoom")},
                     120000,
                     {std::string(kVideoFolderVariable) + "=" + dir.toStdString(),
                      std::string(kVideoRoomVariable) + "=" + std::to_string(row.roomMB),
                      "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + dir.toStdString()});
        ASSERT_TRUE(child.finished);
        const QString output = QString::fromUtf8(child.out);
        EXPECT_EQ(child.exitCode, 0) << output.toStdString() << child.err.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("FRAMES %1\n").arg(row.frames))) << output.toStdString();
        QStringList messages;
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("MESSAGE "))) messages << line.mid(8);
        if (row.frames > 0) {
            EXPECT_TRUE(messages.isEmpty()) << output.toStdString();
            continue;
        }
        ASSERT_EQ(messages.size(), 1) << output.toStdString();
        // The room is the address space the limit leaves, and the words say so, with the limit.
        const TAddressSpaceSaid m = AddressSpaceSaid(messages[0]);
        ASSERT_TRUE(m.found) << messages[0].toStdString();
        const int64_t needMB = m.needMB, limitMB = m.limitMB, freeMB = m.freeMB;
        EXPECT_EQ(messages[0], Trans_StrMain(1200).arg(
                                   dir + QStringLiteral("/three.mp4"), dir + QStringLiteral("/three.png"),
                                   QStringLiteral("3000"), QStringLiteral("3000"), QString::number(needMB),
                                   QString::number(freeMB), QString::number(limitMB)));
        EXPECT_GT(needMB, freeMB);
        EXPECT_LT(needMB, fits);
        EXPECT_GT(limitMB, freeMB);
    }
}
#endif

// A conversion whose file cannot be made says which file and why, and leaves nothing behind.
TEST_F(ActionCheck, AConversionWhoseFileCannotBeMadeSaysWhichAndWhy)
{
    const QString source = Animation(folder() + QStringLiteral("/short.png"), 10, {1, 1});
    const QString gif = folder() + QStringLiteral("/missing/a.gif");
    const QString video = folder() + QStringLiteral("/missing/a.mp4");
    const QString why = QString::fromLocal8Bit(std::strerror(ENOENT));
    answers().clearSeen();
    ConvertThroughOpen<DialogConvertGif>(*this, source, gif, FitWithin<DialogConvertGif>(0));
    EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this), Said(Trans_StrMain(971).arg(gif, why)));
    answers().clearSeen();
    ConvertThroughOpen<DialogConvertMp4>(*this, source, video, FitWithin<DialogConvertMp4>(0));
    EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this),
              Said(Trans_StrKV(2720) + QStringLiteral("\n\n") + Trans_StrMain(937).arg(video, why)));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/missing")));
}

// A recording of more frames than a document has layers for loads as many as fit, says how many were left
// out, and is not saved over by Save; its time and memory follow what it holds (frames of one changed
// pixel on a canvas of 1280 x 400), not 1,024 flat canvases.
TEST_F(ActionCheck, AnAnimationOfMoreFramesThanLayersLoadsWhatFitsAndSaysSo)
{
    const QString source = Recording(folder() + "/long.png", 1280, 400, 1030);
    const std::vector<uint8_t> bytes = FileBytes(source);
    ResetPeakMemory();
    const int64_t before = StatusKiB("VmHWM");
    const int64_t resident = StatusKiB("VmRSS");
    // The load's own thread's processor time: it does not grow while other programs hold the processors.
    const double start = vesk::test::ThreadCpuSeconds();
    LoadThroughOpen(*this, source);
    const double seconds = vesk::test::ThreadCpuSeconds() - start;
    const int64_t peak = StatusKiB("VmHWM");
    ASSERT_NE(canvas(), nullptr);
    EXPECT_EQ(engine()->LayerCount(), 1024);
    EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this),
              Said(QString("%1 holds more frames than one document can hold as layers. The frames that fit "
                           "were loaded:\n\n"
                           "1024 of 1030 frames were loaded: a document holds at most 1024 layers, so 6 "
                           "frames were left out.\n\nThe document holds less than its file: Save asks for a "
                           "new name, so the file is not replaced.")
                       .arg(source)));
    uint64_t held = 0;
    for (int i = 0; i < engine()->LayerCount(); ++i)
        held += engine()->LayerAt(i)->Size();
    const int64_t grown = peak - std::max(before, resident);
    // The sanitizers slow the read and ThreadSanitizer's shadow is resident beside what it shadows; the old
    // road is caught by its message, its Save and its peak as well as by its time.
    EXPECT_LT(seconds, 5.0 * SanitizerSlowdown(30, 6, 1.6));
    EXPECT_LE(grown, kShadowFactor * (int64_t(2 * held / 1024) + 64 * 1024))
        << "held " << held / 1024 << " KiB";

    answers().clearSeen();
    answers().reject();
    use(A::action_FileSave);
    ASSERT_EQ(answers().seen().size(), 1u);
    EXPECT_EQ(answers().seen()[0].className, "QFileDialog");
    EXPECT_EQ(FileBytes(source), bytes);
}

// One frame too many for the layers is said in the singular.
TEST_F(ActionCheck, OneFrameLeftOutIsSaidInTheSingular)
{
    const QString source = Recording(folder() + "/one_more.png", 64, 40, 1025);
    LoadThroughOpen(*this, source);
    ASSERT_NE(canvas(), nullptr);
    EXPECT_EQ(engine()->LayerCount(), 1024);
    EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this),
              Said(QString("%1 holds more frames than one document can hold as layers. The frames that fit "
                           "were loaded:\n\n"
                           "1024 of 1025 frames were loaded: a document holds at most 1024 layers, so 1 "
                           "frame was left out.\n\nThe document holds less than its file: Save asks for a "
                           "new name, so the file is not replaced.")
                       .arg(source)));
}

// A long load shows the progress and its Cancel button; Cancel leaves no document and says nothing.
TEST_F(ActionCheck, CancellingALongLoadLeavesNoDocument)
{
    const QString source = Recording(folder() + "/cancel.png", 256, 100, 200);
    bool dialogShown = false;
    {
        CTickingClocks clocks;
        answers().clearSeen();
        answers().chooseFile(source);
        AnswerWith<DialogOpenApng>(*this, [](DialogOpenApng* d) {
            ClickBox(d->radioLoad);
            PressOk(d);
        });
        answers().pressButton(QMessageBox::No);
        answers().answer([&dialogShown](QWidget* widget) {
            auto* dialog = qobject_cast<CancelDialog*>(widget);
            ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
            dialogShown = true;
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        use(A::action_FileOpen);
        answers().clearAnswers();
    }
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(canvas(), nullptr);
    EXPECT_TRUE(MessagesBesidesTheFolderQuestion(*this).empty());
    EXPECT_FALSE(GetWidgetProcessing() && GetWidgetProcessing()->Processing());
}

// An animation whose canvas is beyond what a read composes (its default image of 32760 x 32760, a whole
// file) is said to be so on each road, naming the file and the size, and leaves no document and no file.
TEST_F(ActionCheck, ACanvasTooLargeToComposeIsSaidOnEveryRoad)
{
    const QString source = Animation(folder() + "/huge.png", 1, {1, 1}, 16, 10);
    std::vector<uint8_t> bytes = FileBytes(source);
    // The image header's sides, with its checksum made anew.
    const TChunkAt header = Nth(bytes, "IHDR", 0);
    for (const size_t at : {header.at + 8, header.at + 12}) {
        bytes[at] = 0, bytes[at + 1] = 0, bytes[at + 2] = 0x7F, bytes[at + 3] = 0xF8;
    }
    const uint32_t crc = uint32_t(crc32(0, bytes.data() + header.at + 4, 4 + 13));
    for (int i = 0; i < 4; ++i)
        bytes[header.at + 8 + 13 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    WriteFile(source, bytes);
    const std::vector<std::string> said = Said(
        QString("%1 could not be read: its canvas of 32760 × 32760 pixels is larger than an animation can be "
                "composed on (at most 2048 MB).")
            .arg(source));

    LoadThroughOpen(*this, source, false);
    EXPECT_EQ(canvas(), nullptr);
    EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this), said);

    answers().clearSeen();
    const QString video = folder() + "/huge.mp4";
    ConvertThroughOpen<DialogConvertMp4>(*this, source, video, FitWithin<DialogConvertMp4>(0));
    EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this), said);
    EXPECT_FALSE(QFile::exists(video));

    answers().clearSeen();
    const QString gif = folder() + "/huge.gif";
    ConvertThroughOpen<DialogConvertGif>(*this, source, gif, FitWithin<DialogConvertGif>(0));
    EXPECT_EQ(MessagesBesidesTheFolderQuestion(*this), said);
    EXPECT_FALSE(QFile::exists(gif));
}

// An animation of three 4096 x 4096 frames: the first painted in every tile and cleared after it is shown,
// the others a small rectangle each on the cleared canvas.
QString HugeFrames(const QString& path)
{
    constexpr int kSide = 4096;
    CApngEncoder encoder;
    EXPECT_TRUE(encoder.Open(path.toStdWString(), 10, 0));
    {
        CImage32 first(kSide, kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                first.PixelSetNC(x, y, TBpp32(uint8_t(x), uint8_t(y), uint8_t(x + y), 0xFF));
        EXPECT_TRUE(encoder.Add(first, 1));
        for (int k = 1; k < 3; ++k) {
            first.Fill(k * 100, k * 100, 64, 64, TBpp32(0, 0, 0xFF, 0xFF));
            EXPECT_TRUE(encoder.Add(first, NRECT(k * 100, k * 100, 64, 64), 1));
        }
    }
    EXPECT_TRUE(encoder.Close());
    // The first frame is disposed to the background: its control's disposal, with its checksum made anew.
    std::vector<uint8_t> bytes = FileBytes(path);
    const TChunkAt control = Nth(bytes, "fcTL", 0);
    bytes[control.at + 8 + 24] = 1;
    const uint32_t crc = uint32_t(crc32(0, bytes.data() + control.at + 4, 4 + 26));
    for (int i = 0; i < 4; ++i)
        bytes[control.at + 8 + 26 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    WriteFile(path, bytes);
    return path;
}

// Loaded, the three frames peak at most about twice what the document holds (one painted frame): each
// frame goes from the file into its layer's tiles, with only the canvas being composed held flat.
TEST_F(ActionCheck, HugeFramesLoadWithinTwiceWhatTheDocumentHolds)
{
    const QString source = HugeFrames(folder() + "/huge_frames.png");
    ResetPeakMemory();
    const int64_t before = StatusKiB("VmHWM");
    const int64_t resident = StatusKiB("VmRSS");
    LoadThroughOpen(*this, source);
    const int64_t peak = StatusKiB("VmHWM");
    ASSERT_NE(canvas(), nullptr);
    ASSERT_EQ(engine()->LayerCount(), 3);
    EXPECT_EQ(engine()->LayerAt(0)->Img32().PixelGet(4095, 7).Word(), TBpp32(0xFF, 7, 6, 0xFF).Word());
    EXPECT_EQ(engine()->LayerAt(1)->Img32().PixelGet(4095, 7).Word(), 0u);
    EXPECT_EQ(engine()->LayerAt(2)->Img32().PixelGet(220, 220).Word(), TBpp32(0, 0, 0xFF, 0xFF).Word());
    EXPECT_EQ(engine()->LayerAt(2)->Img32().PixelGet(120, 120).Word(), TBpp32(0, 0, 0xFF, 0xFF).Word());
    EXPECT_TRUE(MessagesBesidesTheFolderQuestion(*this).empty());
    uint64_t held = 0;
    for (int i = 0; i < engine()->LayerCount(); ++i)
        held += engine()->LayerAt(i)->Size();
    const int64_t grown = peak - std::max(before, resident);
    std::fprintf(stderr, "three 4096 x 4096 frames: peak +%lld MB, held %llu MB\n", (long long)(grown / 1024),
                 (unsigned long long)(held >> 20));
    // The window's own share is small beside a frame: one flat copy of a frame more (64 MB) passes the
    // bound.
    EXPECT_LE(grown, kShadowFactor * (int64_t(2 * held / 1024) + 24 * 1024))
        << "held " << held / 1024 << " KiB";
}

// File > Open of an animation whose frames need more memory than the process may have says so and leaves
// no document; the program goes on and opens the next file. By the child's kind the memory is the address
// space, capped a little above what the process holds ("capped"), or an allocation fails as a machine out
// of memory would fail it, the failing allocator preloaded: a layer's record ("layer") or the heap's blocks
// that tiles are cut from ("tiles"), while the budget still has room. The child's run prints each message;
// only the test below starts it.
constexpr char kMemoryFolderVariable[] = "KV_APNG_MEMORY_FOLDER";
constexpr char kMemoryKindVariable[] = "KV_APNG_MEMORY_KIND";

TEST_F(ActionCheck, DISABLED_LoadWhileMemoryRunsOut)
{
    const QString dir = qEnvironmentVariable(kMemoryFolderVariable);
    ASSERT_FALSE(dir.isEmpty()) << "started without its folder";
    const bool capped = qEnvironmentVariable(kMemoryKindVariable) == QLatin1String("capped");
    const auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "kv_failing_malloc_arm"));
    ASSERT_TRUE(capped || arm) << "started without the failing allocator";
    const QString source = HugeFrames(dir + "/memory.png");
    const QString small = Animation(dir + "/small.png", 1, {1, 1}, 16, 10);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    if (capped) {
        rlimit limit = old;
        limit.rlim_cur = rlim_t(AddressSpace() + (uint64_t(160) << 20));
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    }
    answers().chooseFile(source);
    AnswerWith<DialogOpenApng>(*this, [arm, capped](DialogOpenApng* d) {
        ClickBox(d->radioLoad);
        if (!capped) arm();
        PressOk(d);
    });
    // The question of folders (No) may come before the message (OK), or not at all.
    for (int k = 0; k < 2; ++k)
        answers().answer([](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr) << w->metaObject()->className();
            QAbstractButton* no = box->button(QMessageBox::No);
            (no ? no : box->button(QMessageBox::Ok))->click();
        });
    use(A::action_FileOpen);
    answers().clearAnswers();
    if (capped) {
        ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
    } else {
        // Disarmed: a size of 0 refuses nothing.
        qputenv("KV_FAILING_MALLOC_SIZE", "0");
        arm();
    }
    const bool none = canvas() == nullptr;
    for (const std::string& text : MessagesBesidesTheFolderQuestion(*this))
        std::printf(
            "MESSAGE %s\n",
            QString::fromStdString(text).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8().constData());
    LoadThroughOpen(*this, small);
    std::printf("NONE %d LIVES %d\n", int(none), int(canvas() != nullptr));
    std::fflush(stdout);
}

// The sanitizers reserve their shadow in the address space, and their operator new does not come through
// the C heap that the failing allocator stands in front of: the test is built only without them.
#if KV_ADDRESS_SPACE_CAPPABLE
TEST_F(ActionCheck, ALoadThatRunsOutOfMemorySaysSoAndTheProgramGoesOn)
{
    // The figures are said only for a need that passes what is free; memory that ran out while the budget
    // had room is said as such, never as a need below the free memory.
    const QString ranOut = QStringLiteral("the memory ran out while it was read");
    const struct
    {
        const char* kind;
        QString said;
        size_t failing; // the size the preloaded allocator refuses
    } rows[] = {
        {"capped", QStringLiteral("needs at least"), sizeof(CDovidLayer)},
        {"layer", ranOut, sizeof(CDovidLayer)},
        {"tiles", ranOut, size_t(16) << 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        const QString dir = folder() + QStringLiteral("/memory_") + QLatin1String(row.kind);
        ASSERT_TRUE(QDir().mkpath(dir));
        const TChildResult child =
            RunChild(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=ActionCheck.DISABLED_LoadWhileMemoryRunsOut")},
                     120000,
                     {std::string(kMemoryFolderVariable) + "=" + dir.toStdString(),
                      std::string(kMemoryKindVariable) + "=" + row.kind, "QT_QPA_PLATFORM=offscreen",
                      "TMPDIR=" + dir.toStdString(), std::string("LD_PRELOAD=") + KV_FAILING_MALLOC,
                      "KV_FAILING_MALLOC_SIZE=" + std::to_string(row.failing),
                      "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS").toStdString() +
                          ":verify_asan_link_order=0"});
        ASSERT_TRUE(child.finished);
        const QString output = QString::fromUtf8(child.out);
        EXPECT_EQ(child.exitCode, 0) << output.toStdString() << child.err.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("NONE 1 LIVES 1"))) << output.toStdString();
        QStringList messages;
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("MESSAGE "))) messages << line.mid(8);
        ASSERT_EQ(messages.size(), 1) << output.toStdString();
        EXPECT_TRUE(messages[0].contains(dir + QStringLiteral("/memory.png"))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(row.said)) << messages[0].toStdString();
        const TMemorySaid m = MemorySaid(messages[0]);
        if (m.found) {
            EXPECT_GT(m.needMB, m.freeMB) << messages[0].toStdString();
        }
    }
}
#endif

// A document of 8 x 6 of a colour layer and n - 1 empty folders: written by our own writer with one folder,
// then given the other folders' "Layer" elements; more than a document can hold.
QString ManyLayers(const QString& path, int n)
{
    CDovidEngineParam param;
    CDovidEngine doc(param);
    doc.Initialize(8, 6, kLayer32Bpp);
    EXPECT_NE(doc.AddLayerFolder(false, false), nullptr);
    CQVISaveInfo info;
    const bool qvp = path.endsWith(QLatin1String(".qvp"));
    EXPECT_TRUE(qvp ? CDovidFileQVP::Save(&doc, path.toStdWString(), &info)
                    : CDovidFileQVI::Save(&doc, path.toStdWString(), &info));
    std::vector<uint8_t> bytes = FileBytes(path);
    const auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    const size_t start = qvp ? 20 : 0;
    const size_t xmlSize = qvp ? u32(12) : bytes.size();
    std::string xml(bytes.begin() + long(start), bytes.begin() + long(start + xmlSize));
    const size_t from = xml.rfind("<Layer ", xml.find("type=\"folder\""));
    EXPECT_NE(from, std::string::npos);
    // The element ends its first line, or at its closing tag when it has children.
    size_t to = xml.find('\n', from);
    if (xml.compare(to - 2, 2, "/>") != 0) to = xml.find("</Layer>", from) + 8;
    const std::string layer = xml.substr(from, to - from);
    std::string more;
    for (int k = 3; k <= n; ++k) {
        std::string copy = layer;
        const size_t id = copy.find(" id=\"");
        copy.replace(id, copy.find('"', id + 5) - id + 1, " id=\"" + std::to_string(k) + "\"");
        more += "\n        " + copy;
    }
    xml.insert(to, more);
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + long(start));
    out.insert(out.end(), xml.begin(), xml.end());
    out.insert(out.end(), bytes.begin() + long(start + xmlSize), bytes.end());
    if (qvp) {
        const uint32_t size = uint32_t(xml.size());
        for (int i = 0; i < 4; ++i)
            out[12 + size_t(i)] = uint8_t(size >> (8 * i));
    }
    WriteFile(path, out);
    return path;
}

// A native document of more layers than a document holds opens with as many as fit, says how many were
// left out, and Save asks for a new name instead of writing the fewer layers over the file; the new name
// gets the layers that were opened.
TEST_F(ActionCheck, ADocumentOfMoreLayersThanFitOpensWhatFitsAndSaveKeepsTheFile)
{
    for (const char* name : {"many.qvp", "many.qvi"}) {
        SCOPED_TRACE(name);
        const QString path = ManyLayers(folder() + "/" + name, 1102);
        const std::vector<uint8_t> bytes = FileBytes(path);
        answers().clearSeen();
        answers().chooseFile(path);
        use(A::action_FileOpen);
        ASSERT_NE(canvas(), nullptr);
        EXPECT_EQ(engine()->LayerCount(), 1024);
        EXPECT_EQ(
            MessagesBesidesTheFolderQuestion(*this),
            Said(QString("1024 of 1102 layers of %1 were opened: a document holds at most 1024 layers, so "
                         "78 layers were left out.\n\nThe document holds less than its file: Save asks "
                         "for a new name, so the file is not replaced.")
                     .arg(path)));
        answers().clearSeen();
        const QString saved = folder() + "/saved.qvp";
        answers().chooseFile(saved);
        use(A::action_FileSave);
        ASSERT_EQ(answers().seen().size(), 1u);
        EXPECT_EQ(answers().seen()[0].className, "QFileDialog");
        EXPECT_EQ(FileBytes(path), bytes);
        CDovidEngineParam param;
        CDovidEngine reopened(param);
        CQVIOpenInfo info;
        ASSERT_TRUE(CDovidFileQVP::Open(&reopened, saved.toStdWString(), nullptr, &info, nullptr));
        EXPECT_EQ(reopened.LayerCount(), 1024);
        reset();
    }
}

} // namespace
