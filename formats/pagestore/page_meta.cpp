/*
 * Reads and changes the meta stream, which holds the video segment list, the font records and the
 * time-lapse state. A change loads all fields, alters some, writes the whole stream at the vidx
 * ChooseMetaVidx picks, and then has the description name that vidx. Releasing a snapshot also
 * sorts out the pages it kept. The packer's mutex is a plain std::mutex that the writing helpers
 * lock themselves, so calling one with it held would deadlock. Changes stay in the working state;
 * nothing here commits.
 */
#include "formats/pagestore/page_meta.h"

#include <mutex>
#include <set>
#include <unordered_map>

#include "formats/pagestore/page_copier.h"
#include "formats/pagestore/page_timelapse.h"

namespace vesk {

namespace {

using pagestream::MallocBuffer;

// A loaded description that frees its buffer on every way out.
struct TInfo
{
    // root points into the buffer hold owns, so it must not be used after the TInfo is gone.
    explicit TInfo(PXVInfoBuffer loaded) : hold(loaded.buffer), root(loaded.root) {}
    MallocBuffer hold;
    const pxvinfo::PXVInfo* root;
};

// Turns a null packer or a packer without a store into a PXVError before anything is dereferenced.
// It takes no lock, so it may be called with or without the mutex held.
pagestore::PageStore* StoreOf(pxvpack::PXVPackerEncode* packer)
{
    if (!packer || !packer->Store()) throw PXVError("packer: no store is open.");
    return packer->Store();
}

// Streams the meta stream may name for deletion: never the description (0) nor the meta stream itself,
// whatever a damaged file lists.
bool Deletable(int64_t vidx, int64_t metaVidx)
{
    // The test above 0 also stops -1, the value for "no snapshot". A metaVidx of 0 means there is
    // no meta stream, and then only this first test matters.
    return vidx > 0 && vidx != metaVidx;
}

// Deletes the streams only; the caller still has to clear and store the list. With segments {5, 0,
// 7} and a meta stream at 7, only 5 is deleted.
void DeleteSegments(pxvpack::PXVPackerEncode* packer, const std::vector<int64_t>& segments, int64_t metaVidx)
{
    std::vector<int64_t> list;
    for (int64_t vidx : segments)
        if (Deletable(vidx, metaVidx)) list.push_back(vidx);
    pagestore::PageStore* store = StoreOf(packer);
    std::lock_guard<std::mutex> lock(packer->Mutex());
    packer->SetModified(true);
    pxvpack::DeleteStreams(store, list); // a vidx listed twice is freed once
}

// Drops the snapshot the fields name, if any; one that names a stream it must not delete only loses its
// protection.
void DropSnapshot(pxvpack::PXVPackerEncode* packer, PXVMetaFields& fields, int64_t metaVidx)
{
    if (fields.snapshotEntriesVidx == -1) return;
    if (Deletable(fields.snapshotEntriesVidx, metaVidx)) {
        // This call locks the mutex itself, so it must not be held here; the other branch needs
        // its own lock.
        ReleaseTimelapseSnapshot(packer, fields.snapshotEntriesVidx);
    } else {
        std::lock_guard<std::mutex> lock(packer->Mutex());
        StoreOf(packer)->ResetSnapshotPages({});
    }
    // Changed in memory only. Until the caller writes the fields, the stored meta stream still
    // names the snapshot.
    fields.snapshotEntriesVidx = -1;
}

// The enabled switch alone does not count: a store with time-lapse on but no segments, streams or
// snapshot gives false.
bool HasTimelapseData(const PXVMetaFields& fields)
{
    return !fields.vsVidxes.empty() || !fields.timelapseVidxes.empty() || fields.snapshotEntriesVidx >= 0;
}

// Writes the meta stream chosen from info and names it in the description (rewritten only when new).
void StoreFields(pxvpack::PXVPackerEncode* packer, const pxvinfo::PXVInfo* info, const PXVMetaFields& fields)
{
    const pxvpack::SVidx meta = ChooseMetaVidx(packer, info);
    // The stream comes first, so a write that throws never leaves the description naming a stream
    // that was not written.
    WritePXVMetaFields(packer, meta.vidx, meta.existing, fields);
    copypxvinfo::RewritePXVInfo(packer, info, meta.vidx);
}

} // namespace

// Replaces the whole stream, so fields must be a complete set, normally loaded just before;
// whatever is left empty in it is lost from the store.
void WritePXVMetaFields(pxvpack::PXVPackerEncode* packer, int64_t vidx, bool existing,
                        const PXVMetaFields& fields)
{
    pagestore::PageStore* store = StoreOf(packer);
    flatbuffers::FlatBufferBuilder b(1024);
    // FlatBuffers does not allow nesting while a table is being built, so every vector, string and
    // sub-table is finished before the table that refers to it.
    const auto segments = b.CreateVector(fields.vsVidxes);
    std::vector<flatbuffers::Offset<pxvmeta::FontMeta>> fonts;
    fonts.reserve(fields.fontMetas.size());
    for (const FontMeta& font : fields.fontMetas) {
        // With their byte length: a zero byte inside survives.
        const auto first = b.CreateString(font.first.data(), font.first.size());
        const auto second = b.CreateString(font.second.data(), font.second.size());
        fonts.emplace_back(CreateFontMetaRecord(b, first, second).o);
    }
    const auto fontVector = b.CreateVector(fonts);
    const auto timelapseVidxes = b.CreateVector(fields.timelapseVidxes);
    const flatbuffers::Offset<pxvmeta::TimelapseV2> timelapse(
        CreateTimelapseRecord(b, fields.timelapseV2Enabled, timelapseVidxes, fields.snapshotEntriesVidx).o);
    b.Finish(pxvmeta::CreatePXVMeta(b, segments, fontVector, timelapse));
    // Checked before the store is touched, so an oversized set leaves the old stream in place.
    if (b.GetSize() > size_t(kDescriptionMaxSize)) throw PXVError("Binary save error");

    // Building the buffer needs no store access, so the lock covers only the stream write.
    std::lock_guard<std::mutex> lock(packer->Mutex());
    packer->SetModified(true);
    pagestream::StreamWriter writer(store, vidx,
                                    existing ? pagestream::StreamWriter::TStart::Rewrite
                                             : pagestream::StreamWriter::TStart::Fresh);
    writer.Write(b.GetBufferPointer(), int(b.GetSize()));
    writer.Close();
}

// Gives the stream the description names, or allocates one when info is null or its value is 0 or
// -1. Until the description names the new vidx, another call with the same info allocates again,
// so callers keep the result and pass it on.
pxvpack::SVidx ChooseMetaVidx(pxvpack::PXVPackerEncode* packer, const pxvinfo::PXVInfo* info)
{
    const int64_t stored = info ? info->metaVidx() : 0;
    if (stored != 0 && stored != -1) return pxvpack::SVidx{stored, true};
    // Called only for its check: it throws before a null packer is dereferenced for the mutex.
    StoreOf(packer);
    std::lock_guard<std::mutex> lock(packer->Mutex());
    return pxvpack::SVidx{packer->AllocVidx(), false};
}

// The sizes are written only on success; a description without a thumbnail gives false and leaves
// them alone.
bool GetPXVThumbSize(const nstring& path, int* width, int* height)
{
    pxvpack::PXVPackerDecode decoder;
    if (!width || !height || !decoder.Open(path)) return false;
    try {
        const TInfo info(LoadPXVInfo(&decoder));
        const pxvinfo::Thumbnail* thumb = info.root->thumbnail();
        if (!thumb) return false;
        *width = thumb->width();
        *height = thumb->height();
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

bool ReadRedrawId(std::string& out, const nstring& path)
{
    pxvpack::PXVPackerDecode decoder;
    if (!decoder.Open(path)) return false;
    try {
        const TInfo info(LoadPXVInfo(&decoder));
        const flatbuffers::String* id = info.root->redrawId();
        // A description without the id is still a success and clears out. The explicit length
        // keeps zero bytes inside the id.
        out = id ? std::string(id->data(), id->size()) : std::string();
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// A file that cannot be opened or read throws here, so that false means the file really holds no
// time-lapse data.
bool ContainsTimelapseV2(const nstring& path)
{
    pxvpack::PXVPackerDecode decoder;
    if (!decoder.Open(path)) throw PXVError("failed to open pxv file");
    return HasTimelapseData(LoadPXVMetaFields(&decoder));
}

// Takes no lock; the caller holds the mutex so the table cannot change during the walk. LastVidx
// is included. Entries 0 to 5, 1 to 0 and 2 to 9 give the pairs (0, 5) and (2, 9).
pxvpack::SnapshotEntries CollectMappedEntries(pagestore::PageStore* store)
{
    pxvpack::SnapshotEntries entries;
    const pagestore::PageEntries& table = store->WorkingEntries();
    for (int64_t vidx = 0; vidx <= table.LastVidx(); ++vidx)
        if (const int64_t fidx = table.EntryFidx(vidx); fidx != 0) entries.emplace_back(vidx, fidx);
    return entries;
}

// Ends the protection of a snapshot's pages, frees vidxes that exist only to hold such a page, and
// deletes the stream listing them. Must be called without the mutex. The meta fields still name
// the snapshot afterwards, so the caller clears and stores them.
void ReleaseTimelapseSnapshot(pxvpack::PXVPackerEncode* packer, int64_t entriesVidx)
{
    pagestore::PageStore* store = StoreOf(packer);
    int64_t metaVidx = 0;
    {
        const TInfo info(LoadPXVInfo(packer));
        metaVidx = info.root->metaVidx();
    }
    pxvpack::SnapshotEntries entries;
    // The list must be read before its stream is deleted. If it cannot be read, it counts as
    // empty: protection is still lifted and the stream still deleted.
    try {
        pagestore::ReadOnlyPageStoreAdapter view(store);
        ReadSnapshotEntryStream(entries, view, entriesVidx);
    } catch (const PXVError&) {
        entries.clear();
    }
    std::lock_guard<std::mutex> lock(packer->Mutex());
    packer->SetModified(true);
    store->ResetSnapshotPages({});
    if (!entries.empty()) {
        const pagestore::PageEntries& table = store->WorkingEntries();
        // The table turned round, from page to the vidx that holds it now, so each snapshot entry
        // is looked up without another walk.
        std::unordered_map<int64_t, int64_t> holderOf;
        for (int64_t vidx = 0; vidx <= table.LastVidx(); ++vidx)
            if (const int64_t fidx = table.EntryFidx(vidx); fidx != 0) holderOf[fidx] = vidx;
        std::set<int64_t> keepAlive;
        for (const auto& [vidx, fidx] : entries) {
            // If the snapshot has (4, 20) and vidx 4 is still at page 20, the page is live and
            // stays. If vidx 4 has moved to 31 and vidx 90 holds page 20, then 90 goes into
            // keepAlive and is freed below.
            if (table.InTable(vidx) && table.EntryFidx(vidx) == fidx) continue; // still its own page
            const auto it = holderOf.find(fidx);
            // A stale or damaged snapshot may name a page that a stream the store needs holds now.
            if (it != holderOf.end() && it->second != entriesVidx && Deletable(it->second, metaVidx))
                keepAlive.insert(it->second);
        }
        // With nothing protected now, their pages simply become free at the next commit.
        for (int64_t vidx : keepAlive)
            store->FreeVPage(vidx);
    }
    // The entries stream is left out of keepAlive because it is deleted here as a whole.
    if (Deletable(entriesVidx, metaVidx)) pagestream::DeleteStream(store, entriesVidx);
}

// Errors pass through, unlike in the yes-or-no queries below, so an empty list is not mistaken for
// a damaged store.
std::vector<int64_t> VideoSegmentReader::ReadSegmentVidxes()
{
    return LoadPXVMetaFields(store).vsVidxes;
}

// The caller owns the reader and hands it back through CloseStream.
pagestream::StreamReader* VideoSegmentReader::OpenStream(int64_t vidx)
{
    return new pagestream::StreamReader(store, vidx);
}

int VideoSegmentReader::Read(pagestream::StreamReader* reader, uint8_t* buffer, int size)
{
    return reader ? reader->Read(buffer, size) : 0;
}

void VideoSegmentReader::CloseStream(pagestream::StreamReader* reader)
{
    delete reader;
}

// An unreadable store answers false here, where the function of the same name that takes a path
// throws.
bool VideoSegmentReader::ContainsTimelapseV2()
{
    try {
        return HasTimelapseData(LoadPXVMetaFields(store));
    } catch (const PXVError&) {
        return false;
    }
}

bool VideoSegmentReader::ReadTimelapseV2Enabled()
{
    try {
        return LoadPXVMetaFields(store).timelapseV2Enabled;
    } catch (const PXVError&) {
        return false;
    }
}

// An error gives an empty list, so the caller cannot tell it from a snapshot without entries.
pxvpack::SnapshotEntries VideoSegmentReader::ReadTimelapseSnapshotEntries()
{
    try {
        return LoadTimelapseSnapshotEntries(store);
    } catch (const PXVError&) {
        return {};
    }
}

// Writes the start marker at once, so the stream exists when OpenStream later starts it in Rewrite
// mode. The new vidx is not in the stored list until the caller adds it.
int64_t VideoSegmentWriter::AllocNewSegment()
{
    pagestore::PageStore* store = StoreOf(packer);
    std::lock_guard<std::mutex> lock(packer->Mutex());
    const int64_t vidx = packer->AllocVidx();
    pagestream::StreamWriter writer(store, vidx, pagestream::StreamWriter::TStart::Fresh);
    writer.Write(kSegmentStartMarker, int(sizeof(kSegmentStartMarker)));
    writer.Close();
    return vidx;
}

// The lock ends with this call and is taken again for each Write and for CloseStream, so other
// work on the packer can run in between. The caller owns the writer until CloseStream deletes it.
pagestream::StreamWriter* VideoSegmentWriter::OpenStream(int64_t vidx)
{
    pagestore::PageStore* store = StoreOf(packer);
    std::lock_guard<std::mutex> lock(packer->Mutex());
    packer->SetModified(true);
    return new pagestream::StreamWriter(store, vidx, pagestream::StreamWriter::TStart::Rewrite);
}

void VideoSegmentWriter::Write(pagestream::StreamWriter* writer, const uint8_t* data, int size)
{
    if (!writer) return;
    std::lock_guard<std::mutex> lock(packer->Mutex());
    writer->Write(data, size);
}

void VideoSegmentWriter::CloseStream(pagestream::StreamWriter* writer)
{
    if (!writer) return;
    std::lock_guard<std::mutex> lock(packer->Mutex());
    writer->Close();
    delete writer;
}

// Stores the list in the meta stream and leaves the description alone. The returned vidx may be
// new, and then the caller must put it into the description, as WriteVSVidxesToPXVInfo does.
int64_t VideoSegmentWriter::WriteVSVidxesToPXVMeta(const pxvinfo::PXVInfo* info,
                                                   const std::vector<int64_t>& vidxes)
{
    const pxvpack::SVidx meta = ChooseMetaVidx(packer, info);
    PXVMetaFields fields = LoadPXVMetaFields(packer);
    fields.vsVidxes = vidxes;
    WritePXVMetaFields(packer, meta.vidx, meta.existing, fields);
    return meta.vidx;
}

void VideoSegmentWriter::WriteVSVidxesToPXVInfo(const std::vector<int64_t>& vidxes)
{
    const TInfo info(LoadPXVInfo(packer));
    const int64_t metaVidx = WriteVSVidxesToPXVMeta(info.root, vidxes);
    copypxvinfo::RewritePXVInfo(packer, info.root, metaVidx);
}

// Appends without looking for repeats: {3, 5} and {5, 8} are stored as {3, 5, 5, 8}.
void VideoSegmentWriter::AddSegmentVidxesToPXVInfo(const std::vector<int64_t>& vidxes)
{
    std::vector<int64_t> list = LoadPXVMetaFields(packer).vsVidxes;
    list.insert(list.end(), vidxes.begin(), vidxes.end());
    WriteVSVidxesToPXVInfo(list);
}

// Deletes the streams while the list is still known, then stores an empty list. The inner block
// frees this description before the last call loads its own.
void VideoSegmentWriter::DeleteAllSegments()
{
    {
        const TInfo info(LoadPXVInfo(packer));
        DeleteSegments(packer, LoadPXVMetaFields(packer).vsVidxes, info.root->metaVidx());
    }
    WriteVSVidxesToPXVInfo({});
}

bool VideoSegmentWriter::WriteTimelapseV2Enabled(bool enable)
{
    try {
        const TInfo info(LoadPXVInfo(packer));
        PXVMetaFields fields = LoadPXVMetaFields(packer);
        // Already on means nothing to do; already off does too, unless a snapshot is still named.
        // Off with snapshot 12 stored goes on and drops it.
        if (enable == fields.timelapseV2Enabled && (enable || fields.snapshotEntriesVidx == -1)) return true;
        // Switching off gives up the snapshot but keeps the segments. Switching on takes no new
        // snapshot; ResetTimelapseV2 does that.
        if (!enable) DropSnapshot(packer, fields, info.root->metaVidx());
        fields.timelapseV2Enabled = enable;
        StoreFields(packer, info.root, fields);
        return true;
    } catch (const PXVError&) {
        return false;
    }
}

// Starts the time-lapse over: old segments and snapshot go, and with enable set the present page
// table becomes the new snapshot. After a PXVError the steps already taken stay in the working
// state.
bool VideoSegmentWriter::ResetTimelapseV2(bool enable)
{
    try {
        const TInfo info(LoadPXVInfo(packer));
        PXVMetaFields fields = LoadPXVMetaFields(packer);
        pagestore::PageStore* store = StoreOf(packer);
        const int64_t metaVidx = info.root->metaVidx();
        DeleteSegments(packer, fields.vsVidxes, metaVidx);
        fields.vsVidxes.clear();
        if (fields.snapshotEntriesVidx != -1) {
            DropSnapshot(packer, fields, metaVidx);
        } else {
            std::lock_guard<std::mutex> lock(packer->Mutex());
            // Lifts protection even when no snapshot is named, so none is left over from an
            // earlier state.
            store->ResetSnapshotPages({});
        }
        if (enable) {
            std::lock_guard<std::mutex> lock(packer->Mutex());
            // Collected before the vidx of the entries stream is allocated, so the snapshot does
            // not list its own stream. The lock is held until that stream is closed, which keeps
            // other writers from changing the table before its pages are protected.
            const pxvpack::SnapshotEntries entries = CollectMappedEntries(store);
            if (entries.empty()) {
                fields.timelapseV2Enabled = false;
            } else {
                std::vector<int64_t> fidxes;
                fidxes.reserve(entries.size());
                for (const auto& entry : entries)
                    fidxes.push_back(entry.second);
                store->ResetSnapshotPages(fidxes);
                const std::vector<uint8_t> bytes = EncodeSnapshotEntries(entries);
                const int64_t vidx = packer->AllocVidx();
                pagestream::StreamWriter writer(store, vidx, pagestream::StreamWriter::TStart::Fresh);
                writer.Write(bytes.data(), int(bytes.size()));
                writer.Close();
                fields.snapshotEntriesVidx = vidx;
            }
        }
        // Switching off always counts as done; switching on needs a snapshot. With an empty page
        // table, enable is true but taken is false, so the state is stored as off and the caller
        // gets false.
        const bool taken = !enable || fields.snapshotEntriesVidx != -1;
        fields.timelapseV2Enabled = enable && taken;
        // Runs after the block above has released the mutex, because StoreFields locks it again.
        StoreFields(packer, info.root, fields);
        return taken;
    } catch (const PXVError&) {
        return false;
    }
}

} // namespace vesk
