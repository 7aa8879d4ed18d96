#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QHash>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>

#include <functional>
#include <utility>

#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/canvas_readers.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_snap.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class Ticks : public vesk::test::UiTest
{
protected:
    Ticks()
    {
        w.resize(900, 700);
        w.show();
    }

    void Settle(WidgetCanvas* c)
    {
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents();
            if (!c->Thread() || !c->Thread()->Processing()) break;
            QTest::qWait(1);
        }
        QCoreApplication::processEvents();
    }

    void Mouse(WidgetCanvas* c, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(pos), QPointF(c->mapToGlobal(pos)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(c, &event);
        Settle(c);
    }

    MainWindow w;
};

// Counts the timer events the window receives, per timer: those that arrive while counts answers true (asked
// as each one comes in, just before the window handles it), every one without it.
class CTimerTicks : public QObject
{
public:
    explicit CTimerTicks(QObject* target, std::function<bool()> counts = nullptr)
        : m_target(target), m_counts(std::move(counts))
    {
        target->installEventFilter(this);
    }
    ~CTimerTicks() override { m_target->removeEventFilter(this); }
    // Whether at least `timers` of the window's timers have each ticked `ticks` times since the count began.
    bool Each(int timers, int ticks) const
    {
        int many = 0;
        for (const int n : m_ticks)
            many += int(n >= ticks);
        return many >= timers;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target && event->type() == QEvent::Timer && (!m_counts || m_counts()))
            ++m_ticks[static_cast<QTimerEvent*>(event)->timerId()];
        return false;
    }

private:
    QObject* m_target;
    std::function<bool()> m_counts;
    QHash<int, int> m_ticks;
};

// A gradient or rectangle drag held at the canvas's right edge scrolls the view on the window's own scroll
// tick; a pen stroke there does not, and neither does the pointer resting at the edge with no button held.
TEST_F(Ticks, ADragHeldAtTheEdgeScrollsOnTheWindowsTick)
{
    const struct
    {
        QAction* tool;
        bool press;
        bool scrolls;
    } cases[] = {
        {w.form()->action_ToolSelect, true, true},
        {w.form()->action_ToolGradient, true, true},
        {w.form()->action_ToolBrush, true, false},
        {w.form()->action_ToolSelect, false, false},
    };
    // The window's delayed start-up runs first, as it does before a user's first drag.
    QTest::qWait(600);
    WidgetCanvas* c = w.newCanvas(64, 64, 72, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([c] { return c->mReady && c->isVisible(); }, 60000));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tool->objectName().toStdString() + (k.press ? " held" : " resting"));
        w.updateMenus();
        ASSERT_TRUE(k.tool->isEnabled());
        k.tool->trigger();
        Settle(c);
        const QPoint mid(c->width() / 2, c->height() / 2), edge(c->width() - 1, c->height() / 2);
        if (k.press) Mouse(c, QEvent::MouseButtonPress, mid, Qt::LeftButton);
        QCursor::setPos(c->mapToGlobal(edge));
        Mouse(c, QEvent::MouseMove, edge, k.press ? Qt::LeftButton : Qt::NoButton);
        CDovidEventMouse* mouse = c->Canvas()->Event()->Mouse();
        const double before = mouse->AutoScroll().x;
        // Ticks are counted, not waited for by the clock, and only those that find the canvas free to
        // scroll: shown, not held by a command, its drawing thread idle (the press and the move may still be
        // on it, and on a loaded machine for many ticks) and, for a drag, its button down. Once each of the
        // window's four running timers has had three such ticks, the scroll tick has too, however long the
        // machine held the canvas or the loop off. Only a window whose timers never tick free gives up.
        const auto free = [c, mouse, &k] {
            if (!c->isVisible() || NCanvasReaders::Held(c->Canvas()->Event())) return false;
            if (c->Thread() && c->Thread()->Processing()) return false;
            return !k.press || mouse->MouseDown();
        };
        const CTimerTicks ticks(&w, free);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.Each(4, 3); }, 120000))
            << "the window's timers stopped";
        if (k.scrolls)
            EXPECT_LT(mouse->AutoScroll().x - before, 0.0);
        else
            EXPECT_EQ(mouse->AutoScroll().x - before, 0.0);
        if (k.press) Mouse(c, QEvent::MouseButtonRelease, edge, Qt::NoButton);
    }
}

// While File > Time-lapse Begin records, the window's 50 ms tick draws the recording mark into the
// canvas's indicator button; before the recording the button holds nothing.
TEST_F(Ticks, TheRecordingMarkShowsWhileATimeLapseRecords)
{
    WidgetCanvas* c = w.newCanvas(64, 64, 72, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto mark = [c] {
        const CImage32& image = c->Canvas()->View()->Aux()->OverlayButtons().items.at(2).image;
        QByteArray out;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) {
                const TBpp32 p = image.PixelGet(x, y);
                out.append(reinterpret_cast<const char*>(&p), sizeof(p));
            }
        return out;
    };
    QTest::qWait(120);
    const QByteArray idle = mark();
    ASSERT_FALSE(idle.isEmpty());
    QTemporaryDir folder;
    modal.accept();
    modal.chooseFile(folder.filePath(QStringLiteral("lapse.png")));
    w.updateMenus();
    ASSERT_TRUE(w.form()->action_FileLapseBegin->isEnabled());
    w.form()->action_FileLapseBegin->trigger();
    ASSERT_TRUE(c->LapseRecording());
    // A few ticks; a loaded machine (or the thread checker's build) may hold the loop off a while.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mark() != idle; }, 60000)) << "no recording mark drawn";
    EXPECT_TRUE(c->Canvas()->View()->Aux()->OverlayButtons().items.at(2).visible);
    w.updateMenus();
    w.form()->action_FileLapseEnd->trigger();
}

using MainWindowKeys = Ticks;

// A key that reaches the main window refreshes the brush list's cursor (the hand only while space is down).
TEST_F(MainWindowKeys, AKeyRefreshesTheBrushListsCursor)
{
    auto* list = w.findChild<WidgetBrushList*>();
    ASSERT_NE(list, nullptr);
    list->setCursor(Qt::WaitCursor);
    QTest::keyPress(&w, Qt::Key_F20);
    EXPECT_EQ(list->cursor().shape(), Qt::ArrowCursor);
    QTest::keyRelease(&w, Qt::Key_F20);
}

} // namespace
