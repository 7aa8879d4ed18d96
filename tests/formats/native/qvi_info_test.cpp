#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_element_hooks.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_info.h"
#include "formats/native/qvi_info_thumb.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

using Bytes = std::string;

struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("kv_qvinfo") {}
    nstring operator/(const std::string& name) const { return utf8_to_nstring(TTempDir::operator/(name)); }
};

// Replaces the file if it exists, which lets a test reuse one name many times. Binary mode keeps
// the bytes as they are on platforms that translate line ends.
void Store(const nstring& path, const Bytes& bytes)
{
    std::ofstream f(nstring_to_utf8(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// A single-file document from a description and one container entry.
nstring Join(const TempDir& dir, const Bytes& xml, const Bytes& entry, const char* name = "thumb")
{
    // The names are fixed, so each call overwrites the files of the call before it. The pair stays
    // on disk after the merge, and the first test opens it directly.
    Store(dir / "j.qvi", xml);
    CPackerEncode pack;
    // EXPECT is used rather than ASSERT because ASSERT macros need a function returning void, and
    // this one returns a path.
    EXPECT_TRUE(pack.Open(dir / "j.qvibin"));
    EXPECT_TRUE(pack.AddData(entry.data(), int32_t(entry.size()), name, 1));
    EXPECT_TRUE(pack.Save());
    EXPECT_TRUE(CDovidFileQVP::Merge(dir / "j.qvi", dir / "j.qvibin", dir / "j.qvp"));
    return dir / "j.qvp";
}

// Width and height are passed as text so that a case can supply "abc" or "-2" as easily as a
// number.
Bytes Thumb(const char* w, const char* h)
{
    return std::string("<Qvidesk width=\"40\" height=\"30x\"><Thumb width=\"") + w + "\" height=\"" + h +
           "\" bin=\"thumb\"/></Qvidesk>";
}

TEST(QviThumb, ReadsTheStoredPixelsAndRefusesWhatTheEntryCannotBack)
{
    TempDir dir;
    // Four pixels of four bytes, 16 in all, for a 2 by 2 image. None of the bytes is zero, since a
    // string built from a literal ends at the first zero byte.
    const Bytes pixels = "\x01\x02\x03\xFF\x04\x05\x06\xFF\x07\x08\x09\xFF\x0A\x0B\x0C\x80";
    {
        CImage32 out;
        int w = -1, h = -1;
        ASSERT_TRUE(qvpthumb::OpenQVPThumb(&out, Join(dir, Thumb("2", "2"), pixels), &w, &h));
        // Lenient numbers: "30x" reads as 30.
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 30);
        ASSERT_EQ(out.Width(), 2);
        ASSERT_EQ(out.Height(), 2);
        // The first four bytes 01 02 03 FF form the word 0xFF030201, lowest byte first. The last
        // four, 0A 0B 0C 80, give 0x800C0B0A at (1, 1).
        EXPECT_EQ(out.PixelGet(0, 0).Word(), 0xFF030201u);
        EXPECT_EQ(out.PixelGet(1, 1).Word(), 0x800C0B0Au);
        // The pair form reads the same pixels.
        CImage32 pair;
        ASSERT_TRUE(qvithumb::OpenQVIThumb(&pair, dir / "j.qvi", dir / "j.qvibin", 0,
                                           GetFileSize(dir / "j.qvibin"), nullptr, nullptr));
        EXPECT_EQ(pair.PixelGet(1, 0).Word(), out.PixelGet(1, 0).Word());
        EXPECT_EQ(pair.PixelGet(1, 1).Word(), out.PixelGet(1, 1).Word());
        // A container of another length is not read.
        EXPECT_FALSE(qvithumb::OpenQVIThumb(&pair, dir / "j.qvi", dir / "j.qvibin", 0,
                                            GetFileSize(dir / "j.qvibin") + 1, nullptr, nullptr));
    }
    struct TCase
    {
        const char* what;
        Bytes xml;
        Bytes entry;
    };
    // Each case breaks one condition and leaves the others intact. The 257 by 1 image, for
    // instance, comes with its full 257 * 4 = 1028 bytes, so a short entry cannot be the cause of
    // the refusal.
    const std::vector<TCase> cases = {
        {"entry one byte short", Thumb("2", "2"), pixels.substr(0, 15)},
        {"larger than 256", Thumb("257", "1"), Bytes(257 * 4, 'x')},
        {"zero width", Thumb("abc", "2"), pixels},
        {"negative", Thumb("-2", "-2"), pixels},
        {"entry named elsewhere", "<Qvidesk><Thumb width=\"1\" height=\"1\" bin=\"other\"/></Qvidesk>",
         pixels},
        {"no thumbnail", "<Qvidesk width=\"40\" height=\"30\"/>", pixels},
        {"another root", "<Other><Thumb width=\"1\" height=\"1\" bin=\"thumb\"/></Other>", pixels},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CImage32 out;
        int w = -1, h = -1;
        EXPECT_FALSE(qvpthumb::OpenQVPThumb(&out, Join(dir, c.xml, c.entry), &w, &h));
    }
    // Without "Thumb" the document's size is still reported.
    CImage32 out;
    // Starting from -1 proves that the reader writes both values even though it returns false.
    int w = -1, h = -1;
    EXPECT_FALSE(
        qvpthumb::OpenQVPThumb(&out, Join(dir, "<Qvidesk width=\"40\" height=\"30\"/>", pixels), &w, &h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
}

TEST(QviThumb, LeadingIntegers)
{
    // Reading stops at the first character that is not a digit, so "12px" gives 12 and "x1" gives
    // 0. Values beyond 32 bits stop at the nearest limit instead of wrapping. Unlike strtol, a
    // leading space is not skipped, so " 5" gives 0.
    const std::pair<const char*, int32_t> cases[] = {
        {"12", 12},
        {"12px", 12},
        {"-7", -7},
        {"+3", 3},
        {"", 0},
        {"x1", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {" 5", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(qvithumb::LeadingInt(text), value) << text;
    EXPECT_EQ(qvithumb::LeadingInt(nullptr), 0);
}

// A saved document: the thumbnail of the single file is the one the pair stores.
TEST(QviThumb, SavedDocumentsGiveTheSameThumbnailInBothForms)
{
    TempDir dir;
    CDovidEngineParam param;
    CDovidEngine e(param);
    e.Initialize(600, 300);
    CDovidLayer* l = e.AddLayer32(false, false);
    // Only the left half of the 600 by 300 canvas is painted, so the thumbnail has two distinct
    // sides.
    test::FillRect(l->Img32(), NRECT(0, 0, 300, 300), TBpp32::FromWord(0xFFFF0000));
    CQVISaveInfo a, b;
    ASSERT_TRUE(CDovidFileQVP::Save(&e, dir / "d.qvp", &a));
    ASSERT_TRUE(CDovidFileQVI::Save(&e, dir / "d.qvi", &b));
    CImage32 single, pair;
    int w = 0, h = 0;
    ASSERT_TRUE(qvpthumb::OpenQVPThumb(&single, dir / "d.qvp", &w, &h));
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 300);
    ASSERT_TRUE(qvithumb::OpenQVIThumb(&pair, dir / "d.qvi", dir / "d.qvibin", 0,
                                       GetFileSize(dir / "d.qvibin"), nullptr, nullptr));
    // The sizes must agree first, because the loop below takes its bounds from one image and reads
    // both.
    ASSERT_EQ(single.Width(), pair.Width());
    ASSERT_EQ(single.Height(), pair.Height());
    EXPECT_LE(single.Width(), 256);
    for (int y = 0; y < single.Height(); ++y)
        for (int x = 0; x < single.Width(); ++x)
            ASSERT_EQ(single.PixelGet(x, y).Word(), pair.PixelGet(x, y).Word()) << x << "," << y;
}

TEST(QviDocumentInfo, SummaryOfADescription)
{
    TempDir dir;
    // The comic frame reader belongs to the vector layer unit; a stand-in reads one attribute here.
    CQVIElementHooks& hooks = QVIElementHooks();
    // A copy by value, taken before the table is changed through the reference; it is assigned
    // back at the end of the test.
    const CQVIElementHooks saved = hooks;
    hooks.readComicTemplate = [](const TiXmlElement* s, TComicTemplate& t) {
        double v = 0;
        // A missing or non-numeric attribute returns false and leaves the template as it was.
        if (s->QueryDoubleAttribute("innerWidth", &v) != TIXML_SUCCESS) return false;
        t.innerWidth = v;
        return true;
    };
    // Two comic frames count, 10 in the first layer and 20 in the third, and the later one
    // supplies innerWidth. The frame with 99 sits in a 32bpp layer and is left out, though that
    // layer still counts towards the three.
    const Bytes two = "<Qvidesk width=\"640\" height=\"480\"><Layers>"
                      "<Layer type=\"vector\"><S type=\"comic\" innerWidth=\"10\"/><S type=\"line\"/></Layer>"
                      "<Layer type=\"32bpp\" bin=\"thumb\"><S type=\"comic\" innerWidth=\"99\"/></Layer>"
                      "<Layer type=\"vector\"><S type=\"comic\" innerWidth=\"20\"/></Layer>"
                      "</Layers><ComicGuide dpi=\"350\" bleed=\"0.5\"/></Qvidesk>";
    CQVIDocumentInfo info;
    // The container entry holds plain text instead of pixels, which shows that the summary does
    // not depend on the layer data being readable.
    ASSERT_TRUE(CDovidFileQVP::OpenDocumentInfo(Join(dir, two, "entry"), &info));
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    // No "dpi" reads as 0, not the initial 600.
    EXPECT_EQ(info.dpi, 0);
    EXPECT_EQ(info.layerCount, 3);
    EXPECT_EQ(info.comicTemplateCount, 2);
    EXPECT_EQ(info.comicTemplate.innerWidth, 20.0);
    EXPECT_TRUE(info.comicGuide.inUse);
    EXPECT_EQ(info.comicGuide.dpi, 350);

    // Reused for a file without a guide: the guide read before stays; the numbers start again.
    Store(dir / "plain.qvi", "<Qvidesk dpi=\"72\"/>");
    ASSERT_TRUE(info.Open(dir / "plain.qvi"));
    EXPECT_EQ(info.dpi, 72);
    EXPECT_EQ(info.layerCount, 0);
    EXPECT_EQ(info.comicTemplateCount, 0);
    EXPECT_EQ(info.comicGuide.dpi, 350);
    EXPECT_TRUE(info.comicGuide.inUse);

    // Three different failures follow: a well-formed file with another root, XML that does not
    // parse, and a single file of only seven bytes.
    Store(dir / "other.qvi", "<Other/>");
    EXPECT_FALSE(info.Open(dir / "other.qvi"));
    Store(dir / "broken.qvi", "<Qvidesk");
    EXPECT_FALSE(info.Open(dir / "broken.qvi"));
    Store(dir / "short.qvp", "qvipack");
    EXPECT_FALSE(CDovidFileQVP::OpenDocumentInfo(dir / "short.qvp", &info));
    hooks = saved;
}

} // namespace
} // namespace vesk
