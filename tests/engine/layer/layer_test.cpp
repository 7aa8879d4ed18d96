/*
 * Checks a layer's default properties, the predicates on its kind, edit marks, work buffers,
 * copying and the stream ids it gives up. The copy test paints each kind through PaintKind, copies
 * the layer, and compares images and pyramids with SameTiles, which also looks at how tiles are
 * stored. MatchesRebuild uses the looser SamePixels to compare a pyramid with one built afresh
 * from the same image. Kinds appear both by name and as the numbers 1 to 10. Layers are
 * initialized with a null core, so nothing here depends on a canvas.
 */
#include "engine/layer/layer.h"
#include "tests/engine/support/paint.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace vesk {
namespace {

// Fills a rectangle of any depth with a value through the image's own writes.
using test::Paint;

// Makes a pixel of any depth from a small number. The general template has no body, so a new pixel
// type needs its own specialization before PaintSparse can be used with it.
template <class P> P Value(unsigned k);
template <> TBpp1 Value<TBpp1>(unsigned k)
{
    // Only the lowest bit counts, so an even k gives 0 and such a stroke leaves blank pixels. The
    // 77 used for the uniform tile is odd and so gives a set pixel.
    return TBpp1(uint8_t(k & 1));
}
template <> TBpp8 Value<TBpp8>(unsigned k)
{
    return TBpp8(k);
}
template <> TBpp16 Value<TBpp16>(unsigned k)
{
    // The factor 257 spreads 0 to 255 over the whole 16-bit range: 255 * 257 = 65535.
    return TBpp16(k * 257);
}
template <> TBpp32 Value<TBpp32>(unsigned k)
{
    // The casts wrap at 256: k = 100 gives 100, 300 - 256 = 44 and 700 - 512 = 188. With a
    // different factor per channel, swapped channels show up as a difference. Alpha is full, so
    // the colour is not lost when transparent pixels are cleaned.
    return TBpp32(uint8_t(k), uint8_t(k * 3), uint8_t(k * 7), 255);
}
template <> TBpp64 Value<TBpp64>(unsigned k)
{
    // Wraps at 65536 in the same way: k = 200 gives 51400, 154200 - 131072 = 23128 and 19800.
    return TBpp64(uint16_t(k * 257), uint16_t(k * 771), uint16_t(k * 99), 65535);
}

// A few sparse tiles: some painted pixels, one uniform non-zero tile.
template <class TImage> void PaintSparse(TImage& image, std::mt19937& rng)
{
    using P = typename TImage::P;
    for (int i = 0; i < 6; ++i) {
        // The image must have a size already; a width or height of 0 would make this a modulo by
        // zero.
        const int x = int(rng() % unsigned(image.width));
        const int y = int(rng() % unsigned(image.height));
        // A stroke is 1 to 40 pixels each way and may start on the last column or row, so Paint
        // has to accept rectangles that run past the image. The language leaves open the order of
        // the rng() calls within one argument list, so the same seed can paint differently under
        // another compiler.
        Paint(image, x, y, 1 + int(rng() % 40), 1 + int(rng() % 40), Value<P>(1 + rng() % 200));
    }
    // Done after the strokes, so that none of them can break up the uniform tile.
    image.SetTileColor(image.cols - 1, image.rows - 1, Value<P>(77));
}

// Strict comparison for copies: the two images must agree on which tiles are stored and which are
// uniform, as well as on every pixel.
template <class TImage> bool SameTiles(const TImage& a, const TImage& b)
{
    using P = typename TImage::P;
    if (a.width != b.width || a.height != b.height || a.cols != b.cols || a.rows != b.rows) return false;
    for (int r = 0; r < a.rows; ++r) {
        for (int c = 0; c < a.cols; ++c) {
            // GetTile returns null for a uniform tile and gives its colour through the pointer.
            // Both start as zero, so the comparison never reads an unset value.
            P ua{}, ub{};
            const auto* ta = a.GetTile(c, r, &ua);
            const auto* tb = b.GetTile(c, r, &ub);
            // A stored tile against a uniform one counts as a difference, even where all their
            // pixels are equal.
            if ((ta == nullptr) != (tb == nullptr)) return false;
            if (!ta && std::memcmp(&ua, &ub, sizeof(P)) != 0) return false;
        }
    }
    // This is where the contents of stored tiles are compared. Only positions inside the image are
    // read, so what an edge tile holds beyond the width or height is not checked.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const P pa = a.PixelGet(x, y);
            const P pb = b.PixelGet(x, y);
            if (std::memcmp(&pa, &pb, sizeof(P)) != 0) return false;
        }
    return true;
}

