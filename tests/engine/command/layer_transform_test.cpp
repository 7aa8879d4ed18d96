#include "engine/command/layer_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/document/layer_depth.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/layer_visit.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/transform/tile_transform.h"
#include "engine/view/view_floating.h"
#include "platform/keystate/keystate.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/painted_layer_document.h"
#include "tests/vesk/common/gui_app.h"
#include "vesk/mipmap/mipmap.h"
#include "vesk/mipmap/mipmap_reduce.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/texture_map.h"

namespace vesk::test {
namespace {

struct TransformFixture : LayerCommandFixture
{
    CDovidViewFloating& F() { return *view.Floating(); }

    // An opaque w x h block at canvas (x, y) in the layer's own depth.
    void Block(const wchar_t* name, int x, int y, int w, int h)
    {
        CDovidLayer* l = Layer(name);
        const int lx = x - l->OfsX(), ly = y - l->OfsY();
        switch (l->Type()) {
        case kLayer1Bpp:
            Paint(l->Img1(), lx, ly, w, h, TBpp1(1));
            break;
        case kLayer8Bpp:
            Paint(l->Img8(), lx, ly, w, h, TBpp8(200));
            break;
        case kLayer16Bpp:
            Paint(l->Img16(), lx, ly, w, h, TBpp16(50000));
            break;
        case kLayer64Bpp:
            Paint(l->Img64(), lx, ly, w, h, TBpp64(1000, 2000, 3000, 65535));
            break;
        default:
            Paint(l->Img32(), lx, ly, w, h, TBpp32::FromWord(0xFF102030));
            break;
        }
    }
    // The layer's pixel at canvas (x, y), 0 outside its image.
    static uint64_t At(const CDovidLayer* l, int x, int y)
    {
        const int lx = x - l->OfsX(), ly = y - l->OfsY();
        if (lx < 0 || ly < 0 || lx >= l->Width() || ly >= l->Height()) return 0;
        switch (l->Type()) {
        case kLayer1Bpp:
            return l->Img1().PixelGet(lx, ly).v;
        case kLayer8Bpp:
            return l->Img8().PixelGet(lx, ly);
        case kLayer16Bpp:
            return l->Img16().PixelGet(lx, ly);
        case kLayer64Bpp:
            return l->Img64().PixelGet(lx, ly).Word();
        default:
            return l->Img32().PixelGet(lx, ly).Word();
        }
    }
    // The picture of the layer over the canvas and a margin around it, row by row: a move re-bases a layer
    // image, so equal pictures may sit in images of other sizes and offsets.
    std::string Picture(const wchar_t* name)
    {
        const CDovidLayer* l = Layer(name);
        std::string s;
        for (int y = -140; y < kSide + 140; ++y) {
            uint64_t h = 0;
            for (int x = -140; x < kSide + 140; ++x)
                h = h * 1000003 + At(l, x, y);
            s += std::to_string(h) + ",";
        }
        return s;
    }
    static uint16_t MaskAt(const CDovidLayer* l, int x, int y)
    {
        const CDovidLayerMask* m = l->Mask();
        return m->img.PixelGet(x - m->OfsX(), y - m->OfsY());
    }
    void SelectRect(int x, int y, int w, int h)
    {
        CDovidSelect* sel = e.CurrentSelect();
        Paint(sel->img, x, y, w, h, TBpp8(255));
        sel->ants.GetRegion(&sel->img);
    }
    int Commit(int filter = PGF_NEAREST, TProgressCallback progress = nullptr)
    {
        return EventLayerTransform(event, filter, true, progress);
    }
    // A one-pixel black and white checker in the 32-bit layer's own coordinates: its reductions are grey,
    // while sampling it sparsely picks single black or white pixels.
    static void Checker(CImageTile32& image, int x, int y, int w, int h)
    {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                image.PixelSet(x + i, y + j, TBpp32::FromWord((i + j) % 2 ? 0xFFFFFFFF : 0xFF000000));
    }
    // The canvas centre of the rotate-zoom in an image at (ox, oy).
    double CentreX(int ox) { return F().TransformOfsX_Align() + F().Rect().x + F().Rect().width / 2.0 - ox; }
    double CentreY(int oy) { return F().TransformOfsY_Align() + F().Rect().y + F().Rect().height / 2.0 - oy; }
};

// What the source, scaled about (cx, cy) by zoom with the filter, draws onto an empty w x h image.
CImageTile32 RotZoomed(const CImageTile32& src, int w, int h, double cx, double cy, double zoom, int filter)
{
    CImageTile32 out(w, h);
    CTexmapInfo info;
    info.filter = filter;
    info.opacity = 255;
    CDovidAct::RotZoom32(&info, &out, &src, cx, cy, 0, zoom, zoom, false, false);
    return out;
}

// The pixels of a and b that differ (sizes must match).
int Differences(const CImageTile32& a, const CImageTile32& b)
{
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += a.PixelGet(x, y).Word() != b.PixelGet(x, y).Word();
    return n;
}

// A copy of the image with its reduced copies, as the commit builds them for a strong reduction.
struct Reduced
{
    CImageTile32 image;
    CMipmapTile32 levels;
    explicit Reduced(const CImageTile32& src) : image(src)
    {
        levels.source = &image;
        levels.Resize();
        CMipmapBoost::UpdateParallelCommon(levels, 0, 0, image.width, image.height, false);
        levels.Optimize(0, 0, image.width, image.height);
    }
};

// Every transform kind at every depth, with a whole-pixel move in it so that all filters land exactly on
// texel centres: the block arrives shifted, nothing else changes, one undo step puts it all back.
TEST(LayerTransform, EachKindMovesEveryDepthExactlyInOneUndoStep)
{
    const wchar_t* layers[] = {L"1bit", L"8bit", L"16bit", L"32bit", L"64bit"};
    for (const wchar_t* name : layers)
        for (int kind = 0; kind < 3; ++kind)
            for (int filter : {PGF_NEAREST, PGF_BILINEAR, PGF_BICUBIC}) {
                SCOPED_TRACE(::testing::Message() << std::string(name, name + wcslen(name)) << " kind "
                                                  << kind << " filter " << filter);
                TransformFixture f;
                f.Activate(name);
                f.Block(name, 40, 50, 30, 20);
                const std::string before = f.Picture(name);
                const int steps = f.undo.Count();
                if (kind == 0) {
                    f.F().BeginTransform();
                    f.F().SetTransformOfsX(12);
                    f.F().SetTransformOfsY(-7);
                } else {
                    kind == 1 ? f.F().BeginTransformFree() : f.F().BeginTransformMesh();
                    f.F().MoveOffset(12, -7);
                }
                EXPECT_EQ(f.Commit(filter), kLayerTransformUpdate);
                EXPECT_FALSE(f.F().Active());
                const CDovidLayer* l = f.Layer(name);
                EXPECT_NE(f.At(l, 52, 43), 0u);
                EXPECT_NE(f.At(l, 81, 62), 0u);
                EXPECT_EQ(f.At(l, 51, 43), 0u);
                EXPECT_EQ(f.At(l, 82, 62), 0u);
                EXPECT_EQ(f.At(l, 52, 63), 0u);
                EXPECT_EQ(f.At(l, 40, 68), 0u); // the source is erased
                EXPECT_EQ(f.undo.Count(), steps + 1);
                EXPECT_EQ(f.Last(), "Transform");
                f.Undo();
                EXPECT_EQ(f.Picture(name), before);
            }
}

// A layer grown past the size whose undo records are packed by tile rows, on one thread and on the workers:
// undoing each of two transforms (the second turns what the first grew, over the same tiles) gives back the
// whole document state before it, and redoing them the state after each, byte for byte. Each commit of the
// whole layer gives the layer its own tiles back for the record.
TEST(LayerTransform, LargeLayerTransformsUndoAndRedoExactlyOnTheWorkers)
{
    const bool multi = NMultiThread();
    const int threads = NMaxThread();
    for (const int workers : {1, 8}) {
        SCOPED_TRACE(::testing::Message() << workers << " workers");
        NSetMultiThread(workers > 1);
        NSetMaxThread(workers);
        TransformFixture f;
        f.Activate(L"32bit");
        CImageTile32& image = f.Layer(L"32bit")->Img32();
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint32_t a = (x * 7 + y * 3) % 53 == 0 ? 0x80000000u : 0xFF000000u;
                image.PixelSet(x, y,
                               TBpp32::FromWord(a | ((uint32_t(x * 5 + y) << 16) & 0xFF0000u) |
                                                ((uint32_t(x ^ y) << 8) & 0xFF00u) |
                                                (uint32_t(y * 3) & 0xFFu)));
            }
        auto transform = [&f](double angle, double zoom, int filter) {
            return [&f, angle, zoom, filter] {
                f.F().BeginTransform();
                f.F().SetTransformRot(angle);
                f.F().SetTransformZoomX(zoom);
                f.F().SetTransformZoomY(zoom);
                EXPECT_EQ(f.Commit(filter), kLayerTransformUpdate);
            };
        };
        // The first grows the 256 x 256 layer to over 100 tiles; the second records and turns that.
        EXPECT_EQ(f.UndoEach({transform(0.3, 4.5, PGF_BILINEAR), transform(-0.5, 0.8, PGF_NEAREST)}), "");
        EXPECT_GE(int64_t(f.Layer(L"32bit")->Img32().tileCount), 64);
    }
    NSetMultiThread(multi);
    NSetMaxThread(threads);
}

// An untouched free transform still commits, and gives back every pixel bit for bit, also where the
// block has soft edges.
TEST(LayerTransform, IdentityFreeTransformIsBitExactAtEveryDepth)
{
    for (const wchar_t* name : {L"1bit", L"8bit", L"16bit", L"32bit", L"64bit"})
        for (int filter : {PGF_NEAREST, PGF_BILINEAR, PGF_BICUBIC}) {
            // The 64-bit bicubic sampler does not yet give back the texel at a texel centre.
            if (filter == PGF_BICUBIC && std::wstring(name) == L"64bit") continue;
            SCOPED_TRACE(::testing::Message() << std::string(name, name + wcslen(name)) << " " << filter);
            TransformFixture f;
            f.Activate(name);
            f.Block(name, 30, 30, 50, 40);
            f.Block(name, 100, 31, 3, 3);
            const std::string before = f.Picture(name);
            f.F().BeginTransformFree();
            EXPECT_EQ(f.Commit(filter), kLayerTransformUpdate);
            EXPECT_EQ(f.Picture(name), before);
        }
}

TEST(LayerTransform, RotateAndScaleTurnTheBlockAboutItsCentre)
{
    TransformFixture f;
    f.Block(L"32bit", 100, 120, 40, 10); // centre (120, 125)
    f.F().BeginTransform();
    f.F().SetTransformRot(M_PI / 2);
    f.F().SetTransformZoomX(2.0);
    ASSERT_EQ(f.Commit(PGF_BILINEAR), kLayerTransformUpdate);
    const CDovidLayer* l = f.Layer(L"32bit");
    // 80 x 10 turned upright: 10 wide, 80 high about the same centre.
    EXPECT_NE(f.At(l, 120, 90), 0u);
    EXPECT_NE(f.At(l, 120, 160), 0u);
    EXPECT_EQ(f.At(l, 120, 80), 0u);
    EXPECT_EQ(f.At(l, 130, 125), 0u);
    EXPECT_EQ(f.At(l, 101, 125), 0u);
}

TEST(LayerTransform, SeveralLayersAndAFolderChildUndoAsOneStep)
{
    TransformFixture f;
    f.Block(L"8bit", 10, 10, 20, 20);
    f.Block(L"32bit", 60, 10, 20, 20);
    f.Block(L"child", 110, 10, 20, 20);
    const std::string b8 = f.Picture(L"8bit"), b32 = f.Picture(L"32bit"), bc = f.Picture(L"child");
    f.Select({L"8bit", L"32bit", L"folder"});
    const int steps = f.undo.Count();
    f.F().BeginTransform();
    f.F().SetTransformOfsY(30);
    ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
    EXPECT_NE(f.At(f.Layer(L"8bit"), 15, 45), 0u);
    EXPECT_NE(f.At(f.Layer(L"32bit"), 65, 45), 0u);
    EXPECT_NE(f.At(f.Layer(L"child"), 115, 45), 0u);
    EXPECT_EQ(f.At(f.Layer(L"child"), 115, 15), 0u);
    EXPECT_EQ(f.undo.Count(), steps + 1);
    f.Undo();
    EXPECT_EQ(f.Picture(L"8bit"), b8);
    EXPECT_EQ(f.Picture(L"32bit"), b32);
    EXPECT_EQ(f.Picture(L"child"), bc);
}

TEST(LayerTransform, FolderChildMovesOnlyItsSelectedPart)
{
    TransformFixture f;
    f.Block(L"child", 10, 10, 60, 20);
    const std::string before = f.Picture(L"child");
    f.SelectRect(10, 10, 30, 20);
    f.Select({L"folder"});
    f.F().BeginMovePart(true);
    f.F().SetTransformOfsY(40);
    ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
    const CDovidLayer* c = f.Layer(L"child");
    EXPECT_NE(f.At(c, 15, 55), 0u); // the selected half arrived
    EXPECT_EQ(f.At(c, 15, 15), 0u); // and left
    EXPECT_NE(f.At(c, 55, 15), 0u); // the other half stayed
    EXPECT_EQ(f.At(c, 55, 55), 0u);
    f.Undo();
    EXPECT_EQ(f.Picture(L"child"), before);
    EXPECT_EQ(f.e.CurrentSelect()->img.PixelGet(15, 15), 255);
}

// A strong reduction of a layer is drawn from its half-size copy at twice the scale, unless the filter is
// nearest, which samples the full source.
TEST(LayerTransform, StrongReductionOfALayerDrawsFromTheHalfSizeCopy)
{
    for (int filter : {PGF_BILINEAR, PGF_NEAREST}) {
        SCOPED_TRACE(filter);
        TransformFixture f;
        CDovidLayer* l = f.Layer(L"32bit");
        TransformFixture::Checker(l->Img32(), 40, 40, 64, 48);
        const std::string before = f.Picture(L"32bit");
        f.F().BeginTransform();
        f.F().SetTransformZoomX(0.3);
        f.F().SetTransformZoomY(0.3);
        ASSERT_EQ(f.F().Num(), 1);
        const CDovidViewFloating::LayerData& d = f.F().Layer(0);
        ASSERT_NE(d.Level32(1), nullptr);
        const Reduced full(*d.Level32(0)), half(*d.Level32(1));
        const double cx = f.CentreX(l->OfsX()), cy = f.CentreY(l->OfsY());
        const CImageTile32 fromFull = RotZoomed(full.image, l->Width(), l->Height(), cx, cy, 0.3, filter);
        const CImageTile32 fromHalf = RotZoomed(half.image, l->Width(), l->Height(), cx, cy, 0.6, filter);
        ASSERT_GT(Differences(fromFull, fromHalf), 0); // the fixture tells the two apart
        ASSERT_EQ(f.Commit(filter), kLayerTransformUpdate);
        EXPECT_EQ(Differences(l->Img32(), filter == PGF_NEAREST ? fromFull : fromHalf), 0);
        f.Undo();
        EXPECT_EQ(f.Picture(L"32bit"), before);
    }
}

// A folder child without a selection is cleared, then its rectangle is drawn in place from the reduced
// copy that the scale asks for, whatever the filter.
TEST(LayerTransform, FolderChildIsClearedAndDrawnFromItsReducedCopy)
{
    for (int filter : {PGF_BILINEAR, PGF_NEAREST}) {
        SCOPED_TRACE(filter);
        TransformFixture f;
        CDovidLayer* c = f.Layer(L"child");
        TransformFixture::Checker(c->Img32(), 40, 40, 64, 48);
        Paint(c->Img32(), 150, 150, 10, 10, TBpp32::FromWord(0xFF102030));
        const std::string before = f.Picture(L"child");
        const CImageTile32 saved(c->Img32());
        f.Select({L"folder"});
        f.F().BeginTransform();
        f.F().SetTransformZoomX(0.3);
        f.F().SetTransformZoomY(0.3);
        const NRECT r = f.F().Rect();
        CImageTile32 part(r.width, r.height);
        CBltInfo<TBpp32> copy(kBltCopy);
        CImageTile32::Blt(&copy, &part, 0, 0, &saved, r.x - c->OfsX(), r.y - c->OfsY(), r.width, r.height);
        const Reduced reduced(part);
        const CImageTile32 expected = RotZoomed(*reduced.levels.levels[0], c->Width(), c->Height(),
                                                f.CentreX(c->OfsX()), f.CentreY(c->OfsY()), 0.6, filter);
        ASSERT_EQ(f.Commit(filter), kLayerTransformUpdate);
        EXPECT_EQ(Differences(c->Img32(), expected), 0);
        EXPECT_EQ(f.At(c, 155, 155), 0u); // the small block was cleared and drawn near the centre
        f.Undo();
        EXPECT_EQ(f.Picture(L"child"), before);
    }
}

// A pen layer inside a transformed folder keeps its strokes with the folder's pixels.
TEST(LayerTransform, PenLayerInAFolderMovesItsStrokes)
{
    TransformFixture f;
    const int folder = f.Layer(L"folder")->ID();
    f.Layer(L"pen")->SetParentID(folder);
    f.Layer(L"vector")->SetParentID(folder);
    CDovidLayer* pen = f.Layer(L"pen");
    CPenObject stroke;
    stroke.Points().push_back(CStrokePoint{30, 40, 1});
    pen->Pen().AppendObject(stroke);
    f.Block(L"child", 20, 20, 30, 30);
    f.Select({L"folder"});
    f.F().BeginTransform();
    f.F().SetTransformOfsX(10);
    f.F().SetTransformOfsY(-4);
    ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
    EXPECT_NE(f.At(f.Layer(L"child"), 31, 17), 0u);
    EXPECT_NEAR(pen->Pen().Object(0).Points()[0].x, 40, 1e-9);
    EXPECT_NEAR(pen->Pen().Object(0).Points()[0].y, 36, 1e-9);
    f.Undo();
    EXPECT_EQ(pen->Pen().Object(0).Points()[0].x, 30);
    EXPECT_EQ(pen->Pen().Object(0).Points()[0].y, 40);
}

std::string Text(const NRECT& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// The vector objects of a vector layer inside a transformed folder follow the folder the way its preview
// showed them: a move carries every vertex and box, a half turn about the part's centre maps them through
// it; one undo step puts them back.
TEST(LayerTransform, VectorChildOfAFolderFollowsTheTransform)
{
    struct Case
    {
        const char* name;
        std::function<void(CDovidViewFloating&)> shape;
        // Where the polygon's first vertex (24, 24) and the box (30, 30, 10, 10) land.
        double vx, vy;
        NRECT box;
        double rotation;
    };
    const double pi = 3.14159265358979323846;
    const Case cases[] = {
        {"move",
         [](CDovidViewFloating& fl) {
             fl.SetTransformOfsX(10);
             fl.SetTransformOfsY(-4);
         },
         34, 20, NRECT(40, 26, 10, 10), 0},
        // The half turn is about the part's centre (35, 35).
        {"half turn", [pi](CDovidViewFloating& fl) { fl.SetTransformRot(pi); }, 46, 46, NRECT(30, 30, 10, 10),
         pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransformFixture f;
        CDovidLayer* vector = f.Layer(L"vector");
        vector->SetParentID(f.Layer(L"folder")->ID());
        CDovidVector* polygon = vector->Vector().List().Add();
        polygon->SetPolygon({{24, 24}, {46, 24}, {46, 46}}, false, 1.0);
        CDovidVector* box = vector->Vector().List().Add();
        box->SetRect(30, 30, 10, 10);
        f.Block(L"child", 20, 20, 30, 30);
        f.Select({L"folder"});
        f.F().BeginTransform();
        // The part spans the block and a pixel around it: its centre is (35, 35).
        ASSERT_EQ(Text(f.F().Rect()), Text(NRECT(19, 19, 32, 32)));
        c.shape(f.F());
        ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
        EXPECT_NEAR(polygon->points[0].x, c.vx, 1e-9);
        EXPECT_NEAR(polygon->points[0].y, c.vy, 1e-9);
        EXPECT_EQ(Text(box->rect), Text(c.box));
        EXPECT_NEAR(box->rotation, c.rotation, 1e-9);
        f.Undo();
        CDovidVectorList& list = f.Layer(L"vector")->Vector().List();
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Get(0)->points[0].x, 24);
        EXPECT_EQ(list.Get(0)->points[0].y, 24);
        EXPECT_EQ(Text(list.Get(1)->rect), Text(NRECT(30, 30, 10, 10)));
        EXPECT_EQ(list.Get(1)->rotation, 0);
    }
}

// A text layer in a transformed folder follows it as the folder's pixels do: a raster copy of its
// rendering, made a sibling in the same folder, lands where the text is rendered anew, turned and scaled
// the same way; free and mesh transforms only move it. Undo gives the block back.
TEST(LayerTransform, TextChildOfAFolderTurnsScalesAndMovesWithIt)
{
    vesk_test::App();
    const double pi = 3.14159265358979323846;
    struct Case
    {
        const char* name;
        double angle, zoom;
        int kind; // 0 rotate-zoom, 1 free, 2 mesh
        double rot, cs;
    };
    const Case cases[] = {
        {"quarter turn", pi / 2, 1.0, 0, pi / 2, 40},
        {"turn back and scale", -pi / 2, 1.5, 0, -pi / 2, 60},
        {"free move", 0, 1.0, 1, 0, 40},
        {"mesh move", 0, 1.0, 2, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransformFixture f;
        CDovidLayer* folder = f.Layer(L"folder");
        f.Activate(L"child");
        CDovidLayer* text = f.AddTextLine(L"L7", 60, 50);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->ParentID(), folder->ID());
        const NRECT painted = text->ColoredRectCanvas();
        ASSERT_GT(painted.width, 10);
        // The raster twin: the text's rendering copied into the folder's 32-bit child at the same place.
        CDovidLayer* child = f.Layer(L"child");
        child->Img32().Clear();
        for (int y = 0; y < text->Img32().height; ++y)
            for (int x = 0; x < text->Img32().width; ++x)
                child->Img32().PixelSet(text->Text().OfsX() + x - child->OfsX(),
                                        text->Text().OfsY() + y - child->OfsY(),
                                        text->Img32().PixelGet(x, y));
        const std::string before = UndoState(f.e);
        f.e.SetActive(f.Index(L"folder"));
        f.Select({L"folder"});
        if (c.kind == 0) {
            f.F().BeginTransform();
            f.F().SetTransformRot(c.angle);
            f.F().SetTransformZoomX(c.zoom);
            f.F().SetTransformZoomY(c.zoom);
            f.F().SetTransformOfsX(7);
            f.F().SetTransformOfsY(-5);
        } else {
            c.kind == 1 ? f.F().BeginTransformFree() : f.F().BeginTransformMesh();
            f.F().MoveOffset(7, -5);
        }
        ASSERT_EQ(f.Commit(PGF_BILINEAR), kLayerTransformUpdate);
        text = nullptr;
        for (int i = 0; i < f.e.LayerCount(); ++i)
            if (f.e.LayerAt(i)->IsText()) text = f.e.LayerAt(i);
        ASSERT_NE(text, nullptr);
        EXPECT_NEAR(text->Text().TB().rotRad, c.rot, 1e-9);
        EXPECT_NEAR(text->Text().TB().cs, c.cs, 1e-9);
        // Inked pixels of the text that the raster twin inks too, and of the twin that the text inks, and
        // where the ink of each is centred.
        child = f.Layer(L"child");
        int both = 0, textOnly = 0, twinOnly = 0;
        double tx = 0, ty = 0, cx = 0, cy = 0;
        for (int y = -64; y < InputFixture::kSide + 64; ++y)
            for (int x = -64; x < InputFixture::kSide + 64; ++x) {
                const int lx = x - text->Text().OfsX(), ly = y - text->Text().OfsY();
                const bool a = lx >= 0 && ly >= 0 && lx < text->Img32().width && ly < text->Img32().height &&
                               text->Img32().PixelGet(lx, ly).a > 128;
                const bool b = f.At(child, x, y) >> 24 > 128;
                both += a && b;
                textOnly += a && !b;
                twinOnly += b && !a;
                if (a) tx += x, ty += y;
                if (b) cx += x, cy += y;
            }
        ASSERT_GT(both + textOnly, 0);
        ASSERT_GT(both + twinOnly, 0);
        EXPECT_NEAR(tx / (both + textOnly), cx / (both + twinOnly), 1.5);
        EXPECT_NEAR(ty / (both + textOnly), cy / (both + twinOnly), 1.5);
        EXPECT_GT(2 * both, textOnly + twinOnly) << both << " " << textOnly << " " << twinOnly;
        f.Undo();
        EXPECT_EQ(UndoState(f.e), before);
    }
}

// With the path tool on a pen layer that has selected strokes only those strokes follow the transform;
// with another tool, or nothing selected, every stroke does.
TEST(LayerTransform, PathToolMovesOnlyTheSelectedStrokesOfAPenLayer)
{
    struct Case
    {
        const char* name;
        bool pathTool, selectFirst;
        double secondX; // where the second stroke's sample lands
    };
    const Case cases[] = {{"path tool, first selected", true, true, 60},
                          {"path tool, none selected", true, false, 70},
                          {"brush tool, first selected", false, true, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransformFixture f;
        CDovidLayer* pen = f.Layer(L"pen");
        for (double x : {30.0, 60.0}) {
            CPenObject stroke;
            stroke.Points().push_back(CStrokePoint{x, 40, 1});
            stroke.selected = c.selectFirst && x == 30.0;
            pen->Pen().AppendObject(stroke);
        }
        pen->OnUpdatePen();
        if (c.pathTool)
            f.Tool().SetPath();
        else
            f.Tool().SetBrushPen();
        f.Block(L"8bit", 20, 20, 60, 30); // gives the transform its rectangle
        f.Select({L"8bit", L"pen"});
        f.F().BeginTransform();
        f.F().SetTransformOfsX(10);
        ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
        EXPECT_NEAR(pen->Pen().Object(0).Points()[0].x, 40, 1e-9);
        EXPECT_NEAR(pen->Pen().Object(1).Points()[0].x, c.secondX, 1e-9);
        f.Undo();
        EXPECT_EQ(pen->Pen().Object(0).Points()[0].x, 30);
        EXPECT_EQ(pen->Pen().Object(1).Points()[0].x, 60);
    }
}

// The transformed mask is laid over the mask: a partly removing value that lands on another adds to it
// instead of replacing it.
TEST(LayerTransform, MaskIsComposedOverWhatItLandsOn)
{
    TransformFixture f;
    CDovidLayer* l = f.Layer(L"32bit");
    CDovidLayerMask* m = l->Mask();
    l->Prop().MaskLink = true;
    Paint(m->img, 0, 0, m->Width(), m->Height(), TBpp16(0));
    Paint(m->img, 20 - m->OfsX(), 20 - m->OfsY(), 20, 20, TBpp16(30000));
    Paint(m->img, 60 - m->OfsX(), 20 - m->OfsY(), 40, 20, TBpp16(40000));
    std::string before;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            before += std::to_string(f.MaskAt(l, x, y)) + ",";
    f.SelectRect(20, 20, 20, 20);
    f.F().BeginMovePart(true);
    f.F().SetTransformOfsX(50); // onto x 70 to 89, half over the 40000 band
    ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
    const uint16_t composed = uint16_t(div65535_64(30000ull * 65535 + (65535ull - 30000) * 40000));
    EXPECT_EQ(f.MaskAt(l, 75, 30), composed);
    EXPECT_EQ(f.MaskAt(l, 95, 30), 40000); // the band beyond the part stays
    EXPECT_EQ(f.MaskAt(l, 65, 30), 40000);
    EXPECT_EQ(f.MaskAt(l, 30, 30), 0); // cut at the source
    f.Undo();
    std::string after;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            after += std::to_string(f.MaskAt(l, x, y)) + ",";
    EXPECT_EQ(after, before);
}

// A mesh transform of a pen layer moves its stroke points with the mesh, and undo puts them back.
TEST(LayerTransform, PenStrokesFollowTheMesh)
{
    TransformFixture f;
    CDovidLayer* pen = f.Layer(L"pen");
    CPenObject stroke;
    stroke.Points().push_back(CStrokePoint{30, 40, 1});
    stroke.Points().push_back(CStrokePoint{60, 45, 1});
    stroke.Points().push_back(CStrokePoint{200, 10, 1}); // outside the rectangle
    pen->Pen().AppendObject(stroke);
    f.Select({L"pen"});
    f.SelectRect(20, 30, 50, 30);
    f.F().BeginTransformMesh();
    f.F().MoveOffset(7, -5);
    ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
    const std::vector<CStrokePoint>& pts = pen->Pen().Object(0).Points();
    ASSERT_EQ(pts.size(), 3u);
    const double want[3][2] = {{37, 35}, {67, 40}, {207, 5}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(pts[k].x, want[k][0], 1e-9) << k;
        EXPECT_NEAR(pts[k].y, want[k][1], 1e-9) << k;
    }
    f.Undo();
    const std::vector<CStrokePoint>& back = pen->Pen().Object(0).Points();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].x, 30);
    EXPECT_EQ(back[1].y, 45);
    EXPECT_EQ(back[2].x, 200);
}

TEST(LayerTransform, CutPartCarriesTheSelectionCopyLeavesSourceAndMask)
{
    for (bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        TransformFixture f;
        CDovidLayer* l = f.Layer(L"32bit");
        l->Prop().MaskLink = true;
        Paint(l->Mask()->img, 0, 0, l->Mask()->Width(), l->Mask()->Height(), TBpp16(0));
        Paint(l->Mask()->img, 20 - l->Mask()->OfsX(), 20 - l->Mask()->OfsY(), 20, 20, TBpp16(65535));
        f.Block(L"32bit", 20, 20, 20, 20);
        f.SelectRect(20, 20, 20, 20);
        f.Activate(L"32bit");
        f.F().BeginMovePart(cut);
        f.F().SetTransformOfsX(50);
        ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
        EXPECT_NE(f.At(l, 75, 30), 0u);
        EXPECT_EQ(f.At(l, 30, 30) != 0, !cut);
        EXPECT_EQ(f.MaskAt(l, 75, 30), 65535);
        EXPECT_EQ(f.MaskAt(l, 30, 30), cut ? 0 : 65535);
        const CImageTile8& sel = f.e.CurrentSelect()->img;
        EXPECT_EQ(sel.PixelGet(75, 30), cut ? 255 : 0);
        EXPECT_EQ(sel.PixelGet(30, 30), cut ? 0 : 255);
        if (cut) {
            f.Undo();
            EXPECT_EQ(f.e.CurrentSelect()->img.PixelGet(30, 30), 255);
            EXPECT_NE(f.At(l, 30, 30), 0u);
            EXPECT_EQ(f.At(l, 75, 30), 0u);
        }
    }
}

TEST(LayerTransform, LockedAndHiddenLayersKeepTheirPixels)
{
    TransformFixture f;
    f.Block(L"8bit", 10, 10, 20, 20);
    f.Block(L"32bit", 60, 10, 20, 20);
    f.Block(L"64bit", 110, 10, 20, 20);
    f.Select({L"8bit", L"32bit", L"64bit"});
    f.Layer(L"8bit")->SetLocked(true);
    f.Layer(L"64bit")->SetVisible(false);
    const std::string b8 = f.Picture(L"8bit"), b64 = f.Picture(L"64bit");
    f.F().BeginTransform();
    f.F().SetTransformOfsX(5);
    ASSERT_EQ(EventLayerTransform(f.event, PGF_NEAREST, false), kLayerTransformUpdate);
    EXPECT_EQ(f.Picture(L"8bit"), b8);
    EXPECT_EQ(f.Picture(L"64bit"), b64);
    EXPECT_NE(f.At(f.Layer(L"32bit"), 82, 15), 0u);
}

// Growth on the left and top goes in whole tiles with the offset following; on the right and bottom by
// the exact amount.
TEST(LayerTransform, LayersGrowLeftTopByTilesRightBottomExactly)
{
    struct Case
    {
        int x, dx, width, ofsX;
    };
    const Case cases[] = {{0, -10, 256 + 128, -128}, {236, 10, 266, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dx);
        TransformFixture f;
        CDovidLayer* l = f.Layer(L"32bit");
        ASSERT_EQ(l->Width(), 256);
        f.Block(L"32bit", k.x, 100, 20, 20);
        f.F().BeginTransformFree();
        f.F().MoveOffset(k.dx, 0);
        ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
        EXPECT_EQ(l->Width(), k.width);
        EXPECT_EQ(l->OfsX(), k.ofsX);
        EXPECT_NE(f.At(l, k.x + k.dx, 105), 0u);
        EXPECT_NE(f.At(l, k.x + k.dx + 19, 105), 0u);
    }
}

// A part moved onto a tile that is one uniform value, not yet made of pixels, lands as it lands on pixels
// of that value, and the rest of the tile keeps the value: at every depth, on one thread and the workers.
TEST(LayerTransform, PartLandsOnAUniformTileAsOnItsPixels)
{
    const bool multi = NMultiThread();
    const int threads = NMaxThread();
    for (const int workers : {1, 8})
        for (const wchar_t* name : {L"1bit", L"8bit", L"16bit", L"32bit", L"64bit"}) {
            SCOPED_TRACE(::testing::Message() << std::string(name, name + wcslen(name)) << " " << workers);
            NSetMultiThread(workers > 1);
            NSetMaxThread(workers);
            auto run = [name](bool pixels) {
                TransformFixture f;
                CDovidLayer* l = f.Layer(name);
                f.Activate(name);
                f.Select({name});
                // Tile (1, 0) of the layer holds one value, as a uniform tile or as pixels.
                auto set = [&](auto& image, auto value) {
                    if (pixels)
                        Paint(image, 128, 0, 128, 128, value);
                    else
                        image.SetTileColor(1, 0, value);
                };
                switch (l->Type()) {
                case kLayer1Bpp:
                    set(l->Img1(), TBpp1(1));
                    break;
                case kLayer8Bpp:
                    set(l->Img8(), TBpp8(77));
                    break;
                case kLayer16Bpp:
                    set(l->Img16(), TBpp16(12345));
                    break;
                case kLayer64Bpp:
                    set(l->Img64(), TBpp64(5, 6, 7, 65535));
                    break;
                default:
                    set(l->Img32(), TBpp32::FromWord(0xFF445566));
                    break;
                }
                EXPECT_GE(l->Width(), 256);
                const int tileX = 128 + l->OfsX(), tileY = l->OfsY();
                const uint64_t value = f.At(l, tileX + 100, tileY + 100);
                EXPECT_NE(value, 0u);
                f.Block(name, 20, 20, 20, 20);
                f.SelectRect(20, 20, 20, 20);
                f.F().BeginMovePart(false);
                f.F().SetTransformOfsX(tileX + 10 - 20);
                f.F().SetTransformOfsY(tileY + 10 - 20);
                EXPECT_EQ(f.Commit(), kLayerTransformUpdate);
                for (const auto& [x, y] : {std::pair{0, 0}, {100, 100}, {127, 5}, {5, 127}, {35, 15}})
                    EXPECT_EQ(f.At(l, tileX + x, tileY + y), value) << x << "," << y;
                EXPECT_NE(f.At(l, 30, 30), 0u); // a copy leaves its source
                return f.Picture(name);
            };
            EXPECT_EQ(run(false), run(true));
        }
    NSetMultiThread(multi);
    NSetMaxThread(threads);
}

bool Cancel(CCallbackInfo)
{
    return false;
}

// Every report passes the process-wide progress throttle.
uint64_t AdvancingClock()
{
    static std::atomic<uint64_t> clock{0};
    return clock += 1000;
}

// A cancel and a growth no image can take both leave every layer, the selection and the history as they
// were, and end the floating operation.
TEST(LayerTransform, CancelAndRefusedGrowthPutEverythingBack)
{
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how == 0 ? "cancel" : "growth");
        TransformFixture f;
        f.Block(L"8bit", 10, 10, 20, 20);
        f.Block(L"32bit", 60, 10, 20, 20);
        f.SelectRect(0, 0, 100, 40);
        f.Select({L"8bit", L"32bit"});
        const std::string b8 = f.Picture(L"8bit"), b32 = f.Picture(L"32bit");
        const int steps = f.undo.Count();
        f.F().BeginMovePart(true);
        f.F().SetTransformOfsX(30);
        if (how == 1) {
            f.F().SetTransformZoomX(1e7);
            f.F().SetTransformZoomY(1e7);
        }
        CCallbackInfo::SetClock(AdvancingClock);
        EXPECT_EQ(f.Commit(PGF_BILINEAR, how == 0 ? &Cancel : nullptr), 0);
        CCallbackInfo::SetClock(nullptr);
        EXPECT_FALSE(f.F().Active());
        EXPECT_EQ(f.Picture(L"8bit"), b8);
        EXPECT_EQ(f.Picture(L"32bit"), b32);
        EXPECT_EQ(f.Layer(L"32bit")->Width(), 256);
        EXPECT_EQ(f.e.CurrentSelect()->img.PixelGet(5, 5), 255);
        EXPECT_EQ(f.undo.Count(), steps);
    }
}

