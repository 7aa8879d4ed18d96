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
// every size and every tile position) before any tile of the image changes, so a damaged structure leaves
// the image as it was; a record whose compressed bytes turn out not to decode fails the block with the
// tiles before it kept and its own tile untouched.
#pragma once

#include <cstdint>
#include <string>

#include "vesk/core/bits.h"
#include "vesk/core/file.h"
#include "vesk/core/packer.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidLayer;
class CQVISaveInfo;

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

    // Decodes a tile block into an image already sized to the layer. An empty payload or N = 0 loads
    // nothing and succeeds. error (when given) receives why a block failed.
    static bool OpenTileBlock(CImageTile64& image, const void* data, int64_t length,
                              std::string* error = nullptr);
    static bool OpenTileBlock(CImageTile32& image, const void* data, int64_t length,
                              std::string* error = nullptr);
    static bool OpenTileBlock(CImageTile16& image, const void* data, int64_t length,
                              std::string* error = nullptr);
    static bool OpenTileBlock(CImageTile8& image, const void* data, int64_t length,
                              std::string* error = nullptr);
    static bool OpenTileBlock(CImageTile1& image, const void* data, int64_t length,
                              std::string* error = nullptr);

    // Decodes a row layout into an image already sized to the layer. Rows outside the image are skipped.
    // True when the records fill the payload exactly; flat tiles are then collapsed. A trailing partial
    // record ends the reading (rows before it kept, nothing collapsed) and gives false.
    static bool OpenRowBlock(CImageTile64& image, const void* data, int64_t length,
                             std::string* error = nullptr);
    static bool OpenRowBlock(CImageTile32& image, const void* data, int64_t length,
                             std::string* error = nullptr);
    static bool OpenRowBlock(CImageTile16& image, const void* data, int64_t length,
                             std::string* error = nullptr);
    static bool OpenRowBlock(CImageTile8& image, const void* data, int64_t length,
                             std::string* error = nullptr);
    static bool OpenRowBlock(CImageTile1& image, const void* data, int64_t length,
                             std::string* error = nullptr);

    // Bytes of one row in the row layout: the width rounded up to 64 pixels at the depth.
    static int64_t RowLayoutBytes(int width, int depth);

    // Document save and open (qvi_save.cpp, qvi_open.cpp)
};

} // namespace vesk
