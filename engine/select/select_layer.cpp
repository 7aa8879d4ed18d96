/*
 * Converts layer pixels to 8-bit coverage and writes them into the current selection tile by tile.
 * EventSelectImportLayer holds the document lock, records the undo step, clears the selection when
 * replacing, and then lets ImportSource choose the image and its tile offset. The Import overloads
 * share one loop, ImportTiles, and differ only in the small value struct that turns a pixel or a
 * tile row into coverage bytes. That loop skips zero source tiles, so a replacing import depends
 * on the selection having been cleared first.
 */
#include "engine/select/select_layer.h"

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_list.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "vesk/color/color_convert.h"

#include <cstdint>

namespace vesk {

namespace {

constexpr int kTile = CImageTile8::kTile;

// v / 255 truncated, exact for every product of two bytes.
inline uint32_t Mul255(uint32_t v)
{
    // The added terms correct a plain shift by 8: 255 gives (255 + 1 + 1) >> 8 = 1, while 254
    // gives (254 + 0 + 1) >> 8 = 0. The largest product, 65025, gives 255.
    return (v + ((v + 1) >> 8) + 1) >> 8;
}

// The union of two coverages.
inline uint8_t Union(uint32_t s, uint32_t d)
{
    // Multiplies the uncovered parts, so a value of 0 changes nothing. For s = d = 128, 127 * 127
    // = 16129, Mul255 gives 63 and the union is 192.
    return uint8_t(255 - Mul255((255 - s) * (255 - d)));
}

// Source value of one pixel per depth: Value for a single pixel, Row for the 128 pixels of one tile row,
// Zero for the uniform values that leave the selection as it is.
struct CValue64
{
    int mode;
    uint8_t Value(TBpp64 c) const
    {
        const uint32_t a = c.a >> 8;
        // A mode other than 0 scales the alpha byte by the missing brightness: with a = 255, a
        // luma of 0 keeps 255, 32768 gives 127 and 65535 gives 0.
        return mode == 0 ? uint8_t(a) : uint8_t(uint64_t(a) * (65535u - ARGB2Y(c)) / 65535u);
    }
    void Row(const CImage64& tile, int y, uint8_t* out) const
    {
        const TBpp64* p = tile.CacheMT(0, y);
        for (int x = 0; x < kTile; ++x)
            out[x] = Value(p[x]);
    }
    // Tests the whole pixel, not its alpha: a transparent tile that still carries colour is not
    // zero here and goes through ImportUniform with value 0.
    static bool Zero(TBpp64 c) { return c.Word() == 0; }
};

struct CValue32
{
    int mode;
    uint8_t Value(TBpp32 c) const
    {
        // Both factors are bytes, which keeps the product within Mul255's exact range: alpha 200
        // with luma 55 gives 200 * 200 / 255 = 156.
        return mode == 0 ? c.a : uint8_t(Mul255(uint32_t(c.a) * (255u - ARGB2Y(c))));
    }
    void Row(const CImage32& tile, int y, uint8_t* out) const
    {
        const TBpp32* p = tile.CacheMT(0, y);
        if (mode == 0) {
            for (int x = 0; x < kTile; ++x)
                out[x] = p[x].a;
        } else {
            for (int x = 0; x < kTile; ++x)
                out[x] = Value(p[x]);
        }
    }
    static bool Zero(TBpp32 c) { return c.Word() == 0; }
};

struct CValue16
{
    // The low byte is dropped without rounding, so 0x00FF becomes 0 and 0x0100 becomes 1.
    uint8_t Value(TBpp16 v) const { return uint8_t(v >> 8); }
    void Row(const CImage16& tile, int y, uint8_t* out) const
    {
        const TBpp16* p = tile.CacheMT(0, y);
        for (int x = 0; x < kTile; ++x)
            out[x] = uint8_t(p[x] >> 8);
    }
    static bool Zero(TBpp16 v) { return v == 0; }
};

struct CValue8
{
    uint8_t Value(TBpp8 v) const { return v; }
    void Row(const CImage8& tile, int y, uint8_t* out) const
    {
        const TBpp8* p = tile.CacheMT(0, y);
        for (int x = 0; x < kTile; ++x)
            out[x] = p[x];
    }
    static bool Zero(TBpp8 v) { return v == 0; }
};

struct CValue1
{
    uint8_t Value(TBpp1 v) const { return v ? 255 : 0; }
    void Row(const CImage1& tile, int y, uint8_t* out) const
    {
        const TBpp1* p = tile.CacheMT(0, y);
        // Pixels are packed eight to a byte, lowest bit first: x = 10 reads bit 2 of byte 1.
        // Subtracting the bit from 0 gives 0 or -1, which the cast turns into 0 or 255.
        for (int x = 0; x < kTile; ++x)
            out[x] = uint8_t(0 - ((p[x >> 3].v >> (x & 7)) & 1));
    }
    static bool Zero(TBpp1 v) { return v == 0; }
};

// Selection tile (c, r) receives a uniform source value s.
void ImportUniform(CImageTile8* selection, int c, int r, uint8_t s, bool add)
{
    TBpp8 color = 0;
    CImage8* tile = selection->GetTile(c, r, &color);
    if (!add) {
        selection->SetTileColor(c, r, s);
        return;
    }
    if (!tile) {
        selection->SetTileColor(c, r, Union(s, color));
        return;
    }
    for (int y = 0; y < kTile; ++y) {
        TBpp8* d = tile->CacheMT(0, y);
        for (int x = 0; x < kTile; ++x)
            d[x] = Union(s, d[x]);
    }
}

// Walks the selection's grid rather than the source's, so source tiles that land outside the
// selection are never read. Both images stay locked for the whole walk, and one row buffer is
// reused for the converted values.
template <class TTileImage, class TValue>
void ImportTiles(CImageTile8* selection, const TTileImage* source, int ox, int oy, bool add,
                 const TValue& value)
{
    if (!selection || !source) return;
    CPixelLock<CImageTile8> lockSelection(selection);
    CPixelLock<TTileImage> lockSource(source);
    uint8_t s[kTile];
    for (int r = 0; r < selection->rows; ++r) {
        for (int c = 0; c < selection->cols; ++c) {
            typename TTileImage::P color{};
            // With ox = 1, selection column 0 asks for source column -1, which lies outside the
            // grid and counts as zero.
            const auto* tile = source->GetTile(c - ox, r - oy, &color);
            if (!tile) {
                if (!TValue::Zero(color)) ImportUniform(selection, c, r, value.Value(color), add);
                continue;
            }
            // Adding reads the tile back below, so it relies on AllocTile keeping the coverage the
            // tile had, including a uniform one.
            CImage8* dst = selection->AllocTile(c, r);
            if (!dst) continue; // memory refused: this tile keeps what it had
            for (int y = 0; y < kTile; ++y) {
                value.Row(*tile, y, s);
                TBpp8* d = dst->CacheMT(0, y);
                if (add) {
                    for (int x = 0; x < kTile; ++x)
                        d[x] = Union(s[x], d[x]);
                } else {
                    for (int x = 0; x < kTile; ++x)
                        d[x] = s[x];
                }
            }
        }
    }
}

// Whole tiles of offset: a layer is placed on the selection's grid by its offset divided by the tile size,
// truncated toward zero.
int TileOffset(int offset)
{
    // For example, 300 gives 2, 100 and -100 both give 0, and -200 gives -1.
    return offset / kTile;
}

// Changes only the selection's pixels; undo, clearing and repainting belong to the caller. A
// source that cannot be read simply imports nothing.
void ImportSource(CDovidEngine* engine, CDovidLayer* layer, int operand, int mode, bool add,
                  CImageTile8* selection)
{
    // A mask has its own offset, separate from the layer's, and no colour, so mode plays no part.
    if (operand == 1) {
        if (const CDovidLayerMask* mask = layer->Mask())
            CDovidSelectImport::Import(selection, &mask->img, TileOffset(mask->OfsX()),
                                       TileOffset(mask->OfsY()), add);
        return;
    }
    const int ox = TileOffset(layer->OfsX());
    const int oy = TileOffset(layer->OfsY());
    switch (layer->Type()) {
    case kLayerFolder: {
        CImageTile32 composite;
        // Without a rasterizer the composite stays empty, its tiles count as zero and the import
        // changes nothing.
        if (engine->Raster()) engine->Raster()->RasterizeLayer(&composite, layer);
        CDovidSelectImport::Import(selection, &composite, 0, 0, add, mode);
        break;
    }
    case kLayerVector: {
        CImageTile32 rendered;
        // The objects are drawn at canvas size, hence the zero offsets in the import. If the image
        // cannot be allocated, the layer is skipped.
        if (rendered.Resize(engine->Width(), engine->Height())) {
            layer->Vector().RenderObjects(engine->Width(), engine->Height(), &rendered, layer->AA());
            CDovidSelectImport::Import(selection, &rendered, 0, 0, add, mode);
        }
        break;
    }
    case kLayer64Bpp:
        CDovidSelectImport::Import(selection, &layer->Img64(), ox, oy, add, mode);
        break;
    case kLayer32Bpp:
        CDovidSelectImport::Import(selection, &layer->Img32(), ox, oy, add, mode);
        break;
    // Grey 16-bit layers read like masks, by the high byte of their values.
    case kLayer16Bpp:
        CDovidSelectImport::Import(selection, &layer->Img16(), ox, oy, add);
        break;
    case kLayer8Bpp:
        CDovidSelectImport::Import(selection, &layer->Img8(), ox, oy, add);
        break;
    case kLayer1Bpp:
        CDovidSelectImport::Import(selection, &layer->Img1(), ox, oy, add);
        break;
    default:
        break; // text, pen and adjustment layers have nothing to read
    }
}

} // namespace

void CDovidSelectImport::Import(CImageTile8* selection, const CImageTile64* source, int ox, int oy, bool add,
                                int mode)
{
    ImportTiles(selection, source, ox, oy, add, CValue64{mode});
}

void CDovidSelectImport::Import(CImageTile8* selection, const CImageTile32* source, int ox, int oy, bool add,
                                int mode)
{
    ImportTiles(selection, source, ox, oy, add, CValue32{mode});
}

void CDovidSelectImport::Import(CImageTile8* selection, const CImageTile16* source, int ox, int oy, bool add)
{
    ImportTiles(selection, source, ox, oy, add, CValue16{});
}

void CDovidSelectImport::Import(CImageTile8* selection, const CImageTile8* source, int ox, int oy, bool add)
{
    ImportTiles(selection, source, ox, oy, add, CValue8{});
}

void CDovidSelectImport::Import(CImageTile8* selection, const CImageTile1* source, int ox, int oy, bool add)
{
    ImportTiles(selection, source, ox, oy, add, CValue1{});
}

void EventSelectImportLayer(CDovidEvent* event, int index, int operand, int mode, bool add)
{
    CDovidEngine* engine = event ? event->Core() : nullptr;
    if (!engine) return;
    // Held until the function returns, so the layer and the selection are read and changed under
    // the same lock.
    auto lock = event->LockDocument();
    // Comes before the selection and layer are looked up, so that the import works on the document
    // as the finished liquify leaves it.
    CDovidAct::EndLiquify(event);
    CDovidSelect* select = engine->CurrentSelect();
    if (!select) return;
    if (index < 0 || index >= engine->LayerCount()) return;
    CDovidLayer* layer = engine->LayerAt(index);
    if (!layer) return;

    CImageTile8& image = select->img;
    const NRECT whole(0, 0, image.width, image.height);
    // Without its undo step the import would be a change the user cannot take back: refuse it instead.
    if (event->Undo() &&
        !event->Undo()->PushUndoSelectRect(image, &whole, engine->CurrentSelectIndex(),
                                           CDovidSelect::TType(select->type), "Select Pixels"))
        return;
    // Taken before the clear: the area that loses its selection must be repainted too, and
    // afterwards it could no longer be found.
    const NRECT old = image.ColoredRect();
    if (!add) image.Clear();

    ImportSource(engine, layer, operand, mode, add, &image);

    NRECT refresh = image.ColoredRect();
    refresh.Add(&old);
    if (event->View())
        CDovidAct::SelectEdit(event->View(), select, &refresh);
    else {
        // Without a view there is no SelectEdit call, so the image is compacted and the selection
        // notified here.
        image.Optimize();
        select->OnUpdate(&refresh);
    }
    // The outline is traced from the final pixels, so this has to follow the import. An imported
    // shape is marked free, as it need not be a rectangle.
    select->ants.GetRegion(&image);
    select->type = CDovidSelect::TypeFree;
}

} // namespace vesk
