// The auto-save killed at random moments: a child reopens the auto-save file the last child left, edits the
// document version by version (pixels on several layers, layers added and deleted, layer properties, the
// resolution as the version's mark) and runs auto-save passes, reporting each completed pass and logging
// the state it saved, with stream collection on in every other child. It is killed inside and between
// slices and inside commits (commit steps are slowed down a little, and some children kill themselves
// after a layer slice or at a chosen commit step). The file must then reopen as exactly
// the document of the last reported pass or of the next one, and one more pass over the reopened document
// must leave a file that reopens as that live document.
//
// The children do all the document work: a forked process keeps the CPU pool of its parent without its
// threads, so the test runs in a fresh process (the thread-safe death-test style) that itself never starts
// the pool and leaves every save, reopen and check to children of its own.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "formats/autosave/auto_save.h"
#include "formats/pagedoc/doc_load.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagestore/page_store.h"
#include "tests/formats/crash_harness.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

constexpr int kSide = 256; // 2 x 2 tiles
constexpr int kBaseDpi = 100;

struct TDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidUndo undo{&e};
};

uint32_t Next(uint32_t& s)
{
    return s = s * 1664525u + 1013904223u;
}

// Noise over a 112 x 112 square inside tile (tx, ty), through the history when undo is given.
void PaintTile(CDovidEngine& e, CDovidUndo* undo, int layer, int tx, int ty, uint32_t seed)
{
    CDovidLayer* l = e.LayerAt(layer);
    const NRECT r{tx * 128 + 8, ty * 128 + 8, 112, 112};
    if (undo) undo->PushUndoRect(l->Img32(), &r, layer, "paint");
    CImage32* tile = l->Img32().AllocTile(tx, ty);
    for (int y = 8; y < 120; ++y)
        for (int x = 8; x < 120; ++x)
            tile->PixelSet(x, y, TBpp32::FromWord(Next(seed) | 0xFF000000u));
}

// Version 0: three layers of noise.
void BuildBase(CDovidEngine& e)
{
    e.Initialize(kSide, kSide);
    e.SetDpi(kBaseDpi);
    for (int n = 0; n < 3; ++n) {
        e.AddLayer32(false, false)->SetName(L"base" + std::to_wstring(n));
        for (int t = 0; t < 4; ++t)
            PaintTile(e, nullptr, n, t % 2, t / 2, uint32_t(n * 4 + t + 1));
    }
}

// The pixel edits of version v: a layer added every fifth version, one deleted every seventh, then three
// tiles of noise on three layers.
void EditPixels(CDovidEngine& e, CDovidUndo* undo, int v)
{
    if (v % 5 == 0) {
        int index = 0;
        CDovidLayer* l = e.AddLayer32(false, false, &index);
        l->SetName(L"added" + std::to_wstring(v));
        if (undo) undo->PushUndoLayerAdd(index, e.ActiveIndex(), "add");
    } else if (v % 7 == 3 && e.LayerCount() > 2) {
        if (undo) undo->PushUndoLayerDelete(e.LayerAt(1), 1, "delete");
        e.RemoveLayer(1);
    }
    for (int j = 0; j < 3; ++j) {
        const int t = (v * 5 + j * 3) % 4;
        PaintTile(e, undo, (v + j) % e.LayerCount(), t % 2, t / 2, uint32_t(v * 131 + j));
    }
}

// The property edits of version v; the resolution tells the version.
void EditProps(CDovidEngine& e, CDovidUndo* undo, int v)
{
    if (v % 3 == 1) {
        CDovidLayer* l = e.LayerAt(v % e.LayerCount());
        l->SetAlpha(uint8_t(40 + v * 37 % 200));
        l->SetName(L"v" + std::to_wstring(v) + L" \u00e9");
        l->SetVisible(v % 2 == 0);
    }
    if (undo) undo->PushUndoDpi(e.Dpi(), kBaseDpi + v, "dpi");
    e.SetDpi(kBaseDpi + v);
}

void BuildVersion(CDovidEngine& e, int v)
{
    BuildBase(e);
    for (int k = 1; k <= v; ++k) {
        EditPixels(e, nullptr, k);
        EditProps(e, nullptr, k);
    }
}

int VersionOf(const CDovidEngine& e)
{
    return e.Dpi() - kBaseDpi;
}

