// Loading the layer list of a page-store description into a document: layers are created one by one on the
// calling thread, their streams read there, and the decoding and everything after it run as chains of
// futures on the CPU pool, so the layers of a document load in parallel. The loader blocks until every
// chain has finished.
//
// Stored kinds are the describer's (TPXVLayerKind). A vector layer's objects are read by LoadLayerVector
// (doc_vector.h).
//
// Descriptions come from untrusted files: the layer count, layer, mask and material sizes are checked
// against the engine's limits before anything is sized; tile groups check their own records. A layer
// whose stream is missing or damaged loads without those pixels and is listed in the open's missingLayers;
// a page-store error fails the load once every started chain has finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "formats/pagedoc/doc_describe.h"
#include "formats/pagedoc/tile_group.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/schema.h"
#include "vesk/core/progress.h"
#include "vesk/runtime/future.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;
class CFontList;

// Most layers a document takes from a description; the entries beyond are counted, not loaded.
constexpr uint32_t kPXVMaxLayers = 1024;

class COpenBudget;

// What an open found; the caller creates it and reads it afterwards.
struct PXVOpenInfo
{
    int32_t createTimeMissing = 0;
    int64_t createTime = 0;
    // Layers that lost pixels: a pixel or mask stream missing from the store, a packed entry the decoder
    // refuses, a tile group that does not decode, a vector object whose pixels could not be read. The caller
    // tells the user. Filled from the pool's threads under mutex, so in no fixed order.
    std::vector<std::wstring> missingLayers;
    // Entries that would have made a layer, left out because the document held as many layers as it can.
    int32_t layersLeftOut = 0;
    // What the open may allocate, counted before each layer is made (null: what is free now); an open that
    // would pass it fails with memoryRefused set.
    COpenBudget* budget = nullptr;
    bool memoryRefused = false;
    // The canvas the description declares, once it is read: what a refusal names.
    int32_t width = 0;
    int32_t height = 0;
    // The largest bitmap material the layers hold with its pixels, once the description is read: a refusal
    // names it in the canvas's place where it holds more pixels than the canvas.
    int32_t materialWidth = 0;
    int32_t materialHeight = 0;
    // The progress callback asked to stop the open (of a document, or of layers added to one): no layer
    // was begun after the answer, the tiles not yet decoded were left, and the open fails.
    bool canceled = false;
    // Milliseconds from a layer's creation to the end of its loading, in completion order, with names.
    std::vector<int64_t> loadTimes;
    std::vector<std::wstring> loadTimeNames;
    std::mutex mutex;

    void AddLoadTime(int64_t milliseconds, const std::wstring& name);
    void AddMissingLayer(const std::wstring& name);
};

// The open's settings for the layer loader.
struct LayersLoadInfo
{
    PXVOpenInfo* openInfo = nullptr;
    uint8_t formatVersion = 255;
    CFontList* fontList = nullptr;
    bool attach = false;
    TProgressCallback progress = nullptr;
    bool addMode = false;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    int32_t idBase = -1;
    // In add mode, the new id of the last entry read (-1 when none or when its id is -1).
    int32_t lastLayerId = -1;
};

// Whether e is memory or a thread the system refused (a refused allocation, the pool's out-of-memory error,
// a thread that could not start): an open that meets it is refused as one whose memory ran out, never as a
// damaged file. Where it is, the open's budget (openInfo->budget) is marked exhausted and
// openInfo->memoryRefused set.
bool NRanOutOfMemory(const std::exception& e, PXVOpenInfo* openInfo);

// Creates and loads every entry of layers while the document has room (the rest are counted in
// openInfo.layersLeftOut); returns once every layer has finished. Vector layers are drawn last, on the
// calling thread, telling info.progress between the bands of the drawing; a stop asked there ends the
// load as one asked between layers does (openInfo.canceled). FException (the failure of greatest code)
// when any layer failed or the budget (openInfo.budget, else what is free) ran out before a layer; the
// layers made so far stay in the engine.
void LoadLayersBlocking(const pxvinfo::Layers* layers, CDovidEngine* engine,
                        pxvpack::PXVPackerDecode& decoder, LayersLoadInfo& info);

// Reads a packed entry: EmptyVidxError "Empty Vidx in PackerGet" for a stream the store does not hold, a
// damaged stream as FException code 2; otherwise the decoder's answer (data then a malloc'd buffer the
// caller frees).
bool PackerGet(pxvpack::PXVPackerDecode& decoder, int64_t vidx, uint8_t& method, int64_t& size, void*& data,
               int64_t maxSize = pxvpack::kMaxEntrySize);

