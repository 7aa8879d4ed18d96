#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_info.h"
#include "engine/view/view_misc.h"
#include "tests/engine/support/paint.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/resample.h"

using namespace vesk;

namespace {

constexpr TBpp32 kPaper = TBpp32::FromWord(0xFFF0E8D0);

// A small document: an opaque base at an offset, a clipped multiply layer, a translucent 8-bit layer in
// its colour, a closed folder at 200 with a masked layer, and a hidden top layer. Offsets are multiples of
// 4 so that they land on pixels at 1/2 and 1/4.
class MiscDoc
{
public:
    CDovidEngineParam param;
    CDovidEngine e{param};
    int nextID = 1;

    CDovidLayer* Add(TLayerType kind, int parentID, int w, int h, int ofsX, int ofsY)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kind, w, h, &e);
        l->SetID(nextID++);
        l->SetParentID(parentID);
        l->SetOffset(ofsX, ofsY);
        if (kind == kLayerFolder) l->SetMode(kBlendNormal);
        return l;
    }

    explicit MiscDoc(int w = 300, int h = 260)
    {
        e.Initialize(w, h);
        e.SetCheckerBG(false);
        e.SetBackgroundColor(kPaper);
    }

    void BuildLayers()
    {
        CDovidLayer* base = Add(kLayer32Bpp, -1, 240, 200, 20, 16);
        test::Paint(base->Img32(), 10, 10, 200, 160, TBpp32::FromWord(0xFF2060C0));
        test::Paint(base->Img32(), 50, 40, 90, 70, TBpp32::FromWord(0x80F0A020));
        CDovidLayer* clip = Add(kLayer32Bpp, -1, 300, 260, 0, 0);
        clip->SetClipping(true);
        clip->SetMode(kBlendMul);
        test::Paint(clip->Img32(), 0, 60, 300, 70, TBpp32::FromWord(0xFFFFC040));
        CDovidLayer* ink = Add(kLayer8Bpp, -1, 200, 100, 80, 140);
        ink->SetColor(TBpp32::FromWord(0xFF802010));
        ink->SetAlpha(180);
        test::Paint(ink->Img8(), 10, 10, 150, 60, TBpp8(200));
        const int folderID = nextID + 1;
        CDovidLayer* masked = Add(kLayer32Bpp, folderID, 160, 160, 120, 40);
        test::Paint(masked->Img32(), 0, 0, 160, 160, TBpp32::FromWord(0xC040C060));
        CDovidLayerMask* m = masked->CreateMask(160, 160);
        m->SetOffset(120, 40);
        test::Paint(m->img, 0, 0, 80, 160, TBpp16(65535));
        CDovidLayer* folder = Add(kLayerFolder, -1, 300, 260, 0, 0);
        folder->SetAlpha(200);
        CDovidLayer* hidden = Add(kLayer32Bpp, -1, 300, 260, 0, 0);
        hidden->SetVisible(false);
        test::Paint(hidden->Img32(), 0, 0, 300, 260, TBpp32::FromWord(0xFFFF00FF));
        Finish();
    }

    void Finish()
    {
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(0);
        e.CacheThroughFolderFast(false);
        for (int i = 0; i < e.LayerCount(); ++i) {
            CDovidLayer* l = e.LayerTable().LayerAt(i);
            l->OnUpdate(false);
            if (CDovidLayerMask* m = l->Mask()) {
                m->ResizeMipmap();
                m->mipmap.UpdateAll();
            }
        }
    }
};

std::string Diff(const CImage32& a, const CImage32& b, int tolerance = 0)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return "size " + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) + " vs " +
               std::to_string(b.Width()) + "x" + std::to_string(b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const TBpp32 p = *a.PixelAddress(x, y), q = *b.PixelAddress(x, y);
            const int d = std::max(
                {std::abs(p.b - q.b), std::abs(p.g - q.g), std::abs(p.r - q.r), std::abs(p.a - q.a)});
            if (d > tolerance)
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(p.Word()) +
                       " vs " + std::to_string(q.Word());
        }
    return "";
}

