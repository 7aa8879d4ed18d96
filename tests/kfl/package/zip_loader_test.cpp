// Filter packages: which entry is the script, keys of nested entries, duplicated keys, image requests by
// key, the package's strings and how their faults are reported, and errors of damaged packages.
#include "kfl/package/zip_loader.h"

#include "kfl/ir/errors.h"
#include "kfl/ir/messages.h"
#include "kfl/ir/strings_json.h"
#include "tests/kfl/package/zip_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using kfl_test::NBytes;
using kfl_test::NWriteZip;
using kfl_test::TZipItem;
using kfl_test::TZipLayout;
using namespace kfl_resource;

// Stands in for the PNG decoder: a 1 x 1 image of the first four bytes, any four bytes will do.
bool FourBytes(const std::vector<uint8_t>& bytes, vesk::CImageTile<vesk::CImage32, 128>& image)
{
    if (bytes.size() < 4 || !image.Resize(1, 1)) return false;
    image.PixelSet(
        0, 0, vesk::TBpp32::FromWord(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24));
    return true;
}

std::unique_ptr<kfl::ZipLoader> Package(const std::vector<TZipItem>& items)
{
    TZipLayout layout;
    layout.items = items;
    return std::make_unique<kfl::ZipLoader>(std::make_unique<cppunzip::MemoryFile>(NWriteZip(layout)),
                                            FourBytes);
}

TZipItem Script(const std::string& name, const std::string& title)
{
    return {name, NBytes("@title \"" + title + "\"\ndef result_u8 |x, y| { input_u8(x, y) }\n")};
}

std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

TEST(ZipLoader, ScriptChoiceAndKeys)
{
    const std::string notFound = kfl_internal::ResString(SCRIPT_NOT_FOUND);
    struct Case
    {
        const char* label;
        std::vector<TZipItem> items;
        std::string title; // of the compiled script, or the error message
    } cases[] = {
        {"a before b", {Script("b.kfl", "B"), Script("a.kfl", "A")}, "A"},
        {"upper case sorts first", {Script("a.kfl", "a"), Script("B.kfl", "B")}, "B"},
        {"suffix is lower case", {Script("main.KFL", "M")}, notFound},
        {"folder stripped", {{"filter/", {}}, Script("filter/main.kfl", "F")}, "F"},
        {"only the first folder stripped", {Script("x/y/main.kfl", "Y")}, "Y"},
        {"same key: directory order", {Script("dir/main.kfl", "Dir"), Script("main.kfl", "Top")}, "Dir"},
        {"same key, other order", {Script("main.kfl", "Top"), Script("dir/main.kfl", "Dir")}, "Top"},
        {"no script", {{"strings.json", NBytes("{}")}}, notFound},
        // A package without a script fails as such even when an entry never read is damaged.
        {"damaged unused entry", {{"img.png", NBytes("data"), true, -1, 1}}, notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string got;
        try {
            got = kfl::CompileArchive(Package(c.items))->title;
        } catch (const kfl_internal::UserError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.title);
    }

    auto loader = Package({Script("x/y/main.kfl", "Y"), {"a/b/c.png", NBytes("1234")}, {"d/", {}}});
    std::vector<std::string> keys;
    for (const auto& [key, entry] : loader->Index())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b/c.png", "y/main.kfl"}));
    EXPECT_EQ(Message([&] { loader->ReadEntry("c.png"); }),
              kfl_internal::ResFormat(RESOURCE_NOT_FOUND, std::string("c.png")));
}

TEST(ZipLoader, ImagesByKey)
{
    auto loader = Package({{"pack/tex.png", NBytes("\x10\x20\x30\x40")},
                           {"bad.png", NBytes("ab")},
                           {"broken.png", NBytes("abcd"), true, -1, 7}});
    vesk::CImageTile<vesk::CImage32, 128> image;
    ASSERT_TRUE(loader->LoadImage("tex.png", image));
    EXPECT_EQ(image.PixelGet(0, 0).Word(), 0x40302010u);
    EXPECT_FALSE(loader->LoadImage("Tex.png", image));
    EXPECT_FALSE(loader->LoadImage("bad.png", image));
    // A damaged entry is not a missing one: its error ends the compile.
    EXPECT_THROW(loader->LoadImage("broken.png", image), cppunzip::UnZipError);

    // Through the compile: the image constant of the key's entry; a key differing in case is missing.
    const std::string script = "def pic by png(\"NAME\")\ndef result_u8 |x, y| { input_u8(x, y) }\n";
    auto Compile = [&](const std::string& name) {
        std::string text = script;
        text.replace(text.find("NAME"), 4, name);
        return kfl::CompileArchive(Package({{"f/f.kfl", NBytes(text)}, {"f/tex.png", NBytes("wxyz")}}));
    };
    auto program = Compile("tex.png");
    ASSERT_EQ(program->constTensors.size(), 1u);
    EXPECT_EQ(program->constTensors[0].data, (std::vector<uint32_t>{0x7A797877u}));
    try {
        Compile("Tex.png");
        ADD_FAILURE() << "Tex.png was found";
    } catch (const kfl_parser::ParseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  kfl_internal::ResFormat(IMAGE_RESOURCE_NOT_FOUND, std::string("Tex.png")));
    }
}

