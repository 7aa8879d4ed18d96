/*
 * Reads zip archives through the File interface. FindEndOfCentralDirectory locates the directory,
 * CDIterator walks its records through a read-ahead window, and ReadEntryContent follows an entry
 * to its local header, reads its data, inflates it if needed and compares the checksum. Offsets
 * and sizes taken from the archive are compared with the file or directory bounds before they are
 * used, and later subtractions rely on those earlier checks, so their order matters.
 */
#include "kfl/package/zip_reader.h"

#include "vesk/core/crc32.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace cppunzip {

namespace {

// Zip numbers are little-endian: the bytes 34 12 (hex) give 0x1234, whatever the byte order or
// alignment rules of the machine.
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool HasSignature(const uint8_t* p, uint8_t third, uint8_t fourth)
{
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// Exactly length bytes at offset, or the error text.
void ReadExactly(File& file, uint64_t offset, void* buffer, uint64_t length, const char* error)
{
    if (length == 0) return;
    if (ReadAt(file, offset, buffer, length) != length) throw UnZipError(error);
}

// The record in the tail window of windowSize bytes, or false.
bool SearchWindow(File& file, uint64_t windowSize, uint64_t minRecord, EndOfCentralDirectory& found)
{
    std::vector<uint8_t> window(windowSize, 0);
    // A file shorter than the window is read from its start: 300 bytes with a 1024-byte window
    // give start 0 and n 300.
    const uint64_t start = file.size > windowSize ? file.size - windowSize : 0;
    const uint64_t n = ReadAt(file, start, window.data(), windowSize);
    // The second test also keeps the subtraction in the loop below from wrapping.
    if (n < minRecord || n < kEndRecordBytes)
        throw UnZipError("Can't read enough size for End of Central Directory Record. Too small file or "
                         "read error.");
    // Goes backwards from the last place where a whole record fits. The test precedes the
    // decrement, so p takes the values n - 22 down to 0; with n = 22 only p = 0 is tried.
    for (uint64_t p = n - kEndRecordBytes + 1; p-- > 0;) {
        const uint8_t* r = window.data() + p;
        if (!HasSignature(r, 5, 6)) continue;
        // Signature bytes may also occur by chance, for instance inside a comment. A candidate
        // whose comment length runs past the data is passed over and the search goes on towards
        // the start.
        if (p + kEndRecordBytes + U16(r + 20) > n) continue;
        found.entries = U16(r + 10);
        found.size = U32(r + 12);
        found.offset = U32(r + 16);
        return true;
    }
    return false;
}

void CheckDirectory(const File& file, uint64_t offset, uint64_t size)
{
    // Compares with the remaining space instead of adding: in a file of 100 bytes, offset 90 and
    // size 20 fail because only 10 bytes remain.
    if (offset > file.size || size > file.size - offset)
        throw UnZipError("Central Directory lies outside of file.");
}

// The entry's raw data offset from its local header.
uint64_t DataOffset(File& file, const Entry& entry)
{
    uint8_t header[kLocalHeaderBytes];
    ReadExactly(file, entry.localHeaderOffset, header, kLocalHeaderBytes,
                "Fail to read expected size in CDRContentReader");
    if (!HasSignature(header, 3, 4)) throw UnZipError("Local File header signature does not match.");
    // The name and extra lengths come from the local header, as they may differ from those in the
    // central directory. A header at 100 with a name of 8 bytes and an extra field of 4 puts the
    // data at 100 + 30 + 8 + 4 = 142.
    const uint64_t offset =
        uint64_t(entry.localHeaderOffset) + kLocalHeaderBytes + U16(header + 26) + U16(header + 28);
    // An offset equal to the file size is refused too. ReadEntryContent relies on this bound when
    // it subtracts the offset from the file size.
    if (offset >= file.size)
        throw UnZipError("Wrong local file header. File content offset exceeds file size.");
    return offset;
}

} // namespace

MemoryFile::MemoryFile(std::vector<uint8_t> data) : bytes(std::move(data))
{
    size = bytes.size();
}

MemoryFile::MemoryFile(const void* data, size_t length)
    : bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length)
{
    size = bytes.size();
}

