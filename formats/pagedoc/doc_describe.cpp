/*
 * Turns one layer into a FlatBuffers table while writing the data its streams hold through the
 * packer. CreateFLayerOneAsync has the layer's tiles optimized, then runs
 * CreateFLayerOneAfterOptimize on the pool, which builds the child objects first and the layer
 * table last. Pixels and masks go through DescribeImage, which picks slots with CreateFTGVidxVec
 * and starts an asynchronous tile write; material bitmaps and pen strokes are written at once by
 * WriteOwnedStream. PXVSaveInfo carries the shared state: pending stream lists and marks, given-up
 * streams, and the futures that must finish before the tile data is really in place.
 */
#include "formats/pagedoc/doc_describe.h"

#include <cmath>
#include <exception>
#include <mutex>

#include <tinyxml.h>

#include "engine/layer/layer.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_layer_elements.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagedoc/doc_save_internal.h"
#include "formats/pagedoc/doc_vector.h"
#include "formats/pagestore/page_stream.h"
#include "vesk/core/bits.h"
#include "vesk/core/saturate.h"
#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

using docsave::NewVidx;
using docsave::Track;
using docsave::ValidVidx;

// Writes bytes as the whole packed content of a stream the layer holds in slot (or a new one when the slot
// is not valid or fresh is set). The slot receives the index used; tracked for the commit.
void WriteOwnedStream(pxvpack::PXVPackerEncode& encoder, const void* data, size_t size, int64_t& slot,
                      bool fresh, std::vector<int64_t>& allocated, const char* what)
{
    // AddDataCompress takes the size as an int, so anything above INT32_MAX would be cut by the
    // cast below; it is refused before an index is taken.
    if (size > size_t(INT32_MAX)) throw PXVError(std::string(what) + " too large");
    // Example: slot 12 with fresh off is rewritten in place as 12; slot 12 with fresh on, or an
    // invalid slot, gets a new index that is also appended to allocated.
    const bool reuse = !fresh && ValidVidx(slot);
    const int64_t vidx = reuse ? slot : NewVidx(encoder);
    if (!reuse) allocated.push_back(vidx);
    // Empty content still makes a stream: the size passed is 0 and the pointer refers to this
    // byte, so the packer is not handed whatever pointer came with an empty buffer.
    static const uint8_t kNone = 0;
    if (!encoder.AddDataCompress(size > 0 ? data : &kNone, int(size), vidx, reuse))
        throw PXVError(std::string("Fail to write ") + what);
    Track(encoder, vidx);
    // Assigned last, so that a failed write leaves the caller's slot as it was.
    slot = vidx;
}

// The slots, marks and tile writes of one stored image (a layer's pixels or its mask).
struct TImageFields
{
    bool stored = false; // any tile present or uniform non-zero
    // The first group's stream, or -1 without groups. The callers use it only when tile-group
    // saving is off; otherwise they use groups.
    int64_t vidx = -1;
    flatbuffers::Offset<flatbuffers::Vector<int64_t>> groups;
};

