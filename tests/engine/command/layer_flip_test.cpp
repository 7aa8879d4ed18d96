#include "engine/command/layer_flip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/base/select.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

struct FlipFixture : LayerCommandFixture
{
    CDovidSelect& Sel() { return *e.CurrentSelect(); }
    void SelectRect(const NRECT& r, CDovidSelect::TType type)
    {
        FillRect(Sel().img, r, TBpp8(255));
        Sel().type = type;
    }
    std::string Full() { return State() + " 16bit " + std::to_string(HashImage(Layer(L"16bit")->Img16())); }
    // The 32-bit pixel of a layer at a canvas position (0 outside its image).
    uint32_t At32(const wchar_t* name, int x, int y)
    {
        const CDovidLayer* l = Layer(name);
        return l->Img32().PixelGet(x - l->OfsX(), y - l->OfsY()).Word();
    }
};

const TBpp32 kA = TBpp32::FromWord(0xFF102030);
const TBpp32 kB = TBpp32::FromWord(0x80405060);

TEST(LayerFlip, RectFlipMapsColumnsAndDropsWhatLiesOutside)
{
    CImageTile8 image(100, 20);
    for (int x = 0; x < 100; ++x)
        Put(image, x, 3, TBpp8(x + 1));
    // An odd width keeps its middle column; x = 10 and x = 20 trade places.
    MirrorTileRect(image, NRECT(10, 0, 11, 20));
    EXPECT_EQ(image.PixelGet(10, 3), 21);
    EXPECT_EQ(image.PixelGet(20, 3), 11);
    EXPECT_EQ(image.PixelGet(15, 3), 16);
    EXPECT_EQ(image.PixelGet(9, 3), 10);
    MirrorTileRect(image, NRECT(10, 0, 11, 20));
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(image.PixelGet(x, 3), x + 1) << x;

    // x = 90..109 on a 100-wide image: 90..99 take sources beyond the edge (0), their values are lost.
    MirrorTileRect(image, NRECT(90, 0, 20, 20));
    for (int x = 90; x < 100; ++x)
        EXPECT_EQ(image.PixelGet(x, 3), 0) << x;
    EXPECT_EQ(image.PixelGet(89, 3), 90);

    // The top-bottom twin on a column.
    CImageTile16 tall(4, 10);
    for (int y = 0; y < 10; ++y)
        Put(tall, 1, y, TBpp16(1000 + y));
    UpsideDownTileRect(tall, NRECT(0, 2, 4, 5));
    EXPECT_EQ(tall.PixelGet(1, 2), 1006);
    EXPECT_EQ(tall.PixelGet(1, 6), 1002);
    EXPECT_EQ(tall.PixelGet(1, 4), 1004);
    EXPECT_EQ(tall.PixelGet(1, 7), 1007);

    // The whole image, its width off the tile grid.
    CImageTile8 wide(300, 2);
    for (int x = 0; x < 300; ++x)
        Put(wide, x, 1, TBpp8(x % 251));
    MirrorTileRect(wide, NRECT(0, 0, 300, 2));
    for (int x = 0; x < 300; ++x)
        ASSERT_EQ(wide.PixelGet(x, 1), (299 - x) % 251) << x;

    // Flipping empty pixels creates no tiles.
    CImageTile32 empty(512, 512);
    MirrorTileRect(empty, NRECT(3, 0, 500, 512));
    EXPECT_FALSE(empty.SomeTileColored());
}

