/*
 * Keeps image memory in handles that can leave memory for a paging file while unlocked and come
 * back at the next Lock. A handle starts as a heap block; its first purge writes it to the file,
 * and from then on it alternates between a shared mapping of those file pages and no memory at
 * all. PagedHandleAllocator chooses an allocator by block size, which hands out either whole-page
 * handles or slots cut from a shared master handle. Freed handles are parked with their memory
 * still counted, until a clean-up or trim releases them. Mutexes are taken in the order handle,
 * size table, allocator, paging file; a purge already holds the allocator's, so it only tries the
 * handle's.
 */
#include "vesk/memory/mem_handle_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/singleinstance/signal_end.h"
#include "vesk/core/assert.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

namespace vesk {

using namespace paged_allocator;

namespace {

constexpr int64_t kMiB = 1048576;
// A goal too large to be reached, so that CleanFreeList runs until the free list is empty.
constexpr int64_t kUnlimited = 0x640000000000; // 100 TiB
// From this size on a block gets pages of its own: rounding up then wastes less than one page out
// of more than ten.
constexpr size_t kSlaveLimit = 0xA0000;        // 640 KiB
// The most one page-out step asks for before TrimUnlockedMemory looks at its cancel callback
// again.
constexpr size_t kTrimStep = 0x1000000;        // 16 MiB

// Converts one char at a time because nchar may be wide; that holds only for ASCII text, which is
// what the report writes.
void Put(std::basic_ostream<nchar>& out, const std::string& text)
{
    for (char c : text)
        out << nchar(c);
}

std::string Num(int64_t v)
{
    return std::to_string(v);
}

} // namespace

NormalHandle::NormalHandle(uint8_t* memory, size_t bytes, NormalHandleAllocator* allocator)
    : data(memory), size(bytes), owner(allocator)
{
}

// Releases neither the memory nor the file pages. FinalizeMemory has to run first, as the
// free-list clean-up does.
NormalHandle::~NormalHandle()
{
    state = kDestroyed;
}

int NormalHandle::State()
{
    std::lock_guard<NMutex> lock(mutex);
    return state;
}

// Returns the block's address, mapping it back from the paging file if it was purged. The address
// holds only until Unlock, since a later purge drops the memory and the next mapping may lie
// elsewhere. Throws when the mapping fails, with the lock count restored.
uint8_t* NormalHandle::Lock()
{
    std::lock_guard<NMutex> lock(mutex);
    // Raised under the mutex before the state is read: TryPurgeMemory tests the count under the
    // same mutex, so the block cannot be paged out between this check and the caller's use of it.
    lockCount.fetch_add(1);
    if (state != kPagedOut) return data;
    try {
        HeapStats& stats = *NImageHeapStats();
        stats.RefreshWatermarks();
        // Room is made before the block comes back. Parked handles go first because that needs no
        // file writes; live handles are paged out only if resident memory is still above the mark.
        // This handle cannot be chosen itself, as its count is already raised and it is not in the
        // resident set.
        if (stats.Resident() > stats.highWatermark.load()) {
            PagedHandleAllocator* all = PagedHandleAllocator::Get();
            all->CleanFreeList(stats);
            stats.RefreshWatermarks();
            if (stats.Resident() > stats.highWatermark.load()) all->PurgeHandles(stats);
        }
        uint8_t* p = owner->RemapHandle(this, fileOffset, size / kPageSize);
        data = p;
        state = kMapped;
        // Only purged changes. The block stayed in total while it was out, and malloced is not
        // raised because the memory is now a file mapping rather than heap.
        stats.purged.fetch_sub(int64_t(size));
        return p;
    } catch (...) {
        lockCount.fetch_sub(1);
        throw;
    }
}

// Needs no mutex: a purge that still sees the old count merely skips this handle for now.
void NormalHandle::Unlock()
{
    lockCount.fetch_sub(1);
}

// Returns 0 when nothing was released, 1 when a mapping was dropped and 2 when a heap block was
// written out and freed; PurgeHandles lowers malloced only for 2. The mutex is only tried, because
// the caller holds the allocator's mutex while a thread in Lock may hold this one and be waiting
// for that.
int NormalHandle::TryPurgeMemory(PagerMapper& mapper)
{
    std::unique_lock<NMutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock() || lockCount.load() > 0) return 0;
    if (state == kMapped) {
        // The view is a shared mapping: the file already holds the content.
        if (NMunmap(data, int64_t(size)) != 0) return 0;
        data = nullptr;
        state = kPagedOut;
        return 1;
    }
    if (state != kHeap) return 0;
    int64_t offset = 0;
    try {
        offset = mapper.StorePage(data, size / kPageSize);
    } catch (const std::exception&) {
        return 0; // stays in memory; the purge goes on with the next handle
    }
    // Freed only after StorePage has returned, so a failed write leaves the heap copy as the valid
    // content.
    std::free(data);
    data = nullptr;
    fileOffset = offset;
    state = kPagedOut;
    return 2;
}

