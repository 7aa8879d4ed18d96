#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/document/engine_merged.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/transform/tile_transform.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_transform_preview.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/image/image_blit.h"

using namespace vesk;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr TBpp32 kPaper = TBpp32::FromWord(0xFFF0F0E8);
constexpr int kSize = 256;
// The content every fixture layer holds; the transform rectangle is this grown by one pixel.
const NRECT kContent(70, 60, 100, 50);

// A 256 x 256 document with one layer of the given kind holding a pattern over kContent, shown in a view.
// The layer is active and selected, so it is the one a transform lifts.
struct PreviewDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    std::unique_ptr<CDovidView> view;
    CDovidLayer* layer = nullptr;

    explicit PreviewDoc(TLayerType kind)
    {
        e.Initialize(kSize, kSize);
        layer = e.LayerTable().Add();
        layer->Initialize(kind, kSize, kSize, &e);
        layer->SetID(1);
        layer->SetColor(TBpp32::FromWord(0xFF204080));
        for (int y = kContent.y; y < kContent.y + kContent.height; ++y)
            for (int x = kContent.x; x < kContent.x + kContent.width; ++x) {
                const int a = (x * 7 + y * 3) % 256, b = (x * x + y * 5) % 256;
                switch (kind) {
                case kLayer1Bpp:
                    test::Put(layer->Img1(), x, y, TBpp1((x / 3 + y / 5) % 2));
                    break;
                case kLayer8Bpp:
                    test::Put(layer->Img8(), x, y, TBpp8(uint8_t(a)));
                    break;
                case kLayer64Bpp:
                    test::Put(layer->Img64(), x, y,
                              TBpp64(uint16_t(a * 257), uint16_t(b * 257), uint16_t(a * 100), 65535));
                    break;
                default:
                    test::Put(layer->Img32(), x, y, TBpp32(uint8_t(a), uint8_t(b), uint8_t(255 - a), 255));
                    break;
                }
            }
        layer->UpdateBoundRect();
        e.LayerTable().UpdateLayerParentIndex();
        e.SetActive(0);
        view = std::make_unique<CDovidView>(&e);
    }

    CDovidViewFloating* F() { return view->Floating(); }

    // The whole canvas at a level, drawn tile by tile over the paper, as the view's update would (after a
    // prepare for that level, or for another one when prepared says so).
    CImage32 Canvas(int level = 0, int prepared = -1)
    {
        view->Draw()->PrepareTransformCache(prepared < 0 ? level : prepared);
        const int span = 128 << level, side = kSize >> level;
        CImage32 out(side, side);
        for (int r = 0; r * span < kSize; ++r)
            for (int c = 0; c * span < kSize; ++c) {
                CImage32 tile(128, 128);
                tile.Fill(kPaper);
                view->Draw()->DrawLayers(tile, NRECT(c * span, r * span, span, span), level,
                                         1.0 / (1 << level), 0);
                CBltInfo<TBpp32> copy(kBltCopy);
                Blt(&copy, &out, c * 128, r * 128, &tile, 0, 0, 128, 128);
            }
        return out;
    }
};

// The first pixel where a channel differs by more than tol, or "".
std::string Near(const CImage32& a, const CImage32& b, int tol)
{
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const TBpp32 p = a.PixelGet(x, y), q = b.PixelGet(x, y);
            const int d = std::max(
                {std::abs(p.b - q.b), std::abs(p.g - q.g), std::abs(p.r - q.r), std::abs(p.a - q.a)});
            if (d > tol)
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(p.Word()) +
                       " vs " + std::to_string(q.Word());
        }
    return "";
}

