/*
 * Checks the three line dialogs from opening to undo: what the preview draws, what OK writes, and
 * how sliders, seed and centre are kept or reset. Most tests compare pixels, either as hashes or
 * as cover maps that say for each pixel whether a line hides it. The dialogs keep seed, centre and
 * slider values in statics that outlive them, so the fixture sets seed, centre and angle to known
 * values before each test. Dialogs are opened through the menu where the launch matters and
 * through Run elsewhere.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "app/dialogs/dialog_filter_lines.h"
#include "app/dialogs/dialog_filter_pickers.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/select.h"
#include "engine/effect/line_effect.h"
#include "engine/view/view_info.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"
#include "vesk/core/numbers.h"

using namespace vesk;
using vesk::test::FilterDialogs;
using vesk::test::TestClock;

namespace {

// Pixels that the lines clearly cover: a channel moved by more than half its range.
bool Covered(TBpp32 before, TBpp32 after)
{
    // The comparison is strict and leaves alpha out. With black ink a channel going from 200 to 0
    // counts and one going from 128 to 0 does not, so a pixel dark in all three channels is never
    // covered, in the preview or in the layer.
    return std::abs(before.r - after.r) > 128 || std::abs(before.g - after.g) > 128 ||
           std::abs(before.b - after.b) > 128;
}

// Folds the pixels in row order, so moved pixels change the result as well as altered ones. The
// product wraps, which is defined for unsigned integers. It needs pixels that convert to uint64_t,
// which is why LayerHash folds the 32-bit and 64-bit images itself.
template <class TImage> uint64_t Hash(const TImage& img)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            h = (h ^ uint64_t(img.PixelGet(x, y))) * 1099511628211ull;
    return h;
}

// Hashes whichever image belongs to the layer's depth; 32 bits is the case left when the other
// three tests fail. Hashes are only comparable between layers of the same depth, as the folds
// differ.
uint64_t LayerHash(CDovidLayer* l)
{
    if (l->Is64Bpp()) {
        uint64_t h = 0;
        for (int y = 0; y < l->Img64().height; ++y)
            for (int x = 0; x < l->Img64().width; ++x) {
                // The shifts give each channel its own 16 bits of the word, so a change in one
                // can't cancel a change in another.
                const TBpp64 p = l->Img64().PixelGet(x, y);
                h = (h ^ (uint64_t(p.r) << 32 | uint64_t(p.g) << 16 | p.b) ^ uint64_t(p.a) << 48) *
                    1099511628211ull;
            }
        return h;
    }
    if (l->Is8Bpp()) return Hash(l->Img8());
    if (l->Is1Bpp()) return Hash(l->Img1());
    uint64_t h = 0;
    for (int y = 0; y < l->Img32().height; ++y)
        for (int x = 0; x < l->Img32().width; ++x)
            h = (h ^ l->Img32().PixelGet(x, y).Word()) * 1099511628211ull;
    return h;
}

} // namespace

// Fixture for a 64 x 64 canvas at zoom 1 with black ink. A test that makes its own canvas has to
// set zoom and colour again, as the constructor does this only for the first one.
class EffectLines : public FilterDialogs
{
public:
    EffectLines()
    {
        // At zoom 1 the work copy has the layer's size, so Shown and PixelGet can be compared at
        // the same x and y.
        canvas->Canvas()->View()->Info()->SetZoom(1.0);
        E().Control()->SetColor(TBpp32(0, 0, 0, 255));
        WidgetLineConcentCenter::mMx = WidgetLineConcentCenter::mMy = 0.5;
        WidgetLineRyusenDir::ResetAngle();
        DialogFilterLineConcent::gSeed = DialogFilterLineRyusen::gSeed = DialogFilterLineUrchin::gSeed = 0;
    }
    // Which pixels the preview covers, from the active layer's work copy.
    std::vector<bool> PreviewCover()
    {
        // Row by row, index y * 64 + x, the same layout as the maps built from the saved pixels.
        // It needs a 32-bit layer of at least 64 x 64.
        std::vector<bool> cover(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                cover[y * 64 + x] = Covered(E().ActiveLayer()->Img32().PixelGet(x, y), Shown(x, y));
        return cover;
    }
    // Counts the positions where two cover maps differ. The loop runs over the length of a, so b
    // must be at least as long.
    static int Mismatch(const std::vector<bool>& a, const std::vector<bool>& b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    }
};

// Each Filter menu entry opens its own line dialog with the class's title; for one seed the preview and
// OK cover the same pixels, the preview repeats exactly while another thread draws random numbers, and a
// new seed changes the lines.
TEST_F(EffectLines, PreviewAndOkDrawTheSameLines)
{
    MainWindowForm* ui = w.form();
    const struct
    {
        QAction* action;
        const char* title;
    } cases[] = {
        {ui->action_FilterLineConcent, "Concentrated Line"},
        {ui->action_FilterLineRyusen, "Parallel Lines"},
        {ui->action_FilterLineUrchin, "Sea Urchin Flash"},
    };
    for (const auto& c : cases) {
        // The round before ended with OK and left lines on the layer, so each dialog starts from a
        // freshly painted one.
        FilterDialogs::Paint(E().ActiveLayer()->Img32());
        // OK overwrites the layer, so its pixels are copied now to work out later what OK covered.
        const std::vector<TBpp32> before = [&] {
            std::vector<TBpp32> v;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    v.push_back(E().ActiveLayer()->Img32().PixelGet(x, y));
            return v;
        }();
        const int head = Undo().Head();
        std::vector<bool> preview, other;
        int covered = 0;
        modal.answer([&](QWidget* widget) {
            auto* d = qobject_cast<DialogFilterLines*>(widget);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), c.title);
            EXPECT_EQ(d->previewCount(), 1) << "shown with a preview";
            preview = PreviewCover();
            std::atomic<bool> stop{false};
            std::thread noise([&] {
                while (!stop)
                    NRand();
            });
            // Draws on this thread too, so a preview fed from a per-thread random sequence would
            // also come out different.
            for (int i = 0; i < 50; ++i)
                NRand();
            d->UpdateChild();
            // The thread loops until stop is set, so join would never return if it came first. No
            // ASSERT may stand between start and join: leaving early would destroy a running
            // thread and end the program.
            stop = true;
            noise.join();
            EXPECT_EQ(PreviewCover(), preview) << c.title;
            EXPECT_EQ(d->seed(), 0);
            // The seed comes from the clock, so the time has to move before the press for a seed
            // other than 0.
            TestClock::Advance(1234);
            QTest::mousePress(d->seedButton, Qt::LeftButton);
            const int seed = d->seed();
            EXPECT_NE(seed, 0);
            other = PreviewCover();
            // A step of exactly 10000 leaves the remainder, and so the seed, unchanged.
            TestClock::Advance(10000);
            d->UpdateSeed();
            EXPECT_EQ(d->seed(), seed) << "the tick modulo 10000";
            QTest::mousePress(d->resetButton, Qt::LeftButton);
            EXPECT_EQ(d->seed(), 0);
            EXPECT_EQ(PreviewCover(), preview) << c.title << ": Reset brings back the first lines";
            d->accept();
        });
        c.action->setEnabled(true);
        c.action->trigger();
        // The map is still empty if the callback never ran or gave up early, and Mismatch would
        // then read past its end.
        ASSERT_EQ(preview.size(), 64u * 64u) << c.title;
        std::vector<bool> ok(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                ok[y * 64 + x] = Covered(before[y * 64 + x], E().ActiveLayer()->Img32().PixelGet(x, y));
                covered += ok[y * 64 + x];
            }
        EXPECT_GT(covered, 100) << c.title;
        const int same = Mismatch(ok, preview);
        // Up to 5 % of the covered pixels may differ: 400 covered pixels allow 20.
        EXPECT_LE(same, covered / 20) << c.title << ": only anti-aliased edges differ";
        // Being strict, this asks for at least one difference even when preview and OK agree
        // fully; with 10 mismatches it asks for more than 30.
        EXPECT_GT(Mismatch(ok, other), 3 * same) << c.title << ": another seed draws other lines";
        EXPECT_EQ(Undo().Head(), head + 1) << c.title;
    }
}

// OK fills the active layer of every line depth through the coverage as one undo step, and undo restores
// the layer.
TEST_F(EffectLines, OkOnEveryDepthIsOneUndoStep)
{
    // Each depth gets a new canvas, so zoom, colour, layer and undo head are all taken afresh.
    for (TLayerType kind : {kLayer1Bpp, kLayer8Bpp, kLayer32Bpp, kLayer64Bpp}) {
        canvas = w.newCanvas(64, 64, 72, kind);
        canvas->Canvas()->View()->Info()->SetZoom(1.0);
        E().Control()->SetColor(TBpp32(0, 0, 0, 255));
        CDovidLayer* layer = E().ActiveLayer();
        const uint64_t before = LayerHash(layer);
        const int head = Undo().Head();
        modal.answer([&](QWidget* widget) { static_cast<QDialog*>(widget)->accept(); });
        w.updateFilterMenu();
        ASSERT_TRUE(w.form()->action_FilterLineConcent->isEnabled()) << int(kind);
        w.form()->action_FilterLineConcent->trigger();
        EXPECT_NE(LayerHash(layer), before) << int(kind);
        EXPECT_EQ(Undo().Head(), head + 1) << int(kind);
        canvas->Canvas()->OnUndo();
        EXPECT_EQ(LayerHash(layer), before) << int(kind);
    }
}

// A 1-bit layer previews through the 8-bit work copy at zoom 1/2 and below, through the 1-bit copy above.
TEST_F(EffectLines, OneBitPreviewCopyFollowsTheZoom)
{
    canvas = w.newCanvas(256, 256, 72, kLayer1Bpp);
    E().Control()->SetColor(TBpp32(0, 0, 0, 255));
    for (const double zoom : {1.0, 0.5}) {
        canvas->Canvas()->View()->Info()->SetZoom(zoom);
        Run<DialogFilterLineConcent>([&](DialogFilterLineConcent& d) {
            // Draws the preview now, with no wait for the slider timer.
            d.UpdateChild();
            CDovidViewFilter::Data* data = canvas->Canvas()->View()->Filter()->Work(0);
            ASSERT_NE(data, nullptr);
            // Zoom 0.5 itself belongs to the 8-bit side.
            if (zoom > 0.5) {
                ASSERT_TRUE(data->work1);
                EXPECT_NE(Hash(*data->work1), Hash(E().ActiveLayer()->Img1()));
            } else {
                ASSERT_TRUE(data->work8);
                bool inked = false;
                for (int y = 0; y < data->work8->height && !inked; ++y)
                    for (int x = 0; x < data->work8->width && !inked; ++x)
                        inked = data->work8->PixelGet(x, y) != 0;
                EXPECT_TRUE(inked);
            }
        });
    }
    // The scale is the smallest power of two not below the zoom, at most 1: 0.26 gives 0.5, and
    // 0.002 lies just above 1/512 = 0.00195 and so gives 1/256. At 1/1024 the result is 1 again.
    const struct
    {
        double zoom, scale;
    } scales[] = {{2.0, 1},     {0.51, 1},           {0.5, 0.5},         {0.26, 0.5},
                  {0.25, 0.25}, {0.0015, 1.0 / 512}, {0.002, 1.0 / 256}, {1.0 / 1024, 1}};
    for (const auto& s : scales)
        EXPECT_EQ(NLinePreviewScale(s.zoom), s.scale) << s.zoom;
}

// The value labels and ranges; a slider previews 150 ms after its last move, a release at once and only a
// release is remembered; Reset restores the values, seed 0 and the centre point.
TEST_F(EffectLines, SlidersTimingAndReset)
{
    Run<DialogFilterLineConcent>([&](DialogFilterLineConcent& d) {
        ASSERT_EQ(d.sliders.size(), 6u);
        EXPECT_EQ(d.sliders[0]->minimum(), 1);
        EXPECT_EQ(d.sliders[2]->minimum(), 1);
        EXPECT_EQ(d.sliders[3]->minimum(), 3);
        // The sign picks the word and the label shows the value without it, so -30 reads as
        // portrait 30 %.
        const struct
        {
            int aspect;
            const char* text;
        } labels[] = {{0, "Square"}, {30, "Landscape  30 %"}, {-30, "Portrait  30 %"}};
        for (const auto& l : labels) {
            d.sliders[5]->setValue(l.aspect);
            EXPECT_EQ(d.valueLabels[5]->text(), l.text);
        }
        EXPECT_EQ(d.valueLabels[2]->text(), "10 px");
        EXPECT_EQ(d.valueLabels[0]->text(), "70 %");

        // Taken after the label loop, whose slider moves may leave a preview waiting. The move
        // below restarts the wait, so a single preview is expected for all of them.
        const int shown = d.previewCount();
        d.sliders[0]->setValue(40); // the keyboard's way: no release
        Tick(d, 100);
        EXPECT_EQ(d.previewCount(), shown);
        Tick(d, 100);
        EXPECT_EQ(d.previewCount(), shown + 1);
        Tick(d, 100);
        EXPECT_EQ(d.previewCount(), shown + 1);
        // The timer's preview did not store the 40; the static still holds the opening value.
        EXPECT_EQ(DialogFilterLineConcent::gLength, 70);
        d.sliders[1]->setValue(55);
        Q_EMIT d.sliders[1]->sliderReleased();
        EXPECT_EQ(d.previewCount(), shown + 2);
        EXPECT_EQ(DialogFilterLineConcent::gLenran, 55);
        EXPECT_EQ(DialogFilterLineConcent::gLength, 40) << "the release saves every slider";

        TestClock::Advance(777);
        QTest::mousePress(d.seedButton, Qt::LeftButton);
        // The centre lives in a static of the picker, outside the sliders, so Reset has to put it
        // back separately.
        WidgetLineConcentCenter::mMx = 0.1;
        QTest::mousePress(d.resetButton, Qt::LeftButton);
        EXPECT_EQ(d.seed(), 0);
        EXPECT_EQ(d.sliders[0]->value(), 70);
        EXPECT_EQ(d.sliders[1]->value(), 20);
        // Reset writes the stored value too; otherwise the next opening would bring back the 40.
        EXPECT_EQ(DialogFilterLineConcent::gLength, 70);
        EXPECT_EQ(WidgetLineConcentCenter::mMx, 0.5);
        EXPECT_EQ(d.valueLabels[0]->text(), "70 %");
    });
    Run<DialogFilterLineRyusen>([&](DialogFilterLineRyusen& d) {
        EXPECT_EQ(gDialogFilterLineRyusen, &d);
        d.sliders[3]->setValue(90);
        Q_EMIT d.sliders[3]->sliderReleased();
        WidgetLineRyusenDir::mMx = 0.9;
        QTest::mousePress(d.resetButton, Qt::LeftButton);
        EXPECT_EQ(d.sliders[3]->value(), 50);
        EXPECT_EQ(DialogFilterLineRyusen::gDensity, 50);
        EXPECT_EQ(WidgetLineRyusenDir::GetAngle(), 0.0);
    });
    // The global pointer follows the dialog's life: set while it is open, null once Run is over.
    EXPECT_EQ(gDialogFilterLineRyusen, nullptr);
    Run<DialogFilterLineUrchin>([&](DialogFilterLineUrchin& d) {
        ASSERT_EQ(d.sliders.size(), 7u);
        EXPECT_EQ(d.sliders[6]->value(), 50);
        d.sliders[6]->setValue(10);
        Q_EMIT d.sliders[6]->sliderReleased();
    });
    Run<DialogFilterLineUrchin>([&](DialogFilterLineUrchin& d) {
        EXPECT_EQ(d.sliders[6]->value(), 10) << "the released value is kept for the next opening";
        QTest::mousePress(d.resetButton, Qt::LeftButton);
        EXPECT_EQ(d.sliders[6]->value(), 50);
        // Without a selection the centre is the middle of the layer, 64 / 2 = 32.
        EXPECT_EQ(d.centreX, 32);
        EXPECT_EQ(d.centreY, 32);
    });
}

// With a selection the focus-line picker's middle and the burst centre are the middle of the selected
// pixels' bounds, and OK draws only inside the selection.
TEST_F(EffectLines, SelectionSetsTheCentreAndBoundsTheLines)
{
    if (!E().CurrentSelect()) E().AddSelect(64, 64);
    CDovidSelect* s = E().CurrentSelect();
    ASSERT_NE(s, nullptr);
    // Selects x 8 to 23 and y 40 to 55, so the expected centre is (8 + 24) / 2 = 16 and (40 + 56)
    // / 2 = 48.
    for (int y = 40; y < 56; ++y)
        for (int x = 8; x < 24; ++x)
            s->img.PixelSet(x, y, TBpp8(255));
    s->type = CDovidSelect::TypeFree;
    // The region is taken from the mask, so this has to follow the pixel writes.
    s->ants.GetRegion(&s->img);
    Run<DialogFilterLineUrchin>([&](DialogFilterLineUrchin& d) {
        EXPECT_EQ(d.centreX, 16);
        EXPECT_EQ(d.centreY, 48);
    });
    const uint64_t before = PixelHash();
    std::vector<TBpp32> was;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            was.push_back(E().ActiveLayer()->Img32().PixelGet(x, y));
    Run<DialogFilterLineConcent>([&](DialogFilterLineConcent& d) {
        CFilterLineRadial r;
        d.GetLineInfo(r);
        EXPECT_EQ(d.centreX, 16);
        EXPECT_EQ(d.centreY, 48);
        d.accept();
    });
    // Without this check a filter that drew nothing would pass the test for untouched pixels
    // outside.
    EXPECT_NE(PixelHash(), before);
    int outside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (x < 8 || x >= 24 || y < 40 || y >= 56)
                outside += E().ActiveLayer()->Img32().PixelGet(x, y).Word() != was[y * 64 + x].Word();
    EXPECT_EQ(outside, 0);
}
