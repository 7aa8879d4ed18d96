/*
 * Walks the 8BIM sections of a file in memory and fills the sample, pattern and descriptor tables
 * of an ABRFile. ABRReadFile checks the version, then hands the range of a known section to
 * ReadSamples, ReadPatterns or ABRReadDescriptor. The first two open a narrower ABRReader per
 * record, and their images pass through Fits, one shared TBudget and ReadImage. ABRReadDescriptor
 * and ABRReadValue call each other to follow nested values. The lookup maps are filled last, as
 * they store positions in the finished vectors.
 */
#include "formats/resource/abr_read.h"

#include <cstring>

#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

constexpr uint32_t kMaxCount = 100000;
// Limits the recursion between ABRReadValue and ABRReadDescriptor, so that deeply nested input
// cannot exhaust the stack.
constexpr int kMaxDepth = 32;
constexpr int kMaxSide = 20000;

size_t RoundUp4(size_t v)
{
    // Adding 3 and clearing the two low bits gives the next multiple of four: 5 becomes 8 and 8
    // stays 8.
    return (v + 3) & ~size_t(3);
}

// The pixel budget of one file: what a sample or pattern may still decode.
struct TBudget
{
    int64_t left = kABRMaxPixels;
    bool Take(int64_t pixels)
    {
        // A refused request takes nothing, so a smaller image later in the file may still be
        // decoded.
        if (pixels > left) return false;
        left -= pixels;
        return true;
    }
};

// Whether the bytes left could hold an image of this size at all, before it is allocated.
bool Fits(const ABRReader& r, int width, int height, int bytesPerSample, int compression)
{
    // Widened to 64 bits before multiplying. With PackBits, 300 x 10 pixels of 8 bits need (300 +
    // 127) / 128 = 3 runs a row, so at least 2 * 10 + 2 * 10 * 3 = 80 bytes.
    const uint64_t w = uint64_t(width), h = uint64_t(height), b = uint64_t(bytesPerSample);
    const uint64_t left = r.Left();
    if (compression == 0) return w * h * b <= left;
    // PackBits: a count per row, and at least two bytes per 128 output bytes of each row.
    return 2 * h + 2 * h * ((w * b + 127) / 128) <= left;
}

// Width x height bytes of one image at the reader: PackBits or raw, high bytes of 16-bit samples.
bool ReadImage(ABRReader& r, int width, int height, int bits, int compression, std::vector<uint8_t>& out)
{
    const int bytes = bits / 8;
    if (bytes != 1 && bytes != 2) return false;
    if ((compression != 0 && compression != 1) || !Fits(r, width, height, bytes, compression)) return false;
    const size_t n = size_t(width) * size_t(height);
    if (compression == 1) return ABRUnpackRows(r, out, width, height, bytes);
    if (!r.Need(n * size_t(bytes))) return false;
    out.resize(n);
    const uint8_t* p = r.data + r.pos;
    // Samples are big-endian, so the first byte of a 16-bit pair is the high one.
    for (size_t i = 0; i < n; ++i)
        out[i] = p[i * size_t(bytes)];
    r.pos += n * size_t(bytes);
    return true;
}

void ReadBounds(ABRReader& r, int& width, int& height)
{
    // Held in 64 bits because the difference of two 32-bit values may not fit in 32. A side
    // outside 1 to kMaxSide becomes 0, which both callers reject: top -5 and bottom 27 give height
    // 32, the reverse gives 0.
    const int64_t top = r.S32(), left = r.S32(), bottom = r.S32(), right = r.S32();
    const int64_t w = right - left, h = bottom - top;
    width = w >= 1 && w <= kMaxSide ? int(w) : 0;
    height = h >= 1 && h <= kMaxSide ? int(h) : 0;
}