// Same pixels inside the image, tiles aside.
template <class TImage> bool SamePixels(const TImage& a, const TImage& b)
{
    using P = typename TImage::P;
    // Looser than SameTiles: a stored tile filled with one colour equals a uniform tile of that
    // colour.
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const P pa = a.PixelGet(x, y);
            const P pb = b.PixelGet(x, y);
            if (std::memcmp(&pa, &pb, sizeof(P)) != 0) return false;
        }
    return true;
}

template <class TPyramid> bool SameLevels(const TPyramid& a, const TPyramid& b, bool tiles)
{
    // Covers all ten levels, so a mistake that shows only in the small ones is found too. The flag
    // picks the strict or the loose comparison.
    for (int k = 0; k < 10; ++k) {
        if (tiles ? !SameTiles(*a.levels[k], *b.levels[k]) : !SamePixels(*a.levels[k], *b.levels[k]))
            return false;
    }
    return true;
}

// The pixel-exact rebuild from scratch, collapsed, that every refresh must agree with.
template <class TPyramid, class TImage> bool MatchesRebuild(const TPyramid& pyramid, const TImage& image)
{
    TPyramid fresh;
    // The order matters: Resize takes the level sizes from the source, and UpdateAll then fills
    // the levels from its pixels.
    fresh.source = &image;
    fresh.Resize();
    fresh.UpdateAll();
    // The collapse cleans transparent pixels of their colour; the rebuild is compared in the same form.
    fresh.Optimize(0, 0, image.width, image.height);
    // Compares pixels only, because a pyramid refreshed in steps may store its tiles differently
    // from one built at once.
    return SameLevels(pyramid, fresh, false);
}

TEST(LayerProp, DefaultsAndInit)
{
    CDovidLayerProp p;
    EXPECT_EQ(p.ID, 0);
    EXPECT_EQ(p.ParentID, -1);
    EXPECT_EQ(p.ParentIndex, -1);
    EXPECT_EQ(p.Type, kLayer32Bpp);
    EXPECT_EQ(p.Mode, kBlendNormal);
    EXPECT_EQ(p.lumi, 0);
    EXPECT_TRUE(p.Visible);
    EXPECT_EQ(p.Alpha, 255);
    // The top byte is alpha, so the default colour is opaque black, while UIColor starts fully
    // transparent.
    EXPECT_EQ(p.Color.Word(), 0xFF000000u);
    EXPECT_EQ(p.UIColor.Word(), 0u);
    // One check for six flags: a single one that is on by default makes the whole expression true.
    EXPECT_FALSE(p.Draft || p.Locked || p.Clipping || p.ProtectAlpha || p.Referenced || p.Masking);
    EXPECT_EQ(p.FrameNum, 1);
    EXPECT_TRUE(p.OpenFolder);
    EXPECT_EQ(p.Op, CDovidLayerProp::kOpLayer);
    EXPECT_TRUE(p.MaskLink);
    EXPECT_EQ(p.OfsX, 0);
    EXPECT_EQ(p.MovingFixedY, 0.0);
    EXPECT_EQ(p.HalftoneType, 0);
    EXPECT_EQ(p.HalftoneLine, 60);
    EXPECT_EQ(p.HalftoneDensityType, 0);
    EXPECT_EQ(p.HalftoneDensityValue, 10);
    EXPECT_FALSE(p.HalftoneAA);
    EXPECT_EQ(p.AA, kLayerAAEach);
    EXPECT_TRUE(p.Name.empty());

    p.Name = L"Ink";
    p.Type = kLayerText;
    p.Alpha = 3;
    p.OfsX = -128;
    p.MaskLink = false;
    // Init is not the same as a new object: it puts the other changed fields back to their
    // defaults but keeps the name.
    p.Init();
    EXPECT_EQ(p.Name, L"Ink");
    EXPECT_EQ(p.Type, kLayer32Bpp);
    EXPECT_EQ(p.Alpha, 255);
    EXPECT_EQ(p.OfsX, 0);
    EXPECT_TRUE(p.MaskLink);
}

