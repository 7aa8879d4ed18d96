// The filters that read around each pixel, on a layer that reaches past the canvas's left and top edges
// with other colours there than inside: what the canvas widget shows while the dialog previews must be what
// it shows after OK. The filter applied to the layer reads the layer's pixels beyond the canvas; a preview
// that stops at the canvas edge shows the inside colour up to it, where the result mixes in the outside.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <functional>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_filter_blur.h"
#include "app/dialogs/dialog_filter_colour.h"
#include "app/dialogs/dialog_filter_frame.h"
#include "app/dialogs/dialog_filter_motion_blur.h"
#include "app/dialogs/dialog_filter_simple.h"
#include "app/dialogs/dialog_layer_move.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/small_widgets.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/shell/action_check.h"

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

namespace {

void Keys(QWidget* w, Qt::Key key, int times)
{
    for (int i = 0; w && i < times; ++i)
        QTest::keyClick(w, key);
}

struct TEdgeRow
{
    const char* name;
    A action;
    std::function<void(QWidget*)> change; // the dialog's reach set as a user sets it
    bool switchStartsOff = false;         // the canvas preview waits for the preview switch
    bool selected = false;                // a selection over the left half of the canvas
};

void PrintTo(const TEdgeRow& row, std::ostream* out)
{
    *out << row.name;
}

template <class D> D* As(QWidget* w)
{
    D* d = dynamic_cast<D*>(w);
    EXPECT_NE(d, nullptr) << "another dialog came up: " << w->metaObject()->className();
    return d;
}

const TEdgeRow kRows[] = {
    {"Gauss", A::action_FilterGauss,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterGauss>(w)) Keys(d->valueSlider, Qt::Key_PageUp, 3);
     }},
    {"UnsharpMask", A::action_FilterUnsharpMask,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterUnsharpMask>(w)) Keys(d->radiusSlider, Qt::Key_PageUp, 4);
     }},
    {"LensBlur", A::action_FilterLensBlur,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterLensBlur>(w)) Keys(d->radiusSlider, Qt::Key_PageUp, 9);
     }},
    // The strength is set before the preview is switched on: the canvas follows the slider on release.
    {"MotionBlur", A::action_FilterMotionBlur,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterMotionBlur>(w)) Keys(d->strengthSlider, Qt::Key_End, 1);
     },
     true},
    {"Mosaic", A::action_FilterMosaic,
     [](QWidget* w) {
         // Cells 70 wide: the one at the canvas edge starts on the layer's pixels beyond it.
         if (auto* d = As<DialogFilterMosaic>(w)) {
             QTest::keyClick(d->sizeSpin, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(d->sizeSpin, QStringLiteral("70"));
             EXPECT_EQ(d->sizeSpin->value(), 70);
         }
     }},
    // Within a selection the filter stops at the selection's tiles, which here end at the canvas edge:
    // the preview must not read further than that either.
    {"GaussInSelection", A::action_FilterGauss,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterGauss>(w)) Keys(d->valueSlider, Qt::Key_PageUp, 3);
     },
     false, true},
    {"ChromaticAberration", A::action_FilterChromaticAberration,
     [](QWidget* w) {
         if (auto* d = As<DialogFilterChromaticAbe>(w)) Keys(d->xSlider, Qt::Key_End, 1);
     }},
};

// A dash of the selection outline: black or white.
bool Ants(QRgb p)
{
    return p == 0xFF000000u || p == 0xFFFFFFFFu;
}

// The pixels in which two pictures of the same size differ, dashes of the outline aside.
int Differ(const QImage& a, const QImage& b, QPoint* first)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q || Ants(p) || Ants(q)) continue;
            if (n++ == 0 && first) *first = QPoint(x, y);
        }
    return n;
}

class FilterPreviewEdge : public CActionCheck, public ::testing::WithParamInterface<TEdgeRow>
{
protected:
    QImage shown() { return canvas()->grab().toImage(); }

