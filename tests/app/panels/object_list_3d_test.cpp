// The 3D scene editor's object list: captions, clicks in the rows and visibility cells, the half-row drop
// rule, the drag feedback and the move, and the double click's swallowed press.
#include <gtest/gtest.h>

#include "app/panels/object_list_3d.h"
#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "platform/keystate/keystate.h"
#include "tests/app/panels/panel_fixture.h"
#include "vesk/image/image_view.h"
#include "vesk/scene3d/scene3d.h"

namespace vesk {
namespace {

TEST(ObjectList3D, Captions)
{
    CObject3D camera;
    camera.type = Primitive3DCamera;
    camera.defaultCamera = true;
    camera.camera.angle = 90;
    camera.name = L"view";
    EXPECT_EQ(CDovidViewList3D::Caption(camera), L"*Camera [90 deg]");
    EXPECT_EQ(CDovidViewList3D::NameLine(camera), L"*view");
    CObject3D box;
    box.SetBox(100, 50, 20.5);
    EXPECT_EQ(CDovidViewList3D::Caption(box), L"Box [100 x 50 x 20.5 cm]");
    EXPECT_EQ(CDovidViewList3D::NameLine(box), box.name);
    CObject3D plane;
    plane.SetPlaneXZ(300, 12.25, 4, 4);
    EXPECT_EQ(CDovidViewList3D::Caption(plane), L"Plane [300 x 12.25 cm]");
    CObject3D mesh;
    mesh.type = Primitive3DMesh;
    for (int k = 0; k < 8; ++k)
        mesh.vertices.vertices.emplace_back();
    EXPECT_EQ(CDovidViewList3D::Caption(mesh), L"Obj [8 vertices]");
    CObject3D none;
    EXPECT_EQ(CDovidViewList3D::Caption(none), L"");
}

// Objects 0 "A" and 1 "B" are boxes, 2 "Cam" a camera; rows from the top: Cam, B, A.
struct Scene : ::testing::Test
{
    CObjects3DList list;
    CCamera3D view;
    CDovidViewList3D m;
    int H = 0;

