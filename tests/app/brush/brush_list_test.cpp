// The brush list panel: the current brush, binding, stepping, adding, copying and deleting.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include "app/brush_editor/dialog_brush_edit.h"
#include "app/panels/brush_thumb_worker.h"
#include "engine/document/engine.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/app/brush/brush_fixture.h"
#include "tests/app/shell/bomb_files.h"
#include "tests/formats/codec/picture_fixture.h"
#include "tests/support/process_memory.h"

namespace vesk::test {
namespace {

using BrushList = BrushFixture;

// SetBrush brings any index into range before it binds: with twelve brushes -5 becomes 0 and 1000
// becomes 11. With no brush at all the index is -1, and activeBrush() falls back to the control's
// pen brush, so callers still get a brush to work with.
TEST_F(BrushList, SetBrushClampsTheIndexAndAnEmptyListLeavesThePen)
{
    Fill(12);
    const struct
    {
        int asked, active;
    } cases[] = {{-5, 0}, {1000, 11}, {4, 4}};
    for (const auto& c : cases) {
        list->SetBrush(c.asked);
        EXPECT_EQ(list->ActiveIndex(0), c.active) << c.asked;
        EXPECT_EQ(list->activeBrush(), &list->Items(0)[size_t(c.active)].brush) << c.asked;
    }
    // The records are cleared directly, without a list command, so the index still holds 4 from
    // the last case. The -1 below is therefore the work of SetBrush(0).
    list->Items(0).clear();
    list->SetBrush(0);
    EXPECT_EQ(list->ActiveIndex(0), -1);
    EXPECT_EQ(list->activeBrush(), AM()->Control()->PenBrush());
}

// Whether SetCurrentBrush applied the brush or skipped it is read from the debug lines: one "Brush
// Not Changed" means skipped, none means applied. The log is cleared before each checked call so
// that the count covers that call alone.
TEST_F(BrushList, SetCurrentBrushSkipsOnlyWhatIsReallyUnchanged)
{
    Fill(3);
    debug.clear();
    // This first call already counts as a repeat, which means the brush has been applied by the
    // time Fill returns.
    list->SetCurrentBrush();
    EXPECT_EQ(Count(QStringLiteral("Brush Not Changed")), 1);

    // Another tool mode applies the same brush again.
    AM()->Tool()->SetBrushDot();
    debug.clear();
    list->SetCurrentBrush();
    EXPECT_EQ(Count(QStringLiteral("Brush Not Changed")), 0);
    // Going back to the pen and applying once more makes brush 0 the remembered one again, so the
    // deletion below is the only change the last check can react to.
    AM()->Tool()->SetBrushPen();
    list->SetCurrentBrush();

    // Deleting brush 0 puts brush 1 at the remembered address: it must be applied, not taken as unchanged.
    const CBrushInfo* address = &list->Items(0)[0].brush;
    list->DeleteBrush(0);
    // This is the premise of the case: the later records moved down in place, so comparing
    // addresses alone would find nothing new. If the storage had moved, the checks below would
    // pass without proving anything.
    ASSERT_EQ(&list->Items(0)[0].brush, address);
    // Deleting drops the remembered pointer, and that is what makes the next call apply b1
    // although its address equals that of the deleted b0.
    EXPECT_EQ(list->RememberedBrush(), nullptr);
    debug.clear();
    list->SetCurrentBrush();
    EXPECT_EQ(Count(QStringLiteral("Brush Not Changed")), 0);
    EXPECT_EQ(AM()->Control()->BrushInfo()->name, L"b1");
}

// Both types at 1 bind slot 3 and both at 0 bind slot 0. View type 2 is stored and reported by
// GetViewType, yet ShownList keeps pointing at the last valid slot.
TEST_F(BrushList, SetViewTypeBindsTheSlotOfViewAndListType)
{
    Fill(2);
    list->Items(3).push_back(CBrushListItem());
    list->SetListType(1);
    list->SetViewType(1);
    EXPECT_EQ(list->ShownList(), &list->Items(3));
    list->SetViewType(2);
    EXPECT_EQ(list->GetViewType(), 2);
    EXPECT_EQ(list->ShownList(), &list->Items(3)) << "an unknown view type keeps the binding";
    list->SetListType(0);
    list->SetViewType(0);
    EXPECT_EQ(list->ShownList(), &list->Items(0));
}

TEST_F(BrushList, NextAndPreviousStopAtTheEnds)
{
    Fill(3);
    const struct
    {
        int from;
        bool next;
        int to;
    } cases[] = {{2, true, 2}, {0, false, 0}, {-1, true, 0}, {1, true, 2}, {2, false, 1}};
    for (const auto& c : cases) {
        // The index is written through the returned reference because SetBrush would clamp the -1
        // case to 0. From -1, NextBrush goes to 0; from 2, the last of three, it stays at 2.
        list->ActiveIndex(0) = c.from;
        c.next ? list->NextBrush() : list->PrevBrush();
        EXPECT_EQ(list->ActiveIndex(0), c.to) << c.from << (c.next ? " next" : " prev");
    }
    list->Items(0).clear();
    // The index is still 1 from the last case, so stepping in an empty list has to reset it to -1
    // and must not touch a record.
    list->NextBrush();
    EXPECT_EQ(list->ActiveIndex(0), -1);
    list->PrevBrush();
    EXPECT_EQ(list->ActiveIndex(0), -1);
}

// One step is 0.05, as 0.5 down to 0.45 shows. From 0.03 a full step down would give -0.02, so it
// stops at 0; from 0.98 a step up would give 1.03, so it stops at 1.
TEST_F(BrushList, OpacityStepsClampAtBothEnds)
{
    Fill(1);
    const struct
    {
        double from;
        bool up;
        double to;
    } cases[] = {{0.98, true, 1.0}, {1.0, true, 1.0}, {0.03, false, 0.0}, {0.5, false, 0.45}};
    for (const auto& c : cases) {
        list->activeBrush()->alpha = c.from;
        c.up ? list->OpacityUp() : list->OpacityDown();
        // Steps of 0.05 have no exact binary form, so the result is compared within a tolerance.
        EXPECT_NEAR(list->activeBrush()->alpha, c.to, 1e-9) << c.from;
    }
}

TEST_F(BrushList, AddedBrushesGoAfterTheActiveOneIntoItsGroup)
{
    Fill(6, {-1, -1, 2, 2, 2, -1}, 3);
    // Brush 3 belongs to group 2, and so does brush 4. The new brush goes to index 4, between the
    // two, and takes group 2, which keeps the members of the group next to each other.
    list->SetBrush(3);
    list->AddBrushNormal();
    ASSERT_EQ(list->Items(0).size(), 7u);
    EXPECT_EQ(list->Items(0)[4].brush.name, L"NONAME");
    EXPECT_EQ(list->Items(0)[4].brush.group, 2);
    EXPECT_EQ(list->ActiveIndex(0), 4);
    // Inserting can move the records in memory, so the active pointer is checked against the new
    // address as well as the index. The editor's pointer below is checked for the same reason.
    EXPECT_EQ(list->activeBrush(), &list->Items(0)[4].brush);
    ASSERT_NE(list->GetEditDialog(), nullptr);
    EXPECT_TRUE(list->EditDialogVisible());
    EXPECT_EQ(GetBrushEdit()->BrushInfo(), &list->Items(0)[4].brush);
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("BrushNew.xml"))) << "the lists are saved";

