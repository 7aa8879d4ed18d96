/*
 * Implements streams, whole-file loads, copies, folder services and descriptor I/O directly on the
 * C library and POSIX calls. NCopyFile, NCopyFileWritable, NCopyFileSafe and a rename across file
 * systems run through CopyThroughTemporary, so the order of write, sync, rename and folder sync is
 * kept in one place. The temporary folder is state shared by the whole process: NTempPath chooses
 * it under g_tempMutex, and NRemoveTempFolderAtExit arranges for its removal at a normal exit or
 * an end by signal, in whichever order the two are called. Stream objects carry their own position
 * and failure flags, while the descriptor functions keep no state and report each failure at once.
 */
#include "vesk/core/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/singleinstance/signal_end.h"
#include "vesk/core/string_convert.h"

#if VESK_QT
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtCore/QStringList>
#endif

namespace vesk {

namespace {

std::string Utf8(const nstring& path)
{
    return nstring_to_utf8(path);
}

// stat follows links, so a link whose target is gone counts as missing.
bool StatPath(const std::string& path, struct stat& st)
{
    return ::stat(path.c_str(), &st) == 0;
}

// A short write is continued from where it stopped, and one interrupted by a signal is repeated. A
// result of 0 counts as failure, because otherwise the loop might never end.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt" gives ".", so the result can be
// opened as a folder in each case.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A rename changes the folder, not the file, so the folder needs its own fsync to make the new
// name last through a crash. Failure is ignored: the new content is already in place by then.
void SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies source to a new, exclusively created temporary beside target, forces it to storage and renames
// it over target. The old target stays as it was until the rename, and after any failure.
bool CopyThroughTemporary(const std::string& source, const std::string& target, bool writable)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    std::string folder = FolderOf(target);
    // The process id tells a later sweep whose a temporary left by a killed copy is.
    std::string temp = (folder == "/" ? std::string() : folder) + "/_libvesk_copy_tmp_" +
                       std::to_string(::getpid()) + "_XXXXXX.pxv";
    // The 4 is the length of ".pxv", the part after the X's that mkstemps must leave alone; the
    // two have to change together.
    int out = ::mkstemps(temp.data(), 4);
    if (out < 0) {
        ::close(in);
        return false;
    }
    ::fcntl(out, F_SETFD, FD_CLOEXEC);

