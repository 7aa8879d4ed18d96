/*
 * Checks the copier that rebuilds a page description in a new FlatBuffer with another metaVidx.
 * FullDescription walks the schema's type tables recursively and fills a builder, drawing its
 * values from one shared counter. Copy verifies the source, runs the copier and returns the new
 * bytes, and Dump turns a buffer into text without metaVidx, so source and copy can be compared as
 * strings. The tests cover a full description, a sparse one that shows the copier's rules for
 * missing data, and a rewrite through a packer. A builder must be finished before Finished or Dump
 * reads it.
 */
#include "formats/pagestore/page_copier.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <flatbuffers/minireflect.h>
#include <gtest/gtest.h>

#include "formats/pagedoc/doc_save.h"
#include "formats/pagestore/schema.h"
#include "tests/formats/pagestore/stream_fixture.h"

using namespace pagestore_test;

namespace {

using flatbuffers::TypeTable;
using flatbuffers::uoffset_t;

// Builds a table of type tt with every field present and set to a value that differs from field to field,
// straight from the schema's type tables, so a field added to the schema is covered without editing this
// test. Vectors of tables hold one element per union member kind (element j picks kind j), so every union
// member of every table is present somewhere.
class FullDescription
{
public:
    // Keeps a reference, so the builder must outlive this object. A new object counts from zero
    // again and therefore produces the same values for the same schema.
    explicit FullDescription(flatbuffers::FlatBufferBuilder& b) : b(b) { b.ForceDefaults(true); }

    // The root, without the reserved strings and with metaVidx.
    void BuildRoot(int64_t metaVidx)
    {
        // Pick 0 gives kind 1 to a union in the root or in a single table below it; the other
        // kinds come from vector elements.
        const uoffset_t root = Table(pxvinfo::PXVInfoTypeTable(), 0, true, metaVidx);
        b.Finish(flatbuffers::Offset<pxvinfo::PXVInfo>(root));
    }

private:
    // Two elements, or one per member of the element's union.
    static size_t VectorLength(const TypeTable* element)
    {
        size_t n = 2;
        // A union's type table counts NONE as an element, hence the minus one: with NONE and 11
        // members num_elems is 12 and the vector gets 11 elements. With several unions the largest
        // decides, and Table wraps the pick for the smaller ones.
        for (size_t i = 0; i < element->num_elems; ++i)
            if (element->type_codes[i].base_type == flatbuffers::ET_UTYPE)
                n = std::max(n, element->type_refs[element->type_codes[i].sequence_ref]()->num_elems - 1);
        return n;
    }

    struct TSlot
    {
        flatbuffers::voffset_t field;
        // Filled for scalars, structs and union kinds, and left empty for whatever is stored by
        // offset. Table uses the emptiness to choose how to write the slot.
        std::vector<uint8_t> bytes; // inline
        size_t align = 1;
        uoffset_t offset = 0;
    };

    std::vector<uint8_t> Scalar(flatbuffers::ElementaryType type)
    {
        // The counter advances for a bool too, although its value is then fixed at 1.
        const int64_t v = ++counter;
        std::vector<uint8_t> out(flatbuffers::InlineSize(type, nullptr));
        if (type == flatbuffers::ET_BOOL) {
            out[0] = 1;
        } else if (type == flatbuffers::ET_FLOAT) {
            // The fraction is exactly representable, so 7 becomes 7.25 and a copy that passed
            // through an integer would show up in the dump.
            const float f = float(v) + 0.25f;
            std::memcpy(out.data(), &f, 4);
        } else if (type == flatbuffers::ET_DOUBLE) {
            const double d = double(v) + 0.125;
            std::memcpy(out.data(), &d, 8);
        } else {
            // Writes the low bytes first, the order FlatBuffers stores, and drops what does not
            // fit: 258 gives 2, 1 in a two-byte field and just 2 in a one-byte field.
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = uint8_t(uint64_t(v) >> (8 * i));
        }
        return out;
    }