// Gives back whatever the handle holds, in memory and in the file, and returns the state it found
// so that the caller can correct the counters. It takes no lock and leaves the state as it was, so
// it is for parked handles that are deleted straight afterwards; a second call would release the
// same memory or file pages again.
int NormalHandle::FinalizeMemory(PagerMapper& mapper)
{
    const int found = state;
    switch (found) {
    case kHeap:
        std::free(data);
        break;
    case kMapped:
        NMunmap(data, int64_t(size));
        // A mapped handle still owns its file pages, since it is purged again by just unmapping,
        // so they are returned along with the view.
        mapper.Holes().FreePage(fileOffset, size / kPageSize);
        break;
    case kPagedOut:
        mapper.Holes().FreePage(fileOffset, size / kPageSize);
        break;
    default:
        throw std::runtime_error("Never reached here.");
    }
    data = nullptr;
    return found;
}

// The division drops any remainder: a master of 1 MiB with slots of 100 KiB has 10 slots and
// leaves 24 KiB at its end unused.
MasterHandle::MasterHandle(uint8_t* memory, size_t bytes, NormalHandleAllocator* allocator, size_t slotBytes)
    : NormalHandle(memory, bytes, allocator), slotSize(slotBytes), slotCount(int(bytes / slotBytes)),
      freeSlots(bytes / slotBytes, true)
{
}

int MasterHandle::TakeFirstFreeSlot()
{
    for (size_t i = 0; i < freeSlots.size(); ++i) {
        if (freeSlots[i]) {
            freeSlots[i] = false;
            return int(i);
        }
    }
    return -1;
}

size_t MasterHandle::FreeSlotCount() const
{
    return size_t(std::count(freeSlots.begin(), freeSlots.end(), true));
}

