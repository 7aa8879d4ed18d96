/*
 * Writes an engine document as a PSD, either layered (records, their channels, then a merged
 * image) or flat (one layer's own pixels). Save picks the form, collects the layers bottom first,
 * lets SetDivider turn them into a record list, and then runs the section writers in file order.
 * Those writers return nothing: one that fails closes the shared file, and Save reads that as a
 * failed save. Lengths, row sizes and the record count are known late, so placeholders are written
 * first and filled in by seeking back. Output goes to the temporary file of CSafeSave until
 * Commit.
 */
#include "formats/codec/psd_save.h"

#include <algorithm>
#include <new>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/codec/psd_util.h"
#include "vesk/core/bits.h"

namespace vesk {

// Each Save copies this value into its CSafeSave once, before Begin. With kStepWrite, Save also
// reports its own writing as failed just before the commit.
std::atomic<int> gPSDFailStepForTests{CSafeSave::kStepNone};

namespace {

// Height in rows of one strip of the merged image. The flat writer uses the same number just to
// space out its progress calls.
constexpr int kSlice = 128;

bool AnyTransparent(const CDovidLayer& l)
{
    if (l.Type32()) return !l.Img32().IsOpaque();
    if (l.Is64Bpp()) return !l.Img64().IsOpaque();
    return false;
}

// Pixels a record carries, by kind: the image its channels come from.
enum TSource { kSourceNone, kSource32, kSource64, kSource16, kSource8, kSource1 };

TSource SourceOf(const CDovidLayer& l)
{
    // The kind is tested before the bit depth, so folders, vectors, text and pen layers take the
    // 32-bit image whatever the depth tests further down would say.
    if (l.IsFolder() || l.IsVector() || l.IsText() || l.IsPen() || l.Is32Bpp()) return kSource32;
    if (l.Is64Bpp()) return kSource64;
    if (l.Is16Bpp()) return kSource16;
    // An 8-bit layer with a halftone is taken from its 1-bit image, so its grey levels do not
    // reach the file as such.
    if (l.Is8Bpp()) return l.HalftoneType() == 0 ? kSource8 : kSource1;
    if (l.Is1Bpp()) return kSource1;
    return kSourceNone;
}

// The layer's own pixels with its materials laid over them (destination alpha kept), for a layer that
// has materials. A folder's own image counts as empty.
bool OverlaidImage(const CDovidLayer& l, CImageTile32& out)
{
    const TSource s = SourceOf(l);
    const bool own = !l.IsFolder();
    int w = 0, h = 0;
    switch (s) {
    case kSource32:
        w = l.Img32().width, h = l.Img32().height;
        break;
    case kSource64:
        w = l.Img64().width, h = l.Img64().height;
        break;
    case kSource16:
        w = l.Img16().width, h = l.Img16().height;
        break;
    case kSource8:
        w = l.Img8().width, h = l.Img8().height;
        break;
    case kSource1:
        w = l.Img1().width, h = l.Img1().height;
        break;
    case kSourceNone:
        // With no pixels of its own to set the size, the layer takes the size of the overlay
        // image.
        w = l.Overlay().img.width, h = l.Overlay().img.height;
        break;
    }
    if (!out.Resize(w, h)) return false;
    const TBpp32 c = l.Color();
    if (own && s == kSource32) {
        if (!out.Copy(l.Img32())) return false;
    } else if (own && s != kSourceNone) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Pixels that end up with zero alpha are skipped, which relies on the resized
                // image starting out transparent.
                TBpp32 p;
                if (s == kSource64) {
                    p = Bpp32(l.Img64().PixelGet(x, y));
                } else {
                    uint8_t a = 0;
                    // One-channel pixels become the layer's colour with the value as alpha. A
                    // 16-bit value keeps its high byte, so 0x80FF gives alpha 0x80, and values
                    // below 256 give 0 and are skipped.
                    if (s == kSource16) a = uint8_t(l.Img16().PixelGet(x, y) >> 8);
                    if (s == kSource8) a = l.Img8().PixelGet(x, y);
                    if (s == kSource1) a = uint8_t(l.Img1().PixelGet(x, y)) ? 255 : 0;
                    if (a == 0) continue;
                    p = TBpp32(c.b, c.g, c.r, a);
                }
                if (p.a) out.PixelSet(x, y, p);
            }
    }
    // The overlay is placed in canvas coordinates and the output in layer coordinates, hence the
    // negated offsets. ContentRect makes the same shift, and the two have to agree or the
    // rectangle would cut the wrong pixels.
    BltWhole(TBltType(28), out, -l.OfsX(), -l.OfsY(), l.Overlay().img);
    return true;
}

