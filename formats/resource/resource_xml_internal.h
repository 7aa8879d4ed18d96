// The value forms shared by the brush, gradient and palette files: how reals, integers, flags and names
// are written into attributes and read back. Readers are lenient about words and flags, but a number that
// does not convert throws boost::bad_lexical_cast, so that the reader of a whole element can abandon it at
// one place.
#pragma once

#include <cstring>
#include <string>

#include <tinyxml.h>

#include "vesk/core/string_convert.h"

namespace vesk::resource_xml {

// A real over the whole text: decimal or exponent notation with an optional sign. Text that is not of
// that form, and a value that is not finite ("nan", "inf"), throws boost::bad_lexical_cast.
double ToReal(const char* text, size_t length);
inline double ToReal(const std::string& text)
{
    return ToReal(text.data(), text.size());
}

// The attribute's text; empty when absent.
inline const char* Raw(const TiXmlElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v ? v : "";
}
// Present and not empty.
inline bool Has(const TiXmlElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v && *v;
}
inline bool Is(const TiXmlElement* e, const char* name, const char* word)
{
    return std::strcmp(Raw(e, name), word) == 0;
}

inline double RealDef(const TiXmlElement* e, const char* name, double fallback)
{
    const char* v = Raw(e, name);
    return *v ? ToReal(v, std::strlen(v)) : fallback;
}
inline void ReadReal(const TiXmlElement* e, const char* name, double& field)
{
    const char* v = Raw(e, name);
    if (*v) field = ToReal(v, std::strlen(v));
}
inline int IntDef(const TiXmlElement* e, const char* name, int fallback)
{
    const char* v = Raw(e, name);
    return *v ? StrToInt(v) : fallback;
}
inline void ReadInt(const TiXmlElement* e, const char* name, int& field)
{
    const char* v = Raw(e, name);
    if (*v) field = StrToInt(v);
}
// Strict: exactly "true".
inline bool Flag(const TiXmlElement* e, const char* name)
{
    return Is(e, name, "true");
}
// "true", "false", anything else the fallback.
inline bool FlagDef(const TiXmlElement* e, const char* name, bool fallback)
{
    const char* v = Raw(e, name);
    if (std::strcmp(v, "true") == 0) return true;
    if (std::strcmp(v, "false") == 0) return false;
    return fallback;
}
inline std::wstring Text(const TiXmlElement* e, const char* name)
{
    return utf8_to_unicode(Raw(e, name));
}

inline void SetReal(TiXmlElement* e, const char* name, double v)
{
    e->SetAttribute(name, DoubleToString(v).c_str());
}
inline void SetInt(TiXmlElement* e, const char* name, int v)
{
    e->SetAttribute(name, IntToString(v).c_str());
}
inline void SetBool(TiXmlElement* e, const char* name, bool v)
{
    e->SetAttribute(name, v ? "true" : "false");
}
inline void SetText(TiXmlElement* e, const char* name, const std::wstring& v)
{
    e->SetAttribute(name, unicode_to_utf8(v).c_str());
}

// Appends a new child element and returns it.
inline TiXmlElement* AddChild(TiXmlElement* parent, const char* name)
{
    return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

} // namespace vesk::resource_xml
