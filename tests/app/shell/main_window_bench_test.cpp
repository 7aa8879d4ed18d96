#include <gtest/gtest.h>

#include <QComboBox>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <list>
#include <string>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/developer/dialog_bench.h"
#include "app/dialogs/developer/dialog_bench_image.h"
#include "app/dialogs/dialog_about.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_bench.h"
#include "app/shell/shell_globals.h"
#include "engine/base/perf_counter.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

class BenchDialog : public vesk::test::UiTest
{
protected:
    BenchDialog()
    {
        w.resize(900, 700);
        w.show();
    }
    ~BenchDialog() override
    {
        NSetMaxThread(0);
        NSetMultiThread(true);
    }

    // The window opened by the Help command, with small sizes so that every run is quick.
    DialogBench* open()
    {
        w.onHelpBenchDialog();
        DialogBench* d = GetDialogBench();
        if (d) d->sizes = {64, 64, 20, 400, 200};
        return d;
    }
    QStringList lines(DialogBench* d) const { return d->edit->toPlainText().split(QLatin1Char('\n')); }
    // The lines printed since the log held `before` lines.
    QStringList since(DialogBench* d, qsizetype before) const { return lines(d).mid(before); }
    WidgetCanvas* canvas(int width, int height) { return w.newCanvas(width, height, 72, kLayer32Bpp); }
    int canvasCount() { return int(w.Children().size()); }

    MainWindow w;
};

// The header is written once, at construction, in this order; the Help command toggles the one window
// and the About box's Shift gesture shows it titled and kept on top.
TEST_F(BenchDialog, HeaderAndOpeners)
{
    DialogBench* d = open();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isVisible());
    const QStringList header = lines(d);
    ASSERT_GE(header.size(), 14);
    const QString prefixes[] = {"",
                                "",
                                "UI FontFamily: ",
                                "",
                                "LoadBrush: ",
                                "LoadEraser: ",
                                "TranslateMenu: ",
                                "",
                                "MAC Address: ",
                                "",
                                "Machine UUID: ",
                                "",
                                "DisplayProfile: ",
                                ""};
    EXPECT_EQ(header[0], QString::number(NProcessorNum()) + " Threads CPU");
    for (int i = 1; i < 14; ++i) {
        if (prefixes[i].isEmpty())
            EXPECT_TRUE(header[i].isEmpty()) << i << " " << header[i].toStdString();
        else
            EXPECT_TRUE(header[i].startsWith(prefixes[i])) << i << " " << header[i].toStdString();
    }
    EXPECT_TRUE(header[4].endsWith(" ms") && header[5].endsWith(" ms") && header[6].endsWith(" ms"));
    EXPECT_EQ(header[6], QStringLiteral("TranslateMenu: %1 ms").arg(w.translateMenuTime));
    EXPECT_EQ(header[12], "DisplayProfile: ");
    EXPECT_EQ(d->threadCombo->itemText(0),
              QStringLiteral("Default (%1)").arg(NBenchThreadEntryCount(NProcessorNum())));
    EXPECT_EQ(d->threadCombo->count(), 17);
    EXPECT_EQ(d->threadCombo->itemText(1), "1 Threads");
    EXPECT_EQ(d->funcCombo->count(), 13);
    EXPECT_TRUE(DovidBench().Enabled() && DovidBenchMT().Enabled());

    w.onHelpBenchDialog();
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(DovidBench().Enabled() || DovidBenchMT().Enabled());
    EXPECT_EQ(GetDialogBench(), d);

    // The About box's hidden gesture: seven Shift-presses in the top-left cell.
    modal.answer([](QWidget* widget) {
        for (int i = 0; i < DialogAbout::kUnlockCount; ++i)
            QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(2, 2));
    });
    w.onHelpAbout();
    EXPECT_EQ(GetDialogBench(), d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(lines(d), header);
}

// A fresh window from the gesture is titled and stays on top.
TEST_F(BenchDialog, GestureMakesTitledWindow)
{
    ASSERT_EQ(GetDialogBench(), nullptr);
    modal.answer([](QWidget* widget) {
        for (int i = 0; i < DialogAbout::kUnlockCount; ++i)
            QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(2, 2));
    });
    w.onHelpAbout();
    DialogBench* d = GetDialogBench();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), "Benchmark Log");
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d->parentWidget(), &w);
}

