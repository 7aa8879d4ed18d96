// The filter panel and its dialog over a real canvas and host: when previews run (the half-second
// debounce on a test clock), what a run in progress holds back (a second run, a new program, the OK
// button, a window's close), cancelled runs, and how the parameter widgets are laid out.
#include "app/kfl/widget_kfl.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimerEvent>

#include "app/kfl/widget_kfl_param.h"
#include "app/widgets/progress.h"
#include "engine/document/layer_table.h"
#include "tests/app/glue/canvas_fixture.h"
#include "vesk/core/progress.h"

using namespace vesk;

namespace {

uint64_t gNow = 1000;
uint64_t Now()
{
    return gNow;
}

// Every progress report passes the throttle, so the host reads a cancel at its next check.
uint64_t gProgressTick = 0;
uint64_t ProgressTick()
{
    return gProgressTick += 1000;
}

const char* const kSliderInvert = "@param_i32 amount(SLIDER, min=0, max=255, init=9)\n"
                                  "def result_u8 |x, y| {\n let c = input_u8(x, y)\n"
                                  " u8[255 - c.x, 255 - c.y, 255 - c.z, c.w] }\n";
// Prints at every run: the log callback is the test's hook into the middle of a run.
const char* const kPrinting = "@param_i32 amount(SLIDER, min=0, max=255, init=9)\nlet width = 3\n"
                              "@print_expr(width)\ndef result_u8 |x, y| {\n let c = input_u8(x, y)\n"
                              " u8[255 - c.x, c.y, c.z, c.w] }\n";
const char* const kResult = "def result_u8 |x, y| { input_u8(x, y) }\n";

class WidgetKFLTest : public vesk::test::CanvasFixture
{
public:
    std::vector<std::string> logs;
    std::function<void()> onLog;
    WidgetProcessing progress;

    WidgetKFLTest()
    {
        canvas->Initialize(48, 32, 72);
        // Two layers: a cancel read after the first layer's log stops the run before the second.
        E().AddLayer32(true, false);
        E().LayerTable().ClearSelected();
        for (int i = 0; i < E().LayerCount(); ++i)
            E().LayerTable().SetSelected(i, true);
        NSetWidgetProcessing(&progress);
        CCallbackInfo::SetClock(&ProgressTick);
        WidgetKFL::SetTickSource(&Now);
    }
    ~WidgetKFLTest() override
    {
        WidgetKFL::SetTickSource(nullptr);
        CCallbackInfo::SetClock(nullptr);
        NSetWidgetProcessing(nullptr);
    }
    qt_pal::KFLTarget Target()
    {
        return qt_pal::KFLTarget(*canvas, [this](const std::string& line) {
            logs.push_back(line);
            if (onLog) onLog();
        });
    }
    std::unique_ptr<kfl::KFLBinary> Compile(const std::string& script)
    {
        return Target().CompileScript(script, nullptr, {});
    }
    static void Tick(WidgetKFL& panel)
    {
        QTimerEvent tick(panel.TimerId());
        QCoreApplication::sendEvent(&panel, &tick);
    }
};

} // namespace

TEST_F(WidgetKFLTest, PreviewRunsHalfASecondAfterTheLastChange)
{
    WidgetKFL panel(Target(), nullptr);
    panel.LoadScript(kSliderInvert, nullptr, {});
    QSignalSpy runs(&panel, &WidgetKFL::startProcessing);
    QSignalSpy shown(&panel, &WidgetKFL::updatePreview);
    panel.show();
    panel.ShowEvent();
    ASSERT_NE(panel.TimerId(), 0);
    // The first show runs at once, from the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.count(), 1);

    auto* slider = static_cast<WidgetParamSlider*>(panel.Params().at(0));
    slider->Slider()->setValue(0);
    for (int step = 0; step < 20; ++step) {
        slider->Slider()->setValue(step + 1);
        gNow += 100;
        Tick(panel);
    }
    EXPECT_EQ(runs.count(), 1);
    // 500 ms after the last move: not yet; 501: the one run.
    gNow += 400;
    Tick(panel);
    EXPECT_EQ(runs.count(), 1);
    gNow += 1;
    Tick(panel);
    EXPECT_EQ(runs.count(), 2);
    gNow += 1000;
    Tick(panel);
    EXPECT_EQ(runs.count(), 2);

    // Preview off: the canvas goes back without a run; on again runs after the same delay.
    const int before = int(shown.count());
    panel.PreviewCheck()->click();
    ASSERT_FALSE(panel.PreviewCheck()->isChecked());
    gNow += 501;
    Tick(panel);
    EXPECT_EQ(runs.count(), 2);
    EXPECT_EQ(shown.count(), before + 1);
    panel.PreviewCheck()->click();
    gNow += 400;
    Tick(panel);
    EXPECT_EQ(runs.count(), 2);
    gNow += 101;
    Tick(panel);
    EXPECT_EQ(runs.count(), 3);

    // A later show only asks for a repaint; a new seed is a change like any other.
    panel.ShowEvent();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.count(), 3);
    const int32_t seed = panel.Program()->seed;
    for (int i = 0; i < 3 && panel.Program()->seed == seed; ++i)
        QTest::mouseClick(panel.SeedButton(), Qt::LeftButton);
    EXPECT_NE(panel.Program()->seed, seed);
    EXPECT_EQ(panel.Program()->runSeed, int32_t(uint32_t(panel.Program()->seed) + 1u));
    EXPECT_TRUE(panel.PreviewNeeded());
}