// The document's pixels and the properties a user would see, on one line.
std::string Fingerprint(const CDovidEngine& e)
{
    std::ostringstream s;
    s << e.Width() << "x" << e.Height() << " dpi " << e.Dpi() << " layers " << e.LayerCount();
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer& l = *e.LayerAt(i);
        const CImageTile32& img = l.Img32();
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                h = (h ^ img.PixelGet(x, y).Word()) * 1099511628211ull;
        s << " | " << unicode_to_utf8(l.Name()) << " id " << l.ID() << " alpha " << int(l.Alpha()) << " vis "
          << l.Visible() << " px " << h;
    }
    return s.str();
}

// Milliseconds of a clock the test moves: every slice comes past both waits.
struct TClock
{
    uint64_t now = 1000000;
    DovidPXVAutoSave::TClock Fn()
    {
        return [this] { return now; };
    }
};

// Slices until the pass is committed; with editMidPass, the property edit lands after the first layer
// slice, so that pass is dropped and a new one starts. False when a slice throws.
bool RunPass(DovidPXVAutoSave& as, TClock& clock, TDoc& d, int v, bool editMidPass, useconds_t pause,
             const std::function<void(int)>& afterSlice = nullptr)
{
    try {
        bool edited = !editMidPass;
        for (int i = 0; i < 1000; ++i) {
            clock.now += DovidPXVAutoSave::kSaveIntervalMs;
            if (!as.NeedProcess(&d.e, &d.undo)) continue;
            const int r = as.Process(&d.e, &d.undo);
            if (afterSlice) afterSlice(r);
            if (r == DovidPXVAutoSave::kSliceCommitted) return edited;
            if (r == DovidPXVAutoSave::kSliceLayers && !edited) {
                EditProps(d.e, &d.undo, v);
                edited = true;
            }
            if (pause) ::usleep(pause);
        }
    } catch (...) {
    }
    return false;
}

// Runs body in a child process and answers what it wrote, or a text telling how the child ended.
std::string InChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) return "error: no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "error: no fork";
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(60);
        std::string out;
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("error: ") + e.what();
        } catch (...) {
            out = "error: exception";
        }
        const ssize_t n = ::write(fds[1], out.data(), out.size());
        ::_exit(n == ssize_t(out.size()) ? 0 : 3);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "error: child ended with status " + std::to_string(status) + " after \"" + out + "\"";
    return out;
}

// The line the saving child logged for version v, empty when none.
std::string Logged(const std::string& log, int v)
{
    std::ifstream in(log);
    std::string line, found;
    const std::string key = std::to_string(v) + " ";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) found = line.substr(key.size());
    return found;
}

// A killed process loses nothing the page cache holds, so a memory-backed folder tests the same as a disk
// and spares the test the disk's syncs.
std::filesystem::path ScratchParent()
{
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                            : std::filesystem::temp_directory_path();
}

struct TCrashRun
{
    vesk_test::TTempDir dir{"kv_auto_save_crash", ScratchParent()};
    std::string file = dir / "1766239200_auto_save.qvz";
    std::string check = dir / "check.qvz";
    std::string log = dir / "passes.log";
    std::string failure;
    int highest = 0;

    nstring N(const std::string& path) const { return utf8_to_nstring(path); }

    // Version 0 in a new auto-save file.
    std::string Setup()
    {
        return InChild([&] {
            TDoc d;
            BuildBase(d.e);
            TClock clock;
            DovidPXVAutoSave as(clock.Fn());
            PXVSaveInfo info;
            return std::string(as.SetupFromEngineAndAttach(&d.e, &d.undo, N(file), &info) ? "ok"
                                                                                          : "error: setup");
        });
    }

    // The child's side of the harness: version v is saved once its pass is committed.
    std::unique_ptr<TDoc> live;
    std::unique_ptr<TClock> clock;
    std::unique_ptr<DovidPXVAutoSave> as;
    int passes = 0;
    bool killAfterLayers = false;

    bool Save(int v)
    {
        if (!live) {
            // Every other child saves without stream collection: its passes release the streams of deleted
            // layers when they start, long before their commit.
            NFLAGS_pxv_enable_stream_gc = v % 2 == 0;
            live = std::make_unique<TDoc>();
            clock = std::make_unique<TClock>();
            as = std::make_unique<DovidPXVAutoSave>(clock->Fn());
            PXVOpenInfo info;
            if (!as->ResumeAndAttach(&live->e, &live->undo, N(file), nullptr, &info) ||
                VersionOf(live->e) != v - 1)
                return false;
            // A third of the children die at one step of their second commit, another third right after the
            // layer slice of their second pass; every commit step is slowed down a little so that random
            // kills land inside commits too.
            const int killStep = v % 3 == 0 ? (v / 3) % (int(pagestore::CommitStep::PrepareWorking) + 1) : -1;
            killAfterLayers = v % 3 == 1;
            as->Packer().Store()->SetCommitProbe([this, killStep](pagestore::CommitStep step) {
                if (passes == 1 && int(step) == killStep) ::raise(SIGKILL);
                ::usleep(300);
                return true;
            });
        }
        EditPixels(live->e, &live->undo, v);
        const bool midPass = v % 4 == 2;
        if (!midPass) EditProps(live->e, &live->undo, v);
        const auto afterSlice = [this](int r) {
            if (passes == 1 && killAfterLayers && r == DovidPXVAutoSave::kSliceLayers) ::raise(SIGKILL);
        };
        if (!RunPass(*as, *clock, *live, v, midPass, 200, afterSlice)) return false;
        ++passes;
        const std::string line = std::to_string(v) + " " + Fingerprint(live->e) + "\n";
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        const bool logged = fd >= 0 && ::write(fd, line.data(), line.size()) == ssize_t(line.size());
        if (fd >= 0) ::close(fd);
        return logged;
    }

