// The 3D scene element of a vector object.
#include "formats/native/qvi_scene3d.h"

#include <tinyxml.h>

#include "engine/layer/vector_object.h"
#include "formats/native/qvi_vector_internal.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {

namespace {

using namespace qvi_xml;

// The counters "ObjectCount" stores, by attribute, with the object kind each counts.
struct TCounter
{
    const char* name;
    TPrimitive3D type;
};
// One table drives both SaveQVIScene3D and OpenQVIScene3D, so the attribute names written and read
// cannot drift apart. Mesh objects have no row here, so the file carries no counter for them.
constexpr TCounter kCounters[] = {
    {"camera", Primitive3DCamera}, {"box", Primitive3DBox},           {"plane", Primitive3DPlane},
    {"roof", Primitive3DRoof},     {"stairway", Primitive3DStairway},
};

// Slots are numbered from the kind's value less one, so the kind with value 1 uses slot 0. A kind
// of value 0 must not be passed: it would index before the array.
int& Counter(CObjects3DList& list, TPrimitive3D type)
{
    return list.primitiveCount[int(type) - 1];
}

// ReadObject compares against these exact words, so a change here needs the same change there. The
// plane is "plane_xz" as an object but "plane" as a counter. A null result makes SaveObject leave
// the "type" attribute out.
const char* TypeName(TPrimitive3D type)
{
    switch (type) {
    case Primitive3DCamera:
        return "camera";
    case Primitive3DBox:
        return "box";
    case Primitive3DRoof:
        return "roof";
    case Primitive3DStairway:
        return "stairway";
    case Primitive3DPlane:
        return "plane_xz";
    case Primitive3DMesh:
        return "obj";
    default:
        return nullptr;
    }
}

void SetColour(TiXmlElement& e, const char* name, TBpp32 c)
{
    // The mask drops the alpha byte: 0xFF102030 is stored as "102030", and ReadObject puts a full
    // alpha back when it reads the digits.
    e.SetAttribute(name, NumToHexStr(c.Word() & 0xFFFFFFu, 6).c_str());
}

// A template, so that a camera object's own camera and the scene's view camera are written by the
// same code under the same names. ReadCamera is its counterpart for both.
template <class TCamera> void SaveCamera(TiXmlElement& e, const TCamera& c)
{
    SetReal(e, "ax", c.ax);
    SetReal(e, "ay", c.ay);
    SetReal(e, "az", c.az);
    SetReal(e, "distance", c.distance);
    SetReal(e, "rx", c.rx);
    SetReal(e, "ry", c.ry);
    SetReal(e, "rz", c.rz);
    SetReal(e, "angle", c.angle);
}

// The camera fields of a "Camera" element or a camera object; the third rotation only when present.
void ReadCamera(CStrictAttrs& a, CCamera3D& c)
{
    // Failures are not reported from here: they collect in the attribute reader, and both callers
    // must test it afterwards. The fields are assigned as they are read, so the camera passed in
    // is already changed when a later number turns out malformed.
    c.ax = a.Real("ax");
    c.ay = a.Real("ay");
    c.az = a.Real("az");
    c.distance = a.Real("distance");
    c.rx = a.Real("rx");
    c.ry = a.Real("ry");
    if (a.Present("rz")) c.rz = a.Real("rz");
    c.angle = a.Real("angle");
    c.SetAim();
}

void SaveObject(const CObject3D& o, TiXmlElement& e)
{
    if (const char* type = TypeName(o.type)) e.SetAttribute("type", type);
    switch (o.type) {
    case Primitive3DCamera:
        SaveCamera(e, o.camera);
        SetBool(e, "defaultCamera", o.defaultCamera);
        break;
    case Primitive3DBox:
        SetReal(e, "x", o.box.x);
        SetReal(e, "y", o.box.y);
        SetReal(e, "z", o.box.z);
        break;
    case Primitive3DRoof:
        SetReal(e, "x", o.roof.x);
        SetReal(e, "y", o.roof.y);
        SetReal(e, "z", o.roof.z);
        SetReal(e, "m", o.roof.m);
        break;
    case Primitive3DStairway:
        SetReal(e, "x", o.stairway.x);
        SetReal(e, "y", o.stairway.y);
        SetReal(e, "z", o.stairway.z);
        SetInt(e, "n", o.stairway.n);
        break;
    case Primitive3DPlane:
        SetReal(e, "x", o.plane.x);
        SetReal(e, "z", o.plane.z);
        SetBool(e, "stage", o.plane.stage);
        break;
    // The corners go out in list order and must stay in that order, because the faces refer to
    // them by number. ReadMesh adds them back in document order.
    case Primitive3DMesh: {
        SetReal(e, "x", o.mesh.x);
        SetReal(e, "y", o.mesh.y);
        SetReal(e, "z", o.mesh.z);
        TiXmlElement* vertices = AddChild(e, "Vertices");
        for (const CVertex3D& v : o.vertices.vertices) {
            TiXmlElement* ve = AddChild(*vertices, "Vertex");
            SetReal(*ve, "x", v.pos.x);
            SetReal(*ve, "y", v.pos.y);
            SetReal(*ve, "z", v.pos.z);
        }
        TiXmlElement* mesh = AddChild(e, "Mesh");
        for (const CFace3D& f : o.faces.faces) {
            TiXmlElement* fe = AddChild(*mesh, "Face");
            SetInt(*fe, "num", f.count);
            // A face of four corners writes idx0 to idx3, and any other count writes idx0 to idx2.
            // ReadMesh picks its corner count from "num", so the two have to agree.
            for (int k = 0; k < (f.count == 4 ? 4 : 3); ++k)
                SetInt(*fe, ("idx" + std::to_string(k)).c_str(), f.index[k]);
        }
        break;
    }
    default:
        break;
    }
    // A camera already has rx, ry and rz on the element as its own angles; writing the object's
    // placement too would use the same names twice. ReadObject likewise returns for a camera
    // before it reads any placement.
    if (o.type != Primitive3DCamera) {
        SetReal(e, "px", o.px);
        SetReal(e, "py", o.py);
        SetReal(e, "pz", o.pz);
        SetReal(e, "rx", o.rx);
        SetReal(e, "ry", o.ry);
        SetReal(e, "rz", o.rz);
        SetInt(e, "divlong", o.divlong);
        SetInt(e, "divshort", o.divshort);
    }
    SetAttributeNstring(&e, "name", o.name);
    SetBool(e, "visible", o.visible);
    SetColour(e, "color", o.color);
    SetBool(e, "billboard", o.billboard);
}

// A mesh's vertices and faces, then the mesh fitted to the object's size.
void ReadMesh(CObject3D& o, const TiXmlElement& e, CStrictAttrs& a)
{
    // The size is read ahead of the lists: if one of these numbers is malformed, the reader is
    // already failed and neither loop below takes a step.
    const double x = a.Real("x"), y = a.Real("y"), z = a.Real("z");
    CVertices3D vertices;
    CMesh3D faces;
    if (const TiXmlElement* list = e.FirstChildElement("Vertices"))
        for (const TiXmlElement* v = list->FirstChildElement("Vertex"); v && !a.Failed();
             v = v->NextSiblingElement("Vertex")) {
            // Each vertex has its own attribute reader, so its failure has to be carried over to
            // the object's reader. That ends the loop, and the vertex added in the same step does
            // no harm because the lists are then not handed to the object.
            CStrictAttrs va(*v);
            const double vx = va.Real("x"), vy = va.Real("y"), vz = va.Real("z");
            if (va.Failed()) a.Fail(va.Reason());
            vertices.Add(vx, vy, vz);
        }
    if (const TiXmlElement* list = e.FirstChildElement("Mesh"))
        for (const TiXmlElement* f = list->FirstChildElement("Face"); f && !a.Failed();
             f = f->NextSiblingElement("Face")) {
            CStrictAttrs fa(*f);
            const int32_t num = fa.Int("num");
            // Only triangles and quads are taken. A well-formed count of another size, such as 5,
            // skips that face without failing the object, while a malformed count or index fails
            // it.
            if (num == 3) {
                const int32_t i0 = fa.Int("idx0"), i1 = fa.Int("idx1"), i2 = fa.Int("idx2");
                if (!fa.Failed()) faces.Add(i0, i1, i2);
            } else if (num == 4) {
                const int32_t i0 = fa.Int("idx0"), i1 = fa.Int("idx1"), i2 = fa.Int("idx2"),
                              i3 = fa.Int("idx3");
                if (!fa.Failed()) faces.Add(i0, i1, i2, i3);
            }
            if (fa.Failed()) a.Fail(fa.Reason());
        }
    // The object receives the mesh only when the size, the vertices and the faces all parsed, so
    // it never gets half a mesh.
    if (!a.Failed()) o.SetObj(&vertices, &faces, x, y, z);
}

// One "Object"; false when it failed the scene.
bool ReadObject(CObject3D& o, const TiXmlElement& e, std::string& reason)
{
    CStrictAttrs a(e);
    const std::string colour = a.Text("color");
    // The stored digits carry no alpha, so it is set to full here: "102030" becomes 0xFF102030,
    // and a missing colour becomes opaque black.
    const TBpp32 color = TBpp32::FromWord(colour.empty() ? 0xFF000000u : HexStrToNum(colour) | 0xFF000000u);
    if (a.Present("name")) o.name = AttributeNstring(&e, "name");
    if (a.Present("visible")) o.visible = a.True("visible");
    if (a.Present("billboard")) o.billboard = a.True("billboard");

    const std::string type = a.Text("type");
    if (type == "camera") {
        // Read into a local camera first, so that a malformed number leaves the object's own
        // camera as it was.
        CCamera3D camera;
        ReadCamera(a, camera);
        if (a.Failed()) {
            reason = a.Reason();
            return false;
        }
        o.SetCamera(&camera);
        o.defaultCamera = a.True("defaultCamera");
        return true;
    }
    if (type == "box") {
        const double x = a.Real("x"), y = a.Real("y"), z = a.Real("z");
        if (!a.Failed()) o.SetBox(x, y, z);
    } else if (type == "roof") {
        const double x = a.Real("x"), y = a.Real("y"), z = a.Real("z"), m = a.Real("m");
        if (!a.Failed()) o.SetRoof(x, y, z, m);
    } else if (type == "stairway") {
        const double x = a.Real("x"), y = a.Real("y"), z = a.Real("z");
        const int32_t n = a.Int("n");
        if (!a.Failed()) o.SetStairway(x, y, z, n);
    } else if (type == "plane_xz") {
        const double x = a.Real("x"), z = a.Real("z");
        if (!a.Failed()) {
            o.SetPlaneXZ(x, z, 1, 1);
            if (a.Present("stage")) o.plane.stage = a.True("stage");
        }
    } else if (type == "obj") {
        ReadMesh(o, e, a);
    }
    // Read for every kind but the camera, including a type word that matched no branch above.
    // Nothing is assigned until all eight numbers have parsed and passed the range test, and
    // assigning them after the Set calls lets the file's values win over whatever those calls put
    // there.
    const double px = a.Real("px"), py = a.Real("py"), pz = a.Real("pz");
    const double rx = a.Real("rx"), ry = a.Real("ry"), rz = a.Real("rz");
    const int32_t divlong = a.Int("divlong"), divshort = a.Int("divshort");
    // Both 0 and the limit of 1024 pass, while -1 and 1025 fail. The test is skipped after an
    // earlier failure so that the first reason is the one reported.
    if (!a.Failed() && (divlong < 0 || divlong > kQVIMaxScene3DDivisions || divshort < 0 ||
                        divshort > kQVIMaxScene3DDivisions))
        a.Fail("the subdivisions are out of range");
    if (a.Failed()) {
        reason = a.Reason();
        return false;
    }
    o.px = px;
    o.py = py;
    o.pz = pz;
    o.rx = rx;
    o.ry = ry;
    o.rz = rz;
    o.divlong = divlong;
    o.divshort = divshort;
    o.color = color;
    return true;
}

} // namespace