// Cancels at the first report after the watched mask has grown: the mask is the last plane of the commit,
// so by then every other plane is written.
const CDovidLayerMask* watchedMask = nullptr;
std::atomic<int> watchedWidth{0};
std::atomic<bool> cancelled{false};
bool CancelOnceTheMaskGrew(CCallbackInfo)
{
    if (watchedMask->Width() <= watchedWidth) return true;
    cancelled = true;
    return false;
}

// A cancel while the mask is drawn, when every other plane is already written, still puts back the
// layer, the folder child, the grown mask and the selection.
TEST(LayerTransform, LateCancelPutsLayersChildMaskAndSelectionBack)
{
    TransformFixture f;
    CDovidLayer* l = f.Layer(L"32bit");
    l->Prop().MaskLink = true;
    CDovidLayerMask* m = l->Mask();
    // Several tiles wide, so that the mask's drawing reports progress.
    Paint(m->img, 10 - m->OfsX(), 10 - m->OfsY(), 230, 200, TBpp16(50000));
    f.Block(L"32bit", 10, 10, 40, 30);
    f.Block(L"child", 20, 15, 20, 20);
    f.SelectRect(0, 0, 250, 220);
    f.Select({L"32bit", L"folder"});
    const std::string b32 = f.Picture(L"32bit"), bc = f.Picture(L"child");
    const int maskWidth = m->Width(), steps = f.undo.Count();
    f.F().BeginMovePart(true);
    f.F().SetTransformOfsX(-30); // past the mask's left edge: the mask grows
    watchedMask = m;
    watchedWidth = maskWidth;
    cancelled = false;
    CCallbackInfo::SetClock(AdvancingClock);
    EXPECT_EQ(f.Commit(PGF_BILINEAR, &CancelOnceTheMaskGrew), 0);
    CCallbackInfo::SetClock(nullptr);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(f.F().Active());
    EXPECT_EQ(f.Picture(L"32bit"), b32);
    EXPECT_EQ(f.Picture(L"child"), bc);
    EXPECT_EQ(m->Width(), maskWidth);
    EXPECT_EQ(f.MaskAt(l, 30, 20), 50000);
    EXPECT_EQ(f.MaskAt(l, 5, 20), 0);
    EXPECT_EQ(f.e.CurrentSelect()->img.PixelGet(5, 5), 255);
    EXPECT_EQ(f.undo.Count(), steps);
}