namespace paged_allocator {

// First fit by lowest offset; -1 means that no single hole is large enough, and StorePage then
// extends the file. The pages are cut from the end of the hole so that its map key stays valid: a
// hole of 5 pages at offset 0 asked for 2 shrinks to 3 and yields the offset of page 3.
int64_t FreeList::AllocFreePage(size_t pages)
{
    std::lock_guard<NMutex> lock(mutex);
    for (auto it = holes.begin(); it != holes.end(); ++it) {
        if (it->second < pages) continue;
        const int64_t offset = it->first;
        if (it->second == pages) {
            holes.erase(it);
            return offset;
        }
        it->second -= pages;
        return offset + int64_t(it->second * kPageSize);
    }
    return -1;
}

// Merges the freed range with the holes that touch it, so that no two holes in the map are
// adjacent. With holes at page 0 (2 pages) and page 5 (1 page), freeing 3 pages at page 2 first
// absorbs the later hole, making 4, and then extends the earlier one to 6.
void FreeList::FreePage(int64_t offset, size_t pages)
{
    if (pages == 0) return;
    std::lock_guard<NMutex> lock(mutex);
    auto next = holes.lower_bound(offset);
    if (next != holes.end() && next->first == offset + int64_t(pages * kPageSize)) {
        pages += next->second;
        next = holes.erase(next);
    }
    if (next != holes.begin()) {
        auto prev = std::prev(next);
        if (prev->first + int64_t(prev->second * kPageSize) == offset) {
            prev->second += pages;
            return;
        }
    }
    holes.emplace_hint(next, offset, pages);
}

std::map<int64_t, size_t> FreeList::Holes()
{
    std::lock_guard<NMutex> lock(mutex);
    return holes;
}

namespace {

// Names of the paging files this process has open, so that a sweep never takes another mapper's file.
// Never destroyed: the process-wide paging file is closed at exit, after the other statics are gone.
struct TPagerNames
{
    NMutex mutex;
    std::set<std::string> names;
};
TPagerNames& Pagers()
{
    static TPagerNames* pagers = new TPagerNames;
    return *pagers;
}
// The caller holds Pagers().mutex for as long as it uses the set.
std::set<std::string>& PagerNames()
{
    return Pagers().names;
}

// The process id in a paging-file name ("<kFileName>.<pid>" or "<kFileName>.<pid>.<n>"); 0 for the bare
// name, -1 for a name that is not a paging file.
long PagerFilePid(const std::string& name)
{
    const std::string prefix = PagerMapper::kFileName;
    if (name.compare(0, prefix.size(), prefix) != 0) return -1;
    if (name.size() == prefix.size()) return 0;
    if (name[prefix.size()] != '.') return -1;
    size_t i = prefix.size() + 1;
    long pid = 0;
    size_t digits = 0;
    // Ten digits at most keep the sum within a 64-bit long. An eleventh digit is left in place and
    // fails the test for a dot below, so the name is rejected.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 10; ++i, ++digits)
        pid = pid * 10 + (name[i] - '0');
    if (digits == 0 || pid <= 0) return -1;
    if (i == name.size()) return pid;
    if (name[i] != '.' || i + 1 == name.size()) return -1;
    for (++i; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return -1;
    return pid;
}

// Removes the paging files of runs that have ended. A file of a live process (or of this one's current
// mappers) stays.
void RemoveStalePagerFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const long pid = PagerFilePid(name);
        if (pid < 0 || PagerNames().count(folder + name)) continue;
        // Signal 0 only asks whether the process exists, and an error other than ESRCH counts as
        // alive. A file with this process's own id that is not registered must come from an ended
        // run whose id has been reused.
        bool ended = pid == 0 || pid == long(::getpid()) || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
        if (ended) stale.push_back(folder + name);
    }
    ::closedir(dir);
    for (const std::string& p : stale)
        ::unlink(p.c_str());
}

} // namespace

// The name is unregistered only after the file is gone. While it is registered, Open skips it, so
// another mapper cannot create a file of that name which this destructor would then remove.
PagerMapper::~PagerMapper()
{
    if (fd < 0) return;
    kv::NDisown(signalSlot);
    NClose(fd);
    NRemoveFile(path);
    {
        std::lock_guard<NMutex> lock(Pagers().mutex);
        PagerNames().erase(nstring_to_utf8(path));
    }
    // The process-wide paging file goes at the very end of the program, after everything else it kept in
    // the private temporary folder.
    if (!openedIn.empty()) NEndTempFolder(openedIn);
}

// Creates a new paging file after sweeping out those of ended runs. The mutex is held from the
// sweep to the registration, so two mappers of this process cannot settle on the same name. Throws
// if no file could be created, leaving no descriptor open.
void PagerMapper::Open(const nstring& folder)
{
    openedIn = folder;
    const std::string dir = nstring_to_utf8(folder);
    const std::string base = dir + kFileName + "." + std::to_string(long(::getpid()));
    std::lock_guard<NMutex> lock(Pagers().mutex);
    RemoveStalePagerFiles(dir);
    std::string name = base;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = attempt == 0 ? base : base + "." + std::to_string(attempt);
        if (PagerNames().count(name)) continue;
        // O_EXCL makes the call fail rather than open a file that already exists; only that
        // failure leads to the next suffix, and other errors end the search.
        int d = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (d >= 0) {
            PagerNames().insert(name);
            // Named after this process alone, it goes with an end by a signal too.
            signalSlot = kv::NOwnUntilSignalEnd(name, kv::TOwnedKind::File);
            fd = d;
            fileLength = 0;
            path = utf8_to_nstring(name);
            return;
        }
        if (errno != EEXIST) break;
    }
    throw std::runtime_error("can't open file " + name);
}

