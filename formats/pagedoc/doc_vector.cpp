/*
 * Converts a layer's vector objects to and from the tables of the stored description. When saving,
 * CreateFVectorElem builds one element table per object, and for image and text objects it also
 * picks a pixel stream and queues the write in the save info's futures. When loading,
 * LoadLayerVector lets CVectorReader fill new objects from the tables, collects the pixel loads as
 * futures and joins them into one result. CheckLayerVector walks the same tables with the same
 * range helpers but makes no object. The helpers throw PXVError on a number out of range, so the
 * checking and the reading switches have to accept the same values and be changed together.
 */
#include "formats/pagedoc/doc_vector.h"

#include <cmath>
#include <exception>
#include <set>
#include <string>

#include "engine/base/core.h"
#include "engine/base/dovid.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "formats/native/qvi_scene3d.h"
#include "formats/native/qvi_vector.h"
#include "formats/pagedoc/doc_describe.h"
#include "formats/pagedoc/doc_load.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagedoc/doc_save_internal.h"
#include "vesk/core/string_convert.h"
#include "vesk/text/text_balloon.h"

namespace vesk {

namespace {

using docsave::NewVidx;
using docsave::Track;
using docsave::ValidVidx;

// The bound is inclusive and applies to the absolute value. The integer overload of Coordinate
// casts it to int32_t, so it has to stay within that type's range.
constexpr double kMaxCoordinate = CDovidFileQVIVector::kMaxCoordinate;
// Most copies of an image object along either axis: each is drawn.
constexpr int32_t kMaxRepeat = 1024;

// The member type of each object kind; the kinds without a member (0, 4) have none.
struct TVectorKind
{
    TVectorType kind;
    pxvinfo::VectorElemUnion member;
};
// Only the writing side uses this table; the reader switches on the stored member type directly. A
// new kind needs an entry here, a case in CreateFVectorElem, and cases in both CheckElem and
// CVectorReader::Read.
constexpr TVectorKind kVectorKinds[] = {
    {VectorStroke, pxvinfo::VectorElemUnion_VectorElemStroke},
    {VectorRect, pxvinfo::VectorElemUnion_VectorElemRect},
    {VectorEllipse, pxvinfo::VectorElemUnion_VectorElemEllipse},
    {VectorFrameRect, pxvinfo::VectorElemUnion_VectorElemFrameRect},
    {VectorPolygon, pxvinfo::VectorElemUnion_VectorElemPolygon},
    {VectorFrame, pxvinfo::VectorElemUnion_VectorElemFrame},
    {VectorLine, pxvinfo::VectorElemUnion_VectorElemLine},
    {VectorImage, pxvinfo::VectorElemUnion_VectorElemImage},
    {VectorText, pxvinfo::VectorElemUnion_VectorElemText},
    {VectorComic, pxvinfo::VectorElemUnion_VectorElemComic},
    {Vector3D, pxvinfo::VectorElemUnion_VectorElem3D},
};

// CreateFVectorElem calls this before anything else, so a kind without an entry is refused before
// a stream is taken or a write is queued for the object.
pxvinfo::VectorElemUnion MemberOf(TVectorType kind)
{
    for (const TVectorKind& k : kVectorKinds)
        if (k.kind == kind) return k.member;
    throw PXVError("Unknown vector elem type.");
}

// A number of the description that drawing cannot use refuses the layer.
[[noreturn]] void Unusable()
{
    throw PXVError("Unusable vector elem value.");
}

// Returns its argument unchanged, so that a read can be wrapped where it is used. The check
// functions call it for the throw alone and drop the result.
double Coordinate(double v)
{
    // The finite test is needed besides the bound: a NaN compares false with everything and would
    // pass the second condition.
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) Unusable();
    return v;
}

int32_t Coordinate(int32_t v)
{
    // Both ends are compared instead of taking the absolute value, because negating the smallest
    // int32_t overflows.
    if (v < -int32_t(kMaxCoordinate) || v > int32_t(kMaxCoordinate)) Unusable();
    return v;
}

// Line widths are drawn as discs and outlines of that size.
int32_t LineWidth(double w)
{
    // Coordinate runs first, so the cast below sees only a finite number. Truncation comes before
    // the range test: 3.9 becomes 3, and -0.5 becomes zero and is accepted, while -1.2 becomes -1
    // and is refused.
    const double t = std::trunc(Coordinate(w));
    if (t < 0 || t > CDovid::kMaxResolution) Unusable();
    return int32_t(t);
}

// Zero passes: an image or text object without pixels is a valid state, and InitVectorImage
// accepts it as well.
int32_t PixelSide(int32_t v)
{
    if (v < 0 || v > CDovid::kMaxResolution) Unusable();
    return v;
}

// The slot a table has for a field: a table written before the field existed has none.
template <class TTable> bool HasSlot(const TTable* table, flatbuffers::voffset_t field)
{
    // A FlatBuffers table starts with a signed offset that is subtracted from its own address to
    // reach the vtable, whose first 16-bit number is the vtable's size in bytes. With a size of
    // 12, a field at offset 10 has a slot and one at 12 has none. A slot whose entry is zero still
    // counts as present, and the accessor then gives the schema's default.
    const auto* data = reinterpret_cast<const uint8_t*>(table);
    const uint8_t* vtable = data - flatbuffers::ReadScalar<flatbuffers::soffset_t>(data);
    return field < flatbuffers::ReadScalar<flatbuffers::voffset_t>(vtable);
}

struct TRect
{
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// A missing rectangle reads as all zeros. Width and height are only held to the coordinate range
// here and may be negative, so callers that allocate pixels from them also pass them through
// PixelSide.
TRect ReadRect(const pxvinfo::Rect* r)
{
    TRect out;
    if (r == nullptr) return out;
    out.x = Coordinate(r->x());
    out.y = Coordinate(r->y());
    out.width = Coordinate(r->width());
    out.height = Coordinate(r->height());
    return out;
}

pxvinfo::Rect RectOf(const NRECT& r)
{
    return pxvinfo::Rect(r.x, r.y, r.width, r.height);
}

// A missing vector gives an empty list. One coordinate out of range throws, so a shape is read
// whole or the layer is refused; points are not dropped one by one.
std::vector<CVector2<double>> ReadPoints(const flatbuffers::Vector<const pxvinfo::Vec2*>* points)
{
    std::vector<CVector2<double>> out;
    if (points == nullptr) return out;
    out.reserve(points->size());
    for (flatbuffers::uoffset_t i = 0; i < points->size(); ++i) {
        const pxvinfo::Vec2 p = NReadStruct(*points, i);
        out.emplace_back(Coordinate(p.x()), Coordinate(p.y()));
    }
    return out;
}

// Call this before the table that refers to the points is begun: FlatBuffers does not allow a
// vector to be created while a table is under construction in the same builder.
flatbuffers::Offset<flatbuffers::Vector<const pxvinfo::Vec2*>>
WritePoints(flatbuffers::FlatBufferBuilder& b, const std::vector<CVector2<double>>& points)
{
    std::vector<pxvinfo::Vec2> out;
    out.reserve(points.size());
    for (const CVector2<double>& p : points)
        out.emplace_back(p.x, p.y);
    return b.CreateVectorOfStructs(out);
}

pxvinfo::Vec3 Vec3(double x, double y, double z)
{
    return pxvinfo::Vec3(x, y, z);
}

// A missing vector sets all three outputs to zero instead of leaving them as they were. The check
// functions pass scratch variables and use only the throw.
void ReadVec3(const pxvinfo::Vec3* v, double& x, double& y, double& z)
{
    x = v ? Coordinate(v->x()) : 0.0;
    y = v ? Coordinate(v->y()) : 0.0;
    z = v ? Coordinate(v->z()) : 0.0;
}

// The pixel size of an image or text object at its depth.
void PixelSize(const CDovidVector& v, int& w, int& h)
{
    switch (v.imageBpp) {
    case 8:
        w = v.img8.width, h = v.img8.height;
        return;
    case 1:
        w = v.img1.width, h = v.img1.height;
        return;
    // Every depth but 8 and 1 lands here without an error; VectorImageTileX is the one that
    // refuses an unknown depth.
    default:
        w = v.img32.width, h = v.img32.height;
        return;
    }
}

// Builds the 3D scene's member table.
flatbuffers::Offset<pxvinfo::VectorElem3D> CreateFScene(flatbuffers::FlatBufferBuilder& b,
                                                        const CDovidVector& v)
{
    // The offsets of the finished object tables are gathered first, because the vector of them can
    // only be created when no table is open.
    std::vector<flatbuffers::Offset<pxvinfo::VObject3D>> objects;
    const CObjects3DList* list = v.objects3D.get();
    for (int i = 0; list && i < list->count; ++i) {
        const CObject3D* o = list->Get(i);
        // Empty entries are skipped, so the stored vector can be shorter than the list's count.
        if (o == nullptr) continue;
        const auto name = b.CreateString(nstring_to_utf8(o->name));
        flatbuffers::Offset<void> data;
        pxvinfo::P3DUnion type = pxvinfo::P3DUnion_NONE;
        switch (o->type) {
        case Primitive3DCamera: {
            const TPrimitive3DCamera& c = o->camera;
            data = CreateFP3DCamera(b, Vec3(c.ax, c.ay, c.az), Vec3(c.rx, c.ry, c.rz), o->defaultCamera,
                                    c.distance, c.angle)
                       .Union();
            type = pxvinfo::P3DUnion_P3DCamera;
            break;
        }
        case Primitive3DBox: {
            const pxvinfo::Vec3 size = Vec3(o->box.x, o->box.y, o->box.z);
            data = pxvinfo::CreateP3DBox(b, &size).Union();
            type = pxvinfo::P3DUnion_P3DBox;
            break;
        }
        case Primitive3DPlane:
            // The wrapper takes the stage flag first, while the generated function takes it last;
            // see CreateFP3DPlane.
            data = CreateFP3DPlane(b, o->plane.stage, o->plane.x, o->plane.z).Union();
            type = pxvinfo::P3DUnion_P3DPlane;
            break;
        case Primitive3DRoof: {
            const pxvinfo::Vec3 size = Vec3(o->roof.x, o->roof.y, o->roof.z);
            data = pxvinfo::CreateP3DRoof(b, &size, o->roof.m).Union();
            type = pxvinfo::P3DUnion_P3DRoof;
            break;
        }
        case Primitive3DStairway: {
            const pxvinfo::Vec3 size = Vec3(o->stairway.x, o->stairway.y, o->stairway.z);
            data = pxvinfo::CreateP3DStairway(b, &size, o->stairway.n).Union();
            type = pxvinfo::P3DUnion_P3DStairway;
            break;
        }
        case Primitive3DMesh: {
            std::vector<pxvinfo::Vec3> vertices;
            vertices.reserve(o->vertices.vertices.size());
            for (const CVertex3D& vx : o->vertices.vertices)
                vertices.push_back(Vec3(vx.pos.x, vx.pos.y, vx.pos.z));
            std::vector<pxvinfo::Mesh3D> faces;
            faces.reserve(o->faces.faces.size());
            // The count tells triangles from quads. A triangle's fourth index is written as 0
            // instead of whatever the face holds there, and the reader ignores it for a count of
            // 3.
            for (const CFace3D& f : o->faces.faces)
                faces.emplace_back(f.count, f.index[0], f.index[1], f.index[2],
                                   f.count == 4 ? f.index[3] : 0);
            const auto vv = b.CreateVectorOfStructs(vertices);
            const auto fv = b.CreateVectorOfStructs(faces);
            const pxvinfo::Vec3 size = Vec3(o->mesh.x, o->mesh.y, o->mesh.z);
            data = pxvinfo::CreateP3DObj(b, &size, vv, fv).Union();
            type = pxvinfo::P3DUnion_P3DObj;
            break;
        }
        default:
            throw PXVError("Unknown vector 3D primitives");
        }
        const bool camera = o->type == Primitive3DCamera;
        const pxvinfo::Vec3 position = Vec3(o->px, o->py, o->pz);
        const pxvinfo::Vec3 rotation = Vec3(o->rx, o->ry, o->rz);
        // The name and the member table are finished above this line, since no string or other
        // table may be started until Finish closes this one.
        pxvinfo::VObject3DBuilder t(b);
        // A camera is described entirely by its own member table, so position, rotation and
        // divisions are left out. CVectorReader::Object returns from its camera case before it
        // would read them.
        if (!camera) {
            t.add_position(&position);
            t.add_rotation(&rotation);
            t.add_divlong(o->divlong);
            t.add_divshort(o->divshort);
        }
        t.add_name(name);
        t.add_visible(o->visible);
        // Only the low 24 bits are stored, and the reader sets the top byte to 0xFF again.
        // 0xFF336699 is written as 0x336699 and comes back as 0xFF336699; another top byte, as in
        // 0x80336699, also comes back as 0xFF.
        t.add_color(int32_t(o->color.Word() & 0xFFFFFFu));
        t.add_billboard(o->billboard);
        t.add_data_type(type);
        t.add_data(data);
        objects.push_back(t.Finish());
    }
    const auto objectVector = b.CreateVector(objects);
    const CScene3D& s = v.scene;
    // This is the view of the scene itself, apart from the camera objects in the list. Its default
    // flag is written as false, and the reader takes only the aim, distance, rotation and angle
    // from it.
    const auto camera =
        CreateFP3DCamera(b, Vec3(s.ax, s.ay, s.az), Vec3(s.rx, s.ry, s.rz), false, s.distance, s.angle);
    // The list's own counters are stored, not the number of tables built above. They are indexed
    // by kind minus one, the layout CVectorReader::Scene restores. Without a list all counts are
    // 0.
    const int* counts = list ? list->primitiveCount : nullptr;
    auto count = [counts](TPrimitive3D kind) { return counts ? counts[int(kind) - 1] : 0; };
    const pxvinfo::ObjectCount objectCount(count(Primitive3DCamera), count(Primitive3DBox),
                                           count(Primitive3DPlane), count(Primitive3DRoof),
                                           count(Primitive3DStairway));
    const pxvinfo::Rect rect = RectOf(v.rect);
    pxvinfo::VectorElem3DBuilder t(b);
    t.add_rect(&rect);
    t.add_culling(s.culling);
    t.add_shadowing(s.shadowing);
    t.add_objectCount(&objectCount);
    t.add_camera(camera);
    t.add_objects(objectVector);
    return t.Finish();
}

// The slot and the background write of an image or text object's pixels.
struct TPixels
{
    // Built over a pointer to the object's own image, not over a copy, so the object has to stay
    // in place until the queued write has been joined.
    CImageTileX image;
    pxvimpl::TGInfo group;
    pxvpack::SVidx slot;
};

// The first half of storing pixels: it fixes the stream index, which the member table needs,
// without starting a write. WritePixels is the second half and runs once the table holds that
// index.
TPixels PreparePixels(std::vector<int64_t>& deleted, CDovidVector& v, bool fresh,
                      pxvpack::PXVPackerEncode& packer, PXVSaveInfo& saveInfo)
{
    TPixels out;
    out.image = VectorImageTileX(v);
    // Pixels of no size (a text without lines) have no group: they store nothing.
    if (out.image.TileCount() > 0) out.group = out.image.GetSingleTGInfo();
    // The group's tile count decides between taking or keeping a stream and storing none, so the
    // group has to be worked out first.
    out.slot = AllocVectorImageVidx(deleted, v, out.group.numTile, fresh, packer, saveInfo);
    return out;
}

void WritePixels(const TPixels& p, pxvpack::PXVPackerEncode& packer, PXVSaveInfo& saveInfo)
{
    // A kept stream is named here just like a new one, because the collection goes by the streams
    // of the new description. Track itself ignores indices that are not above zero.
    Track(packer, p.slot.vidx);
    if (p.slot.vidx < 0) return;
    // The write runs in the background and its result is seen only when the save's futures are
    // joined; a failure is not reported from here.
    saveInfo.futures.push_back(SaveSingleTileGroupAsync(p.image, p.group, p.slot, packer,
                                                        saveInfo.segmentPool, saveInfo.bytesWritten));
}

// The numbers of an image element, checked as drawing needs them for a document of documentDpi.
struct TImageElem
{
    TRect rect;
    int32_t repeatX = 0, repeatY = 0;
    double zoomX = 0, zoomY = 0;
};

// Shared by CheckElem and CVectorReader::Image, so both refuse the same elements. A missing table
// reads as zeros throughout, which passes these tests; the depth is tested separately.
TImageElem ReadImageElem(const pxvinfo::VectorElemImage* t, int documentDpi)
{
    TImageElem out;
    out.rect = ReadRect(t ? t->rect() : nullptr);
    // Called for the throw only: these two sides become the size of the allocated image.
    PixelSide(out.rect.width);
    PixelSide(out.rect.height);
    out.repeatX = t ? t->repeatx() : 0;
    out.repeatY = t ? t->repeaty() : 0;
    if (out.repeatX < 0 || out.repeatY < 0 || out.repeatX > kMaxRepeat || out.repeatY > kMaxRepeat)
        Unusable();
    const pxvinfo::Vec2* zoom = t ? t->zoom() : nullptr;
    out.zoomX = zoom ? Coordinate(zoom->x()) : 0.0;
    out.zoomY = zoom ? Coordinate(zoom->y()) : 0.0;
    // The stored resolution goes through a temporary property object, because Image sets it on the
    // real object in the same way. The division below then uses the resolution the object will
    // have, not the raw number.
    CDovidVectorProp p;
    p.SetDpi(t ? t->dpi() : 0);
    // The displayed size, repetitions included, becomes an integer rectangle when drawn.
    const double f = double(documentDpi) / p.Dpi();
    // Written as a negated "within the bound" so that a NaN product is refused too. With a width
    // of 2000, a document at 600 dpi, an image at 300, zoom 1.5 and 4 repetitions, the factor is 2
    // and the displayed width 2000 * 2 * 1.5 * 4 = 24000, which is compared with the bound. A
    // repeat of 0 gives 0 and passes.
    if (!(std::fabs(out.rect.width * f * out.zoomX * out.repeatX) <= kMaxCoordinate &&
          std::fabs(out.rect.height * f * out.zoomY * out.repeatY) <= kMaxCoordinate))
        Unusable();
    return out;
}

// Pixels of 1, 8 or 32 bits, as InitVectorImage takes them.
void CheckBpp(int32_t bpp)
{
    // A missing member table is passed in as 0 and so is refused, just as InitVectorImage refuses
    // it while reading.
    if (bpp != 1 && bpp != 8 && bpp != 32) throw PXVError("Invalid vector image bpp");
}

// The 3D view's rectangle: it is rendered whole into two images of its size.
TRect ReadSceneRect(const pxvinfo::VectorElem3D* t)
{
    const TRect r = ReadRect(t ? t->rect() : nullptr);
    // One factor is widened to 64 bits before the product is formed: two sides of 50000 make
    // 2500000000, which does not fit in int32_t and would slip past the limit as a wrapped number.
    if (PixelSide(r.width) * int64_t(PixelSide(r.height)) > CDovidFileQVIVector::kMax3DPixels) Unusable();
    return r;
}

void CheckDivisions(int32_t divlong, int32_t divshort)
{
    if (divlong < 0 || divlong > kQVIMaxScene3DDivisions || divshort < 0 ||
        divshort > kQVIMaxScene3DDivisions)
        Unusable();
}

// Every number of one 3D object the reader takes (CVectorReader::Object).
void CheckObject3D(const pxvinfo::VObject3D& t)
{
    // Scratch outputs for ReadVec3; nothing reads them.
    double x = 0, y = 0, z = 0;
    switch (t.data_type()) {
    case pxvinfo::P3DUnion_P3DCamera: {
        const pxvinfo::P3DCamera* c = t.data_as_P3DCamera();
        ReadVec3(c ? c->aim() : nullptr, x, y, z);
        ReadVec3(c ? c->rotation() : nullptr, x, y, z);
        if (c) {
            Coordinate(c->distance());
            Coordinate(c->angle());
        }
        // The reader leaves at this point too, so a camera's position, rotation and division
        // fields are not tested: they are not used.
        return;
    }
    case pxvinfo::P3DUnion_P3DBox:
        ReadVec3(t.data_as_P3DBox() ? t.data_as_P3DBox()->size() : nullptr, x, y, z);
        break;
    case pxvinfo::P3DUnion_P3DRoof: {
        const pxvinfo::P3DRoof* b = t.data_as_P3DRoof();
        ReadVec3(b ? b->size() : nullptr, x, y, z);
        if (b) Coordinate(b->m());
        break;
    }
    case pxvinfo::P3DUnion_P3DStairway:
        ReadVec3(t.data_as_P3DStairway() ? t.data_as_P3DStairway()->size() : nullptr, x, y, z);
        break;
    case pxvinfo::P3DUnion_P3DPlane:
        if (const pxvinfo::P3DPlane* b = t.data_as_P3DPlane()) {
            Coordinate(b->x());
            Coordinate(b->z());
        }
        break;
    case pxvinfo::P3DUnion_P3DObj: {
        // Face indices are not tested here, because the reader does not refuse a layer over them;
        // it drops the face and keeps the rest of the mesh.
        const pxvinfo::P3DObj* b = t.data_as_P3DObj();
        if (b && b->vertices())
            for (const pxvinfo::Vec3& p : NReadStructs(b->vertices()))
                ReadVec3(&p, x, y, z);
        ReadVec3(b ? b->size() : nullptr, x, y, z);
        break;
    }
    default:
        // A primitive type the reader does not know is passed over there as well, before its
        // position and divisions are read.
        return;
    }
    ReadVec3(t.position(), x, y, z);
    ReadVec3(t.rotation(), x, y, z);
    CheckDivisions(t.divlong(), t.divshort());
}

// Every number of one element the reader takes (CVectorReader::Read), without making the object.
void CheckElem(const pxvinfo::VectorElem& e, int documentDpi)
{
    // The order follows CVectorReader::Read: rotation, then the presence of a member, then the
    // member's numbers. Return values are dropped from here on, since the helpers matter only for
    // what they throw.
    Coordinate(e.rotation());
    if (!HasSlot(&e, pxvinfo::VectorElem::VT_DATA_TYPE) || e.data_type() == pxvinfo::VectorElemUnion_NONE)
        throw PXVError("Unknown VectorElem type.");
    switch (e.data_type()) {
    case pxvinfo::VectorElemUnion_VectorElemStroke:
        if (const pxvinfo::VectorElemStroke* t = e.data_as_VectorElemStroke()) {
            if (t->points())
                for (flatbuffers::uoffset_t i = 0; i < t->points()->size(); ++i) {
                    const pxvinfo::StrokePoint p = NReadStruct(*t->points(), i);
                    Coordinate(p.x());
                    Coordinate(p.y());
                    Coordinate(p.t());
                }
            LineWidth(t->width());
            Coordinate(t->m());
        }
        break;
    case pxvinfo::VectorElemUnion_VectorElemRect:
        if (const pxvinfo::VectorElemRect* t = e.data_as_VectorElemRect()) {
            ReadRect(t->rect());
            Coordinate(t->roundRate());
        }
        break;
    case pxvinfo::VectorElemUnion_VectorElemEllipse:
        if (const pxvinfo::VectorElemEllipse* t = e.data_as_VectorElemEllipse()) ReadRect(t->rect());
        break;
    case pxvinfo::VectorElemUnion_VectorElemFrameRect:
        if (const pxvinfo::VectorElemFrameRect* t = e.data_as_VectorElemFrameRect()) {
            ReadRect(t->rect());
            LineWidth(t->width());
        }
        break;
    case pxvinfo::VectorElemUnion_VectorElemPolygon:
        if (const pxvinfo::VectorElemPolygon* t = e.data_as_VectorElemPolygon()) {
            ReadPoints(t->points());
            Coordinate(t->roundRate());
        }
        break;
    case pxvinfo::VectorElemUnion_VectorElemFrame:
        if (const pxvinfo::VectorElemFrame* t = e.data_as_VectorElemFrame()) {
            ReadPoints(t->points());
            LineWidth(t->width());
        }
        break;
    case pxvinfo::VectorElemUnion_VectorElemLine:
        if (const pxvinfo::VectorElemLine* t = e.data_as_VectorElemLine()) {
            ReadPoints(t->points());
            LineWidth(t->width());
        }
        break;
    case pxvinfo::VectorElemUnion_VectorElemImage: {
        const pxvinfo::VectorElemImage* t = e.data_as_VectorElemImage();
        ReadImageElem(t, documentDpi);
        CheckBpp(t ? t->bpp() : 0);
        break;
    }
    case pxvinfo::VectorElemUnion_VectorElemText: {
        const pxvinfo::VectorElemText* t = e.data_as_VectorElemText();
        // Text pixels have no zoom or repetition, so the plain pixel limits take the place of
        // ReadImageElem.
        const TRect r = ReadRect(t ? t->rect() : nullptr);
        PixelSide(r.width);
        PixelSide(r.height);
        CheckBpp(t ? t->bpp() : 0);
        break;
    }
    case pxvinfo::VectorElemUnion_VectorElemComic:
        if (const pxvinfo::VectorElemComic* t = e.data_as_VectorElemComic())
            for (double v : {t->innerWidth(), t->innerHeight(), t->outerWidth(), t->outerHeight(),
                             t->cutSize(), t->openOffset()})
                Coordinate(v);
        break;
    case pxvinfo::VectorElemUnion_VectorElem3D: {
        const pxvinfo::VectorElem3D* t = e.data_as_VectorElem3D();
        // Called even for a missing table, which reads as an empty rectangle and passes.
        ReadSceneRect(t);
        if (t) {
            double x = 0, y = 0, z = 0;
            if (const pxvinfo::P3DCamera* c = t->camera()) {
                ReadVec3(c->aim(), x, y, z);
                ReadVec3(c->rotation(), x, y, z);
                Coordinate(c->distance());
                Coordinate(c->angle());
            }
            if (const auto* objects = t->objects())
                for (const pxvinfo::VObject3D* o : *objects)
                    CheckObject3D(*o);
        }
        break;
    }
    default:
        // A member type this code does not know is not an error: the reader keeps such an object
        // with its common properties only.
        break;
    }
}

// The element's pixel stream into the object, as the object's slot when attached; the future joins
// pending. A stored -1 (or no stream at all) loads nothing.
class CVectorReader
{
public:
    CVectorReader(CDovidLayer* layer, pxvpack::PXVPackerDecode& decoder, bool attach,
                  std::vector<Future<bool>>& pending)
        : layer(layer), decoder(decoder), attach(attach), pending(pending)
    {
    }