template <class TFlat> uint64_t HashFlat(const TFlat& img)
{
    uint64_t h = uint64_t(img.Width()) << 20 ^ uint64_t(img.Height());
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const auto p = img.PixelGet(x, y);
            uint64_t v = 0;
            std::memcpy(&v, &p, std::min(sizeof(p), sizeof(v)));
            h = (h ^ v) * 1099511628211ull;
        }
    return h;
}

// The layer's pyramid levels and thumbnails, hashed.
std::string PyramidAndThumbs(CDovidLayer& l)
{
    std::string s;
    NVisitLayerImage(
        l,
        [&](auto& image) {
            const auto& pyramid = NLayerMipmap<decltype(image)>(l);
            for (const auto* level : pyramid.levels)
                s += level ? std::to_string(HashImage(*level)) + "," : "-,";
        },
        [](TLayerType) {});
    s += std::to_string(HashFlat(l.Thumb64())) + "," + std::to_string(HashFlat(l.Thumb32())) + "," +
         std::to_string(HashFlat(l.Thumb16())) + "," + std::to_string(HashFlat(l.Thumb8()));
    return s;
}

// However many steps of a commit change the layer, the pyramid and thumbnails it leaves are those its
// final pixels give, after a commit that grows the layer and after a cancelled one put back.
TEST(LayerTransform, PyramidAndThumbnailsFollowTheCommittedPixels)
{
    for (const wchar_t* name : {L"1bit", L"8bit", L"16bit", L"32bit", L"64bit"})
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(::testing::Message() << std::string(name, name + wcslen(name)) << " " << cancel);
            TransformFixture f;
            f.Activate(name);
            f.Block(name, 40, 50, 150, 90);
            CDovidLayer& l = *f.Layer(name);
            l.OnUpdate();
            const std::string before = PyramidAndThumbs(l);
            f.F().BeginTransform();
            f.F().SetTransformRot(0.5);
            f.F().SetTransformZoomX(1.7);
            f.F().SetTransformOfsX(-90);
            CCallbackInfo::SetClock(AdvancingClock);
            EXPECT_EQ(f.Commit(PGF_BILINEAR, cancel ? &Cancel : nullptr), cancel ? 0 : kLayerTransformUpdate);
            CCallbackInfo::SetClock(nullptr);
            const std::string after = PyramidAndThumbs(l);
            if (cancel) {
                EXPECT_EQ(after, before);
            } else {
                EXPECT_NE(after, before);
            }
            l.OnUpdate();
            EXPECT_EQ(after, PyramidAndThumbs(l));
        }
}