TEST_F(BenchDialog, HelperTexts)
{
    const struct
    {
        int processors, entry;
    } counts[] = {{32, 16}, {1, 1}, {0, 1}, {16, 16}, {6, 6}};
    for (const auto& c : counts)
        EXPECT_EQ(NBenchThreadEntryCount(c.processors), c.entry) << c.processors;
    EXPECT_EQ(NBenchImprovement(QString(), 300, 120), "Improvement: x2.5");
    EXPECT_EQ(NBenchImprovement("UV_RASTER_MIP ", 1000, 3), "UV_RASTER_MIP Improvement: x333.333");
    EXPECT_EQ(NBenchImprovement(QString(), 1000, 0), QString());
    EXPECT_EQ(NBenchFps(0), QString());
    EXPECT_EQ(NBenchFps(1500), "0 [fps]");
    EXPECT_EQ(NBenchFps(40), "25 [fps]");
}

// Lines reach the log only while it is shown and are not kept for later; "Clear Log" removes the header
// too; the speed-up line goes through the same sink.
TEST_F(BenchDialog, LogFollowsVisibility)
{
    DialogBench* d = open();
    ASSERT_TRUE(d);
    w.onHelpBenchDialog();
    w.addBench("lost while hidden");
    uint64_t ms = 0;
    w.beginBench();
    w.endBench("Span: ", ms);
    w.onHelpBenchDialog();
    EXPECT_FALSE(d->edit->toPlainText().contains("lost while hidden"));
    EXPECT_FALSE(d->edit->toPlainText().contains("Span: "));

    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    EXPECT_TRUE(d->edit->toPlainText().isEmpty());
    w.addBench("first");
    d->addImprovement(300, 120);
    d->addImprovement(1000, 0);
    w.beginBench();
    w.endBench("Span: ", ms);
    EXPECT_EQ(lines(d), QStringList({"first", "Improvement: x2.5", QStringLiteral("Span: %1 [ms]").arg(ms)}));
}

// The thread list sets the worker limit and back to automatic; the benchmark list runs an entry when it is
// chosen, not when it is chosen again; entry 0 runs nothing and "Execute Above" then adds an empty line.
TEST_F(BenchDialog, ListsRunAndSetThreads)
{
    DialogBench* d = open();
    ASSERT_TRUE(d);
    d->threadCombo->setCurrentIndex(4);
    EXPECT_FALSE(NMaxThreadAuto());
    EXPECT_EQ(NMaxThread(), std::min(4, NMaxThread(0)));
    d->threadCombo->setCurrentIndex(0);
    EXPECT_TRUE(NMaxThreadAuto());

    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    QTest::mouseClick(d->executeButton, Qt::LeftButton);
    EXPECT_EQ(d->edit->document()->blockCount(), 1);
    w.addBench("end");
    EXPECT_EQ(lines(d), QStringList({"", "end"}));

    d->funcCombo->setCurrentIndex(4);
    EXPECT_EQ(d->edit->toPlainText().count("[push CBrushInfo]"), 1);
    d->funcCombo->setCurrentIndex(4);
    EXPECT_EQ(d->edit->toPlainText().count("[push CBrushInfo]"), 1);
    QTest::mouseClick(d->executeButton, Qt::LeftButton);
    EXPECT_EQ(d->edit->toPlainText().count("[push CBrushInfo]"), 2);
    for (const char* label : {"push_back 20 times CBrushInfo: ", "new 20 times CBrushInfo: ",
                              "push_back 2 times CBrushInfo: ", "reserve & push_back 20 times CBrushInfo: "})
        EXPECT_EQ(d->edit->toPlainText().count(QLatin1Char('\n') + QLatin1String(label)), 2) << label;
}

// Every pair puts the multithreading switch back as it found it.
TEST_F(BenchDialog, PairsKeepTheSwitch)
{
    DialogBench* d = open();
    ASSERT_TRUE(d);
    WidgetCanvas* c = canvas(200, 150);
    ASSERT_TRUE(c);
    for (bool before : {false, true}) {
        NSetMultiThread(before);
        QTest::mouseClick(d->theoButton, Qt::LeftButton);
        EXPECT_EQ(NMultiThread(), before);
        for (QPushButton* b : {d->updateViewButton, d->updateViewDirtyButton, d->updateViewDirty10Button,
                               d->viewCacheButton, d->mipmapButton, d->vectorButton}) {
            QTest::mouseClick(b, Qt::LeftButton);
            EXPECT_EQ(NMultiThread(), before) << b->text().toStdString();
        }
        for (int entry : {3, 6, 7}) {
            d->onComboFunc(entry);
            EXPECT_EQ(NMultiThread(), before) << entry;
        }
    }
    const QString text = d->edit->toPlainText();
    EXPECT_TRUE(text.contains("\n[Theoretical]\n"));
    EXPECT_TRUE(text.contains("Theoretical (MT): ") && text.contains("Theoretical (ST): "));
}

