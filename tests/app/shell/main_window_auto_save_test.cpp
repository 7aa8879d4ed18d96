#include <gtest/gtest.h>

#include <QApplication>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_image_size.h"
#include "app/document/qt_auto_save.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "formats/autosave/auto_save.h"
#include "formats/pagestore/page_store.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/shell/auto_save_support.h"
#include "tests/app/shell/painting_support.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

class MainWindowAutoSave : public vesk::test::UiTest
{
protected:
    // The glue keeps the folders of the data folder it first saw; this test's files must lie in its own,
    // and the tests after it must not be left with a folder that is gone.
    MainWindowAutoSave()
    {
        MainWindow::setTickSource(&vesk::test::TestClock::Read);
        VormelData::SetAutoSaveClock(&vesk::test::TestClock::Read);
        UseFolders(data.root() + QStringLiteral("/"));
    }
    ~MainWindowAutoSave() override
    {
        MainWindow::setTickSource(nullptr);
        VormelData::SetAutoSaveClock(nullptr);
        static QTemporaryDir afterwards;
        UseFolders(afterwards.path() + QStringLiteral("/"));
    }
    static void UseFolders(const QString& base) { vesk::test::UseAutoSaveFolders(base); }
    QString autosave() const { return AQ()->autosaveFolder; }

    // A canvas of a shown window whose document auto-saves, with its auto-save file and its side file.
    struct TSaving
    {
        WidgetCanvas* canvas = nullptr;
        DovidPXVAutoSave* state = nullptr;
        QString qvz, side;
    };
    static void NewSavingCanvas(MainWindow& w, TSaving& out, TLayerType kind = kLayer32Bpp)
    {
        w.resize(900, 700);
        w.show();
        out.canvas = w.newCanvas(256, 256, 350, kind);
        ASSERT_NE(out.canvas, nullptr);
        out.state = out.canvas->Canvas()->Data()->AutoSave();
        ASSERT_TRUE(out.state->Attached());
        out.qvz = QString::fromStdString(nstring_to_utf8(out.state->AutoSavePath()));
        out.side = QString::fromStdString(nstring_to_utf8(out.state->PathFile().Path()));
    }
    // The crash: both files copied as the run left them, and put back once its window is gone.
    QString kept(const QString& name) const
    {
        const QString folder = data.root() + QStringLiteral("/kept");
        QDir().mkpath(folder);
        return folder + QStringLiteral("/") + name;
    }
    void KeepAsTheCrashLeftThem(const TSaving& s, const QString& name)
    {
        ASSERT_TRUE(QFile::copy(s.qvz, kept(name + QStringLiteral(".qvz"))));
        ASSERT_TRUE(QFile::copy(s.side, kept(name + QStringLiteral(".txt"))));
    }
    void PutBackWhatTheCrashLeft(const TSaving& s, const QString& name)
    {
        QFile::remove(s.qvz);
        QFile::remove(s.side);
        ASSERT_TRUE(QFile::copy(kept(name + QStringLiteral(".qvz")), s.qvz));
        ASSERT_TRUE(QFile::copy(kept(name + QStringLiteral(".txt")), s.side));
    }
};

