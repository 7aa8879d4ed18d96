/*
 * Writes an open document into a page store as data streams plus one FlatBuffers description that
 * names them by id. Layers are described first, and the futures gathered in PXVSaveInfo are joined
 * before the settings, profiles and thumbnail are added and the description is stored. The
 * encoder's commit is the turning point: new stream lists reach the open document after it, and
 * replaced streams are released after it, while a failed attached save gives back what it
 * allocated. The entry points differ in whether the document stays attached, goes to a temporary
 * file, or has its stored description rewritten.
 */
#include "formats/pagedoc/doc_save.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>

#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "engine/view/view_misc.h"
#include "formats/native/safe_save.h"
#include "formats/native/save_stamp.h"
#include "formats/pagedoc/doc_describe.h"
#include "formats/pagedoc/doc_save_internal.h"
#include "formats/pagestore/page_stream.h"
#include "formats/pagestore/schema.h"
#include "vesk/core/string_convert.h"
#include "vesk/geometry/rect.h"

namespace vesk {

namespace {

using docsave::NewVidx;
using docsave::Track;
using docsave::ValidVidx;

// Frees a loaded description on every way out.
struct TDescription
{
    // The root pointer handed on as the previous description reads from this buffer, so the object
    // has to outlive the building of the new description. It is declared before the load and frees
    // the buffer when an exception unwinds too.
    PXVInfoBuffer loaded;
    ~TDescription() { std::free(loaded.buffer); }
};

// Builds one table per ruler, in list order. FlatBuffers cannot start a table, string or vector
// while another table is open, so the name, the points and the union member are finished before
// CreateSnap refers to them.
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<pxvinfo::Snap>>>
CreateFSnaps(flatbuffers::FlatBufferBuilder& builder, const std::vector<CSnapData>& snaps)
{
    std::vector<flatbuffers::Offset<pxvinfo::Snap>> out;
    out.reserve(snaps.size());
    for (const CSnapData& s : snaps) {
        const auto name = builder.CreateString(nstring_to_utf8(s.name));
        flatbuffers::Offset<void> member;
        pxvinfo::SnapUnion type = pxvinfo::SnapUnion_NONE;
        switch (s.kind) {
        case 0:
            member = pxvinfo::CreateSnapPara(builder, s.angle).Union();
            type = pxvinfo::SnapUnion_SnapPara;
            break;
        case 1:
            member = pxvinfo::CreateSnapRadial(builder, s.center.x, s.center.y).Union();
            type = pxvinfo::SnapUnion_SnapRadial;
            break;
        case 2:
            member = pxvinfo::CreateSnapCircle(builder, s.center.x, s.center.y).Union();
            type = pxvinfo::SnapUnion_SnapCircle;
            break;
        case 3: {
            std::vector<pxvinfo::DPoint> points;
            points.reserve(s.curve.size());
            for (const CVector2<double>& p : s.curve)
                points.emplace_back(p.x, p.y);
            const auto v = builder.CreateVectorOfStructs(points);
            member = pxvinfo::CreateSnapCurve(builder, s.curveEllipse, v, s.curveClosed).Union();
            type = pxvinfo::SnapUnion_SnapCurve;
            break;
        }
        case 4: {
            pxvinfo::DPoint points[4];
            for (int i = 0; i < 4; ++i)
                points[i] = pxvinfo::DPoint(s.quad[i].x, s.quad[i].y);
            const auto v = builder.CreateVectorOfStructs(points, 4);
            member = pxvinfo::CreateSnapVanish(builder, v).Union();
            type = pxvinfo::SnapUnion_SnapVanish;
            break;
        }
        // A kind outside 0 to 4 keeps type NONE and a null member; the ruler is still written with
        // its name, so the count and order of the list stay as they are in the document.
        default:
            break;
        }
        out.push_back(pxvinfo::CreateSnap(builder, name, type, member));
    }
    return builder.CreateVector(out);
}

} // namespace

PXVSaveInfo::~PXVSaveInfo()
{
    // The tile tasks write into pending and the segment pool; they must be done before either goes.
    for (Future<bool>& f : futures) {
        if (!f.Valid()) continue;
        // A destructor must not let an exception out, since that would end the program. The wait
        // serves here just to be sure that the task has finished; its result no longer matters.
        try {
            FutureBlocker::Wait(f);
        } catch (...) {
        }
    }
}

// Moves the new stream lists and marks into the places that pending points at. These pointers are
// not owned, so their targets must still exist, and the call belongs after a successful commit:
// earlier, the document would refer to streams that the store might never publish. A null target
// is skipped.
void PXVSaveInfo::ApplyCommitted()
{
    for (TPending& p : pending) {
        if (p.streams) *p.streams = std::move(p.newStreams);
        if (p.marks) *p.marks = std::move(p.newMarks);
    }
    pending.clear();
}

// Undoes the bookkeeping of a save that will not be committed; the tasks must be joined first,
// because they write into pending. The released list is dropped rather than carried out, as the
// description committed earlier may still name those streams. The document's own stream lists were
// never touched, so clearing pending leaves them as they were.
void PXVSaveInfo::DiscardPending(pxvpack::PXVPackerEncode& encoder)
{
    released.clear();
    std::vector<int64_t> allocated;
    for (TPending& p : pending)
        allocated.insert(allocated.end(), p.allocated.begin(), p.allocated.end());
    pending.clear();
    if (allocated.empty() || encoder.Store() == nullptr) return;
    // The tracker and the store are shared through the encoder, so both ways of giving the ids
    // back run under its mutex.
    std::lock_guard<std::mutex> lock(encoder.Mutex());
    if (encoder.streamGc) {
        // Not named by any description: the next collecting commit frees them.
        for (int64_t v : allocated) {
            encoder.Tracker().current.erase(v);
            encoder.Tracker().committed.insert(v);
        }
        return;
    }
    // Without stream collection each stream is deleted directly. The try sits inside the loop so
    // that one stream that cannot be deleted does not keep the rest from being freed.
    for (int64_t v : allocated) {
        try {
            pagestream::DeleteStream(encoder.Store(), v);
        } catch (const std::exception&) {
        }
    }
}

// Joins the tasks gathered so far and tells whether this batch succeeded. With no futures it
// returns true, even if an earlier batch failed; that earlier failure is remembered in
// saveInfo.failed, which is set here and never reset, so a caller that needs the verdict on the
// whole save has to look at both.
bool WaitSaveFutures(PXVSaveInfo& saveInfo)
{
    // The list is taken out first, so a second call, or the destructor, does not wait on the same
    // futures again, and tasks added later form a new batch.
    std::vector<Future<bool>> futures = std::move(saveInfo.futures);
    saveInfo.futures.clear();
    bool ok = true;
    if (!futures.empty()) {
        Future<std::vector<bool>> all = CollectAll(futures);
        try {
            FutureBlocker::Wait(all);
            for (const bool b : all.Result().Value())
                ok = ok && b;
        } catch (const FException& e) {
            // A task's memory that ran out (the tiles', or a link of the chain on a worker) is kept apart
            // from the other failures: it is said as such.
            ok = false;
            if (NIsOutOfMemory(e)) saveInfo.memoryShort = true;
        }
    }
    if (!ok) saveInfo.failed = true;
    return ok;
}

// The offsets must come from this same builder and follow the table's order, because the active
// layer is stored as an index into them. An empty table stores -1 as its active index.
flatbuffers::Offset<pxvinfo::Layers>
CreateFLayers(flatbuffers::FlatBufferBuilder& builder, const CDovidLayerTable& table,
              const std::vector<flatbuffers::Offset<pxvinfo::Layer>>& offsets)
{
    const auto layers = builder.CreateVector(offsets);
    return pxvinfo::CreateLayers(builder, table.Count() > 0 ? table.ActiveIndex() : -1, layers);
}

// Describes the layers in order, then waits for their tasks before building the list, so a failed
// stream write throws before any description is stored. Progress is reported before each layer:
// three layers give 0, 1 and 2 of 3.
flatbuffers::Offset<pxvinfo::Layers> CreateFLayersBlocking(flatbuffers::FlatBufferBuilder& builder,
                                                           CDovidLayerTable& table,
                                                           pxvpack::PXVPackerEncode& encoder,
                                                           PXVSaveInfo* saveInfo)
{
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> offsets;
    const int n = table.Count();
    offsets.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        if (saveInfo->progress) CallbackStep(saveInfo->progress, i, n);
        offsets.push_back(CreateFLayerOneAsync(builder, table.LayerAt(i), true, &encoder, saveInfo));
    }
    if (!WaitSaveFutures(*saveInfo)) throw PXVError("Binary save error");
    return CreateFLayers(builder, table, offsets);
}

