// Compressed in-memory snapshots for undo: one tile image (CImageTilePacked), one layer
// (CDovidLayerPacked) and a document, whole, by layer indexes or by a rectangle (CDovidEnginePacked).
//
// Snapshots live only in memory for the lifetime of an undo record, but the byte stream of a packed tile
// image is a fixed format that every capture and restore path reads and writes: little-endian u32 words,
// every record on a 4-byte boundary (payloads are followed by zero bytes), first the record count N, then
// N tile records in row-major order, each [column, row, kind, revision] and the kind's payload:
//   kind 128  absent tile of value zero, no payload;
//   kind 255  absent (or flat) tile: the uniform value, 1, 2, 4 or 8 bytes by depth;
//   kind 0    present tile: u32 L = raw byte count, then the tile's pixel bytes;
//   kind 2    present tile: u32 L, then L bytes of snappy raw-format data of the pixel bytes.
// The revision is the low 32 bits of the tile's edit count, given back to the tile on restore.
//
// Failures: Encode reports false when a stream could not grow and leaves the record not valid (the
// snapshot cleared); Decode walks the whole stream first and refuses one that does not fit the target
// (count, kinds, positions, lengths), leaving the target untouched.
//
// Threads: a snapshot is used by one thread at a time. Decode forms never change the snapshot, so one
// snapshot may be decoded any number of times. Whole-document snapshots run one task per layer on the
// task runner; the calling thread takes part and reports progress, and nothing else is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vesk/core/bits.h"
#include "vesk/core/progress.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidAlign;
class CDovidCore;
class CDovidEngine;
class CDovidLayer;
class CDovidLayerOverlay;
class CDovidLayerPen;

// How present tiles are stored.
enum TPackedStorage : int32_t {
    kPackedStoreRaw = 0,
    kPackedStoreSnappy = 2,
};

// The kind word of one tile record.
enum TPackedTileKind : uint32_t {
    kPackedTileRaw = 0,
    kPackedTileSnappy = 2,
    kPackedTileZero = 128,
    kPackedTileUniform = 255,
};

template <class T> class CImageTilePacked
{
public:
    using TImage = CImageTile<T>;
    using P = typename TImage::P;
    static constexpr int kDepth = TImage::kDepth;
    // Pixel bytes of one tile and the per-thread scratch for compression, twice that.
    static constexpr int64_t kTileBytes = int64_t(TImage::kRunBytes) * TImage::kTile;
    static constexpr int64_t kScratchBytes = 2 * kTileBytes;
    // Bytes of a uniform value in the stream.
    static constexpr int kValueBytes = int(sizeof(P));
    static constexpr int32_t kStreamStep = 1024;

    explicit CImageTilePacked(int storageMode = kPackedStoreSnappy) : storageMode(storageMode) {}
    CImageTilePacked(const CImageTilePacked&) = delete;
    CImageTilePacked& operator=(const CImageTilePacked&) = delete;

    // Replaces the stream with the tiles that meet rect (image pixels; null: the whole image), widened to
    // whole tiles. detectFlat stores present tiles of one value as uniform records. work is the growing
    // stream the records are built in before they are copied into the record's own; callers that pack
    // many images may pass one to reuse (its content is replaced). False, with the record not valid, when
    // a stream could not grow.
    bool Encode(const TImage& image, const NRECT* rect, bool detectFlat);
    bool Encode(const TImage& image, const NRECT* rect, bool detectFlat, CBitBuffer& work);
    // Replaces the stream with one record per dirty tile of dirty (document tiles of 128 pixels, in the
    // order CDirtyRect::GetRects gives them), each the record Encode writes for that tile. Without a
    // dirty tile nothing is written and the record stays not valid. False when a stream could not grow.
    bool EncodeDirty(const TImage& image, const CDirtyRect& dirty, bool detectFlat);
    // Writes the packed tiles back into image and gives each its stored revision. False, with image
    // untouched, when the record is not valid, the size differs or the stream does not fit the image's
    // grid; false also when the compressed data of a tile proved damaged, that tile then cleared.
    bool Decode(TImage& image) const;
    // Takes a stream made elsewhere (another record's bytes) for an image of width x height; Decode checks
    // it like any other. False when the stream could not take the bytes.
    bool Assign(const uint8_t* bytes, int64_t length, int w, int h);
    // The checks of Decode without writing anything.
    bool Check(const TImage& image) const;
    void Clear();

    bool Valid() const { return valid != 0; }
    int StorageMode() const { return storageMode; }
    int Width() const { return width; }
    int Height() const { return height; }
    // Record count and written length of the stream; 0 while not valid.
    uint32_t Count() const;
    int64_t Length() const;
    // The stream's bytes in order, joined from the parts it is held in.
    std::vector<uint8_t> Bytes() const;
    // Bytes held: the allocated capacity of every part (1 KiB steps for a stream written whole).
    uint64_t Size() const;
    P FillValue() const { return fillValue; }

private:
    // Walks the stream against a grid of cols x rows tiles; false at the first record that does not fit.
    bool Walk(int cols, int rows) const;
    // Walks one part's records from pos to its end, counting them in i: false at a record that does not
    // fit the part or the grid, or one past the n the stream announces.
    bool WalkPart(const uint8_t* data, int64_t length, int64_t pos, int cols, int rows, uint32_t n,
                  uint32_t& i) const;
    // Writes one walked part's records from pos to its end into image; false when a tile proved damaged
    // or its memory was refused.
    bool DecodePart(TImage& image, const uint8_t* data, int64_t length, int64_t pos) const;
    // Appends the record of tile (col, row) to work; false when work could not grow.
    bool WriteTile(const TImage& image, int col, int row, bool detectFlat, CBitBuffer& work) const;
    // Encode's road for large images: the tile rows r0 .. r0 + nr - 1 (columns c0 .. c0 + nc - 1) packed on
    // the workers and laid after head's bytes; false, record cleared, when a stream could not grow.
    bool EncodeRows(const TImage& image, int c0, int nc, int r0, int nr, bool detectFlat,
                    const CBitBuffer& head);
    // Takes work's bytes as the record's stream for image; false, record cleared, when it could not.
    bool Keep(const TImage& image, const CBitBuffer& work);

    uint8_t valid = 0;
    int storageMode;
    int32_t width = 0;
    int32_t height = 0;
    // The stream is held in parts laid end to end: the first holds the record count and, when the stream
    // was written whole, every record; a stream packed by rows on the workers keeps each row's records in
    // a part of its own, so no single block of the stream's whole size is allocated and filled afresh.
    // No record crosses from one part into the next.
    CBitBuffer stream{kStreamStep, false};
    std::vector<std::unique_ptr<CBitBuffer>> parts;
    P fillValue{};
};