uint32_t At(const CImage32& image, int x, int y)
{
    return image.PixelAddress(x, y)->Word();
}

CDovidViewMisc::MipmapParam Paper(TBpp32 colour = kPaper)
{
    CDovidViewMisc::MipmapParam p;
    p.color = colour;
    p.showSelect = false;
    return p;
}

// The view's own tiles at a level (paper, then its layer composition), laid side by side over the
// document's reduced area.
CImage32 ViewTiles(CDovidEngine& e, int level)
{
    const double scale = 1.0 / (1 << level);
    const int span = 128 << level;
    CImage32 out(int(e.Width() * scale), int(e.Height() * scale));
    for (int r = 0; r * span < e.Height(); ++r)
        for (int c = 0; c * span < e.Width(); ++c) {
            CImage32 tile(128, 128);
            tile.Fill(e.BackgroundColor());
            CDovidViewDraw::DrawLayers(e, tile, NRECT(c * span, r * span, span, span), level, scale, 0);
            out.Blt(c * 128, r * 128, &tile);
        }
    return out;
}

} // namespace

TEST(ViewMisc, SuitableZoomAndViewCacheSizes)
{
    struct Case
    {
        int docW, docH, boxW, boxH;
        double suitable, cache;
        int cacheW, cacheH;
    };
    // clang-format off
    const Case cases[] = {
        {4000, 3000, 500, 500, 0.25,  0.125, 500, 375}, // 1/8 fits, one step larger is suitable
        { 400,  300, 500, 500, 1.0,   1.0,   400, 300}, // fits unreduced
        {1000,  500, 500, 500, 1.0,   0.5,   500, 250}, // twice 1/2 is capped at 1
        { 500,  500, 500, 500, 1.0,   1.0,   500, 500}, // exactly fits
        {4096,   64, 100, 100, 1.0 / 32, 1.0 / 64, 64, 1}, // too thin for a view cache
    };
    // clang-format on
    for (const Case& c : cases) {
        MiscDoc doc(c.docW, c.docH);
        CDovidView view(&doc.e);
        EXPECT_EQ(CDovidViewMisc::GetSuitableMipmapZoom(&view, c.boxW, c.boxH), c.suitable) << c.docW;
        CImage32 image(3, 3);
        image.Fill(TBpp32::FromWord(0x12345678));
        double zoom = 0;
        const bool drawn = CDovidViewMisc::GetViewCache(&view, image, c.boxW, c.boxH, &zoom);
        EXPECT_EQ(zoom, c.cache) << c.docW;
        if (c.cacheH < 2) {
            EXPECT_FALSE(drawn);
            EXPECT_EQ(image.Width(), 3);
            EXPECT_EQ(At(image, 1, 1), 0x12345678u);
        } else {
            EXPECT_TRUE(drawn);
            EXPECT_EQ(image.Width(), c.cacheW);
            EXPECT_EQ(image.Height(), c.cacheH);
            EXPECT_EQ(At(image, c.cacheW - 1, c.cacheH - 1), kPaper.Word());
        }
    }
}

TEST(ViewMisc, DrawMipmapEqualsTheViewTilesOfEachLevel)
{
    MiscDoc doc;
    doc.BuildLayers();
    // What the view leaves to the caller does not reach the mipmap pictures: a live move and solo mode.
    for (int level = 0; level <= 2; ++level) {
        const double zoom = 1.0 / (1 << level);
        CImage32 picture(int(doc.e.Width() * zoom), int(doc.e.Height() * zoom));
        CDovidViewMisc::DrawMipmap(doc.e, picture, zoom, Paper(), -1, 0);
        ASSERT_EQ(Diff(picture, ViewTiles(doc.e, level)), "") << "level " << level;
    }
    // A zoom between the powers of two shows the paper alone.
    CImage32 between(100, 100);
    CDovidViewMisc::DrawMipmap(doc.e, between, 0.75, Paper(), -1, 0);
    EXPECT_TRUE(between.IsFlat(kPaper));
}

