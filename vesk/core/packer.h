// The "PAC " chunk container: a run of named entries, each a 132-byte header followed by its payload,
// stored raw or as one zlib stream. There is no file header, index or terminator; a reader walks the
// headers from a start offset, so a container may follow other data in the same file.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/file.h"

namespace vesk {

// The on-disk header, little-endian, copied to and from the file as one block.
struct TPackerHeader
{
    uint32_t magic;       // "PAC "
    uint32_t recordSize;  // storedSize + 132; written, never read
    uint32_t compression; // 0 raw, 1 zlib
    int32_t storedSize;   // payload bytes after the header
    int32_t rawSize;      // payload bytes after decompression
    uint8_t reserved[48];
    char name[64]; // zero-terminated, at most 63 characters
};
static_assert(sizeof(TPackerHeader) == 132, "the header is 132 bytes on disk");

constexpr uint32_t kPackerMagic = 0x20434150;
constexpr int kPackerHeaderSize = 132;
constexpr int kPackerMaxName = 63;

class CPackerEncode
{
public:
    bool Open(const nstring& path);
    // Appends one entry (compression 0 or 1). False, with nothing written, for a name of 64 or more
    // characters, a size outside 0 ... 2 GiB - 1, another compression value, or data that cannot be
    // compressed. File write failures are reported by Save.
    bool AddData(const void* data, int32_t size, const char* name, uint32_t compression);
    // Starts an entry whose payload the caller streams into the returned file; headerPos receives the
    // position of its placeholder header.
    CFileSeek& BeginAddData(int64_t& headerPos);
    // Writes the real header over the placeholder. False for a bad name or a payload of 2 GiB or more;
    // the placeholder then stays and readers stop there, so the whole file must be treated as failed.
    bool EndAddData(int64_t headerPos, int64_t size, const char* name);
    // Magic, compression, zero reserved bytes and (when it fits) the name; not the sizes.
    static bool InitHeader(TPackerHeader& header, const char* name, uint32_t compression);
    // Closes the file; true when no write since Open has failed.
    bool Save();

private:
    CFileSeek seek;
};

// Each reader reads the container's headers at most once: the first lookups walk them and note where each
// name lies, later ones go straight to the entry. A document that fetches every layer's pixels and mask so
// reads its container in time linear in its entries, where walking from the start for each lookup grows
// with their square.
class CPackerDecode
{
public:
    // The walk from the start offset on every lookup, kept as the plain reference road (set only while no
    // reader is in use: by a benchmark or a test comparing the two).
    static inline std::atomic<bool> walkEachLookup{false};
    // Entry headers read from files by every reader of the process: what the lookups cost.
    static int64_t HeadersRead();

    // Records the file length and opens the file; the start offset is kept.
    bool Open(const nstring& path);
    void SetOffset(int64_t offset);
    int64_t Length() const { return length_; }

    // The first entry of that name after the start offset, with its decompressed payload (C allocator,
    // released by the caller with free). payload is null unless a block is handed over; a sound entry of
    // raw size 0 gives true with no block. Sizes are checked against the file before anything is
    // allocated. A damaged entry (unknown compression, a raw entry whose raw size is not its stored size,
    // a negative size, a raw size deflate cannot reach, a stream that does not inflate to exactly the raw
    // size) gives false; the header record then holds its header. Every entry point refuses the same
    // entries. An entry whose raw size passes maxRawSize, what the caller can use, is refused the same way
    // before anything is allocated. *outOfMemory (when given) says whether a false was memory that ran out
    // (the payload's block or the inflate's buffers) rather than the entry.
    bool Get(const char* name, TPackerHeader& header, uint8_t*& payload, int64_t maxRawSize = INT32_MAX,
             bool* outOfMemory = nullptr);
    // Copies the entry, header and stored payload unchanged but named newName, to target's position.
    // Nothing is written for a damaged entry.
    bool Get(const char* name, const char* newName, CFileSeek& target);
    // Only the header; the file is left right after it. With a start offset of 0 the walk continues from the
    // current position. True exactly when Get would deliver the entry: a compressed payload is inflated
    // (into a small block, not kept) to check it.
    bool GetHeader(const char* name, TPackerHeader& header);
    // The header of the first entry of that name and the first bytes of its stored payload (up to count,
    // fewer when the payload is shorter; *got says how many), nothing inflated or checked past the header:
    // what sizing an open ahead needs of a raw entry. False where Get would find no sound header.
    bool Peek(const char* name, TPackerHeader& header, uint8_t* head, int count, int* got);
    // Get on a file opened for this one call. payload is set only when a block is handed over.
    static bool GetDirect(const nstring& path, int64_t offset, const char* name, TPackerHeader& header,
                          uint8_t*& payload, int64_t maxRawSize = INT32_MAX);

private:
    bool Rewind();
    // The first entry of that name whose header lies at or after the file position, stopping where the
    // container ends or is damaged; the file is left right after its header.
    bool Find(const char* name, TPackerHeader& header);
    bool Walk(const char* name, TPackerHeader& header);
    // One more header of the walk from the start offset, noted in the index and handed over with the file
    // right after it; false where the walk ends.
    bool IndexNext(TPackerHeader& header);
    bool ReadHeaderAt(int64_t at, TPackerHeader& header);
    void ResetIndex();
    // The found entry is sound and, when compressed, inflates to its raw size; the file is left at its
    // payload.
    bool Verify(const TPackerHeader& header);

    CFileSeek seek;
    int64_t offset_ = 0;
    int64_t length_ = 0;

    // The headers walked so far, in file order, each linked to the next one of the same name hash; at most
    // one element per 132 bytes of the file, so the index stays a fraction of the file's size.
    struct TIndexed
    {
        int64_t at;
        uint32_t nextSameHash;
    };
    static constexpr uint32_t kNoEntry = UINT32_MAX;
    struct TChain
    {
        uint32_t first, last;
    };
    std::vector<TIndexed> indexed_;
    std::unordered_map<uint64_t, TChain> byHash_;
    int64_t walkedTo_ = -1; // where the next header of the walk lies; -1 before the first lookup
    int64_t walkEnd_ = -1;  // where the file stood when the walk ended
    bool walkEnded_ = false;
};

} // namespace vesk
