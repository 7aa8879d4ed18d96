/*
 * Finds child elements and attributes in a TinyXML tree, and runs whole zlib streams between
 * memory blocks, a growing buffer and an open C stream. The const and non-const child lookups
 * forward to one template each, so both walk the siblings in the same way. The zlib functions
 * refuse negative sizes before casting them to zlib's unsigned counters, and report success only
 * once zlib returns Z_STREAM_END. CZlibEncoder keeps its deflate state between calls, while the
 * free functions set up and release a z_stream of their own in each call.
 */
#include "vesk/core/xml_zlib.h"

#include <cstring>

#include <zlib.h>

#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

// The index counts only siblings called name: index 2 passes two matches and returns the third.
// Each call walks from the first child again, so visiting n children by index takes on the order
// of n squared steps.
template <class E> E* ChildAt(E* element, const char* name, int32_t index)
{
    if (!element || index < 0) return nullptr;
    for (E* c = element->FirstChildElement(name); c; c = c->NextSiblingElement(name)) {
        if (index-- == 0) return c;
    }
    return nullptr;
}

// A child without the attribute is passed over before strcmp could see a null pointer. value gets
// no such check and must not be null.
template <class E> E* ChildWith(E* element, const char* name, const char* attribute, const char* value)
{
    if (!element) return nullptr;
    for (E* c = element->FirstChildElement(name); c; c = c->NextSiblingElement(name)) {
        const char* a = c->Attribute(attribute);
        if (a && std::strcmp(a, value) == 0) return c;
    }
    return nullptr;
}

// Walks forward through every match and keeps the latest one, so the cost grows with the number of
// children.
template <class E> E* LastChild(E* element, const char* name)
{
    E* last = nullptr;
    if (element) {
        for (E* c = element->FirstChildElement(name); c; c = c->NextSiblingElement(name))
            last = c;
    }
    return last;
}

} // namespace

// The result bounds the index form of TiChildElement: indices 0 to n - 1 find a child.
int32_t TiChildNum(const TiXmlElement* element, const char* name)
{
    int32_t n = 0;
    if (element) {
        for (const TiXmlElement* c = element->FirstChildElement(name); c; c = c->NextSiblingElement(name))
            ++n;
    }
    return n;
}

TiXmlElement* TiChildElement(TiXmlElement* element, const char* name, int32_t index)
{
    return ChildAt(element, name, index);
}

const TiXmlElement* TiChildElement(const TiXmlElement* element, const char* name, int32_t index)
{
    return ChildAt(element, name, index);
}

TiXmlElement* TiChildElement(TiXmlElement* element, const char* name, const char* attribute,
                             const char* value)
{
    return ChildWith(element, name, attribute, value);
}

const TiXmlElement* TiChildElement(const TiXmlElement* element, const char* name, const char* attribute,
                                   const char* value)
{
    return ChildWith(element, name, attribute, value);
}

TiXmlElement* TiLastChild(TiXmlElement* element, const char* name)
{
    return LastChild(element, name);
}

const TiXmlElement* TiLastChild(const TiXmlElement* element, const char* name)
{
    return LastChild(element, name);
}

// An absent attribute and one that is present but empty give the same result. The text is copied,
// so it stays valid when the element later changes.
std::string Attribute(const TiXmlElement* element, const char* name)
{
    const char* a = element ? element->Attribute(name) : nullptr;
    return a ? std::string(a) : std::string();
}

nstring AttributeNstring(const TiXmlElement* element, const char* name)
{
    return utf8_to_nstring(Attribute(element, name));
}

// The temporary UTF-8 string lives until the call ends, which is enough because TinyXML stores its
// own copy.
void SetAttributeNstring(TiXmlElement* element, const char* name, const nstring& value)
{
    if (element) element->SetAttribute(name, nstring_to_utf8(value).c_str());
}

} // namespace vesk

bool ZlibEncode(const void* source, int32_t size, void* target, int32_t& producedSize, int32_t targetCapacity)
{
    producedSize = 0;
    if (size < 0 || targetCapacity < 0) return false;
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    // next_in is a pointer to non-const by default, hence the cast; deflate only reads the input.
    z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    z.avail_in = uInt(size);
    z.next_out = static_cast<Bytef*>(target);
    z.avail_out = uInt(targetCapacity);
    // With Z_FINISH a single call must take all input and write the trailer. If target is too
    // small the result is not Z_STREAM_END, and target may already hold part of a stream.
    int rc = deflate(&z, Z_FINISH);
    uLong produced = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return false;
    producedSize = int32_t(produced);
    return true;
}

CZlibEncoder::~CZlibEncoder()
{
    // Null here means that no call to Encode got as far as a working deflate state.
    if (stream == nullptr) return;
    z_stream* z = static_cast<z_stream*>(stream);
    deflateEnd(z);
    delete z;
}

