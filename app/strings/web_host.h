// The host of the product's web site: the one place it is written. The web-service client connects to it
// as its primary host (a setting that starts with this value), and the string tables name it in their
// texts; the table generator reads it from here, so the two can never disagree.
#pragma once

namespace kv::strings {

inline constexpr char kProductWebHost[] = "kestvormel.example";

} // namespace kv::strings
