/*
 * Converts layers between pixel kinds in a small document and checks pixels, type, edit state and
 * tile storage afterwards. Store, Put and Get carry raw pixel values as 64-bit words, so one table
 * can describe every kind, and Convert picks the engine call for a target kind. Most tests make a
 * layer, write pixels, clear the edited state where it matters, convert and read back. Screened
 * layers also need UpdateHalftone() after the screen is set, before the screen image is read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"

using namespace vesk;

namespace {

// These overloads widen each pixel type to the same 64-bit form, so Get can return any kind and
// compare it with a table entry.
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

// Stores the raw value into the image over the rectangle, tile pixels written directly so that a
// transparent colour keeps its channels; a negative width makes the whole image absent tiles of the value.
template <class TImage> void Store(TImage& image, typename TImage::P v, int x, int y, int w, int h)
{
    // Here x, y and h are ignored.
    if (w < 0) {
        image.Fill(v);
        return;
    }
    // Splits a coordinate into a tile index and a position inside it: with 128-pixel tiles, x 130
    // is column 1, pixel 2. AllocTile is called for every pixel, so it has to hand back the
    // existing tile after the first call.
    constexpr int K = TImage::kTile;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            image.AllocTile(i / K, j / K)->PixelSetNC(i % K, j % K, v);
}

// The layer's type selects the image, and the value is cut to that pixel's width. Folder, pen and
// vector layers fall to the default and are left untouched. The default arguments write one pixel
// at the origin.
void Put(CDovidLayer* l, uint64_t v, int x = 0, int y = 0, int w = 1, int h = 1)
{
    switch (l->Type()) {
    case kLayer1Bpp:
        Store(l->Img1(), TBpp1(uint8_t(v)), x, y, w, h);
        break;
    case kLayer8Bpp:
        Store(l->Img8(), TBpp8(v), x, y, w, h);
        break;
    case kLayer16Bpp:
        Store(l->Img16(), TBpp16(v), x, y, w, h);
        break;
    case kLayer32Bpp:
        Store(l->Img32(), TBpp32::FromWord(uint32_t(v)), x, y, w, h);
        break;
    case kLayer64Bpp:
        Store(l->Img64(), TBpp64::FromWord(v), x, y, w, h);
        break;
    default:
        break;
    }
}

uint64_t Get(const CDovidLayer* l, int x = 0, int y = 0)
{
    switch (l->Type()) {
    case kLayer1Bpp:
        return Value(l->Img1().PixelGet(x, y));
    case kLayer8Bpp:
        return Value(l->Img8().PixelGet(x, y));
    case kLayer16Bpp:
        return Value(l->Img16().PixelGet(x, y));
    case kLayer32Bpp:
        return Value(l->Img32().PixelGet(x, y));
    case kLayer64Bpp:
        return Value(l->Img64().PixelGet(x, y));
    default:
        // A layer kind without a case here reads as all ones, so comparing such a layer before and
        // after a refused conversion still holds.
        return ~0ull;
    }
}

// The grey conversion is asked not to apply the layer's colour. There is no case for a 16-bit grey
// target, so that returns false.
bool Convert(CDovidEngine& e, CDovidLayer* l, TLayerType to)
{
    switch (to) {
    case kLayer64Bpp:
        return e.ConvertLayerTo64bpp(l);
    case kLayer32Bpp:
        return e.ConvertLayerTo32bpp(l);
    case kLayer8Bpp:
        return e.ConvertLayerTo8bpp(l, false);
    case kLayer1Bpp:
        return e.ConvertLayerTo1bpp(l);
    default:
        return false;
    }
}

// A 200 x 150 document (edge tiles partly outside the image) with one layer of the kind, active.
class EngineConvert : public ::testing::Test
{
protected:
    // Must stay declared before the engine, which is constructed from it; members are initialised
    // in declaration order.
    CDovidEngineParam param;
    CDovidEngine e{param};

    // Starts the document over on each call, so a layer pointer from an earlier call must not be
    // used afterwards.
    CDovidLayer* Make(TLayerType kind)
    {
        e.Initialize(200, 150, kind);
        return e.LayerAt(0);
    }
};

TEST_F(EngineConvert, PixelRulesPerSourceAndTarget)
{
    // Colour to grey gives 255 minus luma, scaled by alpha: luma 127 gives 128, and black at alpha
    // 128 gives 128. Bits are set from density 128, or 32768 in 16 bits, and for colour at luma
    // 127 or below, or 32766 in 64-bit pixels. Narrowing keeps the high byte (0x80FF to 0x80),
    // widening repeats it (0x11 to 0x1111). Grey becomes the alpha of black.
    struct Case
    {
        const char* what;
        TLayerType from;
        uint64_t in;
        TLayerType to;
        uint64_t out;
    };
    // The layer colour is opaque black.
    // clang-format off
    const Case cases[] = {
        {"white",               kLayer32Bpp, 0xFFFFFFFF, kLayer8Bpp, 0},
        {"black",               kLayer32Bpp, 0xFF000000, kLayer8Bpp, 255},
        {"half black",          kLayer32Bpp, 0x80000000, kLayer8Bpp, 128},
        {"luma 127",            kLayer32Bpp, 0xFF7F7F7F, kLayer8Bpp, 128},
        {"transparent",         kLayer32Bpp, 0x00000000, kLayer8Bpp, 0},
        {"white 64",            kLayer64Bpp, 0xFFFFFFFFFFFFFFFF, kLayer8Bpp, 0},
        {"black 64",            kLayer64Bpp, 0xFFFF000000000000, kLayer8Bpp, 255},
        {"grey 16",             kLayer16Bpp, 0xFFFF, kLayer8Bpp, 255},
        {"bit",                 kLayer1Bpp, 1, kLayer8Bpp, 255},
        {"luma 127 sets",       kLayer32Bpp, 0xFF7F7F7F, kLayer1Bpp, 1},
        {"luma 128 clear",      kLayer32Bpp, 0xFF808080, kLayer1Bpp, 0},
        {"luma 32766 sets",     kLayer64Bpp, 0xFFFF7FFE7FFE7FFE, kLayer1Bpp, 1},
        {"luma 32767 clear",    kLayer64Bpp, 0xFFFF7FFF7FFF7FFF, kLayer1Bpp, 0},
        {"density 128 sets",    kLayer8Bpp, 128, kLayer1Bpp, 1},
        {"density 127 clear",   kLayer8Bpp, 127, kLayer1Bpp, 0},
        {"16-bit 32768 sets",   kLayer16Bpp, 32768, kLayer1Bpp, 1},
        {"16-bit 32767 clear",  kLayer16Bpp, 32767, kLayer1Bpp, 0},
        {"bit to colour",       kLayer1Bpp, 1, kLayer32Bpp, 0xFF000000},
        {"density 255",         kLayer8Bpp, 255, kLayer32Bpp, 0xFF000000},
        {"density 128",         kLayer8Bpp, 128, kLayer32Bpp, 0x80000000},
        {"16-bit full",         kLayer16Bpp, 65535, kLayer32Bpp, 0xFF000000},
        {"16-bit high byte",    kLayer16Bpp, 0x80FF, kLayer32Bpp, 0x80000000},
        {"64 zero stays",       kLayer64Bpp, 0, kLayer32Bpp, 0},
        {"64 narrowed",         kLayer64Bpp, 0xFFFF111122223333, kLayer32Bpp, 0xFF112233},
        {"bit to 64",           kLayer1Bpp, 1, kLayer64Bpp, 0xFFFF000000000000},
        {"density 255 to 64",   kLayer8Bpp, 255, kLayer64Bpp, 0xFFFF000000000000},
        {"16-bit full to 64",   kLayer16Bpp, 65535, kLayer64Bpp, 0xFFFF000000000000},
        {"32 widened",          kLayer32Bpp, 0xFF112233, kLayer64Bpp, 0xFFFF111122223333},
        {"32 transparent",      kLayer32Bpp, 0x00112233, kLayer64Bpp, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each rule runs twice because painted tiles and absent tiles of one value are stored
        // differently and must still convert alike.
        for (const bool uniform : {false, true}) {
            CDovidLayer* l = Make(c.from);
            // A painted tile, or a whole image of absent tiles of one value.
            Put(l, c.in, 0, 0, uniform ? -1 : 1, 1);
            ASSERT_TRUE(Convert(e, l, c.to)) << c.what;
            EXPECT_EQ(l->Type(), c.to) << c.what;
            EXPECT_EQ(Get(l, 0, 0), c.out) << c.what << (uniform ? " (uniform)" : "");
            // The far corner is in another tile than the origin: still empty after one painted
            // pixel, but converted when the whole image had the value.
            EXPECT_EQ(Get(l, 199, 149), uniform ? c.out : 0) << c.what << (uniform ? " (uniform)" : "");
        }
    }
}

TEST_F(EngineConvert, AUniformImageConvertsWithoutTiles)
{
    CDovidLayer* l = Make(kLayer32Bpp);
    l->Img32().Fill(TBpp32::FromWord(0xFF000000));
    ASSERT_TRUE(e.ConvertLayerTo8bpp(l, false));
    // No tile may be allocated on the way: the converted value, density 255 for opaque black, is
    // held by the absent tiles alone.
    for (int i = 0; i < l->Img8().tileCount; ++i)
        EXPECT_EQ(l->Img8().tiles[i], nullptr);
    EXPECT_EQ(l->Img8().PixelGet(100, 100), 255);
}

TEST_F(EngineConvert, AConvertedLayerIsEditedFreshlyCountedAndFreed)
{
    CDovidLayer* l = Make(kLayer32Bpp);
    // The square starts at x 130, beyond the first tile column, so the image has one painted tile
    // and others without paint.
    Put(l, 0xFF000000, 130, 10, 4, 4);
    l->SetProtectAlpha(true);
    // Cleared after the setup, so that the edited state seen later comes from the conversion.
    e.ClearLayerEdited();
    const uint64_t before = l->MaxTileEditCount();
    ASSERT_TRUE(e.ConvertLayerTo8bpp(l, false));
    EXPECT_TRUE(l->IsEdited());
    EXPECT_FALSE(l->ProtectAlpha());
    EXPECT_FALSE(e.Working());
    // Tiles without paint count too: each ends one past the old layer's highest count, so no count
    // noted before the conversion can match.
    for (const uint64_t n : l->Img8().editCounts)
        EXPECT_EQ(n, before + 1);
    // The colour image must hold no paint once the grey image has replaced it.
    EXPECT_FALSE(l->Img32().SomeTileColored());
    EXPECT_EQ(l->Img8().PixelGet(131, 11), 255);
}

TEST_F(EngineConvert, TheSameKindOrNoRuleLeavesTheLayerAlone)
{
    struct Case
    {
        TLayerType from, to;
    };
    // A pen layer is refused for 64-bit here and a vector layer for grey and bits, while other
    // targets do accept them, as a later test shows.
    const Case cases[] = {
        {kLayer32Bpp, kLayer32Bpp}, {kLayer8Bpp, kLayer8Bpp},    {kLayer1Bpp, kLayer1Bpp},
        {kLayer64Bpp, kLayer64Bpp}, {kLayerFolder, kLayer32Bpp}, {kLayerFolder, kLayer64Bpp},
        {kLayerPen, kLayer64Bpp},   {kLayerVector, kLayer8Bpp},  {kLayerVector, kLayer1Bpp},
    };
    for (const Case& c : cases) {
        CDovidLayer* l = Make(c.from);
        // In a 32-bit layer this word is blue 0x80 at alpha 0, so even a rewrite that only cleaned
        // transparent colour would show. Folder, pen and vector layers take no pixel from this
        // call.
        Put(l, 0x80, 3, 4);
        e.ClearLayerEdited();
        const uint64_t counts = l->MaxTileEditCount();
        const uint64_t pixel = Get(l, 3, 4);
        EXPECT_FALSE(Convert(e, l, c.to)) << c.from << " to " << c.to;
        EXPECT_EQ(l->Type(), c.from);
        EXPECT_FALSE(l->IsEdited()) << c.from << " to " << c.to;
        EXPECT_EQ(l->MaxTileEditCount(), counts);
        EXPECT_EQ(Get(l, 3, 4), pixel);
    }
}

TEST_F(EngineConvert, ApplyColourGivesBitsTheColoursDensity)
{
    CDovidLayer* l = Make(kLayer1Bpp);
    l->SetColor(TBpp32::FromWord(0xFFFF0000)); // red: luma 76
    Put(l, 1, 5, 5);
    // With the colour applied, a set bit becomes 255 - 76 = 179 instead of 255. The layer colour
    // then returns to black, since the density already accounts for it.
    ASSERT_TRUE(e.ConvertLayerTo8bpp(l, true));
    EXPECT_EQ(l->Img8().PixelGet(5, 5), 255 - 76);
    EXPECT_EQ(l->Color().Word(), 0xFF000000u);
}

TEST_F(EngineConvert, AScreenedGreyLayerConvertsTheBitsItsScreenShows)
{
    for (const TLayerType to : {kLayer1Bpp, kLayer32Bpp, kLayer64Bpp}) {
        CDovidLayer* l = Make(kLayer8Bpp);
        Put(l, 100, 0, 0, 128, 128);
        l->SetHalftone(1, 60, true);
        l->UpdateHalftone();
        // The screen image is copied before converting, because the conversion may replace the
        // layer's images.
        CImageTile1 screen;
        ASSERT_TRUE(screen.Copy(l->Img1()));
        int set = 0;
        ASSERT_TRUE(Convert(e, l, to));
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                const bool bit = screen.PixelGet(x, y).v & 1;
                set += bit;
                // Only zero or non-zero is compared, so the same check serves a bit, a 32-bit and
                // a 64-bit pixel.
                EXPECT_EQ(Get(l, x, y) != 0, bit) << to << " at " << x << "," << y;
                // Stops at the first wrong pixel instead of reporting up to 16384 of them.
                if (HasFailure()) return;
            }
        }
        // Density 100 of 255 screens to part of the pixels.
        EXPECT_GT(set, 0);
        EXPECT_LT(set, 128 * 128);
    }
    // With the screen switched off the densities count, not the old screened image.
    CDovidLayer* l = Make(kLayer8Bpp);
    Put(l, 100, 0, 0, 128, 128);
    l->SetHalftone(1, 60, true);
    l->UpdateHalftone();
    // The screen was rendered before being switched off, so an old bit image may still exist. The
    // result must be alpha 100, taken straight from the density.
    l->SetHalftone(0, 60, false);
    ASSERT_TRUE(e.ConvertLayerTo32bpp(l));
    EXPECT_EQ(l->Img32().PixelGet(7, 9).a, 100);
}

TEST_F(EngineConvert, TextVectorAndPenLayersBecomeColourLayers)
{
    for (const TLayerType to : {kLayer32Bpp, kLayer64Bpp}) {
        e.Initialize(200, 150);
        CDovidLayer* text = e.LayerTable().Add();
        // The text image is only 20 x 10 and placed at (50, 40). Conversion has to grow it to the
        // document's 200 x 150 and move its pixel (0, 0) to (50, 40).
        text->Initialize(kLayerText, 20, 10, &e);
        text->Text().SetOffset(50, 40);
        text->Img32().PixelSet(0, 0, TBpp32::FromWord(0xFFFF0000));
        ASSERT_TRUE(Convert(e, text, to));
        EXPECT_EQ(text->Width(), 200);
        EXPECT_EQ(text->Height(), 150);
        const uint64_t red = to == kLayer32Bpp ? 0xFFFF0000ull : 0xFFFFFFFF00000000ull;
        EXPECT_EQ(Get(text, 50, 40), red) << to;
        EXPECT_EQ(Get(text, 0, 0), 0u) << to;
    }
    for (const TLayerType to : {kLayer32Bpp, kLayer64Bpp}) {
        CDovidLayer* vec = Make(kLayerVector);
        CDovidVector* box = vec->Vector().List().Add();
        box->core = &e;
        // The box covers x 20 to 29 and y 30 to 39, so (25, 35) is inside and (5, 5) outside.
        box->SetRect(20, 30, 10, 10);
        ASSERT_TRUE(Convert(e, vec, to));
        EXPECT_EQ(vec->Width(), 200);
        const uint64_t full = to == kLayer32Bpp ? 0xFF000000ull : 0xFFFF000000000000ull;
        // The mask keeps only the alpha bits, so the check asks for full opacity and leaves the
        // box's colour open.
        EXPECT_EQ(Get(vec, 25, 35) & full, full) << to;
        EXPECT_EQ(Get(vec, 5, 5), 0u) << to;
    }
    // A pen layer already keeps its pixels in a 32-bit image, so they come through unchanged.
    CDovidLayer* pen = Make(kLayerPen);
    pen->Img32().PixelSet(3, 3, TBpp32::FromWord(0xFF00FF00));
    ASSERT_TRUE(e.ConvertLayerTo32bpp(pen));
    EXPECT_EQ(Get(pen, 3, 3), 0xFF00FF00u);
}

TEST_F(EngineConvert, LayerChannelConvertsColourLayersBothWays)
{
    e.Initialize(200, 150, kLayer32Bpp);
    Put(e.LayerAt(0), 0x80112233, 1, 1);
    for (const TLayerType kind : {kLayer8Bpp, kLayer64Bpp}) {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kind, 200, 150, &e);
    }
    Put(e.LayerAt(1), 77, 1, 1);
    Put(e.LayerAt(2), 0xFFFF123456789ABC, 1, 1);

    // Only the 32-bit layer changes: its alpha 0x80 widens to 0x8080. The grey layer and the layer
    // that is already 64-bit stay as they are.
    e.ConvertLC(kLayerChannel16);
    EXPECT_TRUE(e.LC16());
    EXPECT_EQ(e.LayerAt(0)->Type(), kLayer64Bpp);
    EXPECT_EQ(Get(e.LayerAt(0), 1, 1), 0x8080111122223333u);
    EXPECT_EQ(e.LayerAt(1)->Type(), kLayer8Bpp);
    EXPECT_EQ(Get(e.LayerAt(2), 1, 1), 0xFFFF123456789ABCu);

    // Going back restores the first layer exactly, since widening only repeated bytes. The third
    // loses its low bytes: 0x1234, 0x5678 and 0x9ABC become 0x12, 0x56 and 0x9A.
    e.ConvertLC(kLayerChannel8);
    EXPECT_TRUE(e.LC8());
    EXPECT_EQ(e.LayerAt(0)->Type(), kLayer32Bpp);
    EXPECT_EQ(Get(e.LayerAt(0), 1, 1), 0x80112233u);
    EXPECT_EQ(Get(e.LayerAt(1), 1, 1), 77u);
    EXPECT_EQ(e.LayerAt(2)->Type(), kLayer32Bpp);
    EXPECT_EQ(Get(e.LayerAt(2), 1, 1), 0xFF12569Au);
}

TEST_F(EngineConvert, InPlaceOperationsOnTheActiveLayer)
{
    CDovidLayer* l = Make(kLayer32Bpp);
    Put(l, 0xFF000000, 0, 0);
    // These calls take no layer and work on the active one, here the document's only layer.
    ASSERT_TRUE(e.ConvertLayerDisableAlpha());
    EXPECT_EQ(Get(l, 0, 0), 0xFF000000u);
    EXPECT_EQ(Get(l, 199, 149), 0xFFFFFFFFu); // an absent transparent tile ends opaque white

    l = Make(kLayer32Bpp);
    Put(l, 0xFFFFFFFF, 0, 0);
    Put(l, 0xFF000000, 1, 0);
    // Darkness becomes opacity and the given colour replaces the pixel's own. The alpha 0x12 of
    // the argument is not used: black ends as 0xFF345678.
    ASSERT_TRUE(e.ConvertLayerBright(TBpp32::FromWord(0x12345678)));
    // White and empty pixels end transparent (collapsing flat tiles cleans their colour), black opaque.
    EXPECT_EQ(l->Img32().PixelGet(0, 0).a, 0);
    EXPECT_EQ(Get(l, 1, 0), 0xFF345678u);
    EXPECT_EQ(l->Img32().PixelGet(199, 149).a, 0);
    EXPECT_FALSE(e.ConvertFixHalftone()); // not a grey layer

    l = Make(kLayer8Bpp);
    Put(l, 100, 0, 0, 128, 128);
    l->SetHalftone(1, 60, true);
    l->UpdateHalftone();
    // Kept for comparison, because the call turns the screen off and writes its bits into the grey
    // image as densities 0 and 255.
    CImageTile1 screen;
    ASSERT_TRUE(screen.Copy(l->Img1()));
    ASSERT_TRUE(e.ConvertFixHalftone());
    EXPECT_EQ(l->HalftoneType(), 0);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(l->Img8().PixelGet(x, y), (screen.PixelGet(x, y).v & 1) ? 255 : 0) << x << "," << y;
    EXPECT_FALSE(e.ConvertLayerDisableAlpha()); // not a colour layer
}

TEST_F(EngineConvert, ForcingBringsEveryLayerToAFamily)
{
    e.Initialize(200, 150, kLayer1Bpp);
    for (const TLayerType kind : {kLayer8Bpp, kLayerFolder, kLayerVector}) {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kind, 200, 150, &e);
    }
    e.LayerAt(1)->SetHalftone(1, 80, true);
    // Bits become grey, and the grey layer loses its screen, with the line count going from 80
    // back to 60. The vector layer becomes 32-bit colour rather than grey, and the folder is
    // skipped.
    e.ForceGrayLayer();
    EXPECT_EQ(e.LayerAt(0)->Type(), kLayer8Bpp);
    EXPECT_EQ(e.LayerAt(1)->HalftoneType(), 0);
    EXPECT_EQ(e.LayerAt(1)->HalftoneLine(), 60);
    EXPECT_EQ(e.LayerAt(2)->Type(), kLayerFolder);
    EXPECT_EQ(e.LayerAt(3)->Type(), kLayer32Bpp);
    // Starts from the mixed result above, so both grey and 32-bit layers are widened; index 2 is
    // left out of the loop because it is the folder.
    e.ForceColorLayer64();
    for (const int i : {0, 1, 3})
        EXPECT_EQ(e.LayerAt(i)->Type(), kLayer64Bpp) << i;
    EXPECT_EQ(e.LayerAt(2)->Type(), kLayerFolder);
}

} // namespace
