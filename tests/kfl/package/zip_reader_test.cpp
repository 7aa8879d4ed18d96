// The package zip reader: finding the directory record, walking the directory, reading entries, and
// refusing damaged or crafted archives before anything large is allocated; the package file on disk.
#include "kfl/package/package_file.h"
#include "kfl/package/zip_reader.h"

#include "tests/kfl/package/zip_support.h"
#include "tests/vesk/core/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

using namespace cppunzip;
using kfl_test::NBytes;
using kfl_test::NWriteZip;
using kfl_test::TZipItem;
using kfl_test::TZipLayout;

// Returns the message of an UnZipError, or "no error" if nothing was thrown. Other exception types
// pass through and fail the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const UnZipError& e) {
        return e.what();
    }
    return "no error";
}

std::vector<uint8_t> Repeat(const std::string& text, int times)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), text.begin(), text.end());
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so callers can open
    // the file straight away.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(ZipReader, EndRecordSearch)
{
    // Shorter than a record: refused; exactly one empty record: no entries.
    MemoryFile tiny(std::vector<uint8_t>(21, 0));
    EXPECT_EQ(ErrorOf([&] { FindEndOfCentralDirectory(tiny); }),
              "Can't read enough size for End of Central Directory Record. Too small file or read error.");
    MemoryFile empty(NWriteZip({}));
    // The fixed part of the record is 22 bytes, ending in a two-byte comment length; the 21-byte
    // file above is one short.
    ASSERT_EQ(empty.size, 22u);
    const EndOfCentralDirectory e = FindEndOfCentralDirectory(empty);
    EXPECT_EQ(e.offset, 0u);
    EXPECT_EQ(e.size, 0u);
    EXPECT_TRUE(Archive(empty).ReadCentralDirectory().empty());

    // A comment holds at most 65 535 bytes, so a record can start no further than 65 557 bytes
    // from the end. 70 000 bytes exceed that whole range.
    MemoryFile noRecord(std::vector<uint8_t>(70000, 'x'));
    EXPECT_EQ(ErrorOf([&] { FindEndOfCentralDirectory(noRecord); }),
              "Can't find End of Central Directory Record. Corrupted zip file.");

    // A 2000-byte comment puts the record outside the first window; the second finds it.
    TZipLayout far;
    far.items = {{"a.txt", NBytes("alpha")}};
    far.comment = std::string(2000, 'c');
    MemoryFile second(NWriteZip(far));
    Archive farArchive(second);
    ASSERT_EQ(farArchive.ReadCentralDirectory().size(), 1u);
    // Opening the entry as well shows that the offsets taken from the record found in the second
    // window are right.
    EXPECT_EQ(farArchive.OpenEntry(farArchive.ReadCentralDirectory()[0]), NBytes("alpha"));

    // A fake record inside the comment claims a comment longer than what follows: skipped. The real one
    // with a short comment and trailing bytes after it is taken.
    TZipLayout fake;
    fake.items = {{"b.txt", NBytes("beta")}};
    fake.comment = "hi";
    fake.trailer = {'P', 'K', 5, 6};
    // The fake record is the signature and 16 zero bytes, then the comment length in the next two
    // bytes: FF 00 is 255 in little-endian order. Only 10 bytes follow, so its comment cannot fit
    // and the search has to go on to the real record in front of it.
    fake.trailer.resize(4 + 16, 0);
    fake.trailer.push_back(0xFF);
    fake.trailer.push_back(0x00);
    fake.trailer.resize(fake.trailer.size() + 10, 'z');
    MemoryFile trailing(NWriteZip(fake));
    const auto entries = Archive(trailing).ReadCentralDirectory();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "b.txt");
}

