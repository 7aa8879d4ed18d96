#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include "app/colour/colour_code.h"
#include "app/colour/colour_swatches.h"
#include "app/dialogs/dialog_bg_color.h"
#include "app/widgets/small_widgets.h"
#include "engine/widget/color_palette.h"
#include "tests/app/dialogs/active_canvas_main.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class BgColorDialog : public vesk::test::UiTest
{
protected:
    BgColorDialog() { DialogBgColor::gPosInit = false; }
    ~BgColorDialog() override { DialogBgColor::gPosInit = false; }

    static void Type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

// Each edit of a channel gives the picker the colour, shows its code and is reported once; a paste is an
// edit too, and the field reads the picker's colour as the current one.
TEST_F(BgColorDialog, CodeEditsMoveThePickerAndReportOnce)
{
    DialogBgColor dialog(nullptr);
    dialog.InitColor(TBpp32(30, 20, 10, 255));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.Color(), TBpp32(30, 20, 10, 255));
    EXPECT_EQ(dialog.code()->editRed->text(), QStringLiteral("10"));

    std::vector<uint32_t> reported;
    QObject::connect(&dialog, &DialogBgColor::colorChanged, [&](TBpp32 c) { reported.push_back(c.Word()); });
    Type(dialog.code()->editRed, QStringLiteral("255"));
    Type(dialog.code()->editBlue, QStringLiteral("128"));
    const std::vector<uint32_t> edits = {
        TBpp32(30, 20, 2, 255).Word(),  TBpp32(30, 20, 25, 255).Word(),  TBpp32(30, 20, 255, 255).Word(),
        TBpp32(1, 20, 255, 255).Word(), TBpp32(12, 20, 255, 255).Word(), TBpp32(128, 20, 255, 255).Word(),
    };
    EXPECT_EQ(reported, edits);
    EXPECT_EQ(dialog.Color(), TBpp32(128, 20, 255, 255));
    EXPECT_EQ(dialog.code()->labelCode->text(), QStringLiteral("#FF1480"));
    dialog.code()->prepareCodeMenu();
    EXPECT_EQ(dialog.code()->actCopy1->text(), QStringLiteral("Copy (FF1480)"));

    Q_EMIT dialog.code()->handlePaste(TBpp32::FromWord(0xFF123456));
    EXPECT_EQ(dialog.Color().Word(), 0xFF123456u);
    EXPECT_EQ(dialog.code()->editGreen->text(), QStringLiteral("52"));
    ASSERT_EQ(reported.size(), 7u);
    EXPECT_EQ(reported.back(), 0xFF123456u);

    // A click in the picker shows its colour in the fields and is reported too.
    WidgetColorBG* picker = dialog.picker();
    const QPoint at(picker->width() / 3, picker->height() / 2);
    QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(reported.size(), 8u);
    const TBpp32 picked = dialog.Color();
    EXPECT_NE(picked.Word(), 0xFF123456u);
    EXPECT_EQ(reported.back(), picked.Word());
    EXPECT_EQ(dialog.code()->editGreen->text(), QString::number(picked.g));
}

// The first opening sits over the main window; the next opens where the last one was closed.
TEST_F(BgColorDialog, OpensOverTheMainWindowThenWhereItWasLeft)
{
    vesk::test::CActiveCanvasOnly main;
    main.window.setGeometry(100, 120, 800, 600);
    {
        DialogBgColor dialog(nullptr);
        dialog.show();
        const QPoint centre = dialog.geometry().center();
        EXPECT_NEAR(centre.x(), main.window.geometry().center().x(), 2);
        EXPECT_NEAR(centre.y(), main.window.geometry().center().y(), 2);
        dialog.move(40, 50);
        dialog.hide();
    }
    DialogBgColor again(nullptr);
    again.show();
    EXPECT_EQ(again.pos(), QPoint(40, 50));
}

} // namespace
