/*
 * Loads the description and meta description of a page store into verified buffers, and writes the
 * description back. The overloads for a decoder, an encoder or a store narrow down to one
 * StreamReader, whose stream LoadVerified reads whole and checks before a root is handed out.
 * LoadPXVMetaFields goes from the description to the meta stream and copies its values, so its
 * result needs neither buffer. Of the encoder functions, only SavePXVInfo takes the encoder's
 * mutex.
 */
#include "formats/pagestore/schema.h"

#include "formats/pagestore/page_timelapse.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace vesk {

namespace {

// The rest of the reader's stream in one malloc'd block, verified with root Root.
template <class Root> std::pair<uint8_t*, const Root*> LoadVerified(pagestream::StreamReader& reader)
{
    const int64_t length = reader.Length() - reader.Position();
    // Refused before the allocation, so a damaged length cannot ask for more than 256 MiB.
    if (length < 0 || length > kDescriptionMaxSize) throw PXVError("Wrong binary format");
    // malloc(0) may return null, so an empty stream asks for 1 byte and is then refused as a wrong
    // format, not as a failed allocation.
    pagestream::MallocBuffer buffer(static_cast<uint8_t*>(std::malloc(size_t(std::max<int64_t>(length, 1)))));
    if (!buffer) throw PXVError("Fail to alloc");
    if (!pagestream::ReadExactly(reader, buffer.get(), length) ||
        !VerifyDescriptionBuffer<Root>(buffer.get(), size_t(length)))
        throw PXVError("Wrong binary format");
    const Root* root = flatbuffers::GetRoot<Root>(buffer.get());
    // root points into the block, so it is valid only until the caller frees the buffer it now
    // owns.
    return {buffer.release(), root};
}

std::vector<int64_t> Copy(const flatbuffers::Vector<int64_t>* v)
{
    return NReadInt64Vector(v);
}

std::string Copy(const flatbuffers::String* s)
{
    return s ? std::string(s->data(), s->size()) : std::string();
}

} // namespace

std::vector<int64_t> NReadInt64Vector(const flatbuffers::Vector<int64_t>* v)
{
    if (!v) return {};
    std::vector<int64_t> out(v->size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!out.empty()) std::memcpy(out.data(), v->Data(), out.size() * sizeof(int64_t)); // little-endian hosts
    return out;
}

PXVInfoBuffer LoadPXVInfo(pagestream::StreamReader& reader)
{
    const auto [buffer, root] = LoadVerified<pxvinfo::PXVInfo>(reader);
    return PXVInfoBuffer{buffer, root};
}

PXVInfoBuffer LoadPXVInfo(pagestore::ReadablePageStore* store)
{
    if (!store) throw PXVError("Wrong binary format");
    pagestream::StreamReader reader(store, 0);
    return LoadPXVInfo(reader);
}

PXVInfoBuffer LoadPXVInfo(pxvpack::PXVPackerDecode* decoder)
{
    // A null decoder becomes a null store, which the store overload turns into the PXVError.
    return LoadPXVInfo(decoder ? decoder->Store() : nullptr);
}

PXVInfoBuffer LoadPXVInfo(pxvpack::PXVPackerEncode* encoder)
{
    if (!encoder || !encoder->Store()) throw PXVError("Wrong binary format");
    // The adapter may end with this call, as the result is a separate malloc'd copy of the stream.
    pagestore::ReadOnlyPageStoreAdapter adapter(encoder->Store());
    return LoadPXVInfo(&adapter);
}

PXVMetaBuffer LoadPXVMeta(pagestream::StreamReader& reader)
{
    const auto [buffer, root] = LoadVerified<pxvmeta::PXVMeta>(reader);
    return PXVMetaBuffer{buffer, root};
}

PXVMetaBuffer LoadPXVMeta(pagestore::ReadablePageStore* store, int64_t vidx)
{
    if (!store) throw PXVError("Wrong binary format");
    pagestream::StreamReader reader(store, vidx);
    return LoadPXVMeta(reader);
}

PXVMetaBuffer LoadPXVMeta(pxvpack::PXVPackerDecode* decoder, int64_t vidx)
{
    return LoadPXVMeta(decoder ? decoder->Store() : nullptr, vidx);
}

