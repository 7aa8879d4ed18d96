/*
 * Fills message placeholders and turns message ids into text. Placeholder positions are all found
 * in the untouched format before any output is built, so an argument that itself contains "{0}" is
 * copied as it stands.
 */
#include "kfl/ir/errors.h"

#include <algorithm>

namespace kfl_internal {

namespace detail {

std::string FormatArgList(const std::string& format, const std::vector<std::string>& args)
{
    struct TSpot
    {
        size_t at;
        size_t arg;
    };
    std::vector<TSpot> spots;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string placeholder = "{" + std::to_string(k) + "}";
        const size_t at = format.find(placeholder);
        if (at == std::string::npos)
            throw InternalError("Expect " + std::to_string(args.size()) + " arg, but no " + placeholder +
                                " in format.");
        spots.push_back({at, k});
    }
    // The copying below needs text order, not argument order: "{1} of {0}" yields argument 1 at 0,
    // then argument 0 at 7.
    std::sort(spots.begin(), spots.end(), [](const TSpot& a, const TSpot& b) { return a.at < b.at; });
    std::string out;
    size_t from = 0;
    for (const TSpot& s : spots) {
        out.append(format, from, s.at - from);
        out += args[s.arg];
        // Skips both braces and the digits: 3 characters for {0}, 4 for {10}.
        from = s.at + 2 + std::to_string(s.arg).size();
    }
    out.append(format, from, std::string::npos);
    return out;
}

} // namespace detail

std::string ResString(kfl_resource::ResId id)
{
    return kfl_resource::ResourceString(id);
}

void InternalCheck(bool condition, kfl_resource::ResId id)
{
    if (!condition) throw InternalError(id);
}

} // namespace kfl_internal
