// A small reader of the PSD files our writers make, for the tests: the header, the resources, every layer
// record with its channels unpacked, and the merged planes. It trusts its input (only our own files
// reach it) but stops at the end of the bytes instead of reading past them.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk_test {

// Filled in two steps by ParsePsd: id and length come from the layer record, compression and
// samples from the pixel data that follows all the records.
struct TPsdChannel
{
    int id = 0;
    // Counts the two compression bytes as well as the data, so an empty rectangle still has length
    // 2.
    uint32_t length = 0;
    int compression = -1;
    std::vector<uint8_t> samples; // rows of the channel's rectangle, unpacked
};

struct TPsdRecord
{
    int top = 0, left = 0, bottom = 0, right = 0;
    std::vector<TPsdChannel> channels;
    std::string key;
    int opacity = 0, clipping = 0, flags = 0;
    bool hasMask = false;
    int maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0, maskDefault = 0, maskFlags = 0;
    std::string name;                                   // Pascal string bytes
    std::u16string unicode;                             // "luni"
    int section = -1;                                   // "lsct" type, -1 without
    std::map<std::string, std::vector<uint8_t>> blocks; // every additional block's data by key
    // Returns the first channel with this id, or null. The pointer goes into channels, so it is
    // lost when that vector changes or the record is destroyed.
    const TPsdChannel* Channel(int id) const
    {
        for (const TPsdChannel& c : channels)
            if (c.id == id) return &c;
        return nullptr;
    }
};

struct TPsdFile
{
    std::vector<uint8_t> bytes;
    int channels = 0, height = 0, width = 0, depth = 0, mode = 0;
    std::vector<std::pair<int, std::vector<uint8_t>>> resources; // in file order
    uint32_t layerSectionLength = 0;
    // Keeps the sign found in the file, so it can be negative; records.size() is its absolute
    // value.
    int recordCount = 0;
    std::vector<TPsdRecord> records; // bottom first
    int mergedCompression = -1;
    std::vector<std::vector<uint8_t>> planes;

    const std::vector<uint8_t>* Resource(int id) const
    {
        for (const auto& r : resources)
            if (r.first == id) return &r.second;
        return nullptr;
    }
};

// Stream buffer iterators take the bytes as they are, without skipping whitespace. A file that
// can't be opened gives an empty vector, which ParsePsd rejects at its first read.
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Holds a reference to the bytes, not a copy, so the vector must outlive the cursor. Callers also
// read and move pos directly; a jump isn't checked itself, but the next U or Text from beyond the
// end throws.
class TPsdCursor
{
public:
    explicit TPsdCursor(const std::vector<uint8_t>& b) : b(b) {}
    // Reads n bytes, at most 4, as a big-endian number: 01 02 gives 258. The bounds test comes
    // first, so a failed read leaves pos where it was.
    uint32_t U(int n)
    {
        if (pos + size_t(n) > b.size()) throw std::runtime_error("past the end");
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | b[pos++];
        return v;
    }
    int32_t S32() { return int32_t(U(4)); }
    std::string Text(size_t n)
    {
        if (pos + n > b.size()) throw std::runtime_error("past the end");
        std::string s(b.begin() + long(pos), b.begin() + long(pos + n));
        pos += n;
        return s;
    }
    // PackBits until n bytes are produced.
    std::vector<uint8_t> Unpack(size_t n)
    {
        std::vector<uint8_t> out;
        while (out.size() < n) {
            // The header byte is signed: 2 means three literal bytes follow, -2 (0xFE) means the
            // next byte is repeated three times, and -128 does nothing.
            const int8_t h = int8_t(U(1));
            if (h >= 0) {
                for (int i = 0; i <= h; ++i)
                    out.push_back(uint8_t(U(1)));
            } else if (h != -128) {
                const uint8_t v = uint8_t(U(1));
                for (int i = 0; i < 1 - h; ++i)
                    out.push_back(v);
            }
        }
        return out;
    }
    const std::vector<uint8_t>& b;
    size_t pos = 0;
};

