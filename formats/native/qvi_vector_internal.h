// Attribute reads of the vector-layer and 3D scene readers: numbers that must parse whole and lie in the
// drawing range, the first failure remembered so that the caller can end the layer there.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include <tinyxml.h>

#include "formats/native/qvi_attrs_internal.h"
#include "formats/native/qvi_vector.h"

namespace vesk::qvi_xml {

class CStrictAttrs
{
public:
    explicit CStrictAttrs(const TiXmlElement& element) : e(element) {}

    std::string Text(const char* name) const { return Attribute(&e, name); }
    bool Present(const char* name) const { return !Text(name).empty(); }

    // An empty or absent text gives empty; a malformed or out-of-range one fails the element.
    double Real(const char* name, double empty = 0.0)
    {
        if (failed) return empty;
        const std::string text = Text(name);
        if (text.empty()) return empty;
        double v = 0;
        if (ParseReal(text, v) && std::isfinite(v) && std::fabs(v) <= CDovidFileQVIVector::kMaxCoordinate)
            return v;
        Fail(name, text);
        return empty;
    }
    int32_t Int(const char* name, int32_t empty = 0)
    {
        if (failed) return empty;
        const std::string text = Text(name);
        if (text.empty()) return empty;
        int32_t v = 0;
        if (ParseInt(text, v)) return v;
        Fail(name, text);
        return empty;
    }
    bool True(const char* name) const { return ToBool(Text(name)); }

    // Fails the element for a reason of the caller's.
    void Fail(const std::string& why)
    {
        if (failed) return;
        failed = true;
        reason = std::string("\"") + e.Value() + "\": " + why;
    }
    bool Failed() const { return failed; }
    const std::string& Reason() const { return reason; }

private:
    void Fail(const char* name, const std::string& text)
    {
        Fail(std::string("\"") + name + "\" is not a usable number (\"" + text.substr(0, 32) + "\")");
    }

    const TiXmlElement& e;
    bool failed = false;
    std::string reason;
};

} // namespace vesk::qvi_xml