TEST_F(WidgetKFLTest, WhatARunInProgressHoldsBack)
{
    DialogKFL dialog(Target(), nullptr);
    WidgetKFL& panel = *dialog.Panel();
    panel.LoadScript(kPrinting, nullptr, {});
    ASSERT_EQ(panel.Params().size(), 1u);
    QPushButton* ok = dialog.Buttons()->button(QDialogButtonBox::Ok);
    QSignalSpy runs(&panel, &WidgetKFL::startProcessing);

    // During the run: OK is off, a second run is refused, a new program waits.
    bool seen = false;
    onLog = [&] {
        if (seen) return;
        seen = true;
        EXPECT_TRUE(panel.Processing());
        EXPECT_FALSE(ok->isEnabled());
        panel.BuildPreview();
        panel.LoadScript("@param_i32 a(SLIDER)\n@param_i32 b(CHECKBOX)\n" + std::string(kResult), nullptr,
                         {});
        EXPECT_EQ(panel.Params().size(), 1u);
        EXPECT_NE(panel.PendingProgram(), nullptr);
    };
    panel.BuildPreview();
    EXPECT_TRUE(seen);
    EXPECT_EQ(runs.count(), 1);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(panel.PendingProgram(), nullptr);
    ASSERT_EQ(panel.Params().size(), 2u);
    EXPECT_NE(dynamic_cast<WidgetParamCheckBox*>(panel.Params()[1]), nullptr);
    EXPECT_TRUE(panel.PreviewNeeded());

    // A run cancelled from inside rejects the dialog.
    panel.LoadScript(kPrinting, nullptr, {});
    onLog = [] { qt_pal::KFLTarget::CancelProgress(); };
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QSignalSpy canceled(&panel, &WidgetKFL::canceled);
    dialog.show();
    panel.BuildPreview();
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_TRUE(ok->isEnabled());
}

TEST_F(WidgetKFLTest, ClosingTheCanvasWindowDuringARunWaitsForTheRun)
{
    auto* window = new QWidget;
    window->show();
    qt_pal::KFLTarget target = Target();
    target.SetCanvasGuard(window);
    WidgetKFL panel(std::move(target), nullptr);
    panel.WatchCloseOf(window);
    panel.LoadScript(kPrinting, nullptr, {});
    QSignalSpy canceled(&panel, &WidgetKFL::canceled);
    onLog = [&] {
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
    };
    panel.BuildPreview();
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_TRUE(window->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    onLog = nullptr;
    // Closed outside a run, the window goes at once.
    window->show();
    EXPECT_TRUE(window->close());

    // With the canvas's window gone, the host does nothing: no run, no undo step.
    delete window;
    QSignalSpy runs(&panel, &WidgetKFL::startProcessing);
    const int steps = Undo().Count();
    panel.BuildPreview();
    panel.Filter();
    EXPECT_EQ(runs.count(), 0);
    EXPECT_EQ(Undo().Count(), steps);
}

TEST_F(WidgetKFLTest, ParameterLayout)
{
    WidgetKFL panel(Target(), nullptr);
    std::unique_ptr<kfl::KFLBinary> program =
        Compile("@param_f32 d1(DIRECTION, init=0.5)\n@param_i32 s1(SLIDER)\n@param_f32 d2(DIRECTION)\n"
                "@param_i32 s2(SLIDER)\n@param_i32 s3(SLIDER, init=4)\n@param_i32 odd(SLIDER, init=7)\n" +
                std::string(kResult));
    ASSERT_EQ(program->params.size(), 6u);
    // A kind the panel does not know gets no widget and keeps its value.
    program->params[5].kind = 7;
    const std::vector<uint32_t> oddValues = program->params[5].values;
    panel.LoadBinary(std::move(program));

    ASSERT_EQ(panel.Params().size(), 5u);
    QHBoxLayout* row = panel.ParamRow();
    ASSERT_EQ(row->count(), 3);
    EXPECT_NE(qobject_cast<WidgetParamDirection*>(row->itemAt(0)->widget()), nullptr);
    EXPECT_NE(qobject_cast<WidgetParamDirection*>(row->itemAt(1)->widget()), nullptr);
    QLayout* column = row->itemAt(2)->layout();
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(qobject_cast<WidgetParamSlider*>(column->itemAt(i)->widget()), nullptr) << i;
    const uint64_t indexes[] = {0, 1, 2, 3, 4};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(panel.Params()[i]->Index(), indexes[i]);
    auto* s3 = static_cast<WidgetParamSlider*>(panel.Params()[4]);
    s3->Slider()->setValue(s3->Slider()->maximum());
    panel.ApplyToPInfos();
    EXPECT_NE(panel.Program()->params[4].values[0], 4u);
    EXPECT_EQ(panel.Program()->params[5].values, oddValues);
}
