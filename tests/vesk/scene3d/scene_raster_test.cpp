#include "vesk/scene3d/scene_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace vesk;

namespace {

constexpr double kPi = std::numbers::pi;
const TBpp32 kWhite = TBpp32::FromWord(0xffffffff);
const TBpp32 kShadowKey = TBpp32::FromWord(0xffff0000);
const NRECT kFull(0, 0, 640, 480);

// A scene bound to its own list; the camera aims at (0, ay, 0) with the given pitch and yaw.
struct TScene
{
    CObjects3DList list;
    CScene3D scene;

    TScene(double rx, double ry, double ay = 0)
    {
        scene.Initialize(&list);
        scene.rx = rx;
        scene.ry = ry;
        scene.ay = ay;
        scene.SetAim();
    }
    CObject3D* Box(double size, double x, double z)
    {
        CObject3D* b = SceneAddBox(&list, CObject3D::ColorDefault());
        b->SetBox(size, size, size);
        b->SetBottom(0);
        b->px = x;
        b->pz = z;
        return b;
    }
    CObject3D* Stage()
    {
        CObject3D* s = SceneAddPlane(&list, CObject3D::ColorStage());
        s->plane.stage = true;
        return s;
    }
    // Where a world point lands on screen for the show rectangle r.
    CVector2<double> Screen(const CVector3& world, const NRECT& r)
    {
        scene.SetShowRect(&r);
        C44Matrix cam;
        scene.World2CameraMatrix(&cam);
        CVector3 v;
        cam.Transform(&world, &v);
        CVector2<double> s;
        scene.ToScreen(&v, &s);
        return s;
    }
    // Where the edges running along a world direction meet on screen.
    CVector2<double> Vanish(const CVector3& dir)
    {
        scene.SetShowRect(&kFull);
        C44Matrix cam;
        scene.World2CameraMatrix(&cam);
        CVector3 d;
        cam.RotTransform(&dir, &d);
        const double k = scene.scale * scene.focal / d.z;
        return CVector2<double>(320 + d.x * k, 240 - d.y * k);
    }
};

bool Near(const CVector2<double>& a, const CVector2<double>& b)
{
    const double tol = 1e-6 * std::max(1.0, std::hypot(b.x, b.y));
    return std::hypot(a.x - b.x, a.y - b.y) < tol;
}

// An angle of 0, a quarter, a half or three quarters of a turn either way.
bool OnAxis(double a)
{
    const double q = a / (kPi / 2);
    return std::fabs(q - std::round(q)) < 1e-6;
}

CImage32 White()
{
    CImage32 im(640, 480);
    im.Fill(kWhite);
    return im;
}

} // namespace

TEST(CScene3D, ViewSetUp)
{
    CScene3D s;
    EXPECT_EQ(s.scale, 0);
    s.SetShowRect(&kFull);
    EXPECT_DOUBLE_EQ(s.scale, 800);
    EXPECT_NEAR(s.focal, 1, 1e-12);
    for (double angle : {0.0, 180.0, -5.0}) {
        s.angle = angle;
        s.SetShowRect(&kFull);
        EXPECT_EQ(s.focal, 1.0) << angle;
    }
    s.angle = 60;
    s.rz = 0.25;
    const NRECT empty(5, 5, 0, 0);
    s.SetShowRect(&empty);
    EXPECT_EQ(s.scale, 0);
    EXPECT_NEAR(s.focal, std::sqrt(3.0), 1e-12);
    EXPECT_EQ(s.screenRot, 0.25);
    // A point at depth 0 goes to the projection centre.
    s.SetShowRect(&kFull);
    const CVector3 eye(10, 10, 0);
    CVector2<double> p;
    s.ToScreen(&eye, &p);
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 240);
}

TEST(CScene3D, NearClip)
{
    CScene3D s;
    CVector3 a(2, 4, 1), b(4, 8, 3);
    ASSERT_TRUE(s.NearClip(&a, &b));
    EXPECT_DOUBLE_EQ(a.x, 3);
    EXPECT_DOUBLE_EQ(a.y, 6);
    EXPECT_DOUBLE_EQ(a.z, 2);
    EXPECT_EQ(b.z, 3);
    CVector3 c(0, 0, 1), d(0, 0, 1.5);
    EXPECT_FALSE(s.NearClip(&c, &d));
    // A near plane at or behind the eye still keeps what lies behind the eye out.
    s.nearZ = 0;
    CVector3 e(0, 0, -1), f(0, 0, -2);
    EXPECT_FALSE(s.NearClip(&e, &f));
    CVector3 g(0, 0, 0), h(0, 0, 5);
    EXPECT_TRUE(s.NearClip(&g, &h));
    EXPECT_GT(g.z, 0);
}

