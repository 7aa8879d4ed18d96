#include "formats/codec/image_damage.h"

namespace vesk {

bool NJpegEndsEarly(const uint8_t* data, uint64_t size)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    uint64_t p = 2;
    for (;;) {
        // Fill bytes may stand before a marker.
        while (p < size && data[p] == 0xFF && p + 1 < size && data[p + 1] == 0xFF)
            ++p;
        if (p + 2 > size) return true;
        if (data[p] != 0xFF) return false;
        const uint8_t marker = data[p + 1];
        p += 2;
        if (marker == 0xD9) return false;
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (p + 2 > size) return true;
        const uint64_t length = uint64_t(data[p]) << 8 | data[p + 1];
        if (length < 2) return false;
        if (length > size - p) return true;
        p += length;
        if (marker != 0xDA) continue;
        // Entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart.
        for (;;) {
            if (p + 2 > size) return true;
            if (data[p] == 0xFF && data[p + 1] != 0 && !(data[p + 1] >= 0xD0 && data[p + 1] <= 0xD7) &&
                data[p + 1] != 0xFF)
                break;
            ++p;
        }
    }
}

bool NGifFirstFrameCut(const uint8_t* data, uint64_t size)
{
    if (!data || size < 6 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') return false;
    if (size < 13) return true;
    uint64_t p = 13;
    const uint8_t flags = data[10];
    if (flags & 0x80) p += 3 * (uint64_t(2) << (flags & 7));
    // Sub-blocks: a length byte, that many bytes, up to a zero length. False when the bytes end first.
    const auto skipBlocks = [&]() {
        for (;;) {
            if (p >= size) return false;
            const uint8_t n = data[p++];
            if (n == 0) return true;
            if (n > size - p) return false;
            p += n;
        }
    };
    for (;;) {
        if (p >= size) return true;
        const uint8_t kind = data[p++];
        if (kind == 0x3B) return false;
        if (kind == 0x21) {
            if (p >= size) return true;
            ++p;
            if (!skipBlocks()) return true;
            continue;
        }
        if (kind != 0x2C) return false;
        if (size - p < 9) return true;
        const uint8_t local = data[p + 8];
        p += 9;
        if (local & 0x80) {
            const uint64_t table = 3 * (uint64_t(2) << (local & 7));
            if (table > size - p) return true;
            p += table;
        }
        if (p >= size) return true;
        ++p; // the code size
        return !skipBlocks();
    }
}

} // namespace vesk