// A whole layer of 5 x 4 tiles painted in 4 x 4 blocks, large enough for the workers to share the put-back,
// the undo record and the transform, with the view, history and controller a commit runs through. paint
// adds to the pattern of a 32-bit layer before the layer's pyramid is built.
struct LargeLayer : PaintedLayerDocument
{
    explicit LargeLayer(const std::function<void(CImageTile32&)>& paint = nullptr,
                        TLayerType type = kLayer32Bpp)
        : PaintedLayerDocument(Setup(paint, type))
    {
    }
    static TSetup Setup(const std::function<void(CImageTile32&)>& paint, TLayerType type)
    {
        TSetup s;
        s.width = s.viewWidth = 640;
        s.height = s.viewHeight = 512;
        s.type = type;
        s.clock = &InputClock::Read;
        s.paint = [paint, type](CDovidLayer& l) {
            for (int y = 0; y < 512; y += 4)
                for (int x = 0; x < 640; x += 4) {
                    const uint32_t v = 0xFF000000u | uint32_t(x * 5 + y) << 8 | uint32_t(x ^ y);
                    if (type == kLayer1Bpp)
                        Paint(l.Img1(), x, y, 4, 4, TBpp1(((x ^ y) & 8) ? 1 : 0));
                    else if (type == kLayer8Bpp)
                        Paint(l.Img8(), x, y, 4, 4, TBpp8(uint8_t(v >> 8)));
                    else if (type == kLayer16Bpp)
                        Paint(l.Img16(), x, y, 4, 4, TBpp16(uint16_t(v * 131)));
                    else if (type == kLayer64Bpp)
                        Paint(l.Img64(), x, y, 4, 4,
                              TBpp64(uint16_t(v * 257), uint16_t(v >> 3), 1000, 65535));
                    else
                        Paint(l.Img32(), x, y, 4, 4, TBpp32::FromWord(v));
                }
            if (paint) paint(l.Img32());
        };
        return s;
    }
    // The whole layer (or the selected part) turned and scaled about its centre and moved, bilinear.
    int32_t Commit(double angle = 0.5, double zoom = 1.3, double dx = 0, double dy = 0)
    {
        CDovidViewFloating& f = *view.Floating();
        f.BeginTransform();
        f.SetTransformRot(angle);
        f.SetTransformZoomX(zoom);
        f.SetTransformZoomY(zoom);
        f.SetTransformOfsX(dx);
        f.SetTransformOfsY(dy);
        return EventLayerTransform(event.get(), PGF_BILINEAR, true, nullptr);
    }
};

