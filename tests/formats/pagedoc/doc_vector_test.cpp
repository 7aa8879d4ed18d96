// Vector layers in the page store: every object kind saved and opened again, what the tables store, the
// pixel streams of image and text objects and their slots, and descriptions that must be bounded or
// refused.
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "formats/pagedoc/doc_describe.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagedoc/doc_vector.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/formats/pagedoc/doc_open_fixture.h"
#include "tests/formats/vector_fixture.h"
#include "tests/vesk/common/gui_app.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

using test::Diff;
using test::FillRect;
using test::Put;

using TDoc = test::TVectorDoc;
constexpr int kW = TDoc::kWidth, kH = TDoc::kHeight;

// The first vector layer of an opened document.
CDovidLayer* VectorLayer(CDovidEngine& e)
{
    // Goes through the table in order, so the lowest vector layer wins. The result is null when
    // there is none, which ExpectSameLayer turns into a fatal failure.
    for (int i = 0; i < e.LayerCount(); ++i)
        if (e.LayerAt(i)->IsVector()) return e.LayerAt(i);
    return nullptr;
}

// One object of each kind, each property away from its fresh value where the kind stores it.
void Populate(TDoc& doc)
{
    // The callback picks its changes by type: text, comic and 3D objects get the extra properties,
    // and the other kinds keep what the fixture gave them.
    test::PopulateVectors(doc, 3, [](CDovidVector& v) {
        if (v.prop.type == VectorText) {
            v.text.bold = true;
            v.text.align = 2;
            v.text.edgePixel = 2;
            v.text.edgeColor = TBpp32::FromWord(0xFF102030);
        } else if (v.prop.type == VectorComic) {
            // The sizes differ from one another, so a reader or writer that swapped two of them
            // would be caught.
            v.prop.innerHeight = 25;
            v.prop.outerWidth = 22;
            v.prop.outerHeight = 31;
            v.prop.cutSize = 0.3;
        } else if (v.prop.type == Vector3D) {
            v.scene.ax = 1;
            v.scene.rz = 0.25;
            v.scene.distance = 700;
            v.scene.SetAim();
            CObjects3DList& objects = *v.objects3D;
            // Add(nullptr) gives an object of no kind yet; SetCamera below is what makes it a
            // camera.
            CObject3D* camera = objects.Add(nullptr);
            CCamera3D pose;
            // Every pose value is different, so each one must come back through its own field.
            pose.ax = 3;
            pose.distance = 250;
            pose.rx = 0.1;
            pose.ry = 0.2;
            pose.rz = 0.3;
            pose.angle = 60;
            camera->SetCamera(&pose);
            camera->defaultCamera = true;
            camera->name = L"view";
            // The box carries the position, rotation, division and billboard values; the shapes
            // after it mostly test their own dimensions.
            CObject3D* box = SceneAddBox(&objects, TBpp32::FromWord(0xFF0000FF));
            box->px = 10;
            box->py = -2;
            box->pz = 3.5;
            box->rx = 0.5;
            box->ry = 1.5;
            box->rz = 2.5;
            box->divlong = 4;
            box->billboard = true;
            SceneAddRoof(&objects, TBpp32::FromWord(0xFF00FF00))->SetRoof(100, 20, 30, 0.25);
            SceneAddStairway(&objects, TBpp32::FromWord(0xFF00FFFF));
            CObject3D* plane = SceneAddPlane(&objects, TBpp32::FromWord(0xFFFF00FF));
            plane->plane.stage = true;
            // The one hidden object of the scene, so that a stored false for visible is covered
            // too.
            plane->visible = false;
            CObject3D* mesh = objects.Add(nullptr);
            CVertices3D vertices;
            vertices.Add(0, 0, 0);
            vertices.Add(1, 0, 0);
            vertices.Add(1, 1, 0);
            // The only vertex with a height other than 0, which gives the comparison of z values
            // in ExpectSame3D something to find.
            vertices.Add(0, 1, 2);
            CMesh3D faces;
            // One triangle and one quad over the same four vertices, so that both face sizes are
            // stored.
            faces.Add(0, 1, 2);
            faces.Add(0, 1, 2, 3);
            mesh->SetObj(&vertices, &faces, 20, 30, 40);
            // Counters are indexed by kind minus one. The scene has a single box, so a 7 read back
            // must come from the file and not from counting the objects.
            objects.primitiveCount[Primitive3DBox - 1] = 7;
        }
    });
    // Far from the number of objects in the list, to show that this counter is stored by itself
    // and not worked out again on opening.
    doc.layer->Vector().SetCount(42);
}

