// A folder with one store file, and the helpers the stream, packer and snapshot tests share.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/pagestore/page_stream.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace pagestore_test {

using Bytes = std::vector<uint8_t>;

struct StoreDir : vesk_test::TTempDir
{
    StoreDir() : TTempDir("pagestream") {}
    std::string File() const { return *this / "store.qvz"; }
    vesk::nstring NFile() const { return vesk::utf8_to_nstring(File()); }

    std::unique_ptr<pagestore::PageStore> OpenWrite() const
    {
        return std::make_unique<pagestore::PageStore>(pagestore::RawPageMapper(NFile(), false));
    }
    std::unique_ptr<pagestore::RPageStore<pagestore::RawPageMapper>> OpenRead() const
    {
        return pagestore::RPageStoreFactory::Create(pagestore::RawPageMapper(NFile(), true));
    }
};

// Bytes that differ at every offset and between seeds, so a misplaced page shows.
inline Bytes Pattern(size_t n, uint32_t seed)
{
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = uint8_t(x >> 24);
    }
    return out;
}

// A new stream at a fresh vidx holding bytes, written in pieces of at most chunk bytes.
inline int64_t WriteStream(pagestore::PageStore& store, const Bytes& bytes, size_t chunk = 100000)
{
    const int64_t vidx = store.TakeFreeVidx();
    pagestream::StreamWriter writer(&store, vidx, pagestream::StreamWriter::TStart::Fresh);
    for (size_t at = 0; at < bytes.size(); at += chunk)
        writer.Write(bytes.data() + at, int(std::min(chunk, bytes.size() - at)));
    return vidx;
}

inline Bytes ReadStream(pagestore::ReadablePageStore& store, int64_t vidx)
{
    pagestream::StreamReader reader(&store, vidx);
    Bytes out(size_t(reader.Length()));
    size_t at = 0;
    while (at < out.size()) {
        const int n = reader.Read(out.data() + at, 70001);
        if (n <= 0) break;
        at += size_t(n);
    }
    out.resize(at);
    return out;
}

} // namespace pagestore_test