void ReadSamples(const uint8_t* data, size_t start, size_t end, int subVersion, TBudget& budget,
                 ABRFile& file)
{
    size_t at = start;
    while (end - at > 4) {
        ABRReader head{data, end, at};
        const uint32_t length = head.U32();
        if (length == 0) return;
        // The length excludes its own four bytes, and records are padded to a multiple of four:
        // with length 21 the record takes 25 bytes and the next begins 28 after this one. The
        // comparison with at catches a sum that wrapped around.
        const size_t recordEnd = at + RoundUp4(size_t(4) + length);
        if (recordEnd > end || recordEnd < at) return;
        // Ends at the unpadded length, so damaged fields cannot read into the next record.
        ABRReader r{data, at + 4 + size_t(length), at + 4};
        ABRSample s;
        s.id = r.Text(r.U8());
        r.Skip(subVersion == 1 ? 10 : subVersion == 2 ? 264 : 0);
        ReadBounds(r, s.width, s.height);
        const int bits = r.U16();
        const int compression = r.U8();
        // The order matters: Fits looks at the bytes left before the budget is charged, and
        // ReadImage allocates after both. A sample that fails here is dropped and the walk goes on
        // at recordEnd.
        if (r.ok && s.width > 0 && s.height > 0 && (bits == 8 || bits == 16) &&
            Fits(r, s.width, s.height, bits / 8, compression) && budget.Take(int64_t(s.width) * s.height) &&
            ReadImage(r, s.width, s.height, bits, compression, s.pixels))
            file.samples.push_back(std::move(s));
        at = recordEnd;
    }
}

void ReadPatterns(const uint8_t* data, size_t start, size_t end, TBudget& budget, ABRFile& file)
{
    size_t at = start;
    while (end - at > 4) {
        ABRReader head{data, end, at};
        const uint32_t length = head.U32();
        const size_t patternEnd = at + size_t(4) + length;
        // The unpadded end is tested, so the last pattern may lack its padding bytes.
        if (length == 0 || patternEnd > end) return;
        const size_t next = at + RoundUp4(size_t(4) + length);
        ABRReader r{data, patternEnd, at + 4};
        ABRPattern p;
        bool keep = r.U32() == 1;
        const uint32_t mode = keep ? r.U32() : 0;
        if (keep) {
            r.Skip(4);
            p.name = ABRReadUnicode(r);
            p.id = r.Text(r.U8());
            if (mode == 2) r.Skip(772);
            keep = r.U32() == 3;
        }
        std::vector<std::vector<uint8_t>> channels;
        if (keep) {
            const uint32_t listLength = r.U32();
            // Narrows the reader to the list, so that the channel loop stops at its end. A length
            // beyond the pattern's own end is ignored.
            if (r.ok && size_t(listLength) < r.end - r.pos) r.end = r.pos + listLength;
            ReadBounds(r, p.width, p.height);
            const uint32_t count = r.U32();
            keep = r.ok && p.width > 0 && p.height > 0 && count <= 16;
            // Up to two slots more than count are looked at. A slot whose first word is zero has
            // no length after it, and running out of bytes ends the loop without losing the
            // channels found.
            for (uint32_t c = 0; keep && c < count + 2 && r.Has(4); ++c) {
                const uint32_t written = r.U32();
                if (written == 0) continue;
                const uint32_t n = r.U32();
                if (!r.ok) break;
                if (n == 0) continue;
                // The 23 bytes are what is read ahead of the pixels: 4 + 16 skipped, 2 for bits
                // and 1 for compression. A length may pass the reader's end by up to four bytes;
                // the array is then cut there and is the last one read.
                if (n < 23 || uint64_t(n) > uint64_t(r.Left()) + 4) {
                    keep = false;
                    break;
                }
                const size_t arrayEnd = r.pos + n;
                ABRReader a{data, std::min(arrayEnd, r.end), r.pos};
                a.Skip(4 + 16);
                const int bits = a.U16();
                const int compression = a.U8();
                std::vector<uint8_t> pixels;
                if (a.ok && (bits == 8 || bits == 16) && Fits(a, p.width, p.height, bits / 8, compression) &&
                    budget.Take(int64_t(p.width) * p.height) &&
                    ReadImage(a, p.width, p.height, bits, compression, pixels))
                    channels.push_back(std::move(pixels));
                if (arrayEnd > r.end) break;
                r.pos = arrayEnd;
            }
        }
        if (keep && !channels.empty()) {
            const size_t n = size_t(p.width) * size_t(p.height);
            // The weights add up to 1000, so the result stays within 0 to 255: 200, 100 and 50
            // give 124200 / 1000 = 124. Otherwise the first decoded channel serves as the grey.
            if (mode == 3 && channels.size() >= 3) {
                p.grey.resize(n);
                for (size_t i = 0; i < n; ++i)
                    p.grey[i] =
                        uint8_t((299 * channels[0][i] + 587 * channels[1][i] + 114 * channels[2][i]) / 1000);
            } else {
                p.grey = std::move(channels[0]);
            }
            file.patterns.push_back(std::move(p));
        }
        at = next;
        // Padding may carry next past end, and end - at in the loop condition would then wrap to a
        // huge value.
        if (at > end) return;
    }
}

} // namespace