// Writes the RGB and CMYK profiles, reusing the stream of the previous description for the same
// kind. For example, if RGB was in stream 12 and CMYK in 15 and the document now has just RGB, 12
// is rewritten, and 15 is put on the released list. A failed write clears ok but the table is
// still finished; the caller decides what to do.
flatbuffers::Offset<pxvinfo::ICCProfiles> CreateFICCProfiles(flatbuffers::FlatBufferBuilder& builder,
                                                             const CDovidEngineCMS* cms,
                                                             const pxvinfo::PXVInfo* previous,
                                                             pxvpack::PXVPackerEncode& encoder,
                                                             PXVSaveInfo* saveInfo, bool& ok)
{
    int64_t oldRGB = -1, oldCMYK = -1;
    if (const pxvinfo::ICCProfiles* p = previous ? previous->iccProfiles() : nullptr) {
        if (const auto* list = p->profiles()) {
            // The older single-profile fields are read when the list is absent, and there an id of
            // 0 means no profile. An empty list still counts as a list, so the older fields are
            // then ignored.
            for (const pxvinfo::ICCProfile& e : NReadStructs(list))
                (e.kind() == 1 ? oldCMYK : oldRGB) = e.vidx();
        } else if (p->legacyVidx() != 0) {
            (p->legacyKind() == 1 ? oldCMYK : oldRGB) = p->legacyVidx();
        }
    }
    std::vector<pxvinfo::ICCProfile> written;
    auto store = [&](bool has, const std::vector<uint8_t>& data, int64_t& old, uint8_t kind) {
        if (!has || data.empty()) return;
        // The encoder takes the length as an int, so a larger profile is refused before the cast
        // could turn its size into a wrong number.
        if (data.size() > size_t(INT32_MAX)) {
            ok = false;
            return;
        }
        const bool reuse = ValidVidx(old);
        const int64_t vidx = reuse ? old : NewVidx(encoder);
        if (!encoder.AddDataCompress(data.data(), int(data.size()), vidx, reuse)) ok = false;
        // Marking the id as consumed is what separates reused from unused streams: whatever is
        // still valid after both calls below belongs to a profile the document no longer has.
        old = -1; // consumed
        Track(encoder, vidx);
        written.emplace_back(kind, vidx);
    };
    if (cms) {
        store(cms->HasProfileRGB(), cms->ProfileDataRGB(), oldRGB, 0);
        store(cms->HasProfileCMYK(), cms->ProfileDataCMYK(), oldCMYK, 1);
    }
    std::vector<int64_t> unused;
    if (ValidVidx(oldRGB)) unused.push_back(oldRGB);
    if (ValidVidx(oldCMYK)) unused.push_back(oldCMYK);
    // The streams are just listed here. They are freed after the commit, since until then the last
    // committed description still names them.
    saveInfo->released.insert(saveInfo->released.end(), unused.begin(), unused.end());

    const auto profiles = builder.CreateVectorOfStructs(written);
    pxvinfo::ICCProfilesBuilder b(builder);
    if (cms && cms->Enabled()) b.add_enabled(true);
    if (cms && cms->CMYKSoftProof()) b.add_cmykView(true);
    if (cms && !cms->BlackPoint()) b.add_blackPoint(false);
    // An intent outside 1 to 3 is left out, and a reader then gets the schema's default.
    if (cms && cms->Intent() >= 1 && cms->Intent() <= 3) b.add_renderingIntent(uint8_t(cms->Intent()));
    b.add_profiles(profiles);
    return b.Finish();
}