    // The version the file reopens as, once it has been checked in a child: exactly the document of that
    // version and the state the saving child logged for it, and one more pass over it reopens as the live
    // document. -1, with the failure kept, otherwise.
    int Open()
    {
        const std::string out = InChild([&]() -> std::string {
            std::filesystem::copy_file(file, check, std::filesystem::copy_options::overwrite_existing);
            TDoc d;
            TClock c;
            DovidPXVAutoSave as(c.Fn());
            PXVOpenInfo info;
            if (!as.ResumeAndAttach(&d.e, &d.undo, N(check), nullptr, &info)) return "error: does not resume";
            const int v = VersionOf(d.e);
            const std::string resumed = Fingerprint(d.e);
            CDovidEngineParam param;
            CDovidEngine expected(param);
            BuildVersion(expected, v);
            if (resumed != Fingerprint(expected))
                return "error: version " + std::to_string(v) + " resumes as\n" + resumed + "\nexpected\n" +
                       Fingerprint(expected);
            const std::string logged = Logged(log, v);
            if (v > 0 && !logged.empty() && logged != resumed)
                return "error: version " + std::to_string(v) + " resumes as\n" + resumed + "\nlogged\n" +
                       logged;

            EditPixels(d.e, &d.undo, v + 1);
            EditProps(d.e, &d.undo, v + 1);
            if (!RunPass(as, c, d, v + 1, false, 0)) return "error: the pass after resuming failed";
            as.CloseStore();
            CDovidEngine back(param);
            PXVOpenInfo backInfo;
            if (!OpenPXVWithoutAttach(&back, N(check), nullptr, &backInfo, nullptr))
                return "error: does not open after one more pass";
            EditPixels(expected, nullptr, v + 1);
            EditProps(expected, nullptr, v + 1);
            if (Fingerprint(back) != Fingerprint(d.e) || Fingerprint(back) != Fingerprint(expected))
                return "error: after one more pass\n" + Fingerprint(back) + "\nlive\n" + Fingerprint(d.e);
            return std::to_string(v);
        });
        if (out.compare(0, 6, "error:") == 0) {
            failure += out + "\n";
            return -1;
        }
        const int v = std::stoi(out);
        highest = std::max(highest, v);
        return v;
    }
};

// Exit code 0 when every kill left a sound file; what went wrong on stderr otherwise.
int RunKills(int kills, uint32_t seed)
{
    TCrashRun run;
    const auto start = std::chrono::steady_clock::now();
    const std::string setup = run.Setup();
    if (setup != "ok") {
        std::fprintf(stderr, "%s\n", setup.c_str());
        return 1;
    }
    // A child needs about as long as the setup to reopen the file and a little more for a pass or two;
    // the kills come within three times that, on a loaded or sanitized build as on a fast one.
    const auto setupMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    test::TCrashHarnessOptions options;
    options.kills = kills;
    options.maxRunMs = int(std::clamp<int64_t>(3 * setupMs, 100, 2000));
    options.seed = seed;
    options.awaitFirstReportEvery = 2;
    const std::string harness =
        test::RunCrashHarness([&run](int v) { return run.Save(v); }, [&run] { return run.Open(); }, options);
    if (!harness.empty() || !run.failure.empty()) {
        std::fprintf(stderr, "%s\n%s\n", harness.c_str(), run.failure.c_str());
        return 1;
    }
    // Children that never got a pass through would pass the harness without testing anything.
    if (run.highest == 0) {
        std::fprintf(stderr, "no pass in %d children\n", kills);
        return 1;
    }
    return 0;
}

TEST(AutoSaveCrash, KilledPassesResumeAtTheLastReportedPassOrTheNext)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RunKills(8, 20261220)), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vesk