    // Unified brushes are brushes like any other.
    list->AddBrushUnified();
    // The first added brush became active at index 4, so this one follows it at 5.
    ASSERT_EQ(list->Items(0).size(), 8u);
    EXPECT_TRUE(list->Items(0)[5].brush.IsUnified());
    EXPECT_EQ(list->ActiveIndex(0), 5);
}

// The copy takes index 5, the place of the active brush, and pushes the original to 6. Name and
// group are equal, so the unique id is what tells the two apart.
TEST_F(BrushList, DuplicateGoesInPlaceWithItsOwnId)
{
    Fill(10, {-1, -1, -1, -1, -1, 1}, 2);
    list->SetBrush(5);
    list->DuplicateActiveBrush();
    ASSERT_EQ(list->Items(0).size(), 11u);
    // The references are taken after the insertion, since one taken earlier could point at a
    // record that has moved.
    const CBrushInfo& copy = list->Items(0)[5].brush;
    const CBrushInfo& original = list->Items(0)[6].brush;
    EXPECT_EQ(copy.name, L"b5");
    EXPECT_EQ(original.name, L"b5");
    EXPECT_EQ(copy.group, 1);
    EXPECT_EQ(original.group, 1);
    EXPECT_NE(copy.uniqueId, original.uniqueId);
    EXPECT_EQ(list->ActiveIndex(0), 5);
    EXPECT_EQ(list->activeBrush(), &copy);
}

