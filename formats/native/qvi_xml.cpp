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

// Length of the well-formed UTF-8 sequence at p (a byte below 0x80 is one), or 0 when the bytes there are
// no scalar value: a stray continuation byte, a lead byte without its continuations, an overlong form, a
// surrogate or a value past U+10FFFF.
size_t Utf8SequenceAt(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (size_t(end - p) < n || p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

// The text with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD. The parser steps
// over a lead byte by the length it announces, so a stray lead byte inside a value swallows the quote that
// ends it; the values it read would then be written back as text that reads differently.
std::string CleanUtf8(const char* text, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    std::string out;
    out.reserve(length + 8);
    while (p < end) {
        const unsigned char* run = p;
        while (p < end && *p < 0x80)
            ++p;
        out.append(reinterpret_cast<const char*>(run), size_t(p - run));
        if (p == end) break;
        const size_t n = Utf8SequenceAt(p, end);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++p;
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
    return out;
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
    // The parser reads up to a terminating zero; the zeros past the end are a second guard, after the
    // cleaning, against a lead byte at the very end carrying it beyond the buffer.
    std::string copy = CleanUtf8(text, length);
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