// Returns the number of bytes written for one channel, 0 for an empty rectangle, or a negative
// value on failure. The compression word is not included; the caller writes it beforehand and adds
// its 2 bytes. The rectangle is in layer coordinates, as ContentRect returns it.
int64_t WriteLayerChannel(CFileSeek& file, const CDovidLayer& l, int channel, const NRECT& r)
{
    // Dividers, and folders without an overlay, leave here because ContentRect gives them an empty
    // rectangle.
    if (r.width <= 0 || r.height <= 0) return 0;
    if (l.Overlay().Exists()) {
        // The composite is rebuilt on each call, so a record with an overlay is composed four
        // times, once for each of its colour and alpha channels, and no full image is kept between
        // calls.
        CImageTile32 tmp;
        if (!OverlaidImage(l, tmp)) return -1;
        return CPSDUtil::SetChannel(file, tmp, channel, true, r);
    }
    switch (SourceOf(l)) {
    case kSource32:
        return CPSDUtil::SetChannel(file, l.Img32(), channel, true, r);
    case kSource64:
        return CPSDUtil::SetChannel(file, l.Img64(), channel, true, r);
    case kSource16:
        return CPSDUtil::SetChannel(file, l.Img16(), l.Color(), channel, true, r);
    case kSource8:
        return CPSDUtil::SetChannel(file, l.Img8(), l.Color(), channel, true, r);
    case kSource1:
        return CPSDUtil::SetChannel(file, l.Img1(), l.Color(), channel, true, r);
    case kSourceNone:
        break;
    }
    return 0;
}

// Stores top, left, bottom, right, with the last two exclusive: x 10, y 20, width 30, height 40
// becomes 20, 10, 60, 40. Negative positions survive the cast as two's complement, so -5 is stored
// as 0xFFFFFFFB.
void AddRect(CStringMerge& sm, const NRECT& r, bool swap)
{
    sm.AddDWORD(uint32_t(r.y), swap);
    sm.AddDWORD(uint32_t(r.x), swap);
    sm.AddDWORD(uint32_t(r.y + r.height), swap);
    sm.AddDWORD(uint32_t(r.x + r.width), swap);
}

} // namespace

bool PSDLeavesOutMaskingLayers(const CDovidEngine* engine)
{
    // A flat save has exactly one layer and that layer is not a masking one, so nothing can be
    // left out there.
    if (!CheckSaveAsLayerIncludedPSD(engine)) return false;
    for (int i = 0; i < engine->LayerCount(); ++i)
        if (engine->LayerAt(i)->Masking()) return true;
    return false;
}

// Returns false only for a single layer whose raw pixels already equal the canvas. WriteMergedFlat
// depends on this: it reads rows by canvas width and height with no offset, mask, overlay or
// blending. A document with no layers counts as layered.
bool CheckSaveAsLayerIncludedPSD(const CDovidEngine* engine)
{
    if (engine->LayerCount() != 1) return true;
    const CDovidLayer* l = engine->LayerAt(0);
    if (!l) return true;
    // A flat file holds only pixels: kinds without a flat image of their own stay layered.
    if (l->IsVector() || l->IsFolder() || l->IsAdjust() || l->Is16Bpp() || l->Masking()) return true;
    if (l->Overlay().Exists() || l->HasMask()) return true;
    if (l->OfsX() != 0 || l->OfsY() != 0) return true;
    if (l->IsText() && (l->Text().OfsX() != 0 || l->Text().OfsY() != 0)) return true;
    if (l->Width() != engine->Width() || l->Height() != engine->Height()) return true;
    // The flat image is the layer's own pixels, so it must be exactly what the canvas shows: a layer that
    // is drawn as it is, nothing of the paper showing through.
    if (!l->Visible() || l->Alpha() != 255 || l->Mode() != kBlendNormal || l->Clipping()) return true;
    if (l->Is8Bpp() || l->Is1Bpp()) {
        // Grey and bitmap planes are black ink on white paper.
        if (l->Is8Bpp() && l->HalftoneType() != 0) return true;
        const TBpp32 c = l->Color();
        // The flat grey and bitmap forms have no place for a colour, so the ink must be pure black
        // and the paper opaque white; anything else is saved with layers.
        return engine->CheckerBG() || engine->BackgroundColor() != TBpp32::FromWord(0xFFFFFFFFu) ||
               c.r != 0 || c.g != 0 || c.b != 0;
    }
    // Transparency in the single colour layer also forces the layered form.
    return AnyTransparent(*l);
}

CSavePSD::CSavePSD() = default;
CSavePSD::~CSavePSD() = default;

// True for real folders and for the shared divider, which is recognised by its address. The answer
// for the divider therefore holds only while WriteLayerAndMask keeps that object alive.
bool CSavePSD::Folderlike(const CDovidLayer* layer) const
{
    return layer == divider.get() || layer->IsFolder();
}

