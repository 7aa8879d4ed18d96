/*
 * Pulls the title and version values out of a package's script with a small hand-written scanner,
 * and fetches the undecoded bytes of its thumbnail. For a header, the script entry is found by
 * suffix, read under a size cap and scanned; each value is then resolved, a literal as it stands
 * and a $ name through strings.json. The scanner reports bad input by throwing, which the public
 * functions turn into an empty result, while a text that cannot be found empties only its own
 * field.
 */
#include "app/kfl/kaf_header.h"

#include "kfl/front/parser.h"
#include "kfl/ir/errors.h"
#include "kfl/ir/strings_json.h"
#include "kfl/package/package_file.h"
#include "kfl/package/zip_reader.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kfl_header {

namespace {

struct THeaderValue
{
    int kind = 0; // 0 none, 1 literal text, 2 identifier of a package text
    std::string text;
};

// Reads the annotations by hand, knowing nothing of the language's strings or comments beyond "#" lines.
class CAnnotationScanner
{
public:
    // Only a reference to the text is kept, so the string must outlive the scanner.
    explicit CAnnotationScanner(const std::string& text) : text(text) {}

    // After an annotation with another name, the rest of its line is passed over. A repeated name
    // overwrites its earlier value, and the scan ends as soon as both names have been found, so
    // later lines are not looked at.
    std::map<std::string, THeaderValue> Scan()
    {
        static const char* const kNames[] = {"title", "version"};
        std::map<std::string, THeaderValue> found;
        while (At(pos) >= 0) {
            const int c = At(pos);
            if (c == '#') {
                SkipLine();
            } else if (c == '@') {
                ++pos;
                for (const char* name : kNames) {
                    const std::string n(name);
                    if (text.compare(pos, n.size(), n) != 0) continue;
                    pos += n.size();
                    found[n] = ParseValue();
                    break;
                }
                if (found.size() == 2) break;
                SkipLine();
            } else {
                ++pos;
            }
        }
        return found;
    }

private:
    // The byte at i, or -1 at the end of the text and at a byte 0xFF.
    int At(size_t i) const
    {
        if (i >= text.size()) return -1;
        // Going through unsigned char keeps bytes above 0x7F, as in Japanese titles, from turning
        // negative and being taken for the end. A byte 0xFF cannot occur in valid UTF-8.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        return c == 0xFF ? -1 : int(c);
    }

    void SkipLine()
    {
        while (At(pos) >= 0 && At(pos) != '\n')
            ++pos;
        if (At(pos) == '\n') ++pos;
    }

    // The start is clamped because substr beyond the end throws std::out_of_range, which is no
    // runtime_error and would get past the handlers below.
    std::string Next3() const { return text.substr(std::min(pos, text.size()), 3); }

