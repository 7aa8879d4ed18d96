/*
 * Turns, mirrors and half-turns a small document and checks that its images, masks, selection,
 * shapes and guide frames land where plain coordinate arithmetic puts them. Images are read as
 * sets of non-zero pixels in canvas coordinates, so a layer may change its size and offset during
 * a turn and still compare equal. The expected sets come from mapping the old pixels with the
 * canvas size from before the turn. The fixture can rebuild the same document at will, which keeps
 * one turn from feeding into the next check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"

using namespace vesk;

namespace {

// The sides differ so that a quarter turn that forgets to swap them shows up.
constexpr int kW = 300, kH = 200;

// Non-zero pixels of an image as (canvas x, canvas y, value), content beyond the canvas included.
using Pixels = std::set<std::tuple<int, int, uint64_t>>;

// The overloads widen each pixel type to one integer, which lets a single template read every
// image; zero stands for an empty pixel.
uint64_t Value(TBpp1 v)
{
    return v.v;
}
uint64_t Value(uint8_t v)
{
    return v;
}
uint64_t Value(uint16_t v)
{
    return v;
}
uint64_t Value(TBpp32 v)
{
    return v.Word();
}
uint64_t Value(TBpp64 v)
{
    return v.Word();
}

// Adding the offset makes the result independent of how a layer is stored: image pixel (20, 30) of
// a layer at (-100, 50) is reported as (-80, 80).
template <class TImage> Pixels Collect(const TImage& image, int ox, int oy)
{
    Pixels out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (const uint64_t v = Value(image.PixelGet(x, y))) out.insert({x + ox, y + oy, v});
    return out;
}

// Where canvas pixel (x, y) of a w x h canvas goes.
void MapPoint(TRotateType kind, int w, int h, int& x, int& y)
{
    // x and y are overwritten in place, so the old values are kept for the second assignment.
    const int px = x, py = y;
    switch (kind) {
    // On 300 x 200, (5, 7) goes to (200 - 1 - 7, 5) = (192, 5).
    case ROTATE_RIGHT:
        x = h - 1 - py, y = px;
        break;
    // On 300 x 200, (5, 7) goes to (7, 300 - 1 - 5) = (7, 294).
    case ROTATE_LEFT:
        x = py, y = w - 1 - px;
        break;
    case ROTATE_MIRROR:
        x = w - 1 - px;
        break;
    case ROTATE_UPSIDEDOWN:
        y = h - 1 - py;
        break;
    case ROTATE_180:
        x = w - 1 - px, y = h - 1 - py;
        break;
    }
}

Pixels Mapped(const Pixels& in, TRotateType kind, int w, int h)
{
    Pixels out;
    // The binding copies each tuple, so MapPoint can change x and y while the input set stays as
    // it was.
    for (auto [x, y, v] : in) {
        MapPoint(kind, w, h, x, y);
        out.insert({x, y, v});
    }
    return out;
}

const char* Name(TRotateType kind)
{
    // The enumerator value is the index, so the order here has to match that of TRotateType.
    static const char* names[] = {"right", "left", "mirror", "upside down", "half"};
    return names[kind];
}

// A 300 x 200 document with a layer of every kind that has content of its own: a one-bit layer, a grey
// layer, a 16-bit layer with a mask inside a folder with a mask, a 32-bit layer moved so that content
// sticks out beyond the canvas, a 64-bit layer, a vector layer with a box and a polygon, a pen layer with a
// stroke, and a selection. The 32-bit layer is active, the grey one also selected.
class EngineRotate : public ::testing::Test
{
protected:
    // Must stay above the engine: members are built in declaration order and the engine is
    // constructed from it.
    CDovidEngineParam param;
    CDovidEngine e{param};
    // Table positions in the order Build adds the layers; the IDs are one higher. kCount is also
    // the position of the first layer a test adds afterwards.
    enum { k1, k8, kFolder, k16, k32, k64, kVector, kPen, kCount };

    void SetUp() override { Build(); }

    CDovidLayer* Add(TLayerType kind, int id)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kind, e.Width(), e.Height(), &e);
        l->SetID(id);
        return l;
    }

    // Initialize empties the document first, so calling this again gives a fresh, unturned copy.
    void Build()
    {
        e.Initialize(kW, kH);
        Add(kLayer1Bpp, 1)->Img1().PixelSet(5, 7, TBpp1(1));
        Add(kLayer8Bpp, 2)->Img8().PixelSet(299, 0, TBpp8(200));
        CDovidLayer* folder = Add(kLayerFolder, 3);
        folder->CreateMask(kW, kH)->img.PixelSet(250, 20, TBpp16(777), 65535);
        CDovidLayer* grey16 = Add(kLayer16Bpp, 4);
        // The parent is named by its ID, 3, not by its table position, 2.
        grey16->SetParentID(3);
        grey16->Img16().PixelSet(0, 199, TBpp16(40000), 65535);
        grey16->CreateMask(kW, kH)->img.PixelSet(10, 190, TBpp16(1234), 65535);
        CDovidLayer* colour = Add(kLayer32Bpp, 5);
        colour->Img32().PixelSet(20, 30, TBpp32::FromWord(0xFF112233));
        colour->Img32().PixelSet(290, 190, TBpp32::FromWord(0x80445566));
        // The two pixels now lie at (-80, 80), left of the canvas, and (190, 240), below it, so a
        // turn that cuts layers to the canvas would lose both.
        colour->Move(-100, 50);
        Add(kLayer64Bpp, 6)->Img64().PixelSetDA(123, 45, TBpp64(1, 2, 3, 65535), 65535);
        CDovidLayer* vec = Add(kLayerVector, 7);
        CDovidVector* box = vec->Vector().List().Add();
        box->core = &e;
        box->SetRect(100, 50, 20, 10);
        CDovidVector* poly = vec->Vector().List().Add();
        poly->core = &e;
        poly->SetPolygon({{30, 40}, {60, 80}}, false, 1);
        CDovidLayer* pen = Add(kLayerPen, 8);
        pen->Img32().PixelSet(40, 30, TBpp32::FromWord(0xFF000000));
        pen->Pen().objects.emplace_back();
        // The stroke point has the same numbers as the pixel set above but maps differently:
        // upside down, the pixel goes to y = 200 - 1 - 30 = 169 and the point to 200 - 30 = 170.
        pen->Pen().objects.back().Points().emplace_back(40.0, 30.0, 1.0);
        e.CurrentSelect()->img.PixelSet(33, 44, TBpp8(255));
        // The last pixel of the canvas, where a mapping that is off by one would fall outside.
        e.CurrentSelect()->img.PixelSet(299, 199, TBpp8(128));
        e.SetActive(k32);
        e.AddSelected({k8});
    }

    // Every image's pixels at their canvas positions.
    std::map<std::string, Pixels> Images() const
    {
        auto at = [this](int i) { return e.LayerAt(i); };
        std::map<std::string, Pixels> out;
        out["1"] = Collect(at(k1)->Img1(), at(k1)->OfsX(), at(k1)->OfsY());
        out["8"] = Collect(at(k8)->Img8(), at(k8)->OfsX(), at(k8)->OfsY());
        out["16"] = Collect(at(k16)->Img16(), at(k16)->OfsX(), at(k16)->OfsY());
        out["32"] = Collect(at(k32)->Img32(), at(k32)->OfsX(), at(k32)->OfsY());
        out["64"] = Collect(at(k64)->Img64(), at(k64)->OfsX(), at(k64)->OfsY());
        // No offset is added for the pen image or the selection, so their own coordinates have to
        // be canvas coordinates, also after a turn.
        out["pen"] = Collect(at(kPen)->Img32(), 0, 0);
        // The masks are read without a null check; Build gives one to both of these layers.
        for (const int i : {int(kFolder), int(k16)}) {
            const CDovidLayerMask* m = at(i)->Mask();
            out["mask " + std::to_string(i)] = Collect(m->img, m->OfsX(), m->OfsY());
        }
        out["selection"] = Collect(e.CurrentSelect()->img, 0, 0);
        return out;
    }

    // The geometry of the vector objects and the pen stroke.
    std::vector<double> Shapes() const
    {
        const CDovidVectorList& list = e.LayerAt(kVector)->Vector().List();
        const NRECT& r = list.Get(0)->rect;
        // Box position and size come first and the stroke point last, with the polygon points
        // between, so callers can reach the box from the front and the stroke from the back.
        std::vector<double> out = {double(r.x), double(r.y), double(r.width), double(r.height)};
        for (const auto& p : list.Get(1)->points) {
            out.push_back(p.x);
            out.push_back(p.y);
        }
        const CStrokePoint& s = e.LayerAt(kPen)->Pen().Object(0).Points()[0];
        out.push_back(s.x);
        out.push_back(s.y);
        return out;
    }
};

TEST_F(EngineRotate, EachTurnMovesEveryImageAsTheCanvasPixels)
{
    for (const TRotateType kind : {ROTATE_RIGHT, ROTATE_LEFT, ROTATE_MIRROR, ROTATE_UPSIDEDOWN, ROTATE_180}) {
        Build();
        const auto before = Images();
        // Two empty sets would compare equal, so make sure the off-canvas pixels were really
        // collected.
        ASSERT_EQ(before.at("32").size(), 2u);
        EXPECT_TRUE(e.Rotate(kind, nullptr));
        const bool quarter = kind == ROTATE_RIGHT || kind == ROTATE_LEFT;
        EXPECT_EQ(e.Width(), quarter ? kH : kW) << Name(kind);
        EXPECT_EQ(e.Height(), quarter ? kW : kH) << Name(kind);
        const auto after = Images();
        // The mapping takes kW and kH, not the engine's size, which a quarter turn has already
        // swapped.
        for (const auto& [what, pixels] : before)
            EXPECT_EQ(after.at(what), Mapped(pixels, kind, kW, kH)) << Name(kind) << ": " << what;

        // Objects and strokes map against the canvas as it was before the turn.
        const std::vector<double> s = Shapes();
        // These start as the unturned values, and each case changes just the coordinates its turn
        // affects. Positions are measured to edges, so there is no minus one as with pixels.
        int bx = 100, by = 50, px = 40, py = 30;
        switch (kind) {
        case ROTATE_RIGHT:
            // The box's bottom edge, 50 + 10 = 60, becomes its left edge at 200 - 60 = 140.
            bx = kH - 60, by = 100, px = kH - 30, py = 40;
            break;
        case ROTATE_LEFT:
            // The box's right edge, 100 + 20 = 120, becomes its top edge at 300 - 120 = 180.
            bx = 50, by = kW - 120, px = 30, py = kW - 40;
            break;
        case ROTATE_MIRROR:
            bx = kW - 120, px = kW - 40;
            break;
        case ROTATE_UPSIDEDOWN:
            by = kH - 60, py = kH - 30;
            break;
        case ROTATE_180:
            bx = kW - 120, by = kH - 60, px = kW - 40, py = kH - 30;
            break;
        }
        EXPECT_EQ(s[0], bx) << Name(kind);
        EXPECT_EQ(s[1], by) << Name(kind);
        EXPECT_EQ(s[s.size() - 2], px) << Name(kind);
        EXPECT_EQ(s[s.size() - 1], py) << Name(kind);
    }
}

// Four quarter turns, or two of the other kinds, add up to no change. Shapes are compared as exact
// doubles, box size and polygon included. The stroke, turning right, goes (40, 30), (170, 40),
// (260, 170), (30, 260) and back to (40, 30).
TEST_F(EngineRotate, RepeatedTurnsGiveEverythingBack)
{
    struct Case
    {
        TRotateType kind;
        int times;
    };
    for (const Case c : {Case{ROTATE_RIGHT, 4}, Case{ROTATE_LEFT, 4}, Case{ROTATE_180, 2},
                         Case{ROTATE_MIRROR, 2}, Case{ROTATE_UPSIDEDOWN, 2}}) {
        Build();
        const auto images = Images();
        const auto shapes = Shapes();
        for (int i = 0; i < c.times; ++i)
            e.Rotate(c.kind, nullptr);
        EXPECT_EQ(e.Width(), kW);
        EXPECT_EQ(e.Height(), kH);
        EXPECT_EQ(Images(), images) << Name(c.kind);
        EXPECT_EQ(Shapes(), shapes) << Name(c.kind);
    }
}

TEST_F(EngineRotate, RasterImagesCoverTheTurnedCanvas)
{
    // A small layer away from the origin joins the moved one and the canvas-sized ones.
    CDovidLayer* small = Add(kLayer32Bpp, 9);
    // Add made it canvas-sized; initialising it again shrinks it to 100 x 50.
    small->Initialize(kLayer32Bpp, 100, 50, &e);
    small->SetOffset(10, 20);
    small->Img32().PixelSet(0, 0, TBpp32::FromWord(0xFFFFFFFF));
    for (const TRotateType kind : {ROTATE_RIGHT, ROTATE_LEFT, ROTATE_RIGHT, ROTATE_MIRROR, ROTATE_180}) {
        e.Rotate(kind, nullptr);
        for (const int i : {int(k1), int(k8), int(k16), int(k32), int(k64), int(kCount)}) {
            const CDovidLayer* l = e.LayerAt(i);
            // Offset at or below zero and far edge at or beyond the canvas edge together mean full
            // cover. Turned alone, the small layer would sit at (130, 10) after the first step and
            // fail here.
            EXPECT_LE(l->OfsX(), 0) << Name(kind) << " layer " << i;
            EXPECT_LE(l->OfsY(), 0) << Name(kind) << " layer " << i;
            EXPECT_GE(l->OfsX() + l->Width(), e.Width()) << Name(kind) << " layer " << i;
            EXPECT_GE(l->OfsY() + l->Height(), e.Height()) << Name(kind) << " layer " << i;
        }
    }
    // Right, left, right, mirror, half: (10, 20) -> (179, 10) -> (10, 20) -> (179, 10) -> (20, 10)
    // -> (179, 289) on the 200 x 300 canvas.
    EXPECT_EQ(Collect(small->Img32(), small->OfsX(), small->OfsY()),
              (Pixels{{179, 289, TBpp32::FromWord(0xFFFFFFFF).Word()}}));

    // A canvas-sized layer at the origin stays there, at the turned size.
    const CDovidLayer* grey = e.LayerAt(k8);
    // Three of the five turns above are quarter turns, so the canvas ends up as 200 x 300.
    EXPECT_EQ(grey->OfsX(), 0);
    EXPECT_EQ(grey->OfsY(), 0);
    EXPECT_EQ(grey->Width(), kH);
    EXPECT_EQ(grey->Height(), kW);
}

// Drives the layer's own step by itself: offset and size turn, mask included, but the layer is not
// yet enlarged to cover the canvas. Turning right, its bottom edge 20 + 50 = 70 becomes the left
// edge at 200 - 70 = 130.
TEST(EngineRotateLayer, OffsetsFollowTheTurnBeforeTheRelay)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(kW, kH);
    struct Case
    {
        TRotateType kind;
        int x, y, w, h;
    };
    // A 100 x 50 layer at (10, 20) of the 300 x 200 canvas.
    const Case cases[] = {
        {ROTATE_RIGHT, 200 - 50 - 20, 10, 50, 100},
        {ROTATE_LEFT, 20, 300 - 100 - 10, 50, 100},
        {ROTATE_MIRROR, 300 - 100 - 10, 20, 100, 50},
        {ROTATE_UPSIDEDOWN, 10, 200 - 50 - 20, 100, 50},
        {ROTATE_180, 190, 130, 100, 50},
    };
    for (const Case& c : cases) {
        CDovidLayer l;
        l.Initialize(kLayer8Bpp, 100, 50, &e);
        l.SetOffset(10, 20);
        l.CreateMask(100, 50);
        l.Mask()->SetOffset(10, 20);
        // The size passed is that of the canvas before the turn.
        l.TurnWithCanvas(c.kind, kW, kH);
        EXPECT_EQ(l.OfsX(), c.x) << Name(c.kind);
        EXPECT_EQ(l.OfsY(), c.y) << Name(c.kind);
        EXPECT_EQ(l.Width(), c.w) << Name(c.kind);
        EXPECT_EQ(l.Height(), c.h) << Name(c.kind);
        EXPECT_EQ(l.Mask()->OfsX(), c.x) << Name(c.kind);
        EXPECT_EQ(l.Mask()->OfsY(), c.y) << Name(c.kind);
    }
}

std::atomic<uint64_t> gTick{0};
// Each reading is 1000 later than the last, so time passes for the progress code without any
// waiting.
uint64_t AdvancingClock()
{
    return gTick += 1000;
}
std::atomic<int> gSteps{0};
std::atomic<int> gLastCount{0};
// Set just around the turn, because the engine it points to ends with its test.
const CDovidEngine* gEngine = nullptr;
std::atomic<bool> gIdleSeen{false};
// Answers false to every call, and notes whether it was ever called while the engine did not
// report itself as working.
bool Refuse(CCallbackInfo info)
{
    if (gEngine && !gEngine->Working()) gIdleSeen = true;
    if (info.kind == 1) {
        ++gSteps;
        gLastCount = info.stepCount;
    }
    return false;
}

TEST_F(EngineRotate, ATurnMarksEverythingChangedAndKeepsTheLayerSelection)
{
    std::vector<uint64_t> before;
    for (int i = 0; i < e.LayerCount(); ++i)
        before.push_back(e.LayerAt(i)->MaxTileEditCount());
    // With the flags cleared here, the edited marks found later must come from the turn.
    e.ClearLayerEdited();
    e.comicGuide.inUse = true;
    e.comicGuide.innerWidth = 5, e.comicGuide.innerHeight = 7;
    e.comicGuide.outerWidth = 10, e.comicGuide.outerHeight = 12;

    CCallbackInfo::SetClock(AdvancingClock);
    gSteps = 0;
    gEngine = &e;
    EXPECT_TRUE(e.RotateRight(Refuse));
    gEngine = nullptr;
    // The clock is a static setting, so it is put back before later tests run.
    CCallbackInfo::SetClock(nullptr);
    EXPECT_FALSE(gIdleSeen); // the working flag holds for the whole turn
    // A refusing callback does not stop the turn; it hears of every layer and selection.
    EXPECT_EQ(e.Width(), kH);
    // Eight layers and one selection: nine steps.
    EXPECT_EQ(gLastCount, e.LayerCount() + e.SelectCount());
    EXPECT_GT(gSteps, 0);
    EXPECT_FALSE(e.Working());

    for (int i = 0; i < e.LayerCount(); ++i) {
        CDovidLayer* l = e.LayerAt(i);
        EXPECT_TRUE(l->IsEdited()) << i;
        // Folders and vector layers keep no counted image of their own.
        if (!l->IsFolder() && !l->IsVector()) {
            // A turn counts as exactly one edit, however many steps it takes inside.
            EXPECT_EQ(l->MaxTileEditCount(), before[size_t(i)] + 1) << i;
        }
    }
    // Tiles without content must be counted up too, to the same number as the rest.
    for (const uint64_t n : e.LayerAt(k32)->Img32().editCounts)
        EXPECT_EQ(n, before[k32] + 1);
    // The active layer comes first, then the others selected.
    EXPECT_EQ(e.GetActiveSelected(), (std::vector<int>{k32, k8}));
    EXPECT_EQ(e.comicGuide.innerWidth, 7);
    EXPECT_EQ(e.comicGuide.innerHeight, 5);
    EXPECT_EQ(e.comicGuide.outerWidth, 12);
    EXPECT_EQ(e.comicGuide.outerHeight, 10);

    // A spread keeps its frames; so does a half turn.
    e.comicGuide.spread = true;
    // The spread flag blocks the swap for this quarter turn; the half turn below has nothing to
    // swap, so 7 x 5 and 12 x 10 remain.
    e.RotateLeft();
    e.comicGuide.spread = false;
    e.Rotate180();
    EXPECT_EQ(e.comicGuide.innerWidth, 7);
    EXPECT_EQ(e.comicGuide.outerHeight, 10);
}

TEST(EngineRotateEmpty, ADocumentWithoutLayersStillTurns)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(kW, kH);
    e.CurrentSelect()->img.Fill(TBpp8(255));
    EXPECT_TRUE(e.RotateLeft());
    EXPECT_EQ(e.Width(), kH);
    EXPECT_EQ(e.Height(), kW);
    // A select-all stays a select-all without tiles.
    EXPECT_EQ(e.CurrentSelect()->img.width, kH);
    // The uniform fill has to survive as such, without being written out as 200 x 300 single
    // pixels.
    EXPECT_EQ(e.CurrentSelect()->GetAllocatedTileCount(), 0);
    EXPECT_EQ(e.CurrentSelect()->img.PixelGet(kH - 1, kW - 1), 255);
}

} // namespace