// Writes whole pages into a hole or, when none fits, at the end of the file, and returns their
// offset. The mutex protects fileLength and is held through the write, so page-outs run one after
// another.
int64_t PagerMapper::StorePage(const void* memory, size_t pages)
{
    std::lock_guard<NMutex> lock(mutex);
    const int64_t bytes = int64_t(pages * kPageSize);
    int64_t offset = freeList.AllocFreePage(pages);
    if (offset < 0) {
        offset = fileLength;
        if (!NExtendFile(fd, fileLength + bytes)) throw std::runtime_error("fail to enlarge paging file.");
        // Raised only once the file has really grown, so that a failed extension leaves the
        // recorded length correct.
        fileLength += bytes;
    }
    if (!NWriteFileAt(fd, offset, memory, bytes)) {
        // The space exists but holds nothing of use, so it becomes a hole that the next store can
        // take.
        freeList.FreePage(offset, pages);
        throw std::runtime_error("fail to write paging file.");
    }
    return offset;
}

int64_t PagerMapper::FileLength()
{
    std::lock_guard<NMutex> lock(mutex);
    return fileLength;
}

NormalHandleAllocator::NormalHandleAllocator(PagerMapper* pager, size_t pagesPerHandle)
    : mapper(pager), pages(pagesPerHandle)
{
}

// Handles still held by callers are not deleted here. The mapper must still exist, because
// finalizing returns file pages to it.
NormalHandleAllocator::~NormalHandleAllocator()
{
    // Only the parked handles belong to nobody else. The statistics record may already be gone at exit,
    // so it is not touched.
    for (NormalHandle* h : freeList) {
        try {
            h->FinalizeMemory(*mapper);
        } catch (const std::exception&) {
        }
        delete h;
    }
}

NormalHandle* NormalHandleAllocator::CreateHeapHandle(uint8_t* memory)
{
    return new NormalHandle(memory, HandleSize(), this);
}

// Reuses the longest-parked handle if there is one, else makes a heap block. A reused handle may
// be in the heap, mapped or paged out and keeps its old content; it never left the sets or the
// counters, so nothing is counted again. Lock brings it back if needed.
NormalHandle* NormalHandleAllocator::AllocNormalHandle(HeapStats& stats)
{
    {
        std::lock_guard<NMutex> lock(mutex);
        if (!freeList.empty()) {
            NormalHandle* h = freeList.front();
            freeList.pop_front();
            return h;
        }
    }
    auto* memory = static_cast<uint8_t*>(std::malloc(HandleSize()));
    if (!memory) throw std::bad_alloc();
    NormalHandle* h = nullptr;
    try {
        h = CreateHeapHandle(memory);
        std::lock_guard<NMutex> lock(mutex);
        resident.insert(h);
    } catch (...) {
        // The handle's destructor does not free the block, so both are released here. The counters
        // are raised only after this point.
        delete h;
        std::free(memory);
        throw;
    }
    stats.total.fetch_add(int64_t(HandleSize()));
    stats.malloced.fetch_add(int64_t(HandleSize()));
    return h;
}

void NormalHandleAllocator::FreeHandle(NMemHandle* handle)
{
    if (!VESK_CHECK(dynamic_cast<NormalHandle*>(handle) != nullptr)) return;
    FreeNormalHandle(static_cast<NormalHandle*>(handle));
}

// Only parks the handle: its memory and its set membership stay until CleanFreeList takes it.
void NormalHandleAllocator::FreeNormalHandle(NormalHandle* handle)
{
    std::lock_guard<NMutex> lock(mutex);
    freeList.push_back(handle);
}

// Destroys parked handles, oldest first, until the goal in bytes is met or the list is empty.
// Handles that were paged out are dropped on the way without counting towards the goal, since they
// held no resident memory. The last handle may carry the result past the goal.
int64_t NormalHandleAllocator::CleanFreeList(HeapStats& stats, int64_t goal)
{
    std::lock_guard<NMutex> lock(mutex);
    const int64_t bytes = int64_t(HandleSize());
    int64_t released = 0;
    while (released < goal && !freeList.empty()) {
        NormalHandle* h = freeList.front();
        freeList.pop_front();
        switch (h->FinalizeMemory(*mapper)) {
        case NormalHandle::kHeap:
            stats.total.fetch_sub(bytes);
            stats.malloced.fetch_sub(bytes);
            resident.erase(h);
            released += bytes;
            break;
        case NormalHandle::kMapped:
            stats.total.fetch_sub(bytes);
            resident.erase(h);
            released += bytes;
            break;
        default: // paged out: only file space was freed
            stats.purged.fetch_sub(bytes);
            stats.total.fetch_sub(bytes);
            pagedOut.erase(h);
            break;
        }
        delete h;
    }
    return released;
}

