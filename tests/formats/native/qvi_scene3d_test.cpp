/*
 * Checks the XML form of a 3D scene: its camera, the counters per primitive kind and the list of
 * objects with their shapes. Populate builds one scene with a wide mix of objects, which is saved,
 * read into a fresh Scene and compared field by field and finally as a drawn image. The other
 * tests feed short XML fragments through Read to fix the defaults, the object limit and the
 * numbers that make a whole read fail.
 */
#include <string>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "engine/layer/vector_object.h"
#include "formats/native/qvi_scene3d.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {
namespace {

using test::Diff;

// A fresh 3D object as the vector reader hands it over.
struct Scene
{
    CDovidVector v;
    Scene()
    {
        // The vector has to become a 3D object first, because List() and the reader both work on
        // its object list. The small rectangle sets the area the scene is drawn in.
        v.Set3D(L"s");
        v.rect.Set(0, 0, 96, 72);
    }
    CObjects3DList& List() { return *v.objects3D; }
};

// Wraps the fragment in the "S" element that the reader expects. The caller may leave out the
// reason, but the reader is always given a string to fill.
bool Read(Scene& s, const std::string& children, std::string* reason = nullptr)
{
    TiXmlDocument doc;
    doc.Parse(("<S type='3d'>" + children + "</S>").c_str());
    // Keeps a mistake in a test's own XML apart from a rejection by the scene reader, which would
    // otherwise look the same.
    EXPECT_FALSE(doc.Error()) << children;
    std::string why;
    const bool ok = OpenQVIScene3D(s.v, *doc.RootElement(), why);
    if (reason) *reason = why;
    return ok;
}

// Adds seven objects in a fixed order: camera, box, plane, roof, stairway, mesh and one without a
// kind. The round trip test addresses them by index (0, 2 and 6), so new ones belong at the end.
void Populate(Scene& s)
{
    s.v.scene.ax = 10;
    s.v.scene.az = -20;
    s.v.scene.distance = 350;
    s.v.scene.rx = -0.4;
    s.v.scene.ry = 0.3;
    s.v.scene.rz = 0.125;
    s.v.scene.angle = 60;
    // Called once distance and angles are set. The position is not assigned here directly, yet it
    // is compared after the round trip.
    s.v.scene.SetAim();
    CObjects3DList& list = s.List();
    // Five different values, so that two counters exchanged on the way would be noticed.
    list.primitiveCount[0] = 4;
    list.primitiveCount[1] = 5;
    list.primitiveCount[2] = 6;
    list.primitiveCount[3] = 7;
    list.primitiveCount[4] = 8;

    CCamera3D marker;
    marker.ax = 1;
    marker.distance = 90;
    marker.rx = 0.2;
    marker.rz = 0.5;
    marker.angle = 45;
    CObject3D* camera = list.Add(nullptr);
    camera->SetCamera(&marker);
    camera->defaultCamera = true;
    camera->name = L"eye";

    CObject3D* box = list.Add(nullptr);
    box->SetBox(100, 50, 25);
    box->px = 3;
    box->py = -4;
    box->pz = 5.5;
    box->rx = 0.1;
    box->ry = 0.2;
    box->rz = 0.3;
    box->divlong = 4;
    box->divshort = 2;
    box->color = TBpp32::FromWord(0xFF102030);
    box->billboard = true;
    // The accented letter checks that names survive the conversion to the file's encoding and
    // back.
    box->name = L"box \u00e9";

    CObject3D* plane = list.Add(nullptr);
    plane->SetPlaneXZ(500, 400, 1, 1);
    plane->plane.stage = true;
    plane->visible = false;

    list.Add(nullptr)->SetRoof(80, 40, 60, 0.25);
    list.Add(nullptr)->SetStairway(50, 10, 15, 6);

    CVertices3D vertices;
    vertices.Add(0, 0, 0);
    vertices.Add(10, 0, 0);
    vertices.Add(10, 10, 0);
    // The only vertex with a z other than 0, and z is the coordinate the round trip test compares.
    vertices.Add(0, 10, 5);
    CMesh3D faces;
    // One triangle and one four-cornered face, so both corner counts are covered.
    faces.Add(0, 1, 2);
    faces.Add(0, 1, 2, 3);
    list.Add(nullptr)->SetObj(&vertices, &faces, 20, 20, 10);

    list.Add(nullptr)->name = L"kindless";
}

TEST(QviScene3D, SceneRoundTrips)
{
    Scene src;
    Populate(src);
    // Draws the source scene, since its image is what the last check compares with the one
    // produced by reading.
    src.v.Update3D();
    TiXmlElement e("S");
    SaveQVIScene3D(src.v, e);
    EXPECT_NE(e.FirstChildElement("ObjectCount"), nullptr);
    const TiXmlElement* objects = e.FirstChildElement("Objects");
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(Attribute(TiChildElement(objects, "Object", 2), "type"), "plane_xz");
    // The object without a kind is written without a "type" but still takes its place in the list,
    // which keeps the count at seven.
    EXPECT_EQ(TiChildElement(objects, "Object", 6)->Attribute("type"), nullptr);
    // Cameras carry no placement of their own.
    EXPECT_EQ(TiChildElement(objects, "Object", 0)->Attribute("px"), nullptr);

    Scene out;
    std::string reason;
    ASSERT_TRUE(OpenQVIScene3D(out.v, e, reason)) << reason;
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(out.List().primitiveCount[k], src.List().primitiveCount[k]);
    const CScene3D &a = src.v.scene, &b = out.v.scene;
    EXPECT_EQ(b.ax, a.ax);
    EXPECT_EQ(b.az, a.az);
    EXPECT_EQ(b.distance, a.distance);
    EXPECT_EQ(b.rx, a.rx);
    EXPECT_EQ(b.ry, a.ry);
    EXPECT_EQ(b.rz, a.rz);
    EXPECT_EQ(b.angle, a.angle);
    EXPECT_EQ(b.position.x, a.position.x);

    // Has to hold before the loop, which uses the source count to index both lists.
    ASSERT_EQ(out.List().count, src.List().count);
    for (int i = 0; i < src.List().count; ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        const CObject3D &p = *src.List().Get(i), &q = *out.List().Get(i);
        EXPECT_EQ(q.type, p.type);
        EXPECT_EQ(q.name, p.name);
        EXPECT_EQ(q.visible, p.visible);
        EXPECT_EQ(q.billboard, p.billboard);
        EXPECT_EQ(q.color.Word(), p.color.Word());
        EXPECT_EQ(q.px, p.px);
        EXPECT_EQ(q.pz, p.pz);
        EXPECT_EQ(q.rx, p.rx);
        EXPECT_EQ(q.rz, p.rz);
        EXPECT_EQ(q.divlong, p.divlong);
        EXPECT_EQ(q.divshort, p.divshort);
        EXPECT_EQ(q.box.x, p.box.x);
        EXPECT_EQ(q.box.z, p.box.z);
        EXPECT_EQ(q.roof.m, p.roof.m);
        EXPECT_EQ(q.stairway.n, p.stairway.n);
        EXPECT_EQ(q.plane.x, p.plane.x);
        EXPECT_EQ(q.plane.stage, p.plane.stage);
        EXPECT_EQ(q.camera.distance, p.camera.distance);
        EXPECT_EQ(q.camera.rz, p.camera.rz);
        EXPECT_EQ(q.camera.angle, p.camera.angle);
        EXPECT_EQ(q.defaultCamera, p.defaultCamera);
        EXPECT_EQ(q.mesh.x, p.mesh.x);
        EXPECT_EQ(q.mesh.sz, p.mesh.sz);
        ASSERT_EQ(q.vertices.Count(), p.vertices.Count());
        for (int k = 0; k < p.vertices.Count(); ++k)
            EXPECT_EQ(q.vertices.Vertex(k)->pos.z, p.vertices.Vertex(k)->pos.z);
        ASSERT_EQ(q.faces.Count(), p.faces.Count());
        for (int k = 0; k < p.faces.Count(); ++k) {
            EXPECT_EQ(q.faces.Face(k)->count, p.faces.Face(k)->count);
            // All four slots are compared even for the triangle, so the unused one has to come
            // back with the same value as well.
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(q.faces.Face(k)->index[c], p.faces.Face(k)->index[c]);
        }
    }
    // The scene is drawn again once it has been read.
    EXPECT_EQ(Diff(out.v.img32, src.v.img32), "");
}

TEST(QviScene3D, ReadingRules)
{
    Scene s;
    // Set before reading, as only a value that differs from a fresh scene can show that it was
    // kept.
    s.v.scene.rz = 0.7;
    // The objects are a box without a colour, a camera with one, a plane lacking most attributes,
    // a mesh with faulty faces and an unknown type.
    ASSERT_TRUE(Read(s, "<Camera ax='1' distance='200'/>"
                        "<Objects>"
                        "<Object type='box' x='1' y='2' z='3'/>"
                        "<Object type='camera' color='00FF00' ax='2' distance='50' angle='30' rz='0.5'/>"
                        "<Object type='plane_xz' x='10' z='20' divlong='3'/>"
                        "<Object type='obj' x='5' y='5' z='5'><Vertices><Vertex x='1'/><Vertex y='1'/>"
                        "<Vertex z='1'/></Vertices><Mesh><Face num='4' idx0='1' idx1='2' idx2='1'/>"
                        "<Face num='5' idx0='1'/><Face num='3' idx0='2' idx1='1'/></Mesh></Object>"
                        "<Object type='sphere' px='4' divshort='3' name='odd' color='ABCDEF'/>"
                        "</Objects>"));
    // A camera without "angle" has an angle of 0; one without "rz" keeps its third rotation.
    EXPECT_EQ(s.v.scene.angle, 0.0);
    EXPECT_EQ(s.v.scene.rz, 0.7);
    EXPECT_EQ(s.v.scene.ax, 1);
    // Absent counters are left alone when there is no "ObjectCount".
    EXPECT_EQ(s.List().primitiveCount[1], 0);
    ASSERT_EQ(s.List().count, 5);
    const CObject3D &box = *s.List().Get(0), &camera = *s.List().Get(1), &plane = *s.List().Get(2),
                    &mesh = *s.List().Get(3), &odd = *s.List().Get(4);
    EXPECT_EQ(box.type, Primitive3DBox);
    EXPECT_EQ(box.color.Word(), 0xFF000000u); // no "color": black, not the fresh red
    EXPECT_EQ(camera.type, Primitive3DCamera);
    EXPECT_EQ(camera.color.Word(), 0xFFFF0000u); // a camera keeps its fresh colour
    EXPECT_FALSE(camera.defaultCamera);
    EXPECT_EQ(camera.camera.rz, 0.5);
    EXPECT_EQ(plane.type, Primitive3DPlane);
    // Absent plane divisions read as 1, while the absent divshort of the same object reads as 0.
    EXPECT_EQ(plane.plane.divx, 1);
    EXPECT_EQ(plane.plane.divz, 1);
    EXPECT_EQ(plane.divlong, 3);
    EXPECT_EQ(plane.divshort, 0); // absent: 0
    EXPECT_EQ(mesh.type, Primitive3DMesh);
    EXPECT_EQ(mesh.vertices.Count(), 3);
    ASSERT_EQ(mesh.faces.Count(), 2); // the five-corner face is ignored
    EXPECT_EQ(mesh.faces.Face(0)->count, 4);
    // The face announces four corners but gives three, and the missing index becomes 0. The same
    // happens to the third corner of the next face.
    EXPECT_EQ(mesh.faces.Face(0)->index[3], 0);
    EXPECT_EQ(mesh.faces.Face(1)->index[2], 0);
    // An unknown type is no error: the object stays in the list without a kind, and its placement,
    // divisions, name and colour are still read.
    EXPECT_EQ(odd.type, Primitive3DNone);
    EXPECT_EQ(odd.px, 4);
    EXPECT_EQ(odd.divshort, 3);
    EXPECT_EQ(odd.name, L"odd");
    EXPECT_EQ(odd.color.Word(), 0xFFABCDEFu);
    EXPECT_GT(s.v.img32.width, 0);
}

TEST(QviScene3D, SurplusObjectsAreSkippedAndBadNumbersFail)
{
    std::string many = "<Objects>";
    // One more than the list accepts. The read succeeds with 1024 objects and the last one is
    // dropped.
    for (int i = 0; i < 1025; ++i)
        many += "<Object type='box' x='1'/>";
    Scene full;
    ASSERT_TRUE(Read(full, many + "</Objects>"));
    EXPECT_EQ(full.List().count, 1024);

    // One bad value per fragment: text for a number, a double that overflows, a lone minus sign,
    // fractions where whole numbers are needed (an index of 0.5, a step count of 2.5) and a
    // negative division. Each one fails the whole read instead of falling back to a default.
    const char* bad[] = {
        "<ObjectCount box='many'/>",
        "<Camera distance='1e400'/>",
        "<Objects><Object type='box' x='1' y='abc'/></Objects>",
        "<Objects><Object type='obj'><Vertices><Vertex x='-'/></Vertices></Object></Objects>",
        "<Objects><Object type='obj'><Mesh><Face num='3' idx0='0.5'/></Mesh></Object></Objects>",
        "<Objects><Object type='stairway' n='2.5'/></Objects>",
        "<Objects><Object type='box' divshort='-1'/></Objects>",
    };
    for (const char* xml : bad) {
        // A fresh scene for each fragment, so nothing left by a failed read reaches the next.
        Scene s;
        std::string reason;
        EXPECT_FALSE(Read(s, xml, &reason)) << xml;
        // A refusal must come with an explanation for the caller to pass on.
        EXPECT_FALSE(reason.empty()) << xml;
    }
}

} // namespace
} // namespace vesk