TEST(ZipReader, EntryContentAndSizeFields)
{
    const std::vector<uint8_t> text = Repeat("filter package ", 100);
    struct Case
    {
        const char* label;
        // After name and content the fields are, in order: deflate, method, CRC, compressed size,
        // uncompressed size and local extra length. A value of -1 writes the true one, so each row
        // falsifies just the field it names.
        TZipItem item;
        // Compared as a prefix, because a message such as "Fail to inflate: " goes on with further
        // detail.
        std::string error; // empty: the content is read
        std::vector<uint8_t> expected;
    } cases[] = {
        {"deflated", {"d.kfl", text}, "", text},
        {"stored", {"s.kfl", text, false}, "", text},
        // A stored entry is its compressed bytes, whatever the uncompressed field says.
        {"stored, size field differs", {"s.kfl", text, false, -1, -1, -1, 7}, "", text},
        {"deflated, size field too large",
         {"d.kfl", text, true, -1, -1, -1, int64_t(text.size()) + 10},
         "Not enough deflate result.",
         {}},
        {"deflated, size field too small", {"d.kfl", text, true, -1, -1, -1, 100}, "Fail to inflate: ", {}},
        {"method 12", {"b.kfl", text, false, 12}, "Only deflate compression is supported", {}},
        {"flipped CRC",
         {"c.kfl", text, true, -1, int64_t(0x12345678)},
         "CRC-32 of entry does not match.",
         {}},
        {"stored, flipped CRC",
         {"c.kfl", text, false, -1, int64_t(0x12345678)},
         "CRC-32 of entry does not match.",
         {}},
        // Limits checked before the buffers are made.
        {"4 GiB claim", {"h.kfl", text, true, -1, -1, -1, int64_t(0xFFFFFFFF)}, "Entry is too large.", {}},
        {"compressed size past the file",
         {"p.kfl", text, true, -1, -1, int64_t(0x7FFFFFFF)},
         "Entry data exceeds file size.",
         {}},
        {"data offset past the end",
         {"o.kfl", text, true, -1, -1, -1, -1, 0xFFFF},
         "Wrong local file header. File content offset exceeds file size.",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TZipLayout layout;
        layout.items = {c.item};
        MemoryFile file(NWriteZip(layout));
        Archive archive(file);
        // None of the faults stops the directory walk; they come to light when the entry is
        // opened.
        const std::vector<Entry> entries = archive.ReadCentralDirectory();
        ASSERT_EQ(entries.size(), 1u);
        if (c.error.empty()) {
            EXPECT_EQ(archive.OpenEntry(entries[0]), c.expected);
        } else {
            const std::string error = ErrorOf([&] { archive.OpenEntry(entries[0]); });
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        }
    }

    // An empty deflated entry reads as empty.
    TZipLayout empty;
    empty.items = {{"e.txt", {}}};
    MemoryFile emptyFile(NWriteZip(empty));
    Archive emptyArchive(emptyFile);
    EXPECT_TRUE(emptyArchive.OpenEntry(emptyArchive.ReadCentralDirectory().at(0)).empty());
}

TEST(ZipReader, DamagedDirectoryAndHeaders)
{
    TZipLayout layout;
    layout.items = {{"a.kfl", NBytes("a = 1")}, {"b.kfl", NBytes("b = 2")}};
    const std::vector<uint8_t> good = NWriteZip(layout);
    // Without a comment the end record is the last 22 bytes, and its directory offset field starts
    // 6 bytes before the end. Reading the two low bytes is enough while the archive stays below 64
    // KiB.
    const uint32_t dirOffset = good[good.size() - 6] | (good[good.size() - 5] << 8);

    std::vector<uint8_t> badCentral = good;
    badCentral[dirOffset + 2] = 'X';
    MemoryFile central(badCentral);
    EXPECT_EQ(ErrorOf([&] { Archive(central).ReadCentralDirectory(); }),
              "Central Directory header signature does not match.");

    std::vector<uint8_t> badLocal = good;
    // The first local header starts at byte 0, so this breaks the signature of a.kfl and nothing
    // in the directory.
    badLocal[1] = 'Q';
    MemoryFile local(badLocal);
    Archive localArchive(local);
    const auto entries = localArchive.ReadCentralDirectory();
    EXPECT_EQ(ErrorOf([&] { localArchive.OpenEntry(entries.at(0)); }),
              "Local File header signature does not match.");
    // The damage stays with its entry: the second one still opens through the same archive.
    EXPECT_EQ(localArchive.OpenEntry(entries.at(1)), NBytes("b = 2"));

    // A directory that lies past the file end is refused as the record is read.
    TZipLayout past = layout;
    past.directorySize = 0x7FFFFFFF;
    MemoryFile pastFile(NWriteZip(past));
    // Braces are needed: Archive(pastFile); would declare a new variable named pastFile instead of
    // building an archive from the file.
    EXPECT_EQ(ErrorOf([&] { Archive{pastFile}; }), "Central Directory lies outside of file.");
    // Offset and size add up to ten bytes more than the file has, so the bounds given by the
    // caller are checked too.
    EXPECT_EQ(ErrorOf([&] { Archive(pastFile, 10, pastFile.size); }),
              "Central Directory lies outside of file.");

    // A directory size that cuts the last record: the walk stops with an error instead of reading on.
    TZipLayout cut = layout;
    // A record is 46 fixed bytes plus its name, here 51. The claimed 61 bytes hold the first
    // record and 10 bytes of the second, too few even for its fixed part.
    cut.directorySize = 46 + 5 + 10;
    MemoryFile cutFile(NWriteZip(cut));
    EXPECT_EQ(ErrorOf([&] { Archive(cutFile).ReadCentralDirectory(); }),
              "Central Directory record exceeds the directory.");

    MemoryFile small(std::vector<uint8_t>(10, 0));
    char buffer[4];
    EXPECT_EQ(ErrorOf([&] { ReadAt(small, 11, buffer, 4); }), "Try to read outside of file end.");
    // An offset equal to the size is allowed and reads nothing; one byte further, as above, is an
    // error.
    EXPECT_EQ(ReadAt(small, 10, buffer, 0), 0u);
}

// A directory of several read-ahead windows, with records across their edges, walks in order.
TEST(ZipReader, DirectoryOfManyRecords)
{
    // Name lengths run from 12 to 51 bytes, so records take 58 to 97 bytes and fall at varying
    // positions relative to the window edges. The directory exceeds 87 000 bytes in total.
    TZipLayout layout;
    for (int i = 0; i < 1500; ++i)
        layout.items.push_back({"images/" + std::string(size_t(i % 37), 'n') + std::to_string(i) + ".png",
                                NBytes(std::to_string(i)), false});
    MemoryFile file(NWriteZip(layout));
    Archive archive(file);
    const std::vector<Entry> entries = archive.ReadCentralDirectory();
    ASSERT_EQ(entries.size(), 1500u);
    for (size_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(entries[i].name, layout.items[i].name) << i;
    // The last entry has the largest local offset, so an error adding up over the walk would show
    // here.
    EXPECT_EQ(archive.OpenEntry(entries[1499]), NBytes("1499"));
}

TEST(ZipReader, ArchivesOfTheZipTool)
{
    vesk_test::TTempDir dir("kaf_zip");
    std::filesystem::create_directories(dir / "pkg/filter/images");
    const std::vector<uint8_t> script = Repeat("@title \"x\"\n", 300);
    WriteFile(dir / "pkg/filter/main.kfl", script);
    // The literal becomes a std::string, which ends at the first zero byte, so the pattern must
    // not contain one.
    WriteFile(dir / "pkg/filter/images/tex.bin", Repeat("\x01\x02\x03", 50));
    WriteFile(dir / "pkg/tiny.txt", NBytes("t"));
    // -z takes the archive comment from standard input, hence the printf. The second call adds
    // tiny.txt with -0, which stores it uncompressed, so one archive has both methods.
    const std::string command =
        "cd '" + dir / "pkg" +
        "' && printf 'package comment' | zip -q -r -z ../a.kaf filter && zip -q -0 ../a.kaf tiny.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const std::string path = dir / "a.kaf";
    auto file = kfl_pal::GetZipFile(std::wstring(path.begin(), path.end()));
    Archive archive(*file);
    std::map<std::string, Entry> byName;
    for (const Entry& e : archive.ReadCentralDirectory())
        byName[e.name] = e;
    // Three files and the two folders, which zip -r records as entries of their own with a
    // trailing slash.
    ASSERT_EQ(byName.size(), 5u);
    EXPECT_TRUE(byName.count("filter/") && byName.count("filter/images/"));
    // The repetitive script shrinks well, so zip deflates it; 8 is deflate and 0 is stored.
    EXPECT_EQ(byName["filter/main.kfl"].method, 8);
    EXPECT_EQ(byName["tiny.txt"].method, 0);
    EXPECT_EQ(archive.OpenEntry(byName["filter/main.kfl"]), script);
    EXPECT_EQ(archive.OpenEntry(byName["filter/images/tex.bin"]), Repeat("\x01\x02\x03", 50));
    EXPECT_EQ(archive.OpenEntry(byName["tiny.txt"]), NBytes("t"));
}

TEST(PackageFile, ReadAtAndOpen)
{
    vesk_test::TTempDir dir("kaf_file");
    std::vector<uint8_t> bytes(100);
    for (int i = 0; i < 100; ++i)
        bytes[i] = uint8_t(i);
    WriteFile(dir / "p.kaf", bytes);
    const std::string path = dir / "p.kaf";
    auto file = kfl_pal::GetZipFile(std::wstring(path.begin(), path.end()));
    ASSERT_EQ(file->size, 100u);
    // The filler shows how far a read has written: byte 100 must still be 0xEE after a request for
    // more than the file holds.
    std::vector<uint8_t> buffer(1024, 0xEE);
    EXPECT_EQ(file->ReadAt(0, buffer.data(), 1024), 100u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
    EXPECT_EQ(buffer[100], 0xEE);
    // A read across the end is shortened: from 90 in a file of 100 bytes, 10 are left.
    EXPECT_EQ(file->ReadAt(90, buffer.data(), 1024), 10u);
    EXPECT_EQ(buffer[0], 90);
    // Starting exactly at the end is an error here, not a read of zero bytes.
    EXPECT_EQ(ErrorOf([&] { file->ReadAt(100, buffer.data(), 16); }), "Fail to fread.");

    EXPECT_EQ(ErrorOf([&] { kfl_pal::GetZipFile(L"/nonexistent/k.kaf"); }), "Fail to open.");
    // An empty package fails on its first read.
    WriteFile(dir / "e.kaf", {});
    const std::string empty = dir / "e.kaf";
    auto emptyFile = kfl_pal::GetZipFile(std::wstring(empty.begin(), empty.end()));
    // Opening the empty file succeeds; building the archive is what reads the end record and
    // fails.
    EXPECT_EQ(ErrorOf([&] { Archive{*emptyFile}; }), "Fail to fread.");
}

} // namespace