// The stream list of a layer image or a mask: the group list when present and not empty, else [vidx] for a
// valid vidx, else empty.
std::vector<int64_t> StoredStreams(const flatbuffers::Vector<int64_t>* groups, int64_t vidx);

// The engine layer of a stored raster kind (0-3, 8), named; false when the engine refuses it. image
// receives the tile image its pixels load into.
bool AddLayerOfStoredKind(uint8_t kind, CDovidEngine* engine, CImageTileX& image, CDovidLayer*& layer,
                          const std::wstring& name);

// Where the loading stages of an image of w x h pixels run: NExecutor_Inline (on the calling thread, done on
// return) for an image of a few tiles, else NExecutor_CPUPool.
NExecutorType NLoadExecutor(int64_t w, int64_t h);

// Sizes the layer and loads the tile groups of streams into image. In attach mode the layer keeps streams
// as its stored list and the marks of the tiles read (a single unmapped stream is dropped instead). False,
// with the layer listed in openInfo.missingLayers, when a single stream is not in the store, a packed entry
// is refused or a group does not decode (the tiles read stay). progress receives units adding up to 10.
// firstLevelDone (when given) asks for level 0 of the layer's own pyramid to be reduced from each tile as it
// is decoded, where the layer keeps a pyramid of the image's depth that the next OnUpdateAsync rebuilds:
// it receives what to pass to that rebuild (null when nothing is fed). The streams of a large image are
// read on the CPU pool, so decoder must stay until the future is done; those of an image of a few tiles
// are read on the calling thread, the future done on return. Once stop (may be null; it must live until
// the future is done) is set, the tiles not yet begun are left and the load is false.
Future<bool> LoadLayerTiles(pxvpack::PXVPackerDecode& decoder, CDovidLayer* layer, const CImageTileX& image,
                            const std::vector<int64_t>& streams, int32_t width, int32_t height,
                            PXVOpenInfo* openInfo, bool attach, std::function<void(int)> progress,
                            std::shared_ptr<const std::vector<uint8_t>>* firstLevelDone = nullptr,
                            const std::atomic<bool>* stop = nullptr);

// The stored mask of entry: false when it cannot be made, its single stream is not in the store or its
// groups cannot all be read (its stored list is then emptied); never an error.
Future<bool> LoadLayerMask(const pxvinfo::Layer* entry, CDovidLayer* layer, pxvpack::PXVPackerDecode& decoder,
                           bool attach);
// One group into image: -1 is true, an entry that cannot be decoded or a group that does not decode false,
// a missing stream an error.
// marks (covering the image) receive what the store holds of each decoded tile.
Future<bool> LoadOneTileGroup(const CImageTileX& image, int64_t vidx, pxvpack::PXVPackerDecode& decoder,
                              CTileSaveMarks* marks = nullptr, NExecutorType executor = NExecutor_CPUPool);

// Rebuilds the materials and panel frames of entry, then redraws the overlay. False when a material
// bitmap named a stream that is missing or that the decoder refuses (the material stays, without pixels).
bool LoadLayerOverlay(CDovidLayer* layer, const pxvinfo::Layer* entry, pxvpack::PXVPackerDecode& decoder);
// Rows of a material bitmap stream: records of a uint32 row and ceil(width / 64) * 64 B, G, R, A pixels.
void DecodeMaterialBitmapRows(CImageTile32& image, const uint8_t* data, int64_t size);

// The common properties; an exception ends it quietly, later properties keeping their defaults.
void LoadLayerProps(CDovidLayer* layer, const pxvinfo::Layer* entry, const LayersLoadInfo& info);

// Binds the layer's pyramid of that tile kind to its image and sizes its levels.
void SetMipmap(uint32_t tileKind, CDovidLayer* layer);
// Rebuilds the pyramid on the CPU pool, then the histogram (not for 1-bit images); with NExecutor_Inline
// both on the calling thread, done on return. firstLevelDone as LoadLayerTiles gave it.
Future<bool> UpdateLayerMipmapAsync(uint32_t tileKind, CDovidLayer* layer,
                                    std::shared_ptr<const std::vector<uint8_t>> firstLevelDone = nullptr,
                                    NExecutorType executor = NExecutor_CPUPool);

} // namespace vesk
