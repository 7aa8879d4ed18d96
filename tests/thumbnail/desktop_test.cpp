// The thumbnailer as the desktop runs it: installed into a prefix of its own, started by the Exec line of
// its installed entry for documents the application wrote, its MIME types known to the desktop's MIME
// database; damaged files under the memory and time limits of a thumbnail factory; and the Qt-free readers
// agreeing with the application build's on every file the document maker wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/cpu_time.h"
#include "tests/thumbnail/thumb_docs.h"
#include "tests/vesk/core/temp_dir.h"
#include "thumbnail/thumbnail_provider.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv_test::TThumbResult;

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct TRun
{
    int status = -1; // as waitpid gives it
    std::string out, err;
    double seconds = 0;
    bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Runs argv (searched on PATH) with extra NAME=VALUE pairs in its environment.
TRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {})
{
    static int serial = 0;
    const std::string base = fs::temp_directory_path() /
                             ("kv_thumb_run_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    TRun r;
    // The child's processor time: a loaded machine stretches its time on the clock, not its work.
    rusage usage{};
    wait4(pid, &r.status, 0, &usage);
    r.seconds = vesk::test::CpuSeconds(usage);
    r.out = ReadText(base + ".out");
    r.err = ReadText(base + ".err");
    fs::remove(base + ".out");
    fs::remove(base + ".err");
    return r;
}

// The document maker's folder and the installed prefix, made once for the suite.
class ThumbnailerInstalled : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        root = std::make_unique<vesk_test::TTempDir>("kv_thumbnailer");
        fs::create_directories(Docs());
        const TRun made = RunProgram({KV_MAKE_THUMB_DOCS, Docs()});
        if (!made.Exited(0)) {
            failure = "the documents were not made: " + made.err;
            return;
        }
        const TRun installed = RunProgram({KV_CMAKE_COMMAND, "--install", KV_BUILD_DIR, "--prefix", Prefix(),
                                           "--component", "thumbnailer"});
        if (!installed.Exited(0)) failure = "the install failed: " + installed.out + installed.err;
    }
    static void TearDownTestSuite()
    {
        root.reset();
        failure.clear();
    }
    // A suite set-up that fails would mark every test skipped; each test fails with its reason instead.
    void SetUp() override { ASSERT_TRUE(failure.empty()) << failure; }

    static std::string Docs() { return *root / "docs"; }
    static std::string Prefix() { return *root / "prefix"; }
    static std::string Program() { return Prefix() + "/bin/kestvormel-thumbnailer"; }

    static std::unique_ptr<vesk_test::TTempDir> root;
    static std::string failure;
};
std::unique_ptr<vesk_test::TTempDir> ThumbnailerInstalled::root;
std::string ThumbnailerInstalled::failure;

std::vector<TThumbResult> ReadResults(const std::string& path)
{
    std::vector<TThumbResult> out;
    std::istringstream lines(ReadText(path));
    TThumbResult r;
    while (lines >> r.name >> r.ok >> r.width >> r.height >> r.imageWidth >> r.imageHeight >> r.hash)
        out.push_back(r);
    return out;
}

TEST_F(ThumbnailerInstalled, QtFreeReadersGiveTheApplicationBuildsResults)
{
    const std::vector<TThumbResult> want = ReadResults(Docs() + "/results.txt");
    ASSERT_GT(want.size(), 60u);
    int read = 0;
    for (const TThumbResult& w : want) {
        vesk::CImage32 image;
        int width = 0, height = 0;
        const bool ok = vesk::OpenTARNELThumb(&image, Docs() + "/" + w.name, &width, &height);
        EXPECT_EQ(TThumbResult(w.name, ok, width, height, image).Line(), w.Line());
        read += ok;
    }
    // The sound documents and the copies that keep their thumbnail whole are read, and most damage is not.
    EXPECT_GE(read, 2);
    EXPECT_EQ(want[0].name, "doc.qvp");
    EXPECT_TRUE(want[0].ok && want[1].ok);
    EXPECT_EQ(want[0].width, 1000);
    EXPECT_EQ(want[0].height, 500);
}

// PNG pixels as bytes R, G, B, A.
bool DecodePNG(const std::string& bytes, int& w, int& h, std::vector<uint8_t>& rgba)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    w = int(image.width);
    h = int(image.height);
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

// Everything the file behind fd holds, read from its start as a factory reads back the output it keeps
// open.
std::string ReadHeld(int fd)
{
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        bytes.append(buffer, size_t(n));
        at += n;
    }
    return bytes;
}