    std::vector<uint8_t> Struct(const TypeTable* tt)
    {
        // For a struct, values holds the offset of each member and, one past the last, the total
        // size. The zero fill gives the padding between members a fixed content.
        std::vector<uint8_t> out(size_t(tt->values[tt->num_elems]), 0);
        for (size_t i = 0; i < tt->num_elems; ++i) {
            const auto type = flatbuffers::ElementaryType(tt->type_codes[i].base_type);
            // A sequence inside a struct can only be another struct, because structs hold no
            // offsets; that makes the recursion finite.
            const std::vector<uint8_t> v = type == flatbuffers::ET_SEQUENCE
                                               ? Struct(tt->type_refs[tt->type_codes[i].sequence_ref]())
                                               : Scalar(type);
            std::memcpy(out.data() + tt->values[i], v.data(), v.size());
        }
        return out;
    }

    static size_t Align(const TypeTable* tt)
    {
        size_t a = 1;
        for (size_t i = 0; i < tt->num_elems; ++i) {
            const auto type = flatbuffers::ElementaryType(tt->type_codes[i].base_type);
            // A struct is aligned like its most strictly aligned member, so one double among bytes
            // gives 8. Nested structs count with their own alignment, not with their size.
            a = std::max(a, type == flatbuffers::ET_SEQUENCE
                                ? Align(tt->type_refs[tt->type_codes[i].sequence_ref]())
                                : flatbuffers::InlineSize(type, nullptr));
        }
        return a;
    }

    uoffset_t String()
    {
        // The zero byte is added as a separate string because a literal would end at it. With the
        // counter at 12 the result is s12, a zero byte and z, 5 bytes in all; a copy that stopped
        // at the zero would lose the z.
        return b.CreateString("s" + std::to_string(++counter) + std::string(1, '\0') + "z").o;
    }

    uoffset_t Vector(flatbuffers::ElementaryType type, const TypeTable* ref)
    {
        if (type == flatbuffers::ET_STRING ||
            (type == flatbuffers::ET_SEQUENCE && ref->st == flatbuffers::ST_TABLE)) {
            // Strings and tables are stored as offsets, so the elements are completed first and
            // the vector of offsets is written afterwards. The builder does not allow an object to
            // be started inside an open vector.
            std::vector<flatbuffers::Offset<void>> items;
            const size_t n = type == flatbuffers::ET_STRING ? 3 : VectorLength(ref);
            // The index doubles as the pick, which is what spreads the union kinds over the
            // elements.
            for (size_t j = 0; j < n; ++j)
                items.emplace_back(type == flatbuffers::ET_STRING ? String() : Table(ref, j, false, 0));
            return b.CreateVector(items).o;
        }
        const bool isStruct = type == flatbuffers::ET_SEQUENCE;
        std::vector<uint8_t> bytes;
        for (int j = 0; j < 3; ++j) {
            const std::vector<uint8_t> v = isStruct ? Struct(ref) : Scalar(type);
            bytes.insert(bytes.end(), v.begin(), v.end());
        }
        const size_t size = bytes.size() / 3;
        const size_t align = isStruct ? Align(ref) : size;
        // The space is reserved in units of the alignment, since a struct's size is a multiple of
        // it. Three structs of 24 bytes aligned to 8 are announced as 9 units of 8 bytes, while
        // EndVector records the real count of 3. For scalars the unit is the element itself.
        b.StartVector(3 * size / align, align);
        // The builder fills its buffer from the end towards the front, but one push keeps the
        // order of the bytes inside the block, so the first element stays first.
        b.PushBytes(bytes.data(), bytes.size());
        return b.EndVector(3);
    }

