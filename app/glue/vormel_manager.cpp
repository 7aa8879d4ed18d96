/*
 * Hands out documents from a fixed table of slots and owns the tool, ruler, brush and settings
 * records their engines work on. CreateData builds a VormelData, whose constructor calls back into
 * CreateCore of the same manager, so the shared records have to exist first. ReferenceData and
 * FreeData then move the slot's count until the last release deletes the document. The two clocks
 * and the time of the last accepted move are process-wide, shared by private managers too.
 */
#include "app/glue/vormel_manager.h"

#include <algorithm>
#include <atomic>

#include "app/glue/glue_startup.h"
#include "app/glue/vormel_canvas.h"
#include "engine/base/dovid.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/undo/undo_history.h"
#include "formats/autosave/auto_save.h"

namespace vesk {

namespace {

std::atomic<TTickSource> g_autoSaveClock{nullptr};

std::unique_ptr<DovidPXVAutoSave> NewAutoSave()
{
    const TTickSource clock = g_autoSaveClock.load();
    return clock ? std::make_unique<DovidPXVAutoSave>(clock) : std::make_unique<DovidPXVAutoSave>();
}

} // namespace

void VormelData::SetAutoSaveClock(TTickSource clock)
{
    g_autoSaveClock.store(clock);
}

// The undo history takes the raw engine pointer, so engine has to stay declared ahead of undo:
// members are built in declaration order, whatever the order written here.
VormelData::VormelData(VormelManager* manager)
    : autoSave(NewAutoSave()), engine(manager->CreateCore()), undo(std::make_unique<CDovidUndo>(engine.get()))
{
}

VormelData::~VormelData()
{
    undo.reset();
    engine.reset();
    autoSave.reset();
    // The claim ends last: the files are closed, moved or deleted by now.
    liveId.Release();
}

void VormelData::SetCore(CDovidEngine* e)
{
    // Resetting to the engine already held would delete it and leave both the owner and the undo
    // history on freed memory.
    if (e == engine.get()) return;
    engine.reset(e);
    undo->SetCore(e);
}

VormelManager::VormelManager()
{
    NInstallApplication();
    tool = std::make_unique<CDovidTool>();
    align = std::make_unique<CDovidAlign>();
    control = std::make_unique<CDovidControl>();
    system = std::make_unique<CDovidSystem>();
    tablet = std::make_unique<CTablet>();
}

VormelManager::~VormelManager()
{
    // Documents go after the shared state they point at is no longer used by anything but themselves; the
    // engines only read the shared records while they work, never in their destructors.
    for (int i = 0; i < kSlots; ++i) {
        delete slots[i];
        slots[i] = nullptr;
        counts[i] = 0;
    }
    clipboard.Clear();
    tool.reset();
    align.reset();
    control.reset();
    system.reset();
    tablet.reset();
}

// Compares addresses only and does not read the document. Null is turned away first because it
// would match an empty slot.
int VormelManager::Find(const VormelData* data) const
{
    if (!data) return -1;
    for (int i = 0; i < kSlots; ++i)
        if (slots[i] == data) return i;
    return -1;
}

bool VormelManager::CanCreateData() const
{
    return std::any_of(std::begin(slots), std::end(slots), [](const VormelData* d) { return !d; });
}

VormelData* VormelManager::CreateData()
{
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i]) continue;
        slots[i] = new VormelData(this);
        counts[i] = 1;
        return slots[i];
    }
    return nullptr;
}

VormelData* VormelManager::ReferenceData(VormelData* data)
{
    const int i = Find(data);
    if (i < 0) return nullptr;
    ++counts[i];
    return data;
}

int VormelManager::ReferenceCount(const VormelData* data) const
{
    const int i = Find(data);
    return i < 0 ? 0 : counts[i];
}

void VormelManager::FreeData(VormelData* data)
{
    const int i = Find(data);
    if (i < 0) return;
    // The test sees the count before the decrement: 2 becomes 1 and the document stays, 1 becomes
    // 0 and it is deleted.
    if (counts[i]-- < 2) {
        delete slots[i];
        slots[i] = nullptr;
        counts[i] = 0;
    }
}

CDovidEngine* VormelManager::CreateCore()
{
    return new CDovidEngine(tool.get(), control.get(), align.get(), system.get());
}

