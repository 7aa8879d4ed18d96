// The comic project dialogs: the project settings exchanged with a project, the new-page choice and the
// enabling rules of the sequential export.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "app/document/comic_guide_widget.h"
#include "app/document/project_dialogs.h"
#include "app/export/raster_option.h"
#include "app/panels/project_view.h"
#include "app/text/text_dialog.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

// The font list is set up before a test builds its first dialog. Each test gets its own project of
// 24 pages, the count that the page tests compare with.
class ProjectDialogs : public vesk::test::UiTest
{
protected:
    ProjectDialogs()
    {
        DialogText::InitFontList();
        project.SetPageNum(24);
    }
    CDovidProjectView project;
};

// Both fields are kept within 1 to 999. A number that is merely too high, like 1500, becomes 999,
// but 99999999999 does not fit an int, fails to parse and gives 1 like any other text.
TEST_F(ProjectDialogs, PageCountAndStartPageAreClamped)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] = {{"0", 1}, {"abc", 1}, {"", 1}, {"1500", 999}, {"99999999999", 1}, {"-3", 1}, {"24", 24}};
    DialogProject d(nullptr);
    for (const auto& c : cases) {
        d.page->pageNumEdit->setText(QString::fromLatin1(c.text));
        d.page->pageBeginEdit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(d.PageNum(), c.value) << c.text;
        EXPECT_EQ(d.PageBegin(), c.value) << c.text;
    }
}

// The page list is replaced only when the count differs: equal counts keep the pages' files.
TEST_F(ProjectDialogs, SetProjectKeepsThePagesOfAnEqualCount)
{
    // Page() counts from 0, so this is the fourth page. Its file name is the mark that shows
    // whether the page list was replaced.
    project.Page(3)->fileName = L"004.qvz";
    DialogProject d(nullptr);
    d.GetProject(&project);
    EXPECT_EQ(d.page->pageNumEdit->text(), QStringLiteral("24"));
    d.SetProject(&project);
    ASSERT_EQ(project.PageCount(), 24);
    EXPECT_EQ(project.Page(3)->fileName, L"004.qvz");
    d.page->pageNumEdit->setText(QStringLiteral("1500"));
    d.SetProject(&project);
    // 1500 is first limited to 999, which differs from 24. The list is therefore rebuilt, and the
    // page at index 3 has lost its file.
    EXPECT_EQ(project.PageCount(), 999);
    EXPECT_FALSE(project.Page(3)->Exists());
}