// Bounds of the pixels a record has to store, in layer coordinates: the layer's own coloured area
// joined with that of its overlay. An empty result makes WriteLayerChannel write no pixel data.
NRECT CSavePSD::ContentRect(const CDovidLayer* l) const
{
    NRECT r;
    // Folders are written from an empty image, the divider has none.
    if (!Folderlike(l)) {
        switch (SourceOf(*l)) {
        case kSource32:
            r = l->Img32().ColoredRectDetail();
            break;
        case kSource64:
            r = l->Img64().ColoredRectDetail();
            break;
        case kSource16:
            r = l->Img16().ColoredRectDetail();
            break;
        case kSource8:
            r = l->Img8().ColoredRectDetail();
            break;
        case kSource1:
            r = l->Img1().ColoredRectDetail();
            break;
        case kSourceNone:
            break;
        }
    }
    if (l->Overlay().Exists()) {
        NRECT o = l->Overlay().img.ColoredRectDetail();
        if (o.width > 0 && o.height > 0) {
            // The overlay is moved from canvas to layer coordinates: colour starting at 50 on a
            // layer offset by 20 starts at 30 here. WriteLayerAndMask adds the offset back when it
            // places the record.
            o.x -= l->OfsX();
            o.y -= l->OfsY();
            if (r.width <= 0 || r.height <= 0) {
                r = o;
            } else {
                const int x0 = std::min(r.x, o.x), y0 = std::min(r.y, o.y);
                const int x1 = std::max(r.x + r.width, o.x + o.width);
                const int y1 = std::max(r.y + r.height, o.y + o.height);
                // The result covers both areas: own pixels from 10 to 40 and an overlay from 30 to
                // 55 give x 10 and width 45.
                r = NRECT(x0, y0, x1 - x0, y1 - y0);
            }
        }
    }
    return r;
}

// Fills records from top to bottom with indexes into layerList, and with -1 wherever a folder
// ends. With B at 0, and A at 1 inside folder F at 2, the result is 2, 1, -1, 0. WriteLayerAndMask
// reads it backwards, so the file gets B, the divider, A, then F.
void CSavePSD::SetDivider(const CDovidEngine* engine)
{
    records.clear();
    int p = 0;
    int q = -1;
    bool prevFolder = false;
    for (int i = int(layerList.size()) - 1; i >= 0; --i) {
        const CDovidLayer* l = layerList[size_t(i)];
        const int v = engine->GetLevel(engine->FindLayerIndexByID(l->ID()));
        const int r = l->ParentID();
        // q is the parent expected if the walk stays in the same folder: the folder itself right
        // after a folder, otherwise the previous layer's parent. A different parent means that at
        // least one folder may have ended.
        if (r != q) {
            // One divider is needed for each level climbed, plus one when the previous entry was a
            // folder with nothing in it. Going from level 2 to level 0 gives two; an empty folder
            // followed by a layer at its own level gives 0 + 1.
            const int n = p - v + (prevFolder ? 1 : 0);
            for (int k = 0; k < n; ++k)
                records.push_back(-1);
        }
        q = l->IsFolder() ? l->ID() : r;
        records.push_back(i);
        p = v;
        prevFolder = l->IsFolder();
    }
    // Folders still open below the last entry are closed here: one divider per level of the bottom
    // layer, and one more if that layer is itself a folder.
    const int tail = p + (!layerList.empty() && layerList.front()->IsFolder() ? 1 : 0);
    for (int k = 0; k < tail; ++k)
        records.push_back(-1);
    recordCount = int(records.size());
    std::string line = "Divider: ";
    for (int e : records)
        line += std::to_string(e) + ",";
    log.push_back(line);
    log.push_back("DividerNum: " + std::to_string(recordCount));
    log.push_back("LayerNum: " + std::to_string(layerList.size()));
}

// Channel count and depth must match what the merged writers emit later, since a reader finds the
// planes by them. A layered file is always 4 channels of 8 bits; for a flat one, the choice here
// mirrors the planes and rowBytes of WriteMergedFlat.
void CSavePSD::WriteHeader(const CDovidEngine* engine, bool)
{
    int channels = 4, depth = 8, mode = 3;
    if (!layered) {
        const CDovidLayer* l = engine->ActiveLayer();
        if (l && (l->Is8Bpp() || l->Is16Bpp())) {
            channels = 1, mode = 1;
        } else if (l && l->Is1Bpp()) {
            channels = 1, depth = 1, mode = 0;
        } else if (l && (l->Type32() || l->Is64Bpp()) && rgbOnly) {
            channels = 3;
        }
    }
    file.Write("8BPS", 4);
    CPSDUtil::Write16(file, 1);
    static const uint8_t kZero[6] = {};
    file.Write(kZero, 6);
    CPSDUtil::Write16(file, uint16_t(channels));
    CPSDUtil::Write32(file, uint32_t(height));
    CPSDUtil::Write32(file, uint32_t(width));
    CPSDUtil::Write16(file, uint16_t(depth));
    CPSDUtil::Write16(file, uint16_t(mode));
    log.push_back("Channels: " + std::to_string(channels));
    log.push_back("Rows: " + std::to_string(height));
    log.push_back("Columns: " + std::to_string(width));
    log.push_back("Depth: " + std::to_string(depth));
    log.push_back("Mode: " + std::to_string(mode));
}

