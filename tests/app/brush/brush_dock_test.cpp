// Brush set files, dropped files, the script trial, the search box and the button bar of the brush dock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QToolBar>

#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/resource/brush_xml.h"
#include "tests/app/brush/brush_fixture.h"
#include "tests/app/shell/bomb_files.h"
#include "tests/support/process_memory.h"

namespace vesk::test {
namespace {

using BrushDock = BrushFixture;

// A file that cannot be opened reads as an empty array, the same as an empty file, so a comparison
// with non-empty bytes also fails when the file is missing.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only the name differs from a default brush, and no picture goes along, so both folder arguments
// stay empty. The check is EXPECT_TRUE because a fatal assertion returns without a value and
// cannot be used in a function that returns a path.
QString WriteQvb(const QString& path, const wchar_t* name)
{
    CBrushInfo b;
    b.name = name;
    EXPECT_TRUE(CDovidFileQVB::Export(path.toStdWString(), b, L"", L""));
    return path;
}

// Every call moves the clock on by 1.5 s: each measured step of the script trial takes that long.
uint64_t SlowClock()
{
    // SetClock takes a plain function, so the time has to live in a static. It is never reset:
    // successive readings run 1500, 3000, 4500 and so on, and only their differences matter.
    static uint64_t t = 0;
    return t += 1500;
}

TEST_F(BrushDock, ExportAllNumbersEqualNamesAndKeepsNamesInsideTheFolder)
{
    Fill(0);
    // Two equal names need two files, and the third name would climb out of the target folder if
    // it were used as a path unchanged.
    for (const wchar_t* name : {L"Pen", L"Pen", L"../evil"}) {
        CBrushListItem item;
        item.brush.name = name;
        list->Items(0).push_back(item);
    }
    // This brush sits in list 2, not in the exported list 0. Neither the folder listing nor the
    // XML below may show it.
    list->Items(2).push_back(CBrushListItem());
    const QString out = root + "export";
    QDir().mkpath(out);
    ASSERT_TRUE(list->ExportAll(out));
    // The second "Pen" becomes Pen_2.qvb and "../evil" becomes __evil.qvb. Only the file names
    // change: the XML still carries the brush names as they were, so two entries are named "Pen".
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              (QStringList{"Pen.qvb", "Pen_2.qvb", "__evil.qvb", "_list.xml"}));
    // The export folder lies directly under root, so this is where an unchanged "../evil" would
    // have landed.
    EXPECT_FALSE(QFile::exists(root + "evil.qvb"));
    EXPECT_EQ(ReadAll(out + "/_list.xml"), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                                      "<QvbList>\n"
                                                      "    <Qvb file=\"Pen.qvb\" name=\"Pen\" />\n"
                                                      "    <Qvb file=\"Pen_2.qvb\" name=\"Pen\" />\n"
                                                      "    <Qvb file=\"__evil.qvb\" name=\"../evil\" />\n"
                                                      "</QvbList>\n"));

    // A folder that holds files asks first; Cancel writes nothing.
    modal.pressButton(QMessageBox::Cancel);
    // The four files of the first export are what makes the folder count as occupied. The refusal
    // shows as false, and the count of 4 shows that nothing was added.
    EXPECT_FALSE(list->ExportAll(out));
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 4);
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_EQ(modal.seen().back().text, QStringLiteral("file exits"));
}

TEST_F(BrushDock, ImportKeepsTheFileOrderAndAFileThatDoesNotReadAddsNothing)
{
    // b0 is ungrouped and b1 is in group 1. The group vector has only two entries, so b2 gets -1
    // from Fill.
    Fill(3, {-1, 1}, 2);
    list->SetBrush(1);
    QStringList files;
    for (const wchar_t* name : {L"one", L"two", L"three"})
        files << WriteQvb(root + QString::fromWCharArray(name) + ".qvb", name);
    const QString bad = root + "broken.qvb";
    WriteText(bad, "no brush here");
    // The order becomes one, broken, two, three. With the bad file in the middle, the test shows
    // that a failure does not stop the files after it.
    files.insert(1, bad);
    modal.pressButton(QMessageBox::Ok);
    list->ImportFiles(files);
    // The new brushes go in right behind the active b1 at index 1, so they take places 2 to 4 and
    // b2 moves to 5. They also take over b1's group.
    EXPECT_EQ(Names(), (QStringList{"b0", "b1", "one", "two", "three", "b2"}));
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(list->Items(0)[size_t(i)].brush.group, 1);
    // The last brush imported, "three", becomes the active one.
    EXPECT_EQ(list->ActiveIndex(0), 4);
    // Four files were given but only the broken one raises a message.
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_TRUE(modal.seen()[0].text.startsWith(QStringLiteral("Failed to open")));
    EXPECT_TRUE(modal.seen()[0].text.contains(QStringLiteral("broken.qvb")));
}

