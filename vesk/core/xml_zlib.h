// Helpers over TinyXML (child elements by name, attributes as native strings) and zlib (whole RFC 1950
// streams into memory, into a growing buffer or from an open C stream).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <tinyxml.h>

#include "vesk/core/base.h"
#include "vesk/core/bits.h"

namespace vesk {

// A null element has no children and no attributes.
int32_t TiChildNum(const TiXmlElement* element, const char* name);
// The index-th child named name (from 0), or null.
TiXmlElement* TiChildElement(TiXmlElement* element, const char* name, int32_t index);
const TiXmlElement* TiChildElement(const TiXmlElement* element, const char* name, int32_t index);
// The first child named name whose attribute equals value byte for byte, or null.
TiXmlElement* TiChildElement(TiXmlElement* element, const char* name, const char* attribute,
                             const char* value);
const TiXmlElement* TiChildElement(const TiXmlElement* element, const char* name, const char* attribute,
                                   const char* value);
TiXmlElement* TiLastChild(TiXmlElement* element, const char* name);
const TiXmlElement* TiLastChild(const TiXmlElement* element, const char* name);

// Empty when the attribute is absent.
std::string Attribute(const TiXmlElement* element, const char* name);
nstring AttributeNstring(const TiXmlElement* element, const char* name); // decoded from UTF-8
void SetAttributeNstring(TiXmlElement* element, const char* name, const nstring& value);

} // namespace vesk

// One zlib stream at the default level, made in a single call; false when it does not fit targetCapacity.
// producedSize is 0 unless the result is true.
bool ZlibEncode(const void* source, int32_t size, void* target, int32_t& producedSize,
                int32_t targetCapacity);
// ZlibEncode's streams, byte for byte, from one deflate state kept between calls: a fresh state per call
// costs several allocations and clearing a window, a large share of packing many small blocks. One
// encoder belongs to one thread at a time.
class CZlibEncoder
{
public:
    CZlibEncoder() = default;
    ~CZlibEncoder();
    CZlibEncoder(const CZlibEncoder&) = delete;
    CZlibEncoder& operator=(const CZlibEncoder&) = delete;

    bool Encode(const void* source, int32_t size, void* target, int32_t& producedSize,
                int32_t targetCapacity);

private:
    void* stream = nullptr; // a z_stream once the first call set it up
};
// Inflates one zlib stream of at most size bytes; true only when the stream ended within targetCapacity
// bytes of output. producedSize is 0 unless the result is true. *outOfMemory (when given) says whether a
// false was zlib's memory that ran out rather than the stream.
bool ZlibDecode(const void* source, int32_t size, void* target, int32_t& producedSize, int32_t targetCapacity,
                bool* outOfMemory = nullptr);
// Appends the inflated bytes to output, at most maxOutput of them (more is a failure). False for a corrupt
// or truncated stream, after appending what could be inflated.
bool ZlibDecode(const void* source, int32_t size, vesk::CStringMerge& output, int64_t maxOutput = INT32_MAX);
// Inflates one zlib stream read from stream. The stream is read in blocks past the end of the zlib data;
// consumedSize gives the bytes that belong to it, so the caller can reposition.
bool ZlibDecode(FILE* stream, void* target, int32_t& producedSize, int32_t targetCapacity,
                int32_t& consumedSize);