uint8_t ABRReader::U8()
{
    if (!Need(1)) return 0;
    return data[pos++];
}

uint16_t ABRReader::U16()
{
    if (!Need(2)) return 0;
    const uint16_t v = uint16_t(data[pos] << 8 | data[pos + 1]);
    pos += 2;
    return v;
}

uint32_t ABRReader::U32()
{
    if (!Need(4)) return 0;
    const uint32_t v = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 |
                       uint32_t(data[pos + 2]) << 8 | uint32_t(data[pos + 3]);
    pos += 4;
    return v;
}

double ABRReader::F64()
{
    if (!Need(8)) return 0;
    // The big-endian bytes are gathered as an integer and then copied with memcpy, which moves the
    // bits into a double without breaking the aliasing rules.
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | data[pos + i];
    pos += 8;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string ABRReader::Text(size_t n)
{
    if (!Need(n)) return std::string();
    std::string s(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    return s;
}

std::string ABRReadUnicode(ABRReader& r)
{
    const uint32_t n = r.U32();
    // The count is in 16-bit units and is checked up front, so a huge count fails before the loop
    // starts.
    if (!r.ok || uint64_t(n) * 2 > r.Left()) {
        r.ok = false;
        return std::string();
    }
    std::string out;
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t u = r.U16();
        if (u == 0) continue;
        // A high surrogate takes the next unit with it: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. When that unit is no low surrogate, one question mark stands for both.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const uint16_t low = r.U16();
            ++i;
            if (!r.ok) {
                out += '?';
                continue;
            }
            if (low >= 0xDC00 && low <= 0xDFFF)
                vesk::AppendUtf8(out, 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(low) - 0xDC00));
            else
                out += '?';
            continue;
        }
        vesk::AppendUtf8(out, u);
    }
    return out;
}

std::string ABRReadID(ABRReader& r)
{
    const uint32_t k = r.U32();
    if (!r.ok) return std::string();
    // A length of zero announces a bare four-byte code.
    return r.Text(k == 0 ? 4 : size_t(k));
}

bool ABRReadDescriptor(ABRReader& r, ABRValue& value, int depth)
{
    // The leading name and ID are read to move past them; their values are not kept.
    ABRReadUnicode(r);
    ABRReadID(r);
    const uint32_t count = r.U32();
    if (!r.ok || count > kMaxCount) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string key = ABRReadID(r);
        ABRValue item;
        if (!ABRReadValue(r, item, depth + 1)) return false;
        // A repeated key keeps its last value. Items read before a failure stay in the map
        // although false is returned.
        value.map[key] = std::move(item);
    }
    return r.ok;
}

bool ABRReadValue(ABRReader& r, ABRValue& value, int depth)
{
    if (depth > kMaxDepth || !r.ok) return false;
    value.type = r.Text(4);
    if (!r.ok) return false;
    const std::string& t = value.type;
    // The same depth is passed on, as ABRReadDescriptor adds one for its items.
    if (t == "Objc" || t == "GlbO") return ABRReadDescriptor(r, value, depth);
    if (t == "VlLs") {
        const uint32_t count = r.U32();
        if (!r.ok || count > kMaxCount) return false;
        for (uint32_t i = 0; i < count; ++i) {
            ABRValue item;
            if (!ABRReadValue(r, item, depth + 1)) return false;
            value.list.push_back(std::move(item));
        }
    } else if (t == "TEXT") {
        value.text = ABRReadUnicode(r);
    } else if (t == "enum") {
        // Read in a statement of its own, because the operands of + have no fixed order of
        // evaluation and the type comes first in the data.
        const std::string type = ABRReadID(r);
        value.text = type + ":" + ABRReadID(r);
    } else if (t == "UntF") {
        r.Skip(4);
        value.number = r.F64();
    } else if (t == "doub") {
        value.number = r.F64();
    } else if (t == "long") {
        value.number = double(r.S32());
    } else if (t == "bool") {
        value.flag = r.U8() != 0;
    } else if (t == "null") {
    } else if (t == "alis" || t == "type" || t == "obj " || t == "Pat ") {
        value.text = ABRReadID(r);
    } else if (t == "tdta") {
        r.Skip(r.U32());
    } else {
        // An unknown type has no known size, so the start of the next value is lost and the whole
        // descriptor is given up.
        return false;
    }
    return r.ok;
}

