/*
 * Exercises the XML child and attribute helpers and the zlib wrappers. Sample makes repeatable
 * input, Compress turns it into a stream, and the decode tests then feed that stream whole, cut
 * short or damaged. Decoding goes to a fixed buffer, a growing one or from a file, and these
 * differ in what they leave after a failure. The kept encoder is held to the bytes Compress yields
 * for the same input.
 */
#include "vesk/core/xml_zlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed pattern, so failures repeat: for i = 20, 400 % 251 = 149, and 149 ^ 1 = 148.
Bytes Sample(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i * i) % 251 ^ (i >> 4));
    return b;
}

Bytes Compress(const Bytes& raw)
{
    // The extra 1024 bytes leave room for header, checksum and block overhead when the input is
    // empty or hardly shrinks.
    Bytes out(raw.size() + 1024);
    int32_t produced = -1;
    EXPECT_TRUE(ZlibEncode(raw.data(), int32_t(raw.size()), out.data(), produced, int32_t(out.size())));
    out.resize(size_t(produced));
    return out;
}

} // namespace

TEST(TinyXml, PicksChildrenByName)
{
    TiXmlDocument doc;
    doc.Parse("<r><a k=\"1\"/><b/><a/><a k=\"2\" n=\"x\"/><b k=\"2\"/></r>");
    const TiXmlElement* r = doc.RootElement();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(TiChildNum(r, "a"), 3);
    EXPECT_EQ(TiChildNum(r, "c"), 0);
    EXPECT_EQ(TiChildNum(nullptr, "a"), 0);
    // Three children named "a" have indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(TiChildElement(r, "a", 3), nullptr);
    EXPECT_EQ(TiChildElement(r, "a", -1), nullptr);
    EXPECT_EQ(TiLastChild(r, "a"), TiChildElement(r, "a", 2));
    EXPECT_EQ(TiLastChild(r, "c"), nullptr);
    EXPECT_EQ(Attribute(TiChildElement(r, "a", 2), "n"), "x");

    // By attribute: children without it never match, and only the named children are looked at.
    EXPECT_EQ(TiChildElement(r, "a", "k", "2"), TiChildElement(r, "a", 2));
    // Indexes count only children of the given name: the match is the second "b" though it is the
    // fifth child.
    EXPECT_EQ(TiChildElement(r, "b", "k", "2"), TiChildElement(r, "b", 1));
    EXPECT_EQ(TiChildElement(r, "a", "k", "3"), nullptr);
    // The middle "a" has no "k". Attribute gives "" for a missing attribute, yet the search must
    // not take that as a match.
    EXPECT_EQ(TiChildElement(r, "a", "k", ""), nullptr);
}

TEST(TinyXml, AttributesAsNativeStrings)
{
    TiXmlElement e("layer");
    const std::string utf8 = "\xe5\xb1\xb1\xe7\x94\xb0 \xe5\xa4\xaa\xe9\x83\x8e"; // a Japanese name
    e.SetAttribute("name", utf8.c_str());
    EXPECT_EQ(AttributeNstring(&e, "name"), utf8_to_nstring(utf8));
#if VESK_QT
    // Four three-byte characters and a space: 13 bytes, 5 characters.
    EXPECT_EQ(AttributeNstring(&e, "name").size(), 5u); // characters, not bytes
#endif
    EXPECT_EQ(Attribute(&e, "missing"), "");
    EXPECT_EQ(AttributeNstring(&e, "missing"), nstring());

    const nstring value = utf8_to_nstring("\xe7\xb5\xb5 & <1>");
    SetAttributeNstring(&e, "name", value);
    EXPECT_EQ(AttributeNstring(&e, "name"), value);
    // The markup characters are held unescaped in the element.
    EXPECT_EQ(Attribute(&e, "name"), "\xe7\xb5\xb5 & <1>"); // stored as UTF-8
}

TEST(Zlib, RoundTripNeedsExactCapacity)
{
    const Bytes raw = Sample(10000);
    const Bytes packed = Compress(raw);
    ASSERT_GT(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0x78); // a zlib header, not raw deflate

    Bytes out(raw.size());
    int32_t produced = -1;
    EXPECT_TRUE(ZlibDecode(packed.data(), int32_t(packed.size()), out.data(), produced, int32_t(out.size())));
    EXPECT_EQ(produced, int32_t(raw.size()));
    EXPECT_EQ(out, raw);

    // One byte too little fails, and the count is reset to 0 even though output was already being
    // written.
    EXPECT_FALSE(
        ZlibDecode(packed.data(), int32_t(packed.size()), out.data(), produced, int32_t(out.size() - 1)));
    EXPECT_EQ(produced, 0);

    Bytes small(8);
    EXPECT_FALSE(ZlibEncode(raw.data(), int32_t(raw.size()), small.data(), produced, int32_t(small.size())));
    EXPECT_EQ(produced, 0);
}

