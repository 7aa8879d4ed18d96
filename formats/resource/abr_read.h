// The brush sets of other painting programs (ABR files, the section layout of versions 6, 7 and 10) read
// into three tables: the sampled tips, the patterns and the descriptor that holds each brush's settings.
// Everything is read from the file in memory through a bounded big-endian reader; malformed parts are
// dropped on their own, and no size read from the file is allocated before the bytes left can hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vesk {

// Reads of the range [pos, end) of data; a read past end clears ok, gives zero or empty and leaves pos.
struct ABRReader
{
    const uint8_t* data = nullptr;
    size_t end = 0;
    size_t pos = 0;
    bool ok = true;

    bool Has(size_t n) const { return ok && pos <= end && end - pos >= n; }
    size_t Left() const { return pos <= end ? end - pos : 0; }
    bool Need(size_t n)
    {
        if (Has(n)) return true;
        ok = false;
        return false;
    }
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    double F64();
    std::string Text(size_t n);
    void Skip(size_t n)
    {
        if (Need(n)) pos += n;
    }
};

// A value of a descriptor: its four-character type and what that type holds.
struct ABRValue
{
    std::string type;
    std::string text;
    double number = 0;
    bool flag = false;
    std::vector<ABRValue> list;
    std::map<std::string, ABRValue> map;

    const ABRValue* Find(const std::string& key) const
    {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
    bool IsObject() const { return type == "Objc" || type == "GlbO"; }
};

struct ABRSample
{
    std::string id;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // 8-bit coverage, rows top first
};

struct ABRPattern
{
    std::string id;
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> grey;
};

struct ABRFile
{
    std::vector<ABRSample> samples;
    std::vector<ABRPattern> patterns;
    // By ID (the later of two samples of one ID); patterns by ID, then by name where no ID took the text.
    std::map<std::string, size_t> sampleMap;
    std::map<std::string, size_t> patternMap;
    ABRValue root;
    bool descriptorOk = false;
};

// Most pixels of samples and patterns one file may decode.
constexpr int64_t kABRMaxPixels = int64_t(1) << 30;

std::string ABRReadUnicode(ABRReader& r);
std::string ABRReadID(ABRReader& r);
bool ABRReadDescriptor(ABRReader& r, ABRValue& value, int depth);
bool ABRReadValue(ABRReader& r, ABRValue& value, int depth);
// PackBits rows of width x height samples of bytesPerSample (1 or 2) into width x height bytes (high
// bytes of 16-bit samples).
bool ABRUnpackRows(ABRReader& r, std::vector<uint8_t>& out, int width, int height, int bytesPerSample);
// False for a file that is not of an accepted version (nothing read); otherwise the tables found.
bool ABRReadFile(const uint8_t* data, size_t size, ABRFile& file);

} // namespace vesk