// Picks the slots, prepares the stream list and marks that are to replace the layer's own, and
// starts the tile write. The layer's streams and marks are only read here; the new state is built
// in a pending entry, so a save that fails midway leaves the layer's lists as they were.
TImageFields DescribeImage(flatbuffers::FlatBufferBuilder& builder, const CImageTileX& image,
                           std::vector<int64_t>& streams, CTileSaveMarks& marks, bool fresh,
                           pxvpack::PXVPackerEncode& encoder, PXVSaveInfo& saveInfo)
{
    TImageFields out;
    const int tiles = image.TileCount();
    // The saved marks count only if they fit the present number of tiles. For a fresh save or
    // marks that do not fit, the grid is computed without them.
    const bool known = !fresh && marks.Covers(tiles);
    const pxvimpl::TGInfoGrid grid = image.GetTGGrid(known ? &marks : nullptr);
    for (const pxvimpl::TGInfo& info : grid.infos)
        out.stored = out.stored || info.numTile > 0;

    // The write started below keeps the address of this entry's newMarks while later images add
    // entries of their own. The container must therefore not move its elements when it grows.
    saveInfo.pending.emplace_back();
    PXVSaveInfo::TPending& pending = saveInfo.pending.back();
    // Only an attaching save records where the layer keeps its list and marks. These are plain
    // pointers into the layer, which has to outlive their use.
    if (saveInfo.attach) {
        pending.streams = &streams;
        pending.marks = &marks;
    }
    static const std::vector<int64_t> kNoStreams;
    TFTGVidx slots = CreateFTGVidxVec(builder, fresh ? kNoStreams : streams, grid, fresh, encoder, saveInfo,
                                      pending.allocated);
    // Incremental: start from what the store holds, so that untouched groups stay as they are. Otherwise
    // every tile counts as unsaved and every group is written.
    if (known && saveInfo.onlyEdited && !slots.layoutChanged)
        pending.newMarks = marks;
    else
        pending.newMarks.Reset(size_t(tiles));
    pending.newStreams.reserve(slots.slots.size());
    // The new list keeps one entry per slot in group order, because a later save matches streams
    // to groups by position.
    for (const pxvpack::SVidx& s : slots.slots) {
        pending.newStreams.push_back(s.vidx);
        Track(encoder, s.vidx);
    }
    out.vidx = slots.slots.empty() ? -1 : slots.slots.front().vidx;
    out.groups = slots.vector;
    // With no tile to store no write is started, but the pending entry and the slot choice above
    // still stand, so streams given up there are still released.
    if (out.stored)
        saveInfo.futures.push_back(SaveTileGroupsAsync(image, grid, encoder, slots.slots,
                                                       saveInfo.segmentPool, saveInfo.bytesWritten,
                                                       &pending.newMarks));
    return out;
}

// FlatBuffers does not allow a table to be started inside another one, so each material's inner
// table is finished first, then its union wrapper, and the vector of wrappers last.
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<pxvinfo::Material>>>
DescribeMaterials(flatbuffers::FlatBufferBuilder& builder, CDovidLayer& layer, bool fresh,
                  pxvpack::PXVPackerEncode& encoder, PXVSaveInfo& saveInfo)
{
    CDovidLayerOverlay& overlay = layer.Overlay();
    std::vector<flatbuffers::Offset<pxvinfo::Material>> materials;
    std::vector<int64_t> unused;
    for (int i = 0; i < overlay.Count(); ++i) {
        CDovidLayerOverlayData* item = overlay.Item(i);
        if (item == nullptr) continue;
        const CDovidLayerOverlayProp& p = item->prop;
        const int red = p.Color.r, green = p.Color.g, blue = p.Color.b;
        switch (item->Kind) {
        case CDovidLayerOverlayData::kImage: {
            CBitBuffer rows(1024, false);
            if (!WriteMaterialBitmapRows(*item, rows)) throw PXVError("Fail to write a material bitmap");
            // The write works on a copy of the index. The item itself is changed only further
            // down, and only for an attaching save.
            int64_t slot = item->stream.Index();
            const int64_t before = slot;
            WriteOwnedStream(encoder, rows.data, size_t(rows.bytePos), slot, fresh, unused,
                             "material bitmap");
            // Example: an item without a valid stream goes from -1 to, say, 57 and then owns 57.
            // When the stream was rewritten in place, slot equals before and the item keeps its
            // handle. A save that does not attach leaves the item pointing at its old stream.
            if (saveInfo.attach && slot != before) {
                // The old index is not valid or belongs to the store the layer was attached to before:
                // it is forgotten, not released into this one.
                item->stream.Forget();
                item->stream = AutoVidx(&layer.GarbageStreams(), slot);
            }
            const auto bitmap =
                pxvinfo::CreateMaterialBitmap(builder, item->img.width, item->img.height, 0, NTruncInt32(p.x),
                                              NTruncInt32(p.y), p.mulx, p.muly, p.rot, slot);
            materials.push_back(
                pxvinfo::CreateMaterial(builder, pxvinfo::MaterialUnion_MaterialBitmap, bitmap.Union()));
            break;
        }
        // Frames have no stream of their own; their geometry and colour sit entirely in the
        // description.
        case CDovidLayerOverlayData::kFrameRect: {
            const auto rect =
                pxvinfo::CreateMaterialFrameRect(builder, p.x0, p.y0, p.x1, p.y1, p.fw, red, green, blue);
            materials.push_back(
                pxvinfo::CreateMaterial(builder, pxvinfo::MaterialUnion_MaterialFrameRect, rect.Union()));
            break;
        }
        case CDovidLayerOverlayData::kFramePoly: {
            std::vector<pxvinfo::DPoint> points;
            points.reserve(p.Points.size());
            for (const CVector2<double>& v : p.Points)
                points.emplace_back(v.x, v.y);
            // The point vector is completed as an argument, before the polygon table that refers
            // to it is begun.
            const auto poly = CreateFMaterialFramePoly(builder, builder.CreateVectorOfStructs(points), p.fw,
                                                       red, green, blue);
            materials.push_back(
                pxvinfo::CreateMaterial(builder, pxvinfo::MaterialUnion_MaterialFramePoly, poly.Union()));
            break;
        }
        // Other kinds are skipped without an error, as null items are, so the vector can be
        // shorter than the overlay's count and positions in it need not match item indices.
        default:
            break;
        }
    }
    return builder.CreateVector(materials);
}

