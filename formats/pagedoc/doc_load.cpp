#include "formats/pagedoc/doc_load.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_grid.h"
#include "engine/layer/layer_visit.h"
#include "formats/native/open_meter.h"
#include "formats/native/qvi_layer_elements.h"
#include "formats/native/qvi_open_info.h"
#include "formats/pagedoc/doc_vector.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"
#include "vesk/mipmap/mipmap_parallel.h"
#include "vesk/runtime/executor.h"
#include "vesk/text/text_balloon.h"

namespace vesk {

namespace {

constexpr int kBenchDecodeLayer = 41;
constexpr int kBenchRefreshLayer = 43;
// The largest pen stream a reader parses (far above any real layer's strokes).
constexpr int64_t kMaxPenBytes = int64_t(64) << 20;

struct TFree
{
    void operator()(void* p) const { std::free(p); }
};
using TBuffer = std::unique_ptr<uint8_t, TFree>;

Future<bool> Ready(bool value)
{
    Promise<bool> p;
    Future<bool> f = p.GetFuture();
    p.SetValue(value);
    return f;
}

Future<bool> Failed(const FException& e)
{
    Promise<bool> p;
    Future<bool> f = p.GetFuture();
    p.SetException(e);
    return f;
}

// Every error leaving a pool task as an FException: page-store errors keep code 2, memory that ran out is
// the out-of-memory error.
FException AsFException(const std::exception& e)
{
    if (const auto* f = dynamic_cast<const FException*>(&e)) return *f;
    // Memory that ran out is told as memory once the chains are in, not as a damaged store.
    if (dynamic_cast<const std::bad_alloc*>(&e)) return FException::OutOfMemory();
    return FException(e.what(), 2);
}

} // namespace

bool NRanOutOfMemory(const std::exception& e, PXVOpenInfo* openInfo)
{
    const auto* future = dynamic_cast<const FException*>(&e);
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    const bool memory = dynamic_cast<const std::bad_alloc*>(&e) || (future && NIsOutOfMemory(*future)) ||
                        (system && (system->code() == std::errc::resource_unavailable_try_again ||
                                    system->code() == std::errc::not_enough_memory));
    if (memory && openInfo) {
        if (openInfo->budget) openInfo->budget->Exhausted();
        openInfo->memoryRefused = true;
    }
    return memory;
}

namespace {

bool SizeWithinLimit(int64_t w, int64_t h)
{
    return w >= 1 && h >= 1 && w <= CDovid::kMaxResolution && h <= CDovid::kMaxResolution;
}

// An image placed farther from the canvas than the largest canvas is wide lies wholly beyond every canvas:
// no writer stores one, and putting it in place would size the image to reach that far (gigabytes).
bool OffsetWithinLimit(int64_t x, int64_t y)
{
    return std::abs(x) <= CDovid::kMaxResolution && std::abs(y) <= CDovid::kMaxResolution;
}

std::wstring Name(const flatbuffers::String* s)
{
    return s ? utf8_to_unicode(s->str()) : std::wstring();
}

bool ValidVidx(int64_t v)
{
    return v != 0 && v != -1;
}

// Tenths of one image's groups turned into whole units of the layer's 10. The groups of a layer decode at
// once and report from their workers: each call owns its own stretch of the running count and reports the
// whole units that stretch completes, so the units add up exactly to the tenths however the calls meet.
struct TTileProgress
{
    std::atomic<int32_t> done{0};
    int32_t total = 0;
    std::function<void(int)> report;

    void Add(int tenths)
    {
        if (tenths <= 0 || total <= 0) return;
        const int32_t before = done.fetch_add(tenths);
        const int32_t units =
            int32_t(int64_t(10) * (before + tenths) / total) - int32_t(int64_t(10) * before / total);
        if (units > 0 && report) report(units);
    }
};

// Frees the group's data once its decode has finished; a decode that found damage yields false (the tiles
// before the damage stay).
Future<bool> DecodeAndFree(const CImageTileX& image, TBuffer data, int64_t size,
                           pxvpack::PXVPackerDecode& decoder, std::function<void(int)> progress,
                           CTileSaveMarks* marks, std::function<void(int, int)> onTile = {},
                           std::vector<bool>* claimed = nullptr, NExecutorType executor = NExecutor_CPUPool,
                           const std::atomic<bool>* stop = nullptr)
{
    uint8_t* raw = data.release();
    Future<bool> decoded;
    try {
        decoded = DecodeTileGroup(image, raw, size, decoder.DecompressionPool(), std::move(progress), marks,
                                  std::move(onTile), claimed, executor, stop);
    } catch (const std::exception& e) {
        std::free(raw);
        return Failed(AsFException(e));
    }
    return std::move(decoded).ThenTryInternal<bool>(
        [raw](FTry<bool>&& r, Promise<bool>& p) {
            std::free(raw);
            if (r.HasException())
                p.SetException(r.Exception());
            else
                p.SetValue(r.Value());
        },
        executor);
}

// The loader's progress counter, changed only on the main thread.
struct TLoaderProgress
{
    int32_t counter = 0;
    int32_t total = 0;
    TProgressCallback callback = nullptr;
    bool canceled = false;
    // Set with canceled; the tile workers read it and leave the tiles they have not begun.
    std::atomic<bool> stop{false};

