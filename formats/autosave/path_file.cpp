/*
 * Reads and replaces a small UTF-8 text file that holds one document path. Reading falls back to a
 * fixed text on failure, while writing goes through CSafeSave, from Begin over the temporary to
 * Commit, so that the old file gives way only to a complete new one.
 */
#include "formats/autosave/path_file.h"

#include <cstdio>
#include <string>

#include "formats/native/safe_save.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

// A side file holds one path; anything longer is not one.
constexpr long kMaxSideFileBytes = 1 << 20;

const nchar* Untitled()
{
    static const nstring text = utf8_to_nstring("Untitled");
    return text.c_str();
}

} // namespace

std::atomic<int> DovidPXVPathFile::failStepForTests{0};

nstring DovidPXVPathFile::LoadPathFrom(const nstring& sideFilePath)
{
    FILE* f = NFOpen(sideFilePath, utf8_to_nstring("rb"));
    if (f == nullptr) return Untitled();
    std::string bytes;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    // ftell answers -1 on failure, which the range test catches before the size is used for the
    // buffer.
    ok = ok && size >= 0 && size <= kMaxSideFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = size == 0 || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok) return Untitled();
    // An empty file gives an empty string here, not "Untitled".
    return utf8_to_nstring(bytes);
}

bool DovidPXVPathFile::SavePathTo(const nstring& sideFilePath, const nstring& text)
{
    if (sideFilePath.empty()) return false;
    CSafeSave save;
    save.failAt = CSafeSave::TStep(failStepForTests.load());
    if (!save.Begin(sideFilePath)) return false;
    const std::string bytes = nstring_to_utf8(text);
    FILE* f = NFOpen(save.Temp(), utf8_to_nstring("wb"));
    bool written = f != nullptr;
    if (f != nullptr) {
        written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose stands first so that it runs even after a short write; it also flushes, so its
        // failure counts as a failed write.
        written = std::fclose(f) == 0 && written;
    }
    return save.Commit(written);
}

void DovidPXVPathFile::RemovePathFile()
{
    if (!path.empty() && IsFileExists(path)) NRemoveFile(path);
}

bool WritePXVPathFile(const nstring& sideFilePath, const nstring& documentPath)
{
    const nstring side = sideFilePath;
    const nstring text = documentPath;
    return DovidPXVPathFile::SavePathTo(side, text);
}

} // namespace vesk