// One element per object, in list order.
flatbuffers::Offset<pxvinfo::LayerVector> DescribeVector(flatbuffers::FlatBufferBuilder& builder,
                                                         CDovidLayer& layer, bool fresh,
                                                         pxvpack::PXVPackerEncode& encoder,
                                                         PXVSaveInfo& saveInfo)
{
    CDovidVectorList& list = layer.Vector().List();
    std::vector<flatbuffers::Offset<pxvinfo::VectorElem>> elems;
    elems.reserve(size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        CDovidVector* v = list.Get(i);
        // An object read from an element of a kind this build does not know holds its common properties
        // only and has nothing to store: it is left out instead of failing every save of the document.
        if (v == nullptr || v->prop.type == VectorNone) continue;
        // The layer's garbage list is handed along because an object can have streams of its own
        // to replace during the save.
        elems.push_back(CreateFVectorElem(builder, layer.GarbageStreams(), *v, fresh, encoder, saveInfo));
    }
    return pxvinfo::CreateLayerVector(builder, builder.CreateVector(elems));
}

// The pen strokes as the UTF-8 XML of their element.
std::string PenXml(CDovidLayer& layer)
{
    TiXmlElement pen("Pen");
    SaveQVILayerPen(&layer, pen);
    TiXmlPrinter printer;
    // Stream printing leaves out indentation and line breaks, which keeps the stored XML compact.
    printer.SetStreamPrinting();
    pen.Accept(&printer);
    return printer.Str();
}

} // namespace

// The task keeps a plain pointer to the encoder, so the encoder must stay alive until the returned
// future is done. The index list is moved into the task and needs nothing from the caller.
Future<bool> NReleaseStreamsAsync(pxvpack::PXVPackerEncode& encoder, std::vector<int64_t> vidxes)
{
    pxvpack::PXVPackerEncode* packer = &encoder;
    return NAsync(
        [packer, vidxes = std::move(vidxes)]() {
            // Held for the whole batch, so the store and the packer's lists are not touched in
            // between by other code that takes the same mutex.
            std::lock_guard<std::mutex> lock(packer->Mutex());
            // With collection on nothing is deleted here and the result is true; the indices are
            // noted only if keepDeletedForVerify asks for them, with -1 left out.
            if (packer->streamGc) {
                if (packer->keepDeletedForVerify)
                    for (int64_t v : vidxes)
                        if (v != -1) packer->deletedForVerify.insert(v);
                return true;
            }
            pagestore::PageStore* store = packer->Store();
            if (store == nullptr) return false;
            bool ok = true;
            for (int64_t v : vidxes) {
                if (v == -1) continue;
                // One failure does not stop the batch. For {5, -1, 9} with 5 failing, -1 is
                // skipped, 9 is still deleted and the result is false.
                try {
                    // Noted before the deletion, so the statistics list also holds indices whose
                    // deletion then throws.
                    if (packer->statsLog) packer->deletedVidx.push_back(v);
                    pagestream::DeleteStream(store, v);
                } catch (const std::exception&) {
                    ok = false;
                }
            }
            return ok;
        },
        NExecutor_CPUPool);
}

