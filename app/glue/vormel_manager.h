// The process's documents and the state they share: the current tool, rulers, colours and brushes, the
// engine-wide settings, the last pen state, the application's clipboard and 32 document slots with the
// number of canvases that show each. One shared manager (AM) serves the program; tools that need a canvas
// of their own build private managers, each with its own slots.
//
// Threads: the UI thread; the canvas input thread reads the switches without locking.
#pragma once

#include <cstdint>
#include <memory>

#include "app/glue/vormel_clipboard.h"
#include "engine/base/system_settings.h"
#include "engine/brush/stroke.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "engine/layer/layer_prop.h"
#include "engine/stroke/ruler.h"
#include "platform/singleinstance/live_lock.h"
#include "vesk/core/tick.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CBrushInfo;
class CDovidEngine;
class CDovidUndo;
class CImage1;
class CImage32;
class CImage8;
class DovidPXVAutoSave;
class VormelCanvas;
class VormelManager;

// One open document: its engine, its undo history and its auto-save state.
class VormelData
{
public:
    explicit VormelData(VormelManager* manager);
    ~VormelData();
    VormelData(const VormelData&) = delete;
    VormelData& operator=(const VormelData&) = delete;

    CDovidEngine* Engine() const { return engine.get(); }
    CDovidUndo* Undo() const { return undo.get(); }
    DovidPXVAutoSave* AutoSave() const { return autoSave.get(); }

    // Destroys the current engine and adopts the given one; the undo history follows it.
    void SetCore(CDovidEngine* e);

    // Seconds since the epoch, strictly increasing within a run; names the auto-save files.
    uint64_t creationStamp = 0;
    // This process's claim on creationStamp in the auto-save folder, held while the document lives: another
    // running instance then neither takes the id nor offers the document's files for recovery.
    kv::CLiveIdClaim liveId;

    // The clock of the auto-save states of documents made afterwards (null: the auto-save's own).
    static void SetAutoSaveClock(TTickSource clock);

private:
    // Declared so that destruction runs undo, engine, auto-save.
    std::unique_ptr<DovidPXVAutoSave> autoSave;
    std::unique_ptr<CDovidEngine> engine;
    std::unique_ptr<CDovidUndo> undo;
};

class VormelManager
{
public:
    static constexpr int kSlots = 32;
    // Moves closer together than this are thinned while no stroke is drawn.
    static constexpr uint64_t kMoveIntervalMs = 10;
    // The least size a save reserves memory for.
    static constexpr uint64_t kMinSaveHeap = 64ull * 1024 * 1024;

    // The first manager built installs the program's start-up list.
    VormelManager();
    ~VormelManager();
    VormelManager(const VormelManager&) = delete;
    VormelManager& operator=(const VormelManager&) = delete;

    CDovidTool* Tool() const { return tool.get(); }
    CDovidAlign* Align() const { return align.get(); }
    CDovidControl* Control() const { return control.get(); }
    CDovidSystem* System() const { return system.get(); }
    CTablet* Tablet() const { return tablet.get(); }
    VormelClipboard& Clipboard() { return clipboard; }

    // Copy, cut and paste over the system clipboard and the own one (vormel_clipboard.cpp). Copies fill
    // both; the paste mode 0 takes the system image, 1 the own layers. EventPaste always answers the
    // refresh of layers, child windows, objects and navigator (0xAA0), also when nothing was pasted.
    void EventCopy(VormelCanvas* canvas);
    void EventCopyMasked(VormelCanvas* canvas);
    int32_t EventCut(VormelCanvas* canvas);
    int32_t EventPaste(VormelCanvas* canvas, int mode);
    bool HasClipboardSystem() const;
    bool HasClipboardOwn() const;
    bool HasClipboard() const { return HasClipboardSystem() || HasClipboardOwn(); }
    bool HasClipboardBoth() const { return HasClipboardSystem() && HasClipboardOwn(); }

    // Slots.
    bool CanCreateData() const;
    // The lowest empty slot gets a new document with one reference; null when all slots are in use.
    VormelData* CreateData();
    // One more reference; null (and nothing changes) when no slot holds the document.
    VormelData* ReferenceData(VormelData* data);
    int ReferenceCount(const VormelData* data) const;
    // One reference less; the last one destroys the document. A document no slot holds is ignored.
    void FreeData(VormelData* data);
    VormelData* Slot(int i) const { return i >= 0 && i < kSlots ? slots[i] : nullptr; }

    // Engines over the shared tool, control, rulers and settings; the caller owns them.
    CDovidEngine* CreateCore();
    CDovidEngine* CreateCore(int width, int height, TLayerType kind, int dpi);
    CDovidEngine* CreateCore(const CImageTile64* t64, const CImageTile32* t32, const CImageTile8* t8,
                             const CImageTile1* t1, int dpi);
    CDovidEngine* CreateCore(const CImage32* i32, const CImage8* i8, const CImage1* i1, int dpi);

    // Input switches.
    void SetSingleTouchPaint(bool b) { singleTouchPaint = b; }
    bool GetSingleTouchPaint() const { return singleTouchPaint; }
    void SetMultiTouchRotate(bool b) { multiTouchRotate = b; }
    bool GetMultiTouchRotate() const { return multiTouchRotate; }
    void SetMipmapTest(bool b) { mipmapTest = b; }
    bool GetMipmapTest() const { return mipmapTest; }
    void SetMipmapTestMode(int m) { mipmapTestMode = m; }
    // Pinch rotations within 3 degrees of 0 become 0.
    void SetSnapRotation(bool b) { snapRotation = b; }
    bool GetSnapRotation() const { return snapRotation; }
    int GetMipmapTestMode() const { return mipmapTestMode; }

    // The brush record the current tool draws with: the stamp, liquify and dot tools keep their own.
    void SetBrushInfo(CBrushInfo* info);
    // The memory a save of the engine needs: its largest layer image, at least kMinSaveHeap.
    bool HeapTestForSave(const CDovidEngine* engine, uint64_t& size) const;

    // Thinning of pointer moves to one per kMoveIntervalMs; true means the move is ignored. With a
    // canvas, every move of a stroke in progress is accepted.
    bool IgnoreMouseMove(const VormelCanvas* canvas);
    bool IgnoreMouseMove();
    // The clock of the thinning (null: NTick); process-wide, as the time of the last accepted move.
    static void SetMoveClock(TTickSource clock);

    // Setting profiles.
    void SetKestvormelDefault();
    void SetQvideskDefault();
    void SetSketchOption();

private:
    VormelClipboard clipboard;
    std::unique_ptr<CDovidTool> tool;
    std::unique_ptr<CDovidAlign> align;
    std::unique_ptr<CDovidControl> control;
    std::unique_ptr<CDovidSystem> system;
    std::unique_ptr<CTablet> tablet;
    bool singleTouchPaint = false;
    bool multiTouchRotate = false;
    bool mipmapTest = false;
    int mipmapTestMode = 0;
    bool snapRotation = false;
    VormelData* slots[kSlots] = {};
    int32_t counts[kSlots] = {};

    int Find(const VormelData* data) const;
};

// The shared manager, created on the first call and kept for the run.
VormelManager* AM();
VormelManager* GetVormelManager();

} // namespace vesk