// A commit of the large layer on the workers leaves the pixels, place, pyramid and undo of the single
// thread.
TEST(LayerTransform, LargeLayerCommitOnTheWorkersEqualsTheSingleThread)
{
    struct TRun
    {
        std::string committed, undone;
    };
    auto run = [](bool workers) {
        WorkerScope scope(workers ? 8 : 1);
        LargeLayer d([](CImageTile32& img) { img.SetTileColor(2, 1, TBpp32::FromWord(0xFF336699)); });
        const std::string original = UndoState(d.e);
        TRun out;
        EXPECT_EQ(d.Commit(), kLayerTransformUpdate);
        out.committed = UndoState(d.e) + PyramidAndThumbs(*d.e.LayerAt(0));
        d.Undo();
        out.undone = UndoState(d.e);
        EXPECT_EQ(out.undone, original) << workers;
        return out;
    };
    const TRun serial = run(false), parallel = run(true);
    EXPECT_EQ(parallel.committed, serial.committed);
    EXPECT_EQ(parallel.undone, serial.undone);
}

// The workers optimise the tiles they draw and the layer's move then passes over them: the layer a large
// commit leaves holds its tiles as a fresh whole Optimize leaves them (a tile of one colour collapsed to
// that value, the rest clean), with the same pixels.
TEST(LayerTransform, LargeLayerCommitLeavesItsTilesOptimised)
{
    WorkerScope scope(8);
    // One colour over many tiles: turned and scaled, it still covers whole tiles of the result.
    LargeLayer d([](CImageTile32& img) { Paint(img, 100, 80, 420, 360, TBpp32::FromWord(0xFF336699)); });
    EXPECT_EQ(d.Commit(), kLayerTransformUpdate);
    const CImageTile32& done = d.e.LayerAt(0)->Img32();
    CImageTile32 fresh(done);
    fresh.Optimize();
    ASSERT_EQ(fresh.tileCount, done.tileCount);
    int flat = 0;
    for (int i = 0; i < done.tileCount; ++i) {
        EXPECT_EQ(done.tiles[i] != nullptr, fresh.tiles[i] != nullptr) << "tile " << i;
        flat += !done.tiles[i] && done.tileColors[i].Word() == 0xFF336699u;
    }
    EXPECT_GT(flat, 0);
    EXPECT_EQ(HashImage(done), HashImage(fresh));
}

