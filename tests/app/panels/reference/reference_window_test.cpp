/*
 * Drives the reference window as a user would, with dropped files, tool bar buttons, mouse clicks
 * and the clipboard, and checks the picture list, the copies in the reference folder, the list
 * file and the view. The fixture empties that folder before and after each test and replaces the
 * window's clock with one that stands still until a test advances it, so copy names and the refit
 * period do not depend on real time. Dialogs are answered and recorded by the UI harness, and
 * tests read that record to learn whether a message was shown. Most pictures are small images of
 * one colour, so one pixel tells which of them is on show.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <cstdint>
#include <memory>

#include "app/commands/main_misc.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/panels/reference/reference_main.h"
#include "app/panels/reference/reference_window.h"
#include "app/panels/reference_view.h"
#include "app/widgets/picture_reader.h"
#include "app/widgets/progress.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/app/panels/panel_fixture.h"
#include "tests/app/support/large_documents.h"
#include "tests/support/process_memory.h"

namespace {

using vesk::test::TestClock;

// The tests share the program's real reference folder and static hooks, so the constructor and
// destructor put these into a known state around each test.
class ReferenceWindow : public vesk::test::UiTest
{
protected:
    ReferenceWindow()
    {
        vesk::test::InstallOnce();
        // Pictures are read through File > Open's reader, as the main window installs it.
        NSetPictureReader(&MainMisc::ReadPicture);
        NSetPictureRowsReader(&MainMisc::ReadPictureRows);
        // A list file left from an earlier run would be loaded by the first window opened, so the
        // folder is emptied before a test as well as after it.
        Clean();
        WidgetReferenceMain::setTickSource(&TestClock::Read);
        // A fixed tick that is not zero. It moves only through TestClock, so pictures loaded in
        // one test share the same load time unless the test advances it.
        TestClock::Set(100000);
    }
    ~ReferenceWindow() override
    {
        // The tick source is static and would outlive the test, so the window's own clock is put
        // back.
        WidgetReferenceMain::setTickSource(nullptr);
        Clean();
    }
    // Removes the list file together with the copies, since IniPath lies in the same folder. Code
    // that writes there by hand must make the folder again first.
    static void Clean() { QDir(WidgetReferenceMain::referenceFolder()).removeRecursively(); }

    std::unique_ptr<WidgetReference> Open()
    {
        auto w = std::make_unique<WidgetReference>();
        w->resize(400, 300);
        w->show();
        // Mouse events and view sizes depend on a window that is really on screen. The size of 400
        // by 300 set above is assumed by tests that click at its centre.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // A PNG of one colour in the test's own folder.
    QString Png(const QString& name, int w, int h, QRgb colour = 0xff2080c0)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = data.root() + "/" + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    static QString IniPath() { return WidgetReferenceMain::referenceFolder() + "ReferenceNew.ini"; }
    // Reads the list file on its own, without the window. The first key has no number, and keys
    // that are absent are skipped, so the result shows the order but hides a gap; it is empty when
    // there is no file.
    static QStringList IniPaths()
    {
        QSettings s(IniPath(), QSettings::IniFormat);
        QStringList out;
        for (const char* key : {"path", "path2", "path3", "path4", "path5", "path6", "path7", "path8"})
            if (s.contains(key)) out << s.value(key).toString();
        return out;
    }
    static QString EntryPath(WidgetReference& w, int i)
    {
        // at() throws for an index past the end, so a list that is too short ends the test with an
        // error instead of reading stray memory.
        return QString::fromStdWString(w.referenceMain->model().entries.at(size_t(i)).path);
    }
    static vesk::CDovidViewInfo* Info(WidgetReference& w)
    {
        return w.referenceMain->model().Canvas()->View()->Info();
    }
    // Hands the files straight to the window's drop code, without drag events. It returns when
    // dropUrls does, so the list can be checked on the next line.
    static void Drop(WidgetReferenceMain* target, const QStringList& paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        target->dropUrls(&mime);
    }
};

TEST_F(ReferenceWindow, TheListFileSurvivesAMissingFirstPictureAndAGapInItsKeys)
{
    const QString missing = data.root() + "/gone.png";
    const QString there = Png("there.png", 40, 30);
    // The fixture removed the folder, and it has to exist before the list file is written into it.
    QDir().mkpath(WidgetReferenceMain::referenceFolder());
    {
        // The block matters: QSettings writes its changes when it is destroyed, so the file is
        // complete before the window opens.
        QSettings s(IniPath(), QSettings::IniFormat);
        s.setValue("path", missing);
        s.setValue("path3", there);
    }
    // The first start reads the file with the gap between path and path3; the second reads what
    // the first wrote back. Equal results show that rewriting lost neither the unreadable entry
    // nor the order.
    for (int start = 0; start < 2; ++start) {
        std::unique_ptr<WidgetReference> w = Open();
        vesk::CDovidReferenceView& m = w->referenceMain->model();
        ASSERT_EQ(m.entries.size(), 2u) << "start " << start;
        EXPECT_EQ(EntryPath(*w, 0), missing);
        EXPECT_EQ(EntryPath(*w, 1), there);
        EXPECT_EQ(m.current, 0);
        vesk::CDovidEngine* e = m.Canvas()->Engine();
        EXPECT_EQ(e->Width(), 128) << "the placeholder";
        EXPECT_EQ(e->PixelGet(10, 10).Word(), 0xff404040u);
        EXPECT_EQ(IniPaths(), (QStringList{missing, there})) << "written once, whole, after loading";
        EXPECT_EQ(modal.seen().size(), 0u) << "a missing picture shows no message";
    }
}

TEST_F(ReferenceWindow, AnAddedPictureIsShrunkAndCopiedIntoTheReferenceFolder)
{
    const QString source = Png("wide.png", 4000, 1000, 0xffff0000);
    std::unique_ptr<WidgetReference> w = Open();
    w->referenceMain->importImageAndInit(source);
    ASSERT_EQ(w->referenceMain->model().entries.size(), 1u);
    const QString copy = EntryPath(*w, 0);
    // absolutePath() gives no slash at the end, while the folder's own name has one.
    EXPECT_EQ(QFileInfo(copy).absolutePath() + "/", WidgetReferenceMain::referenceFolder());
    EXPECT_TRUE(copy.endsWith(".png"));
    const QImage stored(copy);
    // The longer side is brought down to 2048: 4000 x 0.512 = 2048 and 1000 x 0.512 = 512.
    EXPECT_EQ(stored.size(), QSize(2048, 512));
    EXPECT_EQ(stored.pixel(1000, 200), 0xffff0000u);
    EXPECT_EQ(QImage(source).size(), QSize(4000, 1000)) << "the user's file is left alone";
    EXPECT_EQ(w->referenceMain->model().Canvas()->Engine()->Width(), 2048);
    EXPECT_EQ(IniPaths(), QStringList{copy});
}

TEST_F(ReferenceWindow, DropsKeepEightEntriesAndCopiesMadeInOneMillisecondGetTheirOwnNames)
{
    QStringList files;
    // Each file gets its own colour, from 0xff000000 upwards, so a copy that was overwritten by a
    // later one would show the wrong number.
    for (int i = 0; i < 10; ++i)
        files << Png(QString("d%1.png").arg(i), 8, 8, 0xff000000u + uint(i));
    std::unique_ptr<WidgetReference> w = Open();
    Drop(w->referenceMain, files); // the fake tick stands still: every copy is made in one millisecond
    vesk::CDovidReferenceView& m = w->referenceMain->model();
    ASSERT_EQ(m.entries.size(), 8u);
    // The last picture taken in is the one shown. Files 8 and 9 found the list full.
    EXPECT_EQ(m.current, 7);
    QSet<QString> copies;
    for (int i = 0; i < 8; ++i) {
        const QString copy = EntryPath(*w, i);
        copies.insert(copy);
        EXPECT_TRUE(WidgetReferenceMain::isReferenceCopy(copy)) << copy.toStdString();
        EXPECT_EQ(QImage(copy).pixel(0, 0), 0xff000000u + uint(i)) << "each entry keeps its own picture";
    }
    EXPECT_EQ(copies.size(), 8);
    // Counting the files as well shows that the two pictures over the limit left no copy behind.
    EXPECT_EQ(QDir(WidgetReferenceMain::referenceFolder()).entryList({"*.png"}).size(), 8);
    EXPECT_EQ(IniPaths().size(), 8);

    WidgetReferencePanel* bar = w->referencePanel;
    EXPECT_FALSE(bar->button(WidgetReferencePanel::Add)->isEnabled()) << "eight entries";
    bar->button(WidgetReferencePanel::Remove)->trigger();
    EXPECT_EQ(m.entries.size(), 7u);
    EXPECT_TRUE(bar->button(WidgetReferencePanel::Add)->isEnabled());
}

// Removing an entry deletes its file only when that file is a copy lying directly in the reference
// folder. Four paths are tried that a plain text comparison could take for such a copy, or that
// lie elsewhere, and their files must survive.
TEST_F(ReferenceWindow, RemovingDeletesOnlyTheWindowsOwnCopies)
{
    std::unique_ptr<WidgetReference> w = Open();
    WidgetReferenceMain* v = w->referenceMain;
    const QString folder = WidgetReferenceMain::referenceFolder();
    QDir().mkpath(folder + "inner");
    const QString outside = Png("outside.png", 4, 4);
    // The text begins with the folder's path, but the ".." leads to its parent, so the path has to
    // be resolved before it is compared.
    const QString viaDots = folder + "../dots.png";
    QImage(4, 4, QImage::Format_ARGB32).save(viaDots, "PNG");
    // Really below the folder, yet one level too deep to be one of the window's copies.
    const QString nested = folder + "inner/nested.png";
    QImage(4, 4, QImage::Format_ARGB32).save(nested, "PNG");
    // A name that merely contains the folder's path is not inside it.
    const QString lookalike = data.root() + "/x" + folder + "y.png";
    QDir().mkpath(QFileInfo(lookalike).absolutePath());
    QImage(4, 4, QImage::Format_ARGB32).save(lookalike, "PNG");
    for (const QString& path : {outside, viaDots, nested, lookalike}) {
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        v->importImage(path, true, false, false, 0);
        ASSERT_EQ(v->model().entries.size(), 1u) << path.toStdString();
        // Removes the current entry, which is the one just added; the list was empty before each
        // round.
        v->onRemove();
        EXPECT_TRUE(v->model().entries.empty());
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    v->importImageAndInit(outside);
    const QString copy = EntryPath(*w, 0);
    ASSERT_TRUE(QFile::exists(copy));
    v->onRemove();
    EXPECT_FALSE(QFile::exists(copy)) << "a copy in the reference folder goes with its entry";
    EXPECT_FALSE(QFile::exists(IniPath())) << "an empty list leaves no list file";
    // The cursor is chosen when the pointer moves, so a move is needed before its shape is
    // checked.
    QTest::mouseMove(v, QPoint(100, 100));
    EXPECT_EQ(v->cursor().shape(), Qt::ForbiddenCursor) << "at the next pointer move";

    // A file that is there but is no picture: the message, and its entry and copy are gone.
    QFile bad(data.root() + "/bad.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    // Closing writes out the buffered bytes; before that the import could find an empty file.
    bad.close();
    v->importImageAndInit(bad.fileName());
    ASSERT_EQ(modal.seen().size(), 1u);
    // The message names the user's file and not the copy made from it. Only its beginning is
    // compared.
    EXPECT_TRUE(modal.seen()[0].text.startsWith(bad.fileName() + " could not be read as a picture"))
        << modal.seen()[0].text.toStdString();
    EXPECT_TRUE(v->model().entries.empty());
    EXPECT_TRUE(QFile::exists(bad.fileName()));
    EXPECT_TRUE(QDir(folder).entryList({"*.png"}).isEmpty());
}

// A drawing of a thousand empty layers of the largest canvas, a few hundred kilobytes that ask for more than
// ten gigabytes, dropped on the window with 600 MB left to the process: it is refused on its description,
// before a layer is made, with the window's message, and the list stays empty.
TEST_F(ReferenceWindow, ADrawingPastTheFreeMemoryIsRefusedOnItsDescription)
{
    // The window is opened before the memory is measured and limited, so its own start-up counts
    // neither against the 600 MB nor in the peak.
    auto w = Open();
    const QString path = vesk::test::ManyLargeLayersQvp(data.root() + "/large.qvp", 1000);
    modal.clearSeen();
    // What the set-up freed goes back to the system, so that memory reused here shows in the peak.
    vesk::test::GiveBackFreedMemory();
    // The peak is a high-water mark for the whole process. Unless it is reset, an earlier peak
    // would be counted as memory used by the drop.
    ASSERT_TRUE(vesk::test::ResetPeakMemory());
    const int64_t resident = vesk::test::StatusKiB("VmRSS");
    {
        // The limit lasts as long as this object. The block ends right after the drop, so the
        // checks below run without it.
        const vesk::test::TAddressSpaceAbove limit(uint64_t(600) << 20);
        Drop(w->referenceMain, {path});
    }
    // Both readings are in KiB and the shift by 10 turns their difference into MiB: a peak 51200
    // KiB above the starting value counts as 50.
    EXPECT_LT((vesk::test::StatusKiB("VmHWM") - resident) >> 10, 120 * vesk::test::kShadowFactor)
        << "layers were made before the refusal";
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].className, QStringLiteral("QMessageBox"));
    EXPECT_TRUE(modal.seen()[0].text.contains(path)) << modal.seen()[0].text.toStdString();
    EXPECT_TRUE(w->referenceMain->model().entries.empty());
}

// A drawing added as a reference is read and composited with File > Open's progress. Its Cancel pressed part
// way leaves the window showing the picture it showed, its list and its folder as they were, with nothing
// said; added again, the drawing is shown shrunk with its vector object drawn by the composite.
TEST_F(ReferenceWindow, ADrawingsReadShowsTheProgressAndItsCancelKeepsWhatWasShown)
{
    WidgetProcessing processing; // as the document area registers it in the program
    NSetWidgetProcessing(&processing);
    auto w = Open();
    WidgetReferenceMain* v = w->referenceMain;
    Drop(v, {Png("shown.png", 64, 48, 0xff00ff00)});
    ASSERT_EQ(v->model().entries.size(), 1u);
    // The names of the copies and of the list file before the cancelled read; the same list is
    // expected after it.
    const QStringList copies = QDir(WidgetReferenceMain::referenceFolder()).entryList(QDir::Files);

    // A tall canvas of 64 slices, one vector layer with one even-odd polygon inside it.
    const QString path = data.root() + "/drawing.qvp";
    {
        vesk::CDovidEngineParam param;
        vesk::CDovidEngine e{param};
        e.Initialize(64, 8192);
        vesk::CDovidLayer* layer = e.AddLayerVector(false, false);
        ASSERT_NE(layer, nullptr);
        vesk::CDovidVector* object = layer->Vector().List().Add();
        ASSERT_NE(object, nullptr);
        // A rectangle that leaves 4 pixels free on each side of the 64 by 8192 canvas, so the
        // middle of the picture lies well inside the fill.
        object->SetPolygon({{4, 4}, {60, 4}, {60, 8188}, {4, 8188}}, false, 1.0);
        object->prop.oddEven = 1;
        object->prop.color = vesk::TBpp32::FromWord(0xff2060a0);
        vesk::CQVISaveInfo save;
        ASSERT_TRUE(vesk::CDovidFileQVP::Save(&e, path.toStdWString(), &save));
    }
    modal.clearSeen();
    {
        bool dialogShown = false;
        // Lives for this block only; the second drop below runs without it and is expected to show
        // no dialog at all.
        vesk::test::CTickingClocks clocks;
        vesk::test::AnswerWithCancel(modal, dialogShown);
        Drop(v, {path});
        // Otherwise the prepared Cancel could answer a dialog of the second drop.
        modal.clearAnswers();
        EXPECT_TRUE(dialogShown);
    }
    // The progress dialog itself may be on record, so the list need not be empty; it is message
    // boxes that must not appear.
    for (const vesk::test::TModalSeen& seen : modal.seen())
        EXPECT_NE(seen.className, QLatin1String("QMessageBox")) << seen.text.toStdString();
    // A cancelled read must also end the busy state, or the program would stay marked as working.
    EXPECT_FALSE(processing.Processing());
    EXPECT_EQ(v->model().entries.size(), 1u);
    EXPECT_EQ(v->model().current, 0);
    // The same engine pointer is used again after the second drop, so the test relies on the
    // canvas keeping its engine when the picture changes.
    vesk::CDovidEngine* shown = v->model().Canvas()->Engine();
    EXPECT_EQ(shown->Width(), 64);
    EXPECT_EQ(shown->PixelGet(10, 10).Word(), 0xff00ff00u);
    EXPECT_EQ(QDir(WidgetReferenceMain::referenceFolder()).entryList(QDir::Files), copies);

    modal.clearSeen();
    Drop(v, {path});
    EXPECT_TRUE(modal.seen().empty());
    ASSERT_EQ(v->model().entries.size(), 2u);
    // The height of 8192 is brought down to 2048, a quarter, and the width follows: 64 / 4 = 16.
    EXPECT_EQ(shown->Width(), 16);
    EXPECT_EQ(shown->Height(), 2048);
    // Point 8, 1024 comes from about 32, 4096 in the drawing, inside the polygon. Its colour shows
    // that the vector object was really drawn and not left out.
    EXPECT_EQ(shown->PixelGet(8, 1024).Word(), 0xff2060a0u);
    // The registered object is a local of this test, so the global pointer is withdrawn before it
    // goes out of scope.
    NSetWidgetProcessing(nullptr);
}

TEST_F(ReferenceWindow, EyedropperPicksOnlyOnAPlainLeftClick)
{
    std::unique_ptr<WidgetReference> w = Open();
    WidgetReferenceMain* v = w->referenceMain;
    v->importImageAndInit(Png("a.png", 64, 64, 0xff00ff00));
    v->importImageAndInit(Png("b.png", 64, 64, 0xff0000ff));
    ASSERT_EQ(v->model().current, 1);
    w->referencePanel->button(WidgetReferencePanel::Spoit)->setChecked(true);
    vesk::CDovidControl* control = vesk::AM()->Control();
    // A colour that is in neither picture, so an unwanted pick from the green or the blue one
    // would change it.
    control->SetColor(vesk::TBpp32::FromWord(0xff123456));
    const QPoint centre(200, 150);

    // A left click on the first marker switches and picks nothing.
    const QPoint marker = v->thumbRect(0).center();
    // The pointer is moved first because the cursor follows the move: an arrow over a marker, even
    // with the eyedropper switched on.
    QTest::mouseMove(v, marker);
    EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, marker);
    EXPECT_EQ(v->model().current, 0);
    EXPECT_EQ(control->Color().Word(), 0xff123456u);

    // A right drag pans and picks nothing.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The image point under the fixed client point is measured before and after the drag, which
    // tells how far the view moved.
    v->model().Canvas()->View()->ClientToImage(centre.x(), centre.y(), x0, y0);
    QTest::mouseMove(v, centre);
    EXPECT_EQ(v->cursor().shape(), Qt::BitmapCursor) << "the eyedropper";
    QTest::mousePress(v, Qt::RightButton, Qt::NoModifier, centre);
    QTest::mouseMove(v, centre + QPoint(30, 0));
    QTest::mouseRelease(v, Qt::RightButton, Qt::NoModifier, centre + QPoint(30, 0));
    v->model().Canvas()->View()->ClientToImage(centre.x(), centre.y(), x1, y1);
    // Dragging the picture to the right brings a point further left under the centre. A drag of 30
    // screen pixels is 30 / zoom image pixels, so the margin of 5 holds for a zoom below 6.
    EXPECT_LT(x1, x0 - 5) << "the view moved";
    EXPECT_EQ(control->Color().Word(), 0xff123456u);

    // A left click on the picture sets the shared colour and moves nothing.
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, centre);
    // Green, the colour of a.png, because the click on the marker made entry 0 current.
    EXPECT_EQ(control->Color().Word(), 0xff00ff00u);
    double x2 = 0, y2 = 0;
    v->model().Canvas()->View()->ClientToImage(centre.x(), centre.y(), x2, y2);
    // Exact equality is meant: a click that picks a colour must not pan the view by even a
    // fraction.
    EXPECT_DOUBLE_EQ(x2, x1);
}

TEST_F(ReferenceWindow, EachEntryKeepsItsViewAndTheFirstSecondsRefit)
{
    std::unique_ptr<WidgetReference> w = Open();
    WidgetReferenceMain* v = w->referenceMain;
    v->importImageAndInit(Png("a.png", 300, 200));
    // Taken right after the import, while the view is still the fitted one, as the value to find
    // again on each return to entry 0.
    const double fitA = Info(*w)->Zoom();
    v->importImageAndInit(Png("b.png", 100, 100));
    w->referencePanel->button(WidgetReferencePanel::ZoomIn)->trigger();
    w->referencePanel->button(WidgetReferencePanel::Left)->trigger();
    const double zoomB = Info(*w)->Zoom();
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, v->thumbRect(0).center());
    EXPECT_NEAR(Info(*w)->Zoom(), fitA, 1e-9);
    // The turn made while b.png was shown must not carry over to this entry.
    EXPECT_EQ(Info(*w)->Rot(), 0);
    // An entry added in this run is fitted the first time it is shown again; after that it keeps its view.
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, v->thumbRect(1).center());
    // The zoom is smaller than the one left behind, so the view was fitted again and the earlier
    // zoom step dropped.
    EXPECT_LT(Info(*w)->Zoom(), zoomB);
    w->referencePanel->button(WidgetReferencePanel::ZoomIn)->trigger();
    w->referencePanel->button(WidgetReferencePanel::Left)->trigger();
    const double zoomB2 = Info(*w)->Zoom(), rotB2 = Info(*w)->Rot();
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, v->thumbRect(0).center());
    EXPECT_NEAR(Info(*w)->Zoom(), fitA, 1e-9);
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, v->thumbRect(1).center());
    // On the second return nothing is fitted: both the zoom and the rotation are those set just
    // before leaving.
    EXPECT_NEAR(Info(*w)->Zoom(), zoomB2, 1e-9);
    EXPECT_NEAR(Info(*w)->Rot(), rotB2, 1e-12);

    // Loaded at the fake tick: a resize within five seconds refits, one after does not.
    w->referencePanel->button(WidgetReferencePanel::ZoomIn)->trigger();
    const double zoomed = Info(*w)->Zoom();
    // The clock has stood at its starting value so far, so this is 4999 ms after loading, the last
    // tick at which a resize still refits.
    TestClock::Advance(4999);
    w->resize(420, 300);
    // Gives the event loop a chance to deliver the resize before the zoom is read.
    QTest::qWait(1);
    const double refit = Info(*w)->Zoom();
    EXPECT_LT(refit, zoomed);
    // Zooming in again moves the view off its fitted size, without which a wrong refit in the next
    // step might go unseen.
    w->referencePanel->button(WidgetReferencePanel::ZoomIn)->trigger();
    const double again = Info(*w)->Zoom();
    // Now exactly 5000 ms after loading, which already counts as too late.
    TestClock::Advance(1);
    w->resize(400, 300);
    QTest::qWait(1);
    EXPECT_EQ(Info(*w)->Zoom(), again);
}

TEST_F(ReferenceWindow, TheToolBarFollowsTheList)
{
    std::unique_ptr<WidgetReference> w = Open();
    WidgetReferencePanel* bar = w->referencePanel;
    using B = WidgetReferencePanel;
    const auto enabled = [&](B::TButton b) { return bar->button(b)->isEnabled(); };
    // With an empty list Add is the one button that can be used. AddRandom is left out of the loop
    // because it is hidden, as checked below.
    for (int b = 0; b < B::kButtons; ++b)
        if (b != B::AddRandom) {
            EXPECT_EQ(enabled(B::TButton(b)), b == B::Add) << b;
        }
    EXPECT_FALSE(bar->button(B::AddRandom)->isVisible());
    for (int b = 0; b < B::kButtons; ++b)
        EXPECT_FALSE(bar->button(B::TButton(b))->icon().isNull())
            << "an icon-only button needs its icon: " << b;

    w->referenceMain->importImageAndInit(Png("a.png", 50, 50));
    for (B::TButton b : {B::Remove, B::ZoomIn, B::ZoomOut, B::ZoomFit, B::Spoit, B::Left, B::Right, B::Flip})
        EXPECT_TRUE(enabled(b)) << b;
    // There is no rotation to undo yet; this button follows the view's angle and not just the
    // list.
    EXPECT_FALSE(enabled(B::Norot));
    bar->button(B::Left)->trigger();
    // One press on Left turns by 180 / 12 = 15 degrees, counted as positive.
    EXPECT_NEAR(Info(*w)->Rot(), M_PI / 12, 1e-12);
    EXPECT_TRUE(enabled(B::Norot)) << "15 degrees";
    bar->button(B::Norot)->trigger();
    EXPECT_FALSE(enabled(B::Norot));

    bar->button(B::Flip)->trigger();
    // repaint() paints before it returns, so the mirror state is read after a paint with the new
    // setting.
    w->referenceMain->repaint();
    EXPECT_TRUE(Info(*w)->UseMirror());
    bar->button(B::Flip)->trigger();
    w->referenceMain->repaint();
    EXPECT_FALSE(Info(*w)->UseMirror());

    // The add menu while the clipboard holds text.
    QApplication::clipboard()->setText("words");
    // The two values start as the opposite of what is expected, so the checks pass only if the
    // timer's code really ran and found the menu.
    bool seen = false, clipboardEnabled = true;
    // The timer is set before the button is triggered because the menu is open while trigger()
    // runs. The call fires from the event loop during that time, looks at the menu and closes it
    // so that the test can go on.
    QTimer::singleShot(0, [&] {
        // Without a menu nothing is touched: seen stays false and the test fails cleanly instead
        // of using a null pointer.
        if (QMenu* menu = bar->addMenu()) {
            seen = menu->actions().size() == 2 && menu->actions()[0]->text() == "Import from File..." &&
                   menu->actions()[1]->text() == "Import from Clipboard";
            clipboardEnabled = bar->popClipboardAction()->isEnabled();
            menu->close();
        }
    });
    bar->button(B::Add)->trigger();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(clipboardEnabled);

    // An image on the clipboard: its copy is added through "reference_clipboard.png".
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(0xff808000);
    QApplication::clipboard()->setImage(picture);
    QTimer::singleShot(0, [&] {
        clipboardEnabled = bar->popClipboardAction()->isEnabled();
        if (QMenu* menu = bar->addMenu()) menu->close();
        // Triggered directly after the menu is closed, so the import does not depend on a click in
        // the menu.
        bar->popClipboardAction()->trigger();
    });
    bar->button(B::Add)->trigger();
    EXPECT_TRUE(clipboardEnabled);
    ASSERT_EQ(w->referenceMain->model().entries.size(), 2u);
    // The clipboard picture is first saved under this name in the data folder. The entry does not
    // point at that file but at a copy in the reference folder, as the next check shows.
    EXPECT_TRUE(QFile::exists(vesk::AQ()->dataFolder + "reference_clipboard.png"));
    EXPECT_TRUE(WidgetReferenceMain::isReferenceCopy(EntryPath(*w, 1)));
    // Smaller than the 2048 limit, so the picture keeps its 30 by 20 pixels.
    EXPECT_EQ(QImage(EntryPath(*w, 1)).size(), QSize(30, 20));
}

} // namespace