TEST(LayerProp, AntiAliasWords)
{
    EXPECT_STREQ(LayerAAWord(kLayerAAOn), "on");
    EXPECT_STREQ(LayerAAWord(kLayerAAOff), "off");
    EXPECT_EQ(LayerAAFromWord("each"), kLayerAAEach);
    EXPECT_EQ(LayerAAFromWord("off"), kLayerAAOff);
    // An unknown word does not fail; it gives the same value that a new CDovidLayerProp starts
    // with.
    EXPECT_EQ(LayerAAFromWord("maybe"), kLayerAAEach);
}

TEST(LayerKinds, Predicates)
{
    struct Row
    {
        const char* name;
        bool (CDovidLayer::*predicate)() const;
        // The kinds for which the predicate is true. For any other kind from 1 to 10 it must be
        // false, so a new kind or a changed predicate means going through these sets.
        std::set<int> kinds;
    };
    const Row rows[] = {
        {"Is1Bpp", &CDovidLayer::Is1Bpp, {1}},
        {"Is8Bpp", &CDovidLayer::Is8Bpp, {2}},
        {"Is16Bpp", &CDovidLayer::Is16Bpp, {3}},
        {"Is32Bpp", &CDovidLayer::Is32Bpp, {4}},
        {"Is64Bpp", &CDovidLayer::Is64Bpp, {5}},
        {"IsFolder", &CDovidLayer::IsFolder, {6}},
        {"IsVector", &CDovidLayer::IsVector, {7}},
        {"IsText", &CDovidLayer::IsText, {8}},
        {"IsPen", &CDovidLayer::IsPen, {9}},
        {"IsAdjust", &CDovidLayer::IsAdjust, {10}},
        {"TypeBitmap", &CDovidLayer::TypeBitmap, {1, 2, 3, 4, 5}},
        {"TypeBitmapOrFolder", &CDovidLayer::TypeBitmapOrFolder, {1, 2, 3, 4, 5, 6}},
        {"TypeBrush", &CDovidLayer::TypeBrush, {1, 2, 3, 4, 5, 9}},
        {"TypeBrush32", &CDovidLayer::TypeBrush32, {4, 9}},
        {"TypeBrush64", &CDovidLayer::TypeBrush64, {5}},
        {"TypeARGB", &CDovidLayer::TypeARGB, {4, 5}},
        {"TypeDensity", &CDovidLayer::TypeDensity, {2, 3}},
        {"TypeTransform", &CDovidLayer::TypeTransform, {1, 2, 3, 4, 5, 6, 9}},
        {"TypeLayerColor", &CDovidLayer::TypeLayerColor, {1, 2}},
        {"LC8", &CDovidLayer::LC8, {2, 4}},
        {"LC16", &CDovidLayer::LC16, {3, 5}},
        {"Type32", &CDovidLayer::Type32, {4, 8, 9}},
        {"Type64", &CDovidLayer::Type64, {5}},
        {"IsPen32", &CDovidLayer::IsPen32, {9}},
        {"IsPen64", &CDovidLayer::IsPen64, {}},
    };
    CDovidLayer layer;
    for (int kind = 1; kind <= 10; ++kind) {
        layer.SetType(TLayerType(kind));
        // Both directions are checked: count gives 1 for a listed kind and 0 otherwise, so a
        // predicate that is true for an unlisted kind fails as well. An empty set, as for IsPen64,
        // demands false throughout.
        for (const Row& row : rows)
            EXPECT_EQ((layer.*row.predicate)(), row.kinds.count(kind) == 1) << row.name << " kind " << kind;
    }
}

