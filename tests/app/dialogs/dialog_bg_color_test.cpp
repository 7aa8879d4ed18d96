#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "app/dialogs/dialog_bg_color.h"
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

// Each finished edit of a channel gives the picker the colour, shows its code and is reported once.
TEST_F(BgColorDialog, CodeEditsMoveThePickerAndReportOnce)
{
    DialogBgColor dialog(nullptr);
    dialog.InitColor(TBpp32(30, 20, 10, 255));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.Color(), TBpp32(30, 20, 10, 255));
    EXPECT_EQ(dialog.code()->fields[0]->text(), QStringLiteral("10"));

    std::vector<uint32_t> reported;
    QObject::connect(&dialog, &DialogBgColor::colorChanged, [&](TBpp32 c) { reported.push_back(c.Word()); });
    Type(dialog.code()->fields[0], QStringLiteral("255"));
    Type(dialog.code()->fields[2], QStringLiteral("128"));
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], TBpp32(30, 20, 255, 255).Word());
    EXPECT_EQ(reported[1], TBpp32(128, 20, 255, 255).Word());
    EXPECT_EQ(dialog.Color(), TBpp32(128, 20, 255, 255));
    EXPECT_EQ(dialog.code()->colorCode(), QStringLiteral("#FF1480"));

    // A drag in the picker shows its colour in the fields and is reported too.
    CBgColorPicker* picker = dialog.picker();
    const QPoint at(picker->width() / 3, picker->height() / 2);
    QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(reported.size(), 3u);
    const TBpp32 picked = dialog.Color();
    EXPECT_EQ(reported[2], picked.Word());
    EXPECT_EQ(dialog.code()->fields[1]->text(), QString::number(picked.g));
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
