// Touch, trackpad, wheel and key input of the active canvas inside the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSettings>
#include <QTest>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/input/key_sequence.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "tests/app/shell/shell_test_log.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"

using namespace vesk;

namespace {

const QPointingDevice* TouchScreen()
{
    static auto* device =
        new QPointingDevice(QStringLiteral("test touch screen"), 7171, QInputDevice::DeviceType::TouchScreen,
                            QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    return device;
}

const QPointingDevice* TrackPad()
{
    static auto* device =
        new QPointingDevice(QStringLiteral("test track pad"), 7172, QInputDevice::DeviceType::TouchPad,
                            QPointingDevice::PointerType::Finger,
                            QInputDevice::Capability::Position | QInputDevice::Capability::PixelScroll, 3, 0);
    return device;
}

class CanvasInput : public vesk::test::UiTest
{
protected:
    CanvasInput()
    {
        w.resize(900, 700);
        w.show();
        canvas = w.newCanvas(400, 300, 72, kLayer32Bpp);
        QApplication::processEvents();
        tabletApi = AM()->System()->TabletAPI();
    }
    ~CanvasInput() override
    {
        AM()->System()->SetTabletAPI(tabletApi);
        AM()->Tool()->SetBrushPen();
    }

    void Touch(QEvent::Type type, const QList<std::pair<int, QEventPoint::State>>& points)
    {
        QList<QEventPoint> list;
        for (const auto& [id, state] : points)
            list << QEventPoint(id, state, QPointF(50 + 10 * id, 60), QPointF(50 + 10 * id, 60));
        QTouchEvent e(type, TouchScreen(), Qt::NoModifier, list);
        QApplication::sendEvent(canvas, &e);
    }
    std::vector<int> TouchIds() const
    {
        std::vector<int> ids;
        for (int i = 0; i < canvas->Canvas()->GetTouchCount(); ++i)
            ids.push_back(canvas->Canvas()->GetTouch(i).id);
        return ids;
    }
    void Wheel(QPoint pixel, QPoint angle)
    {
        QWheelEvent e(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), pixel, angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, TrackPad());
        QApplication::sendEvent(canvas, &e);
    }
    void Key(int key, bool autoRepeat = false, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, QString(), autoRepeat);
        QApplication::sendEvent(&w, &e);
        QKeyEvent up(QEvent::KeyRelease, key, mods, QString(), autoRepeat);
        QApplication::sendEvent(&w, &up);
    }
    // The widget position of an image point.
    QPointF At(double x, double y) const
    {
        double cx = 0, cy = 0;
        canvas->Canvas()->ImageToClient(x, y, cx, cy);
        return QPointF(cx, cy) / canvas->devicePixelRatioF();
    }
    void Mouse(QEvent::Type type, QPointF pos)
    {
        QMouseEvent e(type, pos, canvas->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }

    MainWindow w;
    WidgetCanvas* canvas = nullptr;
    int tabletApi = 0;
};

// An update reconciles the controller's touches with its points: a touch it no longer carries is released
// before anything is pressed or moved, a new id is pressed and then moved; an end releases its points and
// then everything left. With the touch interface off nothing reaches the controller.
TEST_F(CanvasInput, TouchUpdatesReconcileTheActiveTouches)
{
    ASSERT_NE(canvas, nullptr);
    using S = QEventPoint::State;
    AM()->System()->SetTabletAPI(0);
    Touch(QEvent::TouchBegin, {{1, S::Pressed}, {2, S::Pressed}});
    EXPECT_EQ(TouchIds(), (std::vector<int>{1, 2}));

    vesk::test::CRecordedLog log;
    Touch(QEvent::TouchUpdate, {{2, S::Updated}, {3, S::Pressed}});
    EXPECT_EQ(TouchIds(), (std::vector<int>{2, 3}));
    const int released = log.indexOf(QStringLiteral("AC::OnTouchRelease (TouchUpdate): id 1"));
    const int pressed = log.indexOf(QStringLiteral("AC::OnTouchPress (TouchUpdate): id 3"));
    const int moved2 = log.indexOf(QStringLiteral("TouchUpdate: id 2 tt 0"));
    const int moved3 = log.indexOf(QStringLiteral("TouchUpdate: id 3 tt 0"));
    ASSERT_GE(released, 0);
    EXPECT_LT(released, moved2);
    EXPECT_LT(moved2, pressed);
    EXPECT_LT(pressed, moved3);
    EXPECT_EQ(log.count(QStringLiteral("AC::OnTouchPress (TouchUpdate): id 2")), 0);

    Touch(QEvent::TouchEnd, {{2, S::Released}});
    EXPECT_TRUE(TouchIds().empty());
    EXPECT_GE(log.indexOf(QStringLiteral("AC::OnTouchRelease: id 2 tt 0")), 0);

    AM()->System()->SetTabletAPI(1);
    Touch(QEvent::TouchBegin, {{5, S::Pressed}});
    EXPECT_TRUE(TouchIds().empty());
}

// Trackpad scrolling pans the view, the other way with the invert setting; an angle-only wheel zooms the
// same either way; a wheel with no delta at all does nothing.
TEST_F(CanvasInput, WheelPansZoomsOrDoesNothing)
{
    ASSERT_NE(canvas, nullptr);
    CDovidViewInfo* info = canvas->Canvas()->View()->Info();
    const double x0 = info->ViewX(), zoom0 = info->Zoom();
    Wheel(QPoint(0, 0), QPoint(0, 0));
    EXPECT_EQ(info->ViewX(), x0);
    EXPECT_EQ(info->Zoom(), zoom0);

    Wheel(QPoint(30, 0), QPoint(0, 0));
    const double panned = info->ViewX() - x0;
    EXPECT_NE(panned, 0.0);
    w.settings()->setValue(QStringLiteral("env/macTrackPadPanInvert"), true);
    Wheel(QPoint(30, 0), QPoint(0, 0));
    EXPECT_DOUBLE_EQ(info->ViewX(), x0);
    EXPECT_EQ(info->Zoom(), zoom0);

    Wheel(QPoint(0, 0), QPoint(0, 120));
    const double zoomInverted = info->Zoom();
    EXPECT_NE(zoomInverted, zoom0);
    info->SetZoom(zoom0);
    w.settings()->setValue(QStringLiteral("env/macTrackPadPanInvert"), false);
    Wheel(QPoint(0, 0), QPoint(0, 120));
    EXPECT_DOUBLE_EQ(info->Zoom(), zoomInverted);
}

// Trackpad gestures turn and zoom the view directly while the trackpad setting is on; with it off they
// change nothing.
TEST_F(CanvasInput, TrackpadGesturesTurnAndZoomTheView)
{
    ASSERT_NE(canvas, nullptr);
    CDovidViewInfo* info = canvas->Canvas()->View()->Info();
    const auto gesture = [this](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, TrackPad(), 2, QPointF(100, 100), QPointF(100, 100),
                              canvas->mapToGlobal(QPointF(100, 100)), value, QPointF());
        QApplication::sendEvent(canvas, &e);
    };
    const double rot0 = info->Rot(), zoom0 = info->Zoom();
    // The rotation is kept within one turn.
    const double turned = std::fmod(rot0 - Rad(10) + 4 * M_PI, 2 * M_PI);
    gesture(Qt::RotateNativeGesture, 10);
    EXPECT_NEAR(info->Rot(), turned, 1e-9);
    gesture(Qt::ZoomNativeGesture, 0.5);
    EXPECT_NEAR(info->Zoom(), zoom0 * 1.5, 1e-9);