// A brush file whose tip picture declares 16384² in a few kilobytes imports, and as it becomes the current
// brush its tip is said with the file it was installed as, costing what the picture's header says.
TEST_F(BrushDock, AnImportedBrushWhoseTipCannotBeReadIsSaidWithItsFile)
{
    Fill(1);
    // The picture starts in a folder of its own, so it can reach the bitmap folder only by way of
    // the brush file and its import.
    const QString source = root + QStringLiteral("source/");
    QDir().mkpath(source);
    QDir().mkpath(WidgetBrushList::Folders().bitmap);
    QDir().mkpath(WidgetBrushList::Folders().texture);
    // At a single byte per pixel, 16384 x 16384 would take 256 MB to decode, four times the 64 MB
    // allowed below before kShadowFactor scales it. A full decode therefore shows up in the peak.
    WriteText(source + QStringLiteral("bomb.png"), GreyPng1(16384, 16384, nullptr));
    CBrushInfo b;
    b.name = L"bomb";
    b.SetType(int(kBrushUnified));
    b.unified.SetDest(CBrushUnified::kDestColor);
    b.unified.strokes[0].Tip(0)->SetType(CBrushUnifiedTip::kTypeBmp);
    b.unified.strokes[0].Tip(0)->SetFile(L"bomb.png");
    const QString qvb = root + QStringLiteral("bomb.qvb");
    ASSERT_TRUE(CDovidFileQVB::Export(qvb.toStdWString(), b, source.toStdWString(), source.toStdWString()));

    modal.clearSeen();
    // VmHWM is the highest resident size the process has reached. Without the reset, the peak of
    // an earlier test would be counted against this import.
    ResetPeakMemory();
    const int64_t before = StatusKiB("VmRSS");
    list->ImportFiles({qvb});
    // Work the import left in the event queue has to run before the peak is read, so that its
    // memory and its messages count too.
    QApplication::processEvents();
    const int64_t growthMB = (StatusKiB("VmHWM") - before) / 1024;
    EXPECT_LE(growthMB, int64_t(64 * kShadowFactor));
    ASSERT_EQ(list->Items(0).size(), 2u);
    const CBrushInfo* imported = list->activeBrush();
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->name, L"bomb");
    // The name is taken from the imported brush rather than assumed to be bomb.png, because the
    // import may install the picture under another name.
    const QString installed = WidgetBrushList::Folders().bitmap +
                              QString::fromStdWString(imported->unified.strokes[0].Tip(0)->File());
    EXPECT_TRUE(QFile::exists(installed));
    // The harness records modal windows of other classes as well; only message boxes count here.
    QStringList texts;
    for (const TModalSeen& seen : modal.seen())
        if (seen.className == QLatin1String("QMessageBox")) texts << seen.text;
    // Exactly one message is expected, however often the tip is asked for while the brush becomes
    // current. On a failure the texts are printed together.
    ASSERT_EQ(texts.size(), 1) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(texts[0].contains(QDir::toNativeSeparators(installed))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QLatin1String("at most 2048 pixels a side"))) << texts[0].toStdString();
}