// The active brush is deleted along with the selected ones: with 3 active and 2 and 4 selected,
// the order is 4, 3, 2. Going from the back keeps the lower indexes valid while records are being
// erased. Afterwards b1, the brush before the gap, is active.
TEST_F(BrushList, DeleteRemovesTheSelectionFromTheBackAndKeepsOne)
{
    Fill(6);
    list->SetBrush(3);
    list->Items(0)[2].selected = true;
    list->Items(0)[4].selected = true;
    debug.clear();
    list->DeleteBrush();
    // The deletion order is read from the log; 13 is the length of the prefix "DeleteBrush: ", so
    // only the index is left.
    QStringList order;
    for (const QString& line : debug)
        if (line.startsWith(QStringLiteral("DeleteBrush: "))) order << line.mid(13);
    EXPECT_EQ(order, (QStringList{"4", "3", "2"}));
    EXPECT_EQ(Names(), (QStringList{"b0", "b1", "b5"}));
    EXPECT_EQ(list->ActiveIndex(0), 1);
    EXPECT_EQ(list->activeBrush()->name, L"b1");

    // With the whole list selected the command deletes nothing at all, so it does not leave an
    // empty list.
    for (auto& item : list->Items(0))
        item.selected = true;
    list->DeleteBrush();
    EXPECT_EQ(list->Items(0).size(), 3u) << "every brush selected: nothing goes";
}

// Brushes a and b share tip.png, while c names a file through "../". Each delete below takes the
// first record, so a, b and c go in that order and the tip loses its users one at a time.
TEST_F(BrushList, DeleteRemovesAFileOnlyWithItsLastUserAndOnlyInsideItsFolder)
{
    const TBrushFolders f = WidgetBrushList::Folders();
    WritePng(f.bitmap + QStringLiteral("tip.png"));
    WritePng(root + QStringLiteral("outside.png"));
    Fill(0);
    auto& items = list->Items(0);
    for (const char* name : {"a", "b", "c"}) {
        CBrushListItem item;
        WidgetBrush::InitBitmapBrush(&item.brush, QStringLiteral("tip.png"), QString::fromLatin1(name));
        items.push_back(item);
    }
    // The third brush was first set up with tip.png like the others. Setting it up again takes it
    // out of the count of that file's users, which makes the count 2 and not 3.
    WidgetBrush::InitBitmapBrush(&items[2].brush, QStringLiteral("../outside.png"), QStringLiteral("c"));
    list->SetBrush(0);

    debug.clear();
    list->DeleteBrush(0);
    EXPECT_TRUE(QFile::exists(f.bitmap + QStringLiteral("tip.png")));
    // The users are counted with the deleted brush included: a and b make 2, so the file stays. At
    // the next delete b is the only user left and the file goes.
    EXPECT_TRUE(debug.contains(QStringLiteral("2 Brushes Using: tip.png"))) << debug.join('\n').toStdString();
    EXPECT_TRUE(debug.contains(QStringLiteral("No Texture")));

    list->DeleteBrush(0);
    EXPECT_FALSE(QFile::exists(f.bitmap + QStringLiteral("tip.png")));
    EXPECT_TRUE(debug.contains(QStringLiteral("Material Removed: tip.png")));

    list->DeleteBrush(0);
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("outside.png")))
        << "a name leaving the folder is never removed";
    // A delete by index may take the last brush, unlike the delete of a whole selection, which
    // keeps the list when every brush is selected.
    EXPECT_TRUE(list->Items(0).empty());
}