// Builds everything beside the layers and stores the finished description, without committing it.
// previous is the description being replaced, from which stream ids and the redraw id are carried
// over; null means a new store, where new ids are taken. False means that a profile or the
// thumbnail could not be written, and in that case no description is stored.
bool CreateFPXVInfoAndSave(CDovidEngine* engine, flatbuffers::FlatBufferBuilder& builder,
                           flatbuffers::Offset<pxvinfo::Layers> layers, pxvpack::PXVPackerEncode& encoder,
                           const pxvinfo::PXVInfo* previous, PXVSaveInfo* saveInfo)
{
    bool ok = true;
    // 1-2. Rulers and guides (present even when empty), with the guides' colours beside them.
    const auto snaps = CreateFSnaps(builder, engine->snaps);
    std::vector<pxvinfo::Guide> guides;
    // Runs parallel to guides: entry i is the colour of guide i, so both vectors must be filled in
    // the same loop.
    std::vector<uint32_t> guideColors;
    for (const CDovidGuideData& g : engine->guides) {
        guides.emplace_back(g.dir, g.pos);
        guideColors.push_back(g.color.Word());
    }
    const auto guideVector = builder.CreateVectorOfStructs(guides);
    const auto guideColorVector = builder.CreateVector(guideColors);
    // 3. Colour management.
    const auto icc = CreateFICCProfiles(builder, engine->CMS(), previous, encoder, saveInfo, ok);
    // 4. Comic guide.
    flatbuffers::Offset<pxvinfo::ComicGuide> comic;
    const CDovidComicGuide& cg = engine->comicGuide;
    if (cg.inUse) {
        pxvinfo::ComicGuideBuilder b(builder);
        b.add_visible(cg.visible);
        b.add_spread(cg.spread);
        b.add_outerWidth(cg.outerWidth);
        b.add_outerHeight(cg.outerHeight);
        b.add_innerWidth(cg.innerWidth);
        b.add_innerHeight(cg.innerHeight);
        b.add_nuritashi(cg.bleed);
        b.add_spineWidth(cg.spineWidth);
        b.add_dpi(cg.dpi);
        b.add_innerWidthUnit(cg.innerWidthUnit);
        b.add_innerHeightUnit(cg.innerHeightUnit);
        b.add_outerWidthUnit(cg.outerWidthUnit);
        b.add_outerHeightUnit(cg.outerHeightUnit);
        comic = b.Finish();
    }
    // 5. Animation.
    flatbuffers::Offset<pxvinfo::Animation> animation;
    if (const CDovidEngineAnimation* a = engine->Animation(); a && a->Enabled())
        animation = pxvinfo::CreateAnimation(builder, true, a->ShowOnion(), a->FirstFrameAlways(), a->Fps(),
                                             a->OnionNum(), a->LoopOnion());
    // 6. Redraw id and meta stream.
    flatbuffers::Offset<flatbuffers::String> redraw;
    // An id set for this save wins over the stored one. The old string is copied into the new
    // builder with its explicit length, since the buffer it comes from is freed after the save.
    if (saveInfo->hasRedrawId)
        redraw = builder.CreateString(saveInfo->redrawId);
    else if (previous && previous->redrawId())
        redraw = builder.CreateString(previous->redrawId()->c_str(), previous->redrawId()->size());
    // The meta stream is not written here, its id is just carried over. It is tracked because the
    // new description goes on naming it, so collection must not take it for unused.
    const int64_t metaVidx = previous ? previous->metaVidx() : 0;
    Track(encoder, metaVidx);

    // 8. Thumbnail (its stream is written before the root is started: the builder holds one table at a
    // time).
    // A document far wider than high (or the reverse) fits with a side below one pixel: it still gets one.
    NRECT fit = FitRect(512, 512, engine->Width(), engine->Height());
    // A 20000 by 10 document scales by 512/20000, which makes the height about 0.26; with the
    // lower bound the thumbnail is 512 by 1.
    fit.width = std::max(fit.width, 1);
    fit.height = std::max(fit.height, 1);
    CImage32 thumb;
    int64_t thumbVidx = previous && previous->thumbnail() ? previous->thumbnail()->vidx() : -1;
    const bool reuseThumb = ValidVidx(thumbVidx);
    if (!reuseThumb) thumbVidx = NewVidx(encoder);
    if (fit.width > 0 && fit.height > 0 && thumb.Resize(fit.width, fit.height)) {
        CDovidViewMisc::DrawThumbnail(engine, thumb);
        CImageLockPixelGuard<CImage32> lock(&thumb);
        // The pixels go out as one block starting at the first row, 4 bytes each. With sides of at
        // most 512 that is 1,048,576 bytes at the most, so the cast to int below loses nothing.
        const int64_t bytes = int64_t(thumb.Width()) * thumb.Height() * 4;
        if (!encoder.AddDataCompress(thumb.PixelAddress(0, 0), int(bytes), thumbVidx, reuseThumb)) ok = false;
    } else {
        ok = false;
    }
    Track(encoder, thumbVidx);
    // Leaving before the root is started keeps a description from being stored that names a stream
    // whose content was not written.
    if (!ok) return false;

    // 7, 9. The root.
    pxvinfo::PXVInfoBuilder root(builder);
    root.add_width(engine->Width());
    root.add_height(engine->Height());
    root.add_dpi(engine->Dpi());
    if (!engine->CheckerBG()) root.add_checkerBG(false);
    if (engine->CheckerDark()) root.add_checkerDark(true);
    const TBpp32 bg = engine->BackgroundColor();
    // Each channel is stored only when it differs from 255. A background of (255, 0, 255) stores
    // green alone, and a white one stores nothing.
    if (bg.r != 255) root.add_bgColorR(bg.r);
    if (bg.g != 255) root.add_bgColorG(bg.g);
    if (bg.b != 255) root.add_bgColorB(bg.b);
    // One stamp serves both times, so a document without a creation time (0) gets equal creation
    // and update times.
    const uint64_t now = SaveStampSeconds();
    root.add_createTime(engine->CreateTime() != 0 ? engine->CreateTime() : now);
    root.add_updateTime(now);
    root.add_rev(uint32_t(engine->Rev()));
    if (engine->LC() == kLayerChannel16) root.add_channel16(true);
    // A FlatBuffers struct is copied inline into the open table, so a local object is enough here
    // and no offset is needed.
    const pxvinfo::Thumbnail thumbnail(thumb.Width(), thumb.Height(), thumbVidx);
    root.add_thumbnail(&thumbnail);
    root.add_snaps(snaps);
    root.add_guides(guideVector);
    root.add_guideColors(guideColorVector);
    root.add_iccProfiles(icc);
    if (!comic.IsNull()) root.add_comicGuide(comic);
    if (!animation.IsNull()) root.add_animation(animation);
    if (!layers.IsNull()) root.add_layers(layers);
    if (!redraw.IsNull()) root.add_redrawId(redraw);
    root.add_metaVidx(metaVidx);
    builder.Finish(root.Finish());
    // 10.
    SavePXVInfo(encoder, builder, previous != nullptr);
    return true;
}

