/*
 * Tests the container by writing files with CPackerEncode, often altering their bytes through Load
 * and Put, and reading them back with CPackerDecode. An entry is a 132-byte header followed
 * directly by its stored payload, which is where offsets such as 12, 68 and 132 come from. Later
 * tests hold Get, the copying Get, GetHeader and GetDirect to the same answers, while Fetch and
 * AskEveryEntryPoint check what a refusal leaves behind. Replay compares the index a reader keeps
 * with a plain walk, chosen by a static flag that all readers share.
 */
#include "vesk/core/packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "vesk/core/string_convert.h"

#include "tests/vesk/core/temp_dir.h"

using namespace vesk;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct TempDir : vesk_test::TTempDir
{
    // in: where to make it; the system's temporary folder by default.
    explicit TempDir(const fs::path& in = fs::temp_directory_path()) : TTempDir("vesk_pac", in) {}
    // Hides the base operator to give an nstring, the path type that the packer classes and the
    // helpers below take.
    nstring operator/(const std::string& name) const { return utf8_to_nstring(TTempDir::operator/(name)); }
};

// Replaces whatever the path held. The stream closes on return, so a reader opened afterwards sees
// all the bytes.
void Put(const nstring& path, const Bytes& bytes)
{
    std::ofstream f(nstring_to_utf8(path), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, not an error, so a missing file shows up as
// a size or content mismatch in the caller.
Bytes Load(const nstring& path)
{
    std::ifstream f(nstring_to_utf8(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The pattern repeats every 91 bytes (13 * 7), so it compresses well, yet neighbouring bytes
// mostly differ. With seed 1, b[8] is 1 + 8 * 1 = 9; the largest addend is 12 * 6 = 72, at i = 90.
Bytes Sample(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + (i % 13) * (i % 7));
    return b;
}

// Fetches an entry and checks that a failure hands over no block.
bool Fetch(CPackerDecode& reader, const char* name, Bytes& out, TPackerHeader* header = nullptr)
{
    TPackerHeader h;
    // Starts as a non-null address that is no heap block, so the null check after a failed Get
    // proves that Get itself cleared the pointer.
    uint8_t* payload = reinterpret_cast<uint8_t*>(&h); // must be reset by Get
    bool ok = reader.Get(name, h, payload);
    if (!ok) {
        EXPECT_EQ(payload, nullptr) << name;
    }
    out.clear();
    // The block belongs to the caller and is released with std::free. A successful Get may leave
    // the pointer null for an empty entry; out then stays empty, which is the right content.
    if (payload) {
        out.assign(payload, payload + h.rawSize);
        std::free(payload);
    }
    if (header) *header = h;
    return ok;
}

// Lookups walk the headers from the start for as long as it lives (the reference road).
struct TWalkEachLookup
{
    // The flag is static, so it changes every reader, not one. The destructor sets it to false
    // instead of restoring an earlier value, so these guards must not be nested.
    TWalkEachLookup() { CPackerDecode::walkEachLookup = true; }
    ~TWalkEachLookup() { CPackerDecode::walkEachLookup = false; }
};

// One reader's answers to a run of mixed lookups (each Get from the start, backwards through the names;
// each GetHeader going on from where the last lookup left the file), written as text to compare.
std::vector<std::string> Replay(const nstring& path, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    CPackerDecode r;
    if (!r.Open(path)) return {"not opened"};
    auto note = [&out](const char* what, const std::string& name, bool ok, const TPackerHeader& h,
                       const Bytes& b) {
        // A refusal records only the name, since the header and bytes mean nothing then. A success
        // also records sizes, stored name and payload, so two runs compare equal only if they
        // delivered the same entry.
        std::string line = std::string(what) + " " + name + (ok ? " ok " : " no");
        if (ok)
            line += std::to_string(h.storedSize) + "/" + std::to_string(h.rawSize) + " " + h.name + " " +
                    std::string(b.begin(), b.end());
        out.push_back(line);
    };
    // The second pass repeats the lookups on a reader that has already answered them, so answers
    // drawn from a filled index are compared as well as those given while it is being built.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto n = names.rbegin(); n != names.rend(); ++n) {
            Bytes got;
            TPackerHeader h{};
            const bool ok = Fetch(r, n->c_str(), got, &h);
            note("get", *n, ok, h, got);
        }
        for (const std::string& n : names) {
            TPackerHeader h{};
            const bool ok = r.GetHeader(n.c_str(), h);
            note("header", n, ok, h, {});
        }
    }
    return out;
}

// The name field is 64 bytes with its terminating zero, so 63 characters is the longest name that
// fits and 64 the shortest that does not.
const std::string k63(63, 'n');
const std::string k64(64, 'n');

} // namespace

TEST(CPacker, VersionEntryIsByteExact)
{
    TempDir dir;
    CPackerEncode w;
    ASSERT_TRUE(w.Open(dir / "v.pac"));
    const uint8_t version[4] = {1, 0, 0, 0};
    ASSERT_TRUE(w.AddData(version, 4, "_Version_", 0));
    ASSERT_TRUE(w.Save());

    // Five little-endian four-byte fields: magic, record size 0x88 = 136 (132 for the header plus
    // 4 of payload), compression 0, stored size 4 and raw size 4. The tests that damage headers
    // rely on these offsets: 8, 12 and 16 for the last three.
    Bytes expected = {0x50, 0x41, 0x43, 0x20, 0x88, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0};
    // 20 + 48 = 68, the offset at which the name begins.
    expected.resize(expected.size() + 48, 0);
    for (char c : std::string("_Version_"))
        expected.push_back(uint8_t(c));
    // The nine characters of the name and 55 zeros fill the 64-byte field, which puts the payload
    // at 68 + 64 = 132.
    expected.resize(expected.size() + 55, 0);
    expected.insert(expected.end(), {1, 0, 0, 0});
    ASSERT_EQ(expected.size(), 136u);
    EXPECT_EQ(Load(dir / "v.pac"), expected);
}

TEST(CPacker, EntriesRoundTripRawAndCompressed)
{
    const struct
    {
        std::string name;
        Bytes data;
        uint32_t compression;
    } entries[] = {
        {"raw", Sample(1000, 1), 0},
        {"zlib", Sample(70000, 2), 1}, // larger than the 64 KiB copy block
        {"empty", {}, 0},
        {"emptyz", {}, 1},
        {k63, Sample(5, 3), 1},
        {"Raw", Sample(3, 4), 0}, // names are case-sensitive
    };
    TempDir dir;
    CPackerEncode w;
    ASSERT_TRUE(w.Open(dir / "c.pac"));
    // The data pointer of an empty vector may be null, so the two empty entries also cover a zero
    // length without a usable pointer.
    for (const auto& e : entries)
        ASSERT_TRUE(w.AddData(e.data.data(), int32_t(e.data.size()), e.name.c_str(), e.compression))
            << e.name;
    ASSERT_TRUE(w.Save());

    CPackerDecode r;
    ASSERT_TRUE(r.Open(dir / "c.pac"));
    EXPECT_EQ(r.Length(), int64_t(Load(dir / "c.pac").size()));
    for (const auto& e : entries) {
        Bytes got;
        TPackerHeader h;
        ASSERT_TRUE(Fetch(r, e.name.c_str(), got, &h)) << e.name;
        EXPECT_EQ(got, e.data) << e.name;
        EXPECT_EQ(h.compression, e.compression) << e.name;
        EXPECT_EQ(h.rawSize, int32_t(e.data.size())) << e.name;
        EXPECT_EQ(h.recordSize, uint32_t(h.storedSize) + 132) << e.name;
        // Only the 70000-byte entry is held to shrinking. A few bytes can grow when compressed,
        // because the stream adds its own header and checksum; the five-byte entry is such a case.
        if (e.compression == 1 && e.data.size() > 1000) {
            EXPECT_LT(h.storedSize, h.rawSize) << e.name;
        }

        // GetDirect takes the path and opens the file on its own, independently of r. A null block
        // counts as length zero, so the range built from it stays valid for the empty entries.
        uint8_t* direct = nullptr;
        TPackerHeader dh;
        ASSERT_TRUE(CPackerDecode::GetDirect(dir / "c.pac", 0, e.name.c_str(), dh, direct)) << e.name;
        EXPECT_EQ(Bytes(direct, direct + (direct ? dh.rawSize : 0)), e.data) << e.name;
        std::free(direct);
    }
    Bytes none;
    EXPECT_FALSE(Fetch(r, "missing", none));
    EXPECT_FALSE(Fetch(r, k64.c_str(), none));
}

TEST(CPacker, NamesOfSixtyFourCharactersAreRefused)
{
    TempDir dir;
    CPackerEncode w;
    ASSERT_TRUE(w.Open(dir / "n.pac"));
    ASSERT_TRUE(w.AddData("ab", 2, "first", 0));
    // Refused for both compression kinds, since each could have its own writing path. The size
    // check at the end proves that none of the refused calls left bytes behind: 132 + 2 = 134.
    EXPECT_FALSE(w.AddData("ab", 2, k64.c_str(), 0));
    EXPECT_FALSE(w.AddData("ab", 2, k64.c_str(), 1));
    EXPECT_FALSE(w.AddData("ab", 2, "bad", 2));
    TPackerHeader h;
    EXPECT_FALSE(CPackerEncode::InitHeader(h, k64.c_str(), 0));
    EXPECT_TRUE(CPackerEncode::InitHeader(h, k63.c_str(), 1));
    ASSERT_TRUE(w.Save());
    EXPECT_EQ(Load(dir / "n.pac").size(), 134u); // only the first entry
}

TEST(CPacker, DuplicateNamesGiveTheFirst)
{
    TempDir dir;
    CPackerEncode w;
    ASSERT_TRUE(w.Open(dir / "d.pac"));
    // The two payloads differ in length and compression, so the result tells which entry was
    // delivered. The writer accepts the duplicate; it is the reader that settles on the first.
    w.AddData("1", 1, "x", 0);
    w.AddData("22", 2, "x", 1);
    ASSERT_TRUE(w.Save());
    CPackerDecode r;
    ASSERT_TRUE(r.Open(dir / "d.pac"));
    Bytes got;
    ASSERT_TRUE(Fetch(r, "x", got));
    EXPECT_EQ(got, Bytes{'1'});
}

TEST(CPacker, ContainerAfterOtherData)
{
    TempDir dir;
    CPackerEncode w;
    ASSERT_TRUE(w.Open(dir / "body.pac"));
    w.AddData("abc", 3, "a", 0);
    w.AddData("defg", 4, "b", 1);
    ASSERT_TRUE(w.Save());
    Bytes file(57, 'H'); // a header and some text in front
    Bytes body = Load(dir / "body.pac");
    file.insert(file.end(), body.begin(), body.end());
    Put(dir / "doc.bin", file);

    CPackerDecode atZero;
    // Open succeeds although no entry starts at byte 0: the contents are only judged by a lookup,
    // which finds 'H' where the magic should be and stops.
    ASSERT_TRUE(atZero.Open(dir / "doc.bin"));
    Bytes got;
    EXPECT_FALSE(Fetch(atZero, "a", got));

    CPackerDecode r;
    // The offset is set before Open and is the length of the leading data, so the first header is
    // looked for at byte 57.
    r.SetOffset(57);
    ASSERT_TRUE(r.Open(dir / "doc.bin"));
    ASSERT_TRUE(Fetch(r, "b", got));
    EXPECT_EQ(got, (Bytes{'d', 'e', 'f', 'g'}));
    ASSERT_TRUE(Fetch(r, "a", got)); // every lookup starts again at the offset
    EXPECT_EQ(got, (Bytes{'a', 'b', 'c'}));
    TPackerHeader h;
    EXPECT_TRUE(r.GetHeader("b", h));
    EXPECT_EQ(h.rawSize, 4);

    uint8_t* direct = nullptr;
    ASSERT_TRUE(CPackerDecode::GetDirect(dir / "doc.bin", 57, "b", h, direct));
    EXPECT_EQ(std::memcmp(direct, "defg", 4), 0);
    std::free(direct);
}

TEST(CPacker, GetHeaderWithoutOffsetContinuesFromLastLookup)
{
    TempDir dir;
    CPackerEncode w;
    ASSERT_TRUE(w.Open(dir / "h.pac"));
    w.AddData("1", 1, "A", 0);
    w.AddData("2", 1, "B", 0);
    w.AddData("3", 1, "C", 0);
    ASSERT_TRUE(w.Save());
    CPackerDecode r;
    ASSERT_TRUE(r.Open(dir / "h.pac"));
    Bytes got;
    TPackerHeader h;
    // With offset zero, Get rewinds but GetHeader does not. Finding B leaves the reader behind B,
    // so C is still ahead. The second Fetch of B succeeds only because Get goes back to the start.
    ASSERT_TRUE(Fetch(r, "B", got));
    EXPECT_TRUE(r.GetHeader("C", h));
    ASSERT_TRUE(Fetch(r, "B", got));
    EXPECT_FALSE(r.GetHeader("A", h)); // A lies before the position Get left
}

// A document reads each layer's pixels and mask once: the headers a reader reads grow with the entries,
// whatever the order of the lookups, where walking from the start for each grows with their square.
TEST(CPacker, LookupsReadEachHeaderOnceAReader)
{
    TempDir dir;
    constexpr int kLayers = 1000;
    CPackerEncode w;
    ASSERT_TRUE(w.Open(dir / "doc.pac"));
    for (int i = 0; i < kLayers; ++i) {
        const std::string pixels = "layer" + std::to_string(i);
        // Pixels alternate between raw and compressed while masks stay raw. Each payload is the
        // entry's own name, so a lookup that lands on the wrong entry is noticed by its content.
        ASSERT_TRUE(w.AddData(pixels.data(), int32_t(pixels.size()), pixels.c_str(), i % 2));
        const std::string mask = pixels + "mask";
        ASSERT_TRUE(w.AddData(mask.data(), int32_t(mask.size()), mask.c_str(), 0));
    }
    ASSERT_TRUE(w.Save());
    constexpr int64_t kEntries = 2 * kLayers;
    // After other data, as in a document file, so that every lookup starts again at the offset.
    Bytes file(20, 'H');
    const Bytes body = Load(dir / "doc.pac");
    file.insert(file.end(), body.begin(), body.end());
    Put(dir / "doc.pac", file);

    const struct
    {
        const char* order;
        std::function<int(int)> layer;
    } orders[] = {
        {"file order", [](int i) { return i; }},
        {"backwards", [](int i) { return kLayers - 1 - i; }},
        {"strided", [](int i) { return (i * 7) % kLayers; }},
    };
    for (const auto& o : orders) {
        CPackerDecode r;
        r.SetOffset(20);
        ASSERT_TRUE(r.Open(dir / "doc.pac"));
        // The counter is static and keeps growing across readers, so only the difference belongs
        // to this one.
        const int64_t before = CPackerDecode::HeadersRead();
        for (int i = 0; i < kLayers; ++i) {
            const std::string pixels = "layer" + std::to_string(o.layer(i));
            Bytes got;
            ASSERT_TRUE(Fetch(r, pixels.c_str(), got)) << o.order << " " << pixels;
            ASSERT_EQ(got, Bytes(pixels.begin(), pixels.end()));
            ASSERT_TRUE(Fetch(r, (pixels + "mask").c_str(), got)) << o.order;
            TPackerHeader h;
            // The mask just fetched lies behind the pixels in the file, so this succeeds only if
            // GetHeader starts again at the non-zero offset.
            ASSERT_TRUE(r.GetHeader(pixels.c_str(), h)) << o.order;
        }
        // A missing name walks to the end once, then costs nothing more.
        Bytes got;
        EXPECT_FALSE(Fetch(r, "absent", got));
        EXPECT_FALSE(Fetch(r, "absent", got));
        const int64_t reads = CPackerDecode::HeadersRead() - before;
        // The walk reads every header once; each lookup reads its own header once more.
        EXPECT_LE(reads, kEntries + 3 * kLayers + 2) << o.order;
    }
}

TEST(CPacker, StreamedEntry)
{
    TempDir dir;
    CPackerEncode w;
    ASSERT_TRUE(w.Open(dir / "s.pac"));
    w.AddData("x", 1, "before", 0);
    int64_t headerPos = -1;
    // BeginAddData reserves the header and returns the writer's own file, into which the caller
    // streams a payload of unknown length. EndAddData must follow with the same header position
    // and the length written, to fill the header in.
    CFileSeek& f = w.BeginAddData(headerPos);
    // The entry before takes 132 + 1 bytes, so this header starts at 133.
    EXPECT_EQ(headerPos, 133);
    int64_t start = f.Pos();
    // The low byte goes first, giving 1, 2, 3, 4, and the next call appends a single 5.
    f.WriteDWORD(0x04030201);
    f.WriteNum(5, 1);
    ASSERT_TRUE(w.EndAddData(headerPos, f.Pos() - start, "streamed"));
    // Reading this entry back shows that EndAddData returned to the end of the file after filling
    // in the earlier header.
    w.AddData("y", 1, "after", 0);
    ASSERT_TRUE(w.Save());

    CPackerDecode r;
    ASSERT_TRUE(r.Open(dir / "s.pac"));
    Bytes got;
    ASSERT_TRUE(Fetch(r, "streamed", got));
    EXPECT_EQ(got, (Bytes{1, 2, 3, 4, 5}));
    ASSERT_TRUE(Fetch(r, "after", got));
    EXPECT_EQ(got, Bytes{'y'});

    // A refused name leaves the zero placeholder, where readers stop.
    CPackerEncode bad;
    ASSERT_TRUE(bad.Open(dir / "bad.pac"));
    bad.BeginAddData(headerPos).WriteNum(1, 1);
    EXPECT_FALSE(bad.EndAddData(headerPos, 1, k64.c_str()));
    bad.AddData("z", 1, "z", 0);
    ASSERT_TRUE(bad.Save());
    CPackerDecode rb;
    ASSERT_TRUE(rb.Open(dir / "bad.pac"));
    EXPECT_FALSE(Fetch(rb, "z", got));
}

TEST(CPacker, CopyingGetRenamesEntry)
{
    TempDir dir;
    const Bytes data = Sample(100000, 7);
    CPackerEncode w;
    ASSERT_TRUE(w.Open(dir / "src.pac"));
    w.AddData(data.data(), int32_t(data.size()), "tiles", 0); // more than one copy block
    ASSERT_TRUE(w.Save());

    CPackerDecode r;
    ASSERT_TRUE(r.Open(dir / "src.pac"));
    CFileSeek target;
    ASSERT_TRUE(target.OpenWrite(dir / "dst.pac"));
    // The new name is checked before anything is written, as the position still at 0 shows. The
    // missing entry must leave no bytes either, or the copy that follows would not start at byte
    // 0.
    EXPECT_FALSE(r.Get("tiles", k64.c_str(), target));
    EXPECT_EQ(target.Pos(), 0);
    EXPECT_FALSE(r.Get("missing", "copy", target));
    EXPECT_TRUE(r.Get("tiles", "copy", target));
    target.Close();
    EXPECT_FALSE(target.WriteFailed());

    CPackerDecode c;
    ASSERT_TRUE(c.Open(dir / "dst.pac"));
    Bytes got;
    EXPECT_FALSE(Fetch(c, "tiles", got));
    ASSERT_TRUE(Fetch(c, "copy", got));
    EXPECT_EQ(got, data);
    // Only the name changes, and its field has a fixed width, so the copy is as long as its
    // source.
    EXPECT_EQ(Load(dir / "dst.pac").size(), Load(dir / "src.pac").size());
}

TEST(CPacker, SaveReportsWriteFailures)
{
    TempDir dir;
    CPackerEncode never;
    EXPECT_FALSE(never.Open(dir / "missing/x.pac"));
    // Either call may be the one that reports the unopened file; what must not happen is that both
    // succeed.
    EXPECT_FALSE(never.AddData("a", 1, "a", 0) && never.Save());

    CPackerEncode full;
    // On Linux this device opens normally and fails every write for lack of space.
    ASSERT_TRUE(full.Open(utf8_to_nstring("/dev/full")));
    EXPECT_TRUE(full.AddData("a", 1, "a", 0)); // buffered; the failure shows at Save
    EXPECT_FALSE(full.Save());
}

TEST(CPacker, TruncatedContainerKeepsEarlierEntries)
{
    TempDir dir;
    const Bytes first = Sample(300, 1);
    const Bytes last = Sample(5000, 2);
    for (uint32_t compression : {0u, 1u}) {
        CPackerEncode w;
        ASSERT_TRUE(w.Open(dir / "t.pac"));
        w.AddData(first.data(), int32_t(first.size()), "first", compression);
        w.AddData(last.data(), int32_t(last.size()), "last", compression);
        ASSERT_TRUE(w.Save());
        Bytes file = Load(dir / "t.pac");
        // Removing a single byte already makes the last entry's stored size reach past the end of
        // the file. The first entry lies wholly before both cuts, so it must still be served, even
        // after the failed lookup on the same reader.
        for (size_t cut : {file.size() - 1, file.size() - 100}) {
            Put(dir / "cut.pac", Bytes(file.begin(), file.begin() + long(cut)));
            CPackerDecode r;
            ASSERT_TRUE(r.Open(dir / "cut.pac"));
            Bytes got;
            EXPECT_FALSE(Fetch(r, "last", got)) << compression << " " << cut;
            ASSERT_TRUE(Fetch(r, "first", got)) << compression << " " << cut;
            EXPECT_EQ(got, first);
            uint8_t* direct = nullptr;
            TPackerHeader h;
            EXPECT_FALSE(CPackerDecode::GetDirect(dir / "cut.pac", 0, "last", h, direct));
            EXPECT_EQ(direct, nullptr);
        }
    }
}

TEST(CPacker, DamagedHeadersAndStreamsAreRefused)
{
    TempDir dir;
    const Bytes data = Sample(4000, 9);
    // Indexed by compression: good[0] holds the raw entry, good[1] the compressed one.
    Bytes good[2];
    for (uint32_t compression : {0u, 1u}) {
        CPackerEncode w;
        ASSERT_TRUE(w.Open(dir / "g.pac"));
        w.AddData(data.data(), int32_t(data.size()), "e", compression);
        ASSERT_TRUE(w.Save());
        good[compression] = Load(dir / "g.pac");
    }
    // Overwrites a header field at its byte offset: 8 is the compression, 12 the stored size, 16
    // the raw size. memcpy avoids an unaligned write and uses the host's byte order, which matches
    // the file on a little-endian machine.
    auto setInt = [](Bytes& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    // Each case breaks one thing in a file that is otherwise good. The raw file is 132 + 4000 =
    // 4132 bytes, so a stored size of 4001 asks for one byte too many. A raw size of 3999 or 4001
    // on the compressed entry can only be told wrong by inflating it.
    const struct
    {
        const char* what;
        uint32_t compression;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"magic", 0, [](Bytes& b) { b[3] = 'X'; }},
        {"negative stored size", 0, [&](Bytes& b) { setInt(b, 12, -1); }},
        {"stored size beyond the file", 0, [&](Bytes& b) { setInt(b, 12, 4001); }},
        {"raw size differs from stored", 0, [&](Bytes& b) { setInt(b, 16, 3999); }},
        {"negative raw size", 0, [&](Bytes& b) { setInt(b, 16, -5); }},
        {"unknown compression", 0, [&](Bytes& b) { setInt(b, 8, 7); }},
        {"huge raw size", 1, [&](Bytes& b) { setInt(b, 16, 0x7FFFFFFF); }},
        {"raw size too large", 1, [&](Bytes& b) { setInt(b, 16, 4001); }},
        {"raw size too small", 1, [&](Bytes& b) { setInt(b, 16, 3999); }},
        {"corrupt stream", 1,
         [](Bytes& b) {
             b[132 + 10] ^= 0xFF;
             b[132 + 11] ^= 0x5A;
         }},
        {"corrupt checksum", 1, [](Bytes& b) { b.back() ^= 1; }},
    };
    for (const auto& c : cases) {
        Bytes file = good[c.compression];
        c.damage(file);
        Put(dir / "bad.pac", file);
        CPackerDecode r;
        // Opening a damaged file still succeeds; the refusal must come from the lookup.
        ASSERT_TRUE(r.Open(dir / "bad.pac"));
        Bytes got;
        EXPECT_FALSE(Fetch(r, "e", got)) << c.what;
        uint8_t* direct = nullptr;
        TPackerHeader h;
        EXPECT_FALSE(CPackerDecode::GetDirect(dir / "bad.pac", 0, "e", h, direct)) << c.what;
        EXPECT_EQ(direct, nullptr) << c.what;
    }

    // An unterminated name ends the walk, even when a good entry follows.
    Bytes file = good[0];
    file.insert(file.end(), good[0].begin(), good[0].end());
    // Fills the whole name field, bytes 68 to 131, and so removes its terminating zero. The intact
    // second entry, also named "e", starts at 4132 and would be found if the walk went on.
    std::memset(&file[68], 'e', 64);
    Put(dir / "bad.pac", file);
    CPackerDecode r;
    ASSERT_TRUE(r.Open(dir / "bad.pac"));
    Bytes got;
    EXPECT_FALSE(Fetch(r, "e", got));
}

namespace {

// Whether each entry point delivers the entry: Get, GetDirect, GetHeader (from a fresh reader) and the
// copying Get. A delivered payload must be one of those written (a damaged name may turn one entry into
// another).
struct TAnswers
{
    bool get = false, direct = false, header = false, copy = false;
};

// sink is a file opened for writing that takes the copies.
TAnswers AskEveryEntryPoint(const nstring& path, const char* name, const std::vector<Bytes>& written,
                            CFileSeek& sink)
{
    // Compares with every written payload, not just the one under this name: 'r' and 'z' differ in
    // one bit, so a flip can rename the first entry to "z", and a lookup of "z" then rightly
    // delivers the bytes of "r".
    auto isWritten = [&](const Bytes& b) {
        return std::find(written.begin(), written.end(), b) != written.end();
    };
    TAnswers a;
    TPackerHeader h;
    CPackerDecode r;
    EXPECT_TRUE(r.Open(path));
    a.header = r.GetHeader(name, h); // first, while the reader still stands at the start
    Bytes got;
    a.get = Fetch(r, name, got);
    if (a.get) {
        EXPECT_TRUE(isWritten(got)) << name;
    }
    // The sink collects the copies of many calls, so a refusal is judged by the position not
    // moving, not by it being zero.
    const int64_t before = sink.Pos();
    a.copy = r.Get(name, "copy", sink);
    if (!a.copy) {
        EXPECT_EQ(sink.Pos(), before) << name; // nothing written for a refused entry
    }
    uint8_t* direct = nullptr;
    a.direct = CPackerDecode::GetDirect(path, 0, name, h, direct);
    if (a.direct) {
        EXPECT_TRUE(isWritten(Bytes(direct, direct + (direct ? h.rawSize : 0)))) << name;
    } else {
        EXPECT_EQ(direct, nullptr) << name;
    }
    std::free(direct);
    return a;
}

} // namespace

TEST(CPacker, DamagedEntriesAreRefusedByEveryEntryPoint)
{
    // Each header damage as the smallest entry that shows it; Get refuses them all, and so must the rest.
    TempDir dir;
    const Bytes data = Sample(4, 5);
    auto setInt = [](Bytes& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    // Some cases are visible in the header alone, such as a raw entry whose two sizes differ.
    // "Compressed, raw 5" is not: the header is plausible and only inflating the payload yields 4
    // bytes. Deflate expands roughly a thousandfold at most, so a few stored bytes cannot reach 1
    // << 30.
    const struct
    {
        const char* what;
        uint32_t compression;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"raw entry stored 4, raw 0", 0, [&](Bytes& b) { setInt(b, 16, 0); }},
        {"raw entry stored 4, raw 3", 0, [&](Bytes& b) { setInt(b, 16, 3); }},
        {"raw entry stored 4, raw -1", 0, [&](Bytes& b) { setInt(b, 16, -1); }},
        {"compression 2", 0, [&](Bytes& b) { setInt(b, 8, 2); }},
        {"compression 0x80000001", 1, [&](Bytes& b) { setInt(b, 8, int32_t(0x80000001u)); }},
        {"compressed, raw 0", 1, [&](Bytes& b) { setInt(b, 16, 0); }},
        {"compressed, raw -4", 1, [&](Bytes& b) { setInt(b, 16, -4); }},
        {"compressed, raw beyond deflate's reach", 1, [&](Bytes& b) { setInt(b, 16, 1 << 30); }},
        {"compressed, raw 5", 1, [&](Bytes& b) { setInt(b, 16, 5); }},
        {"compressed, stored 0", 1,
         [&](Bytes& b) {
             setInt(b, 12, 0);
             // Cuts the payload off to match the stored size of 0, so the file ends exactly where
             // the header says and the missing stream is the only thing wrong.
             b.resize(132);
         }},
    };
    for (const auto& c : cases) {
        CPackerEncode w;
        ASSERT_TRUE(w.Open(dir / "e.pac"));
        ASSERT_TRUE(w.AddData(data.data(), 4, "e", c.compression));
        ASSERT_TRUE(w.Save());
        Bytes file = Load(dir / "e.pac");
        c.damage(file);
        Put(dir / "e.pac", file);
        CFileSeek sink;
        ASSERT_TRUE(sink.OpenWrite(dir / "copy.pac"));
        const TAnswers a = AskEveryEntryPoint(dir / "e.pac", "e", {data}, sink);
        EXPECT_FALSE(a.get) << c.what;
        EXPECT_FALSE(a.direct) << c.what;
        // GetHeader and the copying Get hand over no inflated data, yet they must refuse a payload
        // that does not inflate to the stated size, just as Get does.
        EXPECT_FALSE(a.header) << c.what;
        EXPECT_FALSE(a.copy) << c.what;
    }
}

// A small container with a raw, a compressed and two empty entries, damaged one way at a time: whatever
// Get answers, every other entry point answers the same, and nothing delivered differs from what was
// written.
class CPackerDamage : public ::testing::Test
{
protected:
    struct TEntry
    {
        const char* name;
        Bytes data;
        uint32_t compression;
    };
    const std::vector<TEntry> entries{
        {"r", Sample(4, 1), 0},
        {"z", Sample(40, 2), 1},
        {"e", {}, 0},
        {"ez", {}, 1},
    };
    // Thousands of small files: in memory where the system offers a memory file system.
    TempDir dir{fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()};
    Bytes good;
    // Byte offset of each entry's header in good, in file order; the bit-flip test aims with
    // these.
    std::vector<size_t> headers;
    std::vector<Bytes> written;
    CFileSeek sink;
    // delivered and refused count single lookups by Get, four for each file, and let the tests
    // prove that both outcomes occurred. files numbers the files so that no path is used twice.
    int delivered = 0, refused = 0, files = 0;

    void SetUp() override
    {
        CPackerEncode w;
        ASSERT_TRUE(w.Open(dir / "c.pac"));
        for (const auto& e : entries)
            ASSERT_TRUE(w.AddData(e.data.data(), int32_t(e.data.size()), e.name, e.compression));
        ASSERT_TRUE(w.Save());
        good = Load(dir / "c.pac");
        // Follows the stored sizes from header to header: "r" stores 4 bytes, so the second header
        // is at 132 + 4 = 136. A count that differs from the entries would mean that the layout
        // assumed here no longer holds.
        for (size_t at = 0; at < good.size();) {
            headers.push_back(at);
            int32_t stored = 0;
            std::memcpy(&stored, &good[at + 12], 4);
            at += 132 + size_t(stored);
        }
        ASSERT_EQ(headers.size(), entries.size());
        for (const auto& e : entries)
            written.push_back(e.data);
        ASSERT_TRUE(sink.OpenWrite(dir / "copies.pac"));
    }

    void Check(const Bytes& file, const std::string& what)
    {
        // A new file each time: rewriting one in place makes the file system flush it on every close.
        const nstring path = dir / ("d" + std::to_string(files++) + ".pac");
        Put(path, file);
        for (const auto& e : entries) {
            const TAnswers a = AskEveryEntryPoint(path, e.name, written, sink);
            // Get is the yardstick: no case states which answer is right, only that the others
            // give the same one.
            EXPECT_EQ(a.direct, a.get) << what << " " << e.name;
            EXPECT_EQ(a.header, a.get) << what << " " << e.name;
            EXPECT_EQ(a.copy, a.get) << what << " " << e.name;
            (a.get ? delivered : refused)++;
        }
        // The index a reader keeps answers every run of lookups as walking from the start does.
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.emplace_back(e.name);
        const std::vector<std::string> indexed = Replay(path, names);
        {
            // The first Replay ran with the index; this guard covers only the second. Its block
            // ends before the next file, so the following checks use the index again.
            TWalkEachLookup walk;
            EXPECT_EQ(indexed, Replay(path, names)) << what;
        }
        fs::remove(nstring_to_utf8(path));
    }
};

TEST_F(CPackerDamage, EveryTruncationAgreesWithGet)
{
    // Begins with an empty file, which must still open, and stops one byte short of the intact
    // one.
    for (size_t cut = 0; cut < good.size(); ++cut)
        Check(Bytes(good.begin(), good.begin() + long(cut)), "cut at " + std::to_string(cut));
    // Entries before the cut are still delivered: the cases test both answers, not only an empty walk.
    EXPECT_GT(delivered, 300);
    EXPECT_GT(refused, 1000);
}

TEST_F(CPackerDamage, EveryHeaderBitFlipAgreesWithGet)
{
    // 132 * 8 = 1056 flips for each of the four headers, one per file. Bit 35, for example, is
    // byte 4 with mask 1 << 3.
    for (size_t h : headers)
        for (size_t bit = 0; bit < 132 * 8; ++bit) {
            Bytes file = good;
            file[h + bit / 8] ^= uint8_t(1u << (bit % 8));
            Check(file, "flip of bit " + std::to_string(bit) + " at header " + std::to_string(h));
        }
    EXPECT_GT(delivered, 1000);
    EXPECT_GT(refused, 500);
}
