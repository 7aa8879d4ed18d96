// Opening a description and its companion into a document: as a new document, as layers added to the
// open one, or updating its layers by id; optionally without pixels or for one layer only.
//
// The description is untrusted. Everything that decides whether the open can go ahead at all (the file's
// size, its XML, the root, the document's size) is checked before the engine is touched, so a refused
// file leaves the document as it was. Below that the open keeps what it can: a layer whose pixels cannot
// be read keeps the tiles decoded before the damage and is listed for the user.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include <tinyxml.h>

#include "engine/base/dovid.h"
#include "engine/base/open_memory.h"
#include "engine/base/perf_counter.h"
#include "engine/document/canvas_grid.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/document/engine_merged.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_grid.h"
#include "engine/layer/layer_visit.h"
#include "formats/native/open_meter.h"
#include "formats/native/qvi_comic_guide.h"
#include "formats/native/qvi_description_engine.h"
#include "formats/native/qvi_element_hooks.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_layer_elements.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_text.h"
#include "formats/native/qvi_vector.h"
#include "vesk/core/path.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"
#include "vesk/core/xml_zlib.h"
#include "vesk/memory/image_memory.h"
#include "vesk/memory/tile_alloc.h"
#include "vesk/mipmap/mipmap_parallel.h"

namespace vesk {

namespace {

constexpr int kBenchDecodeLayer = 41;
constexpr int kBenchRefreshLayer = 43;
// Largest colour profile entry taken from a companion.
constexpr int64_t kMaxProfileBytes = int64_t(16) << 20;

struct TFree
{
    void operator()(uint8_t* p) const { std::free(p); }
};
using TPayload = std::unique_ptr<uint8_t, TFree>;

bool SizeWithinCanvasLimit(int64_t w, int64_t h)
{
    return w >= 1 && h >= 1 && w <= CDovid::kMaxResolution && h <= CDovid::kMaxResolution;
}

// A layer placed farther from the canvas than the largest canvas is wide lies wholly beyond every canvas:
// no writer stores one, and putting it in place would size its images to reach that far (gigabytes).
bool OffsetWithinCanvasLimit(int64_t x, int64_t y)
{
    return std::abs(x) <= CDovid::kMaxResolution && std::abs(y) <= CDovid::kMaxResolution;
}

// The companion's container, usable only when it opened with the expected length.
struct TCompanion
{
    CPackerDecode decode;
    bool usable = false;
    nstring path;
    int64_t offset = 0;

    // The entry's header alone, read by a reader of its own so that the walk starts at the container's
    // beginning whatever the shared reader last read.
    bool Header(const std::string& name, TPackerHeader& header) const
    {
        CPackerDecode probe;
        probe.SetOffset(offset);
        return usable && probe.Open(path) && probe.GetHeader(name.c_str(), header);
    }