TEST(ViewMisc, DrawMipmapLeavesOutSoloModeLiveMovesAndOnRequestDrafts)
{
    MiscDoc doc;
    doc.BuildLayers();
    CImage32 plain(150, 130);
    CDovidViewMisc::DrawMipmap(doc.e, plain, 0.5, Paper(), -1, 0);

    doc.e.SetSoloMode(true);
    doc.e.LayerTable().LayerAt(0)->SetMoving(40, 40);
    CImage32 again(150, 130);
    CDovidViewMisc::DrawMipmap(doc.e, again, 0.5, Paper(), -1, 0);
    EXPECT_EQ(Diff(again, plain), "");
    doc.e.SetSoloMode(false);
    doc.e.LayerTable().LayerAt(0)->SetMoving(0, 0);

    // The base as a draft: drawn by default, left out on request (its clipped layer with it).
    doc.e.LayerTable().LayerAt(0)->SetDraft(true);
    CImage32 drafts(150, 130);
    CDovidViewMisc::DrawMipmap(doc.e, drafts, 0.5, Paper(), -1, 0);
    EXPECT_EQ(Diff(drafts, plain), "");
    CDovidViewMisc::MipmapParam noDraft = Paper();
    noDraft.draft = false;
    CDovidViewMisc::DrawMipmap(doc.e, drafts, 0.5, noDraft, -1, 0);
    EXPECT_EQ(At(drafts, 20, 20), kPaper.Word()); // only the base covered it
    EXPECT_NE(At(plain, 20, 20), kPaper.Word());
}

TEST(ViewMisc, SlicesOnOneOrEightWorkersEqualOnePicture)
{
    MiscDoc doc;
    doc.BuildLayers();
    // 130 rows: eight slices of 17 reach below the picture.
    CImage32 whole(150, 130);
    CDovidViewMisc::DrawMipmap(doc.e, whole, 0.5, Paper(), -1, 0);
    const int saved = NMaxThread();
    for (int workers : {1, 8}) {
        NSetMaxThread(workers);
        CImage32 sliced(150, 130);
        CDovidViewMisc::DrawMipmapMT(doc.e, sliced, 0.5, Paper());
        EXPECT_EQ(Diff(sliced, whole), "") << workers << " workers";
    }
    NSetMaxThread(saved);
}

TEST(ViewMisc, ThumbnailIsTheBoxReducedFlatteningAndKeepsThePreview)
{
    MiscDoc doc;
    doc.BuildLayers();
    doc.e.ResizePreview(40, 30);
    doc.e.Preview1().Fill(TBpp32::FromWord(0xFF010203));
    const double scale = doc.e.PreviewScale();

    // Flattened at full size, then box-reduced to the thumbnail: the mip levels round each 2 x 2 step.
    CImage32 full(doc.e.Width(), doc.e.Height());
    CDovidViewMisc::DrawMipmap(doc.e, full, 1.0, Paper(), -1, 0);
    // Whole ratios (the reduced picture at a power of two, then 1:1 or 2:1) agree to rounding; a stretch
    // to another aspect to within a small mean error.
    for (auto [w, h] : {std::pair{75, 65}, std::pair{150, 130}, std::pair{50, 65}, std::pair{60, 60}}) {
        CImage32 expected(w, h), thumb(w, h);
        Resample(&expected, &full, 0, 0, w, h, StretchAverage);
        CDovidViewMisc::DrawThumbnail(&doc.e, thumb);
        if (300 % w == 0 && 260 % h == 0 && 300 / w == 260 / h) {
            EXPECT_EQ(Diff(thumb, expected, 2), "") << w << " x " << h;
        } else {
            int64_t sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const TBpp32 p = *thumb.PixelAddress(x, y), q = *expected.PixelAddress(x, y);
                    sum +=
                        std::abs(p.b - q.b) + std::abs(p.g - q.g) + std::abs(p.r - q.r) + std::abs(p.a - q.a);
                }
            EXPECT_LE(double(sum) / (4.0 * w * h), 2.0) << w << " x " << h;
        }
    }
    // The aspect follows the image: a document's left edge stays at the left, its right at the right.
    CImage32 narrow(50, 65);
    CDovidViewMisc::DrawThumbnail(&doc.e, narrow);
    EXPECT_EQ(At(narrow, 0, 0), kPaper.Word());
    EXPECT_NE(At(narrow, 25, 30), kPaper.Word());
    EXPECT_EQ(doc.e.Preview1().Width(), 40);
    EXPECT_EQ(doc.e.Preview1().Height(), 30);
    EXPECT_EQ(At(doc.e.Preview1(), 5, 5), 0xFF010203u);
    EXPECT_EQ(doc.e.PreviewScale(), scale);
}