void CSavePSD::WriteColorModeData()
{
    // A zero length: none of the grey, bitmap and RGB modes chosen in WriteHeader has a colour
    // table.
    CPSDUtil::Write32(file, 0);
}

void CSavePSD::WriteImageResources(const CDovidEngine* engine, CImage32* thumbnail,
                                   const TPSDJpegEncoder& encoder, bool swap)
{
    // The blocks are gathered in memory first, because the section's length stands in front of
    // them.
    CStringMerge sm;
    CPSDMisc::SetResolutionResource(sm, engine->Dpi(), swap);
    // The background record stands at the bottom and is the target while it is written.
    const int active =
        engine->LayerCount() == 0 ? (background ? 0 : 0xFFFF) : engine->ActiveIndex() + (background ? 1 : 0);
    CPSDMisc::SetTargetResource(sm, uint16_t(active), swap);
    if (thumbnail) CPSDMisc::SetThumbResource(sm, thumbnail, swap, encoder);
    if (!engine->guides.empty()) CPSDMisc::SetGuideResource(sm, *engine, swap);
    const CDovidEngineCMS* cms = engine->CMS();
    if (cms && cms->HasProfileRGB()) CPSDMisc::SetICCResource(sm, cms->ProfileDataRGB(), swap);
    if (sm.Failed()) {
        // A block that could not be built fails the save rather than leaving a short section.
        file.Close();
        return;
    }
    CPSDUtil::Write32(file, sm.Length());
    file.Write(sm.Buffer(), sm.Length());
}

