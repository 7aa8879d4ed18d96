/*
 * Writes bytes to the temporary file of a CSafeSave and passes the outcome to Commit, whose result
 * the caller gets.
 */
#include "formats/resource/resource_save.h"

#include <cstdio>

#include "formats/native/safe_save.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

namespace vesk {

std::atomic<int> gResourceFailStepForTests{CSafeSave::kStepNone};

bool NSaveResourceFile(const nstring& path, const std::string& bytes)
{
    CSafeSave save;
    save.failAt = CSafeSave::TStep(gResourceFailStepForTests.load());
    if (!save.Begin(path)) return false;
    FILE* f = NFOpen(save.Temp(), utf8_to_nstring("wb"));
    bool written = f != nullptr;
    if (f != nullptr) {
        written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first so that it runs even after a short write; it flushes buffered bytes,
        // so its failure counts too.
        written = std::fclose(f) == 0 && written;
    }
    if (save.failAt == CSafeSave::kStepWrite) written = false;
    return save.Commit(written);
}

} // namespace vesk
