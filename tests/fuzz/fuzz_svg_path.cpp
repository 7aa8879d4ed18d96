// Path data from brush files and scripts: any text must read into a path without crashing, and the path
// must flatten and fit cleanly.
#include "vesk/geometry/svg_path.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    vesk::CBezierPath path;
    path.SVG_Path(text);
    if (path.xSides.size() != path.ySides.size() || path.subpathFlags.size() != path.xSides.size())
        __builtin_trap();
    // Flattening costs up to 65536 points a side; keep each run small.
    if (path.Num() <= 32) {
        std::vector<std::vector<vesk::CVector2<double>>> lists;
        path.ExportVertex(lists);
        path.Fit(0, 0, 100, 100);
        std::vector<vesk::CVector2<double>> all;
        path.ExportVertex(all);
    }
    return 0;
}
