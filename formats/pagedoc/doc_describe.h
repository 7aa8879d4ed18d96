// The description table of one layer: its properties, and the streams of its pixels (tile groups written
// on the CPU pool), its mask, its material bitmaps, its pen strokes and its vector objects (doc_vector.h),
// each either rewritten in place, taken fresh or given up.
//
// With fresh set nothing the layer holds is reused: every stream is new (a save into a new file). Without it
// the layer's stream lists and marks (those of the store it is attached to) decide which groups keep their
// streams and which tiles need writing. With onlyEdited a group is rewritten only when one of its tiles
// changed since its last committed save, whatever the layer's edited flag says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "formats/pagedoc/tile_group.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pxvinfo_generated.h"

namespace vesk {

class CDovidLayer;
class CDovidLayerOverlayData;
class CTextBalloon;
class CBitBuffer;
class PXVSaveInfo;

// Layer kinds of the description.
enum TPXVLayerKind : uint8_t {
    kPXVLayer64 = 0,
    kPXVLayer32 = 1,
    kPXVLayer8 = 2,
    kPXVLayer1 = 3,
    kPXVLayerFolder = 4,
    kPXVLayerVector = 5,
    kPXVLayerText = 6,
    kPXVLayerPen = 7,
    kPXVLayer16 = 8,
    kPXVLayerAdjust = 9,
};

// Collapses the layer's flat tiles on the CPU pool, then builds the table there while the caller waits
// (the main-thread queue running). Exceptions of either step reach the caller. The caller holds the
// document's drawing lock across the whole save (the pool tasks never take it).
flatbuffers::Offset<pxvinfo::Layer> CreateFLayerOneAsync(flatbuffers::FlatBufferBuilder& builder,
                                                         CDovidLayer* layer, bool fresh,
                                                         pxvpack::PXVPackerEncode* encoder,
                                                         PXVSaveInfo* saveInfo);
// The table itself, on the calling thread. Tile-group writes and stream releases are started and
// registered in saveInfo's futures. PXVError when a material bitmap or the pen strokes cannot be written.
flatbuffers::Offset<pxvinfo::Layer> CreateFLayerOneAfterOptimize(flatbuffers::FlatBufferBuilder& builder,
                                                                 CDovidLayer* layer, bool fresh,
                                                                 pxvpack::PXVPackerEncode* encoder,
                                                                 PXVSaveInfo* saveInfo);

// The slots of an image's groups and, with tile-group saving on, the int64 vector of them (0 otherwise).
struct TFTGVidx
{
    FTGVidxVec slots;
    flatbuffers::Offset<flatbuffers::Vector<int64_t>> vector;
    bool layoutChanged = false;
};
// Chooses the slots of an image whose stored list is stored: fresh slots when fresh or when the number of
// groups changed (layoutChanged; every old stream is given up), else each group keeps, takes or gives up
// its stream. Given-up streams go to saveInfo.released (let go once the save is committed: until then the
// committed description still names them); streams newly taken are appended to allocated.
TFTGVidx CreateFTGVidxVec(flatbuffers::FlatBufferBuilder& builder, const std::vector<int64_t>& stored,
                          const pxvimpl::TGInfoGrid& grid, bool fresh, pxvpack::PXVPackerEncode& encoder,
                          PXVSaveInfo& saveInfo, std::vector<int64_t>& allocated);

flatbuffers::Offset<pxvinfo::LayerText> CreateFLayerText(flatbuffers::FlatBufferBuilder& builder,
                                                         const CTextBalloon& balloon);
flatbuffers::Offset<pxvinfo::MaterialFramePoly>
CreateFMaterialFramePoly(flatbuffers::FlatBufferBuilder& builder,
                         flatbuffers::Offset<flatbuffers::Vector<const pxvinfo::DPoint*>> points,
                         int lineWidth, int red, int green, int blue);
// The rows of a material bitmap that hold something: for each, its number (uint32) and the 32-bit row
// padded to a multiple of 64 pixels.
bool WriteMaterialBitmapRows(const CDovidLayerOverlayData& item, CBitBuffer& buffer);

// Releases streams a save gave up, on the CPU pool: with stream collection on they are only recorded (the
// commit frees what the description no longer names), otherwise deleted under the packer's mutex.
Future<bool> NReleaseStreamsAsync(pxvpack::PXVPackerEncode& encoder, std::vector<int64_t> vidxes);

} // namespace vesk
