#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "formats/autosave/auto_save.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/app/shell/auto_save_support.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class DropOpen : public vesk::test::UiTest
{
protected:
    ~DropOpen() override
    {
        // The process's auto-save folders lie in this test's data folder, which goes with it: later tests
        // of this program get folders that stay.
        static QTemporaryDir afterwards;
        AQ()->autosaveFolder = afterwards.path() + QStringLiteral("/autosave/");
        AQ()->autosaveBackupFolder = afterwards.path() + QStringLiteral("/autosave_backup/");
        PrepareAutoSaveFolder(AQ()->autosaveFolder.toStdWString());
        QDir().mkpath(AQ()->autosaveBackupFolder);
    }
};

// Files dropped on the program's window open as documents, in the order dropped, with their names and
// layers; a drop during the first moments of the start waits for the start and then opens.
TEST_F(DropOpen, DroppedFilesOpenAsDocuments)
{
    const QString folder = data.root() + QStringLiteral("/dropped");
    QDir().mkpath(folder);
    CDovidEngineParam param;
    CDovidEngine doc(param);
    doc.Initialize(48, 32, kLayer32Bpp);
    doc.AddLayer32(false, false);
    doc.AddLayer32(false, false);
    CQVISaveInfo info;
    const QString qvp = folder + QStringLiteral("/three layers.qvp");
    ASSERT_TRUE(CDovidFileQVP::Save(&doc, qvp.toStdWString(), &info));
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(0xFF20A040);
    const QString png = folder + QStringLiteral("/picture.png");
    ASSERT_TRUE(picture.save(png));

    MainWindow w;
    w.resize(1000, 700);
    w.show();
    const auto drop = [&](const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDropEvent event(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the widget: the application routes drops only inside a drag it runs itself.
        static_cast<QObject*>(w.Central())->event(&event);
    };
    drop(qvp);
    ASSERT_TRUE(vesk::test::RunTicksUntil([&] { return w.startupDone(); }));
    drop(png);

    const QList<QMdiSubWindow*> subs = w.Central()->mdiArea->subWindowList();
    ASSERT_EQ(subs.size(), 2);
    const auto engine = [](QMdiSubWindow* sub) {
        return qobject_cast<WidgetCanvas*>(sub->widget())->Canvas()->Engine();
    };
    EXPECT_EQ(QString::fromStdWString(engine(subs[0])->FileName()), qvp);
    EXPECT_EQ(engine(subs[0])->LayerCount(), 3);
    EXPECT_EQ(engine(subs[0])->Width(), 48);
    EXPECT_TRUE(subs[0]->windowTitle().contains(QStringLiteral("three layers.qvp")))
        << subs[0]->windowTitle().toStdString();
    EXPECT_EQ(QString::fromStdWString(engine(subs[1])->FileName()), png);
    EXPECT_EQ(engine(subs[1])->LayerCount(), 1);
    EXPECT_EQ(engine(subs[1])->Width(), 20);
    EXPECT_EQ(w.Central()->mdiArea->activeSubWindow(), subs[1]);
    EXPECT_TRUE(modal.seen().empty());
}

} // namespace
