// File > Open of a document whose vector layer takes long to draw: the drawing reports to the open's
// progress between its bands of rows, and the progress's Cancel stops the open with no document left.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/progress.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_save.h"
#include "tests/app/shell/open_cancel.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/string_convert.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

// A clock that moves on by 200 ms at every reading: the report throttle lets every report through.
std::atomic<uint64_t> gStepping{1000000};
uint64_t Stepping()
{
    return gStepping += 200;
}

// One vector layer holding one even-odd polygon of many long crossing edges over a canvas of 16 bands of
// 128 rows, as QVP, QVI and QVZ.
struct TVectorFiles
{
    QString qvp, qvi, qvz;
};

TVectorFiles SaveVectorDocument(const QString& root)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(256, 2048);
    CDovidLayer* layer = e.AddLayerVector(false, false);
    EXPECT_NE(layer, nullptr);
    std::vector<CVector2<double>> points;
    uint32_t seed = 99;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double x = double(seed >> 20) / 4096.0 * 256;
        seed = seed * 1664525u + 1013904223u;
        points.emplace_back(x, double(seed >> 20) / 4096.0 * 2048);
    }
    CDovidVector* v = layer ? layer->Vector().List().Add() : nullptr;
    EXPECT_NE(v, nullptr);
    if (v) {
        v->SetPolygon(points, false, 1.0);
        v->prop.oddEven = 1;
        v->prop.color = TBpp32::FromWord(0xff2060a0);
    }
    const TVectorFiles files{root + QStringLiteral("/vector.qvp"), root + QStringLiteral("/objects.qvi"),
                             root + QStringLiteral("/pages.qvz")};
    CQVISaveInfo qvpSave, qviSave;
    EXPECT_TRUE(CDovidFileQVP::Save(&e, utf8_to_nstring(files.qvp.toStdString()), &qvpSave));
    EXPECT_TRUE(CDovidFileQVI::Save(&e, utf8_to_nstring(files.qvi.toStdString()), &qviSave));
    PXVSaveInfo qvzSave;
    EXPECT_TRUE(SaveAsPXVWithoutAttach(&e, utf8_to_nstring(files.qvz.toStdString()), &qvzSave));
    return files;
}

// One vector layer of one band of rows (128) holding one even-odd polygon of 30,000 points that runs from
// the top row to the bottom and back across the canvas: every row crosses all its edges, so the drawing's
// work lies in the one band, spread evenly over its rows.
TVectorFiles SaveZigzagDocument(const QString& root)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(1000, 128);
    CDovidLayer* layer = e.AddLayerVector(false, false);
    EXPECT_NE(layer, nullptr);
    constexpr int kPoints = 30000;
    std::vector<CVector2<double>> points;
    for (int i = 0; i < kPoints; ++i)
        points.emplace_back(double(i) * 1000.0 / kPoints, i % 2 == 0 ? 0.0 : 128.0);
    CDovidVector* v = layer ? layer->Vector().List().Add() : nullptr;
    EXPECT_NE(v, nullptr);
    if (v) {
        v->SetPolygon(points, false, 1.0);
        v->prop.oddEven = 1;
        v->prop.color = TBpp32::FromWord(0xff2060a0);
    }
    const TVectorFiles files{root + QStringLiteral("/zigzag.qvp"), root + QStringLiteral("/zigzag.qvi"),
                             root + QStringLiteral("/zigzag.qvz")};
    CQVISaveInfo qvpSave, qviSave;
    EXPECT_TRUE(CDovidFileQVP::Save(&e, utf8_to_nstring(files.qvp.toStdString()), &qvpSave));
    EXPECT_TRUE(CDovidFileQVI::Save(&e, utf8_to_nstring(files.qvi.toStdString()), &qviSave));
    PXVSaveInfo qvzSave;
    EXPECT_TRUE(SaveAsPXVWithoutAttach(&e, utf8_to_nstring(files.qvz.toStdString()), &qvzSave));
    return files;
}

class OpenVector : public vesk::test::UiTest
{
protected:
    OpenVector()
    {
        w.resize(900, 700);
        w.show();
    }

    void Trigger(const QString& path)
    {
        modal.clearSeen();
        w.updateMenus();
        EXPECT_TRUE(w.form()->action_FileOpen->isEnabled());
        modal.chooseFile(path);
        w.form()->action_FileOpen->trigger();
        modal.clearAnswers();
    }

    MainWindow w;
};

// Multi-threading off for the lifetime of the object: every band is drawn, and reports, on the calling
// thread, so the reports are counted whatever the scheduler does.
class COneWorker
{
public:
    COneWorker() : multi(NMultiThread()) { NSetMultiThread(false); }
    ~COneWorker() { NSetMultiThread(multi); }
    COneWorker(const COneWorker&) = delete;
    COneWorker& operator=(const COneWorker&) = delete;

private:
    bool multi;
};