    // The picture once it has held still for the given time (longer than the dialog waits after a change
    // before it previews); the selection outline's dashes move on meanwhile and are not counted.
    QImage settled(int ms)
    {
        QImage last = shown();
        int still = 0;
        for (int i = 0; i < 40 && still * 100 < ms; ++i) {
            QTest::qWait(100);
            const QImage now = shown();
            still = Differ(now, last, nullptr) == 0 ? still + 1 : 0;
            last = now;
        }
        EXPECT_GE(still * 100, ms) << "the canvas kept changing";
        return last;
    }

    // Blue over the whole layer, the layer moved 48 pixels past the left and top edges, then red over the
    // canvas: the layer's pixels beyond the canvas are blue, those on it red, and nothing is selected.
    void paintEdge()
    {
        ASSERT_NE(open(128, 96), nullptr);
        TypeColour(30, 90, 230);
        use(A::action_LayerFill);
        AnswerWith<DialogLayerMove>(*this, [](DialogLayerMove* d) {
            Type(d->editX, QStringLiteral("-48"));
            Type(d->editY, QStringLiteral("-48"));
            PressOk(d);
        });
        use(A::action_LayerMoveOfs);
        const CDovidLayer* layer = engine()->ActiveLayer();
        ASSERT_NE(layer, nullptr);
        use(A::action_SelectAll);
        TypeColour(230, 60, 20);
        use(A::action_LayerFill);
        use(A::action_SelectDeselect);
        settle();
        // Canvas coordinates: the move re-places the layer's image around what it holds.
        const auto at = [layer](int x, int y) {
            return layer->Img32().PixelGet(x - layer->OfsX(), y - layer->OfsY()).Word();
        };
        ASSERT_EQ(at(-40, -40), 0xFF1E5AE6u) << "no blue beyond the canvas";
        ASSERT_EQ(at(0, 0), 0xFFE63C14u) << "no red on the canvas";
        ASSERT_EQ(at(-60, 10), 0u) << "the layer reaches further than it was moved";
    }
};

TEST_P(FilterPreviewEdge, PreviewShowsWhatOkGives)
{
    const TEdgeRow& row = GetParam();
    paintEdge();
    if (HasFatalFailure()) return;
    if (row.selected) selectRect(0, 0, 64, 96);
    const QImage before = shown();
    QImage previewed;
    bool asked = false;
    answers().answer([&](QWidget* w) {
        asked = true;
        answers().setRejectUnexpected(false);
        row.change(w);
        auto* frame = qobject_cast<DialogFilterFrame*>(w);
        QCheckBox* check = frame ? frame->previewCheck : nullptr;
        if (row.switchStartsOff && check) ClickBox(check);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() != before; }, 60000))
            << "the canvas shows no preview";
        previewed = settled(700);
        answers().setRejectUnexpected(true);
        auto* buttons = w->findChild<QDialogButtonBox*>();
        QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    const int head = canvas()->Canvas()->Data()->Undo()->Head();
    ASSERT_TRUE(offered(row.action));
    ui()->action(row.action)->trigger();
    settle();
    answers().clearAnswers();
    ASSERT_TRUE(asked) << "no dialog came up";
    EXPECT_EQ(canvas()->Canvas()->Data()->Undo()->Head(), head + 1) << "OK did not apply";
    // The result may reach the screen a while after the undo step on a loaded machine. Within the
    // selection the red is blurred with red alone, so only the undo step shows that OK ran there.
    if (!row.selected) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Differ(shown(), before, nullptr) != 0; }, 10000))
            << "OK changed nothing on the screen";
    }
    const QImage applied = settled(300);
    ASSERT_EQ(applied.size(), previewed.size());
    QPoint first(-1, -1);
    const int differ = Differ(applied, previewed, &first);
    EXPECT_EQ(differ, 0) << "the preview is not what OK gives; first at (" << first.x() << ", " << first.y()
                         << "): previewed " << std::hex << previewed.pixel(first) << ", applied "
                         << applied.pixel(first);
}

INSTANTIATE_TEST_SUITE_P(ReadingFilters, FilterPreviewEdge, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TEdgeRow>& info) { return info.param.name; });

} // namespace