// Takes a as the source and b as the object read back. Floating-point values are compared exactly,
// so the store may not round them.
void ExpectSame3D(const CDovidVector& a, const CDovidVector& b)
{
    const CScene3D &s = a.scene, &t = b.scene;
    EXPECT_EQ(t.culling, s.culling);
    EXPECT_EQ(t.shadowing, s.shadowing);
    EXPECT_EQ(t.ax, s.ax);
    EXPECT_EQ(t.rz, s.rz);
    EXPECT_EQ(t.distance, s.distance);
    EXPECT_EQ(t.angle, s.angle);
    // Fatal, because the lists are dereferenced on the next line.
    ASSERT_TRUE(b.objects3D);
    const CObjects3DList &l = *a.objects3D, &m = *b.objects3D;
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(m.primitiveCount[k], l.primitiveCount[k]);
    // Must hold before the loop, which uses the source's count to index both lists.
    ASSERT_EQ(m.count, l.count);
    for (int i = 0; i < l.count; ++i) {
        SCOPED_TRACE("3D object " + std::to_string(i));
        const CObject3D &o = *l.Get(i), &p = *m.Get(i);
        EXPECT_EQ(p.type, o.type);
        EXPECT_EQ(p.name, o.name);
        EXPECT_EQ(p.visible, o.visible);
        EXPECT_EQ(p.billboard, o.billboard);
        if (o.type == Primitive3DCamera) {
            EXPECT_EQ(p.defaultCamera, o.defaultCamera);
            EXPECT_EQ(p.camera.ax, o.camera.ax);
            EXPECT_EQ(p.camera.distance, o.camera.distance);
            EXPECT_EQ(p.camera.rx, o.camera.rx);
            EXPECT_EQ(p.camera.ry, o.camera.ry);
            EXPECT_EQ(p.camera.rz, o.camera.rz);
            EXPECT_EQ(p.camera.angle, o.camera.angle);
            // Cameras have only the pose to compare; the colour, placement and shape checks below
            // are for solid objects.
            continue;
        }
        EXPECT_EQ(p.color.Word(), o.color.Word());
        EXPECT_EQ(p.px, o.px);
        EXPECT_EQ(p.py, o.py);
        EXPECT_EQ(p.pz, o.pz);
        EXPECT_EQ(p.rx, o.rx);
        EXPECT_EQ(p.ry, o.ry);
        EXPECT_EQ(p.rz, o.rz);
        EXPECT_EQ(p.divlong, o.divlong);
        EXPECT_EQ(p.divshort, o.divshort);
        // Shape fields are compared whatever the object's kind, so those a kind does not use must
        // also come back with the same values as in the source.
        EXPECT_EQ(p.box.x, o.box.x);
        EXPECT_EQ(p.roof.m, o.roof.m);
        EXPECT_EQ(p.stairway.n, o.stairway.n);
        EXPECT_EQ(p.plane.x, o.plane.x);
        EXPECT_EQ(p.plane.stage, o.plane.stage);
        EXPECT_EQ(p.mesh.x, o.mesh.x);
        EXPECT_EQ(p.mesh.z, o.mesh.z);
        ASSERT_EQ(p.vertices.Count(), o.vertices.Count());
        for (int k = 0; k < o.vertices.Count(); ++k)
            EXPECT_EQ(p.vertices.Vertex(k)->pos.z, o.vertices.Vertex(k)->pos.z);
        ASSERT_EQ(p.faces.Count(), o.faces.Count());
        for (int k = 0; k < o.faces.Count(); ++k) {
            EXPECT_EQ(p.faces.Face(k)->count, o.faces.Face(k)->count);
            // The third index is used by triangles and quads alike, so it can be compared without
            // asking for the face's size.
            EXPECT_EQ(p.faces.Face(k)->index[2], o.faces.Face(k)->index[2]);
        }
    }
}

void ExpectSameObject(const CDovidVector& a, const CDovidVector& b, int i)
{
    SCOPED_TRACE("object " + std::to_string(i));
    // The fixture compares what all kinds share; the checks after it add the properties that
    // Populate changes.
    test::ExpectSameVector(a, b);
    const CDovidVectorProp &p = a.prop, &q = b.prop;
    EXPECT_EQ(q.strokeFlag, p.strokeFlag);
    EXPECT_EQ(q.innerHeight, p.innerHeight);
    EXPECT_EQ(q.outerWidth, p.outerWidth);
    EXPECT_EQ(q.outerHeight, p.outerHeight);
    EXPECT_EQ(q.cutSize, p.cutSize);
    // The balloon is compared only for text objects, the scene only for 3D ones.
    if (p.type == VectorText) {
        const CTextBalloon &s = a.text, &t = b.text;
        EXPECT_EQ(t.cs, s.cs);
        EXPECT_EQ(t.bold, s.bold);
        EXPECT_EQ(t.align, s.align);
        EXPECT_EQ(t.edgePixel, s.edgePixel);
        EXPECT_EQ(t.edgeColor.Word(), s.edgeColor.Word());
    }
    if (p.type == Vector3D) {
        ExpectSame3D(a, b);
        // The scene is drawn again on reading, at the stored size.
        EXPECT_EQ(Diff(b.img32, a.img32), "");
    }
}

void ExpectSameLayer(TDoc& src, CDovidLayer* out)
{
    ASSERT_NE(out, nullptr);
    const CDovidVectorList& list = out->Vector().List();
    // Fatal, since the loop below would otherwise read past the end of the shorter list.
    ASSERT_EQ(list.Count(), src.List().Count());
    for (int i = 0; i < list.Count(); ++i)
        ExpectSameObject(src.At(i), *list.Get(i), i);
    // This is the layer's own counter, set to 42 by Populate, and not the length of the list
    // compared above.
    EXPECT_EQ(out->Vector().Count(), src.layer->Vector().Count());
    // The layer is drawn from its objects as the source is.
    src.layer->OnUpdate();
    EXPECT_EQ(Diff(out->Img32(), src.layer->Img32()), "");
}

