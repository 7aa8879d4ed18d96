/*
 * Finds the record type behind a void pointer from its payload kind, so the record can be deleted
 * or copied as what it is; both switches expand from one list.
 */
#include "formats/oplog/oplog_payload.h"

namespace vesk {

bool NReleaseTimelapseRecord(uint8_t kind, void* record) noexcept
{
    if (!record) return false;
    switch (kind) {
// The kind must be that of the allocated type, because deleting through another type is undefined
// behaviour.
#define VESK_OPLOG_RELEASE(k, T)                                                                             \
    case k:                                                                                                  \
        delete static_cast<T*>(record);                                                                      \
        return true;
        VESK_OPLOG_PAYLOADS(VESK_OPLOG_RELEASE)
#undef VESK_OPLOG_RELEASE
    default:
        return false;
    }
}

void* NCopyTimelapseRecord(uint8_t kind, const void* record)
{
    if (!record) return nullptr;
    switch (kind) {
// The copy constructor duplicates vectors and strings too.
#define VESK_OPLOG_COPY(k, T)                                                                                \
    case k:                                                                                                  \
        return new T(*static_cast<const T*>(record));
        VESK_OPLOG_PAYLOADS(VESK_OPLOG_COPY)
#undef VESK_OPLOG_COPY
    default:
        return nullptr;
    }
}

} // namespace vesk
