// The document description in stream 0 of a page store: loading it whole into one buffer and verifying it
// before any field is read.
//
// The buffer comes from untrusted files: its length is capped, and the FlatBuffers verifier checks every
// table, string, vector and union member against the buffer with alignment enforced, at most 64 levels of
// nesting and at most 1,000,000 tables. A buffer that passes can be read through the generated accessors
// without further bounds checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/page_stream.h"
#include "formats/pxvinfo_generated.h"
#include "formats/pxvmeta_generated.h"

namespace vesk {

// Vectors of 8-byte scalars and of structs of doubles, read byte by byte: the verifier checks only the
// 4-byte alignment of a vector's length word, so a damaged file can leave such elements off their natural
// alignment, where a plain load is undefined.
std::vector<int64_t> NReadInt64Vector(const flatbuffers::Vector<int64_t>* v);
template <class T> T NReadStruct(const flatbuffers::Vector<const T*>& v, flatbuffers::uoffset_t i)
{
    T out;
    std::memcpy(static_cast<void*>(&out), v.Data() + size_t(i) * sizeof(T), sizeof(T));
    return out;
}

template <class T> std::vector<T> NReadStructs(const flatbuffers::Vector<const T*>* v)
{
    std::vector<T> out;
    if (!v) return out;
    out.reserve(v->size());
    for (flatbuffers::uoffset_t i = 0; i < v->size(); ++i)
        out.push_back(NReadStruct(*v, i));
    return out;
}

// Verifier settings of every description and meta description read from a file.
constexpr size_t kDescriptionMaxDepth = 64;
constexpr size_t kDescriptionMaxTables = 1000000;
// The largest description a reader accepts (far above any real document's).
constexpr int64_t kDescriptionMaxSize = int64_t(256) << 20;

// The accepted shape of a buffer whose root table is Root: at least 12 bytes, a root offset (signed 32-bit)
// above 0 and below the size, and the verifier's pass with the settings above and no file identifier.
template <class Root> bool VerifyDescriptionBuffer(const uint8_t* data, size_t size)
{
    if (!data || size < 12 || size > size_t(kDescriptionMaxSize)) return false;
    int32_t root = 0;
    std::memcpy(&root, data, 4); // little-endian hosts only, like the rest of the page store
    if (root <= 0 || size_t(root) >= size) return false;
    flatbuffers::Verifier verifier(data, size, kDescriptionMaxDepth, kDescriptionMaxTables, true);
    return verifier.VerifyBuffer<Root>(nullptr);
}

// A loaded description: the malloc'd bytes of the whole stream, released by the caller with free, and the
// verified root inside them.
struct PXVInfoBuffer
{
    uint8_t* buffer = nullptr;
    const pxvinfo::PXVInfo* root = nullptr;
};

// Reads the rest of the reader's stream whole and verifies it. PXVError "Fail to alloc" when the block
// cannot be had, "Wrong binary format" when the stream is longer than the cap, ends early or fails
// verification; errors of the reader pass through. Nothing is left allocated on a throw.
PXVInfoBuffer LoadPXVInfo(pagestream::StreamReader& reader);
// Stream 0 of a readable store; the stream's pages are given back on every way out.
PXVInfoBuffer LoadPXVInfo(pagestore::ReadablePageStore* store);
// Stream 0 of the decoder's store.
PXVInfoBuffer LoadPXVInfo(pxvpack::PXVPackerDecode* decoder);
// Stream 0 of a store open for writing, as it stands now (committed or not), read without copying pages.
PXVInfoBuffer LoadPXVInfo(pxvpack::PXVPackerEncode* encoder);

// A loaded meta description, owned like PXVInfoBuffer.
struct PXVMetaBuffer
{
    uint8_t* buffer = nullptr;
    const pxvmeta::PXVMeta* root = nullptr;
};

// The meta stream at vidx (or the rest of the reader's stream), verified as LoadPXVInfo verifies the
// description, with the same failures.
PXVMetaBuffer LoadPXVMeta(pagestream::StreamReader& reader);
PXVMetaBuffer LoadPXVMeta(pagestore::ReadablePageStore* store, int64_t vidx);
PXVMetaBuffer LoadPXVMeta(pxvpack::PXVPackerDecode* decoder, int64_t vidx);
PXVMetaBuffer LoadPXVMeta(pxvpack::PXVPackerEncode* encoder, int64_t vidx);

// A font record of the meta description: two byte strings.
struct FontMeta
{
    std::string first;
    std::string second;
};

// The meta description in memory. The default value is what a store without a meta stream reads as.
struct PXVMetaFields
{
    std::vector<int64_t> vsVidxes;
    std::vector<FontMeta> fontMetas;
    // The stored switch, or a snapshot present.
    bool timelapseV2Enabled = false;
    std::vector<int64_t> timelapseVidxes;
    int64_t snapshotEntriesVidx = -1;
};

// The description's meta stream as fields (the default value when metaVidx is absent, 0 or -1). PXVError from
// either buffer passes through; nothing stays allocated.
PXVMetaFields LoadPXVMetaFields(pagestore::ReadablePageStore* store);
PXVMetaFields LoadPXVMetaFields(pxvpack::PXVPackerDecode* decoder);
PXVMetaFields LoadPXVMetaFields(pxvpack::PXVPackerEncode* encoder);

// The snapshot pairs the meta description names: none without a snapshot, and none when the snapshot's
// stream is not well formed. PXVError of the description or the meta stream passes through. A program
// registers it as the packer's loader at start-up:
//   pxvpack::SetSnapshotEntryLoader([](pagestore::ReadablePageStore& s) { return
//                                    vesk::LoadTimelapseSnapshotEntries(&s); });
pxvpack::SnapshotEntries LoadTimelapseSnapshotEntries(pagestore::ReadablePageStore* store);

// Registers LoadTimelapseSnapshotEntries as the packer's loader, once and only when none is set.
void NInstallSnapshotEntryLoader();

// Writes the finished builder as the whole content of stream 0: over the stream there when existing, else
// into a new stream at index 0.
void SavePXVInfo(pxvpack::PXVPackerEncode& encoder, flatbuffers::FlatBufferBuilder& builder, bool existing);

} // namespace vesk
