// The PSD readers: the layered reader that makes a whole document of a file, the flat readers that take
// only the merged image (brush tips, textures and pattern images through the engine's image loader) and
// the thumbnail reader. Every file comes from outside: every length is checked against what remains of its
// section and of the file before it is used, and a size beyond the canvas limit is refused before any
// allocation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/open_memory.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/core/base.h"
#include "vesk/core/file.h"
#include "vesk/core/progress.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;

class COpenPSD
{
public:
    enum TError : int { kErrorNone = 0, kErrorSignature = 1, kErrorDepth = 2, kErrorMode = 3 };

    COpenPSD();
    ~COpenPSD();
    COpenPSD(const COpenPSD&) = delete;
    COpenPSD& operator=(const COpenPSD&) = delete;

    // Re-initialises the document to the file's size and fills it. True when the file could be opened and
    // its header was accepted; a refused header leaves a one-layer colour document (256 x 256 for a bad
    // signature, the header's size otherwise). Damage after the header never fails: the layers read so far
    // stay, and the complete flag says whether the whole file was read: false when reading did not end
    // exactly at the end of the file or when layers or their pixels were given up on. Progress is
    // reported; reading cannot be cancelled. One call per reader.
    bool Open(const nstring& path, CDovidEngine* engine, TProgressCallback progress);

    // Whether a file of depth 16 becomes 64-bit colour layers keeping whole samples; off, its layers are
    // 32-bit with the most significant byte of each sample. Set before Open.
    void Set16Bit(bool on) { sixteenBit = on; }
    bool UseLayer64() const { return sixteenBit && depth == 16; }
    bool UseLayer32() const { return !UseLayer64(); }

    const std::vector<std::string>& Log() const { return log; }
    bool Complete() const { return complete; }
    int ErrorCode() const { return error; }
    // What an incomplete file lost, for the painter: the layer records the file lists and how many of them
    // became layers, and the names of the layers that had pixels in the file but are empty because
    // reading gave up on them (bottom first).
    int ListedRecords() const { return listedRecords; }
    int ReadRecords() const { return int(records.size()); }
    const std::vector<std::wstring>& EmptiedLayers() const { return emptiedLayers; }
    // Layer records of a sound file that found the document full (bounding dividers never take a place):
    // the top ones, left out while every layer below them keeps its pixels.
    int LayersLeftOut() const { return layersLeftOut; }

    // Every record's work images and the pixels its layer keeps are taken from one memory budget, read
    // when Open starts (or set here before it), before they are allocated. A file that needs more stops
    // there: its document is not to be used, and it is not damaged.
    void SetAvailableMemory(uint64_t bytes) { budget = COpenBudget(bytes), budgetSet = true; }
    bool MemoryShort() const { return memoryShort; }
    uint64_t MemoryNeeded() const { return budget.Needed(); }
    uint64_t MemoryAvailable() const { return budget.Available(); }

private:
    struct TChannel
    {
        int id;
        int64_t length; // compression field included
    };
    struct TRecord
    {
        int top = 0, left = 0, bottom = 0, right = 0;
        std::vector<TChannel> channels;
        int divider = 0; // 0 none, 1 open folder, 2 closed folder, 3 bounding divider
        int layerId = -1;
        uint8_t opacity = 255;
        bool clipping = false;
        int maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
        uint8_t maskColor = 0, maskFlags = 0;
        bool maskBlock = false; // a mask record was read (its rectangle may be empty)
        bool emptyMask = false; // our own block of a mask that hides nothing, with its flags in maskFlags
        bool maskMade = false;
        // Our writer's paper as far as the record tells: its layer is held apart until its pixels say
        // whether it is the paper or a layer.
        bool paper = false;
        // What the record says of its layer, given to it once the record is known not to be a divider.
        std::wstring name;
        bool named = false;
        TBlendMode mode = kBlendNormal;
        bool protect = false, visible = true;
    };

