#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "app/export/apng_dialogs.h"
#include "formats/codec/apng.h"
#include "formats/codec/gif_encoder.h"
#include "tests/app/commands/main_misc_fixture.h"
#include "tests/formats/codec/codec_fixture.h"

using namespace vesk;
using vesk::test::MainMiscTest;
using vesk_codec_test::RunTool;

namespace {

class MainMiscApng : public MainMiscTest
{
public:
    // A recording as the time-lapse writes it: n frames of 1/15 s, the last one of a second; frame k grey k.
    QString Recording(const QString& name, int n, int w = 16, int h = 10)
    {
        CApngEncoder encoder;
        EXPECT_TRUE(encoder.Open(WPath(name), 15, 0));
        for (int k = 0; k < n; ++k) {
            CImage32 frame(w, h);
            frame.Fill(TBpp32(uint8_t(k), uint8_t(k), uint8_t(k), 0xFF));
            EXPECT_TRUE(encoder.Add(frame, k == n - 1 ? 15 : 1));
        }
        EXPECT_TRUE(encoder.Close());
        return Path(name);
    }
};

std::vector<int> Kept(int frames, int seconds, double total)
{
    CApngFrameFilter filter(frames, seconds, total);
    std::vector<int> kept;
    for (int i = 0; i < frames; ++i)
        if (filter.Take(i)) kept.push_back(i);
    return kept;
}

} // namespace

TEST(ApngFrameFilter, KeepsAnEvenShareWithTheFirstAndLast)
{
    const double total = 899.0 / 15.0 + 1.0; // 60.93 s
    const std::vector<int> ten = Kept(900, 10, total);
    EXPECT_EQ(ten.size(), 149u);
    EXPECT_EQ(ten.front(), 0);
    EXPECT_EQ(ten.back(), 899);
    for (size_t i = 1; i < ten.size() - 1; ++i)
        EXPECT_NEAR(ten[i] - ten[i - 1], 6.09, 1.0) << i;
    for (int seconds : {0, 61, 100, -5})
        EXPECT_EQ(Kept(900, seconds, total).size(), 900u) << seconds;
    EXPECT_EQ(Kept(1, 10, 30.0), std::vector<int>{0});
}

TEST(ApngFrameFilter, LengthLine)
{
    EXPECT_EQ(MainMisc::ApngLengthText(450, 30.0), QStringLiteral("450 frames  30.0 sec"));
    EXPECT_EQ(MainMisc::ApngLengthText(900, 60.93), QStringLiteral("900 frames  60.9 sec"));
}

TEST_F(MainMiscApng, GifConversionKeepsEachFramesDelayAndLoopsOpaque)
{
    const QString source = Recording("lapse.png", 30);
    msf_gif_alpha_threshold = 128;
    msf_gif_repeat_count = 1;
    const double total = CApngDecoder::TotalSec(source.toStdWString());
    MainMisc::Apng2Gif(source.toStdWString(), WPath("all.gif"), 0, total);
    EXPECT_EQ(msf_gif_alpha_threshold, 0);
    EXPECT_EQ(msf_gif_repeat_count, 0);
    std::string delays;
    ASSERT_TRUE(RunTool("/usr/bin/identify -format \"%T,\" " + Path("all.gif").toStdString(), &delays));
    std::string expected;
    for (int k = 0; k < 29; ++k)
        expected += "6,";
    EXPECT_EQ(delays, expected + "100,");

    MainMisc::Apng2Gif(source.toStdWString(), WPath("short.gif"), 1, total);
    ASSERT_TRUE(RunTool("/usr/bin/identify -format \"%T,\" " + Path("short.gif").toStdString(), &delays));
    EXPECT_EQ(std::count(delays.begin(), delays.end(), ','), int(Kept(30, 1, total).size()));
    EXPECT_TRUE(warnings.isEmpty());

    // No animation, no file.
    Picture("still.png", 4, 4);
    MainMisc::Apng2Gif(WPath("still.png"), WPath("none.gif"), 0, 1.0);
    EXPECT_FALSE(QFile::exists(Path("none.gif")));
}

TEST_F(MainMiscApng, VideoConversionWritesTheKeptFramesAtFifteenPerSecond)
{
    const QString source = Recording("lapse.png", 40, 17, 9);
    const double total = CApngDecoder::TotalSec(source.toStdWString());
    MainMisc::Apng2MP4(source.toStdWString(), WPath("v.mp4"), 2, total, 1000000);
    std::string probe;
    ASSERT_TRUE(RunTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=nb_read_frames,r_frame_rate -of default=nw=1 " +
                            Path("v.mp4").toStdString(),
                        &probe));
    // The recording's last picture lasts a second: 15 video frames.
    EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(Kept(40, 2, total).size() + 14)),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find("r_frame_rate=15/1"), std::string::npos) << probe;

    MainMisc::Apng2MP4(source.toStdWString(), WPath("missing/v.mp4"), 0, total, 1000000);
    EXPECT_EQ(warnings, QStringList{Trans_StrKV(2720) + "\n\n"});
}

TEST_F(MainMiscApng, AskingFormDescribesTheSourceAndConvertsToTheChosenFile)
{
    const QString source = Recording("rec.png", 20);
    QString first, second;
    modal.answer([&](QWidget* w) {
        auto* d = qobject_cast<DialogConvertGif*>(w);
        ASSERT_TRUE(d);
        first = d->rows.labelSource->text();
        second = d->rows.labelLength->text();
        d->rows.checkShort->setChecked(true);
        d->rows.comboSec->setEditText(QStringLiteral("no number"));
        d->accept();
    });
    names = {Path("out.gif")};
    MainMisc::Apng2Gif(source.toStdWString());
    EXPECT_EQ(first, Trans_StrChild(25) + "  " + source);
    EXPECT_EQ(second, MainMisc::ApngLengthText(20, 19.0 / 15.0 + 1.0));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0], "|" + source + "|Animation GIF (*.gif)");
    std::string delays;
    ASSERT_TRUE(RunTool("/usr/bin/identify -format \"%T,\" " + Path("out.gif").toStdString(), &delays));
    EXPECT_EQ(std::count(delays.begin(), delays.end(), ','), 20)
        << "text that is no number keeps every frame";

    // A still picture asks nothing.
    modal.clearSeen();
    dialogs.clear();
    MainMisc::Apng2MP4(Picture("still.png", 4, 4).toStdWString());
    EXPECT_TRUE(modal.seen().empty());
    EXPECT_TRUE(dialogs.isEmpty());
}