void CSavePSD::WriteLayerAndMask(const CDovidEngine* engine, TProgressCallback progress, bool swap)
{
    (void)engine;
    // One empty layer serves for each -1 in records. The records below hold its raw address, so it
    // has to exist before ContentRect runs and is released on each way out.
    divider = std::make_unique<CDovidLayer>();
    divider->Initialize(kLayer32Bpp, 32, 32, nullptr);

    struct TRecord
    {
        const CDovidLayer* layer;
        NRECT rect;     // layer coordinates
        NRECT maskRect; // mask coordinates
        int channels;
        uint32_t infoSlot; // offset of the first channel length inside the record buffer
    };
    std::vector<TRecord> recs;
    recs.reserve(records.size());
    // The list runs from top to bottom while the file wants the bottom record first, hence the
    // reverse walk.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const CDovidLayer* l = *it < 0 ? divider.get() : layerList[size_t(*it)];
        TRecord r{l, ContentRect(l), NRECT(), 4, 0};
        // A mask that hides nothing has no rectangle: readers refuse a mask block without one, so such a
        // mask is kept in a block of our own instead.
        if (l->HasMask()) r.maskRect = l->Mask()->img.ColoredRectDetail();
        // The fifth channel exists exactly when the mask has coloured pixels; the mask block
        // further down is chosen by this same count, so the two cannot disagree.
        if (r.maskRect.width > 0 && r.maskRect.height > 0) r.channels = 5;
        recs.push_back(r);
    }

    if (recs.empty()) {
        // No layers, no layer section: readers refuse a layer info that counts no records.
        CPSDUtil::Write32(file, 0);
        divider.reset();
        return;
    }
    CStringMerge sm;
    sm.AddWORD(uint16_t(recordCount), swap);
    int recordNo = 0;
    for (TRecord& r : recs) {
        CallbackStep(progress, recordNo++, recordCount);
        const CDovidLayer* l = r.layer;
        const bool isDivider = l == divider.get();
        NRECT placed = r.rect;
        if (!isDivider) {
            placed.x += l->OfsX();
            placed.y += l->OfsY();
            if (l->IsText()) {
                placed.x += l->Text().OfsX();
                placed.y += l->Text().OfsY();
            }
        }
        AddRect(sm, placed, swap);
        sm.AddWORD(uint16_t(r.channels), swap);
        // The length follows the channel's 2-byte id, and each id and length pair takes 6 bytes,
        // so the length of channel c lies at infoSlot + 6 * c. The offset is also valid in the
        // file, counted from where this buffer is written.
        r.infoSlot = sm.Length() + 2;
        // Red, green, blue, then -1 for transparency and -2 for the mask, as 16-bit values.
        // WriteLayerChannel is given the position in this table, not the id.
        static const uint16_t kIds[5] = {0, 1, 2, 0xFFFF, 0xFFFE};
        for (int c = 0; c < r.channels; ++c) {
            sm.AddWORD(kIds[c], swap);
            sm.AddDWORD(0, swap);
        }
        sm.Add("8BIM");
        sm.Add(CPSDMisc::ModeString(isDivider ? kBlendNormal : l->Mode()), 4);
        sm.AddBYTE(l->Alpha());
        sm.AddBYTE(l->Clipping() ? 1 : 0);
        // Visibility is stored inverted: a visible layer with protected alpha gives 9, a hidden
        // unprotected one gives 10.
        sm.AddBYTE(uint8_t((l->ProtectAlpha() ? 1 : 0) | (l->Visible() ? 0 : 2) | 8));
        sm.AddBYTE(0);

        // The extra data is preceded by its own length, so it is built in a separate buffer and
        // appended once its size is known.
        CStringMerge extra;
        const bool maskBlock = r.channels == 5;
        if (!maskBlock) {
            extra.AddDWORD(0, swap);
        } else {
            const CDovidLayerMask* m = l->Mask();
            // The 20 bytes are the rectangle (16), the default colour, the flags and two bytes of
            // padding.
            extra.AddDWORD(20, swap);
            AddRect(extra,
                    NRECT(r.maskRect.x + m->OfsX(), r.maskRect.y + m->OfsY(), r.maskRect.width,
                          r.maskRect.height),
                    swap);
            // Outside its stored rectangle the mask counts as 255. The rectangle covers just the
            // coloured part, so this value decides for the rest of the layer.
            extra.AddBYTE(255);
            extra.AddBYTE(uint8_t((l->Prop().MaskLink ? 0 : 1) | (m->Enabled ? 0 : 2)));
            extra.AddWORD(0, swap);
        }
        extra.AddDWORD(0, swap); // blending ranges
        CPSDMisc::SetMBLayerNameToSM(extra, *l);
        CPSDMisc::SetUnicodeLayerNameToSM(extra, *l, swap);
        if (Folderlike(l)) {
            extra.Add("8BIMlsct");
            extra.AddDWORD(4, swap);
            // 3 marks the divider at the bottom of a group, 1 an open folder and 2 a closed one. A
            // reader pairs each 3 with the folder record that follows it higher up.
            extra.AddDWORD(isDivider ? 3 : l->OpenFolder() ? 1 : 2, swap);
        }
        if (l->HasMask() && !maskBlock) {
            extra.Add(kPSDKeyEmptyMask);
            extra.AddDWORD(4, swap);
            // Same flag bits as in the regular mask block: 1 when the mask is not linked, 2 when
            // it is disabled.
            extra.AddBYTE(uint8_t((l->Prop().MaskLink ? 0 : 1) | (l->Mask()->Enabled ? 0 : 2)));
            extra.AddBYTE(0);
            extra.AddWORD(0, swap);
        }
        sm.AddDWORD(extra.Length(), swap);
        sm.Add(extra.Buffer(), extra.Length());
        if (extra.Failed()) sm.Clear();
    }
    if (sm.Failed() || sm.Length() == 0) {
        file.Close();
        divider.reset();
        return;
    }

    const int64_t start = file.Pos();
    CPSDUtil::Write32(file, 0);
    CPSDUtil::Write32(file, 0);
    const int64_t recordsAt = file.Pos();
    // The record count is the first word of the buffer, so its place is the start of the records.
    // Save returns here to negate it once the merged image is known to have transparency.
    countAt = recordsAt;
    file.Write(sm.Buffer(), sm.Length());

    int total = 0;
    for (const TRecord& r : recs)
        total += r.channels;
    int done = 0;
    for (const TRecord& r : recs) {
        for (int c = 0; c < r.channels; ++c) {
            CallbackStep(progress, done++, total);
            CPSDUtil::Write16(file, compression);
            int64_t n = 0;
            if (c < 4) {
                n = WriteLayerChannel(file, *r.layer, c, r.rect);
            } else if (r.maskRect.width > 0 && r.maskRect.height > 0) {
                n = CPSDUtil::SetChannelMask(file, r.layer->Mask()->img, true, r.maskRect);
            }
            if (n < 0) {
                // Memory for a record's pixels was refused: the file cannot be whole.
                file.Close();
                divider.reset();
                return;
            }
            // The data size is known only after packing, so the zero length in the record is
            // overwritten and the position restored. An empty channel still counts 2 bytes for its
            // compression word.
            const int64_t back = file.Pos();
            CPSDUtil::SeekTo(file, recordsAt + r.infoSlot + 6 * c);
            CPSDUtil::Write32(file, uint32_t(n + 2));
            CPSDUtil::SeekTo(file, back);
        }
    }
    const int64_t end = file.Pos();
    CPSDUtil::SeekTo(file, start);
    // The outer length covers the inner length field, the records with their pixels, and the 4
    // bytes written after this. For 1000 bytes of content, end - start is 1008, which equals 4 +
    // 1000 + 4, and the inner length is 1000.
    CPSDUtil::Write32(file, uint32_t(end - start));
    CPSDUtil::Write32(file, uint32_t(end - start - 8));
    CPSDUtil::SeekTo(file, end);
    CPSDUtil::Write32(file, 0); // global layer mask info
    divider.reset();
}