uint64_t MemoryFile::ReadAt(uint64_t offset, void* buffer, uint64_t length)
{
    if (offset > size) throw UnZipError("Try to read outside of file end.");
    const uint64_t n = std::min(size - offset, length);
    if (n > 0) std::memcpy(buffer, bytes.data() + offset, n);
    return n;
}

uint64_t ReadAt(File& file, uint64_t offset, void* buffer, uint64_t length)
{
    if (offset > file.size) throw UnZipError("Try to read outside of file end.");
    // Returns before the virtual call, because an implementation may treat a read of no bytes as a
    // failure.
    if (length == 0) return 0;
    return file.ReadAt(offset, buffer, length);
}

EndOfCentralDirectory FindEndOfCentralDirectory(File& file, uint64_t minRecord)
{
    EndOfCentralDirectory found;
    // The larger window is read only when the small one holds no record. A comment length is 16
    // bits, so 65535 + 22 bytes cover the longest record, and 66560 is enough.
    if (!SearchWindow(file, 1024, minRecord, found) && !SearchWindow(file, 65536 + 1024, minRecord, found))
        throw UnZipError("Can't find End of Central Directory Record. Corrupted zip file.");
    CheckDirectory(file, found.offset, found.size);
    return found;
}

CDIterator::CDIterator(File& file, uint64_t position, uint64_t end)
    : file(&file), position(position), end(end)
{
}

// Serves small reads from the shared window and refills it when the wanted range is not wholly
// inside. Copies of an iterator may move the window for each other; since the base is compared on
// each call, that costs another read, not a wrong result.
void CDIterator::Fetch(uint64_t offset, void* buffer, uint64_t n)
{
    static const char* const kShort = "Fail to read expected size in CDReader";
    if (n == 0) return;
    if (n > kWindowBytes) return ReadExactly(*file, offset, buffer, n, kShort);
    if (!window) window = std::make_shared<TWindow>();
    TWindow& w = *window;
    // The order of the tests matters: each subtraction is valid only because the tests before it
    // failed. A new, empty window fails the last one and is filled.
    if (offset < w.base || offset - w.base > w.bytes.size() || w.bytes.size() - (offset - w.base) < n) {
        w.base = offset;
        w.bytes.resize(std::min(kWindowBytes, end - offset));
        // Shrinks the window to the bytes that were delivered, so the next line can detect a short
        // read.
        w.bytes.resize(ReadAt(*file, offset, w.bytes.data(), w.bytes.size()));
        if (w.bytes.size() < n) throw UnZipError(kShort);
    }
    std::memcpy(buffer, w.bytes.data() + (offset - w.base), n);
}

void CDIterator::Load()
{
    if (loaded) return;
    // Dereferencing the end iterator ends up here, as no bytes remain for a header.
    if (position > end || end - position < kDirectoryHeaderBytes)
        throw UnZipError("Central Directory record exceeds the directory.");
    uint8_t header[kDirectoryHeaderBytes];
    Fetch(position, header, kDirectoryHeaderBytes);
    if (!HasSignature(header, 1, 2)) throw UnZipError("Central Directory header signature does not match.");
    Entry e;
    e.flags = U16(header + 8);
    e.method = U16(header + 10);
    e.time = U16(header + 12);
    e.date = U16(header + 14);
    e.crc32 = U32(header + 16);
    e.compressedSize = U32(header + 20);
    e.uncompressedSize = U32(header + 24);
    e.nameLength = U16(header + 28);
    e.extraLength = U16(header + 30);
    e.commentLength = U16(header + 32);
    e.internalAttributes = U16(header + 36);
    e.externalAttributes = U32(header + 38);
    e.localHeaderOffset = U32(header + 42);
    const uint64_t variable = uint64_t(e.nameLength) + e.extraLength + e.commentLength;
    // Must precede the three variable-length fetches, which take for granted that their range ends
    // inside the directory.
    if (end - position - kDirectoryHeaderBytes < variable)
        throw UnZipError("Central Directory record exceeds the directory.");
    uint64_t at = position + kDirectoryHeaderBytes;
    e.name.resize(e.nameLength);
    Fetch(at, e.name.data(), e.nameLength);
    at += e.nameLength;
    e.extra.resize(e.extraLength);
    Fetch(at, e.extra.data(), e.extraLength);
    at += e.extraLength;
    e.comment.resize(e.commentLength);
    Fetch(at, e.comment.data(), e.commentLength);
    next = at + e.commentLength;
    // The record is assembled in a local and moved in last, so a failure above leaves the iterator
    // unloaded and its entry unchanged.
    entry = std::move(e);
    loaded = true;
}

