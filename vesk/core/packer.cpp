#include "vesk/core/packer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <unistd.h>
#include <zlib.h>

#include "vesk/core/xml_zlib.h"

namespace vesk {

static_assert(std::endian::native == std::endian::little, "the header is copied to disk as it is in memory");

namespace {

// deflate cannot shrink data by more than about 1032:1, so a larger claimed raw size is damage.
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kCopyBlock = 65536;

std::atomic<int64_t> gHeadersRead{0};

uint64_t NameHash(const char* name)
{
    return std::hash<std::string_view>{}(std::string_view(name));
}

// A header the walk may pass: its magic, a terminated name and a payload within the remaining bytes
// (remaining counted from the header's first byte). Anything else is where the container ends.
bool WalkStepSound(const TPackerHeader& h, int64_t remaining)
{
    return h.magic == kPackerMagic && std::memchr(h.name, 0, sizeof h.name) && h.storedSize >= 0 &&
           h.storedSize <= remaining - kPackerHeaderSize;
}

bool NameFits(const char* name)
{
    return name && ::strnlen(name, kPackerMaxName + 1) <= size_t(kPackerMaxName);
}

// What the header alone can tell: a known compression, sizes that are not negative, a raw entry as long as
// it is stored, and a compressed one no longer than deflate can expand its stored bytes to (an empty
// stored payload is no zlib stream at all).
bool HeaderSound(const TPackerHeader& h)
{
    if (h.storedSize < 0 || h.rawSize < 0) return false;
    if (h.compression == 0) return h.rawSize == h.storedSize;
    if (h.compression == 1)
        return h.storedSize > 0 && int64_t(h.rawSize) <= int64_t(h.storedSize) * kMaxInflateRatio;
    return false;
}

// Inflates the stored bytes of a compressed entry, read from the current position, block by block. True
// only when the stream ends within them and gives exactly raw bytes. With a target of raw bytes the
// output goes there; with none it is only counted, so an entry can be checked without holding it.
// *outOfMemory (when given) is set where the false is memory that ran out, not the stream.
bool InflateStored(CFileSeek& seek, int64_t stored, int64_t raw, uint8_t* target, bool* outOfMemory = nullptr)
{
    const auto noMemory = [outOfMemory] {
        if (outOfMemory) *outOfMemory = true;
        return false;
    };
    std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[kCopyBlock]);
    std::unique_ptr<uint8_t[]> sink(target ? nullptr : new (std::nothrow) uint8_t[kCopyBlock]);
    if (!input || (!target && !sink)) return noMemory();
    z_stream z{};
    if (const int init = inflateInit(&z); init != Z_OK) return init == Z_MEM_ERROR ? noMemory() : false;
    int64_t left = stored, produced = 0;
    int rc = Z_OK;
    for (;;) {
        if (z.avail_in == 0 && left > 0) {
            const int64_t n = std::min(left, kCopyBlock);
            if (!seek.Read(input.get(), n)) break;
            left -= n;
            z.next_in = input.get();
            z.avail_in = uInt(n);
        }
        z.next_out = target ? target + produced : sink.get();
        z.avail_out = uInt(target ? raw - produced : kCopyBlock);
        const uInt inBefore = z.avail_in, outBefore = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        produced += int64_t(outBefore - z.avail_out);
        if (rc == Z_STREAM_END || produced > raw || (rc != Z_OK && rc != Z_BUF_ERROR)) break;
        // No progress: the stream wants more input than is stored, or more output than raw.
        if (z.avail_in == inBefore && z.avail_out == outBefore && (z.avail_in != 0 || left == 0)) break;
    }
    inflateEnd(&z);
    if (rc == Z_MEM_ERROR) return noMemory();
    return rc == Z_STREAM_END && produced == raw;
}

} // namespace

bool CPackerEncode::Open(const nstring& path)
{
    return seek.OpenWrite(path);
}

bool CPackerEncode::InitHeader(TPackerHeader& header, const char* name, uint32_t compression)
{
    std::memset(&header, 0, sizeof header);
    header.magic = kPackerMagic;
    header.compression = compression;
    if (!NameFits(name)) return false;
    std::memcpy(header.name, name, std::strlen(name));
    return true;
}

bool CPackerEncode::AddData(const void* data, int32_t size, const char* name, uint32_t compression)
{
    TPackerHeader header;
    if (!InitHeader(header, name, compression) || size < 0 || (size > 0 && !data) || compression > 1)
        return false;
    if (compression == 0) {
        header.storedSize = size;
        header.rawSize = size;
        header.recordSize = uint32_t(size) + kPackerHeaderSize;
        seek.Write(&header, sizeof header);
        if (size > 0) seek.Write(data, size);
        return true;
    }
    int64_t capacity = std::max<int64_t>(int64_t(size) + 65536, int64_t(compressBound(uLong(size))));
    capacity = std::min<int64_t>(capacity, INT32_MAX);
    auto* work = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
    if (!work) return false;
    int32_t produced = 0;
    if (!ZlibEncode(data, size, work, produced, int32_t(capacity))) {
        std::free(work);
        return false;
    }
    header.storedSize = produced;
    header.rawSize = size;
    header.recordSize = uint32_t(produced) + kPackerHeaderSize;
    seek.Write(&header, sizeof header);
    seek.Write(work, produced);
    std::free(work);
    return true;
}