// Runs the same document through both routes: a detached file opened afresh, and a store to which
// a second document is attached.
TEST(DocVector, EveryKindRoundTripsFreshAndAttached)
{
    vesk_test::TTempDir dir("qvzvector");
    TDoc src;
    Populate(src);

    // Detached: a whole-file save and an open.
    const nstring fresh = utf8_to_nstring(dir / "fresh.qvz");
    {
        PXVSaveInfo save;
        ASSERT_TRUE(SaveAsPXVWithoutAttach(&src.e, fresh, &save));
        TDoc back(false);
        PXVOpenInfo open;
        ASSERT_TRUE(OpenPXVWithoutAttach(&back.e, fresh, nullptr, &open, nullptr));
        ExpectSameLayer(src, VectorLayer(back.e));
        // A text object is named after its first line.
        EXPECT_EQ(VectorLayer(back.e)->Vector().List().Get(10)->prop.name, L"Hello");
    }
    // Saving detached leaves the objects without a slot.
    EXPECT_EQ(src.At(7).stream.Index(), -1);

    // Attached: every object with pixels holds its stream, which the commit keeps.
    pxvpack::PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(utf8_to_nstring(dir / "attached.qvz")));
    {
        PXVSaveInfo save;
        ASSERT_TRUE(SaveAsPXVAndAttach(&src.e, packer, &save));
    }
    for (int i : {7, 8, 9, 10}) {
        const int64_t vidx = src.At(i).stream.Index();
        EXPECT_GT(vidx, 0) << i;
        // The slot points at the layer's garbage list, so an index it gives up later ends there
        // and can be freed by a save.
        EXPECT_EQ(src.At(i).stream.ReleaseList(), &src.layer->GarbageStreams());
        EXPECT_EQ(packer.Tracker().committed.count(vidx), 1u) << i;
    }
    TDoc editing(false);
    // Attaching goes through a read-only view of the packer's store, which is still open.
    pagestore::ReadOnlyPageStoreAdapter view(packer.Store());
    PXVOpenInfo open;
    pxvpack::StreamTracker tracker;
    ASSERT_TRUE(AttachPXV(&editing.e, &view, true, tracker, nullptr, &open));
    CDovidLayer* reread = VectorLayer(editing.e);
    // A fatal failure inside a helper returns only from the helper. Without this wrapper the loop
    // below would go on with a null layer or a short list.
    ASSERT_NO_FATAL_FAILURE(ExpectSameLayer(src, reread));
    for (int i : {7, 8, 9, 10}) {
        EXPECT_EQ(reread->Vector().List().Get(i)->stream.Index(), src.At(i).stream.Index()) << i;
        // Attaching fills a tracker of its own, which must list the same streams as committed as
        // the saving packer did.
        EXPECT_EQ(tracker.committed.count(src.At(i).stream.Index()), 1u) << i;
    }
}

// The stored fields of a table: which slots of its vtable hold a value.
template <class TTable> std::vector<int> StoredFields(const TTable* table, int count)
{
    // Every generated table derives from flatbuffers::Table, so one cast lets the same code
    // inspect them all.
    const auto* t = reinterpret_cast<const flatbuffers::Table*>(table);
    std::vector<int> out;
    // A vtable begins with two 16-bit sizes, so the entry of field id is at 4 + 2 * id: field 0 at
    // 4, field 5 at 14. The offset is 0 when the field was left out, also when the vtable ends
    // before it.
    for (int id = 0; id < count; ++id)
        if (t->GetOptionalFieldOffset(flatbuffers::voffset_t(4 + 2 * id)) != 0) out.push_back(id);
    return out;
}

// FlatBuffers leaves out a field equal to its default. The lists of field numbers below thus fix
// both the defaults and the order of the fields in the tables.
TEST(DocVector, TablesStoreOnlyWhatDiffersFromTheirDefaults)
{
    doc_test::TDocFile file;
    PXVSaveInfo save;
    std::vector<int64_t> deleted;

    CDovidVector rect;
    rect.SetRect(1, 2, 3, 4);
    // Visible, alpha and round rate are set to the values their tables treat as defaults, so none
    // of them should take up space.
    rect.prop.visible = 0;
    rect.prop.alpha = 0;
    rect.prop.roundRate = 0;
    CDovidVector stroke;
    // A stroke of a single point, with alpha at its full 255, to show that the element and the
    // stroke inside it have different defaults for alpha.
    stroke.SetStroke({{1, 2, 3}}, 3, 0, true);
    stroke.prop.visible = 0;
    stroke.prop.alpha = 255;

    std::vector<flatbuffers::Offset<pxvinfo::VectorElem>> elems;
    for (CDovidVector* v : {&rect, &stroke})
        elems.push_back(CreateFVectorElem(file.b, deleted, *v, true, *file.packer, save));
    file.b.Finish(pxvinfo::CreateLayerVector(file.b, file.b.CreateVector(elems)));
    // The finished buffer is read in place; no file or commit is involved.
    const auto* table = flatbuffers::GetRoot<pxvinfo::LayerVector>(file.b.GetBufferPointer());

    // name 2, dataType 5, data 6.
    const pxvinfo::VectorElem* r = table->elems()->Get(0);
    EXPECT_EQ(StoredFields(r, 8), std::vector<int>({2, 5, 6}));
    EXPECT_EQ(r->data_type(), pxvinfo::VectorElemUnion_VectorElemRect);
    // Only field 0 is stored: the round rate of 0 is left out.
    EXPECT_EQ(StoredFields(r->data_as_VectorElemRect(), 3), std::vector<int>({0}));

    // alpha 4 is stored (255 is not the element's default); the stroke's own alpha is left out.
    const pxvinfo::VectorElem* s = table->elems()->Get(1);
    EXPECT_EQ(StoredFields(s, 8), std::vector<int>({2, 4, 5, 6}));
    EXPECT_EQ(s->data_type(), pxvinfo::VectorElemUnion_VectorElemStroke);
    // Two of the four fields are stored. The accessors would return a default for the others, so
    // their absence shows only in the vtable.
    EXPECT_EQ(StoredFields(s->data_as_VectorElemStroke(), 4), std::vector<int>({0, 3}));
    EXPECT_EQ(s->data_as_VectorElemStroke()->width(), 3.0);
}

