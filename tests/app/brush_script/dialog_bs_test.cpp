#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QUrl>

#include <memory>

#include "app/brush_script/brush_script_samples.h"
#include "app/brush_script/dialog_bs.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/code_editor.h"
#include "tests/app/brush/brush_fixture.h"

namespace vesk::test {
namespace {

// The editor over the brush dock's folders: its working file lives in the dock's brush-script folder.
class DialogBSTest : public BrushFixture
{
protected:
    DialogBSTest()
    {
        DialogBS::gPosInit = false;
        Fill(2);
        folder = WidgetBrushList::Folders().script;
    }
    ~DialogBSTest() override
    {
        if (dialog) dialog->hide();
    }

    DialogBS* Make()
    {
        dialog = std::make_unique<DialogBS>();
        return dialog.get();
    }
    DialogBS* Shown()
    {
        Make()->show();
        return dialog.get();
    }
    QString Tmp() const { return folder + QStringLiteral("_bs_editor.tmp"); }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The script is typed over whatever the editor holds, then run.
    void Run(const QString& script)
    {
        dialog->editor->setPlainText(script);
        QTest::mouseClick(dialog->execButton, Qt::LeftButton);
    }
    bool RanOk() const
    {
        const QString s = dialog->status->text();
        return s.startsWith(QStringLiteral("OK [")) && s.endsWith(QStringLiteral(" ms]"));
    }
    QColor StatusColour() const { return dialog->status->palette().color(QPalette::WindowText); }
    int VisibleRows() const
    {
        int n = 0;
        for (const WidgetBSParam::TRow& row : dialog->param->rows)
            n += row.name->isHidden() ? 0 : 1;
        return n;
    }
    // Where a check box without text takes a click.
    static QPoint Indicator(QCheckBox* box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    }
    void Drop(const QStringList& files)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the dialog: the application routes drops only inside a drag it runs itself.
        static_cast<QObject*>(dialog.get())->event(&drop);
    }

