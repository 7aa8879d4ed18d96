// The animation state of a document: every top-level layer is a frame. Owned by the document engine, made
// with it and deleted with it.
#pragma once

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

private:
    CDovidEngine* engine; // not owned
    bool enabled = false;
};

} // namespace vesk
