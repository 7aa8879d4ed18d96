// The native document pair: an XML description and a binary companion, a "PAC " container of named
// entries that holds the pixels of every raster layer, masks, materials, vector data, the thumbnail and
// the colour profiles.
//
// Pixel payloads come in two layouts. A tile block (binType 2) is a u32 record count N, the tile edge E
// (absent when N is 0) and N records {u32 column, u32 row, u32 codec, u32 S, S compressed bytes, zero
// padding to a multiple of 4 from the payload start}; codec 0 is one zlib stream, 1 a snappy block, any
// other carries no pixels. A row layout (binType 1) is a run of {u32 row index, the row's bytes for the
// width rounded up to 64 pixels}. Every integer is little-endian.
//
// The readers take untrusted payloads. A tile block is checked whole (count, edge, every record header,
// every size and every tile position, each tile at most once, and the block ending with its last counted
// record) before any tile of the image changes, so a damaged structure leaves the image as it was; a
// record whose compressed bytes turn out not to decode fails the block with the tiles before it kept and
// its own tile untouched.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "formats/native/save_stamp.h"
#include "vesk/core/bits.h"
#include "vesk/core/file.h"
#include "vesk/core/packer.h"
#include "vesk/core/progress.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;
class CQVISaveInfo;
class CQVIOpenInfo;
class CFontList;

class CDovidFileQVI
{
public:
    // Layouts of a pixel entry, as the "binType" attribute names them.
    enum TBinKind : int {
        kBinRows = 1,
        kBinTiles = 2,
    };
    // Largest tile edge a block may declare; it bounds the temporary image of one record.
    static constexpr uint32_t kMaxTileEdge = 1024;
    // Most pixels of a material bitmap: its flat copy is allocated whole, however small its entry.
    static constexpr int64_t kMaxBitmapPixels = int64_t(1) << 27;

    // Entry names of the companion; n is the layer's position in the document's layer table, m the
    // material's in the layer's list.
    static std::string LayerImageEntry(int n) { return "layer" + std::to_string(n) + "img"; }
    static std::string LayerMaskEntry(int n) { return "layer" + std::to_string(n) + "mask"; }
    static std::string LayerOverlayEntry(int n, int m)
    {
        return "layer" + std::to_string(n) + "overlay" + std::to_string(m);
    }
    static std::string LayerVectorPrefix(int n) { return "layer" + std::to_string(n) + "vector"; }

    // Binary companion (qvi_companion.cpp, qvi_companion_layer.cpp)

    // The layer's pixels into entry name: kind 2 a streamed tile block at the layer's depth (a text layer
    // its 32-bit rendering), kind 1 a zlib entry in the row layout, any other kind nothing. Obeys the
    // write-binaries and edited-only switches of info. False only when a block, the row buffer or the
    // entry's framing failed.
    static bool SaveLayerBinary(CPackerEncode& container, int kind, const std::string& name,
                                CDovidLayer* layer, CQVISaveInfo* info);
    // The layer's 16-bit mask as a streamed tile block; kind 2 only, and nothing without a mask.
    static bool SaveMaskBinary(CPackerEncode& container, int kind, const std::string& name,
                               CDovidLayer* layer, CQVISaveInfo* info);

    // A tile block at the current position of out. zlib false writes snappy records. False when the
    // compression buffer was refused (after the count and edge) or a tile did not compress (its record
    // then has no bytes and the others are still written); write failures show in out's flags.
    static bool SaveTileBlock(const CImageTile64& image, CFileSeek& out, bool zlib);
    static bool SaveTileBlock(const CImageTile32& image, CFileSeek& out, bool zlib);
    static bool SaveTileBlock(const CImageTile16& image, CFileSeek& out, bool zlib);
    static bool SaveTileBlock(const CImageTile8& image, CFileSeek& out, bool zlib);
    static bool SaveTileBlock(const CImageTile1& image, CFileSeek& out, bool zlib);