// What the in-process provider draws for a SIZE x SIZE request, as bytes R, G, B, A.
std::vector<uint8_t> InProcess(const std::string& path, int size, int& w, int& h)
{
    std::optional<TThumbnailReply> reply;
    QvzThumbnailProvider().ProvideThumbnailForFileRequest(
        TThumbnailRequest{path, {double(size), double(size)}, 1},
        [&reply](std::optional<TThumbnailReply> r, std::optional<TThumbnailError>) { reply = std::move(r); });
    if (!reply) return {};
    w = int(reply->contextSize.width);
    h = int(reply->contextSize.height);
    CBitmapContext context(w, h);
    reply->drawingBlock(context);
    std::vector<uint8_t> rgba(context.Pixels(), context.Pixels() + size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    return rgba;
}

// The keys of an installed thumbnailer entry, as the factory reads them.
struct TEntry
{
    std::string header, tryExec, exec, mimeTypes;
};

TEntry ReadEntry(const std::string& prefix)
{
    std::istringstream entry(ReadText(prefix + "/share/thumbnailers/kestvormel.thumbnailer"));
    TEntry e;
    std::getline(entry, e.header);
    for (std::string line; std::getline(entry, line);) {
        if (line.starts_with("TryExec=")) e.tryExec = line.substr(8);
        if (line.starts_with("Exec=")) e.exec = line.substr(5);
        if (line.starts_with("MimeType=")) e.mimeTypes = line.substr(9);
    }
    return e;
}

// The factory's PATH: a prefix installed after the session began is not on it.
const std::string kFactoryPath = "PATH=/usr/bin:/bin";

TEST_F(ThumbnailerInstalled, TheFactoryRunsTheInstalledEntry)
{
    const TEntry entry = ReadEntry(Prefix());
    EXPECT_EQ(entry.header, "[Thumbnailer Entry]");
    EXPECT_EQ(entry.mimeTypes, "application/x-kestvormel-qvp;application/x-kestvormel-qvz;");
    // The entry names the program where this install put it, so a PATH without the prefix finds it.
    EXPECT_EQ(entry.tryExec, Program());
    EXPECT_TRUE(entry.exec.starts_with(Program() + " ")) << entry.exec;
    const std::string& exec = entry.exec;
    const std::string path = kFactoryPath;
    ASSERT_TRUE(RunProgram({"sh", "-c", "command -v " + entry.tryExec}, {path}).Exited(0)) << entry.tryExec;

    // The factory makes each output itself, keeps it open and reads the picture back through that
    // descriptor; a file browser that reads by name must find the same bytes.
    const auto run = [&](const std::string& input, int size, const std::string& output) {
        std::vector<std::string> argv;
        std::istringstream words(exec);
        for (std::string w; words >> w;)
            argv.push_back(w == "%s" ? std::to_string(size) : w == "%i" ? input : w == "%o" ? output : w);
        return RunProgram(argv, {path});
    };
    vesk_test::TTempDir out("kv_thumb_out");
    for (const char* doc : {"doc.qvp", "doc.qvz"})
        for (const int size : {128, 256, 512, 1024}) {
            SCOPED_TRACE(std::string(doc) + " " + std::to_string(size));
            const std::string input = Docs() + "/" + doc, output = out / (std::to_string(size) + ".png");
            const int held = open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(held, 0);
            const TRun r = run(input, size, output);
            const std::string bytes = ReadHeld(held);
            close(held);
            ASSERT_TRUE(r.Exited(0)) << r.err;
            EXPECT_EQ(bytes, ReadText(output));
            int w = 0, h = 0, ww = 0, wh = 0;
            std::vector<uint8_t> got;
            ASSERT_TRUE(DecodePNG(bytes, w, h, got)) << bytes.size() << " bytes through the held descriptor";
            EXPECT_EQ(w, size);
            EXPECT_EQ(h, size / 2);
            const std::vector<uint8_t> want = InProcess(input, size, ww, wh);
            EXPECT_EQ(w, ww);
            EXPECT_EQ(h, wh);
            EXPECT_TRUE(got == want);
            EXPECT_EQ(got[3], 255); // stored thumbnails are opaque
            const TRun id = RunProgram({"identify", "-format", "%w %h", output});
            EXPECT_EQ(id.out, std::to_string(size) + " " + std::to_string(size / 2));
        }
    EXPECT_EQ(out.Names().size(), 4u); // the outputs and nothing beside them

    // A document the readers refuse leaves the output the factory made as it was: empty.
    std::string damaged;
    for (const TThumbResult& r : ReadResults(Docs() + "/results.txt"))
        if (!r.ok && r.name.ends_with(".qvp") && damaged.empty()) damaged = Docs() + "/" + r.name;
    ASSERT_FALSE(damaged.empty());
    const std::string output = out / "damaged.png";
    const int held = open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    const TRun r = run(damaged, 256, output);
    EXPECT_TRUE(r.Exited(1)) << r.status << r.err;
    EXPECT_EQ(ReadHeld(held), "");
    close(held);
    EXPECT_EQ(fs::file_size(output), 0u);
}

// Another prefix, one whose path needs quoting on the Exec line: its entry names its own program, and the
// factory, splitting Exec= as a shell does, runs it.
TEST_F(ThumbnailerInstalled, AnyPrefixGetsAnEntryNamingItsOwnProgram)
{
    const std::string prefix = *root / "second prefix";
    const TRun installed = RunProgram(
        {KV_CMAKE_COMMAND, "--install", KV_BUILD_DIR, "--prefix", prefix, "--component", "thumbnailer"});
    ASSERT_TRUE(installed.Exited(0)) << installed.out << installed.err;
    const std::string program = prefix + "/bin/kestvormel-thumbnailer";
    const TEntry entry = ReadEntry(prefix);
    EXPECT_EQ(entry.tryExec, program);
    EXPECT_EQ(entry.exec, "\"" + program + "\" -s %s %i %o");
    const std::string output = *root / "second.png";
    std::string command = entry.exec;
    for (const auto& [code, value] : {std::pair<std::string, std::string>{"%s", "128"},
                                      {"%i", "'" + Docs() + "/doc.qvz'"},
                                      {"%o", "'" + output + "'"}})
        command.replace(command.find(code), code.size(), value);
    const TRun r = RunProgram({"sh", "-c", command}, {kFactoryPath});
    ASSERT_TRUE(r.Exited(0)) << command << "\n" << r.err;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodePNG(ReadText(output), w, h, rgba));
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
}

