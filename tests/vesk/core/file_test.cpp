/*
 * Exercises the file layer on real files in a temporary folder. Put and Get use the standard
 * streams, so the results of the vesk calls are judged by separate code. The stream class is
 * checked for exact bytes, position and failure flags, the whole-file services for what remains on
 * disk after success and failure, and the descriptor calls for offsets and mappings. FileSizeLimit
 * makes a copy fail midway.
 */
#include "vesk/core/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vesk/core/string_convert.h"

#include "tests/vesk/core/temp_dir.h"

using namespace vesk;

namespace {

using Bytes = std::vector<uint8_t>;

struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("vesk_file") {}
};

nstring N(const std::string& utf8)
{
    return utf8_to_nstring(utf8);
}

void Put(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Get(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Each step adds 7, and the i >> 8 term shifts every 256-byte block by one more, so neighbouring
// blocks differ and a misplaced chunk shows. With seed 1, byte 0 is 1 and byte 256 is 1 + 1792 + 1
// = 1794, which is 2 after the cast.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7 + (i >> 8));
    return b;
}

// Writes beyond limit bytes fail (EFBIG) while the object lives; this stops root as well.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        // The default action of SIGXFSZ ends the process; when it is ignored, the oversized write
        // just returns an error that the copy can report.
        old_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit r = saved_;
        // Only the soft limit drops. The hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        r.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // The limit goes back first, so no write can hit it once the old signal action is in force
        // again.
        std::signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_{};
    void (*old_)(int) = nullptr;
};

} // namespace

// A request on an unopened object fails and does not move Pos, unlike a short read on an open
// file, which still counts.
TEST(CFileSeek, NeverOpenedReportsBothFailures)
{
    CFileSeek f;
    uint8_t b[4] = {};
    EXPECT_FALSE(f.Read(b, 4));
    EXPECT_FALSE(f.Write(b, 4));
    EXPECT_FALSE(f.WriteNum(1, 1));
    EXPECT_FALSE(f.WriteAlignDWORD(1, false));
    EXPECT_FALSE(f.Seek(1));
    EXPECT_EQ(f.Pos(), 0);
    EXPECT_TRUE(f.ReadFailed());
    EXPECT_TRUE(f.WriteFailed());
}

TEST(CFileSeek, WriteHelpersProduceExactBytes)
{
    TempDir dir;
    CFileSeek f;
    ASSERT_TRUE(f.OpenWrite(N(dir / "w.bin")));
    // Sizes 0 and 5 are refused without writing a byte, and without setting the failure flag that
    // is checked after Close.
    EXPECT_FALSE(f.WriteNum(7, 0));
    EXPECT_FALSE(f.WriteNum(7, 5));
    EXPECT_TRUE(f.WriteNum(258, 2));          // 02 01
    EXPECT_TRUE(f.WriteDWORD(0x11223344));    // 44 33 22 11
    // The first argument is the length to pad, not the file position: 6 needs two bytes to reach
    // 8, 8 needs none and 3 needs one. The flag picks FF instead of zero as filler.
    EXPECT_TRUE(f.WriteAlignDWORD(6, false)); // 00 00
    EXPECT_TRUE(f.WriteAlignDWORD(8, true));  // nothing
    EXPECT_TRUE(f.WriteNum(0xAABBCC, 3));     // CC BB AA
    EXPECT_TRUE(f.WriteAlignDWORD(3, true));  // FF
    f.AlignWrite(8);                          // 12 -> 16: four zeros
    EXPECT_EQ(f.Pos(), 16);
    f.Close();
    EXPECT_FALSE(f.WriteFailed());
    EXPECT_EQ(Get(dir / "w.bin"),
              (Bytes{2, 1, 0x44, 0x33, 0x22, 0x11, 0, 0, 0xCC, 0xBB, 0xAA, 0xFF, 0, 0, 0, 0}));
}

TEST(CFileSeek, ReadFailureIsStickyAndPositionCountsRequests)
{
    TempDir dir;
    Put(dir / "r.bin", {1, 2, 3, 4, 5});
    CFileSeek f;
    ASSERT_TRUE(f.OpenRead(N(dir / "r.bin")));
    EXPECT_FALSE(f.ReadFailed());
    uint8_t b[8] = {};
    EXPECT_TRUE(f.Read(b, 1));
    f.AlignSeek(2); // odd position: one byte forward
    EXPECT_EQ(f.Pos(), 2);
    f.AlignSeek(2); // even: stays
    EXPECT_EQ(f.Pos(), 2);
    EXPECT_TRUE(f.Read(b, 2));
    EXPECT_EQ(b[0], 3);
    EXPECT_FALSE(f.Read(b, 8)); // only one byte left
    // The position before this read was 4, and the full request of 8 is added although one byte
    // was left, giving 12.
    EXPECT_EQ(f.Pos(), 12);
    EXPECT_TRUE(f.ReadFailed());
    EXPECT_TRUE(f.SeekSet());
    EXPECT_TRUE(f.Read(b, 5));
    EXPECT_TRUE(f.ReadFailed()); // nothing clears it but a new OpenRead
    // A zero-byte read returns false by itself; the read before it succeeded with the flag already
    // set.
    EXPECT_FALSE(f.Read(b, 0));
    ASSERT_TRUE(f.OpenRead(N(dir / "r.bin")));
    EXPECT_FALSE(f.ReadFailed());
}

