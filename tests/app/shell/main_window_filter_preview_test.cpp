// Every dialog of the Filter menu, and Layer > Alignment, as a painter meets it: opened through its menu
// action on a stroked canvas, its main control moved with the keys or the mouse, the dialog's own timer
// left to run, then what the canvas widget shows is read back. The preview must reach the screen while
// the dialog is open, the preview switch must take it away and bring it back, Cancel must leave the layer
// and the screen as they were, and OK must change the layer in one step that Edit > Undo takes back.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <algorithm>
#include <functional>

#include "app/canvas/widget_canvas.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/colour/grad_prop.h"
#include "app/colour/grad_widgets.h"
#include "app/dialogs/dialog_filter_align.h"
#include "app/dialogs/dialog_filter_blur.h"
#include "app/dialogs/dialog_filter_colour.h"
#include "app/dialogs/dialog_filter_level.h"
#include "app/dialogs/dialog_filter_lines.h"
#include "app/dialogs/dialog_filter_motion_blur.h"
#include "app/dialogs/dialog_filter_simple.h"
#include "app/dialogs/dialog_filter_tone_curve.h"
#include "app/dialogs/dialog_filter_wagara.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/small_widgets.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/support/slider_moves.h"

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

namespace {

template <class D> D* As(QWidget* w)
{
    D* d = dynamic_cast<D*>(w);
    EXPECT_NE(d, nullptr) << "another dialog came up: " << w->metaObject()->className();
    return d;
}

// The slider to its strong end with the key a user presses, or, where the dialog remembered that end from
// an earlier opening, a third of its range back from it.
void Shift(QSlider* s)
{
    if (!s) return;
    if (s->value() < s->maximum()) {
        QTest::keyClick(s, Qt::Key_End);
        return;
    }
    const int pages = std::max(1, (s->maximum() - s->minimum()) / 3 / std::max(1, s->pageStep()));
    for (int i = 0; i < pages; ++i)
        QTest::keyClick(s, Qt::Key_PageDown);
}

// Pages of the slider upwards, or downwards where they would pass its end.
void Pages(QSlider* s, int n)
{
    if (!s) return;
    const bool up = s->value() + n * s->pageStep() <= s->maximum();
    for (int i = 0; i < n; ++i)
        QTest::keyClick(s, up ? Qt::Key_PageUp : Qt::Key_PageDown);
}

void Step(QSpinBox* s, Qt::Key key)
{
    if (s) QTest::keyClick(s, key);
}

// The next entry of a combo box, or the one before the last.
void NextEntry(QComboBox* c)
{
    if (c) QTest::keyClick(c, c->currentIndex() + 1 < c->count() ? Qt::Key_Down : Qt::Key_Up);
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void Drag(QWidget* w, QPoint from, QPoint to)
{
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int k = 1; k <= 3; ++k)
        Mouse(w, QEvent::MouseMove, from + (to - from) * k / 3, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The slider's handle picked up with the mouse and dropped at the far end from where it is.
void DragHandle(QSlider* s)
{
    if (!s) return;
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.subControls = QStyle::SC_All;
    const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
    const bool high = s->value() > (s->minimum() + s->maximum()) / 2;
    Drag(s, handle.center(), QPoint(high ? 0 : s->width() - 1, handle.center().y()));
}

// The midtone handle of the input bar dragged towards the dark end.
void DragMidtone(QWidget* w)
{
    auto* d = As<DialogFilterLevel>(w);
    if (!d) return;
    QWidget* bar = d->inputBar;
    const int y = bar->height() / 2;
    Drag(bar, {bar->width() * 40 / 100, y}, {bar->width() * 15 / 100, y});
}

// A click on another gradient of the list than the one in use.
void PickOtherGradient(QWidget* w)
{
    auto* d = As<DialogGradEdit>(w);
    if (!d) return;
    WidgetGradList* list = d->List();
    CDovidGradList& model = list->Model();
    const int rh = model.RH(), scrolled = list->ScrollBar() ? list->ScrollBar()->value() : 0;
    const int top = scrolled / rh;
    const int row = model.GetIndex() == top ? top + 1 : top;
    const QPoint at(list->width() / 4, int((row * rh - scrolled + rh / 2) / list->devicePixelRatioF()));
    Mouse(list, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(list, QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(model.GetIndex(), row);
}

enum TPreviewFlags : unsigned {
    kSwitchStartsOff = 1, // the canvas preview waits until the user ticks the preview switch
    kAnchorFrame = 2,     // the reference frame stays drawn while the preview switch is off
    kProgressive = 4,     // the preview builds up over several ticks, so its first picture is partial
};

struct TPreviewRow
{
    const char* name;
    A action;
    std::function<void(QWidget*)> change; // moves the dialog's main control as a user does
    int quietMs;                          // how long the dialog waits after a change before it previews
    unsigned flags = 0;
};

void PrintTo(const TPreviewRow& row, std::ostream* out)
{
    *out << row.name;
}

const TPreviewRow kDialogs[] = {
    {"Level", A::action_FilterLevel, DragMidtone, 0},
    {"Bright", A::action_FilterBright,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterBright>(w)) Shift(d->brightSlider);
     },
     50},
    {"Hue", A::action_FilterHue,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterHue>(w)) Shift(d->hueSlider);
     },
     50},
    {"ToneCurve", A::action_FilterToneCurve,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterToneCurve>(w)) Drag(d->curveWidget, {128, 127}, {128, 40});
     },
     0},
    {"Poster", A::action_FilterPoster,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterPoster>(w)) Step(d->stepSpin, Qt::Key_Up);
     },
     0},
    {"GradMap", A::action_FilterGradMap, PickOtherGradient, 0},
    {"ChannelOp", A::action_FilterChannelOp,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterChannelOp>(w)) NextEntry(d->combos[1]);
     },
     0},
    {"ChromaticAberration", A::action_FilterChromaticAberration,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterChromaticAbe>(w)) Shift(d->xSlider);
     },
     50},
    {"UnsharpMask", A::action_FilterUnsharpMask,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterUnsharpMask>(w)) Shift(d->amountSlider);
     },
     500},
    // Blurs at the slider's far end all smear a small canvas alike: a step the eye tells apart.
    {"Gauss", A::action_FilterGauss,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterGauss>(w)) Pages(d->valueSlider, 3);
     },
     500},
    // Its canvas preview starts off and follows the slider when the handle is let go.
    {"MotionBlur", A::action_FilterMotionBlur,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterMotionBlur>(w)) DragHandle(d->strengthSlider);
     },
     0, kSwitchStartsOff},
    {"LensBlur", A::action_FilterLensBlur,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterLensBlur>(w)) Shift(d->radiusSlider);
     },
     300, kProgressive},
    {"Mosaic", A::action_FilterMosaic,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterMosaic>(w)) Step(d->sizeSpin, Qt::Key_PageUp);
     },
     0},
    {"Extract", A::action_FilterExtract, DragMidtone, 0},
    {"Wagara", A::action_FilterWagara,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterWagara>(w)) Shift(d->sizeSlider);
     },
     500},
    {"Noise", A::action_FilterNoise,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterNoise>(w)) Shift(d->valueSlider);
     },
     500},
    {"LineConcent", A::action_FilterLineConcent,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterLines>(w)) Shift(d->sliders.at(0));
     },
     150},
    {"LineRyusen", A::action_FilterLineRyusen,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterLines>(w)) Shift(d->sliders.at(0));
     },
     150},
    {"LineUrchin", A::action_FilterLineUrchin,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterLines>(w)) Shift(d->sliders.at(0));
     },
     150},
    // One layer aligns to the canvas's edges, not to its own extent; once that is remembered, to the
    // bottom edge instead of the left one.
    {"LayerAlign", A::action_LayerAlign,
     [](QWidget* w) {
         auto* d = As<DialogFilterAlign>(w);
         if (!d) return;
         if (d->refCombo->currentIndex() == 0)
             QTest::keyClick(d->refCombo, Qt::Key_Down);
         else
             QTest::keyClick(d->posCombo, d->posCombo->currentIndex() == 0 ? Qt::Key_End : Qt::Key_Home);
     },
     0, kAnchorFrame},
};

