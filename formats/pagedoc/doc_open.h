// Opening a document from a QVZ page store: the whole document detached from the file, the document-level
// settings alone, attached to a store the caller keeps open for writing, its layers added to an open
// document, or the pixels of one layer.
//
// Every open holds the document's lock while it builds the document and turns every error into false.
// Everything that can refuse the file and that the description and the store's tables tell (the file
// check, the description's verification, its size, its layer count, its vector objects, the streams of
// layers stored in several groups, its colour profiles) is looked at before the engine changes, so such a
// file leaves the document as it was. Only damage found inside a stream's pages while reading it fails
// the open after the document was changed.
#pragma once

#include <cstdint>

#include "formats/pagedoc/doc_load.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/schema.h"
#include "vesk/core/base.h"
#include "vesk/core/progress.h"

namespace vesk {

class CDovidEngine;
class CFontList;
class CImage32;

// The whole document; the engine is not attached to the file.
bool OpenPXVWithoutAttach(CDovidEngine* engine, const nstring& path, CFontList* fontList,
                          PXVOpenInfo* openInfo, TProgressCallback progress = nullptr);
// Size, resolution, background, rulers, guides, colour management, comic guide and animation; no layer.
bool OpenPXVCanvasInfoOnly(CDovidEngine* engine, const nstring& path, PXVOpenInfo* openInfo);
// The whole document from a store the caller keeps (and keeps writing); layers and masks keep the streams
// they were read from, and with collect every stream the description names goes into tracker.committed.
bool AttachPXV(CDovidEngine* engine, pagestore::ReadablePageStore* store, bool collect,
               pxvpack::StreamTracker& tracker, CFontList* fontList, PXVOpenInfo* openInfo,
               TProgressCallback progress = nullptr);
// Appends the file's layers to the open document, ids shifted past its own; the one read last becomes
// active. False for a file without a layer list, and for an add the progress cancelled (openInfo->canceled
// set, the layers read so far left for the caller to take back).
bool AddLayersOfPXVFile(CDovidEngine* engine, const nstring& path, CFontList* fontList, PXVOpenInfo* openInfo,
                        TProgressCallback progress = nullptr);
// The pixels of layer index as a 32-bit image; layerCount receives the file's layer count when index is
// valid. False for kinds without pixels.
bool OpenPXVLayer(CImage32& image, const nstring& path, int index, int& layerCount);

// Every valid stream the description names: thumbnail, profiles, layer images, materials, masks, pen
// strokes and the meta stream.
void CollectVidxFromPXVInfo(pxvpack::StreamTracker& tracker, const pxvinfo::PXVInfo& info);

// The common body of the opens. tracker may be null when collect is false.
bool LoadPXVFile(CDovidEngine* engine, pxvpack::PXVPackerDecode& decoder, bool collect,
                 pxvpack::StreamTracker* tracker, uint8_t formatVersion, CFontList* fontList,
                 PXVOpenInfo* openInfo, bool loadLayers, bool attach, TProgressCallback progress);

// The version byte of the file, 255 when it cannot be read.
uint8_t ReadPXVFormatVersion(const nstring& path);

} // namespace vesk
