/*
 * Exercises the checks that decide whether bytes or a file look like a store, then the reading of
 * the thumbnail that a store's description points to. The header tests use plain bytes and
 * hand-made files, while most thumbnail tests build a real store in a temporary directory, with
 * the description in stream 0 and any pixels at another vidx. The store is committed and released
 * before the file is opened again by path. After a failed read the tests look at the image and the
 * size outputs to see what was touched.
 */
#include "formats/pagestore/qvz_check.h"

#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "formats/pagestore/schema.h"
#include "tests/formats/pagestore/stream_fixture.h"
#include "vesk/image/image32.h"

using namespace pagestore_test;

namespace {

TEST(QvzCheck, HeaderVersion)
{
    struct TCase
    {
        std::string bytes;
        uint8_t version;
        bool valid;
    };
    // The fourth byte is the version, and 255 stands for a header that is too short or has the
    // wrong letters. Version and validity are separate answers: "pxv\7" reports 7 yet is not
    // valid, since just 0 and 1 are accepted here. Version 0 needs the explicit length 4, because
    // a bare literal would end at the NUL and become the three-byte case.
    const TCase cases[] = {
        {"pxv", 255, false},   {std::string("pxv\0", 4), 0, true},
        {"pxv\1", 1, true},    {"pxv\2", 2, false},
        {"pxv\7", 7, false},   {"pxw\1", 255, false},
        {"Pxv\1", 255, false}, {std::string("pxv\1rest of the page", 20), 1, true},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(vesk::GetPXVFormatVersion(c.bytes.data(), c.bytes.size()), c.version) << c.bytes;
        EXPECT_EQ(vesk::IsValidPXVHeader(c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
    }
    EXPECT_EQ(vesk::GetPXVFormatVersion(nullptr, 8), 255);
}

TEST(QvzCheck, FileSizeAndHeader)
{
    struct TCase
    {
        const char* name;
        size_t size;
        std::string header;
        bool valid;
    };
    // The smallest accepted size is two pages, 2 * 65536 = 131072 bytes. The size need not be a
    // whole number of pages: 200000 lies between three and four pages and still passes.
    const TCase cases[] = {
        {"two pages, version 1", 131072, "pxv\1", true},
        {"two pages, version 0", 131072, std::string("pxv\0", 4), true},
        {"larger", 200000, "pxv\1", true},
        {"one byte short", 131071, "pxv\1", false},
        {"version 2", 131072, "pxv\2", false},
        {"wrong letters", 131072, "qxv\1", false},
    };
    vesk_test::TTempDir dir("qvzcheck");
    for (const TCase& c : cases) {
        const std::string path = dir / "f.qvz";
        Bytes bytes(c.size, 0);
        std::copy(c.header.begin(), c.header.end(), bytes.begin());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is checked. Opening it also truncates what the previous case left at
        // the same path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        EXPECT_EQ(vesk::IsValidPXVFile(vesk::utf8_to_nstring(path)), c.valid) << c.name;
    }
    EXPECT_FALSE(vesk::IsValidPXVFile(vesk::utf8_to_nstring(dir / "missing.qvz")));
    EXPECT_FALSE(vesk::IsValidPXVFile(vesk::utf8_to_nstring(dir.path())));
}

// A store with a description whose thumbnail entry is (w, h, vidx of pixels) and, when given, a stream at
// that vidx written by write.
struct TThumbFile
{
    StoreDir dir;
    Bytes pixels;

    enum class TStore { Zstd, Raw, None };
    // Builds and commits the whole file. It returns void because the ASSERT macros need that, and
    // a failed one leaves just this function, so the calling test carries on.
    void Write(int w, int h, TStore how, size_t pixelBytes)
    {
        pixels = Pattern(pixelBytes, uint32_t(w * 7 + h));
        pxvpack::PXVPackerEncode packer;
        ASSERT_TRUE(packer.Open(dir.NFile()));
        // The description must be stream 0, so its vidx is claimed before the one for the pixels.
        ASSERT_EQ(packer.AllocVidx(), 0);
        // Allocated even for TStore::None, so the description then names a vidx at which no stream
        // was written.
        const int64_t vidx = packer.AllocVidx();
        if (how == TStore::Zstd) {
            ASSERT_TRUE(packer.AddDataCompress(pixels.data(), int(pixels.size()), vidx, false));
        } else if (how == TStore::Raw) {
            // A raw stream is one method byte followed by the pixels, so it is one byte longer
            // than the pixel data.
            pagestream::StreamWriter writer(packer.Store(), vidx, pagestream::StreamWriter::TStart::Fresh);
            const uint8_t method = pxvpack::kMethodRaw;
            writer.Write(&method, 1);
            writer.Write(pixels.data(), int(pixels.size()));
        }
        flatbuffers::FlatBufferBuilder builder(1024);
        const pxvinfo::Thumbnail thumb(w, h, vidx);
        pxvinfo::PXVInfoBuilder info(builder);
        info.add_width(1000);
        info.add_thumbnail(&thumb);
        builder.Finish(info.Finish());
        pagestream::StreamWriter writer(packer.Store(), 0, pagestream::StreamWriter::TStart::Fresh);
        writer.Write(builder.GetBufferPointer(), int(builder.GetSize()));
        // The description has to be complete before the commit below, so the writer is closed here
        // and not left to its destructor, which would run after it.
        writer.Close();
        packer.CommitWithStreamGc();
    }
};

// The sizes start at -7, a value no case stores, so a test can tell outputs that were left alone
// from outputs that were set, even to 0 or -3.
struct TThumbRead
{
    bool ok = false;
    int w = -7;
    int h = -7;
};

TThumbRead ReadThumb(const StoreDir& dir, vesk::CImage32& image)
{
    TThumbRead r;
    r.ok = vesk::OpenPXVThumb(image, dir.NFile(), r.w, r.h);
    return r;
}

Bytes ImageBytes(const vesk::CImage32& image)
{
    Bytes out;
    // Copies row by row, taking width * 4 bytes from each row's own address, so any padding
    // between rows stays out of the comparison.
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(image.PixelAddressNC(0, y));
        out.insert(out.end(), row, row + size_t(image.Width()) * 4);
    }
    return out;
}

} // namespace

// Packed with zstd or stored raw, the same pixels come back row by row.
TEST(QvzThumb, ReadsZstdAndRawPixels)
{
    for (auto how : {TThumbFile::TStore::Zstd, TThumbFile::TStore::Raw}) {
        TThumbFile file;
        // 512 is the widest size tested as good, and 513 is refused below. The 512 * 37 * 4 =
        // 75776 pixel bytes exceed one page, so the raw form is read across a page edge.
        file.Write(512, 37, how, size_t(512) * 37 * 4);
        vesk::CImage32 image;
        const TThumbRead r = ReadThumb(file.dir, image);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.w, 512);
        EXPECT_EQ(r.h, 37);
        ASSERT_EQ(image.Width(), 512);
        ASSERT_EQ(image.Height(), 37);
        EXPECT_EQ(ImageBytes(image), file.pixels);
    }
}