void CSavePSD::WriteMergedLayered(const CDovidEngine* engine, TProgressCallback progress)
{
    CPSDUtil::Write16(file, compression);
    CRasterizeOption opt;
    opt.SetBGColor(*engine);
    CImage32 slice(width, kSlice);
    // The size is checked because the strip is filled and read as width by kSlice pixels; a slice
    // that did not get its memory must not be used.
    if (slice.Width() != width || slice.Height() != kSlice) {
        file.Close();
        return;
    }
    const int64_t table = file.Pos();
    // Four planes with one 2-byte packed size per row. The zeros hold the place until the rows
    // have been packed.
    std::vector<uint8_t> counts(size_t(height) * 8, 0);
    file.Write(counts.data(), int64_t(counts.size()));
    std::vector<uint8_t> row(static_cast<size_t>(width));
    // Rounded up: 300 rows make 3 strips, and the last one holds 300 - 256 = 44 rows.
    const int slices = (height + kSlice - 1) / kSlice;
    static const int kOffset[4] = {2, 1, 0, 3}; // red, green, blue, alpha of B, G, R, A
    // The colours of a transparent merged pixel are stored blended over white, as readers of the format
    // expect of the merged image: they take the white out again by its alpha.
    auto take = [&](int y, int plane) {
        const uint8_t* pixel = reinterpret_cast<const uint8_t*>(slice.PixelAddress(0, y));
        const uint8_t* src = pixel + kOffset[plane];
        for (int x = 0; x < width; ++x) {
            const uint32_t v = src[size_t(x) * 4], a = pixel[size_t(x) * 4 + 3];
            // The 127 rounds to nearest: value 100 at alpha 128 gives (12800 + 32385 + 127) / 255
            // = 177. Alpha 0 always gives 255, and the alpha plane itself is stored unchanged.
            row[size_t(x)] =
                plane == 3 || a == 255 ? uint8_t(v) : uint8_t((v * a + 255 * (255 - a) + 127) / 255);
        }
    };
    // Reads whatever take left in row, so it has to follow take for plane 3 directly. Once a pixel
    // below 255 is found, later rows are not scanned.
    auto noteAlpha = [&] {
        if (!mergedTransparent)
            mergedTransparent = std::any_of(row.begin(), row.end(), [](uint8_t a) { return a != 255; });
    };
    bool tooLong = false;
    auto setCount = [&](int plane, int y, size_t n) {
        tooLong = tooLong || n > 0xFFFF;
        // Sizes are ordered by plane, then row, high byte first: with 300 rows, plane 2 row 10
        // lies at byte (600 + 10) * 2 = 1220. The address does not depend on the order of packing,
        // which lets both passes below share it.
        uint8_t* c = &counts[(size_t(plane) * height + y) * 2];
        c[0] = uint8_t(n >> 8);
        c[1] = uint8_t(n);
    };
    std::vector<uint8_t> packed;
    try {
        // One pass rasterizes each strip once but holds three packed planes in memory. The other
        // branch holds a single packed row and rasterizes each strip four times. Both produce the
        // same plane order in the file.
        if (mergedOnePass) {
            // Planes green, blue and alpha wait in memory while red goes straight to the file.
            std::vector<uint8_t> later[3];
            for (int s = 0; s < slices; ++s) {
                engine->Raster()->RasterizeSlice(&slice, nullptr, opt, s, 0);
                const int rows = std::min(kSlice, height - s * kSlice);
                for (int plane = 0; plane < 4; ++plane)
                    for (int y = 0; y < rows; ++y) {
                        take(y, plane);
                        if (plane == 3) noteAlpha();
                        std::vector<uint8_t>& out = plane == 0 ? packed : later[plane - 1];
                        // The waiting planes grow by appending, so a row's packed size is the
                        // growth of the buffer; red starts from an emptied buffer each time.
                        const size_t before = plane == 0 ? 0 : out.size();
                        if (plane == 0) packed.clear();
                        CPSDUtil::PackRLE(row.data(), row.size(), out);
                        setCount(plane, s * kSlice + y, out.size() - before);
                        if (plane == 0) file.Write(packed.data(), int64_t(packed.size()));
                    }
                CallbackPercent(progress, double(s * kSlice + rows) / double(height) * 100.0);
            }
            for (auto& p : later)
                file.Write(p.data(), int64_t(p.size()));
        } else {
            for (int plane = 0; plane < 4; ++plane)
                for (int s = 0; s < slices; ++s) {
                    engine->Raster()->RasterizeSlice(&slice, nullptr, opt, s, 0);
                    const int rows = std::min(kSlice, height - s * kSlice);
                    for (int y = 0; y < rows; ++y) {
                        take(y, plane);
                        if (plane == 3) noteAlpha();
                        packed.clear();
                        CPSDUtil::PackRLE(row.data(), row.size(), packed);
                        setCount(plane, s * kSlice + y, packed.size());
                        file.Write(packed.data(), int64_t(packed.size()));
                    }
                    const double done = double(plane) * height + s * kSlice + rows;
                    CallbackPercent(progress, done / (4.0 * height) * 100.0);
                }
        }
    } catch (const std::bad_alloc&) {
        file.Close();
        return;
    }
    if (tooLong) {
        // A row the 16-bit size table cannot describe: the file would not read back.
        file.Close();
        return;
    }
    const int64_t end = file.Pos();
    CPSDUtil::SeekTo(file, table);
    file.Write(counts.data(), int64_t(counts.size()));
    CPSDUtil::SeekTo(file, end);
}