TEST_F(ThumbnailerInstalled, TheMimeDatabaseNamesBothTypes)
{
    ASSERT_TRUE(RunProgram({"update-mime-database", Prefix() + "/share/mime"}).Exited(0));
    vesk_test::TTempDir home("kv_thumb_home");
    fs::copy_file(Docs() + "/doc.qvp", home / "bare_single");
    fs::copy_file(Docs() + "/doc.qvz", home / "bare_pages");
    fs::copy_file(Docs() + "/qvp_flip0_0.qvp", home / "damaged.qvp");
    const std::vector<std::string> env = {"XDG_DATA_DIRS=" + Prefix() + "/share:/usr/share",
                                          "XDG_DATA_HOME=" + home.path()};
    struct TCase
    {
        std::string file, type;
    };
    for (const TCase& c : {TCase{Docs() + "/doc.qvp", "application/x-kestvormel-qvp"},
                           TCase{Docs() + "/doc.qvz", "application/x-kestvormel-qvz"},
                           TCase{home / "damaged.qvp", "application/x-kestvormel-qvp"},
                           TCase{home / "bare_single", "application/x-kestvormel-qvp"},
                           TCase{home / "bare_pages", "application/x-kestvormel-qvz"}}) {
        SCOPED_TRACE(c.file);
        const TRun r = RunProgram({"gio", "info", "-a", "standard::content-type", c.file}, env);
        EXPECT_TRUE(r.Exited(0)) << r.err;
        EXPECT_NE(r.out.find("standard::content-type: " + c.type + "\n"), std::string::npos) << r.out;
    }
}

