// Comic project files travel with their page folders between machines: any bytes must open without a
// crash, never name a page outside the project folder, and what opened must save and open again with the same
// pages and numbers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/panels/project_view.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

namespace {

// The project's folder, removed with what the saves put in it when the run ends (fuzz_scratch.h).
const std::string& Folder()
{
    static const std::string folder = [] {
        const std::string p = vesk::fuzz::ScratchPath("fuzz_qvps", "project");
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/in.qvps";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    vesk::CDovidProjectView p;
    bool changed = false;
    if (!p.Open(vesk::utf8_to_nstring(path), &changed)) return 0;
    const int n = p.PageCount();
    if (p.currentPage != (n == 0 ? -1 : 0)) __builtin_trap();
    for (const vesk::CDovidPage& page : p.pages)
        if (page.Exists() && !vesk::CDovidProjectView::IsPageFileName(page.fileName)) __builtin_trap();

    p.projectPath = vesk::utf8_to_nstring(Folder() + "/out.qvps");
    if (!p.Save()) return 0;
    vesk::CDovidProjectView q;
    if (!q.Open(p.projectPath, &changed) || q.PageCount() != n) __builtin_trap();
    for (int i = 0; i < n; ++i)
        if (q.pages[size_t(i)].Exists() != p.pages[size_t(i)].Exists() ||
            q.pages[size_t(i)].spread != p.pages[size_t(i)].spread)
            __builtin_trap();
    if (q.begin != p.begin || q.dir != p.dir || q.dpi != p.dpi) __builtin_trap();
    return 0;
}