TEST(LayerKinds, KernelsOpacityAndBase)
{
    CDovidLayer layer;
    EXPECT_EQ(layer.Alpha16(), 0xFFFF);
    layer.SetAlpha(0x80);
    // The 8-bit opacity is widened by repeating its byte, the same as multiplying by 257: 128 *
    // 257 = 32896 = 0x8080. Full opacity thus stays full, 0xFF becoming 0xFFFF.
    EXPECT_EQ(layer.Alpha16(), 0x8080);

    layer.SetMode(kBlendAdd);
    EXPECT_EQ(layer.MergeOp(), kBltAddDA);
    EXPECT_EQ(layer.ClipOp(), kBltAdd);
    // The lumi setting swaps both kernels of the add mode for others.
    layer.SetLumi(1);
    EXPECT_EQ(int(layer.MergeOp()), 30);
    EXPECT_EQ(int(layer.ClipOp()), 6);
    // The lumi setting is still 1 here, yet both kernels are the plain GetBltType results, so it
    // has no effect on this mode.
    layer.SetMode(kBlendMul);
    EXPECT_EQ(layer.MergeOp(), GetBltType(kBlendMul, false));
    EXPECT_EQ(layer.ClipOp(), GetBltType(kBlendMul, true));

    layer.SetType(kLayerFolder);
    layer.SetClipping(true);
    // A folder in through mode counts as a base even while its clipping flag is set. In normal
    // mode the flag takes that away, and so does the masking flag further down.
    layer.SetMode(kBlendThrough);
    EXPECT_TRUE(layer.Base());
    layer.SetMode(kBlendNormal);
    EXPECT_FALSE(layer.Base());
    layer.SetClipping(false);
    EXPECT_TRUE(layer.Base());
    layer.SetMasking(true);
    EXPECT_FALSE(layer.Base());

    layer.SetVisible(false);
    // The layer is not locked, so being hidden is enough on its own.
    EXPECT_TRUE(layer.HiddenOrLocked());
    layer.SetVisible(true);
    EXPECT_FALSE(layer.HiddenOrLocked());
}

TEST(Layer, NewLayerAndEditMarks)
{
    CDovidLayer layer;
    EXPECT_TRUE(layer.IsNew());
    EXPECT_FALSE(layer.IsEdited());
    EXPECT_EQ(layer.EditID(), 0u);
    EXPECT_EQ(layer.BucketRefID(), -1);
    EXPECT_EQ(layer.WandRefID(), -1);
    EXPECT_EQ(layer.DevicePixelRatio(), 1.0);
    EXPECT_EQ(layer.Pen().Parent(), &layer);
    for (const auto* h : {&layer.HistAll(), &layer.HistR(), &layer.HistG(), &layer.HistB()})
        EXPECT_EQ(h->size(), 256u);

    // This also ends the "new" state; otherwise IsEditedOrNew would still be true.
    layer.SetEdited(false);
    EXPECT_FALSE(layer.IsEditedOrNew());

    EXPECT_FALSE(layer.NeedLayerViewUpdate());
    layer.Edit();
    layer.Edit();
    EXPECT_TRUE(layer.IsEdited());
    EXPECT_FALSE(layer.IsNew());
    // Each Edit call adds one to the id, and SetEdited leaves it as it was.
    EXPECT_EQ(layer.EditID(), 2u);
    EXPECT_TRUE(layer.NeedHistUpdate());
    // Asking has a side effect: the first call answers true and clears the request, so the second
    // answers false. The two edits above leave a single request behind, and code that asks without
    // acting on the answer loses it.
    EXPECT_TRUE(layer.NeedLayerViewUpdate());
    EXPECT_FALSE(layer.NeedLayerViewUpdate());
}

