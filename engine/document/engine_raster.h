// The layer compositor of a document, which flattens the layer table into pixels for saving, export,
// pixel queries, merges and transforms. Owned by the document engine.
#pragma once

namespace vesk {

class CDovidEngine;

class CDovidEngineRaster
{
public:
    explicit CDovidEngineRaster(CDovidEngine* e) : engine(e) {}
    CDovidEngineRaster(const CDovidEngineRaster&) = delete;
    CDovidEngineRaster& operator=(const CDovidEngineRaster&) = delete;

    CDovidEngine* Engine() const { return engine; }

private:
    CDovidEngine* engine; // not owned
};

} // namespace vesk
