#include "formats/native/qvi_xml.h"

#include <algorithm>
#include <string>

#include "vesk/core/file.h"

namespace vesk {

namespace {

// Deepest element nesting the reader accepts; the XML parser recurses once per level.
constexpr int kMaxDepth = 256;

// Conservative nesting depth of the elements in text, computed the way the parser walks it (comments,
// declarations and CDATA skipped, quoted attribute values skipped inside tags). Stops counting past limit.
int NestingDepth(const char* p, const char* end, int limit)
{
    int depth = 0, deepest = 0;
    auto skipTo = [&p, end](const char* token) {
        const size_t n = std::char_traits<char>::length(token);
        for (; p + n <= end; ++p)
            if (std::equal(token, token + n, p)) {
                p += n;
                return;
            }
        p = end;
    };
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (end - p >= 4 && std::equal(p, p + 4, "<!--")) {
            p += 4;
            skipTo("-->");
        } else if (end - p >= 9 && std::equal(p, p + 9, "<![CDATA[")) {
            p += 9;
            skipTo("]]>");
        } else if (end - p >= 2 && (p[1] == '?' || p[1] == '!')) {
            p += 2;
            skipTo(">");
        } else if (end - p >= 2 && p[1] == '/') {
            p += 2;
            skipTo(">");
            --depth;
        } else {
            ++p;
            char quote = 0;
            bool selfClosing = false;
            for (; p < end; ++p) {
                if (quote) {
                    if (*p == quote) quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '>') {
                    selfClosing = p[-1] == '/';
                    ++p;
                    break;
                }
            }
            if (!selfClosing && ++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        }
    }
    return deepest;
}

} // namespace

bool ParseQVIXml(const char* text, size_t length, TiXmlDocument& xml, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (text == nullptr || length == 0) return fail("the description is empty");
    if (NestingDepth(text, text + length, kMaxDepth) > kMaxDepth)
        return fail("the description nests too deeply");
    // The parser reads up to a terminating zero, but steps over a UTF-8 lead byte by the length it
    // announces: zeros past the end keep a lead byte at the very end from carrying it beyond the buffer.
    std::string copy(text, length);
    copy.append(8, '\0');
    xml.Clear();
    xml.Parse(copy.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (xml.Error()) return fail(std::string("the description is not well-formed XML: ") + xml.ErrorDesc());
    return true;
}

bool LoadQVIXmlFile(const nstring& path, TiXmlDocument& xml, std::string* error, int64_t maxBytes)
{
    const int64_t size = GetFileSize(path);
    if (size <= 0 || size > maxBytes) {
        if (error)
            *error =
                size <= 0 ? "the description file is missing or empty" : "the description file is too large";
        return false;
    }
    CFileRead file;
    if (!file.Open(path) || int64_t(file.Length()) > maxBytes) {
        if (error) *error = "cannot read the description file";
        return false;
    }
    return ParseQVIXml(reinterpret_cast<const char*>(file.Buffer()), size_t(file.Length()), xml, error);
}

} // namespace vesk