using CImageTilePacked1 = CImageTilePacked<CImage1>;
using CImageTilePacked8 = CImageTilePacked<CImage8>;
using CImageTilePacked16 = CImageTilePacked<CImage16>;
using CImageTilePacked32 = CImageTilePacked<CImage32>;
using CImageTilePacked64 = CImageTilePacked<CImage64>;

extern template class CImageTilePacked<CImage1>;
extern template class CImageTilePacked<CImage8>;
extern template class CImageTilePacked<CImage16>;
extern template class CImageTilePacked<CImage32>;
extern template class CImageTilePacked<CImage64>;

// One layer: a property copy (with the vector objects, text and pen strokes CopyProp carries), a packed
// image for each depth the kind uses, the copy buffer for rectangle snapshots, the mask, the overlay, the
// pen part and the copy buffer's dirty map. Every kind that holds pixels keeps them in every form,
// 16-bit grey and the 32-bit pixels of pen and text layers included.
class CDovidLayerPacked
{
public:
    CDovidLayerPacked();
    ~CDovidLayerPacked();
    CDovidLayerPacked(const CDovidLayerPacked&) = delete;
    CDovidLayerPacked& operator=(const CDovidLayerPacked&) = delete;

    void Clear();
    bool Empty() const { return !saved; }
    // The whole layer; core becomes the document of the saved copy. False, snapshot cleared, when memory
    // ran out.
    bool Encode(const CDovidLayer* layer, CDovidCore* core);
    // Restores the layer; does nothing (true) when the snapshot is empty. False when a packed image was
    // refused; the other parts are restored all the same.
    bool Decode(CDovidLayer* layer, CDovidCore* core) const;
    // The tiles that meet rect (document coordinates), with withCopy also the layer's copy buffer.
    bool EncodeRect(const CDovidLayer* layer, CDovidCore* core, const NRECT& rect, bool withCopy);
    // Restores what EncodeRect kept, the overlay included; no resize.
    bool DecodeRect(CDovidLayer* layer, CDovidCore* core) const;
    // Bytes held: stream capacities, the saved layer's SizeActual and the overlay copy's items.
    uint64_t Size() const;

    // The packed images by depth (null when the kind keeps none).
    const CImageTilePacked64* Image64() const { return image64.get(); }
    const CImageTilePacked32* Image32() const { return image32.get(); }
    const CImageTilePacked16* Image16() const { return image16.get(); }
    const CImageTilePacked8* Image8() const { return image8.get(); }
    const CImageTilePacked1* Image1() const { return image1.get(); }
    const CImageTilePacked64* Copy64() const { return copy64.get(); }
    const CImageTilePacked32* Copy32() const { return copy32.get(); }
    const CImageTilePacked16* Copy16() const { return copy16.get(); }
    const CImageTilePacked8* Copy8() const { return copy8.get(); }
    const CImageTilePacked1* Copy1() const { return copy1.get(); }
    const CImageTilePacked16* MaskImage() const { return mask.get(); }
    const CDovidLayer* Saved() const { return saved.get(); }
    const CDovidLayerOverlay* OverlayCopy() const { return overlay.get(); }

