// The colour swatches: the colour bar's report to its host, the layer-colour swatch writing the active
// layer, the drawing-colour picker with its types and its refresh of the palette panel, the swatch that
// opens the colour dialog, and the foreground/background pair and transparent-colour button.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_code.h"
#include "app/colour/colour_swatches.h"
#include "app/colour/palette_widget.h"
#include "app/glue/vormel_canvas.h"
#include "app/widgets/small_widgets.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "tests/app/colour/colour_fixture.h"
#include "tests/app/dialogs/active_canvas_main.h"

namespace vesk {
namespace {

using Swatch = test::ColourTest;

// Sizes the widget before showing it, so the layout matches the pixel positions the tests click
// on.
template <class W> void ShowAt(W& w, int width, int height)
{
    w.resize(width, height);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
}

TEST_F(Swatch, ColourBarTakesTheLastColourAtItsFirstResizeAndReportsEveryRelease)
{
    WidgetColorBG bar(nullptr);
    bar.SetColor(TBpp32::FromWord(0xFF336699));
    bar.SetColor(TBpp32::FromWord(0xFF00FF00));
    // Before the first layout a colour is only remembered and has not reached the model. After the
    // resize the second of the two colours is there, so the later call wins.
    EXPECT_NE(bar.Model().GetColor().Word(), 0xFF00FF00u);
    ShowAt(bar, 200, 170);
    EXPECT_EQ(bar.Model().GetColor().Word(), 0xFF00FF00u);

    std::vector<uint32_t> reported;
    QObject::connect(&bar, &WidgetColorBG::colorChanged, [&](TBpp32 c) { reported.push_back(c.Word()); });
    // The gap between the square and the hue bar is neither: the colour stays, the release still reports.
    const int gap = 200 - 20 - 2;
    // The gap lies at x = 178.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(gap, 80));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], 0xFF00FF00u);
    // This point lies in the square, so the colour changes. The report is compared with the model
    // because the exact colour depends on the layout.
    QTest::mouseClick(&bar, Qt::RightButton, {}, QPoint(150, 10)); // any button picks
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], bar.Model().GetColor().Word());
    EXPECT_NE(reported[1], 0xFF00FF00u);

    bar.SetColor(TBpp32::FromWord(0xFF0000FF)); // laid out: at once
    EXPECT_EQ(bar.Model().GetColor().Word(), 0xFF0000FFu);
}

TEST_F(Swatch, LayerSwatchWritesTheActiveLayerOnEveryPress)
{
    test::CActiveCanvasOnly main;
    WidgetColorLayer swatch(nullptr);
    ShowAt(swatch, 128, 100);
    // The active canvas is still null here; the click only has to pass without one.
    QTest::mouseClick(&swatch, Qt::LeftButton, {}, QPoint(20, 20)); // no canvas: nothing to write

    auto canvas = std::make_unique<WidgetCanvas>(nullptr);
    canvas->Initialize(64, 64, 350, kLayer32Bpp);
    main.active = canvas.get();
    CDovidLayer* layer = canvas->Canvas()->Engine()->ActiveLayer();
    ASSERT_NE(layer, nullptr);
    // Static so that the callback can count without capturing anything. It outlives the test,
    // hence the reset on the next line for repeated runs.
    static int calls = 0;
    calls = 0;
    swatch.SetCallback([] { ++calls; });

    // Gives the layer a colour the swatch does not hold, so the write made by the press can be
    // seen.
    layer->Prop().Color = TBpp32::FromWord(0xFF123456);
    // x is 106. Even where nothing is picked, the press writes the swatch's present colour to the
    // layer.
    QTest::mousePress(&swatch, Qt::LeftButton, {}, QPoint(128 - 22, 50)); // outside the square and bar
    EXPECT_EQ(layer->Prop().Color.Word(), swatch.Model().GetColor().Word());
    EXPECT_NE(layer->Prop().Color.Word(), 0xFF123456u);
    QTest::mouseRelease(&swatch, Qt::LeftButton, {}, QPoint(128 - 22, 50));
    // Press and release together make one call.
    EXPECT_EQ(calls, 1);

    layer->Prop().Color = TBpp32::FromWord(0xFF00FF00);
    // The opposite direction: the swatch takes over the colour of the active layer.
    swatch.OnSpoit();
    EXPECT_EQ(swatch.Model().GetColor().Word(), 0xFF00FF00u);
    QTest::mouseClick(&swatch, Qt::LeftButton, {}, QPoint(10, 90));
    EXPECT_EQ(layer->Prop().Color.Word(), swatch.Model().GetColor().Word());
    EXPECT_EQ(calls, 2);
    // The canvas is declared after the main object and so destroyed before it; clearing the
    // pointer keeps it from dangling in between.
    main.active = nullptr;
}

