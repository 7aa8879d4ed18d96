#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_onion_play.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/shell_globals.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/update_flags.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/simd.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/rect.h"
#include "vesk/raster/line_draw.h"
#include "vesk/transform/resample.h"

using namespace vesk;
using vesk::test::TestClock;

namespace {

TBpp32 FrameColour(int k)
{
    return TBpp32(uint8_t(20 + 7 * k), uint8_t(200 - 3 * k), uint8_t(60 + 11 * k), 255);
}

class AnimePlay : public vesk::test::UiTest
{
protected:
    AnimePlay()
    {
        // Layer edits carry the real tick; the window's clock starts well after them.
        TestClock::Set(NTick() + 20000);
        WidgetOnionFrame::SetClock(&TestClock::Read);
        w.resize(900, 700);
        w.show();
    }
    ~AnimePlay() override
    {
        WidgetOnionFrame::SetClock(nullptr);
        WidgetOnionFrame::SetCacheBudget(-1);
    }

    // An animation of n frames, one 32-bit top-level layer each, frame k filled with FrameColour(k).
    WidgetCanvas* Animation(int n, int width = 40, int height = 20)
    {
        WidgetCanvas* c = w.newCanvas(width, height, 72, kLayer32Bpp);
        e = c->Canvas()->Engine();
        for (int k = 1; k < n; ++k)
            e->AddLayer32(false, false);
        for (int k = 0; k < n; ++k)
            Paint(k, FrameColour(k));
        e->Animation()->SetEnabled(true);
        return c;
    }
    void Paint(int k, TBpp32 colour)
    {
        CDovidLayer* layer = e->LayerAt(k);
        layer->Img32().Fill(colour);
        e->SetLayerEdit(layer);
    }
    // The play command, with the window's own timer stopped so that the test gives every tick.
    DialogOnionPlay* Play()
    {
        w.form()->action_AnimeOnionPlay->trigger();
        DialogOnionPlay* d = gDialogOnionPlay;
        if (d) d->timer->stop();
        return d;
    }
    // The frame as a fresh render shows it: composited, area-averaged into the picture size, flattened
    // onto white and bordered.
    CImage32 Expected(int position, int pw, int ph)
    {
        int base = 0;
        std::vector<int> frames = e->Animation()->GetFrameLayerIndex_Raster(&base);
        CImageTile32 tile(e->Width(), e->Height());
        RasterAnimation(&tile, e, frames, position, e->Animation()->FirstFrameAlways() ? base : -1);
        CImage32 out(pw, ph);
        StretchTile(&out, &tile, 0, 0, pw, ph, StretchAverage);
        out.Filter(FilterFlatten, TBpp32::FromWord(0xFFFFFFFFu));
        const TBpp32 black = TBpp32::FromWord(0xFF000000u);
        DrawLine(&out, black, 64, 0, 0, pw - 1, 0);
        DrawLine(&out, black, 64, 0, ph - 1, pw - 1, ph - 1);
        DrawLine(&out, black, 64, 0, 1, 0, ph - 2);
        DrawLine(&out, black, 64, pw - 1, 1, pw - 1, ph - 2);
        return out;
    }
    static bool Same(const CImage32& a, const CImage32& b)
    {
        if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
        return true;
    }
    static TBpp32 Centre(const DialogOnionPlay* d)
    {
        const CImage32& p = d->frame->Picture();
        return p.PixelGet(p.Width() / 2, p.Height() / 2);
    }
    // One timer tick a period later.
    static void Tick(DialogOnionPlay* d, uint64_t ms = 41)
    {
        TestClock::Advance(ms);
        d->timerAnim();
    }

    MainWindow w;
    CDovidEngine* e = nullptr;
};

// The play command toggles the one window and gives it the document's rate; a chosen rate sets the timer
// period (1000 / fps, truncated) and the document's rate.
TEST_F(AnimePlay, CommandTogglesTheWindowAndRatesFollow)
{
    DialogOnionPlay* d = Play();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    // No document: the first period stays although the box shows 10 fps; the picture is empty, one frame.
    EXPECT_EQ(d->timer->interval(), 125);
    EXPECT_EQ(d->GetFpsIndex(), 5);
    Tick(d);
    Tick(d);
    EXPECT_TRUE(d->windowTitle().startsWith(QStringLiteral("[1/1] ")));
    EXPECT_EQ(d->slider->minimum(), 0);
    EXPECT_EQ(d->slider->maximum(), 0);
    EXPECT_EQ(d->frame->Picture().Width(), 1);
    Play();
    EXPECT_FALSE(d->isVisible());

    WidgetCanvas* c = Animation(3);
    e->Animation()->SetFps(24);
    EXPECT_EQ(Play(), d) << "one window for the run";
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->comboFps->currentText(), QStringLiteral("24 fps (42 ms)"));
    EXPECT_EQ(d->timer->interval(), 41);
    d->comboFps->setCurrentIndex(3);
    EXPECT_EQ(d->timer->interval(), 66);
    EXPECT_EQ(c->Canvas()->Engine()->Animation()->Fps(), 15);
    d->comboFps->setCurrentIndex(2);
    EXPECT_EQ(d->timer->interval(), 41);
    EXPECT_EQ(e->Animation()->Fps(), 24);
}

