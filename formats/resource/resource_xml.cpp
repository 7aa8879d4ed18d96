#include "formats/resource/resource_xml_internal.h"

#include <charconv>
#include <cmath>
#include <typeinfo>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

namespace vesk::resource_xml {

double ToReal(const char* text, size_t length)
{
    const char* p = text;
    const char* end = text + length;
    // The number parser takes a leading minus only; one plus sign is allowed in front of digits as well.
    if (p < end && *p == '+' && p + 1 < end && p[1] != '-' && p[1] != '+') ++p;
    double value = 0;
    const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (p == end || error != std::errc() || stop != end || !std::isfinite(value))
        throw boost::bad_lexical_cast(typeid(std::string), typeid(double));
    return value;
}

} // namespace vesk::resource_xml