    w.settings()->setValue(QStringLiteral("env/macTrackPad"), false);
    gesture(Qt::RotateNativeGesture, 10);
    gesture(Qt::ZoomNativeGesture, 0.5);
    EXPECT_NEAR(info->Rot(), turned, 1e-9);
    EXPECT_NEAR(info->Zoom(), zoom0 * 1.5, 1e-9);
    w.settings()->setValue(QStringLiteral("env/macTrackPad"), true);
}

// Keys from the main window: a repeated key is ignored (Escape too); Control with semicolon zooms in and
// is not handed to the controller, a plain semicolon is.
TEST_F(CanvasInput, KeysZoomAndIgnoreRepeats)
{
    ASSERT_NE(canvas, nullptr);
    CDovidEvent* ev = canvas->Canvas()->Event();
    CDovidViewInfo* info = canvas->Canvas()->View()->Info();
    const double zoom0 = info->Zoom();
    // Control held as the window system reports it.
    QTest::keyPress(w.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    QKeyEvent semi(QEvent::KeyPress, Qt::Key_Semicolon, Qt::ControlModifier);
    canvas->onKeyPress(&semi);
    EXPECT_GT(info->Zoom(), zoom0);
    EXPECT_FALSE(ev->KeySequence().JustKeydown(uint64_t(Qt::Key_Semicolon)));
    QTest::keyRelease(w.windowHandle(), Qt::Key_Control, Qt::NoModifier);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Semicolon, Qt::NoModifier);
    canvas->onKeyPress(&plain);
    EXPECT_TRUE(ev->KeySequence().JustKeydown(uint64_t(Qt::Key_Semicolon)));
    QKeyEvent plainUp(QEvent::KeyRelease, Qt::Key_Semicolon, Qt::NoModifier);
    canvas->onKeyRelease(&plainUp);
    EXPECT_FALSE(ev->KeySequence().JustKeydown(uint64_t(Qt::Key_Semicolon)));

    // A selection drag survives a repeated Escape or Return and ends with a real Escape.
    AM()->Tool()->SetSelectRect();
    Mouse(QEvent::MouseButtonPress, At(200, 150));
    Mouse(QEvent::MouseMove, At(260, 200));
    ASSERT_TRUE(ev->Mouse()->MouseDown());
    ASSERT_FALSE(canvas->Canvas()->Engine()->CurrentSelect()->HasContent());
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&w, &repeat);
        EXPECT_TRUE(ev->Mouse()->MouseDown()) << key;
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &escape);
    EXPECT_FALSE(ev->Mouse()->MouseDown());
    // The drag ended with a release: the rectangle it spanned is now the selection.
    const CDovidSelect* select = canvas->Canvas()->Engine()->CurrentSelect();
    EXPECT_TRUE(select->HasContent());
    EXPECT_GT(select->img.PixelGet(230, 175), 0);
}

} // namespace
