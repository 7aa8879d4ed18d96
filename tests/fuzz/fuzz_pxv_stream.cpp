// Streams and packed entries of page stores from disk: reading every stream, decoding every entry, reading a
// snapshot list, and deleting and rewriting streams in a store opened for writing must end in a result or a
// PXVError, never a crash, a SIGBUS, a hang or an allocation the file cannot justify.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/page_store_internal.h"
#include "formats/pagestore/page_timelapse.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

using namespace pagestore;

namespace {

constexpr int64_t kStreams = 8;

// A store whose vidx 0 ... 7 hold: an inline stream, a stream over three pages, a small and a large packed
// entry, a raw entry, a snapshot list, an empty stream, and a short stream that links an index page.
const std::vector<uint8_t>& SeedStore()
{
    static const std::vector<uint8_t> bytes = [] {
        const std::string path = vesk::fuzz::ScratchPath("fuzz_pxv_stream", "seed.qvz");
        std::remove(path.c_str());
        {
            pxvpack::PXVPackerEncode packer;
            packer.Open(vesk::to_nstring(path));
            for (int64_t v = 0; v < kStreams; ++v)
                packer.AllocVidx();
            PageStore& store = *packer.Store();
            auto fresh = [&](int64_t v) {
                return pagestream::StreamWriter(&store, v, pagestream::StreamWriter::TStart::Fresh);
            };
            std::vector<uint8_t> data(3 * 65536 + 100);
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = uint8_t(i * 7 + i / 301);
            fresh(0).Write(data.data(), 500);
            fresh(1).Write(data.data(), int(data.size()));
            packer.AddDataCompress(data.data(), 300, 2, false);
            packer.AddDataCompress(data.data(), int(data.size()), 3, false);
            {
                auto raw = fresh(4);
                const uint8_t method = 255;
                raw.Write(&method, 1);
                raw.Write(data.data(), 70000);
            }
            const auto snapshot = vesk::EncodeSnapshotEntries({{0, 2}, {1, 3}});
            fresh(5).Write(snapshot.data(), int(snapshot.size()));
            fresh(6);
            {
                auto linked = fresh(7);
                linked.Write(data.data(), 65600);
            }
            const int64_t index = store.TakeFreeVidx();
            uint8_t* page = store.MapVPage(index);
            StoreI64(page, -1);
            StoreI64(page + 8, 1);
            store.UnmapVPage(page, index);
            uint8_t* head = store.MapVPage(7);
            StoreI64(head + pagestream::kHeadNextOffset, index);
            store.UnmapVPage(head, 7);
            store.Commit();
        }
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), {});
        std::remove(path.c_str());
        return out;
    }();
    return bytes;
}

// Input: a byte whose low four bits, when not 0, cut the file to that many pages (bit 4 adds a ragged tail
// of 100 bytes), then edits of five bytes each: page, 24-bit offset within the page, value.
std::vector<uint8_t> Apply(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file = SeedStore();
    if (size == 0) return file;
    if (data[0] & 0x0F) file.resize(std::min(file.size(), size_t(data[0] & 0x0F) * size_t(kPageSize)));
    if (data[0] & 0x10) file.resize(file.size() + 100, 0);
    const size_t pages = file.size() / size_t(kPageSize);
    for (size_t i = 1; pages > 0 && i + 5 <= size; i += 5) {
        const size_t page = data[i] % pages;
        const size_t offset =
            (size_t(data[i + 1]) | size_t(data[i + 2]) << 8 | size_t(data[i + 3]) << 16) % size_t(kPageSize);
        file[page * size_t(kPageSize) + offset] = data[i + 4];
    }
    return file;
}

void ReadStreams(ReadablePageStore& store)
{
    volatile uint8_t sink = 0;
    static std::vector<uint8_t> buffer(1 << 20);
    pxvpack::PXVPackerDecode decoder(nullptr);
    for (int64_t v = 0; v < kStreams + 2; ++v) {
        if (!store.IsMappedVidx(v)) continue;
        try {
            pagestream::StreamReader reader(&store, v);
            // A listed stream may be long; the first MiB shows whether its pages hold.
            sink = sink + uint8_t(reader.Read(buffer.data(), int(buffer.size())));
            if (reader.Length() <= 1 << 20) {
                pxvpack::SnapshotEntries entries;
                vesk::ReadSnapshotEntryStream(entries, store, v);
                sink = sink + uint8_t(entries.size());
            }
        } catch (const vesk::PXVError&) {
        }
        try {
            pagestream::StreamReader reader(&store, v);
            uint8_t method = 0;
            int64_t size = 0;
            void* out = nullptr;
            if (decoder.Get(reader, method, size, out, 4 << 20)) std::free(out);
        } catch (const vesk::PXVError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = vesk::fuzz::ScratchPath("fuzz_pxv_stream", "in.qvz");
    {
        const std::vector<uint8_t> file = Apply(data, size);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    try {
        auto reader = RPageStoreFactory::Create(RawPageMapper(vesk::to_nstring(path), true));
        ReadStreams(*reader);
    } catch (const std::runtime_error&) {
    }
    pxvpack::PXVPackerEncode packer;
    if (packer.Open(vesk::to_nstring(path))) {
        ReadOnlyPageStoreAdapter current(packer.Store());
        ReadStreams(current);
        packer.streamGc = false;
        for (int64_t v : {int64_t(1), int64_t(7), int64_t(5)}) {
            try {
                packer.DeleteStream(v);
            } catch (const vesk::PXVError&) {
            }
        }
        try {
            static const uint8_t bytes[100] = {1, 2, 3};
            if (packer.Store()->IsMappedVidx(3)) packer.AddDataCompress(bytes, sizeof bytes, 3, true);
            packer.streamGc = true;
            packer.Tracker().committed = {0, 2, 4};
            packer.CommitWithStreamGc();
        } catch (const std::runtime_error&) {
        }
    }
    std::remove(path.c_str());
    return 0;
}