    static bool IdentifierByte(int c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    // Leaves pos just behind the value, so that Scan can skip what is left of the line. "Blur" in
    // quotes gives kind 1 with the text Blur, $TITLE_MOSAIC gives kind 2 with TITLE_MOSAIC, and
    // anything else throws, which costs the whole header.
    THeaderValue ParseValue()
    {
        while (At(pos) == ' ')
            ++pos;
        THeaderValue value;
        if (At(pos) == '"') {
            ++pos;
            value.kind = 1;
            for (;;) {
                const int c = At(pos);
                if (c < 0) throw std::runtime_error("No close double quote found");
                if (c == '"') {
                    ++pos;
                    break;
                }
                // The backslash and the byte after it are both copied unchanged, so an escaped
                // quote does not end the value.
                if (c == '\\') {
                    if (At(pos + 1) < 0) throw std::runtime_error("Invalid EOF just after back slash.");
                    value.text += text[pos];
                    value.text += text[pos + 1];
                    pos += 2;
                    continue;
                }
                value.text += char(c);
                ++pos;
            }
        } else if (At(pos) == '$') {
            ++pos;
            if (!IdentifierByte(At(pos))) throw std::runtime_error("Invalid identifier: " + Next3());
            value.kind = 2;
            while (IdentifierByte(At(pos)))
                value.text += text[pos++];
        } else {
            throw std::runtime_error("Invalid title valud: " + Next3());
        }
        return value;
    }

    const std::string& text;
    size_t pos = 0;
};

// The entry's text when its directory size is within the cap; nothing above it.
std::optional<std::string> ReadCappedText(cppunzip::Archive& archive, int64_t index, uint64_t cap)
{
    const std::vector<cppunzip::Entry> entries = archive.ReadCentralDirectory();
    const cppunzip::Entry& entry = entries[size_t(index)];
    if (entry.uncompressedSize > cap || entry.compressedSize > cap) return std::nullopt;
    const std::vector<uint8_t> bytes = archive.OpenEntry(entry);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

int64_t FindEntryBySuffix(const cppunzip::Archive& archive, const std::string& suffix)
{
    int64_t index = 0;
    for (auto it = archive.begin(); it != archive.end(); ++it, ++index) {
        const std::string& name = it->name;
        // With the suffix .kfl, a.kfl matches (found at 1, and 5 - 4 = 1) but a.kfl.kfl does not
        // (found at 1, and 9 - 4 = 5). Without the size test, a name one byte shorter than the
        // suffix would match, the wrapped difference being equal to npos.
        if (name.size() >= suffix.size() && name.find(suffix) == name.size() - suffix.size()) return index;
    }
    return -1;
}

KAFHeader ReadHeader(cppunzip::Archive& archive)
{
    KAFHeader header;
    try {
        const int64_t script = FindEntryBySuffix(archive, ".kfl");
        if (script < 0) return {};
        const std::optional<std::string> text = ReadCappedText(archive, script, kKAFHeaderTextCap);
        if (!text) return {};
        const std::map<std::string, THeaderValue> values = CAnnotationScanner(*text).Scan();

        std::optional<kfl::ScriptStrings> strings;
        // Loads strings.json for the first $ value and reuses it for the second, so a header of
        // literals alone never opens it. A failed load throws and leaves strings unset.
        auto Strings = [&]() -> const kfl::ScriptStrings& {
            if (!strings) {
                const int64_t json = FindEntryBySuffix(archive, "strings.json");
                if (json < 0) throw kfl_internal::UserError(kfl_resource::RESOURCE_NOT_FOUND, "strings.json");
                const std::optional<std::string> jsonText = ReadCappedText(archive, json, kKAFHeaderTextCap);
                if (!jsonText)
                    throw kfl_internal::UserError(kfl_resource::RESOURCE_NOT_FOUND, "strings.json");
                kfl::ScriptStrings map;
                for (auto& [language, texts] : kfl::JsonToResStringMap(*jsonText))
                    map[int32_t(language)] = std::move(texts);
                strings = std::move(map);
            }
            return *strings;
        };
        for (const auto& [name, value] : values) {
            std::string resolved;
            try {
                if (value.kind == 1) {
                    resolved = value.text;
                } else if (value.kind == 2) {
                    const std::optional<std::string> found = kfl::LookupScriptString(Strings(), value.text);
                    if (!found) throw kfl_internal::UserError(kfl_resource::RESOURCE_NOT_FOUND, value.text);
                    resolved = *found;
                }
            } catch (const kfl_internal::UserError&) {
                // Only this field is lost: the loop goes on, so a title without its text still
                // leaves the version intact.
                resolved.clear();
            }
            (name == "title" ? header.title : header.version) = std::move(resolved);
        }
    } catch (const std::runtime_error&) {
        return {};
    }
    return header;
}

std::vector<uint8_t> ReadThumbnail(cppunzip::Archive& archive)
{
    try {
        const int64_t index = FindEntryBySuffix(archive, "thumbnail.png");
        if (index < 0) return {};
        const std::vector<cppunzip::Entry> entries = archive.ReadCentralDirectory();
        const cppunzip::Entry& entry = entries[size_t(index)];
        if (entry.uncompressedSize > kKAFThumbnailCap || entry.compressedSize > kKAFThumbnailCap) return {};
        return archive.OpenEntry(entry);
    } catch (const std::runtime_error&) {
        return {};
    }
}

} // namespace kfl_header

KAFHeader ReadKAFHeader(const std::wstring& path)
{
    try {
        // The archive is built on *file, so file is declared first and destroyed last.
        std::unique_ptr<cppunzip::File> file = kfl_pal::GetZipFile(path);
        cppunzip::Archive archive(*file);
        return kfl_header::ReadHeader(archive);
    } catch (const std::runtime_error&) {
        return {};
    }
}

std::vector<uint8_t> ReadKAFThumbnail(const std::wstring& path)
{
    try {
        std::unique_ptr<cppunzip::File> file = kfl_pal::GetZipFile(path);
        cppunzip::Archive archive(*file);
        return kfl_header::ReadThumbnail(archive);
    } catch (const std::runtime_error&) {
        return {};
    }
}