// Objects with no stored form must end in a PXVError with a definite message, not in an element
// that cannot be read.
TEST(DocVector, WritingRefusesWhatItCannotStore)
{
    doc_test::TDocFile file;
    PXVSaveInfo save;
    std::vector<int64_t> deleted;
    // Returns the text of the error, or an empty string when writing went through, so a missing
    // refusal shows up as a failed comparison.
    auto message = [&](CDovidVector& v) {
        try {
            CreateFVectorElem(file.b, deleted, v, true, *file.packer, save);
        } catch (const PXVError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    CDovidVector unused;
    unused.prop.type = VectorUnused;
    EXPECT_EQ(message(unused), "Unknown vector elem type.");
    CDovidVector none;
    // A freshly made object has no type yet and is refused with the same message as an unused one.
    EXPECT_EQ(message(none), "Unknown vector elem type.");
    CDovidVector odd;
    odd.InitImg32(10, 10, VectorImage);
    // Set by hand after a valid 32-bit image was made, so that the depth alone is at fault.
    odd.imageBpp = 16;
    EXPECT_EQ(message(odd), "Unknown vector image bpp.");
    CDovidVector scene;
    scene.Set3D(L"s");
    scene.objects3D->Add(nullptr); // an object of no kind
    EXPECT_EQ(message(scene), "Unknown vector 3D primitives");

    CDovidVector v;
    try {
        InitVectorImage(v, 16, 4, 4, VectorImage);
        // Reached only when nothing was thrown; without it a call that accepts 16 bits would pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const PXVError& e) {
        EXPECT_STREQ(e.what(), "Invalid vector image bpp");
    }
}

TEST(DocVector, ImageWithoutStoredTilesIsStoredAsNone)
{
    vesk_test::TTempDir dir("qvzvector");
    TDoc src;
    CDovidVector& blank = src.Add();
    // 300 x 200 pixels with nothing painted, so there is no tile to store.
    blank.InitImg32(300, 200, VectorImage);
    blank.OnImageUpdate();
    // A text whose rendering has no size (no lines) has no pixels to store either.
    CDovidVector& empty = src.Add();
    empty.SetText(nstring());
    const nstring path = utf8_to_nstring(dir / "blank.qvz");
    PXVSaveInfo save;
    ASSERT_TRUE(SaveAsPXVWithoutAttach(&src.e, path, &save));

    pxvpack::PXVPackerDecode decoder;
    ASSERT_TRUE(decoder.Open(path));
    PXVInfoBuffer info = LoadPXVInfo(&decoder);
    const pxvinfo::Layer* entry = info.root->layers()->layers()->Get(0);
    const auto* image = entry->vector()->elems()->Get(0)->data_as_VectorElemImage();
    ASSERT_NE(image, nullptr);
    // -1 says there is no stream, while the rectangle is still stored. The size can be rebuilt
    // from it on opening.
    EXPECT_EQ(image->vidx(), -1);
    EXPECT_EQ(image->rect()->width(), 300);
    EXPECT_EQ(entry->vector()->elems()->Get(1)->data_as_VectorElemText()->vidx(), -1);
    // Freed by hand, and only after the last look at the tables above, which are reached through
    // this description.
    std::free(info.buffer);

    TDoc back(false);
    PXVOpenInfo open;
    ASSERT_TRUE(OpenPXVWithoutAttach(&back.e, path, nullptr, &open, nullptr));
    const CDovidVector& v = *VectorLayer(back.e)->Vector().List().Get(0);
    EXPECT_EQ(v.prop.type, VectorImage);
    // The image comes back at full size although no pixel was read for it.
    EXPECT_EQ(v.img32.width, 300);
    EXPECT_EQ(v.img32.height, 200);
    EXPECT_EQ(Diff(v.img32, blank.img32), "");
}

// A file holding one vector layer whose elements the caller builds.
struct TVectorFile
{
    // Holds the builder and the packer for the whole test, so streams saved earlier can be named
    // by elements written later.
    doc_test::TDocFile file;

    template <class F> nstring Write(F elems)
    {
        flatbuffers::FlatBufferBuilder& b = file.b;
        // The elements, their vector and the name must be finished before the layer's builder
        // starts, because FlatBuffers does not allow one table to be built inside another.
        const std::vector<flatbuffers::Offset<pxvinfo::VectorElem>> list = elems(file);
        const auto vector = pxvinfo::CreateLayerVector(b, b.CreateVector(list));
        const auto name = b.CreateString("vector");
        pxvinfo::LayerBuilder l(b);
        l.add_kind(kPXVLayerVector);
        l.add_width(kW);
        l.add_height(kH);
        l.add_name(name);
        l.add_vector(vector);
        const std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers = {l.Finish()};
        file.Finish(doc_test::Info(file, kW, kH, &layers));
        // By now the file is finished; tests that attach use the packer's store and can ignore the
        // path.
        return file.Path();
    }

    // Stores a 10 x 10 picture whose pixel (3, 4) alone is painted (5, 6, 7), and returns its groups.
    std::vector<int64_t> SaveDotPicture()
    {
        CImageTile32 pixels;
        pixels.Resize(10, 10);
        // Only one pixel is painted, so a single look at (3, 4) tells whether the stream was
        // loaded.
        Put(pixels, 3, 4, TBpp32(5, 6, 7, 255));
        return file.SaveImage(CImageTileX(&pixels));
    }
};

flatbuffers::Offset<pxvinfo::VectorElem> Elem(flatbuffers::FlatBufferBuilder& b, const char* name,
                                              pxvinfo::VectorElemUnion type, flatbuffers::Offset<void> data)
{
    // The values here are shared by the tests: colour 0xFF112233, visible, alpha 255. The colour
    // field is signed, hence the cast.
    return pxvinfo::CreateVectorElem(b, int32_t(0xFF112233u), false, b.CreateString(name), true, 255, type,
                                     data);
}

TEST(DocVector, TextWithoutStoredPixelsIsRenderedFromItsBalloon)
{
    // Text is drawn through the GUI toolkit, so the application object must exist first.
    ASSERT_NE(vesk_test::App(), nullptr);
    TVectorFile f;
    const nstring path = f.Write([](doc_test::TDocFile& file) {
        flatbuffers::FlatBufferBuilder& b = file.b;
        const std::vector<flatbuffers::Offset<flatbuffers::String>> lines = {b.CreateString("First"),
                                                                             b.CreateString("second")};
        const auto text =
            pxvinfo::CreateLayerText(b, b.CreateString("DejaVu Sans"), true, 30, 0, 0, false, false, false,
                                     false, false, 0, 0, -1, 0, b.CreateVector(lines));
        // The position (7, 9) is to be kept, while the size of 3 x 3 is deliberately too small and
        // must give way to the rendered one.
        const pxvinfo::Rect rect(7, 9, 3, 3);
        // The last argument, -1, says that no pixels are stored, which is what makes the reader
        // draw the text.
        const auto t = pxvinfo::CreateVectorElemText(b, &rect, 32, text, -1);
        return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
            Elem(b, "ignored", pxvinfo::VectorElemUnion_VectorElemText, t.Union())};
    });
    TDoc back(false);
    PXVOpenInfo open;
    ASSERT_TRUE(OpenPXVWithoutAttach(&back.e, path, nullptr, &open, nullptr));
    const CDovidVector& v = *VectorLayer(back.e)->Vector().List().Get(0);
    EXPECT_EQ(v.prop.type, VectorText);
    // The stored name was "ignored"; the first line of the balloon replaces it.
    EXPECT_EQ(v.prop.name, L"First");
    EXPECT_EQ(v.rect.x, 7);
    EXPECT_EQ(v.rect.y, 9);

    // The same block rendered directly.
    CDovidVector expected;
    // Drawn with the same core as the layer that was read.
    expected.core = VectorLayer(back.e)->Core();
    expected.SetText(L"First");
    // SetText makes this a text object with one line; copying the balloon afterwards brings in the
    // second line, font and size as they were read.
    expected.text = v.text;
    expected.prop.color = v.prop.color;
    expected.SetOffset(7, 9);
    ASSERT_TRUE(expected.UpdateText());
    // Wider than the stored 3, so the rectangle was measured again from the rendering.
    EXPECT_GT(v.rect.width, 3);
    EXPECT_EQ(v.imageBpp, expected.imageBpp);
    // Rendered text may be held as 1-bit or 32-bit pixels, and only the image for the depth in use
    // is worth comparing.
    if (v.imageBpp == 1)
        EXPECT_EQ(Diff(v.img1, expected.img1), "");
    else
        EXPECT_EQ(Diff(v.img32, expected.img32), "");
}

TEST(DocVector, ReadingBoundsCountsAndIndexes)
{
    // A mesh: a face of 5 and faces naming a vertex outside the list are dropped (a triangle's fourth index
    // is not looked at).
    {
        TVectorFile f;
        const nstring path = f.Write([](doc_test::TDocFile& file) {
            flatbuffers::FlatBufferBuilder& b = file.b;
            const pxvinfo::Vec3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            // The first number is the face's size, then come four indexes. With four vertices,
            // index 4 and -1 are out of range, so the second, fourth and sixth faces remain. The
            // sixth is a triangle and its 99 does not matter.
            const pxvinfo::Mesh3D faces[] = {{5, 0, 1, 2, 3}, {3, 0, 1, 2, 0},  {3, 0, 1, 4, 0},
                                             {4, 0, 1, 2, 3}, {4, 0, 1, 2, -1}, {3, 0, 1, 2, 99}};
            const pxvinfo::Vec3 size(10, 10, 10);
            const auto mesh = pxvinfo::CreateP3DObj(b, &size, b.CreateVectorOfStructs(vertices, 4),
                                                    b.CreateVectorOfStructs(faces, 6));
            const auto object =
                pxvinfo::CreateVObject3D(b, nullptr, nullptr, 0, 0, b.CreateString("m"), true, 0x00FF00,
                                         false, pxvinfo::P3DUnion_P3DObj, mesh.Union());
            const pxvinfo::Rect rect(0, 0, 32, 24);
            const auto scene =
                pxvinfo::CreateVectorElem3D(b, &rect, false, false, nullptr, 0, b.CreateVector(&object, 1));
            return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
                Elem(b, "scene", pxvinfo::VectorElemUnion_VectorElem3D, scene.Union())};
        });
        TDoc back(false);
        PXVOpenInfo open;
        ASSERT_TRUE(OpenPXVWithoutAttach(&back.e, path, nullptr, &open, nullptr));
        const CDovidVector& v = *VectorLayer(back.e)->Vector().List().Get(0);
        ASSERT_TRUE(v.objects3D);
        ASSERT_EQ(v.objects3D->count, 1);
        const CObject3D& o = *v.objects3D->Get(0);
        EXPECT_EQ(o.type, Primitive3DMesh);
        EXPECT_EQ(o.vertices.Count(), 4);
        ASSERT_EQ(o.faces.Count(), 3);
        // The kept faces close up and stay in order, so their sizes read 3, 4, 3.
        EXPECT_EQ(o.faces.Face(0)->count, 3);
        EXPECT_EQ(o.faces.Face(1)->count, 4);
        EXPECT_EQ(o.faces.Face(2)->count, 3);
        // Stored as 0x00FF00 without alpha; reading makes it opaque.
        EXPECT_EQ(o.color.Word(), 0xFF00FF00u);
    }
    // More elements than a layer holds: the first 1024 are read, the last of them active; an element of a
    // kind this build does not know keeps its common properties.
    {
        TVectorFile f;
        const nstring path = f.Write([](doc_test::TDocFile& file) {
            flatbuffers::FlatBufferBuilder& b = file.b;
            std::vector<flatbuffers::Offset<pxvinfo::VectorElem>> list;
            const auto later = pxvinfo::CreateVectorElemComic(b, 1, 2);
            // Type 12 stands for a kind added later. Its data is an ordinary table, so only the
            // type number is unfamiliar.
            list.push_back(Elem(b, "later", pxvinfo::VectorElemUnion(12), later.Union()));
            // With the unknown element in front this makes 1025, one more than fits, and the
            // rectangle with x 1024 is the one cut off.
            for (int i = 1; i <= CDovidVectorList::kCapacity; ++i) {
                const pxvinfo::Rect rect(i, 0, 5, 5);
                const auto r = pxvinfo::CreateVectorElemRect(b, &rect);
                list.push_back(Elem(b, "r", pxvinfo::VectorElemUnion_VectorElemRect, r.Union()));
            }
            return list;
        });
        TDoc back(false);
        PXVOpenInfo open;
        ASSERT_TRUE(OpenPXVWithoutAttach(&back.e, path, nullptr, &open, nullptr));
        const CDovidVectorList& list = VectorLayer(back.e)->Vector().List();
        ASSERT_EQ(list.Count(), CDovidVectorList::kCapacity);
        EXPECT_EQ(list.Active(), CDovidVectorList::kCapacity - 1);
        // Rectangle i was given x = i and sits at index i, so the last one kept has x 1023.
        EXPECT_EQ(list.Get(CDovidVectorList::kCapacity - 1)->rect.x, CDovidVectorList::kCapacity - 1);
        const CDovidVector& later = *list.Get(0);
        // The object gets no kind but still takes up a place in the list, which is why one
        // rectangle fewer fits.
        EXPECT_EQ(later.prop.type, VectorNone);
        EXPECT_EQ(later.prop.name, L"later");
        EXPECT_EQ(later.prop.color.Word(), 0xFF112233u);

        // Such an object is left out of the next save instead of failing it.
        vesk_test::TTempDir dir("qvzvector");
        const nstring again = utf8_to_nstring(dir / "again.qvz");
        PXVSaveInfo save;
        ASSERT_TRUE(SaveAsPXVWithoutAttach(&back.e, again, &save));
        TDoc third(false);
        ASSERT_TRUE(OpenPXVWithoutAttach(&third.e, again, nullptr, &open, nullptr));
        // 1024 objects were read and the one without a kind is skipped on saving, which leaves
        // 1023.
        EXPECT_EQ(VectorLayer(third.e)->Vector().List().Count(), CDovidVectorList::kCapacity - 1);
    }
}

