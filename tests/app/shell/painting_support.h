// What the painter's-path tests of the main window share: a shown window with one document, a stroke sent
// to the canvas widget as mouse events and waited for, the active layer's pixels summed up, and a menu
// item used as the user uses it (its menu refreshed first, triggered only when shown enabled).
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <cstdint>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/panels/palette_panel.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "tests/app/shell/auto_save_support.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {

// A widget point over the swatch i of a cell model (a palette's, the colour history's); (-1, -1) when none
// is on screen.
inline QPoint SwatchAt(QWidget* widget, const CDovidPaletteView& model, int i)
{
    for (int y = 1; y < widget->height(); y += 2)
        for (int x = 1; x < widget->width(); x += 2)
            if (model.OnIndex(x, y) == i) return QPoint(x, y);
    return QPoint(-1, -1);
}

// The snap ruler is the manager's and outlives a test's window: back to no snap, nothing being placed and
// no curve, so that the next test draws freely.
inline void ResetSharedRuler(CDovidAlign* ruler)
{
    ruler->SetBrush(CDovidAlign::BrushNoneValue);
    ruler->setting = false;
    ruler->curve.clear();
    ruler->curveSaved.clear();
    ruler->quadState = 0;
}

// Whether the refreshed menus offer the action: the menus from the menu bar down to the action's own, each
// opened in turn, and the action visible and enabled in the last.
inline bool MenuOffers(QAction* a)
{
    std::vector<QMenu*> chain;
    for (QAction* at = a; at;) {
        QMenu* menu = nullptr;
        for (QObject* o : at->associatedObjects())
            if ((menu = qobject_cast<QMenu*>(o))) break;
        if (!menu) break;
        chain.insert(chain.begin(), menu);
        at = menu->menuAction();
    }
    for (QMenu* menu : chain) {
        Q_EMIT menu->aboutToShow();
        if (!menu->menuAction()->isEnabled() || !menu->menuAction()->isVisible()) return false;
    }
    return a->isEnabled() && a->isVisible();
}

// The action triggered as the user chooses it, only where the refreshed menus offer it; false when the user
// could not have chosen it.
inline bool ChooseFromMenu(QAction* a)
{
    if (!MenuOffers(a)) return false;
    a->trigger();
    QApplication::processEvents();
    return true;
}

class PaintingWindow : public UiTest
{
protected:
    PaintingWindow()
    {
        w.resize(1100, 800);
        w.show();
        QApplication::setActiveWindow(&w);
        (void)QTest::qWaitForWindowActive(&w);
    }
    ~PaintingWindow() override { AM()->Tool()->SetBrushPen(); }

    WidgetCanvas* Open(int width = 256, int height = 256)
    {
        canvas = w.newCanvas(width, height, 72, kLayer32Bpp);
        QApplication::processEvents();
        return canvas;
    }
    CDovidEngine* Engine() const { return canvas->Canvas()->Engine(); }
    CDovidUndo* Undo() const { return canvas->Canvas()->Data()->Undo(); }

    // A drag across the middle of the canvas widget, waited for until its undo step is in; false when the
    // stroke left no step within two seconds.
    bool Stroke(double dx = 60, double dy = 0)
    {
        // The serial, not the count of steps: a full history holds as many steps after a push as before.
        const int64_t before = Undo()->Serial();
        const QPointF mid = QRectF(canvas->rect()).center();
        MouseStroke(canvas, mid - QPointF(dx, dy), mid + QPointF(dx, dy));
        QElapsedTimer t;
        t.start();
        while (Undo()->Serial() == before || Engine()->Working() || canvas->Canvas()->Brushing()) {
            if (t.elapsed() > 2000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QApplication::processEvents();
        return true;
    }

    // Pixels of the active layer with any alpha on the middle stretch of the line Stroke(dx, dy) draws
    // (its ends left out), out of the pixels looked at.
    int CoveredOnStroke(double dx = 60, double dy = 0, int* looked = nullptr) const
    {
        const QPointF mid = QRectF(canvas->rect()).center();
        const CImageTile32& img = Engine()->ActiveLayer()->Img32();
        int covered = 0, seen = 0;
        for (int i = 2; i <= 8; ++i) {
            const QPointF p = mid - QPointF(dx, dy) + QPointF(dx, dy) * (2.0 * i / 10.0);
            double x = 0, y = 0;
            canvas->Canvas()->View()->ClientToImage(p.x() * canvas->devicePixelRatioF(),
                                                    p.y() * canvas->devicePixelRatioF(), x, y);
            ++seen;
            if (img.PixelGet(int(x), int(y)).a > 0) ++covered;
        }
        if (looked) *looked = seen;
        return covered;
    }

    // The active layer's alpha summed over the document.
    int64_t AlphaSum() const
    {
        const CImageTile32& img = Engine()->ActiveLayer()->Img32();
        int64_t sum = 0;
        for (int y = 0; y < Engine()->Height(); ++y)
            for (int x = 0; x < Engine()->Width(); ++x)
                sum += img.PixelGet(x, y).a;
        return sum;
    }

    // The menu that holds the action refreshes as it does when it opens; the action is triggered only when
    // that leaves it visible and enabled. False when the user could not have chosen it.
    bool Choose(QAction* a) { return ChooseFromMenu(a); }
    // The same without triggering: whether the refreshed menu offers the action.
    bool Offered(QAction* a) { return MenuOffers(a); }
    // A key pressed as the user presses it over the window (shortcuts included).
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(&w, key, mods);
        QApplication::processEvents();
    }

    MainWindow w;
    MainWindowForm* ui = w.form();
    WidgetCanvas* canvas = nullptr;
};

} // namespace vesk::test
