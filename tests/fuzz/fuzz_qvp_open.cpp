// Whole single-file documents opened as a double-click opens them: the header checked, the description
// copied out to a private temporary and read, the container read in place behind it, into a live
// document. fuzz_qvp_file has the header and thumbnail readers alone. The seeds are small documents of a
// few layer kinds each, written by the program's own save.
//
// Every input must open or be refused with a reason, and leave no temporary behind: the process gets a
// temporary folder of its own, so a copy of the description that outlives its open is seen at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/native/qvi_open_info.h"
#include "formats/native/qvp_file.h"
#include "tests/fuzz/fuzz_document.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

namespace {

constexpr const char* kTarget = "fuzz_qvp_open";

// The private temporary folder of this process, made before anything asks for it.
const std::string& TempFolder()
{
    static const std::string folder = [] {
        const std::string base = vesk::fuzz::ScratchPath(kTarget, "tmp");
        ::mkdir(base.c_str(), 0700);
        ::setenv("TMPDIR", base.c_str(), 1);
        return vesk::nstring_to_utf8(vesk::NTempPath());
    }();
    return folder;
}

// Whether a copy of a description is still in the temporary folder.
bool DescriptionLeft(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool left = false;
    while (const dirent* e = ::readdir(dir))
        left = left || std::string(e->d_name).rfind("_qvidesk_qvi_tmp_", 0) == 0;
    ::closedir(dir);
    return left;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vesk;
    const std::string& temp = TempFolder();
    static const std::string path = fuzz::ScratchPath(kTarget, "doc.qvp");
    if (!fuzz::WriteScratch(path, data, size)) return 0;
    // One document for the whole run, emptied after each input (fuzz_document.h).
    fuzz::CFuzzDocument& engine = fuzz::RunDocument(false);
    CQVIOpenInfo info;
    const bool opened = CDovidFileQVP::Open(&engine, utf8_to_nstring(path), nullptr, &info, nullptr);
    if (opened ? engine.LayerCount() < 1 : info.error.empty()) __builtin_trap();
    if (DescriptionLeft(temp)) __builtin_trap();
    fuzz::FreeLayers(engine);
    return 0;
}