// Stream indexes of the file are not trusted: a stream the store lacks and index 0 (the description) load
// nothing and are not held, and of two objects naming one stream only the first holds it.
TEST(DocVector, AttachedObjectsHoldOnlyStreamsTheStoreHasOnce)
{
    TVectorFile f;
    const std::vector<int64_t> groups = f.SaveDotPicture();
    // A picture of 10 x 10 fits in one tile, so there is exactly one group for the elements to
    // name.
    ASSERT_EQ(groups.size(), 1u);
    f.Write([&groups](doc_test::TDocFile& file) {
        flatbuffers::FlatBufferBuilder& b = file.b;
        const pxvinfo::Rect rect(0, 0, 10, 10);
        const pxvinfo::Vec2 zoom(1, 1);
        std::vector<flatbuffers::Offset<pxvinfo::VectorElem>> list;
        // In order: an index the store does not have, the dot picture, the same picture again, and
        // the description's own index.
        for (int64_t vidx : {int64_t(987654), groups[0], groups[0], int64_t(0)}) {
            const auto i = pxvinfo::CreateVectorElemImage(b, &rect, 32, 350, &zoom, 1, 1, vidx);
            list.push_back(Elem(b, "i", pxvinfo::VectorElemUnion_VectorElemImage, i.Union()));
        }
        return list;
    });
    TDoc back(false);
    pagestore::ReadOnlyPageStoreAdapter view(f.file.packer->Store());
    PXVOpenInfo open;
    pxvpack::StreamTracker tracker;
    ASSERT_TRUE(AttachPXV(&back.e, &view, true, tracker, nullptr, &open));
    const CDovidVectorList& list = VectorLayer(back.e)->Vector().List();
    ASSERT_EQ(list.Count(), 4);
    for (int i : {0, 3}) {
        EXPECT_EQ(list.Get(i)->stream.Index(), -1) << i;
        // The image is still made at its stored size; it just stays blank.
        EXPECT_EQ(list.Get(i)->img32.width, 10) << i;
        EXPECT_EQ(list.Get(i)->img32.PixelGet(3, 4).Word(), 0u) << i;
    }
    EXPECT_EQ(list.Get(1)->stream.Index(), groups[0]);
    // The third object shows the pixels but has no slot. If both held the index, deleting one
    // would give up a stream that the other still needs.
    EXPECT_EQ(list.Get(2)->stream.Index(), -1);
    for (int i : {1, 2})
        EXPECT_EQ(list.Get(i)->img32.PixelGet(3, 4).Word(), TBpp32(5, 6, 7, 255).Word()) << i;
}

