// Copies of large pictures that are written once and read next from memory (by the window system's flush,
// or by the next pass over a client-sized image), with stores that go around the caches: ordinary stores
// fetch every line they write into the cache first, which doubles the memory traffic of such a copy and
// pushes out what the caches held. The bytes written are those of memcpy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {

inline void NCopyStreamed(void* destination, const void* source, size_t bytes)
{
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
#if defined(__SSE2__)
    size_t head = (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15;
    if (head > bytes) head = bytes;
    std::memcpy(to, from, head);
    to += head;
    from += head;
    bytes -= head;
    for (; bytes >= 64; bytes -= 64, to += 64, from += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
#endif
    std::memcpy(to, from, bytes);
}

// Streamed stores are not ordered with later ones: a worker fences them before its share counts as done,
// so that the thread which joins it sees every byte.
inline void NStreamFence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

} // namespace vesk