    bool ok = true;
    static constexpr size_t kBlock = 65536;
    auto* block = static_cast<uint8_t*>(std::malloc(kBlock));
    // Without a block the loop is skipped, and the common cleanup below still closes and removes
    // the temporary.
    ok = block != nullptr;
    while (ok) {
        ssize_t n = ::read(in, block, kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        // Both end of file (0) and an error leave here; only the error has cleared ok.
        if (n <= 0) break;
        ok = WriteAll(out, block, size_t(n));
    }
    std::free(block);
    ::close(in);

    // mkstemps creates the file with 0600, so the source's permission bits are set explicitly, and
    // fchmod is not subject to the umask. With writable set, a 0444 source gives a 0644 copy.
    mode_t mode = st.st_mode & 0777;
    if (writable && !(mode & S_IWUSR)) mode |= S_IRUSR | S_IWUSR;
    ok = ok && ::fchmod(out, mode) == 0;
    // The content must reach storage before the rename; in the other order a crash could leave the
    // target's name on incomplete data.
    ok = ok && ::fsync(out) == 0;
    // close stands first so that it runs even when an earlier step has failed.
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

std::string TempBase()
{
#if VESK_QT
    QStringList list = QStandardPaths::standardLocations(QStandardPaths::TempLocation);
    std::string base = list.isEmpty() ? std::string() : list.first().toStdString();
#else
    const char* env = std::getenv("TMPDIR");
    std::string base = env ? env : "";
#endif
    // An empty or relative base is replaced, since a relative one would change its meaning with
    // the working directory.
    if (base.empty() || base[0] != '/') base = "/tmp";
    // "/var/tmp//" becomes "/var/tmp", while a lone "/" stays.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

// A folder is private when it is a real folder (not a link) owned by us; group and world access is
// then taken away.
bool MakePrivateFolder(const std::string& path)
{
    // An existing entry is no error yet; the checks below decide whether it can be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

// Guards g_tempFolder, g_tempFolderSignalSlot and g_tempFolderOwned.
std::mutex g_tempMutex;
// Without a trailing slash; empty until NTempPath has chosen a folder, and again when it could not
// get one.
std::string g_tempFolder;
// Read at exit, after other statics may be gone: a plain flag.
std::atomic<bool> g_endTempFolder{false};
// The folder in the table of what an end by a signal removes, once the program's exit removes it too.
int g_tempFolderSignalSlot = -1;
// The path last entered in that table; comparing it with g_tempFolder keeps repeated calls from
// entering the same folder twice.
std::string g_tempFolderOwned;

// Called with g_tempMutex held, whenever the folder or the wish to remove it changes.
void OwnTempFolderUntilSignalEnd()
{
    if (!g_endTempFolder.load() || g_tempFolder == g_tempFolderOwned) return;
    kv::NDisown(g_tempFolderSignalSlot);
    g_tempFolderSignalSlot =
        g_tempFolder.empty() ? -1 : kv::NOwnUntilSignalEnd(g_tempFolder, kv::TOwnedKind::Folder);
    g_tempFolderOwned = g_tempFolder;
}

} // namespace

// A flush error at this point can no longer be seen by anyone, so a writer that needs the result
// calls Close itself and then asks WriteFailed.
CFileSeek::~CFileSeek()
{
    Close();
}

// Close comes first because it still needs the old stream's value of writing, and because it may
// set writeFailed. That is why the callers clear their flag only after this has succeeded.
bool CFileSeek::Open(const nstring& path, const char* mode)
{
    Close();
    file = std::fopen(Utf8(path).c_str(), mode);
    writing = mode[0] != 'r';
    return file != nullptr;
}

bool CFileSeek::OpenRead(const nstring& path)
{
    if (!Open(path, "rb")) return false;
    // Only the read flag is cleared; writeFailed still tells how an earlier writing on this object
    // ended.
    readFailed = false;
    return true;
}

bool CFileSeek::OpenWrite(const nstring& path)
{
    if (!Open(path, "wb")) return false;
    writeFailed = false;
    return true;
}

bool CFileSeek::OpenWriteAdd(const nstring& path)
{
    if (!IsFileExists(path)) return OpenWrite(path);
    if (!Open(path, "ab")) return false;
    writeFailed = false;
    return true;
}

void CFileSeek::Close()
{
    if (file) {
        // fclose flushes what is still buffered, so a full disk may first show here. The stream is
        // gone even when fclose fails, hence the pointer is cleared either way.
        if (std::fclose(file) != 0 && writing) writeFailed = true;
        file = nullptr;
    }
    position = 0;
}

bool CFileSeek::Read(void* buffer, int64_t size)
{
    if (size <= 0 || !file) return false;
    // Counted before the transfer, so position follows the layout asked for and not the bytes that
    // really arrived.
    position += size;
    if (std::fread(buffer, 1, size_t(size), file) != size_t(size)) {
        readFailed = true;
        return false;
    }
    return true;
}

bool CFileSeek::Write(const void* data, int64_t size)
{
    if (size <= 0 || !file) return false;
    position += size;
    if (std::fwrite(data, 1, size_t(size), file) != size_t(size)) {
        writeFailed = true;
        return false;
    }
    return true;
}

// WriteNum(0x1234, 2) writes the bytes 34 12.
bool CFileSeek::WriteNum(uint32_t value, int bytes)
{
    if (bytes < 1 || bytes > 4 || !file) return false;
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return Write(b, bytes);
}

bool CFileSeek::WriteDWORD(uint32_t value)
{
    return WriteNum(value, 4);
}

// count is the length of the caller's run, not the stream position. A count of 5 leaves a rest of
// 1 and writes 3 bytes; a count of 8 writes nothing and is a success, which has to be answered
// here because Write refuses a size of 0.
bool CFileSeek::WriteAlignDWORD(int64_t count, bool fill)
{
    if (!file || count < 0) return false;
    int64_t rest = count % 4;
    if (rest == 0) return true;
    const uint8_t pad[4] = {uint8_t(fill ? 0xFF : 0), uint8_t(fill ? 0xFF : 0), uint8_t(fill ? 0xFF : 0),
                            uint8_t(fill ? 0xFF : 0)};
    return Write(pad, 4 - rest);
}

bool CFileSeek::Seek(int64_t delta)
{
    if (!file) return false;
    position += delta;
    return fseeko(file, off_t(delta), SEEK_CUR) == 0;
}

bool CFileSeek::SeekSet()
{
    if (!file) return false;
    position = 0;
    return fseeko(file, 0, SEEK_SET) == 0;
}

// At position 10 with unit 8 the remainder is 2, so it skips 6 bytes to 16; an aligned position
// stays.
void CFileSeek::AlignSeek(int64_t unit)
{
    if (unit > 0 && position % unit != 0) Seek(unit - position % unit);
}

void CFileSeek::AlignWrite(int64_t unit)
{
    if (unit <= 0 || position % unit == 0) return;
    static const uint8_t zeros[4096] = {};
    // Fixed before the loop, since each Write moves position. At position 100 with unit 10000 the
    // rest is 9900, written as 4096, 4096 and 1708 zeros.
    int64_t rest = unit - position % unit;
    while (rest > 0) {
        int64_t n = std::min<int64_t>(rest, sizeof zeros);
        if (!Write(zeros, n)) return;
        rest -= n;
    }
}

// A count of 10000 with a 4096-byte buffer runs as 4096, 4096 and 1808. A closed side is passed
// over while count still runs down, so a closed target merely moves source forward.
void CFileSeek::ReadAndWrite(CFileSeek& target, CFileSeek& source, void* buffer, int64_t bufferSize,
                             int64_t count)
{
    if (bufferSize <= 0) return;
    while (count > 0) {
        int64_t n = std::min(count, bufferSize);
        if (source.file) source.Read(buffer, n);
        if (target.file) target.Write(buffer, n);
        count -= n;
    }
}

CFileRead::~CFileRead()
{
    std::free(buffer);
}

bool CFileRead::Open(const nstring& path)
{
    int64_t size = GetFileSize(path);
    if (size <= 0) return false;
    FILE* f = std::fopen(Utf8(path).c_str(), "rb");
    if (!f) return false;
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(size)));
    bool ok = block && std::fread(block, 1, size_t(size), f) == size_t(size);
    std::fclose(f);
    if (!ok) {
        std::free(block);
        return false;
    }
    // The old block is released only now that the new one is completely read.
    std::free(buffer);
    buffer = block;
    length = uint64_t(size);
    return true;
}

bool CFileRead::OpenMem(const void* data, uint64_t size)
{
    // At least one byte is allocated, so Buffer is not null after a success even for size 0.
    auto* block = static_cast<uint8_t*>(std::malloc(size ? size_t(size) : 1));
    if (!block) return false;
    if (size) std::memcpy(block, data, size_t(size));
    // Freed after the copy, so data may point into the block held so far.
    std::free(buffer);
    buffer = block;
    length = size;
    return true;
}

FILE* NFOpen(const nstring& path, const nstring& mode)
{
    return std::fopen(Utf8(path).c_str(), Utf8(mode).c_str());
}

// Folders and other entries that are not regular files give 0 as well, so 0 alone does not tell an
// empty file from a missing one.
int64_t GetFileSize(const nstring& path)
{
    struct stat st;
    if (!StatPath(Utf8(path), st) || !S_ISREG(st.st_mode)) return 0;
    return int64_t(st.st_size);
}

bool IsFileExists(const nstring& path)
{
    struct stat st;
    return StatPath(Utf8(path), st);
}

bool IsFolderExists(const nstring& path)
{
    struct stat st;
    return StatPath(Utf8(path), st) && S_ISDIR(st.st_mode);
}

void NRemoveFile(const nstring& path)
{
    ::unlink(Utf8(path).c_str());
}

void NRemoveDir(const nstring& path)
{
    ::rmdir(Utf8(path).c_str());
}

void NCreateDir(const nstring& path)
{
#if VESK_QT
    const mode_t mode = 0777;
#else
    const mode_t mode = 0700;
#endif
    std::string p = Utf8(path);
    if (p.empty()) return;
    // Starts at 1 to pass over a leading slash: "/a/b" tries "/a", then "/a/b". A failing mkdir is
    // not reported; a caller that depends on the folder has to check for it.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            struct stat st;
            if (!StatPath(part, st)) ::mkdir(part.c_str(), mode);
        }
    }
}

