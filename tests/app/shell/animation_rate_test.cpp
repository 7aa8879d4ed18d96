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
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_layer_prop.h"
#include "app/export/animation_dialogs.h"
#include "app/export/apng_dialogs.h"
#include "app/strings/document_texts.h"
#include "app/widgets/progress.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/codec/apng.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/support/ui_harness.h"
#include "tests/formats/codec/codec_fixture.h"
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

// The source frame each video frame shows, read back as the grey level the frame was filled with.
std::vector<int> ShownFrames(const QString& video, int w, int h)
{
    const QString raw = video + QStringLiteral(".gray");
    EXPECT_TRUE(RunTool("ffmpeg -v error -y -i '" + video.toStdString() + "' -f rawvideo -pix_fmt gray '" +
                        raw.toStdString() + "'"));
    const std::vector<uint8_t> bytes = vesk_codec_test::ReadBytes(raw.toStdString());
    QFile::remove(raw);
    std::vector<int> shown;
    const size_t frame = size_t(w) * size_t(h);
    for (size_t at = 0; at + frame <= bytes.size(); at += frame)
        shown.push_back(int(std::lround(bytes[at + frame / 2 + size_t(w) / 2] / 20.0)));
    return shown;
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
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kKillFolderVariable), folder());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    child.setProcessEnvironment(env);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=VideoKillChild.DISABLED_Convert")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Killed once its temporary has taken frames past the header.
    const auto temporary = [&out]() {
        const QFileInfoList found =
            QDir(out).entryInfoList({QStringLiteral(".kv_mp4_*")}, QDir::Files | QDir::Hidden);
        return found.isEmpty() ? QFileInfo() : found.first();
    };
    QElapsedTimer waited;
    waited.start();
    qint64 headerSize = -1;
    while (waited.elapsed() < 60000 && child.state() == QProcess::Running) {
        const QFileInfo temp = temporary();
        if (temp.exists() && headerSize < 0) headerSize = temp.size();
        if (temp.exists() && temp.size() > headerSize) break;
        QThread::msleep(20);
    }
    ASSERT_EQ(child.state(), QProcess::Running) << "the child ended before the kill";
    const qint64 killed = child.processId();
    ::kill(pid_t(killed), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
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
// The bytes of one composed frame of the document below: no other allocation of the export has that size.
constexpr int kFailW = 250, kFailH = 170;

// The child's run; only the test below starts it, with the failing allocator preloaded (it is disabled in a
// plain run): File > Export Animation (MP4) of a document of two frames over old.mp4 of the folder, while
// the memory of a composed frame is refused. It prints what each message box said.
TEST_F(ActionCheck, DISABLED_ExportWhileAFrameCannotBeComposed)
{
    const QString dir = qEnvironmentVariable(kFailFolderVariable);
    ASSERT_FALSE(dir.isEmpty()) << "started without its folder";
    const auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "kv_failing_malloc_arm"));
    ASSERT_NE(arm, nullptr) << "started without the failing allocator";
    ASSERT_NE(open(kFailW, kFailH), nullptr);
    addLayer();
    const size_t before = answers().seen().size();
    // The file chosen, and Yes to replacing it (from a timer of its own: the answerer waits in this answer).
    AnswerWith<QFileDialog>(*this, [&dir](QFileDialog* d) {
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            EXPECT_NE(box, nullptr) << "replacing the file was not asked";
            if (box) box->button(QMessageBox::Yes)->click();
        });
        d->selectFile(dir + QStringLiteral("/old.mp4"));
        static_cast<QDialog*>(d)->accept();
    });
    AnswerWith<DialogMP4>(*this, [arm](DialogMP4* d) {
        arm();
        PressOk(d);
    });
    use(A::action_FileExportMP4);
    for (size_t k = before; k < answers().seen().size(); ++k)
        if (answers().seen()[k].className == QLatin1String("QMessageBox"))
            std::printf("MESSAGE %s\n", QString(answers().seen()[k].text)
                                            .replace(QLatin1Char('\n'), QLatin1Char('|'))
                                            .toUtf8()
                                            .constData());
    std::fflush(stdout);
}

// An export that cannot compose a frame (the machine is out of memory) writes no video: an older file of
// the name keeps its bytes, and the painter is told that the file was not written.
TEST_F(ActionCheck, AFrameThatCannotBeComposedLeavesTheOlderVideo)
{
    const QString dir = folder() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString old = dir + QStringLiteral("/old.mp4");
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the painter's earlier video");
    }
    const std::vector<std::string> listed = Listing(dir);
    const QString tmp = folder() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kFailFolderVariable), dir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_FAILING_MALLOC));
    env.insert(QStringLiteral("KV_FAILING_MALLOC_SIZE"), QString::number(kFailW * kFailH * 4));
    // A sanitizer's runtime wants to come first; the preloaded allocator hands every other size on to it.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    child.setProcessEnvironment(env);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=ActionCheck.DISABLED_ExportWhileAFrameCannotBeComposed")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    QStringList messages;
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("MESSAGE "))) messages << line.mid(8);
    EXPECT_EQ(messages, QStringList{QString(Trans_StrChild(3) + QStringLiteral("\n\n") + old)
                                        .replace(QLatin1Char('\n'), QLatin1Char('|'))});
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the painter's earlier video"));
    EXPECT_EQ(Listing(dir), listed);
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

} // namespace