    // The entry's payload; false when there is no sound entry of that name or it is larger than maxBytes.
    // Throws std::bad_alloc when memory for it (or for its inflate) ran out: the entry is not damaged.
    bool Fetch(const std::string& name, TPayload& payload, int64_t& length, int64_t maxBytes = INT32_MAX)
    {
        if (!usable || name.empty()) return false;
        TPackerHeader header{};
        uint8_t* data = nullptr;
        bool outOfMemory = false;
        if (!decode.Get(name.c_str(), header, data, maxBytes, &outOfMemory)) {
            if (outOfMemory) throw std::bad_alloc();
            return false;
        }
        payload.reset(data);
        length = data ? int64_t(header.rawSize) : 0;
        return true;
    }
};

CDovidLayer* AddLayerOfKind(CDovidEngine& engine, TLayerType type)
{
    switch (type) {
    case kLayer64Bpp:
        return engine.AddLayer64(false, false);
    case kLayer32Bpp:
        return engine.AddLayer32(false, false);
    case kLayer16Bpp:
        return engine.AddLayer16(false, false, 0);
    case kLayer8Bpp:
        return engine.AddLayer8(false, false, 0);
    case kLayer1Bpp:
        return engine.AddLayer1(false, false);
    case kLayerText:
        return engine.AddLayerText(false, false);
    case kLayerVector:
        return engine.AddLayerVector(false, false);
    case kLayerFolder:
        return engine.AddLayerFolder(false, false);
    case kLayerPen:
        return engine.AddLayerPen(false, false);
    case kLayerAdjust:
        return engine.AddLayerAdjust(false, false);
    default:
        return nullptr;
    }
}

bool IsRasterKind(TLayerType t)
{
    return t == kLayer64Bpp || t == kLayer32Bpp || t == kLayer16Bpp || t == kLayer8Bpp || t == kLayer1Bpp;
}

// Bits per pixel of the entry a layer kind keeps (text layers: their 32-bit rendering).
int EntryDepth(TLayerType t)
{
    switch (t) {
    case kLayer64Bpp:
        return 64;
    case kLayer16Bpp:
        return 16;
    case kLayer8Bpp:
        return 8;
    case kLayer1Bpp:
        return 1;
    default:
        return 32;
    }
}

// Every pixel entry the description names (the pixels of raster and text layers, their masks and material
// bitmaps) must be named once: a description that repeats one entry would have it decoded again for each
// copy, without bound. False, with the name, for the first repeat.
bool PixelEntriesNamedOnce(const TiXmlElement* layers, std::string& repeated)
{
    std::vector<std::string> names;
    auto add = [&names](const TiXmlElement* e) {
        const char* bin = e->Attribute("bin");
        if (bin != nullptr && *bin != 0) names.emplace_back(bin);
    };
    for (const TiXmlElement* l = layers->FirstChildElement("Layer"); l; l = l->NextSiblingElement("Layer")) {
        TLayerType type = kLayer32Bpp;
        if (QVILayerTypeFromName(Attribute(l, "type"), type) && (IsRasterKind(type) || type == kLayerText))
            add(l);
        if (const TiXmlElement* mask = l->FirstChildElement("LayerMask")) add(mask);
        for (const TiXmlElement* m = l->FirstChildElement("Material"); m;
             m = m->NextSiblingElement("Material"))
            if (Attribute(m, "type") == "bitmap") add(m);
    }
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice == names.end()) return true;
    repeated = *twice;
    return false;
}

// Decodes a pixel entry into the layer's image of its depth (text layers: the 32-bit rendering).
bool DecodePixels(CDovidLayer& layer, TLayerType type, bool tiles, const uint8_t* data, int64_t length,
                  std::string& error, const CDovidFileQVI::TTilePlaced& placed,
                  const CDovidFileQVI::TBandDone& band)
{
    CDovidBenchBlock timing(kBenchDecodeLayer);
    switch (type) {
    case kLayer64Bpp:
        return tiles ? CDovidFileQVI::OpenTileBlock(layer.Img64(), data, length, &error, placed, band)
                     : CDovidFileQVI::OpenRowBlock(layer.Img64(), data, length, &error, placed, band);
    case kLayer32Bpp:
    case kLayerText:
        return tiles ? CDovidFileQVI::OpenTileBlock(layer.Img32(), data, length, &error, placed, band)
                     : CDovidFileQVI::OpenRowBlock(layer.Img32(), data, length, &error, placed, band);
    case kLayer16Bpp:
        if (tiles) return CDovidFileQVI::OpenTileBlock(layer.Img16(), data, length, &error, placed, band);
        error = "16-bit grey pixels are only stored as tile blocks";
        return false;
    case kLayer8Bpp:
        return tiles ? CDovidFileQVI::OpenTileBlock(layer.Img8(), data, length, &error, placed, band)
                     : CDovidFileQVI::OpenRowBlock(layer.Img8(), data, length, &error, placed, band);
    case kLayer1Bpp:
        return tiles ? CDovidFileQVI::OpenTileBlock(layer.Img1(), data, length, &error, placed, band)
                     : CDovidFileQVI::OpenRowBlock(layer.Img1(), data, length, &error, placed, band);
    default:
        return true;
    }
}

// The tiles a layer's own image holds, each a block of pixels (a cell of one colour holds none).
uint64_t HeldTiles(CDovidLayer& layer, TLayerType type)
{
    uint64_t held = 0;
    NVisitKindImage<kVisitText>(
        type, layer, [&](auto& image) { held = GetAllocatedTileRects(image).size(); }, [](TLayerType) {});
    return held;
}

void ResizeOwnMipmap(CDovidLayer& layer, TLayerType type)
{
    NVisitKindImage<kVisitText>(
        type, layer, [&](auto& image) { NLayerMipmap<decltype(image)>(layer).Resize(); }, [](TLayerType) {});
}

// Sizes the pyramid of an 8-, 32- or 64-bit raster layer that keeps mipmaps and feeds its levels from the
// tiles as they are placed, each on the worker that has it in cache; the feed's Done() for the refresh
// that follows, or null (placed left empty) for other kinds.
std::shared_ptr<const std::vector<uint8_t>> FeedOwnPyramid(CDovidLayer& layer, TLayerType type,
                                                           CDovidFileQVI::TTilePlaced* placed)
{
    if (!layer.ShouldUpdateMipmap()) return nullptr;
    std::shared_ptr<const std::vector<uint8_t>> done;
    const auto start = [&](auto& image) {
        using I = std::remove_reference_t<decltype(image)>;
        auto& pyramid = NLayerMipmap<I>(layer);
        if (pyramid.source != &image || !pyramid.Resize()) return;
        auto feed = std::make_shared<CMipmapFeed<I>>(&image, pyramid.levels, int(std::size(pyramid.levels)));
        // A tile kept as its value is left to the refresh, which keeps its levels' tiles as values too: fed,
        // it would have a block made for each of them for the while of the open.
        const I* source = &image;
        *placed = [feed, source](int c, int r) {
            typename I::P value{};
            if (source->GetTile(c, r, &value)) feed->Feed(c, r);
        };
        done = std::shared_ptr<const std::vector<uint8_t>>(feed, &feed->Done());
    };
    switch (type) {
    case kLayer64Bpp:
        start(layer.Img64());
        break;
    case kLayer32Bpp:
        start(layer.Img32());
        break;
    case kLayer8Bpp:
        start(layer.Img8());
        break;
    default:
        break;
    }
    return done;
}

void ApplyProfiles(const CQVIDocumentDesc& desc, CDovidEngine& engine, TCompanion& companion)
{
    CDovidEngineCMS* cms = engine.CMS();
    if (cms == nullptr || !companion.usable) return;
    for (const CQVIProfileRef& ref : desc.profiles) {
        if (ref.type != "rgb" && ref.type != "cmyk") continue;
        TPackerHeader header{};
        if (!companion.Header(ref.bin, header) || int64_t(header.rawSize) > kMaxProfileBytes) continue;
        TPayload payload;
        int64_t length = 0;
        if (!companion.Fetch(ref.bin, payload, length) || !payload) continue;
        // Bytes the colour engine refuses leave the slot empty.
        if (ref.type == "rgb")
            cms->OpenProfileRGB(payload.get(), unsigned(length));
        else
            cms->OpenProfileCMYK(payload.get(), unsigned(length));
    }
}

// Calls f(material, m, width, height) for each bitmap material of the layer element whose size the reader
// takes (within the canvas limit and the bitmap maximum), m its place among the element's materials, which
// names its entry; none without a usable companion, where no material has pixels.
template <class F> void ForEachBitmapMaterial(const TiXmlElement& layer, const TCompanion& companion, F&& f)
{
    if (!companion.usable) return;
    int m = 0;
    for (const TiXmlElement* material = layer.FirstChildElement("Material"); material;
         material = material->NextSiblingElement("Material"), ++m) {
        int w = 0, h = 0;
        material->QueryIntAttribute("width", &w);
        material->QueryIntAttribute("height", &h);
        if (Attribute(material, "type") == "bitmap" && SizeWithinCanvasLimit(w, h) &&
            int64_t(w) * h <= CDovidFileQVI::kMaxBitmapPixels)
            f(*material, m, w, h);
    }
}

// Adds to tiles[k] the tiles a bitmap material of w x h placed as its element says covers in level k of a
// layer's material image of layerW x layerH.
void AddPlacedTiles(const TiXmlElement& e, int w, int h, int layerW, int layerH, std::vector<uint64_t>& tiles)
{
    int ix = 0, iy = 0;
    double mulx = 1, muly = 1, rot = 0;
    e.QueryIntAttribute("x", &ix);
    e.QueryIntAttribute("y", &iy);
    e.QueryDoubleAttribute("mulx", &mulx);
    e.QueryDoubleAttribute("muly", &muly);
    e.QueryDoubleAttribute("rot", &rot);
    NAddPlacedMaterialTiles(ix, iy, mulx, muly, rot, w, h, layerW, layerH, tiles);
}

// Bytes the layers the description declares take: every layer the open would make, at the size it keeps
// (a raster layer's own, the canvas for the other kinds, which are made at the canvas), with its mask's
// grids and its bitmap materials. Painted tiles are counted entry by entry as they are read, since a tile of
// one colour keeps nothing once decoded. Layers the open skips or leaves out cost nothing; a reload by id
// makes no layer.
uint64_t DeclaredLayerBytes(TiXmlElement* layers, CQVIOpenInfo& info, int canvasWidth, int canvasHeight,
                            int layersBefore, TCompanion& companion)
{
    if (layers == nullptr || info.updateLayers) return 0;
    uint64_t bytes = 0;
    int room = CDovidLayerTable::kMaxLayers - layersBefore;
    const uint64_t canvas = NLayerGridBytes(canvasWidth, canvasHeight);
    int i = 0;
    for (TiXmlElement* e = layers->FirstChildElement("Layer"); e && room > 0;
         e = e->NextSiblingElement("Layer"), ++i) {
        CQVILayerDesc d;
        if (!ReadQVILayer(*e, d) || !SizeWithinCanvasLimit(d.width, d.height) ||
            !OffsetWithinCanvasLimit(d.prop.OfsX, d.prop.OfsY))
            continue;
        --room;
        const TLayerType type = d.prop.Type;
        bytes += IsRasterKind(type) ? NLayerGridBytes(d.width, d.height) : canvas;
        // The bitmap materials whose entries are there: each is kept as an image of its size, and drawn into
        // the layer's material image, where it lies, with that image's pyramid.
        const int layerW = IsRasterKind(type) ? d.width : canvasWidth;
        const int layerH = IsRasterKind(type) ? d.height : canvasHeight;
        std::vector<uint64_t> drawn;
        ForEachBitmapMaterial(*e, companion, [&](const TiXmlElement& material, int m, int w, int h) {
            TPackerHeader header{};
            uint8_t none = 0;
            int got = 0;
            if (companion.decode.Peek(CDovidFileQVI::LayerOverlayEntry(i, m).c_str(), header, &none, 0,
                                      &got)) {
                bytes += NMaterialBitmapBytes(w, h);
                NKeepLargerMaterial(info, w, h);
                AddPlacedTiles(material, w, h, layerW, layerH, drawn);
            }
        });
        bytes += NPlacedMaterialBytes(drawn, layerW, layerH);
        if (const TiXmlElement* mask = e->FirstChildElement("LayerMask")) {
            int w = 1, h = 1;
            mask->QueryIntAttribute("width", &w);
            mask->QueryIntAttribute("height", &h);
            if (SizeWithinCanvasLimit(w, h)) bytes += NMaskGridBytes(w, h);
        }
    }
    return bytes;
}

// The painted tiles a pixel entry keeps once decoded, counted a band at a time in an image of its own that
// is emptied after each: what an open refused on the way needs for the entry, without making it. stop is
// asked after each band.
template <class TImage>
uint64_t CountKeptTiles(int w, int h, bool tiles, const uint8_t* data, int64_t length,
                        const std::function<bool()>& stop)
{
    TImage image;
    if (data == nullptr || length <= 0 || !image.Resize(w, h)) return 0;
    uint64_t kept = 0;
    const auto count = [&] {
        kept += GetAllocatedTileRects(image).size();
        image.Clear();
    };
    if (tiles) {
        CDovidFileQVI::OpenTileBlock(image, data, length, nullptr, {}, [&](int64_t, int64_t) {
            count();
            return !stop();
        });
        count();
        return kept;
    }
    // A row layout: records of a row index and its pixels, decoded a row of tiles at a time (a writer
    // stores them top down).
    const int64_t record = 4 + CDovidFileQVI::RowLayoutBytes(w, TImage::kDepth);
    const auto tileRow = [data](int64_t at) {
        return (uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                uint32_t(data[at + 3]) << 24) /
               uint32_t(TImage::kTile);
    };
    for (int64_t from = 0; length - from >= record;) {
        int64_t to = from + record;
        while (length - to >= record && tileRow(to) == tileRow(from))
            to += record;
        CDovidFileQVI::OpenRowBlock(image, data + from, to - from, nullptr);
        count();
        if (stop()) break;
        from = to;
    }
    return kept;
}

// Bytes of the painted tiles a pixel entry of that depth keeps once decoded, counted as CountKeptTiles does.
uint64_t KeptEntryBytes(int depth, int w, int h, bool tiles, const uint8_t* data, int64_t length,
                        const std::function<bool()>& stop)
{
    uint64_t kept = 0;
    // A block of 128-pixel tiles is counted a record at a time in one tile of scratch: the room that
    // refused the open then has no say in the figure.
    if (tiles && NCountKeptTileRecords(data, length, w, h, depth, stop, kept))
        return kept * NTileBytes(depth);
    switch (depth) {
    case 64:
        kept = CountKeptTiles<CImageTile64>(w, h, tiles, data, length, stop);
        break;
    case 32:
        kept = CountKeptTiles<CImageTile32>(w, h, tiles, data, length, stop);
        break;
    case 16:
        kept = CountKeptTiles<CImageTile16>(w, h, tiles, data, length, stop);
        break;
    case 8:
        kept = CountKeptTiles<CImageTile8>(w, h, tiles, data, length, stop);
        break;
    case 1:
        kept = CountKeptTiles<CImageTile1>(w, h, tiles, data, length, stop);
        break;
    default:
        break;
    }
    return kept * NTileBytes(depth);
}

class COpen
{
public:
    COpen(CDovidEngine& engine, TCompanion& companion, CFontList* fonts, CQVIOpenInfo& info,
          TProgressCallback callback, CBudgetMeter& meter)
        : engine(engine), companion(companion), fonts(fonts), info(info), callback(callback), meter(meter)
    {
    }

