#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "engine/command/canvas_command.h"
#include "engine/fill/bucket_fill.h"
#include "engine/layer/layer_prop.h"
#include "engine/select/select_command.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk {
namespace {

using test::Diff;
using test::FillRect;
using test::Put;

const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);

std::string R(const NRECT& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

class BucketFill : public ::testing::Test, public test::LayerCommandFixture
{
protected:
    BucketFill()
    {
        Control().bucketReference = 1;
        Control().bucketThreshold = 1;
        Control().bucketLeak = 0;
        Control().bucketExtend = 0;
        Control().bucketAA = false;
        Control().bucketTransparent = false;
        Control().bucketProtectBlack = false;
    }
    ~BucketFill() override { g_bucketSearchHook = nullptr; }

    // A one-pixel square outline from (40, 40) to (120, 120) in layer coordinates, with an opening of
    // width `open` at column 70 of its top side.
    template <class TImage>
    static void Outline(TImage& image, typename TImage::P ink, int ofs = 0, int open = 0)
    {
        FillRect(image, NRECT(40 - ofs, 40 - ofs, 81, 1), ink);
        FillRect(image, NRECT(40 - ofs, 120 - ofs, 81, 1), ink);
        FillRect(image, NRECT(40 - ofs, 40 - ofs, 1, 81), ink);
        FillRect(image, NRECT(120 - ofs, 40 - ofs, 1, 81), ink);
        if (open) FillRect(image, NRECT(70 - ofs, 40 - ofs, open, 1), typename TImage::P{});
    }
    CDovidLayer* Use(const wchar_t* name)
    {
        Activate(name);
        CDovidLayer* l = Layer(name);
        l->SetOp(CDovidLayerProp::kOpLayer);
        return l;
    }
    bool Bucket(int x, int y, CImageTile8* accumulation = nullptr)
    {
        return EventFillBucket(event, x, y, kRed, accumulation);
    }
    std::string Visibility() const
    {
        std::string s;
        for (int i = 0; i < e.LayerCount(); ++i)
            s += e.LayerAt(i)->Prop().Visible ? '1' : '0';
        return s;
    }
};

// Every refusal leaves the document as it was and records nothing.
TEST_F(BucketFill, RefusalsChangeNothing)
{
    struct Case
    {
        const char* name;
        const wchar_t* layer;
        std::function<void(BucketFill&)> setup;
        int x, y;
    };
    const std::vector<Case> cases = {
        {"hidden", L"32bit", [](BucketFill& f) { f.Layer(L"32bit")->SetVisible(false); }, 80, 80},
        {"locked", L"32bit", [](BucketFill& f) { f.Layer(L"32bit")->Prop().Locked = true; }, 80, 80},
        {"folder without its mask edited", L"folder", nullptr, 80, 80},
        {"vector layer", L"vector", nullptr, 80, 80},
        {"left of the canvas", L"32bit", nullptr, -1, 80},
        {"below the canvas", L"32bit", nullptr, 80, kSide},
        {"black under the point with skip black", L"32bit",
         [](BucketFill& f) {
             f.Control().bucketProtectBlack = true;
             Put(f.Layer(L"32bit")->Img32(), 80, 80, kBlack);
         },
         80, 80},
        {"outside a non-empty selection", L"32bit",
         [](BucketFill& f) { FillRect(f.e.CurrentSelect()->img, NRECT(0, 0, 10, 10), TBpp8(255)); }, 80, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.layer);
        if (c.setup) c.setup(*this);
        for (int reference : {0, 1}) {
            Control().bucketReference = reference;
            const std::string before = State();
            const int steps = undo.Count();
            CImageTile8 accumulation(kSide, kSide);
            EXPECT_FALSE(Bucket(c.x, c.y, &accumulation));
            EXPECT_EQ(undo.Count(), steps);
            EXPECT_EQ(State(), before);
            EXPECT_FALSE(accumulation.SomeTileColored());
        }
        Layer(L"32bit")->SetVisible(true);
        Layer(L"32bit")->Prop().Locked = false;
        Layer(L"32bit")->Img32().Clear();
        e.CurrentSelect()->img.Clear();
        Control().bucketProtectBlack = false;
    }
    // With Control held, skip black lets the click through.
    CDovidLayer* l = Use(L"32bit");
    Control().bucketProtectBlack = true;
    Put(l->Img32(), 80, 80, kBlack);
    Hold({kControl});
    EXPECT_TRUE(Bucket(80, 80));
    EXPECT_EQ(l->Img32().PixelGet(80, 80), kRed);
}

// The canvas, the active layer and the marked layers each give the region their pixels enclose; the
// accumulation is the OR of every call's region.
TEST_F(BucketFill, ReferencesAndAccumulation)
{
    CDovidLayer* l = Use(L"32bit");
    Outline(l->Img32(), kBlack);
    CImageTile8 inside(kSide, kSide);
    FillRect(inside, NRECT(41, 41, 79, 79), TBpp8(255));
    const std::string shown = Visibility();

    for (int reference : {0, 1}) {
        SCOPED_TRACE(reference);
        Control().bucketReference = reference;
        CImageTile8 accumulation(kSide, kSide);
        ASSERT_TRUE(Bucket(80, 80, &accumulation));
        EXPECT_EQ(Last(), "Fill (Bucket)");
        EXPECT_EQ(Diff(accumulation, inside), "");
        EXPECT_EQ(l->Img32().PixelGet(41, 41), kRed);
        EXPECT_EQ(l->Img32().PixelGet(40, 40), kBlack);
        EXPECT_EQ(l->Img32().PixelGet(20, 20), TBpp32());
        // A second click outside the outline adds its region to the accumulation.
        ASSERT_TRUE(Bucket(20, 20, &accumulation));
        EXPECT_EQ(accumulation.PixelGet(80, 80), 255);
        EXPECT_EQ(accumulation.PixelGet(5, 250), 255);
        EXPECT_EQ(accumulation.PixelGet(40, 40), 0);
        Undo();
        Undo();
        EXPECT_EQ(l->Img32().PixelGet(80, 80), TBpp32());
    }

    // Marked layers: with none marked the composite is empty and the whole canvas is reached; with the
    // outline's layer marked, only its inside. Visibility is back afterwards either way.
    Control().bucketReference = 2;
    CImageTile8 all(kSide, kSide);
    ASSERT_TRUE(Bucket(80, 80, &all));
    EXPECT_EQ(R(all.ColoredRectDetail()), "0,0 256x256");
    EXPECT_EQ(Visibility(), shown);
    Undo();
    l->SetReferenced(true);
    CImageTile8 marked(kSide, kSide);
    ASSERT_TRUE(Bucket(80, 80, &marked));
    EXPECT_EQ(Diff(marked, inside), "");
    EXPECT_EQ(Visibility(), shown);
}

// Memory running out in the middle of the search: no step, the hidden layers are shown again.
TEST_F(BucketFill, FailedSearchRestoresVisibility)
{
    CDovidLayer* l = Use(L"32bit");
    Layer(L"8bit")->SetVisible(false);
    Layer(L"child")->SetReferenced(true);
    const std::string shown = Visibility();
    const std::string before = State();
    g_bucketSearchHook = [] { throw std::bad_alloc(); };
    for (int reference : {0, 1, 2})
        for (int gap : {0, 4}) {
            SCOPED_TRACE(reference * 10 + gap);
            Control().bucketReference = reference;
            Control().bucketLeak = gap;
            CImageTile8 accumulation(kSide, kSide);
            EXPECT_FALSE(Bucket(80, 80, &accumulation));
            EXPECT_EQ(Visibility(), shown);
            EXPECT_EQ(State(), before);
            EXPECT_EQ(undo.Count(), 0);
        }
    g_bucketSearchHook = nullptr;
    Control().bucketReference = 2;
    EXPECT_TRUE(Bucket(80, 80));
    EXPECT_EQ(l->Img32().PixelGet(80, 80), kRed);
    EXPECT_EQ(Visibility(), shown);
}

// A non-empty selection clips the region to its bounds and weights the fill by its values.
TEST_F(BucketFill, SelectionClipsTheFill)
{
    CDovidLayer* l = Use(L"32bit");
    CImageTile8& s = e.CurrentSelect()->img;
    FillRect(s, NRECT(50, 50, 40, 40), TBpp8(255));
    FillRect(s, NRECT(50, 50, 40, 1), TBpp8(128));
    CImageTile8 accumulation(kSide, kSide);
    for (int reference : {0, 1}) {
        Control().bucketReference = reference;
        ASSERT_TRUE(Bucket(60, 60, &accumulation));
        EXPECT_EQ(R(accumulation.ColoredRectDetail()), "50,50 40x40");
        EXPECT_EQ(l->Img32().PixelGet(60, 60), kRed);
        const TBpp32 partial = l->Img32().PixelGet(60, 50);
        EXPECT_GT(partial.a, 0);
        EXPECT_LT(partial.a, 255);
        EXPECT_EQ(l->Img32().PixelGet(49, 60), TBpp32());
        Undo();
    }
}

// Erase fills with transparency; a layer off the canvas grid and smaller than the canvas reads
// transparent around its image, so a transparent region runs round a line that ends at its border.
TEST_F(BucketFill, EraseAndPlacedLayers)
{
    CDovidLayer* l = Use(L"32bit");
    FillRect(l->Img32(), NRECT(0, 0, kSide, kSide), kRed);
    FillRect(l->Img32(), NRECT(100, 0, 1, kSide), kBlack);
    Control().bucketTransparent = true;
    ASSERT_TRUE(Bucket(20, 20));
    EXPECT_EQ(l->Img32().PixelGet(99, 200), TBpp32());
    EXPECT_EQ(l->Img32().PixelGet(101, 200), kRed);
    Control().bucketTransparent = false;

    CDovidLayer* child = Use(L"child");
    ASSERT_TRUE(child->Img32().Resize(64, 64));
    child->SetOffset(30, 30);
    FillRect(child->Img32(), NRECT(10, 0, 1, 64), kBlack); // canvas column 40, rows 30 to 93
    CImageTile8 accumulation(kSide, kSide);
    ASSERT_TRUE(Bucket(35, 50, &accumulation));
    EXPECT_EQ(child->Img32().PixelGet(20, 20), kRed); // right of the line, reached round it
    EXPECT_EQ(child->Img32().PixelGet(10, 20), kBlack);
    EXPECT_EQ(accumulation.PixelGet(40, 50), 0);
    EXPECT_EQ(accumulation.PixelGet(0, 0), 255);
}

// Grey 16-bit layers fill like 8-bit ones; a mask is always flooded on its own values; gap closing keeps
// the fill inside an outline with a small opening.
TEST_F(BucketFill, DepthsMaskAndGapClosing)
{
    Outline(Layer(L"8bit")->Img8(), TBpp8(255), -128);
    Outline(Layer(L"16bit")->Img16(), TBpp16(65535));
    CImageTile8 want(kSide, kSide);
    FillRect(want, NRECT(41, 41, 79, 79), TBpp8(255));
    for (const wchar_t* name : {L"8bit", L"16bit"}) {
        Use(name);
        CImageTile8 accumulation(kSide, kSide);
        ASSERT_TRUE(Bucket(80, 80, &accumulation));
        EXPECT_EQ(Diff(accumulation, want), "");
    }
    const int v8 = Layer(L"8bit")->Img8().PixelGet(80 + 128, 80 + 128);
    EXPECT_GT(v8, 0);
    EXPECT_EQ(Layer(L"16bit")->Img16().PixelGet(80, 80), v8 * 257);
    EXPECT_EQ(Layer(L"16bit")->Img16().PixelGet(20, 20), 0);

    Activate(L"32bit");
    CDovidLayer* l = Layer(L"32bit");
    ASSERT_TRUE(l->OpMask());
    Outline(l->Mask()->img, TBpp16(65535));
    Control().bucketReference = 0;
    CImageTile8 masked(kSide, kSide);
    ASSERT_TRUE(Bucket(80, 80, &masked));
    EXPECT_EQ(Last(), "Fill Mask (Bucket)");
    EXPECT_EQ(Diff(masked, want), "");

    l = Use(L"32bit");
    Outline(l->Img32(), kBlack, 0, 3);
    Control().bucketReference = 1;
    for (int gap : {0, 4}) {
        SCOPED_TRACE(gap);
        Control().bucketLeak = gap;
        CImageTile8 accumulation(kSide, kSide);
        ASSERT_TRUE(Bucket(80, 80, &accumulation));
        EXPECT_EQ(accumulation.PixelGet(80, 80), 255);
        EXPECT_EQ(accumulation.PixelGet(10, 10), gap ? 0 : 255);
        Undo();
    }
}

// Bucket fills on the input thread while the UI thread selects everything and resamples the canvas, over
// one document: the commands take turns (run under ThreadSanitizer), each leaves a whole step, and undoing
// every step gives the document back.
TEST_F(BucketFill, FillsRacingSelectAllAndResampleAreSerialised)
{
    CDovidLayer* layer = Use(L"32bit");
    Outline(layer->Img32(), kBlack);
    const std::string before = State();
    std::thread input([&] {
        for (int i = 0; i < 8; ++i) {
            Bucket(80, 80);
            Bucket(20, 20);
        }
    });
    for (int i = 0; i < 4; ++i) {
        EventSelectAll(event);
        EventCanvasResample(event, i % 2 ? kSide : 200, i % 2 ? kSide : 200, 72, kResampleStandard, nullptr);
    }
    input.join();
    EXPECT_FALSE(event->Busy());
    EXPECT_GT(undo.Count(), 0);
    for (int guard = 0; undo.CanUndo() && guard < 100; ++guard)
        Undo();
    EXPECT_EQ(State(), before);
}

} // namespace
} // namespace vesk