    // Appends the row layout of the image to out: every row of a tile row that IsLineColored reports.
    // False only when out could not grow.
    static bool SaveRowBlock(const CImageTile64& image, CBitBuffer& out);
    static bool SaveRowBlock(const CImageTile32& image, CBitBuffer& out);
    static bool SaveRowBlock(const CImageTile8& image, CBitBuffer& out);
    static bool SaveRowBlock(const CImageTile1& image, CBitBuffer& out);

    // Called with (column, row) once a tile of the image's own grid holds its final pixels, on the thread
    // that put them in, while that thread still has them in cache; tiles of other calls may be placed at
    // the same time.
    using TTilePlaced = std::function<void(int, int)>;
    // Called on the decoding thread after each band of records (about 16 MB of decoded pixels) with the
    // records done and the block's total, before the next band begins; false stops the decode there.
    using TBandDone = std::function<bool(int64_t, int64_t)>;
    // Decodes a tile block into an image already sized to the layer. An empty payload or N = 0 loads
    // nothing and succeeds. error (when given) receives why a block failed. placed (when given) hears of
    // every tile of a 128-pixel block that went in. band (when given) hears of each band done; a decode it
    // stops is false with the tiles before it kept. Memory refused for a tile or the decoding's buffers
    // throws std::bad_alloc, the tiles before it kept: it is a shortfall, not damage. Records that repeat
    // the bytes of one that decoded to a single value take that value without being inflated again.
    static bool OpenTileBlock(CImageTile64& image, const void* data, int64_t length,
                              std::string* error = nullptr, const TTilePlaced& placed = {},
                              const TBandDone& band = {});
    static bool OpenTileBlock(CImageTile32& image, const void* data, int64_t length,
                              std::string* error = nullptr, const TTilePlaced& placed = {},
                              const TBandDone& band = {});
    static bool OpenTileBlock(CImageTile16& image, const void* data, int64_t length,
                              std::string* error = nullptr, const TTilePlaced& placed = {},
                              const TBandDone& band = {});
    static bool OpenTileBlock(CImageTile8& image, const void* data, int64_t length,
                              std::string* error = nullptr, const TTilePlaced& placed = {},
                              const TBandDone& band = {});
    static bool OpenTileBlock(CImageTile1& image, const void* data, int64_t length,
                              std::string* error = nullptr, const TTilePlaced& placed = {},
                              const TBandDone& band = {});

    // Decodes a row layout into an image already sized to the layer. Rows outside the image are skipped.
    // True when the records fill the payload exactly; flat tiles are then collapsed, and a tile that the
    // records make one colour is never allocated. A trailing partial record ends the reading (rows before
    // it kept, nothing collapsed) and gives false. placed and band as for OpenTileBlock: placed hears of
    // every tile of a tile row once the row's records are in (again when a later record goes back to it),
    // band of each tile row done with the records read and the payload's whole records. Memory refused
    // for a tile throws std::bad_alloc, as for OpenTileBlock.
    static bool OpenRowBlock(CImageTile64& image, const void* data, int64_t length,
                             std::string* error = nullptr, const TTilePlaced& placed = {},
                             const TBandDone& band = {});
    static bool OpenRowBlock(CImageTile32& image, const void* data, int64_t length,
                             std::string* error = nullptr, const TTilePlaced& placed = {},
                             const TBandDone& band = {});
    static bool OpenRowBlock(CImageTile16& image, const void* data, int64_t length,
                             std::string* error = nullptr, const TTilePlaced& placed = {},
                             const TBandDone& band = {});
    static bool OpenRowBlock(CImageTile8& image, const void* data, int64_t length,
                             std::string* error = nullptr, const TTilePlaced& placed = {},
                             const TBandDone& band = {});
    static bool OpenRowBlock(CImageTile1& image, const void* data, int64_t length,
                             std::string* error = nullptr, const TTilePlaced& placed = {},
                             const TBandDone& band = {});