// A thumbnail that cannot be read leaves the image as it was; once the description was read, the outputs
// hold its stored size.
TEST(QvzThumb, FailuresLeaveTheImageAlone)
{
    struct TCase
    {
        const char* name;
        int w, h;
        TThumbFile::TStore how;
        int64_t pixelBytes;
    };
    // clang-format off
    const TCase cases[] = {
        {"no pixel stream",    16, 16, TThumbFile::TStore::None, 16 * 16 * 4},
        {"four bytes short",   16, 16, TThumbFile::TStore::Zstd, 16 * 16 * 4 - 4},
        {"four bytes over",    16, 16, TThumbFile::TStore::Raw,  16 * 16 * 4 + 4},
        {"raw, short",         16, 16, TThumbFile::TStore::Raw,  100},
        {"width 0",             0, 16, TThumbFile::TStore::Zstd, 64},
        {"negative height",    16, -3, TThumbFile::TStore::Zstd, 64},
        {"wider than 512",    513,  1, TThumbFile::TStore::Zstd, 513 * 4},
    };
    // clang-format on
    for (const TCase& c : cases) {
        TThumbFile file;
        file.Write(c.w, c.h, c.how, size_t(c.pixelBytes));
        // The 3 by 2 size matches none of the cases, so a resize during a failed read would show.
        vesk::CImage32 image(3, 2);
        const TThumbRead r = ReadThumb(file.dir, image);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.w, c.w) << c.name;
        EXPECT_EQ(r.h, c.h) << c.name;
        EXPECT_EQ(image.Width(), 3) << c.name;
        EXPECT_EQ(image.Height(), 2) << c.name;
    }
}

// Files that are no store, or whose description is missing or damaged, give false without a throw.
TEST(QvzThumb, RefusesDamagedFiles)
{
    vesk::CImage32 image(3, 2);
    {
        StoreDir dir;
        // Long enough to pass the size check, but all zero, so the header letters are wrong.
        const Bytes bytes(131072, 0);
        std::ofstream(dir.File(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const TThumbRead r = ReadThumb(dir, image);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.w, -7); // not a store: the outputs stay as they were
    }
    {
        StoreDir dir;
        dir.OpenWrite()->Commit(); // no description at all
        EXPECT_FALSE(ReadThumb(dir, image).ok);
    }
    {
        StoreDir dir;
        auto store = dir.OpenWrite();
        WriteStream(*store, Pattern(300, 5)); // stream 0 holds no description
        store->Commit();
        // Releases the writing store before the file is opened for reading.
        store.reset();
        EXPECT_FALSE(ReadThumb(dir, image).ok);
    }
    {
        StoreDir dir;
        auto store = dir.OpenWrite();
        flatbuffers::FlatBufferBuilder builder(1024);
        builder.Finish(pxvinfo::PXVInfoBuilder(builder).Finish()); // a description without a thumbnail
        WriteStream(*store,
                    Bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()));
        store->Commit();
        store.reset();
        // The description itself is sound here, but it has no thumbnail to take a size from, so
        // the outputs keep -7.
        const TThumbRead r = ReadThumb(dir, image);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.w, -7);
    }
    // One image is passed through all four blocks, so this single check covers each of the failed
    // reads.
    EXPECT_EQ(image.Width(), 3);
}