TFTGVidx CreateFTGVidxVec(flatbuffers::FlatBufferBuilder& builder, const std::vector<int64_t>& stored,
                          const pxvimpl::TGInfoGrid& grid, bool fresh, pxvpack::PXVPackerEncode& encoder,
                          PXVSaveInfo& saveInfo, std::vector<int64_t>& allocated)
{
    TFTGVidx out;
    std::vector<int64_t> toDelete;
    if (fresh) {
        out.slots = AllocVidxVec(encoder, grid);
    } else {
        FTGVidxVec previous;
        previous.reserve(stored.size());
        for (int64_t v : stored)
            previous.push_back({v, false});
        // Only the number of groups is compared: 3 stored streams against 4 groups is a change,
        // and so is an empty list against any group. DescribeImage then marks every tile as
        // unsaved.
        out.layoutChanged = previous.size() != grid.infos.size();
        out.slots = ReuseVidxVec(encoder, grid, previous, toDelete);
    }
    // After the choice, a slot with an index but without the existing flag is a newly taken
    // stream. Slots of -1 have no stream and are not listed.
    for (const pxvpack::SVidx& s : out.slots)
        if (s.vidx >= 0 && !s.existing) allocated.push_back(s.vidx);
    // No slots, or a single slot of -1, means there is nothing to name, so the offset stays null
    // and callers test it before adding the field. With several groups, entries of -1 are kept,
    // since dropping them would shift the later groups.
    if (NIsTileGroupSaveEnabled() &&
        !(out.slots.empty() || (out.slots.size() == 1 && out.slots[0].vidx == -1))) {
        std::vector<int64_t> v;
        v.reserve(out.slots.size());
        for (const pxvpack::SVidx& s : out.slots)
            v.push_back(s.vidx);
        out.vector = builder.CreateVector(v);
    }
    saveInfo.released.insert(saveInfo.released.end(), toDelete.begin(), toDelete.end());
    return out;
}

// The font, the lines and their vector are created before LayerTextBuilder starts, because
// FlatBuffers forbids creating strings or vectors while a table is open.
flatbuffers::Offset<pxvinfo::LayerText> CreateFLayerText(flatbuffers::FlatBufferBuilder& builder,
                                                         const CTextBalloon& tb)
{
    const auto font = builder.CreateString(nstring_to_utf8(tb.font));
    std::vector<flatbuffers::Offset<flatbuffers::String>> lines;
    lines.reserve(tb.LineNum());
    for (unsigned i = 0; i < tb.LineNum(); ++i)
        lines.push_back(builder.CreateString(nstring_to_utf8(tb.Line(int(i)))));
    const auto linesVector = builder.CreateVector(lines);
    pxvinfo::LayerTextBuilder t(builder);
    t.add_font(font);
    if (tb.unit != 0) t.add_unitPixel(true);
    t.add_cs(tb.cs);
    t.add_lm(tb.lm);
    t.add_cm(tb.cm);
    t.add_column(tb.column);
    t.add_bold(tb.bold);
    t.add_italic(tb.italic);
    t.add_strike(tb.strike);
    t.add_under(tb.under);
    // Only 1 and 2 are written; any other alignment is left out and reads back as the schema's
    // default.
    if (tb.align == 1 || tb.align == 2) t.add_align(uint8_t(tb.align));
    // An edge colour is stored only along with a positive width. The mask drops the top byte, so a
    // word of 0xFF336699 is stored as 0x336699.
    if (tb.edgePixel > 0) {
        t.add_edgePixel(tb.edgePixel);
        t.add_edgeColor(int32_t(tb.edgeColor.Word() & 0xFFFFFF));
    }
    if (tb.edgePixel2 > 0) {
        t.add_edgePixel2(tb.edgePixel2);
        t.add_edgeColor2(int32_t(tb.edgeColor2.Word() & 0xFFFFFF));
    }
    t.add_rotRad(tb.rotRad);
    t.add_lines(linesVector);
    return t.Finish();
}

