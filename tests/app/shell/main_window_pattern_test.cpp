// The pattern placement bar of the main window's document area on a real document: the magnification
// map, the drag through the canvas input, Apply as one undo step with and without a new layer, the
// refusals, and Cancel against a drag on another thread.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/canvas/widget_canvas.h"
#include "app/colour/pattern_panel.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/small_widgets.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_info.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MainWindowPattern : public vesk::test::UiTest
{
protected:
    MainWindowPattern()
    {
        w.resize(1000, 700);
        w.show();
        // The start-up's last phases select the brush tool, which ends any placement.
        QTRY_VERIFY_WITH_TIMEOUT(w.startupDone(), 5000);
        c = w.newCanvas(200, 150, 72, kLayer32Bpp);
        panel = w.Central()->pattern;
        QApplication::processEvents();
    }
    ~MainWindowPattern() override
    {
        if (panel) panel->Cancel();
    }

    CDovidEngine* Engine() const { return c->Canvas()->Engine(); }
    CDovidViewFilter::CPatternParam& Record() const { return c->Canvas()->View()->Filter()->Pattern(); }
    int Steps() const { return c->Canvas()->Data()->Undo()->Count(); }
    TBpp32 Pixel(int x, int y) const { return Engine()->ActiveLayer()->Img32().PixelGet(x, y); }
    void Mouse(QEvent::Type type, QPointF pos)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, pos, c->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(c, &e);
    }
    void Key(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        c->onKeyPress(&e);
    }
    QString SavePicture(const char* name, QColor colour)
    {
        QImage image(16, 8, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = data.root() + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    MainWindow w;
    WidgetCanvas* c = nullptr;
    WidgetPattern* panel = nullptr;
};

TEST_F(MainWindowPattern, TheDocumentAreaMakesOneHiddenPanel)
{
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(WidgetPattern::Instance(), panel);
    EXPECT_FALSE(panel->Previewing());
    panel->Apply(); // nothing open: nothing happens
    panel->Cancel();
    EXPECT_EQ(Steps(), 0);
}

TEST_F(MainWindowPattern, MagnificationFollowsTheMap)
{
    panel->Begin();
    ASSERT_TRUE(panel->Previewing());
    EXPECT_EQ(c->Canvas()->Event()->GetMode(), CDovidEvent::ModeTypeView);
    const struct
    {
        const char* text;
        int position;
        double percent;
        const char* shown;
    } cases[] = {{"100", 500, 100.0, "100"}, {"25", 83, 24.94, "24"}, {"1000", 954, 992.0, "992"}};
    for (const auto& k : cases) {
        panel->comboMul->setEditText(QString::fromLatin1(k.text));
        EXPECT_EQ(panel->sliderMul->value(), k.position) << k.text;
        EXPECT_NEAR(Record().scale * 100, k.percent, 1e-9) << k.text;
        panel->UpdateControl();
        EXPECT_EQ(panel->comboMul->currentText(), QString::fromLatin1(k.shown));
        EXPECT_EQ(panel->sliderMul->value(), k.position) << "a refresh keeps the slider";
        EXPECT_EQ(panel->buttonMul->isEnabled(), k.position != 500);
    }
    panel->comboRot->setEditText(QStringLiteral("+45"));
    EXPECT_EQ(panel->sliderRot->value(), 45);
    EXPECT_DOUBLE_EQ(Record().rotation, 45 * M_PI / 180);
    panel->comboRot->setEditText(QStringLiteral("4x"));
    EXPECT_EQ(panel->sliderRot->value(), 45);
    QTest::mouseClick(panel->buttonRot, Qt::LeftButton);
    EXPECT_EQ(panel->sliderRot->value(), 0);
}

// A drag on the canvas moves the pattern against its turn and scale; Initialize Position puts it back.
TEST_F(MainWindowPattern, DragMovesTheOffsetThroughTheCanvasInput)
{
    panel->Begin();
    panel->comboRot->setEditText(QStringLiteral("90"));
    panel->comboMul->setEditText(QStringLiteral("200"));
    ASSERT_NEAR(Record().scale, 2.0, 1e-9);
    Record().offsetX = Record().offsetY = 0;
    const double zoom = c->Canvas()->View()->Info()->Zoom();
    const QPointF from(c->width() / 2.0, c->height() / 2.0);
    const QPointF by(20, 8);
    Mouse(QEvent::MouseButtonPress, from);
    Mouse(QEvent::MouseMove, from + by);
    Mouse(QEvent::MouseButtonRelease, from + by);
    const double r = c->devicePixelRatioF();
    const double dx = by.x() * r / zoom, dy = by.y() * r / zoom;
    // With a quarter turn: x moves against y and y with x, both halved by the scale.
    EXPECT_NEAR(Record().offsetX, -dy / 2, 0.51);
    EXPECT_NEAR(Record().offsetY, dx / 2, 0.51);
    EXPECT_TRUE(panel->buttonInitPos->isEnabled()) << "the release refreshes the panel";
    EXPECT_EQ(Steps(), 0) << "a drag paints nothing";
    QTest::mouseClick(panel->buttonInitPos, Qt::LeftButton);
    EXPECT_EQ(Record().offsetX, 0);
    EXPECT_EQ(Record().offsetY, 0);
    EXPECT_FALSE(panel->buttonInitPos->isEnabled());
}

TEST_F(MainWindowPattern, ApplyIsOneUndoStep)
{
    for (bool newLayer : {false, true}) {
        c = w.newCanvas(200, 150, 72, kLayer32Bpp);
        const TBpp32 before = Pixel(5, 5);
        panel->Begin();
        panel->checkNewLayer->setChecked(newLayer);
        const int layers = Engine()->LayerCount(), steps = Steps();
        Key(Qt::Key_Return);
        EXPECT_FALSE(panel->Previewing());
        EXPECT_EQ(c->Canvas()->Event()->GetMode(), CDovidEvent::ModeTypeEdit);
        EXPECT_EQ(Steps(), steps + 1) << newLayer;
        EXPECT_EQ(Engine()->LayerCount(), layers + (newLayer ? 1 : 0));
        EXPECT_NE(Pixel(5, 5).Word(), before.Word()) << "the sample's grey is in the layer";
        EXPECT_EQ(WidgetPattern::gNewLayer, newLayer);
        EXPECT_EQ(w.appSettings()->value(QStringLiteral("pattern/newLayer")).toBool(), newLayer);
        c->Canvas()->OnUndo();
        EXPECT_EQ(Engine()->LayerCount(), layers);
        EXPECT_EQ(Pixel(5, 5).Word(), before.Word());
    }
}

TEST_F(MainWindowPattern, ALockedLayerIsRefusedAndThePlacementStays)
{
    Engine()->ActiveLayer()->SetLocked(true);
    panel->Begin();
    panel->checkNewLayer->setChecked(false);
    modal.clearSeen();
    modal.pressButton(QMessageBox::Ok);
    panel->Apply();
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, WidgetPattern::Str(134));
    EXPECT_TRUE(panel->Previewing());
    EXPECT_EQ(Steps(), 0);
    // A new layer is no locked layer.
    panel->checkNewLayer->setChecked(true);
    panel->Apply();
    EXPECT_FALSE(panel->Previewing());
    EXPECT_EQ(Steps(), 1);
}

