#include "formats/pagestore/schema.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "formats/pagestore/page_timelapse.h"
#include "tests/formats/pagestore/stream_fixture.h"

using namespace pagestore_test;

namespace {

Bytes Finish(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<pxvinfo::PXVInfo> root)
{
    builder.Finish(root);
    return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

Bytes EmptyDescription()
{
    flatbuffers::FlatBufferBuilder builder(1024);
    return Finish(builder, pxvinfo::PXVInfoBuilder(builder).Finish());
}

// A committed store whose stream 0 holds bytes.
void WriteDescription(const StoreDir& dir, const Bytes& bytes)
{
    auto store = dir.OpenWrite();
    ASSERT_EQ(WriteStream(*store, bytes), 0);
    store->Commit();
}

std::string LoadError(const StoreDir& dir)
{
    auto store = dir.OpenRead();
    try {
        std::free(vesk::LoadPXVInfo(store.get()).buffer);
    } catch (const vesk::PXVError& e) {
        return e.what();
    }
    return "";
}

// A test-only table that holds one optional table of its own kind at field 0, so nesting has no bound but
// the verifier's.
struct Nest : flatbuffers::Table
{
    bool Verify(flatbuffers::Verifier& verifier) const
    {
        return VerifyTableStart(verifier) && VerifyOffset(verifier, 4) &&
               verifier.VerifyTable(GetPointer<const Nest*>(4)) && verifier.EndTable();
    }
};

Bytes Nested(int levels)
{
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<flatbuffers::Table> inner;
    for (int i = 0; i < levels; ++i) {
        const auto start = builder.StartTable();
        if (!inner.IsNull()) builder.AddOffset(4, inner);
        inner = flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start));
    }
    builder.Finish(inner);
    return Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// A description whose layer list holds count empty layers: count + 2 tables in all.
Bytes WithLayers(int count)
{
    flatbuffers::FlatBufferBuilder builder(1 << 20);
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers;
    layers.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        layers.push_back(pxvinfo::LayerBuilder(builder).Finish());
    const auto list = pxvinfo::CreateLayers(builder, 0, builder.CreateVector(layers));
    pxvinfo::PXVInfoBuilder info(builder);
    info.add_layers(list);
    return Finish(builder, info.Finish());
}

// Whether a table stores the field of that vtable slot (generated tables hide their base).
template <class T> bool Stored(const T* table, flatbuffers::voffset_t slot)
{
    return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(slot);
}

} // namespace