// DeleteAll clears the groups and the files in the brush folders too, then puts one unified brush
// in slot 0 and one unified eraser in slot 2, makes the new brush active and saves the lists.
TEST_F(BrushList, DeleteAllLeavesOneUnifiedBrushAndEraserAndEmptyFolders)
{
    Fill(4, {0, 0}, 1);
    list->Items(2).push_back(CBrushListItem());
    const TBrushFolders f = WidgetBrushList::Folders();
    WritePng(f.bitmap + QStringLiteral("x.png"));
    WriteText(f.script + QStringLiteral("x.bs"), "function main() return 0 end");
    list->DeleteAll();
    ASSERT_EQ(list->Items(0).size(), 1u);
    ASSERT_EQ(list->Items(2).size(), 1u);
    EXPECT_TRUE(list->Items(0)[0].brush.IsUnified());
    EXPECT_TRUE(list->Items(2)[0].brush.IsUnified());
    EXPECT_TRUE(list->Items(2)[0].brush.unified.Eraser());
    EXPECT_TRUE(list->Groups(0).empty());
    for (const QString& folder : {f.bitmap, f.texture, f.script, f.path})
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << folder.toStdString();
    EXPECT_EQ(list->activeBrush(), &list->Items(0)[0].brush);
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("BrushNew.xml")));
}

TEST_F(BrushList, EditsWaitForThumbnailsRenderingFromTheList)
{
    Fill(8);
    // The two rounds ask for 76 thumbnails, so the 64 images are reused from the 65th request on.
    // By then the edits in between have waited for the earlier renders, and no two renders share
    // an image.
    std::vector<CImage32> images(64);
    QString query = QStringLiteral("b");
    list->SetSearchSource([&] { return query; });
    size_t next = 0;
    // Each edit below moves or frees records while the pool renders thumbnails of them.
    auto render = [&] {
        for (CBrushListItem& item : list->Items(0))
            GetBrushThumbAsync(&item.brush, &images[next++ % images.size()], 1, nullptr);
    };
    for (int round = 0; round < 2; ++round) {
        render();
        // Each edit runs straight after a batch was queued, while the pool may still be reading
        // the records by address. An edit that did not wait first would pull them away from under
        // the workers.
        list->AddBrushNormal();
        render();
        list->DuplicateActiveBrush();
        render();
        list->DeleteBrush();
        render();
        list->ApplySearch();
    }
    // The last batch may still be writing into the local images, so the pool has to run empty
    // before the checks and before the images go out of scope.
    while (BrushThumbAsyncCount() != 0)
        QThread::msleep(1);
    // Each round adds one brush, duplicates it and deletes one of the two, a gain of one: 8 + 2 =
    // 10. The search for "b" finds the eight brushes b0 to b7.
    EXPECT_EQ(list->Items(0).size(), 10u);
    EXPECT_EQ(list->Items(1).size(), 8u) << "the added brushes are named NONAME";
    EXPECT_EQ(list->activeBrush(), &list->Items(0)[size_t(list->ActiveIndex(0))].brush);

    // A thumbnail held mid-render: the delete command declines instead of waiting.
    CImage32 held;
    {
        // Holding this mutex keeps the queued thumbnail unfinished. A delete that waited for it
        // would never return, because this same thread owns the lock. The image is declared
        // outside the block, since the render completes after the lock is released.
        std::lock_guard<std::mutex> lock(gBrushThumbMutex);
        GetBrushThumbAsync(&list->Items(0)[0].brush, &held, 1, nullptr);
        list->DeleteActiveBrush();
        EXPECT_EQ(list->Items(0).size(), 10u);
    }
    while (BrushThumbAsyncCount() != 0)
        QThread::msleep(1);
    list->DeleteActiveBrush();
    EXPECT_EQ(list->Items(0).size(), 9u);
}