    int storageMode = kPackedStoreSnappy;
    int width = 0;
    int height = 0;
    // The size of the layer's image of each depth (1, 8, 16, 32, 64 bits), the ones its kind leaves empty
    // included: the canvas commands resize only the images a kind uses, so a restore that sized them all
    // to the layer would give back another document than the one packed.
    int imageWidths[5] = {};
    int imageHeights[5] = {};
    int32_t editTarget = 0;
    int maskWidth = 0;
    int maskHeight = 0;
    double maskOfsX = 0;
    double maskOfsY = 0;
    uint8_t maskEnabled = 0;

private:
    // Packs the layer's own image of its kind over rect (null: whole) and, with withCopy, the copy buffer.
    bool EncodePixels(const CDovidLayer* layer, const NRECT* rect, bool withCopy);
    bool DecodePixels(CDovidLayer* layer) const;
    // What every encode form keeps besides the pixels: the pen part and overlay, the copy's dirty map and
    // the layer's size.
    void KeepPenAndOverlay(const CDovidLayer* layer);
    void KeepDirtyAndSize(const CDovidLayer* layer);
    // Gives every image of the layer, with its pyramid, the size it had when packed, and the copy
    // buffers, overlay and effect the layer's size.
    void ResizeAsPacked(CDovidLayer* layer) const;

    std::unique_ptr<CDovidLayer> saved;
    std::unique_ptr<CImageTilePacked64> image64;
    std::unique_ptr<CImageTilePacked32> image32;
    std::unique_ptr<CImageTilePacked16> image16;
    std::unique_ptr<CImageTilePacked8> image8;
    std::unique_ptr<CImageTilePacked1> image1;
    std::unique_ptr<CImageTilePacked64> copy64;
    std::unique_ptr<CImageTilePacked32> copy32;
    std::unique_ptr<CImageTilePacked16> copy16;
    std::unique_ptr<CImageTilePacked8> copy8;
    std::unique_ptr<CImageTilePacked1> copy1;
    std::unique_ptr<CImageTilePacked16> mask;
    std::unique_ptr<CDovidLayerOverlay> overlay;
    std::unique_ptr<CDovidLayerPen> pen;
    std::unique_ptr<CDirtyRect> dirty;
};

// A document, whole or by layer indexes: an engine copy holding the description and as many empty layers
// and selections, one layer snapshot per layer, the active and selected layers, the current pixel
// selection and a copy of the rulers. Indexes handed in must name existing layers.
class CDovidEnginePacked
{
public:
    CDovidEnginePacked();
    ~CDovidEnginePacked();
    CDovidEnginePacked(const CDovidEnginePacked&) = delete;
    CDovidEnginePacked& operator=(const CDovidEnginePacked&) = delete;

    // Frees the layer snapshots, the selection record and the engine copy; the active-and-selected list
    // and the ruler copy stay until next overwritten.
    void Clear();
    bool EncodeSelect(const CDovidEngine* engine);
    // Does nothing (true) without a selection record.
    bool DecodeSelect(CDovidEngine* engine) const;
    // The whole document, one task per layer. progress (may be null) receives steps 0 to n - 1 of n, one
    // per finished layer, on the calling thread; its answer is ignored. False, snapshot cleared, when a
    // layer could not be packed.
    bool Encode(const CDovidEngine* engine, TProgressCallback progress);
    // Restores the whole document; does nothing (false) unless the engine copy, the layer array and the
    // selection record all exist. False when a layer task failed; each layer is then restored or empty.
    bool Decode(CDovidEngine* engine, TProgressCallback progress) const;
    bool EncodeIndexed(const CDovidEngine* engine, const std::vector<int>& indices, bool withSelect);
    bool DecodeIndexed(CDovidEngine* engine, const std::vector<int>& indices) const;
    bool EncodeIndexedRect(const CDovidEngine* engine, const std::vector<int>& indices, const NRECT& rect,
                           bool withCopy);
    bool DecodeIndexedRect(CDovidEngine* engine, const std::vector<int>& indices, bool syncCopy) const;
    uint64_t Size() const;

    int Count() const { return int(layers.size()); }
    const CDovidLayerPacked* LayerSnapshot(int i) const;
    const CDovidEngine* EngineCopy() const { return engineCopy.get(); }
    const CImageTilePacked8* SelectRecord() const { return select.get(); }
    const std::vector<int>& ActiveSelected() const { return activeSelected; }

    int storageMode = kPackedStoreSnappy;
    int32_t selectWidth = 0;
    int32_t selectHeight = 0;
    int32_t selectType = 0;

private:
    // A new engine copy over the source's shared tool state; with copyProp its description too.
    bool MakeEngineCopy(const CDovidEngine* engine, bool copyProp);

    std::unique_ptr<CDovidEngine> engineCopy;
    std::vector<std::unique_ptr<CDovidLayerPacked>> layers;
    bool haveLayers = false;
    std::vector<int> activeSelected;
    std::unique_ptr<CImageTilePacked8> select;
    std::unique_ptr<CDovidAlign> rulers;
};

} // namespace vesk
