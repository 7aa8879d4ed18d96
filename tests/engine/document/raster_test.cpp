/*
 * Documents are built in a test fixture and composited through RasterizeSlice, and the pixels are
 * held against a separate reference compositor or against values worked out by hand. A document is
 * made in a set order: Canvas starts it, Add stacks layers from the bottom up, and Refresh
 * resolves the parent IDs before anything is rendered. Flatten then stitches slices or tiles into
 * one canvas-sized buffer that Diff and Pixel can inspect. RandomDocument drives the same fixture
 * from a seed, so a failing case is named by its number. The later tests call RasterizeSlice
 * directly where they need a 64-bit slice alone, a worker number or two threads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/base/debug_image.h"
#include "engine/document/engine.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/ref_composite.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

constexpr TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);
constexpr TBpp32 kClear = TBpp32::FromWord(0);

class RasterizeSliceTest : public ::testing::Test
{
public:
    CDovidEngineParam param;
    // googletest makes a new fixture for each TEST_F, so engine settings last only within one
    // test. The loops inside a test share this engine and have to reset what an earlier round
    // changed.
    CDovidEngine e{param};
    int nextID = 1;

    // The ID counter restarts with the document, which lets tests write parent IDs as plain
    // numbers: a parent ID of 2 means the second layer added after Canvas.
    void Canvas(int w, int h)
    {
        e.Initialize(w, h);
        nextID = 1;
    }
    // A layer on top of the table (the caller keeps folders above their contents).
    CDovidLayer* Add(TLayerType kind, int parentID, int w = 0, int h = 0, int ofsX = 0, int ofsY = 0)
    {
        CDovidLayer* l = e.LayerTable().Add();
        // A width or height of zero or less means the size of the canvas, so Canvas has to run
        // first.
        l->Initialize(kind, w > 0 ? w : e.Width(), h > 0 ? h : e.Height(), &e);
        l->SetID(nextID++);
        l->SetParentID(parentID);
        l->SetOffset(ofsX, ofsY);
        // Folders start as normal ones here; a caller that wants a pass-through folder sets that
        // mode after Add.
        if (kind == kLayerFolder) l->SetMode(kBlendNormal);
        return l;
    }
    void Refresh(int active = -1)
    {
        // Contents are added before their folder and name it by an ID that is not in the table
        // yet, so this has to wait until the last layer is in.
        e.LayerTable().UpdateLayerParentIndex();
        // Without an argument the topmost layer becomes active; for an empty document that passes
        // -1.
        const int a = active >= 0 ? active : e.LayerCount() - 1;
        e.LayerTable().SetActiveIndex(a);
    }

    // The whole canvas through RasterizeSlice: full-width slices of sliceH rows, or tiles of tile pixels.
    std::vector<TBpp32> Flatten(const CRasterizeOption& opt, int sliceH, int tile = 0, int worker = -1,
                                bool with64 = false)
    {
        // A positive tile size overrides sliceH, and one of the two must be positive or s * th
        // never reaches h. A canvas of 40 x 20 with tile 16 gives columns starting at x 0, 16 and
        // 32 and rows starting at y 0 and 16, six calls in all.
        const int w = e.Width(), h = e.Height();
        std::vector<TBpp32> out(size_t(w) * h);
        const int tw = tile > 0 ? tile : w;
        const int th = tile > 0 ? tile : sliceH;
        for (int s = 0; s * th < h; ++s) {
            for (int c = 0; c * tw < w; ++c) {
                CImage32 img(tw, th);
                CImage64 img64(tw, th);
                // The slice is given by index, so its top canvas row is s * th, while the
                // horizontal place is given in pixels as a negative shift: the third tile of 16
                // passes -32. The 64-bit image is requested but not read back, which checks that
                // asking for both leaves the 32-bit result unchanged.
                e.Raster()->RasterizeSlice(&img, with64 ? &img64 : nullptr, opt, s, -c * tw, worker);
                // The last row and column of tiles may stick out past the canvas; those pixels are
                // dropped, as out has no room for them.
                for (int y = 0; y < th && s * th + y < h; ++y)
                    for (int x = 0; x < tw && c * tw + x < w; ++x)
                        out[size_t(s * th + y) * w + c * tw + x] = *img.PixelAddress(x, y);
            }
        }
        return out;
    }
    std::vector<TBpp32> Reference(const CRasterizeOption& opt)
    {
        return test::CRefComposite<test::TRefInt>(e, opt).Run();
    }
    // The first differing pixel, or "" when both agree.
    std::string Diff(const std::vector<TBpp32>& a, const std::vector<TBpp32>& b) const
    {
        // Both images must have the size of the current canvas, since the index is turned back
        // into a position with its width: index 45 on a canvas 40 wide is pixel (5, 1). The text
        // goes straight into ASSERT_EQ against "", so a failure prints the place and both packed
        // values.
        for (size_t k = 0; k < a.size(); ++k)
            if (!(a[k] == b[k]))
                return "pixel (" + std::to_string(k % e.Width()) + ", " + std::to_string(k / e.Width()) +
                       "): " + std::to_string(a[k].Word()) + " vs " + std::to_string(b[k].Word());
        return "";
    }
    TBpp32 Pixel(const std::vector<TBpp32>& img, int x, int y) const
    {
        return img[size_t(y) * e.Width() + x];
    }
};

// Random documents within what the reference knows.
class RandomDocument
{
public:
    // The seed alone decides the document, and the draws share one generator. Adding, removing or
    // reordering a draw therefore changes what follows it, and a known seed then stands for
    // another document. The standard leaves uniform_int_distribution's algorithm open, so seeds
    // need not give the same document on different standard libraries.
    RandomDocument(RasterizeSliceTest& t, uint32_t seed, bool separableOnly)
        : t(t), rng(seed), separable(separableOnly)
    {
    }

    // Both ends are included, so lo must not exceed hi; picking from a table of n entries needs
    // Int(0, n - 1).
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // Chance(30) holds for the draws 0 to 29 out of 0 to 99, so 0 never happens and 100 always
    // does.
    bool Chance(int percent) { return Int(0, 99) < percent; }
    TBpp32 Colour()
    {
        // Opaque appears twice to make it more likely; 0, 1 and 254 sit at the ends of the range,
        // where rounding and shortcuts for empty or opaque pixels matter.
        static const uint8_t kAlpha[] = {0, 255, 255, 128, 1, 77, 200, 254};
        return TBpp32(uint8_t(Int(0, 255)), uint8_t(Int(0, 255)), uint8_t(Int(0, 255)), kAlpha[Int(0, 7)]);
    }

    // The canvas size and the budget must be set before Container, which draws sizes from the one
    // and counts down the other. The result is a document of one to ten layers, folders included,
    // ready to render with the returned options.
    CRasterizeOption Build(CDovidEngine& e)
    {
        // Sizes from 8 to 40 are often no multiple of the slice heights used by the tests, so
        // partly filled last slices come up too.
        w = Int(8, 40);
        h = Int(8, 40);
        t.Canvas(w, h);
        budget = Int(1, 10);
        Container(-1, 0);
        const int n = e.LayerCount();
        for (int i = 0; i < n; ++i)
            e.LayerTable().SetSelected(i, Chance(30));
        t.Refresh(n > 0 ? Int(0, n - 1) : 0);
        CRasterizeOption opt;
        static const TBpp32 kBG[] = {kWhite, kClear, TBpp32(10, 200, 30, 128)};
        opt.BGColor = kBG[Int(0, 2)];
        opt.Draft = Chance(50);
        opt.Solo = Chance(15);
        opt.SelectedOnly = Chance(15);
        // This has to come after Refresh, because PickTarget asks the table for parent indices.
        if (Chance(20)) opt.TargetID = PickTarget(e);
        return opt;
    }

private:
    TBlendMode Mode()
    {
        static const TBlendMode kAll[] = {kBlendNormal,    kBlendMul,  kBlendScreen, kBlendOverlay,
                                          kBlendSoftLight, kBlendAdd,  kBlendDark,   kBlendLight,
                                          kBlendDiff,      kBlendColor};
        static const TBlendMode kSeparable[] = {kBlendNormal, kBlendMul,   kBlendScreen, kBlendOverlay,
                                                kBlendDark,   kBlendLight, kBlendDiff};
        // The upper bounds must match the list lengths, seven and ten entries; a mode added to a
        // list is not drawn until its bound grows too.
        return separable ? kSeparable[Int(0, 6)] : kAll[Int(0, 9)];
    }
    // For a folder the caller decides on pass-through before this runs: that mode is kept, and no
    // clipping is set on such a folder. Another layer gets a random mode here. first marks the
    // bottom item of a container, which is left unclipped because nothing in that container lies
    // below it to clip to.
    void Props(CDovidLayer* l, bool first)
    {
        static const uint8_t kOpacity[] = {255, 255, 255, 128, 200, 37, 0};
        l->SetVisible(Chance(85));
        l->SetAlpha(kOpacity[Int(0, 6)]);
        l->SetDraft(Chance(10));
        if (!l->ModeThrough()) l->SetMode(Mode());
        if (!first && !l->ModeThrough() && Chance(35)) {
            // With masking off the clipped layers are all clipping ones. Chance is asked first
            // either way, so the flag does not change how many numbers this line draws.
            if (Chance(70) || !masking)
                l->SetClipping(true);
            else
                l->SetMasking(true);
            l->SetMaskingType(Int(0, 1));
        }
        if (Chance(25)) {
            // Masks range from 4 pixels to 8 more than the canvas and shift by up to 6 either way,
            // so their edges fall inside the canvas as well as beyond it.
            const int mw = Int(4, w + 8), mh = Int(4, h + 8);
            CDovidLayerMask* m = l->CreateMask(mw, mh);
            m->SetOffset(Int(-6, 6), Int(-6, 6));
            // Three rectangles of random 16-bit strength may overlap, and may reach past the
            // mask's right and bottom edges: x can be mw - 1 while the width is mw.
            for (int k = 0; k < 3; ++k)
                test::Paint(m->img, Int(0, mw - 1), Int(0, mh - 1), Int(1, mw), Int(1, mh),
                            TBpp16(uint16_t(Int(0, 65535))));
        }
    }
    void Pixels(CDovidLayer* l)
    {
        CImageTile32& img = l->Img32();
        for (int k = 0; k < 3; ++k)
            test::Paint(img, Int(0, img.width - 1), Int(0, img.height - 1), Int(1, img.width),
                        Int(1, img.height), Colour());
        // Single pixels on top of the rectangles break up flat areas, so neighbouring pixels often
        // need different results.
        for (int k = 0; k < 20; ++k)
            img.PixelSet(Int(0, img.width - 1), Int(0, img.height - 1), Colour());
    }
    // Children of a container, bottom first; a folder's contents go in before the folder itself.
    void Container(int parentID, int depth)
    {
        // The budget is shared by all levels of the recursion, so it bounds the whole document and
        // not one folder. It can run out before the drawn number of children is reached.
        const int kids = Int(1, 3);
        for (int k = 0; k < kids && budget > 0; ++k) {
            --budget;
            // The budget is tested again after paying for the folder itself, so at least one child
            // can still be added and no folder stays empty. The depth limit allows a folder within
            // a folder but no third level.
            if (depth < 2 && budget > 0 && Chance(30)) {
                // The folder's ID is known before its contents are added.
                const int id = t.nextID++;
                // The folder must end up above its contents yet own an ID they can name. With
                // nextID at 4 the folder reserves 4 and two plain children take 5 and 6; the
                // counter then goes back to 4 for Add and on to 7 afterwards. Without that last
                // step later layers would repeat the children's IDs.
                Container(id, depth + 1);
                const int keep = t.nextID;
                t.nextID = id;
                CDovidLayer* f = t.Add(kLayerFolder, parentID);
                t.nextID = keep;
                // This must precede Props, which reads the pass-through state and replaces a
                // normal mode with a random one.
                f->SetMode(Chance(40) ? kBlendThrough : kBlendNormal);
                Props(f, k == 0);
            } else {
                CDovidLayer* l =
                    t.Add(kLayer32Bpp, parentID, Int(4, w + 8), Int(4, h + 8), Int(-6, 6), Int(-6, 6));
                Props(l, k == 0);
                Pixels(l);
            }
        }
    }
    // A folder the reference can composite alone: not in a clipping group, and a pass-through one only at
    // the top or directly inside a top-level folder. -1 (the whole document) when there is none.
    int PickTarget(CDovidEngine& e)
    {
        std::vector<int> ids;
        const CDovidLayerTable& table = e.LayerTable();
        for (int i = 0; i < table.Count(); ++i) {
            const CDovidLayer* f = table.LayerAt(i);
            if (!f->IsFolder() || f->ClippingOrMasking() || table.ClipBase(i)) continue;
            if (f->ModeThrough()) {
                const int p = table.FolderIndex(i);
                // The parent of a pass-through folder must also be a folder that is not
                // pass-through itself; otherwise the candidate is skipped.
                if (p >= 0 && (table.FolderIndex(p) >= 0 || table.LayerAt(p)->ModeThrough())) continue;
            }
            ids.push_back(f->ID());
        }
        return ids.empty() ? -1 : ids[size_t(Int(0, int(ids.size()) - 1))];
    }

    // Held by reference: the builder adds to the fixture's engine and moves its ID counter, so the
    // fixture must outlive it.
    RasterizeSliceTest& t;
    std::mt19937 rng;
    bool separable;

public:
    // Read while the layers are being made, so a test has to change it before calling Build.
    bool masking = true; // masking layers among the clipped ones

private:
    // Set by Build; the private builders rely on them and have no sensible result before that.
    int w = 0, h = 0, budget = 0;
};

} // namespace

// The comparison is exact, and the document is cut in three ways: rows of 16, tiles of 16, and
// rows of 7 with a worker number and a 64-bit image alongside. Layer edges so meet slice borders
// at different places, and a result that depends on the cut shows up as a difference.
TEST_F(RasterizeSliceTest, EqualsTheReferenceOnRandomDocuments)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        RandomDocument doc(*this, seed, false);
        const CRasterizeOption opt = doc.Build(e);
        const std::vector<TBpp32> want = Reference(opt);
        ASSERT_EQ(Diff(Flatten(opt, 16), want), "") << "seed " << seed << ", slices";
        ASSERT_EQ(Diff(Flatten(opt, 0, 16), want), "") << "seed " << seed << ", tiles";
        ASSERT_EQ(Diff(Flatten(opt, 7, 0, 3, true), want), "") << "seed " << seed << ", with 64 bits";
    }
}

// The reference in real numbers does not round as the integer code does, so the two may drift
// apart by a level for each blend. Only the separable mode list is used, which leaves out soft
// light, add and colour.
TEST_F(RasterizeSliceTest, TheDoubleReferenceStaysWithinALevelPerStep)
{
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        RandomDocument doc(*this, 1000 + seed, true);
        CRasterizeOption opt = doc.Build(e);
        const std::vector<TBpp32> got = Flatten(opt, 16);
        const std::vector<TBpp32> want = test::CRefComposite<test::TRefReal>(e, opt).Run();
        // Every layer, folder and group blends once at most.
        const int steps = 2 * e.LayerCount() + 1;
        for (size_t k = 0; k < got.size(); ++k) {
            const TBpp32 a = got[k], b = want[k];
            // Colour is only defined where something is left to see.
            const int tol = steps;
            ASSERT_LE(std::abs(a.a - b.a), tol) << "seed " << seed << " pixel " << k;
            // At a very low alpha one level of rounding is a large share of the pixel, so its
            // colour can differ widely without being visible; alpha itself has been compared by
            // then.
            if (a.a < 8 || b.a < 8) continue;
            ASSERT_LE(std::abs(a.r - b.r), tol) << "seed " << seed << " pixel " << k;
            ASSERT_LE(std::abs(a.g - b.g), tol) << "seed " << seed << " pixel " << k;
            ASSERT_LE(std::abs(a.b - b.b), tol) << "seed " << seed << " pixel " << k;
        }
    }
}

TEST_F(RasterizeSliceTest, SetBGColorFollowsTheTransparentBackground)
{
    Canvas(4, 4);
    e.SetBackgroundColor(TBpp32(1, 2, 3, 255));
    // Its alpha differs from both the clear colour and the opaque engine colour, so the three
    // outcomes cannot be mistaken for one another.
    const TBpp32 replacement(9, 9, 9, 9);
    for (const bool checker : {false, true}) {
        e.SetCheckerBG(checker);
        CRasterizeOption a, b;
        a.SetBGColor(e);
        b.SetBGColor(e, replacement);
        EXPECT_EQ(a.BGColor, checker ? kClear : TBpp32(1, 2, 3, 255));
        EXPECT_EQ(b.BGColor, checker ? replacement : TBpp32(1, 2, 3, 255));
    }
}

// Small documents whose outcome is known pixel by pixel.
TEST_F(RasterizeSliceTest, EdgeCases)
{
    // The constructor takes blue, green, red and alpha in that order, hence red as (0, 0, 255,
    // 255).
    const TBpp32 red(0, 0, 255, 255), blue(255, 0, 0, 255), green(0, 255, 0, 255);
    struct Case
    {
        const char* name;
        // Receives an empty 8 x 8 canvas and default options and may change both. Refresh runs
        // after it, so a case only adds layers and need not resolve parents.
        std::function<void(RasterizeSliceTest&, CRasterizeOption&)> build;
        TBpp32 at00, at33; // canvas pixels (0, 0) and (3, 3)
    };
    const std::vector<Case> cases = {
        {"empty document", [](RasterizeSliceTest&, CRasterizeOption&) {}, kWhite, kWhite},
        {"transparent, only hidden layers",
         [&](RasterizeSliceTest& t, CRasterizeOption& o) {
             // The checker setting must be made before SetBGColor, which reads it from the engine;
             // the background then becomes clear instead of white.
             t.e.SetCheckerBG(true);
             o.SetBGColor(t.e);
             CDovidLayer* l = t.Add(kLayer32Bpp, -1);
             test::Paint(l->Img32(), 0, 0, 8, 8, red);
             l->SetVisible(false);
         },
         kClear, kClear},
        {"hidden top clipping layer keeps its group",
         [&](RasterizeSliceTest& t, CRasterizeOption&) {
             // The base covers only columns 0 and 1, so blue may show at (0, 0) but not at (3, 3).
             // Green at (0, 0) would mean the hidden layer was drawn.
             test::Paint(t.Add(kLayer32Bpp, -1)->Img32(), 0, 0, 2, 8, red);
             CDovidLayer* c1 = t.Add(kLayer32Bpp, -1);
             test::Paint(c1->Img32(), 0, 0, 8, 8, blue);
             c1->SetClipping(true);
             CDovidLayer* c2 = t.Add(kLayer32Bpp, -1);
             test::Paint(c2->Img32(), 0, 0, 8, 8, green);
             c2->SetClipping(true);
             c2->SetVisible(false);
         },
         blue, kWhite},
        {"hidden base hides its group",
         [&](RasterizeSliceTest& t, CRasterizeOption&) {
             CDovidLayer* b = t.Add(kLayer32Bpp, -1);
             test::Paint(b->Img32(), 0, 0, 8, 8, red);
             b->SetVisible(false);
             CDovidLayer* c = t.Add(kLayer32Bpp, -1);
             test::Paint(c->Img32(), 0, 0, 8, 8, blue);
             c->SetClipping(true);
         },
         kWhite, kWhite},
        {"clipping layer without base",
         [&](RasterizeSliceTest& t, CRasterizeOption&) {
             CDovidLayer* c = t.Add(kLayer32Bpp, -1);
             test::Paint(c->Img32(), 0, 0, 8, 8, blue);
             c->SetClipping(true);
         },
         kWhite, kWhite},
        {"folder with hidden contents is not merged",
         [&](RasterizeSliceTest& t, CRasterizeOption&) {
             // Parent 2 is the folder added three lines on. It gets a mode other than normal
             // because a normal blend of an empty folder leaves white as it is, and the case would
             // pass even if the folder were merged.
             CDovidLayer* l = t.Add(kLayer32Bpp, 2);
             test::Paint(l->Img32(), 0, 0, 8, 8, red);
             l->SetVisible(false);
             t.Add(kLayerFolder, -1)->SetMode(kBlendInverse);
         },
         kWhite, kWhite},
        {"pass-through opacity multiplies into its layers",
         [&](RasterizeSliceTest& t, CRasterizeOption&) {
             // The two opacities combine to 128 * 128 / 255 = 64. Red at 64 over white lowers blue
             // and green to 255 - 64 = 191 and leaves the red channel at 255.
             CDovidLayer* l = t.Add(kLayer32Bpp, 2);
             test::Paint(l->Img32(), 0, 0, 8, 8, red);
             l->SetAlpha(128);
             CDovidLayer* f = t.Add(kLayerFolder, -1);
             f->SetMode(kBlendThrough);
             f->SetAlpha(128);
         },
         TBpp32(191, 191, 255, 255), TBpp32(191, 191, 255, 255)},
        {"target inside a normal folder draws nothing outside it",
         [&](RasterizeSliceTest& t, CRasterizeOption& o) {
             // The IDs run green 1, red 2, inner folder 3 and outer folder 4. With folder 3 as
             // target, green at (3, 3) would show that a layer outside it was drawn.
             test::Paint(t.Add(kLayer32Bpp, -1)->Img32(), 0, 0, 8, 8, green);
             test::Paint(t.Add(kLayer32Bpp, 3)->Img32(), 0, 0, 2, 2, red);
             t.Add(kLayerFolder, 4)->SetAlpha(255);
             t.Add(kLayerFolder, -1)->SetAlpha(255);
             o.TargetID = 3;
         },
         red, kWhite},
        {"target naming no layer leaves the background",
         [&](RasterizeSliceTest& t, CRasterizeOption& o) {
             // The layer covers the whole canvas, so falling back to the full document for an
             // unknown ID would turn both pixels green.
             test::Paint(t.Add(kLayer32Bpp, -1)->Img32(), 0, 0, 8, 8, green);
             o.TargetID = 77;
         },
         kWhite, kWhite},
        {"black colour replaces a coverage layer's colour",
         [&](RasterizeSliceTest& t, CRasterizeOption& o) {
             CDovidLayer* l = t.Add(kLayer8Bpp, -1);
             l->SetColor(red);
             test::Paint(l->Img8(), 0, 0, 8, 8, TBpp8(255));
             o.BlackColor = 1;
         },
         TBpp32(0, 0, 0, 255), TBpp32(0, 0, 0, 255)},
        {"mono colour turns a dark layer colour black",
         [&](RasterizeSliceTest& t, CRasterizeOption& o) {
             CDovidLayer* l = t.Add(kLayer1Bpp, -1);
             l->SetColor(red);
             test::Paint(l->Img1(), 0, 0, 2, 2, TBpp1(1));
             o.MonoColor = 1;
         },
         TBpp32(0, 0, 0, 255), kWhite},
        {"a folder for transform draws its draft layers and leaves vector layers out",
         [&](RasterizeSliceTest& t, CRasterizeOption& o) {
             // The vector layer takes ID 1, the draft layer 2 and their folder 3. The two draw at
             // separate places, so white at (0, 0) proves the one left out and red at (3, 3)
             // proves the other drawn.
             CDovidLayer* v = t.Add(kLayerVector, 3);
             CDovidVector* r = v->Vector().List().Add();
             r->prop.type = VectorRect;
             r->prop.color = blue;
             r->rect = NRECT(0, 0, 2, 2);
             CDovidLayer* d = t.Add(kLayer32Bpp, 3);
             test::Paint(d->Img32(), 3, 3, 1, 1, red);
             d->SetDraft(true);
             t.Add(kLayerFolder, -1);
             o.TargetID = 3;
             o.ForTransform = 1;
         },
         kWhite, red},
        {"16-bit grey is coverage in the layer colour",
         [&](RasterizeSliceTest& t, CRasterizeOption&) {
             CDovidLayer* l = t.Add(kLayer16Bpp, -1);
             l->SetColor(blue);
             test::Paint(l->Img16(), 0, 0, 2, 2, TBpp16(65535));
         },
         blue, kWhite},
    };
    for (const Case& c : cases) {
        Canvas(8, 8);
        // The engine is shared by the cases and one of them switches the checker background on, so
        // it is switched off before each.
        e.SetCheckerBG(false);
        CRasterizeOption opt;
        c.build(*this, opt);
        Refresh();
        const std::vector<TBpp32> got = Flatten(opt, 4);
        EXPECT_EQ(Pixel(got, 0, 0), c.at00) << c.name;
        EXPECT_EQ(Pixel(got, 3, 3), c.at33) << c.name;
        // The two named pixels both lie in the first slice; comparing the full canvas against 4 x
        // 4 tiles covers the rest.
        EXPECT_EQ(Diff(Flatten(opt, 0, 4), got), "") << c.name << ": tiles";
    }
}

// Which image of a layer supplies its pixels: each image holds its own colour at its own place.
TEST_F(RasterizeSliceTest, TheLayerKindChoosesTheSourceImage)
{
    const TBpp32 red(0, 0, 255, 255);
    struct Case
    {
        const char* name;
        TLayerType kind;
        int halftone;
        bool halftoneAA, noHalftone, excludeText, effect;
        int drawnAt; // x of the 2 x 2 block that shows, -1 for none
    };
    // Img1 at x 0, Img8 at x 2, Img16 at x 4, Img32 at x 6, Img64 at x 8, effect at x 10.
    const Case cases[] = {
        {"1-bit", kLayer1Bpp, 0, false, false, false, false, 0},
        {"8-bit", kLayer8Bpp, 0, false, false, false, false, 2},
        {"screened 8-bit", kLayer8Bpp, 1, false, false, false, false, 0},
        {"screened anti-aliased 8-bit", kLayer8Bpp, 1, true, false, false, false, 4},
        {"screened 8-bit without halftone", kLayer8Bpp, 1, true, true, false, false, 2},
        {"32-bit", kLayer32Bpp, 0, false, false, false, false, 6},
        {"text", kLayerText, 0, false, false, false, false, 6},
        {"text excluded", kLayerText, 0, false, false, true, false, -1},
        {"pen", kLayerPen, 0, false, false, false, false, 6},
        {"64-bit", kLayer64Bpp, 0, false, false, false, false, 8},
        {"64-bit with an effect", kLayer64Bpp, 0, false, false, false, true, 10},
        {"adjustment", kLayerAdjust, 0, false, false, false, false, -1},
    };
    for (const Case& c : cases) {
        Canvas(12, 2);
        CDovidLayer* l = Add(c.kind, -1);
        // The 1, 8 and 16-bit images hold only coverage and show in the layer colour; making that
        // red as well lets one expected colour serve all the sources.
        l->SetColor(red);
        // All five images get canvas size whatever the kind, so a wrong choice of source shows as
        // a block at the wrong x and not just as a missing one.
        l->Img1().Resize(12, 2);
        l->Img8().Resize(12, 2);
        l->Img16().Resize(12, 2);
        l->Img32().Resize(12, 2);
        l->Img64().Resize(12, 2);
        test::Paint(l->Img1(), 0, 0, 2, 2, TBpp1(1));
        test::Paint(l->Img8(), 2, 0, 2, 2, TBpp8(255));
        test::Paint(l->Img16(), 4, 0, 2, 2, TBpp16(65535));
        test::Paint(l->Img32(), 6, 0, 2, 2, red);
        test::Paint(l->Img64(), 8, 0, 2, 2, Bpp64(red));
        // For the 8-bit kind a halftone type of 1 moves the block to x 0, the 1-bit image; adding
        // anti-aliasing moves it to x 4, the 16-bit one; NoHalftone brings it back to x 2.
        l->Prop().HalftoneType = c.halftone;
        l->Prop().HalftoneAA = c.halftoneAA;
        if (c.effect) {
            l->Effect().SetType(1);
            l->Effect().img32.Resize(12, 2);
            test::Paint(l->Effect().img32, 10, 0, 2, 2, red);
        }
        Refresh();
        CRasterizeOption opt;
        opt.NoHalftone = c.noHalftone;
        opt.ExcludeText = c.excludeText;
        const std::vector<TBpp32> got = Flatten(opt, 2);
        // One sample per block is enough, as blocks are two pixels wide. A drawnAt of -1 matches
        // no x, so the whole row must stay white.
        for (int x = 0; x < 12; x += 2)
            EXPECT_EQ(Pixel(got, x, 1), x == c.drawnAt ? red : kWhite) << c.name << " at x " << x;
    }
}

// In a vector layer, text objects go with ExcludeText and 3D objects come only with GuideObjects; image
// objects are drawn whatever the request says.
TEST_F(RasterizeSliceTest, VectorObjectsFollowTheTextAndGuideRequests)
{
    // The objects lie apart, text at columns 0 to 3, image at 8 to 11 and 3D scene at 16 to 23, so
    // the samples at x 2, 10 and 20 each answer for one object and x 28 for the empty rest.
    Canvas(32, 8);
    CDovidLayer* v = Add(kLayerVector, -1);
    v->SetAA(kLayerAAOff);
    CImage32 red(4, 4);
    red.Fill(TBpp32(0, 0, 255, 255));
    CDovidVector* text = v->Vector().List().Add();
    ASSERT_TRUE(text->SetImg32(red, VectorText));
    text->rect = NRECT(0, 0, 4, 4);
    CDovidVector* image = v->Vector().List().Add();
    ASSERT_TRUE(image->SetImg32(red, VectorImage));
    image->rect = NRECT(8, 0, 4, 4);
    CDovidVector* scene = v->Vector().List().Add();
    scene->Set3D(L"room");
    scene->rect = NRECT(16, 0, 8, 8);
    ASSERT_TRUE(scene->Update3D());
    Refresh();

    struct Case
    {
        bool excludeText, guides;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        // On a transparent background, since a 3D scene is drawn on white.
        CRasterizeOption opt;
        opt.BGColor = kClear;
        opt.ExcludeText = c.excludeText;
        opt.GuideObjects = c.guides;
        const std::vector<TBpp32> got = Flatten(opt, 8);
        const std::string name =
            std::string(c.excludeText ? "no text" : "text") + (c.guides ? ", guides" : "");
        EXPECT_EQ(Pixel(got, 2, 2), c.excludeText ? kClear : TBpp32(0, 0, 255, 255)) << name;
        EXPECT_EQ(Pixel(got, 10, 2), TBpp32(0, 0, 255, 255)) << name;
        // Only alpha is checked here, since the colours depend on what the scene shows.
        EXPECT_EQ(Pixel(got, 20, 4).a, c.guides ? 255 : 0) << name;
        EXPECT_EQ(Pixel(got, 28, 4), kClear) << name;
    }
}

TEST_F(RasterizeSliceTest, MasksOfNestedPassThroughFoldersApplyNearestFirstThenTheLayersOwn)
{
    Canvas(8, 8);
    // The layer is ID 1 inside folder 2, which sits inside folder 3.
    CDovidLayer* l = Add(kLayer32Bpp, 2);
    test::Paint(l->Img32(), 0, 0, 8, 8, TBpp32(0, 0, 255, 255));
    CDovidLayer* inner = Add(kLayerFolder, 3);
    CDovidLayer* outer = Add(kLayerFolder, -1);
    inner->SetMode(kBlendThrough);
    outer->SetMode(kBlendThrough);
    // Each mask takes away its own row; the own mask sits one pixel lower on the canvas.
    auto mask = [](CDovidLayer* layer, int row, int ofsY) {
        CDovidLayerMask* m = layer->CreateMask(8, 8);
        m->SetOffset(0, ofsY);
        // Full strength in a mask hides the layer, and the rows left unpainted let it through.
        test::Paint(m->img, 0, row, 8, 1, TBpp16(65535));
    };
    mask(outer, 0, 0);
    mask(inner, 1, 0);
    // Painted in mask row 1 but shifted down by 1, the layer's own mask hides canvas row 2. Outer
    // and inner hide rows 0 and 1, so row 3 is the first to show red; a mask that is skipped, or
    // an offset ignored, leaves a red row above it.
    mask(l, 1, 1);
    Refresh(0);
    const std::vector<TBpp32> got = Flatten(CRasterizeOption(), 3);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(Pixel(got, 4, y), y < 3 ? kWhite : TBpp32(0, 0, 255, 255)) << "row " << y;
    EXPECT_EQ(Diff(got, Reference(CRasterizeOption())), "");
}

// The mask covers rows 25 to 34 and so crosses the slice border at row 32. An object or mask
// placed relative to the slice instead of the canvas would shift the white square in one of the
// two slices.
TEST_F(RasterizeSliceTest, VectorLayersLineUpWithTheirMaskInEverySliceAndTile)
{
    Canvas(40, 40);
    CDovidLayer* v = Add(kLayerVector, -1);
    CDovidVector* rect = v->Vector().List().Add();
    rect->prop.type = VectorRect;
    rect->prop.color = TBpp32(0, 0, 0, 255);
    rect->rect = NRECT(0, 0, 40, 40);
    v->SetAA(kLayerAAOff);
    CDovidLayerMask* m = v->CreateMask(10, 10);
    m->SetOffset(20, 25);
    test::Paint(m->img, 0, 0, 10, 10, TBpp16(65535));
    Refresh();
    const TBpp32 black(0, 0, 0, 255);
    for (const int tile : {0, 16}) {
        const std::vector<TBpp32> got = Flatten(CRasterizeOption(), 16, tile);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool cut = x >= 20 && x < 30 && y >= 25 && y < 35;
                ASSERT_EQ(Pixel(got, x, y), cut ? kWhite : black) << x << ", " << y << " tile " << tile;
            }
        // A 64-bit slice alone draws the objects just as a 32-bit one.
        CImage64 only64(40, 16);
        CImage32 only32(40, 16);
        // Slice 1 covers canvas rows 16 to 31, so the mask's first seven rows appear in slice rows
        // 9 to 15.
        e.Raster()->RasterizeSlice(nullptr, &only64, CRasterizeOption(), 1, 0, -1);
        e.Raster()->RasterizeSlice(&only32, nullptr, CRasterizeOption(), 1, 0, -1);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(Bpp32(*only64.PixelAddress(x, y)), *only32.PixelAddress(x, y)) << x << ", " << y;
    }
}

TEST_F(RasterizeSliceTest, ALayerOverlayStaysAtItsCanvasPlace)
{
    Canvas(8, 8);
    CDovidLayer* l = Add(kLayer32Bpp, -1);
    auto data = std::make_unique<CDovidLayerOverlayData>();
    l->Overlay().Append(std::move(data));
    l->Overlay().img.Resize(8, 8);
    test::Paint(l->Overlay().img, 2, 3, 1, 1, TBpp32(0, 255, 0, 255));
    Refresh();
    for (const int ofs : {0, 5}) {
        // An overlay that moved with its layer would land at (7, -2) for an offset of 5, off the
        // canvas, and (2, 3) would turn white.
        l->SetOffset(ofs, -ofs);
        const std::vector<TBpp32> got = Flatten(CRasterizeOption(), 4, 4);
        EXPECT_EQ(Pixel(got, 2, 3), TBpp32(0, 255, 0, 255)) << ofs;
        EXPECT_EQ(Pixel(got, 3, 3), kWhite) << ofs;
    }
    // Hiding the layer must take its overlay along.
    l->SetVisible(false);
    EXPECT_EQ(Pixel(Flatten(CRasterizeOption(), 8), 2, 3), kWhite);
}

// At offset (5, 6) the 2 x 2 overlay covers columns 5 to 6 and rows 6 to 7, away from the first
// tile, so its place has to be worked out from both the slice index and the shift. The pixel at
// (4, 6) just left of it must keep the layer's red.
TEST_F(RasterizeSliceTest, DocumentOverlaysGoOnTopOfTheSlice)
{
    Canvas(8, 8);
    test::Paint(Add(kLayer32Bpp, -1)->Img32(), 0, 0, 8, 8, TBpp32(0, 0, 255, 255));
    Refresh();
    COverlayImage* o = e.Overlays()->AddOverlay();
    o->Resize(2, 2);
    test::Paint(*o, 0, 0, 2, 2, TBpp32(255, 0, 0, 255));
    o->SetOfs(5, 6);
    const std::vector<TBpp32> got = Flatten(CRasterizeOption(), 4, 4);
    EXPECT_EQ(Pixel(got, 5, 6), TBpp32(255, 0, 0, 255));
    EXPECT_EQ(Pixel(got, 6, 7), TBpp32(255, 0, 0, 255));
    EXPECT_EQ(Pixel(got, 4, 6), TBpp32(0, 0, 255, 255));
}

TEST_F(RasterizeSliceTest, OnlyWorkerZeroDumpsItsTrace)
{
    namespace fs = std::filesystem;
    // The process ID keeps test runs going on at the same time out of each other's folder;
    // whatever an earlier process with the same ID left is removed first.
    const fs::path dir = fs::path(::testing::TempDir()) / ("kv_raster_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    CDovidDebugImage::ResetCount();
    // Folder, switch and counter are static and outlive the fixture, so they are put back at the
    // end or later tests would go on writing dumps.
    CDovidDebugImage::SetFolder(utf8_to_nstring(dir.string() + "/"));
    CDovidDebugImage::SetEnabled(true);
    Canvas(4, 4);
    // The hidden layer gets index 0 and the visible one index 1, the order in which the trace must
    // name them.
    Add(kLayer32Bpp, -1)->SetVisible(false);
    Add(kLayer32Bpp, -1);
    Refresh();
    CImage32 img(4, 4);
    // Three calls and one file in the end: workers -1 and 1 must leave nothing behind.
    for (const int worker : {-1, 1, 0})
        e.Raster()->RasterizeSlice(&img, nullptr, CRasterizeOption(), 0, 0, worker);
    CDovidDebugImage::SetEnabled(false);
    CDovidDebugImage::SetFolder({});
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(dir))
        files.push_back(f.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find("rasterize"), std::string::npos);
    std::ifstream in(files[0]);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second heading must follow directly on the ignored note, so nothing more may be traced
    // for the hidden layer.
    EXPECT_NE(text.find("*** Layer Index: 0 ***\nType: Bitmap\nLVF Ignored\n\n*** Layer Index: 1 ***"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Draw 32 bpp"), std::string::npos);
    fs::remove_all(dir);
    CDovidDebugImage::ResetCount();
}

// Two workers compositing different slices of one document at once, as the parallel forms do.
TEST_F(RasterizeSliceTest, TwoWorkersCompositeDifferentSlicesAtOnce)
{
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        RandomDocument doc(*this, 500 + seed, false);
        const CRasterizeOption opt = doc.Build(e);
        // Rendered by one thread before the workers start, as the result they have to match.
        const std::vector<TBpp32> want = Flatten(opt, 4, 0, -1, true);
        const int w = e.Width(), h = e.Height();
        std::vector<TBpp32> got(size_t(w) * h);
        // Worker 0 takes the even slices and worker 1 the odd ones: 20 rows make five slices, 0, 2
        // and 4 for one and 1 and 3 for the other. Their rows never overlap, so both can write to
        // got without a lock. The images are reused from slice to slice, so a pixel that
        // RasterizeSlice left untouched would carry over from the slice before.
        auto run = [&](int worker) {
            CImage32 img(w, 4);
            CImage64 img64(w, 4);
            for (int s = worker; s * 4 < h; s += 2) {
                e.Raster()->RasterizeSlice(&img, &img64, opt, s, 0, worker);
                for (int y = 0; y < 4 && s * 4 + y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        got[size_t(s * 4 + y) * w + x] = *img.PixelAddress(x, y);
            }
        };
        std::thread a(run, 0), b(run, 1);
        // Both must be joined before got is read and before the locals captured by reference go
        // out of scope.
        a.join();
        b.join();
        ASSERT_EQ(Diff(got, want), "") << "seed " << seed;
    }
}

// The 64-bit slice runs the same walk with its own kernels: narrowed, it stays within a level per step of
// the 32-bit slice (masking layers left out: their kernels onto 64 bits are not all there).
TEST_F(RasterizeSliceTest, The64BitSliceFollowsThe32BitOne)
{
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        RandomDocument doc(*this, 2000 + seed, true);
        doc.masking = false;
        const CRasterizeOption opt = doc.Build(e);
        const int w = e.Width(), h = e.Height();
        const int steps = 2 * e.LayerCount() + 1;
        for (int s = 0; s * 16 < h; ++s) {
            CImage32 img32(w, 16);
            CImage64 img64(w, 16);
            // The two depths are rendered by separate calls, so neither can borrow from the
            // other's result.
            e.Raster()->RasterizeSlice(&img32, nullptr, opt, s, 0, -1);
            e.Raster()->RasterizeSlice(nullptr, &img64, opt, s, 0, -1);
            for (int y = 0; y < 16 && s * 16 + y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const TBpp32 a = *img32.PixelAddress(x, y);
                    const TBpp32 b = Bpp32(*img64.PixelAddress(x, y));
                    ASSERT_LE(std::abs(a.a - b.a), steps) << "seed " << seed << " at " << x << ", " << y;
                    if (a.a < 8 || b.a < 8) continue;
                    ASSERT_LE(std::abs(a.r - b.r), steps) << "seed " << seed << " at " << x << ", " << y;
                    ASSERT_LE(std::abs(a.g - b.g), steps) << "seed " << seed << " at " << x << ", " << y;
                    ASSERT_LE(std::abs(a.b - b.b), steps) << "seed " << seed << " at " << x << ", " << y;
                }
        }
    }
}

// A mask or stencil layer of 8 or 16 bits removes the base's alpha by its coverage times its opacity, on
// the 32-bit slice and on the 64-bit one alike.
TEST_F(RasterizeSliceTest, MaskingLayersKeepTheirOpacityOnBothSliceDepths)
{
    const TBpp32 red(0, 0, 255, 255);
    // One canvas column per value: none, two in between, and full coverage.
    const int coverage[] = {0, 100, 200, 255};
    for (const TLayerType kind : {kLayer8Bpp, kLayer16Bpp})
        for (const int stencil : {0, 1})
            for (const int opacity : {255, 128, 37, 0}) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " stencil " + std::to_string(stencil) +
                             " opacity " + std::to_string(opacity));
                Canvas(4, 1);
                test::Paint(Add(kLayer32Bpp, -1)->Img32(), 0, 0, 4, 1, red);
                CDovidLayer* m = Add(kind, -1);
                m->SetMasking(true);
                m->SetMaskingType(stencil);
                m->SetAlpha(uint8_t(opacity));
                for (int x = 0; x < 4; ++x) {
                    if (kind == kLayer8Bpp)
                        test::Paint(m->Img8(), x, 0, 1, 1, TBpp8(uint8_t(coverage[x])));
                    else
                        test::Paint(m->Img16(), x, 0, 1, 1, TBpp16(uint16_t(coverage[x] * 257)));
                }
                Refresh();
                CRasterizeOption opt;
                // On a clear background the slice's alpha is just what is left of the base's.
                opt.BGColor = kClear;
                CImage32 img32(4, 1);
                CImage64 img64(4, 1);
                e.Raster()->RasterizeSlice(&img32, nullptr, opt, 0, 0, -1);
                e.Raster()->RasterizeSlice(nullptr, &img64, opt, 0, 0, -1);
                for (int x = 0; x < 4; ++x) {
                    // A stencil removes where coverage is missing. With coverage 100 and opacity
                    // 128, a mask removes 100 * 128 / 255 = 50 and leaves 205, while a stencil
                    // removes 155 * 128 / 255 = 77 and leaves 178. The division drops the
                    // fraction, hence the tolerance of one level.
                    const int removed = stencil ? 255 - coverage[x] : coverage[x];
                    const int want = 255 - removed * opacity / 255;
                    const TBpp32 a = *img32.PixelAddress(x, 0);
                    const TBpp32 b = Bpp32(*img64.PixelAddress(x, 0));
                    EXPECT_NEAR(a.a, want, 1) << "32-bit slice at " << x;
                    EXPECT_NEAR(b.a, want, 1) << "64-bit slice at " << x;
                    // Masking takes alpha away but must leave the red channel at full; where
                    // nothing is left the colour has no meaning and is not checked.
                    if (want > 0) {
                        EXPECT_EQ(b.r, 255) << "64-bit slice at " << x;
                    }
                }
            }
}
