// The merged-image cache of a document: the composite of the whole layer stack, kept for the views and
// the navigator. Owned by the document engine, which tells it of every canvas resize.
#pragma once

namespace vesk {

class CDovidEngine;

class CDovidEngineMerged
{
public:
    explicit CDovidEngineMerged(CDovidEngine* e) : engine(e) {}
    CDovidEngineMerged(const CDovidEngineMerged&) = delete;
    CDovidEngineMerged& operator=(const CDovidEngineMerged&) = delete;

    CDovidEngine* Engine() const { return engine; }
    // The canvas is now width x height.
    void OnResize(int w, int h)
    {
        width = w;
        height = h;
    }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    CDovidEngine* engine; // not owned
    int width = 0;
    int height = 0;
};

} // namespace vesk