// Which tiles of each level of the layer's own pyramid hold pixels.
std::string PyramidTiles(CDovidLayer& l)
{
    std::string s;
    NVisitLayerImage(
        l,
        [&](auto& image) {
            for (const auto* level : NLayerMipmap<decltype(image)>(l).levels) {
                for (int i = 0; level && level->tiles && i < level->tileCount; ++i)
                    s += level->tiles[i] ? '1' : '0';
                s += ',';
            }
        },
        [](TLayerType) {});
    return s;
}

// Large commits of layers of the given kinds, on one thread and on the workers, whether the layer's move
// grows the layer past its tiles, shifts them or keeps its size, and for a part of the layer: check sees
// each document after its commit.
void ForEachLargeCommit(std::initializer_list<TLayerType> types,
                        const std::function<void(LargeLayer&)>& check)
{
    struct TCase
    {
        const char* name;
        double angle, zoom, dx, dy;
        bool part;
        bool grownFirst; // after a commit that grew the layer to the left and top
    };
    const TCase cases[] = {
        {"turned and grown", 0.5, 1.3, 0, 0, false, false},
        {"moved left and up", 0, 1, -300, -170, false, false},
        {"shrunk", 0.2, 0.6, 0, 0, false, false},
        {"a part turned", 0.4, 1.5, 40, 0, true, false},
        {"moved back right and down", 0, 1, 420, 330, false, true},
    };
    for (const int workers : {1, 8})
        for (const TLayerType type : types)
            for (const TCase& t : cases) {
                SCOPED_TRACE(::testing::Message()
                             << t.name << " type " << int(type) << " workers " << workers);
                WorkerScope scope(workers);
                LargeLayer d(nullptr, type);
                if (t.grownFirst) {
                    ASSERT_EQ(d.Commit(), kLayerTransformUpdate);
                }
                if (t.part) {
                    CDovidSelect* sel = d.e.CurrentSelect();
                    ASSERT_NE(sel, nullptr);
                    Paint(sel->img, 100, 90, 300, 260, TBpp8(255));
                    sel->ants.GetRegion(&sel->img);
                }
                ASSERT_EQ(d.Commit(t.angle, t.zoom, t.dx, t.dy), kLayerTransformUpdate);
                check(d);
            }
}

