// Replies of the product server and the sketch service are untrusted: any bytes must go through the
// download-name rule and the two JSON readers without a crash or a hang, and the name must stay a plain one.
#include "app/online/net_reply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool brush : {false, true}) {
        const std::string name = kv::online::NDownloadFileName(text, brush);
        if (name.empty() || name == "." || name == "..") __builtin_trap();
        if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) __builtin_trap();
    }
    kv::online::NSketchToken(text);
    kv::online::NSketchRedirect(text);
    return 0;
}