TEST(Layer, WorkBufferSlots)
{
    CDovidLayer layer;
    // Negative indices fall back to slot 0, while 16 and above give null. The valid slots are 0 to
    // 15, and a caller has to check for null only at the upper end.
    EXPECT_EQ(layer.FolderBuffer32(-5), layer.FolderBuffer32(0));
    EXPECT_EQ(layer.FolderBuffer32(16), nullptr);
    EXPECT_NE(layer.FolderBuffer32(15), layer.FolderBuffer32(0));
    EXPECT_EQ(layer.ClipBuffer64(-1), layer.ClipBuffer64(0));
    EXPECT_EQ(layer.ClipBuffer64(99), nullptr);
    EXPECT_EQ(layer.DirtyRect(16), nullptr);
    // The flags have no null to return: after this write with index 20, slot 0 reads true, and so
    // does index -3.
    layer.SetFirstFolder(true, 20);
    EXPECT_TRUE(layer.FirstFolder(0));
    EXPECT_TRUE(layer.FirstFolder(-3));
    layer.SetFirstClip(true, 5);
    EXPECT_TRUE(layer.FirstClip(5));
    // Setting slot 5 leaves slot 0 unset, so each depth keeps its own flag.
    EXPECT_FALSE(layer.FirstClip(0));
}

TEST(Layer, ClearUnusedBufferKeepsTheKindsImages)
{
    // Which of images 1, 8, 16, 32, 64 survive, per kind.
    struct Row
    {
        TLayerType kind;
        bool keep[5];
    };
    // An 8-bit layer keeps its 16-bit image as well, but a 16-bit layer does not keep the 8-bit
    // one. Folders and text layers lose nothing.
    const Row rows[] = {
        {kLayer1Bpp, {true, false, false, false, false}},  {kLayer8Bpp, {false, true, true, false, false}},
        {kLayer16Bpp, {false, false, true, false, false}}, {kLayer32Bpp, {false, false, false, true, false}},
        {kLayer64Bpp, {false, false, false, false, true}}, {kLayerFolder, {true, true, true, true, true}},
        {kLayerText, {true, true, true, true, true}},
    };
    for (const Row& row : rows) {
        CDovidLayer layer;
        layer.Initialize(kLayer32Bpp, 200, 150, nullptr);
        // All five images are painted while the layer is 32-bit, so whatever is blank afterwards
        // was emptied by ClearUnusedBuffer.
        Paint(layer.Img1(), 0, 0, 5, 5, TBpp1(1));
        Paint(layer.Img8(), 0, 0, 5, 5, TBpp8(9));
        Paint(layer.Img16(), 0, 0, 5, 5, TBpp16(9));
        Paint(layer.Img32(), 0, 0, 5, 5, Value<TBpp32>(9));
        Paint(layer.Img64(), 0, 0, 5, 5, Value<TBpp64>(9));
        // Changes the kind number only; the paint in all five images is still there when the
        // clearing begins.
        layer.SetType(row.kind);
        layer.ClearUnusedBuffer();
        const bool kept[5] = {layer.Img1().SomeTileColored(), layer.Img8().SomeTileColored(),
                              layer.Img16().SomeTileColored(), layer.Img32().SomeTileColored(),
                              layer.Img64().SomeTileColored()};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(kept[i], row.keep[i]) << "kind " << row.kind << " image " << i;
    }

    CDovidLayer grey;
    grey.Initialize(kLayer16Bpp, 100, 100, nullptr);
    Paint(grey.Img16(), 0, 0, 5, 5, TBpp16(9));
    // ClearBuffer goes by its argument, not by the layer's kind. Asked for 8-bit, it leaves the
    // 16-bit image alone, although ClearUnusedBuffer pairs those two for an 8-bit layer.
    grey.ClearBuffer(kLayer8Bpp);
    EXPECT_TRUE(grey.Img16().SomeTileColored());
    grey.ClearBuffer(kLayer16Bpp);
    EXPECT_FALSE(grey.Img16().SomeTileColored());
}