// Writes the active layer's rows plane by plane, with no rasterizing. It depends on
// CheckSaveAsLayerIncludedPSD having found the layer to match the canvas in size and position.
void CSavePSD::WriteMergedFlat(const CDovidEngine* engine, TProgressCallback progress)
{
    CPSDUtil::Write16(file, compression);
    const CDovidLayer* l = engine->ActiveLayer();
    if (!l) return;
    int planes = 4;
    int rowBytes = width;
    if (l->Is8Bpp() || l->Is16Bpp()) {
        planes = 1;
    } else if (l->Is1Bpp()) {
        planes = 1;
        rowBytes = (width + 7) / 8;
    } else if (rgbOnly) {
        planes = 3;
    }
    const int64_t table = file.Pos();
    std::vector<uint8_t> counts(size_t(planes) * height * 2, 0);
    file.Write(counts.data(), int64_t(counts.size()));
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    std::vector<uint8_t> packed;
    for (int plane = 0; plane < planes; ++plane) {
        for (int y = 0; y < height; ++y) {
            if (y % kSlice == 0) CallbackStep(progress, y, height);
            std::fill(row.begin(), row.end(), uint8_t(0));
            bool noRows = false;
            if (l->Is1Bpp()) {
                const CImageTile1& img = l->Img1();
                CPixelLock<CImageTile1> lock(&img);
                CImageTileCacheGuard<CImageTile1> cache(&img);
                auto* line = img.CacheLine(0);
                noRows = !line;
                const auto* p = img.CachePush(line, 0, y, width);
                if (p) {
                    const uint8_t* bits = reinterpret_cast<const uint8_t*>(p);
                    for (int i = 0; i < rowBytes; ++i) {
                        uint8_t b = bits[i];
                        CBitOp::UpsideDown8(b);
                        row[size_t(i)] = b;
                    }
                }
            } else if (l->Is8Bpp()) {
                const CImageTile8& img = l->Img8();
                CPixelLock<CImageTile8> lock(&img);
                CImageTileCacheGuard<CImageTile8> cache(&img);
                auto* line = img.CacheLine(0);
                noRows = !line;
                if (const auto* p = img.CachePush(line, 0, y, width))
                    for (int x = 0; x < width; ++x)
                        row[size_t(x)] = uint8_t(255 - p[x]);
            } else if (l->Is16Bpp()) {
                const CImageTile16& img = l->Img16();
                CPixelLock<CImageTile16> lock(&img);
                CImageTileCacheGuard<CImageTile16> cache(&img);
                auto* line = img.CacheLine(0);
                noRows = !line;
                if (const auto* p = img.CachePush(line, 0, y, width))
                    for (int x = 0; x < width; ++x)
                        row[size_t(x)] = uint8_t(255 - (p[x] >> 8));
            } else if (l->Is64Bpp()) {
                const CImageTile64& img = l->Img64();
                CPixelLock<CImageTile64> lock(&img);
                CImageTileCacheGuard<CImageTile64> cache(&img);
                auto* line = img.CacheLine(0);
                noRows = !line;
                if (const auto* p = img.CachePush(line, 0, y, width))
                    for (int x = 0; x < width; ++x) {
                        const TBpp64 c = p[x];
                        const uint16_t v = plane == 0 ? c.r : plane == 1 ? c.g : plane == 2 ? c.b : c.a;
                        // 16-bit components are cut to their high byte, matching the depth of 8 in
                        // the header.
                        row[size_t(x)] = uint8_t(v >> 8);
                    }
            } else {
                const CImageTile32& img = l->Img32();
                CPixelLock<CImageTile32> lock(&img);
                CImageTileCacheGuard<CImageTile32> cache(&img);
                auto* line = img.CacheLine(0);
                noRows = !line;
                if (const auto* p = img.CachePush(line, 0, y, width)) {
                    // Pixels lie in memory as blue, green, red, alpha, while the planes go out as
                    // red, green, blue, alpha.
                    const int offset = plane == 0 ? 2 : plane == 1 ? 1 : plane == 2 ? 0 : 3;
                    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(p) + offset;
                    for (int x = 0; x < width; ++x)
                        row[size_t(x)] = bytes[size_t(x) * 4];
                }
            }
            // A layer whose rows cannot be staged would be written empty: the file cannot be whole.
            if (noRows) {
                file.Close();
                return;
            }
            packed.clear();
            CPSDUtil::PackRLE(row.data(), row.size(), packed);
            if (packed.size() > 0xFFFF) {
                file.Close();
                return;
            }
            counts[(size_t(plane) * height + y) * 2] = uint8_t(packed.size() >> 8);
            counts[(size_t(plane) * height + y) * 2 + 1] = uint8_t(packed.size());
            file.Write(packed.data(), int64_t(packed.size()));
        }
    }
    const int64_t end = file.Pos();
    CPSDUtil::SeekTo(file, table);
    file.Write(counts.data(), int64_t(counts.size()));
    CPSDUtil::SeekTo(file, end);
}