// The tile tasks reduce the tiles they draw into the pyramid as they go, and the layer's move after them
// sizes the layer again: at every depth whose pyramid the tasks build, the pyramid, its tiles and the
// thumbnails a large commit leaves are those a fresh rebuild of the pixels gives.
TEST(LayerTransform, LargeLayerCommitOnTheWorkersLeavesThePyramidOfItsPixels)
{
    ForEachLargeCommit({kLayer8Bpp, kLayer32Bpp, kLayer64Bpp}, [](LargeLayer& d) {
        CDovidLayer& l = *d.e.LayerAt(0);
        const std::string committed = PyramidAndThumbs(l) + PyramidTiles(l);
        l.OnUpdate();
        EXPECT_EQ(committed, PyramidAndThumbs(l) + PyramidTiles(l));
    });
}

// An image tile by tile: its size, which tiles are present, the uniform values of the others and the
// pixels.
template <class TImage> std::string TileState(const TImage& image)
{
    std::string s = std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                    std::to_string(HashImage(image)) + " ";
    for (int i = 0; image.tiles && i < image.tileCount; ++i)
        if (image.tiles[i])
            s += "t";
        else
            s.append(reinterpret_cast<const char*>(&image.tileColors[i]), sizeof(image.tileColors[i]));
    return s;
}