TEST(ViewMisc, EmptyThumbnailsShowTheirPaper)
{
    MiscDoc doc(200, 100);
    doc.Finish();
    CImage32 thumb(50, 25);
    CDovidViewMisc::DrawThumbnail(&doc.e, thumb);
    EXPECT_TRUE(thumb.IsFlat(kPaper));
    // A transparent background shows over white in thumbnails and over the mean checker colour in the
    // view cache.
    doc.e.SetCheckerBG(true);
    CDovidViewMisc::DrawThumbnail(&doc.e, thumb);
    EXPECT_TRUE(thumb.IsFlat(TBpp32::FromWord(0xFFFFFFFF)));
    CDovidView view(&doc.e);
    CImage32 cache;
    double zoom = 0;
    ASSERT_TRUE(CDovidViewMisc::GetViewCache(&view, cache, 100, 100, &zoom));
    const CDovidSystem& s = *doc.e.System();
    const TBpp32 mean(uint8_t((s.checkerLight0.b + s.checkerLight1.b) / 2),
                      uint8_t((s.checkerLight0.g + s.checkerLight1.g) / 2),
                      uint8_t((s.checkerLight0.r + s.checkerLight1.r) / 2), s.checkerLight0.a);
    EXPECT_TRUE(cache.IsFlat(mean));
}

TEST(ViewMisc, LargeDocumentPlacesOffsetLayersAtTheRequestedZoom)
{
    // 16384 pixels into 100: drawn at 1/128, below the smallest zoom step.
    MiscDoc doc(16384, 16384);
    doc.e.SetBackgroundColor(TBpp32::FromWord(0xFFFFFFFF));
    CDovidLayer* l = doc.Add(kLayer32Bpp, -1, 1024, 1024, 12288, 4096);
    test::Paint(l->Img32(), 0, 0, 1024, 1024, TBpp32::FromWord(0xFFFF0000));
    doc.Finish();
    CImage32 thumb(100, 100);
    CDovidViewMisc::DrawThumbnail(&doc.e, thumb);
    // The layer covers x 75-81, y 25-31 of the thumbnail.
    EXPECT_EQ(At(thumb, 78, 28), 0xFFFF0000u);
    EXPECT_EQ(At(thumb, 70, 28), 0xFFFFFFFFu);
    EXPECT_EQ(At(thumb, 78, 35), 0xFFFFFFFFu);
    EXPECT_EQ(At(thumb, 20, 80), 0xFFFFFFFFu);
}

TEST(ViewMisc, LayerPicturesShowTheFolderContentOrTheLayerEvenHidden)
{
    MiscDoc doc;
    doc.BuildLayers();
    CDovidView view(&doc.e);
    const TBpp32 white = TBpp32::FromWord(0xFFFFFFFF);
    // The folder (index 4) holds the masked layer only: the base is not drawn.
    CImage32 folder(150, 130);
    CDovidViewMisc::DrawMipmapLayer(&view, folder, 4, 0.5, white);
    EXPECT_EQ(At(folder, 20, 20), white.Word());
    EXPECT_EQ(At(folder, 70, 40), white.Word()); // masked half
    EXPECT_NE(At(folder, 120, 40), white.Word());
    // The hidden top layer (index 5) is drawn over everything.
    CImage32 hidden(150, 130);
    CDovidViewMisc::DrawMipmapLayer(&view, hidden, 5, 0.5, white);
    EXPECT_EQ(At(hidden, 0, 0), 0xFFFF00FFu);
    EXPECT_EQ(At(hidden, 149, 129), 0xFFFF00FFu);
    EXPECT_TRUE(hidden.IsFlat(TBpp32::FromWord(0xFFFF00FF)));
}

