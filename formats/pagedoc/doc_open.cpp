/*
 * Opens a page-store document into an engine, adds another document's layers to one, or reads one
 * layer out as an image. The path openers and AttachPXV both end in LoadPXVFile, which parses the
 * description, checks it against limits and the store's tables, takes the drawing lock, and then
 * applies canvas, settings and layers in that order. The description is read in place, so its
 * buffer has to live as long as anything reads from it. What can be refused is refused before the
 * engine is touched, because a failure after that leaves the engine changed. Exceptions end here
 * as a false return, and the reason, where one is known, is left in PXVOpenInfo.
 */
#include "formats/pagedoc/doc_open.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include "engine/base/core.h"
#include "engine/base/dovid.h"
#include "engine/base/open_memory.h"
#include "engine/document/canvas_grid.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/document/engine_merged.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "formats/pagedoc/doc_vector.h"
#include "formats/pagestore/page_stream.h"
#include "formats/pagestore/qvz_check.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

namespace vesk {

namespace {

// Largest colour profile taken from a store.
constexpr int64_t kMaxProfileBytes = int64_t(16) << 20;

// Deleter for the buffers the decoder hands out: they come from malloc, so they must go back
// through free and not through delete.
struct TFree
{
    void operator()(void* p) const { std::free(p); }
};

// The description's buffer, released on every way out.
struct TInfo
{
    // Owns the bytes that root points into. Every table, string and vector reached from root is a
    // view of this buffer, so a TInfo must outlive all use of them, including a layer load that
    // runs on the pool.
    std::unique_ptr<uint8_t, TFree> buffer;
    const pxvinfo::PXVInfo* root = nullptr;
};

// Takes ownership of the raw buffer straight after the read, so that a later return or exception
// in a caller cannot leak it.
TInfo LoadInfo(pxvpack::PXVPackerDecode& decoder)
{
    PXVInfoBuffer loaded = LoadPXVInfo(&decoder);
    TInfo out;
    out.buffer.reset(loaded.buffer);
    out.root = loaded.root;
    return out;
}

// Reads through a store that stays the caller's: the decoder's end leaves it open.
class CBorrowedStore : public pagestore::ReadablePageStore
{
public:
    // The decoder takes ownership of the store it is given, so AttachPXV gives it this forwarding
    // wrapper: the unique_ptr deletes the wrapper and the caller's store is left alone.
    explicit CBorrowedStore(pagestore::ReadablePageStore* store) : store(store) {}
    uint8_t* MapVPage(int64_t vidx) override { return store->MapVPage(vidx); }
    void UnmapVPage(const void* page, int64_t vidx) override { store->UnmapVPage(page, vidx); }
    bool IsMappedVidx(int64_t vidx) const override { return store->IsMappedVidx(vidx); }
    bool IsReadableVidx(int64_t vidx) const override { return store->IsReadableVidx(vidx); }
    void DebInfo(int64_t vidx, std::ostream& out) const override { store->DebInfo(vidx, out); }
    uint8_t FormatVersion() const override { return store->FormatVersion(); }
    int64_t PageCount() const override { return store->PageCount(); }

private:
    // Not owned. The caller's store has to stay alive until the decoder that holds this wrapper is
    // gone.
    pagestore::ReadablePageStore* store;
};

// Both 0 and -1 stand for "no stream" in a description: 0 is a field that was not set, and -1
// marks an empty place in a group list.
bool Valid(int64_t vidx)
{
    return vidx != 0 && vidx != -1;
}

// Drops the two "no stream" values, so collecting code can pass stored fields on unchecked.
void Insert(pxvpack::StreamTracker& tracker, int64_t vidx)
{
    if (Valid(vidx)) tracker.committed.insert(vidx);
}

// Takes 64-bit sides so that a stored size is compared before anything narrows it. A side of 0 or
// below fails as surely as one above kMaxResolution.
bool CanvasWithinLimit(int64_t w, int64_t h)
{
    return w >= 1 && h >= 1 && w <= CDovid::kMaxResolution && h <= CDovid::kMaxResolution;
}

// Whether the loader would refuse the layer list for something the description and the store's tables
// tell: a stream missing from a list of several, a pixel stream whose pages cannot all be read (found
// while the layer loads, that fails the open after the engine was changed), a vector object it cannot use.
// Entries the loader skips are not looked at. dpi is the document's once the layers are in.
bool LayersAcceptable(const pxvinfo::Layers* layers, pagestore::ReadablePageStore& store, int dpi)
{
    const auto* list = layers ? layers->layers() : nullptr;
    if (!list) return true;
    for (const pxvinfo::Layer* entry : *list) {
        // An entry with a size outside the limits does not fail the document; it is passed over,
        // and its streams and vector data are left unchecked.
        if (!CanvasWithinLimit(entry->width(), entry->height())) continue;
        const uint8_t kind = entry->kind();
        if (kind == kPXVLayerVector) {
            // The check reports an unusable object by throwing; here that becomes a plain refusal,
            // while the engine is still unchanged.
            try {
                CheckLayerVector(entry->vector(), dpi);
            } catch (const std::exception&) {
                return false;
            }
        } else if (kind <= kPXVLayer1 || kind == kPXVLayer16 || kind == kPXVLayerText) {
            // Uses the same choice between group list and single stream as the loader, so what is
            // checked here is what will be read.
            const std::vector<int64_t> streams = StoredStreams(entry->tileGroupVidx(), entry->vidx());
            for (const int64_t vidx : streams) {
                // An empty group is legal and needs no stream. It still counts towards the size of
                // the list: [9, -1] has two entries, so an unmapped 9 refuses the document, while
                // [9] alone does not.
                if (vidx == -1) continue;
                // A single stream that is missing loses the layer's pixels, which the loader reports.
                if (!store.IsMappedVidx(vidx)) {
                    if (streams.size() < 2) continue;
                    return false;
                }
                // Being mapped is not enough: a stream the table lists can still have pages that
                // cannot be read, and that refuses the document even for a single stream.
                if (!pagestream::StreamPagesReadable(&store, vidx)) return false;
            }
        }
    }
    return true;
}

// Follows the choice ApplyProfiles makes: once a profile list is present, even an empty one, the
// legacy field is ignored. An index of 0 means no profile and passes; any other must be mapped,
// since a missing profile stream would raise in ReadProfile after the engine was changed.
bool ProfilesAcceptable(const pxvinfo::ICCProfiles* icc, const pagestore::ReadablePageStore& store)
{
    if (!icc) return true;
    auto mapped = [&store](int64_t vidx) { return vidx == 0 || store.IsMappedVidx(vidx); };
    if (const auto* profiles = icc->profiles()) {
        for (const pxvinfo::ICCProfile& p : NReadStructs(profiles))
            if (!mapped(p.vidx())) return false;
        return true;
    }
    return mapped(icc->legacyVidx());
}

// What must hold before the engine is touched: everything that would make the open fail part-way and
// that can be told from the description, the store's tables and the streams' page lists.
bool Acceptable(const pxvinfo::PXVInfo& info, pagestore::ReadablePageStore& store, bool loadLayers)
{
    // The cheap size test comes first, so a description with an impossible canvas is turned down
    // before any stream is looked up.
    if (!CanvasWithinLimit(info.width(), info.height())) return false;
    if (!ProfilesAcceptable(info.iccProfiles(), store)) return false;
    // A description without a usable dpi has its vector layers checked at the default one, so
    // CheckLayerVector does not receive 0 or a negative value from here.
    const int dpi = info.dpi() > 0 ? info.dpi() : CDovidCore::kDefaultDpi;
    return !loadLayers || LayersAcceptable(info.layers(), store, dpi);
}

// Replaces the engine's snaps with at most ten stored ones. A snap whose data is absent or of an
// unknown type is still added with default values, so the later ones keep their positions in the
// list.
void ApplySnaps(CDovidEngine& engine, const pxvinfo::PXVInfo& info)
{
    engine.snaps.clear();
    const auto* snaps = info.snaps();
    if (!snaps) return;
    const uint32_t n = std::min<uint32_t>(snaps->size(), 10);
    for (uint32_t i = 0; i < n; ++i) {
        const pxvinfo::Snap* s = snaps->Get(i);
        CSnapData d;
        if (s->name()) d.name = utf8_to_unicode(s->name()->str());
        const uint8_t type = uint8_t(s->data_type());
        // Union types count from 1, as 0 is the empty union, while kinds count from 0: type 3
        // becomes kind 2. A type outside 1 to 5 leaves the default kind.
        if (type >= 1 && type <= 5) d.kind = type - 1;
        switch (s->data_type()) {
        case pxvinfo::SnapUnion_SnapPara:
            if (const auto* m = s->data_as_SnapPara()) d.angle = m->rad();
            break;
        case pxvinfo::SnapUnion_SnapRadial:
            if (const auto* m = s->data_as_SnapRadial()) d.center = CVector2<int32_t>(m->x(), m->y());
            break;
        case pxvinfo::SnapUnion_SnapCircle:
            if (const auto* m = s->data_as_SnapCircle()) d.center = CVector2<int32_t>(m->x(), m->y());
            break;
        case pxvinfo::SnapUnion_SnapCurve:
            if (const auto* m = s->data_as_SnapCurve()) {
                d.curveEllipse = m->ellipse();
                d.curveClosed = m->close();
                for (const pxvinfo::DPoint& p : NReadStructs(m->points()))
                    d.curve.emplace_back(p.x(), p.y());
            }
            break;
        case pxvinfo::SnapUnion_SnapVanish:
            if (const auto* m = s->data_as_SnapVanish(); m && m->points()) {
                // At most four corners are taken. A stored list of 6 points fills quad[0] to
                // quad[3] and adds 4 to quadState; a list of 2 fills two corners, adds 2 and
                // leaves the others at their defaults.
                const uint32_t count = std::min<uint32_t>(m->points()->size(), 4);
                for (uint32_t k = 0; k < count; ++k) {
                    const pxvinfo::DPoint p = NReadStruct(*m->points(), k);
                    d.quad[k] = CVector2<double>(p.x(), p.y());
                }
                d.quadState += count;
            }
            break;
        default:
            break;
        }
        engine.snaps.push_back(std::move(d));
    }
}

// Replaces the engine's guides; a description without any leaves the list empty.
void ApplyGuides(CDovidEngine& engine, const pxvinfo::PXVInfo& info)
{
    engine.guides.clear();
    const auto* guides = info.guides();
    if (!guides) return;
    const auto* colours = info.guideColors();
    for (uint32_t i = 0; i < guides->size(); ++i) {
        const pxvinfo::Guide g = NReadStruct(*guides, i);
        CDovidGuideData d;
        d.dir = g.dir();
        d.pos = g.pos();
        // Colours are a separate list matched by position and may be shorter than the guides: with
        // 3 guides and 2 colours the third guide keeps its default colour.
        if (colours && i < colours->size()) d.color = TBpp32::FromWord(colours->Get(i));
        engine.guides.push_back(d);
    }
}

// Hands one stored profile to the colour management, kind 0 as RGB and kind 1 as CMYK; any other
// kind is read and dropped. kMaxProfileBytes is passed as the size limit because the length is
// narrowed to unsigned below.
void ReadProfile(CDovidEngineCMS& cms, pxvpack::PXVPackerDecode& decoder, uint8_t kind, int64_t vidx)
{
    if (vidx == 0) return;
    uint8_t method = 0;
    int64_t size = 0;
    void* raw = nullptr;
    // A missing stream or a damaged store raises and fails the open; an entry that does not decode is
    // skipped.
    if (!PackerGet(decoder, vidx, method, size, raw, kMaxProfileBytes) || raw == nullptr) {
        // Reached both for a refused entry and for an empty answer; free accepts null, so one call
        // serves both.
        std::free(raw);
        return;
    }
    std::unique_ptr<void, TFree> data(raw);
    if (kind == 0)
        cms.OpenProfileRGB(static_cast<const uint8_t*>(raw), unsigned(size));
    else if (kind == 1)
        cms.OpenProfileCMYK(static_cast<const uint8_t*>(raw), unsigned(size));
}

void ApplyProfiles(CDovidEngine& engine, pxvpack::PXVPackerDecode& decoder, const pxvinfo::ICCProfiles* icc)
{
    CDovidEngineCMS* cms = engine.CMS();
    if (!icc || !cms) return;
    cms->SetEnabled(icc->enabled());
    cms->SetCMYKSoftProof(icc->cmykView());
    cms->SetBlackPoint(icc->blackPoint());
    // The stored number is cast to an enum, so it is checked first; a value above 3 leaves the
    // engine's present intent in place.
    if (icc->renderingIntent() <= 3) cms->SetIntent(CDovidEngineCMS::IntentType(icc->renderingIntent()));
    if (const auto* profiles = icc->profiles()) {
        for (const pxvinfo::ICCProfile& p : NReadStructs(profiles))
            ReadProfile(*cms, decoder, p.kind(), p.vidx());
    } else if (icc->legacyVidx() != 0) {
        ReadProfile(*cms, decoder, icc->legacyKind(), icc->legacyVidx());
    }
}

// Copies the stored comic guide over the engine's and marks it in use. Without a stored guide the
// engine's own is left as it is.
void ApplyComicGuide(CDovidEngine& engine, const pxvinfo::ComicGuide* c)
{
    if (!c) return;
    CDovidComicGuide& g = engine.comicGuide;
    g.inUse = true;
    g.visible = c->visible();
    g.spread = c->spread();
    g.outerWidth = c->outerWidth();
    g.outerHeight = c->outerHeight();
    g.innerWidth = c->innerWidth();
    g.innerHeight = c->innerHeight();
    g.bleed = c->nuritashi();
    g.spineWidth = c->spineWidth();
    if (c->dpi() > 0) g.dpi = c->dpi();
    // Units are 0, 1 or 2. Anything else keeps the value the guide already has, so a stored 3
    // changes nothing.
    auto unit = [](int32_t u, int32_t keep) { return u >= 0 && u <= 2 ? u : keep; };
    g.innerWidthUnit = unit(c->innerWidthUnit(), g.innerWidthUnit);
    g.innerHeightUnit = unit(c->innerHeightUnit(), g.innerHeightUnit);
    g.outerWidthUnit = unit(c->outerWidthUnit(), g.outerWidthUnit);
    g.outerHeightUnit = unit(c->outerHeightUnit(), g.outerHeightUnit);
}

void ApplyAnimation(CDovidEngine& engine, const pxvinfo::Animation* a)
{
    CDovidEngineAnimation* anim = engine.Animation();
    if (!a || !anim) return;
    anim->SetEnabled(a->enabled());
    anim->SetShowOnion(a->showNextPrev());
    anim->SetLoopOnion(a->showNextPrevLoop());
    anim->SetFirstFrameAlways(a->baseLayer());
    anim->SetFps(a->fps());
    anim->SetOnionNum(a->onionNum());
}

bool OpenPXVInternal(CDovidEngine* engine, const nstring& path, CFontList* fontList, PXVOpenInfo* openInfo,
                     bool loadLayers, TProgressCallback progress)
{
    if (!engine || !IsValidPXVFile(path)) return false;
    try {
        pxvpack::PXVPackerDecode decoder;
        if (!decoder.Open(path)) return false;
        const uint8_t version = ReadPXVFormatVersion(path);
        return LoadPXVFile(engine, decoder, false, nullptr, version, fontList, openInfo, loadLayers, false,
                           progress);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Reads the version from the first four bytes. The answer is 255 when the file is absent, cannot
// be opened or is shorter than that, the same value LayersLoadInfo starts with.
uint8_t ReadPXVFormatVersion(const nstring& path)
{
    if (!IsFileExists(path)) return 255;
    CFileSeek file;
    if (!file.OpenRead(path)) return 255;
    uint8_t header[4];
    if (!file.Read(header, 4)) return 255;
    return GetPXVFormatVersion(header, 4);
}

// Records every stream index the description names in the tracker's committed set. A layer's
// single index and its group list are both recorded, although loading uses just one of them. A
// stream field added to the description needs a line here too, or the tracker does not learn of
// it.
void CollectVidxFromPXVInfo(pxvpack::StreamTracker& tracker, const pxvinfo::PXVInfo& info)
{
    if (const pxvinfo::Thumbnail* t = info.thumbnail()) Insert(tracker, t->vidx());
    if (const pxvinfo::ICCProfiles* icc = info.iccProfiles()) {
        if (icc->profiles()) {
            for (const pxvinfo::ICCProfile& p : NReadStructs(icc->profiles()))
                Insert(tracker, p.vidx());
        } else {
            Insert(tracker, icc->legacyVidx());
        }
    }
    if (info.layers() && info.layers()->layers()) {
        for (const pxvinfo::Layer* l : *info.layers()->layers()) {
            Insert(tracker, l->vidx());
            for (int64_t v : NReadInt64Vector(l->tileGroupVidx()))
                Insert(tracker, v);
            if (l->materials())
                for (const pxvinfo::Material* m : *l->materials())
                    if (const auto* b = m->data_as_MaterialBitmap()) Insert(tracker, b->vidx());
            if (const pxvinfo::LayerMask* mask = l->mask()) {
                Insert(tracker, mask->vidx());
                for (int64_t v : NReadInt64Vector(mask->tileGroupVidx()))
                    Insert(tracker, v);
            }
            Insert(tracker, l->penVidx());
            if (l->kind() == kPXVLayerVector && l->vector() && l->vector()->elems()) {
                for (const pxvinfo::VectorElem* e : *l->vector()->elems()) {
                    if (const auto* img = e->data_as_VectorElemImage()) Insert(tracker, img->vidx());
                    if (const auto* txt = e->data_as_VectorElemText()) Insert(tracker, txt->vidx());
                }
            }
        }
    }
    Insert(tracker, info.metaVidx());
}

bool LoadPXVFile(CDovidEngine* engine, pxvpack::PXVPackerDecode& decoder, bool collect,
                 pxvpack::StreamTracker* tracker, uint8_t formatVersion, CFontList* fontList,
                 PXVOpenInfo* openInfo, bool loadLayers, bool attach, TProgressCallback progress)
{
    if (!engine) return false;
    // Stands in when the caller wants no report, so the code below can write to openInfo without
    // testing it; its contents are dropped on return.
    PXVOpenInfo scratch;
    if (!openInfo) openInfo = &scratch;
    try {
        const TInfo loaded = LoadInfo(decoder);
        const pxvinfo::PXVInfo& info = *loaded.root;
        // Runs before the lock, the tracker and the engine are touched, so a refused description
        // leaves all three as they were.
        if (!decoder.Store() || !Acceptable(info, *decoder.Store(), loadLayers)) return false;
        // Held until the function leaves, so the canvas, settings and layers change under one lock
        // and drawing does not meet a half-loaded document.
        const auto documentLock = LockDrawing(engine);
        if (collect && tracker) CollectVidxFromPXVInfo(*tracker, info);
        openInfo->width = info.width();
        openInfo->height = info.height();
        // A canvas that cannot fit is refused before it is made, and the document stays as it was.
        if (loadLayers && openInfo->budget &&
            !openInfo->budget->Take(NCanvasGridBytes(info.width(), info.height()))) {
            openInfo->memoryRefused = true;
            return false;
        }

        // From here on a failure leaves the engine changed. A new check that can refuse the
        // document belongs above this line.
        engine->Initialize(info.width(), info.height());
        engine->SetDpi(info.dpi());
        engine->SetCheckerBG(info.checkerBG());
        engine->SetCheckerDark(info.checkerDark());
        engine->SetBackgroundColor(
            TBpp32(uint8_t(info.bgColorB()), uint8_t(info.bgColorG()), uint8_t(info.bgColorR()), 255));
        engine->SetLC(info.channel16() ? kLayerChannel16 : kLayerChannel8);
        if (info.createTime() != 0) {
            engine->SetCreateTime(info.createTime());
            openInfo->createTime = int64_t(info.createTime());
        } else {
            openInfo->createTimeMissing = 1;
        }
        if (info.updateTime() != 0) engine->SetRev(info.rev());
        ApplySnaps(*engine, info);
        ApplyGuides(*engine, info);
        ApplyProfiles(*engine, decoder, info.iccProfiles());
        ApplyComicGuide(*engine, info.comicGuide());
        ApplyAnimation(*engine, info.animation());

        // An open for canvas information ends here, with the settings applied; no layer is added,
        // not even the blank one made below.
        if (!loadLayers) return true;
        const int active = info.layers() ? info.layers()->active() : 0;
        if (info.layers()) {
            LayersLoadInfo load;
            load.openInfo = openInfo;
            load.formatVersion = formatVersion;
            load.fontList = fontList;
            load.attach = attach;
            load.progress = progress;
            LoadLayersBlocking(info.layers(), engine, decoder, load);
            // A stop asked for through the progress callback is told by this flag, so it is tested
            // before the steps that complete the document.
            if (openInfo->canceled) return false;
        }
        // A description with no layers, or none that could be taken, still gives a document with
        // one 32-bit layer, so there is a layer to make active.
        if (engine->LayerCount() == 0) engine->AddLayer32(false, false);
        engine->SanitizeLayerID();
        engine->SetActive(active);
        if (engine->Merged()) engine->Merged()->AddDirty();
        engine->LayerTable().SetFinalizeStreams(attach);
        return true;
    } catch (const std::exception& e) {
        // The answer is false either way; this call sets memoryRefused where memory ran out, which
        // lets the caller tell that from a damaged file.
        NRanOutOfMemory(e, openInfo);
        return false;
    }
}

bool OpenPXVWithoutAttach(CDovidEngine* engine, const nstring& path, CFontList* fontList,
                          PXVOpenInfo* openInfo, TProgressCallback progress)
{
    return OpenPXVInternal(engine, path, fontList, openInfo, true, progress);
}

bool OpenPXVCanvasInfoOnly(CDovidEngine* engine, const nstring& path, PXVOpenInfo* openInfo)
{
    return OpenPXVInternal(engine, path, nullptr, openInfo, false, nullptr);
}

// Loads from a store the caller keeps open. Attach mode lets layers keep their stored stream
// lists, unlike the path openers, whose decoder is gone when they return. The version comes from
// the store, as there is no path to read it from.
bool AttachPXV(CDovidEngine* engine, pagestore::ReadablePageStore* store, bool collect,
               pxvpack::StreamTracker& tracker, CFontList* fontList, PXVOpenInfo* openInfo,
               TProgressCallback progress)
{
    if (!engine || !store) return false;
    try {
        pxvpack::PXVPackerDecode decoder(std::make_unique<CBorrowedStore>(store));
        return LoadPXVFile(engine, decoder, collect, &tracker, store->FormatVersion(), fontList, openInfo,
                           true, true, progress);
    } catch (const std::exception& e) {
        NRanOutOfMemory(e, openInfo);
        return false;
    }
}

// Appends the layers of another file to the engine's document. Canvas, dpi, guides, profiles and
// the other settings of that file are not applied; only its layer list is used.
bool AddLayersOfPXVFile(CDovidEngine* engine, const nstring& path, CFontList* fontList, PXVOpenInfo* openInfo,
                        TProgressCallback progress)
{
    if (!engine || !IsValidPXVFile(path)) return false;
    PXVOpenInfo scratch;
    if (!openInfo) openInfo = &scratch;
    try {
        const uint8_t version = ReadPXVFormatVersion(path);
        pxvpack::PXVPackerDecode decoder;
        if (!decoder.Open(path)) return false;
        const TInfo loaded = LoadInfo(decoder);
        const pxvinfo::Layers* layers = loaded.root->layers();
        if (!layers) return false;
        // The file is opened and parsed before the lock, which keeps drawing blocked for less
        // time. The engine's dpi, size and next layer id are read after it, so they cannot change
        // before the layers are added.
        const auto documentLock = LockDrawing(engine);
        if (!decoder.Store() || !LayersAcceptable(layers, *decoder.Store(), engine->Dpi())) return false;
        LayersLoadInfo load;
        load.openInfo = openInfo;
        load.formatVersion = version;
        load.fontList = fontList;
        load.progress = progress;
        load.addMode = true;
        load.canvasWidth = engine->Width();
        load.canvasHeight = engine->Height();
        // New ids are based on the engine's next free one, so that added layers do not take the
        // ids of layers already in the document.
        load.idBase = engine->NextLayerID();
        LoadLayersBlocking(layers, engine, decoder, load);
        // The caller takes the layers read so far back.
        if (openInfo->canceled) return false;
        // The last added layer is looked up by id before SanitizeLayerID, which may renumber it;
        // afterwards the index is used. With -1, for no layer read or none found, the active layer
        // stays as it was.
        const int index = load.lastLayerId != -1 ? engine->FindLayerIndexByID(load.lastLayerId) : -1;
        // Ids that did not fit were given fresh ones by the loader; repeats are renumbered here.
        engine->SanitizeLayerID();
        if (index != -1) {
            engine->SetActive(index);
            if (engine->Merged()) engine->Merged()->AddDirty();
        }
        return true;
    } catch (const std::exception& e) {
        NRanOutOfMemory(e, openInfo);
        return false;
    }
}

// Reads one entry into image as 32-bit pixels, through a private engine that is thrown away, so no
// open document is touched. Raster and text entries are handled; other kinds return false. A layer
// with any tiles lost also returns false and is not copied in part.
bool OpenPXVLayer(CImage32& image, const nstring& path, int index, int& layerCount)
{
    if (!IsValidPXVFile(path)) return false;
    try {
        pxvpack::PXVPackerDecode decoder;
        if (!decoder.Open(path)) return false;
        const TInfo loaded = LoadInfo(decoder);
        const pxvinfo::PXVInfo& info = *loaded.root;
        const auto* list = info.layers() ? info.layers()->layers() : nullptr;
        // The cast folds two tests into one: an index of -1 becomes 4294967295, which is beyond
        // the end of any list.
        if (!list || unsigned(index) >= list->size()) return false;
        // Set before the entry itself is examined, so the caller learns the count even when this
        // layer cannot be read.
        layerCount = int(list->size());
        const pxvinfo::Layer* entry = list->Get(unsigned(index));
        if (!CanvasWithinLimit(info.width(), info.height()) ||
            !CanvasWithinLimit(entry->width(), entry->height()))
            return false;

        CDovidEngineParam param;
        CDovidEngine engine(param);
        engine.Initialize(info.width(), info.height());
        PXVOpenInfo openInfo;
        CImageTileX tiles;
        CDovidLayer* layer = nullptr;
        const uint8_t kind = entry->kind();
        if (kind <= kPXVLayer1 || kind == kPXVLayer16) {
            if (!AddLayerOfStoredKind(kind, &engine, tiles, layer, std::wstring())) return false;
        } else if (kind == kPXVLayerText) {
            layer = engine.AddLayerText(false, false);
            if (!layer) return false;
            // A text layer is read from its stored pixels, loaded straight into its 32-bit image;
            // the text is not laid out again, so no font list is needed.
            tiles = CImageTileX(&layer->Img32());
        } else {
            return false;
        }
        const std::vector<int64_t> streams = StoredStreams(entry->tileGroupVidx(), entry->vidx());
        Future<bool> load = LoadLayerTiles(decoder, layer, tiles, streams, entry->width(), entry->height(),
                                           &openInfo, false, [](int) {});
        CDovidEngine* doc = &engine;
        // Chained on the load so that the conversion starts once the tiles are in. Exceptions are
        // caught inside the step and become false.
        Future<bool> copied = std::move(load).ThenValue(
            [doc, layer, &image](bool ok) {
                if (!ok) return false;
                try {
                    doc->ConvertLayerTo32bpp(layer, nullptr);
                    return layer->Img32().CopyTo(image);
                } catch (const std::exception&) {
                    return false;
                }
            },
            NExecutor_CPUPool);
        // The chain uses the decoder, engine, openInfo and image by pointer or reference, and most
        // of these are locals of this function, so it must not return before the chain is done.
        FutureBlocker::Wait(copied);
        return copied.Result().Value();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vesk