// Playback steps frame by frame, keeps a frame for its hold count, loops, and shows every frame's
// pixels, rendered once and then taken from the cache.
TEST_F(AnimePlay, PlaysFramesWithHoldCountsFromTheCache)
{
    Animation(3);
    e->LayerAt(1)->SetFrameNum(3);
    DialogOnionPlay* d = Play();
    ASSERT_NE(d, nullptr);
    // Showing renders frame 0 and its tick moves on to frame 1.
    EXPECT_EQ(d->frame->FrameIndex(), 1);
    std::vector<int> seen;
    for (int i = 0; i < 10; ++i) {
        Tick(d);
        seen.push_back(d->frame->LastUpdateFrameIndex());
        EXPECT_EQ(Centre(d), FrameColour(seen.back())) << i;
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 2, 0, 1, 1, 1, 2, 0}));
    EXPECT_TRUE(d->frame->FromCache()) << "the second loop comes from the cache";
    EXPECT_TRUE(d->frame->AllCached());
    const CImage32& p = d->frame->Picture();
    EXPECT_TRUE(Same(p, Expected(0, p.Width(), p.Height())));
    EXPECT_EQ(d->slider->maximum(), 2);
    EXPECT_EQ(d->slider->value(), 0);

    // Playing: the slider and the activate button are off, and clicks on the picture step nothing.
    EXPECT_FALSE(d->slider->isEnabled());
    EXPECT_FALSE(d->buttonActive->isEnabled());
    QTest::mouseClick(d->frame, Qt::LeftButton, Qt::NoModifier, QPoint(2, d->frame->height() / 2));
    EXPECT_EQ(d->frame->LastUpdateFrameIndex(), 0);
}

// A frame being drawn on holds the playback until its edit is a second old; then it shows the new
// content exactly as a fresh render does.
TEST_F(AnimePlay, EditedFrameWaitsThenRendersAgain)
{
    Animation(4);
    DialogOnionPlay* d = Play();
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 5; ++i)
        Tick(d);
    ASSERT_TRUE(d->frame->AllCached());
    ASSERT_EQ(d->frame->FrameIndex(), 2);
    const TBpp32 red(0, 0, 255, 255);
    Paint(2, red);
    const uint64_t edited = e->LayerAt(2)->EditTime();
    for (uint64_t at : {edited + 400, edited + 999}) {
        TestClock::Set(at);
        d->timerAnim();
        EXPECT_EQ(d->frame->FrameIndex(), 2) << "waits on the edited frame";
        EXPECT_EQ(Centre(d), FrameColour(1));
    }
    TestClock::Set(edited + 1000);
    d->timerAnim();
    EXPECT_EQ(d->frame->LastUpdateFrameIndex(), 2);
    EXPECT_FALSE(d->frame->FromCache());
    const CImage32& p = d->frame->Picture();
    EXPECT_TRUE(Same(p, Expected(2, p.Width(), p.Height())));
    EXPECT_EQ(Centre(d), red);
    EXPECT_EQ(d->frame->FrameIndex(), 3);
}

// The base frame lies under every other frame; its edit clears the cache once it has settled for 1001
// ms, and playback starts over.
TEST_F(AnimePlay, SettledBaseFrameEditClearsTheCache)
{
    Animation(3);
    // The base frame is opaque; the frames above it show through where they are transparent.
    e->Animation()->SetFirstFrameAlways(true);
    for (int k = 1; k < 3; ++k) {
        e->LayerAt(k)->Img32().Fill(TBpp32::FromWord(0));
        e->LayerAt(k)->Img32().PixelSet(0, 0, FrameColour(k));
        e->SetLayerEdit(e->LayerAt(k));
    }
    DialogOnionPlay* d = Play();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->frame->FrameNum(), 2);
    Tick(d);
    Tick(d);
    ASSERT_TRUE(d->frame->AllCached());
    EXPECT_EQ(Centre(d), FrameColour(0)) << "the base shows through";
    const int64_t full = d->frame->CacheBytes();

    const TBpp32 blue(255, 0, 0, 255);
    Paint(0, blue);
    const uint64_t edited = e->LayerAt(0)->EditTime();
    TestClock::Set(edited + 500);
    d->timerAnim();
    EXPECT_EQ(d->frame->CacheBytes(), full);
    EXPECT_EQ(Centre(d), FrameColour(0)) << "the cached picture until the base settles";
    TestClock::Set(edited + 1001);
    d->timerAnim();
    EXPECT_EQ(d->frame->LastUpdateFrameIndex(), 0);
    EXPECT_EQ(d->frame->CacheBytes(), full / 2) << "cleared, then the first frame again";
    EXPECT_EQ(Centre(d), blue);
}

