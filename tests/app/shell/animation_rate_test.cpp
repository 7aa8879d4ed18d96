#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_layer_prop.h"
#include "app/export/animation_dialogs.h"
#include "app/export/apng_dialogs.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/codec/apng.h"
#include "tests/app/shell/action_check.h"
#include "tests/formats/codec/codec_fixture.h"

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

// File > Open of an animated PNG, "Convert to MP4 File" (preselected) and OK, the conversion dialog's
// controls set by fn before its OK, the video saved under target.
void ConvertThroughOpen(CActionCheck& h, const QString& source, const QString& target,
                        std::function<void(DialogConvertMp4*)> fn)
{
    h.answers().chooseFile(source);
    AnswerWith<DialogOpenApng>(h, [](DialogOpenApng* d) {
        EXPECT_TRUE(d->radioMp4->isChecked());
        PressOk(d);
    });
    AnswerWith<DialogConvertMp4>(h, [fn](DialogConvertMp4* d) {
        fn(d);
        PressOk(d);
    });
    h.answers().chooseFile(target);
    h.use(A::action_FileOpen);
    EXPECT_EQ(h.answers().pending(), 0) << "a dialog of the conversion did not come up";
}

// Each frame of the source lasts as long in the video as in the source, to the nearest video frame, so
// the video plays as long as the animation; an animation of 15 frames a second is converted frame for
// frame as before.
TEST_F(ActionCheck, AnAnimatedPngConvertedToVideoKeepsItsPlayTime)
{
    const struct
    {
        const char* name;
        uint32_t den;
        std::vector<int> delays;
        const char* lengthLine;
        int videoFrames;
    } cases[] = {
        {"five per second", 5, std::vector<int>(10, 1), "10 frames  2.0 sec", 30},
        // 0.05 s (less than a video frame, shown once), 0.2 s, 0.5 s (7.5 frames, rounded up) and 1.25 s.
        {"mixed delays", 20, {1, 4, 10, 25}, "4 frames  2.0 sec", 1 + 3 + 8 + 19},
        {"fifteen per second", 15, std::vector<int>(12, 1), "12 frames  0.8 sec", 12},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Animation(folder() + QStringLiteral("/anim%1.png").arg(n), c.den, c.delays);
        const QString target = folder() + QStringLiteral("/anim%1.mp4").arg(n++);
        double total = 0;
        for (int d : c.delays)
            total += double(d) / double(c.den);
        QString line;
        ConvertThroughOpen(*this, source, target,
                           [&line](DialogConvertMp4* d) { line = d->rows.labelLength->text(); });
        EXPECT_EQ(line, QString::fromLatin1(c.lengthLine));
        ASSERT_TRUE(QFile::exists(target));
        const TVideo v = Probe(target);
        EXPECT_EQ(v.rate, "15/1");
        EXPECT_EQ(v.frames, c.videoFrames);
        EXPECT_LE(std::abs(v.frames - total * 15.0), 1.0)
            << v.frames << " video frames for " << total << " s";
        EXPECT_LE(std::abs(v.seconds - total), 1.0 / 15.0 + 1e-6) << v.seconds << " s for " << total << " s";
    }
}

// The seconds typed into the conversion dialog are the limit: "3" stays 3 seconds and is not completed to
// "30" from the list, so a 6-second animation is shortened to about half its frames.
TEST_F(ActionCheck, TheTypedSecondsLimitTheConversion)
{
    // 18 frames of 1/3 s: 6 seconds, 5 video frames each.
    const QString source = Animation(folder() + QStringLiteral("/six.png"), 3, std::vector<int>(18, 1));
    const QString target = folder() + QStringLiteral("/six.mp4");
    QString shown;
    ConvertThroughOpen(*this, source, target, [&shown](DialogConvertMp4* d) {
        EXPECT_TRUE(d->rows.checkShort->isChecked());
        shown = TypeAndLeave(TypingBox(d), QStringLiteral("3"));
    });
    EXPECT_EQ(shown, QStringLiteral("3"));
    CApngFrameFilter filter(18, 3, 6.0);
    int kept = 0;
    for (int i = 0; i < 18; ++i)
        kept += filter.Take(i);
    EXPECT_EQ(kept, 10);
    EXPECT_EQ(Probe(target).frames, kept * 5);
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