// Field ids are the declaration order; the reserved fields and the union type fields hold their places.
TEST(PXVInfoSchema, FieldIdsMatchTheFormat)
{
    struct TCase
    {
        const char* field;
        flatbuffers::voffset_t slot;
        int id;
    };
    // clang-format off
    const TCase cases[] = {
        {"PXVInfo.updateTime",      pxvinfo::PXVInfo::VT_UPDATETIME, 9},
        {"PXVInfo.rev",             pxvinfo::PXVInfo::VT_REV, 11},
        {"PXVInfo.thumbnail",       pxvinfo::PXVInfo::VT_THUMBNAIL, 12},
        {"PXVInfo.layers",          pxvinfo::PXVInfo::VT_LAYERS, 17},
        {"PXVInfo.metaVidx",        pxvinfo::PXVInfo::VT_METAVIDX, 19},
        {"PXVInfo.checkerDark",     pxvinfo::PXVInfo::VT_CHECKERDARK, 22},
        {"Snap.data",               pxvinfo::Snap::VT_DATA, 2},
        {"ICCProfiles.profiles",    pxvinfo::ICCProfiles::VT_PROFILES, 6},
        {"Material.data",           pxvinfo::Material::VT_DATA, 1},
        {"MaterialBitmap.x",        pxvinfo::MaterialBitmap::VT_X, 3},
        {"MaterialBitmap.vidx",     pxvinfo::MaterialBitmap::VT_VIDX, 8},
        {"LayerText.lines",         pxvinfo::LayerText::VT_LINES, 14},
        {"LayerText.edgeColor2",    pxvinfo::LayerText::VT_EDGECOLOR2, 16},
        {"LayerMask.tileGroupVidx", pxvinfo::LayerMask::VT_TILEGROUPVIDX, 7},
        {"Layer.id",                pxvinfo::Layer::VT_ID, 13},
        {"Layer.parentId",          pxvinfo::Layer::VT_PARENTID, 15},
        {"Layer.kind",              pxvinfo::Layer::VT_KIND, 21},
        {"Layer.vidx",              pxvinfo::Layer::VT_VIDX, 22},
        {"Layer.tileGroupVidx",     pxvinfo::Layer::VT_TILEGROUPVIDX, 34},
        {"Layer.halftoneAA",        pxvinfo::Layer::VT_HALFTONEAA, 42},
        {"VectorElem.data",         pxvinfo::VectorElem::VT_DATA, 6},
        {"VectorElemImage.vidx",    pxvinfo::VectorElemImage::VT_VIDX, 6},
        {"VectorElem3D.objects",    pxvinfo::VectorElem3D::VT_OBJECTS, 5},
        {"VObject3D.data",          pxvinfo::VObject3D::VT_DATA, 9},
        {"P3DCamera.defaultCamera", pxvinfo::P3DCamera::VT_DEFAULTCAMERA, 4},
        {"P3DObj.faces",            pxvinfo::P3DObj::VT_FACES, 2},
    };
    // clang-format on
    for (const TCase& c : cases)
        EXPECT_EQ(c.slot, 4 + 2 * c.id) << c.field;

    EXPECT_EQ(pxvinfo::SnapUnion_SnapVanish, 5);
    EXPECT_EQ(pxvinfo::MaterialUnion_MaterialFramePoly, 3);
    EXPECT_EQ(pxvinfo::VectorElemUnion_VectorElemRect, 2);
    EXPECT_EQ(pxvinfo::VectorElemUnion_VectorElem3D, 11);
    EXPECT_EQ(pxvinfo::P3DUnion_P3DPlane, 5);
    EXPECT_EQ(pxvinfo::P3DUnion_P3DObj, 6);

    EXPECT_EQ(sizeof(pxvinfo::Guide), 16u);
    EXPECT_EQ(sizeof(pxvinfo::ICCProfile), 16u);
    EXPECT_EQ(sizeof(pxvinfo::Thumbnail), 16u);
    EXPECT_EQ(sizeof(pxvinfo::StrokePoint), 24u);
    EXPECT_EQ(sizeof(pxvinfo::Mesh3D), 20u);
    EXPECT_EQ(sizeof(pxvinfo::ObjectCount), 20u);
}

// A scalar equal to its default is not stored, and an absent one reads as the default: the defaults are
// part of the format, including the signed forms of 0xFF000000.
TEST(PXVInfoSchema, DefaultsAreNotStoredAndReadBack)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    pxvinfo::LayerBuilder plain(builder);
    plain.add_alpha(255);
    plain.add_visible(true);
    plain.add_locked(false);
    plain.add_parentId(-1);
    const auto layer = plain.Finish();
    const auto text = pxvinfo::LayerTextBuilder(builder).Finish();
    const auto elem = pxvinfo::VectorElemBuilder(builder).Finish();
    const auto icc =
        pxvinfo::CreateICCProfiles(builder, false, false, true, 0, 0, 0,
                                   builder.CreateVectorOfStructs(std::vector<pxvinfo::ICCProfile>{}));
    const auto list = pxvinfo::CreateLayers(builder, -1, builder.CreateVector(&layer, 1));
    pxvinfo::PXVInfoBuilder info(builder);
    info.add_layers(list);
    info.add_iccProfiles(icc);
    info.add_checkerBG(true);
    const Bytes bytes = Finish(builder, info.Finish());
    ASSERT_TRUE(vesk::VerifyDescriptionBuffer<pxvinfo::PXVInfo>(bytes.data(), bytes.size()));

    const auto* root = flatbuffers::GetRoot<pxvinfo::PXVInfo>(bytes.data());
    EXPECT_FALSE(Stored(root, pxvinfo::PXVInfo::VT_CHECKERBG));
    EXPECT_TRUE(root->checkerBG());
    EXPECT_EQ(root->bgColorR(), 255);
    EXPECT_FALSE(root->checkerDark());
    EXPECT_EQ(root->layers()->active(), -1);
    const pxvinfo::Layer* l = root->layers()->layers()->Get(0);
    for (flatbuffers::voffset_t slot : {pxvinfo::Layer::VT_ALPHA, pxvinfo::Layer::VT_VISIBLE,
                                        pxvinfo::Layer::VT_LOCKED, pxvinfo::Layer::VT_PARENTID})
        EXPECT_FALSE(Stored(l, slot)) << slot;
    EXPECT_EQ(l->alpha(), 255);
    EXPECT_TRUE(l->visible());
    EXPECT_EQ(l->parentId(), -1);
    EXPECT_EQ(l->halftoneLine(), 60);
    EXPECT_EQ(l->halftoneDensityValue(), 10);
    EXPECT_TRUE(l->taa());
    EXPECT_EQ(l->frameNum(), 1);
    const auto* cms = root->iccProfiles();
    EXPECT_FALSE(Stored(cms, pxvinfo::ICCProfiles::VT_BLACKPOINT));
    EXPECT_TRUE(cms->blackPoint());
    EXPECT_EQ(cms->profiles()->size(), 0u);

    const auto* t = flatbuffers::GetTemporaryPointer(builder, text);
    EXPECT_EQ(t->edgePixel(), 0);
    EXPECT_EQ(t->edgeColor(), -1);
    EXPECT_EQ(t->edgeColor2(), -16777216);
    EXPECT_EQ(flatbuffers::GetTemporaryPointer(builder, elem)->color(), -16777216);
    flatbuffers::FlatBufferBuilder other(1024);
    const auto comic = pxvinfo::ComicGuideBuilder(other).Finish();
    const auto anim = pxvinfo::AnimationBuilder(other).Finish();
    EXPECT_DOUBLE_EQ(flatbuffers::GetTemporaryPointer(other, comic)->nuritashi(), 0.3);
    EXPECT_EQ(flatbuffers::GetTemporaryPointer(other, anim)->fps(), 24);
}