// The ants tick auto-saves the painted document; when the run ends without closing it (a crash), the next
// start offers the document back with the picture of its last committed pass, under its own id.
TEST_F(MainWindowAutoSave, TheTickSavesAndTheNextStartRecoversTheDocument)
{
    QByteArray painted;
    uint32_t id = 0;
    TSaving s;
    {
        MainWindow w;
        ASSERT_NO_FATAL_FAILURE(NewSavingCanvas(w, s));
        WidgetCanvas* c = s.canvas;
        DovidPXVAutoSave* state = s.state;
        id = uint32_t(c->Canvas()->Data()->creationStamp);
        const int64_t first = GetLastCommitedPageId(state->AutoSavePath());
        // Across the middle of the view, where the document lies.
        const QPointF mid = QRectF(c->rect()).center();
        vesk::test::MouseStroke(c, mid - QPointF(80, 60), mid + QPointF(80, 60));
        ASSERT_TRUE(vesk::test::RunTicksUntil(
            [&] { return c->Canvas()->Data()->Undo()->Serial() != state->SavedId(); }));
        painted = vesk::test::CanvasPixelHash(c);
        ASSERT_TRUE(
            vesk::test::RunTicksUntil([&] { return GetLastCommitedPageId(state->AutoSavePath()) > first; }));
        // The delayed start runs meanwhile: the open document's own files are no left-overs to reopen.
        ASSERT_TRUE(vesk::test::RunTicksUntil([&] { return w.startupDone(); }));
        EXPECT_EQ(w.Children().size(), 1u);
        EXPECT_TRUE(QFile::exists(s.side));
        EXPECT_TRUE(AQ()->statusText.startsWith(Trans_StrMain(131) + QStringLiteral(" - ")))
            << AQ()->statusText.toStdString();
        ASSERT_NO_FATAL_FAILURE(KeepAsTheCrashLeftThem(s, QStringLiteral("a")));
    }
    ASSERT_NO_FATAL_FAILURE(PutBackWhatTheCrashLeft(s, QStringLiteral("a")));
    // An auto-save file no document names goes to the backup folder at start-up.
    const QString orphan = autosave() + QStringLiteral("1600000000_auto_save.qvz");
    ASSERT_TRUE(QFile::copy(s.qvz, orphan));

    modal.clearSeen();
    modal.pressButton(QMessageBox::Ok);
    MainWindow w;
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_TRUE(QFile::exists(AQ()->autosaveBackupFolder + QStringLiteral("1600000000_auto_save.qvz")));
    w.show();
    ASSERT_TRUE(vesk::test::RunTicksUntil([&] { return w.startupDone(); }));
    WidgetCanvas* c = w.AC();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(vesk::test::CanvasPixelHash(c), painted);
    EXPECT_EQ(uint32_t(c->Canvas()->Data()->creationStamp), id);
    EXPECT_EQ(QString::fromStdWString(c->Canvas()->Engine()->FileName()), QStringLiteral("Untitled"));
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_EQ(modal.seen().back().text, Trans_StrMain(134));
    EXPECT_FALSE(QFile::exists(autosave() + QStringLiteral("resume_trial.dat")));
    // The reopened document goes on saving into the same files.
    EXPECT_EQ(QString::fromStdString(nstring_to_utf8(c->Canvas()->Data()->AutoSave()->AutoSavePath())),
              QDir::toNativeSeparators(s.qvz));
}

// A stroke, its auto-save, Ctrl+Z, and another stroke over the same tile: the recovered document is the one
// the painter last saw, not the undone stroke nor a mix of both.
TEST_F(MainWindowAutoSave, StrokeAfterUndoOnTheSameTileIsWhatRecoveryGivesBack)
{
    QByteArray painted;
    TSaving s;
    {
        MainWindow w;
        ASSERT_NO_FATAL_FAILURE(NewSavingCanvas(w, s));
        WidgetCanvas* c = s.canvas;
        DovidPXVAutoSave* state = s.state;
        const QByteArray blank = vesk::test::CanvasPixelHash(c);
        const auto autoSaved = [&] {
            const int64_t before = GetLastCommitedPageId(state->AutoSavePath());
            ASSERT_TRUE(vesk::test::RunTicksUntil([&] {
                return GetLastCommitedPageId(state->AutoSavePath()) > before &&
                       state->SavedId() == c->Canvas()->Data()->Undo()->Serial();
            }));
        };
        // Both strokes in the same place of the view, a few pixels apart.
        const QPointF mid = QRectF(c->rect()).center();
        vesk::test::MouseStroke(c, mid + QPointF(-60, -50), mid + QPointF(-20, -50));
        ASSERT_NE(vesk::test::CanvasPixelHash(c), blank);
        autoSaved();

        w.activateWindow();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        c->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([c] { return c->hasFocus(); }, 60000));
        // Through the window, as the platform delivers keys; the pointer moving on afterwards tells the
        // offscreen platform that Ctrl is up again, which the auto-save waits for.
        QTest::keyClick(w.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QTest::mouseMove(w.windowHandle(), c->mapTo(&w, (mid + QPointF(-60, -50)).toPoint()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return vesk::test::CanvasPixelHash(c) == blank; }, 60000))
            << "Ctrl+Z did not take the stroke back";

        vesk::test::MouseStroke(c, mid + QPointF(-60, -47), mid + QPointF(-20, -47));
        painted = vesk::test::CanvasPixelHash(c);
        ASSERT_NE(painted, blank);
        autoSaved();
        ASSERT_NO_FATAL_FAILURE(KeepAsTheCrashLeftThem(s, QStringLiteral("b")));
    }
    ASSERT_NO_FATAL_FAILURE(PutBackWhatTheCrashLeft(s, QStringLiteral("b")));

    modal.clearSeen();
    modal.pressButton(QMessageBox::Ok);
    MainWindow w;
    w.show();
    ASSERT_TRUE(vesk::test::RunTicksUntil([&] { return w.startupDone(); }));
    WidgetCanvas* c = w.AC();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(vesk::test::CanvasPixelHash(c), painted);
}

