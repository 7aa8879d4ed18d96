/*
 * Exercises the thumbnail grid and the material picker: the grid's cell arithmetic, its
 * time-limited thumbnail building, and the choices that travel from a picker back into the open
 * editor and its brush. Tests that build thumbnails fill a bare WidgetThumbList by hand, give it
 * as many entries as names or paths and call Resize before UpdateView. The gallery and add tests
 * start from an editor opened by the fixture and set the answer to a modal dialog before the click
 * that opens it. Building reads the list's clock, so the number of thumbnails finished in one pass
 * is exact.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/brush_editor/brush_pickers.h"
#include "engine/base/ui_draw.h"
#include "tests/app/brush_editor/brush_editor_fixture.h"

namespace vesk::test {
namespace {

class BrushPickers : public BrushEditorFixture
{
protected:
    static void Hover(QWidget* w, QPoint p)
    {
        // No button is held, so this is a plain hover and not a drag. sendEvent delivers it at
        // once, and its effect can be checked on the next line.
        QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A clock that moves 10 ms at every read.
    static uint64_t Stepping() { return TestClock::now += 10; }
};

TEST_F(BrushPickers, TheGridHasItsRowsAndDescribesTheHoveredFile)
{
    const QString folder = WidgetBrushList::Folders().bitmap;
    WritePng(folder + QStringLiteral("a.png"), 8, 6);
    DialogBrushMaterial picker;
    WidgetThumbList list;
    // The grid writes the hovered file's description into the info label of the picker set here.
    list.material = &picker;
    list.Initialize(64);
    list.names << QStringLiteral("a.png");
    for (int i = 1; i < 10; ++i)
        list.names << QStringLiteral("missing%1.png").arg(i);
    list.entries.resize(10);
    // Of these 286 pixels the grid keeps 20 out of the columns: 266 / 64 gives 4 columns and 10
    // pixels left over.
    list.resize(4 * 64 + 20 + 10, 300);
    list.Resize();
    int columns = 0, leftover = 0, rows = 0, rest = 0;
    list.NumWidth(&columns, &leftover);
    list.NumHeight(&rows, &rest);
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(leftover, 10);
    EXPECT_EQ(rows, 3);
    // The rest is the number of items in the last, partly filled row: 10 items in rows of 4 leave
    // 2.
    EXPECT_EQ(rest, 2);
    EXPECT_TRUE(list.UpdateView(WidgetThumbList::kBitmaps));

    Hover(&list, QPoint(10, 10));
    EXPECT_EQ(list.hover, 0);
    EXPECT_EQ(picker.info->text(),
              QStringLiteral("a.png (8 * 6)  ") +
                  WidgetThumbList::SizeText(uint64_t(QFileInfo(folder + "a.png").size())));
    ASSERT_TRUE(list.entries[0].thumb);
    // The image is 8 by 6, so the scale is 64 / 8 = 8 and the thumbnail becomes 64 by 48.
    EXPECT_EQ(list.entries[0].thumb->Width(), 64) << "the longer side becomes the cell";
    EXPECT_EQ(list.entries[0].thumb->Height(), 48);
    EXPECT_EQ(list.entries[1].thumb->Width(), 1) << "a file that does not read is an empty cell";
    EXPECT_TRUE(list.entries[1].ready);

    // Column 2 of row 2 is index 2 * 4 + 2 = 10, one past the last item, 9.
    Hover(&list, QPoint(2 * 64 + 5, 2 * 64 + 5));
    EXPECT_EQ(list.hover, -1) << "the cells after the last item";
    EXPECT_EQ(picker.info->text(), QStringLiteral("-----"));
    // Column 4 of row 0 would compute to index 4, a real item at the start of the next row, so the
    // column has to be checked before the index.
    Hover(&list, QPoint(4 * 64 + 5, 5));
    EXPECT_EQ(list.hover, -1) << "past the last column";
}

TEST_F(BrushPickers, FileSizesReadInKilobytesUpToOneMebibyteLessOne)
{
    // Both sides of each step are covered. Kilobytes round down, so 1023 bytes read as 0 and
    // 0xFFFFF bytes as 1023; from 0x100000 on the text is in megabytes with two decimals.
    const struct
    {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"}, {1023, "0 KB"}, {0xFFFFF, "1023 KB"}, {0x100000, "1.00 MB"}, {5767168, "5.50 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(WidgetThumbList::SizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST_F(BrushPickers, ATickStopsBuildingAfterItsBudget)
{
    // Each read now costs 10 ms, which makes the budget run out after a fixed number of entries,
    // however fast the machine is.
    WidgetBrushList::SetClock(&BrushPickers::Stepping);
    WidgetThumbList list;
    list.Initialize(64);
    for (int i = 0; i < 12; ++i)
        list.names << QStringLiteral("n%1.txt").arg(i);
    list.entries.resize(12);
    // Twelve items fill exactly three rows of four, and the height shows all three, so only the
    // budget can hold an entry back.
    list.resize(4 * 64 + 20, 3 * 64);
    list.Resize();
    const auto readyCount = [&] {
        return std::count_if(list.entries.begin(), list.entries.end(), [](const auto& e) { return e.ready; });
    };
    EXPECT_EQ(list.surface.Width(), 4 * 64);
    EXPECT_EQ(list.surface.Height(), 3 * 64);
    EXPECT_TRUE(list.UpdateView(WidgetThumbList::kBitmaps));
    EXPECT_EQ(readyCount(), 4) << "entries begun at 10, 20, 30 and 40 ms; the fifth check reads 50";
    EXPECT_TRUE(list.UpdateView(WidgetThumbList::kBitmaps));
    EXPECT_EQ(readyCount(), 8);
    EXPECT_TRUE(list.UpdateView(WidgetThumbList::kBitmaps));
    EXPECT_EQ(readyCount(), 12);
    // False tells the caller that the pass built nothing. The files do not exist, yet their
    // entries count as done and are not tried again.
    EXPECT_FALSE(list.UpdateView(WidgetThumbList::kBitmaps)) << "nothing left to build";
    // The clock belongs to the class and not to this list, so it would outlive the test.
    WidgetBrushList::SetClock(&TestClock::Read);
}

TEST_F(BrushPickers, PathCellsFillTheShapeIntoMostOfTheCell)
{
    WidgetThumbList list;
    list.Initialize(64);
    // One closed square, one empty path and one that does not parse; the last two must still end
    // up as plain background cells.
    list.paths << QStringLiteral("M0 0 L10 0 L10 10 L0 10 Z") << QString() << QStringLiteral("A 1 2");
    list.entries.resize(3);
    list.resize(4 * 64 + 20, 64);
    list.Resize();
    EXPECT_TRUE(list.UpdateView(WidgetThumbList::kPaths));
    const TBpp32 fore = CDovidUI::BrushColorFore(), back = CDovidUI::BrushColorBG();
    const CImage32& square = *list.entries[0].thumb;
    ASSERT_EQ(square.Width(), 64);
    EXPECT_EQ(square.PixelAddress(32, 32)->Word(), fore.Word());
    // The square is scaled to 0.85 * 64 = 54.4 pixels and centred, leaving a margin of 4.8: column
    // 6 is inside it, column 3 outside.
    EXPECT_EQ(square.PixelAddress(6, 32)->Word(), fore.Word()) << "85 % of 64 reaches from 4.8 to 59.2";
    EXPECT_EQ(square.PixelAddress(3, 32)->Word(), back.Word());
    EXPECT_EQ(square.PixelAddress(60, 60)->Word(), back.Word());
    for (int i : {1, 2})
        for (int y = 0; y < 64; y += 9)
            EXPECT_EQ(list.entries[size_t(i)].thumb->PixelAddress(y, y)->Word(), back.Word()) << i;
}

TEST_F(BrushPickers, TheGalleryPicksAFileAndAClickOutsideKeepsTheChoice)
{
    const QString folder = WidgetBrushList::Folders().bitmap;
    WritePng(folder + QStringLiteral("a.png"));
    WritePng(folder + QStringLiteral("b.png"));
    Brush().SetType(int(kBrushBitmap));
    Brush().unified.strokes[0].TipAlloc(0)->SetFile(L"a.png");
    DialogBrushEdit* d = Open();
    ASSERT_TRUE(d->bmpCombo->isVisible());
    // Entry 0 stands before the two files, so a.png is 1 and b.png is 2, in the combo and in the
    // picker's list alike.
    ASSERT_EQ(d->bmpCombo->count(), 3);
    EXPECT_EQ(d->bmpCombo->currentIndex(), 1);

    const auto clickAt = [](QPoint p) {
        return [p](QWidget* w) {
            auto* picker = qobject_cast<DialogBrushMaterial*>(w);
            ASSERT_TRUE(picker);
            EXPECT_EQ(picker->list->names.size(), 3);
            EXPECT_EQ(picker->list->selected, 1);
            Hover(picker->list, p);
            QTest::mouseClick(picker->list, Qt::LeftButton, Qt::NoModifier, p);
            // A click that picks nothing leaves the picker open; it has to be closed here or the
            // modal call would not return.
            if (picker->isVisible()) picker->reject();
        };
    };
    // The list has three names, in columns 0 to 2, so column 3 of the first row is empty.
    const QPoint empty(64 * 3 + 5, 5);
    modal.answer(clickAt(empty));
    QTest::mouseClick(d->galleryButton, Qt::LeftButton);
    EXPECT_EQ(d->bmpCombo->currentIndex(), 1);
    EXPECT_EQ(Brush().unified.strokes[0].Tip(0)->File(), L"a.png");

    modal.answer(clickAt(QPoint(64 * 2 + 5, 5)));
    QTest::mouseClick(d->galleryButton, Qt::LeftButton);
    EXPECT_EQ(d->bmpCombo->currentIndex(), 2);
    EXPECT_EQ(Brush().unified.strokes[0].Tip(0)->File(), L"b.png");
    EXPECT_TRUE(d->revertButton->isEnabled());
}

TEST_F(BrushPickers, AddRefreshesTheMaterialNamesAndClearsTheSelection)
{
    const QString folder = WidgetBrushList::Folders().bitmap;
    WritePng(folder + QStringLiteral("a.png"));
    // The file lies outside the bitmap folder, so it can appear in the names only by being added.
    const QString outside = root + QStringLiteral("new.png");
    WritePng(outside);
    Brush().SetType(int(kBrushBitmap));
    DialogBrushEdit* d = Open();
    DialogBrushMaterial picker(d);
    picker.brushEdit = d;
    for (const QString& name : d->imageEntries)
        picker.list->names << name;
    // Index 1 is a.png now, but the new file takes that index after the add. A selection kept by
    // number would point at the wrong file, hence the -1 below.
    picker.list->selected = 1;
    modal.chooseFile(outside);
    QTest::mouseClick(picker.addButton, Qt::LeftButton);
    EXPECT_EQ(picker.list->selected, -1);
    ASSERT_EQ(picker.list->names.size(), 3);
    // Only the ending is compared, because the added file gets a prefix before its own name.
    EXPECT_TRUE(picker.list->names[1].endsWith(QStringLiteral("_new.png")))
        << picker.list->names[1].toStdString();
    EXPECT_EQ(picker.list->names[2], QStringLiteral("a.png"));
    EXPECT_EQ(int(picker.list->entries.size()), 3);
    EXPECT_EQ(d->bmpCombo->count(), 3) << "the editor's image combo has the new file too";
}

} // namespace
} // namespace vesk::test
