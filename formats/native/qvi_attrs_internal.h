// Attribute reading and writing shared by the readers and writers of the native description's elements:
// whole-text, locale-independent numbers, an element reader that stops at the first malformed number, and
// the fetch of one companion entry.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/xml_zlib.h"

namespace vesk::qvi_xml {

// Whole-text decimal with an optional sign, within 32 bits.
inline bool ParseInt(const std::string& text, int32_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last || *first == '+') return false;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

// Whole-text floating-point number, locale-independent.
inline bool ParseReal(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last || *first == '+') return false;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

// A real taken as an integer: truncated toward zero, clamped to 32 bits, NaN as 0.
inline int32_t Truncate(double v)
{
    if (!(v == v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Attribute reads of one element. Once a number without a documented fallback turns out malformed the
// element is ended: that and every later read gives its default.
class CAttrs
{
public:
    CAttrs(const TiXmlElement& element, std::vector<std::string>* warnings) : e(element), warnings(warnings)
    {
    }

    std::string Text(const char* name) const { return Attribute(&e, name); }
    bool Present(const char* name) const { return !ended && !Text(name).empty(); }

    int32_t Int(const char* name, int32_t fallback)
    {
        if (ended) return fallback;
        const std::string text = Text(name);
        if (text.empty()) return fallback;
        int32_t v = 0;
        if (ParseInt(text, v)) return v;
        End(name, text);
        return fallback;
    }
    // A number with documented values for empty and malformed text; never ends the element.
    int32_t IntOr(const char* name, int32_t empty, int32_t malformed) const
    {
        if (ended) return empty;
        const std::string text = Text(name);
        if (text.empty()) return empty;
        int32_t v = 0;
        return ParseInt(text, v) ? v : malformed;
    }
    double Real(const char* name, double fallback)
    {
        if (ended) return fallback;
        const std::string text = Text(name);
        if (text.empty()) return fallback;
        double v = 0;
        if (ParseReal(text, v)) return v;
        End(name, text);
        return fallback;
    }
    bool Bool(const char* name, bool fallback) const
    {
        return ended ? fallback : ToBool(Text(name), fallback);
    }
    // Only "true" counts.
    bool True(const char* name) const { return !ended && ToBool(Text(name)); }

    bool Ended() const { return ended; }
    // The attribute that ended the element and its text (cut to 32 bytes).
    const std::string& EndedName() const { return endedName; }
    const std::string& EndedText() const { return endedText; }

private:
    void End(const char* name, const std::string& text)
    {
        ended = true;
        endedName = name;
        endedText = text.substr(0, 32);
        if (warnings)
            warnings->push_back(std::string("\"") + e.Value() + "\": \"" + name + "\" is not a number (\"" +
                                text.substr(0, 32) + "\"); the rest of the element is ignored");
    }

    const TiXmlElement& e;
    std::vector<std::string>* warnings;
    bool ended = false;
    std::string endedName;
    std::string endedText;
};

inline void SetInt(TiXmlElement& e, const char* name, int32_t v)
{
    e.SetAttribute(name, IntToString(v).c_str());
}
inline void SetReal(TiXmlElement& e, const char* name, double v)
{
    e.SetAttribute(name, DoubleToString(v).c_str());
}
inline void SetBool(TiXmlElement& e, const char* name, bool v)
{
    e.SetAttribute(name, BoolToString(v).c_str());
}
inline TiXmlElement* AddChild(TiXmlNode& parent, const char* name)
{
    return parent.InsertEndChild(TiXmlElement(name))->ToElement();
}

// The companion entry of that name. found tells a missing entry from a damaged one (or one larger than
// maxBytes, what its reader can use); the payload (C allocator) is the caller's.
// Throws std::bad_alloc when memory for the payload ran out.
struct CEntry
{
    bool found = false;
    bool damaged = false;
    uint8_t* data = nullptr;
    int64_t length = 0;

    CEntry(CPackerDecode* container, const std::string& name, int64_t maxBytes = INT32_MAX)
    {
        if (container == nullptr || name.empty()) return;
        TPackerHeader header;
        std::memset(&header, 0, sizeof header);
        bool outOfMemory = false;
        if (container->Get(name.c_str(), header, data, maxBytes, &outOfMemory)) {
            found = true;
            length = header.rawSize;
        } else if (outOfMemory) {
            // Memory that ran out is no damage of the entry: the open it is read in refuses as memory.
            throw std::bad_alloc();
        } else {
            damaged = header.magic == kPackerMagic;
        }
    }
    ~CEntry() { std::free(data); }
    CEntry(const CEntry&) = delete;
    CEntry& operator=(const CEntry&) = delete;
};

} // namespace vesk::qvi_xml