flatbuffers::Offset<pxvinfo::MaterialFramePoly>
CreateFMaterialFramePoly(flatbuffers::FlatBufferBuilder& builder,
                         flatbuffers::Offset<flatbuffers::Vector<const pxvinfo::DPoint*>> points,
                         int lineWidth, int red, int green, int blue)
{
    return pxvinfo::CreateMaterialFramePoly(builder, points, lineWidth, red, green, blue);
}

// False from the row writer ends the save of the layer: DescribeMaterials turns it into a
// PXVError.
bool WriteMaterialBitmapRows(const CDovidLayerOverlayData& item, CBitBuffer& buffer)
{
    return CDovidFileQVI::SaveRowBlock(item.img, buffer);
}

// Steps 1 to 6 create every nested object and step 7 opens the layer table; a new string, vector
// or table has to be added before that point. Streams are written along the way, so an exception
// can leave some already written, and tile writes already started remain in saveInfo's futures.
flatbuffers::Offset<pxvinfo::Layer> CreateFLayerOneAfterOptimize(flatbuffers::FlatBufferBuilder& builder,
                                                                 CDovidLayer* layer, bool fresh,
                                                                 pxvpack::PXVPackerEncode* encoder,
                                                                 PXVSaveInfo* saveInfo)
{
    if (layer == nullptr || encoder == nullptr || saveInfo == nullptr) throw PXVError("Binary save error");
    CDovidLayerProp& prop = layer->Prop();

    // 1. Materials.
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<pxvinfo::Material>>> materials;
    const bool hasMaterials = layer->Overlay().Exists();
    if (hasMaterials) materials = DescribeMaterials(builder, *layer, fresh, *encoder, *saveInfo);

    // 2. Text.
    flatbuffers::Offset<pxvinfo::LayerText> text;
    if (layer->IsText()) text = CreateFLayerText(builder, layer->Text().TB());

    // 3. Vector objects.
    flatbuffers::Offset<pxvinfo::LayerVector> vector;
    if (layer->IsVector()) vector = DescribeVector(builder, *layer, fresh, *encoder, *saveInfo);

    // Pen strokes: rewritten on every save, like the material bitmaps.
    int64_t penVidx = 0;
    if (layer->IsPen()) {
        std::vector<int64_t>& streams = layer->Streams();
        // A pen layer keeps its strokes in exactly one stream. A list of any other length gives
        // -1, which makes WriteOwnedStream take a new index.
        int64_t slot = streams.size() == 1 ? streams[0] : -1;
        const int64_t before = slot;
        std::vector<int64_t> unused;
        const std::string xml = PenXml(*layer);
        WriteOwnedStream(*encoder, xml.data(), xml.size(), slot, fresh, unused, "pen strokes");
        // As with material bitmaps, the layer learns of a new index only when it becomes attached
        // to this store. The table below names the new index in either case.
        if (saveInfo->attach && slot != before) streams.assign(1, slot);
        penVidx = slot;
    }

    // 4. Mask.
    flatbuffers::Offset<pxvinfo::LayerMask> mask;
    if (CDovidLayerMask* m = layer->Mask()) {
        TImageFields fields;
        // A mask without tiles adds no pending entry and starts no write; fields keeps its
        // defaults and the mask is described by its size and flags alone.
        if (CImageTileX(&m->img).TileCount() > 0)
            fields = DescribeImage(builder, CImageTileX(&m->img), m->streams, m->savedTiles, fresh, *encoder,
                                   *saveInfo);
        pxvinfo::LayerMaskBuilder b(builder);
        b.add_width(m->Width());
        b.add_height(m->Height());
        if (m->OfsX() != 0) b.add_ofsx(m->OfsX());
        if (m->OfsY() != 0) b.add_ofsy(m->OfsY());
        if (!prop.MaskLink) b.add_link(false);
        if (!m->Enabled) b.add_enabled(false);
        // A mask whose tiles hold nothing to store names no stream at all, so the reader has only
        // its geometry and flags to go by.
        if (fields.stored) {
            if (NIsTileGroupSaveEnabled()) {
                if (!fields.groups.IsNull()) b.add_tileGroupVidx(fields.groups);
            } else {
                b.add_vidx(fields.vidx);
            }
        }
        mask = b.Finish();
    }

    // 5. Image of the raster and text kinds.
    const bool ownImage = layer->TypeBitmap() || layer->IsText();
    TImageFields image;
    if (ownImage) {
        // The same path serves raster and text layers: a text layer stores its rendered pixels in
        // addition to the text table made in step 2.
        const CImageTileX x = LayerXForBinarySave(*layer);
        if (x.TileCount() > 0)
            image =
                DescribeImage(builder, x, layer->Streams(), layer->SavedTiles(), fresh, *encoder, *saveInfo);
    }

    // 6. Strings.
    const auto name = builder.CreateString(nstring_to_utf8(prop.Name));
    flatbuffers::Offset<flatbuffers::String> uiColor;
    // A colour word of 0 counts as no colour. Others are stored as a code string, which must exist
    // before the table is opened.
    if (prop.UIColor.Word() != 0) uiColor = builder.CreateString(ColorToCode(prop.UIColor));

    // 7. The table.
    pxvinfo::LayerBuilder t(builder);
    t.add_ofsx(prop.OfsX);
    t.add_ofsy(prop.OfsY);
    t.add_width(layer->Width());
    t.add_height(layer->Height());
    // A field that is left out reads back as its schema default. The values tested here and below
    // (255 for alpha, -1 for the parent, 1 for the frame number) must therefore agree with the
    // schema, or a skipped field would come back changed.
    if (prop.Mode != 0) t.add_mode(uint8_t(prop.Mode));
    if (prop.Alpha != 255) t.add_alpha(prop.Alpha);
    if (!prop.Visible) t.add_visible(false);
    if (prop.ProtectAlpha) t.add_protectAlpha(true);
    if (prop.Locked) t.add_locked(true);
    if (prop.Clipping) t.add_clipping(true);
    if (prop.Referenced) t.add_referenced(true);
    if (prop.Masking) t.add_masking(true);
    t.add_maskingType(prop.MaskingType);
    t.add_id(prop.ID);
    if (prop.Draft) t.add_draft(true);
    if (prop.ParentID != -1) t.add_parentId(prop.ParentID);
    t.add_name(name);
    if (!uiColor.IsNull()) t.add_uiColor(uiColor);
    if (layer->IsFolder() && prop.OpenFolder) t.add_folderOpen(true);
    const CDovidLayerEffect& effect = layer->Effect();
    // The edge values are meaningful for these two effect types only; for any other type neither
    // the type nor its values are stored.
    if (effect.Type() == 1 || effect.Type() == 2) {
        t.add_effect(uint8_t(effect.Type()));
        t.add_wcEdgePx(effect.WcPixel());
        t.add_wcEdgeAlpha(effect.WcAlpha());
        if (effect.WcIgnoreEdge()) t.add_wcEdgeIgnore(true);
    }
    if (prop.FrameNum != 1) t.add_frameNum(prop.FrameNum);
    // The flag is kept only in add mode; in another mode a set lumi is not stored and is lost on
    // reload.
    if (prop.Mode == kBlendAdd && prop.lumi != 0) t.add_lumi(true);
    if (!mask.IsNull()) t.add_mask(mask);
    if (hasMaterials) t.add_materials(materials);

    // 8. By kind.
    const int32_t colour = int32_t(prop.Color.Word());
    // The special kinds are tested first; what reaches the last branch has an image and is told
    // apart by prop.Type.
    if (layer->IsFolder()) {
        t.add_kind(kPXVLayerFolder);
    } else if (layer->IsVector()) {
        t.add_kind(kPXVLayerVector);
        // The counter that numbers new objects, which the reader restores.
        t.add_vectorCount(layer->Vector().Count());
        if (prop.AA == kLayerAAOn || prop.AA == kLayerAAOff) t.add_aa(uint8_t(prop.AA));
        t.add_vector(vector);
    } else if (layer->IsPen()) {
        t.add_kind(kPXVLayerPen);
        t.add_penVidx(penVidx);
    } else if (layer->IsAdjust()) {
        t.add_kind(kPXVLayerAdjust);
    } else {
        // The two ways of naming the pixels exclude each other. With group saving on, an image
        // without groups leaves the field out; with it off, an image with nothing stored is
        // written as -1.
        if (NIsTileGroupSaveEnabled()) {
            if (!image.groups.IsNull()) t.add_tileGroupVidx(image.groups);
        } else {
            t.add_vidx(image.stored ? image.vidx : -1);
        }
        switch (prop.Type) {
        // No kind is added here: kPXVLayer64 is 0, so a table without the field stands for this
        // kind.
        case kLayer64Bpp:
            t.add_color(colour);
            break;
        case kLayer32Bpp:
            t.add_kind(kPXVLayer32);
            t.add_color(colour);
            break;
        case kLayer16Bpp:
            t.add_kind(kPXVLayer16);
            t.add_color(colour);
            break;
        case kLayer8Bpp:
            t.add_kind(kPXVLayer8);
            t.add_color(colour);
            if (prop.HalftoneType != 0) t.add_halftoneType(uint8_t(prop.HalftoneType));
            t.add_halftoneLine(prop.HalftoneLine);
            // The density value is stored only together with type 1, the one type that is written.
            if (prop.HalftoneDensityType == 1) {
                t.add_halftoneDensityType(1);
                t.add_halftoneDensityValue(prop.HalftoneDensityValue);
            }
            if (prop.HalftoneAA) t.add_halftoneAA(true);
            break;
        case kLayer1Bpp:
            t.add_kind(kPXVLayer1);
            t.add_color(colour);
            break;
        // Any type not listed above is described as text, so a new pixel format needs its own case
        // here. The text table is added only if step 2 made one.
        default:
            t.add_kind(kPXVLayerText);
            if (!text.IsNull()) t.add_text(text);
            t.add_tofsx(layer->Text().OfsX());
            t.add_tofsy(layer->Text().OfsY());
            if (!layer->Text().TB().AA) t.add_taa(false);
            t.add_color(int32_t(layer->Text().TB().color.Word()));
            break;
        }
    }
    return t.Finish();
}

