/*
 * Checks the guide dialog and its size field, which holds a length in pixels next to a text in a
 * chosen unit. Typing converts text to pixels, and picking a unit converts the stored pixels back
 * to text, so rounding in the text does not build up. The static getPixel and unitChange are
 * tested first with tables, then the field, then the dialog that remembers direction, value and
 * unit in statics. The resolution comes from the active document, or is 600 dpi without one.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_guide.h"
#include "app/glue/vormel_canvas.h"
#include "tests/app/dialogs/active_canvas_main.h"
#include "tests/app/support/ui_harness.h"

namespace {

using U = WidgetSizeUnit;

// Types into the field as a user would, so that the edit signal runs the conversion.
void Type(WidgetSizeUnit& w, const QString& text)
{
    w.edit->clear();
    // The characters arrive one by one, so the conversion also sees the beginnings: 1.5 passes
    // through 1 on its way.
    QTest::keyClicks(w.edit, text);
}

// Picks a unit from the list as a user would.
void Pick(WidgetSizeUnit& w, int unit)
{
    w.unitCombo->setCurrentIndex(unit);
    // Qt emits activated for a choice by the user but not for setCurrentIndex, so the signal is
    // sent by hand.
    Q_EMIT w.unitCombo->activated(unit);
}

// The dialog writes these statics even on cancel, so each test begins with vertical, 100 and
// pixels.
class GuideDialog : public vesk::test::UiTest
{
protected:
    void SetUp() override
    {
        DialogGuide::gDir = 0;
        DialogGuide::gValue = 100.0;
        DialogGuide::gUnit = 0;
    }
};

TEST_F(GuideDialog, TextToPixelsFollowsEachUnitsRule)
{
    // Text that does not parse, or an unknown unit such as 3, leaves the length at 77. Pixels take
    // whole numbers only, may be zero or negative, and have their text rewritten at the 20000
    // limit. Cm and inch give at least 1 and keep their text: 0.001 cm at 600 dpi is 0.24 pixels
    // and becomes 1, and 2540 cm would be 600000 and becomes 20000.
    const struct
    {
        int unit, dpi;
        const char* text;
        int px;            // from a previous length of 77
        const char* shown; // the text afterwards
    } cases[] = {
        {U::UnitPixel, 600, "25000", 20000, "20000"},
        {U::UnitPixel, 600, "20000", 20000, "20000"},
        {U::UnitPixel, 600, "0", 0, "0"},
        {U::UnitPixel, 600, "-40", -40, "-40"},
        {U::UnitPixel, 600, "abc", 77, "abc"},
        {U::UnitPixel, 600, "12.5", 77, "12.5"},
        {U::UnitCm, 600, "2.54", 600, "2.54"},
        {U::UnitCm, 600, "0.001", 1, "0.001"},
        {U::UnitCm, 600, "-3", 1, "-3"},
        {U::UnitCm, 600, "2540", 20000, "2540"},
        {U::UnitCm, 600, "abc", 77, "abc"},
        {U::UnitCm, 600, "inf", 77, "inf"},
        {U::UnitInch, 350, "2", 700, "2"},
        {U::UnitInch, 600, "1e9", 20000, "1e9"},
        {U::UnitInch, 600, "2,5", 77, "2,5"},
        {3, 600, "5", 77, "5"},
    };
    for (const auto& c : cases) {
        QLineEdit edit(c.text);
        int px = 77;
        WidgetSizeUnit::getPixel(px, c.dpi, c.unit, &edit);
        EXPECT_EQ(px, c.px) << c.unit << " " << c.text;
        EXPECT_EQ(edit.text(), QString(c.shown)) << c.unit << " " << c.text;
    }
}

TEST_F(GuideDialog, PixelsToTextTruncatesToTwoDecimals)
{
    // Rounding would differ here: 100 / 350 * 2.54 is 0.7257 and shows as 0.72, and 599 / 600 is
    // 0.998 and shows as 0.99. Trailing zeros are dropped, so one inch reads 1.
    const struct
    {
        int px, dpi, unit;
        const char* text;
    } cases[] = {{100, 350, U::UnitCm, "0.72"}, {600, 600, U::UnitInch, "1"},
                 {600, 600, U::UnitCm, "2.54"}, {599, 600, U::UnitInch, "0.99"},
                 {-7, 600, U::UnitPixel, "-7"}, {20000, 72, U::UnitCm, "705.55"}};
    for (const auto& c : cases) {
        QLineEdit edit("x");
        WidgetSizeUnit::unitChange(c.px, c.dpi, c.unit, &edit);
        EXPECT_EQ(edit.text(), QString(c.text)) << c.px << " " << c.unit;
    }
    QLineEdit edit("kept");
    // An unknown unit leaves the text untouched.
    WidgetSizeUnit::unitChange(5, 600, 7, &edit);
    EXPECT_EQ(edit.text(), "kept");
}

TEST_F(GuideDialog, SwitchingUnitsReconvertsFromTheStoredPixels)
{
    WidgetSizeUnit w(nullptr);
    w.Initialize("0", U::UnitCm, 600);
    Type(w, "2.54");
    EXPECT_EQ(w.Px(), 600);
    // 600 stored pixels at 600 dpi make one inch; the stored length does not change with the unit.
    Pick(w, U::UnitInch);
    EXPECT_EQ(w.edit->text(), "1");
    Pick(w, U::UnitPixel);
    EXPECT_EQ(w.edit->text(), "600");
    EXPECT_EQ(w.Px(), 600);

    // 1 px at 600 dpi is 0.0042 cm, shown as 0; going back to pixels still gives the stored 1.
    Type(w, "1");
    Pick(w, U::UnitCm);
    EXPECT_EQ(w.edit->text(), "0");
    Pick(w, U::UnitPixel);
    EXPECT_EQ(w.edit->text(), "1");
    EXPECT_EQ(w.Px(), 1);

    Type(w, "25000");
    EXPECT_EQ(w.edit->text(), "20000");
    EXPECT_EQ(w.Px(), 20000);
    // Text that is no number keeps the last valid pixels, while Value reads the text itself and
    // gives 0.
    Type(w, "abc");
    EXPECT_EQ(w.Px(), 20000);
    EXPECT_EQ(w.Value(), 0);
}

TEST_F(GuideDialog, FirstOpeningShowsVerticalAndOneHundredPixels)
{
    DialogGuide dialog(nullptr);
    EXPECT_TRUE(dialog.verticalRadio->isChecked());
    EXPECT_EQ(dialog.Dir(), 0);
    EXPECT_EQ(dialog.sizeUnit->edit->text(), "100");
    EXPECT_EQ(dialog.sizeUnit->Unit(), U::UnitPixel);
    EXPECT_EQ(dialog.Px(), 100);
}

TEST_F(GuideDialog, CancelStillRemembersDirectionValueAndUnit)
{
    {
        DialogGuide dialog(nullptr);
        // Queued before exec, which does not return until the dialog has been closed.
        modal.answer([](QWidget* w) {
            auto* d = static_cast<DialogGuide*>(w);
            d->horizontalRadio->setChecked(true);
            // The unit is picked before typing, because picking one rewrites the text from the
            // stored pixels.
            Pick(*d->sizeUnit, U::UnitInch);
            Type(*d->sizeUnit, "1.5");
            d->reject();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
    EXPECT_EQ(DialogGuide::gDir, 1);
    EXPECT_DOUBLE_EQ(DialogGuide::gValue, 1.5);
    EXPECT_EQ(DialogGuide::gUnit, U::UnitInch);

    // Without an open document the field works at 600 dpi.
    DialogGuide again(nullptr);
    EXPECT_EQ(again.Dir(), 1);
    EXPECT_EQ(again.sizeUnit->edit->text(), "1.5");
    EXPECT_EQ(again.sizeUnit->Unit(), U::UnitInch);
    // 1.5 inches at 600 dpi.
    EXPECT_EQ(again.Px(), 900);
}

// What the next opening shows is re-converted at the then active document's resolution, so centimetres
// stay centimetres.
TEST_F(GuideDialog, ReopeningConvertsAtTheActiveDocumentsResolution)
{
    // Stands in for the main window, through which the dialog finds the active document and its
    // resolution.
    vesk::test::CActiveCanvasOnly main;
    auto canvas = std::make_unique<WidgetCanvas>(nullptr);
    canvas->Canvas()->Initialize(32, 32, 350);
    main.active = canvas.get();
    DialogGuide::gValue = 2.54;
    DialogGuide::gUnit = U::UnitCm;
    {
        DialogGuide dialog(nullptr);
        EXPECT_EQ(dialog.sizeUnit->edit->text(), "2.54");
        // 2.54 cm is one inch, so the 350 dpi document gives 350 pixels where 600 dpi would give
        // 600.
        EXPECT_EQ(dialog.Px(), 350);
        Pick(*dialog.sizeUnit, U::UnitPixel);
        EXPECT_EQ(dialog.sizeUnit->edit->text(), "350");
    }
    // canvas is destroyed before main, being declared after it, so the raw pointer is cleared
    // first.
    main.active = nullptr;
}

} // namespace