// Each drawn quad of the active box adds one entry per pair of opposite sides: sides parallel to the
// picture plane stay parallel on screen, the others meet where the box's edges of that direction vanish.
TEST(CScene3D, VanishingPointsOfAnAxisAlignedBox)
{
    const struct
    {
        const char* name;
        double rx, ry, ay;
        int parallels;
        std::vector<CVector3> receding; // directions whose edges meet, four edges pairs each
    } cases[] = {
        {"level, one-point", 0, 0, 50, 8, {CVector3(0, 0, 1)}},
        {"looking down, two-point", -kPi / 6, 0, 0, 4, {CVector3(0, 1, 0), CVector3(0, 0, 1)}},
        {"turned, three-point",
         -kPi / 6,
         0.4,
         0,
         0,
         {CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScene t(c.rx, c.ry, c.ay);
        t.Box(100, 0, 0);
        CImage32 image = White(), shadow = White();
        t.scene.Rasterlize(&image, &shadow, &kFull);

        EXPECT_EQ(int(t.scene.parallelAngles.size()), c.parallels);
        for (double a : t.scene.parallelAngles)
            EXPECT_TRUE(OnAxis(a)) << a;
        ASSERT_EQ(t.scene.vanishPoints.size(), 4 * c.receding.size());
        std::vector<int> hits(c.receding.size(), 0);
        for (const CVector2<double>& p : t.scene.vanishPoints) {
            bool found = false;
            for (size_t k = 0; k < c.receding.size(); ++k)
                if (Near(p, t.Vanish(c.receding[k]))) {
                    ++hits[k];
                    found = true;
                }
            EXPECT_TRUE(found) << p.x << ", " << p.y;
        }
        for (int h : hits)
            EXPECT_EQ(h, 4);
        // The lists describe the last rendering only.
        t.scene.Rasterlize(&image, &shadow, &kFull);
        EXPECT_EQ(t.scene.vanishPoints.size(), 4 * c.receding.size());
    }
}

// Seen from above and in front, only the top and the front of the box face the camera; the labels still
// stand at the edges that the hidden faces carry.
TEST(CScene3D, CullingKeepsTheFacesTowardTheCamera)
{
    TScene t(-kPi / 6, 0);
    t.Box(100, 0, 0);
    CImage32 labelY(4, 4);
    labelY.Fill(TBpp32::FromWord(0xff00ff00));
    t.scene.labelY = &labelY;
    t.scene.culling = true;
    CImage32 image = White(), shadow = White();
    t.scene.Rasterlize(&image, &shadow, &kFull);
    EXPECT_EQ(t.scene.parallelAngles.size(), 2u);
    EXPECT_EQ(t.scene.vanishPoints.size(), 2u);
    int green = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            green += image.PixelGet(x, y).Word() == 0xff00ff00;
    EXPECT_EQ(green, 16);
}

TEST(CScene3D, HorizonOfALevelCamera)
{
    const struct
    {
        double rx;
        int row; // first of the two rows of the line; -1 for none on the image
    } cases[] = {
        {0, 240},
        {-0.1, 160}, // 800 tan 0.1 = 80.27 above the centre
        {0.1, 320},
        {-kPi / 6, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rx);
        TScene t(c.rx, 0, 50);
        CImage32 image = White(), shadow = White();
        t.scene.Rasterlize(&image, &shadow, &kFull);
        int changed = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                changed += !(image.PixelGet(x, y) == kWhite);
        if (c.row < 0) {
            EXPECT_EQ(changed, 0);
            continue;
        }
        // Two full rows of black at alpha 96, across the whole width and nowhere else.
        EXPECT_EQ(changed, 2 * 640);
        for (int x : {0, 320, 639}) {
            EXPECT_EQ(image.PixelGet(x, c.row).g, image.PixelGet(x, c.row + 1).g);
            EXPECT_LT(image.PixelGet(x, c.row).g, 255);
            EXPECT_GT(image.PixelGet(x, c.row).g, 128);
        }
    }
}

TEST(CScene3D, NothingIsDrawnOutsideTheShowRectangle)
{
    TScene t(-0.1, 0);
    t.Stage();
    t.Box(100, 0, 0);
    CImage32 label(8, 8);
    label.Fill(TBpp32::FromWord(0xff000000));
    t.scene.labelX = t.scene.labelY = t.scene.labelZ = &label;
    CImage32 image = White(), shadow(640, 480);
    shadow.Fill(kShadowKey);
    const NRECT show(100, 60, 300, 200);
    t.scene.Rasterlize(&image, &shadow, &show);
    int inside = 0, shaded = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool in = show.Inside(x, y);
            const bool drawn = !(image.PixelGet(x, y) == kWhite);
            const bool dark = !(shadow.PixelGet(x, y) == kShadowKey);
            if (!in) {
                ASSERT_FALSE(drawn) << x << "," << y;
                ASSERT_FALSE(dark) << x << "," << y;
            }
            inside += drawn;
            shaded += dark;
        }
    EXPECT_GT(inside, 0);
    EXPECT_GT(shaded, 0);
    // The horizon (above the centre, 360.6 tan 0.1 = 36.2) runs to both edges of the rectangle.
    EXPECT_FALSE(image.PixelGet(100, 124) == kWhite);
    EXPECT_FALSE(image.PixelGet(399, 124) == kWhite);

    // A rectangle that misses the image draws nothing and changes nothing.
    CImage32 again = White();
    const NRECT away(700, 0, 100, 100);
    t.scene.Rasterlize(&again, &shadow, &away);
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7)
            ASSERT_TRUE(again.PixelGet(x, y) == kWhite);
}