    // Works in two passes: the first creates all children and collects the slots, the second opens
    // the table and writes them. Children cannot be created while a table is open. The pick
    // selects the union kind and is handed on to single child tables; root switches on the special
    // cases for the outermost table.
    uoffset_t Table(const TypeTable* tt, size_t pick, bool root, int64_t metaVidx)
    {
        std::vector<TSlot> slots;
        const TypeTable* chosenMember = nullptr;
        for (size_t i = 0; i < tt->num_elems; ++i) {
            // The copier drops the reserved strings, so a source that had them could not match its
            // copy. These positions, like 19 below, follow the schema's field order and have to
            // move with it.
            if (root && (i == 8 || i == 10)) continue;
            const flatbuffers::TypeCode code = tt->type_codes[i];
            const auto type = flatbuffers::ElementaryType(code.base_type);
            const TypeTable* ref = code.sequence_ref >= 0 ? tt->type_refs[code.sequence_ref]() : nullptr;
            // The slot keeps the vtable position rather than the index: field 0 becomes 4 and
            // field 19 becomes 42.
            TSlot s{flatbuffers::FieldIndexToOffset(flatbuffers::voffset_t(i)), {}, 1, 0};
            if (code.is_repeating) {
                s.offset = Vector(type, ref);
            } else if (type == flatbuffers::ET_UTYPE) {
                // Kind 0 is NONE and is skipped. With 11 members, pick 10 gives kind 11 and pick
                // 11 wraps round to kind 1.
                const size_t kind = pick % (ref->num_elems - 1) + 1;
                // Remembered for the member field that follows; the schema compiler places a
                // union's type field directly before its value.
                chosenMember = ref->type_refs[ref->type_codes[kind].sequence_ref]();
                s.bytes = {uint8_t(kind)};
            } else if (type == flatbuffers::ET_STRING) {
                s.offset = String();
            } else if (type != flatbuffers::ET_SEQUENCE) {
                s.bytes = Scalar(type);
                s.align = s.bytes.size();
                // Overwrites the counted value after Scalar has run, so the counter, and with it
                // the values of later fields, does not depend on metaVidx.
                if (root && i == 19) std::memcpy(s.bytes.data(), &metaVidx, 8);
            } else if (ref->st == flatbuffers::ST_STRUCT) {
                s.bytes = Struct(ref);
                s.align = Align(ref);
            } else if (ref->st == flatbuffers::ST_TABLE) {
                s.offset = Table(ref, pick, false, 0);
            } else {
                // What is left is the value of a union, whose table type was fixed by the type
                // field handled just before.
                s.offset = Table(chosenMember, pick, false, 0);
            }
            slots.push_back(std::move(s));
        }
        const uoffset_t start = b.StartTable();
        for (const TSlot& s : slots) {
            if (s.bytes.empty()) {
                b.AddOffset(s.field, flatbuffers::Offset<void>(s.offset));
            } else {
                // Align, push and track do by hand what the typed add functions do. Alignment
                // comes first because the tracked position must be the start of the value. Raw
                // bytes also bypass the comparison with the schema default, so a value equal to it
                // is still stored.
                b.Align(s.align);
                b.PushBytes(s.bytes.data(), s.bytes.size());
                b.TrackField(s.field, b.GetSize());
            }
        }
        return b.EndTable(start);
    }

