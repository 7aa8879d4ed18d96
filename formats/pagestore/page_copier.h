// The description copier: rebuilds the stored description of a page store with a new meta-stream index,
// without a live document (the document saver builds descriptions from a document in memory).
//
// The copy is field for field: every field present in the source is written with its stored bytes, every
// absent one stays absent, tables, vectors, strings and union members are rebuilt recursively from the
// schema's type tables, so a field added to the schema is copied without touching this code. Only these
// differ from the source: metaVidx (the new value, left out when it is 0), the two reserved strings (never
// written by this system), guides (an absent list becomes an empty one), the layers table's list (absent
// becomes empty), and a union member whose type the schema does not know (its type byte stays, the member
// goes).
//
// The source must be a verified buffer (LoadPXVInfo): nothing here bounds-checks it again.
#pragma once

#include <cstdint>

#include <flatbuffers/flatbuffers.h>

#include "formats/pagestore/page_pack.h"
#include "formats/pxvinfo_generated.h"

namespace vesk::copypxvinfo {

// A new layer table equal to source, with its sub-tables (text, mask, materials, vector objects) and
// vectors.
flatbuffers::Offset<pxvinfo::Layer> CopyLayer(flatbuffers::FlatBufferBuilder& builder,
                                              const pxvinfo::Layer* source);

// Adds the root's plain fields of source (width, height, dpi, checkerBG, the background colour,
// createTime, updateTime, rev, thumbnail, channel16, checkerDark) to a root table the caller has started.
void CopyPXVInfoBaseProp(pxvinfo::PXVInfoBuilder& builder, const pxvinfo::PXVInfo* source);

// Builds into builder (empty, defaults not forced) the finished copy of current with metaVidx replaced.
void BuildPXVInfoCopy(flatbuffers::FlatBufferBuilder& builder, const pxvinfo::PXVInfo* current,
                      int64_t newMetaVidx);

// Saves the copy of current (the description the packer's store holds, loaded through its read-only
// view) as the description stream, unless its metaVidx (0 when absent) is newMetaVidx already. Nothing
// is committed. Errors of the stream writes pass through.
void RewritePXVInfo(pxvpack::PXVPackerEncode* packer, const pxvinfo::PXVInfo* current, int64_t newMetaVidx);

} // namespace vesk::copypxvinfo