// Pages out unlocked handles until the goal is met, and returns the bytes that left memory. Parked
// handles are in the resident set too and may be chosen.
int64_t NormalHandleAllocator::PurgeHandles(HeapStats& stats, int64_t goal)
{
    std::lock_guard<NMutex> lock(mutex);
    if (goal <= 0 || resident.empty()) return 0;
    const int64_t bytes = int64_t(HandleSize());
    int64_t out = 0;
    for (auto it = resident.begin(); it != resident.end() && out < goal;) {
        NormalHandle* h = *it;
        if (h->lockCount.load() > 0) {
            ++it;
            continue;
        }
        // Entered before the purge because the insertion can throw: failing here leaves the handle
        // untouched, whereas failing afterwards would leave a paged-out handle in the wrong set.
        pagedOut.insert(h);
        int result = 0;
        try {
            result = h->TryPurgeMemory(*mapper);
        } catch (...) {
            pagedOut.erase(h);
            throw;
        }
        if (result == 0) {
            pagedOut.erase(h);
            ++it;
            continue;
        }
        it = resident.erase(it);
        if (result == 2) stats.malloced.fetch_sub(bytes);
        stats.purged.fetch_add(bytes);
        out += bytes;
    }
    return out;
}

// Handles in use are in one of the two sets just like parked ones, so once the free list is
// drained, two empty sets mean that no caller holds a handle.
bool NormalHandleAllocator::TryCleanUp(HeapStats& stats)
{
    CleanFreeList(stats, kUnlimited);
    std::lock_guard<NMutex> lock(mutex);
    return resident.empty() && pagedOut.empty();
}

// Moves the handle to the resident set before mapping and back if the mapping throws. A purge may
// meet it there early, but skips it because Lock has already raised its count.
uint8_t* NormalHandleAllocator::RemapHandle(NormalHandle* handle, int64_t offset, size_t pageCount)
{
    {
        std::lock_guard<NMutex> lock(mutex);
        resident.insert(handle);
        pagedOut.erase(handle);
    }
    try {
        return static_cast<uint8_t*>(
            NMMapWrite(mapper->Descriptor(), offset, int64_t(pageCount * kPageSize)));
    } catch (...) {
        std::lock_guard<NMutex> lock(mutex);
        resident.erase(handle);
        pagedOut.insert(handle);
        throw;
    }
}

void NormalHandleAllocator::DebugDumpWithoutType(std::basic_ostream<nchar>& out)
{
    std::lock_guard<NMutex> lock(mutex);
    Put(out, Num(int64_t(pages * 64)) + "KB\n");
    Put(out, "  FreeListLen: " + Num(int64_t(freeList.size())) + "\n");
    // Counts pages as 64 KiB and includes parked handles that still hold memory: 5 resident
    // handles of 2 pages give 640KB.
    Put(out, "  BookedPaged: " + Num(int64_t(resident.size() * pages * 64)) + "KB\n");
}

void NormalHandleAllocator::DebugDump(std::basic_ostream<nchar>& out)
{
    Put(out, "- Normal ");
    DebugDumpWithoutType(out);
}

size_t NormalHandleAllocator::ResidentCount()
{
    std::lock_guard<NMutex> lock(mutex);
    return resident.size();
}

size_t NormalHandleAllocator::PagedOutCount()
{
    std::lock_guard<NMutex> lock(mutex);
    return pagedOut.size();
}

size_t NormalHandleAllocator::FreeListLength()
{
    std::lock_guard<NMutex> lock(mutex);
    return freeList.size();
}

MasterHandleAllocator::MasterHandleAllocator(PagerMapper* pager, size_t pagesPerHandle, size_t slotBytes)
    : NormalHandleAllocator(pager, pagesPerHandle), slotSize(slotBytes)
{
}