void SaveQVIScene3D(const CDovidVector& object, TiXmlElement& element)
{
    const CObjects3DList* list = object.objects3D.get();
    if (list == nullptr) return;
    TiXmlElement* counts = AddChild(element, "ObjectCount");
    for (const TCounter& c : kCounters)
        SetInt(*counts, c.name, list->primitiveCount[int(c.type) - 1]);
    SaveCamera(*AddChild(element, "Camera"), object.scene);
    TiXmlElement* objects = AddChild(element, "Objects");
    // Entries the list returns as null are left out, so the following objects simply move up in
    // the document.
    for (int i = 0; i < list->count; ++i)
        if (const CObject3D* o = list->Get(i)) SaveObject(*o, *AddChild(*objects, "Object"));
}

bool OpenQVIScene3D(CDovidVector& object, const TiXmlElement& element, std::string& reason)
{
    CObjects3DList* list = object.objects3D.get();
    if (list == nullptr) return true;
    // Children are looked up by name, so their order in the file does not matter: counters, camera
    // and objects are applied in this order regardless.
    if (const TiXmlElement* counts = element.FirstChildElement("ObjectCount")) {
        CStrictAttrs a(*counts);
        for (const TCounter& c : kCounters) {
            // Counters are stored one at a time in table order. If "plane" is malformed, those for
            // "camera" and "box" have already been replaced.
            const int32_t n = a.Int(c.name);
            if (a.Failed()) {
                reason = a.Reason();
                return false;
            }
            Counter(*list, c.type) = n;
        }
    }
    if (const TiXmlElement* camera = element.FirstChildElement("Camera")) {
        CStrictAttrs a(*camera);
        ReadCamera(a, object.scene);
        if (a.Failed()) {
            reason = a.Reason();
            return false;
        }
    }
    if (const TiXmlElement* objects = element.FirstChildElement("Objects"))
        for (const TiXmlElement* e = objects->FirstChildElement("Object"); e;
             e = e->NextSiblingElement("Object")) {
            CObject3D* o = list->Add(nullptr);
            if (o == nullptr) continue;
            if (!ReadObject(*o, *e, reason)) return false;
        }
    // Reached only when every child that was present parsed, since each failure above returns
    // first. The scene is thus rendered once, after the last object is in place, and not per
    // object.
    object.Update3D();
    list->AfterEdit();
    return true;
}

} // namespace vesk
