/*
 * Exercises MainMisc::OpenImage from the choice of reader to the canvas it returns, including the
 * cases where it returns null. Input files are written into the fixture's own folder, and the
 * boxes the program would show are collected as text in criticals, warnings and asked, while
 * answers supplies the replies to questions. These lists keep growing, so a test clears them
 * before it checks the next message. Other state under test is the window's open folder, the
 * recent-file list and the active canvas.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QRadioButton>
#include <QSettings>

#include "app/export/apng_dialogs.h"
#include "app/glue/vormel_qt.h"
#include "formats/autosave/auto_save.h"
#include "formats/codec/apng.h"
#include "tests/app/commands/main_misc_fixture.h"

using namespace vesk;
using vesk::test::MainMiscTest;

namespace {

class MainMiscOpen : public MainMiscTest
{
public:
    // Returns void because ASSERT_TRUE needs that to leave the function. The file is flushed and
    // closed when f goes out of scope, so a reader can open it straight after the call.
    void WriteBytes(const QString& name, const QByteArray& bytes)
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // An animation of n frames of 8 x 6, frame k filled with grey 10 k.
    QString Animation(const QString& name, int n)
    {
        // EXPECT is used throughout since the function returns a value and ASSERT could not leave
        // it. The greys are distinct up to 26 frames, where k = 25 gives 250; beyond that the byte
        // would wrap.
        CApngEncoder encoder;
        EXPECT_TRUE(encoder.Open(WPath(name), 10, 0));
        for (int k = 0; k < n; ++k) {
            CImage32 frame(8, 6);
            frame.Fill(TBpp32(uint8_t(10 * k), uint8_t(10 * k), uint8_t(10 * k), 0xFF));
            EXPECT_TRUE(encoder.Add(frame, 1));
        }
        EXPECT_TRUE(encoder.Close());
        return Path(name);
    }
    // The general message for a file that exists but could not be read: the text, an empty line,
    // then the path.
    static QString FailedText(const QString& path) { return Trans_StrMain(67) + "\n\n" + path; }
};

} // namespace

TEST_F(MainMiscOpen, TheLowerCaseSuffixChoosesTheReader)
{
    // The files must exist before they are opened, because a missing file is reported with another
    // text, as the end of this test shows.
    for (const char* name : {"A.QVP", "a.Qvp", "b.qvp"})
        WriteBytes(name, "not a document");
    for (const char* name : {"A.QVP", "a.Qvp", "b.qvp"}) {
        criticals.clear();
        warnings.clear();
        EXPECT_EQ(MainMisc::OpenImage(Path(name), true, false), nullptr);
        ASSERT_EQ(criticals.size(), 1) << name;
        // The recorded entry is two texts joined by a bar, the second of them carrying the path.
        EXPECT_EQ(criticals[0], Trans_StrMain(91) + "|" + Trans_StrMain(92).arg(Path(name)));
        EXPECT_TRUE(warnings.isEmpty()) << "an invalid document gets only the critical box";
    }
    EXPECT_TRUE(AQ()->mruFiles.isEmpty() || !AQ()->mruFiles.contains(Path("b.qvp")));

    // Only the last suffix counts: a.qvp.png is read as a picture although the document suffix
    // stands inside its name.
    Picture("a.qvp.png", 5, 4);
    WidgetCanvas* c = MainMisc::OpenImage(Path("a.qvp.png"), false, false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Engine(c)->Width(), 5);
    EXPECT_EQ(QString::fromStdWString(Engine(c)->FileName()), Path("a.qvp.png"));

    // Existing files the readers do not take, and a still picture named as an animation.
    Picture("noext", 3, 3);
    Picture("pic.tif", 3, 3);
    Picture("still.png", 3, 3);
    QFile::copy(Path("still.png"), Path("still.apng"));
    for (const char* name : {"noext", "pic.tif", "still.apng"}) {
        warnings.clear();
        EXPECT_EQ(MainMisc::OpenImage(Path(name), true, false), nullptr) << name;
        EXPECT_EQ(warnings, QStringList{FailedText(Path(name))}) << name;
    }
    warnings.clear();
    EXPECT_EQ(MainMisc::OpenImage(Path("missing.png"), true, false), nullptr);
    EXPECT_EQ(warnings, QStringList{Trans_StrMain(51) + "\n\n" + Path("missing.png")});
    // The one canvas is a.qvp.png; none of the refused files has left a window behind.
    EXPECT_EQ(Canvases(), 1);
}

TEST_F(MainMiscOpen, RememberAndUntitledFlags)
{
    // A marker folder that no opened file lies in, so that a change made by OpenImage is sure to
    // show.
    window.setOpenFolder(QStringLiteral("/before"));
    const QStringList mru = AQ()->mruFiles;
    // The second argument decides whether folder and recent list are updated, the third opens the
    // file as an untitled document. Here the first is off and the second on.
    WidgetCanvas* c = MainMisc::OpenImage(Picture("tpl.png", 6, 6), false, true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(window.getOpenFolder(), QStringLiteral("/before"));
    EXPECT_EQ(AQ()->mruFiles, mru);
    EXPECT_EQ(QString::fromStdWString(Engine(c)->FileName()), QStringLiteral("Untitled"));
    DovidPXVAutoSave* autoSave = c->Canvas()->Data()->AutoSave();
    ASSERT_TRUE(autoSave && !autoSave->PathFile().Path().empty());
    // The auto-save's path file is read as raw bytes, since the test needs to know only that the
    // picture's name does not occur in it.
    QFile side(QString::fromStdWString(autoSave->PathFile().Path()));
    ASSERT_TRUE(side.open(QIODevice::ReadOnly));
    EXPECT_FALSE(side.readAll().contains("tpl.png")) << "the template's path is not the document's";

    WidgetCanvas* d = MainMisc::OpenImage(Picture("mine.png", 6, 6), true, false);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(window.getOpenFolder(), dir.path());
    ASSERT_FALSE(AQ()->mruFiles.isEmpty());
    EXPECT_EQ(AQ()->mruFiles.first(), Path("mine.png"));

    // The folder is remembered although the file cannot be read.
    window.setOpenFolder(QStringLiteral("/before"));
    WriteBytes("broken.png", "no picture");
    EXPECT_EQ(MainMisc::OpenImage(Path("broken.png"), true, false), nullptr);
    EXPECT_EQ(window.getOpenFolder(), dir.path());
    // Unlike the folder, the recent list takes only a file that did open, so mine.png is still
    // first.
    EXPECT_EQ(AQ()->mruFiles.first(), Path("mine.png"));
}

TEST_F(MainMiscOpen, ResolutionFromDotsPerMetre)
{
    // An inch is 0.0254 m and the result is rounded: 2834 gives 71.98 and so 72, 20 gives 0.508
    // and so 1, 19 gives 0.483 and so 0. Plain truncation would fail on the first two.
    const struct
    {
        int dpm, dpi;
    } cases[] = {{2835, 72}, {2834, 72}, {0, 0}, {11811, 300}, {3937, 100}, {20, 1}, {19, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MainMisc::DpiFromDotsPerMeter(c.dpm), c.dpi) << c.dpm;
    // The same conversion seen from outside: 11811 dots per metre stored in the file must arrive
    // in the engine as 300.
    WidgetCanvas* c = MainMisc::OpenImage(Picture("r.png", 4, 4, 0xFF000000, 11811), true, false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Engine(c)->Dpi(), 300);
}

TEST_F(MainMiscOpen, AnOpenDocumentIsAskedAboutAndAPageStoreOneOnlyActivated)
{
    const QString png = Picture("twice.png", 4, 4);
    WidgetCanvas* first = MainMisc::OpenImage(png, true, false);
    ASSERT_NE(first, nullptr);
    // Makes another canvas the active one, so that the switch back to first can be observed.
    NewCanvas(10, 10);
    answers = {QMessageBox::Cancel};
    EXPECT_EQ(MainMisc::OpenImage(png, true, false), nullptr);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], Trans_StrMain(52).replace("%1", "twice.png") + "\n\n" + png);
    EXPECT_EQ(window.AC(), first) << "Cancel switches to the open window";
    answers = {QMessageBox::Ok};
    EXPECT_NE(MainMisc::OpenImage(png, true, false), nullptr);
    // The first opening, the blank 10 x 10 canvas and the second copy allowed by OK.
    EXPECT_EQ(Canvases(), 3);

    // The page-store form of a document: a copy of a canvas's auto-save file.
    WidgetCanvas* source = NewCanvas(12, 9);
    nstring qvz, side;
    // Fills both strings through references; only the first path, that of the page store, is used
    // here.
    source->AutoSavePath(qvz, side);
    ASSERT_TRUE(QFile::copy(QString::fromStdWString(qvz), Path("doc.qvz")));
    WidgetCanvas* q = MainMisc::OpenImage(Path("doc.qvz"), true, false);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(Engine(q)->Width(), 12);
    // Moves the activation away again, so that finding q active afterwards proves the switch.
    NewCanvas(10, 10);
    const int before = Canvases();
    asked.clear();
    // Null here means that no second canvas was made: the open one is brought forward without the
    // question a picture would raise.
    EXPECT_EQ(MainMisc::OpenImage(Path("doc.qvz"), true, false), nullptr);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(Canvases(), before);
    EXPECT_EQ(window.AC(), q);
}

TEST_F(MainMiscOpen, OversizedPictureIsRefusedAndTheReaderCapRestored)
{
    // The allocation limit is a static of QImageReader and holds for the whole process, so a value
    // left changed would affect every later image read.
    const int cap = QImageReader::allocationLimit();
    Picture("huge.png", 40000, 1);
    EXPECT_EQ(MainMisc::OpenImage(Path("huge.png"), true, false), nullptr);
    // A picture past the largest canvas is one this program does not read, and is said so.
    EXPECT_EQ(warnings, QStringList{Trans_StrMain(850).arg(Path("huge.png"))});
    // Checked after the refusal and again after the successful load, since both ways out of
    // OpenImage have to restore it.
    EXPECT_EQ(QImageReader::allocationLimit(), cap);
    WidgetCanvas* c = MainMisc::OpenImage(Picture("fine.png", 32760, 1), true, false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Engine(c)->Width(), 32760);
    EXPECT_EQ(QImageReader::allocationLimit(), cap);
}

TEST_F(MainMiscOpen, AnAnimationIsLoadedAsLayersOrLeftOnCancel)
{
    // The file has a plain png suffix, so the animation is recognised by its content and not by
    // its name.
    const QString path = Animation("anim.png", 3);
    modal.reject();
    EXPECT_EQ(MainMisc::OpenImage(path, true, false), nullptr);
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].className, "DialogOpenApng");
    // Cancelling is a choice and not a failure: no canvas and no warning.
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(Canvases(), 0);

    modal.answer([](QWidget* w) {
        auto* d = qobject_cast<DialogOpenApng*>(w);
        ASSERT_TRUE(d);
        d->radioLoad->setChecked(true);
        d->accept();
    });
    // The reply to the question that follows the dialog. With No the file still opens, with one
    // layer for each of its three frames.
    answers = {QMessageBox::No};
    WidgetCanvas* c = MainMisc::OpenImage(path, true, false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(asked, QStringList{Trans_StrMain(96)});
    EXPECT_EQ(Engine(c)->Width(), 8);
    EXPECT_EQ(Engine(c)->LayerCount(), 3);
    EXPECT_EQ(AQ()->mruFiles.first(), path);
}

// File > recent files opens the remembered file; a place past the list opens nothing.
TEST_F(MainMiscOpen, RecentFileEntryOpensTheFile)
{
    ASSERT_NE(MainMisc::OpenImage(Picture("recent.png", 7, 5), true, false), nullptr);
    ASSERT_EQ(AQ()->mruFiles.first(), Path("recent.png"));
    const QStringList kept = AQ()->mruFiles;
    // Cut down to one entry, so that place 0 is known and place 7 is certainly past the end.
    AQ()->mruFiles = QStringList{Path("recent.png")};
    // Events are processed before counting because closed sub-windows may be deleted only in the
    // event loop. With the picture still open, the recent entry would also raise the already-open
    // question.
    window.Central()->mdiArea->closeAllSubWindows();
    QCoreApplication::processEvents();
    ASSERT_EQ(Canvases(), 0);
    window.onFileMRU0();
    QCoreApplication::processEvents();
    ASSERT_EQ(Canvases(), 1);
    ASSERT_NE(window.AC(), nullptr);
    EXPECT_EQ(Engine(window.AC())->Width(), 7);
    window.onFileMRU7();
    QCoreApplication::processEvents();
    EXPECT_EQ(Canvases(), 1);
    // The recent list is shared by the application, so the list from before the cut is put back.
    AQ()->mruFiles = kept;
}
