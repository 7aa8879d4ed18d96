#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/dialogs/dialog_timeline.h"
#include "tests/app/support/ui_harness.h"

namespace {

class TimelineSize : public vesk::test::UiTest
{
protected:
    TimelineSize() { d.initResolution(1000, 500, 350); }
    static void Type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    DialogTimeline d{nullptr};
};

// Constrained proportions: a typed side rewrites the other in its own unit; "%" on both copies the text.
TEST_F(TimelineSize, ConstrainedSidesFollowEachOther)
{
    EXPECT_TRUE(d.checkConstrain->isChecked());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Image Size"));
    Type(d.editWidth, QStringLiteral("300"));
    EXPECT_EQ(d.editHeight->text(), QStringLiteral("150"));
    // The height edit was rewritten, not typed: its unit change still shows the last typed height.
    d.comboHeightUnit->setCurrentIndex(1);
    EXPECT_EQ(d.editHeight->text(), QStringLiteral("100"));
    d.comboHeightUnit->setCurrentIndex(0);
    Type(d.editHeight, QStringLiteral("333"));
    EXPECT_EQ(d.editWidth->text(), QStringLiteral("666"));

    d.comboWidthUnit->setCurrentIndex(1);
    d.comboHeightUnit->setCurrentIndex(1);
    Type(d.editWidth, QStringLiteral("50"));
    EXPECT_EQ(d.editHeight->text(), QStringLiteral("50"));
    EXPECT_EQ(d.getWidth(), 500);
    EXPECT_EQ(d.getHeight(), 250);

    // Unconstrained: the other side stays.
    d.checkConstrain->setChecked(false);
    Type(d.editWidth, QStringLiteral("20"));
    EXPECT_EQ(d.editHeight->text(), QStringLiteral("50"));
}

// Every unit reads back in pixels within 1 ... 20000; a unit change shows the current size in it.
TEST_F(TimelineSize, UnitsAndLimits)
{
    struct TCase
    {
        int unit;
        const char* text;
        int px;
    };
    const TCase cases[] = {{0, "0", 1},     {0, "-5", 1},   {0, "30000", 20000}, {0, "abc", 1},
                           {0, "640", 640}, {1, "10", 100}, {1, "9000", 20000},  {2, "2.54", 350},
                           {2, "1,5", 1},   {3, "2", 700},  {3, "0.5", 175},     {3, "1e9", 20000}};
    for (const TCase& c : cases) {
        d.comboWidthUnit->setCurrentIndex(c.unit);
        d.editWidth->setText(QLatin1String(c.text));
        EXPECT_EQ(d.getWidth(), c.px) << c.unit << " " << c.text;
    }
    d.comboWidthUnit->setCurrentIndex(0);
    d.editWidth->setText(QStringLiteral("1000"));
    d.comboWidthUnit->setCurrentIndex(2);
    EXPECT_EQ(d.editWidth->text(), QStringLiteral("7.26"));
    d.comboWidthUnit->setCurrentIndex(3);
    EXPECT_EQ(d.editWidth->text(), QStringLiteral("2.86"));
    d.editDpi->setText(QStringLiteral("x"));
    EXPECT_EQ(d.getDpi(), 0);
}

} // namespace
