/*
 * Records time-lapses from the fixture's canvas into its autosave folder, then reads the finished
 * files back with ffprobe and CApngDecoder, so the frame counts and durations do not rest on the
 * recorder's own word. A recording goes through Begin, any number of Add calls and End, and the
 * files are examined only after End. The last tests need no canvas: they draw the loading
 * animations at chosen times and decode the bytes of the JPEG callback.
 */
#include "app/glue/vormel_lapse.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/glue/qt_image.h"
#include "formats/codec/apng.h"
#include "tests/app/glue/canvas_fixture.h"
#include "tests/engine/support/tile_fixture.h"

using namespace vesk;
using vesk::test::CanvasFixture;
using vesk::test::GlueClock;

namespace {

// Returns "width,height,frames" and a newline, with the frames counted by decoding them. Error
// output is merged into the same text, so a failed run shows up in the comparison, and an empty
// string comes back if the command cannot be started.
std::string Probe(const std::string& path)
{
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=width,height,nb_read_frames -of csv=p=0 '" +
                                path + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace

class VormelLapseTest : public CanvasFixture
{
public:
    // File and Utf8 name the same file in two forms: one for the recorder and the decoder, the
    // other for the ffprobe command line.
    nstring File(const char* name) { return AutoSavePath(name); }
    std::string Utf8(const char* name) { return (autoSaveDir.path() + "/" + name).toStdString(); }
};

TEST_F(VormelLapseTest, FrameSizeAndRateAreClamped)
{
    struct Case
    {
        int width, height, rate;
        int frameWidth, frameHeight, frameRate;
    };
    // Each side is clamped to 1..2048 on its own, without keeping the proportions: 4000 x 720
    // becomes 2048 x 720. Rates of 0 and -2 both become 1.
    const Case cases[] = {{4000, 720, 15, 2048, 720, 15}, {0, -3, 0, 1, 1, 1}, {720, 2049, -2, 720, 2048, 1}};
    for (const Case& c : cases) {
        VormelLapse lapse;
        lapse.Begin(File("clamp.png"), c.width, c.height, c.rate, false, false, true);
        EXPECT_EQ(lapse.FrameWidth(), c.frameWidth);
        EXPECT_EQ(lapse.FrameHeight(), c.frameHeight);
        EXPECT_EQ(lapse.Rate(), c.frameRate);
        EXPECT_EQ(lapse.FrameImage().Width(), c.frameWidth);
    }
}

// Offers faster than the rate or without a change write nothing; a forced offer writes anyway. Ending
// repeats the last frame for a second, and independent readers find every frame at the frame size.
TEST_F(VormelLapseTest, RecordsChangedFramesAtTheRate)
{
    VormelLapse lapse;
    lapse.Begin(File("lapse.png"), 64, 48, 15, false, false, true);
    const uint64_t first = GlueClock::Read();
    EXPECT_TRUE(lapse.Add(canvas.get()));
    Drag(10, 10, 200, 200, T::TouchPen);
    // Setting an absolute time puts the offer exactly 30 ms after the first frame, whatever the
    // drag did to the clock.
    GlueClock::Set(first + 30);
    EXPECT_FALSE(lapse.Add(canvas.get())); // 30 ms after the last frame, 66 needed
    GlueClock::Set(first + 130);
    EXPECT_TRUE(lapse.Add(canvas.get()));
    // 100 ms is longer than the 66 ms interval, so the refusal that follows can only come from the
    // unchanged picture.
    GlueClock::Advance(100);
    EXPECT_FALSE(lapse.Add(canvas.get())); // nothing changed
    EXPECT_TRUE(lapse.Add(canvas.get(), true, 1));
    EXPECT_EQ(lapse.Frames(), 3u);
    // The square document sits in the middle of the wide frame on the dark background.
    EXPECT_EQ(lapse.FrameImage().PixelGet(0, 24).Word(), VormelLapse::kBackground);
    // A square fits into at most 48 of the 64 columns, which leaves at least 8 background columns
    // on either side. Column 0 is therefore background and column 32 is document.
    EXPECT_NE(lapse.FrameImage().PixelGet(32, 24).Word(), VormelLapse::kBackground);
    lapse.End();
    EXPECT_FALSE(lapse.Recording());
    EXPECT_GT(lapse.Size(), 0);
    // The 3 recorded frames plus the repeated last one make 4.
    EXPECT_EQ(Probe(Utf8("lapse.png")), "64,48,4\n");
}

TEST_F(VormelLapseTest, OneFrameRecordingHoldsItTwiceTheLastForASecond)
{
    VormelLapse lapse;
    lapse.Begin(File("one.png"), 32, 32, 15, false, false, true);
    ASSERT_TRUE(lapse.Add(canvas.get()));
    lapse.End();
    EXPECT_EQ(Probe(Utf8("one.png")), "32,32,2\n");
    // The recorded frame lasts 1/15 s at this rate, and its repeat adds the full second.
    EXPECT_NEAR(CApngDecoder::TotalSec(File("one.png")), 1.0 + 1.0 / 15.0, 1e-9);

    // No frame at all: the file is only closed, never given an unfilled frame.
    VormelLapse empty;
    empty.Begin(File("none.png"), 32, 32, 15, false, false, true);
    empty.End();
    EXPECT_EQ(empty.Frames(), 0u);
}

TEST(VormelLoadingAnimation, RecordingIndicatorBlinksInTheLastHalfSecond)
{
    CImage32 target;
    target.Resize(40, 40);
    VormelLoadingAnimation::drawTimelapse(&target, 1000);
    EXPECT_EQ(target.PixelGet(20, 20).Word(), 0xFFE00000u);
    // Every pixel must be transparent, so the call also has to wipe the red left by the drawing at
    // 1000 ms. By 4999 ms the centre is almost opaque again.
    VormelLoadingAnimation::drawTimelapse(&target, 4750);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(target.PixelGet(x, y).a, 0) << x << "," << y;
    VormelLoadingAnimation::drawTimelapse(&target, 4999);
    EXPECT_GE(target.PixelGet(20, 20).a, 250);

    VormelLoadingAnimation::drawLoading2(&target, 400);
    EXPECT_GT(target.PixelGet(20, 20).a, 0);
    EXPECT_EQ(target.PixelGet(0, 0).a, 0);
}

TEST(VormelLoadingAnimation, JpegCallbackBytesDecodeToTheImageSize)
{
    vesk::test::GlueApp();
    CImage32 image;
    // Neither side is a multiple of the 8-pixel JPEG block, so a size rounded up to whole blocks
    // would be noticed.
    image.Resize(37, 21);
    image.Fill(TBpp32(10, 200, 30, 255));
    void* data = nullptr;
    int size = 0;
    ASSERT_TRUE(SaveJpegCallback(&image, &data, &size));
    ASSERT_GT(size, 0);
    const QImage back = QImage::fromData(static_cast<const uchar*>(data), size, "JPG");
    // The callback hands its buffer over to the caller, who releases it with free. The decoded
    // QImage has its own pixels and stays valid.
    std::free(data);
    EXPECT_EQ(back.width(), 37);
    EXPECT_EQ(back.height(), 21);
}
