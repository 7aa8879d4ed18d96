/*
 * Checks the vector part of a layer through its object list: the object counter, queries and
 * deletion by selection, rendering into tiled images, and the thumbnail and anchors of a single
 * object. PartFixture builds a part from given kinds and derives each object's position from its
 * index, so expected centres can be worked out by hand. The selection and the active index are
 * separate state, and the tests set them apart to show which of the two a call follows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/layer/vector_list.h"
#include "engine/layer/vector_render.h"

using namespace vesk;

namespace {

// A vector part of kinds given by number; selected lists the selected indexes, active the active one.
struct PartFixture
{
    CDovidLayerVector part;

    explicit PartFixture(std::initializer_list<TVectorType> kinds)
    {
        int i = 0;
        for (TVectorType k : kinds) {
            CDovidVector* v = part.List().Add();
            // Kinds that turn get a vertex pair whose centre is (10 i + 7, 20 i + 7).
            v->prop.type = k;
            v->points = {{10.0 * i + 2, 20.0 * i + 2}, {10.0 * i + 12, 20.0 * i + 12}};
            // The rectangle's centre is (10 i + 5, 20 i + 5), 2 less on both axes than that of the
            // vertex pair, so a centre taken from the wrong one shows.
            v->rect = NRECT(10 * i, 20 * i, 10, 10);
            ++i;
        }
    }
    // SelectOnly sets the active index but also selects that object, so the flags are cleared
    // before the listed ones are set. The active object therefore stays unselected unless it is
    // listed too.
    void Select(std::initializer_list<int> on, int active)
    {
        CDovidVectorList& list = part.List();
        list.SelectOnly(active);
        for (int i = 0; i < list.Count(); ++i)
            list.SetSelected(i, false);
        for (int i : on)
            list.SetSelected(i, true);
    }
    std::vector<int> Selected() const
    {
        std::vector<int> out;
        for (int i = 0; i < part.List().Count(); ++i)
            if (part.List().Selected(i)) out.push_back(i);
        return out;
    }
};

} // namespace

TEST(DovidLayerVector, CounterAndContentQueries)
{
    CDovidLayerVector part;
    EXPECT_EQ(part.Count(), 0);
    // IncCount adds first and returns the new value, so a counter set to 40 next yields 41.
    EXPECT_EQ(part.IncCount(), 1);
    EXPECT_EQ(part.IncCount(), 2);
    part.SetCount(40);
    EXPECT_EQ(part.IncCount(), 41);
    EXPECT_EQ(part.Count(), 41);

    EXPECT_FALSE(part.HasVisibleObject());
    EXPECT_FALSE(part.HasTextObject());
    CDovidVector* v = part.List().Add();
    v->prop.visible = 0;
    EXPECT_FALSE(part.HasVisibleObject());
    // The second object keeps its default visibility and is the text object, so it alone turns
    // both answers to true.
    part.List().Add()->prop.type = VectorText;
    EXPECT_TRUE(part.HasVisibleObject());
    EXPECT_TRUE(part.HasTextObject());
}

TEST(DovidLayerVector, AddIndexFollowsTheSelection)
{
    PartFixture f({VectorRect, VectorRect, VectorRect, VectorRect, VectorRect});
    f.Select({1}, 1);
    EXPECT_EQ(f.part.AddIndex(), 2);
    f.Select({0, 3, 1}, 1); // several: above the highest selected, whatever is active
    EXPECT_EQ(f.part.AddIndex(), 4);
    CDovidLayerVector empty;
    EXPECT_EQ(empty.AddIndex(), 0);
}

TEST(DovidLayerVector, SelectAndSelectedType)
{
    PartFixture f({VectorRect, VectorPolygon, VectorEllipse, VectorRect});
    // Indexes 9 and -1 lie outside the four objects and are skipped without spoiling the valid
    // ones.
    f.part.Select({0, 3, 9, -1});
    EXPECT_EQ(f.Selected(), (std::vector<int>{0, 3}));
    TVectorType kind = VectorNone;
    EXPECT_TRUE(f.part.SelectedType(&kind));
    EXPECT_EQ(kind, VectorRect);

    f.part.Select({0, 2});
    kind = Vector3D;
    EXPECT_FALSE(f.part.SelectedType(&kind)); // kinds 1 and 3

    // An empty request leaves the active object alone selected.
    f.Select({}, 2);
    f.part.Select({});
    EXPECT_EQ(f.Selected(), std::vector<int>{2});

    // With nothing selected there is no conflict of kinds: the answer is true and the caller's
    // value stays as it was.
    CDovidLayerVector empty;
    kind = VectorLine;
    EXPECT_TRUE(empty.SelectedType(&kind));
    EXPECT_EQ(kind, VectorLine);
}

TEST(DovidLayerVector, CenterAveragesTurnableObjects)
{
    // Centres: polygon 0 (7, 7), rectangle 1 skipped, frame 2 (27, 47), line 3 (37, 67).
    PartFixture f({VectorPolygon, VectorRect, VectorFrame, VectorLine});
    f.Select({0, 1, 2}, 2);
    double x = -1, y = -1;
    // The result is the number of objects averaged. The rectangle is selected but does not turn,
    // which leaves (7 + 27) / 2 = 17 and (7 + 47) / 2 = 27.
    EXPECT_EQ(f.part.Center(&x, &y), 2);
    EXPECT_DOUBLE_EQ(x, 17);
    EXPECT_DOUBLE_EQ(y, 27);
    // An explicit index list replaces the selection. Of these, 7 and -2 are out of range and 1 is
    // a rectangle, so the line's own centre comes back.
    EXPECT_EQ(f.part.Center({3, 7, -2, 1}, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 37);
    EXPECT_DOUBLE_EQ(y, 67);
    // With no object to average, both coordinates are set to zero and do not keep 37 and 67 from
    // the call before.
    EXPECT_EQ(f.part.Center({1}, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(DovidLayerVector, DeleteTakesListedOrSelectedObjects)
{
    PartFixture f({VectorRect, VectorPolygon, VectorEllipse, VectorLine});
    CDovidVector stranger;
    CDovidVector* ellipse = f.part.List()[2];
    // Objects are matched by address: a pointer to an object outside the list and a null pointer
    // remove nothing, and the rest of the request is still carried out.
    f.part.Delete(std::vector<CDovidVector*>{&stranger, ellipse, nullptr});
    ASSERT_EQ(f.part.List().Count(), 3);
    EXPECT_EQ(f.part.List()[2]->prop.type, VectorLine);

    // The list is now rectangle, polygon, line. Without an argument the selected objects go, here
    // both ends, and the polygon left over becomes selected although it was not before.
    f.Select({0, 2}, 2);
    f.part.Delete();
    ASSERT_EQ(f.part.List().Count(), 1);
    EXPECT_EQ(f.part.List()[0]->prop.type, VectorPolygon);
    EXPECT_EQ(f.Selected(), std::vector<int>{0});
}

TEST(DovidLayerVector, RenderingInvisibleObjectsLeavesTheTarget)
{
    CDovidLayerVector part;
    for (int i = 0; i < 3; ++i) {
        CDovidVector* v = part.List().Add();
        v->SetRect(10 + i, 10, 50, 50);
        v->prop.visible = 0;
    }
    CImageTile32 banded(300, 300), sequential(300, 300);
    part.RenderObjects(300, 300, &banded, kLayerAAEach);
    part.RenderObjectsOld(300, 300, &sequential, kLayerAAEach);
    EXPECT_FALSE(banded.SomeTileColored());
    EXPECT_FALSE(sequential.SomeTileColored());

    // A 300-row target renders in three bands; a shape across the band seams and the clipped last
    // band come out whole.
    part.List()[0]->prop.visible = 1;
    // The shape covers rows 100 to 294 and columns 20 to 49. The sampled rows in column 30 come in
    // pairs around its top, the seams at 128 and 256, and its bottom.
    part.List()[0]->SetRect(20, 100, 30, 195);
    part.RenderObjects(300, 300, &banded, kLayerAAEach);
    for (int y : {99, 100, 127, 128, 255, 256, 294, 295})
        EXPECT_EQ(banded.PixelGet(30, y).a, y >= 100 && y < 295 ? 255 : 0) << y;
}

TEST(DovidVectorThumb, ShapeThumbnailShowsTheObjectWithAMargin)
{
    // A 80 x 40 rectangle grown by 10 and 5: the 40 x 20 thumbnail holds it from (4, 2) to (35, 17).
    CDovidVector v;
    v.SetRect(100, 50, 80, 40);
    v.prop.color = TBpp32::FromWord(0xFF0000FF);
    v.ResizeThumb();
    // The grown area is 100 x 50, scaled by 0.4. The shape then runs from column 10 * 0.4 = 4 up
    // to but not including 90 * 0.4 = 36, and from row 2 up to but not including 18.
    ASSERT_EQ(v.thumb.Width(), 40);
    ASSERT_EQ(v.thumb.Height(), 20);
    v.UpdateThumb();
    EXPECT_EQ(v.thumb.PixelGet(20, 10).Word(), 0xFF0000FFu);
    EXPECT_EQ(v.thumb.PixelGet(4, 2).a, 255);
    EXPECT_EQ(v.thumb.PixelGet(35, 17).a, 255);
    EXPECT_EQ(v.thumb.PixelGet(3, 10).a, 0);
    EXPECT_EQ(v.thumb.PixelGet(36, 10).a, 0);
    EXPECT_EQ(v.thumb.PixelGet(20, 1).a, 0);
    EXPECT_EQ(v.thumb.PixelGet(20, 18).a, 0);
}

TEST(DovidVectorThumb, Anchor2AddsTheMidpoints)
{
    CDovidVector v;
    EXPECT_TRUE(v.Anchor2().empty());
    v.SetPolygon({{0, 0}, {10, 0}, {10, 20}}, false, 1);
    v.GetVectorCache(&v.cache); // outline: the three vertices and the first again
    const auto a = v.Anchor2();
    // The four outline points come first, then one midpoint for each of them, 4 + 4 = 8. Index 3
    // is the repeated first vertex and index 4 the first midpoint.
    ASSERT_EQ(a.size(), 8u);
    EXPECT_EQ(a[3].x, 0);
    EXPECT_EQ(a[4].x, 5);  // (0, 0)-(10, 0)
    EXPECT_EQ(a[5].y, 10); // (10, 0)-(10, 20)
    EXPECT_EQ(a[6].x, 5);  // (10, 20)-(0, 0)
    EXPECT_EQ(a[6].y, 10);
    EXPECT_EQ(a[7].x, 0); // the closing point back to the first
    EXPECT_EQ(a[7].y, 0);
}