// An image object of no width or height whose stored group names tiles: the group has nowhere to put
// them and is read as damage, without the decoder reaching for a list of tiles that was never made (found
// by the fuzzer: undefined behaviour that stops a sanitized build).
TEST(DocVector, ImageWithoutAreaReadsItsGroupAsDamage)
{
    // One rectangle without width and one without height, since either alone leaves the image
    // without tiles.
    for (const pxvinfo::Rect& rect : {pxvinfo::Rect(3, 4, 0, 10), pxvinfo::Rect(3, 4, 10, 0)}) {
        SCOPED_TRACE(std::to_string(rect.width()) + " x " + std::to_string(rect.height()));
        TVectorFile f;
        const std::vector<int64_t> groups = f.SaveDotPicture();
        ASSERT_EQ(groups.size(), 1u);
        const nstring path = f.Write([&](doc_test::TDocFile& file) {
            const pxvinfo::Vec2 zoom(1, 1);
            const auto i = pxvinfo::CreateVectorElemImage(file.b, &rect, 32, 350, &zoom, 1, 1, groups[0]);
            return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
                Elem(file.b, "flat", pxvinfo::VectorElemUnion_VectorElemImage, i.Union())};
        });
        TDoc back(false);
        PXVOpenInfo open;
        ASSERT_TRUE(OpenPXVWithoutAttach(&back.e, path, nullptr, &open, nullptr));
        // The file still opens, and the loss is reported under the name of the layer that Write
        // gave it.
        EXPECT_EQ(open.missingLayers, std::vector<std::wstring>{L"vector"});
        // The object itself is kept in the list, although its pixels could not be read.
        ASSERT_EQ(VectorLayer(back.e)->Vector().List().Count(), 1);
    }
}

