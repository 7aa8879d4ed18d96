/*
 * Compiles filter programs and runs them over the colour layers of one canvas, either on work
 * copies for a preview or on the layers themselves for an apply. Both runs take their layers from
 * the filter view's work entries, so those have to exist first, and both pass the layers one at a
 * time to RunLayer, which builds the inputs, executes the program and flushes the log. The preview
 * locks the document only while it copies pixels; the apply holds the lock over its whole loop and
 * brackets it with the two undo calls.
 */
#include "app/kfl_host/kfl_target.h"

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/base/select.h"
#include "engine/command/filter_undo.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "kfl/back/finish.h"
#include "kfl/ir/errors.h"
#include "kfl/package/package_file.h"
#include "kfl/package/png_decode_qt.h"
#include "kfl/package/zip_loader.h"
#include "vesk/core/progress.h"

#include <algorithm>
#include <mutex>
#include <type_traits>

namespace qt_pal {

// The filter widget takes its target over by move.
static_assert(std::is_move_constructible_v<KFLTarget> && std::is_move_assignable_v<KFLTarget>);

namespace {

// A null layer counts as no colour layer, so callers can pass the result of LayerAt straight in.
bool IsColourLayer(const vesk::CDovidLayer* layer)
{
    return layer && (layer->Type() == vesk::kLayer32Bpp || layer->Type() == vesk::kLayer64Bpp);
}

// Null stands for no current selection and is handed to CFilterInfo::Set as it is.
const vesk::CImageTile8* SelectionMask(const vesk::CDovidEngine& engine)
{
    const vesk::CDovidSelect* select = engine.CurrentSelect();
    return select ? select->GetMask() : nullptr;
}

// Only the compiler's errors and the zip reader's leave a compile; anything else becomes an internal
// error that keeps its text, so the filter windows have one family to show.
template <class F> std::unique_ptr<kfl::KFLBinary> Compile(F&& compile)
{
    // Handlers are tried in order, so the two families that pass through unchanged have to stand
    // before the std::exception one. A thrown object that matches none of the three leaves as it
    // is.
    try {
        return compile();
    } catch (const kfl_internal::Error&) {
        throw;
    } catch (const cppunzip::UnZipError&) {
        throw;
    } catch (const std::exception& e) {
        throw kfl_internal::InternalError(std::string(e.what()));
    }
}

} // namespace

KFLTarget::KFLTarget(vesk::VormelCanvas& canvas, TLogCallback log)
    : canvas(&canvas), logCallback(std::move(log))
{
}

std::unique_ptr<kfl::KFLBinary> KFLTarget::CompileScript(const std::string& source,
                                                         std::unique_ptr<kfl_parser::ResourceLoader> loader,
                                                         kfl::ResStringMap strings)
{
    // The map came by value, so its texts can be moved out; only the key changes, from the
    // language type to int32_t.
    kfl::ScriptStrings scriptStrings;
    for (auto& [language, texts] : strings)
        scriptStrings[int32_t(language)] = std::move(texts);
    // Capturing by reference works because Compile calls the lambda before it returns, while
    // source, scriptStrings and loader still exist.
    return Compile([&] { return kfl::CompileScript(source, scriptStrings, std::move(loader)); });
}

std::unique_ptr<kfl::KFLBinary> KFLTarget::CompileZip(const QString& path)
{
    // The package is opened inside the lambda, so that errors from opening it take the same route
    // through Compile as those from compiling it.
    return Compile([&] {
        auto loader =
            std::make_unique<kfl::ZipLoader>(kfl_pal::GetZipFile(path.toStdWString()), kfl_pal::DecodePng32);
        return kfl::CompileArchive(std::move(loader));
    });
}

// A null owner switches the guard off. The flag is kept beside the pointer because a QPointer
// whose object has died looks just like one that was never set.
void KFLTarget::SetCanvasGuard(QObject* owner)
{
    canvasGuard = owner;
    guarded = owner != nullptr;
}

vesk::VormelCanvas* KFLTarget::Canvas() const
{
    // The condition groups as (guarded && !canvasGuard). With a guard that has died it is true and
    // gives null; with no guard set it is false and gives the canvas.
    return guarded && !canvasGuard ? nullptr : canvas;
}

void KFLTarget::PreviewInit()
{
    if (!Canvas()) return;
    vesk::VormelFilter::KFL_PreviewInit(canvas);
}

void KFLTarget::RevertToOriginalPreview()
{
    if (!Canvas()) return;
    vesk::VormelFilter::Original_Preview(canvas);
}

// The text is taken out before the stream is emptied. str() replaces only the content, so clear()
// is needed as well to reset the error flags, or later writes could be dropped.
void KFLTarget::CheckLogs()
{
    const std::string text = log.str();
    log.str(std::string());
    log.clear();
    if (!text.empty()) logCallback(text);
}

bool KFLTarget::RunLayer(kfl::KFLBinary& program, int layerIndex, kfl_binary::TileReference& target,
                         vesk::CFilterInfo& info)
{
    // A fresh input map, so that no layer reads another's inputs.
    kfl::InputTilesBuilder inputs(canvas->View());
    // Read again for each layer, so a change of dumpSource takes effect from the next layer on.
    logSource = dumpSource;
    try {
        inputs.BuildInputTiles(program, layerIndex);
        const bool ok = kfl::DoFilterKFL(*this, program, inputs.tiles, target, &info);
        CheckLogs();
        return ok;
    } catch (const std::exception& e) {
        // The collected text goes out first, so that the error line follows the messages that led
        // up to it. ApplyFilter calls this function with the draw lock held, so there the log
        // callback runs under that lock too.
        CheckLogs();
        logCallback(std::string("Error: ") + e.what());
        return false;
    }
}

bool KFLTarget::ApplyPreview(kfl::KFLBinary& program)
{
    if (!Canvas()) return false;
    vesk::CDovidEngine* engine = canvas->Engine();
    vesk::CDovidViewFilter* filter = canvas->View() ? canvas->View()->Filter() : nullptr;
    if (!engine || !filter) return false;
    // Done once ahead of the loop, so all layers of a run see the same engine state.
    kfl::ApplyEngineState(program, *engine);

    bool result = true;
    for (int w = 0; w < filter->WorkNum(); ++w) {
        // Asked before each entry so that a cancel takes effect between layers. It leaves by
        // break, not return, because KFL_PreviewDone below still has to be called.
        if (!vesk::CallbackPercent(QtProgress, 0.0)) {
            result = false;
            break;
        }
        const int index = filter->LayerIndex(w);
        vesk::CDovidLayer* layer = engine->LayerAt(index);
        vesk::CDovidViewFilter::Data* work = filter->Work(w);
        // Entries without a colour layer are passed over and do not make the run fail.
        if (!IsColourLayer(layer) || !work) continue;

        vesk::CFilterInfo info;
        kfl_binary::TileReference target;
        MainBenchBegin();
        bool copied;
        {
            // The view's tile workers read the work copies under the document's lock.
            std::lock_guard<vesk::CDrawMutex> lock(engine->DrawLock());
            if (layer->Is32Bpp()) {
                // The work image is created on first need and kept for later previews, but its
                // pixels are copied from the layer each time, so a run starts from the layer and
                // not from the previous result.
                if (!work->work32) work->work32 = std::make_unique<vesk::CImageTile32>();
                copied = work->work32->Copy(layer->Img32());
                target = {kfl_binary::TileReference::Image32, work->work32.get()};
                info.Set(work->work32.get(), layer->OfsX(), layer->OfsY(), SelectionMask(*engine),
                         QtProgress);
            } else {
                if (!work->work64) work->work64 = std::make_unique<vesk::CImageTile64>();
                copied = work->work64->Copy(layer->Img64());
                target = {kfl_binary::TileReference::Image64, work->work64.get()};
                info.Set(work->work64.get(), layer->OfsX(), layer->OfsY(), SelectionMask(*engine),
                         QtProgress);
            }
        }
        MainBenchEnd(layer->Is32Bpp() ? "Copy 32: " : "Copy 64: ");
        if (!copied) {
            logCallback("Error: not enough memory for the preview");
            result = false;
            break;
        }

        MainBenchBegin();
        const bool ok = RunLayer(program, index, target, info);
        // Stands before the test of ok, so the timing is closed for a failed layer too.
        MainBenchEnd("FilterKFL: ");
        if (!ok) {
            result = false;
            break;
        }
        MainBenchBegin();
        // Exactly one of the two images is given, the 64-bit one first: a 32-bit layer passes null
        // and then work32.
        vesk::VormelFilter::KFL_Preview(canvas, index, layer->Is32Bpp() ? nullptr : work->work64.get(),
                                        layer->Is32Bpp() ? work->work32.get() : nullptr);
        MainBenchEnd("KFL_Preview: ");
        MainBenchAdd("");
    }
    vesk::VormelFilter::KFL_PreviewDone(canvas);
    return result;
}

bool KFLTarget::ApplyFilter(kfl::KFLBinary& program)
{
    if (!Canvas()) return false;
    vesk::CDovidEngine* engine = canvas->Engine();
    vesk::CDovidEvent* event = canvas->Event();
    vesk::CDovidViewFilter* filter = canvas->View() ? canvas->View()->Filter() : nullptr;
    if (!engine || !event || !filter) return false;
    kfl::ApplyEngineState(program, *engine);

    // The layers the loop edits are the ones the undo step records, whatever the selection is now.
    std::vector<int> edited;
    for (int w = 0; w < filter->WorkNum(); ++w) {
        const int index = filter->LayerIndex(w);
        // Keeps each layer once, in order of first appearance: entries for layers 3, 5, 3 give {3,
        // 5}. Without the search, layer 3 would be filtered a second time on top of its own
        // result.
        if (IsColourLayer(engine->LayerAt(index)) &&
            std::find(edited.begin(), edited.end(), index) == edited.end())
            edited.push_back(index);
    }
    // Nothing to edit counts as success, and returning here keeps an empty step out of the undo
    // record.
    if (edited.empty()) return true;
    // Has to come before the first write to a layer. If it fails, no layer has been touched yet
    // and EventFilterAfter is not called.
    if (!vesk::EventFilterBefore(event, edited, std::string())) {
        logCallback("Error: the undo record could not be stored");
        return false;
    }

    bool result = true;
    {
        // Unlike in the preview, the program writes into the layers' own images, so the lock stays
        // held for the whole loop.
        std::lock_guard<vesk::CDrawMutex> lock(engine->DrawLock());
        for (const int index : edited) {
            if (!vesk::CallbackPercent(QtProgress, 0.0)) {
                result = false;
                break;
            }
            // Needs no null test, because edited holds only indices that IsColourLayer accepted.
            vesk::CDovidLayer* layer = engine->LayerAt(index);
            vesk::CFilterInfo info;
            kfl_binary::TileReference target;
            if (layer->Is32Bpp()) {
                info.Set(&layer->Img32(), layer->OfsX(), layer->OfsY(), SelectionMask(*engine), QtProgress);
                target = {kfl_binary::TileReference::Image32, &layer->Img32()};
            } else {
                info.Set(&layer->Img64(), layer->OfsX(), layer->OfsY(), SelectionMask(*engine), QtProgress);
                target = {kfl_binary::TileReference::Image64, &layer->Img64()};
            }
            if (!RunLayer(program, index, target, info)) {
                result = false;
                break;
            }
        }
    }
    // Reached after a cancel or failure too, with the same list that EventFilterBefore got, so the
    // step that was opened is also closed. The draw lock has been released by then.
    vesk::EventFilterAfter(event, edited);
    return result;
}

// The leading :: in the body reaches the global function; without it the name would find this
// member, which would call itself without end.
void KFLTarget::CancelProgress()
{
    ::CancelProgress();
}

void KFLTarget::BeforeProgressCancelable()
{
    ::BeforeQtProgressCancelable();
}

void KFLTarget::BeforeProgressCancelableNoDialog()
{
    ::BeforeQtProgressCancelableNoDialog();
}

void KFLTarget::AfterProgress()
{
    ::AfterQtProgress();
}

} // namespace qt_pal