bool CSavePSD::Save(const nstring& path, CDovidEngine* engine, CImage32* thumbnail,
                    const TPSDJpegEncoder& encoder, TProgressCallback progress)
{
    if (!engine) return false;
    width = engine->Width();
    height = engine->Height();
    layered = CheckSaveAsLayerIncludedPSD(engine);
    log.clear();
    log.push_back("** SavePSD **");
    background.reset();
    layerList.clear();
    records.clear();

    // Stays -1 when no layer record is written, which keeps the count from being patched at the
    // end.
    countAt = -1;
    mergedTransparent = false;
    // The paper goes into the file as the bottom record, so that blend modes meet it in every reader and
    // our own reader gives it back as the paper.
    if (layered && !engine->CheckerBG()) {
        try {
            background = std::make_unique<CDovidLayer>();
            // A 1-bit layer filled with ones and given the paper colour stands for a solid sheet,
            // and goes through the same record code as the other layers.
            background->Initialize(kLayer1Bpp, width, height, nullptr);
        } catch (const std::bad_alloc&) {
            background.reset();
            return false;
        }
        if (background->Img1().width != width || background->Img1().height != height) {
            background.reset();
            return false;
        }
        background->Img1().Fill(1);
        background->SetColor(engine->BackgroundColor());
        // SetDivider looks up each entry of layerList by its ID, so the paper record needs one
        // before that call.
        background->SetID(engine->NextLayerID());
        background->SetName(L"BG");
        layerList.push_back(background.get());
    }
    for (int i = 0; i < engine->LayerCount(); ++i) {
        const CDovidLayer* l = engine->LayerAt(i);
        // Masking layers get no record; PSDLeavesOutMaskingLayers reports the same condition to
        // callers.
        if (l && !l->Masking()) layerList.push_back(l);
    }
    SetDivider(engine);

    CSafeSave safe;
    safe.failAt = CSafeSave::TStep(gPSDFailStepForTests.load());
    if (!safe.Begin(path) || !file.OpenWrite(safe.Temp())) {
        log.push_back("OpenWrite: failed");
        file.Close();
        background.reset();
        return false;
    }
    log.push_back("OpenWrite: success");
    const bool swap = CPSDUtil::SwapEndian();
    // The sections run in the format's fixed order. A writer that closes the file does not stop
    // the ones after it; the failure is collected at the end of the function.
    WriteHeader(engine, swap);
    WriteColorModeData();
    WriteImageResources(engine, thumbnail, encoder, swap);
    if (layered)
        WriteLayerAndMask(engine, progress, swap);
    else
        CPSDUtil::Write32(file, 0);
    if (layered)
        WriteMergedLayered(engine, progress);
    else
        WriteMergedFlat(engine, progress);
    if (mergedTransparent && countAt >= 0 && file.File()) {
        // A negative count tells readers that the merged image's fourth plane is its transparency.
        const int64_t end = file.Pos();
        CPSDUtil::SeekTo(file, countAt);
        // With five records the word becomes 0xFFFB, which is -5. It can only be done now, since
        // transparency is discovered while the merged image is written.
        CPSDUtil::Write16(file, uint16_t(-recordCount));
        CPSDUtil::SeekTo(file, end);
    }

    engine->ClearCache();
    background.reset();
    // A stream closed early on a refused buffer has its writes marked failed from then on.
    bool written = file.File() != nullptr;
    // The open state has been sampled above because this Close would hide whether a writer had
    // closed the file earlier.
    file.Close();
    written = written && !file.WriteFailed();
    if (safe.failAt == CSafeSave::kStepWrite) written = false;
    return safe.Commit(written);
}

} // namespace vesk