// Paints the kind's own image (image 32 for kinds 7 to 9) and brings its pyramid up to date.
void PaintKind(CDovidLayer& layer, std::mt19937& rng)
{
    switch (layer.Type()) {
    case kLayer1Bpp:
        PaintSparse(layer.Img1(), rng);
        break;
    case kLayer8Bpp:
        PaintSparse(layer.Img8(), rng);
        break;
    case kLayer16Bpp:
        PaintSparse(layer.Img16(), rng);
        break;
    case kLayer64Bpp:
        PaintSparse(layer.Img64(), rng);
        break;
    case kLayer32Bpp:
    case kLayerVector:
    case kLayerText:
    case kLayerPen:
        PaintSparse(layer.Img32(), rng);
        break;
    default:
        // Folders and adjustment layers have no sized image to paint, and PaintSparse can't work
        // on an empty one.
        return;
    }
    layer.OnUpdate(false);
    // The text and vector pyramids are refreshed by their renderers; rebuild them for the comparison.
    if (layer.IsText() || layer.IsVector()) layer.Mipmap32().UpdateAll();
}

TEST(LayerCopy, EveryKindCopiesImageAndPyramidTileForTile)
{
    std::mt19937 rng(21);
    for (int kind = 1; kind <= 10; ++kind) {
        CDovidLayer src;
        // Not a multiple of the 128-pixel tile: 300 x 260 takes 3 x 3 tiles, the last column
        // covering only 44 pixels and the last row 4. Partly filled edge tiles are therefore
        // copied too.
        src.Initialize(TLayerType(kind), 300, 260, nullptr);
        src.SetName(L"source");
        src.SetBucketRefID(4);
        // Gives the source an edit id of 1 and the edited flag, so the checks below can tell
        // copied values from a new layer's defaults.
        src.Edit();
        PaintKind(src, rng);

        CDovidLayer dst;
        // The target was never initialized, so Copy itself has to size the images and pyramids.
        dst.Copy(src, nullptr);
        SCOPED_TRACE(kind);
        EXPECT_EQ(dst.Type(), kind);
        EXPECT_EQ(dst.Name(), L"source");
        EXPECT_EQ(dst.BucketRefID(), 4);
        EXPECT_EQ(dst.EditID(), src.EditID());
        EXPECT_TRUE(dst.IsEdited());
        switch (kind) {
        case kLayer1Bpp:
            EXPECT_TRUE(SameTiles(dst.Img1(), src.Img1()));
            EXPECT_TRUE(SameLevels(dst.Mipmap1(), src.Mipmap1(), true));
            break;
        case kLayer8Bpp:
            EXPECT_TRUE(SameTiles(dst.Img8(), src.Img8()));
            EXPECT_TRUE(SameLevels(dst.Mipmap8(), src.Mipmap8(), true));
            break;
        case kLayer16Bpp:
            EXPECT_TRUE(SameTiles(dst.Img16(), src.Img16()));
            EXPECT_TRUE(SameLevels(dst.Mipmap16(), src.Mipmap16(), true));
            break;
        case kLayer64Bpp:
            EXPECT_TRUE(SameTiles(dst.Img64(), src.Img64()));
            EXPECT_TRUE(SameLevels(dst.Mipmap64(), src.Mipmap64(), true));
            break;
        case kLayer32Bpp:
        case kLayerVector:
        case kLayerText:
        case kLayerPen:
            EXPECT_TRUE(SameTiles(dst.Img32(), src.Img32()));
            EXPECT_TRUE(SameLevels(dst.Mipmap32(), src.Mipmap32(), true));
            break;
        default:
            EXPECT_EQ(dst.Img32().width, 0);
            break;
        }
        // Independent of the source: a later edit of the source leaves the copy alone.
        if (kind == kLayer32Bpp) {
            // Repaints the whole source and refreshes its pyramid. If the copy shared tiles or
            // levels with it, the pixel at (150, 130) would change along with it, or the copy's
            // pyramid would no longer match its own image.
            Paint(src.Img32(), 0, 0, 300, 260, Value<TBpp32>(5));
            src.OnUpdate(false);
            EXPECT_NE(dst.Img32().PixelGet(150, 130).Word(), src.Img32().PixelGet(150, 130).Word());
            EXPECT_TRUE(MatchesRebuild(dst.Mipmap32(), dst.Img32()));
        }
    }
}