    flatbuffers::FlatBufferBuilder& b;
    int64_t counter = 0;
};

// Every present field of the description, one per line, with the root's metaVidx line taken out.
std::string Dump(const uint8_t* buffer, int64_t* metaVidx = nullptr)
{
    std::string text = flatbuffers::FlatBufferToString(buffer, pxvinfo::PXVInfoTypeTable(), true);
    // The leading newline ties the match to the start of a line. If the field is absent, the text
    // and the caller's variable stay as they are.
    const size_t at = text.find("\nmetaVidx: ");
    if (at != std::string::npos) {
        const size_t end = text.find('\n', at + 1);
        // The marker is 11 characters long with its newline, so the number starts at at + 11. A
        // trailing comma is part of the substring, but stoll stops before it.
        if (metaVidx) *metaVidx = std::stoll(text.substr(at + 11, end - at - 11));
        text.erase(at, end - at);
    }
    return text;
}

Bytes Finished(const flatbuffers::FlatBufferBuilder& b)
{
    // Copies the bytes out, so the result stays valid after the builder is gone.
    return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

// The returned pointer refers into bytes, which must outlive it. A failed verification is reported
// but does not stop the test.
const pxvinfo::PXVInfo* Root(const Bytes& bytes)
{
    EXPECT_TRUE(vesk::VerifyDescriptionBuffer<pxvinfo::PXVInfo>(bytes.data(), bytes.size()));
    return flatbuffers::GetRoot<pxvinfo::PXVInfo>(bytes.data());
}

Bytes Copy(const Bytes& source, int64_t metaVidx)
{
    flatbuffers::FlatBufferBuilder b(1024);
    vesk::copypxvinfo::BuildPXVInfoCopy(b, Root(source), metaVidx);
    return Finished(b);
}

} // namespace

TEST(DescriptionCopier, EveryFieldOfEveryTableSurvivesOnlyMetaVidxChanges)
{
    flatbuffers::FlatBufferBuilder b(1 << 16);
    FullDescription(b).BuildRoot(5);
    const Bytes source = Finished(b);
    const Bytes copy = Copy(source, 77);

    int64_t before = 0, after = 0;
    const std::string sourceText = Dump(source.data(), &before);
    EXPECT_EQ(Dump(copy.data(), &after), sourceText);
    EXPECT_EQ(before, 5);
    EXPECT_EQ(after, 77);
    // The dump is not vacuous: fields added late and the deepest tables are in it.
    for (const char* name : {"penVidx", "guideColors", "innerWidthUnit", "faces", "edgeColor2", "lines",
                             "legacyVidx", "objectCount", "defaultCamera", "tileGroupVidx", "uiColor"})
        EXPECT_NE(sourceText.find(name), std::string::npos) << name;

    // Read back through the generated accessors, independently of the dump.
    const pxvinfo::PXVInfo* s = Root(source);
    const pxvinfo::PXVInfo* c = Root(copy);
    ASSERT_TRUE(c->layers() && c->layers()->layers());
    EXPECT_EQ(c->layers()->layers()->size(), s->layers()->layers()->size());
    // Element 1 exists whatever unions the type has, since VectorLength never returns less than 2.
    const pxvinfo::Layer* sl = s->layers()->layers()->Get(1);
    const pxvinfo::Layer* cl = c->layers()->layers()->Get(1);
    EXPECT_EQ(cl->name()->str(), sl->name()->str()); // zero byte included
    EXPECT_EQ(cl->penVidx(), sl->penVidx());
    // Element 10 has kind 11 and object 5 has kind 6, following the pick rule in Table. The
    // data_as accessors return null for any other kind, so reordering these unions in the schema
    // makes the chain dereference null.
    EXPECT_EQ(cl->vector()
                  ->elems()
                  ->Get(10)
                  ->data_as_VectorElem3D()
                  ->objects()
                  ->Get(5)
                  ->data_as_P3DObj()
                  ->faces()
                  ->Get(1)
                  ->idx2(),
              sl->vector()
                  ->elems()
                  ->Get(10)
                  ->data_as_VectorElem3D()
                  ->objects()
                  ->Get(5)
                  ->data_as_P3DObj()
                  ->faces()
                  ->Get(1)
                  ->idx2());
    // Scalar vectors have three elements, so index 2 is the last one.
    EXPECT_EQ(c->guideColors()->Get(2), s->guideColors()->Get(2));
    EXPECT_EQ(c->comicGuide()->outerHeightUnit(), s->comicGuide()->outerHeightUnit());
}

TEST(DescriptionCopier, AbsentFieldsAndItsOwnRules)
{
    flatbuffers::FlatBufferBuilder b(1024);
    const auto r8 = b.CreateString("old");
    const auto r10 = b.CreateString("older");
    // A snap of a kind the schema does not know, and one whose member is missing.
    const auto member = pxvinfo::CreateSnapPara(b, 1.5);
    pxvinfo::SnapBuilder unknown(b);
    // The generated verifier lets unknown union kinds pass, so this source still verifies in Root.
    unknown.add_data_type(pxvinfo::SnapUnion(9));
    unknown.add_data(member.Union());
    const auto snap9 = unknown.Finish();
    pxvinfo::SnapBuilder bare(b);
    bare.add_data_type(pxvinfo::SnapUnion_SnapRadial);
    const auto snapBare = bare.Finish();
    const auto snaps = b.CreateVector(std::vector<flatbuffers::Offset<pxvinfo::Snap>>{snap9, snapBare});
    // Only the single-profile fields.
    pxvinfo::ICCProfilesBuilder icc(b);
    icc.add_legacyKind(1);
    icc.add_legacyVidx(42);
    const auto iccTable = icc.Finish();
    const auto layers = pxvinfo::LayersBuilder(b).Finish();
    // Strings, vectors and child tables are all finished by now, as the builder requires before
    // the root table opens.
    pxvinfo::PXVInfoBuilder root(b);
    root.add_width(640);
    root.add_checkerBG(false);
    root.add_updateTime(123456789);
    root.add_reservedString8(r8);
    root.add_reservedString10(r10);
    root.add_snaps(snaps);
    root.add_iccProfiles(iccTable);
    root.add_layers(layers);
    root.add_metaVidx(9);
    b.Finish(root.Finish());
    const Bytes source = Finished(b);

    const Bytes copy = Copy(source, 0);
    const pxvinfo::PXVInfo* c = Root(copy);
    EXPECT_EQ(c->width(), 640);
    EXPECT_FALSE(c->checkerBG());
    EXPECT_EQ(c->updateTime(), 123456789u); // not a save: the time stays
    EXPECT_FALSE(c->reservedString8());
    EXPECT_FALSE(c->reservedString10());
    EXPECT_FALSE(c->comicGuide());
    EXPECT_FALSE(c->animation());
    EXPECT_FALSE(c->thumbnail());
    EXPECT_FALSE(c->redrawId());
    ASSERT_TRUE(c->guides()); // an absent list becomes an empty one
    EXPECT_EQ(c->guides()->size(), 0u);
    ASSERT_TRUE(c->layers()->layers());
    EXPECT_EQ(c->layers()->layers()->size(), 0u);
    ASSERT_TRUE(c->iccProfiles());
    EXPECT_FALSE(c->iccProfiles()->profiles()); // readers still take the legacy fields
    EXPECT_EQ(c->iccProfiles()->legacyKind(), 1);
    EXPECT_EQ(c->iccProfiles()->legacyVidx(), 42);
    ASSERT_EQ(c->snaps()->size(), 2u);
    // The kind number survives even though its member cannot be copied, so the entry keeps its
    // place in the list.
    EXPECT_EQ(c->snaps()->Get(0)->data_type(), pxvinfo::SnapUnion(9));
    EXPECT_FALSE(c->snaps()->Get(0)->data());
    EXPECT_EQ(c->snaps()->Get(1)->data_type(), pxvinfo::SnapUnion_SnapRadial);
    EXPECT_FALSE(c->snaps()->Get(1)->data());
    // metaVidx 0 is not stored.
    const auto* table = reinterpret_cast<const flatbuffers::Table*>(c);
    // An accessor returns the default for an absent field, so reading the value could not tell a
    // stored 0 from a missing one; the vtable can.
    EXPECT_FALSE(table->CheckField(pxvinfo::PXVInfo::VT_METAVIDX));
}

TEST(DescriptionCopier, RewriteSavesTheCopyOnlyForANewMetaVidx)
{
    StoreDir dir;
    pxvpack::PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    flatbuffers::FlatBufferBuilder b(1 << 16);
    FullDescription(b).BuildRoot(5);
    // Taken before the save, so the comparison at the end covers the save as well as the rewrite.
    const std::string sourceText = Dump(b.GetBufferPointer());
    vesk::SavePXVInfo(packer, b, false);
    const pagestore::PageEntries& table = packer.Store()->WorkingEntries();

    const auto load = [&] {
        const vesk::PXVInfoBuffer info = vesk::LoadPXVInfo(&packer);
        return pagestream::MallocBuffer(info.buffer);
    };
    {
        // Equal values: nothing is written.
        const auto info = load();
        // The table is a reference to the working entries, so the second read after the call would
        // see a page id changed by a write.
        const int64_t pageId = table.EntryPageId(0);
        vesk::copypxvinfo::RewritePXVInfo(&packer, flatbuffers::GetRoot<pxvinfo::PXVInfo>(info.get()), 5);
        EXPECT_EQ(table.EntryPageId(0), pageId);
    }
    {
        const auto info = load();
        vesk::copypxvinfo::RewritePXVInfo(&packer, flatbuffers::GetRoot<pxvinfo::PXVInfo>(info.get()), 6);
    }
    // Loaded again through the packer, so the check sees what the rewrite stored and not the
    // buffer it was given.
    const auto info = load();
    int64_t metaVidx = 0;
    EXPECT_EQ(Dump(info.get(), &metaVidx), sourceText);
    EXPECT_EQ(metaVidx, 6);
}