bool NCopyFile(const nstring& source, const nstring& target)
{
    return CopyThroughTemporary(Utf8(source), Utf8(target), false);
}

bool NCopyFileWritable(const nstring& source, const nstring& target)
{
    return CopyThroughTemporary(Utf8(source), Utf8(target), true);
}

bool NRenameFile(const nstring& source, const nstring& target)
{
    std::string s = Utf8(source);
    std::string t = Utf8(target);
    if (::rename(s.c_str(), t.c_str()) == 0) return true;
    // Across file systems the content has to be copied; the copy replaces the target safely and the
    // source goes only once the copy is in place.
    if (errno != EXDEV || !CopyThroughTemporary(s, t, false)) return false;
    // False at this point means that the target already has the new content and only the source
    // could not be removed.
    return ::unlink(s.c_str()) == 0;
}

bool NCopyFileSafe(const nstring& source, const nstring& target)
{
    return CopyThroughTemporary(Utf8(source), Utf8(target), false);
}

bool NCopyFile_Own(const nstring& source, const nstring& target)
{
    FILE* in = std::fopen(Utf8(source).c_str(), "rb");
    if (!in) return false;
    FILE* out = std::fopen(Utf8(target).c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    int64_t rest = GetFileSize(source);
    uint8_t block[4096];
    bool ok = true;
    while (ok && rest > 0) {
        size_t n = size_t(std::min<int64_t>(rest, sizeof block));
        ok = std::fread(block, 1, n, in) == n && std::fwrite(block, 1, n, out) == n;
        rest -= int64_t(n);
    }
    std::fclose(in);
    // Closed first in the expression, so that it happens after a failed copy too and a late flush
    // error counts.
    ok = std::fclose(out) == 0 && ok;
    return ok;
}

// Unequal sizes settle it without reading. Two empty files are the same, but two missing ones are
// not, because opening them fails.
bool IsFileSame(const nstring& a, const nstring& b)
{
    int64_t size = GetFileSize(a);
    if (size != GetFileSize(b)) return false;
    CFileSeek fa, fb;
    if (!fa.OpenRead(a) || !fb.OpenRead(b)) return false;
    uint8_t ba[4096], bb[4096];
    while (size > 0) {
        int64_t n = std::min<int64_t>(size, sizeof ba);
        if (!fa.Read(ba, n) || !fb.Read(bb, n) || std::memcmp(ba, bb, size_t(n)) != 0) return false;
        size -= n;
    }
    return true;
}

bool NMakePrivateFolder(const nstring& path)
{
    std::string p = Utf8(path);
    // With a trailing slash lstat would follow a link, and the test for a real folder would look
    // at the link's target.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty()) return false;
    const size_t slash = p.find_last_of('/');
    // The parents get NCreateDir's usual mode; only the last folder is checked and made private.
    if (slash != std::string::npos && slash > 0) NCreateDir(utf8_to_nstring(p.substr(0, slash)));
    return MakePrivateFolder(p);
}

void NRemoveTempFolderAtExit()
{
    static std::once_flag once;
    // Set before the call below, which does nothing while the flag is off. If no folder has been
    // chosen yet, NTempPath enters it later.
    g_endTempFolder.store(true);
    {
        std::lock_guard<std::mutex> lock(g_tempMutex);
        OwnTempFolderUntilSignalEnd();
    }
    // Repeated calls must not register the exit handler again.
    std::call_once(once, [] {
        std::atexit([] {
            std::string folder;
            {
                std::lock_guard<std::mutex> lock(g_tempMutex);
                folder = g_tempFolder;
            }
            if (!folder.empty()) NEndTempFolder(utf8_to_nstring(folder + "/"));
        });
    });
}

void NEndTempFolder(const nstring& folder)
{
    if (!g_endTempFolder.load()) return;
    // rmdir takes only an empty folder, and only a link's own name: a link left there would not be
    // followed.
    ::rmdir(Utf8(folder).c_str());
}

nstring NTempPath()
{
    // Held until the folder is settled, so that threads calling at the same time agree on one
    // folder.
    std::lock_guard<std::mutex> lock(g_tempMutex);
    // The folder is made again when something removed it while we run.
    if (g_tempFolder.empty() || !MakePrivateFolder(g_tempFolder)) {
        std::string base = TempBase();
        // For user id 1000 and base "/tmp" the result is "/tmp/libvesk-1000/".
        std::string folder = base + "/libvesk-" + std::to_string(::geteuid());
        if (!MakePrivateFolder(folder)) {
            // Someone else holds that name: take a fresh private folder for this run.
            std::string unique = folder + "-XXXXXX";
            // mkdtemp replaces the X's in place, so unique then holds the real name. On failure
            // the folder stays empty, and the next call tries again.
            folder = ::mkdtemp(unique.data()) ? unique : std::string();
        }
        g_tempFolder = folder;
        OwnTempFolderUntilSignalEnd();
    }
    // Without a private folder nothing may be created: a path below /dev/null never opens.
    return utf8_to_nstring((g_tempFolder.empty() ? std::string("/dev/null") : g_tempFolder) + "/");
}

int NOpenR(const nstring& path)
{
    return ::open(Utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
}

int NOpenW(const nstring& path)
{
    return ::open(Utf8(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

void NClose(int fd)
{
    ::close(fd);
}

// Throws where GetFileSize would answer 0, so a failure cannot pass for an empty file.
int64_t NGetFileSize(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) throw std::runtime_error("can't fstat file ");
    return int64_t(st.st_size);
}

// A length below the current size cuts the file; added bytes read as zeros.
bool NExtendFile(int fd, int64_t length)
{
    return length >= 0 && ::ftruncate(fd, off_t(length)) == 0;
}

// Goes in steps of at most 1 MiB and advances by what was really written. pwrite leaves the
// descriptor's own offset alone, so callers sharing fd do not disturb each other's position. A
// size of 0 succeeds without a call.
bool NWriteFileAt(int fd, int64_t offset, const void* data, int64_t size)
{
    auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        size_t n = size_t(std::min<int64_t>(size, 1 << 20));
        ssize_t w = ::pwrite(fd, p, n, off_t(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        offset += w;
        size -= w;
    }
    return true;
}

bool NReadFileAt(int fd, int64_t offset, void* data, int64_t size)
{
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        size_t n = size_t(std::min<int64_t>(size, 1 << 20));
        ssize_t r = ::pread(fd, p, n, off_t(offset));
        if (r < 0 && errno == EINTR) continue;
        // 0 means that the file ended early; data may already be partly filled.
        if (r <= 0) return false;
        p += r;
        offset += r;
        size -= r;
    }
    return true;
}

// offset must be a multiple of the page size, or mmap fails and this throws. A size of 0 or less
// is turned into the same failure.
void* NMMapRead(int fd, int64_t offset, int64_t size)
{
    void* p = size > 0 ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, off_t(offset)) : MAP_FAILED;
    if (p == MAP_FAILED) throw std::runtime_error("fail to map file.");
    return p;
}

// Stores go to the file itself, so fd must be open for reading and writing, as NOpenW gives it.
// The file must already cover the range, which NExtendFile can see to: touching a page wholly past
// its end raises SIGBUS.
void* NMMapWrite(int fd, int64_t offset, int64_t size)
{
    void* p = size > 0 ? ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(offset))
                       : MAP_FAILED;
    if (p == MAP_FAILED) throw std::runtime_error("fail to map file.");
    return p;
}

// Answers munmap's own result, 0 for success and -1 for failure, unlike the bool functions around
// it.
int NMunmap(void* address, int64_t size)
{
    return ::munmap(address, size_t(size));
}

bool NFSync(int fd)
{
    return ::fsync(fd) == 0;
}

// MS_SYNC waits until the changed pages are written; address must lie on a page boundary.
bool NMSync(void* address, int64_t size)
{
    return ::msync(address, size_t(size), MS_SYNC) == 0;
}

} // namespace vesk
