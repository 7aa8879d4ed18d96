// The objects of a vector layer in a page-store description: one VectorElem table per object, in list
// order, with its common properties and one kind-specific member table; the pixels of image objects and
// the rendered pixels of text objects go into a stream of their own holding one tile group.
//
// Slots: an image or text object keeps its stream in its AutoVidx. With attach set a save records the slot
// it chose there (the owner's list being the layer's deleted-stream list), so the next save rewrites the
// stream in place; a slot the object stops using is given up with the save (released once committed).
//
// Reading takes untrusted descriptions: element, object and face counts are bounded before use, numbers
// that drawing cannot use (not finite, beyond the coordinate range, sizes beyond the canvas limit) refuse
// the layer, a mesh face naming a vertex outside its list is dropped, and a stream index is read only when
// the store holds it. Absent strings, vectors and structs read as empty and zero.
#pragma once

#include <cstdint>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "engine/layer/vector_object.h"
#include "formats/pagedoc/tile_group.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pxvinfo_generated.h"
#include "vesk/core/progress.h"
#include "vesk/runtime/future.h"

namespace vesk {

class CDovidLayer;
class CFontList;
class CTextBalloon;
class PXVSaveInfo;

// The table of one object. deleted is the owning layer's deleted-stream list; fresh is set for a save into
// a new file. Image and text pixels are written on the CPU pool, registered in saveInfo's futures.
// PXVError "Unknown vector elem type." for an object of kind 4 or an unknown kind, "Unknown vector 3D
// primitives" for a scene object of an unknown kind, "Unknown vector image bpp." for pixels that are not
// 1, 8 or 32 bits.
flatbuffers::Offset<pxvinfo::VectorElem>
CreateFVectorElem(flatbuffers::FlatBufferBuilder& builder, std::vector<int64_t>& deleted,
                  CDovidVector& object, bool fresh, pxvpack::PXVPackerEncode& packer, PXVSaveInfo& saveInfo);

flatbuffers::Offset<pxvinfo::P3DCamera> CreateFP3DCamera(flatbuffers::FlatBufferBuilder& builder,
                                                         const pxvinfo::Vec3& aim,
                                                         const pxvinfo::Vec3& rotation, bool defaultCamera,
                                                         double distance, double angle);
flatbuffers::Offset<pxvinfo::P3DPlane> CreateFP3DPlane(flatbuffers::FlatBufferBuilder& builder, bool stage,
                                                       double x, double z);

// The object's pixels of its depth: 1 bit kind 0, 8 bits kind 1, 32 bits kind 3. PXVError "Unknown vector
// image bpp." for any other depth.
CImageTileX VectorImageTileX(CDovidVector& object);

// The slot of the object's pixels for a save, whose image has storedTiles stored tiles:
// - fresh: a new slot when there is something to store, else -1;
// - otherwise an image without stored tiles gets -1 (with attach its old stream is given up), an object
//   holding a slot rewrites it in place (existing), any other gets a new slot.
// With attach the object's holder takes a slot that differs from the one it held (the one it held is
// forgotten: it belongs to another store or is not valid).
pxvpack::SVidx AllocVectorImageVidx(std::vector<int64_t>& deleted, CDovidVector& object, int32_t storedTiles,
                                    bool fresh, pxvpack::PXVPackerEncode& packer, PXVSaveInfo& saveInfo);

// Appends one object per element to the layer's list, on the calling thread, and loads the pixels of image
// and text objects (on the CPU pool, or on the calling thread for an object of a few tiles). The future is
// false when a pixel stream could not be loaded (the objects stay); the layer's thumbnail is refreshed once
// every load has finished, on executor. With attach the objects
// hold their streams. The font list is not consulted. PXVError when an element has no member type
// ("Unknown VectorElem type."), pixels of an unknown depth ("Invalid vector image bpp") or numbers drawing
// cannot use; the loads already started are waited for before it leaves.
Future<bool> LoadLayerVector(const pxvinfo::LayerVector* vector, CDovidLayer* layer,
                             pxvpack::PXVPackerDecode& decoder, bool attach, CFontList* fonts,
                             TProgressCallback progress, NExecutorType executor = NExecutor_CPUPool);

// Throws the PXVError LoadLayerVector would throw for the elements' numbers and kinds (a document of
// documentDpi, its default for 0 or less), without making any object: an open asks it of every vector
// layer before it changes the document.
void CheckLayerVector(const pxvinfo::LayerVector* vector, int documentDpi);

// Gives the object empty pixels of that depth and size; PXVError "Invalid vector image bpp" for a depth
// other than 1, 8 and 32, "Fail to alloc" when they cannot be had.
void InitVectorImage(CDovidVector& object, int32_t bpp, int32_t width, int32_t height, TVectorType kind);

// Fills a text balloon from its table (the text layers' and the text objects'); a null table changes
// nothing.
void LoadTextBalloon(const pxvinfo::LayerText* text, CTextBalloon& balloon);

} // namespace vesk