TEST_F(BrushDock, TheGalleryRefusesDocumentsOverTwoThousandPixels)
{
    // Each side is judged, not the area: 3000 x 100 is only 300,000 pixels and is refused, while
    // 2048 x 2048 has over four million and passes. 2048 itself is still allowed.
    const struct
    {
        int w, h;
        bool accepted;
    } cases[] = {{3000, 100, false}, {2048, 2048, true}};
    for (const auto& c : cases) {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.InitializeARGB(c.w, c.h);
        CQVISaveInfo info;
        const QString path = root + QStringLiteral("doc%1.qvp").arg(c.w);
        ASSERT_TRUE(CDovidFileQVP::Save(&doc, path.toStdWString(), &info));
        QString name, file;
        EXPECT_EQ(WidgetBrushList::AcceptGalleryFile(path, name, file), c.accepted) << c.w;
        // With an empty file name the path would be the bitmap folder itself, for which
        // QFile::exists is also true, hence the second condition.
        EXPECT_EQ(QFile::exists(WidgetBrushList::Folders().bitmap + file) && !file.isEmpty(), c.accepted);
    }
}

TEST_F(BrushDock, DroppedFilesBecomeBrushes)
{
    Fill(1);
    // The suffix is in capitals on purpose: the drop has to recognise it in any case, and the copy
    // must keep it as written.
    WritePng(root + "Leaf.PNG");
    WriteText(root + "notes.txt", "hello");
    WriteText(root + "dots.bs", "function main(x, y, p) return 1 end\n");
    // The installed tip's name starts with the time in seconds. Reading the clock on both sides of
    // the drop gives a range that holds even if a second passes meanwhile.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    dock->DropFiles({root + "Leaf.PNG", root + "dots.bs", root + "notes.txt"});
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // Brushes follow the order of the dropped files, named without their suffix. The text file
    // adds nothing.
    ASSERT_EQ(Names(), (QStringList{"b0", "Leaf", "dots"}));
    const CBrushInfo& leaf = list->Items(0)[1].brush;
    EXPECT_EQ(leaf.type, kBrushBitmap);
    const QString tip = QString::fromStdWString(leaf.unified.strokes[0].Tip(0)->file);
    // The part before the first underscore is the time. If it were no number, toLongLong would
    // give 0, which lies outside the range.
    const qint64 secs = tip.section('_', 0, 0).toLongLong();
    EXPECT_TRUE(secs >= before && secs <= after) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith("_Leaf.PNG"));
    EXPECT_TRUE(QFile::exists(WidgetBrushList::Folders().bitmap + tip));

    // A passing script without declarations: size 10 and minimum 0 replace the bitmap defaults.
    const CBrushInfo& dots = list->Items(0)[2].brush;
    EXPECT_EQ(dots.type, kBrushProgram);
    EXPECT_EQ(dots.size, 10);
    EXPECT_EQ(dots.curSize, 10);
    EXPECT_EQ(dots.minSize, 0);
    EXPECT_TRUE(
        QFile::exists(WidgetBrushList::Folders().script + QString::fromStdWString(dots.property.script)));
}

TEST_F(BrushDock, ScriptsThatFailOrTakeTooLongAreRefusedAndRemoved)
{
    Fill(1);
    const QString script = WidgetBrushList::Folders().script;
    // This script never returns, so the test can only go on if the trial itself breaks off the
    // loop. The program's regular clock is still in use here.
    WriteText(root + "spin.bs", "function main(x, y, p) while true do end return 1 end\n");
    modal.pressButton(QMessageBox::Ok);
    EXPECT_FALSE(dock->AddBrushScriptFile(root + "spin.bs"));
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_TRUE(modal.seen()[0].text.startsWith(QStringLiteral("Script Error\n\n")))
        << modal.seen()[0].text.toStdString();

    WriteText(root + "slow.bs", "function main(x, y, p) return 1 end\n");
    // The next script is trivial and correct; only the clock makes it look slow. It is swapped in
    // after the first case so that the endless loop is not judged by it. The fixture's destructor
    // puts the default back.
    WidgetBrushList::SetClock(&SlowClock);
    modal.pressButton(QMessageBox::Ok);
    EXPECT_FALSE(dock->AddBrushScriptFile(root + "slow.bs"));
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_TRUE(modal.seen()[1].text.contains(QStringLiteral("high-load")));
    EXPECT_EQ(list->Items(0).size(), 1u);
    // The leading wildcard finds a copy left in the script folder even if something was put in
    // front of its name.
    EXPECT_TRUE(QDir(script).entryList({"*spin.bs", "*slow.bs"}, QDir::Files).isEmpty());
}