// The tile tasks copy the tiles they draw into the edit copy strokes draw over, and the layer's move after
// them places the layer's tiles again: the copy a large commit leaves holds the committed layer tile for
// tile, as a fresh copy of it does, at every depth.
TEST(LayerTransform, LargeLayerCommitLeavesTheEditCopyOfItsPixels)
{
    ForEachLargeCommit({kLayer1Bpp, kLayer8Bpp, kLayer16Bpp, kLayer32Bpp, kLayer64Bpp}, [](LargeLayer& d) {
        CDovidLayer& l = *d.e.LayerAt(0);
        ASSERT_EQ(d.e.ActiveLayer(), &l);
        const bool held = ForLayerDepth(&l, d.e, [](const auto& image, const auto& copy) {
            EXPECT_EQ(TileState(copy), TileState(image));
        });
        EXPECT_TRUE(held);
    });
}

// The edit copy is the active layer's whole image. A commit that draws a folder beside the active layer
// brings the copy up to date once, whatever the folder holds: the copy's tiles advance their counts as far
// as with a folder of one child, and hold the committed layer.
TEST(LayerTransform, AFoldersChildrenLeaveTheEditCopyToOneRefresh)
{
    std::vector<uint64_t> counts[2];
    for (int many = 0; many < 2; ++many) {
        SCOPED_TRACE(many ? "five children" : "one child");
        TransformFixture f;
        if (many)
            for (const wchar_t* name : {L"8bit", L"16bit", L"64bit", L"pen", L"vector"})
                f.Layer(name)->SetParentID(f.Layer(L"folder")->ID());
        for (const wchar_t* name : {L"8bit", L"16bit", L"64bit", L"child", L"32bit"})
            f.Block(name, 10, 10, 150, 150);
        f.Activate(L"32bit");
        f.Select({L"32bit", L"folder"});
        f.F().BeginTransform();
        f.F().SetTransformOfsY(30);
        ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
        ASSERT_NE(f.At(f.Layer(L"8bit"), 15, 45), 0u) << "the folder's children moved";
        const CDovidLayer* active = f.e.ActiveLayer();
        ASSERT_EQ(active, f.Layer(L"32bit"));
        EXPECT_EQ(TileState(f.e.copy32), TileState(active->Img32()));
        counts[many] = f.e.copy32.editCounts;
    }
    EXPECT_EQ(counts[0], counts[1]) << "each child copied the active layer again";
}

// With a folder child active, the copy the commit leaves is the child's committed image.
TEST(LayerTransform, AnActiveFolderChildKeepsItsEditCopy)
{
    TransformFixture f;
    f.Block(L"child", 10, 10, 150, 150);
    f.Activate(L"child");
    f.e.LayerTable().SetSelected(f.Index(L"folder"), true);
    f.F().BeginTransform();
    f.F().SetTransformOfsY(30);
    ASSERT_EQ(f.Commit(), kLayerTransformUpdate);
    const CDovidLayer* child = f.Layer(L"child");
    ASSERT_NE(f.At(child, 15, 165), 0u);
    ASSERT_EQ(f.e.ActiveLayer(), child);
    EXPECT_EQ(TileState(f.e.copy32), TileState(child->Img32()));
}

TEST(LayerTransform, NothingTransformedCommitsNothing)
{
    TransformFixture f;
    f.Block(L"32bit", 10, 10, 20, 20);
    const int steps = f.undo.Count();
    f.F().BeginTransform();
    EXPECT_EQ(f.Commit(), 0);
    EXPECT_FALSE(f.F().Active());
    EXPECT_EQ(f.undo.Count(), steps);
    EXPECT_NE(f.At(f.Layer(L"32bit"), 15, 15), 0u);
}

// The controller's release of a moved part reaches the command through the table.
TEST(LayerTransform, RegisteredForTheControllersMovePartCommit)
{
    TransformFixture f;
    RegisterLayerTransformCommands();
    const auto commit = CDovidEventCommands::Get().layerTransform;
    ASSERT_NE(commit, nullptr);
    f.Block(L"32bit", 10, 10, 20, 20);
    f.SelectRect(10, 10, 20, 20);
    f.F().BeginMovePart(true);
    f.F().SetTransformOfsX(40);
    EXPECT_EQ(commit(f.event, PGF_NEAREST, true), kLayerTransformUpdate);
    EXPECT_NE(f.At(f.Layer(L"32bit"), 55, 15), 0u);
    EXPECT_EQ(f.At(f.Layer(L"32bit"), 15, 15), 0u);
}

} // namespace
} // namespace vesk::test