// Every damaged file, and the fuzzers' corpora under both suffixes, under a thumbnail factory's limits.
TEST_F(ThumbnailerInstalled, DamagedFilesEndQuietlyWithinTheLimits)
{
    std::vector<std::pair<std::string, bool>> inputs; // path, whether the readers take it
    for (const TThumbResult& r : ReadResults(Docs() + "/results.txt"))
        inputs.emplace_back(Docs() + "/" + r.name, r.ok);
    vesk_test::TTempDir corpus("kv_thumb_corpus");
    int n = 0;
    for (const char* name : {"fuzz_qvp_file", "fuzz_qvz_thumb"})
        for (const auto& e : fs::directory_iterator(std::string(KV_FUZZ_CORPUS) + "/" + name))
            for (const char* suffix : {".qvp", ".qvz"}) {
                const std::string copy = corpus / (std::to_string(n++) + suffix);
                fs::copy_file(e.path(), copy);
                inputs.emplace_back(copy, false);
            }
    vesk_test::TTempDir out("kv_thumb_damaged");
    std::vector<std::string> limits = {"prlimit", "--cpu=5"};
#ifndef KV_SANITIZED
    limits.push_back("--as=536870912");
#endif
    for (const auto& [input, readable] : inputs) {
        SCOPED_TRACE(input);
        const std::string output = out / "t.png";
        std::vector<std::string> argv = limits;
        for (const std::string& a : {Program(), std::string("-s"), std::string("256"), input, output})
            argv.push_back(a);
        const TRun r = RunProgram(argv);
        EXPECT_LT(r.seconds, 2.0);
        ASSERT_TRUE(WIFEXITED(r.status)) << "signal " << (WIFSIGNALED(r.status) ? WTERMSIG(r.status) : 0);
        const int code = WEXITSTATUS(r.status);
        if (readable) {
            EXPECT_EQ(code, 0) << r.err;
        } else if (code == 1) {
            // The log line starts with the program's own name, as a command's messages do.
            EXPECT_EQ(
                r.err.rfind(std::string(kThumbnailerName) + " [Provider] OpenTARNELThumb fail: " + input, 0),
                0u)
                << r.err;
            EXPECT_NE(r.err.find("Failed to decode PXV image data."), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(code, 0) << r.err;
        }
        EXPECT_EQ(out.Names().size(), code == 0 ? 1u : 0u);
        fs::remove(output);
    }
}

TEST_F(ThumbnailerInstalled, UsageErrorsWriteNothing)
{
    vesk_test::TTempDir out("kv_thumb_usage");
    const std::string doc = Docs() + "/doc.qvp", png = out / "t.png";
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"-s", "256", doc},
                                                 {"-s", "256", doc, png, "extra"},
                                                 {"-s", "abc", doc, png},
                                                 {"-s", "-1", doc, png},
                                                 {"-s", "", doc, png},
                                                 {"-x", "256", doc, png}}) {
        std::vector<std::string> argv = {Program()};
        argv.insert(argv.end(), args.begin(), args.end());
        const TRun r = RunProgram(argv);
        EXPECT_TRUE(r.Exited(2)) << args.size();
        EXPECT_TRUE(out.Names().empty());
    }
    // A zero size is no usage error: its PNG is a single pixel.
    const TRun zero = RunProgram({Program(), "-s", "0", doc, png});
    ASSERT_TRUE(zero.Exited(0)) << zero.status << zero.err;
    EXPECT_EQ(RunProgram({"identify", "-format", "%w %h", png}).out, "1 1");
    // An existing output is replaced whole.
    ASSERT_TRUE(RunProgram({Program(), "-s", "64", doc, png}).Exited(0));
    EXPECT_EQ(RunProgram({"identify", "-format", "%w %h", png}).out, "64 32");
    EXPECT_EQ(out.Names().size(), 1u);
}

// A disk that fills up under the write: the output the factory made is cut back to nothing, never left
// with half a picture that a reader by name would take for a thumbnail. A file size limit makes the write
// fail for every user, root included, as a full disk does; with SIGXFSZ ignored (kept across exec) the
// write reports EFBIG instead of the signal ending the program.
TEST_F(ThumbnailerInstalled, AWriteThatFailsLeavesNoHalfPicture)
{
    vesk_test::TTempDir out("kv_thumb_full");
    const std::string doc = Docs() + "/doc.qvp", png = out / "t.png";
    ASSERT_TRUE(RunProgram({Program(), "-s", "1024", doc, png}).Exited(0));
    const auto whole = fs::file_size(png);
    ASSERT_GT(whole, 1024u);
    fs::resize_file(png, 0);
    const int held = open(png.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const TRun r = RunProgram(
        {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(whole / 2) + " \"$0\" \"$@\"",
         Program(), "-s", "1024", doc, png});
    EXPECT_TRUE(r.Exited(1)) << r.status << r.err;
    EXPECT_NE(r.err.find("cannot write " + png), std::string::npos) << r.err;
    EXPECT_EQ(ReadHeld(held).size(), 0u);
    close(held);
}

TEST_F(ThumbnailerInstalled, TheProgramLinksNoQt)
{
    const TRun r = RunProgram({"readelf", "-d", Program()});
    ASSERT_TRUE(r.Exited(0)) << r.err;
    EXPECT_NE(r.out.find("NEEDED"), std::string::npos);
    EXPECT_EQ(r.out.find("libQt"), std::string::npos) << r.out;
}

} // namespace
} // namespace kv