TEST_F(BrushDock, NarrowDownShowsTheSearchAndLocksTheButtons)
{
    Fill(3);
    WidgetBrushTop* top = dock->Top();
    WidgetBrushBottom* bottom = dock->Bottom();
    // Before narrowing down is switched on, the box already holds a default text but cannot be
    // typed in.
    EXPECT_EQ(top->edit->text(), QStringLiteral("Pen"));
    EXPECT_FALSE(top->edit->isEnabled());
    // setText works on a disabled box. The capital B has to find the brush "b2".
    top->edit->setText(QStringLiteral("B2"));
    top->check->click();
    EXPECT_EQ(list->GetListType(), 1);
    EXPECT_EQ(Names(1), (QStringList{"b2"}));
    // List 1 holds the search results. The active brush is now the copy in that list, not the
    // brush in list 0.
    EXPECT_EQ(list->activeBrush(), &list->Items(1)[0].brush);
    // While the results are shown, the buttons that would change the list are locked; a second
    // click on the check box frees them again.
    for (QAction* a :
         {bottom->actStore, bottom->actAdd, bottom->actFolder, bottom->actDuplicate, bottom->actRemove})
        EXPECT_FALSE(a->isEnabled());
    top->check->click();
    EXPECT_EQ(list->GetListType(), 0);
    EXPECT_TRUE(bottom->actRemove->isEnabled());

    QSettings settings(root + "Config.ini", QSettings::IniFormat);
    top->edit->setText(QStringLiteral("typed"));
    top->saveSettings(&settings);
    // A second, fresh bar reads the settings, so the text can only have come from the file object
    // and not from the first bar's state.
    WidgetBrushTop again;
    again.openSettings(&settings);
    EXPECT_EQ(again.edit->text(), QStringLiteral("typed"));
}

TEST_F(BrushDock, DeleteAsksWithTheNamesAndNeverTakesTheLastBrush)
{
    Fill(2);
    list->SetBrush(1);
    // The answer is queued first because the question blocks inside onRemove until it is answered.
    modal.pressButton(QMessageBox::Ok);
    dock->Bottom()->onRemove();
    EXPECT_EQ(Names(), (QStringList{"b0"}));
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, QStringLiteral("Delete this brush?\n\nb1"));
    dock->Bottom()->updatePanel();
    EXPECT_FALSE(dock->Bottom()->actRemove->isEnabled());
    // Calling the slot directly goes round the disabled button, so this tests the guard within
    // onRemove itself. The number of messages staying at 1 shows that it does not even ask.
    dock->Bottom()->onRemove();
    EXPECT_EQ(modal.seen().size(), 1u) << "no question for the last brush";
    EXPECT_EQ(list->Items(0).size(), 1u);

    // With the eraser tool the add button adds an eraser at once.
    AM()->Tool()->SetBrushEraser();
    // With view type 1 the new brush lands in list 2, the erasers, which was empty until now.
    list->SetViewType(1);
    dock->Bottom()->onAdd();
    ASSERT_EQ(list->Items(2).size(), 1u);
    EXPECT_TRUE(list->Items(2)[0].brush.IsEraser());
}

TEST_F(BrushDock, TexturesLoadByTheirSuffixInAnyCaseAndMissingOnesClear)
{
    const TBrushFolders f = WidgetBrushList::Folders();
    WritePng(f.texture + "Paper.PNG", 32, 32);
    CBrushInfo b;
    b.SetUnified();
    // The three layers stand for three cases: a file that exists, a file that does not, and a
    // texture that is switched off.
    for (int k = 0; k < 3; ++k) {
        b.unified.strokes[k].SetEnabled(true);
        b.unified.strokes[k].textureEnabled = true;
    }
    b.unified.strokes[0].textureFile = L"Paper.PNG";
    b.unified.strokes[1].textureFile = L"missing.png";
    b.unified.strokes[2].textureEnabled = false;
    // Lines from building the dock are dropped, so the last line checked below comes from this
    // load.
    debug.clear();
    WidgetBrushList::LoadBrushTexture(&b, AM()->Control()->BrushResource());
    EXPECT_NE(b.unified.strokes[0].texture, nullptr);
    EXPECT_EQ(b.unified.strokes[1].texture, nullptr);
    EXPECT_EQ(b.unified.strokes[2].texture, nullptr);
    ASSERT_FALSE(debug.isEmpty());
    EXPECT_TRUE(debug.last().startsWith("LoadBrushTexture: "));
    // The count is 1 because only the first layer's texture was loaded. The milliseconds before it
    // vary, so only the start and the end of the line are compared.
    EXPECT_TRUE(debug.last().endsWith(" [ms] 1 [texture]")) << debug.last().toStdString();
}

} // namespace
} // namespace vesk::test