// Blocking on the result is what makes the raw pointers in the task valid: the builder, layer,
// encoder and saveInfo stay alive in the caller's frame or above it. It also keeps the builder
// with one thread at a time, which FlatBuffers requires.
flatbuffers::Offset<pxvinfo::Layer> CreateFLayerOneAsync(flatbuffers::FlatBufferBuilder& builder,
                                                         CDovidLayer* layer, bool fresh,
                                                         pxvpack::PXVPackerEncode* encoder,
                                                         PXVSaveInfo* saveInfo)
{
    // The table is built on the pool while this thread waits; its exception (with its own type) is
    // rethrown here.
    struct TOutcome
    {
        flatbuffers::uoffset_t offset = 0;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<TOutcome>();
    flatbuffers::FlatBufferBuilder* b = &builder;
    Future<FUnit> built = OptimizeLayerTiles(layer).ThenTry(
        [outcome, b, layer, fresh, encoder, saveInfo](FTry<bool>&& optimized) {
            // An error of the tile optimization is rethrown inside the try, so it takes the same
            // route as one from building the table and neither is lost in the future.
            try {
                if (optimized.HasException()) throw optimized.Exception();
                outcome->offset = CreateFLayerOneAfterOptimize(*b, layer, fresh, encoder, saveInfo).o;
            } catch (...) {
                outcome->error = std::current_exception();
            }
        },
        NExecutor_CPUPool);
    FutureBlocker::Wait(built);
    // Checked before the offset is used: after a failure the offset is still 0, which FlatBuffers
    // treats as null.
    if (outcome->error) std::rethrow_exception(outcome->error);
    return flatbuffers::Offset<pxvinfo::Layer>(outcome->offset);
}

} // namespace vesk
