// The PSD writer: a document as a layered file (layers, folders, masks, names, the paper as a bottom "BG"
// record) or, when its one layer shows exactly its own pixels, as a flat image; and the CMYK export of the
// flattened document. The save never changes the document: the background record and the folder records
// are written from layer objects of the writer's own. Both write through a temporary beside the target, so
// a failed save leaves the previous file as it was.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/codec/psd_misc.h"
#include "formats/native/safe_save.h"
#include "vesk/core/base.h"
#include "vesk/core/file.h"
#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;

// Whether the document must be written with layers: anything but exactly one layer, or a single layer
// whose own image is not what the canvas shows (vector, folder, adjustment or 16-bit grey layer; hidden,
// not at full opacity, another blend mode or clipped; transparency in a colour layer; a grey or bitmap
// layer in another colour than black or over other paper than white; a halftone; materials, a mask, an
// offset, a text offset, a size other than the canvas).
bool CheckSaveAsLayerIncludedPSD(const CDovidEngine* engine);
// Whether a save leaves masking layers (masks and stencils) out: the layered file has no record for them.
bool PSDLeavesOutMaskingLayers(const CDovidEngine* engine);

class CSavePSD
{
public:
    CSavePSD();
    ~CSavePSD();
    CSavePSD(const CSavePSD&) = delete;
    CSavePSD& operator=(const CSavePSD&) = delete;

    // True when the file was written whole and now stands at path.
    bool Save(const nstring& path, CDovidEngine* engine, CImage32* thumbnail, const TPSDJpegEncoder& encoder,
              TProgressCallback progress);

    // A flat colour image without its alpha plane.
    void SetRGBOnly(bool on) { rgbOnly = on; }
    bool RGBOnly() const { return rgbOnly; }
    // The save log of the last Save, for the debug output.
    const std::vector<std::string>& Log() const { return log; }

    // The steps of Save, in its order (public for the writer's tests).
    // The records from the top down: indexes into the layer list, -1 for a folder's closing divider.
    void SetDivider(const CDovidEngine* engine);
    void WriteHeader(const CDovidEngine* engine, bool swap);
    void WriteColorModeData();
    void WriteImageResources(const CDovidEngine* engine, CImage32* thumbnail, const TPSDJpegEncoder& encoder,
                             bool swap);
    void WriteLayerAndMask(const CDovidEngine* engine, TProgressCallback progress, bool swap);

    const std::vector<int>& RecordList() const { return records; }
    const std::vector<const CDovidLayer*>& LayerList() const { return layerList; }

    // The merged image of a layered file is composited once per 128-row slice into the four planes
    // (false: once per plane and slice; both give the same bytes).
    bool mergedOnePass = true;

private:
    void WriteMergedLayered(const CDovidEngine* engine, TProgressCallback progress);
    void WriteMergedFlat(const CDovidEngine* engine, TProgressCallback progress);
    // The content rectangle of a record in layer coordinates.
    NRECT ContentRect(const CDovidLayer* layer) const;
    bool Folderlike(const CDovidLayer* layer) const;

    CFileSeek file;
    int width = 0;
    int height = 0;
    bool layered = false;
    std::vector<const CDovidLayer*> layerList;
    std::vector<int> records;
    int recordCount = 0;
    std::vector<std::string> log;
    uint8_t compression = 1;
    bool rgbOnly = false;
    // Where the layer count was written (-1: no layer section), and whether the merged image holds a pixel
    // that is not opaque, which makes the count negative.
    int64_t countAt = -1;
    bool mergedTransparent = false;
    // The temporary background record of a one-layer layered file, and the empty layer that folder
    // closings are written from; neither enters the document.
    std::unique_ptr<CDovidLayer> background;
    std::unique_ptr<CDovidLayer> divider;
};

// The safe-save step that both PSD writers make fail on purpose (tests only).
extern std::atomic<int> gPSDFailStepForTests;

// The flattened document as four CMYK planes through its RGB-to-CMYK transform, raw, without layers.
bool SavePSD_CMYK(const nstring& path, CDovidEngine* engine, CImage32* thumbnail,
                  const TPSDJpegEncoder& encoder, TProgressCallback progress);

} // namespace vesk