// Without a document the buttons print nothing and the list entries that need one print only the notice.
TEST_F(BenchDialog, NoDocument)
{
    DialogBench* d = open();
    ASSERT_TRUE(d);
    ASSERT_EQ(w.AC(), nullptr);
    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    for (QPushButton* b : {d->updateViewButton, d->updateViewDirtyButton, d->updateViewDirty10Button,
                           d->viewCacheButton, d->mipmapButton, d->vectorButton})
        QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(d->edit->toPlainText().isEmpty());
    for (int entry : {6, 7, 8, 9, 10, 11}) {
        QTest::mouseClick(d->clearButton, Qt::LeftButton);
        d->onComboFunc(entry);
        EXPECT_EQ(lines(d), QStringList({"No Active Canvas"})) << entry;
    }
}

// Every list entry runs once on a small document and prints its section.
TEST_F(BenchDialog, EveryEntryRuns)
{
    DialogBench* d = open();
    ASSERT_TRUE(d);
    ASSERT_TRUE(canvas(160, 120));
    const char* headers[] = {"[Fill CImageTile32]", "[Fill CImageTile64]", "[Rotate CImage32]",
                             "[push CBrushInfo]",   "[PixelSet/Get]",      "[Rasterize]",
                             "[EnginePacked]",      "[Layer Bound Rect]",  "[Resize View]",
                             "[Update Aux]",        "[Merge View]",        "TextRender 1000 times: "};
    for (int entry = 1; entry <= 12; ++entry) {
        QTest::mouseClick(d->clearButton, Qt::LeftButton);
        d->funcCombo->setCurrentIndex(entry);
        EXPECT_TRUE(d->edit->toPlainText().contains(QLatin1String(headers[entry - 1]))) << entry;
    }
}

// Image access: the size lines of the rotation in order, each block with its three spans; the tile walk
// creates every tile of a 5000 x 5000 image in one pass, reads every pixel of it, and reads none once
// cleared.
TEST_F(BenchDialog, ImageAccess)
{
    DialogBench* d = open();
    ASSERT_TRUE(d);
    d->sizes.rotate = 96;
    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    d->funcRotate();
    QStringList sizeLines;
    for (const QString& l : lines(d))
        if (l.endsWith(" px, 10 times")) sizeLines << l;
    EXPECT_EQ(sizeLines, QStringList({"96 * 96 px, 10 times", "48 * 48 px, 10 times", "24 * 24 px, 10 times",
                                      "12 * 12 px, 10 times", "6 * 6 px, 10 times"}));
    const QString text = d->edit->toPlainText();
    for (const char* label : {"Rot (NA): ", "Rot (AA): ", "Rot (AA) MT: "})
        EXPECT_EQ(text.count(QLatin1String(label)), 5) << label;

    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    d->funcPixelSet();
    const QStringList pix = lines(d);
    ASSERT_EQ(pix.size(), 18);
    EXPECT_EQ(pix[4], "64 * 64 px, 5 times");
    const char* order[] = {"Set (Tiled): ",
                           "Set (Tiled/Cache): ",
                           "Set (Tiled/DrawXLine): ",
                           "",
                           "Set (Plain): ",
                           "Set (Plain/Ptr): ",
                           "",
                           "Get (Tiled): ",
                           "Get (Tiled/Cache): ",
                           "",
                           "Get (Plain): ",
                           "Get (Plain/Ptr): "};
    for (int i = 0; i < 12; ++i) {
        const QString& l = pix[6 + i];
        if (*order[i] == 0)
            EXPECT_TRUE(l.isEmpty()) << i;
        else
            EXPECT_TRUE(l.startsWith(QLatin1String(order[i])) && l.endsWith(" [ms]")) << i << l.toStdString();
    }

    CImageTile32 image;
    ASSERT_TRUE(image.Resize(5000, 5000));
    NBenchTileSet(image, TBpp32::FromWord(0xff00ff00u));
    EXPECT_EQ(NBenchTilesPresent(image), 1600);
    EXPECT_EQ(image.PixelGet(4999, 4999), TBpp32::FromWord(0xff00ff00u));
    EXPECT_EQ(NBenchTileGet(image), 25000000u);
    image.Clear();
    EXPECT_EQ(NBenchTileGet(image), 0u);
    // A value every absent tile already holds creates none.
    NBenchTileSet(image, TBpp32());
    EXPECT_EQ(NBenchTilesPresent(image), 0);
}