TEST(CFileSeek, WriteFailureIsReportedEvenWhenOnlyTheFlushFails)
{
    CFileSeek f;
    // This device opens normally and refuses data with ENOSPC, so the result of Write is left
    // unchecked and the error has to be picked up by Close.
    ASSERT_TRUE(f.OpenWrite(N("/dev/full")));
    uint8_t b[16] = {};
    f.Write(b, sizeof b); // buffered: the device refuses it only when flushed
    f.Close();
    EXPECT_TRUE(f.WriteFailed());

    TempDir dir;
    CFileSeek g;
    EXPECT_FALSE(g.OpenWrite(N(dir / "missing/x.bin")));
    EXPECT_TRUE(g.WriteFailed());
}

// Pos starts at 0 although the file already holds two bytes, so here it is not an offset into the
// file. A missing file is created.
TEST(CFileSeek, OpenWriteAddAppendsAndCountsFromZero)
{
    TempDir dir;
    Put(dir / "a.bin", {9, 9});
    CFileSeek f;
    ASSERT_TRUE(f.OpenWriteAdd(N(dir / "a.bin")));
    EXPECT_EQ(f.Pos(), 0);
    f.WriteNum(1, 1);
    f.Close();
    EXPECT_EQ(Get(dir / "a.bin"), (Bytes{9, 9, 1}));
    ASSERT_TRUE(f.OpenWriteAdd(N(dir / "new.bin")));
    f.WriteNum(5, 1);
    f.Close();
    EXPECT_EQ(Get(dir / "new.bin"), (Bytes{5}));
}

TEST(CFileSeek, ReadAndWriteCopiesInChunks)
{
    TempDir dir;
    Bytes data = Pattern(10, 1);
    Put(dir / "s.bin", data);
    CFileSeek s, t;
    ASSERT_TRUE(s.OpenRead(N(dir / "s.bin")));
    ASSERT_TRUE(t.OpenWrite(N(dir / "t.bin")));
    // Three does not divide 10, so the copy has to finish with a partial round: 3, 3, 3 and 1.
    uint8_t buffer[3];
    CFileSeek::ReadAndWrite(t, s, buffer, sizeof buffer, 10);
    t.Close();
    EXPECT_FALSE(s.ReadFailed());
    EXPECT_FALSE(t.WriteFailed());
    EXPECT_EQ(Get(dir / "t.bin"), data);
}

TEST(CFileRead, LoadsWholeFileAndKeepsContentOnFailure)
{
    TempDir dir;
    Bytes data = Pattern(5000, 3);
    Put(dir / "f.bin", data);
    Put(dir / "empty.bin", {});
    CFileRead r;
    ASSERT_TRUE(r.Open(N(dir / "f.bin")));
    ASSERT_EQ(r.Length(), data.size());
    EXPECT_EQ(Bytes(r.Buffer(), r.Buffer() + r.Length()), data);
    // An empty file counts as a failed open, just as a missing one does, and neither may drop the
    // 5000 bytes loaded earlier.
    EXPECT_FALSE(r.Open(N(dir / "empty.bin")));
    EXPECT_FALSE(r.Open(N(dir / "missing.bin")));
    ASSERT_EQ(r.Length(), data.size());
    EXPECT_EQ(Bytes(r.Buffer(), r.Buffer() + r.Length()), data);
    const uint8_t small[2] = {7, 8};
    EXPECT_TRUE(r.OpenMem(small, 2));
    EXPECT_EQ(Bytes(r.Buffer(), r.Buffer() + r.Length()), (Bytes{7, 8}));
}