// The layers as a user would compare them: place, size and every pixel.
QByteArray LayerState(CDovidEngine* e)
{
    QByteArray out;
    if (!e) return out;
    for (int i = 0; i < e->LayerCount(); ++i) {
        const CDovidLayer* l = e->LayerAt(i);
        if (!l) continue;
        out += QByteArray::number(l->OfsX()) + ',' + QByteArray::number(l->OfsY()) + ',' +
               QByteArray::number(l->Width()) + ',' + QByteArray::number(l->Height()) + ';';
        const CImageTile32& img = l->Img32();
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint32_t p = img.PixelGet(x, y).Word();
                out.append(reinterpret_cast<const char*>(&p), sizeof p);
            }
    }
    return out;
}

class FilterPreview : public CActionCheck, public ::testing::WithParamInterface<TPreviewRow>
{
protected:
    QImage shown() { return canvas()->grab().toImage(); }
    int head() { return canvas()->Canvas()->Data()->Undo()->Head(); }

    // Opens the row's dialog through its menu action, moves its main control, waits for the canvas to show
    // the preview, works the preview switch where there is one, then closes the dialog with OK or Cancel.
    void runDialog(const TPreviewRow& row, const QImage& before, bool ok)
    {
        bool asked = false;
        answers().answer([&](QWidget* w) {
            asked = true;
            // The waits below run the dialog's loop, in which the answerer must leave it open.
            answers().setRejectUnexpected(false);
            auto* frame = qobject_cast<DialogFilterFrame*>(w);
            QCheckBox* check = frame ? frame->previewCheck : nullptr;
            // On the box itself: a click into the empty width of the row misses the button.
            auto click = [check] {
                QTest::mouseClick(check, Qt::LeftButton, {},
                                  QPoint(check->height() / 2, check->height() / 2));
            };
            // The dialog's quiet period, its next tick, and the time the filter takes on a small canvas.
            const int bound = row.quietMs + 2000;
            QImage opened = shown();
            if (row.flags & kSwitchStartsOff) {
                EXPECT_TRUE(check && !check->isChecked()) << "the preview switch does not start off";
                EXPECT_EQ(opened, before);
                if (check) click();
                EXPECT_TRUE(QTest::qWaitFor([&] { return shown() != before; }, bound))
                    << "ticking the preview switch shows no preview";
                opened = shown();
            }
            row.change(w);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const QImage now = shown();
                    return now != opened && now != before;
                },
                bound))
                << "the canvas shows no preview of the change";
            const QImage previewed = shown();
            if (check) {
                click();
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        const QImage now = shown();
                        return (row.flags & kAnchorFrame) ? now != previewed : now == before;
                    },
                    bound))
                    << "the preview switch, off, leaves the preview on the canvas";
                click();
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        const QImage now = shown();
                        return (row.flags & kProgressive) ? now != before : now == previewed;
                    },
                    bound))
                    << "the preview switch, on again, does not bring the preview back";
            }
            answers().setRejectUnexpected(true);
            auto* buttons = w->findChild<QDialogButtonBox*>();
            QPushButton* button =
                buttons ? buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel) : nullptr;
            ASSERT_NE(button, nullptr) << "no " << (ok ? "OK" : "Cancel") << " button";
            QTest::mouseClick(button, Qt::LeftButton);
        });
        ASSERT_TRUE(offered(row.action)) << "the menu does not offer the command";
        ui()->action(row.action)->trigger();
        settle();
        EXPECT_TRUE(asked) << "no dialog came up";
        answers().clearAnswers();
    }
};