TEST(CScene3D, PickingPrefersTheNearerFaceAndFallsBackToTheStage)
{
    TScene t(-kPi / 6, 0);
    t.Stage();                             // 0
    CObject3D* far = t.Box(200, 0, 300);   // 1, behind
    CObject3D* nearBox = t.Box(100, 0, 0); // 2, in front
    // A point on the near box's top whose line of sight goes on to the far box's front.
    const CVector2<double> both = t.Screen(CVector3(0, 100, 40), kFull);
    const int x = int(both.x), y = int(both.y);
    EXPECT_EQ(t.scene.ObjectIndex(&kFull, x, y), 2);
    // The same with the two boxes' places exchanged: depth decides, not list order.
    const auto place = [](CObject3D* b, double size, double z) {
        b->SetBox(size, size, size);
        b->pz = z;
    };
    place(far, 100, 0);
    place(nearBox, 200, 300);
    EXPECT_EQ(t.scene.ObjectIndex(&kFull, x, y), 1);
    place(far, 200, 300);
    place(nearBox, 100, 0);
    nearBox->visible = false;
    EXPECT_EQ(t.scene.ObjectIndex(&kFull, x, y), 1);
    far->visible = false;
    EXPECT_EQ(t.scene.ObjectIndex(&kFull, x, y), 0);
    nearBox->visible = far->visible = true;
    // Empty space answers the stage, and -1 once there is none.
    EXPECT_EQ(t.scene.ObjectIndex(&kFull, 2, 2), 0);
    t.list.SelectOnly(0);
    t.list.DeleteActive();
    EXPECT_EQ(t.scene.ObjectIndex(&kFull, 2, 2), -1);
    EXPECT_EQ(t.scene.ObjectIndex(&kFull, x, y), 1); // the list moved down by one

    CScene3D unbound;
    EXPECT_EQ(unbound.ObjectIndex(&kFull, x, y), -1);
}

TEST(CScene3D, DivisionLinesEveryTenthDarker)
{
    CScene3D s;
    s.SetShowRect(&kFull);
    CImage32 image = White();
    const TBpp32 red = TBpp32::FromWord(0xffff0000);
    // A camera-space rectangle at depth 200: line i at x = -50 + 4 i lands on screen column 120 + 16 i.
    const CVector3 a(-50, -25, 200), b(50, -25, 200), c(-50, 25, 200), d(50, 25, 200);
    s.DrawLineDiv(&image, 0, &a, &b, &c, &d, red, 25);
    int lines = 0;
    for (int x = 0; x < 640; ++x)
        lines += !(image.PixelGet(x, 240) == kWhite);
    EXPECT_EQ(lines, 24);
    const TBpp32 plain = image.PixelGet(200, 240), tenth = image.PixelGet(280, 240);
    EXPECT_EQ(plain, red);
    EXPECT_LT(tenth.r, 255);
    EXPECT_EQ(image.PixelGet(440, 240), tenth);
    s.DrawLineDiv(&image, 0, &a, &b, &c, &d, red, 1); // below 2: nothing
}

