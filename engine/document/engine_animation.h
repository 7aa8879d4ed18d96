// The animation state of a document: every top-level layer is a frame, counted from the bottom of the
// layer table (frame 0 is the lowest top-level layer, folder or not). Owned by the document engine, made
// with it and deleted with it.
//
// Besides the settings it keeps the onion skin: flattened copies of up to three frames before and after
// the active one, each with its reduced levels so that the view can draw them at any zoom. They are
// rebuilt on the thread that changes the active layer; the view reads them afterwards.
#pragma once

#include <vector>

#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;
class CDovidLayerTable;

// How a frame is flattened: by the plain copy of its layer's pixels where that is all the canvas shows of
// it, else through the compositor. Tests and benchmarks force either road.
enum class TFrameRoad : int {
    kAuto = 0,
    kPlain = 1,    // the layer's pixels alone (a folder composited alone), whatever the canvas shows
    kComposed = 2, // the compositor, whatever the frame holds
};

// What the onion images hold.
enum TOnionMode : int {
    kOnionLuminance = 0, // ink density of the frame, 8-bit
    kOnionOpacity = 1,   // the frame's alpha, 8-bit
    kOnionColor = 2,     // the frame in colour; the 32-bit copy and its levels are kept
};

class CDovidEngineAnimation
{
public:
    static constexpr int kOnionSlots = 3;

    // Every mipmap is bound to its image and sized.
    explicit CDovidEngineAnimation(CDovidEngine* e);
    ~CDovidEngineAnimation();
    CDovidEngineAnimation(const CDovidEngineAnimation&) = delete;
    CDovidEngineAnimation& operator=(const CDovidEngineAnimation&) = delete;

    CDovidEngine* Engine() const { return engine; }

    // Settings, set directly by the animation commands and the readers.
    // Animation mode: only the active frame is composited and onion images are maintained.
    bool Enabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }
    // Frame 0 is always shown, as a background, and takes no part in onion skinning.
    bool FirstFrameAlways() const { return firstFrameAlways; }
    void SetFirstFrameAlways(bool on) { firstFrameAlways = on; }
    bool ShowOnion() const { return showOnion; }
    void SetShowOnion(bool on) { showOnion = on; }
    // Onion frames wrap around the ends of the frame list (once).
    bool LoopOnion() const { return loopOnion; }
    void SetLoopOnion(bool on) { loopOnion = on; }
    int OnionMode() const { return onionMode; }
    void SetOnionMode(int mode) { onionMode = mode; }
    // Clamped to 1-120.
    int Fps() const { return fps; }
    void SetFps(int value);
    // Onion frames on each side, clamped to 1-3.
    int OnionNum() const { return onionNum; }
    void SetOnionNum(int n);
    // How the onion images flatten their frames; kAuto unless a test or benchmark forces a road.
    TFrameRoad FrameRoad() const { return frameRoad; }
    void SetFrameRoad(TFrameRoad road) { frameRoad = road; }
    // Frame number of the active layer, -1 when it has none.
    int ActiveFrame() const { return activeFrame; }

    // Table indexes of the frames' top-level layers, bottom first, as last refreshed.
    const std::vector<int>& FrameList() const { return frameList; }
    std::vector<int>& FrameList() { return frameList; }

    // Frame queries over the owning document's layer table.
    // Frame number of a layer: the number of top-level layers below it (0 for layer 0); -1 for an empty
    // table or an index outside it. A folder's contents lie directly below it, so they share its frame.
    int FrameIndex(int layer) const;
    // Table index of the frame-th top-level layer; -1 when there is none.
    int RootLayerIndex(int frame) const;
    void SetActiveFromLayer(int layer) { activeFrame = FrameIndex(layer); }
    // Whether animation mode shows the layer: it belongs to the active frame, or to frame 0 while that is
    // the background.
    bool LayerVisible(int layer) const;
    // The top-level layer of every layer's outermost folder, each frame once, bottom first.
    std::vector<int> GetFrameLayerIndex() const;
    // The same for the exporters; with the first frame as background and at least two frames, the first
    // entry moves out of the list into *bgIndex (otherwise *bgIndex is 0).
    std::vector<int> GetFrameLayerIndex_Raster(int* bgIndex) const;
    // The frame after (before) the active layer's frame; -1 at the ends, with fewer than two frames or
    // when the active layer is in none of them. No wrap-around.
    int NextIndex() const;
    int PrevIndex() const;

    // Onion images, k from 0 (nearest) to 2.
    CImageTile8* Prev(int k) { return &prev8[k]; }
    CImageTile8* Next(int k) { return &next8[k]; }
    CMipmapTile8* PrevMM(int k) { return &prev8Mipmap[k]; }
    CMipmapTile8* NextMM(int k) { return &next8Mipmap[k]; }
    CImageTile32* Prev32(int k) { return &prev32[k]; }
    CImageTile32* Next32(int k) { return &next32[k]; }
    CMipmapTile32* PrevMM32(int k) { return &prev32Mipmap[k]; }
    CMipmapTile32* NextMM32(int k) { return &next32Mipmap[k]; }

    // The document's refresh after the active layer changed (animation mode on): the frame list, the
    // active frame of the layer's outermost folder and the onion images around it.
    void AfterSetActive(int index);
    // Rebuilds the onion images around the frame of a layer; slots past OnionNum stay as they are.
    void UpdateOnion(int layer);
    // One set from a frame number: flattened when the frame exists, cleared otherwise.
    void Update(int frame, CImageTile32* image32, CMipmapTile32* mipmap32, CImageTile8* image8,
                CMipmapTile8* mipmap8);
    // Flattens one frame layer (folder or not) at full strength, as the canvas shows it, into one set.
    void Rasterize(CDovidLayer* frameLayer, CImageTile32* image32, CMipmapTile32* mipmap32,
                   CImageTile8* image8, CMipmapTile8* mipmap8);
    // Empties one set: both images uniform, both pyramids re-bound and emptied.
    static void Clear(CImageTile32* image32, CMipmapTile32* mipmap32, CImageTile8* image8,
                      CMipmapTile8* mipmap8);