// Guides carry four zero padding bytes between direction and position.
TEST(PXVInfoSchema, StructPaddingIsZero)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    const pxvinfo::Guide guide(1, 12.5);
    const auto guides = builder.CreateVectorOfStructs(&guide, 1);
    pxvinfo::PXVInfoBuilder info(builder);
    info.add_guides(guides);
    const Bytes bytes = Finish(builder, info.Finish());
    const auto* root = flatbuffers::GetRoot<pxvinfo::PXVInfo>(bytes.data());
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(root->guides()->Get(0));
    int32_t dir = 0;
    std::memcpy(&dir, raw, 4);
    EXPECT_EQ(dir, 1);
    EXPECT_EQ(raw[4] | raw[5] | raw[6] | raw[7], 0);
    double pos = 0;
    std::memcpy(&pos, raw + 8, 8);
    EXPECT_EQ(pos, 12.5);
}

// What a reader accepts from stream 0: every malformed shape is "Wrong binary format", never a crash.
TEST(PXVInfoLoad, RefusesMalformedDescriptions)
{
    const Bytes good = EmptyDescription();
    auto withRoot = [&](uint32_t root) {
        Bytes b = good;
        std::memcpy(b.data(), &root, 4);
        return b;
    };
    Bytes truncated = WithLayers(3);
    truncated.resize(truncated.size() - 8);
    Bytes hugeVector = WithLayers(1);
    // The layer vector's length word made enormous.
    {
        const auto* vec = flatbuffers::GetRoot<pxvinfo::PXVInfo>(hugeVector.data())->layers()->layers();
        const size_t at = size_t(reinterpret_cast<const uint8_t*>(vec) - hugeVector.data());
        const uint32_t n = 0x3fffffff;
        std::memcpy(hugeVector.data() + at, &n, 4);
    }
    struct TCase
    {
        const char* name;
        Bytes bytes;
    };
    const TCase cases[] = {
        {"11 bytes", Bytes(good.begin(), good.begin() + 11)},
        {"root 0", withRoot(0)},
        {"root -1", withRoot(0xffffffffu)},
        {"root at the end", withRoot(uint32_t(good.size()))},
        {"root misaligned", withRoot(flatbuffers::ReadScalar<uint32_t>(good.data()) + 2)},
        {"truncated", truncated},
        {"vector past the end", hugeVector},
    };
    for (const TCase& c : cases) {
        StoreDir dir;
        WriteDescription(dir, c.bytes);
        EXPECT_EQ(LoadError(dir), "Wrong binary format") << c.name;
    }
}