    QString folder;
    std::unique_ptr<DialogBS> dialog;
};

TEST_F(DialogBSTest, FirstShowWithoutAWorkingFileRunsTheDefaultScript)
{
    DialogBS* d = Shown();
    EXPECT_EQ(d->editor->toPlainText(), BrushScriptSample(kBrushScriptDefault));
    EXPECT_EQ(Read(Tmp()), QByteArray("function main( x, y, p )\n\n  bs_pixel_set( x,y, 0, 0, 0, 255 )\n"
                                      "  return 1\nend\n"));
    EXPECT_TRUE(RanOk()) << d->status->text().toStdString();
    EXPECT_EQ(StatusColour(), QColor(Qt::black));
    EXPECT_TRUE(d->saveButton->isEnabled());
    EXPECT_EQ(VisibleRows(), 0);
    EXPECT_TRUE(d->BrushInfo()->IsProgram());
    EXPECT_EQ(d->BrushInfo()->property.script, L"_bs_editor.tmp") << "a plain name in the script folder";
}

TEST_F(DialogBSTest, FirstShowWithAWorkingFileLoadsItWithoutRunning)
{
    WriteText(Tmp(), "function main( x, y, p )\n  return 1\nend\n");
    DialogBS* d = Shown();
    EXPECT_EQ(d->editor->toPlainText(), QStringLiteral("function main( x, y, p )\n  return 1\nend\n"));
    EXPECT_EQ(d->status->text(), QStringLiteral("---"));
    EXPECT_FALSE(d->saveButton->isEnabled());
    EXPECT_EQ(VisibleRows(), 0);
    ASSERT_GT(d->view->image.Width(), 9);
    EXPECT_EQ(d->view->image.PixelGet(0, 0).Word(), 0xFFFFFFFFu) << "the checkerboard";
    EXPECT_EQ(d->view->image.PixelGet(8, 0).Word(), 0xFFE8E8E8u);
    EXPECT_FALSE(d->BrushInfo()->IsProgram());

    // A later show initialises nothing again.
    d->editor->setPlainText(QStringLiteral("-- typed"));
    d->hide();
    d->show();
    EXPECT_EQ(d->editor->toPlainText(), QStringLiteral("-- typed"));
}

// Execute reads the declarations again: every parameter back to its default, the width to the script's
// size within the slider's range, while the record keeps the script's own size until a control is used.
TEST_F(DialogBSTest, ExecuteResetsParametersAndTheWidthToTheScriptsDefaults)
{
    DialogBS* d = Shown();
    const QString params = QStringLiteral("function param1()\n  return \"On\", 0, 1, 1\nend\n"
                                          "function param2()\n  return \"Amount\", 0, 2, 2\nend\n"
                                          "function main( x, y, p )\n  return 1\nend\n");
    const struct
    {
        const char* sizeFunction;
        int slider;
        double record;
    } cases[] = {
        {"function default_size()\n  return 300, 0\nend\n", 200, 300},
        {"function default_size()\n  return 0.5, 0\nend\n", 1, 0.5},
        {"", 10, 10},
    };
    for (const auto& c : cases) {
        Run(params + QString::fromLatin1(c.sizeFunction));
        ASSERT_TRUE(RanOk()) << d->status->text().toStdString();
        EXPECT_EQ(d->param->widthSlider->value(), c.slider) << c.sizeFunction;
        EXPECT_EQ(d->BrushInfo()->curSize, c.record);
        EXPECT_EQ(VisibleRows(), 2);
        const WidgetBSParam::TRow& check = d->param->rows[0];
        const WidgetBSParam::TRow& slider = d->param->rows[1];
        EXPECT_EQ(check.name->text(), QStringLiteral("On"));
        EXPECT_FALSE(check.check->isHidden());
        EXPECT_TRUE(check.slider->isHidden());
        EXPECT_TRUE(check.check->isChecked());
        EXPECT_EQ(check.value->text(), QStringLiteral("1"));
        EXPECT_FALSE(slider.slider->isHidden()) << "0-2 is a slider";
        EXPECT_TRUE(slider.check->isHidden());
        EXPECT_EQ(slider.slider->maximum(), 2);
        EXPECT_EQ(slider.value->text(), QStringLiteral("2"));

        // A click on the check box writes the panel into the record and redraws.
        QTest::mouseClick(check.check, Qt::LeftButton, {}, Indicator(check.check));
        EXPECT_EQ(check.value->text(), QStringLiteral("0"));
        EXPECT_EQ(d->BrushInfo()->property.slots[0].value, 0);
        EXPECT_EQ(d->BrushInfo()->curSize, double(c.slider));
        EXPECT_TRUE(RanOk());
    }
    // Keys move the slider without a redraw or a new label.
    QSlider* s = d->param->rows[1].slider;
    s->setFocus();
    QTest::keyClick(s, Qt::Key_Left);
    EXPECT_EQ(s->value(), 1);
    EXPECT_EQ(d->param->rows[1].value->text(), QStringLiteral("2"));
    EXPECT_EQ(d->BrushInfo()->property.slots[1].value, 2);
}

TEST_F(DialogBSTest, AnEmptyEditorRemovesTheWorkingFileAndTheRunFails)
{
    DialogBS* d = Shown();
    ASSERT_TRUE(QFile::exists(Tmp()));
    Run(QString());
    EXPECT_FALSE(QFile::exists(Tmp()));
    EXPECT_FALSE(RanOk());
    EXPECT_FALSE(d->status->text().isEmpty()) << "the host's error text";
    EXPECT_EQ(StatusColour(), QColor(Qt::red));
    EXPECT_FALSE(d->saveButton->isEnabled());
}

// The host's budget stops a script that never returns; the window shows its error and answers again.
TEST_F(DialogBSTest, ARunawayScriptEndsWithTheHostsError)
{
    DialogBS* d = Shown();
    // A loop of plain instructions; a hundred instructions that each build megabytes (memory stays far
    // below the cap, as each string is garbage by the next round), which an instruction count alone lets
    // run on every dab, or for ever in an endless loop; and a pattern that backtracks for ever inside one
    // call, at the top level of the script.
    const QString scripts[] = {
        QStringLiteral("function main( x, y, p )\n  while true do end\nend\n"),
        QStringLiteral(
            "function main( x, y, p )\n  for i = 1, 100 do local s = string.rep(\"x\", 4000000) end\nend\n"),
        QStringLiteral("local s = string.rep(\"a\", 3000) string.find(s, \".-.-.-.-b\")\n"),
    };
    for (const QString& script : scripts) {
        Run(script);
        EXPECT_TRUE(d->status->text().contains(QStringLiteral("instructions")))
            << script.toStdString() << ": " << d->status->text().toStdString();
        EXPECT_EQ(StatusColour(), QColor(Qt::red));
    }
    // The next script runs as usual.
    Run(BrushScriptSample(kBrushScriptDefault));
    EXPECT_TRUE(RanOk()) << d->status->text().toStdString();
}

TEST_F(DialogBSTest, EverySampleAsksLoadsAndRuns)
{
    DialogBS* d = Shown();
    for (int k = 0; k < kBrushScriptSampleCount; ++k) {
        modal.clearSeen();
        modal.pressButton(QMessageBox::Ok);
        d->sampleActions[k]->trigger();
        ASSERT_EQ(modal.seen().size(), 1u);
        EXPECT_EQ(modal.seen()[0].text,
                  Trans_StrKV(2020) + QStringLiteral("\n\n") + Trans_StrKV(BrushScriptSampleTitleId(k)));
        EXPECT_EQ(d->editor->toPlainText(), BrushScriptSample(k));
        EXPECT_EQ(Read(Tmp()), BrushScriptSample(k).toUtf8());
        EXPECT_TRUE(RanOk()) << "sample " << k << ": " << d->status->text().toStdString();
        EXPECT_TRUE(d->saveButton->isEnabled());
    }
    // The pen's switch is a check box, its size 12; the debug sample logs from its first call.
    d->sampleActions[3]->trigger(); // no answer queued: declined, nothing changes
    EXPECT_EQ(d->editor->toPlainText(), BrushScriptSample(7));
    modal.pressButton(QMessageBox::Ok);
    d->sampleActions[3]->trigger();
    EXPECT_EQ(d->param->rows[0].name->text(), QStringLiteral("Opacity by Pressure"));
    EXPECT_FALSE(d->param->rows[0].check->isHidden());
    EXPECT_EQ(d->param->widthSlider->value(), 12);
    modal.pressButton(QMessageBox::Ok);
    d->sampleActions[4]->trigger();
    EXPECT_TRUE(d->param->log->toPlainText().contains(QStringLiteral("main called: 0")))
        << d->param->log->toPlainText().toStdString();
}

TEST_F(DialogBSTest, DroppedScriptsRunInOrderAndTheLastStays)
{
    const QString drops = root + QStringLiteral("drops/");
    QDir().mkpath(drops);
    WriteText(drops + "A.BS", "function main( x, y, p )\n  bs_debug_log( \"first\" )\n  return 1\nend\n");
    WriteText(drops + "b.bs", "function main( x, y, p )\n  bs_debug_log( \"second\" )\n  return 1\nend\n");
    WriteText(drops + "c.txt", "not a script");
    DialogBS* d = Shown();
    d->editor->setPlainText(QStringLiteral("-- typed"));
    ASSERT_FALSE(d->saveButton->isEnabled());
    Drop({drops + "A.BS", drops + "b.bs", drops + "c.txt"});
    EXPECT_EQ(d->editor->toPlainText().toUtf8(), Read(drops + "b.bs"));
    EXPECT_EQ(Read(Tmp()), Read(drops + "b.bs"));
    EXPECT_TRUE(RanOk()) << d->status->text().toStdString();
    EXPECT_TRUE(d->param->log->toPlainText().startsWith(QStringLiteral("second")));
    EXPECT_TRUE(d->saveButton->isEnabled());
}

TEST_F(DialogBSTest, HidingWritesTheTypedText)
{
    DialogBS* d = Shown();
    d->editor->selectAll();
    QTest::keyClicks(d->editor, QStringLiteral("-- mine"));
    EXPECT_FALSE(d->saveButton->isEnabled());
    EXPECT_FALSE(d->param->widthSlider->isEnabled()) << "an edit disables the panel until a run";
    d->hide();
    EXPECT_EQ(Read(Tmp()), QByteArray("-- mine"));
    EXPECT_TRUE(d->saveButton->isEnabled());
}

// The working file cannot be written (a folder holds its name): the user is told and the save button
// stays off.
TEST_F(DialogBSTest, AWorkingFileThatCannotBeWrittenIsReported)
{
    DialogBS* d = Shown();
    ASSERT_TRUE(QFile::remove(Tmp()));
    ASSERT_TRUE(QDir().mkpath(Tmp()));
    modal.pressButton(QMessageBox::Ok);
    Run(QStringLiteral("function main( x, y, p )\n  return 1\nend\n"));
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, Trans_StrChild(3));
    EXPECT_FALSE(d->saveButton->isEnabled());
    EXPECT_FALSE(RanOk());
    QDir(Tmp()).removeRecursively();
}

} // namespace
} // namespace vesk::test