// Writes the whole document into a new store but leaves the commit to the caller. Tasks are joined
// on the failing ways out as well, so the caller may discard or drop the pending entries at once.
bool SaveAsPXVInternal(CDovidEngine* engine, pxvpack::PXVPackerEncode& encoder, PXVSaveInfo* saveInfo)
{
    pagestore::PageStore* store = encoder.Store();
    if (engine == nullptr || saveInfo == nullptr || store == nullptr) return false;
    try {
        {
            // Stream 0 is the description's: no other stream may take it.
            std::lock_guard<std::mutex> lock(encoder.Mutex());
            if (!store->TakeVidx(0) && store->IsMappedVidx(0)) return false; // not a new store
        }
        flatbuffers::FlatBufferBuilder builder(1024);
        const auto layers = CreateFLayersBlocking(builder, engine->LayerTable(), encoder, saveInfo);
        const bool ok = CreateFPXVInfoAndSave(engine, builder, layers, encoder, nullptr, saveInfo);
        // The profile releases are joined too: nothing of this save runs on after it.
        return WaitSaveFutures(*saveInfo) && ok;
    } catch (const std::exception& e) {
        // Memory that ran out on this thread is noted here; the same shortage inside a task is
        // noted by WaitSaveFutures.
        if (dynamic_cast<const std::bad_alloc*>(&e)) saveInfo->memoryShort = true;
        WaitSaveFutures(*saveInfo);
        return false;
    }
}

