// The brush dock as the program's start-up makes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/canvas/widget_canvas.h"
#include "app/document/dialog_new.h"
#include "app/document/new_standard.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "tests/app/support/ui_harness.h"

namespace {

// The main windows of the other tests load the lists from the same data folder: what these tests save
// goes again with them.
class MainWindowDockBrush : public vesk::test::UiTest
{
protected:
    // Removing the files before the test body builds its window makes the lists load as on a first
    // start, whatever an earlier test saved. A missing file only makes QFile::remove return false,
    // which is ignored here.
    MainWindowDockBrush() { RemoveLists(); }
    ~MainWindowDockBrush() override { RemoveLists(); }
    static void RemoveLists()
    {
        for (const char* name : {"BrushNew.xml", "EraserNew.xml", "BrushNewTmp.xml", "EraserNewTmp.xml"})
            QFile::remove(vesk::AQ()->dataFolder + QLatin1String(name));
    }
};

TEST_F(MainWindowDockBrush, StartUpMakesTheDockLoadsTheListsAndAppliesTheActiveBrush)
{
    const QString base = vesk::AQ()->dataFolder;
    QDir().mkpath(base);
    {
        // The window lives in an inner scope so that its destruction comes before the last
        // expectation; dock, frame and list must not be used after that brace.
        MainWindow window;
        WidgetBrush* dock = Man()->Brush();
        ASSERT_NE(dock, nullptr);
        auto* frame = qobject_cast<QDockWidget*>(dock->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->objectName(), QStringLiteral("DockBrush"));
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Brush"));
        WidgetBrushList* list = dock->List();
        EXPECT_EQ(list->Items(0).size(), 41u) << "no list files and no built-in sets: the presets";
        EXPECT_EQ(list->Items(2).size(), 7u);
        // Addresses are compared: the engine points at the list's own entry and holds no copy.
        // That is why it has to drop this pointer when the window goes, as the end of the test
        // checks.
        EXPECT_EQ(vesk::AM()->Control()->BrushInfo(), &list->Items(0)[0].brush);
        EXPECT_EQ(WidgetBrushList::Folders().bitmap, base + QStringLiteral("brush_bitmap/"));
        // The size and opacity controls show the applied brush from the start.
        ASSERT_NE(Man()->BrushControl(), nullptr);
        // The expected text cuts the fraction off instead of rounding, so a size of 9.8 would have
        // to show as 9.
        EXPECT_EQ(Man()->BrushControl()->sizeEdit->text(),
                  QString::number(int(std::trunc(list->Items(0)[0].brush.curSize))));

        // No save is asked for after this call, so the file has to be written by adding the brush
        // itself.
        list->AddBrushNormal();
        EXPECT_TRUE(QFile::exists(base + QStringLiteral("BrushNew.xml")));
    }
    EXPECT_EQ(vesk::AM()->Control()->BrushInfo(), vesk::AM()->Control()->PenBrush())
        << "the engine lets go of the lists with the window";
}

void NewCanvas(vesk::test::CModalAnswerer& modal, MainWindow& w, int width, int height)
{
    // The answer is registered before onFileNew because the dialog is modal and has to be filled
    // in while that call is still running. The sizes are captured by value. A failed ASSERT_TRUE
    // leaves only the lambda, not the test.
    modal.answer([=](QWidget* widget) {
        auto* d = qobject_cast<DialogNew*>(widget);
        ASSERT_TRUE(d);
        d->tabs->setCurrentIndex(DialogNew::TabStandard);
        d->standard->setWidth(width);
        d->standard->setHeight(height);
        d->accept();
    });
    w.onFileNew();
}

TEST_F(MainWindowDockBrush, TheCanvasBecomesABrushUpToOneThousandPixels)
{
    MainWindow w;
    w.resize(900, 700);
    w.show();
    WidgetBrushList* list = Man()->Brush()->List();
    const size_t before = list->Items(0).size();
    // One pixel over the limit of 1024 in width alone; the height of 10 is well within it, so a
    // single side is enough to refuse the canvas.
    NewCanvas(modal, w, 1025, 10);
    ASSERT_NE(w.AC(), nullptr);
    // Queued ahead of AddBrushCanvas, whose message box would otherwise have nobody to press Ok.
    modal.pressButton(QMessageBox::Ok);
    list->AddBrushCanvas(0);
    EXPECT_EQ(list->Items(0).size(), before);
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_EQ(modal.seen().back().text, QStringLiteral("Please keep the width and height within 1024 px"));

    NewCanvas(modal, w, 64, 48);
    // Stops here if the small canvas did not become the active one, since the next call would then
    // still meet the one 1025 pixels wide.
    ASSERT_EQ(w.AC()->Canvas()->Engine()->Width(), 64);
    list->AddBrushCanvas(0);
    ASSERT_EQ(list->Items(0).size(), before + 1);
    const vesk::CBrushInfo* brush = list->activeBrush();
    // Only the shape of the name is checked: groups of four, two and two digits, an underscore and
    // six digits. The anchors refuse anything before or after it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}$"))
                    .match(QString::fromStdWString(brush->name))
                    .hasMatch())
        << QString::fromStdWString(brush->name).toStdString();
    // The stroke tip keeps a bare file name, so the bitmap folder, which ends in a slash, is put
    // in front to find the file on disk.
    const QString tip = QString::fromStdWString(brush->unified.strokes[0].Tip(0)->file);
    EXPECT_TRUE(tip.endsWith(QStringLiteral(".qvp")));
    EXPECT_TRUE(QFile::exists(WidgetBrushList::Folders().bitmap + tip));
}

} // namespace