bool ABRUnpackRows(ABRReader& r, std::vector<uint8_t>& out, int width, int height, int bytesPerSample)
{
    if (width < 1 || height < 1 || (bytesPerSample != 1 && bytesPerSample != 2)) return false;
    // The lengths of all rows stand ahead of the first row.
    std::vector<uint16_t> counts(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        counts[size_t(y)] = r.U16();
    if (!r.ok) return false;
    const size_t rowBytes = size_t(width) * size_t(bytesPerSample);
    std::vector<uint8_t> row(rowBytes);
    out.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const size_t rowEnd = r.pos + counts[size_t(y)];
        if (rowEnd > r.end) return false;
        // Limited to this row's bytes, so a broken run cannot take bytes of the next row.
        ABRReader in{r.data, rowEnd, r.pos};
        size_t filled = 0;
        while (filled < rowBytes) {
            if (!in.Has(1)) return false;
            const uint8_t h = in.U8();
            // A header h below 128 copies h + 1 bytes and one above 128 repeats the next byte 257
            // - h times: 2 copies three bytes, 254 repeats one three times. 128 is passed over. A
            // run that would overfill the row fails the image.
            if (h < 128) {
                const size_t n = size_t(h) + 1;
                if (filled + n > rowBytes || !in.Has(n)) return false;
                std::memcpy(row.data() + filled, in.data + in.pos, n);
                in.pos += n;
                filled += n;
            } else if (h > 128) {
                const size_t n = 257 - size_t(h);
                if (filled + n > rowBytes) return false;
                uint8_t v = 0;
                if (in.Has(1))
                    v = in.U8();
                else
                    r.ok = false;
                std::memset(row.data() + filled, v, n);
                filled += n;
            }
        }
        uint8_t* o = out.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            o[x] = row[size_t(x) * size_t(bytesPerSample)];
        // Continues at the stated row length, whether or not the runs used all of it.
        r.pos = rowEnd;
    }
    return true;
}

bool ABRReadFile(const uint8_t* data, size_t size, ABRFile& file)
{
    if (data == nullptr || size < 4) return false;
    ABRReader head{data, size, 0};
    const int version = head.U16();
    const int subVersion = head.U16();
    if (version != 6 && version != 7 && version != 10) return false;
    TBudget budget;
    size_t at = 4;
    // Twelve bytes are a section's signature, key and length. at never exceeds size, so the
    // subtraction cannot wrap.
    while (size - at >= 12) {
        if (std::memcmp(data + at, "8BIM", 4) != 0) break;
        ABRReader r{data, size, at + 4};
        const std::string key = r.Text(4);
        const uint32_t length = r.U32();
        const size_t start = at + 12;
        if (uint64_t(length) > uint64_t(size - start)) break;
        const size_t end = start + length;
        if (key == "desc") {
            ABRReader d{data, end, start};
            if (length < 4 || d.U32() != 16) {
                file.descriptorOk = false;
            } else {
                file.root.type = "Objc";
                // A failed read can leave root partly filled; descriptorOk tells the two cases
                // apart.
                file.descriptorOk = ABRReadDescriptor(d, file.root, 0);
            }
        } else if (key == "samp") {
            if (length >= 5) ReadSamples(data, start, end, subVersion, budget, file);
        } else if (key == "patt") {
            ReadPatterns(data, start, end, budget, file);
        }
        const size_t next = start + RoundUp4(length);
        // Tested after the section was read, so a last section without its padding still counts.
        if (next > size) break;
        at = next;
    }
    for (size_t i = 0; i < file.samples.size(); ++i)
        file.sampleMap[file.samples[i].id] = i;
    for (size_t i = 0; i < file.patterns.size(); ++i)
        if (!file.patterns[i].id.empty()) file.patternMap[file.patterns[i].id] = i;
    // Names go in after the IDs because emplace leaves a taken key alone. Of two equal names the
    // earlier pattern stays.
    for (size_t i = 0; i < file.patterns.size(); ++i)
        if (!file.patterns[i].name.empty()) file.patternMap.emplace(file.patterns[i].name, i);
    return true;
}

} // namespace vesk