// The bounds of the pixels that are not the paper.
NRECT Painted(const CImage32& image)
{
    int x0 = image.Width(), y0 = image.Height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (!(image.PixelGet(x, y) == kPaper)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    return x1 < 0 ? NRECT() : NRECT(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

enum TMode { kRotZoom, kFree, kMesh };

struct TCase
{
    const char* name;
    TMode mode;
    double rot, zoomX, zoomY, ofsX, ofsY;
    bool flipX;
    int filter;
};

// Sets the operation's parameters; free corners and mesh vertices are moved off the frame.
void Apply(CDovidViewFloating& f, const TCase& c)
{
    f.SetTransformRot(c.rot);
    f.SetTransformZoomX(c.zoomX);
    f.SetTransformZoomY(c.zoomY);
    f.SetTransformOfsX(c.ofsX);
    f.SetTransformOfsY(c.ofsY);
    f.SetTransformFlipX(c.flipX);
    if (c.mode == kFree) {
        f.StoreVertexFree();
        f.SetTransformFree();
        // A perspective quad: the top edge shortened, the bottom corners pulled down.
        f.FreeV(0).x += 18;
        f.FreeV(1).x -= 11;
        f.FreeV(2).y += 23;
        f.FreeV(3).y += 9;
    } else if (c.mode == kMesh) {
        f.MeshResize(4, 3);
        f.Mesh(1, 1).x += 9;
        f.Mesh(2, 1).y -= 12;
        f.Mesh(3, 2).x += 15;
    }
}

// The committed transform of one floating plane into the layer's image, as the commit will draw it.
template <class TImage>
void Commit(const CDovidViewFloating& f, const CTexmapInfo& info, TImage* dst, const TImage* src, int ox,
            int oy)
{
    const NRECT& r = f.Rect();
    TFloatingTransform t = FloatingTransformOf(f);
    if (f.TypeMesh()) {
        for (int j = 0; j < t.MeshRows(); ++j)
            for (int i = 0; i < t.MeshCols(); ++i)
                t.Mesh(i, j) -= CVector2<double>(ox, oy);
    }
    for (int k = 0; k < 4; ++k)
        t.SetFreeV(k, t.FreeV(k) - CVector2<double>(ox, oy));
    if constexpr (std::is_same_v<TImage, CImageTile32>) {
        if (f.TypeFree()) {
            CDovidAct::FreeTransform32(&info, dst, src, t);
            return;
        }
        if (f.TypeMesh()) {
            CDovidAct::Mesh32(&info, dst, src, t, 8);
            return;
        }
    }
#define VESK_COMMIT_ROTZOOM(D, P, I)                                                                         \
    if constexpr (std::is_same_v<TImage, CImageTile##D>)                                                     \
        CDovidAct::RotZoom##D(&info, dst, src, r.x + r.width / 2.0 + f.TransformOfsX_Align() - ox,           \
                              r.y + r.height / 2.0 + f.TransformOfsY_Align() - oy, f.TransformRot(),         \
                              f.TransformZoomX(), f.TransformZoomY(), f.TransformFlipX(),                    \
                              f.TransformFlipY());
    VESK_FOR_EACH_DEPTH(VESK_COMMIT_ROTZOOM)
#undef VESK_COMMIT_ROTZOOM
}

CTexmapInfo RequestOf(const CDovidLayer& l, int filter)
{
    CTexmapInfo info;
    info.color = l.Color();
    info.filter = filter;
    return info;
}

const TCase kCases[] = {
    {"untransformed", kRotZoom, 0, 1, 1, 0, 0, false, PGF_NEAREST},
    {"untransformed bilinear", kRotZoom, 0, 1, 1, 0, 0, false, PGF_BILINEAR},
    {"rotate-zoom 30 x 1.3", kRotZoom, 30 * kPi / 180, 1.3, 1.3, 7.3, -4.6, false, PGF_BILINEAR},
    {"quarter turn flipped", kRotZoom, kPi / 2, 1, 1, 0, 0, true, PGF_NEAREST},
    {"mirrored by a negative zoom", kRotZoom, 0.4, -0.8, 1.1, 3, 2, false, PGF_BICUBIC},
    {"free in perspective", kFree, 0.2, 1.1, 1, 0, 0, false, PGF_BILINEAR},
    {"mesh", kMesh, 0, 1, 1, 0, 0, false, PGF_BILINEAR},
};

} // namespace

// The preview of a lifted layer equals the committed transform drawn without a floating operation.
TEST(TransformPreview, TilesEqualTheCommittedTransform)
{
    for (const TCase& c : kCases) {
        PreviewDoc doc(kLayer32Bpp);
        const CImage32 before = doc.Canvas();
        CDovidViewFloating& f = *doc.F();
        f.BeginTransform();
        Apply(f, c);
        doc.view->Draw()->interpolation = c.filter;
        const CImage32 preview = doc.Canvas();
        if (c.rot == 0 && c.zoomX == 1 && c.mode == kRotZoom) {
            EXPECT_EQ(Near(preview, before, 0), "") << c.name;
        }

        // Commit: the lifted pixels are already cut; map the floating image into the layer.
        CImageTile32 lifted(*f.Layer(0).float32);
        f.EndTransform();
        Commit(f, RequestOf(*doc.layer, c.filter), &doc.layer->Img32(), &lifted, 0, 0);
        doc.layer->UpdateBoundRect();
        EXPECT_EQ(Near(preview, doc.Canvas(), 0), "") << c.name;
    }
}

// Every tile of a free or mesh preview equals a fresh full preview of the same transform at its level:
// also when the update prepared its quads for another level, and when a tile is partly redrawn from a
// canvas position that is not a whole pixel of the level (it lands where the layer composition puts it).
TEST(TransformPreview, TilesAtEveryLevelEqualAFreshPreview)
{
    for (const TCase& c : {kCases[5], kCases[6]}) {
        SCOPED_TRACE(c.name);
        PreviewDoc doc(kLayer32Bpp);
        doc.F()->BeginTransform();
        Apply(*doc.F(), c);
        doc.view->Draw()->interpolation = PGF_NEAREST;
        for (int level : {1, 2}) {
            SCOPED_TRACE(level);
            const CImage32 fresh = doc.Canvas(level);
            EXPECT_EQ(Near(doc.Canvas(level, 0), fresh, 0), "") << "quads prepared for level 0";

            const double scale = 1.0 / (1 << level);
            const NRECT part(65, 61, 96, 64);
            CImage32 tile(int(part.width * scale), int(part.height * scale));
            tile.Fill(kPaper);
            doc.view->Draw()->PrepareTransformCache(level);
            doc.view->Draw()->DrawLayers(tile, part, level, scale, 0);
            const int ox = int(std::ceil(part.x * scale)), oy = int(std::ceil(part.y * scale));
            std::string first;
            for (int y = 0; y < tile.Height() && first.empty(); ++y)
                for (int x = 0; x < tile.Width() && first.empty(); ++x)
                    if (!(tile.PixelGet(x, y) == fresh.PixelGet(x + ox, y + oy)))
                        first = std::to_string(x) + ", " + std::to_string(y);
            EXPECT_EQ(first, "") << "partly redrawn tile";
        }
    }
}

// A pass-through folder's mask that the filter preview is changing shows its work copy over a layer of
// the folder that is being transformed, as it does over the folder's other layers.
TEST(TransformPreview, FolderMaskShowsTheFilterPreviewsWorkCopy)
{
    PreviewDoc doc(kLayer32Bpp);
    CDovidLayer* folder = doc.e.LayerTable().Add();
    folder->Initialize(kLayerFolder, kSize, kSize, &doc.e);
    folder->SetID(2);
    folder->SetMode(TBlendMode(0));
    folder->CreateMask(kSize, kSize, CDovidLayerProp::kOpMask);
    doc.layer->SetParentID(2);
    doc.e.LayerTable().UpdateLayerParentIndex();
    doc.e.CacheThroughFolderFast(false);
    doc.e.SetActive(0);
    const int folderIndex = doc.e.FindLayerIndexByID(2);
    ASSERT_GE(folderIndex, 0);
    doc.F()->BeginTransform();
    doc.F()->SetTransformOfsX(6);
    const CImage32 shown = doc.Canvas();
    ASSERT_NE(Painted(shown).width, 0);

    CDovidViewFilter* filter = doc.view->Filter();
    filter->WorkUpdate(std::vector<int>{folderIndex}, 32);
    ASSERT_EQ(filter->WorkNum(), 1);
    ASSERT_NE(filter->Work(0)->workMask, nullptr);
    CImageTile16& work = *filter->Work(0)->workMask;
    test::Paint(work, 0, 0, work.width, work.height, TBpp16(65535));
    EXPECT_EQ(Painted(doc.Canvas()).width, 0) << "the work copy hides the whole folder";
    filter->WorkClear();
    EXPECT_EQ(Near(doc.Canvas(), shown, 0), "");
}

// A quarter turn maps the 100 x 50 block onto 50 x 100 about the same centre.
TEST(TransformPreview, QuarterTurnSwapsTheSides)
{
    PreviewDoc doc(kLayer32Bpp);
    doc.F()->BeginTransform();
    doc.F()->SetTransformRot(kPi / 2);
    const NRECT shown = Painted(doc.Canvas());
    EXPECT_EQ(shown.width, 50);
    EXPECT_EQ(shown.height, 100);
    EXPECT_EQ(shown.x + shown.width / 2, kContent.x + kContent.width / 2);
    EXPECT_EQ(shown.y + shown.height / 2, kContent.y + kContent.height / 2);
}

// The one-bit, grey, 16-bit grey and 64-bit planes preview as their committed transforms draw.
TEST(TransformPreview, EveryPlaneEqualsItsCommittedTransform)
{
    const TCase& c = kCases[2];
    for (const TLayerType kind : {kLayer1Bpp, kLayer8Bpp, kLayer16Bpp, kLayer64Bpp}) {
        PreviewDoc doc(kind);
        if (kind == kLayer16Bpp)
            test::Paint(doc.layer->Img16(), kContent.x, kContent.y, kContent.width, kContent.height,
                        TBpp16(50000));
        CDovidViewFloating& f = *doc.F();
        f.BeginTransform();
        Apply(f, c);
        for (const int filter : {int(PGF_NEAREST), int(PGF_BILINEAR)}) {
            doc.view->Draw()->interpolation = filter;
            const CImage32 preview = doc.Canvas();
            EXPECT_NE(Painted(preview).width, 0) << kind;

            // The commit on a copy of the document's state: put everything back and cut again.
            PreviewDoc ref(kind);
            if (kind == kLayer16Bpp)
                test::Paint(ref.layer->Img16(), kContent.x, kContent.y, kContent.width, kContent.height,
                            TBpp16(50000));
            ref.F()->BeginTransform();
            Apply(*ref.F(), c);
            const CDovidViewFloating::LayerData& d = ref.F()->Layer(0);
            const CTexmapInfo info = RequestOf(*ref.layer, filter);
            switch (kind) {
            case kLayer1Bpp: {
                CImageTile1 lifted(*d.float1);
                ref.F()->EndTransform();
                Commit(*ref.F(), info, &ref.layer->Img1(), &lifted, 0, 0);
                break;
            }
            case kLayer8Bpp: {
                CImageTile8 lifted(*d.float8);
                ref.F()->EndTransform();
                Commit(*ref.F(), info, &ref.layer->Img8(), &lifted, 0, 0);
                break;
            }
            case kLayer16Bpp: {
                CImageTile16 lifted(*d.float16);
                ref.F()->EndTransform();
                Commit(*ref.F(), info, &ref.layer->Img16(), &lifted, 0, 0);
                break;
            }
            default: {
                CImageTile64 lifted(*d.float64);
                ref.F()->EndTransform();
                Commit(*ref.F(), info, &ref.layer->Img64(), &lifted, 0, 0);
                break;
            }
            }
            ref.layer->UpdateBoundRect();
            // Coverage planes go through the layer colour on one road and straight on the other.
            EXPECT_EQ(Near(preview, ref.Canvas(), 1), "") << "kind " << kind << " filter " << filter;
        }
    }
}

// What is lifted leaves the layer; what stays shows in place; the moved copy shows at its offset.
TEST(TransformPreview, LiftedPixelsLeaveTheLayerUnlessCopied)
{
    for (const bool cut : {true, false}) {
        PreviewDoc doc(kLayer32Bpp);
        // Only the left half of the content is selected.
        test::Paint(doc.e.CurrentSelect()->img, kContent.x, kContent.y, kContent.width / 2, kContent.height,
                    TBpp8(255));
        const CImage32 before = doc.Canvas();
        doc.F()->BeginMovePart(cut);
        doc.F()->SetTransformOfsY(80);
        const CImage32 moved = doc.Canvas();
        const int leftX = kContent.x + 10, rightX = kContent.x + kContent.width - 10, y = kContent.y + 10;
        // The selected half: gone unless copied, and shown 80 pixels lower.
        EXPECT_EQ(moved.PixelGet(leftX, y).Word(), cut ? kPaper.Word() : before.PixelGet(leftX, y).Word())
            << cut;
        EXPECT_EQ(moved.PixelGet(leftX, y + 80).Word(), before.PixelGet(leftX, y).Word()) << cut;
        // The unselected half stays and does not move.
        EXPECT_EQ(moved.PixelGet(rightX, y).Word(), before.PixelGet(rightX, y).Word()) << cut;
        EXPECT_EQ(moved.PixelGet(rightX, y + 80).Word(), kPaper.Word()) << cut;
        doc.F()->CancelMovePart();
        EXPECT_EQ(Near(doc.Canvas(), before, 0), "") << cut;
    }
}

// A linked mask turns with the pixels; an unlinked one stays in place; a mask transformed alone shows
// the layer unmasked and the turned mask in grey over everything.
TEST(TransformPreview, MasksFollowTheirLink)
{
    const TCase& c = kCases[3]; // a quarter turn, nearest
    // The mask hides a 20 x 20 block at the content's top-left corner and leaves the rest.
    const NRECT hidden(kContent.x, kContent.y, 20, 20);
    auto build = [&](PreviewDoc& doc, CDovidLayerProp::TOperand op, bool linked) {
        CDovidLayerMask* m = doc.layer->CreateMask(kSize, kSize, op);
        test::Paint(m->img, hidden.x, hidden.y, hidden.width, hidden.height, TBpp16(65535));
        doc.layer->Prop().MaskLink = linked;
    };
    const CTexmapInfo nearest = [] {
        CTexmapInfo i;
        i.filter = PGF_NEAREST;
        return i;
    }();

    {
        // Linked: the committed transform moves the mask too.
        PreviewDoc doc(kLayer32Bpp);
        build(doc, CDovidLayerProp::kOpLayer, true);
        doc.F()->BeginTransform();
        Apply(*doc.F(), c);
        const CImage32 preview = doc.Canvas();
        CImageTile32 lifted(*doc.F()->Layer(0).float32);
        CImageTile16 liftedMask(*doc.F()->Layer(0).floatMask);
        doc.F()->EndTransform();
        Commit(*doc.F(), nearest, &doc.layer->Img32(), &lifted, 0, 0);
        doc.layer->Mask()->img.Clear();
        Commit(*doc.F(), nearest, &doc.layer->Mask()->img, &liftedMask, 0, 0);
        doc.layer->UpdateBoundRect();
        EXPECT_EQ(Near(preview, doc.Canvas(), 0), "") << "linked";
    }
    {
        // Unlinked: the mask stays where it is and cuts the turned pixels there.
        PreviewDoc doc(kLayer32Bpp);
        build(doc, CDovidLayerProp::kOpLayer, false);
        doc.F()->BeginTransform();
        Apply(*doc.F(), c);
        const CImage32 preview = doc.Canvas();
        CImageTile32 lifted(*doc.F()->Layer(0).float32);
        doc.F()->EndTransform();
        Commit(*doc.F(), nearest, &doc.layer->Img32(), &lifted, 0, 0);
        doc.layer->UpdateBoundRect();
        EXPECT_EQ(Near(preview, doc.Canvas(), 0), "") << "unlinked";
    }
    {
        // The mask alone: the layer shows whole, the turned mask block in grey.
        PreviewDoc doc(kLayer32Bpp);
        build(doc, CDovidLayerProp::kOpMask, false);
        doc.layer->Mask()->Enabled = false;
        const CImage32 unmasked = doc.Canvas();
        doc.layer->Mask()->Enabled = true;
        doc.F()->BeginTransform();
        doc.F()->SetTransformRot(kPi / 2);
        doc.F()->SetTransformOfsX(40);
        const CImage32 preview = doc.Canvas();
        // The block's centre (80, 70) turns a quarter about the transform rectangle's centre, which moves
        // 40 pixels right.
        const NRECT& r = doc.F()->Rect();
        const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
        const int gx = int(cx + 40 - (70 - cy)), gy = int(cy + (80 - cx));
        EXPECT_EQ(preview.PixelGet(gx, gy).Word(), 0xFF808080u);
        EXPECT_EQ(preview.PixelGet(hidden.x + 5, hidden.y + 5).Word(),
                  unmasked.PixelGet(hidden.x + 5, hidden.y + 5).Word());
        // Apart from the grey block the view is the unmasked layer.
        int grey = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (!(preview.PixelGet(x, y) == unmasked.PixelGet(x, y))) {
                    EXPECT_EQ(preview.PixelGet(x, y).Word(), 0xFF808080u) << x << ", " << y;
                    ++grey;
                }
        EXPECT_EQ(grey, 20 * 20);
    }
}

// One mesh cell whose control points form a rectangle yields 64 quads tiling it exactly.
TEST(TransformPreview, RectangularMeshCellTilesItsRectangle)
{
    PreviewDoc doc(kLayer32Bpp);
    doc.F()->BeginTransform();
    doc.F()->MeshResize(2, 2);
    doc.view->Draw()->PrepareTransformCache(0);
    const std::vector<CTexmapVertex>& quads = doc.view->Draw()->layerQuads;
    ASSERT_EQ(quads.size(), 64u);
    const NRECT& r = doc.F()->Rect();
    double area = 0;
    for (const CTexmapVertex& q : quads) {
        for (int k = 0; k < 4; ++k) {
            const TTexmapVertex* a = q.Vertex(k);
            const TTexmapVertex* b = q.Vertex((k + 1) % 4);
            area += (a->x * b->y - b->x * a->y) / 2;
            EXPECT_GE(a->x, r.x - 1e-9);
            EXPECT_LE(a->x, r.x + r.width + 1e-9);
            EXPECT_NEAR(a->u, a->x - r.x, 1e-9);
            EXPECT_NEAR(a->v, a->y - r.y, 1e-9);
        }
    }
    EXPECT_NEAR(area, double(r.width) * r.height, 1e-6);
}

// Tiles drawn on 16 worker slots at once read the floating state only and equal tiles drawn inline; at a
// reduced level too.
TEST(TransformPreview, WorkersEqualInline)
{
    for (const TCase& c : {kCases[2], kCases[5], kCases[6]}) {
        for (const int level : {0, 1}) {
            PreviewDoc doc(kLayer32Bpp);
            doc.F()->BeginTransform();
            Apply(*doc.F(), c);
            doc.view->Draw()->interpolation = c.filter;
            doc.view->Draw()->PrepareTransformCache(level);
            const int span = 64 << level;
            auto draw = [&](int k, std::vector<CImage32>& out, int slot) {
                CImage32 tile(64, 64);
                tile.Fill(kPaper);
                doc.view->Draw()->DrawLayers(tile, NRECT((k % 4) * span, (k / 4) * span, span, span), level,
                                             1.0 / (1 << level), slot);
                out[size_t(k)].Copy(tile);
            };
            std::vector<CImage32> inline_(16), workers(16);
            for (int k = 0; k < 16; ++k)
                draw(k, inline_, 0);
            std::vector<std::thread> threads;
            for (int k = 0; k < 16; ++k)
                threads.emplace_back([&, k] { draw(k, workers, k); });
            for (std::thread& t : threads)
                t.join();
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(Near(workers[size_t(k)], inline_[size_t(k)], 0), "")
                    << c.name << " level " << level << " tile " << k;
            // The view's own update prepares the caches once and then draws its tiles.
            doc.view->Resize(200, 150);
            doc.view->Info()->SetZoom(1.0 / (1 << level));
            doc.view->AddDirty();
            doc.view->UpdateView();
        }
    }
}

// A ready merged image knows nothing of the floating operation: the tile entry point draws the layers with
// the preview instead (a copy that cut nothing leaves the merged image ready).
TEST(TransformPreview, TilesBypassTheMergedImageWhileFloating)
{
    PreviewDoc doc(kLayer32Bpp);
    CDovidEngineMerged* merged = doc.e.Merged();
    ASSERT_NE(merged, nullptr);
    merged->SetEnabled(true);
    merged->UpdateMerged();
    merged->BuildMergedAll();
    ASSERT_TRUE(merged->MergedReady());
    doc.F()->BeginMovePart(false);
    doc.F()->SetTransformOfsY(100);
    ASSERT_TRUE(merged->MergedReady());
    const CImage32 expected = doc.Canvas();
    CImage32 tile(128, 128);
    doc.view->Draw()->DrawCanvasMipmap(&tile, NRECT(0, 128, 128, 128), 0, 1.0, 0);
    const int x = kContent.x + 5, y = kContent.y + 100 + 5;
    EXPECT_EQ(tile.PixelGet(x, y - 128).Word(), expected.PixelGet(x, y).Word());
    EXPECT_EQ(tile.PixelGet(x, y - 128).Word(), doc.layer->Img32().PixelGet(x, y - 100).Word());
}