    bool ReadHeader();
    bool ReadPalette();
    void ReadImageResourcesBlock(CDovidEngine* engine);
    void ReadLayerAndMask(CDovidEngine* engine, TProgressCallback progress);
    void ReadLayerAndMask_InfoSec(CDovidEngine* engine, TProgressCallback progress, int64_t end);
    bool ReadLayerChannelInfo(TRecord& r, int64_t end);
    bool ReadLayerMaskInfo(TRecord& r, int64_t end);
    void ReadLayerName(TRecord& r, int64_t end);
    void ReadLayerAdditional(TRecord& r, int64_t end);
    // The record's layer, directly above the one made before it; none for a bounding divider or when the
    // document is full (counted as left out). The bottom record of what our writer makes of the paper gets
    // its layer apart from the document, so that the paper takes no layer's place.
    void MakeLayer(CDovidEngine* engine, TRecord& r);
    // Whether the record is, by its fields, the paper record our writer makes: the bottom record "BG",
    // normal and visible at full opacity over exactly the canvas, without mask or clipping.
    bool PaperRecord(const TRecord& r) const;
    // The record's layer: the one held apart for the paper, or the document's of its ID.
    CDovidLayer* LayerOf(CDovidEngine* engine, const TRecord& r) const;
    bool ReadLayerChannelImageData(CDovidEngine* engine, TProgressCallback progress, int64_t end);
    // Whether the record's channel data lies within the file and every plane that will be decoded can be
    // filled from its bytes, looked at before anything of the record's size is allocated. Leaves the file
    // where it was.
    bool ChannelDataFits(const TRecord& r, int64_t end);
    // Whether the file holds samples for the record: a colour or transparency plane of a rectangle that
    // is not empty, or a mask plane.
    static bool HoldsPixels(const TRecord& r);
    // False when the merged image could not be read or skipped whole.
    bool ReadImageDataBlock(CDovidEngine* engine, TProgressCallback progress);
    void ApplyDivider(CDovidEngine* engine);
    // A mask of a record whose samples were not read: its default colour everywhere, with its flags.
    void PlainMask(CDovidEngine* engine, TRecord& r);
    // The layer held apart for the paper record: one opaque colour over the whole canvas becomes the
    // document's paper again (true) when the document has other layers; anything else, and the only
    // record of a file, joins the document as its bottom layer, the top layer making room for it in a full
    // document (counted as left out).
    bool TakePaper(CDovidEngine* engine);
    void SetCMYKProfile(CDovidEngine* engine, const std::vector<uint8_t>& profile);
    int64_t Remain(int64_t end) const;
    void Add(const std::string& label, int64_t value);

    CFileSeek file;
    int64_t fileSize = 0;
    int channels = 0, height = 0, width = 0, depth = 0, mode = 0;
    int mergedBits = 32;
    uint8_t palette[768] = {};
    int target = -1;
    bool hasRecords = false;
    int64_t sectionEnd = 0;
    std::vector<TRecord> records;
    std::unique_ptr<CDovidLayer> paperLayer;
    int listedRecords = 0;
    // The first record whose pixels were given up on, with every record above it; -1 when none was.
    int pixelsLostFrom = -1;
    std::vector<std::wstring> emptiedLayers;
    int layersLeftOut = 0;
    COpenBudget budget{0};
    bool budgetSet = false;
    bool memoryShort = false;
    int totalChannels = 0;
    void* cmykTransform = nullptr;
    std::vector<std::string> log;
    bool complete = false;
    // Layers or their pixels were given up on: the document is not what the file holds.
    bool damaged = false;
    bool sixteenBit = false;
    int error = kErrorNone;
};

// The merged image of a file of colour mode 0 to 3 as a colour image (bitmap, greyscale, indexed, RGB;
// 16-bit samples give their most significant byte). It has transparency only when the file's layer count
// says so (negative); a plane after the colours is otherwise an extra channel, as the layered reader takes
// it too. False for another mode, a damaged header or pixel data
// that ends early.
bool OpenPSD(const nstring& path, CImage32* image);
// The merged image of a one-channel greyscale (ink density 255 - grey, into grey) or bitmap (into bits)
// file; either image may be null. False for any other file.
bool OpenPSD(const nstring& path, CImage8* grey, CImage1* bits);

// Decodes a thumbnail's JPEG bytes into the image.
using TPSDJpegDecoder = std::function<bool(CImage32* image, void* data, int size)>;
// The thumbnail of resource 1036 (raw, or JPEG through the decoder); the document's size goes to width and
// height. Without one, the image becomes a 128 x 128 checkerboard and the answer is false.
bool OpenPSDThumb(const nstring& path, CImage32* image, int* width, int* height,
                  const TPSDJpegDecoder& decoder);

// Installs the colour OpenPSD as the engine image loader's PSD reader (formats start-up).
void NInstallPSDOpener();

} // namespace vesk