TEST(LayerCopy, OverlayMaskAndEditTarget)
{
    CDovidLayer src;
    src.Initialize(kLayer32Bpp, 256, 256, nullptr);
    CDovidLayer dst;
    dst.Initialize(kLayer32Bpp, 256, 256, nullptr);
    // The target starts with an overlay and a mask of its own, so the first copy has something to
    // remove.
    dst.Overlay().Append(std::make_unique<CDovidLayerOverlayData>());
    dst.CreateMask(256, 256);
    dst.Mask()->streams = {70, 71};

    // Without an overlay or mask in the source the copy has neither; the mask's streams become garbage.
    dst.Copy(src, nullptr);
    EXPECT_FALSE(dst.Overlay().Exists());
    EXPECT_FALSE(dst.HasMask());
    EXPECT_EQ(dst.Op(), CDovidLayerProp::kOpLayer);
    // Copying over a layer must not lose the ids its old mask held, so they are kept in the
    // target's garbage list, in their order.
    EXPECT_EQ(dst.GarbageStreams(), (std::vector<int64_t>{70, 71}));

    // A source mask is copied; the edit target stays the source's in both cases.
    src.CreateMask(256, 256, CDovidLayerProp::kOpLayer);
    Paint(src.Mask()->img, 10, 10, 20, 20, TBpp16(40000));
    src.Overlay().Append(std::make_unique<CDovidLayerOverlayData>());
    dst.Copy(src, nullptr);
    ASSERT_TRUE(dst.HasMask());
    EXPECT_TRUE(SameTiles(dst.Mask()->img, src.Mask()->img));
    EXPECT_EQ(dst.Op(), CDovidLayerProp::kOpLayer);
    EXPECT_EQ(dst.Overlay().Count(), 1);
    // The copies so far had the layer as edit target, so this shows that the target really follows
    // the source.
    src.SetOp(CDovidLayerProp::kOpMask);
    dst.Copy(src, nullptr);
    EXPECT_EQ(dst.Op(), CDovidLayerProp::kOpMask);
}

TEST(LayerCopy, PropertyCopyKeepsOwnEditStateOnRequest)
{
    CDovidLayer src;
    src.Edit();
    src.Edit();
    CDovidLayer dst;
    // With false as the last argument, the target keeps its own edit id and edited flag; the call
    // further down leaves it out and takes over the id 2.
    dst.CopyProp(src, nullptr, false);
    EXPECT_EQ(dst.EditID(), 0u);
    EXPECT_FALSE(dst.IsEdited());
    EXPECT_FALSE(dst.IsNew()); // the new flag is copied either way
    dst.CopyProp(src, nullptr);
    EXPECT_EQ(dst.EditID(), 2u);
}