    // False for image and text objects, whose thumbnails follow their pixels.
    bool Read(CDovidVector& v, const pxvinfo::VectorElem& e);

private:
    void Stroke(CDovidVector& v, const pxvinfo::VectorElemStroke* t);
    void Image(CDovidVector& v, const pxvinfo::VectorElemImage* t);
    void Text(CDovidVector& v, const pxvinfo::VectorElemText* t);
    void Scene(CDovidVector& v, const pxvinfo::VectorElem3D* t);
    void Object(CObject3D& o, const pxvinfo::VObject3D& t);
    // Whether a stored stream was given: true starts its load.
    bool LoadPixels(CDovidVector& v, int64_t vidx);

    // Its garbage list is handed to every stream slot the reader sets on an object.
    CDovidLayer* layer;
    pxvpack::PXVPackerDecode& decoder;
    // When false, pixels are still loaded but the objects get no stream slot.
    bool attach;
    // Owned by the caller, which joins these futures also when Read throws halfway; the reader
    // only appends.
    std::vector<Future<bool>>& pending;
    // Streams already held by an object of the layer: a second object naming one does not hold it too.
    std::set<int64_t> held;
};

bool CVectorReader::Read(CDovidVector& v, const pxvinfo::VectorElem& e)
{
    // The common properties are set before the member is read, and the order matters: the comic
    // and 3D cases pass the name on, and a stroke replaces the alpha set here with its own.
    CDovidVectorProp& p = v.prop;
    // The colour is stored as a signed number; the cast keeps all 32 bits, the top byte included.
    // The colours of 3D objects are stored without that byte.
    p.color = TBpp32::FromWord(uint32_t(e.color()));
    p.aa = e.aa() ? 1 : 0;
    p.name = e.name() ? utf8_to_nstring(e.name()->str()) : nstring();
    // Without a slot the object keeps the visibility it was created with, instead of taking the
    // schema's default. The alpha below works the same way.
    if (HasSlot(&e, pxvinfo::VectorElem::VT_VISIBLE)) p.visible = e.visible() ? 1 : 0;
    if (HasSlot(&e, pxvinfo::VectorElem::VT_ALPHA)) p.alpha = e.alpha();
    v.rotation = Coordinate(e.rotation());
    if (!HasSlot(&e, pxvinfo::VectorElem::VT_DATA_TYPE) || e.data_type() == pxvinfo::VectorElemUnion_NONE)
        throw PXVError("Unknown VectorElem type.");

    switch (e.data_type()) {
    case pxvinfo::VectorElemUnion_VectorElemStroke:
        Stroke(v, e.data_as_VectorElemStroke());
        break;
    case pxvinfo::VectorElemUnion_VectorElemRect: {
        const pxvinfo::VectorElemRect* t = e.data_as_VectorElemRect();
        const TRect r = ReadRect(t ? t->rect() : nullptr);
        v.SetRect(r.x, r.y, r.width, r.height);
        p.round = t && t->round() ? 1 : 0;
        p.roundRate = t ? Coordinate(t->roundRate()) : 0.0;
        break;
    }
    case pxvinfo::VectorElemUnion_VectorElemEllipse: {
        const pxvinfo::VectorElemEllipse* t = e.data_as_VectorElemEllipse();
        const TRect r = ReadRect(t ? t->rect() : nullptr);
        v.SetEllipse(r.x, r.y, r.width, r.height);
        break;
    }
    case pxvinfo::VectorElemUnion_VectorElemFrameRect: {
        const pxvinfo::VectorElemFrameRect* t = e.data_as_VectorElemFrameRect();
        const TRect r = ReadRect(t ? t->rect() : nullptr);
        v.SetFrameRect(r.x, r.y, r.width, r.height, t ? LineWidth(t->width()) : 0);
        break;
    }
    case pxvinfo::VectorElemUnion_VectorElemPolygon: {
        const pxvinfo::VectorElemPolygon* t = e.data_as_VectorElemPolygon();
        // The two constants passed here do not last: the stored rounding flag and rate are written
        // over the properties right after.
        v.SetPolygon(ReadPoints(t ? t->points() : nullptr), false, 1.0);
        p.round = t && t->round() ? 1 : 0;
        p.roundRate = t ? Coordinate(t->roundRate()) : 0.0;
        p.oddEven = t && t->oddEven() ? 1 : 0;
        break;
    }
    case pxvinfo::VectorElemUnion_VectorElemFrame: {
        const pxvinfo::VectorElemFrame* t = e.data_as_VectorElemFrame();
        v.SetFrame(ReadPoints(t ? t->points() : nullptr), t ? LineWidth(t->width()) : 0);
        break;
    }
    case pxvinfo::VectorElemUnion_VectorElemLine: {
        const pxvinfo::VectorElemLine* t = e.data_as_VectorElemLine();
        v.SetLine(ReadPoints(t ? t->points() : nullptr), false, 0.5, t ? LineWidth(t->width()) : 0);
        break;
    }
    case pxvinfo::VectorElemUnion_VectorElemImage:
        Image(v, e.data_as_VectorElemImage());
        return false;
    case pxvinfo::VectorElemUnion_VectorElemText:
        Text(v, e.data_as_VectorElemText());
        return false;
    case pxvinfo::VectorElemUnion_VectorElemComic: {
        const pxvinfo::VectorElemComic* t = e.data_as_VectorElemComic();
        v.SetComic(p.name);
        if (t) {
            p.innerWidth = Coordinate(t->innerWidth());
            p.innerHeight = Coordinate(t->innerHeight());
            p.outerWidth = Coordinate(t->outerWidth());
            p.outerHeight = Coordinate(t->outerHeight());
            p.cutSize = Coordinate(t->cutSize());
            p.open = t->open() ? 1 : 0;
            p.openOffset = Coordinate(t->openOffset());
        } else {
            // A missing table sets every frame number to zero, so that nothing depends on what
            // SetComic leaves in them.
            p.innerWidth = p.innerHeight = p.outerWidth = p.outerHeight = p.cutSize = p.openOffset = 0;
            p.open = 0;
        }
        break;
    }
    case pxvinfo::VectorElemUnion_VectorElem3D:
        Scene(v, e.data_as_VectorElem3D());
        break;
    default:
        // A kind of a later build: the object keeps its common properties only.
        break;
    }
    return true;
}

void CVectorReader::Stroke(CDovidVector& v, const pxvinfo::VectorElemStroke* t)
{
    std::vector<CVectorStrokePoint> points;
    if (t && t->points()) {
        points.reserve(t->points()->size());
        for (const pxvinfo::StrokePoint& s : NReadStructs(t->points()))
            points.push_back({Coordinate(s.x()), Coordinate(s.y()), Coordinate(s.t())});
    }
    v.SetStroke(points, t ? LineWidth(t->width()) : 0, t ? Coordinate(t->m()) : 0.0, true);
    // This replaces the alpha that Read took from the element, which is why Stroke has to run
    // after it. A missing table gives 255, and a larger number keeps its low byte: 300 becomes 44.
    v.prop.alpha = uint8_t(uint32_t(t ? t->alpha() : 255) & 0xFFu);
}

bool CVectorReader::LoadPixels(CDovidVector& v, int64_t vidx)
{
    // 0 is the description itself, never a pixel stream.
    if (!ValidVidx(vidx)) return false;
    // Whether the store knows the stream decides only about ownership. The load below is started
    // either way, and a stream that cannot be read shows up in the future's result.
    const bool mapped = decoder.Store() && decoder.Store()->IsMappedVidx(vidx);
    // The insertion is tested last, so that only streams which can be held are recorded. If two
    // objects name stream 57, both load its pixels but only the first holds it; otherwise an
    // incremental save would write both images into the same stream.
    if (attach && mapped && held.insert(vidx).second) v.stream = AutoVidx(&layer->GarbageStreams(), vidx);
    // The callback keeps this bare pointer, so the object must neither move nor be deleted before
    // the load has ended.
    CDovidVector* object = &v;
    int w = 0, h = 0;
    PixelSize(v, w, h);
    // Chosen from the pixel size. The decoding and the update that follows it are given the same
    // executor, so InitVectorImage has to have set the size before this method is called.
    const NExecutorType executor = NLoadExecutor(w, h);
    Future<bool> loaded = LoadOneTileGroup(VectorImageTileX(v), vidx, decoder, nullptr, executor);
    // Whatever was decoded is shown; a failed load makes the layer's result false, not the open's.
    pending.push_back(std::move(loaded).ThenTryInternal<bool>(
        [object](FTry<bool>&& r, Promise<bool>& p) {
            // A standard exception from the update is swallowed, so it changes neither the load's
            // result nor leaves the promise without one.
            try {
                object->OnImageUpdate();
            } catch (const std::exception&) {
            }
            // The load's own outcome is handed on unchanged, as an exception or as its flag, for
            // IsAllTrue to combine.
            if (r.HasException())
                p.SetException(r.Exception());
            else
                p.SetValue(r.Value());
        },
        executor));
    return true;
}

void CVectorReader::Image(CDovidVector& v, const pxvinfo::VectorElemImage* t)
{
    // All numbers are checked before the image is allocated from them. The document's resolution
    // comes from the object's core, which LoadLayerVector sets before Read; without a core the
    // default resolution stands in.
    const TImageElem i = ReadImageElem(t, v.core ? v.core->Dpi() : CDovidVectorProp::kDefaultDpi);
    const TRect& r = i.rect;
    const int32_t w = r.width, h = r.height;
    const int32_t repeatX = i.repeatX, repeatY = i.repeatY;
    const double zoomX = i.zoomX, zoomY = i.zoomY;
    CDovidVectorProp& p = v.prop;
    p.SetDpi(t ? t->dpi() : 0);
    InitVectorImage(v, t ? t->bpp() : 0, w, h, VectorImage);
    v.SetOffset(r.x, r.y);
    p.zoomX = zoomX;
    p.zoomY = zoomY;
    p.repeatX = repeatX;
    p.repeatY = repeatY;
    // With a stream, the update is made by the load's callback once the pixels are in. Without one
    // there is nothing to wait for, so it is made here.
    if (!LoadPixels(v, t ? t->vidx() : 0)) v.OnImageUpdate();
}

void CVectorReader::Text(CDovidVector& v, const pxvinfo::VectorElemText* t)
{
    // Makes the object a text object with empty text first; the stored font, style and lines are
    // then filled into its balloon.
    v.SetText(nstring());
    LoadTextBalloon(t ? t->text() : nullptr, v.text);
    // The name Read took from the element is replaced by the first line of the text.
    v.prop.name = v.text.FirstLine();
    const TRect r = ReadRect(t ? t->rect() : nullptr);
    InitVectorImage(v, t ? t->bpp() : 0, PixelSide(r.width), PixelSide(r.height), VectorText);
    v.SetOffset(r.x, r.y);
    if (!LoadPixels(v, t ? t->vidx() : 0)) {
        // Nothing stored: the text is rendered anew.
        v.OnImageUpdate();
        v.UpdateText();
    }
}

void CVectorReader::Scene(CDovidVector& v, const pxvinfo::VectorElem3D* t)
{
    // Comes before the object list is fetched below, and uses the name that Read has already set.
    v.Set3D(v.prop.name);
    const TRect r = ReadSceneRect(t);
    v.rect.Set(r.x, r.y, r.width, r.height);
    CScene3D& s = v.scene;
    s.culling = t && t->culling();
    s.shadowing = t && t->shadowing();
    CObjects3DList* list = v.objects3D.get();
    if (t && list) {
        // The counters are restored as stored and not derived from the objects that follow.
        if (const pxvinfo::ObjectCount* c = t->objectCount()) {
            list->primitiveCount[Primitive3DCamera - 1] = c->camera();
            list->primitiveCount[Primitive3DBox - 1] = c->box();
            list->primitiveCount[Primitive3DPlane - 1] = c->plane();
            list->primitiveCount[Primitive3DRoof - 1] = c->roof();
            list->primitiveCount[Primitive3DStairway - 1] = c->stairway();
        }
        if (const pxvinfo::P3DCamera* c = t->camera()) {
            ReadVec3(c->aim(), s.ax, s.ay, s.az);
            s.distance = Coordinate(c->distance());
            ReadVec3(c->rotation(), s.rx, s.ry, s.rz);
            s.angle = Coordinate(c->angle());
            // Called when the aim, distance, rotation and angle are all in place, as Object does
            // for a camera of its own.
            s.SetAim();
        }
        if (const auto* objects = t->objects())
            for (const pxvinfo::VObject3D* e : *objects) {
                CObject3D* o = list->Add(nullptr);
                // An entry the list does not take is skipped, and reading goes on with the next
                // one.
                if (o == nullptr) continue;
                Object(*o, *e);
            }
    }
    // The view is updated after all objects are in, so it is built once from the complete scene.
    v.Update3D();
    if (list) list->AfterEdit();
}

void CVectorReader::Object(CObject3D& o, const pxvinfo::VObject3D& t)
{
    o.name = t.name() ? utf8_to_nstring(t.name()->str()) : nstring();
    o.visible = t.visible();
    // A table without this slot means no billboard, whatever default the schema gives the field.
    o.billboard = HasSlot(&t, pxvinfo::VObject3D::VT_BILLBOARD) && t.billboard();
    double x = 0, y = 0, z = 0;
    switch (t.data_type()) {
    case pxvinfo::P3DUnion_P3DCamera: {
        const pxvinfo::P3DCamera* c = t.data_as_P3DCamera();
        CCamera3D camera;
        ReadVec3(c ? c->aim() : nullptr, camera.ax, camera.ay, camera.az);
        camera.distance = c ? Coordinate(c->distance()) : 0.0;
        ReadVec3(c ? c->rotation() : nullptr, camera.rx, camera.ry, camera.rz);
        camera.angle = c ? Coordinate(c->angle()) : 0.0;
        camera.SetAim();
        o.SetCamera(&camera);
        o.defaultCamera = c && c->defaultCamera();
        // A camera takes its placement from its own member table, and the writer stores no
        // position, rotation, divisions for it.
        return;
    }
    case pxvinfo::P3DUnion_P3DBox: {
        const pxvinfo::P3DBox* b = t.data_as_P3DBox();
        ReadVec3(b ? b->size() : nullptr, x, y, z);
        o.SetBox(x, y, z);
        break;
    }
    case pxvinfo::P3DUnion_P3DRoof: {
        const pxvinfo::P3DRoof* b = t.data_as_P3DRoof();
        ReadVec3(b ? b->size() : nullptr, x, y, z);
        o.SetRoof(x, y, z, b ? Coordinate(b->m()) : 0.0);
        break;
    }
    case pxvinfo::P3DUnion_P3DStairway: {
        const pxvinfo::P3DStairway* b = t.data_as_P3DStairway();
        ReadVec3(b ? b->size() : nullptr, x, y, z);
        o.SetStairway(x, y, z, b ? b->n() : 0);
        break;
    }
    case pxvinfo::P3DUnion_P3DPlane: {
        const pxvinfo::P3DPlane* b = t.data_as_P3DPlane();
        o.SetPlaneXZ(b ? Coordinate(b->x()) : 0.0, b ? Coordinate(b->z()) : 0.0, 1, 1);
        // The stage flag is set directly, since SetPlaneXZ is not given it.
        o.plane.stage = b && b->stage();
        break;
    }
    case pxvinfo::P3DUnion_P3DObj: {
        const pxvinfo::P3DObj* b = t.data_as_P3DObj();
        CVertices3D vertices;
        CMesh3D faces;
        if (b && b->vertices())
            for (const pxvinfo::Vec3& p : NReadStructs(b->vertices())) {
                double vx = 0, vy = 0, vz = 0;
                ReadVec3(&p, vx, vy, vz);
                vertices.Add(vx, vy, vz);
            }
        // A face naming a vertex outside the list is dropped: the renderer indexes the list with it.
        const int n = vertices.Count();
        auto inside = [n](int32_t i) { return i >= 0 && i < n; };
        if (b && b->faces())
            for (const pxvinfo::Mesh3D* f : *b->faces()) {
                // All indices a face uses have to name an existing vertex: with 4 vertices, a quad
                // 0, 1, 2, 3 is kept and a triangle 1, 2, 4 is dropped. A count other than 3 or 4
                // drops the face too.
                if (f->num() == 4 && inside(f->idx0()) && inside(f->idx1()) && inside(f->idx2()) &&
                    inside(f->idx3()))
                    faces.Add(f->idx0(), f->idx1(), f->idx2(), f->idx3());
                else if (f->num() == 3 && inside(f->idx0()) && inside(f->idx1()) && inside(f->idx2()))
                    faces.Add(f->idx0(), f->idx1(), f->idx2());
            }
        ReadVec3(b ? b->size() : nullptr, x, y, z);
        o.SetObj(&vertices, &faces, x, y, z);
        break;
    }
    default:
        return;
    }
    ReadVec3(t.position(), o.px, o.py, o.pz);
    ReadVec3(t.rotation(), o.rx, o.ry, o.rz);
    const int32_t divlong = t.divlong(), divshort = t.divshort();
    // Both numbers are checked before either is assigned, so a refused pair does not reach the
    // object.
    CheckDivisions(divlong, divshort);
    o.divlong = divlong;
    o.divshort = divshort;
    // Puts back the top byte that CreateFScene leaves out of the stored colour.
    o.color = TBpp32::FromWord(uint32_t(t.color()) | 0xFF000000u);
}

} // namespace

// Reorders the arguments for the generated function, which wants the distance between the aim and
// the rotation. Distance and angle are both doubles, so exchanging them in a call would compile
// unnoticed.
flatbuffers::Offset<pxvinfo::P3DCamera> CreateFP3DCamera(flatbuffers::FlatBufferBuilder& builder,
                                                         const pxvinfo::Vec3& aim,
                                                         const pxvinfo::Vec3& rotation, bool defaultCamera,
                                                         double distance, double angle)
{
    return pxvinfo::CreateP3DCamera(builder, &aim, distance, &rotation, angle, defaultCamera);
}

// The flag comes first here and last in the generated function. A bool converts to double
// silently, so a call in the wrong order would compile and store wrong numbers.
flatbuffers::Offset<pxvinfo::P3DPlane> CreateFP3DPlane(flatbuffers::FlatBufferBuilder& builder, bool stage,
                                                       double x, double z)
{
    return pxvinfo::CreateP3DPlane(builder, x, z, stage);
}

// The result refers to the object's image by pointer, so it is usable only while the object stays
// where it is. Reading and writing pixels both go through here, which makes this the place that
// refuses an unknown depth.
CImageTileX VectorImageTileX(CDovidVector& object)
{
    switch (object.imageBpp) {
    case 1:
        return CImageTileX(&object.img1);
    case 8:
        return CImageTileX(&object.img8);
    case 32:
        return CImageTileX(&object.img32);
    default:
        throw PXVError("Unknown vector image bpp.");
    }
}

// Picks the stream for an object's pixels. A fresh save takes a new index for an image with tiles
// and -1 for one without, whatever the object holds. An incremental save keeps a held index and
// takes a new one only if there is none. An object holding 12 keeps 12 in an incremental save, but
// gets, say, 40 in a fresh one. Without attach the object's slot is left alone in every case.
pxvpack::SVidx AllocVectorImageVidx(std::vector<int64_t>& deleted, CDovidVector& object, int32_t storedTiles,
                                    bool fresh, pxvpack::PXVPackerEncode& packer, PXVSaveInfo& saveInfo)
{
    const int64_t held = object.stream.Index();
    pxvpack::SVidx out;
    if (fresh) {
        out.vidx = storedTiles > 0 ? NewVidx(packer) : -1;
    } else if (storedTiles <= 0) {
        // Given up with the save: the committed description still names it until the commit.
        if (saveInfo.attach && ValidVidx(held)) saveInfo.released.push_back(object.stream.Forget());
        return out;
    } else if (ValidVidx(held)) {
        // The pixels are rewritten in the stream the object already holds, so its slot needs no
        // change and the step below is skipped.
        return {held, true};
    } else {
        out.vidx = NewVidx(packer);
    }
    // The object follows the save only when the document stays attached. The old index is let go
    // first, and a new one is bound to the caller's deleted list; with -1 the slot stays empty.
    if (saveInfo.attach && out.vidx != held) {
        object.stream.Forget();
        if (out.vidx >= 0) object.stream = AutoVidx(&deleted, out.vidx);
    }
    return out;
}

// Children come first: the member table with its points or text, then the name, and last the
// element that refers to them, because FlatBuffers tables cannot be nested while being built.
flatbuffers::Offset<pxvinfo::VectorElem> CreateFVectorElem(flatbuffers::FlatBufferBuilder& builder,
                                                           std::vector<int64_t>& deleted, CDovidVector& v,
                                                           bool fresh, pxvpack::PXVPackerEncode& packer,
                                                           PXVSaveInfo& saveInfo)
{
    const CDovidVectorProp& p = v.prop;
    const pxvinfo::VectorElemUnion type = MemberOf(p.type);
    flatbuffers::Offset<void> data;
    switch (p.type) {
    case VectorRect: {
        const pxvinfo::Rect r = RectOf(v.rect);
        data = pxvinfo::CreateVectorElemRect(builder, &r, p.round != 0, p.roundRate).Union();
        break;
    }
    case VectorEllipse: {
        const pxvinfo::Rect r = RectOf(v.rect);
        data = pxvinfo::CreateVectorElemEllipse(builder, &r).Union();
        break;
    }
    case VectorFrameRect: {
        const pxvinfo::Rect r = RectOf(v.rect);
        // Line widths are whole numbers stored as doubles. LineWidth truncates them when reading,
        // so 5 is written as 5.0 and comes back as 5.
        data = pxvinfo::CreateVectorElemFrameRect(builder, &r, double(p.lineWidth)).Union();
        break;
    }
    case VectorPolygon: {
        const auto points = WritePoints(builder, v.points);
        data = pxvinfo::CreateVectorElemPolygon(builder, p.round != 0, p.roundRate, p.oddEven != 0, points)
                   .Union();
        break;
    }
    case VectorFrame: {
        const auto points = WritePoints(builder, v.points);
        data = pxvinfo::CreateVectorElemFrame(builder, double(p.lineWidth), points).Union();
        break;
    }
    case VectorLine: {
        const auto points = WritePoints(builder, v.points);
        data = pxvinfo::CreateVectorElemLine(builder, double(p.lineWidth), points).Union();
        break;
    }
    case VectorStroke: {
        std::vector<pxvinfo::StrokePoint> samples;
        samples.reserve(v.strokePoints.size());
        // The third number of a sample, z, goes into the field the reader knows as t and returns
        // to the same place.
        for (const CVectorStrokePoint& s : v.strokePoints)
            samples.emplace_back(s.x, s.y, s.z);
        const auto points = builder.CreateVectorOfStructs(samples);
        // The alpha goes into the stroke's table as well as into the element below; the stroke's
        // copy is the one that counts when reading.
        data = pxvinfo::CreateVectorElemStroke(builder, double(p.lineWidth), p.strokeValue, p.alpha, points)
                   .Union();
        break;
    }
    case VectorImage: {
        const TPixels pixels = PreparePixels(deleted, v, fresh, packer, saveInfo);
        int w = 0, h = 0;
        PixelSize(v, w, h);
        // The size is taken from the image itself and not from the object's rectangle: the reader
        // allocates the image from these numbers, and it has to match the tiles in the stream.
        const pxvinfo::Rect r(v.rect.x, v.rect.y, w, h);
        const pxvinfo::Vec2 zoom(p.zoomX, p.zoomY);
        data = pxvinfo::CreateVectorElemImage(builder, &r, v.imageBpp, p.dpi, &zoom, p.repeatX, p.repeatY,
                                              pixels.slot.vidx)
                   .Union();
        WritePixels(pixels, packer, saveInfo);
        break;
    }
    case VectorText: {
        const TPixels pixels = PreparePixels(deleted, v, fresh, packer, saveInfo);
        int w = 0, h = 0;
        PixelSize(v, w, h);
        // Builds the text's own table, which has to be finished before the member table that names
        // it is begun.
        const auto text = CreateFLayerText(builder, v.text);
        const pxvinfo::Rect r(v.rect.x, v.rect.y, w, h);
        data = pxvinfo::CreateVectorElemText(builder, &r, v.imageBpp, text, pixels.slot.vidx).Union();
        WritePixels(pixels, packer, saveInfo);
        break;
    }
    case VectorComic:
        data = pxvinfo::CreateVectorElemComic(builder, p.innerWidth, p.innerHeight, p.outerWidth,
                                              p.outerHeight, p.cutSize, p.open != 0, p.openOffset)
                   .Union();
        break;
    case Vector3D:
        data = CreateFScene(builder, v).Union();
        break;
    default:
        throw PXVError("Unknown vector elem type.");
    }
    const auto name = builder.CreateString(nstring_to_utf8(p.name));
    pxvinfo::VectorElemBuilder e(builder);
    // All 32 bits are kept here, in contrast to the colours of 3D objects.
    e.add_color(int32_t(p.color.Word()));
    e.add_aa(p.aa != 0);
    e.add_name(name);
    e.add_visible(p.visible != 0);
    e.add_alpha(p.alpha);
    // The type and the offset form one union and have to agree: the reader picks the table's
    // layout from the type alone. MemberOf and the switch above both go by the object's kind.
    e.add_data_type(type);
    e.add_data(data);
    e.add_rotation(v.rotation);
    return e.Finish();
}

void InitVectorImage(CDovidVector& object, int32_t bpp, int32_t width, int32_t height, TVectorType kind)
{
    bool ok = false;
    switch (bpp) {
    case 1:
        ok = object.InitImg1(width, height, kind);
        break;
    case 8:
        ok = object.InitImg8(width, height, kind);
        break;
    case 32:
        ok = object.InitImg32(width, height, kind);
        break;
    default:
        throw PXVError("Invalid vector image bpp");
    }
    // A failed initialisation counts as an error only if there were pixels to allocate. A text of
    // 0 by 40 is accepted even if the call returns false, while 64 by 40 then throws.
    if (!ok && width > 0 && height > 0) throw PXVError("Fail to alloc");
}

void LoadTextBalloon(const pxvinfo::LayerText* t, CTextBalloon& b)
{
    // Without a table the balloon keeps the state it came with; nothing is reset.
    if (t == nullptr) return;
    // Sizes and the angle feed integer conversions of the layout: a number that is not finite reads as 0.
    auto number = [](double v) { return std::isfinite(v) ? v : 0.0; };
    b.SetFont(t->font() ? utf8_to_nstring(t->font()->str()) : nstring(), 0);
    b.unit = t->unitPixel() ? 1 : 0;
    b.cs = number(t->cs());
    b.lm = number(t->lm());
    b.cm = number(t->cm());
    b.column = t->column();
    b.bold = t->bold();
    b.italic = t->italic();
    b.strike = t->strike();
    b.under = t->under();
    // Only 1 and 2 are taken over; with another number the balloon keeps the alignment it has.
    if (t->align() == 1 || t->align() == 2) b.align = t->align();
    b.edgePixel = t->edgePixel();
    // The top byte is forced to 0xFF for both edge colours, so whatever the description holds
    // there has no effect.
    b.edgeColor = TBpp32::FromWord(uint32_t(t->edgeColor()) | 0xFF000000u);
    b.edgePixel2 = t->edgePixel2();
    b.edgeColor2 = TBpp32::FromWord(uint32_t(t->edgeColor2()) | 0xFF000000u);
    b.rotRad = number(t->rotRad());
    // An empty entry still adds a line, so the following lines keep their places.
    if (t->lines())
        for (const flatbuffers::String* line : *t->lines())
            b.AddLine(line ? utf8_to_nstring(line->str()) : nstring());
}

// Reports by throwing PXVError and returns normally if all numbers are usable. It starts no load
// and touches no layer. A missing vector or element list passes.
void CheckLayerVector(const pxvinfo::LayerVector* vector, int documentDpi)
{
    const auto* elems = vector ? vector->elems() : nullptr;
    if (!elems) return;
    for (const pxvinfo::VectorElem* e : *elems)
        CheckElem(*e, documentDpi > 0 ? documentDpi : CDovidCore::kDefaultDpi);
}

Future<bool> LoadLayerVector(const pxvinfo::LayerVector* vector, CDovidLayer* layer,
                             pxvpack::PXVPackerDecode& decoder, bool attach, CFontList*,
                             TProgressCallback progress, NExecutorType executor)
{
    // Declared outside the try block so that the handler can still reach the loads already
    // started.
    std::vector<Future<bool>> pending;
    try {
        const auto* elems = vector ? vector->elems() : nullptr;
        const int n = elems ? int(elems->size()) : 0;
        CDovidVectorList& list = layer->Vector().List();
        CVectorReader reader(layer, decoder, attach, pending);
        for (int i = 0; i < n; ++i) {
            // At capacity the rest is not read; the last object read stays the active one.
            CDovidVector* v = list.Add();
            if (v == nullptr) break;
            // Set before Read, because an image's displayed size is checked against this core's
            // resolution.
            v->core = layer->Core();
            const size_t loads = pending.size();
            // An object whose pixels load on a worker gets its thumbnail from them once they are in:
            // reducing the image here would read it while the worker writes it.
            if (reader.Read(*v, *elems->Get(flatbuffers::uoffset_t(i))) && pending.size() == loads) {
                v->ResizeThumb();
                v->UpdateThumb();
            }
            CallbackStep(progress, i, n);
        }
    } catch (...) {
        // The loads started read into objects of this layer: they end before the error leaves.
        if (!pending.empty()) {
            // Waits only for the loads to end; their result is not looked at, because the
            // exception that led here is the one passed on.
            Future<bool> started = IsAllTrue(pending);
            FutureBlocker::Wait(started);
        }
        throw;
    }
    // With no pixels to wait for, the layer's thumbnail is made on the calling thread and the
    // result is ready at once. An empty or missing element list takes this path as well.
    if (pending.empty()) {
        layer->UpdateThumb();
        return NReadyFuture(true);
    }
    // The layer's thumbnail is made from its objects, so it waits until the loads are joined. It
    // is made even if some returned false, and that flag is passed on. The layer is held by a bare
    // pointer and has to outlive the returned future.
    return IsAllTrue(pending).ThenValue(
        [layer](bool ok) {
            layer->UpdateThumb();
            return ok;
        },
        executor);
}

} // namespace vesk
