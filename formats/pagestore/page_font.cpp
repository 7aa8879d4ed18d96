/*
 * Reads and replaces the font list by loading all meta fields, changing that one member and
 * writing the whole set back.
 */
#include "formats/pagestore/page_font.h"

#include "formats/pagestore/page_copier.h"
#include "formats/pagestore/page_meta.h"

namespace vesk {

std::vector<FontMeta> FontMetaManager::ReadFontMetaVec(pxvpack::PXVPackerEncode* packer)
{
    return LoadPXVMetaFields(packer).fontMetas;
}

void FontMetaManager::SaveFontMetaVecToMetaInfo(pxvpack::PXVPackerEncode* packer, pxvpack::SVidx meta,
                                                const std::vector<FontMeta>& list)
{
    PXVMetaFields fields = LoadPXVMetaFields(packer);
    fields.fontMetas = list;
    WritePXVMetaFields(packer, meta.vidx, meta.existing, fields);
}

bool FontMetaManager::WriteFontMetaVec(pxvpack::PXVPackerEncode* packer, const std::vector<FontMeta>& list)
{
    try {
        const PXVInfoBuffer loaded = LoadPXVInfo(packer);
        // loaded.root points into this buffer, so it must stay alive until RewritePXVInfo has
        // copied the description.
        const pagestream::MallocBuffer hold(loaded.buffer);
        const pxvpack::SVidx meta = ChooseMetaVidx(packer, loaded.root);
        // The stream is written before the description names it; a failed write leaves the
        // description as it was.
        SaveFontMetaVecToMetaInfo(packer, meta, list);
        copypxvinfo::RewritePXVInfo(packer, loaded.root, meta.vidx);
        return true;
    } catch (const PXVError&) {
        return false;
    }
}

} // namespace vesk