TEST_F(Swatch, PickerTypesAreTheBarAndTheTwoWheels)
{
    WidgetColorPicker picker(nullptr);
    EXPECT_EQ(picker.Type(), 1); // a wheel from the start
    // All rows run on the same picker, so their order matters. The unknown types 3 and -1 keep the
    // 2 set before them, and 7 keeps the 1. Types 1 and 2 share a model type and differ in the
    // circle type.
    const struct
    {
        int set, type, modelType, circle;
    } cases[] = {{2, 2, 1, 1}, {3, 2, 1, 1}, {-1, 2, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 0}, {7, 1, 1, 0}};
    for (const auto& c : cases) {
        picker.SetType(c.set);
        EXPECT_EQ(picker.Type(), c.type) << c.set;
        EXPECT_EQ(picker.Model().Type(), c.modelType) << c.set;
        EXPECT_EQ(picker.Model().CircleType(), c.circle) << c.set;
    }
}

TEST_F(Swatch, PickerDragsSetTheDrawingColourAndRefreshTheOtherPanels)
{
    test::CActiveCanvasOnly main;
    WidgetPalette palette(nullptr);
    palette.list->Group() = {{TBpp32::FromWord(0xFF010101), L"a"}, {TBpp32::FromWord(0xFF020202), L"b"}};
    Register(&palette);
    // The main window is the parent of both widgets and deletes them, so neither is freed here.
    auto* info = new WidgetColorInfo(&main.window);
    auto* picker = new WidgetColorPicker(&main.window);
    // The positions below rely on this size: (50, 3) is on the top of the ring, while (1, 1) is
    // about 69 pixels from the centre and outside it.
    picker->resize(100, 100);
    main.window.resize(300, 200);
    main.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main.window));
    picker->SetType(1);

    Control()->SetColor(TBpp32::FromWord(0xFF445566));
    // Marks the second entry active by hand, so that a later change to -1 can be told from an
    // untouched palette.
    palette.list->model.SetActiveIndex(1);
    // The corner lies outside the ring and the square: neither the colour nor the palette change.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(DrawingColour(), 0xFF445566u);
    EXPECT_EQ(palette.list->model.activeIndex, 1);

    // Puts the focus into a field so that the release can be seen to take it away.
    info->code->editRed->setFocus();
    // On the ring: the hue changes the drawing colour, the info panel shows it, the palette follows it.
    QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(50, 3));
    // Read between press and release: the drawing colour and the panel change on the press, the
    // palette and the focus only on the release.
    const uint32_t picked = DrawingColour();
    EXPECT_NE(picked, 0xFF445566u);
    EXPECT_EQ(info->code->labelCode->text(), "#" + WidgetRGBCode::RGBStr(TBpp32::FromWord(picked)));
    EXPECT_EQ(palette.list->model.activeIndex, 1) << "the palette waits for the release";
    QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(50, 3));
    EXPECT_EQ(palette.list->model.activeIndex, -1);
    EXPECT_FALSE(info->code->editRed->hasFocus());

    // Another colour loaded from outside is what the picker shows.
    Control()->SetColor(TBpp32::FromWord(0xFF020202));
    picker->OnSpoit();
    EXPECT_EQ(picker->Model().GetColor().Word(), 0xFF020202u);
    main.window.hide();
}

