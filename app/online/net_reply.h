// Readers of what the product server and the sketch service send back. Every byte of a reply is untrusted:
// these are pure functions over the received text, without Qt, so that the fuzz target runs them as the
// client does.
#pragma once

#include <string>

namespace kv::online {

// The file name a store download is saved under, from its Content-Disposition header text: the text
// between the first and the last double quote (everything after a single quote), "NONAME" without one.
// cutExtension (brush sets) drops the last "." and what follows. The result is reduced to its last path
// component; a name that is then empty, "." or ".." becomes "NONAME".
std::string NDownloadFileName(const std::string& header, bool cutExtension);

// The posting token of a token reply: the non-empty string member "token" of a JSON object, else empty.
std::string NSketchToken(const std::string& body);

// The address of an upload reply: the non-empty string "data"."redirect_url" of a JSON object, else empty.
std::string NSketchRedirect(const std::string& body);

} // namespace kv::online