CDovidEngine* VormelManager::CreateCore(int width, int height, TLayerType kind, int dpi)
{
    CDovidEngine* e = CreateCore();
    e->Initialize(width, height, kind);
    e->SetDpi(dpi);
    return e;
}

CDovidEngine* VormelManager::CreateCore(const CImageTile64* t64, const CImageTile32* t32,
                                        const CImageTile8* t8, const CImageTile1* t1, int dpi)
{
    CDovidEngine* e = CreateCore();
    if (t64) e->Initialize(t64);
    if (t32) e->Initialize(t32);
    if (t8) e->Initialize(t8);
    if (t1) e->Initialize(t1);
    e->SetDpi(dpi);
    return e;
}

CDovidEngine* VormelManager::CreateCore(const CImage32* i32, const CImage8* i8, const CImage1* i1, int dpi)
{
    CDovidEngine* e = CreateCore();
    if (i32) e->Initialize(i32);
    if (i8) e->Initialize(i8);
    if (i1) e->Initialize(i1);
    e->SetDpi(dpi);
    return e;
}

void VormelManager::SetBrushInfo(CBrushInfo* info)
{
    // The tests are not chained with else: a later match replaces an earlier one, and the caller's
    // info survives only when none of the three applies.
    if (tool->IsBrushStamp()) info = control->PatternBrush();
    if (tool->IsBrushLiquify()) info = control->LiquifyBrush();
    if (tool->IsBrushDot()) info = control->DotBrush();
    control->SetBrushInfo(info);
}

bool VormelManager::HeapTestForSave(const CDovidEngine* engine, uint64_t& size) const
{
    // A null engine counts as 0 and so yields the floor of 64 MiB; a largest layer of 200 MiB is
    // reported as it is.
    size = std::max<uint64_t>(engine ? engine->MaxSizeLayerImg() : 0, kMinSaveHeap);
    return true;
}

namespace {

std::atomic<TTickSource> g_moveClock{nullptr};
uint64_t g_lastMove = 0;

uint64_t MoveNow()
{
    const TTickSource c = g_moveClock.load(std::memory_order_relaxed);
    return c ? c() : NTick();
}

} // namespace

void VormelManager::SetMoveClock(TTickSource clock)
{
    // Times of different clocks cannot be compared, so the last move goes back to 0; the next move
    // passes once the new clock reads 10 or more.
    g_moveClock.store(clock, std::memory_order_relaxed);
    g_lastMove = 0;
}

bool VormelManager::IgnoreMouseMove(const VormelCanvas* canvas)
{
    if (canvas && canvas->Brushing()) return false;
    const uint64_t now = MoveNow();
    // With the last accepted move at 1000, a move at 1009 is dropped and leaves 1000 in place, so
    // one at 1010 passes. Storing the time of dropped moves would let a steady fast stream block
    // itself for good.
    if (now - g_lastMove < kMoveIntervalMs) return true;
    g_lastMove = now;
    return false;
}

bool VormelManager::IgnoreMouseMove()
{
    const uint64_t now = MoveNow();
    const uint64_t passed = now - g_lastMove;
    if (passed > kMoveIntervalMs - 1) g_lastMove = now;
    return passed < kMoveIntervalMs;
}

void VormelManager::SetKestvormelDefault()
{
    system->rulerShown = 0;
    system->grid.SetEnabled(false);
    system->selectMode = 3;
    system->wheelMode = 0;
    system->rotateStep = 30;
    system->rightSpoit = 1;
    system->zoomType = 1;
    system->layerFolderType = 1;
    CDovid::SetUpdateDirty(true);
}

void VormelManager::SetQvideskDefault()
{
    control->brushLowLatency = true;
    AM()->SetSingleTouchPaint(true);
    AM()->SetMultiTouchRotate(true);
    system->eventThread = 1;
    CDovid::SetUpdateDirty(true);
}

void VormelManager::SetSketchOption()
{
    control->spoitDrag = true;
    control->moveUndoEach = false;
}

VormelManager* AM()
{
    // The object is not deleted, so its destructor does not run during exit. The language makes
    // this first initialisation thread-safe.
    static VormelManager* const shared = new VormelManager();
    return shared;
}

VormelManager* GetVormelManager()
{
    return AM();
}

} // namespace vesk
