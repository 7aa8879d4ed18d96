// File > Open of a document whose vector layer takes long to draw: the drawing reports to the open's
// progress between its bands of rows, and the progress's Cancel stops the open with no document left.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMessageBox>
#include <QProgressBar>
#include <QSet>

#include <atomic>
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

} // namespace