TEST(FileServices, SafeCopyReplacesTargetAndLeavesNoTemporary)
{
    TempDir dir;
    Bytes data = Pattern(200000, 5);
    Put(dir / "src.pxv", data);
    Put(dir / "dst.pxv", {1, 2, 3});
    EXPECT_TRUE(NCopyFileSafe(N(dir / "src.pxv"), N(dir / "dst.pxv")));
    EXPECT_EQ(Get(dir / "dst.pxv"), data);
    EXPECT_TRUE(NCopyFile(N(dir / "src.pxv"), N(dir / "new.pxv")));
    EXPECT_TRUE(IsFileSame(N(dir / "src.pxv"), N(dir / "new.pxv")));
    // Onto itself: the content survives.
    EXPECT_TRUE(NCopyFileSafe(N(dir / "src.pxv"), N(dir / "src.pxv")));
    EXPECT_TRUE(NCopyFile(N(dir / "src.pxv"), N(dir / "src.pxv")));
    EXPECT_EQ(Get(dir / "src.pxv"), data);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"dst.pxv", "new.pxv", "src.pxv"}));
}

TEST(FileServices, FailedCopyLeavesOldTargetByteIdentical)
{
    TempDir dir;
    Bytes old = Pattern(3000, 9);
    Put(dir / "src.pxv", Pattern(256 * 1024, 1));
    Put(dir / "dst.pxv", old);
    {
        FileSizeLimit limit(64 * 1024); // the copy fails part-way
        EXPECT_FALSE(NCopyFileSafe(N(dir / "src.pxv"), N(dir / "dst.pxv")));
        EXPECT_FALSE(NCopyFile(N(dir / "src.pxv"), N(dir / "dst.pxv")));
        EXPECT_FALSE(NCopyFileWritable(N(dir / "src.pxv"), N(dir / "dst.pxv")));
    }
    EXPECT_EQ(Get(dir / "dst.pxv"), old);
    EXPECT_FALSE(NCopyFileSafe(N(dir / "missing.pxv"), N(dir / "dst.pxv")));
    EXPECT_EQ(Get(dir / "dst.pxv"), old);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"dst.pxv", "src.pxv"}));
}

