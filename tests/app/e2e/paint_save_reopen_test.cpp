#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/view/view.h"
#include "formats/autosave/auto_save.h"
#include "formats/autosave/path_file.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

QImage Composite(WidgetCanvas* canvas)
{
    CDovidEngine* e = canvas->Canvas()->Engine();
    CImageTile32 tiles;
    EXPECT_TRUE(tiles.Resize(e->Width(), e->Height()));
    CRasterizeOption opt;
    opt.SetBGColor(*e, TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
    RasterizeFast(&tiles, nullptr, e, opt, nullptr);
    QImage image(e->Width(), e->Height(), QImage::Format_ARGB32);
    SetQtImage(tiles, image, e->Dpi());
    return image;
}

// The width of the box around the pixels that differ between the two pictures.
int ChangedWidth(const QImage& a, const QImage& b)
{
    int left = a.width(), right = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < left ? 0 : right - left + 1;
}

void Mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

const QPointingDevice* Pen()
{
    // The platform's registration is not public API; the widget reads only the device's pointer type.
    static QPointingDevice* pen = [] {
        auto* d = new QPointingDevice(QStringLiteral("test pen"), 4242, QInputDevice::DeviceType::Stylus,
                                      QPointingDevice::PointerType::Pen,
                                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                                      1, 3, QString(), QPointingDeviceUniqueId::fromNumericId(4242));
        return d;
    }();
    return pen;
}

void Tablet(QWidget* w, QEvent::Type type, QPointF pos, double pressure)
{
    QTabletEvent event(type, Pen(), pos, w->mapToGlobal(pos), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::LeftButton, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(w, &event);
}

class PaintSaveReopen : public vesk::test::UiTest
{
};

// A new canvas takes a mouse stroke and a pen stroke; undo gives back the blank picture exactly and redo
// the strokes; the saved document reopens with the same picture bit for bit.
TEST_F(PaintSaveReopen, StrokesUndoSaveAndReopen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MainWindow w;
    w.resize(1200, 900);
    w.show();
    WidgetCanvas* c = w.newCanvas(800, 600, 350, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(w.AC(), c);
    QApplication::processEvents();
    const QImage blank = Composite(c);

    Mouse(c, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    for (int i = 1; i <= 20; ++i)
        Mouse(c, QEvent::MouseMove, QPointF(100 + 10 * i, 100 + 5 * i), Qt::LeftButton);
    Mouse(c, QEvent::MouseButtonRelease, QPointF(300, 200), Qt::NoButton);
    const QImage afterMouse = Composite(c);
    EXPECT_GT(ChangedWidth(afterMouse, blank), 100);

    // The system follows a pen's contact with the mouse press and release it makes up for it; the tablet
    // samples carry the stroke.
    c->onTabletEnter(false);
    Tablet(c, QEvent::TabletPress, QPointF(150, 300), 0.0);
    Mouse(c, QEvent::MouseButtonPress, QPointF(150, 300), Qt::LeftButton);
    for (int i = 0; i <= 20; ++i)
        Tablet(c, QEvent::TabletMove, QPointF(150 + 10 * i, 300 - 4 * i), 0.8);
    Tablet(c, QEvent::TabletMove, QPointF(360, 216), 0.0);
    Tablet(c, QEvent::TabletRelease, QPointF(360, 216), 0.0);
    Mouse(c, QEvent::MouseButtonRelease, QPointF(360, 216), Qt::NoButton);
    EXPECT_FALSE(c->PenDown());
    const QImage painted = Composite(c);
    // A line along the samples, not a dot where the contact began.
    EXPECT_GT(ChangedWidth(painted, afterMouse), 100);
    EXPECT_TRUE(c->IsEdited());

    c->onEditUndo();
    EXPECT_EQ(Composite(c), afterMouse);
    c->onEditUndo();
    EXPECT_EQ(Composite(c), blank);
    c->onEditRedo();
    c->onEditRedo();
    EXPECT_EQ(Composite(c), painted);

    const QString path = dir.filePath(QStringLiteral("drawing.qvp"));
    ASSERT_TRUE(c->fileSaveTo(path, false, true, true));
    EXPECT_FALSE(c->IsEdited());
    EXPECT_EQ(QString::fromStdWString(c->Canvas()->Engine()->FileName()), path);
    EXPECT_EQ(AQ()->mruFiles.value(0), path);

    vesk::test::CModalAnswerer answers; // a question on close would be rejected and recorded
    QMdiSubWindow* sub = w.Central()->mdiArea->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_TRUE(w.Children().empty());

    auto* reopened = new WidgetCanvas(&w);
    ASSERT_TRUE(reopened->InitializeQVP(path.toStdWString()));
    w.AfterInitChildNonQvz(reopened, path.toStdWString());
    EXPECT_EQ(w.AC(), reopened);
    EXPECT_FALSE(reopened->IsEdited());
    EXPECT_EQ(Composite(reopened), painted);
    // The reopened document's auto-save side file names the file it came from.
    const DovidPXVAutoSave* autoSave = reopened->Canvas()->Data()->AutoSave();
    ASSERT_TRUE(autoSave && autoSave->Attached());
    EXPECT_EQ(nstring_to_utf8(DovidPXVPathFile::LoadPathFrom(autoSave->PathFile().Path())),
              path.toStdString());
}

} // namespace
