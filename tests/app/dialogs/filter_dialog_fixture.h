// The real main window with one small colour canvas whose active layer holds a pattern, and the command
// road of the filter commands: filter-preview mode, the dialog run modally (driven by a function that
// must close it), Filter after OK, the refresh, the dialog deleted, the preview dropped.
#pragma once

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimerEvent>

#include <functional>
#include <string>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_filter_frame.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "tests/app/support/ui_harness.h"
#include "tests/support/alloc_refusal.h"
#include "vesk/core/key_state.h"

namespace vesk::test {

class FilterDialogs : public UiTest
{
public:
    FilterDialogs()
    {
        TestClock::Set(100000);
        DialogFilterFrame::SetClock(&TestClock::Read);
        w.resize(900, 700);
        w.show();
        canvas = w.newCanvas(64, 64, 72, kLayer32Bpp);
        Paint(E().ActiveLayer()->Img32());
    }
    ~FilterDialogs() override { DialogFilterFrame::SetClock(nullptr); }

    static void Paint(CImageTile32& img)
    {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (auto* t = img.AllocTile(x / 128, y / 128)) {
                    // Squares of 4 pixels in changing colours, so that blurs and cells show.
                    const int k = (x / 4) * 7 + (y / 4) * 13;
                    t->PixelSet(x % 128, y % 128,
                                TBpp32(uint8_t(k * 37), uint8_t(k * 91), uint8_t(k * 53), 255));
                }
    }

    CDovidEngine& E() { return *canvas->Canvas()->Engine(); }
    CDovidUndo& Undo() { return *canvas->Canvas()->Data()->Undo(); }
    std::string LastUndoLabel()
    {
        CDovidUndo& u = Undo();
        if (u.Count() == 0) return "";
        int slot = (u.Head() - 1) % CDovidUndo::kSlots;
        if (slot < 0) slot += CDovidUndo::kSlots;
        return u.DataUndo(slot)->label;
    }
    // Every layer's pixels.
    uint64_t PixelHash()
    {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < E().LayerCount(); ++i) {
            const CDovidLayer* l = E().LayerAt(i);
            if (!l || !l->Is32Bpp()) continue;
            const CImageTile32& img = l->Img32();
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x)
                    h = (h ^ img.PixelGet(x, y).Word()) * 1099511628211ull;
        }
        return h;
    }
    // What the preview shows of the active layer: its work copy while there is one, else the layer.
    TBpp32 Shown(int x, int y)
    {
        CDovidViewFilter* f = canvas->Canvas()->View()->Filter();
        CDovidViewFilter::Data* d = f->Work(0);
        if (d && d->work32) return d->work32->PixelGet(x, y);
        return E().ActiveLayer()->Img32().PixelGet(x, y);
    }

    // The command road with a dialog made by make and driven by drive; the dialog's result.
    template <class D> int Run(std::function<D*()> make, std::function<void(D&)> drive)
    {
        VormelCanvas* c = canvas->Canvas();
        c->BeginFilterMode(nullptr);
        D* d = make();
        modal.answer([&](QWidget* widget) {
            D* shown = qobject_cast<D*>(widget);
            ASSERT_EQ(shown, d);
            drive(*d);
            if (d->isVisible()) d->reject();
        });
        const int result = d->exec();
        if (result == QDialog::Accepted) {
            d->Filter();
            w.dovidUpdate(0x21);
        }
        delete d;
        VormelFilter::EndModelessPreview(c);
        KeyEventClear();
        return result;
    }
    template <class D> int Run(std::function<void(D&)> drive)
    {
        return Run<D>([] { return new D(nullptr); }, drive);
    }
    // As Run, accepted, with the undo step of the apply refused: the apply's first large allocation on this
    // thread fails. Whether the refusal was reached goes to refused; the warning it gives is answered.
    template <class D> void RunRefusingTheRecord(std::function<void(D&)> drive, bool* refused)
    {
        VormelCanvas* c = canvas->Canvas();
        c->BeginFilterMode(nullptr);
        D* d = new D(nullptr);
        modal.answer([&](QWidget*) {
            drive(*d);
            d->accept();
        });
        // The warning about the step that could not be stored.
        modal.pressButton(QMessageBox::Ok);
        if (d->exec() == QDialog::Accepted) {
            RefuseAllocationFrom(16384);
            d->Filter();
            *refused = !RefusalPending();
            RefuseAllocationFrom(0);
            w.dovidUpdate(0x21);
        }
        delete d;
        VormelFilter::EndModelessPreview(c);
        KeyEventClear();
    }

    // One tick of the dialog's own timer, at ms after the last tick.
    static void Tick(DialogFilterFrame& d, uint64_t ms = 100)
    {
        TestClock::Advance(ms);
        QTimerEvent event(d.timerId());
        QCoreApplication::sendEvent(&d, &event);
    }

    MainWindow w;
    WidgetCanvas* canvas = nullptr;
};

} // namespace vesk::test
