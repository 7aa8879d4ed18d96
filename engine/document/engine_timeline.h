// The document's timeline record: its engine and whether the timeline is in use. Owned by the engine.
#pragma once

namespace vesk {

class CDovidEngine;

class CDovidEngineTimeline
{
public:
    explicit CDovidEngineTimeline(CDovidEngine* e) : engine(e) {}
    CDovidEngineTimeline(const CDovidEngineTimeline&) = delete;
    CDovidEngineTimeline& operator=(const CDovidEngineTimeline&) = delete;

    CDovidEngine* Engine() const { return engine; }
    bool Enabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }

private:
    CDovidEngine* engine; // not owned
    bool enabled = false;
};

} // namespace vesk