private:
    CDovidEngine* engine; // not owned
    bool enabled = false;
    bool showOnion = true;
    bool loopOnion = false;
    int fps = 24;
    int onionNum = 1;
    int activeFrame = 0;
    bool firstFrameAlways = false;
    int onionMode = kOnionLuminance;
    TFrameRoad frameRoad = TFrameRoad::kAuto;
    CImageTile8 prev8[kOnionSlots];
    CImageTile8 next8[kOnionSlots];
    CMipmapTile8 prev8Mipmap[kOnionSlots];
    CMipmapTile8 next8Mipmap[kOnionSlots];
    CImageTile32 prev32[kOnionSlots];
    CImageTile32 next32[kOnionSlots];
    CMipmapTile32 prev32Mipmap[kOnionSlots];
    CMipmapTile32 next32Mipmap[kOnionSlots];
    std::vector<int> frameList;
};

// The animation-mode frame test of every layer of a document for one composition, in constant time per
// layer: made in one pass over the table (the layer table must not change while it is used). Visited
// answers as CDovidEngine::LayerVisibleAnime and Shown as CDovidEngineAnimation::LayerVisible, each of
// which walks the table for every layer it is asked about.
class CAnimeFrameTest
{
public:
    explicit CAnimeFrameTest(const CDovidEngine& e);

    // The layer belongs to no folder frame, to the first frame shown as the background, or to the active
    // layer's folder frame (any folder frame while the active layer is in none).
    bool Visited(int layer) const;
    // The layer belongs to the active frame, or to frame 0 while that is the background.
    bool Shown(int layer) const;

private:
    static constexpr int kNoFolder = -1;
    // Per layer: its frame number and the table index of its top-level folder (kNoFolder when its climb
    // ends at no top-level folder).
    std::vector<int> frame;
    std::vector<int> rootFolder;
    int count = 0;
    const CDovidLayerTable* table = nullptr;
    bool firstFrameAlways = false;
    int activeFrame = 0;
    bool background = false; // a first frame that is always shown
    int backgroundID = 0;
    bool anyFolder = true; // no active folder frame: every folder frame is visited
    int activeFolderID = 0;
};

} // namespace vesk
