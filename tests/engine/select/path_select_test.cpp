#include "engine/select/path_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/document/layer_table.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {

namespace {

using TPt = CVector2<double>;

// A vector layer with a rectangle (10, 10, 20, 20) at index 0, a triangle at index 1 and a short line
// lying inside the triangle at index 2, their handles built.
struct PathFixture : LayerCommandFixture
{
    PathFixture()
    {
        Activate(L"vector");
        List().Add()->SetRect(10, 10, 20, 20);
        List().Add()->SetPolygon({TPt(100, 100), TPt(200, 100), TPt(150, 200)}, false, 0);
        List().Add()->SetLine({TPt(140, 126), TPt(160, 126)}, false, 0, 1);
        view.UpdateVectorCache(Index(L"vector"));
    }
    CDovidVectorList& List() { return Layer(L"vector")->Vector().List(); }
    std::string Selection()
    {
        std::string s;
        for (int i = 0; i < List().Count(); ++i)
            s += List().Selected(i) ? '1' : '0';
        return s + " active " + std::to_string(List().Active());
    }
};

} // namespace

// Clicks: inside a shape the shape wins over a nearer handle (a line never matches by shape); on an empty
// spot the object with the nearest handle is picked.
TEST(PathSelect, VertexClicks)
{
    struct TCase
    {
        int x, y, w, h, op;
        const char* selection;
    };
    // clang-format off
    const TCase cases[] = {
        {150, 127, 0, 0, 0, "010 active 1"}, // on the line inside the triangle
        {3, 4, 0, 0, 0, "100 active 0"},     // nearest handle: the rectangle's corner
        {300, 300, 0, 0, 0, "010 active 1"}, // nearest handle: the triangle's bottom corner
        {0, 0, 250, 250, 0, "111 active 0"}, // a band over every object selects them all
        {5, 5, 10, 10, 1, "101 active 0"},   // added to the line selected before
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.selection);
        PathFixture f;
        f.List().SelectOnly(2);
        ASSERT_TRUE(CanEventPathVertex(f.event));
        EventPathVertex(f.event, c.x, c.y, c.w, c.h, c.op);
        EXPECT_EQ(f.Selection(), c.selection);
        EXPECT_EQ(f.undo.Count(), 0);
    }
}

// Toggling every selected object off leaves one selected; with every object hidden a new selection
// changes nothing; other layers refuse.
TEST(PathSelect, VertexToggleHiddenAndRefusals)
{
    PathFixture f;
    EventPathVertex(f.event, 250, 250, -250, -250, 0); // a band dragged up and left
    EXPECT_EQ(f.Selection(), "111 active 0");
    EventPathVertex(f.event, 0, 0, 250, 250, 2);
    const std::string after = f.Selection();
    EXPECT_EQ(std::count(after.begin(), after.begin() + 3, '1'), 1) << after;

    PathFixture g;
    g.List().SelectOnly(0);
    for (int i = 0; i < g.List().Count(); ++i)
        g.List().Get(i)->prop.visible = 0;
    EventPathVertex(g.event, 300, 300, 0, 0, 0);
    EXPECT_EQ(g.Selection(), "100 active 0");

    g.Activate(L"32bit");
    EXPECT_FALSE(CanEventPathVertex(g.event));
    EXPECT_TRUE(CanEventPathLayerSelect(g.event));
}

// The layer band: a drag from (10, 10) to (10, 50) is column 10, rows 10 to 49; visible bitmap layers whose
// painted bounds meet it are collected (also when their pixels lie elsewhere in those bounds), hidden
// layers, folders and vector layers never.
TEST(PathSelect, LayerBand)
{
    LayerCommandFixture f;
    CDovidLayerTable& table = f.e.LayerTable();
    Put(f.Layer(L"32bit")->Img32(), 9, 30, TBpp32::FromWord(0xFF000000));
    Put(f.Layer(L"32bit")->Img32(), 11, 60, TBpp32::FromWord(0xFF000000));
    Put(f.Layer(L"child")->Img32(), 12, 20, TBpp32::FromWord(0xFF000000));
    const int top = f.Index(L"32bit"), child = f.Index(L"child");

    EXPECT_EQ(EventPathLayerSelect(f.event, 10, 10, 0, 40, 0) & 1, 1);
    EXPECT_TRUE(f.event->LayerPicked());
    EXPECT_EQ(table.SelectedLayerIndices(), std::vector<int>{top});

    EventPathLayerSelect(f.event, 12, 50, 0, -40, 1);
    EXPECT_EQ(table.SelectedLayerIndices(), (std::vector<int>{child, top}));
    EventPathLayerSelect(f.event, 10, 10, 0, 40, 2);
    EXPECT_EQ(table.SelectedLayerIndices(), std::vector<int>{child});

    // Nothing painted under the band: the flag goes off and the selection stays.
    EXPECT_EQ(EventPathLayerSelect(f.event, 200, 200, 5, 5, 0), 1);
    EXPECT_FALSE(f.event->LayerPicked());
    EXPECT_EQ(table.SelectedLayerIndices(), std::vector<int>{child});

    f.Layer(L"child")->Prop().Visible = false;
    EXPECT_EQ(EventPathLayerSelect(f.event, 0, 0, 100, 100, 0), 1);
    EXPECT_EQ(table.SelectedLayerIndices(), std::vector<int>{top});
}

} // namespace vesk::test