// GetProject() fills the widgets from the project and SetProject() writes them back, so a field
// must survive both directions. The extension is compared exactly: "QVP" selects entry 0 like an
// empty one, and is then written back as "qvz".
TEST_F(ProjectDialogs, FieldsRoundTrip)
{
    const struct
    {
        std::string ext;
        int index;
    } formats[] = {{"qvp", 1}, {"qvz", 0}, {"", 0}, {"QVP", 0}};
    for (const auto& f : formats) {
        project.ext = f.ext;
        DialogProject d(nullptr);
        d.GetProject(&project);
        EXPECT_EQ(d.page->formatCombo->currentIndex(), f.index) << f.ext;
        d.SetProject(&project);
        EXPECT_EQ(project.ext, f.index == 1 ? "qvp" : "qvz");
    }

    project.begin = 5;
    project.dir = 1;
    project.nombreInfo.position = 3;
    project.nombreInfo.adjustX = -7;
    project.nombreInfo.size = 14.0;
    project.nombreInfo.font = L"DejaVu Serif";
    DialogProject d(nullptr);
    d.GetProject(&project);
    EXPECT_EQ(d.page->pageBeginEdit->text(), QStringLiteral("5"));
    EXPECT_EQ(d.page->dirCombo->currentIndex(), 1);
    EXPECT_EQ(d.nombre->posCombo->currentText(), d.nombre->Str(74)) << "3 is Hidden";
    EXPECT_EQ(d.nombre->adjustXEdit->text(), QStringLiteral("-7"));
    EXPECT_EQ(d.nombre->fontCombo->currentText(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(d.nombre->sizeCombo->currentText(), QStringLiteral("14"));

    // The first entry of the position box stands for -1, so the stored position is not the combo
    // index.
    d.nombre->posCombo->setCurrentIndex(0);
    // Offsets are whole numbers cut towards zero: 2.7 becomes 2 and -1.5 becomes -1. The size
    // keeps its fraction.
    d.nombre->adjustXEdit->setText(QStringLiteral("2.7"));
    d.nombre->adjustYEdit->setText(QStringLiteral("-1.5"));
    d.nombre->sizeCombo->setEditText(QStringLiteral("10.5"));
    d.SetProject(&project);
    EXPECT_EQ(project.begin, 5);
    EXPECT_EQ(project.dir, 1);
    EXPECT_EQ(project.nombreInfo.position, -1);
    EXPECT_EQ(project.nombreInfo.adjustX, 2);
    EXPECT_EQ(project.nombreInfo.adjustY, -1);
    EXPECT_EQ(project.nombreInfo.size, 10.5);
    EXPECT_EQ(project.nombreInfo.font, L"DejaVu Serif");
    // The test sets neither edge value; these are what SetProject() leaves in the project.
    EXPECT_TRUE(project.nombreInfo.edgeEnabled);
    EXPECT_EQ(project.nombreInfo.edgePixel, 4);

    // Bad text is treated differently by field: the size keeps its previous 10.5, while the offset
    // is written as 0.
    d.nombre->sizeCombo->setEditText(QStringLiteral("abc"));
    d.nombre->adjustXEdit->setText(QStringLiteral("abc"));
    d.SetProject(&project);
    EXPECT_EQ(project.nombreInfo.size, 10.5) << "a size that is no number is ignored";
    EXPECT_EQ(project.nombreInfo.adjustX, 0);

    // A font the list lacks leaves the box on its first font.
    project.nombreInfo.font = L"No Such Family";
    // A new dialog is needed here, since the font box of the old one already stands on a family
    // that was found.
    DialogProject unknown(nullptr);
    unknown.GetProject(&project);
    EXPECT_EQ(unknown.nombre->fontCombo->currentIndex(), 0);
}

// The finish size, units and resolution come from the guide tab.
TEST_F(ProjectDialogs, GuideTabWritesTheProjectSize)
{
    // GetProject() is not called, so the values can only come from the guide tab's widgets. Width
    // and height carry separate units, and the two differ here so that a mix-up would show. The
    // resolution goes to two places, the project and its comicGuide, which is also marked as in
    // use.
    DialogProject d(nullptr);
    WidgetComicGuide* g = d.comic->guide;
    g->outerWidthEdit->setText(QStringLiteral("18.2"));
    g->outerHeightEdit->setText(QStringLiteral("25.7"));
    g->outerWidthUnit->setCurrentIndex(1);
    g->outerHeightUnit->setCurrentIndex(2);
    g->dpiCombo->setEditText(QStringLiteral("350"));
    d.SetProject(&project);
    EXPECT_EQ(project.width, 18.2);
    EXPECT_EQ(project.height, 25.7);
    EXPECT_EQ(project.unitX, 1);
    EXPECT_EQ(project.unitY, 2);
    EXPECT_EQ(project.dpi, 350);
    EXPECT_EQ(project.comicGuide.dpi, 350);
    EXPECT_TRUE(project.comicGuide.inUse);
}

// The tab index outlives the dialog: the first one is destroyed at the end of the inner scope, and
// the next one still opens on tab 2.
TEST_F(ProjectDialogs, TheLastTabIsShownNextTime)
{
    {
        DialogProject d(nullptr);
        d.tabs->setCurrentIndex(2);
    }
    DialogProject again(nullptr);
    EXPECT_EQ(again.tabs->currentIndex(), 2);
    // Puts the remembered tab back to the first, so that dialogs built by later tests do not start
    // on tab 2.
    again.tabs->setCurrentIndex(0);
}

// RadioIndex() gives the position of the checked button, or -1 when none is checked.
TEST_F(ProjectDialogs, NewPageChoice)
{
    DialogProjectNewPage d(nullptr);
    EXPECT_EQ(d.RadioIndex(), 0);
    d.radioNew->setChecked(true);
    EXPECT_EQ(d.RadioIndex(), 1);
    d.radioFile->setChecked(true);
    EXPECT_EQ(d.RadioIndex(), 2);
    // Qt does not let a checked button of an exclusive group be unchecked on its own, so
    // exclusivity is turned off to reach the state with no choice.
    d.radioFile->setAutoExclusive(false);
    d.radioFile->setChecked(false);
    EXPECT_EQ(d.RadioIndex(), -1);
}

// The page range is open only while not all pages are exported, so one click on checkAll enables
// both ends of it. The output box depends on the format alone: entry 1 disables it and entry 0
// brings it back.
TEST_F(ProjectDialogs, ExportEnablesTheRangeAndTheOutputBox)
{
    DialogProjectExport d(nullptr);
    EXPECT_FALSE(d.startCombo->isEnabled());
    EXPECT_FALSE(d.endCombo->isEnabled());
    EXPECT_TRUE(d.raster->comboOutput->isEnabled());
    d.checkAll->click();
    EXPECT_TRUE(d.startCombo->isEnabled());
    EXPECT_TRUE(d.endCombo->isEnabled());
    d.formatCombo->setCurrentIndex(1);
    EXPECT_FALSE(d.raster->comboOutput->isEnabled());
    d.formatCombo->setCurrentIndex(0);
    EXPECT_TRUE(d.raster->comboOutput->isEnabled());
}

} // namespace