// One encoder over a run of inputs, a stream that does not fit among them, gives each time the bytes of a
// fresh single-call stream: what one block left in the kept state must not reach the next.
TEST(Zlib, AKeptEncoderGivesTheStreamsOfSingleCalls)
{
    CZlibEncoder encoder;
    const Bytes inputs[] = {Sample(10000), Bytes(65536, 7), Sample(10000), Bytes(), Sample(300)};
    // The second pass gives the first input a used encoder too, one whose last call failed.
    for (int pass = 0; pass < 2; ++pass)
        for (const Bytes& raw : inputs) {
            SCOPED_TRACE(raw.size());
            Bytes out(raw.size() + 1024);
            int32_t produced = -1;
            ASSERT_TRUE(
                encoder.Encode(raw.data(), int32_t(raw.size()), out.data(), produced, int32_t(out.size())));
            out.resize(size_t(produced));
            EXPECT_EQ(out, Compress(raw));
            // A target too small fails as ZlibEncode does and spoils nothing for the next call.
            Bytes small(4);
            // Four bytes are too few even for the empty input, since the zlib header and checksum
            // alone take six.
            EXPECT_FALSE(encoder.Encode(raw.data(), int32_t(raw.size()), small.data(), produced, 4));
            EXPECT_EQ(produced, 0);
        }
}

TEST(Zlib, DamagedStreamsFail)
{
    const Bytes raw = Sample(4000);
    const Bytes packed = Compress(raw);
    Bytes out(raw.size());
    int32_t produced = -1;
    Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
    EXPECT_FALSE(ZlibDecode(cut.data(), int32_t(cut.size()), out.data(), produced, int32_t(out.size())));
    Bytes flipped = packed;
    // The last four bytes hold the checksum, so the data itself inflates fully and only the final
    // comparison can fail.
    flipped[flipped.size() - 2] ^= 0x40; // trailer checksum
    EXPECT_FALSE(
        ZlibDecode(flipped.data(), int32_t(flipped.size()), out.data(), produced, int32_t(out.size())));
    EXPECT_EQ(produced, 0);
}

TEST(Zlib, DecodeIntoGrowingBuffer)
{
    const Bytes raw = Sample(20000);
    const Bytes packed = Compress(raw);

    CStringMerge all;
    EXPECT_TRUE(ZlibDecode(packed.data(), int32_t(packed.size()), all));
    ASSERT_EQ(all.Length(), raw.size());
    EXPECT_EQ(std::memcmp(all.Buffer(), raw.data(), raw.size()), 0);

    CStringMerge part;
    // Unlike the fixed-buffer form, which reports 0, a failed decode leaves the part inflated so
    // far, and it must be a true prefix of the input.
    EXPECT_FALSE(ZlibDecode(packed.data(), int32_t(packed.size() / 2), part));
    EXPECT_GT(part.Length(), 0u);
    EXPECT_LT(part.Length(), raw.size());
    EXPECT_EQ(std::memcmp(part.Buffer(), raw.data(), part.Length()), 0);

    CStringMerge bounded;
    // The last argument limits the output size: one byte under the real size fails, the exact size
    // passes.
    EXPECT_FALSE(ZlibDecode(packed.data(), int32_t(packed.size()), bounded, int64_t(raw.size() - 1)));
    CStringMerge exact;
    EXPECT_TRUE(ZlibDecode(packed.data(), int32_t(packed.size()), exact, int64_t(raw.size())));
}

TEST(Zlib, DecodeFromFileReportsConsumedBytes)
{
    const Bytes raw = Sample(30000); // several 8192-byte input blocks
    const Bytes packed = Compress(raw);
    // Foreign bytes after the stream. Input is read in blocks, so the reader may run past the end,
    // but the consumed count must leave these out.
    const Bytes trailer(5000, 0xEE);

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(packed.data(), 1, packed.size(), f);
    std::fwrite(trailer.data(), 1, trailer.size(), f);
    // Goes back to the start, and is also required between writing and reading the same stdio
    // stream.
    std::rewind(f);
    Bytes out(raw.size());
    int32_t produced = -1, consumed = -1;
    EXPECT_TRUE(ZlibDecode(f, out.data(), produced, int32_t(out.size()), consumed));
    EXPECT_EQ(produced, int32_t(raw.size()));
    EXPECT_EQ(consumed, int32_t(packed.size()));
    EXPECT_EQ(out, raw);
    std::fclose(f);

    // A file that ends inside the stream: only the bytes that are there may be inflated.
    f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // Seven bytes less removes the four of the checksum and the last three of the compressed data.
    std::fwrite(packed.data(), 1, packed.size() - 7, f);
    std::rewind(f);
    EXPECT_FALSE(ZlibDecode(f, out.data(), produced, int32_t(out.size()), consumed));
    EXPECT_EQ(produced, 0);
    std::fclose(f);
}