// Rows of w bytes (h of them) of one channel: RLE with its size table, or raw.
inline std::vector<uint8_t> ReadPlanes(TPsdCursor& c, int compression, int planes, int w, int h)
{
    std::vector<uint8_t> out;
    // An empty rectangle has neither a size table nor samples, so nothing is read.
    if (w <= 0 || h <= 0) return out;
    if (compression == 0) {
        for (size_t i = 0; i < size_t(planes) * w * h; ++i)
            out.push_back(uint8_t(c.U(1)));
        return out;
    }
    // The sizes for all rows of all planes stand together before the first packed row, so they
    // must be read in full first. Any compression other than 0 is taken as RLE.
    std::vector<uint32_t> sizes;
    for (int i = 0; i < planes * h; ++i)
        sizes.push_back(c.U(2));
    for (int i = 0; i < planes * h; ++i) {
        const size_t start = c.pos;
        const std::vector<uint8_t> row = c.Unpack(size_t(w));
        // The table holds packed sizes, so compare the bytes consumed, not the row's width.
        if (c.pos - start != sizes[size_t(i)]) throw std::runtime_error("row size table disagrees");
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Reads strictly in file order and throws std::runtime_error on a wrong signature or on a length
// that disagrees with what was read, so a test also checks the writer's bookkeeping.
inline TPsdFile ParsePsd(const std::vector<uint8_t>& bytes)
{
    TPsdFile f;
    f.bytes = bytes;
    TPsdCursor c(f.bytes);
    if (c.Text(4) != "8BPS") throw std::runtime_error("no signature");
    c.U(2);
    c.Text(6);
    f.channels = int(c.U(2));
    f.height = int(c.U(4));
    f.width = int(c.U(4));
    f.depth = int(c.U(2));
    f.mode = int(c.U(2));
    c.pos += c.U(4); // colour mode data
    const size_t resEnd = c.U(4) + c.pos;
    while (c.pos < resEnd) {
        if (c.Text(4) != "8BIM") throw std::runtime_error("resource signature");
        const int id = int(c.U(2));
        const size_t nameLen = c.U(1);
        c.Text(nameLen);
        // The name and its length byte together are padded to an even size: an empty name takes
        // one pad byte, a name of three takes none.
        if ((1 + nameLen) % 2) c.U(1);
        const size_t size = c.U(4);
        const std::string data = c.Text(size);
        // The stored size leaves out this pad byte.
        if (size % 2) c.U(1);
        f.resources.emplace_back(id, std::vector<uint8_t>(data.begin(), data.end()));
    }
    f.layerSectionLength = c.U(4);
    const size_t sectionEnd = c.pos + f.layerSectionLength;
    if (f.layerSectionLength) {
        const size_t infoLen = c.U(4);
        const size_t infoEnd = c.pos + infoLen;
        // The count is signed, and a negative one still announces records: -3 makes the loop read
        // three.
        f.recordCount = int16_t(c.U(2));
        for (int i = 0; i < (f.recordCount < 0 ? -f.recordCount : f.recordCount); ++i) {
            TPsdRecord r;
            r.top = c.S32(), r.left = c.S32(), r.bottom = c.S32(), r.right = c.S32();
            const int n = int(c.U(2));
            for (int k = 0; k < n; ++k) {
                TPsdChannel ch;
                // Ids are signed 16-bit: 0xFFFE becomes -2, the mask channel tested for below.
                ch.id = int16_t(c.U(2));
                ch.length = c.U(4);
                r.channels.push_back(ch);
            }
            if (c.Text(4) != "8BIM") throw std::runtime_error("record signature");
            r.key = c.Text(4);
            r.opacity = int(c.U(1));
            r.clipping = int(c.U(1));
            r.flags = int(c.U(1));
            c.U(1);
            const size_t extraEnd = c.U(4) + c.pos;
            const uint32_t maskSize = c.U(4);
            if (maskSize) {
                r.hasMask = true;
                r.maskTop = c.S32(), r.maskLeft = c.S32(), r.maskBottom = c.S32(), r.maskRight = c.S32();
                r.maskDefault = int(c.U(1));
                r.maskFlags = int(c.U(1));
                // The rectangle and two bytes read above make 18, so a mask of size 20 leaves 2 to
                // skip. A nonzero size must be at least 18.
                c.pos += maskSize - 18;
            }
            c.pos += c.U(4); // blending ranges
            const size_t nameLen = c.U(1);
            r.name = c.Text(nameLen);
            // Name and length byte are padded to a multiple of 4: five characters make 6, so two
            // pad bytes follow.
            for (size_t k = 1 + nameLen; k % 4; ++k)
                c.U(1);
            while (c.pos < extraEnd) {
                if (c.Text(4) != "8BIM") throw std::runtime_error("block signature");
                const std::string key = c.Text(4);
                const size_t len = c.U(4);
                const size_t end = c.pos + len;
                const std::string data = c.Text(len);
                r.blocks[key] = std::vector<uint8_t>(data.begin(), data.end());
                // Go back to the start of the data, already stored raw, to decode the known keys
                // from it.
                c.pos = end - len;
                if (key == "luni") {
                    const uint32_t count = c.U(4);
                    for (uint32_t k = 0; k < count; ++k)
                        r.unicode.push_back(char16_t(c.U(2)));
                } else if (key == "lsct") {
                    r.section = int(c.U(4));
                }
                // Land on the block's end however much was decoded, since a block may hold more
                // than the fields read here.
                c.pos = end;
            }
            f.records.push_back(r);
        }
        // Pixel data follows the last record, in the same layer and channel order, hence the
        // second pass; the references make the results land in f.
        for (TPsdRecord& r : f.records)
            for (TPsdChannel& ch : r.channels) {
                const size_t start = c.pos;
                ch.compression = int(c.U(2));
                // The mask has its own rectangle; other channels use the layer's. Widths count as
                // bytes, one per sample.
                const int w = ch.id == -2 ? r.maskRight - r.maskLeft : r.right - r.left;
                const int h = ch.id == -2 ? r.maskBottom - r.maskTop : r.bottom - r.top;
                ch.samples = ReadPlanes(c, ch.compression, 1, w, h);
                if (c.pos - start != ch.length) throw std::runtime_error("channel length disagrees");
            }
        if (c.pos != infoEnd) throw std::runtime_error("layer info length disagrees");
        if (c.U(4) != 0) throw std::runtime_error("global mask info");
    }
    if (c.pos != sectionEnd) throw std::runtime_error("layer section length disagrees");
    f.mergedCompression = int(c.U(2));
    // One-bit rows are packed eight pixels to a byte and rounded up: width 10 takes 2 bytes.
    const int rowBytes = f.depth == 1 ? (f.width + 7) / 8 : f.width;
    // The merged image has one compression value and one size table for all planes, so they are
    // read in one call and cut apart afterwards.
    const std::vector<uint8_t> all = ReadPlanes(c, f.mergedCompression, f.channels, rowBytes, f.height);
    for (int p = 0; p < f.channels; ++p)
        f.planes.emplace_back(all.begin() + long(size_t(p) * rowBytes * f.height),
                              all.begin() + long(size_t(p + 1) * rowBytes * f.height));
    if (c.pos != f.bytes.size()) throw std::runtime_error("bytes after the merged image");
    return f;
}

} // namespace vesk_test
