/*
 * Drives the layer property dialog on real layers and checks the layer, the dialog's controls and
 * the undo count against each other. The Run helper registers a handler before it calls Execute,
 * because Execute returns only after the handler has closed the dialog; expectations inside the
 * handler therefore see live edits, and those after Run see what OK or Cancel left behind. The
 * palette strip test builds the dialog directly instead and shows it as an ordinary window. The
 * last test covers the opacity dialog, which needs no layer.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <functional>

#include "app/colour/colour_swatches.h"
#include "app/colour/palette_widget.h"
#include "app/dialogs/dialog_layer_opacity.h"
#include "app/dialogs/dialog_layer_prop.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/document/engine_animation.h"
#include "tests/app/dialogs/layer_window.h"

using namespace vesk;

namespace {

class LayerPropDialog : public vesk::test::LayerWindowTest
{
protected:
    // Runs the dialog on the active layer; fn sees it open and closes it.
    void Run(std::function<void(DialogLayerProp*)> fn)
    {
        // ASSERT_NE inside the handler leaves only the handler, not the test. The flag is set
        // after it, so a dialog that never opened or had another type still fails the test below.
        bool seen = false;
        modal.answer([&](QWidget* widget) {
            auto* dialog = dynamic_cast<DialogLayerProp*>(widget);
            ASSERT_NE(dialog, nullptr);
            // The global pointer names the dialog only while it is open; after Execute it has to
            // be null again.
            EXPECT_EQ(gDialogLayerProp, dialog);
            seen = true;
            fn(dialog);
        });
        DialogLayerProp::Execute(canvas->Canvas()->View(), Undo(), Active());
        EXPECT_TRUE(seen);
        EXPECT_EQ(gDialogLayerProp, nullptr);
    }
    // The layer just added becomes the active one.
    CDovidLayer* Add(CDovidLayer* layer)
    {
        // The argument of Add is evaluated before its body runs, so the engine has already written
        // the new index into added when it is read here. A caller that passes anything other than
        // &added to the engine would activate the wrong layer.
        Engine()->SetActive(added);
        EXPECT_EQ(Active(), layer);
        return layer;
    }
    // Receives the index of the newest layer from the engine's AddLayer calls; -1 until the first
    // one.
    int added = -1;
};

// One row of the section table: a way to add a layer, whether animation is on, and which groups of
// controls the dialog must then have.
struct TSections
{
    const char* name;
    std::function<CDovidLayer*(CDovidEngine*, int*)> add;
    // Only animated is an input, applied before the layer is added; the other four are
    // expectations.
    bool animated, colour, halftone, effect, frames;
};

TEST_F(LayerPropDialog, SectionsFollowTheLayerKind)
{
    // The rows share one document and depend on their order. The folder row leaves its folder
    // active, and the next row's layer is expected to land inside it; the last row passes false as
    // first argument and is expected at the top level. Only that one gets frame controls.
    const TSections cases[] = {
        {"1-bit", [](CDovidEngine* e, int* i) { return e->AddLayer1(true, false, i); }, false, true, false,
         false, false},
        {"grey", [](CDovidEngine* e, int* i) { return e->AddLayer8(true, false, 0, i); }, false, true, true,
         false, false},
        {"colour", [](CDovidEngine* e, int* i) { return e->AddLayer32(true, false, i); }, false, false, false,
         true, false},
        {"deep", [](CDovidEngine* e, int* i) { return e->AddLayer64(true, false, i); }, false, false, false,
         true, false},
        {"folder", [](CDovidEngine* e, int* i) { return e->AddLayerFolder(true, false, i); }, false, false,
         false, false, false},
        {"animated, in the folder", [](CDovidEngine* e, int* i) { return e->AddLayer32(true, false, i); },
         true, false, false, true, false},
        {"animated, top level", [](CDovidEngine* e, int* i) { return e->AddLayer32(false, false, i); }, true,
         false, false, true, true},
    };
    for (const TSections& c : cases) {
        SCOPED_TRACE(c.name);
        Engine()->Animation()->SetEnabled(c.animated);
        int index = -1;
        CDovidLayer* layer = c.add(Engine(), &index);
        ASSERT_NE(layer, nullptr);
        Engine()->SetActive(index);
        ASSERT_EQ(Active(), layer);
        // Checks that the layer landed where the row needs it. In the folder, frames is false and
        // animated true, so a parent is expected; the five rows without animation and the last row
        // expect none.
        EXPECT_EQ(layer->NoParent(), c.frames || !c.animated);
        const int before = Steps();
        Run([&](DialogLayerProp* d) {
            // A section that does not apply is not created at all, so its pointer is null rather
            // than its widget hidden. Code that uses these pointers has to test them first.
            EXPECT_EQ(d->swatch != nullptr, c.colour);
            EXPECT_EQ(d->paletteStrip != nullptr, c.colour);
            EXPECT_EQ(d->halftoneCheck != nullptr, c.halftone);
            EXPECT_EQ(d->effectCombo != nullptr, c.effect);
            EXPECT_EQ(d->frameSpin != nullptr, c.frames);
            EXPECT_EQ(d->windowTitle(), "Layer Property");
            EXPECT_EQ(d->nameEdit->text(), QString::fromStdWString(layer->Name()));
            d->reject();
        });
        EXPECT_EQ(Steps(), before);
    }
    // The last two rows switched animation on.
    Engine()->Animation()->SetEnabled(false);
}

// The colour edits change the layer at once and clamp what the validator lets through; Cancel puts the
// colour, the halftone screen and the effect back without recording a step.
TEST_F(LayerPropDialog, LiveEditsAreUndoneByCancel)
{
    CDovidLayer* grey = Add(Engine()->AddLayer8(true, false, 0, &added));
    ASSERT_EQ(Active(), grey);
    // TBpp32 takes blue, green, red, alpha in that order, so the red edit must show 10, the third
    // number.
    grey->SetColor(TBpp32(30, 20, 10, 255));
    // A copy, so the live edits in the dialog cannot change the values Cancel is compared with.
    const CDovidLayerProp saved = grey->Prop();
    const int before = Steps();
    Run([&](DialogLayerProp* d) {
        EXPECT_EQ(d->editR->text(), "10");
        // Calling the handler directly bypasses the validator of the edit. 300 is clamped to 255,
        // and the text x, which is no number, gives 0 for green below.
        d->onEditR("300");
        EXPECT_EQ(Active()->Prop().Color, TBpp32(30, 20, 255, 255));
        EXPECT_EQ(d->swatch->Model().GetColor(), TBpp32(30, 20, 255, 255));
        d->onEditG("x");
        EXPECT_EQ(Active()->Prop().Color, TBpp32(30, 0, 255, 255));
        d->halftoneCheck->click();
        // Row 2 gives type 3: the halftone type is the row plus one, since 0 means no screen.
        d->halftoneCombo->setCurrentIndex(2);
        EXPECT_EQ(Active()->HalftoneType(), 3);
        d->reject();
    });
    EXPECT_EQ(grey->Prop().Color, saved.Color);
    EXPECT_EQ(grey->HalftoneType(), saved.HalftoneType);
    EXPECT_EQ(grey->Prop().HalftoneLine, saved.HalftoneLine);
    EXPECT_EQ(Steps(), before);

    CDovidLayer* colour = Add(Engine()->AddLayer32(true, false, &added));
    ASSERT_EQ(Active(), colour);
    const CDovidLayerEffect::Property effect = colour->Effect().Prop();
    Run([&](DialogLayerProp* d) {
        d->effectCombo->setCurrentIndex(1);
        // QComboBox emits no activated signal when the row is set from code, so the handler is
        // called by hand to make the effect live.
        d->onComboEffect(1);
        d->onCheckIgnore(true);
        EXPECT_EQ(Active()->Effect().Type(), 1);
        EXPECT_TRUE(Active()->Effect().WcIgnoreEdge());
        d->reject();
    });
    EXPECT_EQ(colour->Effect().Prop(), effect);
    // The count from the start of the test still holds although a second layer was added in
    // between: adding through the engine directly records no step.
    EXPECT_EQ(Steps(), before);
}

// OK records the properties from before the dialog as one step, also when nothing changed, and then
// applies what the dialog shows: the typed density, the draft flag, the name unless it was cleared.
TEST_F(LayerPropDialog, OkIsOneStepThatUndoRestores)
{
    CDovidLayer* grey = Add(Engine()->AddLayer8(true, false, 0, &added));
    grey->SetName(L"ink");
    grey->SetColor(TBpp32(1, 2, 3, 255));
    int before = Steps();
    // Nothing is touched here, yet OK must still record its step and leave name and colour as they
    // were.
    Run([](DialogLayerProp* d) { d->accept(); });
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(grey->Name(), L"ink");
    EXPECT_EQ(grey->Prop().Color, TBpp32(1, 2, 3, 255));

    before = Steps();
    Run([](DialogLayerProp* d) {
        // An empty name is not applied, so the layer must still be called ink afterwards.
        d->nameEdit->clear();
        d->draftCheck->setChecked(true);
        d->halftoneCheck->click();
        // Typed text, not a chosen row, so OK has to parse the number from the edit line.
        d->densityCombo->setEditText("45");
        d->onEditB("200");
        d->accept();
    });
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(grey->Name(), L"ink");
    EXPECT_TRUE(grey->Draft());
    EXPECT_EQ(grey->HalftoneType(), 1);
    EXPECT_EQ(grey->Prop().HalftoneLine, 45);
    EXPECT_EQ(grey->Prop().Color, TBpp32(200, 2, 3, 255));

    canvas->Canvas()->OnUndo();
    // Fetched again because undo brings back an earlier state, and the old pointer need not name
    // the layer that now holds it.
    grey = Active();
    EXPECT_FALSE(grey->Draft());
    EXPECT_EQ(grey->HalftoneType(), 0);
    EXPECT_EQ(grey->Prop().Color, TBpp32(1, 2, 3, 255));

    CDovidLayer* colour = Add(Engine()->AddLayer32(true, false, &added));
    colour->SetColor(TBpp32(9, 9, 9, 9));
    Run([](DialogLayerProp* d) {
        d->nameEdit->setText("sky");
        d->accept();
    });
    EXPECT_EQ(colour->Name(), L"sky");
    // A 32-bit layer has no colour section, and OK sets its colour to opaque black whatever it was
    // before: 9, 9, 9, 9 becomes alpha 255 with all three channels 0.
    EXPECT_EQ(colour->Prop().Color.Word(), 0xFF000000u);
}

// Controls that have no meaning in the layer's current state are disabled, not removed: the width
// bar and ignore box need an effect, the emission box needs the additive blend mode.
TEST_F(LayerPropDialog, EffectAndEmissionControlsFollowTheirState)
{
    CDovidLayer* colour = Add(Engine()->AddLayer32(true, false, &added));
    // The width is set while the effect is off. The label hides it as dashes and shows 7 px once
    // an effect is chosen, so switching effects must not reset it.
    colour->Effect().SetWcPixel(7);
    Run([](DialogLayerProp* d) {
        EXPECT_FALSE(d->effectBar->isEnabled());
        EXPECT_FALSE(d->ignoreCheck->isEnabled());
        EXPECT_EQ(d->effectLabel->text(), "---");
        EXPECT_FALSE(d->emissionCheck->isEnabled());
        d->effectCombo->setCurrentIndex(1);
        d->onComboEffect(1);
        EXPECT_TRUE(d->effectBar->isEnabled());
        EXPECT_TRUE(d->ignoreCheck->isEnabled());
        EXPECT_EQ(d->effectLabel->text(), "7 px");
        d->reject();
    });
    colour->SetMode(kBlendAdd);
    Run([](DialogLayerProp* d) {
        EXPECT_TRUE(d->emissionCheck->isEnabled());
        d->emissionCheck->setChecked(true);
        // The handler is not called this time; OK alone has to take the effect from the combo's
        // row.
        d->effectCombo->setCurrentIndex(2);
        d->accept();
    });
    EXPECT_NE(colour->Prop().lumi, 0);
    EXPECT_EQ(colour->Effect().Type(), 2);
}

// An effect kept no images while it was off; chosen in the dialog and confirmed, it shows the edge over the
// whole layer in the layer's place, and undo gives the plain layer back.
TEST_F(LayerPropDialog, AnEffectChosenInTheDialogShowsOverTheWholeLayer)
{
    CDovidLayer* colour = Add(Engine()->AddLayer32(true, false, &added));
    EXPECT_EQ(colour->Effect().img32.width, 0);
    const TBpp32 ink(40, 120, 200, 255);
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 50; ++x)
            colour->Img32().PixelSet(x, y, ink);
    colour->OnUpdate();
    Run([](DialogLayerProp* d) {
        d->effectCombo->setCurrentIndex(1);
        d->onComboEffect(1);
        d->accept();
    });
    colour = Active();
    ASSERT_EQ(colour->Effect().Type(), 1);
    const CImageTile32* shown = colour->Img32View(0);
    ASSERT_EQ(shown, &colour->Effect().img32);
    // The ink covers only 40 by 30 pixels, so 64 by 48 shows that the effect image has the size of
    // the layer and not of the drawn part.
    EXPECT_EQ(shown->width, 64);
    EXPECT_EQ(shown->height, 48);
    EXPECT_EQ(shown->PixelGet(30, 25), ink) << "inside the square, away from its edge";
    int edged = 0;
    // Counts the pixels where the effect image differs from the layer's own. Without any
    // difference the effect would have drawn no edge.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            edged += !(shown->PixelGet(x, y) == colour->Img32().PixelGet(x, y));
    EXPECT_GT(edged, 0);

    canvas->Canvas()->OnUndo();
    EXPECT_EQ(Active()->Effect().Type(), 0);
    // With the effect off the view is the layer's own image, compared by address and not by
    // content.
    EXPECT_EQ(Active()->Img32View(0), &Active()->Img32());
}

// A press on a swatch of the strip gives the layer and the edits its colour and names the entry.
TEST_F(LayerPropDialog, PaletteStripPicksAnEntry)
{
    CDovidLayer* bits = Add(Engine()->AddLayer1(true, false, &added));
    CImage32 thumb;
    thumb.Resize(4, 4);
    const std::vector<CDovidPalette> entries = {{TBpp32(50, 60, 70, 255), L"teal"},
                                                {TBpp32(1, 1, 200, 255), L"red"}};
    DialogLayerProp dialog(&thumb, bits, entries, nullptr);
    dialog.resize(450, 750);
    dialog.show();
    // The strip has its final size only once the window is laid out and shown; the search below
    // relies on that size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    WidgetLayerPropPalette* strip = dialog.paletteStrip;
    QPoint hit(-1, -1);
    // Searches for the first point the strip itself maps to entry 1, so the test does not depend
    // on how the swatches are arranged. Both loops stop as soon as hit is set.
    for (int y = 0; y < strip->height() && hit.x() < 0; ++y)
        for (int x = 0; x < strip->width() && hit.x() < 0; ++x)
            if (strip->view.OnIndex(x, y) == 1) hit = QPoint(x, y);
    ASSERT_GE(hit.x(), 0);
    QTest::mouseClick(strip, Qt::LeftButton, {}, hit);
    EXPECT_EQ(bits->Prop().Color, TBpp32(1, 1, 200, 255));
    EXPECT_EQ(dialog.editR->text(), "200");
    EXPECT_EQ(dialog.paletteLabel->text(), "[1] red");
}

// Through Execute the strip offers the palette panel's shown group, and a press and drag on the colour
// swatch picks a colour into the layer at once, which the R, G and B edits then show.
TEST_F(LayerPropDialog, SwatchPicksAColourAndTheStripShowsThePalettePanel)
{
    CDovidLayer* bits = Add(Engine()->AddLayer1(true, false, &added));
    // Black is the starting colour, so a press that picks nothing is caught by the comparison with
    // black below.
    bits->SetColor(TBpp32(0, 0, 0, 255));
    WidgetPaletteList* panel = Man()->Palette()->list;
    panel->Group() = {{TBpp32(5, 6, 7, 255), L"ink"}, {TBpp32(250, 10, 10, 255), L"rose"}};
    Run([&](DialogLayerProp* d) {
        ASSERT_NE(d->paletteStrip, nullptr);
        ASSERT_EQ(d->paletteStrip->entries.size(), 2u);
        EXPECT_EQ(d->paletteStrip->entries[1].name, L"rose");
        ASSERT_NE(d->swatch, nullptr);
        QWidget* swatch = d->swatch;
        const QPoint from(swatch->width() / 4, swatch->height() / 2);
        const QPoint to(swatch->width() * 3 / 4, swatch->height() / 3);
        QTest::mousePress(swatch, Qt::LeftButton, {}, from);
        QTest::mouseMove(swatch, to);
        QTest::mouseRelease(swatch, Qt::LeftButton, {}, to);
        // The picked colour depends on the size of the swatch, so it is read from the swatch and
        // the layer and edits are compared with it instead of with fixed numbers.
        const TBpp32 picked = d->swatch->Model().GetColor();
        EXPECT_EQ(Active()->Prop().Color, picked);
        EXPECT_NE(picked, TBpp32(0, 0, 0, 255)) << "the press picked no colour";
        EXPECT_EQ(d->editR->text(), QString::number(picked.r));
        EXPECT_EQ(d->editG->text(), QString::number(picked.g));
        EXPECT_EQ(d->editB->text(), QString::number(picked.b));
        d->accept();
    });
}

class LayerOpacityDialog : public vesk::test::UiTest
{
};

// For 50 percent, 255 * 50 / 100 = 127.5 becomes 128. Values outside 0 to 100 are clamped, and
// text that is no number counts as 0.
TEST_F(LayerOpacityDialog, TextBecomesAClampedOpacityThatIsOfferedAgain)
{
    const struct
    {
        const char* text;
        int alpha, percent;
    } cases[] = {{"150", 255, 100}, {"-5", 0, 0}, {"half", 0, 0}, {"50", 128, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DialogLayerOpacity dialog;
        dialog.edit->setText(c.text);
        EXPECT_EQ(dialog.getAlpha(), c.alpha);
        // Neither dialog is run or accepted, so the percent must already be remembered when
        // getAlpha returns.
        DialogLayerOpacity next;
        EXPECT_EQ(next.edit->text(), QString::number(c.percent));
    }
}

} // namespace
