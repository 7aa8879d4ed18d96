// The single-file header and the thumbnail readers, built into both libraries: the application's (wide
// paths) and the Qt-free one of the thumbnail provider (UTF-8 paths). This file runs in both test
// programs against one table of files, sound and damaged, with the results written out in full, so both
// builds give the same answer for every file or one of them fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/native/qvi_info_thumb.h"
#include "formats/native/qvp_header.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/file.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

using Bytes = std::string;

// A file that cannot be opened comes back as an empty string, just like one that holds nothing.
// The bytes are copied into the result while the reader still exists, so the caller does not
// depend on its buffer.
Bytes Read(const std::string& path)
{
    CFileRead f;
    return f.Open(utf8_to_nstring(path)) ? Bytes(reinterpret_cast<const char*>(f.Buffer()), f.Length())
                                         : Bytes();
}

// The mode "wb" empties an existing file, which lets a loop write one path again for each case
// without leftovers of a longer predecessor. Empty input still creates a file, of length zero. A
// failed open ends only this helper: ASSERT_NE returns from here and the calling test goes on.
void Write(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Stores the lowest byte first, whatever the machine's own order: 0x01020304 at 12 puts 04 03 02
// 01 into bytes 12 to 15. It overwrites and does not extend, so the string must already reach at +
// 4.
void PutU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char(v >> (8 * i));
}

// The 3 x 2 thumbnail's bytes B, G, R, A.
Bytes Pixels()
{
    Bytes p(24, 0);
    // The values run 5, 42, 79, 116 and wrap at 256, so byte 7 is 264 - 256 = 8. As 37 is odd, no
    // two of the 24 bytes are equal, and a swapped channel, pixel or row shows in a comparison.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = char(i * 37 + 5);
    return p;
}

// The container: the thumbnail stored and compressed, one cut short, one a little longer, one larger than
// any thumbnail.
Bytes Container(const vesk_test::TTempDir& dir)
{
    const std::string path = dir / "c.bin";
    CPackerEncode pack;
    EXPECT_TRUE(pack.Open(utf8_to_nstring(path)));
    // The zeros take 300 * 1024 = 307200 bytes, more than the 262144 of 256 x 256 pixels at four
    // bytes each.
    const Bytes pixels = Pixels(), zeros(300 << 10, '\0');
    EXPECT_TRUE(pack.AddData(pixels.data(), int32_t(pixels.size()), "thumb", 0));
    EXPECT_TRUE(pack.AddData(pixels.data(), int32_t(pixels.size()), "zthumb", 1));
    EXPECT_TRUE(pack.AddData(pixels.data(), 20, "short", 0));
    EXPECT_TRUE(pack.AddData((pixels + "more").data(), int32_t(pixels.size() + 4), "long", 0));
    EXPECT_TRUE(pack.AddData(zeros.data(), int32_t(zeros.size()), "huge", 1));
    // The container has to be saved before its file is read back on the next line.
    EXPECT_TRUE(pack.Save());
    return Read(path);
}