    // False when the progress callback asked to stop before a layer.
    bool Layers(TiXmlElement* layers);
    // Gives the layers whose ids did not fit fresh ones above every id of the document, their children
    // following them; a parent id that still does not fit becomes -1 (no parent).
    void FinishIDs();
    int LastAddedID() const { return lastAdded ? lastAdded->ID() : -1; }
    int BaseID() const { return baseID; }
    void SetBaseID(int id) { baseID = id; }
    // What the description declared and was taken before the layers: the first part of what a refused
    // open names.
    void SetDeclared(uint64_t bytes) { declared = bytes; }

private:
    // The budget ran out at the layer element e, the i-th: counts what the document keeps at the least
    // (what the description declared, what the layers before e kept, and the painted tiles of e and the
    // layers after it, decoded a band at a time and not kept, or more where a row layout is inflated
    // beside them), has the budget name it, and throws
    // TOverBudget. So the figure is the document's, not what had been taken when the room ran out, and
    // the same whatever the room.
    [[noreturn]] void Refuse(TiXmlElement* e, int i, uint64_t keptBefore);

public:
    // What the document needs at the least from the layer element e, the i-th, on, beside what the layers
    // before it kept (keptBefore) and what the description declared: Refuse's count, which a refusal on
    // the description names too, so that the figure is the same however early the room ran out. Sets
    // info.canceled when the user stopped it.
    uint64_t Needed(TiXmlElement* e, int i, uint64_t keptBefore);

private:
    // Whether the element made or found a layer (and so earns a time entry).
    bool Layer(TiXmlElement& element, int i);
    // fed (when given) receives the Done() of a feed of the layer's own pyramid, which is then sized.
    void Pixels(CDovidLayer& layer, const CQVILayerDesc& d,
                std::shared_ptr<const std::vector<uint8_t>>* fed = nullptr);
    void Common(CDovidLayer& layer, const CQVILayerDesc& d, TiXmlElement& element, int i);

