// The single-file native document: the description and its companion container joined behind a 20-byte
// header (formats/native/qvp_header.h).
//
// A save writes the container to a unique temporary in the private temporary folder and the description
// into memory, joins them into a unique temporary beside the target, forces that to storage, checks it and
// only then renames it over the target, so a failure at any step leaves the old file byte for byte and no
// temporary behind. Opens copy
// only the description out of the file; the container is read in place at its offset.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "formats/native/qvp_header.h"
#include "vesk/core/progress.h"
#include "vesk/image/image32.h"

namespace vesk {

class CDovidEngine;
class CQVISaveInfo;
class CQVIOpenInfo;
class CQVIDocumentInfo;
class CFontList;

class CDovidFileQVP
{
public:
    // The quick test: a header whose lengths add up to the file's size (the magic is not examined).
    static bool IsValid(const nstring& path);
    // IsValid, the header the open accepts, a description that parses, a container that opens at its offset
    // and an entry for every raster or text layer's "bin". A description without "Qvidesk", "Layers" or any
    // "Layer" passes.
    static bool IsValidStrict(const nstring& path);

    // Writes the document; on failure info->errorCode holds the description writer's code, 100 (the
    // join failed) or 200 (the joined file failed its check), and the old file is untouched. The edited
    // flags, revision and saved state change only when the new file is in place. info is required.
    static bool Save(CDovidEngine* engine, const nstring& path, CQVISaveInfo* info);
    // Joins a description file and a container file into outPath, safely and checked as Save does.
    static bool Merge(const nstring& xmlPath, const nstring& containerPath, const nstring& outPath);

    // The description reader's open, with the container read in place. False, engine untouched, when the
    // header is refused or the description cannot be extracted. info is required.
    static bool Open(CDovidEngine* engine, const nstring& path, CFontList* fonts, CQVIOpenInfo* info,
                     TProgressCallback callback);
    // Most pixels of the flat image OpenLayer and OpenMerged make (8192 x 8192, 256 MB), and of the canvas
    // they open: a description may state a canvas of any size up to the canvas limit in a few bytes, while
    // the flat copy (and the document's own work images) are allocated whole.
    static constexpr int64_t kMaxFlatPixels = int64_t(1) << 26;

    // Layer index as a 32-bit image; layerCount (may be null) receives the document's layer count. False,
    // out unchanged, when the file does not open, index names no layer, the layer's pixels could not be
    // read whole or the layer or the canvas has more than kMaxFlatPixels pixels.
    static bool OpenLayer(CImage32* out, const nstring& path, int index, int* layerCount);
    // The composite over a transparent background, at the document's size. False, out unchanged, when the
    // file does not open, any layer could not be read whole or the canvas has more than kMaxFlatPixels.
    static bool OpenMerged(CImage32* out, const nstring& path);
    // True, with its size (either pointer may be null), for a file whose description gives a canvas of more
    // than kMaxFlatPixels pixels, which no flat reader reads; false for any other file.
    static bool OversizedCanvas(const nstring& path, int* width, int* height);
    // The document's structure and settings without pixels; false also when a layer's objects could not be
    // read whole.
    static bool OpenInfo(CDovidEngine* engine, const nstring& path);
    // The summary of the description (qvi_info.cpp).
    static bool OpenDocumentInfo(const nstring& path, CQVIDocumentInfo* info);

    static void InitQVIPack(TQVIPack& header);

    // Steps of a save that a test can make fail, to check that each failure leaves the old file.
    enum TSaveStep : int {
        kSaveStepNone = 0,
        kSaveStepPair,   // writing the temporary pair
        kSaveStepJoin,   // copying the pair into the joined temporary
        kSaveStepSync,   // forcing it to storage
        kSaveStepCheck,  // the check of the joined temporary
        kSaveStepRename, // putting it over the target
    };
    // Tests only: the step the next saves fail at.
    static inline std::atomic<TSaveStep> failSaveAt{kSaveStepNone};
    // Tests only: false copies the container through a buffer, the road of a system whose kernel cannot
    // copy between the two files.
    static inline std::atomic<bool> copyInKernel{true};

private:
    // Merge's and Save's work: 0 when outPath holds the joined pair, else the save's error code. The
    // description is text when given, else the file at xmlPath.
    static int Join(const std::string* text, const nstring& xmlPath, const nstring& containerPath,
                    const nstring& outPath);
};

} // namespace vesk