// The bar follows the drawing: a report of its share after each of the 16 bands. Cancel pressed part way
// leaves no canvas and no auto-save copy, says nothing and ends the progress; the document then opens
// whole.
TEST_F(OpenVector, TheDrawingReportsToTheOpensProgressAndItsCancelLeavesNoDocument)
{
    const COneWorker oneWorker;
    const TVectorFiles files = SaveVectorDocument(data.root());
    // The auto-save copies and their path files; the record of the active document comes and goes with the
    // windows' activation.
    const QDir autoSaves(AQ()->autosaveFolder);
    const auto copies = [&autoSaves] {
        return autoSaves.entryList({QStringLiteral("*_auto_save*")}, QDir::Files).join(u' ').toStdString();
    };
    for (const QString& path : {files.qvi, files.qvp, files.qvz}) {
        SCOPED_TRACE(path.toStdString());
        const size_t open = w.Children().size();
        const std::string autoSaved = copies();
        vesk::test::ExpectOpenCancelled(w, modal, path);
        EXPECT_FALSE(GetWidgetProcessing()->Processing());
        EXPECT_EQ(copies(), autoSaved);

        CCallbackInfo::SetClock(&Stepping);
        QSet<int> percents;
        QProgressBar* bar = GetWidgetProcessing()->Bar();
        const QMetaObject::Connection counting =
            QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
                if (bar->format() == QStringLiteral("%p%")) percents.insert(v);
            });
        Trigger(path);
        QObject::disconnect(counting);
        CCallbackInfo::SetClock(nullptr);
        EXPECT_GE(percents.size(), 15) << "a report after each band";
        ASSERT_EQ(w.Children().size(), open + 1);
        for (const vesk::test::TModalSeen& seen : modal.seen())
            EXPECT_NE(seen.className, QLatin1String("QMessageBox")) << seen.text.toStdString();
        CDovidEngine* e = w.Children().back()->Canvas()->Engine();
        ASSERT_EQ(e->LayerCount(), 1);
        EXPECT_TRUE(e->LayerAt(0)->Img32().SomeTileColored()) << "the objects are drawn";
    }
}

// A band of very many edges: the drawing reports as its rows go, not only when the band ends, so the bar
// moves and a Cancel pressed part way through the band stops it there. Counted on one worker with every
// report let through: the uncancelled open shows many steps of the one band; the open whose Cancel is
// pressed at the middle of those steps shows none after it and leaves no document.
TEST_F(OpenVector, ABandOfManyEdgesReportsAsItGoesAndItsCancelStopsItPartWay)
{
    const COneWorker oneWorker;
    const TVectorFiles files = SaveZigzagDocument(data.root());
    for (const QString& path : {files.qvp, files.qvi, files.qvz}) {
        SCOPED_TRACE(path.toStdString());
        QProgressBar* bar = GetWidgetProcessing()->Bar();
        std::vector<int> values;
        bool cancelAt = false;
        int threshold = INT_MAX, clickedAt = -1, afterClick = 0;
        const QMetaObject::Connection watching =
            QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
                if (bar->format() != QStringLiteral("%p%")) return;
                if (clickedAt >= 0) {
                    ++afterClick;
                    return;
                }
                values.push_back(v);
                if (cancelAt && v >= threshold) {
                    clickedAt = v;
                    auto* dialog = GetWidgetProcessing()->findChild<CancelDialog*>();
                    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
                    ASSERT_NE(buttons, nullptr);
                    buttons->button(QDialogButtonBox::Cancel)->click();
                }
            });

        const size_t open = w.Children().size();
        CCallbackInfo::SetClock(&Stepping);
        Trigger(path);
        CCallbackInfo::SetClock(nullptr);
        ASSERT_EQ(w.Children().size(), open + 1);
        std::vector<int> whole = values;
        whole.erase(std::unique(whole.begin(), whole.end()), whole.end());
        EXPECT_GE(whole.size(), 20u) << "steps of the one band";
        ASSERT_GE(whole.size(), 3u);
        // Cancel at a step in the middle of the drawing's, well before its end.
        threshold = whole[whole.size() / 2];
        EXPECT_LT(threshold, whole.back());

        // A copy: the program asks before it opens a document already open.
        const QFileInfo info(path);
        const QString copy = info.absolutePath() + QStringLiteral("/cancelled.") + info.suffix();
        ASSERT_TRUE(QFile::copy(path, copy));
        values.clear();
        cancelAt = true;
        CCallbackInfo::SetClock(&Stepping);
        Trigger(copy);
        CCallbackInfo::SetClock(nullptr);
        QObject::disconnect(watching);
        EXPECT_EQ(clickedAt, threshold);
        EXPECT_EQ(afterClick, 0) << "no step of the drawing after its Cancel";
        EXPECT_EQ(w.Children().size(), open + 1) << "no document from the cancelled open";
        EXPECT_FALSE(GetWidgetProcessing()->Processing());
        for (const vesk::test::TModalSeen& seen : modal.seen())
            EXPECT_NE(seen.className, QLatin1String("QMessageBox")) << seen.text.toStdString();
    }
}

} // namespace
