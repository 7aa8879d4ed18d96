/*
 * Rebuilds a FlatBuffers document-info root as a new buffer with another metaVidx, copying most
 * fields through the schema's reflection tables rather than through generated accessors.
 * RewritePXVInfo drives it: BuildPXVInfoCopy assembles the root and SavePXVInfo stores it. The
 * copy works in two phases, because a builder cannot create strings, vectors or tables while a
 * table is open: CollectFields first builds the sub-objects and lists the fields, then AddFields
 * writes that list into the started table. CopyObject applies both phases recursively to nested
 * tables.
 */
#include "formats/pagestore/page_copier.h"

#include <algorithm>
#include <vector>

#include <flatbuffers/minireflect.h>

#include "formats/pagestore/schema.h"

namespace vesk::copypxvinfo {

namespace {

using flatbuffers::ElementaryType;
using flatbuffers::TypeTable;
using flatbuffers::uoffset_t;
using flatbuffers::voffset_t;

// Root fields by id.
enum : size_t {
    // Ids 8 and 10 are in neither IsBaseProp nor the list of remaining fields, so the copy lacks
    // them. Ids 17 and 19 are written separately.
    kRootReserved8 = 8,
    kRootReserved10 = 10,
    kRootLayers = 17,
    kRootMetaVidx = 19,
};

// Selects the root fields copied while the root table is already open. An id listed here must
// belong to a scalar or struct; a string, vector or table would have to be built inside the open
// table.
bool IsBaseProp(size_t id)
{
    return id <= 7 || id == 9 || id == 11 || id == 12 || id == 20 || id == 22;
}

// One field of the table being rebuilt: inline bytes (a scalar or a struct, copied as stored) or the
// offset of a sub-object built before the table was started.
struct TField
{
    voffset_t field = 0;
    // Points into the source buffer, so the source must stay alive and unmoved until AddFields has
    // run. Null marks a field that uses offset instead.
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t align = 1;
    uoffset_t offset = 0;
};

// A struct's alignment is that of its widest scalar, nested structs included: a one-byte member
// beside a double gives 8.
size_t StructAlign(const TypeTable* tt)
{
    size_t align = 1;
    for (size_t i = 0; i < tt->num_elems; ++i) {
        const auto type = ElementaryType(tt->type_codes[i].base_type);
        const int ref = tt->type_codes[i].sequence_ref;
        align = std::max(align, type == flatbuffers::ET_SEQUENCE ? StructAlign(tt->type_refs[ref]())
                                                                 : flatbuffers::InlineSize(type, nullptr));
    }
    return align;
}

uoffset_t CopyObject(flatbuffers::FlatBufferBuilder& b, const uint8_t* table, const TypeTable* tt);

// The member table of a union value for its type byte; null for NONE or a type the schema does not know.
const TypeTable* UnionMember(const TypeTable* unionTable, uint8_t type)
{
    // The result is a position in the union's table, not the type byte itself; position 0 is NONE
    // and -1 means not found.
    const int64_t index = flatbuffers::LookupEnum(type, unionTable->values, unionTable->num_elems);
    if (index <= 0 || index >= int64_t(unionTable->num_elems)) return nullptr;
    const flatbuffers::TypeCode code = unionTable->type_codes[index];
    if (code.base_type != flatbuffers::ET_SEQUENCE || code.sequence_ref < 0) return nullptr;
    return unionTable->type_refs[code.sequence_ref]();
}

// The slot holds an offset relative to its own address. Passing the stored size keeps zero bytes
// inside the string.
uoffset_t CopyString(flatbuffers::FlatBufferBuilder& b, const uint8_t* at)
{
    const auto* s = reinterpret_cast<const flatbuffers::String*>(at + flatbuffers::ReadScalar<uoffset_t>(at));
    return b.CreateString(s->c_str(), s->size()).o;
}

// A vector field: at is the field's slot in its table.
uoffset_t CopyVector(flatbuffers::FlatBufferBuilder& b, const uint8_t* at, ElementaryType type,
                     const TypeTable* ref)
{
    // The uint8_t element type is only a means to reach the length prefix and the first data byte.
    // The count is in elements of the real type, so byte sizes are worked out separately below.
    const auto* v =
        reinterpret_cast<const flatbuffers::Vector<uint8_t>*>(at + flatbuffers::ReadScalar<uoffset_t>(at));
    const size_t count = v->size();
    const uint8_t* data = v->Data();
    const bool isStruct = type == flatbuffers::ET_SEQUENCE && ref->st == flatbuffers::ST_STRUCT;
    if (type == flatbuffers::ET_STRING ||
        (type == flatbuffers::ET_SEQUENCE && ref->st == flatbuffers::ST_TABLE)) {
        // The elements are built before the vector that refers to them. An object referenced twice
        // in the source is copied twice.
        std::vector<flatbuffers::Offset<void>> items(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* slot = data + 4 * i;
            items[i] = type == flatbuffers::ET_STRING
                           ? CopyString(b, slot)
                           : CopyObject(b, slot + flatbuffers::ReadScalar<uoffset_t>(slot), ref);
        }
        return b.CreateVector(items).o;
    }
    if (type == flatbuffers::ET_SEQUENCE && !isStruct) return 0; // vectors of unions: not in the schema
    const size_t size = flatbuffers::InlineSize(type, ref);
    const size_t align = isStruct ? StructAlign(ref) : size;
    // The length is given in units of the alignment, so that the start is aligned for the struct's
    // widest member. Three 12-byte structs aligned to 4 reserve 9 units of 4, or 36 bytes, while
    // EndVector still stores the count 3.
    b.StartVector(count * size / align, align);
    if (count > 0) b.PushBytes(data, count * size);
    return b.EndVector(count);
}

// Builds the sub-objects of table's present fields (keep decides which) and lists every field to add.
std::vector<TField> CollectFields(flatbuffers::FlatBufferBuilder& b, const uint8_t* table,
                                  const TypeTable* tt, bool (*keep)(size_t))
{
    const auto* t = reinterpret_cast<const flatbuffers::Table*>(table);
    std::vector<TField> fields;
    // Updated before the keep filter, so a union value resolves even if its type field is filtered
    // out. An absent type field counts as 0, which leaves the value uncopied.
    uint8_t unionType = 0;
    for (size_t i = 0; i < tt->num_elems; ++i) {
        const flatbuffers::TypeCode code = tt->type_codes[i];
        const auto type = ElementaryType(code.base_type);
        const TypeTable* ref = code.sequence_ref >= 0 ? tt->type_refs[code.sequence_ref]() : nullptr;
        // The type table's index is the field id; id 17, for example, has vtable offset 4 + 2 * 17
        // = 38.
        const voffset_t vo = flatbuffers::FieldIndexToOffset(voffset_t(i));
        const uint8_t* at = t->GetAddressOf(vo);
        // A union value follows its type field.
        if (type == flatbuffers::ET_UTYPE && !code.is_repeating) unionType = at ? *at : 0;
        if (!at || (keep && !keep(i))) continue;
        TField f;
        f.field = vo;
        if (code.is_repeating) {
            f.offset = CopyVector(b, at, type, ref);
            if (f.offset == 0) continue;
        } else if (type == flatbuffers::ET_STRING) {
            f.offset = CopyString(b, at);
        } else if (type != flatbuffers::ET_SEQUENCE) {
            f.bytes = at;
            f.size = f.align = flatbuffers::InlineSize(type, ref);
        } else if (ref->st == flatbuffers::ST_STRUCT) {
            f.bytes = at;
            f.size = flatbuffers::InlineSize(type, ref);
            f.align = StructAlign(ref);
        } else if (ref->st == flatbuffers::ST_TABLE) {
            f.offset = CopyObject(b, at + flatbuffers::ReadScalar<uoffset_t>(at), ref);
        } else {
            const TypeTable* member = UnionMember(ref, unionType);
            if (!member) continue;
            f.offset = CopyObject(b, at + flatbuffers::ReadScalar<uoffset_t>(at), member);
        }
        fields.push_back(f);
    }
    return fields;
}

// Adds the fields to the table being built, as stored (no default is left out).
void AddFields(flatbuffers::FlatBufferBuilder& b, const std::vector<TField>& fields)
{
    for (const TField& f : fields) {
        if (f.bytes) {
            // The buffer grows downwards, so padding goes in before the bytes, and the size after
            // the push is the field's position that the vtable needs.
            b.Align(f.align);
            b.PushBytes(f.bytes, f.size);
            b.TrackField(f.field, b.GetSize());
        } else {
            b.AddOffset(f.field, flatbuffers::Offset<void>(f.offset));
        }
    }
}

uoffset_t CopyObject(flatbuffers::FlatBufferBuilder& b, const uint8_t* table, const TypeTable* tt)
{
    // Must finish before StartTable, since it may recurse into further tables.
    const std::vector<TField> fields = CollectFields(b, table, tt, nullptr);
    const uoffset_t start = b.StartTable();
    AddFields(b, fields);
    return b.EndTable(start);
}

} // namespace

// The source must not be null; its fields are read directly.
flatbuffers::Offset<pxvinfo::Layer> CopyLayer(flatbuffers::FlatBufferBuilder& builder,
                                              const pxvinfo::Layer* source)
{
    return flatbuffers::Offset<pxvinfo::Layer>(
        CopyObject(builder, reinterpret_cast<const uint8_t*>(source), pxvinfo::LayerTypeTable()));
}

void CopyPXVInfoBaseProp(pxvinfo::PXVInfoBuilder& builder, const pxvinfo::PXVInfo* source)
{
    // Plain fields only: nothing is built outside the started table.
    AddFields(builder.fbb_, CollectFields(builder.fbb_, reinterpret_cast<const uint8_t*>(source),
                                          pxvinfo::PXVInfoTypeTable(), IsBaseProp));
}

void BuildPXVInfoCopy(flatbuffers::FlatBufferBuilder& builder, const pxvinfo::PXVInfo* current,
                      int64_t newMetaVidx)
{
    // The layers table by hand: its list is always written.
    flatbuffers::Offset<pxvinfo::Layers> layers;
    // A source without a layers table gets none, whereas a layers table without a list gets an
    // empty list.
    if (const pxvinfo::Layers* source = current->layers()) {
        std::vector<flatbuffers::Offset<pxvinfo::Layer>> copies;
        if (source->layers()) {
            copies.reserve(source->layers()->size());
            for (const pxvinfo::Layer* layer : *source->layers())
                copies.push_back(CopyLayer(builder, layer));
        }
        const auto list = builder.CreateVector(copies);
        pxvinfo::LayersBuilder lb(builder);
        lb.add_layers(list);
        lb.add_active(source->active());
        layers = lb.Finish();
    }
    flatbuffers::Offset<flatbuffers::Vector<const pxvinfo::Guide*>> guides;
    // Makes the guides vector present in the copy even if the source has none; an existing one
    // comes through the generic pass below.
    if (!current->guides()) guides = builder.CreateVectorOfStructs(std::vector<pxvinfo::Guide>());
    // Every other field that is neither plain nor handled here, including fields added to the schema later.
    const std::vector<TField> rest = CollectFields(
        builder, reinterpret_cast<const uint8_t*>(current), pxvinfo::PXVInfoTypeTable(), [](size_t id) {
            return !IsBaseProp(id) && id != kRootReserved8 && id != kRootReserved10 && id != kRootLayers &&
                   id != kRootMetaVidx;
        });

    // Opens the root table, so everything referred to by offset has to exist by now. The groups
    // added below are disjoint, which keeps a field from being written twice.
    pxvinfo::PXVInfoBuilder root(builder);
    CopyPXVInfoBaseProp(root, current);
    AddFields(builder, rest);
    if (!guides.IsNull()) root.add_guides(guides);
    if (!layers.IsNull()) root.add_layers(layers);
    root.add_metaVidx(newMetaVidx);
    builder.Finish(root.Finish());
}

void RewritePXVInfo(pxvpack::PXVPackerEncode* packer, const pxvinfo::PXVInfo* current, int64_t newMetaVidx)
{
    // An unchanged index saves nothing, so the reserved fields also stay in place in that case.
    if (!packer || !current || current->metaVidx() == newMetaVidx) return;
    flatbuffers::FlatBufferBuilder builder(1024);
    BuildPXVInfoCopy(builder, current, newMetaVidx);
    SavePXVInfo(*packer, builder, true);
}

} // namespace vesk::copypxvinfo