Bytes Join(const Bytes& xml, const Bytes& container)
{
    // The length is given because the text holds zero bytes: without it the string would end after
    // the seven letters. Bytes 12 to 15 then take the description's length and 16 to 19 the
    // container's, so the description starts at 20 and the container at 20 + xml.size().
    Bytes file("qvipack\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
    PutU32(file, 12, uint32_t(xml.size()));
    PutU32(file, 16, uint32_t(container.size()));
    return file + xml + container;
}

Bytes Description(const std::string& root, const std::string& thumb)
{
    return "<Qvidesk " + root + ">" + thumb + "<Layers/></Qvidesk>";
}

TEST(QvpThumbBuilds, EveryFileGivesTheSameAnswerInBothBuilds)
{
    vesk_test::TTempDir dir("kv_qvp_thumb");
    const Bytes container = Container(dir);
    const std::string size = "width=\"640\" height=\"480\"";
    const Bytes good = Description(size, "<Thumb width=\"3\" height=\"2\" bin=\"thumb\"/>");
    const Bytes sound = Join(good, container);
    // Two damaged copies: one spells the magic "qviPack", the other claims a description as long
    // as the whole file, which from offset 20 would end 20 bytes past the end.
    Bytes magic = sound, longX = sound;
    magic[3] = 'P';
    PutU32(longX, 12, uint32_t(sound.size()));

    // The thumbnail's result and the document's size are expected separately, since a refused
    // thumbnail can still come with the size of a readable description.
    struct TCase
    {
        const char* what;
        Bytes file;
        bool thumb;
        int docWidth, docHeight; // -1: not reached
    };
    // clang-format off
    const std::vector<TCase> cases = {
        {"stored thumbnail", sound, true, 640, 480},
        {"compressed entry", Join(Description(size, "<Thumb width=\"3\" height=\"2\" bin=\"zthumb\"/>"), container), true, 640, 480},
        {"numbers read by their leading digits", Join(Description("width=\"640.5\" height=\"480px\"", "<Thumb width=\"3x\" height=\"+2\" bin=\"thumb\"/>"), container), true, 640, 480},
        {"container with trailing bytes", sound + "zz", true, 640, 480},
        {"no Thumb", Join(Description(size, ""), container), false, 640, 480},
        {"entry cut short", Join(Description(size, "<Thumb width=\"3\" height=\"2\" bin=\"short\"/>"), container), false, 640, 480},
        {"no such entry", Join(Description(size, "<Thumb width=\"3\" height=\"2\" bin=\"none\"/>"), container), false, 640, 480},
        {"entry longer than the thumbnail", Join(Description(size, "<Thumb width=\"3\" height=\"2\" bin=\"long\"/>"), container), false, 640, 480},
        {"thumbnail of 65536 x 65536", Join(Description(size, "<Thumb width=\"65536\" height=\"65536\" bin=\"huge\"/>"), container), false, 640, 480},
        {"entry larger than any thumbnail", Join(Description(size, "<Thumb width=\"3\" height=\"2\" bin=\"huge\"/>"), container), false, 640, 480},
        {"thumbnail 257 wide", Join(Description(size, "<Thumb width=\"257\" height=\"2\" bin=\"thumb\"/>"), container), false, 640, 480},
        {"width not a number", Join(Description(size, "<Thumb width=\"abc\" height=\"2\" bin=\"thumb\"/>"), container), false, 640, 480},
        {"negative height", Join(Description(size, "<Thumb width=\"3\" height=\"-2\" bin=\"thumb\"/>"), container), false, 640, 480},
        {"another root", Join("<Other " + size + "/>", container), false, -1, -1},
        {"description not XML", Join("<Qvidesk width=\"640\"", container), false, -1, -1},
        {"container cut inside the thumbnail", sound.substr(0, 20 + good.size() + 132 + 10), false, -1, -1},
        {"wrong magic", magic, false, -1, -1},
        {"description past the end", longX, false, -1, -1},
        {"shorter than the header", sound.substr(0, 19), false, -1, -1},
        {"empty file", Bytes(), false, -1, -1},
    };
    // clang-format on
    const Bytes pixels = Pixels();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A name beyond ASCII: both builds hand it to the system as the same UTF-8 bytes.
        const std::string path = dir / "Seite_\xC3\xBC_\xE7\x94\xBB.qvp";
        Write(path, c.file);
        // A refused file leaves the image as it was.
        CImage32 thumb;
        // The image starts at 5 x 5, a size that no thumbnail in the table has, so its width
        // afterwards tells whether it was touched.
        ASSERT_TRUE(thumb.Resize(5, 5));
        int w = -1, h = -1;
        EXPECT_EQ(qvpthumb::OpenQVPThumb(&thumb, utf8_to_nstring(path), &w, &h), c.thumb);
        EXPECT_EQ(w, c.docWidth);
        EXPECT_EQ(h, c.docHeight);
        if (c.thumb) {
            ASSERT_EQ(thumb.Width(), 3);
            ASSERT_EQ(thumb.Height(), 2);
            // Each row is fetched by its own address, so nothing is assumed about how the image
            // spaces its rows; 12 bytes are three pixels of four.
            for (int y = 0; y < 2; ++y)
                EXPECT_EQ(std::memcmp(thumb.PixelAddress(0, y), pixels.data() + y * 12, 12), 0) << y;
        } else {
            EXPECT_EQ(thumb.Width(), 5);
        }
        std::vector<char> text;
        int64_t offset = -1, end = -1;
        const bool header = qvpthumb::OpenQVPPrepareMem(utf8_to_nstring(path), text, &offset, &end);
        // The header alone can be good where the description is not: the two named cases give no
        // document size, yet their lengths fit the file and this call succeeds.
        EXPECT_EQ(header, c.docWidth != -1 || std::string(c.what) == "another root" ||
                              std::string(c.what) == "description not XML");
        if (header) {
            // The buffer is one byte longer than the description. With a description of 100 bytes
            // the offset is 120 and the buffer holds 101.
            EXPECT_EQ(text.size(), size_t(offset - 20) + 1);
            // The end may lie before the end of the file, as in the case with two trailing bytes.
            EXPECT_LE(end, int64_t(c.file.size()));
        }
    }
}

// The pair reader takes the container only at the length its caller expects.
TEST(QvpThumbBuilds, PairReaderWantsTheContainerAtItsLength)
{
    vesk_test::TTempDir dir("kv_qvi_thumb");
    const Bytes container = Container(dir);
    const std::string xml = dir / "d\xC3\xA9.qvi", bin = dir / "d\xC3\xA9.qvibin";
    Write(xml, Description("width=\"64\" height=\"32\"", "<Thumb width=\"3\" height=\"2\" bin=\"zthumb\"/>"));
    Write(bin, container);
    struct TCase
    {
        int64_t length;
        bool thumb;
        int docWidth;
    };
    // The exact length, one less and one more. A wrong length also withholds the document's width,
    // unlike a bad thumbnail entry in the single file. The offset passed is 0 because here the
    // container is a file of its own.
    for (const TCase& c :
         {TCase{int64_t(container.size()), true, 64}, TCase{int64_t(container.size()) - 1, false, -1},
          TCase{int64_t(container.size()) + 1, false, -1}}) {
        SCOPED_TRACE(c.length);
        CImage32 thumb;
        ASSERT_TRUE(thumb.Resize(5, 5));
        int w = -1, h = -1;
        EXPECT_EQ(
            qvithumb::OpenQVIThumb(&thumb, utf8_to_nstring(xml), utf8_to_nstring(bin), 0, c.length, &w, &h),
            c.thumb);
        EXPECT_EQ(w, c.docWidth);
        EXPECT_EQ(thumb.Width(), c.thumb ? 3 : 5);
        if (c.thumb) {
            // Comparing the second row, which starts at byte 12, also shows that the compressed
            // entry was unpacked.
            EXPECT_EQ(std::memcmp(thumb.PixelAddress(0, 1), Pixels().data() + 12, 12), 0);
        }
    }
}

} // namespace
} // namespace vesk
