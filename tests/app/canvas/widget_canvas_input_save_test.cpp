/*
 * Drives a shown canvas widget through pen and mouse input, file saves and opens, and view
 * commands, then checks the document, the files on disk and the dialogs that appeared. Input
 * reaches the widget as Qt events sent synchronously or as direct calls to its handlers, so
 * results can be read as soon as the call returns. Saves go into a temporary directory that
 * belongs to the one test. Modal questions block the call that raises them, so the object that
 * answers them is set up before that call. The brush coordinate and the forced save failure are
 * static settings shared between tests, and the fixture resets them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "engine/brush/stroke.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/document/layer_table.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/native/safe_save.h"
#include "tests/app/canvas/canvas_widget_fixture.h"
#include "tests/app/support/ui_harness.h"
#include "tests/support/child_process.h"
#include "vesk/core/string_convert.h"

using namespace vesk;
using T = VormelCanvas::TouchType;

namespace {

// Each test gets a fresh 400 x 300 document in a 500 x 400 widget, with an empty temporary
// directory beside it. The widths 400 and 300 checked after rotating or reopening come from here.
class CanvasRoad : public vesk::test::CanvasWidgetTest
{
protected:
    CanvasRoad()
    {
        // This setting is static, so it would carry over from an earlier test;
        // MouseCoordinateKeepsTabletSamplesFromTheStroke sets it to 1.
        WidgetCanvas::SetBrushCoordinate(0);
        canvas = std::make_unique<WidgetCanvas>(nullptr);
        canvas->Initialize(400, 300, 350, kLayer32Bpp);
        canvas->mReady = true;
        canvas->resize(500, 400);
        canvas->show();
        // Delivers the events that resize and show have queued, so that none of them arrives in
        // the middle of a test.
        QApplication::processEvents();
    }
    ~CanvasRoad() override
    {
        WidgetCanvas::SetBrushCoordinate(0);
        // FailedFlatSaveLeavesTheOldFile ends with a failing step still set; without this reset,
        // flat saves in later tests would fail too.
        WidgetCanvas::SetFlatSaveFailStep(0);
        // The destructor body runs before the members are destroyed, so the widget goes away with
        // its edit count already at zero.
        if (canvas) canvas->Canvas()->Data()->Undo()->SetEditCount(0);
    }

    void Mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt reports the buttons held after the event: a press or a move carries the given button,
        // a release carries none.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        // A move is caused by no button, so its button is NoButton while its held buttons still
        // name the one being dragged.
        QMouseEvent e(type, pos, canvas->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
        // sendEvent runs the handlers before it returns and does not take the event over, so a
        // local event is enough and the caller can check the state at once.
        QApplication::sendEvent(canvas.get(), &e);
    }
    // Draws a straight left-button stroke of ten equal moves. From (50, 50) to (200, 120) each
    // move adds (15, 7): the first lands on (65, 57), the tenth on the end point itself, where the
    // release follows.
    void Stroke(QPointF from, QPointF to)
    {
        Mouse(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= 10; ++i)
            Mouse(QEvent::MouseMove, from + (to - from) * (i / 10.0));
        Mouse(QEvent::MouseButtonRelease, to);
    }
    // One stylus device serves every tablet event and is deliberately kept until the process ends,
    // because the events refer to it by pointer. It declares pressure as a capability beside
    // position.
    static const QPointingDevice* Pen()
    {
        static QPointingDevice* pen = new QPointingDevice(
            QStringLiteral("road pen"), 4343, QInputDevice::DeviceType::Stylus,
            QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        return pen;
    }
    // The left button is given as pressed for each event type, so contact is told apart by the
    // type and the pressure alone; callers pass 0 for the release.
    void Tablet(QEvent::Type type, QPointF pos, double pressure)
    {
        QTabletEvent e(type, Pen(), pos, canvas->mapToGlobal(pos), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::LeftButton, Qt::LeftButton);
        QApplication::sendEvent(canvas.get(), &e);
    }
    // Renders the document itself, not the widget's window, so zoom, cursor and overlays have no
    // part in the result. Tests compare two of these images, or one with a saved file.
    QImage Composite()
    {
        CDovidEngine* e = canvas->Canvas()->Engine();
        CImageTile32 tiles;
        EXPECT_TRUE(tiles.Resize(e->Width(), e->Height()));
        CRasterizeOption opt;
        opt.ColorTransform = 1;
        // Opaque white lies behind the layers, so areas without paint come out as white.
        opt.SetBGColor(*e, TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
        RasterizeFast(&tiles, nullptr, e, opt, nullptr);
        QImage image(e->Width(), e->Height(), QImage::Format_ARGB32);
        SetQtImage(tiles, image, e->Dpi());
        return image;
    }
    // Only builds the name inside the temporary directory; no file is created.
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A file that cannot be opened gives the same empty array as an empty file, so a test that
    // compares two reads has to check first that the bytes are there.
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opening for writing truncates, so the file holds just these bytes afterwards. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Declared before the canvas and so destroyed after it: the directory is removed once the
    // widget is gone.
    QTemporaryDir dir;
    std::unique_ptr<WidgetCanvas> canvas;
};

// One sample at a time through the pressure state machine: a press only on the first sample above zero,
// a release only on a sample of exactly zero.
TEST_F(CanvasRoad, PressureStateMachine)
{
    // The table covers both repeats: 0.6 after 0.4 keeps the pen down without a new press, and the
    // second 0.0 in a row changes nothing. The 0.3 that follows shows that a new contact can start
    // after a release.
    const struct
    {
        double pressure;
        bool penDown, mouseDown;
    } steps[] = {{0.0, false, false}, {0.4, true, true}, {0.6, true, true},  {0.0, false, false},
                 {0.0, false, false}, {0.3, true, true}, {0.0, false, false}};
    int i = 0;
    for (const auto& s : steps) {
        CStylusParam pen;
        pen.pressure = s.pressure;
        // Samples lie 5 pixels apart with a rising last argument, so no two of them are the same
        // point.
        canvas->onStylusThread(CStrokePoint(100 + 5 * i, 100, pen, 1000 + i), -1, T::TouchMouseLeft);
        EXPECT_EQ(canvas->PenDown(), s.penDown) << "step " << i;
        EXPECT_EQ(canvas->Canvas()->MouseDown(), s.mouseDown) << "step " << i;
        ++i;
    }
}

// The controller gets logical positions times the ratio, and samples already in device pixels unchanged.
TEST_F(CanvasRoad, DeviceRatioAppliedOnce)
{
    // At a ratio of 2 the press at (40, 30) has to arrive as (80, 60), while the stylus sample at
    // (70, 50) stays (70, 50). At a ratio of 1 the two paths cannot be told apart.
    const double r = canvas->devicePixelRatioF();
    canvas->onMouseDown(40, 30, CStylusParam(), -1, T::TouchMouseLeft);
    ASSERT_NE(canvas->Canvas()->FindMouse(), nullptr);
    EXPECT_EQ(canvas->Canvas()->FindMouse()->pressX, 40 * r);
    EXPECT_EQ(canvas->Canvas()->FindMouse()->pressY, 30 * r);
    // The mouse press has to end first, so that the stylus sample below starts a press of its own
    // and pressX and pressY are set again.
    canvas->onMouseUp(40, 30, CStylusParam(), -1, T::TouchMouseLeft);
    CStylusParam pen;
    pen.pressure = 0.5;
    canvas->onStylusThread(CStrokePoint(70, 50, pen, 2000), -1, T::TouchMouseLeft);
    ASSERT_NE(canvas->Canvas()->FindMouse(), nullptr);
    EXPECT_EQ(canvas->Canvas()->FindMouse()->pressX, 70);
    EXPECT_EQ(canvas->Canvas()->FindMouse()->pressY, 50);
}

// A left release during a right drag is dropped; the right release ends the drag and stands the pen up.
TEST_F(CanvasRoad, RightDragIgnoresALeftRelease)
{
    CTablet* tablet = canvas->Canvas()->Event()->Tablet();
    ASSERT_NE(tablet, nullptr);
    Mouse(QEvent::MouseButtonPress, QPointF(50, 50), Qt::RightButton);
    EXPECT_TRUE(canvas->RightDrag());
    // A marker value: it must survive the ignored left release, and turn into 1.0 only when the
    // right release ends the drag.
    tablet->altitude = 0.3;
    Mouse(QEvent::MouseButtonRelease, QPointF(50, 50), Qt::LeftButton);
    EXPECT_TRUE(canvas->RightDrag());
    EXPECT_EQ(tablet->altitude, 0.3);
    Mouse(QEvent::MouseButtonRelease, QPointF(50, 50), Qt::RightButton);
    EXPECT_FALSE(canvas->RightDrag());
    EXPECT_EQ(tablet->altitude, 1.0);
}

// With the mouse coordinate setting the pen only records its state: samples never draw.
TEST_F(CanvasRoad, MouseCoordinateKeepsTabletSamplesFromTheStroke)
{
    WidgetCanvas::SetBrushCoordinate(1);
    const QImage before = Composite();
    Tablet(QEvent::TabletPress, QPointF(100, 100), 0);
    for (int i = 0; i < 10; ++i)
        Tablet(QEvent::TabletMove, QPointF(100 + 10 * i, 100), 0.7);
    EXPECT_FALSE(canvas->PenDown());
    // Read before the release below, which carries a pressure of 0. It shows that the samples did
    // arrive, so the unchanged picture is not just the result of lost events.
    EXPECT_EQ(canvas->Canvas()->Event()->Tablet()->pressure, 0.7);
    Tablet(QEvent::TabletRelease, QPointF(190, 100), 0);
    EXPECT_EQ(Composite(), before);
}

// A pen leaving proximity while down ends its stroke: the next contact starts a new one.
TEST_F(CanvasRoad, ProximityLeaveEndsTheStroke)
{
    Tablet(QEvent::TabletPress, QPointF(100, 100), 0);
    Mouse(QEvent::MouseButtonPress, QPointF(100, 100));
    for (int i = 0; i < 10; ++i)
        Tablet(QEvent::TabletMove, QPointF(100 + 10 * i, 120), 0.7);
    // Without a pen that is down, the checks after the leave would pass without testing anything.
    ASSERT_TRUE(canvas->PenDown());
    // Calls the handler directly instead of sending a proximity event.
    canvas->onTabletLeave();
    EXPECT_FALSE(canvas->PenDown());
    EXPECT_FALSE(canvas->RightDrag());
    // The part drawn before the leave is kept as an edit, not thrown away.
    EXPECT_TRUE(canvas->IsEdited());
}

// The format follows the lower-cased extension.
TEST_F(CanvasRoad, UpperCaseExtensionSavesPng)
{
    Stroke(QPointF(50, 50), QPointF(200, 120));
    const QString path = Path("picture.PNG");
    ASSERT_TRUE(canvas->fileSaveTo(path, false, true, true));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_FALSE(canvas->IsEdited());
    // The document takes over the path exactly as given; only the choice of format ignores the
    // case.
    EXPECT_EQ(QString::fromStdWString(canvas->Canvas()->Engine()->FileName()), path);
}

// gif and qvi go to Save As (cancelled here) and write nothing; unknown extensions fail with the message
// that fits the target.
TEST_F(CanvasRoad, ExtensionsThatDoNotWrite)
{
    for (const char* name : {"a.gif", "b.qvi"}) {
        vesk::test::CModalAnswerer answers;
        answers.reject();
        EXPECT_FALSE(canvas->fileSaveTo(Path(name), false, true, true)) << name;
        // Exactly one dialog, the cancelled Save As, and no further error message after it.
        EXPECT_EQ(answers.seen().size(), 1u) << name;
        EXPECT_FALSE(QFile::exists(Path(name))) << name;
    }
    // This file exists and missing.xyz does not, which is what selects between the two messages
    // below.
    Write(Path("kept.xyz"), "old");
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {{"kept.xyz", Trans_StrChild(3)}, {"missing.xyz", Trans_StrMain(710)}};
    for (const auto& c : cases) {
        vesk::test::CModalAnswerer answers;
        answers.pressButton(QMessageBox::Ok);
        EXPECT_FALSE(canvas->fileSaveTo(Path(c.name), false, true, true));
        ASSERT_EQ(answers.seen().size(), 1u) << c.name;
        EXPECT_EQ(answers.seen()[0].text, c.text + QStringLiteral("\n\n") + Path(c.name));
    }
    // The refused save has not touched the existing file, and the document below still has no path
    // of its own.
    EXPECT_EQ(Read(Path("kept.xyz")), QByteArray("old"));
    EXPECT_EQ(QString::fromStdWString(canvas->Canvas()->Engine()->FileName()), QStringLiteral("Untitled"));
}

// Two layers into a flat format: declining the question writes nothing; accepting writes the picture and
// keeps the document marked edited, since its layers are in no file.
TEST_F(CanvasRoad, FlatFormatOfTwoLayersAsksFirst)
{
    Stroke(QPointF(50, 50), QPointF(200, 120));
    ASSERT_NE(canvas->Canvas()->Engine()->AddLayer32(false, false), nullptr);
    {
        // The scope ends the first answerer before the second one, with the opposite answer, is
        // created.
        vesk::test::CModalAnswerer answers;
        answers.pressButton(QMessageBox::Cancel);
        EXPECT_FALSE(canvas->fileSaveTo(Path("two.bmp"), false, true, true));
        EXPECT_EQ(answers.seen().size(), 1u);
        EXPECT_FALSE(QFile::exists(Path("two.bmp")));
    }
    vesk::test::CModalAnswerer answers;
    answers.pressButton(QMessageBox::Ok);
    EXPECT_TRUE(canvas->fileSaveTo(Path("two.bmp"), false, true, true));
    EXPECT_TRUE(QFile::exists(Path("two.bmp")));
    EXPECT_TRUE(canvas->IsEdited());
}

// A bitmap as another program reads it holds exactly the composited picture.
TEST_F(CanvasRoad, BitmapReadByImageMagickEqualsTheComposite)
{
    Stroke(QPointF(50, 50), QPointF(300, 200));
    const QImage expected = Composite();
    const QString path = Path("flat.bmp");
    ASSERT_TRUE(canvas->fileSaveTo(path, false, false, false));
    // Asks for raw RGBA with 8 bits a channel on standard output, so the bytes can be compared
    // without any image reader of Qt.
    const vesk::test::TChildResult convert = vesk::test::RunChild(
        QStringLiteral("convert"),
        {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")}, 20000);
    ASSERT_TRUE(convert.started && convert.finished) << "ImageMagick's convert is needed (./dev's packages)";
    ASSERT_EQ(convert.exitCode, 0);
    const QByteArray& raw = convert.out;
    // Four bytes a pixel: 400 x 300 x 4 = 480000. The check has to stop the test on a mismatch,
    // since the loop below indexes the buffer without further bounds checks.
    ASSERT_EQ(raw.size(), qsizetype(expected.width()) * expected.height() * 4);
    // Mismatches are counted and reported once, because one expectation per pixel could print
    // 120000 failures.
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            // Rows follow each other without padding. Pixel (2, 1) in a picture 400 wide starts at
            // (1 * 400 + 2) * 4 = 1608.
            const uchar* p =
                reinterpret_cast<const uchar*>(raw.constData()) + (size_t(y) * expected.width() + x) * 4;
            const QRgb e = expected.pixel(x, y);
            if (p[0] != qRed(e) || p[1] != qGreen(e) || p[2] != qBlue(e) || p[3] != qAlpha(e)) ++differing;
        }
    EXPECT_EQ(differing, 0);
}

// A failure at any step of the flat writer's safe save leaves the old file, the path and the edited state.
TEST_F(CanvasRoad, FailedFlatSaveLeavesTheOldFile)
{
    Stroke(QPointF(50, 50), QPointF(200, 120));
    const QString path = Path("old.bmp");
    for (int step : {CSafeSave::kStepWrite, CSafeSave::kStepSync, CSafeSave::kStepRename}) {
        // Written anew for each step, so every round starts from the same old content.
        Write(path, "previous");
        WidgetCanvas::SetFlatSaveFailStep(step);
        vesk::test::CModalAnswerer answers;
        answers.pressButton(QMessageBox::Ok);
        EXPECT_FALSE(canvas->fileSaveTo(path, false, true, true)) << step;
        EXPECT_EQ(Read(path), QByteArray("previous")) << step;
        EXPECT_TRUE(canvas->IsEdited()) << step;
        EXPECT_EQ(QString::fromStdWString(canvas->Canvas()->Engine()->FileName()),
                  QStringLiteral("Untitled"));
        // The old file is the only one in the directory, so a failed save leaves no temporary file
        // behind either.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.bmp")}) << step;
    }
}

// Save As with a date writes a copy: path, edited state and recent files stay as they were.
TEST_F(CanvasRoad, SaveAsDateWritesACopy)
{
    Stroke(QPointF(50, 50), QPointF(200, 120));
    // Copied before the save, to be compared with the list afterwards.
    const QStringList recent = AQ()->mruFiles;
    const QString path = Path("copy.qvp");
    vesk::test::CModalAnswerer answers;
    answers.chooseFile(path);
    ASSERT_TRUE(canvas->fileSaveAsDate());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(canvas->IsEdited());
    EXPECT_TRUE(canvas->Canvas()->Engine()->IsEdit());
    EXPECT_EQ(QString::fromStdWString(canvas->Canvas()->Engine()->FileName()), QStringLiteral("Untitled"));
    EXPECT_EQ(AQ()->mruFiles, recent);
}

// Opening a QVZ file never writes it; each open gets an auto-save copy of its own.
TEST_F(CanvasRoad, OpeningAQvzLeavesItAndCopiesIt)
{
    Stroke(QPointF(50, 50), QPointF(200, 120));
    const QString qvz = Path("work.qvz");
    canvas->SetupAutoSaveFromEngine(false);
    ASSERT_TRUE(canvas->Canvas()->SaveQvzAs(utf8_to_nstring(qvz.toStdString())));
    const QByteArray bytes = Read(qvz);
    // Read also returns an empty array on failure; without this check the comparison after the two
    // opens could pass on two failed reads.
    ASSERT_FALSE(bytes.isEmpty());
    // Both widgets stay open together, so their auto-save paths have to differ while both are in
    // use.
    WidgetCanvas a(nullptr), b(nullptr);
    ASSERT_TRUE(a.InitializeQVZAndAttach(qvz.toStdWString()));
    ASSERT_TRUE(b.InitializeQVZAndAttach(qvz.toStdWString()));
    EXPECT_EQ(Read(qvz), bytes);
    nstring qa, sa, qb, sb;
    a.AutoSavePath(qa, sa);
    b.AutoSavePath(qb, sb);
    EXPECT_NE(qa, qb);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(nstring_to_utf8(qa))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(nstring_to_utf8(qb))));
    EXPECT_EQ(a.Canvas()->Engine()->Width(), 400);
}

// View zoom commands give exactly their zoom; rotating left then right keeps the image point at the centre.
TEST_F(CanvasRoad, ZoomAndRotateCommands)
{
    canvas->onViewZoom200();
    EXPECT_EQ(canvas->Canvas()->View()->Info()->Zoom(), 2.0);
    canvas->onViewZoom100();
    EXPECT_EQ(canvas->Canvas()->View()->Info()->Zoom(), 1.0);

    CDovidView* view = canvas->Canvas()->View();
    // Maps the middle of the client area back to image coordinates; it reads the view anew at each
    // call, so it can be used before and after the rotations.
    auto centre = [&] {
        double x = 0, y = 0;
        view->ClientToImage(view->ClientWidth() / 2.0, view->ClientHeight() / 2.0, x, y);
        return QPointF(x, y);
    };
    const QPointF before = centre();
    canvas->onEditRotateLeft();
    // A quarter turn swaps the sides of the 400 x 300 document, so the width becomes 300 and
    // returns to 400 on the way back.
    EXPECT_EQ(canvas->Canvas()->Engine()->Width(), 300);
    canvas->onEditRotateRight();
    EXPECT_EQ(canvas->Canvas()->Engine()->Width(), 400);
    const QPointF after = centre();
    // One image pixel of tolerance leaves room for rounding in the two turns.
    EXPECT_NEAR(after.x(), before.x(), 1.0);
    EXPECT_NEAR(after.y(), before.y(), 1.0);
}

// Trimming without a selection does nothing and asks nothing.
TEST_F(CanvasRoad, TrimWithoutSelectionDoesNothing)
{
    vesk::test::CModalAnswerer answers;
    canvas->onEditTrimming();
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_EQ(canvas->Canvas()->Engine()->Width(), 400);
}

} // namespace

namespace {

// Answers the next modal message box with the button and keeps its text.
struct BoxText
{
    explicit BoxText(QMessageBox::StandardButton b) : button(b)
    {
        // The call under test blocks in the box's own event loop, so the answer has to come from a
        // timer that this loop runs. Create the object before that call, and keep it alive while a
        // poll is pending, since the callback holds a plain pointer to it.
        QTimer::singleShot(0, [this] { Poll(); });
    }
    void Poll()
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts << box->text();
            // The box has to offer this button. Polling stops after the click, so one object
            // answers one box and texts never holds more than one entry.
            box->button(button)->click();
            return;
        }
        // Tries again every 10 ms while no message box is active and gives up after 100 polls,
        // about one second.
        if (++tries < 100) QTimer::singleShot(10, [this] { Poll(); });
    }
    QMessageBox::StandardButton button;
    QStringList texts;
    int tries = 0;
};

// A document of two named colour layers, the second one in a folder that does not exist.
void TwoLayersOneOrphan(CDovidEngine* e)
{
    e->ActiveLayer()->SetName(L"Sky");
    CDovidLayer* second = e->AddLayer32(false, false);
    ASSERT_NE(second, nullptr);
    second->SetName(L"Sea");
    // No layer made here is given this id as its own, so the parent cannot be found when the
    // document is loaded.
    second->SetParentID(4242);
}

} // namespace

// Layers whose pixels cannot be read are named in one warning, each followed by ", ".
TEST_F(CanvasRoad, MissingLayersAreNamedInOneWarning)
{
    CDovidEngine* e = canvas->Canvas()->Engine();
    e->ActiveLayer()->SetName(L"Sky");
    CDovidLayer* second = e->AddLayer32(false, false);
    ASSERT_NE(second, nullptr);
    second->SetName(L"Sea");
    CQVISaveInfo save;
    const QString qvi = Path("doc.qvi");
    ASSERT_TRUE(CDovidFileQVI::Save(e, utf8_to_nstring(qvi.toStdString()), &save));
    const QString bin = Path("doc.qvibin");
    ASSERT_TRUE(QFile::exists(bin));
    // The save put this file beside doc.qvi. Overwriting it leaves the document readable while the
    // pixels of both layers are lost.
    Write(bin, QByteArray("damaged"));

    WidgetCanvas opened(nullptr);
    BoxText box(QMessageBox::Ok);
    // The open still succeeds: lost pixels lead to a warning, not to a failure.
    ASSERT_TRUE(opened.InitializeQVI(qvi.toStdWString()));
    ASSERT_EQ(box.texts.size(), 1);
    // The order of the two names is left open; the blank line before them and the trailing
    // separator are not.
    EXPECT_TRUE(box.texts[0].endsWith(QStringLiteral("\n\nSky, Sea, ")) ||
                box.texts[0].endsWith(QStringLiteral("\n\nSea, Sky, ")))
        << box.texts[0].toStdString();
}

// A layer in a missing folder makes the open ask; No leaves the relation as the file has it, Yes mends it.
TEST_F(CanvasRoad, BrokenLayerRelationAsksAndNoLeavesIt)
{
    TwoLayersOneOrphan(canvas->Canvas()->Engine());
    CQVISaveInfo save;
    const QString qvp = Path("orphan.qvp");
    ASSERT_TRUE(CDovidFileQVP::Save(canvas->Canvas()->Engine(), utf8_to_nstring(qvp.toStdString()), &save));

    WidgetCanvas kept(nullptr);
    {
        BoxText box(QMessageBox::No);
        ASSERT_TRUE(kept.InitializeQVP(qvp.toStdWString()));
        EXPECT_EQ(box.texts.size(), 1);
    }
    // The open succeeds with either answer; the relation check on the loaded table is what tells
    // No from Yes.
    EXPECT_FALSE(kept.Canvas()->Engine()->LayerTable().CheckLayerRelation());
    WidgetCanvas mended(nullptr);
    {
        BoxText box(QMessageBox::Yes);
        ASSERT_TRUE(mended.InitializeQVP(qvp.toStdWString()));
        EXPECT_EQ(box.texts.size(), 1);
    }
    EXPECT_TRUE(mended.Canvas()->Engine()->LayerTable().CheckLayerRelation());
    // Mending keeps the orphaned layer in the document instead of dropping it.
    EXPECT_EQ(mended.Canvas()->Engine()->LayerCount(), 2);
}
