// Stream bookkeeping shared by the description builder and the save: streams are named for the commit's
// stream collection and new indices are taken under the packer's mutex.
#pragma once

#include <cstdint>
#include <mutex>

#include "formats/pagestore/page_pack.h"

namespace vesk::docsave {

inline bool ValidVidx(int64_t vidx)
{
    return vidx > 0;
}

// Names a stream of the new description for the commit's stream collection.
inline void Track(pxvpack::PXVPackerEncode& encoder, int64_t vidx)
{
    if (!encoder.streamGc || !ValidVidx(vidx)) return;
    std::lock_guard<std::mutex> lock(encoder.Mutex());
    encoder.Tracker().current.insert(vidx);
}

inline int64_t NewVidx(pxvpack::PXVPackerEncode& encoder)
{
    std::lock_guard<std::mutex> lock(encoder.Mutex());
    return encoder.AllocVidx();
}

} // namespace vesk::docsave