    CDovidEngine& engine;
    TCompanion& companion;
    CFontList* fonts;
    CQVIOpenInfo& info;
    TProgressCallback callback;
    CBudgetMeter& meter;
    // The layer being read, of count, for the reports within its pixels; stopped once one asked to stop.
    int layerIndex = 0;
    int layerCount = 0;
    bool stopped = false;
    int baseID = 1;
    uint64_t declared = 0;
    CDovidLayer* lastAdded = nullptr;
    // The ids of each layer this open made, as the file gave them, and whether they fit.
    struct TLayerIDs
    {
        CDovidLayer* layer;
        int64_t fileID;
        int64_t fileParent;
        bool idFits;
    };
    std::vector<TLayerIDs> ids;
};

bool COpen::Layers(TiXmlElement* layers)
{
    int count = 0;
    for (TiXmlElement* e = layers->FirstChildElement("Layer"); e; e = e->NextSiblingElement("Layer"))
        ++count;
    int i = 0;
    layerCount = count;
    for (TiXmlElement* e = layers->FirstChildElement("Layer"); e; e = e->NextSiblingElement("Layer"), ++i) {
        if (!CallbackStep(callback, i, count)) return false;
        const uint64_t start = NTick();
        const std::wstring name = utf8_to_unicode(Attribute(e, "name"));
        layerIndex = i;
        const uint64_t keptBefore = meter.Kept();
        bool made = false;
        try {
            made = Layer(*e, i);
            if (!stopped) meter.Charge();
        } catch (const TOverBudget&) {
            Refuse(e, i, keptBefore);
        } catch (const std::bad_alloc&) {
            // The allocator refused before the budget did (under an address-space limit, or another thread
            // took the room): refused as the budget refuses, naming the same need.
            meter.Exhausted();
            Refuse(e, i, keptBefore);
        }
        if (stopped) return false;
        if (made) info.loadTimes.emplace_back(int64_t(NTick() - start), name);
    }
    return CallbackStep(callback, count, count);
}

void COpen::Refuse(TiXmlElement* e, int i, uint64_t keptBefore)
{
    // A new document goes whatever the count finds: what it held is the room the count decodes in.
    if (!info.addLayers && !info.updateLayers) {
        engine.Initialize(1, 1, kLayer32Bpp);
        // What its tiles held goes back to the system, where the count's payloads are made: kept by the
        // tile stores for their next tiles, it would leave the count less room the tighter the room was,
        // and a figure short by what happened to be kept.
        NReleaseFreeImageMemory();
        TryReclaimTileSegment();
    }
    meter.RefuseNeeding(Needed(e, i, keptBefore));
    throw TOverBudget();
}

uint64_t COpen::Needed(TiXmlElement* e, int i, uint64_t keptBefore)
{
    int room = CDovidLayerTable::kMaxLayers - engine.LayerCount();
    uint64_t kept = keptBefore;
    // A row layout is inflated whole beside what the document has kept by then: the open needs that too.
    uint64_t peak = 0;
    const auto stop = [this] {
        stopped = stopped || !CallbackStep(callback, layerIndex, layerCount);
        return stopped;
    };
    // pyramid: whether the open would build the layer's pyramid over the entry's tiles.
    const auto entry = [&](const std::string& bin, int depth, int w, int h, int32_t binType, bool pyramid) {
        const bool tiles = binType == CDovidFileQVI::kBinTiles;
        if (stopped || (!tiles && binType != CDovidFileQVI::kBinRows)) return;
        const int64_t most = CDovidFileQVI::MaxPixelEntryBytes(w, h, depth, binType);
        // Its size from its header: the room that refused the open may not hold the rows inflated.
        const uint64_t bytes = NPackedRawBytes(&companion.decode, bin, most);
        if (!tiles && bytes > 0) peak = std::max(peak, kept + bytes);
        // The count decodes in the room that refused the open, and the window goes on drawing between its
        // bands (its progress, the brush previews): one of the window's allocations refused there would end
        // the program. An entry that would take more than a small part of the share every open leaves to
        // the rest of the program is decoded only where it fits beside that share, else left at what its
        // size says.
        if (bytes == 0 || (bytes > COpenBudget::kReserveBytes / 4 &&
                           bytes + COpenBudget::kReserveBytes > NAvailableMemoryBytes()))
            return;
        // Where even that runs out, what was counted stands.
        try {
            TPayload payload;
            int64_t length = 0;
            if (companion.Fetch(bin, payload, length, most)) {
                const uint64_t bytes = KeptEntryBytes(depth, w, h, tiles, payload.get(), length, stop);
                kept += bytes;
                if (pyramid) kept += NPyramidBytes(bytes / NTileBytes(depth), depth);
            }
        } catch (const std::bad_alloc&) {
        }
    };
    for (; e && !stopped && (info.updateLayers || room > 0); e = e->NextSiblingElement("Layer"), ++i) {
        layerIndex = i;
        CQVILayerDesc d;
        if (!ReadQVILayer(*e, d) || !SizeWithinCanvasLimit(d.width, d.height) ||
            !OffsetWithinCanvasLimit(d.prop.OfsX, d.prop.OfsY))
            continue;
        --room;
        const TLayerType type = d.prop.Type;
        const bool wanted = info.loadImage != 0 && (!info.visibleOnly || d.prop.Visible) &&
                            (info.targetLayer == -1 || info.targetLayer == i);
        // 16-bit grey pixels are only read from tile blocks.
        const bool read = IsRasterKind(type) || type == kLayerText;
        if (wanted && read && (type != kLayer16Bpp || d.binType == CDovidFileQVI::kBinTiles))
            entry(d.bin, EntryDepth(type), d.width, d.height,
                  d.binType == CDovidFileQVI::kBinTiles ? CDovidFileQVI::kBinTiles : CDovidFileQVI::kBinRows,
                  info.refreshLayers && IsRasterKind(type) && engine.UpdateMipmap());
        // A bitmap material's rows are inflated whole beside what is kept by then, its image and pyramid
        // among what the description declared.
        ForEachBitmapMaterial(*e, companion, [&](const TiXmlElement&, int m, int w, int h) {
            const uint64_t rows =
                NPackedRawBytes(&companion.decode, CDovidFileQVI::LayerOverlayEntry(i, m),
                                CDovidFileQVI::MaxPixelEntryBytes(w, h, 32, CDovidFileQVI::kBinRows));
            if (rows > 0) peak = std::max(peak, kept + rows);
        });
        if (const TiXmlElement* mask = e->FirstChildElement("LayerMask"); mask && companion.usable) {
            int w = 1, h = 1, binType = -1;
            mask->QueryIntAttribute("width", &w);
            mask->QueryIntAttribute("height", &h);
            mask->QueryIntAttribute("binType", &binType);
            if (SizeWithinCanvasLimit(w, h)) entry(Attribute(mask, "bin"), 16, w, h, binType, false);
        }
    }
    // The user stopped the count: the open ends as stopped, and nothing is said.
    if (stopped) info.canceled = true;
    return declared + std::max(kept, peak);
}

bool COpen::Layer(TiXmlElement& element, int i)
{
    CQVILayerDesc d;
    TLayerType type = kLayer32Bpp;
    const bool knownKind = QVILayerTypeFromName(Attribute(&element, "type"), type);
    std::vector<std::string> warnings;
    if (!ReadQVILayer(element, d, &warnings)) {
        // No size: nothing at all. A kind the reader does not know still counts its time.
        if (knownKind) {
            info.warnings.push_back("a layer without a valid size was skipped");
            return false;
        }
        info.warnings.push_back("a layer of unknown kind \"" + Attribute(&element, "type").substr(0, 32) +
                                "\" was skipped");
        return true;
    }
    for (std::string& w : warnings)
        info.warnings.push_back(std::move(w));
    if (!SizeWithinCanvasLimit(d.width, d.height)) {
        info.warnings.push_back("a layer larger than the canvas limit was skipped");
        return false;
    }
    if (!OffsetWithinCanvasLimit(d.prop.OfsX, d.prop.OfsY)) {
        info.warnings.push_back("a layer placed beyond the canvas limit was skipped");
        info.missingLayers.push_back(d.prop.Name);
        return false;
    }

    if (!info.updateLayers && engine.LayerCount() >= CDovidLayerTable::kMaxLayers) {
        ++info.layersLeftOut;
        return false;
    }
    CDovidLayer* layer = info.updateLayers ? engine.FindLayerByID(d.prop.ID) : AddLayerOfKind(engine, type);
    // A layer found by id but of another kind is not the file's layer: its images are left alone.
    if (layer == nullptr || layer->Type() != type) return false;

    const bool wanted = info.loadImage != 0 && (!info.visibleOnly || d.prop.Visible) &&
                        (info.targetLayer == -1 || info.targetLayer == i);
    bool refresh = info.refreshLayers;
    const CQVIElementHooks& hooks = QVIElementHooks();

    if (IsRasterKind(type)) {
        if (!info.updateLayers) layer->Resize(d.width, d.height);
        std::shared_ptr<const std::vector<uint8_t>> fed;
        if (wanted) Pixels(*layer, d, refresh ? &fed : nullptr);
        if (stopped) return false;
        if ((type == kLayer64Bpp || type == kLayer32Bpp) && hooks.loadEffect)
            hooks.loadEffect(&element, layer, refresh);
        if (wanted) {
            // A fed pyramid is sized already: sizing it again would empty the fed levels.
            if (!fed) ResizeOwnMipmap(*layer, type);
            if (refresh) {
                CDovidBenchBlock timing(kBenchRefreshLayer);
                layer->OnUpdateFed(std::move(fed));
            }
        }
        if (type == kLayer8Bpp) {
            layer->SetColor(d.prop.Color);
            layer->SetHalftone(d.prop.HalftoneType, d.prop.HalftoneLine, true);
            layer->Prop().HalftoneAA = d.prop.HalftoneAA;
            layer->Prop().HalftoneDensityType = d.prop.HalftoneDensityType;
            layer->Prop().HalftoneDensityValue = d.prop.HalftoneDensityValue;
            layer->SetOffset(d.prop.OfsX, d.prop.OfsY);
            layer->UpdateHalftone();
        } else {
            layer->SetColor(d.prop.Color);
        }
    } else if (type == kLayerText) {
        if (wanted) {
            layer->Img32().Resize(d.width, d.height);
            Pixels(*layer, d);
            if (stopped) return false;
            ResizeOwnMipmap(*layer, type);
            if (refresh) {
                CDovidBenchBlock timing(kBenchRefreshLayer);
                layer->OnUpdate();
            }
        }
        CTextBalloon& balloon = layer->Text().TB();
        if (hooks.getTextProperty) hooks.getTextProperty(&element, balloon, fonts);
        balloon.color = d.prop.Color;
        balloon.AA = d.textAA;
        if (!companion.usable) layer->UpdateText();
    } else if (type == kLayerVector) {
        // Reloading a layer by id replaces its objects, as it replaces pixels, rather than adding the file's
        // after them. A vector layer read only in part is listed, like a layer with damaged pixels.
        if (info.updateLayers) layer->Vector().List().Clear();
        if (hooks.openVector &&
            !hooks.openVector(layer, &element, companion.usable ? &companion.decode : nullptr,
                              CDovidFileQVI::LayerVectorPrefix(i), fonts, &info.warnings))
            info.missingLayers.push_back(d.prop.Name);
        layer->Vector().SetCount(d.vectorCount >= 0 ? d.vectorCount : layer->Vector().List().Count());
        // Drawing the objects over a large canvas can take long: the open reports, and may be stopped,
        // between the bands of the drawing.
        if (info.drawVectors && !layer->OnUpdate(true, callback)) {
            stopped = true;
            return false;
        }
    } else if (type == kLayerFolder) {
        layer->SetOpenFolder(d.prop.OpenFolder);
    } else if (type == kLayerPen) {
        if (hooks.openPen) hooks.openPen(layer, &element, &info.warnings);
    }
    Common(*layer, d, element, i);
    return true;
}

void COpen::Pixels(CDovidLayer& layer, const CQVILayerDesc& d,
                   std::shared_ptr<const std::vector<uint8_t>>* fed)
{
    TPayload payload;
    int64_t length = 0;
    // An entry larger than the layer's image can need is not decoded at all.
    const int64_t most =
        CDovidFileQVI::MaxPixelEntryBytes(d.width, d.height, EntryDepth(d.prop.Type), d.binType);
    // A row layout is inflated whole: taken before it is made, so that memory too short for it refuses the
    // open as a shortfall, not as a layer that is missing.
    CPackedRowsTake rows(d.binType != CDovidFileQVI::kBinTiles && companion.usable ? &meter : nullptr,
                         &companion.decode, d.bin, most);
    if (!companion.Fetch(d.bin, payload, length, most)) {
        rows.Release();
        info.missingLayers.push_back(d.prop.Name);
        return;
    }
    const bool tiles = d.binType == CDovidFileQVI::kBinTiles;
    // The painted tiles the entry declares are taken a band ahead of the decode, and what its one-colour
    // tiles did not keep goes back as it goes; the row road's band is one row of tiles.
    const int depth = EntryDepth(d.prop.Type);
    const uint64_t declared = NPixelEntryTiles(payload.get(), length, tiles, d.width, d.height, depth);
    const uint64_t rowOfTiles = (uint64_t(std::max(0, d.width)) + 127) / 128;
    CEntryTake take(meter, declared, tiles ? NBandTiles(depth) : rowOfTiles, depth);
    if (info.updateLayers) layer.Resize(d.width, d.height);
    CDovidFileQVI::TTilePlaced placed;
    if (fed && tiles) *fed = FeedOwnPyramid(layer, d.prop.Type, &placed);
    std::string error;
    bool overBudget = false;
    // One layer's tiles can take long: the open reports, and may be stopped, between their bands.
    const CDovidFileQVI::TBandDone band = [&](int64_t, int64_t) {
        overBudget = !take.Band(HeldTiles(layer, d.prop.Type));
        stopped = stopped || (!overBudget && !CallbackStep(callback, layerIndex, layerCount));
        return !overBudget && !stopped;
    };
    const uint64_t heldBefore = HeldTiles(layer, d.prop.Type);
    take.From(heldBefore);
    const bool decoded = DecodePixels(layer, d.prop.Type, tiles, payload.get(), length, error, placed, band);
    // The inflated rows go with this call; what their tiles kept is the entry's.
    rows.Release();
    const uint64_t held = HeldTiles(layer, d.prop.Type);
    if (overBudget || !take.Done(held)) throw TOverBudget();
    // The refresh that follows builds the layer's pyramid over the tiles kept: taken now, as the count of a
    // refused open names it, so that the open needs what a refusal says whatever the pixels reduce to.
    if (fed && layer.ShouldUpdateMipmap()) {
        const uint64_t levels = NPyramidBytes(held > heldBefore ? held - heldBefore : 0, depth);
        if (!meter.TryTake(levels)) throw TOverBudget();
        meter.AddKept(levels);
    }
    if (!decoded) {
        if (stopped) return;
        // The tiles decoded before the damage stay; the user is told the layer is incomplete.
        info.missingLayers.push_back(d.prop.Name);
        info.warnings.push_back("the pixels of a layer are damaged: " + error);
    }
}

void COpen::Common(CDovidLayer& layer, const CQVILayerDesc& d, TiXmlElement& element, int i)
{
    const CQVIElementHooks& hooks = QVIElementHooks();
    if (companion.usable) {
        if (hooks.openOverlay)
            hooks.openOverlay(&layer, &element, &companion.decode, "layer" + std::to_string(i) + "overlay",
                              &info.warnings);
        if (hooks.openMask)
            hooks.openMask(&layer, &element, &companion.decode, CDovidFileQVI::LayerMaskEntry(i),
                           &info.warnings);
    }
    const CDovidLayerProp& p = d.prop;
    layer.SetOffset(p.OfsX, p.OfsY);
    if (!layer.OfsAligned()) layer.Move(0, 0);
    layer.SetName(p.Name);
    layer.SetMode(p.Mode);
    layer.SetAlpha(p.Alpha);
    layer.SetVisible(p.Visible);
    layer.SetProtectAlpha(p.ProtectAlpha);
    layer.SetLocked(p.Locked);
    layer.SetAA(p.AA);
    layer.SetClipping(p.Clipping);
    layer.SetMasking(p.Masking);
    layer.SetMaskingType(p.MaskingType);
    layer.SetDraft(p.Draft);
    layer.SetFrameNum(p.FrameNum);
    if (p.UIColor.Word() != 0) layer.SetUIColor(p.UIColor);
    if (p.Mode == kBlendAdd) layer.SetLumi(p.lumi);
    if (!info.addLayers && !info.updateLayers) layer.SetNew(false);
    if (layer.IsText()) {
        layer.Text().SetOffset(d.textOfsX, d.textOfsY);
        layer.Text().TB().AA = d.textAA;
        layer.Text().TB().color = p.Color;
    }
    // Ids are shifted past the document's own in the add mode; the sums are taken wide and an id that does
    // not fit the document's range is given a fresh one once every layer is read.
    int64_t id = p.ID;
    int64_t parent = p.ParentID;
    if (info.addLayers) {
        if (parent != -1) parent += baseID;
        layer.AdjustSize(engine.Width(), engine.Height());
        id += baseID;
        lastAdded = &layer;
    }
    const bool idFits = id >= 0 && id <= kQVIMaxLayerID;
    const bool parentFits = parent == -1 || (parent >= 0 && parent <= kQVIMaxLayerID);
    if (!info.updateLayers) ids.push_back({&layer, p.ID, p.ParentID, idFits});
    layer.SetID(idFits ? int(id) : -1);
    layer.SetParentID(parentFits ? int(parent) : -1);
    layer.SetNeedHistUpdate(true);
}

void COpen::FinishIDs()
{
    int next = 0;
    for (int i = 0; i < engine.LayerCount(); ++i)
        next = std::max(next, engine.LayerAt(i)->ID());
    std::vector<std::pair<int64_t, int>> fresh; // file id -> the id given instead
    for (TLayerIDs& l : ids) {
        if (l.idFits) continue;
        l.layer->SetID(++next);
        fresh.emplace_back(l.fileID, next);
    }
    if (fresh.empty()) return;
    for (TLayerIDs& l : ids) {
        if (l.fileParent == -1) continue;
        for (const auto& [fileID, given] : fresh)
            if (fileID == l.fileParent) l.layer->SetParentID(given);
    }
}

} // namespace

