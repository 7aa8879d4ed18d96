#include <gtest/gtest.h>

#include "app/export/apng_dialogs.h"
#include "app/export/save_format_dialogs.h"
#include "engine/base/dovid.h"
#include "tests/app/support/ui_harness.h"

namespace {

class OptionFrame : public vesk::test::UiTest
{
};

// Each option dialog class comes back where the user last left it; another class keeps its own place.
TEST_F(OptionFrame, EachDialogClassReopensWhereItWasClosed)
{
    DialogPng::gPosInit = false;
    DialogJpeg::gPosInit = false;
    {
        DialogPng png(nullptr);
        png.show();
        png.move(131, 57);
        const QPoint at = png.pos();
        png.hide();
        ASSERT_TRUE(DialogPng::gPosInit);
        EXPECT_EQ(QPoint(DialogPng::gPosX, DialogPng::gPosY), at);
    }
    EXPECT_FALSE(DialogJpeg::gPosInit) << "the PNG dialog's place is its own";
    DialogPng again(nullptr);
    again.show();
    EXPECT_EQ(again.pos(), QPoint(DialogPng::gPosX, DialogPng::gPosY));
    again.reject();
    EXPECT_EQ(QPoint(DialogPng::gPosX, DialogPng::gPosY), again.pos()) << "Cancel remembers the place too";
}

// The design size is scaled by the magnification in force when the hint is asked, not at construction.
TEST_F(OptionFrame, TheDesignSizeIsScaledWhenAsked)
{
    const double before = vesk::CDovid::UIMag();
    vesk::CDovid::SetUIMag(1.0);
    DialogConvertGif gif(nullptr);
    DialogPng png(nullptr);
    EXPECT_EQ(gif.sizeHint(), QSize(450, 100));
    vesk::CDovid::SetUIMag(2.0);
    EXPECT_EQ(gif.sizeHint(), QSize(900, 200));
    EXPECT_EQ(png.sizeHint(), QSize(200, 2));
    vesk::CDovid::SetUIMag(before);
}

} // namespace
