#include <QAbstractSlider>
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "app/canvas/widget_canvas.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/colour/grad_binding.h"
#include "app/colour/grad_prop.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_filter_blur.h"
#include "app/dialogs/dialog_filter_colour.h"
#include "app/dialogs/dialog_filter_level.h"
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
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// A stroke in a colour whose channels differ, typed into the colour dock, so that every filter has
// something to change.
void Coloured(CActionCheck& h)
{
    h.open();
    TypeColour(0xC8, 0x78, 0x28);
    h.stroke();
}

// The same, with the filter's dialog accepted as it opens (its own defaults).
void ColouredAccept(CActionCheck& h)
{
    Coloured(h);
    h.answers().accept();
}

// A drag across a widget of a dialog, as a user's mouse makes it, in fractions of the widget's size.
void DragIn(QWidget* w, QPointF from, QPointF to)
{
    const QPoint a(int(w->width() * from.x()), int(w->height() * from.y())),
        b(int(w->width() * to.x()), int(w->height() * to.y()));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(w, a + (b - a) * i / 8);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, b);
}

// Moves the dialog's first slider of the given index to its far end, as a drag to the end does.
void SliderToEnd(QWidget* d, int which = 0)
{
    const QList<QAbstractSlider*> sliders = d->findChildren<QAbstractSlider*>();
    ASSERT_GT(sliders.size(), which) << "no slider";
    sliders[which]->triggerAction(QAbstractSlider::SliderToMaximum);
}

// The dialog of a filter whose defaults change nothing: fn moves a control away from them, then OK.
template <class T> TActionSetup ColouredWith(std::function<void(T*)> fn)
{
    return [fn](CActionCheck& h) {
        Coloured(h);
        AnswerWith<T>(h, [fn](T* d) {
            fn(d);
            QCoreApplication::processEvents();
            d->accept();
        });
    };
}

// The filter ran as one step and is the one Filter > Last now repeats.
TActionVerify Remembered(int index)
{
    return [index](CActionCheck& h) { EXPECT_EQ(h.window().lastFilterIndex(), index); };
}

constexpr unsigned kApplied = kEffectDialog | kEffectPixels | kEffectUndo;
constexpr unsigned kDirect = kEffectPixels | kEffectUndo;

// A filter with a dialog, accepted with its defaults.
TActionRow Applied(A action, int index, const char* dialog)
{
    return {action, ColouredAccept, kApplied, Remembered(index), dialog};
}

// The active layer's pixels.
const CImageTile32& Pixels(CActionCheck& h)
{
    return h.engine()->ActiveLayer()->Img32();
}

// The mean distance of the opaque pixels' red channel from the stroke's, 0xC8.
double Stray(CActionCheck& h)
{
    const auto& img = Pixels(h);
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const TBpp32 p = img.PixelGet(x, y);
            if (p.a != 255) continue;
            sum += std::abs(int(p.r) - 0xC8);
            ++n;
        }
    return n ? sum / n : 0;
}
// The stray of the strongest noise is about 53, of the dialog's default about 13.
constexpr double kNoiseStray = 30;

// What the row's dialog remembered, and the painted bounds, when its set-up ended.
int gRemembered = 0;
int gRememberedKind = 0;
NRECT gBounds;
// The colour a default gradient map gave the middle of the stroke.
TBpp32 gMapped;
// The cell size and the two colours the pattern dialog was accepted with.
int gCell = 0;
TBpp32 gFore, gBack;

// Presses a key on a widget count times, as a user steps a slider or a list.
void Keys(QWidget* w, Qt::Key key, int count)
{
    for (int i = 0; i < count; ++i)
        QTest::keyClick(w, key);
}

// The current gradient's hue back at the list's 0, for the next run of the row.
void HueBackToZero()
{
    if (CGradMapMaker* grad = NCurrentGrad()) grad->SetHue(0);
}

// Level stripes, the top half of each cell the first colour, turned by the fill's angle: pixel (x, y) reads
// the cell's row -x sin a + y cos a. 1 or 0 for the colour a pixel must have, -1 within 1.5 pixels of an
// edge, where the smoothing mixes the two.
int StripeAt(int x, int y, double angle, int cell)
{
    const double v = -x * std::sin(angle) + y * std::cos(angle);
    int kind = -2;
    for (double dv : {-1.5, 0.0, 1.5}) {
        const double row = std::fmod(std::fmod(v + dv, cell) + cell, cell);
        const int k = row < cell / 2 ? 1 : 0;
        if (kind != -2 && k != kind) return -1;
        kind = k;
    }
    return kind;
}