TEST_P(FilterPreview, ShowsOnTheCanvasCancelKeepsOkAppliesOneStep)
{
    const TPreviewRow& row = GetParam();
    ASSERT_NE(open(96, 72), nullptr);
    // The rulers mark where the pointer last was over the canvas, and the clicks on the dialog's buttons
    // take the pointer across it: the canvas is compared without them.
    ASSERT_TRUE(offered(A::action_ViewRuler));
    if (ui()->action(A::action_ViewRuler)->isChecked()) use(A::action_ViewRuler);
    ASSERT_TRUE(offered(A::action_ViewRuler));
    ASSERT_FALSE(ui()->action(A::action_ViewRuler)->isChecked()) << "View > Ruler does not hide the rulers";
    // A saturated colour, so that the colour filters have something to change.
    // Two crossing strokes in saturated colours, so that the colour filters have colours to change and the
    // sharpening has colour edges to find.
    AM()->Control()->SetColor(TBpp32(220, 60, 20, 255));
    stroke();
    AM()->Control()->SetColor(TBpp32(30, 90, 230, 255));
    stroke(QPointF(20, 60), QPointF(76, 12));
    const QImage before = shown();
    const QByteArray layers = LayerState(engine());
    const int start = head();

    runDialog(row, before, false);
    EXPECT_EQ(shown(), before) << "Cancel left the preview on the canvas";
    EXPECT_EQ(LayerState(engine()), layers) << "Cancel changed the layer";
    EXPECT_EQ(head(), start);

    runDialog(row, before, true);
    EXPECT_NE(LayerState(engine()), layers) << "OK did not apply";
    EXPECT_EQ(head(), start + 1) << "OK is not one undo step";
    use(A::action_EditUndo);
    EXPECT_EQ(LayerState(engine()), layers) << "Undo did not give the layer back";
    EXPECT_EQ(shown(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, FilterPreview, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<TPreviewRow>& info) { return info.param.name; });

// Filter > Gradient Map's canvas preview follows the gradient's hue and its anchor's opacity however the
// painter moves their sliders: the keys, a click beside the handle and the wheel step a slider without the
// press and release of a drag, and each must still bring the new map onto the canvas.
class GradientMapPreview : public CActionCheck
{
protected:
    QImage shown() { return canvas()->grab().toImage(); }
};

TEST_F(GradientMapPreview, FollowsTheHueAndOpacitySlidersMovedEveryWay)
{
    ASSERT_NE(open(96, 72), nullptr);
    AM()->Control()->SetColor(TBpp32(220, 60, 20, 255));
    stroke();
    // The map runs between two saturated colours, which a turn of its hue changes.
    AM()->Control()->SetColor(TBpp32(200, 30, 40, 255));
    AM()->Control()->SetColorBG(TBpp32(30, 180, 220, 255));
    const QImage before = shown();
    const QByteArray layers = LayerState(engine());
    bool asked = false;
    answers().answer([&](QWidget* w) {
        asked = true;
        // The waits below run the dialog's loop, in which the answerer must leave it open.
        answers().setRejectUnexpected(false);
        auto* d = As<DialogGradEdit>(w);
        if (!d) return;
        QImage last;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                last = shown();
                return last != before;
            },
            2000))
            << "the canvas shows no preview of the map";
        for (QSlider* slider : {d->Prop()->hueSlider, d->Prop()->opacitySlider}) {
            for (const TSliderMove& move : SliderMoves()) {
                SCOPED_TRACE(std::string(slider == d->Prop()->hueSlider ? "hue, " : "opacity, ") + move.way);
                const int value = slider->value();
                move.move(slider);
                EXPECT_NE(slider->value(), value) << "the slider did not move";
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        const QImage now = shown();
                        if (now == last) return false;
                        last = now;
                        return true;
                    },
                    2000))
                    << "the canvas still shows the map of before the move";
            }
        }
        answers().setRejectUnexpected(true);
        auto* buttons = w->findChild<QDialogButtonBox*>();
        QPushButton* cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    ASSERT_TRUE(offered(A::action_FilterGradMap));
    ui()->action_FilterGradMap->trigger();
    settle();
    EXPECT_TRUE(asked) << "no dialog came up";
    answers().clearAnswers();
    EXPECT_EQ(shown(), before) << "Cancel left the preview on the canvas";
    EXPECT_EQ(LayerState(engine()), layers) << "Cancel changed the layer";
}

} // namespace