CFileSeek& CPackerEncode::BeginAddData(int64_t& headerPos)
{
    headerPos = seek.Pos();
    const uint8_t zeros[kPackerHeaderSize] = {};
    seek.Write(zeros, sizeof zeros);
    return seek;
}

bool CPackerEncode::EndAddData(int64_t headerPos, int64_t size, const char* name)
{
    TPackerHeader header;
    if (!InitHeader(header, name, 0) || size < 0 || size > INT32_MAX) return false;
    header.storedSize = int32_t(size);
    header.rawSize = int32_t(size);
    header.recordSize = uint32_t(size) + kPackerHeaderSize;
    int64_t end = seek.Pos();
    bool ok = seek.Seek(headerPos - end);
    ok = ok && seek.Write(&header, sizeof header);
    ok = ok && seek.Seek(end - (headerPos + kPackerHeaderSize));
    return ok;
}

bool CPackerEncode::Save()
{
    // Forced to storage, so a caller that saves to a temporary and renames it never renames a file
    // whose content is still in flight.
    FILE* f = seek.File();
    if (f && (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0)) {
        seek.Close();
        return false;
    }
    seek.Close();
    return !seek.WriteFailed();
}

bool CPackerDecode::Open(const nstring& path)
{
    ResetIndex();
    length_ = GetFileSize(path);
    return seek.OpenRead(path);
}

int64_t CPackerDecode::HeadersRead()
{
    return gHeadersRead.load(std::memory_order_relaxed);
}

void CPackerDecode::SetOffset(int64_t offset)
{
    if (offset != offset_) ResetIndex();
    offset_ = offset;
}

void CPackerDecode::ResetIndex()
{
    indexed_.clear();
    byHash_.clear();
    walkedTo_ = -1;
    walkEnd_ = -1;
    walkEnded_ = false;
}

bool CPackerDecode::Rewind()
{
    if (offset_ < 0 || !seek.SeekSet()) return false;
    return offset_ == 0 || seek.Seek(offset_);
}

bool CPackerDecode::Walk(const char* name, TPackerHeader& header)
{
    FILE* f = seek.File();
    if (!f || !name) return false;
    for (;;) {
        int64_t remaining = length_ - int64_t(ftello(f));
        if (remaining < kPackerHeaderSize) return false;
        TPackerHeader h;
        gHeadersRead.fetch_add(1, std::memory_order_relaxed);
        if (!seek.Read(&h, sizeof h) || !WalkStepSound(h, remaining)) return false;
        if (std::strcmp(h.name, name) == 0) {
            header = h;
            return true;
        }
        if (h.storedSize > 0 && !seek.Seek(h.storedSize)) return false;
    }
}

bool CPackerDecode::ReadHeaderAt(int64_t at, TPackerHeader& header)
{
    FILE* f = seek.File();
    if (!f || at < 0 || length_ - at < kPackerHeaderSize) return false;
    const int64_t here = int64_t(ftello(f));
    if (here < 0 || (here != at && !seek.Seek(at - here))) return false;
    gHeadersRead.fetch_add(1, std::memory_order_relaxed);
    return seek.Read(&header, sizeof header);
}

bool CPackerDecode::IndexNext(TPackerHeader& h)
{
    if (walkEnded_) return false;
    // The index counts entries in 32 bits; a container of more (past 500 GiB) is not walked further.
    const bool room = indexed_.size() < kNoEntry && length_ - walkedTo_ >= kPackerHeaderSize;
    if (!room || !ReadHeaderAt(walkedTo_, h) || !WalkStepSound(h, length_ - walkedTo_)) {
        walkEnded_ = true;
        // Where a walk that met this end leaves the file (at the end, or after what it could read of the
        // last header), so that a GetHeader going on from there answers as before.
        FILE* f = seek.File();
        walkEnd_ = !room ? walkedTo_ : f ? int64_t(ftello(f)) : -1;
        return false;
    }
    const auto index = uint32_t(indexed_.size());
    indexed_.push_back({walkedTo_, kNoEntry});
    const auto [chain, fresh] = byHash_.try_emplace(NameHash(h.name), TChain{index, index});
    if (!fresh) {
        indexed_[chain->second.last].nextSameHash = index;
        chain->second.last = index;
    }
    walkedTo_ += kPackerHeaderSize + int64_t(h.storedSize);
    return true;
}