PXVMetaBuffer LoadPXVMeta(pxvpack::PXVPackerEncode* encoder, int64_t vidx)
{
    if (!encoder || !encoder->Store()) throw PXVError("Wrong binary format");
    pagestore::ReadOnlyPageStoreAdapter adapter(encoder->Store());
    return LoadPXVMeta(&adapter, vidx);
}

PXVMetaFields LoadPXVMetaFields(pagestore::ReadablePageStore* store)
{
    PXVMetaFields fields;
    pagestream::MallocBuffer info(LoadPXVInfo(store).buffer);
    // The root can be taken again without a check because LoadPXVInfo has already verified these
    // bytes.
    const int64_t metaVidx = flatbuffers::GetRoot<pxvinfo::PXVInfo>(info.get())->metaVidx();
    if (metaVidx == 0 || metaVidx == -1) return fields;
    const PXVMetaBuffer loaded = LoadPXVMeta(store, metaVidx);
    // Owned before the copying starts, so an exception from a vector or string below still frees
    // the block.
    pagestream::MallocBuffer meta(loaded.buffer);
    fields.vsVidxes = Copy(loaded.root->vsVidxes());
    if (const auto* fonts = loaded.root->fontMetas())
        for (const pxvmeta::FontMeta* f : *fonts)
            fields.fontMetas.push_back(FontMeta{Copy(f->first()), Copy(f->second())});
    if (const pxvmeta::TimelapseV2* t = loaded.root->timelapseV2()) {
        fields.snapshotEntriesVidx = t->snapshotEntriesVidx();
        // A snapshot index of 0 or more counts as enabled even when the stored switch is off.
        fields.timelapseV2Enabled = t->enabled() || fields.snapshotEntriesVidx >= 0;
        fields.timelapseVidxes = Copy(t->timelapseVidxes());
    }
    return fields;
}

PXVMetaFields LoadPXVMetaFields(pxvpack::PXVPackerDecode* decoder)
{
    return LoadPXVMetaFields(decoder ? decoder->Store() : nullptr);
}

PXVMetaFields LoadPXVMetaFields(pxvpack::PXVPackerEncode* encoder)
{
    if (!encoder || !encoder->Store()) throw PXVError("Wrong binary format");
    pagestore::ReadOnlyPageStoreAdapter adapter(encoder->Store());
    return LoadPXVMetaFields(&adapter);
}

pxvpack::SnapshotEntries LoadTimelapseSnapshotEntries(pagestore::ReadablePageStore* store)
{
    pxvpack::SnapshotEntries entries;
    const PXVMetaFields fields = LoadPXVMetaFields(store);
    if (fields.snapshotEntriesVidx == -1) return entries;
    ReadSnapshotEntryStream(entries, *store, fields.snapshotEntriesVidx);
    return entries;
}

void SavePXVInfo(pxvpack::PXVPackerEncode& encoder, flatbuffers::FlatBufferBuilder& builder, bool existing)
{
    // The same cap as on loading, tested before the encoder is marked modified or stream 0 is
    // touched.
    if (builder.GetSize() > size_t(kDescriptionMaxSize)) throw PXVError("Binary save error");
    // The caller must not already hold this mutex, as a std::mutex cannot be locked twice by one
    // thread.
    std::lock_guard<std::mutex> lock(encoder.Mutex());
    if (encoder.Store() == nullptr) throw PXVError("Binary save error");
    encoder.SetModified(true);
    pagestream::StreamWriter writer(encoder.Store(), 0,
                                    existing ? pagestream::StreamWriter::TStart::Rewrite
                                             : pagestream::StreamWriter::TStart::Fresh);
    const uint8_t* data = builder.GetBufferPointer();
    int64_t left = int64_t(builder.GetSize());
    // Write takes its count as an int, hence pieces of at most 2^30 bytes; under the 2^28 cap one
    // pass is enough.
    while (left > 0) {
        const int n = int(std::min<int64_t>(left, int64_t(1) << 30));
        writer.Write(data, n);
        data += n;
        left -= n;
    }
    writer.Close();
}

void NInstallSnapshotEntryLoader()
{
    // The flag is used up by the first call even if a loader was already set, so a loader cleared
    // later is not installed again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (pxvpack::GetSnapshotEntryLoader() == nullptr)
            pxvpack::SetSnapshotEntryLoader(
                [](pagestore::ReadablePageStore& store) { return LoadTimelapseSnapshotEntries(&store); });
    });
}

} // namespace vesk
