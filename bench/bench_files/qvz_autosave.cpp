// One auto-save pass over the 8K 20-layer document after one-tile edits on three layers (a painted one, one
// of line art and a flat fill), on 8 workers, with tile groups off (the default: each edited layer's one
// group is rewritten) and on: the row's time is the pass (the sum of its slices, as the UI thread spends
// it), beside the worst slice, the commit (from its first sync to the end of the last slice) and the bytes
// written. Set against BM_QvzSave/workers:8 of the same run (qvz_save.cpp), the full save of the same
// document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench/bench_files/bench_threads.h"
#include "bench/bench_files/qvz_doc.h"
#include "bench/support/scratch_folder.h"
#include "engine/undo/undo_history.h"
#include "formats/autosave/auto_save.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagedoc/tile_group.h"
#include "formats/pagestore/page_store.h"
#include "vesk/core/string_convert.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/future.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The document attached to an auto-save file, for one tile-group setting.
struct TAutoSaveRun
{
    bool groups;
    std::string dir;
    uint64_t now = 1000000;
    CDovidUndo undo{&vesk_bench::BenchDocument().engine};
    std::unique_ptr<DovidPXVAutoSave> autoSave;
    TClock::time_point commitStart{};
    uint32_t edits = 0;

    explicit TAutoSaveRun(bool groups) : groups(groups)
    {
        dir = vesk_bench::NScratchFolder("kv_bench_autosave_");
        if (!dir.empty()) dir += "/";
    }
    ~TAutoSaveRun()
    {
        autoSave.reset();
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }

    bool Setup()
    {
        autoSave = std::make_unique<DovidPXVAutoSave>([this] { return now; });
        PXVSaveInfo info;
        if (dir.empty() ||
            !autoSave->SetupFromEngineAndAttach(&vesk_bench::BenchDocument().engine, &undo,
                                                utf8_to_nstring(dir + "1766239200_auto_save.qvz"), &info))
            return false;
        autoSave->Packer().Store()->SetCommitProbe([this](pagestore::CommitStep step) {
            if (step == pagestore::CommitStep::FSyncFile) commitStart = TClock::now();
            return true;
        });
        // The first pass after the full save splits the grids by the sizes that save recorded.
        Edit();
        TPass pass;
        return Pass(pass);
    }

    // One tile changed on each of three layers, through the history.
    void Edit()
    {
        CDovidEngine& e = vesk_bench::BenchDocument().engine;
        ++edits;
        for (const int n : {0, 7, 16}) {
            CImageTile32& img = e.LayerAt(n)->Img32();
            const NRECT r{1024 + 128 * int(edits % 8), 640, 96, 96};
            undo.PushUndoRect(img, &r, n, "edit");
            for (int y = r.y; y < r.y + r.height; y += 3)
                for (int x = r.x; x < r.x + r.width; x += 2)
                    img.PixelSet(x, y, TBpp32(uint8_t(edits), uint8_t(x), uint8_t(y), 255));
        }
    }

    struct TPass
    {
        double totalMs = 0;
        double worstMs = 0;
        double commitMs = 0;
        int slices = 0;
        uint64_t bytes = 0;
    };

    // Slices until the pass is committed; the clock is moved past both waits before each.
    bool Pass(TPass& pass)
    {
        CDovidEngine& e = vesk_bench::BenchDocument().engine;
        for (int i = 0; i < 1000; ++i) {
            now += DovidPXVAutoSave::kSaveIntervalMs;
            if (!autoSave->NeedProcess(&e, &undo)) return false;
            const TClock::time_point start = TClock::now();
            const int result = autoSave->Process(&e, &undo);
            const TClock::time_point end = TClock::now();
            pass.totalMs += Ms(end - start);
            pass.worstMs = std::max(pass.worstMs, Ms(end - start));
            ++pass.slices;
            if (result == DovidPXVAutoSave::kSliceLayers) pass.bytes = autoSave->PassBytes();
            if (result == DovidPXVAutoSave::kSliceCommitted) {
                pass.commitMs = Ms(end - commitStart);
                return true;
            }
        }
        return false;
    }
};

void BM_QvzAutoSavePass(benchmark::State& state)
{
    const bool groups = state.range(0) != 0;
    // The pool at 8 workers, as the full save it is compared with.
    const vesk_bench::CPoolWorkers workers(8);
    NEnableTileGroupSave(groups);
    // One attached file per setting, kept over the repetitions (the full save that attaches takes long).
    // The document is made first, so that it outlives the run at exit.
    vesk_bench::BenchDocument();
    static std::unique_ptr<TAutoSaveRun> run;
    if (!run || run->groups != groups) {
        run.reset();
        run = std::make_unique<TAutoSaveRun>(groups);
        if (!run->Setup()) state.SkipWithError("setup failed");
    }
    double worst = 0, commit = 0, slices = 0, bytes = 0;
    for (auto _ : state) {
        run->Edit();
        TAutoSaveRun::TPass pass;
        if (!run->Pass(pass)) {
            state.SkipWithError("pass failed");
            break;
        }
        state.SetIterationTime(pass.totalMs / 1000.0);
        worst += pass.worstMs;
        commit += pass.commitMs;
        slices += pass.slices;
        bytes += double(pass.bytes);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["worst_slice_ms"] = worst / n;
    state.counters["commit_ms"] = commit / n;
    state.counters["slices"] = slices / n;
    state.counters["pass_KiB"] = bytes / n / 1024.0;
    NEnableTileGroupSave(false);
}

} // namespace

BENCHMARK(BM_QvzAutoSavePass)
    ->ArgName("tilegroups")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseManualTime();
