// The filter language on one open canvas, for the filter windows: compiling a script or a ".kaf" package,
// a live preview on the canvas's work copies, the apply as one undo step, the unfiltered preview again,
// and the application's progress display around long runs.
//
// A run goes over the work entries of the canvas's filter view (made by PreviewInit) whose layers hold
// 32-bit or 64-bit colour; each layer reads its own inputs, and the selection limits what changes. The
// first layer that fails or is cancelled ends the run: its error goes to the log as "Error: " and the
// message, and the call answers false.
//
// Threads: the UI thread that drives the canvas; the GPU work is waited for there, polling the progress.
#pragma once

#include "kfl/exec/metal_backend.h"
#include "kfl/front/program.h"
#include "kfl/front/tree_builder.h"
#include "kfl/ir/strings_json.h"
#include "kfl/run/filter_run.h"
#include "kfl/run/run_engine.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vesk {
class VormelCanvas;
}

namespace qt_pal {

class KFLTarget : public kfl::KFLFacade<kfl_runtime_metal::MetalBackend>
{
public:
    using TLogCallback = std::function<void(const std::string&)>;

    // The canvas must stay open while the target is used; the callback must not be empty.
    KFLTarget(vesk::VormelCanvas& canvas, TLogCallback log);
    KFLTarget(KFLTarget&&) = default;
    KFLTarget& operator=(KFLTarget&&) = default;
    KFLTarget(const KFLTarget&) = delete;
    KFLTarget& operator=(const KFLTarget&) = delete;

    // The compiled program, never null; the loader (null: none) is destroyed before the call returns.
    // Failures are the compiler's errors and, for packages, cppunzip::UnZipError; any other exception
    // arrives as kfl_internal::InternalError with its text.
    std::unique_ptr<kfl::KFLBinary> CompileScript(const std::string& source,
                                                  std::unique_ptr<kfl_parser::ResourceLoader> loader,
                                                  kfl::ResStringMap strings);
    std::unique_ptr<kfl::KFLBinary> CompileZip(const QString& path);

    // The object whose life is the canvas's (its window): once it is gone, the target does nothing and the
    // runs answer false. Without one the canvas is taken to outlive the target.
    void SetCanvasGuard(QObject* owner);
    // The canvas while it is open, null once its guard is gone.
    vesk::VormelCanvas* Canvas() const;

    // Builds the filter view's work entries for the layers the filter edits.
    void PreviewInit();
    // Shows the program's result on the work entries' layers. True when every such layer ran (also when
    // there is none); false after a cancel or a failure.
    bool ApplyPreview(kfl::KFLBinary& program);
    // Runs the program into the work entries' colour layers as one undo step that records exactly those
    // layers. False after a cancel or a failure; what was filtered by then stays, as that one step.
    bool ApplyFilter(kfl::KFLBinary& program);
    void RevertToOriginalPreview();
    // Hands the collected log text to the callback, when there is any, and empties the log.
    void CheckLogs();
    // One line of the filter windows (a compile error, say) to the same callback.
    void Log(const std::string& line) { logCallback(line); }

    // The last run's times in milliseconds.
    uint64_t InputSetupMs() const { return uint64_t(prepareMs); }
    uint64_t KernelMs() const { return uint64_t(kernelMs); }
    uint64_t ResultCopyMs() const { return uint64_t(downloadMs); }
    uint64_t TotalMs() const { return InputSetupMs() + KernelMs() + ResultCopyMs(); }

    static void CancelProgress();
    static void BeforeProgressCancelable();
    static void BeforeProgressCancelableNoDialog();
    static void AfterProgress();

    // Copied into the facade's source dump before every run.
    bool dumpSource = false;

private:
    // One layer's run into the target; false (the error logged) when it failed or was cancelled.
    bool RunLayer(kfl::KFLBinary& program, int layerIndex, kfl_binary::TileReference& target,
                  vesk::CFilterInfo& info);

    vesk::VormelCanvas* canvas;
    TLogCallback logCallback;
    QPointer<QObject> canvasGuard;
    bool guarded = false;
};

} // namespace qt_pal