    void Add(int units)
    {
        counter += units;
        if (!CallbackStep(callback, counter, total)) canceled = true;
        if (canceled) stop = true;
    }
};

std::function<void(int)> PostProgress(const std::shared_ptr<TLoaderProgress>& progress)
{
    return [progress](int units) {
        NMainThreadExecutor_Post(NGetMainThreadExecutor(), [progress, units]() { progress->Add(units); });
    };
}

// The pen strokes: one packed stream holding the layer's "Pen" element as UTF-8 XML. False when strokes
// were named but lost: a stream the store does not hold, a packed entry the decoder refuses, text that is
// not a "Pen" element, or a stroke that does not read; the caller lists the layer as it lists damaged pixels.
bool LoadLayerPen(CDovidLayer* layer, const pxvinfo::Layer* entry, pxvpack::PXVPackerDecode& decoder)
{
    const int64_t vidx = entry->penVidx();
    if (!ValidVidx(vidx)) {
        layer->OnUpdatePen();
        return true;
    }
    if (!decoder.Store()->IsMappedVidx(vidx)) {
        layer->OnUpdatePen();
        return false;
    }
    uint8_t method = 0;
    int64_t size = 0;
    void* raw = nullptr;
    // An empty entry holds no strokes; a refused one lost them.
    const bool read = PackerGet(decoder, vidx, method, size, raw, kMaxPenBytes);
    if (!read || raw == nullptr) {
        std::free(raw);
        layer->OnUpdatePen();
        return read;
    }
    TBuffer data(static_cast<uint8_t*>(raw));
    TiXmlDocument xml;
    const std::string text(reinterpret_cast<const char*>(data.get()), size_t(size));
    xml.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement holder("Layer");
    const bool pen = !xml.Error() && xml.RootElement() && std::strcmp(xml.RootElement()->Value(), "Pen") == 0;
    if (pen) holder.InsertEndChild(*xml.RootElement());
    std::vector<std::string> warnings;
    return OpenQVILayerPen(layer, &holder, &warnings) && pen;
}

// Whether the (verified) table holds a value for the field: a writer leaves out a field it never set.
template <class TTable> bool Stored(const TTable* table, flatbuffers::voffset_t field)
{
    const auto* data = reinterpret_cast<const uint8_t*>(table);
    const uint8_t* vtable = data - flatbuffers::ReadScalar<flatbuffers::soffset_t>(data);
    return field < flatbuffers::ReadScalar<flatbuffers::voffset_t>(vtable) &&
           flatbuffers::ReadScalar<flatbuffers::voffset_t>(vtable + field) != 0;
}

void ApplyRasterKindProps(CDovidLayer* layer, uint8_t kind, const pxvinfo::Layer* entry)
{
    if (kind == kPXVLayer8) {
        layer->SetColor(TBpp32::FromWord(uint32_t(entry->color())));
        if (entry->halftoneType() <= 3)
            layer->SetHalftone(entry->halftoneType(), entry->halftoneLine(), true);
        layer->Prop().HalftoneAA = entry->halftoneAA();
        if (entry->halftoneDensityType() == 1) {
            layer->Prop().HalftoneDensityType = 1;
            layer->Prop().HalftoneDensityValue = entry->halftoneDensityValue();
        }
        layer->SetOffset(entry->ofsx(), entry->ofsy());
        layer->UpdateHalftone();
    } else if (kind == kPXVLayer1 || kind == kPXVLayer16) {
        layer->SetColor(TBpp32::FromWord(uint32_t(entry->color())));
    } else if (Stored(entry, pxvinfo::Layer::VT_COLOR)) {
        // Deep colour layers written before their colour was kept keep the default.
        layer->SetColor(TBpp32::FromWord(uint32_t(entry->color())));
    }
}

// The final step of a raster or text chain: load time and the last 10 units, then the outcome.
Future<bool> Finish(Future<bool> chain, PXVOpenInfo* openInfo, uint64_t start, std::wstring name,
                    std::function<void(int)> progress, NExecutorType executor)
{
    return std::move(chain).ThenTryInternal<bool>(
        [openInfo, start, name = std::move(name), progress](FTry<bool>&& r, Promise<bool>& p) {
            if (openInfo) openInfo->AddLoadTime(int64_t(NTick() - start), name);
            progress(10);
            if (r.HasException())
                p.SetException(r.Exception());
            else
                p.SetValue(r.Value());
        },
        executor == NExecutor_Inline ? NExecutor_Inline : NExecutor_Sequential);
}

// The mask load of a layer whose pixels were read (pixelsRead): a mask that could not be read lists the
// layer once; the chain goes on with pixelsRead.
Future<bool> ListIfMaskLost(Future<bool> mask, bool pixelsRead, PXVOpenInfo* openInfo, std::wstring name)
{
    return std::move(mask).ThenValue(
        [pixelsRead, openInfo, name = std::move(name)](bool maskRead) {
            if (!maskRead && pixelsRead && openInfo) openInfo->AddMissingLayer(name);
            return pixelsRead;
        },
        NExecutor_Inline);
}

// Runs body on the executor (the CPU pool or inline) after the future, turning every error into the
// chain's failure.
template <class F> Future<bool> ThenOnPool(Future<bool> f, NExecutorType executor, F body)
{
    return std::move(f)
        .ThenValue(
            [body = std::move(body)](bool ok) mutable -> Future<bool> {
                try {
                    return body(ok);
                } catch (const std::exception& e) {
                    return Failed(AsFException(e));
                }
            },
            executor)
        .Unwrap();
}

} // namespace

// Up to a few tiles the work of each stage is shorter than waking a worker and handing its result on (most
// layers of a page, masks, every small document), so those stages run one after another on the reading
// thread; larger images spread their tiles over the CPU pool. So do they all when the pools can run
// nothing (no worker, and no thread to be had for one): the pools would refuse the stages, and a sound
// file would fail to open.
NExecutorType NLoadExecutor(int64_t w, int64_t h)
{
    constexpr int64_t kInlinePixels = int64_t(256) * 256;
    return w * h <= kInlinePixels || !NPoolsCanRun() ? NExecutor_Inline : NExecutor_CPUPool;
}

void PXVOpenInfo::AddLoadTime(int64_t milliseconds, const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    loadTimes.push_back(milliseconds);
    loadTimeNames.push_back(name);
}

void PXVOpenInfo::AddMissingLayer(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    missingLayers.push_back(name);
}

bool PackerGet(pxvpack::PXVPackerDecode& decoder, int64_t vidx, uint8_t& method, int64_t& size, void*& data,
               int64_t maxSize)
{
    data = nullptr;
    if (!decoder.Store() || !decoder.Store()->IsMappedVidx(vidx))
        throw pxvpack::EmptyVidxError("Empty Vidx in PackerGet");
    try {
        return decoder.Get(vidx, method, size, data, maxSize);
    } catch (const pxvpack::EmptyVidxError&) {
        throw;
    } catch (const PXVError& e) {
        throw FException(e.what(), 2);
    }
}

std::vector<int64_t> StoredStreams(const flatbuffers::Vector<int64_t>* groups, int64_t vidx)
{
    if (groups && groups->size() > 0) return NReadInt64Vector(groups);
    if (ValidVidx(vidx)) return {vidx};
    return {};
}

bool AddLayerOfStoredKind(uint8_t kind, CDovidEngine* engine, CImageTileX& image, CDovidLayer*& layer,
                          const std::wstring& name)
{
    switch (kind) {
    case kPXVLayer64:
        layer = engine->AddLayer64(false, false);
        if (layer) image = CImageTileX(&layer->Img64());
        break;
    case kPXVLayer32:
        layer = engine->AddLayer32(false, false);
        if (layer) image = CImageTileX(&layer->Img32());
        break;
    case kPXVLayer8:
        layer = engine->AddLayer8(false, false, 0);
        if (layer) image = CImageTileX(&layer->Img8());
        break;
    case kPXVLayer1:
        layer = engine->AddLayer1(false, false);
        if (layer) image = CImageTileX(&layer->Img1());
        break;
    case kPXVLayer16:
        layer = engine->AddLayer16(false, false, 0);
        if (layer) image = CImageTileX(&layer->Img16());
        break;
    default:
        throw PXVError("never reached here");
    }
    if (!layer) return false;
    layer->SetName(name);
    return true;
}

// The levels of the pyramid that the layer's OnUpdateAsync rebuilds (8-, 32- and 64-bit raster layers
// keeping mipmaps), reduced from each decoded tile on its worker as far up as they are complete; null,
// with onTile left empty, for the others.
std::shared_ptr<const std::vector<uint8_t>> FeedFirstLevel(CDovidLayer* layer, const CImageTileX& image,
                                                           const std::vector<int64_t>& streams,
                                                           std::function<void(int, int)>* onTile)
{
    const TLayerType type = layer->Type();
    const bool own = (image.kind == 1 && type == kLayer8Bpp) || (image.kind == 3 && type == kLayer32Bpp) ||
                     (image.kind == 4 && type == kLayer64Bpp);
    if (!own || streams.empty() || !layer->ShouldUpdateMipmap()) return nullptr;
    std::shared_ptr<const std::vector<uint8_t>> done;
    NVisitDepthSlot(
        int(image.kind),
        [&](auto type) {
            using I = typename decltype(type)::type;
            if constexpr (std::is_same_v<I, CImageTile8> || std::is_same_v<I, CImageTile32> ||
                          std::is_same_v<I, CImageTile64>) {
                auto& pyramid = NLayerMipmap<I>(*layer);
                I* source = static_cast<I*>(image.image);
                if (pyramid.source != source || !pyramid.levels[0]) return;
                auto feed =
                    std::make_shared<CMipmapFeed<I>>(source, pyramid.levels, int(std::size(pyramid.levels)));
                *onTile = [feed](int c, int r) { feed->Feed(c, r); };
                done = std::shared_ptr<const std::vector<uint8_t>>(feed, &feed->Done());
            }
        },
        [](int) {});
    return done;
}

Future<bool> LoadLayerTiles(pxvpack::PXVPackerDecode& decoder, CDovidLayer* layer, const CImageTileX& image,
                            const std::vector<int64_t>& streams, int32_t width, int32_t height,
                            PXVOpenInfo* openInfo, bool attach, std::function<void(int)> progress,
                            std::shared_ptr<const std::vector<uint8_t>>* firstLevelDone,
                            const std::atomic<bool>* stop)
{
    const NExecutorType executor = NLoadExecutor(width, height);
    layer->Resize(width, height);
    if (image.kind == 3 && layer->IsText()) layer->Img32().Resize(width, height);
    std::function<void(int, int)> onTile;
    if (firstLevelDone) *firstLevelDone = FeedFirstLevel(layer, image, streams, &onTile);
    if (streams.empty()) {
        progress(10);
        return Ready(true);
    }
    // Taken here: the pool's steps must not read a name the loading thread may still be writing.
    const std::wstring name = layer->Name();
    pagestore::ReadablePageStore* store = decoder.Store();
    CTileSaveMarks* marks = nullptr;
    const bool singleMissing = streams.size() == 1 && !store->IsMappedVidx(streams[0]);
    if (singleMissing) {
        // The pixels the description names are not in the store: the caller tells the user.
        if (openInfo) openInfo->AddMissingLayer(name);
        if (attach) layer->Streams().clear();
        progress(10);
        return Ready(false);
    }
    if (attach) {
        layer->Streams() = streams;
        // The tiles read from the store are what it holds: an incremental save skips them until they change.
        layer->SavedTiles().Reset(image);
        marks = &layer->SavedTiles();
    }

    auto counter = std::make_shared<TTileProgress>();
    counter->total = int32_t(10 * streams.size());
    counter->report = std::move(progress);
    DovidBench().Begin(kBenchDecodeLayer);
    // The streams are read on the CPU pool, not here: the loading thread goes on making the next layers
    // while the workers read the layers' streams side by side and decode the tiles of each group as soon
    // as it is in. The groups of one layer are read one after another by one task, since their walks share
    // the list of claimed tiles.
    pxvpack::PXVPackerDecode* dec = &decoder;
    auto read = [dec, streams, image, counter, marks, onTile = std::move(onTile), openInfo, name, executor,
                 stop]() -> Future<bool> {
        std::vector<Future<bool>> groups;
        groups.reserve(streams.size());
        // The tiles the groups named so far: a crafted list may name one tile in two groups.
        std::vector<bool> claimed;
        FException error;
        bool failed = false;
        for (const int64_t vidx : streams) {
            if (vidx == -1) {
                counter->Add(10);
                continue;
            }
            uint8_t method = 0;
            int64_t size = 0;
            void* raw = nullptr;
            try {
                // A packed entry the decoder refuses lost its tiles; an empty one holds none.
                const bool read = PackerGet(*dec, vidx, method, size, raw);
                if (!read || raw == nullptr) {
                    std::free(raw);
                    groups.push_back(Ready(read));
                    continue;
                }
            } catch (const std::exception& e) {
                // A stream missing from a list of several, or a damaged store: the layer fails once the
                // groups already started have finished.
                error = AsFException(e);
                failed = true;
                break;
            }
            groups.push_back(DecodeAndFree(
                image, TBuffer(static_cast<uint8_t*>(raw)), size, *dec,
                [counter](int tenths) { counter->Add(tenths); }, marks, onTile, &claimed, executor, stop));
        }
        return CollectAll(groups).ThenTryInternal<bool>(
            [failed, error, openInfo, name](FTry<std::vector<bool>>&& r, Promise<bool>& p) {
                DovidBench().End(kBenchDecodeLayer);
                if (failed) {
                    p.SetException(error);
                } else if (r.HasException()) {
                    p.SetException(r.Exception());
                } else {
                    bool all = true;
                    for (bool b : r.Value())
                        all = all && b;
                    // Damaged pixels load as far as they go; the layer is listed so the user is told.
                    if (!all && openInfo) openInfo->AddMissingLayer(name);
                    p.SetValue(all);
                }
            },
            NExecutor_Inline);
    };
    return NAsync(
               [read = std::move(read)]() -> Future<bool> {
                   try {
                       return read();
                   } catch (const std::exception& e) {
                       return Failed(AsFException(e));
                   }
               },
               executor)
        .Unwrap();
}

Future<bool> LoadOneTileGroup(const CImageTileX& image, int64_t vidx, pxvpack::PXVPackerDecode& decoder,
                              CTileSaveMarks* marks, NExecutorType executor)
{
    if (vidx == -1) return Ready(true);
    uint8_t method = 0;
    int64_t size = 0;
    void* raw = nullptr;
    try {
        if (!PackerGet(decoder, vidx, method, size, raw) || raw == nullptr) {
            std::free(raw);
            return Ready(false);
        }
    } catch (const std::exception& e) {
        return Failed(AsFException(e));
    }
    return DecodeAndFree(image, TBuffer(static_cast<uint8_t*>(raw)), size, decoder, nullptr, marks, {},
                         nullptr, executor);
}

Future<bool> LoadLayerMask(const pxvinfo::Layer* entry, CDovidLayer* layer, pxvpack::PXVPackerDecode& decoder,
                           bool attach)
{
    const pxvinfo::LayerMask* stored = entry->mask();
    if (!stored) return Ready(true);
    const int32_t w = std::max(stored->width(), 1);
    const int32_t h = std::max(stored->height(), 1);
    if (!SizeWithinLimit(w, h) || !OffsetWithinLimit(stored->ofsx(), stored->ofsy())) return Ready(false);
    CDovidLayerMask* mask = layer->CreateMask(w, h, CDovidLayerProp::kOpLayer);
    if (!mask) return Ready(false);
    mask->Resize(w, h);
    mask->SetOffset(stored->ofsx(), stored->ofsy());
    layer->Prop().MaskLink = stored->link();
    mask->Enabled = stored->enabled();

    const std::vector<int64_t> streams = StoredStreams(stored->tileGroupVidx(), stored->vidx());
    if (attach) {
        if (streams.size() == 1 && !decoder.Store()->IsMappedVidx(streams[0])) {
            mask->streams.clear();
            return Ready(false);
        }
        mask->streams = streams;
    }
    if (streams.empty()) return Ready(true);
    CTileSaveMarks* marks = nullptr;
    if (attach) {
        mask->savedTiles.Reset(CImageTileX(&mask->img));
        marks = &mask->savedTiles;
    }

    DovidBench().Begin(kBenchDecodeLayer);
    const CImageTileX image(&mask->img);
    std::vector<Future<bool>> groups;
    for (const int64_t vidx : streams)
        if (vidx != -1) groups.push_back(LoadOneTileGroup(image, vidx, decoder, marks, NLoadExecutor(w, h)));
    return CollectAll(groups).ThenTryInternal<bool>(
        [mask](FTry<std::vector<bool>>&& r, Promise<bool>& p) {
            if (r.HasException()) {
                mask->streams.clear();
                p.SetValue(false);
                return;
            }
            bool all = true;
            for (bool b : r.Value())
                all = all && b;
            if (all) {
                DovidBench().End(kBenchDecodeLayer);
                try {
                    mask->ResizeMipmap();
                    mask->OnUpdate();
                } catch (const std::exception&) {
                    all = false;
                }
            }
            p.SetValue(all);
        },
        NExecutor_Inline);
}

void DecodeMaterialBitmapRows(CImageTile32& image, const uint8_t* data, int64_t size)
{
    if (size <= 0 || data == nullptr || image.width <= 0 || !image.tiles) return;
    const int64_t pixels = (int64_t(image.width) + 63) / 64 * 64;
    const int64_t record = 4 + pixels * 4;
    std::vector<uint8_t> line(image.LineBytes(), 0);
    const size_t rowBytes = std::min(line.size(), size_t(pixels) * 4);
    CPixelLock<CImageTile32> lock(&image);
    int64_t at = 0;
    while (size - at >= record) {
        uint32_t y = 0;
        std::memcpy(&y, data + at, 4);
        if (y < uint32_t(image.height)) {
            std::memcpy(line.data(), data + at + 4, rowBytes);
            image.CachePop(line.data(), 0, int(y), image.width);
        }
        at += record;
    }
    if (at == size) image.Optimize();
}

bool LoadLayerOverlay(CDovidLayer* layer, const pxvinfo::Layer* entry, pxvpack::PXVPackerDecode& decoder)
{
    bool whole = true;
    CDovidLayerOverlay& overlay = layer->Overlay();
    if (const auto* materials = entry->materials()) {
        for (const pxvinfo::Material* m : *materials) {
            CDovidLayerOverlayProp prop;
            switch (m->data_type()) {
            case pxvinfo::MaterialUnion_MaterialBitmap: {
                const pxvinfo::MaterialBitmap* b = m->data_as_MaterialBitmap();
                if (!b || !SizeWithinLimit(b->width(), b->height())) break;
                const int64_t vidx = b->vidx();
                // The rows are read straight into the item the layer keeps: no image of the bitmap is made
                // beside it, so that the open needs the rows and the item's tiles at once, never a copy.
                auto item = std::make_unique<CDovidLayerOverlayData>();
                item->prop.SetImg(double(b->x()), double(b->y()), b->mulx(), b->muly(), b->rot());
                item->stream = AutoVidx(&layer->GarbageStreams(), ValidVidx(vidx) ? vidx : -1);
                CImageTile32& tiles = item->img;
                if (!tiles.Resize(b->width(), b->height())) throw std::bad_alloc();
                if (ValidVidx(vidx) && decoder.Store()->IsMappedVidx(vidx)) {
                    uint8_t method = 0;
                    int64_t size = 0;
                    void* raw = nullptr;
                    // An empty entry is a bitmap without coloured rows; a refused one lost its pixels.
                    const bool read = PackerGet(decoder, vidx, method, size, raw);
                    if (read && raw) {
                        TBuffer data(static_cast<uint8_t*>(raw));
                        DecodeMaterialBitmapRows(tiles, data.get(), size);
                    } else {
                        std::free(raw);
                        whole = whole && read;
                    }
                } else if (ValidVidx(vidx)) {
                    whole = false;
                }
                AppendBitmapMaterial(overlay, std::move(item));
                break;
            }
            case pxvinfo::MaterialUnion_MaterialFrameRect: {
                const pxvinfo::MaterialFrameRect* r = m->data_as_MaterialFrameRect();
                if (!r) break;
                prop.SetFrameRect(r->x0(), r->y0(), r->x1(), r->y1(), r->fw());
                prop.Color = TBpp32(uint8_t(r->blue()), uint8_t(r->green()), uint8_t(r->red()), 255);
                overlay.AddFrame(prop, true, false);
                break;
            }
            case pxvinfo::MaterialUnion_MaterialFramePoly: {
                const pxvinfo::MaterialFramePoly* r = m->data_as_MaterialFramePoly();
                if (!r || !r->points() || r->points()->size() == 0) break;
                std::vector<CVector2<double>> points;
                points.reserve(r->points()->size());
                for (flatbuffers::uoffset_t i = 0; i < r->points()->size(); ++i) {
                    const pxvinfo::DPoint pt = NReadStruct(*r->points(), i);
                    points.emplace_back(pt.x(), pt.y());
                }
                prop.SetFramePoly(points, r->fw());
                prop.Color = TBpp32(uint8_t(r->blue()), uint8_t(r->green()), uint8_t(r->red()), 255);
                overlay.AddFrame(prop, false, false);
                break;
            }
            default:
                break;
            }
        }
    }
    overlay.Update();
    return whole;
}

// An id of the file, shifted past the document's own in the add mode and taken wide: one outside the
// document's range becomes -1, the store's "no id", until the loader gives it a fresh one, so that no sum
// and no next free id overflows.
static int FileLayerID(int id, const LayersLoadInfo& info)
{
    if (id == -1) return -1;
    const int64_t v = info.addMode ? int64_t(id) + info.idBase : int64_t(id);
    return v >= 0 && v <= kQVIMaxLayerID ? int(v) : -1;
}

namespace {

// A layer's ids as the file stored them, for the renumbering once every layer is made.
struct TFileIDs
{
    CDovidLayer* layer;
    int64_t id, parent; // as stored, before any shift
    bool fits;          // the id (shifted in the add mode) lies in the document's range
};

// The name and the ids are set on the loading thread as each layer is made: adding the next layer reads
// every layer's name and id, so the pool's property step must not write them.
void LoadLayerIdentity(CDovidLayer* layer, const pxvinfo::Layer* entry, const LayersLoadInfo& info,
                       std::vector<TFileIDs>& ids)
{
    const int id = FileLayerID(entry->id(), info);
    layer->SetID(id);
    layer->SetParentID(FileLayerID(entry->parentId(), info));
    ids.push_back({layer, entry->id(), entry->parentId(), id != -1});
}

// Layers whose ids did not fit (or were none) get fresh ones above every id of the document, and the
// layers that named such a folder as their parent follow it there, so a folder keeps its contents; a
// parent that names no layer of the file leaves its child at the top level. Returns the fresh id given
// for the file id last (-1 when none).
int FinishFileIDs(CDovidEngine& engine, const std::vector<TFileIDs>& ids, int64_t last)
{
    int next = 0;
    for (int i = 0; i < engine.LayerCount(); ++i)
        next = std::max(next, engine.LayerAt(i)->ID());
    std::unordered_map<int64_t, int> fresh; // file id -> the id given instead (the first layer of an id)
    for (const TFileIDs& l : ids) {
        if (l.fits) continue;
        l.layer->SetID(++next);
        if (l.id != -1) fresh.emplace(l.id, next);
    }
    for (const TFileIDs& l : ids) {
        if (l.parent == -1) continue;
        const auto found = fresh.find(l.parent);
        if (found != fresh.end() && found->second != l.layer->ID()) l.layer->SetParentID(found->second);
    }
    const auto found = fresh.find(last);
    return found != fresh.end() ? found->second : -1;
}

} // namespace

void LoadLayerProps(CDovidLayer* layer, const pxvinfo::Layer* entry, const LayersLoadInfo& info)
{
    try {
        layer->SetOffset(entry->ofsx(), entry->ofsy());
        if (!layer->OfsAligned()) layer->Move(0, 0);
        int mode = entry->mode();
        if (info.formatVersion == 0 && NIsPXVFormatBlendMigrationEnabled() && mode >= 4) mode += 1;
        if (mode >= kBlendModeCount) mode = kBlendNormal;
        layer->SetMode(TBlendMode(mode));
        if (mode == kBlendAdd) layer->SetLumi(entry->lumi() ? 1 : 0);
        layer->SetAlpha(uint8_t(entry->alpha()));
        layer->SetVisible(entry->visible());
        layer->SetProtectAlpha(entry->protectAlpha());
        layer->SetLocked(entry->locked());
        layer->SetAA(entry->aa() <= kLayerAAOff ? TLayerAA(entry->aa()) : kLayerAAEach);
        layer->SetClipping(entry->clipping());
        layer->SetReferenced(entry->referenced());
        layer->SetMasking(entry->masking());
        layer->SetMaskingType(entry->maskingType());
        layer->SetDraft(entry->draft());
        if (entry->uiColor()) layer->SetUIColor(CodeToColor(entry->uiColor()->str()));
        layer->SetFrameNum(entry->frameNum());
        if (layer->IsText()) {
            layer->Text().SetOffset(entry->tofsx(), entry->tofsy());
            layer->Text().TB().AA = entry->taa();
            layer->Text().TB().color = TBpp32::FromWord(uint32_t(entry->color()));
        }
        if (info.addMode) layer->AdjustSize(info.canvasWidth, info.canvasHeight);
        layer->SetNeedHistUpdate(true);
        layer->SetNew(info.addMode);
    } catch (const std::exception&) {
    }
}

void SetMipmap(uint32_t tileKind, CDovidLayer* layer)
{
    NVisitDepthSlot(
        int(tileKind),
        [&](auto type) {
            using I = typename decltype(type)::type;
            auto& mipmap = NLayerMipmap<I>(*layer);
            mipmap.source = &NLayerImage<I>(*layer);
            mipmap.Resize();
        },
        [](int) -> void { throw PXVError("never reached here"); });
}

Future<bool> UpdateLayerMipmapAsync(uint32_t tileKind, CDovidLayer* layer,
                                    std::shared_ptr<const std::vector<uint8_t>> firstLevelDone,
                                    NExecutorType executor)
{
    if (executor == NExecutor_Inline) {
        // The same rebuild, its tiles too few to share out.
        layer->OnUpdateFed(std::move(firstLevelDone), true);
        if (tileKind != 0) layer->UpdateHistogram();
        return Ready(true);
    }
    Future<bool> update = layer->OnUpdateAsync(true, std::move(firstLevelDone));
    if (tileKind == 0) return update;
    return std::move(update).ThenValue(
        [layer](bool ok) {
            layer->UpdateHistogram();
            return ok;
        },
        NExecutor_CPUPool);
}

namespace {

// Bytes the entries of the list take, for the layers the loader would make: a raster or pen layer at its
// own size, the other kinds at the canvas, at which they are made (a text layer's own image then takes the
// text's size), with a mask's grids and its bitmap materials. Painted tiles are left to the growth the load
// causes, since a tile of one colour keeps nothing once decoded. Entries the loader skips or leaves out cost
// nothing.
uint64_t DeclaredLayerBytes(const flatbuffers::Vector<flatbuffers::Offset<pxvinfo::Layer>>* list,
                            const CDovidEngine& engine, PXVOpenInfo* info)
{
    if (list == nullptr) return 0;
    const uint64_t canvas = NLayerGridBytes(engine.Width(), engine.Height());
    int room = int(kPXVMaxLayers) - engine.LayerCount();
    uint64_t bytes = 0;
    for (const pxvinfo::Layer* entry : *list) {
        const uint8_t kind = entry->kind();
        if (kind > kPXVLayerAdjust || entry->width() == 0 || entry->height() == 0 ||
            !SizeWithinLimit(entry->width(), entry->height()) ||
            !OffsetWithinLimit(entry->ofsx(), entry->ofsy()))
            continue;
        if (room-- <= 0) break;
        // Only the raster kinds read their bitmap materials.
        bool raster = false;
        switch (kind) {
        case kPXVLayer64:
        case kPXVLayer32:
        case kPXVLayer8:
        case kPXVLayer1:
        case kPXVLayer16:
            raster = true;
            [[fallthrough]];
        case kPXVLayerPen:
            bytes += NLayerGridBytes(entry->width(), entry->height());
            break;
        default:
            bytes += canvas;
            break;
        }
        // A bitmap material of a raster layer whose pixels are stored is kept as an image of its size with
        // its pyramid, and drawn into the layer's material image, where it lies, with that image's pyramid;
        // one without pixels keeps an empty image, which costs next to nothing.
        if (const auto* materials = entry->materials(); materials && raster) {
            std::vector<uint64_t> drawn;
            for (const pxvinfo::Material* m : *materials)
                if (const pxvinfo::MaterialBitmap* b = m->data_as_MaterialBitmap())
                    if (SizeWithinLimit(b->width(), b->height()) && ValidVidx(b->vidx())) {
                        bytes += NMaterialBitmapBytes(b->width(), b->height());
                        if (info) NKeepLargerMaterial(*info, int(b->width()), int(b->height()));
                        NAddPlacedMaterialTiles(b->x(), b->y(), b->mulx(), b->muly(), b->rot(), b->width(),
                                                b->height(), int(entry->width()), int(entry->height()),
                                                drawn);
                    }
            bytes += NPlacedMaterialBytes(drawn, int(entry->width()), int(entry->height()));
        }
        // A vector layer's stored mask is not read.
        if (const pxvinfo::LayerMask* mask = entry->mask(); mask && kind != kPXVLayerVector)
            if (mask->width() > 0 && mask->height() > 0 && SizeWithinLimit(mask->width(), mask->height()) &&
                OffsetWithinLimit(mask->ofsx(), mask->ofsy()))
                bytes += NMaskGridBytes(mask->width(), mask->height());
    }
    return bytes;
}

} // namespace

void LoadLayersBlocking(const pxvinfo::Layers* layers, CDovidEngine* engine,
                        pxvpack::PXVPackerDecode& decoder, LayersLoadInfo& info)
{
    const auto* list = layers ? layers->layers() : nullptr;
    const uint32_t n = list ? list->size() : 0;
    std::optional<COpenBudget> ownBudget;
    COpenBudget* budget = info.openInfo ? info.openInfo->budget : nullptr;
    if (!budget) budget = &ownBudget.emplace();
    CBudgetMeter meter(*budget);
    // Layers that cannot fit are refused on the description, before the first of them is made.
    try {
        meter.Take(DeclaredLayerBytes(list, *engine, info.openInfo));
    } catch (const TOverBudget&) {
        if (info.openInfo) info.openInfo->memoryRefused = true;
        throw;
    }
    auto progress = std::make_shared<TLoaderProgress>();
    progress->total = int32_t(std::min<uint64_t>(uint64_t(20) * n, INT32_MAX / 2));
    progress->callback = info.progress;
    progress->Add(0);
    const std::function<void(int)> layerProgress = PostProgress(progress);
    CMainThreadExecutor* mainThread = NGetMainThreadExecutor();

    std::vector<Future<bool>> chains;
    // Vector layers whose objects are loading, drawn in file order once every chain has finished.
    std::vector<std::pair<CDovidLayer*, const pxvinfo::Layer*>> vectors;
    std::vector<TFileIDs> ids;
    int64_t lastFileID = -1;
    FException error;
    bool failed = false;
    // The open stops at the user's answer: no layer is begun after it, and the tiles of the layers begun
    // that are not yet decoded are left. The caller drops what was read (a whole document) or takes back
    // the layers added.
    const auto canceled = [&] { return progress->canceled; };
    // A layer that threw ends the open with its error; memory refused is told as memory.
    const auto failWith = [&](const std::exception& e) {
        error = AsFException(e);
        failed = true;
        if (NRanOutOfMemory(e, info.openInfo)) budget->Exhausted();
        if (info.openInfo && budget->Refused()) info.openInfo->memoryRefused = true;
    };
    for (uint32_t i = 0; i < n && !failed; ++i) {
        NMainThreadExecutor_RunAll(mainThread);
        if (canceled()) break;
        const uint64_t start = NTick();
        const pxvinfo::Layer* entry = list->Get(i);
        if (entry->width() == 0 || entry->height() == 0 ||
            !SizeWithinLimit(entry->width(), entry->height())) {
            progress->Add(20);
            continue;
        }
        const uint8_t kind = entry->kind();
        const std::wstring name = Name(entry->name());
        if (!OffsetWithinLimit(entry->ofsx(), entry->ofsy())) {
            if (info.openInfo) info.openInfo->AddMissingLayer(name);
            progress->Add(20);
            continue;
        }
        // An entry of a kind that makes a layer, once the document is full, is counted and said, as the
        // other documents' opens do; the rest of the list is still walked to count them all.
        if (kind <= kPXVLayerAdjust && engine->LayerCount() >= int(kPXVMaxLayers)) {
            if (info.openInfo) ++info.openInfo->layersLeftOut;
            progress->Add(20);
            continue;
        }
        if (info.addMode) {
            info.lastLayerId = FileLayerID(entry->id(), info);
            lastFileID = entry->id();
        }
        const LayersLoadInfo settings = info;
        try {
            // What the layers before took (their loading runs on beside), before this one is made.
            meter.Charge();
            switch (kind) {
            case kPXVLayer64:
            case kPXVLayer32:
            case kPXVLayer8:
            case kPXVLayer1:
            case kPXVLayer16: {
                CImageTileX image;
                CDovidLayer* layer = nullptr;
                if (!AddLayerOfStoredKind(kind, engine, image, layer, name)) break;
                LoadLayerIdentity(layer, entry, info, ids);
                const std::vector<int64_t> streams = StoredStreams(entry->tileGroupVidx(), entry->vidx());
                std::shared_ptr<const std::vector<uint8_t>> fed;
                Future<bool> tiles =
                    LoadLayerTiles(decoder, layer, image, streams, entry->width(), entry->height(),
                                   info.openInfo, info.attach, layerProgress, &fed, &progress->stop);
                const uint32_t tileKind = image.kind;
                pxvpack::PXVPackerDecode* dec = &decoder;
                const NExecutorType executor = NLoadExecutor(entry->width(), entry->height());
                Future<bool> mipmaps = ThenOnPool(
                    std::move(tiles), executor, [layer, kind, entry, tileKind, fed, executor](bool read) {
                        if ((kind == kPXVLayer64 || kind == kPXVLayer32) &&
                            (entry->effect() == 1 || entry->effect() == 2)) {
                            CDovidLayerEffect& effect = layer->Effect();
                            effect.SetType(entry->effect());
                            effect.SetWcPixel(entry->wcEdgePx());
                            effect.SetWcAlpha(entry->wcEdgeAlpha());
                            effect.SetWcIgnoreEdge(entry->wcEdgeIgnore());
                        }
                        // A fed pyramid is already bound and sized: sizing it again would empty level 0.
                        if (!fed) SetMipmap(tileKind, layer);
                        DovidBench().Begin(kBenchRefreshLayer);
                        return UpdateLayerMipmapAsync(tileKind, layer, fed, executor)
                            .ThenValue(
                                [read](bool) {
                                    DovidBench().End(kBenchRefreshLayer);
                                    return read;
                                },
                                NExecutor_Inline);
                    });
                Future<bool> props = ThenOnPool(
                    std::move(mipmaps), executor, [layer, kind, entry, settings, dec, name](bool read) {
                        ApplyRasterKindProps(layer, kind, entry);
                        LoadLayerProps(layer, entry, settings);
                        // A material bitmap that did not read is lost like damaged pixels: the user is told.
                        if (!LoadLayerOverlay(layer, entry, *dec) && settings.openInfo)
                            settings.openInfo->AddMissingLayer(name);
                        return ListIfMaskLost(LoadLayerMask(entry, layer, *dec, settings.attach), read,
                                              settings.openInfo, name);
                    });
                chains.push_back(
                    Finish(std::move(props), info.openInfo, start, name, layerProgress, executor));
                break;
            }
            case kPXVLayerFolder:
            case kPXVLayerAdjust:
            case kPXVLayerPen: {
                CDovidLayer* layer = kind == kPXVLayerFolder ? engine->AddLayerFolder(false, false)
                                     : kind == kPXVLayerPen  ? engine->AddLayerPen(false, false)
                                                             : engine->AddLayerAdjust(false, false);
                if (!layer) break;
                layer->SetName(name);
                LoadLayerIdentity(layer, entry, info, ids);
                if (kind == kPXVLayerFolder) layer->SetOpenFolder(entry->folderOpen());
                if (kind == kPXVLayerPen) {
                    layer->Resize(entry->width(), entry->height());
                    if (!LoadLayerPen(layer, entry, decoder) && info.openInfo)
                        info.openInfo->AddMissingLayer(name);
                }
                LoadLayerProps(layer, entry, info);
                if (info.openInfo) info.openInfo->AddLoadTime(int64_t(NTick() - start), name);
                progress->Add(20);
                chains.push_back(ListIfMaskLost(LoadLayerMask(entry, layer, decoder, info.attach), true,
                                                info.openInfo, name));
                break;
            }
            case kPXVLayerVector: {
                CDovidLayer* layer = engine->AddLayerVector(false, false);
                if (!layer) break;
                layer->SetName(name);
                LoadLayerIdentity(layer, entry, info, ids);
                // The objects are made here; their pixels load on the pool (here, for small ones). The
                // layer is drawn from them once every layer is in. Its stored mask is not read.
                const NExecutorType executor = NLoadExecutor(entry->width(), entry->height());
                Future<bool> objects = LoadLayerVector(entry->vector(), layer, decoder, info.attach,
                                                       info.fontList, info.progress, executor);
                chains.push_back(
                    ThenOnPool(std::move(objects), executor, [layer, entry, settings, name](bool ok) {
                        layer->Vector().SetCount(entry->vectorCount());
                        // Objects whose pixels could not be read stay without them;
                        // the user is told.
                        if (!ok && settings.openInfo) settings.openInfo->AddMissingLayer(name);
                        return Ready(ok);
                    }));
                vectors.push_back({layer, entry});
                progress->Add(20);
                break;
            }
            case kPXVLayerText: {
                CDovidLayer* layer = engine->AddLayerText(false, false);
                if (!layer) break;
                layer->SetName(name);
                LoadLayerIdentity(layer, entry, info, ids);
                const std::vector<int64_t> streams = StoredStreams(entry->tileGroupVidx(), entry->vidx());
                Future<bool> tiles = LoadLayerTiles(decoder, layer, CImageTileX(&layer->Img32()), streams,
                                                    entry->width(), entry->height(), info.openInfo,
                                                    info.attach, layerProgress, nullptr, &progress->stop);
                pxvpack::PXVPackerDecode* dec = &decoder;
                const NExecutorType executor = NLoadExecutor(entry->width(), entry->height());
                Future<bool> props =
                    ThenOnPool(std::move(tiles), executor, [layer, entry, settings, dec, name](bool read) {
                        SetMipmap(3, layer);
                        layer->OnUpdate();
                        LoadTextBalloon(entry->text(), layer->Text().TB());
                        layer->Text().TB().color = TBpp32::FromWord(uint32_t(entry->color()));
                        LoadLayerProps(layer, entry, settings);
                        return ListIfMaskLost(LoadLayerMask(entry, layer, *dec, settings.attach), read,
                                              settings.openInfo, name);
                    });
                chains.push_back(
                    Finish(std::move(props), info.openInfo, start, name, layerProgress, executor));
                break;
            }
            default:
                break;
            }
        } catch (const std::exception& e) {
            failWith(e);
        }
    }

    Future<std::vector<bool>> all = CollectAll(chains);
    FException chainError;
    bool chainFailed = false;
    try {
        FutureBlocker::Wait(all);
    } catch (const FException& e) {
        chainError = e;
        chainFailed = true;
    }
    NMainThreadExecutor_RunAll(mainThread);
    // Drawing the objects over a large canvas can take long: it runs here, on the open's own thread, so
    // that the open's progress is told between the bands of the drawing and its Cancel stops the drawing
    // and the open. An open that failed or was stopped is dropped, so nothing is drawn for it.
    for (const auto& [layer, entry] : vectors) {
        if (failed || chainFailed || canceled()) break;
        try {
            if (!layer->OnUpdate(true, info.progress)) {
                progress->canceled = true;
                progress->stop = true;
                break;
            }
        } catch (const std::exception& e) {
            failWith(e);
            break;
        }
        LoadLayerProps(layer, entry, info);
    }
    if (canceled() && info.openInfo) info.openInfo->canceled = true;
    const int given = FinishFileIDs(*engine, ids, lastFileID);
    if (info.addMode && info.lastLayerId == -1 && given != -1) info.lastLayerId = given;
    if (failed) throw error;
    if (chainFailed && chainError.Code() == 1 && std::strcmp(chainError.what(), kFutureOutOfMemory) == 0) {
        // The count fitted what was free and an allocation on a layer's chain still failed: the open names
        // the need it counted, which says the memory ran out while the file was read.
        if (!budget->Refused()) budget->RefuseNeeding(budget->Used());
        if (info.openInfo) info.openInfo->memoryRefused = true;
    }
    if (chainFailed) throw chainError;
}

} // namespace vesk
