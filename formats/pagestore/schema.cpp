#include "formats/pagestore/schema.h"

#include <algorithm>
#include <cstdlib>

namespace vesk {

PXVInfoBuffer LoadPXVInfo(pagestream::StreamReader& reader)
{
    const int64_t length = reader.Length() - reader.Position();
    if (length < 0 || length > kDescriptionMaxSize) throw PXVError("Wrong binary format");
    pagestream::MallocBuffer buffer(static_cast<uint8_t*>(std::malloc(size_t(std::max<int64_t>(length, 1)))));
    if (!buffer) throw PXVError("Fail to alloc");
    if (!pagestream::ReadExactly(reader, buffer.get(), length) ||
        !VerifyDescriptionBuffer<pxvinfo::PXVInfo>(buffer.get(), size_t(length)))
        throw PXVError("Wrong binary format");
    PXVInfoBuffer out;
    out.root = flatbuffers::GetRoot<pxvinfo::PXVInfo>(buffer.get());
    out.buffer = buffer.release();
    return out;
}

PXVInfoBuffer LoadPXVInfo(pagestore::ReadablePageStore* store)
{
    if (!store) throw PXVError("Wrong binary format");
    pagestream::StreamReader reader(store, 0);
    return LoadPXVInfo(reader);
}

PXVInfoBuffer LoadPXVInfo(pxvpack::PXVPackerDecode* decoder)
{
    return LoadPXVInfo(decoder ? decoder->Store() : nullptr);
}

PXVInfoBuffer LoadPXVInfo(pxvpack::PXVPackerEncode* encoder)
{
    if (!encoder || !encoder->Store()) throw PXVError("Wrong binary format");
    pagestore::ReadOnlyPageStoreAdapter adapter(encoder->Store());
    return LoadPXVInfo(&adapter);
}

} // namespace vesk