// The verifier's settings: 64 levels of tables and 1,000,000 tables pass, one more of either does not.
TEST(PXVInfoLoad, VerifierLimits)
{
    const Bytes deep = Nested(64);
    const Bytes deeper = Nested(65);
    EXPECT_TRUE(vesk::VerifyDescriptionBuffer<Nest>(deep.data(), deep.size()));
    EXPECT_FALSE(vesk::VerifyDescriptionBuffer<Nest>(deeper.data(), deeper.size()));

    const Bytes most = WithLayers(1000000 - 2);
    const Bytes tooMany = WithLayers(1000000 - 1);
    EXPECT_TRUE(vesk::VerifyDescriptionBuffer<pxvinfo::PXVInfo>(most.data(), most.size()));
    EXPECT_FALSE(vesk::VerifyDescriptionBuffer<pxvinfo::PXVInfo>(tooMany.data(), tooMany.size()));
}

// A union type that names no member passes, and a description without a newer field reads its default.
TEST(PXVInfoLoad, LoadsUnknownUnionMembersAndReadsFieldsInPlace)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    const auto name = builder.CreateString("ruler");
    const auto member = pxvinfo::CreateSnapPara(builder, 0.5);
    pxvinfo::SnapBuilder snap(builder);
    snap.add_name(name);
    snap.add_data_type(pxvinfo::SnapUnion(9));
    snap.add_data(member.Union());
    const auto s = snap.Finish();
    const auto snaps = builder.CreateVector(&s, 1);
    const pxvinfo::Thumbnail thumb(320, 240, 7);
    pxvinfo::PXVInfoBuilder info(builder);
    info.add_width(640);
    info.add_snaps(snaps);
    info.add_thumbnail(&thumb);
    info.add_metaVidx(-1);
    const Bytes bytes = Finish(builder, info.Finish());

    StoreDir dir;
    WriteDescription(dir, bytes);
    auto store = dir.OpenRead();
    const vesk::PXVInfoBuffer loaded = vesk::LoadPXVInfo(store.get());
    pagestream::MallocBuffer owner(loaded.buffer);
    ASSERT_TRUE(loaded.root);
    EXPECT_EQ(std::memcmp(loaded.buffer, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(loaded.root->width(), 640);
    EXPECT_EQ(loaded.root->metaVidx(), -1);
    EXPECT_EQ(loaded.root->thumbnail()->vidx(), 7);
    EXPECT_EQ(loaded.root->snaps()->Get(0)->data_type(), 9);
    EXPECT_EQ(loaded.root->snaps()->Get(0)->name()->str(), "ruler");
    EXPECT_FALSE(loaded.root->checkerDark());
}

// The decoder and the writable-store forms read the same stream 0; the writable one sees what is not yet
// committed and copies no page in doing so.
TEST(PXVInfoLoad, DecoderAndWritableStoreForms)
{
    StoreDir dir;
    const Bytes bytes = WithLayers(2);
    {
        pxvpack::PXVPackerEncode packer;
        ASSERT_TRUE(packer.Open(dir.NFile()));
        ASSERT_EQ(packer.AllocVidx(), 0);
        pagestream::StreamWriter writer(packer.Store(), 0, pagestream::StreamWriter::TStart::Fresh);
        writer.Write(bytes.data(), int(bytes.size()));
        writer.Close();
        const uint64_t size = packer.Store()->GetMapper().FileSize();
        const vesk::PXVInfoBuffer loaded = vesk::LoadPXVInfo(&packer);
        pagestream::MallocBuffer owner(loaded.buffer);
        EXPECT_EQ(loaded.root->layers()->layers()->size(), 2u);
        EXPECT_EQ(packer.Store()->GetMapper().FileSize(), size);
        packer.CommitWithStreamGc();
    }
    pxvpack::PXVPackerDecode decoder;
    ASSERT_TRUE(decoder.Open(dir.NFile()));
    const vesk::PXVInfoBuffer loaded = vesk::LoadPXVInfo(&decoder);
    pagestream::MallocBuffer owner(loaded.buffer);
    EXPECT_EQ(loaded.root->layers()->layers()->size(), 2u);
}

// A store without stream 0 fails with the store's own error rather than reading anything.
TEST(PXVInfoLoad, MissingStreamZeroThrows)
{
    StoreDir dir;
    dir.OpenWrite()->Commit();
    auto store = dir.OpenRead();
    EXPECT_THROW(vesk::LoadPXVInfo(store.get()), vesk::PXVError);
}

namespace {

// A committed store: stream 0 a description naming the meta stream (when meta is given), the meta stream,
// and a snapshot-entries stream of entries. Returns the snapshot stream's vidx.
int64_t WriteMetaStore(const StoreDir& dir, const std::function<Bytes(int64_t snapshotVidx)>& meta,
                       const Bytes& entries)
{
    pxvpack::PXVPackerEncode packer;
    EXPECT_TRUE(packer.Open(dir.NFile()));
    EXPECT_EQ(packer.AllocVidx(), 0);
    const int64_t metaVidx = packer.AllocVidx();
    const int64_t snapshotVidx = packer.AllocVidx();
    auto write = [&](int64_t vidx, const Bytes& bytes) {
        pagestream::StreamWriter writer(packer.Store(), vidx, pagestream::StreamWriter::TStart::Fresh);
        writer.Write(bytes.data(), int(bytes.size()));
    };
    write(snapshotVidx, entries);
    flatbuffers::FlatBufferBuilder builder(1024);
    pxvinfo::PXVInfoBuilder info(builder);
    if (meta) {
        write(metaVidx, meta(snapshotVidx));
        info.add_metaVidx(metaVidx);
    }
    write(0, Finish(builder, info.Finish()));
    packer.CommitWithStreamGc();
    return snapshotVidx;
}

Bytes Meta(bool enabled, int64_t snapshotVidx)
{
    flatbuffers::FlatBufferBuilder b(1024);
    const int64_t segments[] = {9, 4};
    const auto vs = b.CreateVector(segments, 2);
    const auto font = pxvmeta::CreateFontMeta(b, b.CreateString(std::string("a\0b", 3)), 0);
    const auto fonts = b.CreateVector(&font, 1);
    const auto t = pxvmeta::CreateTimelapseV2(b, enabled, b.CreateVector<int64_t>({}), snapshotVidx);
    b.Finish(pxvmeta::CreatePXVMeta(b, vs, fonts, t));
    return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

} // namespace

// The meta description read through the description: segments, font records as byte strings (absent as
// ""), the switch also on when a snapshot exists, and the snapshot's pairs.
TEST(PXVMetaLoad, FieldsAndSnapshotEntries)
{
    const pxvpack::SnapshotEntries pairs = {{3, 2}, {7, 5}};
    StoreDir dir;
    WriteMetaStore(
        dir, [](int64_t s) { return Meta(false, s); }, vesk::EncodeSnapshotEntries(pairs));
    auto store = dir.OpenRead();
    const vesk::PXVMetaFields fields = vesk::LoadPXVMetaFields(store.get());
    EXPECT_EQ(fields.vsVidxes, (std::vector<int64_t>{9, 4}));
    ASSERT_EQ(fields.fontMetas.size(), 1u);
    EXPECT_EQ(fields.fontMetas[0].first, std::string("a\0b", 3));
    EXPECT_EQ(fields.fontMetas[0].second, "");
    EXPECT_TRUE(fields.timelapseV2Enabled);
    EXPECT_GE(fields.snapshotEntriesVidx, 0);
    EXPECT_EQ(vesk::LoadTimelapseSnapshotEntries(store.get()), pairs);

    // Without a meta stream, and with one that names no snapshot: the defaults, no pairs.
    StoreDir none;
    WriteMetaStore(none, nullptr, vesk::EncodeSnapshotEntries(pairs));
    auto noneStore = none.OpenRead();
    const vesk::PXVMetaFields defaults = vesk::LoadPXVMetaFields(noneStore.get());
    EXPECT_TRUE(defaults.vsVidxes.empty());
    EXPECT_FALSE(defaults.timelapseV2Enabled);
    EXPECT_EQ(defaults.snapshotEntriesVidx, -1);
    EXPECT_TRUE(vesk::LoadTimelapseSnapshotEntries(noneStore.get()).empty());
    StoreDir off;
    WriteMetaStore(
        off, [](int64_t) { return Meta(false, -1); }, vesk::EncodeSnapshotEntries(pairs));
    auto offStore = off.OpenRead();
    EXPECT_FALSE(vesk::LoadPXVMetaFields(offStore.get()).timelapseV2Enabled);
    EXPECT_TRUE(vesk::LoadTimelapseSnapshotEntries(offStore.get()).empty());
}

// A crafted meta description whose list of 8-byte segment streams starts 4 bytes off its alignment (its
// length word is 4-aligned, all the verifier checks): the values are read byte by byte, never loaded from
// the misaligned address, which the sanitizer builds would stop on.
TEST(PXVMetaLoad, MisalignedSegmentListsReadByteWise)
{
    Bytes meta(44, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            meta[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        meta[at] = uint8_t(v);
        meta[at + 1] = uint8_t(v >> 8);
    };
    put32(0, 12); // the root table at 12
    put16(4, 6);  // its vtable at 4: 6 bytes, one field
    put16(6, 8);  // table size
    put16(8, 4);  // field 0 (the segment list) at table + 4
    put32(12, 8); // the table's offset back to its vtable
    put32(16, 8); // the list at 16 + 8 = 24: length at 24, elements at 28
    put32(24, 2);
    put32(28, 5);
    put32(36, 7);
    ASSERT_TRUE(vesk::VerifyDescriptionBuffer<pxvmeta::PXVMeta>(meta.data(), meta.size()));
    StoreDir dir;
    WriteMetaStore(
        dir, [&](int64_t) { return meta; }, Bytes());
    auto store = dir.OpenRead();
    EXPECT_EQ(vesk::LoadPXVMetaFields(store.get()).vsVidxes, (std::vector<int64_t>{5, 7}));
}

// A damaged meta stream is "Wrong binary format"; a damaged snapshot stream reads as no pairs at all.
TEST(PXVMetaLoad, DamagedMetaAndSnapshot)
{
    StoreDir dir;
    WriteMetaStore(
        dir, [](int64_t) { return Pattern(40, 3); }, Bytes());
    auto store = dir.OpenRead();
    try {
        vesk::LoadPXVMetaFields(store.get());
        ADD_FAILURE() << "no error";
    } catch (const vesk::PXVError& e) {
        EXPECT_STREQ(e.what(), "Wrong binary format");
    }

    StoreDir bad;
    Bytes entries = vesk::EncodeSnapshotEntries({{3, 2}, {7, 1}}); // fidx 1 is a master
    WriteMetaStore(
        bad, [](int64_t s) { return Meta(true, s); }, entries);
    auto badStore = bad.OpenRead();
    EXPECT_TRUE(vesk::LoadTimelapseSnapshotEntries(badStore.get()).empty());
}

// Registered as the packer's loader, the snapshot's pages become protected when the store is opened for
// writing.
TEST(PXVMetaLoad, ProtectsSnapshotPagesOnOpen)
{
    StoreDir dir;
    int64_t headFidx = 0;
    {
        pxvpack::PXVPackerEncode packer;
        ASSERT_TRUE(packer.Open(dir.NFile()));
        ASSERT_EQ(packer.AllocVidx(), 0);
        const int64_t kept = packer.AllocVidx();
        const Bytes data = Pattern(100, 1);
        pagestream::StreamWriter writer(packer.Store(), kept, pagestream::StreamWriter::TStart::Fresh);
        writer.Write(data.data(), int(data.size()));
        writer.Close();
        packer.CommitWithStreamGc();
        headFidx = packer.Store()->WorkingEntries().EntryFidx(kept);
        const int64_t metaVidx = packer.AllocVidx();
        const int64_t snapshotVidx = packer.AllocVidx();
        const Bytes entries = vesk::EncodeSnapshotEntries({{kept, headFidx}});
        const Bytes meta = Meta(true, snapshotVidx);
        for (auto [vidx, bytes] : {std::pair{snapshotVidx, &entries}, std::pair{metaVidx, &meta}}) {
            pagestream::StreamWriter w(packer.Store(), vidx, pagestream::StreamWriter::TStart::Fresh);
            w.Write(bytes->data(), int(bytes->size()));
        }
        flatbuffers::FlatBufferBuilder builder(1024);
        pxvinfo::PXVInfoBuilder info(builder);
        info.add_metaVidx(metaVidx);
        const Bytes description = Finish(builder, info.Finish());
        pagestream::StreamWriter w(packer.Store(), 0, pagestream::StreamWriter::TStart::Fresh);
        w.Write(description.data(), int(description.size()));
        w.Close();
        packer.CommitWithStreamGc();
    }
    const pxvpack::SnapshotEntryLoader previous = pxvpack::GetSnapshotEntryLoader();
    pxvpack::SetSnapshotEntryLoader(
        [](pagestore::ReadablePageStore& s) { return vesk::LoadTimelapseSnapshotEntries(&s); });
    pxvpack::PXVPackerEncode packer;
    const bool opened = packer.Open(dir.NFile());
    pxvpack::SetSnapshotEntryLoader(previous);
    ASSERT_TRUE(opened);
    EXPECT_EQ(packer.Store()->WorkingEntries().protectedFidx, std::set<int64_t>{headFidx});
}
