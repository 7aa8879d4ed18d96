// What a caller asks of one open of a native document and what the open reports back: which layers get
// their pixels, whether the layers are added to the open document or update it, and the layers whose
// pixels could not be read, the creation time and the time spent per layer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

class COpenBudget;

// Largest layer id taken from a file. Ids beyond it (and negative ones) are given fresh ones by the open, so
// that the id sums of the add mode and the next free id always fit an int.
constexpr int kQVIMaxLayerID = 1 << 24;

class CQVIOpenInfo
{
public:
    // Set to 1 when the description has no "CreateTime", or when the add or update mode kept the document's
    // settings; never cleared by the open, so callers start it at 0.
    int32_t createTimeMissing = 0;
    // "CreateTime" in seconds since 1970, sign-extended from 32 bits.
    uint64_t createTime = 0;
    // Layers whose pixels were wanted but not read whole (no usable companion, no entry, a damaged entry),
    // in document order. The caller warns the user with these names.
    std::vector<std::wstring> missingLayers;
    // Layers of the file the document had no room for (a document holds at most 1024 layers).
    int32_t layersLeftOut = 0;

    // Add the file's layers above the active layer of the open document, ids shifted past its own.
    bool addLayers = false;
    // Find each layer by id among the document's layers instead of creating it.
    bool updateLayers = false;
    // Rebuild each layer's derived data after its pixels are loaded.
    bool refreshLayers = true;
    // Draw each vector layer's objects into its image. A document read only to be composited leaves them
    // out: the compositor draws the objects itself, slice by slice.
    bool drawVectors = true;
    // Pixels of visible layers only.
    bool visibleOnly = false;
    // 0: no pixel entry is read at all.
    int32_t loadImage = 1;
    // -1: every layer gets its pixels; otherwise only the "Layer" element at this position.
    int32_t targetLayer = -1;

    // What the open may allocate: each layer is counted against it as it is built (its painted tiles, as
    // the file declares them, before they are decoded), and an open that would pass it fails with
    // memoryRefused set and nothing of the file in the document. Null: a budget of what is free now.
    COpenBudget* budget = nullptr;
    bool memoryRefused = false;
    // The canvas the description declares, once it is read: what a refusal names.
    int32_t width = 0;
    int32_t height = 0;
    // The largest bitmap material the layers hold with its pixels, once the description is read: a refusal
    // names it in the canvas's place where it holds more pixels than the canvas.
    int32_t materialWidth = 0;
    int32_t materialHeight = 0;
    // The progress callback asked to stop (between layers or between the bands of a layer's tiles): the
    // open failed, a new document holds nothing of the file, and layers added to an open document are left
    // for the caller to take back.
    bool canceled = false;

    // Milliseconds spent on each "Layer" element that made or found a layer, with the layer's name.
    std::vector<std::pair<int64_t, std::wstring>> loadTimes;
    // Why the open failed, or what it met on the way (malformed values, skipped elements), one line each.
    std::string error;
    std::vector<std::string> warnings;
};

} // namespace vesk
