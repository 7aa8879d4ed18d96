// The bounded parse of a native description, shared by the document reader and the thumbnail readers
// (which build without Qt and without the engine, with UTF-8 paths).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <tinyxml.h>

#include "vesk/core/base.h"

namespace vesk {

// Largest description file the reader loads.
constexpr int64_t kQVIMaxDescriptionBytes = int64_t(256) << 20;

// The bounded parse behind the readers, for callers that keep the parsed document (its elements feed the
// readers of layer children): text in memory, or a file whose size is checked against maxBytes first.
// False, with error set, for empty, oversized, too deeply nested or malformed text.
bool ParseQVIXml(const char* text, size_t length, TiXmlDocument& xml, std::string* error = nullptr);
bool LoadQVIXmlFile(const nstring& path, TiXmlDocument& xml, std::string* error = nullptr,
                    int64_t maxBytes = kQVIMaxDescriptionBytes);

} // namespace vesk
