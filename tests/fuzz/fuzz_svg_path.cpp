// Path data from brush files and scripts: any text must read into a path without crashing, and the path
// must flatten and fit cleanly.
#include "vesk/geometry/svg_path.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Flattening a curved side costs up to 65536 points, whatever its numbers: the flattener caps it. Paths
// whose flattening would pass this many points are only read, so that every input stays cheap and the run
// spends its time on the reader.
constexpr int64_t kFlattenBudget = 1024;

int64_t FlattenCost(const vesk::CBezierPath& path)
{
    int64_t points = 1;
    for (int i = 0; i < path.Num() && points <= kFlattenBudget; ++i) {
        const bool linear = path.xSides[size_t(i)].IsLinear() && path.ySides[size_t(i)].IsLinear();
        points += linear ? 1 : path.SubdivNum(i);
    }
    return points;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    vesk::CBezierPath path;
    path.SVG_Path(text);
    if (path.xSides.size() != path.ySides.size() || path.subpathFlags.size() != path.xSides.size())
        __builtin_trap();
    // Fit flattens the path as read into its subpaths (for the bounds); the fitted path is flattened again
    // into one list.
    const int64_t cost = FlattenCost(path);
    if (cost <= kFlattenBudget) {
        path.Fit(0, 0, 100, 100);
        if (FlattenCost(path) <= kFlattenBudget) {
            std::vector<vesk::CVector2<double>> all;
            all.reserve(size_t(kFlattenBudget) + 1);
            path.ExportVertex(all);
        }
    }
    return 0;
}