TEST_F(Swatch, SelectorOpensTheColourDialogOnlyWhenEnabled)
{
    WidgetColorSelector selector(nullptr);
    ShowAt(selector, 24, 24);
    // Static for the same reason as a counter in a callback without captures, and cleared because
    // it keeps its contents between runs.
    static std::vector<std::pair<uint32_t, unsigned long>> calls;
    calls.clear();
    selector.callback = [](TBpp32 c, unsigned long user) { calls.push_back({c.Word(), user}); };
    selector.user = 7;
    selector.color = TBpp32::FromWord(0xFF102030);

    QTest::mouseClick(&selector, Qt::LeftButton);
    EXPECT_TRUE(modal.seen().empty());
    EXPECT_TRUE(calls.empty());
    // The enter event is sent by hand because no real pointer moves here. The cursor is chosen on
    // entry, so the event is sent again after the swatch is enabled.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&selector, &enter);
    EXPECT_EQ(selector.cursor().shape(), Qt::ForbiddenCursor);

    selector.enabled = true;
    QApplication::sendEvent(&selector, &enter);
    EXPECT_EQ(selector.cursor().shape(), Qt::PointingHandCursor);
    // The answer is queued before the click, which does not return until the dialog closes. A
    // cancelled dialog still calls back, with the colour unchanged.
    modal.reject();
    QTest::mouseClick(&selector, Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::pair<uint32_t, unsigned long>{0xFF102030u, 7}));

    // Checks that the dialog starts from the swatch's colour, then accepts another one, which must
    // reach both the callback and the swatch.
    modal.answer([](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->currentColor().rgba(), 0xFF102030u);
        d->setCurrentColor(QColor(0x12, 0x34, 0x56));
        d->accept();
    });
    QTest::mouseClick(&selector, Qt::RightButton);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].first, 0xFF123456u);
    EXPECT_EQ(selector.color.Word(), 0xFF123456u);
    selector.grab();
    // (12, 12) is the middle of the 24 x 24 swatch, away from its edges.
    EXPECT_EQ(selector.grab().toImage().pixel(12, 12), 0xFF123456u);
}

TEST_F(Swatch, ForegroundBackgroundPairAndTransparentButton)
{
    WidgetForeBG pair(nullptr);
    Control()->SetColor(TBpp32::FromWord(0xFFFF0000));
    Control()->SetColorBG(TBpp32::FromWord(0xFF0000FF));
    int managed = 0, swaps = 0;
    // Emitted while painting, with the widget's own image, so the listener can work on the pixels
    // directly. One grab gives one call.
    QObject::connect(&pair, &WidgetForeBG::applyCMS, [&](CImageView* image) {
        ++managed;
        EXPECT_EQ(image, &pair.Image());
    });
    QObject::connect(&pair, &WidgetForeBG::swapColor, [&] { ++swaps; });
    // Grabbing paints the widget, which fills the image that the checks below read.
    pair.grab();
    EXPECT_EQ(managed, 1);
    // Stops here on another size, since the pixel positions below are meant for an image 30 wide.
    ASSERT_EQ(pair.Image().Width(), 30);
    EXPECT_EQ(pair.Image().PixelGet(10, 10).Word(), 0xFFFF0000u); // the foreground, top left
    EXPECT_EQ(pair.Image().PixelGet(26, 26).Word(), 0xFF0000FFu); // the background, bottom right
    QTest::mouseClick(&pair, Qt::LeftButton);
    EXPECT_EQ(swaps, 1);

    WidgetToumei button(nullptr);
    int selected = 0;
    QObject::connect(&button, &WidgetToumei::toumeiSelected, [&] { ++selected; });
    // The counterpart of the panel test, where the query is answered with true and the same corner
    // pixel turns red.
    button.grab(); // nobody answers: not selected, no red frame
    EXPECT_NE(button.Image().PixelGet(0, 0).Word(), 0xFFFF0000u);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(selected, 1);
}

} // namespace
} // namespace vesk