// A brush whose tip or texture file cannot be read (a PNG declaring 16384² and a JPEG declaring 30000² in a
// few kilobytes, a cut file, brush documents damaged or too large to be read flat) is said with that file
// when the painter picks it, costing what the file's header says; the brush is picked and keeps what its
// record names. A name holding "%2" is said as it is, not filled with a figure.
TEST_F(BrushList, PickingABrushWhoseTipCannotBeReadSaysWhichFileAndWhy)
{
    // Rows 1 to 8 get one unreadable file each; row 0 stays as it is for the check at the end.
    Fill(9);
    QDir().mkpath(WidgetBrushList::Folders().bitmap);
    QDir().mkpath(WidgetBrushList::Folders().texture);
    // Noise hardly compresses, so a cut at three fifths of the file falls within the pixel data:
    // the header still promises 256 rows, but some of them are missing.
    const QByteArray noise = GreyPng1(256, 256, Noise);
    for (const char* name : {"bomb.png", "bomb%2.png"})
        WriteText(WidgetBrushList::Folders().bitmap + QString::fromLatin1(name),
                  GreyPng1(16384, 16384, nullptr));
    WriteText(WidgetBrushList::Folders().texture + QStringLiteral("cut.png"),
              noise.left(noise.size() * 3 / 5));
    const vesk_picture_test::TBytes jpeg = vesk_picture_test::JpegDeclaring(
        vesk_picture_test::Jpeg(64, 64, 1, false, [](int x, int y) { return uint8_t(x ^ y); }), 30000, 30000);
    WriteText(WidgetBrushList::Folders().bitmap + QStringLiteral("huge.jpg"),
              QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())));
    WriteText(WidgetBrushList::Folders().bitmap + QStringLiteral("junk.qvp"),
              "no document at all, only words");
    for (const QString& folder : {WidgetBrushList::Folders().bitmap, WidgetBrushList::Folders().texture}) {
        // Our own documents whose canvas would be a gigabyte flat, a few kilobytes in their files: a colour
        // layer for the tip, a grey one (what a texture is read from) for the texture.
        CDovidEngineParam param;
        CDovidEngine doc(param);
        if (folder == WidgetBrushList::Folders().bitmap)
            doc.InitializeARGB(16000, 16000);
        else
            doc.Initialize(16000, 16000, kLayer8Bpp);
        CQVISaveInfo info;
        ASSERT_TRUE(CDovidFileQVP::Save(&doc, (folder + QStringLiteral("huge.qvp")).toStdWString(), &info));
        if (folder == WidgetBrushList::Folders().bitmap) {
            ASSERT_TRUE(
                QFile::copy(folder + QStringLiteral("huge.qvp"), folder + QStringLiteral("huge%2.qvp")));
        }
    }
    const struct
    {
        int row;
        const wchar_t* tip;
        const wchar_t* texture;
        QString path;
        // A part of the expected message. The "%2" rows include the name and the size, because a
        // text filled in by a second arg() call would put a figure where the name has "%2". It is
        // read as UTF-8 because of the "×".
        const char* told;
    } rows[] = {
        {1, L"bomb.png", L"", WidgetBrushList::Folders().bitmap + QStringLiteral("bomb.png"),
         "at most 2048 pixels a side"},
        {2, L"", L"cut.png", WidgetBrushList::Folders().texture + QStringLiteral("cut.png"),
         "of its 256 rows are missing"},
        {3, L"huge.jpg", L"", WidgetBrushList::Folders().bitmap + QStringLiteral("huge.jpg"),
         "at most 2048 pixels a side"},
        {4, L"junk.qvp", L"", WidgetBrushList::Folders().bitmap + QStringLiteral("junk.qvp"),
         "could not be read as a picture"},
        {5, L"huge.qvp", L"", WidgetBrushList::Folders().bitmap + QStringLiteral("huge.qvp"),
         "is 16000 × 16000 pixels: a brush document may have at most"},
        {6, L"", L"huge.qvp", WidgetBrushList::Folders().texture + QStringLiteral("huge.qvp"),
         "is 16000 × 16000 pixels: a brush document may have at most"},
        {7, L"bomb%2.png", L"", WidgetBrushList::Folders().bitmap + QStringLiteral("bomb%2.png"),
         "bomb%2.png is 16384 × 16384 pixels: a brush picture may be at most 2048 pixels a side"},
        {8, L"huge%2.qvp", L"", WidgetBrushList::Folders().bitmap + QStringLiteral("huge%2.qvp"),
         "huge%2.qvp is 16000 × 16000 pixels: a brush document may have at most"},
    };
    for (const auto& row : rows) {
        CBrushInfo& b = list->Items(0)[size_t(row.row)].brush;
        b.SetType(int(kBrushUnified));
        b.unified.SetDest(CBrushUnified::kDestColor);
        CBrushUnifiedStroke& s = b.unified.strokes[0];
        // An empty name leaves the tip untouched, so each row has exactly one file that cannot be
        // read and should give exactly one message.
        if (*row.tip) {
            s.Tip(0)->SetType(CBrushUnifiedTip::kTypeBmp);
            s.Tip(0)->SetFile(row.tip);
        }
        s.textureEnabled = *row.texture != 0;
        s.textureFile = row.texture;
    }
    dock->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock.get()));
    const int height = list->Model().HL();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        modal.clearSeen();
        // The peak is reset before the click, so the high-water mark minus the resident size
        // before it is what the click cost at its worst, in KiB, divided down to MiB. Decoding
        // 16384 × 16384 pixels at one byte each would alone take 256 MiB, far over the limit of 64
        // times kShadowFactor.
        ResetPeakMemory();
        const int64_t before = StatusKiB("VmRSS");
        // The click goes to the middle of the row: row 3 is hit at 3.5 row heights.
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(40, height * row.row + height / 2));
        const int64_t growthMB = (StatusKiB("VmHWM") - before) / 1024;
        EXPECT_LE(growthMB, int64_t(64 * kShadowFactor));
        EXPECT_EQ(list->activeBrush(), &list->Items(0)[size_t(row.row)].brush);
        QStringList texts;
        for (const TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox")) texts << seen.text;
        ASSERT_EQ(texts.size(), 1) << texts.join(QStringLiteral(" | ")).toStdString();
        // The whole path is compared and not just the name, since huge.qvp exists in both the
        // bitmap and the texture folder and the message must say which one is meant.
        EXPECT_TRUE(texts[0].contains(QDir::toNativeSeparators(row.path))) << texts[0].toStdString();
        EXPECT_TRUE(texts[0].contains(QString::fromUtf8(row.told))) << texts[0].toStdString();
    }
    // A brush whose files read is picked without a word.
    modal.clearSeen();
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(40, height / 2));
    EXPECT_EQ(list->activeBrush(), &list->Items(0)[0].brush);
    EXPECT_TRUE(modal.seen().empty());
}

TEST_F(BrushList, ClicksPickTheBrushAndADoubleClickOpensTheEditor)
{
    Fill(5);
    dock->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock.get()));
    // The row height is read once the window is exposed, so the click points match the rows as
    // they are laid out.
    const int row = list->Model().HL();
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(40, row * 2 + row / 2));
    EXPECT_EQ(list->ActiveIndex(0), 2);
    EXPECT_EQ(list->activeBrush(), &list->Items(0)[2].brush);
    // A single click only picks; the editor stays closed until the double click below.
    EXPECT_FALSE(list->EditDialogVisible());
    // A double click: its first click picks the row, the second opens the editor on it.
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(40, row * 3 + row / 2));
    QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(40, row * 3 + row / 2));
    EXPECT_EQ(list->ActiveIndex(0), 3);
    ASSERT_TRUE(list->EditDialogVisible());
    EXPECT_EQ(GetBrushEdit()->BrushInfo(), &list->Items(0)[3].brush);
    list->ToggleEditDialog();
    EXPECT_FALSE(list->EditDialogVisible());
}

} // namespace
} // namespace vesk::test