    Scene()
    {
        test::InstallOnce();
        CDovid::SetUIMag(1.0);
        CDovid::SetDarkMode(false);
        const wchar_t* names[] = {L"A", L"B", L"Cam"};
        for (int k = 0; k < 3; ++k) {
            int index = -1;
            CObject3D* o = list.Add(&index);
            o->name = names[k];
            if (k < 2) {
                o->SetBox(10, 10, 10);
                o->color = TBpp32::FromWord(0xff0000ff);
            } else {
                o->type = Primitive3DCamera;
                o->camera.angle = 45;
            }
        }
        m.Initialize(0);
        m.list = &list;
        m.viewCamera = &view;
        m.OnResize(200, 300);
        H = m.RowHeight();
    }
    std::wstring Names() const
    {
        std::wstring s;
        for (int i = 0; i < list.count; ++i)
            s += list.Get(i)->name + L" ";
        return s;
    }
    void Press(int x, int y)
    {
        m.OnMouseMove(x, y);
        m.OnMouseDown(x, y, 1);
    }
    bool Visible(int i) const { return list.Get(i)->visible; }
};

TEST_F(Scene, ClicksActivateAndToggleVisibility)
{
    ASSERT_EQ(H, 40);
    Press(100, 2 * H + 5); // the bottom row's name area
    m.OnMouseUp(100, 2 * H + 5, 1);
    EXPECT_EQ(list.active, 0);
    Press(100, 5);
    m.OnMouseUp(100, 5, 1);
    EXPECT_EQ(list.active, 2);
    EXPECT_DOUBLE_EQ(view.angle, 45); // a camera row sets the view camera

    Press(5, H + 5); // B's visibility cell
    EXPECT_FALSE(Visible(1));
    {
        kv::CFakeKeyState keys(kv::ModifierBitControl);
        Press(5, H + 5);
    }
    EXPECT_FALSE(Visible(1));
    EXPECT_FALSE(Visible(0));
    EXPECT_TRUE(Visible(2));
    Press(5, 5); // a camera's cell does nothing
    EXPECT_TRUE(Visible(2));
    m.OnMouseUp(5, 5, 1);
    EXPECT_EQ(list.active, 2);

    // The camera row has no swatch and a fainter mark than a box row.
    list.Get(0)->visible = true;
    m.OnMouseMove(99999, 99999);
    m.UpdateView(nullptr);
    const CImage32& p = m.Panel();
    EXPECT_EQ(p.PixelGet(190, 2 * H + 30).Word(), 0xff0000ffu);
    EXPECT_NE(p.PixelGet(190, 30).Word(), 0xff0000ffu);
    const int bg = CDovidUI::ListBG().r;
    EXPECT_LT(std::abs(p.PixelGet(10, 20).r - bg), std::abs(p.PixelGet(10, 2 * H + 20).r - bg));
}

TEST_F(Scene, DropIndexFollowsHalfRows)
{
    // Moving up from the bottom row, a row is the target once the pointer passes its middle; before that
    // the target is still the source row itself.
    Press(100, 2 * H + 20);
    struct Case
    {
        int y, drop;
    } cases[] = {{2 * H + 5, -1}, {H + 30, 0}, {H - 10, 1}, {10, 2}, {-5, -1}};
    for (const Case& c : cases) {
        m.OnMouseMove(100, c.y);
        EXPECT_EQ(m.DragPos(), c.drop) << c.y;
    }
    m.OnMouseMove(100, 2 * H + 10); // back over the source row
    m.OnMouseUp(100, 2 * H + 10, 1);
    EXPECT_EQ(Names(), L"A B Cam ");
}

TEST_F(Scene, DraggingTheBottomRowToTheTopMovesIt)
{
    Press(100, 2 * H + 20);
    m.OnMouseMove(100, 10);
    ASSERT_EQ(m.DragPos(), 2);
    m.UpdateView(nullptr);
    const CImage32& p = m.Panel();
    // Rows 0 ... 2 are drawn 10 pixels lower: the top row's frame line moved from y 0 to y 10, the outside
    // shows above it.
    EXPECT_EQ(p.PixelGet(30, 10).Word(), 0xff000000u);
    EXPECT_EQ(p.PixelGet(30, 5).Word(), CDovidUI::ListOutside().Word());
    // The ghost of the source row (without its swatch) follows the pointer, 50 to the right.
    EXPECT_EQ(p.PixelGet(50, -10 + H - 1 + 0).Word(), 0xff000000u);

    m.OnMouseUp(100, 10, 1);
    EXPECT_EQ(Names(), L"B Cam A ");
    EXPECT_EQ(list.active, 2);
    EXPECT_EQ(list.selection.active, 2);
    EXPECT_EQ(*list.selection.Get(2), 1);
    EXPECT_EQ(*list.selection.Get(0), 0);
    EXPECT_EQ(m.dragSource, -1);
}

TEST_F(Scene, DoubleClickNamesTheRowAndSwallowsThePress)
{
    m.OnMouseMove(100, H + 5);
    EXPECT_EQ(m.OnDoubleClick(), 1);
    const int before = list.active;
    m.OnMouseDown(100, H + 5, 1);
    EXPECT_EQ(list.active, before);
    EXPECT_FALSE(m.swallow);
    m.OnMouseMove(5, H + 5);
    EXPECT_EQ(m.OnDoubleClick(), -1);
    EXPECT_FALSE(m.swallow);
    EXPECT_TRUE(Visible(1));

    // An empty list paints only the outside colour.
    list.Clear();
    m.UpdateView(nullptr);
    EXPECT_EQ(m.Panel().PixelGet(100, 20).Word(), CDovidUI::ListOutside().Word());
}

} // namespace
} // namespace vesk