NormalHandle* MasterHandleAllocator::CreateHeapHandle(uint8_t* memory)
{
    return new MasterHandle(memory, HandleSize(), this, slotSize);
}

void MasterHandleAllocator::DebugDumpMaster(std::basic_ostream<nchar>& out)
{
    Put(out, "- MasterSlave\n");
    Put(out, "  SlaveSize:" + Num(int64_t(slotSize)) + "B\n");
    Put(out, "  SlaveNumPerMaster: " + Num(int64_t(HandleSize() / slotSize)) + "\n");
    Put(out, "  Master: ");
    DebugDumpWithoutType(out);
}

SlaveHandleAllocator::SlaveHandleAllocator(PagerMapper* pager, size_t pagesPerMaster, size_t slotBytes)
    : master(pager, pagesPerMaster, slotBytes), slotSize(slotBytes)
{
}

// Takes a slot from a master in the live set, which holds those with both used and free slots, and
// only then turns to a parked or new master.
SlaveHandle* SlaveHandleAllocator::AllocSlave(HeapStats& stats)
{
    // Made first, so that running out of memory here cannot leave a slot marked as taken with no
    // owner.
    auto slave = std::make_unique<SlaveHandle>(nullptr, 0);
    {
        std::lock_guard<NMutex> lock(master.mutex);
        if (!live.empty()) {
            MasterHandle* m = *live.begin();
            const int slot = m->TakeFirstFreeSlot();
            if (slot < 0) throw std::runtime_error("No free slot. Never reached here.");
            if (m->FreeSlotCount() == 0) live.erase(m);
            slave->master = m;
            // Kept as an offset rather than an address, because the master's memory may move when
            // it is paged out and mapped again.
            slave->offset = int32_t(size_t(slot) * slotSize);
            return slave.release();
        }
    }
    // A parked master (all slots free) or a new one; nobody else sees it until it joins the live set.
    auto* m = static_cast<MasterHandle*>(master.AllocNormalHandle(stats));
    const int slot = m->TakeFirstFreeSlot();
    {
        std::lock_guard<NMutex> lock(master.mutex);
        if (m->FreeSlotCount() > 0) live.insert(m);
    }
    slave->master = m;
    slave->offset = int32_t(size_t(slot) * slotSize);
    return slave.release();
}

void SlaveHandleAllocator::FreeSlave(SlaveHandle* slave)
{
    MasterHandle* m = slave->master;
    const size_t slot = size_t(slave->offset) / slotSize;
    {
        std::lock_guard<NMutex> lock(master.mutex);
        // A slot that is already free is being freed twice; going on would hand one slot out twice.
        if (m->AllSlotsFree() || m->IsSlotFree(slot)) throw std::runtime_error("Never reached here.");
        // Read before the slot is released: a full master is not in the live set and has to rejoin
        // it now that it has room.
        const bool wasFull = m->FreeSlotCount() == 0;
        m->SetSlotFree(slot);
        if (m->AllSlotsFree()) {
            live.erase(m);
            // Parked directly, because FreeNormalHandle would take the mutex that is already held.
            // From here the master can be reused or destroyed.
            master.freeList.push_back(m);
        } else if (wasFull) {
            live.insert(m);
        }
    }
    delete slave;
}

int64_t SlaveHandleAllocator::CleanFreeList(HeapStats& stats, int64_t goal)
{
    return master.CleanFreeList(stats, goal);
}

int64_t SlaveHandleAllocator::PurgeHandles(HeapStats& stats, int64_t goal)
{
    return master.PurgeHandles(stats, goal);
}

bool SlaveHandleAllocator::TryCleanUp(HeapStats& stats)
{
    master.CleanFreeList(stats, kUnlimited);
    std::lock_guard<NMutex> lock(master.mutex);
    return live.empty() && master.resident.empty() && master.pagedOut.empty();
}

