#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include "app/dialogs/dialog_about.h"
#include "tests/app/support/ui_harness.h"

namespace {

class AboutBox : public vesk::test::UiTest
{
protected:
    // A shown box of a known size, so that the hot corner is the box's top-left 40 x 30 pixels.
    static std::unique_ptr<DialogAbout> Shown()
    {
        auto box = std::make_unique<DialogAbout>(nullptr);
        box->resize(400, 300);
        box->show();
        return box;
    }
};

// The title carries the version; the credits name every linked library with its address and quote each
// licence as its package ships it, from the top.
TEST_F(AboutBox, TitleAndCredits)
{
    DialogAbout box(nullptr);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("ver 2.16.5"));
    const QString text = box.creditsBox()->toPlainText();
    const char* lines[] = {"Qt - https://",          "Boost - https://",      "Snappy - https://",
                           "TinyXml - https://",     "Little CMS - https://", "Lua - https://",
                           "PicoJSON - https://",    "zlib - https://",       "zstd - https://",
                           "FlatBuffers - https://", "xxHash - https://"};
    int at = 0;
    for (const char* l : lines) {
        const int found = text.indexOf(QString::fromLatin1(l));
        EXPECT_GE(found, at) << l;
        at = std::max(at, found);
    }
    const QString rule(12, QLatin1Char('='));
    EXPECT_EQ(text.count(QLatin1Char('\n') + rule + QLatin1Char('\n')), 22);
    // zlib's section holds the licence text of its package.
    const int zlib = text.indexOf(rule + QStringLiteral("\nzlib\n") + rule);
    ASSERT_GE(zlib, 0);
    EXPECT_GT(text.indexOf(QStringLiteral("Jean-loup Gailly"), zlib), zlib);
    EXPECT_EQ(box.creditsBox()->textCursor().position(), 0);
    EXPECT_EQ(box.creditsBox()->focusPolicy(), Qt::NoFocus);
}

// Presses outside the top-left cell count nothing; the seventh plain press inside closes the box and asks
// for the debug window, the seventh Shift-press for the benchmark window.
TEST_F(AboutBox, HiddenGesture)
{
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        bool debug;
    } cases[] = {{Qt::NoModifier, true}, {Qt::ShiftModifier, false}};
    for (const auto& c : cases) {
        auto box = Shown();
        QSignalSpy debug(box.get(), &DialogAbout::debugUnlocked);
        QSignalSpy bench(box.get(), &DialogAbout::benchUnlocked);
        for (QPoint p : {QPoint(40, 5), QPoint(5, 30), QPoint(200, 150), QPoint(399, 0)})
            QTest::mouseClick(box.get(), Qt::LeftButton, c.modifiers, p);
        EXPECT_EQ(box->plainClicks() + box->shiftClicks(), 0);
        for (int i = 0; i < DialogAbout::kUnlockCount - 1; ++i)
            QTest::mouseClick(box.get(), Qt::LeftButton, c.modifiers, QPoint(39, 29));
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->plainClicks() + box->shiftClicks(), DialogAbout::kUnlockCount - 1);
        EXPECT_EQ(debug.count() + bench.count(), 0);
        QTest::mouseClick(box.get(), Qt::LeftButton, c.modifiers,
                          QPoint(2, 2)); // (0, 0) would mean the centre
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(debug.count(), c.debug ? 1 : 0);
        EXPECT_EQ(bench.count(), c.debug ? 0 : 1);
    }
    // Plain and Shift presses count apart, and a new box counts from 0.
    auto box = Shown();
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(box.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        QTest::mouseClick(box.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(1, 1));
    }
    EXPECT_EQ(box->plainClicks(), 4);
    EXPECT_EQ(box->shiftClicks(), 4);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(Shown()->plainClicks(), 0);
}

} // namespace

// At its own size the box is the picture's width and 600 high, and the credits fill what the picture, the
// label and the OK button leave: no empty band below the buttons.
TEST_F(AboutBox, TheCreditsFillTheBox)
{
    DialogAbout box(nullptr);
    box.show();
    box.resize(box.sizeHint().expandedTo(box.minimumSizeHint()));
    QApplication::processEvents();
    const auto* buttons = box.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_GE(box.height(), 600);
    EXPECT_GE(box.width(), 360); // the about picture
    EXPECT_GE(buttons->geometry().bottom(), box.height() - 12);
    EXPECT_GE(box.creditsBox()->height(), box.height() / 2);
}