// Resizes within 250 ms of each other give one rebuild, 250 ms after the last; the rebuild starts over
// from the first frame with an empty cache.
TEST_F(AnimePlay, ResizesSettleIntoOneRebuild)
{
    Animation(3, 40, 40);
    DialogOnionPlay* d = Play();
    ASSERT_NE(d, nullptr);
    d->checkPlay->setChecked(false);
    d->onCheckPlay();
    const int width = d->frame->View().Width();
    for (int step = 1; step <= 3; ++step) {
        d->resize(d->width() + 40, d->height() + 30);
        QCoreApplication::processEvents();
        TestClock::Advance(200);
        d->SetFrame(step);
        d->timerAnim();
        EXPECT_EQ(d->frame->View().Width(), width) << step;
    }
    EXPECT_EQ(d->frame->LastUpdateFrameIndex(), 0) << "frame 3 wraps to 0";
    TestClock::Advance(60);
    d->timerAnim();
    EXPECT_EQ(d->frame->View().Width(), d->frame->width());
    EXPECT_NE(d->frame->View().Width(), width);
    EXPECT_EQ(d->frame->FrameIndex(), 0);
    const int side = d->frame->Picture().Width();
    EXPECT_EQ(d->frame->CacheBytes(), int64_t(side) * d->frame->Picture().Height() * 4);
    TestClock::Advance(300);
    d->timerAnim();
    EXPECT_EQ(d->frame->CacheBytes(), int64_t(side) * d->frame->Picture().Height() * 4) << "no second";
}

// Stepping by hand: a left-half click on the first frame shows the last, the slider shows and picks
// frames, and "Activate Frame" makes the shown frame the active layer.
TEST_F(AnimePlay, StepsActivatesAndClearsWhenAsked)
{
    Animation(4);
    DialogOnionPlay* d = Play();
    ASSERT_NE(d, nullptr);
    d->checkPlay->click();
    EXPECT_TRUE(d->slider->isEnabled());
    EXPECT_TRUE(d->buttonActive->isEnabled());
    d->SetFrame(0);
    QTest::mouseClick(d->frame, Qt::LeftButton, Qt::NoModifier, QPoint(3, 5));
    EXPECT_EQ(d->frame->LastUpdateFrameIndex(), 3);
    EXPECT_EQ(Centre(d), FrameColour(3));
    QTest::mouseClick(d->frame, Qt::LeftButton, Qt::NoModifier, QPoint(d->frame->width() - 3, 5));
    EXPECT_EQ(d->frame->LastUpdateFrameIndex(), 0);
    d->onSlider(2);
    EXPECT_EQ(d->slider->value(), 2);
    EXPECT_EQ(Centre(d), FrameColour(2));
    e->SetActive(0);
    d->buttonActive->click();
    EXPECT_EQ(e->ActiveIndex(), 2);

    // A busy canvas refuses the update and nothing moves.
    ASSERT_TRUE(w.AC()->Canvas()->Event()->TryBusy());
    d->onSlider(1);
    EXPECT_EQ(d->frame->LastUpdateFrameIndex(), 2);
    w.AC()->Canvas()->Event()->EndBusy();

    // The refresh bit and the quality switch each empty the cache.
    ASSERT_GT(d->frame->CacheBytes(), 0);
    w.dovidUpdate(DOVID_UPDATE_ONIONPLAY);
    EXPECT_EQ(d->frame->CacheBytes(), 0);
    d->onSlider(1);
    ASSERT_GT(d->frame->CacheBytes(), 0);
    d->checkHQ->click();
    EXPECT_EQ(d->frame->CacheBytes(), 0);
}

