// A canvas controller over a 512 x 512 colour document of a private manager, headless: an offscreen
// QGuiApplication, a clock the test sets by hand (the input controller's and the move thinning's), a
// temporary auto-save folder, a hard round black pen, and press/move/release helpers in client pixels,
// which equal document pixels at the start (zoom 1, no rotation, the view at the origin).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "vesk/core/string_convert.h"

namespace vesk::test {

// The process's Qt application (with widgets, for the repaint requests), made once for the test program.
inline QApplication* GlueApp()
{
    static int argc = 1;
    static char name[] = "test_app_glue";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
    return app;
}

struct GlueClock
{
    static inline std::atomic<uint64_t> now{100000};
    static uint64_t Read() { return now.load(); }
    static void Set(uint64_t t) { now.store(t); }
    static void Advance(uint64_t ms) { now.fetch_add(ms); }
};

class CanvasFixture : public ::testing::Test
{
public:
    static constexpr int kSide = 512;
    using T = VormelCanvas::TouchType;

    std::unique_ptr<VormelManager> manager;
    std::unique_ptr<VormelCanvas> canvas;
    QTemporaryDir autoSaveDir;
    CStylusParam pen{1.0};

    CanvasFixture()
    {
        GlueApp();
        GlueClock::Set(100000);
        VormelManager::SetMoveClock(&GlueClock::Read);
        VormelData::SetAutoSaveClock(&GlueClock::Read);
        manager = std::make_unique<VormelManager>();
        canvas = std::make_unique<VormelCanvas>(manager.get());
        canvas->Event()->SetClock(&GlueClock::Read);
        canvas->Initialize(kSide, kSide, 350);
        canvas->View()->Resize(kSide, kSide);
        CDovidViewInfo* info = canvas->View()->Info();
        info->SetZoom(1.0);
        info->SetRot(0);
        info->SetView(0, 0);
        UsePen(8);
    }
    ~CanvasFixture() override
    {
        canvas.reset();
        manager.reset();
        VormelManager::SetMoveClock(nullptr);
        VormelData::SetAutoSaveClock(nullptr);
    }
    nstring AutoSavePath(const char* name)
    {
        return utf8_to_nstring((autoSaveDir.path() + "/" + name).toStdString());
    }

    CDovidEngine& E() { return *canvas->Engine(); }
    CDovidUndo& Undo() { return *canvas->Data()->Undo(); }

    void UsePen(double size)
    {
        CDovidControl* c = manager->Control();
        CBrushInfo& b = *c->PenBrush();
        b.SetType(kBrushPen);
        b.SetSize(size, true);
        c->SetBrushInfo(&b);
        c->SetColor(TBpp32::FromWord(0xFF000000));
        c->brushCorrection = 0;
        manager->Tool()->SetBrushPen();
    }

    int32_t Press(double x, double y, T type = T::TouchMouseLeft, int32_t id = -1, TouchResult* r = nullptr)
    {
        return canvas->OnTouchPress(x, y, pen, id, type, 0, r);
    }
    int32_t Move(double x, double y, T type = T::TouchMouseLeft, int32_t id = -1)
    {
        return canvas->OnTouchMove(x, y, pen, id, type);
    }
    int32_t Release(double x, double y, T type = T::TouchMouseLeft, int32_t id = -1, TouchResult* r = nullptr)
    {
        return canvas->OnTouchRelease(x, y, pen, id, type, r);
    }
    // A drag from (x0, y0) to (x1, y1) in steps, 10 ms apart.
    void Drag(double x0, double y0, double x1, double y1, T type = T::TouchMouseLeft, int steps = 8)
    {
        Press(x0, y0, type);
        for (int i = 1; i <= steps; ++i) {
            GlueClock::Advance(10);
            Move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, type);
        }
        GlueClock::Advance(10);
        Release(x1, y1, type);
    }

    // The active layer's colour pixels.
    uint64_t PixelHash()
    {
        const CImageTile32& img = E().ActiveLayer()->Img32();
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint32_t v = img.PixelGet(x, y).Word();
                h = (h ^ v) * 1099511628211ull;
            }
        return h;
    }
    uint32_t Pixel(int x, int y) { return E().ActiveLayer()->Img32().PixelGet(x, y).Word(); }

    std::string LastUndoLabel()
    {
        CDovidUndo& u = Undo();
        if (u.Count() == 0) return "";
        int slot = (u.Head() - 1) % CDovidUndo::kSlots;
        if (slot < 0) slot += CDovidUndo::kSlots;
        return u.DataUndo(slot)->label;
    }
};

} // namespace vesk::test