CQVIElementHooks& QVIElementHooks()
{
    static CQVIElementHooks hooks = [] {
        CQVIElementHooks h;
        h.saveOverlay = SaveQVILayerOverlay;
        h.openOverlay = OpenQVILayerOverlay;
        h.saveMask = SaveQVILayerMask;
        h.openMask = OpenQVILayerMask;
        h.savePen = SaveQVILayerPen;
        h.openPen = OpenQVILayerPen;
        h.saveEffect = SaveQVILayerEffect;
        h.loadEffect = LoadQVILayerEffect;
        h.saveComicGuide = SaveQVIComicGuide;
        h.openComicGuide = OpenQVIComicGuide;
        h.readComicTemplate = CDovidFileQVIVector::GetComicTemplateInfo;
        h.setTextProperty = SetQVITextProperty;
        h.getTextProperty = GetQVITextProperty;
        // A failed vector entry does not fail the save, as for materials and masks.
        h.saveVector = [](CDovidLayer* layer, TiXmlElement& e, CPackerEncode* container,
                          const std::string& prefix) {
            CDovidFileQVIVector::Save(layer, e, true, container, prefix);
        };
        h.openVector = [](CDovidLayer* layer, TiXmlElement* e, CPackerDecode* container,
                          const std::string& prefix, CFontList* fonts, std::vector<std::string>* warnings) {
            return CDovidFileQVIVector::Open(layer, e, container, prefix, fonts, nullptr, warnings);
        };
        return h;
    }();
    return hooks;
}