// The pixels of the layer that are not the colour the stripes at the angle give them.
int OffStripes(CActionCheck& h, double angle)
{
    const auto& img = Pixels(h);
    int off = 0, checked = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const int k = StripeAt(x, y, angle, gCell);
            if (k < 0) continue;
            ++checked;
            off += img.PixelGet(x, y).Word() != (k ? gFore : gBack).Word();
        }
    EXPECT_GT(checked, img.width * img.height / 2);
    return off;
}

const TActionRow kRows[] = {
    // The repeat runs the last filter again: a second negative brings the stroke back as a new step.
    {A::action_FilterLast,
     [](CActionCheck& h) {
         Coloured(h);
         h.use(A::action_FilterNegaPosi);
     },
     kDirect, Remembered(FilterIndexNegaPosi)},
    // The white point dragged to the middle of the input bar.
    {A::action_FilterLevel, ColouredWith<DialogFilterLevel>([](DialogFilterLevel* d) {
         DragIn(d->inputBar, QPointF(0.99, 0.5), QPointF(0.5, 0.5));
     }),
     kApplied, Remembered(FilterIndexLevel), "DialogFilterLevel"},
    {A::action_FilterBright, ColouredWith<DialogFilterBright>([](DialogFilterBright* d) { SliderToEnd(d); }),
     kApplied, Remembered(FilterIndexBright), "DialogFilterBright"},
    // The hue turned half round from the dialog's 0: the orange stroke comes out blue.
    {A::action_FilterHue, ColouredWith<DialogFilterHue>([](DialogFilterHue* d) {
         d->hueSlider->triggerAction(QAbstractSlider::SliderToMaximum);
         ASSERT_EQ(d->hueValue(), 180);
     }),
     kApplied,
     [](CActionCheck& h) {
         Remembered(FilterIndexHue)(h);
         const TBpp32 p = Pixels(h).PixelGet(64, 48);
         EXPECT_EQ(p.a, 255);
         EXPECT_GT(p.b, p.r) << "the stroke kept its hue";
     },
     "DialogFilterHue"},
    // The middle of the curve pulled up.
    {A::action_FilterToneCurve, ColouredWith<DialogFilterToneCurve>([](DialogFilterToneCurve* d) {
         DragIn(d->curveWidget, QPointF(0.5, 0.5), QPointF(0.5, 0.15));
     }),
     kApplied, Remembered(FilterIndexToneCurve), "DialogFilterToneCurve"},
    // Two levels a channel typed over the dialog's four: every painted pixel's channels are 0 or 255.
    {A::action_FilterPoster,
     [](CActionCheck& h) {
         gRemembered = DialogFilterPoster::gValue;
         ColouredWith<DialogFilterPoster>(
             [](DialogFilterPoster* d) { Type(d->stepSpin, QStringLiteral("2")); })(h);
     },
     kApplied,
     [](CActionCheck& h) {
         Remembered(FilterIndexPoster)(h);
         const auto& img = Pixels(h);
         int painted = 0, other = 0;
         for (int y = 0; y < img.height; ++y)
             for (int x = 0; x < img.width; ++x) {
                 const TBpp32 p = img.PixelGet(x, y);
                 if (p.a != 255) continue;
                 ++painted;
                 for (int c : {int(p.r), int(p.g), int(p.b)})
                     other += c != 0 && c != 255;
             }
         EXPECT_GT(painted, 0);
         EXPECT_EQ(other, 0) << "channels between the two levels";
         DialogFilterPoster::gValue = gRemembered;
     },
     "DialogFilterPoster"},
    // The hue of the gradient keyed half round on its slider (keys step a slider without moving it the way a
    // drag does): the middle of the stroke takes the colour the default map gives it turned half round, each
    // channel mirrored between the largest and the smallest.
    {A::action_FilterGradMap,
     [](CActionCheck& h) {
         HueBackToZero();
         Coloured(h);
         h.answers().accept();
         h.use(A::action_FilterGradMap);
         gMapped = Pixels(h).PixelGet(64, 48);
         h.use(A::action_EditUndo);
         ASSERT_EQ(Pixels(h).PixelGet(64, 48).Word(), 0xFFC87828u)
             << "the undo did not bring the stroke back";
         ASSERT_GT(std::max({gMapped.r, gMapped.g, gMapped.b}) - std::min({gMapped.r, gMapped.g, gMapped.b}),
                   40)
             << "the default map gives a grey, which a turn of its hue leaves alone";
         AnswerWith<DialogGradEdit>(h, [](DialogGradEdit* d) {
             QSlider* hue = d->Prop()->hueSlider;
             ASSERT_EQ(hue->value(), 0);
             Keys(hue, Qt::Key_PageUp, 18);
             ASSERT_EQ(hue->value(), 180);
             PressOk(d);
         });
     },
     kApplied,
     [](CActionCheck& h) {
         Remembered(FilterIndexGradMap)(h);
         const TBpp32 p = Pixels(h).PixelGet(64, 48), m = gMapped;
         HueBackToZero();
         const int sum = std::max({m.r, m.g, m.b}) + std::min({m.r, m.g, m.b});
         EXPECT_EQ(p.a, 255);
         EXPECT_NEAR(p.r, sum - m.r, 2) << std::hex << p.Word() << " from " << m.Word();
         EXPECT_NEAR(p.g, sum - m.g, 2) << std::hex << p.Word() << " from " << m.Word();
         EXPECT_NEAR(p.b, sum - m.b, 2) << std::hex << p.Word() << " from " << m.Word();
     },
     "Gradient Map"},
    {A::action_FilterNegaPosi, Coloured, kDirect, Remembered(FilterIndexNegaPosi)},
    {A::action_FilterMonoY, Coloured, kDirect, Remembered(FilterIndexMonoY)},
    {A::action_FilterMonoRGB, Coloured, kDirect, Remembered(FilterIndexMonoRGB)},
    // Red made from its inverse.
    {A::action_FilterChannelOp, ColouredWith<DialogFilterChannelOp>([](DialogFilterChannelOp* d) {
         ASSERT_GT(d->combos[1]->count(), 5);
         d->combos[1]->setCurrentIndex(5);
     }),
     kApplied, Remembered(FilterIndexChannelOp), "DialogFilterChannelOp"},
    // The channels moved 30 pixels apart upright instead of the dialog's 5 along the level.
    {A::action_FilterChromaticAberration,
     [](CActionCheck& h) {
         ColouredWith<DialogFilterChromaticAbe>([](DialogFilterChromaticAbe* d) {
             for (int i = 0; i < 3; ++i)
                 d->ySlider->triggerAction(QAbstractSlider::SliderPageStepAdd);
             ASSERT_EQ(d->ySlider->value(), 30);
         })(h);
         ASSERT_EQ(Pixels(h).PixelGet(64, 48).Word() & 0xFFFFFFu, 0xC87828u);
     },
     kApplied,
     [](CActionCheck& h) {
         Remembered(FilterIndexChromaticAberration)(h);
         // The middle of the stroke takes some channel from 30 pixels above or below it, off the stroke;
         // a level shift of 5 takes it from the stroke itself.
         const TBpp32 p = Pixels(h).PixelGet(64, 48);
         EXPECT_NE(p.Word() & 0xFFFFFFu, 0xC87828u) << "the middle of the stroke kept its colour";
         DialogFilterChromaticAbe::gY = 0;
     },
     "DialogFilterChromaticAbe"},
    // Sharpened where the two colours meet.
    {A::action_FilterUnsharpMask,
     [](CActionCheck& h) {
         ColouredWith<DialogFilterUnsharpMask>([](DialogFilterUnsharpMask* d) {
             d->amountSlider->triggerAction(QAbstractSlider::SliderToMaximum);
             d->radiusSlider->triggerAction(QAbstractSlider::SliderToMaximum);
         })(h);
         TypeColour(0x20, 0x40, 0xE0);
         h.stroke(QPointF(20, 70), QPointF(110, 20));
     },
     kApplied, Remembered(FilterIndexUnsharpMask), "DialogFilterUnsharpMask"},
    // The radius raised seven page steps from its 4 pixels, to about 30: the stroke's paint reaches 20
    // pixels above its middle, where the default radius leaves nothing.
    {A::action_FilterGauss,
     [](CActionCheck& h) {
         gRemembered = DialogFilterGauss::gLastValue;
         ColouredWith<DialogFilterGauss>([](DialogFilterGauss* d) {
             for (int i = 0; i < 7; ++i)
                 d->valueSlider->triggerAction(QAbstractSlider::SliderPageStepAdd);
             ASSERT_GT(d->gaussValue(), 25.0);
         })(h);
         ASSERT_EQ(Pixels(h).PixelGet(64, 28).a, 0) << "the stroke reaches the point the blur must reach";
     },
     kApplied,
     [](CActionCheck& h) {
         Remembered(FilterIndexGauss)(h);
         EXPECT_GT(Pixels(h).PixelGet(64, 28).a, 0) << "the blur did not reach 20 pixels";
         DialogFilterGauss::gLastValue = gRemembered;
     },
     "DialogFilterGauss"},
    // A blur over 100 pixels instead of the dialog's 10, along the dialog's level direction: the paint
    // spreads past the stroke's ends farther than ten pixels could take it.
    {A::action_FilterMotionBlur,
     [](CActionCheck& h) {
         gRemembered = DialogFilterMotionBlur::gPx;
         ColouredWith<DialogFilterMotionBlur>([](DialogFilterMotionBlur* d) {
             for (int i = 0; i < 9; ++i)
                 d->strengthSlider->triggerAction(QAbstractSlider::SliderPageStepAdd);
             ASSERT_EQ(d->getStrength(), 100);
         })(h);
         gBounds = Pixels(h).ColoredRectDetail();
     },
     kApplied,
     [](CActionCheck& h) {
         Remembered(FilterIndexMotionBlur)(h);
         const NRECT now = Pixels(h).ColoredRectDetail();
         EXPECT_GT(now.width - gBounds.width, 30)
             << "the paint spread from " << gBounds.width << " to " << now.width << " pixels wide";
         DialogFilterMotionBlur::gPx = gRemembered;
     },
     "DialogFilterMotionBlur"},
    // The same for the lens blur's radius.
    {A::action_FilterLensBlur,
     [](CActionCheck& h) {
         gRemembered = DialogFilterLensBlur::gLastRadius;
         ColouredWith<DialogFilterLensBlur>([](DialogFilterLensBlur* d) {
             for (int i = 0; i < 7; ++i)
                 d->radiusSlider->triggerAction(QAbstractSlider::SliderPageStepAdd);
             ASSERT_GT(d->radiusValue(), 25.0);
         })(h);
         ASSERT_EQ(Pixels(h).PixelGet(64, 28).a, 0) << "the stroke reaches the point the blur must reach";
     },
     kApplied,
     [](CActionCheck& h) {
         Remembered(FilterIndexLensBlur)(h);
         EXPECT_GT(Pixels(h).PixelGet(64, 28).a, 0) << "the blur did not reach 20 pixels";
         DialogFilterLensBlur::gLastRadius = gRemembered;
     },
     "DialogFilterLensBlur"},
    // Cells of 32 pixels typed over the dialog's 16: each 32-pixel cell is one colour.
    {A::action_FilterMosaic,
     [](CActionCheck& h) {
         gRemembered = DialogFilterMosaic::gValue;
         ColouredWith<DialogFilterMosaic>(
             [](DialogFilterMosaic* d) { Type(d->sizeSpin, QStringLiteral("32")); })(h);
     },
     kApplied,
     [](CActionCheck& h) {
         Remembered(FilterIndexMosaic)(h);
         const auto& img = Pixels(h);
         int mixed = 0, coloured = 0;
         for (int y = 0; y < img.height; ++y)
             for (int x = 0; x < img.width; ++x) {
                 const TBpp32 p = img.PixelGet(x, y);
                 mixed += p.Word() != img.PixelGet(x / 32 * 32, y / 32 * 32).Word();
                 coloured += p.a != 0;
             }
         EXPECT_GT(coloured, 0);
         EXPECT_EQ(mixed, 0) << "pixels that differ from their 32-pixel cell";
         DialogFilterMosaic::gValue = gRemembered;
     },
     "DialogFilterMosaic"},
    Applied(A::action_FilterExtract, FilterIndexLineExtract, "Extracting Lines"),
    // Cloud and sand fill the layer at once, without a dialog.
    {A::action_FilterCloud, Coloured, kDirect, Remembered(FilterIndexCloud)},
    {A::action_FilterSand, Coloured, kDirect, Remembered(FilterIndexSand)},
    // Level stripes chosen from the kind list's keys and turned 45 degrees with the angle slider's: the layer
    // holds the stripes at that angle, where the dialog's 0 leaves them level.
    {A::action_FilterWagara,
     [](CActionCheck& h) {
         gRememberedKind = DialogFilterWagara::gIndex;
         gRemembered = DialogFilterWagara::gRot;
         Coloured(h);
         AnswerWith<DialogFilterWagara>(h, [](DialogFilterWagara* d) {
             QTest::keyClick(d->kindCombo, Qt::Key_End);
             ASSERT_EQ(d->kindCombo->currentIndex(), 18) << "the level stripes are not the last kind";
             ASSERT_EQ(d->rotSlider->value(), 0);
             Keys(d->rotSlider, Qt::Key_PageUp, 4);
             Keys(d->rotSlider, Qt::Key_Right, 5);
             ASSERT_EQ(d->rotSlider->value(), 45);
             ASSERT_FALSE(d->transparentCheck->isChecked());
             gCell = d->sizeSlider->value();
             gFore = d->colour1;
             gBack = d->colour2;
             ASSERT_NE(gFore.Word(), gBack.Word());
             PressOk(d);
         });
     },
     kApplied,
     [](CActionCheck& h) {
         Remembered(FilterIndexWagara)(h);
         EXPECT_EQ(OffStripes(h, std::numbers::pi / 4), 0) << "pixels off the stripes turned 45 degrees";
         EXPECT_GT(OffStripes(h, 0), 1000) << "the stripes lie level";
         DialogFilterWagara::gIndex = gRememberedKind;
         DialogFilterWagara::gRot = gRemembered;
     },
     "DialogFilterWagara"},
    // The strongest noise instead of the dialog's 50 of 255: the stroke's channels stray far from its colour.
    {A::action_FilterNoise,
     [](CActionCheck& h) {
         gRemembered = DialogFilterNoise::gLastValue;
         ColouredWith<DialogFilterNoise>([](DialogFilterNoise* d) {
             d->valueSlider->triggerAction(QAbstractSlider::SliderToMaximum);
             ASSERT_EQ(d->strength(), 1.0);
         })(h);
     },
     kApplied,
     [](CActionCheck& h) {
         Remembered(FilterIndexNoise)(h);
         EXPECT_GT(Stray(h), kNoiseStray) << "the noise is no stronger than the dialog's default";
         DialogFilterNoise::gLastValue = gRemembered;
     },
     "DialogFilterNoise"},
    Applied(A::action_FilterLineConcent, FilterIndexLineConcent, "DialogFilterLineConcent"),
    Applied(A::action_FilterLineRyusen, FilterIndexLineRyusen, "DialogFilterLineRyusen"),
    Applied(A::action_FilterLineUrchin, FilterIndexLineUrchin, "DialogFilterLineUrchin"),
};

constexpr const char* kHidden =
    "the Filter menu's refresh keeps colour balance, median, swirl, wave, the full-size filter, the "
    "installed-filter list and the KFL sub-menu with its items hidden, whatever the document holds";

const TInertRow kInert[] = {
    {A::action_FilterColorBalance, TInert::Hidden, kHidden},
    {A::action_FilterMedian, TInert::Hidden, kHidden},
    {A::action_FilterSwirl, TInert::Hidden, kHidden},
    {A::action_FilterWave, TInert::Hidden, kHidden},
    {A::action_FilterFullSize, TInert::Hidden, kHidden},
    {A::action_FilterKFLDialog, TInert::Hidden, kHidden},
    {A::action_FilterKFLStore, TInert::Hidden, kHidden},
    {A::action_FilterKFLEditor, TInert::Hidden, kHidden},
    {A::action_FilterKAFImport, TInert::Hidden, kHidden},
    {A::action_FilterKFLDelete, TInert::Hidden, kHidden},
    {A::action_FilterAboutKFL, TInert::Hidden, kHidden},
};

} // namespace

KV_ACTION_GROUP(menu_Filter, kRows, kInert)