// Engine objects: the layer walk prints one block per layer and the total; the cache's counts are those of
// a least-recently-used cache; the size line is the document's size in whole mebibytes.
TEST_F(BenchDialog, EngineObjects)
{
    DialogBench* d = open();
    ASSERT_TRUE(d);
    WidgetCanvas* c = canvas(300, 200);
    ASSERT_TRUE(c);
    CDovidEngine* engine = c->Canvas()->Engine();
    engine->AddLayer32(false, false);
    engine->AddLayer32(false, false);
    ASSERT_EQ(engine->LayerCount(), 3);

    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    d->funcLayerRect();
    const QStringList rect = lines(d);
    ASSERT_EQ(rect.size(), 4 + 3 * 4 + 1);
    EXPECT_EQ(rect[2], "[Layer Bound Rect]");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rect[4 + 4 * i], QStringLiteral("[%1] ").arg(i) +
                                       QString::fromStdWString(engine->LayerTable().LayerAt(i)->Name()));
        EXPECT_TRUE(rect[5 + 4 * i].startsWith("Draft Rect [") && rect[5 + 4 * i].endsWith(" ms"));
        EXPECT_TRUE(rect[6 + 4 * i].startsWith("Detail Rect [") && rect[6 + 4 * i].endsWith(" ms"));
        EXPECT_TRUE(rect[7 + 4 * i].isEmpty());
    }
    EXPECT_TRUE(rect.last().startsWith("Total: "));

    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    d->funcCore();
    const QString core = d->edit->toPlainText();
    EXPECT_TRUE(core.contains(QStringLiteral("\nCore Size: %1 MB\n").arg(engine->Size() / 1048576)));
    for (const char* label : {"Encode MT: ", "Decode MT: ", "Encode ST: ", "Decode ST: ",
                              "EnginePacked MT Size: ", "EnginePacked ST Size: "})
        EXPECT_TRUE(core.contains(QLatin1String(label))) << label;
    EXPECT_EQ(engine->LayerCount(), 3);

    // The model: capacity 30, most recently used kept, over the run's two sequences.
    std::list<std::wstring> lru;
    auto use = [&lru](const std::wstring& key) {
        auto it = std::find(lru.begin(), lru.end(), key);
        const bool hit = it != lru.end();
        if (hit) lru.erase(it);
        lru.push_front(key);
        if (lru.size() > 30) lru.pop_back();
        return hit;
    };
    int first = 0, overflow = 0;
    for (int i = 0; i < 1000; ++i)
        first += use(std::to_wstring(i % 10));
    for (int i = 0; i < 1000; ++i)
        overflow += use(std::to_wstring(i % 100));
    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    d->funcTextRenderCache();
    QStringList counts;
    for (const QString& l : lines(d))
        if (l.startsWith("Cached Count: ")) counts << l;
    EXPECT_EQ(first, 990);
    EXPECT_EQ(counts, QStringList({"Cached Count: 990", QStringLiteral("Cached Count: %1").arg(overflow)}));
}