// Objects a document or an import may hold: nothing of them may divide by zero or reach outside their
// lists, and they draw what they can.
TEST(CScene3D, DegenerateObjectsGiveDefinedResults)
{
    TScene t(-kPi / 6, 0.3);
    CObject3D* box = t.Box(100, 0, 0);
    box->divlong = 0;
    box->divshort = -3;
    int index = 0;
    CObject3D* plane = t.list.Add(&index);
    plane->SetPlaneXZ(100, 100, 0, 0);
    CObject3D* empty = t.list.Add(&index);
    empty->type = Primitive3DMesh;
    CObject3D* broken = t.list.Add(&index);
    broken->SetBox(50, 50, 50);
    broken->faces.Add(0, 1, 99);
    broken->faces.Add()->count = 7;
    // A mesh that is flat along y, active, so that its bounding box stands for it.
    CVertices3D v;
    v.Add(-50, 0, -50);
    v.Add(50, 0, -50);
    v.Add(50, 0, 50);
    v.AddClose();
    CMesh3D m;
    m.Add(0, 1, 2);
    CObject3D* flat = t.list.Add(&index);
    flat->SetObj(&v, &m, 100, 100, 100);
    flat->divlong = flat->divshort = 10;

    CImage32 image = White(), shadow = White();
    t.scene.Rasterlize(&image, &shadow, &kFull);
    for (const CVector2<double>& p : t.scene.vanishPoints)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    for (double a : t.scene.parallelAngles)
        EXPECT_TRUE(std::isfinite(a));
    int drawn = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            drawn += !(image.PixelGet(x, y) == kWhite);
    EXPECT_GT(drawn, 0);

    // An empty mesh as the active object: no bounding box, nothing to pick.
    t.list.SelectOnly(2);
    t.scene.Rasterlize(&image, &shadow, &kFull);
    EXPECT_TRUE(t.scene.vanishPoints.empty());
    EXPECT_TRUE(t.scene.parallelAngles.empty());
    const int hit = t.scene.ObjectIndex(&kFull, 320, 240);
    EXPECT_TRUE(hit == 0 || hit == 1 || hit == 3 || hit == 4) << hit;

    // Without images or a list nothing happens.
    t.scene.Rasterlize(nullptr, nullptr, &kFull);
    CScene3D unbound;
    unbound.Rasterlize(&image, &shadow, &kFull);
    unbound.RasterlizeObject(&image, &kFull, box, true);
    EXPECT_TRUE(unbound.vanishPoints.empty());
}

TEST(CScene3D, AxisHelpers)
{
    const CVector3 o(0, 0, 0);
    const struct
    {
        CVector3 b;
        int axis;
    } axes[] = {
        {CVector3(-3, 1, 2), 0}, {CVector3(1, 3, -2), 1}, {CVector3(1, 1, 3), 2},
        {CVector3(2, 2, 1), 2},  {CVector3(2, -1, 2), 2}, {CVector3(0, 0, 0), 2},
    };
    for (const auto& c : axes)
        EXPECT_EQ(CScene3D::GetAxis(&o, &c.b), c.axis) << c.b.x << " " << c.b.y << " " << c.b.z;
    const int other[3][3] = {{1, 2, 1}, {2, 1, 0}, {1, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(CScene3D::OtherAxis(a, b), other[a][b]) << a << b;
}

TEST(CScene3D, Brush3DLightensTheOtherObjects)
{
    TScene t(-kPi / 6, 0);
    CObject3D* other = t.Box(100, -150, 0);
    t.Box(100, 150, 0); // active
    t.scene.brush3D = true;
    CImage32 image = White(), shadow(640, 480);
    shadow.Fill(kShadowKey);
    t.scene.Rasterlize(&image, &shadow, &kFull);
    // The pixel a line through the point lights (lines round to the nearest pixel).
    const auto at = [&](const CImage32& im, double x, double y, double z) {
        const CVector2<double> s = t.Screen(CVector3(x, y, z), kFull);
        return im.PixelGet(int(std::lround(s.x)), int(std::lround(s.y)));
    };
    EXPECT_EQ(at(shadow, -150, 0, 0), TBpp32::FromWord(0xff808080));
    EXPECT_EQ(at(shadow, 150, 0, 0), TBpp32::FromWord(0xff000000));
    // The top front corners carry the outline colour: lightened toward white for the other box only.
    TBpp32 lighter = other->color;
    PixelSet(&lighter, &kWhite, 196);
    EXPECT_EQ(at(image, -200, 100, -50), lighter);
    EXPECT_EQ(at(image, 100, 100, -50), other->color);
}
