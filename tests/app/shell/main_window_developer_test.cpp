/*
 * Drives a real main window through its developer tools: the stroke log, the debug dialog and the
 * dialog of numbered test buttons, with one separate check of the sRGB curve at the end. The
 * Developer fixture owns the window and puts back the tool, colours and tablet setting, which it
 * reaches through the manager rather than the window. Its helpers send made-up mouse and touch
 * events straight to a canvas, and the tests then read the panel's text or the pixels. DebugDialog
 * and TestDialog add Open, which triggers a Help action and returns the dialog from a global
 * pointer; Click uses that pointer, so Open has to come first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointingDevice>
#include <QPushButton>
#include <QTabletEvent>
#include <QTest>
#include <QTextEdit>
#include <QTouchEvent>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/developer/dialog_debug.h"
#include "app/dialogs/developer/dialog_debug2.h"
#include "app/dialogs/developer/widget_stroke_debug.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/shell_globals.h"
#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/base/system_settings.h"
#include "engine/brush/stroke.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/document/tool_state.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/color/color_model.h"
#include "vesk/color/srgb_channel.h"
#include "vesk/memory/image_memory.h"

using namespace vesk;

namespace {

// The device is built on the first call and kept until the process ends, because Qt's events hold
// a plain pointer to their device and do not own it.
const QPointingDevice* TouchScreen()
{
    static auto* device = new QPointingDevice(
        QStringLiteral("developer touch screen"), 7191, QInputDevice::DeviceType::TouchScreen,
        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    return device;
}

const QPointingDevice* Pen()
{
    // Pressure is among the capabilities, as the tablet test sends a press with a pressure of its
    // own. The id differs from the touch screen's, so the two stay distinct devices.
    static auto* pen =
        new QPointingDevice(QStringLiteral("developer pen"), 7192, QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return pen;
}

class Developer : public vesk::test::UiTest
{
protected:
    Developer()
    {
        w.resize(1000, 900);
        w.show();
        // The tool is copied by value before SetBrushPen below changes it; taken after that call,
        // the copy would restore the brush pen instead of the tool found here.
        keepTool = *AM()->Tool();
        keepFore = AM()->Control()->Color();
        keepBack = AM()->Control()->ColorBG();
        tabletApi = AM()->System()->TabletAPI();
        AM()->Tool()->SetBrushPen();
    }
    // The body runs before the member w is destroyed, so the window still exists while the
    // settings are put back.
    ~Developer() override
    {
        *AM()->Tool() = keepTool;
        AM()->Control()->SetColor(keepFore);
        AM()->Control()->SetColorBG(keepBack);
        AM()->System()->SetTabletAPI(tabletApi);
    }

    WidgetStrokeDebug* Panel() const { return w.Central()->strokeDebug; }
    // The split keeps empty parts: an empty log gives a list of one empty string, and "\none\ntwo"
    // gives three entries with the first one empty. The sizes and indices in the tests count that
    // first entry.
    QStringList PanelLines() const { return Panel()->LogText().split(QLatin1Char('\n')); }
    int Canvases() const { return int(w.Children().size()); }
    void CloseAll()
    {
        w.Central()->mdiArea->closeAllSubWindows();
        // Widgets released with deleteLater go only when their DeferredDelete event is delivered.
        // Sending those events here removes such widgets before the next canvas count, without
        // waiting for an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void Mouse(QWidget* c, QEvent::Type type, QPointF pos)
    {
        // Follows Qt's convention: a move names no button but reports the left one as held, while
        // a release names the left button and reports none held. sendEvent is synchronous, so the
        // widget has handled the event on return.
        QMouseEvent e(type, pos, c->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c, &e);
    }
    static void Stroke(QWidget* c, QPointF from, QPointF to)
    {
        Mouse(c, QEvent::MouseButtonPress, from);
        // Four moves at a quarter, a half, three quarters and the whole of the way. The last one
        // lands on the end point itself, so the release adds no further distance.
        for (int i = 1; i <= 4; ++i)
            Mouse(c, QEvent::MouseMove, from + (to - from) * (i / 4.0));
        Mouse(c, QEvent::MouseButtonRelease, to);
    }
    static void Touch(QWidget* c, QEvent::Type type, int id, QEventPoint::State state)
    {
        // One finger at a fixed place, given as both scene and global position. Only the id and
        // the state vary, so a begin, update and end with the same id form one touch.
        QList<QEventPoint> list{QEventPoint(id, state, QPointF(50, 60), QPointF(50, 60))};
        QTouchEvent e(type, TouchScreen(), Qt::NoModifier, list);
        QApplication::sendEvent(c, &e);
    }

    // The composite of a document's layers as its pixels, row-major.
    static std::vector<uint32_t> Pixels(WidgetCanvas* c)
    {
        CDovidEngine* e = c->Canvas()->Engine();
        std::vector<uint32_t> out;
        // The values come from the active layer's own image, so layers above or below it do not
        // enter what a test compares.
        const CImageTile32& img = e->ActiveLayer()->Img32();
        for (int y = 0; y < e->Height(); ++y)
            for (int x = 0; x < e->Width(); ++x)
                out.push_back(img.PixelGet(x, y).Word());
        return out;
    }

    MainWindow w;
    CDovidTool keepTool;
    TBpp32 keepFore, keepBack;
    int tabletApi = 0;
};

// The stroke log keeps lines only while shown, and every toggle of Help > Stroke Debug Log starts a fresh
// log; Copy puts exactly the log's text on the clipboard.
TEST_F(Developer, StrokeLogKeepsLinesOnlyWhileShown)
{
    WidgetStrokeDebug* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    // Written while the panel is hidden, this line is dropped rather than queued: the log is still
    // empty once the panel is shown.
    NAddStrokeLog(QStringLiteral("while hidden"));
    w.form()->action_HelpStrokeLog->trigger();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->LogText(), QString());

    // The clipboard is primed so that copying an empty log can be told from a copy that did
    // nothing, which would leave "before" in place.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(panel->copyButton, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QString());

    NAddStrokeLog(QStringLiteral("one"));
    NAddStrokeLog(QStringLiteral("two"));
    // The text begins with a line break because the log starts with an empty line and each added
    // line goes below the one before.
    EXPECT_EQ(panel->LogText(), QStringLiteral("\none\ntwo"));
    QTest::mouseClick(panel->copyButton, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\none\ntwo"));

    w.form()->action_HelpStrokeLog->trigger();
    EXPECT_FALSE(panel->isVisible());
    NAddStrokeLog(QStringLiteral("while hidden again"));
    // Shown for the second time, the panel must hold neither "one" and "two" from the first
    // showing nor the line sent while it was hidden.
    w.form()->action_HelpStrokeLog->trigger();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->LogText(), QString());

    NAddStrokeLog(QStringLiteral("three"));
    QTest::mouseClick(panel->clearButton, Qt::LeftButton);
    EXPECT_EQ(panel->LogText(), QString());
}

TEST_F(Developer, StrokeLogIsAtLeast250PixelsHighTimesTheMagnification)
{
    const double mag = CDovid::UIMag();
    // At a magnification of 2 the minimum of 250 becomes 500, the figure tested below for both the
    // size hint and the height the layout really gives.
    CDovid::SetUIMag(2);
    w.form()->action_HelpStrokeLog->trigger();
    QApplication::processEvents();
    EXPECT_GE(Panel()->sizeHint().height(), 500);
    EXPECT_GE(Panel()->height(), 500);
    // The magnification is static and would carry over into later tests. The checks above are
    // EXPECT and not ASSERT, so a failed one still reaches this line.
    CDovid::SetUIMag(mag);
}

// Tablet, mouse and touch events on a real canvas hand the panel exactly the lines of their kinds, and a
// stroke's end lists every sample of the stroke.
TEST_F(Developer, CanvasEventsWriteTheirLines)
{
    WidgetCanvas* c = w.newCanvas(300, 200, 72, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    QApplication::processEvents();
    // The log is shown right before the stroke and so starts fresh, which lets the line count
    // below be exact.
    w.form()->action_HelpStrokeLog->trigger();

    Stroke(c, QPointF(40, 40), QPointF(120.25, 90));
    const QStringList lines = PanelLines();
    const CStroke& stroke = c->Canvas()->View()->Stroke(0).stroke;
    ASSERT_GT(stroke.Num(), 1);
    // The empty start line, four moves, the empty line and the heading, one line per sample.
    ASSERT_EQ(lines.size(), 1 + 4 + 2 + stroke.Num());
    // The first quarter of the way from (40, 40) to (120.25, 90): 40 + 80.25 / 4 = 60.0625 and 40
    // + 50 / 4 = 52.5. The mouse has no pressure of its own and is logged with 1.
    EXPECT_EQ(lines[1], QStringLiteral("mouseMoveEvent: x 60.0625 y 52.5 p 1"));
    EXPECT_EQ(lines[4], QStringLiteral("mouseMoveEvent: x 120.25 y 90 p 1"));
    EXPECT_EQ(lines[5], QString());
    EXPECT_EQ(lines[6], QStringLiteral("Latest Stroke:"));
    // The samples begin at entry 7, after the start line, four moves, an empty line and the
    // heading. Numbers carry six significant digits, and times count from the first sample, so
    // that one reads 0.
    for (int i = 0; i < stroke.Num(); ++i) {
        const CStrokePoint& s = stroke.Data(i);
        EXPECT_EQ(lines[7 + i],
                  QStringLiteral("[%1]  x: %2  y: %3  p: %4  alt: %5  speed: %6  time: %7")
                      .arg(i)
                      .arg(QString::number(s.x, 'g', 6), QString::number(s.y, 'g', 6),
                           QString::number(s.pressure, 'g', 6), QString::number(s.altitude, 'g', 6),
                           QString::number(s.speed, 'g', 6))
                      .arg(qulonglong(s.time - stroke.Data(0).time)));
    }
    EXPECT_TRUE(lines[7].endsWith(QStringLiteral("  time: 0")));

    Panel()->clearLog();
    w.onTabletEnter(false);
    w.onTabletLeave();
    EXPECT_EQ(PanelLines(), (QStringList{QString(), QStringLiteral("WidgetCanvas::onTabletEnter"),
                                         QStringLiteral("WidgetCanvas::onTabletLeave")}));

    Panel()->clearLog();
    // A press carries no pressure into the line; a move without buttons would not reach the widget.
    QTabletEvent press(QEvent::TabletPress, Pen(), QPointF(20.5, 30), c->mapToGlobal(QPointF(20.5, 30)), 0.5,
                       0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(c, &press);
    const QStringList tablet = PanelLines();
    ASSERT_EQ(tablet.size(), 2);
    EXPECT_TRUE(tablet[1].startsWith(QStringLiteral("tabletEvent: [x] 20.5 [y] 30 [p] 0 [alt] ")))
        << tablet[1].toStdString();
    EXPECT_TRUE(tablet[1].contains(QStringLiteral(" [azi] ")));

    // This setting is not local to the test; the fixture's destructor puts the old value back.
    AM()->System()->SetTabletAPI(0);
    Panel()->clearLog();
    using S = QEventPoint::State;
    Touch(c, QEvent::TouchBegin, 3, S::Pressed);
    Touch(c, QEvent::TouchUpdate, 3, S::Updated);
    Touch(c, QEvent::TouchEnd, 3, S::Released);
    const QStringList touch = PanelLines();
    // The empty start line and one line for each of the three events. Only the update names the
    // finger's id, and its text after "tt" is left open.
    ASSERT_EQ(touch.size(), 4);
    EXPECT_EQ(touch[1], QStringLiteral("TouchBegin"));
    EXPECT_TRUE(touch[2].startsWith(QStringLiteral("TouchUpdate: id 3 tt "))) << touch[2].toStdString();
    EXPECT_EQ(touch[3], QStringLiteral("TouchEnd"));

    // Hidden, the panel takes nothing and no listing is built.
    w.form()->action_HelpStrokeLog->trigger();
    Stroke(c, QPointF(40, 40), QPointF(60, 60));
    // Hiding the panel has already emptied it of the touch lines, so any text found here would
    // have come from this stroke.
    EXPECT_EQ(Panel()->LogText(), QString());
}

class DebugDialog : public Developer
{
protected:
    // The Help action is a toggle, so this opens the dialog only while it is hidden or not yet
    // made; a second call would hide it. ASSERT needs a function returning void, hence the EXPECT
    // here and the null check in the callers.
    DialogDebug* Open()
    {
        w.form()->action_HelpDebugDialog->trigger();
        EXPECT_NE(gDialogDebug, nullptr);
        return gDialogDebug;
    }
};

TEST_F(DebugDialog, HelpTogglesOneDialogThatStartsWithItsLinesAndSwitchesTheCounters)
{
    DialogDebug* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->log->toPlainText(), QStringLiteral("KESTVORMEL_NETWORK defined\n"));
    // Both counters follow the dialog: on while it is shown, off again once the action hides it.
    EXPECT_TRUE(DovidBench().Enabled());
    EXPECT_TRUE(DovidBenchMT().Enabled());
    EXPECT_EQ(d->parent(), &w);
    w.form()->action_HelpDebugDialog->trigger();
    // Hiding keeps the same object, and createDialogDebug below shows it again instead of building
    // a second one.
    EXPECT_EQ(gDialogDebug, d);
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(DovidBench().Enabled());
    EXPECT_FALSE(DovidBenchMT().Enabled());

    w.createDialogDebug();
    EXPECT_EQ(gDialogDebug, d);
    EXPECT_TRUE(d->isVisible());
}

// Lines are numbered from one counter only when they pass the filter, "Add Log" is on and the dialog is
// shown; each is followed by an empty line.
TEST_F(DebugDialog, AddDebugFiltersAndNumbers)
{
    DialogDebug* d = Open();
    ASSERT_NE(d, nullptr);
    // Removes the line the dialog starts with, so the whole text can be compared below.
    d->onClear(false);
    d->filter->setText(QStringLiteral("Touch"));
    // The counter is not reset for a test, so its value is read and not assumed. A line carries
    // the value from before the increase: it prints n and leaves n + 1.
    const uint32_t n = NDebugLineCounter();
    // The filter respects case: "touchBegin" does not contain "Touch", so it is neither logged nor
    // numbered.
    w.addDebug(QStringLiteral("touchBegin"));
    w.addDebug(QStringLiteral("TouchBegin"));
    EXPECT_EQ(NDebugLineCounter(), n + 1);
    EXPECT_EQ(d->log->toPlainText(), QStringLiteral("[%1] TouchBegin\n").arg(n));

    // The two other conditions are tried one at a time, first "Add Log" off in a visible dialog,
    // then "Add Log" on in a hidden one. "TouchEnd" passes the filter, so nothing else can hold it
    // back.
    d->addLog->setChecked(false);
    w.addDebug(QStringLiteral("TouchEnd"));
    d->addLog->setChecked(true);
    w.form()->action_HelpDebugDialog->trigger();
    w.addDebug(QStringLiteral("TouchEnd"));
    EXPECT_EQ(NDebugLineCounter(), n + 1);
    EXPECT_EQ(d->log->toPlainText(), QStringLiteral("[%1] TouchBegin\n").arg(n));
}

TEST_F(DebugDialog, LabelsTakeOnlySlotsZeroToEightAndShowFps)
{
    DialogDebug* d = Open();
    ASSERT_NE(d, nullptr);
    w.form()->action_HelpDebugDialog->trigger(); // labels are written hidden too
    // 9 and -1 lie just outside the two ends of the slot range. They have to be ignored without
    // touching a neighbour, so the labels keep their "---".
    w.setDebug(9, QStringLiteral("nine"));
    w.setDebug(-1, QStringLiteral("minus"));
    for (QLabel* label : d->labels)
        EXPECT_EQ(label->text(), QStringLiteral("---"));
    // The rate is 1000 / ms in whole numbers: 1000 / 16 = 62.5 gives 62, and 1001 ms gives 0. A
    // time of 0 ms is a case of its own that shows 0 instead of dividing by zero.
    const struct
    {
        unsigned long ms;
        const char* text;
    } cases[] = {{16, "mouseMove: 16 ms -> 62 fps"},
                 {1000, "mouseMove: 1000 ms -> 1 fps"},
                 {0, "mouseMove: 0 ms -> 0 fps"},
                 {1001, "mouseMove: 1001 ms -> 0 fps"}};
    for (const auto& c : cases) {
        w.setDebugFps(1, QStringLiteral("mouseMove"), c.ms);
        EXPECT_EQ(d->labels[1]->text(), QString::fromLatin1(c.text));
    }
}

TEST_F(DebugDialog, MemoryAndReclaim)
{
    DialogDebug* d = Open();
    ASSERT_NE(d, nullptr);
    d->onClear(false);
    // With no document open there is nothing to report, and the button leaves the log empty.
    QTest::mouseClick(d->memoryButton, Qt::LeftButton);
    EXPECT_EQ(d->log->toPlainText(), QString());

    ASSERT_NE(w.newCanvas(200, 100, 72, kLayer32Bpp), nullptr);
    // The flag is global to the process. It is kept here and restored after the last click that
    // depends on it, with only EXPECT checks in between, so a failure does not skip the restore.
    const bool allocator = NFLAGS_enable_tile_alloc.load();
    for (const bool on : {true, false}) {
        NFLAGS_enable_tile_alloc.store(on);
        d->onClear(false);
        QTest::mouseClick(d->memoryButton, Qt::LeftButton);
        const QString text = d->log->toPlainText();
        const QString summary = QString::fromStdWString(w.AC()->Canvas()->UsedMemoryString());
        EXPECT_TRUE(text.startsWith(summary + QStringLiteral("\n\n"))) << text.toStdString();
        // The allocator's block appears only while the flag is on, and then below the document's
        // own report, whose last line is looked up to prove the order.
        const qsizetype block = text.indexOf(QStringLiteral("\n\n=== Tile Allocator Stats ===\n\n"));
        EXPECT_EQ(block >= 0, on) << text.toStdString();
        if (on) {
            const QString last = QString::fromStdWString(w.AC()->Canvas()->UsedMemoryStrings().back());
            EXPECT_LT(text.indexOf(last), block) << "the report comes first";
        }
    }
    NFLAGS_enable_tile_alloc.store(false);
    d->onClear(false);
    QTest::mouseClick(d->reclaimButton, Qt::LeftButton);
    // The time taken differs from run to run, so only the text on either side of it is compared.
    EXPECT_TRUE(d->log->toPlainText().startsWith(QStringLiteral("Reclaim Unused Tiles: Done (")));
    EXPECT_TRUE(d->log->toPlainText().endsWith(QStringLiteral(" ms) ")));
    NFLAGS_enable_tile_alloc.store(allocator);

    // Forgets earlier requests, so the single URL expected below can only come from this click.
    urls.clear();
    QTest::mouseClick(d->exportMipButton, Qt::LeftButton);
    ASSERT_EQ(urls.urls().size(), 1);
    EXPECT_TRUE(urls.urls()[0].isLocalFile());
    EXPECT_TRUE(urls.urls()[0].toLocalFile().endsWith(QStringLiteral("debug/")));
}

class TestDialog : public Developer
{
protected:
    DialogDebug2* Open()
    {
        w.form()->action_HelpDebugDialog2->trigger();
        EXPECT_NE(gDialogDebug2, nullptr);
        return gDialogDebug2;
    }
    // Returns the new canvas only when the click added exactly one, and null otherwise, which the
    // tests read as "this button opened nothing". The new document is taken to be the active one.
    WidgetCanvas* Click(int button)
    {
        const int before = Canvases();
        QTest::mouseClick(gDialogDebug2->buttons[button], Qt::LeftButton);
        return Canvases() == before + 1 ? w.AC() : nullptr;
    }
};

TEST_F(TestDialog, WithoutADocumentOnlyTheSelfContainedTestsOpenOne)
{
    // A window that never reached its delayed start left the marker that opens the data folder.
    urls.clear();
    DialogDebug2* d = Open();
    ASSERT_NE(d, nullptr);
    const struct
    {
        // The size of the document each button makes, by button index; a width of 0 marks a button
        // that opens none without a document. Buttons 1 to 4 and 10 bring their own, for instance
        // 175 by 35 for button 4.
        int width, height;
    } sizes[DialogDebug2::kButtonCount] = {{0, 0},    {1000, 1000}, {1000, 1000}, {1000, 2000},
                                           {175, 35}, {0, 0},       {0, 0},       {0, 0},
                                           {0, 0},    {0, 0},       {1024, 1024}, {0, 0}};
    for (int i = 0; i < DialogDebug2::kButtonCount; ++i) {
        // Closing everything before each click keeps a document made by one button from serving as
        // input to the next.
        CloseAll();
        ASSERT_EQ(Canvases(), 0);
        WidgetCanvas* c = Click(i);
        if (sizes[i].width == 0) {
            EXPECT_EQ(c, nullptr) << "button " << i;
            EXPECT_EQ(Canvases(), 0) << "button " << i;
            continue;
        }
        ASSERT_NE(c, nullptr) << "button " << i;
        EXPECT_EQ(c->Canvas()->Engine()->Width(), sizes[i].width) << "button " << i;
        EXPECT_EQ(c->Canvas()->Engine()->Height(), sizes[i].height) << "button " << i;
    }
    // Covers the opening of the dialog and all the clicks. Button 0, which opens the debug folder
    // when there is a document, must not do so here.
    EXPECT_TRUE(urls.urls().isEmpty());
}

// The first rows of the blit tests: what the sub-pixel placement leaves where the first sources land.
TEST_F(TestDialog, BlitTestsPlaceTheirSources)
{
    ASSERT_NE(Open(), nullptr);
    WidgetCanvas* c = Click(1);
    ASSERT_NE(c, nullptr);
    const CImageTile32& img = c->Canvas()->Engine()->ActiveLayer()->Img32();
    // A at (1, 1) exactly: red with its green block at (16, 16), white around it.
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0xFFFFFFFFu);
    // The source covers 1 to 32 in both directions: its first pixel is at (1, 1), its last at (32,
    // 32), and (33, 33) is white again. A placement off by part of a pixel would mix red with
    // white at these corners.
    EXPECT_EQ(img.PixelGet(1, 1).Word(), 0xFFFF0000u);
    EXPECT_EQ(img.PixelGet(16, 16).Word(), 0xFF00FF00u);
    EXPECT_EQ(img.PixelGet(32, 32).Word(), 0xFFFF0000u);
    EXPECT_EQ(img.PixelGet(33, 33).Word(), 0xFFFFFFFFu);
}

TEST_F(TestDialog, ReflectGradientBands)
{
    ASSERT_NE(Open(), nullptr);
    const TBpp32 f = TBpp32::FromWord(0xFFC83214), b = TBpp32::FromWord(0xFF1464C8);
    // The button paints with the current colours, so they have to be set before the click.
    AM()->Control()->SetColor(f);
    AM()->Control()->SetColorBG(b);
    WidgetCanvas* c = Click(10);
    ASSERT_NE(c, nullptr);
    const CImageTile32& img = c->Canvas()->Engine()->ActiveLayer()->Img32();
    // The colour-model round trips truncate their bytes: a channel may come back one short.
    const auto near = [](TBpp32 a, TBpp32 b) {
        return a.a == b.a && std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    };
    // The image has four bands of 256 columns, each probed at its column 100. Band 2, from column
    // 512, must give the foreground exactly in the first row; the other three may be off by one in
    // a channel.
    EXPECT_EQ(img.PixelGet(512 + 100, 0).Word(), f.Word());
    for (int band : {0, 1, 3})
        EXPECT_TRUE(near(img.PixelGet(256 * band + 100, 0), f)) << "band " << band;
    TBpp32 last = f;
    // The last row stops one step short of the background: it is the foreground with the
    // background mixed in at 254, and the check below makes sure that this differs from the pure
    // background.
    PixelSet(&last, &b, 254);
    EXPECT_EQ(img.PixelGet(600, 1023).Word(), last.Word());
    EXPECT_NE(last.Word(), b.Word());

    // Green into blue leaves the OKLab mix with a slightly negative red in linear light: it clamps to 0.
    AM()->Control()->SetColor(TBpp32::FromWord(0xFF00FF00));
    AM()->Control()->SetColorBG(TBpp32::FromWord(0xFF0000FF));
    c = Click(10);
    ASSERT_NE(c, nullptr);
    const CImageTile32& mixed = c->Canvas()->Engine()->ActiveLayer()->Img32();
    EXPECT_TRUE(near(mixed.PixelGet(800, 0), TBpp32::FromWord(0xFF00FF00)));
    // Column 800 lies in band 3, from column 768. Neither end colour has any red, so the largest
    // red in the column shows whether some step of the mix failed to clamp.
    int red = 0;
    for (int y = 0; y < 1024; ++y)
        red = std::max(red, int(mixed.PixelGet(800, y).r));
    EXPECT_EQ(red, 0);
}

// Buttons 7 to 9 composite the document their own ways; each gives the pixels of one whole-document
// composite with the same option record. Button 5 gives the active layer alone, under its name.
TEST_F(TestDialog, CompositorTestsMatchTheWholeDocumentComposite)
{
    ASSERT_NE(Open(), nullptr);
    WidgetCanvas* doc = w.newCanvas(300, 200, 72, kLayer32Bpp);
    ASSERT_NE(doc, nullptr);
    QApplication::processEvents();
    Stroke(doc, QPointF(30, 30), QPointF(250, 170));
    CDovidEngine* e = doc->Canvas()->Engine();
    e->ActiveLayer()->SetName(L"Ink");
    CRasterizeOption opt;
    // The expected pixels must be built with the document's own background colour, since the
    // buttons are held to the same result word for word.
    opt.SetBGColor(*e);
    CImage32 whole(e->Width(), e->Height());
    ASSERT_TRUE(e->Raster()->Rasterize(&whole, opt, nullptr));
    std::vector<uint32_t> expected;
    for (int y = 0; y < e->Height(); ++y)
        for (int x = 0; x < e->Width(); ++x)
            expected.push_back(whole.PixelAddressNC(x, y)->Word());
    CImageTile32 alone;
    ASSERT_TRUE(alone.Resize(e->Width(), e->Height()));
    // The reference for button 5, made from the active layer by itself and kept apart from the
    // composite above.
    RasterizeLayerFast(e->ActiveLayer(), &alone, e, nullptr);

    for (int button : {7, 8, 9}) {
        // A click leaves its result as the active document. Without switching back, the next
        // button would composite that result and not the document with the stroke.
        w.Central()->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(doc->parentWidget()));
        ASSERT_EQ(w.AC(), doc);
        WidgetCanvas* c = Click(button);
        ASSERT_NE(c, nullptr) << "button " << button;
        EXPECT_EQ(Pixels(c), expected) << "button " << button;
    }
    w.Central()->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(doc->parentWidget()));
    WidgetCanvas* c = Click(5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Canvas()->Engine()->ActiveLayer()->Name(), L"Ink");
    std::vector<uint32_t> layer;
    for (int y = 0; y < e->Height(); ++y)
        for (int x = 0; x < e->Width(); ++x)
            layer.push_back(alone.PixelGet(x, y).Word());
    EXPECT_EQ(Pixels(c), layer);

    // The dumps write nothing while debug images are off; the debug folder opens either way.
    w.Central()->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(doc->parentWidget()));
    urls.clear();
    // Null because the button adds no canvas, although a document is open this time; its effect
    // shows in the one URL below.
    EXPECT_EQ(Click(0), nullptr);
    ASSERT_EQ(urls.urls().size(), 1);
    EXPECT_TRUE(urls.urls()[0].toLocalFile().endsWith(QStringLiteral("debug/")));
}

TEST_F(TestDialog, FilterButtonIsOneUndoStep)
{
    ASSERT_NE(Open(), nullptr);
    WidgetCanvas* doc = w.newCanvas(64, 64, 72, kLayer32Bpp);
    ASSERT_NE(doc, nullptr);
    QApplication::processEvents();
    Stroke(doc, QPointF(5, 5), QPointF(50, 50));
    // Taken after the stroke, so the undo has to give back the stroke's pixels and not an empty
    // canvas.
    const std::vector<uint32_t> before = Pixels(doc);
    CDovidUndo* undo = doc->Canvas()->Data()->Undo();
    const int count = undo->Count();
    // Clicked directly and not through Click, as the filter works on the open document and adds no
    // canvas.
    QTest::mouseClick(gDialogDebug2->buttons[11], Qt::LeftButton);
    EXPECT_EQ(undo->Count(), count + 1);
    EXPECT_EQ(Canvases(), 1);
    w.onEditUndo();
    EXPECT_EQ(Pixels(doc), before);
}

TEST(SrgbChannel, TransferCurveEnds)
{
    // Both thresholds belong to the straight part of the curve, hence the exact comparison with a
    // division or product by 12.92. The power part gives a slightly different value there.
    EXPECT_EQ(SrgbToLinearChannel(0.04045f), 0.04045f / 12.92f);
    EXPECT_NEAR(LinearToSrgbChannel(1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(SrgbToLinearChannel(1.0f), 1.0f, 1e-6f);
    EXPECT_EQ(LinearToSrgbChannel(0.0031308f), 0.0031308f * 12.92f);
    EXPECT_NEAR(SrgbToLinearChannel(LinearToSrgbChannel(0.5f)), 0.5f, 1e-6f);
    // NaN has to come out as NaN in both directions and not be turned into an ordinary channel
    // value.
    EXPECT_TRUE(std::isnan(SrgbToLinearChannel(NAN)));
    EXPECT_TRUE(std::isnan(LinearToSrgbChannel(NAN)));
}

} // namespace