const Entry& CDIterator::operator*()
{
    Load();
    return entry;
}

CDIterator& CDIterator::operator++()
{
    // A record's length is known only from its header, so stepping over an unread record reads it
    // first and can throw. The old entry stays in place until the next Load.
    Load();
    position = next;
    loaded = false;
    return *this;
}

void InflateRaw(const uint8_t* src, uint64_t srcSize, uint8_t* dst, uint64_t dstSize)
{
    z_stream stream{};
    // Negative window bits select raw deflate, without the zlib header and trailer; 15 allows the
    // full 32 KiB history.
    if (inflateInit2(&stream, -15) != Z_OK) throw UnZipError("Fail to initialize zlib inflate.");
    // zlib refuses a null output even when nothing is to be written (an empty entry).
    uint8_t none = 0;
    stream.next_in = const_cast<Bytef*>(src);
    stream.avail_in = uInt(srcSize);
    stream.next_out = dstSize > 0 ? dst : &none;
    stream.avail_out = uInt(dstSize);
    // One call has to finish the stream. Data that would inflate to more than dstSize runs out of
    // output space, does not report the stream end, and fails below.
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    // The count is taken and the stream released before either check can throw, so zlib's memory
    // is freed on failure as well.
    const uint64_t written = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END) throw UnZipError("Fail to inflate: " + std::to_string(result));
    if (written != dstSize) throw UnZipError("Not enough deflate result.");
}

std::vector<uint8_t> ReadEntryContent(File& file, const Entry& entry)
{
    if (entry.method != 0 && entry.method != 8) throw UnZipError("Only deflate compression is supported");
    const uint64_t offset = DataOffset(file, entry);
    if (entry.compressedSize > file.size - offset) throw UnZipError("Entry data exceeds file size.");
    // A stored entry's content is its raw data, so its uncompressedSize field is not consulted.
    const uint64_t contentSize = entry.method == 0 ? entry.compressedSize : entry.uncompressedSize;
    if (contentSize > kMaxEntryBytes) throw UnZipError("Entry is too large.");

    std::vector<uint8_t> raw(entry.compressedSize);
    ReadExactly(file, offset, raw.data(), raw.size(), "Can't read enough in readRawContent.");
    std::vector<uint8_t> content;
    if (entry.method == 0) {
        content = std::move(raw);
    } else {
        content.assign(entry.uncompressedSize, 0);
        InflateRaw(raw.data(), raw.size(), content.data(), content.size());
    }
    vesk::CCRC32 crc;
    if (crc.get_crc(content.data(), int64_t(content.size())) != entry.crc32)
        throw UnZipError("CRC-32 of entry does not match.");
    return content;
}

Archive::Archive(File& file, uint64_t offset, uint64_t size) : file(&file), offset(offset), size(size)
{
    CheckDirectory(file, offset, size);
}

// FindEndOfCentralDirectory has already checked the range it returns, so it is not checked again.
Archive::Archive(File& file) : file(&file)
{
    const EndOfCentralDirectory record = FindEndOfCentralDirectory(file);
    offset = record.offset;
    size = record.size;
}

std::vector<Entry> Archive::ReadCentralDirectory() const
{
    std::vector<Entry> entries;
    // The walk stops by position, not by the stored entry count. The records must fill the
    // directory exactly: 1 to 45 bytes left after the last one make Load throw.
    for (CDIterator it = begin(), last = end(); it != last; ++it)
        entries.push_back(*it);
    return entries;
}

std::vector<uint8_t> Archive::OpenEntry(const Entry& entry) const
{
    return ReadEntryContent(*file, entry);
}

} // namespace cppunzip