TEST(ZipLoader, PackageStrings)
{
    const std::string titled = "@title $NAME\ndef result_u8 |x, y| { input_u8(x, y) }\n";
    auto named =
        Package({{"f.kfl", NBytes(titled)}, {"strings.json", NBytes(R"({"en": {"NAME": "Blur"}})")}});
    EXPECT_EQ(kfl::CompileArchive(std::move(named))->title, "Blur");
    EXPECT_TRUE(kfl::ReadArchiveStrings(*Package({Script("f.kfl", "F")})).empty());
    EXPECT_EQ(kfl::CompileArchive(Package({Script("f.kfl", "F")}))->title, "F");

    // A strings file the reader refuses: its message inside the package's own.
    std::string inner;
    try {
        kfl::JsonToResStringMap("{\"en\": ");
    } catch (const kfl_internal::UserError& e) {
        inner = e.what();
    }
    ASSERT_EQ(inner.rfind(kfl_internal::ResString(INVALID_JSON).substr(0, 20), 0), 0u) << inner;
    auto broken = Package({Script("f.kfl", "F"), {"strings.json", NBytes("{\"en\": ")}});
    EXPECT_EQ(Message([&] { kfl::CompileArchive(std::move(broken)); }),
              kfl_internal::ResFormat(STRINGS_JSON_PARSE_ERROR, inner));
    auto badLanguage = Package({Script("f.kfl", "F"), {"strings.json", NBytes(R"({"xx": {}})")}});
    EXPECT_EQ(Message([&] { kfl::CompileArchive(std::move(badLanguage)); }),
              kfl_internal::ResFormat(STRINGS_JSON_PARSE_ERROR,
                                      kfl_internal::ResFormat(UNKNOWN_LOCALE, std::string("xx"))));
}

TEST(ZipLoader, DamagedPackages)
{
    // The directory is read while the loader is built; no loader results.
    TZipLayout layout;
    layout.items = {Script("f.kfl", "F")};
    std::vector<uint8_t> bytes = NWriteZip(layout);
    const uint32_t dir = bytes[bytes.size() - 6] | (bytes[bytes.size() - 5] << 8);
    bytes[dir] = 'Q';
    EXPECT_THROW(kfl::ZipLoader(std::make_unique<cppunzip::MemoryFile>(bytes), FourBytes),
                 cppunzip::UnZipError);
    // A damaged script reaches the caller as the reader's error.
    EXPECT_THROW(kfl::CompileArchive(Package({{"f.kfl", NBytes("def x"), true, -1, 3}})),
                 cppunzip::UnZipError);
}

} // namespace
