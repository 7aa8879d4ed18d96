// The header and thumbnail of filter packages read without compiling them, over tiny packages from the
// tests' zip writer.
#include "app/kfl/kaf_header.h"

#include "kfl/ir/messages.h"
#include "tests/kfl/package/zip_support.h"
#include "tests/vesk/core/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using kfl_test::NBytes;
using kfl_test::TZipItem;
using kfl_test::TZipLayout;

namespace {

// Fixture that builds small packages in a temporary folder of its own and hands their paths to the
// readers under test. Package reuses one file name, so a path it returned earlier shows the newest
// package; a test must finish reading one before it builds the next.
class KAFHeaderTest : public ::testing::Test
{
public:
    vesk_test::TTempDir dir{"kaf_header"};

    std::wstring Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before a reader opens the returned path.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return std::filesystem::path(dir / name).wstring();
    }
    std::wstring Package(const std::vector<TZipItem>& items)
    {
        TZipLayout layout;
        layout.items = items;
        return Write("p.kaf", kfl_test::NWriteZip(layout));
    }

    // Runs after a failed assertion too, so a test that switched to Japanese can't change the
    // texts the next test sees.
    void TearDown() override { kfl_resource::SetLanguage(vesk::NLANG_EN); }
};

// ONLY_EN is left out of the Japanese table on purpose: it is the key that shows the fallback to
// English.
const char* const kJson = "{\"en\": {\"T\": \"English\", \"ONLY_EN\": \"Only English\"},"
                          " \"ja\": {\"T\": \"Japanese\"}}";

} // namespace

TEST_F(KAFHeaderTest, AnnotationsOfTheScript)
{
    struct TCase
    {
        const char* script;
        const char* title;
        const char* version;
    };
    // Each script is paired with the title and version it must give. An escaped quote keeps its
    // backslash in the result, a repeated annotation takes the last value, and whatever follows a
    // value on its line is ignored.
    const TCase cases[] = {
        {"@title \"Mosaic\"\n@version \"1.2\"\ndef x |x| { x }\n", "Mosaic", "1.2"},
        {"@title \"a\\\"b c\"\n@version \"2\"\n", "a\\\"b c", "2"},
        // Not quoted and not an identifier: the whole header goes, version included.
        {"@version \"3\"\n@title 12\n", "", ""},
        {"@title $\n@version \"3\"\n", "", ""},
        {"@title \"open\n", "", ""},
        {"# @title \"no\"\n@title \"yes\"\n", "yes", ""},
        {"let a = 1 @title \"after code\"\n", "after code", ""},
        // Matched as a prefix: "titles" is the title annotation, and its value starts at the "s".
        {"@version \"1\"\n@titles \"x\"\n", "", ""},
        {"@version    \"9\" @title \"same line is skipped\"\n", "", "9"},
        {"@title \"first\"\n@title \"second\"\n", "second", ""},
    };
    for (const TCase& c : cases) {
        const KAFHeader header = ReadKAFHeader(Package({{"f/f.kfl", NBytes(c.script)}}));
        EXPECT_EQ(header.title, c.title) << c.script;
        EXPECT_EQ(header.version, c.version) << c.script;
    }
}

TEST_F(KAFHeaderTest, IdentifiersResolveThroughThePackageTexts)
{
    const char* const script = "@title $T\n@version \"1\"\n";
    // The script lies at the top and the texts in a subfolder, so the two needn't share a folder.
    const std::wstring path = Package({{"f.kfl", NBytes(script)}, {"f/strings.json", NBytes(kJson)}});
    EXPECT_EQ(ReadKAFHeader(path).title, "English");
    kfl_resource::SetLanguage(vesk::NLANG_JA);
    // The same path read again gives the other text, so the language is applied at each read and
    // not remembered from the first one.
    EXPECT_EQ(ReadKAFHeader(path).title, "Japanese");

    // The language is still Japanese here, so this title can only come from the English table.
    const std::wstring onlyEnglish =
        Package({{"f.kfl", NBytes("@title $ONLY_EN\n")}, {"strings.json", NBytes(kJson)}});
    EXPECT_EQ(ReadKAFHeader(onlyEnglish).title, "Only English");

    // A missing key, or no texts at all, empties that field only.
    for (const std::vector<TZipItem>& items :
         {std::vector<TZipItem>{{"f.kfl", NBytes("@title $NONE\n@version \"1\"\n")},
                                {"strings.json", NBytes(kJson)}},
          std::vector<TZipItem>{{"f.kfl", NBytes("@title $T\n@version \"1\"\n")}},
          std::vector<TZipItem>{{"f.kfl", NBytes("@title $T\n@version \"1\"\n")},
                                {"strings.json", NBytes("{")}}}) {
        // The three packages have a key that no table holds, no strings.json, and a strings.json
        // cut off after its first brace. The version is a quoted literal and must survive all
        // three.
        const KAFHeader header = ReadKAFHeader(Package(items));
        EXPECT_EQ(header.title, "");
        EXPECT_EQ(header.version, "1");
    }
}

TEST_F(KAFHeaderTest, PackagesWithoutAReadableScript)
{
    const char* const script = "@title \"t\"\n";
    // ".kfl" twice in the name: no script, so no header.
    EXPECT_EQ(ReadKAFHeader(Package({{"a.kfl.kfl", NBytes(script)}})).title, "");
    // A file that merely contains ".kfl" is passed over and doesn't end the search: the script
    // behind it is still found.
    EXPECT_EQ(ReadKAFHeader(Package({{"a.kfl.txt", NBytes(script)}, {"b.kfl", NBytes(script)}})).title, "t");
    EXPECT_EQ(ReadKAFHeader(Write("text.kaf", NBytes("not a zip at all"))).title, "");
    EXPECT_TRUE(ReadKAFThumbnail(Write("text.kaf", NBytes("not a zip at all"))).empty());
    EXPECT_EQ(ReadKAFHeader(L"/nonexistent/folder/x.kaf").title, "");
    // A script above the cap is not read: the directory's size is checked before anything is inflated.
    TZipItem big{"big.kfl", NBytes(script)};
    // Only the declared size is raised, one past the cap; the data stay a few bytes long, so the
    // refusal can't come from their real length.
    big.uncompressedSize = int64_t(kKAFHeaderTextCap) + 1;
    EXPECT_EQ(ReadKAFHeader(Package({big})).title, "");
}

TEST_F(KAFHeaderTest, Thumbnail)
{
    // These bytes are no decodable image. The reader must hand them back as stored, leaving the
    // decoding to its caller.
    const std::vector<uint8_t> png = NBytes("\x89PNG fake bytes");
    EXPECT_EQ(ReadKAFThumbnail(Package({{"f.kfl", NBytes("")}, {"f/thumbnail.png", png, false}})), png);
    // A thumbnail is found without any script in the package.
    EXPECT_EQ(ReadKAFThumbnail(Package({{"f/thumbnail.png", png, true}})), png);
    EXPECT_TRUE(ReadKAFThumbnail(Package({{"f.kfl", NBytes("")}})).empty());
    TZipItem big{"thumbnail.png", png};
    big.uncompressedSize = int64_t(kKAFThumbnailCap) + 1;
    EXPECT_TRUE(ReadKAFThumbnail(Package({big})).empty());
    TZipItem corrupt{"thumbnail.png", png, false, -1, 0x1234};
    EXPECT_TRUE(ReadKAFThumbnail(Package({corrupt})).empty());
}
