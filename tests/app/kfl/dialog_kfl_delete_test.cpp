// The removal dialog of saved filters reports each removal by the index the entry had, and deletes
// nothing itself.
#include "app/kfl/dialog_kfl_delete.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/app/support/ui_harness.h"

namespace {

class DialogKFLDeleteTest : public vesk::test::UiTest
{
};

TEST_F(DialogKFLDeleteTest, RemovalsReportTheIndexBeforeEachRemoval)
{
    DialogKFLDelete dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Deleting a Saved KFL Filter"));
    EXPECT_EQ(dialog.removeButton()->text(), QStringLiteral("Delete"));
    EXPECT_FALSE(dialog.removeButton()->isEnabled());
    dialog.Init({"first", "second", "third"});
    EXPECT_TRUE(dialog.removeButton()->isEnabled());
    dialog.show();
    QSignalSpy deleted(&dialog, &DialogKFLDelete::kflDeleted);

    QTest::mouseClick(dialog.removeButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.removeButton(), Qt::LeftButton);
    ASSERT_EQ(deleted.count(), 2);
    EXPECT_EQ(deleted.at(0).at(0).toInt(), 0);
    EXPECT_EQ(deleted.at(1).at(0).toInt(), 0);
    ASSERT_EQ(dialog.combo()->count(), 1);
    EXPECT_EQ(dialog.combo()->itemText(0), QStringLiteral("third"));
    EXPECT_TRUE(dialog.removeButton()->isEnabled());

    // The last one: the button goes off, and a click that still arrives reports nothing.
    QTest::mouseClick(dialog.removeButton(), Qt::LeftButton);
    EXPECT_EQ(deleted.count(), 3);
    EXPECT_FALSE(dialog.removeButton()->isEnabled());
    dialog.onRemove();
    EXPECT_EQ(deleted.count(), 3);

    // A later entry is reported by its own index.
    dialog.Init({"a", "b", "c"});
    dialog.combo()->setCurrentIndex(2);
    QTest::mouseClick(dialog.removeButton(), Qt::LeftButton);
    EXPECT_EQ(deleted.last().at(0).toInt(), 2);
    dialog.Init({});
    EXPECT_EQ(dialog.combo()->count(), 0);
    EXPECT_FALSE(dialog.removeButton()->isEnabled());
}

TEST_F(DialogKFLDeleteTest, OkAndCancelOnlyCloseAndThePlaceIsKept)
{
    for (QDialogButtonBox::StandardButton which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
        DialogKFLDelete dialog(nullptr);
        dialog.Init({"one", "two"});
        QSignalSpy deleted(&dialog, &DialogKFLDelete::kflDeleted);
        dialog.show();
        QTest::mouseClick(dialog.removeButton(), Qt::LeftButton);
        dialog.move(123, 77);
        auto* box = dialog.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(box);
        QTest::mouseClick(box->button(which), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), which == QDialogButtonBox::Ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(deleted.count(), 1);
        EXPECT_EQ(dialog.combo()->count(), 1);
    }
    // The next dialog opens where the last one was closed.
    DialogKFLDelete next(nullptr);
    next.show();
    EXPECT_EQ(next.pos(), QPoint(123, 77));
}

} // namespace
