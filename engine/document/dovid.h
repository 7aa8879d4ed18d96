// Static engine-wide switches of the application, shared by every document. Holds the members the tool
// state reads; the rest of the class joins it here.
#pragma once

#include <atomic>

namespace vesk {

class CDovid
{
public:
    // The alternative subtract-selection modifier setting.
    static bool SelectSubAlt() { return g_selectSubAlt.load(std::memory_order_relaxed); }
    static void SetSelectSubAlt(bool b) { g_selectSubAlt.store(b, std::memory_order_relaxed); }

private:
    static inline std::atomic<bool> g_selectSubAlt{false};
};

} // namespace vesk