TEST_F(MainWindowDockBrush, TheBrushMenuOpensAndClosesTheEditorOnTheCurrentBrush)
{
    QDir().mkpath(vesk::AQ()->dataFolder);
    MainWindow window;
    WidgetBrushList* list = Man()->Brush()->List();
    QAction* edit = window.form()->action_BrushEdit;
    edit->trigger();
    DialogBrushEdit* editor = GetBrushEdit();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(edit->isChecked());
    // The editor works on the list's own brush object, so the pointers must be equal and not just
    // the contents.
    EXPECT_EQ(editor->BrushInfo(), list->activeBrush());
    EXPECT_EQ(editor->nameEdit->text(), QString::fromStdWString(list->activeBrush()->name));

    // The editor follows the current brush while it is open.
    list->SetBrush(1);
    EXPECT_EQ(editor->BrushInfo(), &list->Items(0)[1].brush);

    edit->trigger();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(edit->isChecked());
}

namespace {

// The tops of the list's rows as the widget draws them: the lines of the row border's grey that run across
// the whole row.
std::vector<int> RowTops(WidgetBrushList* list)
{
    // A fixed 32-bit format makes pixel() return opaque values that compare directly with qRgb.
    const QImage image = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The scan leaves out a strip at the left and the scroll bar with a small margin at the right,
    // so neither can interrupt a border line.
    const int from = vesk::CDovid::MagInt(20) + 2, to = image.width() - list->ScrollBar()->width() - 3;
    std::vector<int> tops;
    for (int y = 0; y < image.height(); ++y) {
        // With an empty range the inner loop would test no pixel and each y would pass as a line;
        // starting from false prevents that.
        bool line = to > from;
        for (int x = from; line && x <= to; ++x)
            line = image.pixel(x, y) == qRgb(0x80, 0x80, 0x80);
        // A border one pixel high; a grey run is the list's outside.
        if (line && (tops.empty() || tops.back() != y - 1)) tops.push_back(y);
        // A run of adjacent grey lines collapses into its last one: grey at 10, 11 and 12 first
        // stores 10, then moves it to 11 and to 12, leaving one entry.
        if (line && !tops.empty() && tops.back() == y - 1) tops.back() = y;
    }
    return tops;
}

// Takes the distance between the second and third tops, because the first may belong to the grey
// outside the rows. Tops at 0, 35 and 70 give 35. With fewer than three it returns -1, which
// matches no expected height.
int RowHeight(WidgetBrushList* list)
{
    const std::vector<int> tops = RowTops(list);
    return tops.size() >= 3 ? tops[2] - tops[1] : -1;
}

// Lets the list's timer make the thumbnails of the rows it drew.
void LetThumbnailsCome()
{
    for (int i = 0; i < 12; ++i) {
        QTest::qWait(50);
        QApplication::processEvents();
    }
}

} // namespace

// Brush > Simple Brush List Display (hidden in the menu, reached by its action) draws the list in compact
// rows without thumbnails and back; every start shows the normal rows with thumbnails again.
TEST_F(MainWindowDockBrush, TheSimpleDisplayDrawsCompactRowsUntilTheNextStart)
{
    QDir().mkpath(vesk::AQ()->dataFolder);
    const int compact = vesk::CDovid::MagInt(20), normal = vesk::CDovid::MagInt(35);
    {
        MainWindow window;
        window.show();
        WidgetBrushList* list = Man()->Brush()->List();
        list->parentWidget()->show();
        // Room for about twelve normal rows gives RowHeight the three tops it needs.
        list->resize(list->width(), 12 * normal);
        list->repaint();
        LetThumbnailsCome();
        EXPECT_EQ(RowHeight(list), normal);
        vesk::CBrushInfo* first = &list->Items(0)[0].brush;
        int slot = -1;
        EXPECT_NE(list->Model().GetCache(first, &slot, false, nullptr), nullptr) << "no thumbnail was made";

        QAction* simple = window.form()->action_BrushListSimple;
        // Emitting the signal by hand runs the menu's refresh of its actions without opening a
        // popup.
        Q_EMIT window.form()->menu_Brush->aboutToShow();
        EXPECT_FALSE(simple->isVisible());
        EXPECT_FALSE(simple->isChecked());
        simple->trigger();
        list->repaint();
        LetThumbnailsCome();
        EXPECT_EQ(RowHeight(list), compact);
        // The same brush had a thumbnail above, so the switch must have dropped it, and the wait
        // before this check gives the timer time to make a new one if it still did.
        EXPECT_EQ(list->Model().GetCache(first, &slot, false, nullptr), nullptr)
            << "a thumbnail in compact rows";
        Q_EMIT window.form()->menu_Brush->aboutToShow();
        EXPECT_TRUE(simple->isChecked());

        simple->trigger();
        list->repaint();
        EXPECT_EQ(RowHeight(list), normal);
        // The window is left in the simple display on purpose: only then does the second window
        // show that the choice is not carried over.
        simple->trigger();
        EXPECT_TRUE(list->IsSimple());
    }
    MainWindow window;
    window.show();
    WidgetBrushList* list = Man()->Brush()->List();
    EXPECT_FALSE(list->IsSimple());
    list->resize(list->width(), 12 * normal);
    list->repaint();
    EXPECT_EQ(RowHeight(list), normal);
}