TEST(LayerStreams, VacuumAndFinalizeHandEachIdOnce)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 128, 128, nullptr);
    // Each place that can hold a stream gets its own id: 1 and 2 for the layer, 3 for the garbage
    // list, 4 for the mask and 5 for the overlay. The sets below then show which place an id came
    // from.
    layer.Streams() = {1, 2};
    layer.GarbageStreams() = {3};
    layer.CreateMask(128, 128)->streams = {4};
    auto item = std::make_unique<CDovidLayerOverlayData>();
    // The id is tied to this layer's garbage list by a plain pointer, so the list has to stay in
    // place for as long as the handle may use it.
    item->stream = AutoVidx(&layer.GarbageStreams(), 5);
    layer.Overlay().Append(std::move(item));

    std::set<int64_t> out;
    // Hands over the garbage ids alone and empties that list; ids still in use stay with the
    // layer.
    layer.VacuumGarbageStreams(out);
    EXPECT_EQ(out, (std::set<int64_t>{3}));
    EXPECT_TRUE(layer.GarbageStreams().empty());

    out.clear();
    layer.FinalizeStreams(out);
    // Id 3 is missing because the vacuum above has already handed it out. The ids of the mask and
    // the overlay are collected too, and the overlay is gone afterwards.
    EXPECT_EQ(out, (std::set<int64_t>{1, 2, 4, 5}));
    EXPECT_FALSE(layer.Overlay().Exists());
    std::set<int64_t> again;
    // A second call finds nothing, so finalizing twice does not report an id twice.
    layer.FinalizeStreams(again);
    EXPECT_TRUE(again.empty());
}

TEST(LayerStreams, DestructionKeepsMaskStreamsAsGarbage)
{
    CDovidLayer layer;
    layer.CreateMask(10, 10)->streams = {9};
    // The return value tells whether there was a mask to remove; the second call below finds none
    // and leaves the list alone.
    EXPECT_TRUE(layer.RemoveMask());
    EXPECT_EQ(layer.GarbageStreams(), (std::vector<int64_t>{9}));
    EXPECT_FALSE(layer.RemoveMask());
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

TEST(Layer, DeviceRatioKindChangeAndPartAccess)
{
    CDovidLayer layer;
    layer.SetDevicePixelRatio(1.0);
    EXPECT_EQ(layer.DevicePixelRatio(), 1.0);
    layer.SetDevicePixelRatio(2.0);
    EXPECT_EQ(layer.DevicePixelRatio(), 2.0);

    // SetType stores the kind only; the pixels stay where they were.
    layer.Initialize(kLayer32Bpp, 64, 64, nullptr);
    Paint(layer.Img32(), 0, 0, 3, 3, TBpp32(1, 2, 3, 255));
    layer.SetType(kLayer64Bpp);
    EXPECT_TRUE(layer.Img32().SomeTileColored());
    // The width is now asked of a 64-bit layer and is still 64, although the paint sits in the
    // 32-bit image.
    EXPECT_EQ(layer.Width(), 64);

    layer.SetType(kLayerPen);
    EXPECT_FALSE(layer.Processing());
    layer.Pen().drawing = true;
    EXPECT_TRUE(layer.Processing());
    // The pen's drawing flag is still set, but it counts only while the layer is a pen layer.
    layer.SetType(kLayer32Bpp);
    EXPECT_FALSE(layer.Processing());

    // Folders and adjustment layers cover the whole layer and have no exact content.
    layer.SetType(kLayerAdjust);
    // The 3 x 3 paint from above is still in the 32-bit image. For this kind it is ignored: the
    // coarse rectangle has the layer's full width, the exact one is null and no tile counts as
    // coloured.
    EXPECT_EQ(layer.ColoredRectLayer().width, layer.Width());
    EXPECT_TRUE(layer.ColoredRectDetail().IsNull());
    EXPECT_FALSE(layer.SomeTileColored());
}

} // namespace
} // namespace vesk
