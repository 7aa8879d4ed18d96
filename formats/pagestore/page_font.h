// Font records of a page store: a list of (first, second) byte strings kept in the meta stream. The system
// gives them no meaning of its own; they are stored and returned unchanged, zero bytes included, in the
// order given. Every other write of the meta stream carries the list over, and writing the list keeps the
// segments and time-lapse fields as they are. Nothing here commits.
#pragma once

#include <vector>

#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/schema.h"

namespace vesk {

class FontMetaManager
{
public:
    // The stored list; empty without a meta stream. PXVError passes through.
    static std::vector<FontMeta> ReadFontMetaVec(pxvpack::PXVPackerEncode* packer);
    // Replaces the list in the meta stream at meta, leaving the description alone. PXVError passes through.
    static void SaveFontMetaVecToMetaInfo(pxvpack::PXVPackerEncode* packer, pxvpack::SVidx meta,
                                          const std::vector<FontMeta>& list);
    // Replaces the list, creating the meta stream (and naming it in the description) when there is none.
    // false on a PXVError; what was written before it stays in the working state.
    static bool WriteFontMetaVec(pxvpack::PXVPackerEncode* packer, const std::vector<FontMeta>& list);
};

} // namespace vesk
