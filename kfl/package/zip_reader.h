// A small read-only reader of the zip archives that filter packages are: the End of Central Directory
// record, the walk over the central directory, and the content of one entry, stored or raw deflate. No
// encryption, no multi-disk archives, no ZIP64 fields.
//
// Every byte of a package is untrusted. Before anything is allocated, the directory must lie inside the file,
// every directory record inside the directory, an entry's compressed data between its data offset and the
// file end, and its content within kMaxEntryBytes; inflating never writes past the entry's size, and the
// content's CRC-32 is compared. Every failure is an UnZipError with a fixed English text.
//
// Threads: the reader keeps no state of its own; a File is read by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace cppunzip {

class UnZipError : public std::runtime_error
{
public:
    explicit UnZipError(const std::string& text) : std::runtime_error(text) {}
};

// The bytes of one archive, read at random offsets.
class File
{
public:
    virtual ~File() = default;
    // Places min(size - offset, length) bytes at buffer and returns their count; the reader calls it only
    // with offset <= size and length > 0. UnZipError when the bytes cannot be read.
    virtual uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t length) = 0;

    uint64_t size = 0;
};

// An archive held in memory (a downloaded package, a benchmark's or a test's bytes); the bytes are copied.
class MemoryFile : public File
{
public:
    explicit MemoryFile(std::vector<uint8_t> bytes);
    MemoryFile(const void* data, size_t length);
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t length) override;

private:
    std::vector<uint8_t> bytes;
};

// The largest entry content the reader hands out; packages carry a script, texts and a few images.
constexpr uint64_t kMaxEntryBytes = uint64_t(64) << 20;
constexpr uint64_t kEndRecordBytes = 22;
constexpr uint64_t kDirectoryHeaderBytes = 46;
constexpr uint64_t kLocalHeaderBytes = 30;

// "Try to read outside of file end." when offset > size; 0 without reading for length 0.
uint64_t ReadAt(File& file, uint64_t offset, void* buffer, uint64_t length);

struct EndOfCentralDirectory
{
    uint16_t entries = 0; // stored, never drives the walk
    uint32_t size = 0;
    uint32_t offset = 0;
};

// The record nearest the end whose comment fits the file, searched in the last 1024 bytes and then in the
// last 66560. The directory it names must lie inside the file.
EndOfCentralDirectory FindEndOfCentralDirectory(File& file, uint64_t minRecord = kEndRecordBytes);

// One central-directory file header. Names are raw bytes (UTF-8 in packages); nothing is converted.
struct Entry
{
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    std::string name;
    std::vector<uint8_t> extra;
    std::string comment;
};

// A position in a central directory. Two iterators are equal when their positions are; the end iterator
// stands at the directory end. A record that does not end inside the directory fails.
class CDIterator
{
public:
    CDIterator(File& file, uint64_t position, uint64_t end);

    // Reads the record at the position unless it has been read.
    void Load();
    const Entry& operator*();
    const Entry* operator->() { return &**this; }
    CDIterator& operator++();
    bool operator==(const CDIterator& other) const { return position == other.position; }
    bool operator!=(const CDIterator& other) const { return position != other.position; }
    uint64_t Position() const { return position; }

private:
    // Directory bytes read ahead, shared by copies of the iterator: one read of the file serves many
    // records.
    struct TWindow
    {
        uint64_t base = 0;
        std::vector<uint8_t> bytes;
    };
    static constexpr uint64_t kWindowBytes = 64 * 1024;
    // Exactly n bytes of the directory at offset (which lie before the directory end), or the error.
    void Fetch(uint64_t offset, void* buffer, uint64_t n);

    File* file;
    uint64_t position;
    uint64_t end;
    bool loaded = false;
    uint64_t next = 0;
    Entry entry;
    std::shared_ptr<TWindow> window;
};

// The content of one entry of the file: stored bytes as they are, deflated ones inflated; checked against
// the entry's CRC-32.
std::vector<uint8_t> ReadEntryContent(File& file, const Entry& entry);

// Raw deflate data into exactly dstSize bytes.
void InflateRaw(const uint8_t* src, uint64_t srcSize, uint8_t* dst, uint64_t dstSize);

// The reader positioned on one central directory of a file it does not own.
class Archive
{
public:
    // The directory at offset with size bytes; UnZipError unless it lies inside the file.
    Archive(File& file, uint64_t offset, uint64_t size);
    // The directory that the file's End of Central Directory record names.
    explicit Archive(File& file);

    // Every record in directory order.
    std::vector<Entry> ReadCentralDirectory() const;
    // The entry's whole content.
    std::vector<uint8_t> OpenEntry(const Entry& entry) const;

    CDIterator begin() const { return CDIterator(*file, offset, offset + size); }
    CDIterator end() const { return CDIterator(*file, offset + size, offset + size); }
    File& Source() const { return *file; }

private:
    File* file;
    uint64_t offset = 0;
    uint64_t size = 0;
};

} // namespace cppunzip
