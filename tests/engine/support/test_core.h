// A document description for tests: a core of a given size and resolution with no tool, control, align
// or system settings, and the switches tests flip directly.
#pragma once

#include "engine/base/core.h"

namespace vesk::test {

class TestCore : public CDovidCore
{
public:
    TestCore() : CDovidCore(nullptr, nullptr, nullptr, nullptr) {}
    TestCore(CDovidTool* t, CDovidControl* c, CDovidAlign* a, CDovidSystem* s) : CDovidCore(t, c, a, s) {}
    explicit TestCore(int w, int h, int dpi = kDefaultDpi) : CDovidCore(nullptr, nullptr, nullptr, nullptr)
    {
        Resize(w, h);
        SetDpi(dpi);
    }
    void SetUpkeep(bool on) { updateMipmap = on; }
};

} // namespace vesk::test