// Saves into a store that the document then goes on using. The document's lock is held from the
// first layer to the commit, so that what is written and what is attached are the same state.
bool SaveAsPXVAndAttach(CDovidEngine* engine, pxvpack::PXVPackerEncode& encoder, PXVSaveInfo* saveInfo)
{
    if (engine == nullptr || saveInfo == nullptr) return false;
    std::lock_guard<CDrawMutex> documentLock(engine->DrawLock());
    saveInfo->attach = true;
    if (!SaveAsPXVInternal(engine, encoder, saveInfo)) {
        saveInfo->DiscardPending(encoder);
        return false;
    }
    try {
        // On a failed commit CommitPXVSave has already discarded the pending streams before it
        // throws, so nothing is left to undo in the handler.
        CommitPXVSave(encoder, *saveInfo);
    } catch (const std::exception&) {
        return false;
    }
    // The document now lives in this store: a deleted layer hands its streams over for release.
    engine->LayerTable().SetFinalizeStreams(true);
    return true;
}

// The order matters: join the tasks, commit, hand the new stream lists to the document, then free
// the replaced streams. A failure up to the commit discards the pending entries and throws,
// leaving the document's lists unchanged.
void CommitPXVSave(pxvpack::PXVPackerEncode& encoder, PXVSaveInfo& saveInfo)
{
    // Both tests are needed: the futures may have been joined by an earlier call, in which case
    // the wait returns true and failed alone still tells of the error.
    if (!WaitSaveFutures(saveInfo) || saveInfo.failed) {
        saveInfo.DiscardPending(encoder);
        throw PXVError("Binary save error");
    }
    try {
        encoder.CommitWithStreamGc();
    } catch (...) {
        saveInfo.DiscardPending(encoder);
        throw;
    }
    saveInfo.ApplyCommitted();
    if (!saveInfo.released.empty()) {
        // Freed in the working state only: the next commit publishes it.
        Future<bool> released = NReleaseStreamsAsync(encoder, std::move(saveInfo.released));
        saveInfo.released.clear();
        FutureBlocker::Wait(released);
    }
}