// The title: frame, measured rate, cache size, and while frames are missing "(Building cache...)".
TEST_F(AnimePlay, TitleShowsRateMemoryAndBuilding)
{
    Animation(12, 64, 32);
    DialogOnionPlay* d = Play();
    ASSERT_NE(d, nullptr);
    d->frame->setFixedSize(1280, 640);
    d->resize(1400, 800);
    QCoreApplication::processEvents();
    d->frame->ResizeNow();
    d->checkPlay->click();
    for (int k : {11, 10, 9, 8, 7, 2})
        d->SetFrame(k);
    ASSERT_EQ(d->frame->Picture().Width(), 1280);
    ASSERT_EQ(d->frame->Picture().Height(), 640);
    d->checkPlay->click();
    const uint64_t start = TestClock::Read();
    for (int i = 0; i <= 8; ++i) {
        TestClock::Set(start + uint64_t(i * 83 / 2));
        d->UpdateView();
    }
    EXPECT_EQ(d->windowTitle(), QStringLiteral("[3/12] 24.1 fps, 18.75 MB (Building cache...)"));
    d->checkPlay->click();
    TestClock::Advance(40);
    d->UpdateView();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("[3/12] 18.75 MB"));
}

// What the window shows after each tick is the backdrop with the picture blended over it, as composed
// afresh: over an opaque paper (where a cached tick copies the picture into the kept backdrop) and over a
// half-transparent one, with frames shown from the cache, a frame drawn anew and a resize between, at both
// SIMD levels.
TEST_F(AnimePlay, TheShownViewIsThePictureOverTheBackdrop)
{
    for (const TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2})
        for (const bool opaquePaper : {true, false}) {
            CSimdLevelForTests simd(level);
            const std::string what = std::string(opaquePaper ? "opaque" : "half-transparent") +
                                     " paper, level " + std::to_string(int(level));
            WidgetCanvas* c = Animation(4, 60, 30);
            if (!opaquePaper) {
                e->SetCheckerBG(false);
                e->SetBackgroundColor(TBpp32(40, 90, 200, 128));
                for (int k = 0; k < 4; ++k)
                    Paint(k, TBpp32(uint8_t(30 * k), 100, 50, uint8_t(60 + 40 * k)));
            }
            DialogOnionPlay* d = Play();
            ASSERT_NE(d, nullptr) << what;
            for (int i = 0; i < 12; ++i) {
                if (i == 6) {
                    // A new size, then an edited frame drawn anew among the cached ones.
                    d->resize(d->width() + 37, d->height() + 11);
                    QApplication::processEvents();
                    d->frame->ResizeNow();
                }
                if (i == 9) Paint(2, FrameColour(9));
                Tick(d, i == 9 ? 1500 : 41);
                d->frame->grab(); // paints the window's picture area
                const CImage32& p = d->frame->Picture();
                const CImageView& shown = d->frame->View();
                CImage32 expected(shown.Width(), shown.Height());
                expected.Fill(TBpp32::FromWord(0xFFFFFFFFu), TBpp32::FromWord(0xFF808080u));
                CBltInfo<TBpp32> normal(kBltNormal);
                expected.Blt(&normal, expected.Width() / 2 - p.Width() / 2,
                             expected.Height() / 2 - p.Height() / 2, &p);
                ASSERT_TRUE(Same(shown, expected)) << what << ", tick " << i;
            }
            EXPECT_TRUE(d->frame->FromCache()) << what;
            d->close();
            c->Canvas()->Engine()->Save();
            if (QWidget* sub = c->parentWidget()) sub->close();
            QApplication::processEvents();
        }
}

// With room for three pictures a five-frame loop never holds more; the title's figure is what is held,
// and every frame still shows its own pixels.
TEST_F(AnimePlay, CacheStaysWithinItsBudget)
{
    Animation(5);
    DialogOnionPlay* d = Play();
    ASSERT_NE(d, nullptr);
    const CImage32& p = d->frame->Picture();
    const int64_t one = int64_t(p.Width()) * p.Height() * 4;
    ASSERT_GT(one, 0);
    WidgetOnionFrame::SetCacheBudget(3 * one);
    d->frame->InitCache();
    for (int i = 0; i < 15; ++i) {
        Tick(d);
        EXPECT_LE(d->frame->CacheBytes(), 3 * one) << i;
        EXPECT_EQ(Centre(d), FrameColour(d->frame->LastUpdateFrameIndex())) << i;
    }
    EXPECT_EQ(d->frame->CacheBytes(), 3 * one);
    EXPECT_DOUBLE_EQ(d->frame->CacheMB(), double(3 * one) / 1048576.0);
    EXPECT_FALSE(d->frame->AllCached());
}

} // namespace
