// The animation state of a document: every top-level layer is a frame. Owned by the document engine, made
// with it and deleted with it.
#pragma once

#include <vector>

namespace vesk {

class CDovidEngine;

class CDovidEngineAnimation
{
public:
    explicit CDovidEngineAnimation(CDovidEngine* e) : engine(e) {}
    CDovidEngineAnimation(const CDovidEngineAnimation&) = delete;
    CDovidEngineAnimation& operator=(const CDovidEngineAnimation&) = delete;

    CDovidEngine* Engine() const { return engine; }
    // Animation mode: frames and onion skin follow the active layer only while it is on.
    bool Enabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }
    // Frame 0 is always shown, as a background.
    bool FirstFrameAlways() const { return firstFrameAlways; }
    void SetFirstFrameAlways(bool on) { firstFrameAlways = on; }
    // Table indexes of the frames' top-level layers, bottom first, as last refreshed.
    const std::vector<int>& FrameList() const { return frameList; }
    std::vector<int>& FrameList() { return frameList; }

private:
    CDovidEngine* engine; // not owned
    bool enabled = false;
    bool firstFrameAlways = false;
    std::vector<int> frameList;
};

} // namespace vesk
