// Tiny brush-set files built byte by byte: sections, sample and pattern records and descriptors, for the
// tests of the brush-set reader and for the seeds of its fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vesk::test {

inline std::string U8(int v)
{
    return std::string(1, char(uint8_t(v)));
}
inline std::string U16(int v)
{
    return U8(v >> 8) + U8(v);
}
inline std::string U32(uint32_t v)
{
    return U16(int(v >> 16)) + U16(int(v & 0xffff));
}
inline std::string F64(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return U32(uint32_t(bits >> 32)) + U32(uint32_t(bits));
}
inline std::string Pad4(std::string s)
{
    while (s.size() % 4)
        s += '\0';
    return s;
}
inline std::string Units(const std::vector<uint16_t>& units)
{
    std::string s = U32(uint32_t(units.size()));
    for (uint16_t u : units)
        s += U16(u);
    return s;
}
inline std::string Unicode(const std::string& ascii)
{
    std::vector<uint16_t> units(ascii.begin(), ascii.end());
    return Units(units);
}
// A four-character key is written with the zero length, other IDs with their length.
inline std::string ID(const std::string& key)
{
    return key.size() == 4 ? U32(0) + key : U32(uint32_t(key.size())) + key;
}

inline std::string Section(const std::string& key, const std::string& data)
{
    return Pad4("8BIM" + key + U32(uint32_t(data.size())) + data);
}
inline std::string File(int version, int subVersion, const std::string& sections)
{
    return U16(version) + U16(subVersion) + sections;
}

// One sample record: the bounds give a width x height image; pixels are the encoded image bytes.
inline std::string Sample(const std::string& id, int subVersion, int width, int height, int bits,
                          int compression, const std::string& pixels)
{
    std::string body = U8(int(id.size())) + id +
                       std::string(subVersion == 1   ? 10
                                   : subVersion == 2 ? 264
                                                     : 0,
                                   '\0') +
                       U32(0) + U32(0) + U32(uint32_t(height)) + U32(uint32_t(width)) + U16(bits) +
                       U8(compression) + pixels;
    return Pad4(U32(uint32_t(body.size())) + body);
}

// A pattern of 8-bit raw channels (mode 1 grey, 3 RGB).
inline std::string Pattern(const std::string& id, const std::string& name, int mode, int width, int height,
                           const std::vector<std::string>& channels)
{
    std::string list =
        U32(0) + U32(0) + U32(uint32_t(height)) + U32(uint32_t(width)) + U32(uint32_t(channels.size()));
    for (const std::string& c : channels)
        list += U32(1) + U32(uint32_t(23 + c.size())) + U32(8) + std::string(16, '\0') + U16(8) + U8(0) + c;
    std::string body = U32(1) + U32(uint32_t(mode)) + U32(0) + Unicode(name) + U8(int(id.size())) + id +
                       U32(3) + U32(uint32_t(list.size())) + list;
    return Pad4(U32(uint32_t(body.size())) + body);
}

// Typed values and descriptors.
using TItems = std::vector<std::pair<std::string, std::string>>;
inline std::string Items(const TItems& items)
{
    std::string s = U32(uint32_t(items.size()));
    for (const auto& [key, value] : items)
        s += ID(key) + value;
    return s;
}
inline std::string Obj(const TItems& items)
{
    return "Objc" + Unicode("") + ID("null") + Items(items);
}
inline std::string List(const std::vector<std::string>& values)
{
    std::string s = "VlLs" + U32(uint32_t(values.size()));
    for (const std::string& v : values)
        s += v;
    return s;
}
inline std::string Num(double v)
{
    return "doub" + F64(v);
}
inline std::string Unit(double v)
{
    return "UntF#Pxl" + F64(v);
}
inline std::string Bool(bool v)
{
    return "bool" + U8(v ? 1 : 0);
}
inline std::string TextValue(const std::string& ascii)
{
    return "TEXT" + Unicode(ascii);
}
inline std::string Enum(const std::string& type, const std::string& value)
{
    return "enum" + ID(type) + ID(value);
}
// The "desc" section of a brush list.
inline std::string Desc(const std::vector<std::string>& brushes)
{
    return Section("desc", U32(16) + Unicode("") + ID("null") + Items({{"Brsh", List(brushes)}}));
}

} // namespace vesk::test