void SlaveHandleAllocator::DebugDump(std::basic_ostream<nchar>& out)
{
    // Locks the master's mutex itself, so it has to run before the guard below.
    master.DebugDumpMaster(out);
    std::lock_guard<NMutex> lock(master.mutex);
    size_t freeSlots = 0;
    for (MasterHandle* m : live)
        freeSlots += m->FreeSlotCount();
    Put(out, "  LiveListLen: " + Num(int64_t(live.size())) + "\n");
    Put(out, "  FreeTotalInLiveList: " + Num(int64_t(freeSlots * slotSize)) + "B\n");
}

size_t SlaveHandleAllocator::LiveCount()
{
    std::lock_guard<NMutex> lock(master.mutex);
    return live.size();
}

// With 64 KiB pages, 700 KiB gets handles of 11 pages, 128 KiB handles of 2, and 4 KiB becomes 16
// slots in a one-page master. 100 KiB fits none of these patterns: ten slots need 1000 KiB, so its
// masters have 16 pages. Exactly one page does not come here from AllocHandle, which serves it
// from builtIn.
std::unique_ptr<HandleAllocator> CreateHandleAllocator(PagerMapper* mapper, size_t size)
{
    // Keeps a size of zero from reaching the remainder below as a divisor.
    size = std::max<size_t>(size, 8);
    if (size >= kSlaveLimit)
        return std::make_unique<NormalHandleAllocator>(mapper, (size + kPageSize - 1) / kPageSize);
    if (size > kPageSize && size % kPageSize == 0)
        return std::make_unique<NormalHandleAllocator>(mapper, size / kPageSize);
    if (size < kPageSize && kPageSize % size == 0)
        return std::make_unique<SlaveHandleAllocator>(mapper, 1, size);
    // Masters of at least ten slots.
    return std::make_unique<SlaveHandleAllocator>(mapper, (10 * size + kPageSize - 1) / kPageSize, size);
}

std::unique_ptr<PagedHandleAllocator> PagedHandleAllocator::s_instance;
NMutex PagedHandleAllocator::s_mutex;
std::atomic<bool> PagedHandleAllocator::s_isInitialized{false};

PagedHandleAllocator::PagedHandleAllocator() : builtIn(&mapper, 1) {}

std::unique_ptr<PagedHandleAllocator> PagedHandleAllocator::Create()
{
    std::unique_ptr<PagedHandleAllocator> p(new PagedHandleAllocator());
    p->mapper.Open(NTempPath());
    return p;
}

// The acquire load pairs with the release store, so a thread that sees the flag set also sees the
// finished instance without taking the mutex. If Create throws, the flag stays false and the next
// call tries again.
PagedHandleAllocator* PagedHandleAllocator::Get()
{
    if (s_isInitialized.load(std::memory_order_acquire)) return s_instance.get();
    std::lock_guard<NMutex> lock(s_mutex);
    if (!s_isInitialized.load(std::memory_order_relaxed)) {
        s_instance = Create();
        s_isInitialized.store(true, std::memory_order_release);
    }
    return s_instance.get();
}

// Allocators are made on the first request for a size and looked up by that exact value, so
// FreeHandle must be given the same size.
NMemHandle* PagedHandleAllocator::AllocHandle(size_t size, HeapStats& stats)
{
    if (size == kPageSize) return builtIn.AllocNormalHandle(stats);
    std::lock_guard<NMutex> lock(sizeMutex);
    auto it = sizeTable.find(size);
    if (it == sizeTable.end()) it = sizeTable.emplace(size, CreateHandleAllocator(&mapper, size)).first;
    return it->second->AllocHandle(stats);
}

void PagedHandleAllocator::FreeHandle(NMemHandle* handle, size_t size)
{
    if (size == kPageSize) {
        builtIn.FreeHandle(handle);
        return;
    }
    std::lock_guard<NMutex> lock(sizeMutex);
    auto it = sizeTable.find(size);
    // A handle freed with a size it was not allocated with.
    if (!VESK_CHECK(it != sizeTable.end())) return;
    it->second->FreeHandle(handle);
}

int64_t PagedHandleAllocator::CleanFreeList(HeapStats& stats)
{
    std::lock_guard<NMutex> lock(sizeMutex);
    int64_t released = 0;
    for (auto& entry : sizeTable)
        released += entry.second->CleanFreeList(stats, stats.TrimGoal());
    released += builtIn.CleanFreeList(stats, stats.TrimGoal());
    return released;
}

