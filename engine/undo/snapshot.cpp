#include "engine/undo/snapshot.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <snappy.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"
#include "engine/stroke/ruler.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

constexpr int32_t kWorkStep = 1 << 20;
// Images of fewer tiles are packed whole into one stream; larger ones by tile rows, on the workers when
// there are any.
constexpr int64_t kParallelTiles = 64;
constexpr int64_t kHeaderBytes = 16;

uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int64_t Padded(int64_t n)
{
    return (n + 3) & ~int64_t(3);
}

// Gives back the block's unwritten end: a part of a finished stream is never written again.
void FitToLength(CBitBuffer& b)
{
    if (!b.data || b.bytePos <= 0 || b.capacity <= b.bytePos) return;
    if (auto* p = static_cast<uint8_t*>(std::realloc(b.data, size_t(b.bytePos)))) {
        b.data = p;
        b.capacity = b.bytePos;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Packed tile image

template <class T> void CImageTilePacked<T>::Clear()
{
    valid = 0;
    width = 0;
    height = 0;
    stream.Free();
    stream.failed = false;
    parts.clear();
    fillValue = P{};
}

template <class T> int64_t CImageTilePacked<T>::Length() const
{
    if (!valid) return 0;
    int64_t n = stream.bytePos;
    for (const auto& part : parts)
        n += part->bytePos;
    return n;
}

template <class T> std::vector<uint8_t> CImageTilePacked<T>::Bytes() const
{
    std::vector<uint8_t> out;
    if (!valid) return out;
    out.reserve(size_t(Length()));
    out.insert(out.end(), stream.data, stream.data + stream.bytePos);
    for (const auto& part : parts)
        out.insert(out.end(), part->data, part->data + part->bytePos);
    return out;
}

template <class T> uint64_t CImageTilePacked<T>::Size() const
{
    uint64_t n = uint64_t(stream.capacity);
    for (const auto& part : parts)
        n += uint64_t(part->capacity);
    return n;
}

template <class T> uint32_t CImageTilePacked<T>::Count() const
{
    return valid && stream.bytePos >= 4 ? ReadWord(stream.data) : 0;
}

template <class T> bool CImageTilePacked<T>::Encode(const TImage& image, const NRECT* rect, bool detectFlat)
{
    CBitBuffer work(kWorkStep, true);
    return Encode(image, rect, detectFlat, work);
}

template <class T>
bool CImageTilePacked<T>::WriteTile(const TImage& image, int col, int row, bool detectFlat,
                                    CBitBuffer& work) const
{
    P uniform{};
    const T* tile = image.GetTile(col, row, &uniform);
    const bool inside = image.InGrid(col, row);
    const uint32_t revision =
        inside ? uint32_t(image.editCounts[size_t(row) * size_t(image.cols) + size_t(col)]) : 0;
    uint32_t kind = kPackedTileZero;
    if (!tile)
        kind = uniform == P{} ? kPackedTileZero : kPackedTileUniform;
    else if (detectFlat && tile->IsFlat(&uniform))
        kind = kPackedTileUniform;
    else
        kind = storageMode == kPackedStoreRaw ? kPackedTileRaw : kPackedTileSnappy;
    if (!(work.WriteDWORD(uint32_t(col)) && work.WriteDWORD(uint32_t(row)) && work.WriteDWORD(kind) &&
          work.WriteDWORD(revision)))
        return false;

    if (kind == kPackedTileUniform)
        return work.WriteBufferByte(&uniform, kValueBytes) && work.WriteAlignDWORD(false);
    if (kind == kPackedTileRaw) {
        const auto* pixels = reinterpret_cast<const char*>(tile->PixelAddress(0, 0));
        return work.WriteDWORD(uint32_t(kTileBytes)) && work.WriteBufferByte(pixels, kTileBytes) &&
               work.WriteAlignDWORD(false);
    }
    if (kind == kPackedTileSnappy) {
        // Compressed straight into the stream behind its length word.
        const auto* pixels = reinterpret_cast<const char*>(tile->PixelAddress(0, 0));
        const size_t most = snappy::MaxCompressedLength(size_t(kTileBytes));
        if (!work.Touch(int64_t(4 + most))) return false;
        size_t length = 0;
        snappy::RawCompress(pixels, size_t(kTileBytes), reinterpret_cast<char*>(work.data) + work.bytePos + 4,
                            &length);
        return work.WriteDWORD(uint32_t(length)) && work.SeekByte(int64_t(length)) &&
               work.WriteAlignDWORD(false);
    }
    return true;
}

template <class T> bool CImageTilePacked<T>::Keep(const TImage& image, const CBitBuffer& work)
{
    if (!stream.WriteBufferByte(work.data, work.bytePos) || stream.failed) {
        Clear();
        return false;
    }
    width = image.width;
    height = image.height;
    fillValue = image.defaultColor;
    valid = 1;
    return true;
}

template <class T>
bool CImageTilePacked<T>::Encode(const TImage& image, const NRECT* rect, bool detectFlat, CBitBuffer& work)
{
    Clear();
    work.SeekSet();
    const int w = image.width;
    const int h = image.height;

    NRECT r(0, 0, w, h);
    if (rect) r = NRECT::And(&r, rect);
    if (image.tiles == nullptr) r.SetNull();
    if (!r.IsNull()) r.AlignDiv(TImage::kTile);
    const int c0 = r.x, r0 = r.y, nc = r.width, nr = r.height;

    CPixelLock<TImage> lock(&image);
    bool ok = work.WriteDWORD(uint32_t(int64_t(nc) * nr));
    // Large images take the row road on one thread too: one growing stream of a whole layer's size would
    // be mapped afresh, copied at each doubling and once more into the record.
    if (ok && int64_t(nc) * nr >= kParallelTiles && nr > 1)
        return EncodeRows(image, c0, nc, r0, nr, detectFlat, work);
    for (int row = r0; ok && row < r0 + nr; ++row)
        for (int col = c0; ok && col < c0 + nc; ++col)
            ok = WriteTile(image, col, row, detectFlat, work);
    if (!ok || work.failed) return false;
    return Keep(image, work);
}

template <class T>
bool CImageTilePacked<T>::EncodeRows(const TImage& image, int c0, int nc, int r0, int nr, bool detectFlat,
                                     const CBitBuffer& head)
{
    // Each tile row is written on a worker into its own buffer, sized at once for the most its records can
    // take; the buffers then become the stream's parts behind the head, in grid order, so the stream is the
    // one the single-threaded loop writes. A row's part stays far below the size the C library maps
    // afresh, so large records neither fault in new pages nor copy their bytes once more.
    struct TRow
    {
        const CImageTilePacked* self;
        const TImage* image;
        int row, c0, nc;
        bool detectFlat;
        bool ok = false;
        std::unique_ptr<CBitBuffer> out = std::make_unique<CBitBuffer>(kWorkStep, true);
    };
    std::vector<std::unique_ptr<TRow>> rows;
    std::vector<void*> params;
    rows.reserve(size_t(nr));
    params.reserve(size_t(nr));
    for (int row = r0; row < r0 + nr; ++row) {
        rows.push_back(std::make_unique<TRow>());
        TRow& t = *rows.back();
        t.self = this;
        t.image = &image;
        t.row = row;
        t.c0 = c0;
        t.nc = nc;
        t.detectFlat = detectFlat;
        params.push_back(&t);
    }
    NRunInfo write([](void* task) {
        TRow& t = *static_cast<TRow*>(GetTaskFuncParam(task));
        const int64_t room = 2 * kHeaderBytes + int64_t(snappy::MaxCompressedLength(size_t(kTileBytes)));
        bool ok = t.out->Touch(int64_t(t.nc) * room);
        for (int col = t.c0; ok && col < t.c0 + t.nc; ++col)
            ok = t.self->WriteTile(*t.image, col, t.row, t.detectFlat, *t.out);
        t.ok = ok && !t.out->failed;
        if (t.ok) FitToLength(*t.out);
    });
    NRunTask(&write, params);
    for (const auto& t : rows)
        if (!t->ok) return false;
    if (!stream.WriteBufferByte(head.data, head.bytePos) || stream.failed) {
        Clear();
        return false;
    }
    parts.reserve(rows.size());
    for (auto& t : rows)
        if (t->out->bytePos > 0) parts.push_back(std::move(t->out));
    width = image.width;
    height = image.height;
    fillValue = image.defaultColor;
    valid = 1;
    return true;
}

template <class T>
bool CImageTilePacked<T>::EncodeDirty(const TImage& image, const CDirtyRect& dirty, bool detectFlat)
{
    Clear();
    width = image.width;
    height = image.height;
    std::vector<NRECT> squares;
    dirty.GetRects(squares);
    // A tile outside the image's grid has no record that Decode would take, so it is left out.
    std::vector<std::pair<int, int>> cells;
    cells.reserve(squares.size());
    for (const NRECT& q : squares) {
        const int col = q.x / TImage::kTile, row = q.y / TImage::kTile;
        if (q.x >= 0 && q.y >= 0 && image.InGrid(col, row)) cells.emplace_back(col, row);
    }
    if (cells.empty()) return true;

    CBitBuffer work(kWorkStep, false);
    CPixelLock<TImage> lock(&image);
    bool ok = work.WriteDWORD(uint32_t(cells.size()));
    for (size_t i = 0; ok && i < cells.size(); ++i)
        ok = WriteTile(image, cells[i].first, cells[i].second, detectFlat, work);
    if (!ok || work.failed) return false;
    return Keep(image, work);
}

template <class T> bool CImageTilePacked<T>::Assign(const uint8_t* bytes, int64_t length, int w, int h)
{
    Clear();
    if (length < 0 || (length > 0 && !bytes)) return false;
    if (length > 0 && (!stream.WriteBufferByte(bytes, length) || stream.failed)) {
        Clear();
        return false;
    }
    width = w;
    height = h;
    valid = 1;
    return true;
}

template <class T> bool CImageTilePacked<T>::Walk(int cols, int rows) const
{
    if (!stream.data || stream.bytePos < 4) return false;
    const uint32_t n = ReadWord(stream.data);
    if (int64_t(n) > (Length() - 4) / kHeaderBytes) return false;
    uint32_t i = 0;
    for (size_t k = 0; k <= parts.size(); ++k) {
        const CBitBuffer& part = k == 0 ? stream : *parts[k - 1];
        if (!WalkPart(part.data, part.bytePos, k == 0 ? 4 : 0, cols, rows, n, i)) return false;
    }
    return i == n;
}

template <class T>
bool CImageTilePacked<T>::WalkPart(const uint8_t* data, int64_t length, int64_t pos, int cols, int rows,
                                   uint32_t n, uint32_t& i) const
{
    for (; pos < length; ++i) {
        // Bytes after the last record.
        if (i == n) return false;
        if (length - pos < kHeaderBytes) return false;
        const uint32_t col = ReadWord(data + pos);
        const uint32_t row = ReadWord(data + pos + 4);
        const uint32_t kind = ReadWord(data + pos + 8);
        pos += kHeaderBytes;
        if (col >= uint32_t(cols) || row >= uint32_t(rows)) return false;
        switch (kind) {
        case kPackedTileZero:
            break;
        case kPackedTileUniform:
            if (length - pos < Padded(kValueBytes)) return false;
            pos += Padded(kValueBytes);
            break;
        case kPackedTileRaw:
        case kPackedTileSnappy: {
            if (length - pos < 4) return false;
            const int64_t l = ReadWord(data + pos);
            pos += 4;
            if (l > length - pos || Padded(l) > length - pos) return false;
            if (kind == kPackedTileRaw) {
                if (l != kTileBytes) return false;
            } else {
                size_t raw = 0;
                if (l > kScratchBytes) return false;
                if (!snappy::GetUncompressedLength(reinterpret_cast<const char*>(data + pos), size_t(l),
                                                   &raw) ||
                    raw != size_t(kTileBytes))
                    return false;
            }
            pos += Padded(l);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

template <class T> bool CImageTilePacked<T>::Check(const TImage& image) const
{
    if (!valid || image.width != width || image.height != height) return false;
    return Walk(image.cols, image.rows);
}

template <class T> bool CImageTilePacked<T>::Decode(TImage& image) const
{
    if (!Check(image)) return false;
    bool intact = true;
    CPixelLock<TImage> lock(&image);
    for (size_t k = 0; k <= parts.size(); ++k) {
        const CBitBuffer& part = k == 0 ? stream : *parts[k - 1];
        if (!DecodePart(image, part.data, part.bytePos, k == 0 ? 4 : 0)) intact = false;
    }
    return intact;
}

template <class T>
bool CImageTilePacked<T>::DecodePart(TImage& image, const uint8_t* data, int64_t length, int64_t pos) const
{
    bool intact = true;
    while (pos < length) {
        const int col = int(ReadWord(data + pos));
        const int row = int(ReadWord(data + pos + 4));
        const uint32_t kind = ReadWord(data + pos + 8);
        const uint32_t revision = ReadWord(data + pos + 12);
        pos += kHeaderBytes;
        switch (kind) {
        case kPackedTileZero:
            image.FreeTile(col, row);
            break;
        case kPackedTileUniform: {
            P value{};
            std::memcpy(&value, data + pos, size_t(kValueBytes));
            pos += Padded(kValueBytes);
            image.SetTileColor(col, row, value);
            break;
        }
        default: {
            const int64_t l = ReadWord(data + pos);
            pos += 4;
            T* tile = image.AllocTile(col, row);
            if (!tile) {
                // Memory refused: the tile stays as it is, and the result tells.
                intact = false;
            } else {
                auto* pixels = reinterpret_cast<char*>(tile->PixelAddress(0, 0));
                if (kind == kPackedTileRaw) {
                    std::memcpy(pixels, data + pos, size_t(l));
                } else if (!snappy::RawUncompress(reinterpret_cast<const char*>(data + pos), size_t(l),
                                                  pixels)) {
                    image.FreeTile(col, row);
                    intact = false;
                }
            }
            pos += Padded(l);
            break;
        }
        }
        const size_t slot = size_t(row) * size_t(image.cols) + size_t(col);
        // The tile shows other pixels than a moment ago, so its count moves on to a value no reader has seen.
        // Setting back the count it had when packed would let a save or cache that took the pixels undone
        // here (at a count the next edit reaches again) keep them for good.
        image.editCounts[slot] = std::max(image.editCounts[slot], uint64_t(revision)) + 1;
        // A count set back is no proof that the tile shows what the last Optimize saw.
        if (slot < image.optimizedCounts.size()) image.optimizedCounts[slot] = TImage::kNotOptimized;
    }
    return intact;
}

template class CImageTilePacked<CImage1>;
template class CImageTilePacked<CImage8>;
template class CImageTilePacked<CImage16>;
template class CImageTilePacked<CImage32>;
template class CImageTilePacked<CImage64>;

// ---------------------------------------------------------------------------------------------------------
// Layer snapshot

namespace {

template <class TPacked, class TImage>
bool PackInto(std::unique_ptr<TPacked>& out, int mode, const TImage& image, const NRECT* rect, bool flat)
{
    out = std::make_unique<TPacked>(mode);
    return out->Encode(image, rect, flat);
}

template <class TPacked, class TImage> bool UnpackFrom(const std::unique_ptr<TPacked>& in, TImage& image)
{
    return !in || in->Decode(image);
}

// Calls f with each of the layer's images, one per depth, the ones its kind leaves empty included.
template <class L, class F> void NForEachLayerImage(L& layer, F&& f)
{
    f(layer.Img1());
    f(layer.Img8());
    f(layer.Img16());
    f(layer.Img32());
    f(layer.Img64());
}

template <class TPacked> uint64_t StreamSize(const std::unique_ptr<TPacked>& p)
{
    return p ? p->Size() : 0;
}

} // namespace

CDovidLayerPacked::CDovidLayerPacked() = default;

CDovidLayerPacked::~CDovidLayerPacked()
{
    Clear();
}

void CDovidLayerPacked::Clear()
{
    saved.reset();
    image64.reset();
    image32.reset();
    image16.reset();
    image8.reset();
    image1.reset();
    copy64.reset();
    copy32.reset();
    copy16.reset();
    copy8.reset();
    copy1.reset();
    mask.reset();
    overlay.reset();
    pen.reset();
    dirty.reset();
}

bool CDovidLayerPacked::EncodePixels(const CDovidLayer* layer, const NRECT* rect, bool withCopy)
{
    const int m = storageMode;
    bool ok = true;
    // A vector layer's image is rendered from its objects, which the saved layer keeps.
    NVisitLayerImage<kVisitText | kVisitPen>(*layer, [&](const auto& image) {
        using I = decltype(image);
        ok = PackInto(NPickDepth<I>(image1, image8, image16, image32, image64), m, image, rect, true);
        const auto& copy = NLayerCopy<I>(*layer);
        if (ok && withCopy && copy.SomeTileColored())
            ok = PackInto(NPickDepth<I>(copy1, copy8, copy16, copy32, copy64), m, copy, rect, false);
    });
    return ok;
}

bool CDovidLayerPacked::DecodePixels(CDovidLayer* layer) const
{
    bool ok = true;
    const bool held = NVisitLayerImage<kVisitText | kVisitPen>(*layer, [&](auto& image) {
        using I = decltype(image);
        ok = UnpackFrom(NPickDepth<I>(image1, image8, image16, image32, image64), image);
        const auto& savedCopy = NPickDepth<I>(copy1, copy8, copy16, copy32, copy64);
        if (savedCopy) ok = UnpackFrom(savedCopy, NLayerCopyToWrite(*layer, image)) && ok;
    });
    if (!held) return true;
    layer->OnUpdate();
    return ok;
}

bool CDovidLayerPacked::Encode(const CDovidLayer* layer, CDovidCore* core)
{
    Clear();
    if (!layer) return false;
    saved = std::make_unique<CDovidLayer>();
    saved->CopyProp(*layer, core);
    bool ok = EncodePixels(layer, nullptr, false);
    if (ok && layer->HasMask()) {
        const CDovidLayerMask* m = layer->Mask();
        ok = PackInto(mask, storageMode, m->img, nullptr, true);
        maskWidth = m->Width();
        maskHeight = m->Height();
        editTarget = layer->Op();
        maskOfsX = m->OfsX();
        maskOfsY = m->OfsY();
        maskEnabled = m->Enabled ? 1 : 0;
    }
    KeepPenAndOverlay(layer);
    KeepDirtyAndSize(layer);
    if (!ok) Clear();
    return ok;
}

void CDovidLayerPacked::KeepPenAndOverlay(const CDovidLayer* layer)
{
    if (layer->IsPen()) {
        // The pen part's strokes, copied whole: the pixels alone would be redrawn from an empty list.
        pen = std::make_unique<CDovidLayerPen>();
        pen->Copy(layer->Pen());
    }
    if (layer->Overlay().Exists()) {
        overlay = std::make_unique<CDovidLayerOverlay>();
        overlay->Copy(layer->Overlay());
    }
}

void CDovidLayerPacked::KeepDirtyAndSize(const CDovidLayer* layer)
{
    dirty = std::make_unique<CDirtyRect>();
    dirty->Copy(layer->copyDirty);
    width = layer->Width();
    height = layer->Height();
    NForEachLayerImage(*layer, [&](const auto& image) {
        constexpr int slot = kTileDepthSlot<std::remove_cvref_t<decltype(image)>>;
        imageWidths[slot] = image.width;
        imageHeights[slot] = image.height;
    });
}

void CDovidLayerPacked::ResizeAsPacked(CDovidLayer* layer) const
{
    NForEachLayerImage(*layer, [&](auto& image) {
        using I = std::remove_cvref_t<decltype(image)>;
        constexpr int slot = kTileDepthSlot<I>;
        image.Resize(imageWidths[slot], imageHeights[slot]);
        NLayerMipmap<I>(*layer).Resize();
    });
    layer->ResizeCopy();
    layer->ResizeOthers(width, height);
}

bool CDovidLayerPacked::Decode(CDovidLayer* layer, CDovidCore* core) const
{
    if (!saved || !layer) return true;
    layer->CopyProp(*saved, core, false);
    ResizeAsPacked(layer);
    bool ok = DecodePixels(layer);
    if (layer->IsVector()) {
        layer->Update3D();
        layer->OnUpdate();
    }
    if (layer->IsPen() && pen) layer->Pen().Copy(*pen);
    if (overlay)
        layer->Overlay().Copy(*overlay);
    else
        layer->Overlay().Clear();
    if (mask) {
        if (CDovidLayerMask* m = layer->CreateMask(maskWidth, maskHeight)) {
            m->Clear();
            ok = mask->Decode(m->img) && ok;
            m->OnUpdate();
            m->SetOffset(int(maskOfsX), int(maskOfsY));
            m->Enabled = maskEnabled != 0;
        } else {
            ok = false;
        }
        layer->SetOp(CDovidLayerProp::TOperand(editTarget));
    } else {
        layer->RemoveMask();
    }
    layer->Edit();
    if (dirty) layer->copyDirty.Copy(*dirty);
    return ok;
}

bool CDovidLayerPacked::EncodeRect(const CDovidLayer* layer, CDovidCore* core, const NRECT& rect,
                                   bool withCopy)
{
    Clear();
    if (!layer) return false;
    saved = std::make_unique<CDovidLayer>();
    saved->CopyProp(*layer, core);
    const NRECT r(&rect, -layer->OfsX(), -layer->OfsY());
    bool ok = EncodePixels(layer, &r, withCopy);
    KeepPenAndOverlay(layer);
    if (ok && layer->HasMask()) {
        const CDovidLayerMask* m = layer->Mask();
        const NRECT mr(&rect, -m->OfsX(), -m->OfsY());
        ok = PackInto(mask, storageMode, m->img, &mr, true);
    }
    KeepDirtyAndSize(layer);
    if (!ok) Clear();
    return ok;
}

bool CDovidLayerPacked::DecodeRect(CDovidLayer* layer, CDovidCore* core) const
{
    if (!saved || !layer) return true;
    layer->CopyProp(*saved, core, false);
    bool ok = DecodePixels(layer);
    if (layer->IsPen() && pen) layer->Pen().Copy(*pen);
    if (overlay)
        layer->Overlay().Copy(*overlay);
    else if (layer->Overlay().Exists())
        layer->Overlay().Clear();
    if (mask && layer->HasMask()) {
        CDovidLayerMask* m = layer->Mask();
        ok = mask->Decode(m->img) && ok;
        m->OnUpdate();
    }
    if (dirty) layer->copyDirty.Copy(*dirty);
    layer->Edit();
    return ok;
}

uint64_t CDovidLayerPacked::Size() const
{
    uint64_t n = StreamSize(image64) + StreamSize(image32) + StreamSize(image16) + StreamSize(image8) +
                 StreamSize(image1) + StreamSize(copy64) + StreamSize(copy32) + StreamSize(copy16) +
                 StreamSize(copy8) + StreamSize(copy1) + StreamSize(mask);
    if (saved) n += saved->SizeActual();
    if (overlay) n += overlay->Size();
    return n;
}

// ---------------------------------------------------------------------------------------------------------
// Document snapshot

namespace {

// Where the document is kept and what its last save or open left in it: the file name, the saved mark and
// the file's stamps. A snapshot gives back what the document holds and how it is described, never where
// it is saved, or a Save As made after the step would be forgotten by undo and redo, and the next Save
// would go to a file the painter has since left.
struct TKeptFile
{
    explicit TKeptFile(const CDovidEngine& e)
        : fileName(e.FileName()), edited(e.IsEdit()), createTime(e.CreateTime()), rev(e.Rev())
    {
    }
    void Restore(CDovidEngine& e) const
    {
        e.SetFileName(fileName);
        if (edited)
            e.CDovidCore::Edit();
        else
            e.CDovidCore::Save();
        e.SetCreateTime(createTime);
        e.SetRev(rev);
    }

    std::wstring fileName;
    bool edited;
    uint64_t createTime;
    uint64_t rev;
};

// One layer task of a whole-document snapshot.
struct CLayerJob
{
    int index = 0;
    bool ok = false;
    bool done = false;
};

struct CRun
{
    const CDovidEngine* source = nullptr; // Encode
    CDovidEngine* target = nullptr;       // Decode
    CDovidEngine* engineCopy = nullptr;
    std::vector<std::unique_ptr<CDovidLayerPacked>>* slots = nullptr;
    // Encode: the snapshot's previous layers, each freed by the task that packs the same index.
    std::vector<std::unique_ptr<CDovidLayerPacked>>* previous = nullptr;
    std::vector<CLayerJob>* jobs = nullptr;
    TProgressCallback progress = nullptr;
    std::atomic<size_t> next{0};
    std::atomic<int> finished{0};
    // Touched only on the calling thread.
    int reported = 0;

    // Reports every layer finished since the last report, in order, on the calling thread.
    void Report()
    {
        const int n = finished.load(std::memory_order_acquire);
        for (; reported < n; ++reported)
            (void)CallbackStep(progress, reported, int(jobs->size()));
    }

    void RunOne(CLayerJob& job)
    {
        const auto& slot = (*slots)[size_t(job.index)];
        try {
            if (previous && size_t(job.index) < previous->size()) (*previous)[size_t(job.index)].reset();
            if (source)
                job.ok = slot->Encode(source->LayerAt(job.index), engineCopy);
            else
                job.ok = slot->Decode(target->LayerAt(job.index), target);
        } catch (...) {
            job.ok = false;
        }
        job.done = true;
        finished.fetch_add(1, std::memory_order_acq_rel);
    }

    // Takes layers until none is left; the calling thread reports after each of its own.
    void Loop(bool caller)
    {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs->size();) {
            RunOne((*jobs)[i]);
            if (caller) Report();
        }
    }
};

void RunHelper(void* p)
{
    static_cast<CRun*>(p)->Loop(false);
}

// Runs the layer jobs, the calling thread among the workers; true when every job ran and succeeded. A
// layer takes long, so every helper starts at once (up to the worker limit); a helper that no pool
// thread picked up runs on the caller when it waits, where it finds nothing left to do. The caller never
// runs the main-thread queue, so this is safe off the UI thread and without an event loop.
bool RunJobs(CRun& run, std::vector<CLayerJob>& jobs)
{
    run.jobs = &jobs;
    const int helpers = NMultiThread() ? std::min(NMaxThread(), int(jobs.size())) - 1 : 0;
    std::vector<CPlatformThread> threads(size_t(std::max(helpers, 0)));
    try {
        for (CPlatformThread& t : threads)
            CreatePlatformThread(&t, &RunHelper, &run);
    } catch (...) {
        // Fewer helpers could start; the caller takes what they leave.
    }
    run.Loop(true);
    try {
        WaitPlatformThreads(threads.data(), int(threads.size()));
    } catch (...) {
    }
    run.Report();
    bool all = true;
    for (const CLayerJob& job : jobs)
        all = all && job.done && job.ok;
    return all;
}

} // namespace

CDovidEnginePacked::CDovidEnginePacked() = default;

CDovidEnginePacked::~CDovidEnginePacked()
{
    Clear();
}

void CDovidEnginePacked::Clear()
{
    layers.clear();
    haveLayers = false;
    select.reset();
    engineCopy.reset();
}

const CDovidLayerPacked* CDovidEnginePacked::LayerSnapshot(int i) const
{
    return i >= 0 && i < Count() ? layers[size_t(i)].get() : nullptr;
}

bool CDovidEnginePacked::MakeEngineCopy(const CDovidEngine* engine, bool copyProp)
{
    engineCopy =
        std::make_unique<CDovidEngine>(engine->Tool(), engine->Control(), engine->Align(), engine->System());
    if (copyProp) engineCopy->CopyProp(*engine);
    return true;
}

bool CDovidEnginePacked::EncodeSelect(const CDovidEngine* engine)
{
    select.reset();
    const CDovidSelect* sel = engine ? engine->CurrentSelect() : nullptr;
    if (!sel) return true;
    const NRECT r = sel->img.ColoredRect();
    select = std::make_unique<CImageTilePacked8>(storageMode);
    if (!select->Encode(sel->img, &r, true)) {
        select.reset();
        return false;
    }
    selectWidth = sel->img.width;
    selectHeight = sel->img.height;
    selectType = sel->type;
    return true;
}

bool CDovidEnginePacked::DecodeSelect(CDovidEngine* engine) const
{
    CDovidSelect* sel = engine ? engine->CurrentSelect() : nullptr;
    if (!select || !sel) return true;
    sel->img.Resize(selectWidth, selectHeight);
    const bool ok = select->Decode(sel->img);
    sel->mipmap.Resize();
    sel->ResizeThumb();
    sel->OnUpdate();
    sel->ants.Clear();
    sel->ants.GetRegion(&sel->img);
    sel->type = selectType;
    return ok;
}

bool CDovidEnginePacked::Encode(const CDovidEngine* engine, TProgressCallback progress)
{
    // Freeing a large previous snapshot takes a good share of a pack; the layer tasks free it in
    // parallel, each the old layer of its own index, the rest goes when this returns.
    std::vector<std::unique_ptr<CDovidLayerPacked>> previous = std::move(layers);
    Clear();
    if (!engine) return false;
    try {
        MakeEngineCopy(engine, true);
        // The copy's selections are made empty; the document's other selections are kept in them, since
        // a canvas-wide step (a resize, a trim) changes them as well as the current one.
        for (int i = 0; i < engine->SelectCount() && i < engineCopy->SelectCount(); ++i) {
            const CDovidSelect* s = engine->SelectAt(i);
            if (s && s != engine->CurrentSelect()) engineCopy->SelectAt(i)->Copy(*s);
        }
        const int n = engine->LayerCount();
        layers.resize(size_t(n));
        for (auto& slot : layers) {
            slot = std::make_unique<CDovidLayerPacked>();
            slot->storageMode = kPackedStoreSnappy;
        }
        haveLayers = true;
        activeSelected = engine->GetActiveSelected();

        CRun run;
        run.source = engine;
        run.engineCopy = engineCopy.get();
        run.slots = &layers;
        run.previous = &previous;
        run.progress = progress;
        std::vector<CLayerJob> jobs(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            jobs[size_t(i)].index = i;
        bool ok = RunJobs(run, jobs);
        ok = ok && EncodeSelect(engine);
        if (ok) {
            rulers = std::make_unique<CDovidAlign>();
            if (engine->Align()) *rulers = *engine->Align();
        }
        if (!ok) Clear();
        return ok;
    } catch (const std::exception&) {
        Clear();
        return false;
    }
}

bool CDovidEnginePacked::Decode(CDovidEngine* engine, TProgressCallback progress) const
{
    if (!engine || !engineCopy || !haveLayers || !select) return false;
    // The current selection comes from its own record (DecodeSelect below), the others from the engine
    // copy that kept them. The property copy makes every selection afresh, empty and unsized, so when the
    // document no longer has as many selections its others are carried over as they are.
    const bool keptOthers = engine->SelectCount() == engineCopy->SelectCount();
    std::vector<std::unique_ptr<CDovidSelect>> others;
    for (int i = 0; i < engine->SelectCount() && !keptOthers; ++i) {
        const CDovidSelect* s = engine->SelectAt(i);
        others.emplace_back();
        if (!s || s == engine->CurrentSelect()) continue;
        others.back() = std::make_unique<CDovidSelect>();
        others.back()->Copy(*s);
    }
    const TKeptFile file(*engine);
    engine->CopyProp(*engineCopy);
    file.Restore(*engine);
    for (int i = 0; i < engine->SelectCount(); ++i) {
        CDovidSelect* target = engine->SelectAt(i);
        if (!target || target == engine->CurrentSelect()) continue;
        if (keptOthers)
            target->Copy(*engineCopy->SelectAt(i));
        else if (size_t(i) < others.size() && others[size_t(i)])
            target->Copy(*others[size_t(i)]);
    }
    const int n = std::min(Count(), engine->LayerCount());

    CRun run;
    run.target = engine;
    run.slots = const_cast<std::vector<std::unique_ptr<CDovidLayerPacked>>*>(&layers);
    run.progress = progress;
    std::vector<CLayerJob> jobs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        jobs[size_t(i)].index = i;
    bool ok = RunJobs(run, jobs) && n == Count();
    for (const CLayerJob& job : jobs) {
        if (job.done && job.ok) continue;
        // A layer whose restore failed part-way is left empty: its saved kind and properties, no pixels.
        CDovidLayer* layer = engine->LayerAt(job.index);
        const CDovidLayer* s = layers[size_t(job.index)]->Saved();
        if (!layer || !s) continue;
        try {
            layer->Initialize(s->Type(), layers[size_t(job.index)]->width, layers[size_t(job.index)]->height,
                              engine);
            layer->CopyProp(*s, engine, false);
        } catch (const std::exception&) {
        }
    }
    ok = DecodeSelect(engine) && ok;
    if (rulers && engine->Align()) *engine->Align() = *rulers;
    engine->SetActiveSelected(activeSelected);
    return ok;
}

bool CDovidEnginePacked::EncodeIndexed(const CDovidEngine* engine, const std::vector<int>& indices,
                                       bool withSelect)
{
    Clear();
    if (!engine) return false;
    MakeEngineCopy(engine, false);
    haveLayers = true;
    bool ok = true;
    for (const int i : indices) {
        auto slot = std::make_unique<CDovidLayerPacked>();
        ok = slot->Encode(engine->LayerAt(i), engineCopy.get()) && ok;
        layers.push_back(std::move(slot));
    }
    if (withSelect) ok = EncodeSelect(engine) && ok;
    if (!ok) Clear();
    return ok;
}

bool CDovidEnginePacked::DecodeIndexed(CDovidEngine* engine, const std::vector<int>& indices) const
{
    if (!engine || !haveLayers) return false;
    bool ok = true;
    const size_t n = std::min(indices.size(), layers.size());
    for (size_t k = 0; k < n; ++k) {
        CDovidLayer* layer = engine->LayerAt(indices[k]);
        ok = layer && layers[k]->Decode(layer, engine) && ok;
    }
    return DecodeSelect(engine) && ok;
}

bool CDovidEnginePacked::EncodeIndexedRect(const CDovidEngine* engine, const std::vector<int>& indices,
                                           const NRECT& rect, bool withCopy)
{
    Clear();
    if (!engine) return false;
    MakeEngineCopy(engine, false);
    haveLayers = true;
    bool ok = true;
    for (const int i : indices) {
        auto slot = std::make_unique<CDovidLayerPacked>();
        ok = slot->EncodeRect(engine->LayerAt(i), engineCopy.get(), rect, withCopy) && ok;
        layers.push_back(std::move(slot));
    }
    if (!ok) Clear();
    return ok;
}

bool CDovidEnginePacked::DecodeIndexedRect(CDovidEngine* engine, const std::vector<int>& indices,
                                           bool syncCopy) const
{
    if (!engine || !haveLayers) return false;
    bool ok = true;
    const size_t n = std::min(indices.size(), layers.size());
    for (size_t k = 0; k < n; ++k) {
        CDovidLayer* layer = engine->LayerAt(indices[k]);
        if (!layer) {
            ok = false;
            continue;
        }
        ok = layers[k]->DecodeRect(layer, engine) && ok;
        if (syncCopy) layer->SyncCopyDirty();
    }
    return ok;
}

uint64_t CDovidEnginePacked::Size() const
{
    uint64_t n = engineCopy ? engineCopy->SizeActual() : 0;
    if (select) n += select->Size();
    for (const auto& slot : layers)
        n += slot ? slot->Size() : 0;
    return n;
}

} // namespace vesk