// Stores a description around layer tables that the caller has already built in this builder. The
// current description is loaded first, so that its profile, thumbnail and meta streams are carried
// over. There is no commit and no discard here; both are left to the caller, also after the
// exception.
void SavePXVWithLayerVec(CDovidEngine* engine, flatbuffers::FlatBufferBuilder& builder,
                         const std::vector<flatbuffers::Offset<pxvinfo::Layer>>& offsets,
                         pxvpack::PXVPackerEncode& encoder, PXVSaveInfo* saveInfo)
{
    std::lock_guard<CDrawMutex> documentLock(engine->DrawLock());
    TDescription current;
    current.loaded = LoadPXVInfo(&encoder);
    const auto layers = CreateFLayers(builder, engine->LayerTable(), offsets);
    if (!CreateFPXVInfoAndSave(engine, builder, layers, encoder, current.loaded.root, saveInfo))
        throw PXVError("Binary save error");
}

// Rebuilds the description of the store the document is attached to, including its layer tables.
// Tasks are joined twice: before the layer list is built, so that a failed one stops the work
// before a description is stored, and again at the end for whatever was added since. The caller
// commits.
void OverwritePXVInfo(CDovidEngine* engine, flatbuffers::FlatBufferBuilder& builder,
                      pxvpack::PXVPackerEncode& encoder, PXVSaveInfo& saveInfo)
{
    std::lock_guard<CDrawMutex> documentLock(engine->DrawLock());
    saveInfo.onlyEdited = true;
    saveInfo.attach = true;
    TDescription current;
    current.loaded = LoadPXVInfo(&encoder);
    CDovidLayerTable& table = engine->LayerTable();
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> offsets;
    for (int i = 0; i < table.Count(); ++i)
        offsets.push_back(
            CreateFLayerOneAfterOptimize(builder, table.LayerAt(i), false, &encoder, &saveInfo));
    if (!WaitSaveFutures(saveInfo)) throw PXVError("StreamDelete error: IO error.");
    const auto layers = CreateFLayers(builder, table, offsets);
    const bool ok = CreateFPXVInfoAndSave(engine, builder, layers, encoder, current.loaded.root, &saveInfo);
    if (!WaitSaveFutures(saveInfo) || !ok) throw PXVError("StreamDelete error: IO error.");
}

// Writes a copy to a temporary file that takes the place of path when the save is committed. The
// document keeps the streams it had, whatever the outcome.
bool SaveAsPXVWithoutAttach(CDovidEngine* engine, const nstring& path, PXVSaveInfo* saveInfo)
{
    if (engine == nullptr || saveInfo == nullptr) return false;
    std::lock_guard<CDrawMutex> documentLock(engine->DrawLock());
    saveInfo->attach = false;
    CSafeSave save;
    if (!save.Begin(path)) return false;
    bool written = false;
    {
        // The inner scope destroys the encoder before save.Commit runs, so it no longer holds the
        // temporary file when that file is put in place.
        pxvpack::PXVPackerEncode encoder;
        encoder.streamGc = true;
        if (!encoder.Open(save.Temp())) return false;
        if (SaveAsPXVInternal(engine, encoder, saveInfo)) {
            try {
                encoder.CommitWithStreamGc();
                written = true;
            } catch (const std::exception&) {
            }
        }
        // The pending lists name streams of the temporary store. They are dropped instead of
        // applied, because the document is not attached to that store.
        saveInfo->pending.clear();
    }
    return save.Commit(written);
}

} // namespace vesk
