// The colour management of a document: its profiles and the display transform. Owned by the engine.
#pragma once

namespace vesk {

class CDovidEngineCMS
{
public:
    CDovidEngineCMS() = default;
    CDovidEngineCMS(const CDovidEngineCMS&) = delete;
    CDovidEngineCMS& operator=(const CDovidEngineCMS&) = delete;
};

} // namespace vesk
