/*
 * Exports small animated documents through MainMisc and reads the results back with Qt, the APNG
 * decoder, ImageMagick and ffprobe. Animation builds a document whose frames can be told apart by
 * their grey and by how long they are held. A test then queues the form's answer and the file
 * name, runs the export and checks the file, the warnings and the questions asked. Answers and
 * names must be in place before the export starts, because its dialogs run inside the call. The
 * last test takes the same exports through the window's menu slots.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QSpinBox>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/export/animation_dialogs.h"
#include "engine/document/engine_animation.h"
#include "engine/layer/layer.h"
#include "formats/codec/apng.h"
#include "tests/app/commands/main_misc_fixture.h"
#include "tests/formats/codec/codec_fixture.h"

using namespace vesk;
using vesk::test::MainMiscTest;
using vesk_codec_test::LoopCount;
using vesk_codec_test::Magick;
using vesk_codec_test::RunTool;

namespace {

class MainMiscAnime : public MainMiscTest
{
public:
    // A document of frames.size() top-level frames of 12 x 8, frame k held frames[k] ticks and filled with
    // grey 40 k + 20 except a clear pixel at (0, 0).
    WidgetCanvas* Animation(const std::vector<int>& holds, bool transparentBackground = false)
    {
        WidgetCanvas* c = NewCanvas(12, 8);
        CDovidEngine* e = Engine(c);
        e->SetCheckerBG(transparentBackground);
        e->SetBackgroundColor(TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
        // Removes the layers a new canvas comes with, so that the frames are exactly those added
        // below. The break prevents an endless loop should a deletion be refused.
        while (e->LayerCount() > 0)
            if (!e->DeleteLayerAt(0)) break;
        for (size_t k = 0; k < holds.size(); ++k) {
            CDovidLayer* layer = e->AddLayer32(false, false);
            EXPECT_NE(layer, nullptr);
            // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a
            // value, so a missing layer is skipped by hand.
            if (!layer) continue;
            // Frames 0, 1 and 2 get the greys 20, 60 and 100. From frame 6 on the value wraps: 260
            // becomes 4.
            const uint8_t g = uint8_t(40 * k + 20);
            layer->Img32().Fill(TBpp32(g, g, g, 0xFF));
            // The clear pixel is set after the fill, which would otherwise cover it. It shows
            // whether an export kept transparency or flattened it.
            layer->Img32().AllocTile(0, 0)->PixelSet(0, 0, TBpp32::FromWord(0));
            layer->SetFrameNum(holds[k]);
        }
        // At 8 frames a second one tick lasts 12.5 centiseconds, which does not fit the whole
        // centiseconds of a GIF and so puts its rounding to the test.
        e->Animation()->SetFps(8);
        return c;
    }
    static std::string Tool(const std::string& command)
    {
        // The tool's success is not returned. If it fails, the text does not match what the caller
        // expects.
        std::string out;
        RunTool(command, &out);
        return out;
    }
};

} // namespace

TEST(MainMiscAnimeNames, SerialNames)
{
    // Numbers are padded to three digits and simply grow longer from 1000 on, so names sort in
    // frame order up to 999.
    EXPECT_EQ(MainMisc::SerialName(0), "000.png");
    EXPECT_EQ(MainMisc::SerialName(9), "009.png");
    EXPECT_EQ(MainMisc::SerialName(10), "010.png");
    EXPECT_EQ(MainMisc::SerialName(99), "099.png");
    EXPECT_EQ(MainMisc::SerialName(100), "100.png");
    EXPECT_EQ(MainMisc::SerialName(1000), "1000.png");
}

TEST_F(MainMiscAnime, FolderExportWritesEveryFrameOrNothing)
{
    // The holds add up to four ticks, but three files are expected: a held frame is written once.
    WidgetCanvas* c = Animation({1, 2, 1}, true);
    QDir(dir.path()).mkdir("frames");
    names = {Path("frames")};
    answers = {QMessageBox::No};
    MainMisc::OnFileSerial();
    EXPECT_EQ(asked, QStringList{Trans_StrMain(95)});
    EXPECT_EQ(QDir(Path("frames")).entryList(QDir::Files), (QStringList{"000.png", "001.png", "002.png"}));
    // File 001 is frame 1, whose grey is 40 * 1 + 20 = 60.
    const QImage flat(Path("frames/001.png"));
    EXPECT_EQ(flat.pixel(0, 0), 0xFFFFFFFFu) << "No flattens onto white";
    EXPECT_EQ(qGray(flat.pixel(5, 5)), 60);

    QDir(dir.path()).mkdir("kept");
    names = {Path("kept")};
    answers = {QMessageBox::Yes};
    MainMisc::OnFileSerial();
    EXPECT_EQ(qAlpha(QImage(Path("kept/002.png")).pixel(0, 0)), 0);

    // One name taken: a warning naming it, and not a single file written.
    QDir(dir.path()).mkdir("busy");
    // The last of the three names is the one taken. An export that checked names while writing
    // would already have left 000.png and 001.png behind.
    QFile taken(Path("busy/002.png"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    names = {Path("busy")};
    // Emptied so that the check below shows the name conflict being found before the background
    // question is asked. The warnings are not emptied, so their comparison also covers the two
    // exports above.
    asked.clear();
    MainMisc::OnFileSerial();
    EXPECT_EQ(warnings, QStringList{Trans_StrMain(93) + "\n" + Path("busy/002.png")});
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(QDir(Path("busy")).entryList(QDir::Files), QStringList{"002.png"});
    (void)c;
}

TEST_F(MainMiscAnime, AnimatedGifDelaysLoopAndTransparency)
{
    // The frame ends round up to 13, 38 and 75, which gives delays of 13, 25 and 37. Rounding each
    // hold by itself would give 13, 25 and 38, a centisecond too long in all.
    WidgetCanvas* c = Animation({1, 2, 3}, true);
    for (bool infinite : {true, false}) {
        modal.answer([=](QWidget* w) {
            auto* d = qobject_cast<DialogAGIF*>(w);
            ASSERT_TRUE(d);
            // The two options are set opposite to each other, so one run is endless and opaque and
            // the other plays once and is transparent.
            d->checkInfinite->setChecked(infinite);
            d->checkTrans->setChecked(!infinite);
            d->accept();
        });
        const QString path = Path(infinite ? "loop.gif" : "once.gif");
        names = {path};
        EXPECT_TRUE(MainMisc::FileExportAGIF(c));
        // Held 1, 2 and 3 ticks of 8 fps, the frames end at 12.5, 37.5 and 75 cs: on the centisecond at or
        // after each.
        EXPECT_EQ(Tool("/usr/bin/identify -format \"%T,\" " + path.toStdString()), "13,25,37,");
        EXPECT_EQ(LoopCount(vesk_codec_test::ReadBytes(path.toStdString())), infinite ? 0 : 1);
        EXPECT_EQ(
            Tool(std::string(Magick()) + " " + path.toStdString() + "[0] -format \"%[fx:p{0,0}.a]\" info:"),
            infinite ? "1" : "0");
        EXPECT_EQ(DialogAGIF::gInfiniteLoop, infinite);
    }
    // The dialog keeps its choices in static members that outlive the test, so they are set back
    // for the tests that follow.
    DialogAGIF::gInfiniteLoop = true;
    DialogAGIF::gTrans = false;
    // A name is supplied although the form is cancelled, so an export that carried on regardless
    // would leave a file to be found.
    names = {Path("cancel.gif")};
    modal.reject();
    EXPECT_FALSE(MainMisc::FileExportAGIF(c));
    EXPECT_FALSE(QFile::exists(Path("cancel.gif")));
}

TEST_F(MainMiscAnime, ApngHoldsFramesAndPlaysForeverWhenInfinite)
{
    WidgetCanvas* c = Animation({1, 3});
    modal.answer([](QWidget* w) {
        auto* d = qobject_cast<DialogAPNG*>(w);
        ASSERT_TRUE(d);
        // The rate chosen in the form replaces the document's 8, so the 1 + 3 ticks last 4 / 12 of
        // a second.
        d->setFps(12);
        d->checkInfinite->setChecked(true);
        // A loop count is entered although the animation is endless. The file gets 0 plays, which
        // means forever, while the 7 is still remembered for the next time.
        d->spinLoop->setValue(7);
        d->accept();
    });
    names = {Path("a.png")};
    EXPECT_TRUE(MainMisc::FileExportAPNG(c));
    // plays starts at -1, so the 0 expected below must have come from the decoder.
    int w = 0, h = 0, n = 0, plays = -1;
    ASSERT_TRUE(CApngDecoder::IsAPNG(WPath("a.png"), &w, &h, &n, &plays));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(plays, 0);
    EXPECT_NEAR(CApngDecoder::TotalSec(WPath("a.png")), 4.0 / 12.0, 1e-9);
    EXPECT_EQ(DialogAPNG::gLoopCount, 7);
    DialogAPNG::gInfiniteLoop = true;
    DialogAPNG::gLoopCount = 1;

    // The folder does not exist. The result is still true, and the failure shows in the warning.
    modal.accept();
    names = {Path("missing/a.png")};
    EXPECT_TRUE(MainMisc::FileExportAPNG(c));
    EXPECT_EQ(warnings, QStringList{Trans_StrChild(3) + "\n\n" + Path("missing/a.png")});
}

TEST_F(MainMiscAnime, VideoHasTheSumOfTheHoldsInFrames)
{
    // The holds add up to 1 + 1 + 2 = 4 video frames: a held frame is repeated instead of being
    // given a longer duration.
    WidgetCanvas* c = Animation({1, 1, 2}, true);
    modal.answer([](QWidget* w) {
        auto* d = qobject_cast<DialogMP4*>(w);
        ASSERT_TRUE(d);
        d->setFps(24);
        d->accept();
    });
    names = {Path("v.mp4")};
    // This export returns nothing, so success is judged by what ffprobe counts and failure by the
    // warning.
    MainMisc::FileExportMP4(c);
    const std::string probe = Tool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=nb_read_frames,r_frame_rate,width,height -of default=nw=1 " +
                                   Path("v.mp4").toStdString());
    EXPECT_NE(probe.find("nb_read_frames=4"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=24/1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=12"), std::string::npos) << probe;

    modal.accept();
    names = {Path("missing/v.mp4")};
    MainMisc::FileExportMP4(c);
    // The words of the failure and why: the folder that does not take the video.
    EXPECT_EQ(warnings,
              QStringList{Trans_StrKV(2720) + "\n\n" +
                          Trans_StrMain(937).arg(Path("missing/v.mp4"), QString(std::strerror(ENOENT)))});
}

TEST_F(MainMiscAnime, TheFileMenuReachesTheAnimationExports)
{
    // The returned canvas is not needed, as the window's slots take no canvas and work on the
    // active one.
    Animation({1, 1});
    modal.accept();
    names = {Path("m.gif")};
    window.onFileExportAGIF();
    EXPECT_TRUE(QFile::exists(Path("m.gif")));
    modal.accept();
    names = {Path("m.png")};
    window.onFileExportAPNG();
    // Existence would not be enough here, since a still PNG could carry the same name.
    EXPECT_TRUE(CApngDecoder::IsAPNG(WPath("m.png")));
    modal.accept();
    names = {Path("m.mp4")};
    window.onFileExportMP4();
    EXPECT_TRUE(QFile::exists(Path("m.mp4")));
    QDir(dir.path()).mkdir("s");
    names = {Path("s")};
    window.onFileSerial();
    EXPECT_EQ(QDir(Path("s")).entryList(QDir::Files).size(), 2);
}