// Each case has one defect in its elements, and the whole file must be refused for it, with no
// part of it reaching the open document.
TEST(DocVector, DamagedElementsRefuseTheFile)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using TElems =
        std::function<std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>(flatbuffers::FlatBufferBuilder&)>;
    struct TCase
    {
        const char* name;
        TElems elems;
    };
    const TCase cases[] = {
        {"no member type",
         [](flatbuffers::FlatBufferBuilder& b) {
             // The element has neither a type nor data, unlike type 12 in the earlier test, which
             // has data and is accepted.
             return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
                 Elem(b, "x", pxvinfo::VectorElemUnion_NONE, 0)};
         }},
        {"a point that is not a number",
         [nan](flatbuffers::FlatBufferBuilder& b) {
             // The first point is sound, so every coordinate has to be looked at and not just the
             // first pair.
             const pxvinfo::Vec2 points[] = {{0, 0}, {nan, 1}};
             const auto p =
                 pxvinfo::CreateVectorElemPolygon(b, false, 0, false, b.CreateVectorOfStructs(points, 2));
             return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
                 Elem(b, "x", pxvinfo::VectorElemUnion_VectorElemPolygon, p.Union())};
         }},
        {"an image of 16 bits",
         [](flatbuffers::FlatBufferBuilder& b) {
             const pxvinfo::Rect rect(0, 0, 10, 10);
             // No stream is named, so the refusal must come from the depth and not from missing
             // pixels.
             const auto i = pxvinfo::CreateVectorElemImage(b, &rect, 16, 350, nullptr, 1, 1, -1);
             return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
                 Elem(b, "x", pxvinfo::VectorElemUnion_VectorElemImage, i.Union())};
         }},
        {"an image beyond the canvas limit",
         [](flatbuffers::FlatBufferBuilder& b) {
             // Only the width is out of bounds; the height of 10 shows that each side is limited
             // and not just the area.
             const pxvinfo::Rect rect(0, 0, 100000, 10);
             const auto i = pxvinfo::CreateVectorElemImage(b, &rect, 32, 350, nullptr, 1, 1, -1);
             return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
                 Elem(b, "x", pxvinfo::VectorElemUnion_VectorElemImage, i.Union())};
         }},
        {"a 3D view too large to draw",
         [](flatbuffers::FlatBufferBuilder& b) {
             // 900 million pixels, about 3.6 billion bytes at 4 bytes each. Reading a scene draws
             // it at this size, so the check must come before the drawing.
             const pxvinfo::Rect rect(0, 0, 30000, 30000);
             const auto s = pxvinfo::CreateVectorElem3D(b, &rect);
             return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
                 Elem(b, "x", pxvinfo::VectorElemUnion_VectorElem3D, s.Union())};
         }},
        {"a negative line width",
         [](flatbuffers::FlatBufferBuilder& b) {
             // The second argument is the width.
             const auto l = pxvinfo::CreateVectorElemLine(b, -4);
             return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
                 Elem(b, "x", pxvinfo::VectorElemUnion_VectorElemLine, l.Union())};
         }},
        {"a text of 16 bits after a sound rectangle",
         [](flatbuffers::FlatBufferBuilder& b) {
             const pxvinfo::Rect rect(0, 0, 10, 10);
             // The rectangle is valid and comes first, so the refusal arrives when part of the
             // layer has already been read.
             const auto r = pxvinfo::CreateVectorElemRect(b, &rect);
             const auto t = pxvinfo::CreateVectorElemText(b, &rect, 16);
             return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
                 Elem(b, "r", pxvinfo::VectorElemUnion_VectorElemRect, r.Union()),
                 Elem(b, "t", pxvinfo::VectorElemUnion_VectorElemText, t.Union())};
         }},
        {"a 3D box of too many divisions",
         [](flatbuffers::FlatBufferBuilder& b) {
             const pxvinfo::Rect rect(0, 0, 10, 10);
             const pxvinfo::Vec3 size(1, 1, 1);
             const auto box = pxvinfo::CreateP3DBox(b, &size);
             pxvinfo::VObject3DBuilder o(b);
             // 1 << 20 is 1,048,576 divisions, which would be turned into geometry when the scene
             // is drawn.
             o.add_divlong(1 << 20);
             o.add_data_type(pxvinfo::P3DUnion_P3DBox);
             o.add_data(box.Union());
             const std::vector<flatbuffers::Offset<pxvinfo::VObject3D>> objects = {o.Finish()};
             // The vector of objects must be complete before the scene's builder is opened, as
             // tables cannot be nested while being built.
             const auto v = b.CreateVector(objects);
             pxvinfo::VectorElem3DBuilder s(b);
             s.add_rect(&rect);
             s.add_objects(v);
             const auto scene = s.Finish();
             return std::vector<flatbuffers::Offset<pxvinfo::VectorElem>>{
                 Elem(b, "x", pxvinfo::VectorElemUnion_VectorElem3D, scene.Union())};
         }},
    };
    // The refused file leaves the open document as it was, whether opened over it or added to it.
    auto state = [](CDovidEngine& e) {
        // Puts size, resolution and, for every layer, type, ID and one pixel into a string, so a
        // single comparison covers the document and a failure prints both states.
        std::string out = std::to_string(e.Width()) + "x" + std::to_string(e.Height()) + " dpi " +
                          std::to_string(e.Dpi()) + " layers " + std::to_string(e.LayerCount());
        for (int i = 0; i < e.LayerCount(); ++i)
            out += " " + std::to_string(int(e.LayerAt(i)->Type())) + ":" +
                   std::to_string(e.LayerAt(i)->ID()) + ":" +
                   std::to_string(e.LayerAt(i)->Img32().PixelGet(5, 6).Word());
        return out;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVectorFile f;
        const nstring path = f.Write([&c](doc_test::TDocFile& file) { return c.elems(file.b); });
        TDoc back(false);
        // A size and a resolution unlike those of the refused file, so that values taken over from
        // it would show.
        back.e.Initialize(123, 45, kLayer32Bpp);
        back.e.SetDpi(72);
        // The same pixel that state reads, painted so that a layer cleared or replaced would
        // change the string.
        Put(back.e.LayerAt(0)->Img32(), 5, 6, TBpp32(7, 8, 9, 255));
        const std::string before = state(back.e);
        PXVOpenInfo open;
        EXPECT_FALSE(OpenPXVWithoutAttach(&back.e, path, nullptr, &open, nullptr));
        EXPECT_EQ(state(back.e), before);
        // Adding layers takes another path than opening and must be just as free of leftovers.
        EXPECT_FALSE(AddLayersOfPXVFile(&back.e, path, nullptr, &open));
        EXPECT_EQ(state(back.e), before);
    }
}

