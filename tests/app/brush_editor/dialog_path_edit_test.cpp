/*
 * Drives the path dialog through its own widgets and checks the outcome in those widgets and in
 * the files of the path folder. The fixture supplies that folder, and a queue of answers for the
 * modal windows that a click on the add button opens. An answer has to be queued before the click,
 * because the click does not return until the question is closed. The combo box, the grid and the
 * file list are compared by one shared row number, in which row 0 is the dashes with an empty
 * path.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/brush_editor/brush_pickers.h"
#include "app/brush_editor/dialog_path_edit.h"
#include "tests/app/brush/brush_fixture.h"

namespace vesk::test {
namespace {

class DialogPathEditTest : public BrushFixture
{
protected:
    // The tests append file names directly to this string, so it has to end with a separator.
    DialogPathEditTest() { folder = WidgetBrushList::Folders().path; }

    static QStringList Items(QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    // A file that cannot be opened reads as empty, so a comparison with non-empty text also proves
    // that the file exists.
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The next name dialog gets this name typed over its selected default, and OK.
    void AnswerName(const QString& name)
    {
        // The name is captured by value because the answer runs later, after this method has
        // returned.
        modal.answer([name](QWidget* w) {
            auto* ask = qobject_cast<DialogPathEditSave*>(w);
            ASSERT_NE(ask, nullptr) << w->metaObject()->className();
            QTest::keyClicks(ask->name, name);
            ask->accept();
        });
    }
    // Cells count from 0, row by row. With a thumb size of 40 and 3 columns, cell 4 is column 1,
    // row 1, and the click lands at its centre, (60, 60).
    void ClickCell(DialogPathEdit& d, int cell)
    {
        const int t = d.list->ThumbSize();
        int columns = 1;
        d.list->NumWidth(&columns, nullptr);
        const QPoint p(t * (cell % columns) + t / 2, t * (cell / columns) + t / 2);
        QTest::mouseMove(d.list, p);
        QTest::mouseClick(d.list, Qt::LeftButton, {}, p);
    }

    QString folder;
};

TEST_F(DialogPathEditTest, TheLibraryListsTheFolderIgnoringCaseAfterDashes)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QFile::remove(folder + name);
    {
        // Even an empty folder gives row 0. The inner scope destroys this dialog before the files
        // are written.
        DialogPathEdit empty;
        EXPECT_EQ(Items(empty.combo), QStringList{"------"});
        EXPECT_EQ(empty.list->paths, QStringList{QString()});
    }
    WriteText(folder + "b.txt", "M 0 0 L 1 1");
    WriteText(folder + "A.txt", "M 0 0 L 2 2");
    WriteText(folder + "c", "M 0 0 L 3 3"); // put there by hand, without the suffix
    // The hidden file, the subfolder and the link to a file outside the folder must all stay out
    // of the list.
    WriteText(folder + ".hidden", "M 9 9");
    QDir().mkpath(folder + "sub");
    WriteText(root + "outside.txt", "M 8 8");
    ASSERT_TRUE(QFile::link(root + "outside.txt", folder + "link.txt"));
    DialogPathEdit d;
    EXPECT_EQ(Items(d.combo), (QStringList{"------", "A.txt", "b.txt", "c"}));
    EXPECT_EQ(d.list->paths, (QStringList{QString(), "M 0 0 L 2 2", "M 0 0 L 1 1", "M 0 0 L 3 3"}));

    // The combo box and the grid choose the same entries.
    d.resize(800, 600);
    d.show();
    d.combo->setFocus();
    // Two steps down lead from row 0 to row 2, which is b.txt.
    QTest::keyClick(d.combo, Qt::Key_Down);
    QTest::keyClick(d.combo, Qt::Key_Down);
    EXPECT_EQ(d.edit->toPlainText(), QStringLiteral("M 0 0 L 1 1"));
    EXPECT_EQ(d.list->selected, 2);
    ClickCell(d, 3);
    EXPECT_EQ(d.edit->toPlainText(), QStringLiteral("M 0 0 L 3 3"));
    EXPECT_EQ(d.list->selected, 3);
    EXPECT_EQ(d.status->text(), QStringLiteral("-----"));
    // Cell 0 carries the empty path, so choosing it clears the editor.
    ClickCell(d, 0);
    EXPECT_TRUE(d.edit->toPlainText().isEmpty());
    d.edit->setPlainText(QStringLiteral("not a path"));
    EXPECT_EQ(d.status->text(), QStringLiteral("* SVG path not parsed correctly"));
    d.hide();
    QFile::remove(folder + "link.txt");
}

// Lines are joined with a space, the file is the text alone, the new entry shows at once, an existing
// name is refused, and a typed name cannot leave the folder.
TEST_F(DialogPathEditTest, AddingStoresThePathUnderTheTypedName)
{
    DialogPathEdit d;
    d.resize(800, 600);
    d.show();
    d.edit->setPlainText(QStringLiteral("M 0 0 L 10\n5 Z"));
    EXPECT_EQ(d.getPathString(), QStringLiteral("M 0 0 L 10 5 Z"));

    modal.answer([](QWidget* w) {
        auto* ask = qobject_cast<DialogPathEditSave*>(w);
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->focusWidget(), ask->name);
        EXPECT_EQ(ask->name->selectedText(), ask->name->text());
        bool digits = false;
        // The suggested name is the current time in seconds; a few seconds of difference are
        // allowed because the clock runs on between the naming and this check.
        const qint64 seconds = ask->name->text().toLongLong(&digits);
        EXPECT_TRUE(digits);
        EXPECT_LE(std::abs(seconds - QDateTime::currentSecsSinceEpoch()), 5);
        ask->reject();
    });
    QTest::mouseClick(d.addButton, Qt::LeftButton);
    // Nothing left in the queue proves that the name dialog came up; otherwise the checks inside
    // the answer would never have run.
    EXPECT_EQ(modal.pending(), 0);

    AnswerName(QStringLiteral("shape"));
    QTest::mouseClick(d.addButton, Qt::LeftButton);
    EXPECT_EQ(Read(folder + "shape.txt"), QByteArray("M 0 0 L 10 5 Z"));
    EXPECT_TRUE(Items(d.combo).contains(QStringLiteral("shape.txt")));
    EXPECT_EQ(d.combo->currentIndex(), 0);
    // The row is looked up rather than fixed, since it depends on what else the folder holds.
    const int row = int(Items(d.combo).indexOf(QStringLiteral("shape.txt")));
    ASSERT_EQ(d.list->paths.size(), d.combo->count());
    EXPECT_EQ(d.list->paths[row], QStringLiteral("M 0 0 L 10 5 Z"));
    EXPECT_EQ(d.list->entries.size(), size_t(d.combo->count()));
    EXPECT_EQ(d.edit->toPlainText(), QStringLiteral("M 0 0 L 10\n5 Z")) << "the editor keeps its text";

    d.edit->setPlainText(QStringLiteral("M 1 1 L 2 2"));
    modal.clearSeen();
    // One click brings two windows here, the name dialog and then the refusal, so two answers are
    // queued in that order and the message is the second one seen.
    AnswerName(QStringLiteral("shape"));
    modal.pressButton(QMessageBox::Ok);
    QTest::mouseClick(d.addButton, Qt::LeftButton);
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_EQ(modal.seen()[1].text, QStringLiteral("Cannot add file because the same file name exists."));
    EXPECT_EQ(Read(folder + "shape.txt"), QByteArray("M 0 0 L 10 5 Z"));

    const struct
    {
        const char* typed;
        const char* stored;
    } names[] = {{"../up", "__up.txt"}, {"a/b", "a_b.txt"}, {".dot", "_dot.txt"}};
    // Each round adds the text set before the refused attempt, which the editor still holds. The
    // stored names have no slash and no leading dot.
    for (const auto& n : names) {
        AnswerName(QString::fromLatin1(n.typed));
        QTest::mouseClick(d.addButton, Qt::LeftButton);
        EXPECT_EQ(Read(folder + n.stored), QByteArray("M 1 1 L 2 2")) << n.typed;
        EXPECT_TRUE(Items(d.combo).contains(QString::fromLatin1(n.stored)));
    }
    // A file here would mean that "../up" had been followed as a step out of the folder.
    EXPECT_FALSE(QFile::exists(root + "up.txt"));

    // An empty text adds nothing and asks nothing.
    d.edit->clear();
    modal.clearSeen();
    QTest::mouseClick(d.addButton, Qt::LeftButton);
    EXPECT_TRUE(modal.seen().empty());
    d.hide();
}

} // namespace
} // namespace vesk::test