TEST(ViewMisc, LayerPreviewIsFramedAtItsPlaceInTheCacheImage)
{
    MiscDoc doc;
    doc.BuildLayers();
    CDovidView view(&doc.e);
    view.Resize(200, 150);
    view.View()->Fill(TBpp32::FromWord(0xFF808080));
    CDovidViewMisc::DisplayLayerPreview(&view, -1, 8, 50);
    EXPECT_EQ(Diff(*view.ViewCache(), *view.View()), "");

    CDovidViewMisc::DisplayLayerPreview(&view, 0, 8, 50);
    const NRECT box = FitRect(100, 75, doc.e.Width(), doc.e.Height());
    const int x = 200 - box.width - 10, y = 150 - box.height - 10;
    const CImage32& cache = *view.ViewCache();
    EXPECT_EQ(At(cache, 5, 5), 0xFF808080u);
    EXPECT_EQ(At(cache, x - 2, y - 2), 0xFF808080u);
    // The black frame just outside the box, the active layer's red frames inside it.
    const TBpp32 frame = *cache.PixelAddress(x - 1, y + 20);
    EXPECT_LT(frame.g, 0x40);
    const TBpp32 inner = *cache.PixelAddress(x, y + 20);
    EXPECT_GT(inner.r, inner.g + 20);
    // The layer's picture inside the box differs from the view image.
    EXPECT_NE(At(cache, x + box.width / 2, y + box.height / 2), 0xFF808080u);
}

TEST(ViewMisc, PropertyThumbOutlinesTheDocumentOnlyForAnOffsetLayer)
{
    MiscDoc doc;
    CDovidLayer* big = doc.Add(kLayer32Bpp, -1, 600, 520, -300, -260);
    test::Paint(big->Img32(), 0, 0, 600, 520, TBpp32::FromWord(0xFF20A020));
    CDovidLayer* same = doc.Add(kLayer32Bpp, -1, 300, 260, 0, 0);
    test::Paint(same->Img32(), 0, 0, 300, 260, TBpp32::FromWord(0xFF20A020));
    doc.Finish();
    CDovidView view(&doc.e);
    CImage32 thumb(60, 52);
    CDovidViewMisc::GetLayerPropertyThumb(&view, big, thumb);
    // The document covers (30, 26) to (59, 51) of the thumbnail: red outside, white one pixel in.
    const TBpp32 red = *thumb.PixelAddress(30, 40), white = *thumb.PixelAddress(31, 40);
    EXPECT_GT(red.r, 0xC0);
    EXPECT_LT(red.g, 0x80);
    EXPECT_GT(white.b, 0xC0);
    EXPECT_EQ(At(thumb, 10, 10), 0xFF20A020u);
    CDovidViewMisc::GetLayerPropertyThumb(&view, same, thumb);
    // No outline anywhere inside (the layer's own thumbnail may leave its last column and row empty).
    for (int y = 0; y < 51; ++y)
        for (int x = 0; x < 59; ++x)
            ASSERT_EQ(At(thumb, x, y), 0xFF20A020u) << x << ", " << y;
}

TEST(ViewMisc, ViewCacheFollowsTheMirrorWhenAsked)
{
    MiscDoc doc;
    doc.BuildLayers();
    CDovidView view(&doc.e);
    CImage32 plain, mirrored;
    double zoom = 0;
    ASSERT_TRUE(CDovidViewMisc::GetViewCache(&view, plain, 150, 150, Paper(), &zoom));
    view.Info()->SetUseMirror(true);
    ASSERT_TRUE(CDovidViewMisc::GetViewCache(&view, mirrored, 150, 150, Paper(), &zoom));
    mirrored.InvertX();
    EXPECT_EQ(Diff(mirrored, plain), "");
    CDovidViewMisc::MipmapParam still = Paper();
    still.followMirror = false;
    ASSERT_TRUE(CDovidViewMisc::GetViewCache(&view, mirrored, 150, 150, still, &zoom));
    EXPECT_EQ(Diff(mirrored, plain), "");
}
