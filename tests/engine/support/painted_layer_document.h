// A document of one whole painted raster layer, with the windowless view, history, tablet and controller a
// floating transform commits through: what the transform command's tests and its benchmark both run on,
// so that the benchmark times the document the tests check.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "platform/keystate/keystate.h"
#include "vesk/runtime/task.h"

namespace vesk::test {

// An opaque pattern whose every channel changes with x and y, so that a pixel moved by one shows: what the
// transform benchmarks paint and hand their peers.
inline uint32_t PatternAt(int x, int y)
{
    return 0xFF000000u | (uint32_t(x * 5 + y) & 0xFF) << 16 | (uint32_t(x ^ y) & 0xFF) << 8 |
           (uint32_t(y * 3) & 0xFF);
}

// Paints every whole 128 px tile of a 32-bit layer's image with PatternAt.
inline void PaintPattern(CImageTile32& img, int width, int height)
{
    for (int r = 0; r < height / 128; ++r)
        for (int c = 0; c < width / 128; ++c) {
            CImage32* t = img.AllocTile(c, r);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    t->PixelSetNC(x, y, TBpp32::FromWord(PatternAt(c * 128 + x, r * 128 + y)));
        }
}

// The engine's workers for a scope: n of them (1 draws on the calling thread, more go through the
// tile-parallel programs and the pool), as they were afterwards.
class WorkerScope
{
public:
    explicit WorkerScope(int n) : multi(NMultiThread()), max(NMaxThread())
    {
        NSetMultiThread(n > 1);
        NSetMaxThread(n);
    }
    ~WorkerScope()
    {
        NSetMultiThread(multi);
        NSetMaxThread(max);
    }
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;

private:
    bool multi;
    int max;
};

struct PaintedLayerDocument
{
    struct TSetup
    {
        int width = 0, height = 0;
        TLayerType type = kLayer32Bpp;
        // Paints the layer before its pyramid and the edit copy are built.
        std::function<void(CDovidLayer&)> paint;
        int viewWidth = 0, viewHeight = 0;
        uint64_t (*clock)() = nullptr;
        // Whether the first update builds the thumbnails too.
        bool thumbnails = true;
    };

    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView view{&e};
    CDovidUndo undo{&e};
    CTablet tablet;
    kv::CFakeKeyState keys{0};
    std::unique_ptr<CDovidEvent> event;

    explicit PaintedLayerDocument(const TSetup& s)
    {
        e.Initialize(s.width, s.height, s.type);
        CDovidLayer& l = *e.LayerAt(0);
        if (s.paint) s.paint(l);
        l.OnUpdate(s.thumbnails);
        view.Resize(s.viewWidth, s.viewHeight);
        view.Info()->SetZoom(1.0);
        view.Info()->SetView(0, 0);
        event = std::make_unique<CDovidEvent>(&view, &undo, &param.control, &tablet);
        if (s.clock) event->SetClock(s.clock);
        e.SetActive(0);
        e.UpdateCopy();
    }
    PaintedLayerDocument(const PaintedLayerDocument&) = delete;
    PaintedLayerDocument& operator=(const PaintedLayerDocument&) = delete;

    // The last step undone, as Edit > Undo does it.
    void Undo()
    {
        int type = -1;
        CDovidUndoAct::Undo(&e, nullptr, &undo, type);
    }
};

} // namespace vesk::test
