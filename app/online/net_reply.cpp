#include "app/online/net_reply.h"

#include <picojson.h>

#include <exception>

namespace kv::online {

namespace {

const char kNoName[] = "NONAME";

// Parses a whole JSON object; false for anything else (including trailing garbage).
bool ParseObject(const std::string& body, picojson::object& out)
{
    picojson::value v;
    std::string error;
    std::string::const_iterator end;
    try {
        end = picojson::parse(v, body.begin(), body.end(), &error);
    } catch (const std::exception&) {
        // The reader throws on a number out of the double range ("1e999"): a malformed reply like any other.
        return false;
    }
    if (!error.empty() || !v.is<picojson::object>()) return false;
    for (; end != body.end(); ++end)
        if (*end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') return false;
    out = v.get<picojson::object>();
    return true;
}

std::string NonEmptyString(const picojson::object& o, const char* key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->second.is<std::string>()) return std::string();
    return it->second.get<std::string>();
}

} // namespace

std::string NDownloadFileName(const std::string& header, bool cutExtension)
{
    std::string name = kNoName;
    const size_t first = header.find('"');
    const size_t last = header.rfind('"');
    if (first != std::string::npos) {
        name = first == last ? header.substr(first + 1) : header.substr(first + 1, last - first - 1);
        if (cutExtension) {
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos) name.erase(dot);
        }
    }
    // The server names the file; only its last component may reach a path.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (name.find('\0') != std::string::npos) name.erase(name.find('\0'));
    if (name.empty() || name == "." || name == "..") name = kNoName;
    return name;
}

std::string NSketchToken(const std::string& body)
{
    picojson::object o;
    if (!ParseObject(body, o)) return std::string();
    return NonEmptyString(o, "token");
}

std::string NSketchRedirect(const std::string& body)
{
    picojson::object o;
    if (!ParseObject(body, o)) return std::string();
    const auto it = o.find("data");
    if (it == o.end() || !it->second.is<picojson::object>()) return std::string();
    return NonEmptyString(it->second.get<picojson::object>(), "redirect_url");
}

} // namespace kv::online