// With the layer table full no layer can be added: the fill records its own step.
TEST_F(MainWindowPattern, AFullLayerTableStillRecordsTheFill)
{
    while (Engine()->AddLayer32(true, false))
        ;
    const int layers = Engine()->LayerCount();
    const TBpp32 before = Pixel(5, 5);
    panel->Begin();
    panel->checkNewLayer->setChecked(true);
    panel->Apply();
    EXPECT_EQ(Engine()->LayerCount(), layers);
    ASSERT_EQ(Steps(), 1);
    EXPECT_NE(Pixel(5, 5).Word(), before.Word());
    c->Canvas()->OnUndo();
    EXPECT_EQ(Pixel(5, 5).Word(), before.Word());
}

TEST_F(MainWindowPattern, PicturesFromFilesAndTheirFailures)
{
    const QString png = SavePicture("red.png", QColor(255, 0, 0));
    Man()->Layer()->list->dropPastePattern({QUrl::fromLocalFile(png)});
    ASSERT_TRUE(panel->Previewing());
    EXPECT_EQ(Record().image.width, 16);
    EXPECT_EQ(Record().image.height, 8);

    // Escape ends it, and the document is untouched.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(panel->Previewing());
    EXPECT_EQ(Record().image.width, 1);
    EXPECT_EQ(Steps(), 0);

    const QString broken = data.root() + QStringLiteral("/broken.qvz");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a document");
    f.close();
    modal.clearSeen();
    modal.pressButton(QMessageBox::Ok);
    panel->Begin(broken);
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_TRUE(modal.seen()[0].text.startsWith(broken + QStringLiteral(" could not be read")))
        << modal.seen()[0].text.toStdString();
    EXPECT_FALSE(panel->Previewing());

    // Any command that ends what floats ends the placement.
    panel->Begin(png);
    ASSERT_TRUE(panel->Previewing());
    w.endFloating(true);
    EXPECT_FALSE(panel->Previewing());
}

// The input thread drags the pattern while the UI thread cancels and begins again: both sides hold the
// document's drawing lock, so the preview never renders a picture that is being freed.
TEST_F(MainWindowPattern, CancelDuringADragOnAnotherThread)
{
    panel->Begin();
    CDovidEvent* ev = c->Canvas()->Event();
    std::atomic<bool> stop{false};
    std::thread drag([&] {
        const double x = c->width() / 2.0, y = c->height() / 2.0;
        ev->OnMouseDown(ButtonLeft, x, y, CStylusParam(1.0));
        for (int i = 0; !stop.load(); ++i) {
            ev->OnMouseMove(ButtonLeft, x + (i % 50), y + (i % 30), CStylusParam(1.0));
            // Pointer events come spaced out; the UI thread gets the lock between them.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ev->OnMouseUp(ButtonLeft, x, y, CStylusParam(1.0));
    });
    for (int i = 0; i < 20; ++i) {
        panel->Cancel();
        panel->Begin();
    }
    stop = true;
    drag.join();
    panel->Cancel();
    EXPECT_EQ(Steps(), 0);
}

// "Add a Layer and Paste" comes back from the settings file when the next main window opens it.
class MainWindowPatternSettings : public vesk::test::UiTest
{
};

TEST_F(MainWindowPatternSettings, TheNewLayerChoiceOutlivesTheRun)
{
    {
        MainWindow first;
        first.appSettings()->setValue(QStringLiteral("pattern/newLayer"), true);
        first.appSettings()->sync();
    }
    WidgetPattern::gNewLayer = false;
    {
        MainWindow next;
        EXPECT_TRUE(WidgetPattern::gNewLayer);
    }
    WidgetPattern::gNewLayer = false;
}

} // namespace
