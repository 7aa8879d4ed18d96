/*
 * Exercises the ways a painter changes the brush size or adds a ready-made brush: the palette, the
 * stroke preview and the dialogs, all working on the active brush of the list. A fixture builds
 * the panels and registers them with Man(), so that a size chosen in one panel also shows in the
 * size field of another. Results are read from the brush's curSize, from that field or from pixels
 * of the preview. The size list is static and shared by all palettes, so it is put back to its
 * defaults around each test.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "app/brush/brush_list_dialogs.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_preview.h"
#include "app/brush/widget_brush_size.h"
#include "tests/app/brush/brush_fixture.h"

namespace vesk::test {
namespace {

// The size palette, the stroke preview and the size controls they drive, registered with the panels.
class BrushSizePanels : public BrushFixture
{
protected:
    BrushSizePanels()
    {
        // The brushes come first, so that there is an active brush by the time the panels are
        // built and registered.
        Fill(3);
        WidgetBrushSize::SizeList() = WidgetBrushSize::DefaultBrushSizeList();
        control = std::make_unique<WidgetBrushControl>();
        preview = std::make_unique<WidgetBrushPreview>();
        palette = std::make_unique<WidgetBrushSize>();
        Man()->Init(nullptr, nullptr, nullptr, dock.get(), control.get(), preview.get(), palette.get(),
                    nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    ~BrushSizePanels() override
    {
        // The registration is undone in the destructor body because the panels, being members, are
        // destroyed right after it, and Man() would be left with pointers to freed widgets. The
        // dock belongs to the base fixture and stays registered.
        Man()->Init(nullptr, nullptr, nullptr, dock.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
        WidgetBrushSize::SizeList() = WidgetBrushSize::DefaultBrushSizeList();
    }
    // Asks the list anew on each call, so the pointer stays right after brushes have been added or
    // moved.
    CBrushInfo* Brush() { return list->activeBrush(); }

    std::unique_ptr<WidgetBrushControl> control;
    std::unique_ptr<WidgetBrushPreview> preview;
    std::unique_ptr<WidgetBrushSize> palette;
};

// The next size is the first one above the current size and the previous is the last one below it,
// so 11, which is not in the list, goes to 12 or 10. Where there is none the size stays: 0.3 is
// under the first entry and stays 0.3 on a step back.
TEST_F(BrushSizePanels, PreviousAndNextStepThroughTheList)
{
    const std::vector<double> defaults = WidgetBrushSize::DefaultBrushSizeList();
    ASSERT_EQ(defaults.size(), 28u);
    EXPECT_EQ(defaults.front(), 0.5);
    EXPECT_EQ(defaults.back(), 2000);
    const struct
    {
        double from, next, prev;
    } rows[] = {{10, 12, 7}, {11, 12, 10}, {2000, 2000, 1500}, {0.5, 0.7, 0.5}, {0.3, 0.5, 0.3}};
    for (const auto& r : rows) {
        Brush()->curSize = r.from;
        palette->nextSize();
        EXPECT_EQ(Brush()->curSize, r.next) << r.from;
        // The step forward has changed the size, so the starting value is set again before
        // stepping back.
        Brush()->curSize = r.from;
        palette->prevSize();
        EXPECT_EQ(Brush()->curSize, r.prev) << r.from;
    }
    // The size goes through the size controls, so their field follows.
    Brush()->curSize = 10;
    palette->nextSize();
    EXPECT_EQ(control->sizeEdit->text(), QStringLiteral("12"));
}

TEST_F(BrushSizePanels, ClickingACellAppliesItsSize)
{
    palette->resize(260, 200);
    palette->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette.get()));
    // The second cell of the first row holds 0.7; the tenth cell (second row, fifth column at 40 px) 10.
    const int cw = palette->model.SW(), ch = palette->model.SH();
    ASSERT_GE(palette->model.columns, 5);
    const int c = palette->model.columns;
    QTest::mouseMove(palette.get(), QPoint(cw + cw / 2, ch / 2));
    EXPECT_EQ(palette->hoveringBrushSize(), 0.7);
    QTest::mouseClick(palette.get(), Qt::LeftButton, Qt::NoModifier, QPoint(cw + cw / 2, ch / 2));
    EXPECT_EQ(Brush()->curSize, 0.7);
    const int k = 9; // 10 px
    // Column and row follow from the actual number of columns: with five, cell 9 is column 4 of
    // row 1, and a wider palette works as well.
    const QPoint p((k % c) * cw + cw / 2, (k / c) * ch + ch / 2);
    QTest::mouseMove(palette.get(), p);
    QTest::mouseClick(palette.get(), Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(Brush()->curSize, 10);
    // Outside the list nothing is hovered and nothing changes.
    QTest::mouseMove(palette.get(), QPoint(cw / 2, ch * 20));
    EXPECT_EQ(palette->hoveringBrushSize(), 0.0);
    QTest::mouseClick(palette.get(), Qt::LeftButton, Qt::NoModifier, QPoint(cw / 2, ch * 20));
    EXPECT_EQ(Brush()->curSize, 10);
}

TEST_F(BrushSizePanels, ThePreviewSplitsIntoSizeAndStrokeParts)
{
    preview->resize(1000, 100);
    // The widths and pixel positions below count device pixels, which equal widget units only at a
    // ratio of 1.
    ASSERT_EQ(preview->devicePixelRatioF(), 1.0);
    // A hidden widget gets no resize event from resize() until it is shown, so the event is sent
    // by hand to make the preview lay out its parts.
    QResizeEvent e(QSize(1000, 100), QSize());
    QApplication::sendEvent(preview.get(), &e);
    EXPECT_EQ(preview->Panel().Width(), 1000);
    EXPECT_EQ(preview->SizePart().Width(), 100);
    EXPECT_EQ(preview->StrokePart().Width(), 512);
    // The two parts take 612 of the 1000 pixels; the panel at x = 900 is plain grey.
    EXPECT_EQ(preview->Panel().PixelGet(900, 50).Word(), 0xff808080u);
}

TEST_F(BrushSizePanels, TheMarkShowsAChangedSizeAndAClickResetsIt)
{
    preview->resize(240, 80);
    QResizeEvent e(QSize(240, 80), QSize());
    QApplication::sendEvent(preview.get(), &e);
    // Dark pixels in the corner where the mark goes.
    const auto markPixels = [&] {
        int n = 0;
        for (int y = 1; y < 20; ++y)
            for (int x = 1; x < 16; ++x)
                if (preview->SizePart().PixelGet(x, y).r < 128) ++n;
        return n;
    };
    // The mark depends on size and curSize differing: 20 and 20 show nothing, 20 and 40 show it.
    Brush()->size = 20;
    Brush()->curSize = 20;
    preview->UpdateView();
    EXPECT_EQ(markPixels(), 0);
    Brush()->curSize = 40;
    preview->UpdateView();
    EXPECT_GT(markPixels(), 0);
    // Without a position the click lands in the middle of the widget, so it need not hit the mark.
    // It sets curSize back to size and redraws without a call to UpdateView here.
    QTest::mouseClick(preview.get(), Qt::LeftButton);
    EXPECT_EQ(Brush()->curSize, 20);
    EXPECT_EQ(markPixels(), 0);
    EXPECT_EQ(control->sizeEdit->text(), QStringLiteral("20"));
}

// Blank lines, text, zero, negative numbers and sizes over 2000 are dropped line by line without
// spoiling the rest. 2000 itself is allowed and 1e2 reads as 100. Order and duplicates are kept as
// typed, as in 12, 7, 12.
TEST_F(BrushSizePanels, TheSizeDialogReadsSizesLineByLine)
{
    const struct
    {
        const char* text;
        std::vector<double> sizes;
    } rows[] = {{"5\n\n3.5\n10", {5, 3.5, 10}},
                {"0\n-4\n2500\nabc", {}},
                {"2000\n2000.5\n1e2", {2000, 100}},
                {"12\n7\n12", {12, 7, 12}}};
    for (const auto& r : rows) {
        DialogBrushSize dialog;
        dialog.text->setPlainText(QString::fromLatin1(r.text));
        EXPECT_EQ(dialog.GetBrushSize(), r.sizes) << r.text;
    }
}

TEST_F(BrushSizePanels, TheSizeDialogShowsAndReplacesTheList)
{
    WidgetBrushSize::SizeList() = {1.5, 2000};
    // The answer has to be in place before onMenuEdit opens the dialog, because the call returns
    // only when the dialog has been closed.
    modal.answer([](QWidget* w) {
        auto* d = qobject_cast<DialogBrushSize*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->text->toPlainText(), QStringLiteral("1.5\n2000"));
        d->text->setPlainText(QStringLiteral("3\n1\nx"));
        d->accept();
    });
    palette->onMenuEdit();
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].title, QStringLiteral("Edit Brush Size"));
    EXPECT_EQ(WidgetBrushSize::SizeList(), (std::vector<double>{3, 1}));

    modal.answer([](QWidget* w) {
        auto* d = qobject_cast<DialogBrushSize*>(w);
        ASSERT_NE(d, nullptr);
        // The button fills in the defaults in the dialog only; rejecting it leaves the shared list
        // at 3 and 1.
        d->initButton->click();
        EXPECT_EQ(d->GetBrushSize(), WidgetBrushSize::DefaultBrushSizeList());
        d->reject();
    });
    palette->onMenuEdit();
    EXPECT_EQ(WidgetBrushSize::SizeList(), (std::vector<double>{3, 1}));
}

TEST_F(BrushSizePanels, TheGroupDialogProposesANumber)
{
    DialogBrushFolder dialog;
    bool ok = false;
    const int n = dialog.folderName().toInt(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 998);
    dialog.show();
    // The proposed name is selected when the dialog shows, so typing replaces it.
    EXPECT_EQ(dialog.nameEdit->selectedText(), dialog.folderName());
    dialog.hide();
}

// Each added brush becomes the active one, so the two dialogs chain: active 1 puts the pencil at
// 2, and the next brush goes to 3. The old b2 is pushed to the end.
TEST_F(BrushSizePanels, BothPresetDialogsAddAfterTheActiveBrush)
{
    list->SetBrush(1);
    {
        DialogBrushPreset dialog;
        ASSERT_EQ(dialog.combo->count(), 41);
        dialog.onComboSelect(int(WidgetBrushList::kPresetPencil));
        dialog.Add();
    }
    ASSERT_EQ(list->Items(0).size(), 4u);
    EXPECT_EQ(list->Items(0)[2].brush.name,
              WidgetBrushList::PresetName(WidgetBrushList::kPresetPencil).toStdWString());
    EXPECT_EQ(list->activeBrush(), &list->Items(0)[2].brush);
    {
        DialogBrushPreset2 dialog;
        ASSERT_EQ(dialog.combo->count(), 6);
        EXPECT_EQ(dialog.combo->itemText(0), QStringLiteral("---"));
        // The combo is left at its first entry, "---", and adding from there gives the unified
        // default pen.
        dialog.Add();
    }
    ASSERT_EQ(list->Items(0).size(), 5u);
    EXPECT_EQ(list->Items(0)[3].brush.name, L"Default Pen");
    EXPECT_TRUE(list->Items(0)[3].brush.IsUnified());
    EXPECT_EQ(Names().back(), QStringLiteral("b2"));
}

} // namespace
} // namespace vesk::test