// Follows the stream of three image objects through one overwrite: the edited one keeps its index,
// while the emptied and the deleted ones give theirs up.
TEST(DocVector, AttachedSavesRewriteInPlaceAndGiveSlotsBack)
{
    vesk_test::TTempDir dir("qvzvector");
    TDoc doc;
    CImageTile32 pixels;
    // 130 pixels need two tiles side by side, the second only 2 pixels wide.
    pixels.Resize(130, 20);
    FillRect(pixels, NRECT(0, 0, 130, 20), TBpp32(10, 20, 30, 255));
    for (int i = 0; i < 3; ++i)
        doc.Add().SetImg32(pixels, VectorImage);
    const nstring path = utf8_to_nstring(dir / "attached.qvz");
    pxvpack::PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(path));
    {
        PXVSaveInfo save;
        ASSERT_TRUE(SaveAsPXVAndAttach(&doc.e, packer, &save));
    }
    const int64_t first = doc.At(0).stream.Index(), second = doc.At(1).stream.Index(),
                  third = doc.At(2).stream.Index();
    ASSERT_GT(first, 0);
    // The three images are identical, yet each object must have a stream of its own, because each
    // is rewritten and freed separately.
    EXPECT_EQ(std::set<int64_t>({first, second, third}).size(), 3u);

    // One pixel edited, the second image emptied, the third object deleted.
    Put(doc.At(0).img32, 129, 19, TBpp32(1, 2, 3, 255));
    doc.At(0).OnImageUpdate();
    CImageTile32 blank;
    blank.Resize(130, 20);
    doc.At(1).SetImg32(blank, VectorImage);
    ASSERT_TRUE(doc.List().Delete(2));
    // Deleting only notes the index in the layer's garbage list; the stream is not freed until a
    // later save.
    EXPECT_EQ(doc.layer->GarbageStreams(), std::vector<int64_t>({third}));
    {
        flatbuffers::FlatBufferBuilder builder(1024);
        PXVSaveInfo save;
        // Writes the attached document's description and changed streams over the same store; the
        // commit after it makes them count.
        OverwritePXVInfo(&doc.e, builder, packer, save);
        CommitPXVSave(packer, save);
    }
    EXPECT_EQ(doc.At(0).stream.Index(), first);
    EXPECT_EQ(doc.At(1).stream.Index(), -1);
    EXPECT_EQ(packer.Tracker().committed.count(first), 1u);
    EXPECT_EQ(packer.Tracker().committed.count(second), 0u);
    // The emptied image's stream is gone from the store itself, not just from the tracker.
    EXPECT_FALSE(packer.Store()->IsMappedVidx(second));

    TDoc back(false);
    PXVOpenInfo open;
    ASSERT_TRUE(OpenPXVWithoutAttach(&back.e, path, nullptr, &open, nullptr));
    const CDovidVectorList& list = VectorLayer(back.e)->Vector().List();
    // The deleted object is not in the new description, and the emptied one remains as a blank
    // image.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0)->img32.PixelGet(129, 19).Word(), TBpp32(1, 2, 3, 255).Word());
    EXPECT_EQ(Diff(list.Get(1)->img32, doc.At(1).img32), "");

    // The layer removed from the attached document hands its objects' streams to the pending set.
    doc.e.LayerTable().SetFinalizeStreams(true);
    ASSERT_TRUE(doc.e.LayerTable().DeleteLayerAt(0));
    // The index is pending and not freed at once, since the last committed description still names
    // it.
    EXPECT_EQ(doc.e.LayerTable().PendingStreams().count(first), 1u);
}

} // namespace
} // namespace vesk