int64_t PagedHandleAllocator::PurgeHandles(HeapStats& stats)
{
    std::lock_guard<NMutex> lock(sizeMutex);
    int64_t out = builtIn.PurgeHandles(stats, stats.TrimGoal());
    for (auto& entry : sizeTable)
        out += entry.second->PurgeHandles(stats, stats.TrimGoal());
    return out;
}

// Releases up to about the given amount whatever the watermarks say: parked handles first, then
// unlocked ones by paging out. A goal of 40 MiB is paged out in steps of 16, 16 and 8 MiB, with
// cancel asked before each; a step may overshoot by part of one handle. An empty cancel function
// means no interruption, and an amount of 0 releases nothing.
size_t PagedHandleAllocator::TrimUnlockedMemory(HeapStats& stats, size_t amount,
                                                const std::function<bool()>& cancel)
{
    std::lock_guard<NMutex> lock(sizeMutex);
    const int64_t goal = int64_t(std::min<size_t>(amount, size_t(INT64_MAX)));
    int64_t released = goal > 0 ? builtIn.CleanFreeList(stats, goal) : 0;
    for (auto& entry : sizeTable) {
        if (released >= goal) break;
        released += entry.second->CleanFreeList(stats, goal - released);
    }
    auto pageOut = [&](HandleAllocator& a) {
        while (released < goal) {
            if (cancel && cancel()) return;
            const int64_t got = a.PurgeHandles(stats, std::min<int64_t>(goal - released, int64_t(kTrimStep)));
            released += got;
            // Nothing in this allocator can be paged out at the moment, so asking again would loop
            // without progress.
            if (got == 0) return;
        }
    };
    pageOut(builtIn);
    for (auto& entry : sizeTable)
        pageOut(*entry.second);
    return size_t(released);
}

void PagedHandleAllocator::DebugDump(std::basic_ostream<nchar>& out, HeapStats& stats)
{
    std::map<size_t, size_t> perSize;
    {
        // Copied so that allocations recording their sizes need not wait while the report is
        // written.
        std::lock_guard<NMutex> lock(stats.sizeMutex);
        perSize = stats.sizeTable;
    }
    Put(out, "== Overall ==\n");
    Put(out, "total: " + Num(stats.total.load() / kMiB) +
                 "MB, malloced: " + Num(stats.malloced.load() / kMiB) +
                 "MB, purged: " + Num(stats.purged.load() / kMiB) + "MB\n\n");

    const std::map<int64_t, size_t> holes = mapper.Holes().Holes();
    int64_t holePages = 0;
    for (const auto& h : holes)
        holePages += int64_t(h.second);
    Put(out, "== Mapper ==\n");
    Put(out, "FileSize: " + Num(mapper.FileLength() / kMiB) + "MB\n");
    Put(out, "FreeListLen: " + Num(int64_t(holes.size())) + "\n");
    Put(out, "HoleSize: " + Num(holePages * int64_t(kPageSize) / kMiB) + "MB\n\n");

    Put(out, "== Each Size ==\n");
    builtIn.DebugDump(out);
    auto builtInBytes = perSize.find(kPageSize);
    Put(out, "  Alloced: " + Num(int64_t(builtInBytes == perSize.end() ? 0 : builtInBytes->second) / kMiB) +
                 "MB\n");

    // Largest byte count first; every size is listed.
    std::vector<std::pair<size_t, size_t>> entries; // bytes, size
    for (const auto& e : perSize)
        if (e.first != kPageSize) entries.emplace_back(e.second, e.first);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a > b; });
    std::lock_guard<NMutex> lock(sizeMutex);
    for (const auto& [bytes, size] : entries) {
        auto it = sizeTable.find(size);
        if (it != sizeTable.end()) {
            it->second->DebugDump(out);
            Put(out, "  Alloced: " + Num(int64_t(bytes) / kMiB) + "MB\n");
        } else {
            // The statistics list this size, but no pageable allocator has been made for it.
            Put(out,
                "- NoAllocator: " + Num(int64_t(size / 1024)) + "KB, " + Num(int64_t(bytes) / kMiB) + "MB\n");
        }
    }
}

} // namespace paged_allocator

} // namespace vesk