bool CPackerDecode::Find(const char* name, TPackerHeader& header)
{
    FILE* f = seek.File();
    if (!f || !name) return false;
    if (walkEachLookup.load(std::memory_order_relaxed)) return Walk(name, header);
    if (walkedTo_ < 0) walkedTo_ = offset_;
    const int64_t from = int64_t(ftello(f));
    // Where the lookup starts among the walked headers; a position between them (a caller that read part
    // of a payload) is walked from as it is.
    uint32_t first = 0;
    const auto at = std::lower_bound(indexed_.begin(), indexed_.end(), from,
                                     [](const TIndexed& e, int64_t pos) { return e.at < pos; });
    if (at != indexed_.end() && at->at == from)
        first = uint32_t(at - indexed_.begin());
    else if (from == walkedTo_)
        first = uint32_t(indexed_.size());
    else
        return Walk(name, header);

    TPackerHeader h;
    const uint64_t hash = NameHash(name);
    if (const auto chain = byHash_.find(hash); chain != byHash_.end())
        for (uint32_t i = chain->second.first; i != kNoEntry; i = indexed_[i].nextSameHash) {
            if (i < first) continue;
            // The header read again, so what is handed over is what the file holds now.
            if (!ReadHeaderAt(indexed_[i].at, h) || !WalkStepSound(h, length_ - indexed_[i].at)) return false;
            if (std::strcmp(h.name, name) == 0) {
                header = h;
                return true;
            }
        }
    // Not among the walked headers: the walk goes on, each header it reads noted for later lookups. The
    // file is then right after the last header read.
    while (IndexNext(h)) {
        if (std::strcmp(h.name, name) == 0) {
            header = h;
            return true;
        }
    }
    const int64_t here = int64_t(ftello(f));
    if (walkEnd_ >= 0 && here >= 0 && here != walkEnd_) seek.Seek(walkEnd_ - here);
    return false;
}

bool CPackerDecode::Get(const char* name, TPackerHeader& header, uint8_t*& payload, int64_t maxRawSize,
                        bool* outOfMemory)
{
    payload = nullptr;
    if (outOfMemory) *outOfMemory = false;
    if (!Rewind() || !Find(name, header) || !HeaderSound(header)) return false;
    if (int64_t(header.rawSize) > maxRawSize) return false;
    const int64_t raw = header.rawSize;
    if (header.compression == 1) {
        // Even an empty payload must be a whole stream that inflates to nothing.
        uint8_t* block = raw > 0 ? static_cast<uint8_t*>(std::malloc(size_t(raw))) : nullptr;
        if (raw > 0 && !block) {
            if (outOfMemory) *outOfMemory = true;
            return false;
        }
        if (!InflateStored(seek, header.storedSize, raw, block, outOfMemory)) {
            std::free(block);
            return false;
        }
        payload = block;
        return true;
    }
    if (raw == 0) return true;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(raw)));
    if (!block) {
        if (outOfMemory) *outOfMemory = true;
        return false;
    }
    if (!seek.Read(block, raw)) {
        std::free(block);
        return false;
    }
    payload = block;
    return true;
}

bool CPackerDecode::Verify(const TPackerHeader& header)
{
    if (!HeaderSound(header)) return false;
    if (header.compression == 0) return true; // Find has seen its stored bytes within the file
    FILE* f = seek.File();
    const int64_t at = int64_t(ftello(f));
    const bool ok = InflateStored(seek, header.storedSize, header.rawSize, nullptr);
    return seek.Seek(at - int64_t(ftello(f))) && ok;
}

bool CPackerDecode::Get(const char* name, const char* newName, CFileSeek& target)
{
    TPackerHeader header;
    if (!NameFits(newName) || !Rewind() || !Find(name, header) || !Verify(header)) return false;
    std::memset(header.name, 0, sizeof header.name);
    std::memcpy(header.name, newName, std::strlen(newName));
    bool ok = target.Write(&header, sizeof header);
    auto* block = static_cast<uint8_t*>(std::malloc(kCopyBlock));
    if (!block) return false;
    for (int64_t rest = header.storedSize; rest > 0;) {
        int64_t n = std::min(rest, kCopyBlock);
        if (!seek.Read(block, n) || !target.Write(block, n)) {
            ok = false;
            break;
        }
        rest -= n;
    }
    std::free(block);
    return ok;
}

bool CPackerDecode::GetHeader(const char* name, TPackerHeader& header)
{
    if (offset_ != 0 && !Rewind()) return false;
    return Find(name, header) && Verify(header);
}

bool CPackerDecode::Peek(const char* name, TPackerHeader& header, uint8_t* head, int count, int* got)
{
    *got = 0;
    if (!Rewind() || !Find(name, header) || !HeaderSound(header)) return false;
    const int n = int(std::min<int64_t>(std::max(count, 0), header.storedSize));
    // The file is left right after the header, as the lookups leave it.
    if (n > 0 && (!seek.Read(head, n) || !seek.Seek(-int64_t(n)))) return false;
    *got = n;
    return true;
}

bool CPackerDecode::GetDirect(const nstring& path, int64_t offset, const char* name, TPackerHeader& header,
                              uint8_t*& payload, int64_t maxRawSize)
{
    CPackerDecode reader;
    reader.SetOffset(offset);
    if (!reader.Open(path)) return false;
    uint8_t* block = nullptr;
    bool ok = reader.Get(name, header, block, maxRawSize);
    if (block) payload = block;
    return ok;
}

} // namespace vesk