    // Bytes of one row in the row layout: the width rounded up to 64 pixels at the depth.
    static int64_t RowLayoutBytes(int width, int depth);
    // The most bytes a pixel entry of that layout (kBinRows or kBinTiles) can need for an image of that size
    // and depth: every row once, or every tile once at twice its raw size, for the writer's whole 128-pixel
    // tiles as for blocks of smaller edges (down to 64-pixel cells). An entry stating more is not this
    // image's and is refused before it is decoded.
    static int64_t MaxPixelEntryBytes(int width, int height, int depth, int binType);
    // The most bytes one compressed tile or cell of that edge and depth may take in a tile block; the
    // writer refuses a tile its codec cannot pack within it.
    static int64_t MaxPackedCellBytes(int edge, int depth);

    // Document save and open (qvi_save.cpp, qvi_open.cpp)

    // Writes the document as a description at path and, unless info carries an open container, a
    // companion at binPath. Each file is written to a unique temporary beside it, forced to storage and
    // renamed over the old one only when everything was written, so a failure at any step leaves the old
    // pair byte for byte and no temporary; info->errorCode then holds 300 (companion not creatable), 500 (a
    // pixel entry failed), 301 (companion not fully written) or 0 (description not written). Only a
    // successful save stamps a missing creation time, counts the revision, clears the edited flags and
    // marks the document saved. info is required.
    static bool Save(CDovidEngine* engine, const nstring& path, const nstring& binPath, CQVISaveInfo* info);
    // The companion beside path with the extension ".qvibin".
    static bool Save(CDovidEngine* engine, const nstring& path, CQVISaveInfo* info);

    // What a successful save leaves in the document.
    struct TSaveStamps
    {
        uint64_t createTime = 0;
        uint64_t rev = 0;
    };
    // Save's work without the files around it, for a caller that places the pair itself: every entry
    // into container (left open) and the printed description into description; the document does not
    // change until ApplySaveStamps. False, with info->errorCode 500, when a pixel entry failed. The
    // caller holds the document's draw lock.
    static bool WriteEntries(CDovidEngine* engine, CPackerEncode& container, std::string& description,
                             TSaveStamps& stamps, CQVISaveInfo* info);
    // Stamps the creation time and revision, clears the edited flags and marks the document saved.
    static void ApplySaveStamps(CDovidEngine* engine, const TSaveStamps& stamps);

    // Reads a description and its companion into engine. The companion is the container in binPath from
    // binOffset on, usable only when that file is binLength bytes long (a plain pair passes 0 and the
    // companion's size). False, with the engine untouched and info->error set, when the description is
    // missing, oversized, malformed, has no "Qvidesk" root or names a document size beyond the canvas
    // limit. Damage below that (no usable companion, missing or broken pixel entries) still gives true,
    // with the affected layers listed in info->missingLayers. Nothing is thrown. info is required;
    // callback may be null.
    static bool Open(CDovidEngine* engine, const nstring& path, const nstring& binPath, int64_t binOffset,
                     int64_t binLength, CFontList* fonts, CQVIOpenInfo* info, TProgressCallback callback);
    // A plain pair: the companion beside path with the extension ".qvibin".
    static bool Open(CDovidEngine* engine, const nstring& path, CQVIOpenInfo* info,
                     TProgressCallback callback = nullptr);

    // Steps of Save that a test can make fail, to check that each failure leaves the old pair.
    enum TSaveStep : int {
        kSaveStepNone = 0,
        kSaveStepCompanionCreate,
        kSaveStepCompanionWrite,
        kSaveStepCompanionSync,
        kSaveStepDescriptionCreate,
        kSaveStepDescriptionWrite,
        kSaveStepDescriptionSync,
        kSaveStepCompanionRename,
        kSaveStepDescriptionRename,
    };
    // Benchmarks and tests only: every record of a tile block inflated and placed on its own, as before
    // repeated and one-colour records took a shorter road; the reference the shorter road is held to.
    static inline std::atomic<bool> inflateEveryRecord{false};
    // Benchmarks and tests only: the tile records whose bytes were decoded so far, by every reader.
    static inline std::atomic<int64_t> recordsDecoded{0};
    // Tests only: the step the next saves fail at.
    static inline std::atomic<TSaveStep> failSaveAt{kSaveStepNone};
    // The pin of every save's time stamp (see save_stamp.h).
    static inline std::atomic<uint64_t>& stampTime = gSaveStampTime;
};

} // namespace vesk