namespace vesk::test {
namespace {

// Export and import through the brush menu: a unified brush whose middle layer is disabled comes back with
// each layer in its slot and each tip image installed with its own bytes, in an installation that had none
// of them.
TEST_F(BrushDock, ExportAndImportThroughTheMenuKeepEveryLayerAndItsOwnTips)
{
    Fill(1);
    const TBrushFolders f = WidgetBrushList::Folders();
    CBrushInfo& b = list->Items(0)[0].brush;
    b.SetUnified();
    b.name = L"layered";
    const wchar_t* tips[] = {L"first.png", L"middle.png", L"last.png"};
    for (int k = 0; k < 3; ++k) {
        CBrushUnifiedStroke& s = b.unified.strokes[k];
        s.enabled = k != 1;
        // The intervals 0.25, 0.5 and 0.75 differ, so a layer that ends up in the wrong slot is
        // noticed. All three are exact in binary, which allows the plain equality check after the
        // round trip.
        s.interval = 0.25 * (k + 1);
        s.tips[0].type = CBrushUnifiedTip::kTypeBmp;
        s.tips[0].file = tips[k];
        // The contents are no pictures at all, so they come back equal only if the files are
        // carried byte for byte. Each has its own number, which shows up swapped tips.
        WriteText(f.bitmap + QString::fromWCharArray(tips[k]), "bytes of " + QByteArray::number(k));
    }
    b.unified.strokes[2].mixColor = CBrushUnifiedStroke::kMixWC;
    b.unified.strokes[2].wcAroundEnabled = true;
    b.unified.strokes[2].wcAround = 55;
    // b refers into the list that the import is about to grow, so the expected values are kept in
    // a copy.
    const CBrushInfo saved = b;
    list->SetBrush(0);

    const QString file = root + "layered.qvb";
    QMenu menu;
    list->FillBrushMenu(&menu);
    ASSERT_TRUE(list->actExport->isEnabled());
    // The file dialog's answer must be waiting before the action is triggered, since the dialog is
    // modal.
    modal.chooseFile(file);
    list->actExport->trigger();
    ASSERT_TRUE(QFile::exists(file));

    // Another installation: none of the tip images.
    for (const wchar_t* tip : tips)
        QFile::remove(f.bitmap + QString::fromWCharArray(tip));
    list->FillBrushMenu(&menu);
    ASSERT_TRUE(list->actImport->isEnabled());
    modal.chooseFile(file);
    list->actImport->trigger();
    ASSERT_EQ(list->Items(0).size(), 2u);
    // The imported brush is found by its unique id, which differs from the original's, so the
    // search does not depend on where the import put it.
    const CBrushInfo* read = nullptr;
    for (const CBrushListItem& item : list->Items(0))
        if (item.brush.uniqueId != saved.uniqueId) read = &item.brush;
    ASSERT_NE(read, nullptr);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const CBrushUnifiedStroke& s = read->unified.strokes[k];
        EXPECT_EQ(s.enabled, k != 1);
        EXPECT_EQ(s.interval, saved.unified.strokes[k].interval);
        // This one is fatal because the next line looks the image up under the same name.
        ASSERT_EQ(s.tips[0].file, tips[k]);
        EXPECT_EQ(ReadAll(f.bitmap + QString::fromWCharArray(tips[k])), "bytes of " + QByteArray::number(k));
    }
    EXPECT_TRUE(read->unified.strokes[2].wcAroundEnabled);
    EXPECT_EQ(read->unified.strokes[2].wcAround, 55);
}

} // namespace
} // namespace vesk::test
