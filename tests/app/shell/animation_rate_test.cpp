#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_layer_prop.h"
#include "app/export/animation_dialogs.h"
#include "app/export/apng_dialogs.h"
#include "app/widgets/progress.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/codec/apng.h"
#include "tests/app/shell/action_check.h"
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
    {"FivePerSecond", 5, Repeat(10, 1), 1, 30, 200},
    {"TenPerSecond", 10, Repeat(20, 1), 1, 30, 200},
    {"TwelvePerSecond", 12, Repeat(20, 1), 1, 25, 167},
    {"TwentyFourPerSecond", 24, Repeat(48, 1), 1, 30, 200},
    {"TwentyFivePerSecond", 25, Repeat(50, 1), 1, 30, 200},
    {"ThirtyPerSecond", 30, Repeat(60, 1), 1, 30, 200},
    {"MixedDelays", 100, {5, 20, 50, 125, 3, 97}, 2, 45, 300},
    // A time-lapse recording: frames of 1/15 s and a last one of a second.
    {"Recording", 15, Repeat(29, 1, {15}), 2, 44, 294},
    {"LongRecording", 15, Repeat(899, 1, {15}), 10, 914, 6094},
    // Each delay is ten hundredths of a second.
    {"DenominatorZero", 0, Repeat(20, 10), 1, 30, 200},
};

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
        if (limit == 0) {
            EXPECT_NEAR(gifSeconds, row.gifCentiseconds / 100.0, 1e-6);
            EXPECT_LE(std::abs(gifSeconds - total), 1.0 / 100.0) << gifSeconds << " s for " << total << " s";
        } else {
            EXPECT_NEAR(gifSeconds, limit, 1e-6);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ApngConversion, ::testing::ValuesIn(kConversions),
                         [](const ::testing::TestParamInfo<TConversionRow>& info) {
                             return std::string(info.param.name);
                         });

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
        int limit; // the seconds typed for "Fit within", 0 none
    } cases[] = {
        {"more frames than an array read holds", 16, 16, 1100, 0},
        {"more frames than an array read holds, fitted", 16, 16, 1100, 60},
        // 4 MiB a frame: 600 frames compose 2.3 GiB.
        {"more bytes than an array read holds, fitted", 1024, 1024, 600, 2},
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

        // Every frame lasts 6 or 7 hundredths, so each is a GIF frame of its own; fitted, the GIF shows what
        // the video does.
        const QString gif = folder() + QStringLiteral("/rec%1.gif").arg(n);
        ConvertThroughOpen<DialogConvertGif>(*this, source, gif, FitWithin<DialogConvertGif>(c.limit));
        EXPECT_EQ(Probe(gif).frames, steps);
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
        // 18,000 video frames.
        {"video", false, 600},
        // A hundred GIF frames each: one holds at most 655.35 s.
        {"GIF", true, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Animation(folder() + QStringLiteral("/long.png"), 1, {c.seconds, c.seconds});
        const QString target = folder() + (c.gif ? QStringLiteral("/long.gif") : QStringLiteral("/long.mp4"));
        const std::vector<std::string> before = Listing(folder());
        const auto cancel = [this]() {
            AnswerWith<CancelDialog>(*this, [](CancelDialog* d) {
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
        QFile::remove(source);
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
        const std::string each = std::to_string(int(100.0 / fps)) + ",";
        EXPECT_EQ(delays, each + each);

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