// Six painted documents, every other one of 16 bits a channel, the third tab active, and a crash: the next
// start brings the tabs back in the order they stood, each with its own picture and depth, and the third one
// active.
TEST_F(MainWindowAutoSave, RecoveredTabsComeBackInTheirOrderWithTheActiveOneActive)
{
    constexpr int kDocuments = 6, kActive = 2;
    std::vector<TSaving> saving(kDocuments);
    std::vector<uint32_t> ids;
    std::vector<QByteArray> pictures;
    const auto tabs = [](MainWindow& w) { return w.Central()->mdiArea->findChild<QTabBar*>(); };
    const auto activeId = [](MainWindow& w) {
        return w.AC() ? uint32_t(w.AC()->Canvas()->Data()->creationStamp) : 0u;
    };
    {
        MainWindow w;
        for (int i = 0; i < kDocuments; ++i) {
            SCOPED_TRACE(i);
            TSaving& s = saving[size_t(i)];
            ASSERT_NO_FATAL_FAILURE(NewSavingCanvas(w, s, i % 2 ? kLayer64Bpp : kLayer32Bpp));
            WidgetCanvas* c = s.canvas;
            const int64_t first = GetLastCommitedPageId(s.state->AutoSavePath());
            // Each its own stroke, so that each picture tells its document.
            const QPointF mid = QRectF(c->rect()).center();
            vesk::test::MouseStroke(c, mid + QPointF(-80, -60 + 20 * i), mid + QPointF(80, -40 + 20 * i));
            ASSERT_TRUE(vesk::test::RunTicksUntil([&] {
                return GetLastCommitedPageId(s.state->AutoSavePath()) > first &&
                       s.state->SavedId() == c->Canvas()->Data()->Undo()->Serial();
            }));
            ids.push_back(uint32_t(c->Canvas()->Data()->creationStamp));
            pictures.push_back(vesk::test::CanvasPixelHash(c));
        }
        ASSERT_TRUE(vesk::test::RunTicksUntil([&] { return w.startupDone(); }));
        QTabBar* bar = tabs(w);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->count(), kDocuments);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(kActive).center());
        ASSERT_EQ(activeId(w), ids[kActive]) << "the click did not make the tab active";
        // The window's tick keeps which document is active; the crash comes after it has.
        ASSERT_TRUE(vesk::test::RunTicksUntil(
            [&] { return NReadActiveDocumentId(QDir(autosave())) == ids[kActive]; }));
        ASSERT_EQ(activeId(w), ids[kActive]);
        for (int i = 0; i < kDocuments; ++i)
            ASSERT_NO_FATAL_FAILURE(KeepAsTheCrashLeftThem(saving[size_t(i)], QString::number(i)));
    }
    for (int i = 0; i < kDocuments; ++i)
        ASSERT_NO_FATAL_FAILURE(PutBackWhatTheCrashLeft(saving[size_t(i)], QString::number(i)));

    modal.clearSeen();
    modal.pressButton(QMessageBox::Ok);
    MainWindow w;
    w.resize(900, 700);
    w.show();
    ASSERT_TRUE(vesk::test::RunTicksUntil([&] { return w.startupDone(); }));
    QTabBar* bar = tabs(w);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count(), kDocuments);
    EXPECT_EQ(bar->currentIndex(), kActive);
    EXPECT_EQ(activeId(w), ids[kActive]) << "another document is active";
    for (int i = 0; i < kDocuments; ++i) {
        SCOPED_TRACE(i);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
        ASSERT_NE(w.AC(), nullptr);
        EXPECT_EQ(activeId(w), ids[size_t(i)]) << "the tab holds another document";
        EXPECT_EQ(vesk::test::CanvasPixelHash(w.AC()), pictures[size_t(i)]);
        EXPECT_EQ(w.AC()->Canvas()->Engine()->LC16(), i % 2 == 1)
            << "the document came back in another depth";
    }
}

} // namespace