// Canvas runs on a small document: the repeated dirty redraw prints one timing line and one rule; the
// single one two of each; the view cache's sizes follow the document's aspect; the folder notice; the
// resize puts the view back; the stroke runs open their documents.
TEST_F(BenchDialog, CanvasRuns)
{
    DialogBench* d = open();
    ASSERT_TRUE(d);
    WidgetCanvas* c = canvas(3000, 2000);
    ASSERT_TRUE(c);
    const QString rule(25, QLatin1Char('-'));

    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    QTest::mouseClick(d->updateViewDirty10Button, Qt::LeftButton);
    QStringList out = lines(d);
    EXPECT_EQ(out[2], "[UpdateViewDirty] * 10");
    ASSERT_GE(out.size(), 6);
    EXPECT_TRUE(out[out.size() - 2].startsWith("UpdateView Dirty (MT): "))
        << out[out.size() - 2].toStdString();
    EXPECT_EQ(out.last(), rule);
    EXPECT_EQ(d->edit->toPlainText().count(" [ms]"), 1);

    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    QTest::mouseClick(d->updateViewDirtyButton, Qt::LeftButton);
    const QString dirty = d->edit->toPlainText();
    EXPECT_EQ(dirty.count("UpdateView Dirty (MT): "), 1);
    EXPECT_EQ(dirty.count("UpdateView Dirty (ST): "), 1);

    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    QTest::mouseClick(d->updateViewButton, Qt::LeftButton);
    for (const QString& l : lines(d))
        if (l.startsWith("UpdateView (")) {
            const bool zero = l.contains(": 0 [ms] ");
            EXPECT_TRUE(zero ? l.endsWith(" [ms] ") : l.endsWith(" [fps]")) << l.toStdString();
        }

    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    QTest::mouseClick(d->viewCacheButton, Qt::LeftButton);
    QStringList sizes;
    for (const QString& l : lines(d))
        if (l.startsWith("Size: ")) sizes << l;
    EXPECT_EQ(sizes, QStringList({"Size: 3000 * 2000", "Size: 3000 * 2000", "Size: 1500 * 1000",
                                  "Size: 1500 * 1000", "Size: 750 * 500", "Size: 750 * 500"}));
    EXPECT_EQ(d->edit->toPlainText().count(rule), 3);

    CDovidView* view = c->Canvas()->View();
    const int cw = view->ClientWidth(), ch = view->ClientHeight();
    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    d->funcResizeView();
    EXPECT_EQ(view->ClientWidth(), cw);
    EXPECT_EQ(view->ClientHeight(), ch);
    EXPECT_TRUE(d->edit->toPlainText().contains(
        QStringLiteral("\nClientWidth: %1\nClientHeight: %2\n").arg(cw).arg(ch)));

    CDovidEngine* engine = c->Canvas()->Engine();
    int folder = -1;
    ASSERT_TRUE(engine->AddLayerFolder(false, false, &folder));
    engine->SetActive(folder);
    ASSERT_TRUE(engine->ActiveLayer()->IsFolder());
    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    QTest::mouseClick(d->mipmapButton, Qt::LeftButton);
    EXPECT_EQ(lines(d), QStringList({"Folder mipmap cannot be retrieved"}));

    const int before = canvasCount();
    QTest::mouseClick(d->stroke2Button, Qt::LeftButton);
    EXPECT_EQ(canvasCount(), before + 1);
    ASSERT_TRUE(w.AC());
    EXPECT_EQ(w.AC()->Canvas()->Engine()->Width(), 400);
    EXPECT_TRUE(w.AC()->Canvas()->Engine()->ActiveLayer()->ColoredRectCanvas().width > 0);
}

// The four preset strokes open four documents holding what they drew.
TEST_F(BenchDialog, StrokePresetsOpenFour)
{
    DialogBench* d = open();
    ASSERT_TRUE(d);
    QTest::mouseClick(d->strokeButton, Qt::LeftButton);
    EXPECT_EQ(canvasCount(), 4);
    EXPECT_TRUE(d->edit->toPlainText().contains("\n[Stroke]\n"));
    for (WidgetCanvas* wc : w.Children()) {
        EXPECT_TRUE(wc->Canvas()->Engine()->ActiveLayer()->ColoredRectCanvas().width > 0);
    }
}

// The whole dialog at its own sizes on a large document: every button and list entry, each block's speed-up
// line present where the work is long enough to time. Minutes long: `./dev test -L slow` runs it.
TEST_F(BenchDialog, DISABLED_EveryBlockAtTheDialogsPictureSizes)
{
    w.onHelpBenchDialog();
    DialogBench* d = GetDialogBench();
    ASSERT_TRUE(d);
    ASSERT_TRUE(canvas(5000, 5000));
    for (QPushButton* b :
         {d->updateViewButton, d->updateViewDirtyButton, d->updateViewDirty10Button, d->viewCacheButton,
          d->mipmapButton, d->vectorButton, d->theoButton, d->theo2Button, d->stroke2Button, d->strokeButton})
        QTest::mouseClick(b, Qt::LeftButton);
    QTest::mouseClick(d->clearButton, Qt::LeftButton);
    for (int entry = 1; entry <= 12; ++entry)
        d->funcCombo->setCurrentIndex(entry);
    const QStringList out = lines(d);
    QStringList sizeLines;
    for (int i = 0; i < out.size(); ++i)
        if (out[i].endsWith(" px, 10 times")) sizeLines << out[i];
    EXPECT_EQ(sizeLines,
              QStringList({"3000 * 3000 px, 10 times", "1500 * 1500 px, 10 times", "750 * 750 px, 10 times",
                           "375 * 375 px, 10 times", "187 * 187 px, 10 times"}));
    EXPECT_TRUE(d->edit->toPlainText().contains("\n5000 * 5000 px, 5 times\n"));
    EXPECT_GE(d->edit->toPlainText().count("Improvement: x"), 3);
}

} // namespace