TEST(FileServices, CopyWritableAddsOwnerWrite)
{
    TempDir dir;
    Put(dir / "ro.bin", {1});
    ::chmod((dir / "ro.bin").c_str(), 0444);
    // NCopyFile carries the source mode over unchanged, while the writable variant adds the owner
    // bit: 0444 | 0200 = 0644.
    EXPECT_TRUE(NCopyFile(N(dir / "ro.bin"), N(dir / "plain.bin")));
    EXPECT_TRUE(NCopyFileWritable(N(dir / "ro.bin"), N(dir / "w.bin")));
    struct stat st;
    ASSERT_EQ(::stat((dir / "plain.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    ASSERT_EQ(::stat((dir / "w.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FileServices, RenameReplacesTargetAtomically)
{
    TempDir dir;
    Put(dir / "a", {1, 2});
    Put(dir / "b", {3});
    EXPECT_TRUE(NRenameFile(N(dir / "a"), N(dir / "b")));
    EXPECT_FALSE(IsFileExists(N(dir / "a")));
    EXPECT_EQ(Get(dir / "b"), (Bytes{1, 2}));
    EXPECT_TRUE(NRenameFile(N(dir / "b"), N(dir / "b"))); // onto itself loses nothing
    EXPECT_EQ(Get(dir / "b"), (Bytes{1, 2}));
    EXPECT_FALSE(NRenameFile(N(dir / "missing"), N(dir / "b")));
    EXPECT_EQ(Get(dir / "b"), (Bytes{1, 2}));
}

TEST(FileServices, ExistenceFoldersAndSizes)
{
    TempDir dir;
    const nstring deep = N(dir / "x/y/z");
    NCreateDir(deep);
    EXPECT_TRUE(IsFolderExists(deep));
    EXPECT_TRUE(IsFileExists(deep)); // a folder counts too
    NRemoveDir(N(dir / "x"));        // not empty: stays
    EXPECT_TRUE(IsFolderExists(N(dir / "x")));
    NRemoveDir(deep);
    EXPECT_FALSE(IsFileExists(deep));

    Put(dir / "f.bin", Pattern(1234, 0));
    EXPECT_EQ(GetFileSize(N(dir / "f.bin")), 1234);
    // A missing file reports 0, the size an empty one has, so 0 does not tell whether the file
    // exists.
    EXPECT_EQ(GetFileSize(N(dir / "missing")), 0);
    EXPECT_FALSE(IsFolderExists(N(dir / "f.bin")));
    FILE* f = NFOpen(N(dir / "f.bin"), N("rb"));
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    NRemoveFile(N(dir / "f.bin"));
    EXPECT_FALSE(IsFileExists(N(dir / "f.bin")));
}

TEST(FileServices, IsFileSameComparesEveryByte)
{
    TempDir dir;
    Bytes a = Pattern(9000, 2);
    Bytes b = a;
    // The sizes are equal and only the last byte differs, so neither a size check nor a partial
    // comparison is enough.
    b.back() ^= 1;
    Put(dir / "a", a);
    Put(dir / "a2", a);
    Put(dir / "b", b);
    Put(dir / "e1", {});
    Put(dir / "e2", {});
    EXPECT_TRUE(IsFileSame(N(dir / "a"), N(dir / "a2")));
    EXPECT_FALSE(IsFileSame(N(dir / "a"), N(dir / "b")));
    EXPECT_FALSE(IsFileSame(N(dir / "a"), N(dir / "e1")));
    EXPECT_TRUE(IsFileSame(N(dir / "e1"), N(dir / "e2")));
    // Two missing files are not the same, although two empty ones are.
    EXPECT_FALSE(IsFileSame(N(dir / "m1"), N(dir / "m2")));
}

TEST(FileServices, CopyOwnCopiesBytes)
{
    TempDir dir;
    Bytes data = Pattern(10000, 4);
    Put(dir / "s", data);
    EXPECT_TRUE(NCopyFile_Own(N(dir / "s"), N(dir / "t")));
    EXPECT_EQ(Get(dir / "t"), data);
    EXPECT_FALSE(NCopyFile_Own(N(dir / "missing"), N(dir / "t2")));
    EXPECT_FALSE(IsFileExists(N(dir / "t2")));
}

TEST(FileServices, TempPathIsPrivateFolder)
{
    nstring t = NTempPath();
    std::string p = nstring_to_utf8(t);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), '/');
    EXPECT_EQ(p.back(), '/');
    struct stat st;
    // The trailing slash is cut because lstat would otherwise follow a symbolic link and report
    // the folder behind it.
    ASSERT_EQ(::lstat(p.substr(0, p.size() - 1).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Loosened permissions are taken back.
    ::chmod(p.c_str(), 0755);
    // A later call returns the same path and also sets the mode back from 0755 to 0700, so
    // checking the folder only once per process would not do.
    EXPECT_EQ(NTempPath(), t);
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FileDescriptors, PositionedWritesMappingAndSizes)
{
    TempDir dir;
    const nstring path = N(dir / "page.dat");
    int fd = NOpenW(path);
    ASSERT_GE(fd, 0);
    Bytes big = Pattern(3 * 1024 * 1024 + 5, 6);
    // Nothing has been written below 4096 yet, but the gap counts toward the size: 4096 + 3145733
    // = 3149829 bytes. The offset also suits mmap, which wants a multiple of the page size.
    EXPECT_TRUE(NWriteFileAt(fd, 4096, big.data(), int64_t(big.size())));
    EXPECT_TRUE(NWriteFileAt(fd, 0, nullptr, 0));
    EXPECT_EQ(NGetFileSize(fd), int64_t(4096 + big.size()));
    EXPECT_TRUE(NFSync(fd));
    NClose(fd);
    Bytes all = Get(dir / "page.dat");
    EXPECT_EQ(Bytes(all.begin() + 4096, all.end()), big);

    fd = NOpenW(path); // not truncated
    ASSERT_GE(fd, 0);
    EXPECT_EQ(NGetFileSize(fd), int64_t(4096 + big.size()));
    // The call sets the exact size, so here it cuts the file from 3149829 to 8192 bytes. That
    // leaves 4096 bytes from offset 4096 on, just enough for the mapping below.
    EXPECT_TRUE(NExtendFile(fd, 8192));
    EXPECT_EQ(NGetFileSize(fd), 8192);
    auto* w = static_cast<uint8_t*>(NMMapWrite(fd, 4096, 4096));
    w[0] = 0x5A;
    EXPECT_TRUE(NMSync(w, 4096));
    EXPECT_EQ(NMunmap(w, 4096), 0);
    NClose(fd);

    fd = NOpenR(path);
    ASSERT_GE(fd, 0);
    auto* r = static_cast<const uint8_t*>(NMMapRead(fd, 4096, 4096));
    EXPECT_EQ(r[0], 0x5A);
    // Only the first mapped byte was changed, so its neighbour still holds the pattern value 6 + 7
    // = 13.
    EXPECT_EQ(r[1], big[1]);
    NMunmap(const_cast<uint8_t*>(r), 4096);
    NClose(fd);
    EXPECT_EQ(NOpenR(N(dir / "missing")), -1);
}

// Descriptor -1 makes the system calls fail. The size and mapping calls report that by throwing,
// with the trailing space part of the first text, whereas NWriteFileAt returns false.
TEST(FileDescriptors, FailuresThrowFixedTexts)
{
    try {
        NGetFileSize(-1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "can't fstat file ");
    }
    try {
        NMMapRead(-1, 0, 4096);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "fail to map file.");
    }
    EXPECT_THROW(NMMapWrite(-1, 0, 4096), std::runtime_error);
    EXPECT_FALSE(NWriteFileAt(-1, 0, "x", 1));
}