namespace {

// A document closed without saving moves its auto-save file into the backup folder, which then keeps only
// its newest thirty files.
TEST_F(MainWindowAutoSave, ClosingWithoutSavingKeepsTheBackupFolderWithinItsLimit)
{
    const QString backup = AQ()->autosaveBackupFolder;
    for (int i = 1; i <= 30; ++i) {
        QFile f(backup + QStringLiteral("%1_auto_save.qvz").arg(1000000000 + i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    MainWindow w;
    w.resize(900, 700);
    w.show();
    WidgetCanvas* c = w.newCanvas(128, 128, 350, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    const QString qvz =
        QFileInfo(QString::fromStdString(nstring_to_utf8(c->Canvas()->Data()->AutoSave()->AutoSavePath())))
            .fileName();
    const QPointF mid = QRectF(c->rect()).center();
    vesk::test::MouseStroke(c, mid - QPointF(30, 20), mid + QPointF(30, 20));
    modal.pressButton(QMessageBox::No);
    ASSERT_TRUE(c->parentWidget()->close());
    QApplication::processEvents();
    const QStringList kept = QDir(backup).entryList({QStringLiteral("*.qvz")}, QDir::Files);
    EXPECT_EQ(kept.size(), 30);
    EXPECT_TRUE(kept.contains(qvz)) << qvz.toStdString();
    EXPECT_FALSE(kept.contains(QStringLiteral("1000000001_auto_save.qvz"))) << "the oldest goes";
    EXPECT_TRUE(kept.contains(QStringLiteral("1000000002_auto_save.qvz")));
}

} // namespace

namespace {

// The colour profile a picture below may hold.
QByteArray EmbeddedProfile()
{
    return QColorSpace(QColorSpace::AdobeRgb).iccProfile();
}

// A picture of 300 x 300 pixels of the given form and resolution (0: the file names none), with the
// profile above or none.
void WritePicture(const QString& path, const char* format, int dotsPerMeter, bool profile)
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    if (profile) image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

// Image > Image Size with the pixel size kept and a new resolution.
void ChangeResolution(vesk::test::CModalAnswerer& modal, MainWindow& w, int dpi)
{
    modal.answer([dpi](QWidget* widget) {
        auto* d = dynamic_cast<DialogCanvasReso2*>(widget);
        ASSERT_NE(d, nullptr);
        d->comboWidthUnit->setCurrentIndex(0);
        d->comboHeightUnit->setCurrentIndex(0);
        vesk::test::Type(d->editDpi, QString::number(dpi));
        d->accept();
    });
    ASSERT_TRUE(vesk::test::ChooseFromMenu(w.form()->action_EditResolution));
    EXPECT_EQ(modal.pending(), 0);
}

// Pictures opened with File > Open come back from a crash with the resolution each had when the run ended:
// the file's own, the 96 dpi a picture without one is given, or the one Image Size set; and with the colour
// profile the file held. Nothing but the open itself needs to be saved for it.
TEST_F(MainWindowAutoSave, RecoveredPicturesKeepTheirResolutionAndProfile)
{
    const struct
    {
        const char* name;
        const char* format;
        int dotsPerMeter;
        int changedTo; // 0: the resolution is left as the open made it
        int dpi;
        const char* status;
        bool profile;
    } rows[] = {
        {"plain.png", "png", 0, 0, 96, "300 * 300 pixel   (7.9 * 7.9 cm)   96 dpi", false},
        {"fine.png", "png", 11811, 0, 300, "300 * 300 pixel   (2.5 * 2.5 cm)   300 dpi", true},
        {"plain.jpg", "jpg", 0, 0, 96, "300 * 300 pixel   (7.9 * 7.9 cm)   96 dpi", true},
        {"tiff.png", "tiff", 0, 0, 96, "300 * 300 pixel   (7.9 * 7.9 cm)   96 dpi", false},
        {"changed.png", "png", 0, 200, 200, "300 * 300 pixel   (3.8 * 3.8 cm)   200 dpi", false},
    };
    const auto profileIs = [](WidgetCanvas* c, bool profile) {
        const CDovidEngineCMS* cms = c->Canvas()->Engine()->CMS();
        const std::vector<uint8_t>& data = cms->ProfileDataRGB();
        const QByteArray held(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
        return cms->HasProfileRGB() == profile && (!profile || held == EmbeddedProfile());
    };
    const auto statusShows = [](const char* status) {
        return vesk::test::RunTicksUntil([&] { return AQ()->statusText.contains(QLatin1String(status)); },
                                         3000);
    };
    std::vector<TSaving> saving;
    {
        MainWindow w;
        w.resize(900, 700);
        w.show();
        ASSERT_TRUE(vesk::test::RunTicksUntil([&] { return w.startupDone(); }));
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.name);
            ASSERT_NO_FATAL_FAILURE(WritePicture(path, row.format, row.dotsPerMeter, row.profile));
            modal.chooseFile(path);
            ASSERT_TRUE(vesk::test::ChooseFromMenu(w.form()->action_FileOpen));
            modal.clearAnswers();
            TSaving s;
            s.canvas = w.AC();
            ASSERT_NE(s.canvas, nullptr);
            s.state = s.canvas->Canvas()->Data()->AutoSave();
            ASSERT_TRUE(s.state && s.state->Attached());
            s.qvz = QString::fromStdString(nstring_to_utf8(s.state->AutoSavePath()));
            s.side = QString::fromStdString(nstring_to_utf8(s.state->PathFile().Path()));
            const int64_t before = GetLastCommitedPageId(s.state->AutoSavePath());
            if (row.changedTo != 0) {
                ASSERT_NO_FATAL_FAILURE(ChangeResolution(modal, w, row.changedTo));
            }
            EXPECT_EQ(s.canvas->Canvas()->Engine()->Dpi(), row.dpi);
            EXPECT_TRUE(profileIs(s.canvas, row.profile));
            EXPECT_TRUE(statusShows(row.status)) << AQ()->statusText.toStdString();
            if (row.changedTo != 0) {
                ASSERT_TRUE(vesk::test::RunTicksUntil([&] {
                    return GetLastCommitedPageId(s.state->AutoSavePath()) > before &&
                           s.state->SavedId() == s.canvas->Canvas()->Data()->Undo()->Serial();
                }));
            }
            saving.push_back(s);
        }
        for (size_t i = 0; i < saving.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(KeepAsTheCrashLeftThem(saving[i], QString::number(i)));
    }
    for (size_t i = 0; i < saving.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(PutBackWhatTheCrashLeft(saving[i], QString::number(i)));

    modal.clearSeen();
    modal.pressButton(QMessageBox::Ok);
    MainWindow w;
    w.resize(900, 700);
    w.show();
    ASSERT_TRUE(vesk::test::RunTicksUntil([&] { return w.startupDone(); }));
    modal.clearAnswers();
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_EQ(modal.seen().back().text, Trans_StrMain(134));
    QTabBar* bar = w.Central()->mdiArea->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count(), int(std::size(rows)));
    for (int i = 0; i < bar->count(); ++i) {
        SCOPED_TRACE(rows[i].name);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
        ASSERT_NE(w.AC(), nullptr);
        EXPECT_EQ(w.AC()->Canvas()->Engine()->Dpi(), rows[i].dpi) << "after the recovery";
        EXPECT_TRUE(profileIs(w.AC(), rows[i].profile)) << "after the recovery";
        EXPECT_TRUE(statusShows(rows[i].status)) << "after the recovery: " << AQ()->statusText.toStdString();
    }
}

} // namespace