bool CDovidFileQVI::Open(CDovidEngine* engine, const nstring& path, CQVIOpenInfo* info,
                         TProgressCallback callback)
{
    const nstring binPath = ChangeFileExt(path, L".qvibin");
    return Open(engine, path, binPath, 0, GetFileSize(binPath), nullptr, info, callback);
}

bool CDovidFileQVI::Open(CDovidEngine* engine, const nstring& path, const nstring& binPath, int64_t binOffset,
                         int64_t binLength, CFontList* fonts, CQVIOpenInfo* info, TProgressCallback callback)
{
    if (engine == nullptr || info == nullptr) return false;
    std::lock_guard<CDrawMutex> documentLock(engine->DrawLock());

    TCompanion companion;
    companion.usable = companion.decode.Open(binPath) && companion.decode.Length() == binLength &&
                       binOffset >= 0 && binOffset <= binLength;
    if (companion.usable) companion.decode.SetOffset(binOffset);
    companion.path = binPath;
    companion.offset = binOffset;

    // Everything that can refuse the file, before the document changes.
    TiXmlDocument xml;
    CQVIDocumentDesc desc;
    if (!LoadQVIXmlFile(path, xml, &info->error) || !ReadQVIDescription(xml, desc, &info->error))
        return false;
    info->width = desc.width;
    info->height = desc.height;
    const bool keepSettings = info->addLayers || info->updateLayers;
    if (!keepSettings && !SizeWithinCanvasLimit(desc.width, desc.height)) {
        info->error = "the document's size is outside the canvas limit";
        return false;
    }

    TiXmlElement* root = xml.RootElement();
    std::string repeated;
    if (const TiXmlElement* layers = root->FirstChildElement("Layers");
        layers && !PixelEntriesNamedOnce(layers, repeated)) {
        info->error =
            "the description names the pixel entry \"" + repeated.substr(0, 64) + "\" more than once";
        return false;
    }
    std::optional<COpenBudget> ownBudget;
    if (!info->budget) ownBudget.emplace();
    COpenBudget& budget = info->budget ? *info->budget : *ownBudget;
    CBudgetMeter meter(budget);
    const TOpenMeterScope meterScope(meter);
    // A file whose layers cannot fit is refused on its description, before the document changes and
    // before a layer is made, naming all that the layers need.
    // A new document's canvas is made first, at the size the description declares.
    const uint64_t declared = (keepSettings ? 0 : NCanvasGridBytes(desc.width, desc.height)) +
                              DeclaredLayerBytes(root->FirstChildElement("Layers"), *info,
                                                 keepSettings ? engine->Width() : desc.width,
                                                 keepSettings ? engine->Height() : desc.height,
                                                 keepSettings ? engine->LayerCount() : 0, companion);
    COpen open(*engine, companion, fonts, *info, callback, meter);
    open.SetBaseID(engine->NextLayerID());
    open.SetDeclared(declared);
    try {
        meter.Take(declared);
    } catch (const TOverBudget& e) {
        info->memoryRefused = true;
        info->error = std::string("the document could not be built: ") + e.what();
        // Nothing was made: the document is as it was, and the refusal names the canvas the file declares
        // and what the whole document needs, as a refusal part way would.
        TiXmlElement* layers = root->FirstChildElement("Layers");
        if (layers) {
            try {
                meter.RefuseNeeding(open.Needed(layers->FirstChildElement("Layer"), 0, 0));
            } catch (const std::bad_alloc&) {
                // What the description declared stands.
            }
        }
        return false;
    }
    int32_t active = 0;
    try {
        if (keepSettings) {
            info->createTimeMissing = 1;
        } else {
            engine->Initialize(desc.width, desc.height);
            ApplyDocumentSettings(desc, *engine);
            if (!desc.hasCreateTime) info->createTimeMissing = 1;
            info->createTime = uint64_t(int64_t(desc.createTime));
            ApplyProfiles(desc, *engine, companion);
            if (TiXmlElement* guide = root->FirstChildElement("ComicGuide"))
                if (QVIElementHooks().openComicGuide)
                    QVIElementHooks().openComicGuide(engine->comicGuide, guide, &info->warnings);
        }
        meter.Charge();
        for (std::string& w : desc.warnings)
            info->warnings.push_back(std::move(w));
        if (TiXmlElement* layers = root->FirstChildElement("Layers")) {
            active = desc.active;
            info->canceled = !open.Layers(layers);
            if (!info->canceled) open.FinishIDs();
        }
    } catch (const std::exception& e) {
        // Memory ran out (or a part refused, or the budget) half-way: no half-built document is left behind.
        if (dynamic_cast<const std::bad_alloc*>(&e)) budget.Exhausted();
        info->memoryRefused = budget.Refused();
        info->error = std::string("the document could not be built: ") + e.what();
        if (!keepSettings) engine->Initialize(std::max(desc.width, 1), std::max(desc.height, 1), kLayer32Bpp);
        return false;
    }
    if (info->canceled) {
        // The user stopped the open: what was read of the file goes with it.
        info->error = "the open was cancelled";
        if (!keepSettings) engine->Initialize(std::max(desc.width, 1), std::max(desc.height, 1), kLayer32Bpp);
        return false;
    }

    // A file that does not say its depth was written before the depth was kept; a 16-bit document then held
    // 16-bit layers, and a new layer of the reopened document must match them.
    if (!keepSettings && !desc.hasChannel16) {
        bool deep = false;
        for (int i = 0; i < engine->LayerCount() && !deep; ++i)
            deep = engine->LayerAt(i)->LC16();
        engine->SetLC(deep ? kLayerChannel16 : kLayerChannel8);
    }
    if (engine->LayerCount() == 0) engine->AddLayer32(false, false);
    if (info->addLayers && open.LastAddedID() != -1) active = engine->FindLayerIndexByID(open.LastAddedID());
    engine->SanitizeLayerID();
    engine->SetActive(active);
    if (engine->Merged()) engine->Merged()->AddDirty();
    return true;
}

} // namespace vesk