bool CZlibEncoder::Encode(const void* source, int32_t size, void* target, int32_t& producedSize,
                          int32_t targetCapacity)
{
    producedSize = 0;
    if (size < 0 || targetCapacity < 0) return false;
    z_stream* z = static_cast<z_stream*>(stream);
    if (z == nullptr) {
        z = new z_stream{};
        // The pointer is stored only after deflateInit succeeded, so the destructor never ends a
        // half-made state and a later call can try again.
        if (deflateInit(z, Z_DEFAULT_COMPRESSION) != Z_OK) {
            delete z;
            return false;
        }
        stream = z;
    } else if (deflateReset(z) != Z_OK) {
        // deflateReset keeps the allocations and the level but forgets the previous stream,
        // including one that was cut short because its target was full.
        return false;
    }
    z->next_in = static_cast<Bytef*>(const_cast<void*>(source));
    z->avail_in = uInt(size);
    z->next_out = static_cast<Bytef*>(target);
    z->avail_out = uInt(targetCapacity);
    const int rc = deflate(z, Z_FINISH);
    if (rc != Z_STREAM_END) return false;
    producedSize = int32_t(z->total_out);
    return true;
}

bool ZlibDecode(const void* source, int32_t size, void* target, int32_t& producedSize, int32_t targetCapacity,
                bool* outOfMemory)
{
    producedSize = 0;
    if (outOfMemory) *outOfMemory = false;
    if (size < 0 || targetCapacity < 0) return false;
    z_stream z{};
    if (const int init = inflateInit(&z); init != Z_OK) {
        if (outOfMemory) *outOfMemory = init == Z_MEM_ERROR;
        return false;
    }
    z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    z.avail_in = uInt(size);
    z.next_out = static_cast<Bytef*>(target);
    z.avail_out = uInt(targetCapacity);
    // The one call must reach the end of the stream, so cut input and a full target both end in
    // something other than Z_STREAM_END. Bytes after the stream's end are ignored.
    int rc = inflate(&z, Z_FINISH);
    uLong produced = z.total_out;
    inflateEnd(&z);
    // inflate can allocate its window while it runs, so memory may run out here as well as in
    // inflateInit.
    if (outOfMemory) *outOfMemory = rc == Z_MEM_ERROR;
    if (rc != Z_STREAM_END) return false;
    producedSize = int32_t(produced);
    return true;
}

bool ZlibDecode(const void* source, int32_t size, vesk::CStringMerge& output, int64_t maxOutput)
{
    if (size < 0) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    z.avail_in = uInt(size);
    Bytef block[2048];
    int64_t total = 0;
    bool ok = false;
    for (;;) {
        z.next_out = block;
        z.avail_out = sizeof block;
        uInt before = z.avail_in;
        int rc = inflate(&z, Z_NO_FLUSH);
        size_t produced = sizeof block - z.avail_out;
        total += int64_t(produced);
        // Checked before appending, so a block that crosses the limit is dropped whole: with
        // maxOutput 3000 and two full blocks, output receives 2048 bytes and the call fails.
        if (total > maxOutput) break;
        // The data goes in before rc is examined, because the call that returns Z_STREAM_END may
        // also deliver the last bytes.
        if (produced && !output.Add(block, produced)) break;
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        // A corrupt or cut stream must not keep the loop running.
        if (rc != Z_OK || (produced == 0 && z.avail_in == before)) break;
    }
    inflateEnd(&z);
    return ok;
}

bool ZlibDecode(FILE* stream, void* target, int32_t& producedSize, int32_t targetCapacity,
                int32_t& consumedSize)
{
    producedSize = 0;
    consumedSize = 0;
    if (!stream || targetCapacity < 0) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_out = static_cast<Bytef*>(target);
    z.avail_out = uInt(targetCapacity);
    Bytef block[8192];
    int rc = Z_OK;
    // Ends on Z_STREAM_END, on an error or at the end of the file. A full target stops it too,
    // since inflate reports Z_BUF_ERROR once it can make no progress.
    while (rc == Z_OK) {
        // Only what was actually read is offered, and unconsumed input is kept for the next round.
        if (z.avail_in == 0) {
            size_t n = std::fread(block, 1, sizeof block, stream);
            if (n == 0) break;
            z.next_in = block;
            z.avail_in = uInt(n);
        }
        rc = inflate(&z, Z_NO_FLUSH);
    }
    uLong produced = z.total_out;
    // Counts what inflate used, not what fread took: a 100-byte stream at the head of a full block
    // gives 100, though the file position has moved by 8192.
    uLong consumed = z.total_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return false;
    producedSize = int32_t(produced);
    consumedSize = int32_t(consumed);
    return true;
}
