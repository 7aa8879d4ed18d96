// Binary files and file-system services: a binary stream reader/writer with sticky failure flags, a
// whole-file loader, plain-descriptor and memory-mapping calls for the page store and the paging file, and
// the file-system services (existence, remove, copy, rename, folders, the temporary folder, size and
// content comparison).
//
// Paths are native strings; they are handed to the operating system as UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vesk/core/base.h"

namespace vesk {

// Binary stream over a C library stream. Writers write a whole format and check WriteFailed (or the result
// of Close) once at the end. Both flags start set: an object never opened for writing reports a failed
// write.
class CFileSeek
{
public:
    CFileSeek() = default;
    ~CFileSeek();
    CFileSeek(const CFileSeek&) = delete;
    CFileSeek& operator=(const CFileSeek&) = delete;

    bool OpenRead(const nstring& path);
    bool OpenWrite(const nstring& path);    // created or truncated
    bool OpenWriteAdd(const nstring& path); // appends when the file exists; Pos still counts from 0
    // Closes the stream and resets the position. A write stream whose buffered data cannot be flushed
    // sets writeFailed.
    void Close();
    FILE* File() const { return file; }

    // Exactly size bytes. size <= 0 or a closed stream: false, nothing changed. Otherwise the position
    // advances by size and a short transfer sets the sticky flag.
    bool Read(void* buffer, int64_t size);
    bool Write(const void* data, int64_t size);
    bool WriteBufferByte(const void* data, int64_t size) { return Write(data, size); }
    bool WriteNum(uint32_t value, int bytes); // the low 1 ... 4 bytes, least significant first
    bool WriteDWORD(uint32_t value);
    // Pads a run of count bytes to a multiple of 4 with 0xFF (fill) or 0x00.
    bool WriteAlignDWORD(int64_t count, bool fill);

    bool Seek(int64_t delta); // relative
    bool SeekSet();
    int64_t Pos() const { return position; }
    void AlignSeek(int64_t unit);
    void AlignWrite(int64_t unit);

    bool ReadFailed() const { return readFailed; }
    bool WriteFailed() const { return writeFailed; }

    // Copies count bytes from the current position of source to target through buffer. Does not stop on
    // errors; they show in the sticky flags of the two objects.
    static void ReadAndWrite(CFileSeek& target, CFileSeek& source, void* buffer, int64_t bufferSize,
                             int64_t count);

private:
    bool Open(const nstring& path, const char* mode);

    FILE* file = nullptr;
    int64_t position = 0;
    bool readFailed = true;
    bool writeFailed = true;
    bool writing = false;
};

// A whole file in one block from the C allocator.
class CFileRead
{
public:
    CFileRead() = default;
    ~CFileRead();
    CFileRead(const CFileRead&) = delete;
    CFileRead& operator=(const CFileRead&) = delete;

    // An empty or missing file gives false. On false the previously loaded bytes stay.
    bool Open(const nstring& path);
    bool OpenMem(const void* data, uint64_t size);
    const uint8_t* Buffer() const { return buffer; }
    uint8_t* Buffer() { return buffer; }
    uint64_t Length() const { return length; }

private:
    uint8_t* buffer = nullptr;
    uint64_t length = 0;
};

FILE* NFOpen(const nstring& path, const nstring& mode);
int64_t GetFileSize(const nstring& path); // 0 when missing
bool IsFileExists(const nstring& path);   // a folder counts too
bool IsFolderExists(const nstring& path);
void NRemoveFile(const nstring& path);
void NRemoveDir(const nstring& path); // only when empty
void NCreateDir(const nstring& path); // with any missing parents

// Copies and renames never delete the target first: the new content is written to a uniquely named
// temporary beside the target, forced to storage and renamed over it, so a failure at any step leaves the
// old target as it was. Source and target may be the same file.
bool NCopyFile(const nstring& source, const nstring& target);
// NCopyFile; then owner read and write permission is added when the copy lacks owner write permission.
bool NCopyFileWritable(const nstring& source, const nstring& target);
bool NRenameFile(const nstring& source, const nstring& target);
bool NCopyFileSafe(const nstring& source, const nstring& target);
// A plain byte copy straight into target (created or truncated) in 4096-byte blocks.
bool NCopyFile_Own(const nstring& source, const nstring& target);
bool IsFileSame(const nstring& a, const nstring& b);
// The private per-user temporary folder (mode 0700), followed by "/".
nstring NTempPath();
// The program's end takes the private temporary folder with it when nothing is left in it: from this call on,
// the process's exit removes it when empty, and so does the removal of the process-wide paging file, which
// goes last (NEndTempFolder). Only the program asks for this: a folder that goes while the user's other
// processes run makes their next temporary fail, and the program ends rarely.
void NRemoveTempFolderAtExit();
// folder: the private temporary folder, as NTempPath gave it. Removes it when it is empty and the exit
// was asked to.
void NEndTempFolder(const nstring& folder);
// Makes path (and any missing parents) or checks the folder there: a real folder, not a link, owned by this
// user; group and world access is taken away. False when it cannot be made so.
bool NMakePrivateFolder(const nstring& path);

// Plain descriptors for page-store and paging files.
int NOpenR(const nstring& path);
int NOpenW(const nstring& path); // read-write, created with 0600 when missing, never truncated
void NClose(int fd);
int64_t NGetFileSize(int fd); // throws std::runtime_error
bool NExtendFile(int fd, int64_t length);
bool NWriteFileAt(int fd, int64_t offset, const void* data, int64_t size);
// Exactly size bytes from offset; false on an error or when the file ends first.
bool NReadFileAt(int fd, int64_t offset, void* data, int64_t size);
void* NMMapRead(int fd, int64_t offset, int64_t size);  // throws std::runtime_error
void* NMMapWrite(int fd, int64_t offset, int64_t size); // throws std::runtime_error
int NMunmap(void* address, int64_t size);
bool NFSync(int fd);
bool NMSync(void* address, int64_t size);

} // namespace vesk