TEST(LayerFlip, GuardAcceptsOneRasterOrVectorLayerOrAFolderWithoutSelection)
{
    struct Case
    {
        const char* name;
        std::function<void(FlipFixture&)> setUp;
        bool allowed;
    };
    const Case cases[] = {
        {"32-bit", [](FlipFixture& f) { f.Activate(L"32bit"); }, true},
        {"16-bit", [](FlipFixture& f) { f.Activate(L"16bit"); }, true},
        {"vector", [](FlipFixture& f) { f.Activate(L"vector"); }, true},
        {"folder", [](FlipFixture& f) { f.Activate(L"folder"); }, true},
        {"pen", [](FlipFixture& f) { f.Activate(L"pen"); }, false},
        {"two selected",
         [](FlipFixture& f) {
             f.Select({L"8bit", L"64bit"});
         },
         false},
        {"folder with selection",
         [](FlipFixture& f) {
             f.Activate(L"folder");
             f.SelectRect(NRECT(0, 0, 8, 8), CDovidSelect::TypeRect);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlipFixture f;
        c.setUp(f);
        EXPECT_EQ(CanEventLayerFlip(f.event), c.allowed);
        const std::string before = f.Full();
        const int flags = EventLayerMirror(f.event);
        if (!c.allowed) {
            EXPECT_EQ(flags, 0);
            EXPECT_EQ(f.undo.Count(), 0);
            EXPECT_EQ(f.Full(), before);
        }
    }
}

// A free-form selection over the left part flips only the selected pixels inside its bounds, the
// selection follows them, and one undo step gives both back. A rectangular selection flips its whole
// rectangle (transparent pixels included) and stays.
TEST(LayerFlip, SelectionShapesTheFlip)
{
    for (const bool free : {true, false}) {
        SCOPED_TRACE(free ? "free form" : "rectangle");
        FlipFixture f;
        f.Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
        CImageTile32& img = f.Layer(L"32bit")->Img32();
        Put(img, 10, 5, kA);  // selected, flips to 29
        Put(img, 25, 40, kB); // in the bounds but not selected
        Put(img, 60, 5, kA);  // outside
        f.SelectRect(NRECT(10, 0, 20, 20), free ? CDovidSelect::TypeFree : CDovidSelect::TypeRect);
        FillRect(f.Sel().img, NRECT(10, 30, 5, 20), TBpp8(255));
        const std::string before = f.Full();
        EXPECT_EQ(EventLayerMirror(f.event), kLayerFlipUpdate);
        EXPECT_EQ(f.Last(), "Layer Mirror");
        EXPECT_EQ(f.undo.Count(), 1);
        EXPECT_EQ(f.At32(L"32bit", 29, 5), kA.Word());
        EXPECT_EQ(f.At32(L"32bit", 10, 5), 0u);
        EXPECT_EQ(f.At32(L"32bit", 60, 5), kA.Word());
        // The bounds are x = 10..29 (the second part of the selection is x = 10..14, y = 30..49); the
        // unselected pixel at 25 stays in the free-form case only.
        EXPECT_EQ(f.At32(L"32bit", 25, 40), free ? kB.Word() : 0u);
        EXPECT_EQ(f.At32(L"32bit", 14, 40), free ? 0u : kB.Word());
        EXPECT_EQ(f.Sel().img.PixelGet(29, 35), free ? 255 : 0);
        EXPECT_EQ(f.Sel().img.PixelGet(10, 35), free ? 0 : 255);
        f.Undo();
        EXPECT_EQ(f.Full(), before);
    }
}

// The mask follows the planes an edit takes: pixels only, the mask only, or both when linked.
TEST(LayerFlip, MaskFollowsTheEditedPlanes)
{
    struct Case
    {
        CDovidLayerProp::TOperand op;
        bool link, pixels, mask;
    };
    const Case cases[] = {{CDovidLayerProp::kOpLayer, false, true, false},
                          {CDovidLayerProp::kOpMask, false, false, true},
                          {CDovidLayerProp::kOpLayer, true, true, true}};
    for (const bool whole : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(int(c.op)) + (c.link ? " linked" : "") +
                         (whole ? " whole" : " rect"));
            FlipFixture f;
            CDovidLayer* l = f.Layer(L"32bit");
            l->SetOp(c.op);
            l->Prop().MaskLink = c.link;
            Put(l->Img32(), 3, 7, kA);
            Put(l->Mask()->img, 3, 7, TBpp16(40000));
            if (!whole) f.SelectRect(NRECT(0, 0, 10, 10), CDovidSelect::TypeRect);
            const int flipped = whole ? 252 : 6;
            const std::string before = f.Full();
            EXPECT_EQ(EventLayerMirror(f.event), kLayerFlipUpdate);
            EXPECT_EQ(f.At32(L"32bit", flipped, 7) == kA.Word(), c.pixels);
            EXPECT_EQ(l->Mask()->img.PixelGet(flipped, 7) == 40000, c.mask);
            EXPECT_EQ(l->Mask()->img.PixelGet(3, 7) == 40000, !c.mask);
            f.Undo();
            EXPECT_EQ(f.Full(), before);
        }
}

// A layer image larger than the canvas (384 x 384 at -128, -128 on 256 x 256) flips about the canvas
// centre: a canvas pixel lands at its mirrored canvas position, content beyond the canvas survives, and
// the image grows where it was not symmetric. Undo restores size, offset and pixels.
TEST(LayerFlip, ExpandedLayerFlipsAboutTheCanvasCentre)
{
    for (const bool mirror : {true, false}) {
        SCOPED_TRACE(mirror ? "mirror" : "upside down");
        FlipFixture f;
        f.Activate(L"64bit");
        CDovidLayer* l = f.Layer(L"64bit");
        const TBpp64 v(1, 2, 3, 65535), w(7, 8, 9, 65535);
        Put(l->Img64(), 128 + 10, 128 + 20, v); // canvas (10, 20)
        Put(l->Img64(), 5, 128 + 20, w);        // canvas (-123, 20), beyond the canvas
        const std::string before = f.Full();
        EXPECT_EQ(mirror ? EventLayerMirror(f.event) : EventLayerUpsideDown(f.event), kLayerFlipUpdate);
        EXPECT_EQ(f.Last(), mirror ? "Layer Mirror" : "Layer Upside Down");
        auto at = [&](int x, int y) { return l->Img64().PixelGet(x - l->OfsX(), y - l->OfsY()).Word(); };
        if (mirror) {
            EXPECT_EQ(at(245, 20), v.Word());
            EXPECT_EQ(at(378, 20), w.Word());
            EXPECT_EQ(l->OfsX(), -128);
            EXPECT_EQ(l->Width(), 512);
        } else {
            EXPECT_EQ(at(10, 235), v.Word());
            EXPECT_EQ(at(-123, 235), w.Word());
            EXPECT_EQ(l->OfsY(), -128);
            EXPECT_EQ(l->Height(), 512);
        }
        EXPECT_EQ(at(10, 20), 0u);
        f.Undo();
        EXPECT_EQ(f.Full(), before);
    }
}

// 16-bit grey layers flip whole, by rectangle and by selection shape, each undone in one step.
TEST(LayerFlip, GreySixteenBitLayerFlips)
{
    for (const int shape : {0, 1, 3}) {
        SCOPED_TRACE(shape);
        FlipFixture f;
        f.Activate(L"16bit");
        CImageTile16& img = f.Layer(L"16bit")->Img16();
        Put(img, 2, 4, TBpp16(5000));
        if (shape) f.SelectRect(NRECT(0, 0, 10, 10), CDovidSelect::TType(shape));
        const std::string before = f.Full();
        EXPECT_EQ(EventLayerUpsideDown(f.event), kLayerFlipUpdate);
        const int y = shape ? 5 : 251;
        EXPECT_EQ(img.PixelGet(2, y), 5000);
        EXPECT_EQ(img.PixelGet(2, 4), 0);
        f.Undo();
        EXPECT_EQ(f.Full(), before);
    }
}

TEST(LayerFlip, FolderFlipsItsMembersWholeWithItsOwnFlags)
{
    for (const bool mirror : {true, false}) {
        FlipFixture f;
        f.Activate(L"folder");
        Put(f.Layer(L"child")->Img32(), 1, 2, kA);
        const std::string before = f.Full();
        EXPECT_EQ(mirror ? EventLayerMirror(f.event) : EventLayerUpsideDown(f.event),
                  mirror ? kFolderMirrorUpdate : kFolderUpsideDownUpdate);
        EXPECT_EQ(f.Last(), mirror ? "Folder Mirror" : "Folder Upside Down");
        EXPECT_EQ(f.At32(L"child", mirror ? 254 : 1, mirror ? 2 : 253), kA.Word());
        f.Undo();
        EXPECT_EQ(f.Full(), before);
    }
}

TEST(LayerFlip, VectorLayerFlipsEveryObjectWhateverTheSelection)
{
    FlipFixture f;
    CDovidLayer* l = f.Layer(L"vector");
    f.e.AddVector(l, -1)->SetRect(10, 10, 20, 20);
    f.e.AddVector(l, -1)->SetRect(100, 50, 10, 10);
    l->Vector().List().SelectOnly(1);
    f.Activate(L"vector");
    f.SelectRect(NRECT(0, 0, 8, 8), CDovidSelect::TypeFree);
    const std::string before = f.Full();
    EXPECT_EQ(EventLayerMirror(f.event), kLayerFlipUpdate);
    EXPECT_EQ(l->Vector().List().Get(0)->RegionRect().x, 256 - 30);
    EXPECT_EQ(l->Vector().List().Get(1)->RegionRect().x, 256 - 110);
    f.Undo();
    EXPECT_EQ(f.Full(), before);
}

TEST(LayerFlip, RotateByAngle)
{
    FlipFixture f;
    CDovidLayer* l = f.Layer(L"32bit");
    l->SetOp(CDovidLayerProp::kOpLayer);
    for (int y = 100; y < 110; ++y)
        for (int x = 100; x < 140; ++x)
            Put(l->Img32(), x, y, x % 2 ? kA : kB);
    const std::string before = f.Full();
    EXPECT_EQ(EventLayerRotateDeg(f.event, 90, true, nullptr), kLayerRotateUpdate);
    EXPECT_EQ(f.Last(), "Rotate Layer");
    // A right angle copies pixels exactly even with bilinear sampling asked for.
    int a = 0, b = 0, other = 0;
    const CImageTile32& img = l->Img32();
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint32_t p = img.PixelGet(x, y).Word();
            a += p == kA.Word();
            b += p == kB.Word();
            other += p != 0 && p != kA.Word() && p != kB.Word();
        }
    EXPECT_EQ(a, 200);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(other, 0);
    f.Undo();
    EXPECT_EQ(f.Full(), before);

    f.e.LayerTable().SetActiveIndex(-1);
    const int steps = f.undo.Count() + f.undo.Undone();
    EXPECT_EQ(EventLayerRotateDeg(f.event, 30, true, nullptr), 0);
    EXPECT_EQ(f.undo.Count() + f.undo.Undone(), steps);
}

} // namespace
} // namespace vesk::test
