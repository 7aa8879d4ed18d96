#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_lapse.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// A small opaque PNG in the row's folder.
QString Png(CActionCheck& h, const QString& name, QColor colour = QColor(200, 40, 20))
{
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = h.folder() + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path));
    return path;
}

// Eight recent files and eight recent folders, each an existing picture or a folder holding one.
void Recent(CActionCheck& h)
{
    QStringList files, folders;
    for (int i = 0; i < 8; ++i) {
        files << Png(h, QStringLiteral("recent%1.png").arg(i));
        folders << h.folder();
    }
    AQ()->mruFiles = files;
    AQ()->mruFolders = folders;
}

// File i of the recent list opens as a document of its own.
TActionRow RecentFile(A action, int i)
{
    return {action, Recent, kEffectDocuments, [i](CActionCheck& h) {
                ASSERT_NE(h.engine(), nullptr);
                EXPECT_EQ(QFileInfo(QString::fromStdWString(h.engine()->FileName())).fileName(),
                          QStringLiteral("recent%1.png").arg(i));
                AQ()->mruFiles.clear();
                AQ()->mruFolders.clear();
            }};
}

// Folder i asks for a file starting in that folder; the chosen file opens.
TActionRow RecentFolder(A action)
{
    return {action,
            [](CActionCheck& h) {
                Recent(h);
                const QString pick = Png(h, QStringLiteral("picked.png"));
                h.answers().answer([pick](QWidget* w) {
                    auto* d = qobject_cast<QFileDialog*>(w);
                    ASSERT_NE(d, nullptr);
                    EXPECT_EQ(QFileInfo(d->directory().absolutePath()).canonicalFilePath(),
                              QFileInfo(QFileInfo(pick).absolutePath()).canonicalFilePath());
                    d->selectFile(pick);
                    static_cast<QDialog*>(d)->accept();
                });
            },
            kEffectDialog | kEffectDocuments,
            [](CActionCheck&) {
                AQ()->mruFiles.clear();
                AQ()->mruFolders.clear();
            }};
}

// Save through the file dialog into the row's folder.
void SaveInto(CActionCheck& h)
{
    h.open();
    h.stroke();
    h.answers().chooseFile(h.folder() + QStringLiteral("/saved.qvp"));
}

void Clipped(CActionCheck& h)
{
    Stroked(h);
    h.use(A::action_EditCopyMerged);
}

void Recording(CActionCheck& h)
{
    h.open();
    h.answers().accept();
    h.answers().chooseFile(h.folder() + QStringLiteral("/lapse.png"));
    h.use(A::action_FileLapseBegin);
}

const TActionRow kRows[] = {
    {A::action_FileNew, nullptr, kEffectDialog},
    {A::action_FileNewClip, Clipped, kEffectDocuments,
     [](CActionCheck& h) { EXPECT_EQ(h.window().Children().size(), 2u); }},
    {A::action_FileNewTemplate, nullptr, kEffectDialog},
    {A::action_FileOpen, [](CActionCheck& h) { h.answers().chooseFile(Png(h, QStringLiteral("open.png"))); },
     kEffectDialog | kEffectDocuments},
    // Two pictures chosen at once become two layers, named after their files.
    {A::action_FileOpenAsLayer,
     [](CActionCheck& h) {
         h.open();
         const QString a = Png(h, QStringLiteral("first.png")), b = Png(h, QStringLiteral("second.png"));
         h.answers().answer([a, b](QWidget* w) {
             auto* d = qobject_cast<QFileDialog*>(w);
             ASSERT_NE(d, nullptr);
             d->selectFile(
                 QStringLiteral("\"%1\" \"%2\"").arg(QFileInfo(a).fileName(), QFileInfo(b).fileName()));
             d->setDirectory(QFileInfo(a).absolutePath());
             d->selectFile(
                 QStringLiteral("\"%1\" \"%2\"").arg(QFileInfo(a).fileName(), QFileInfo(b).fileName()));
             static_cast<QDialog*>(d)->accept();
         });
     },
     kEffectDialog | kEffectLayers | kEffectPixels | kEffectUndo,
     [](CActionCheck& h) {
         CDovidEngine* e = h.engine();
         ASSERT_EQ(e->LayerCount(), 3);
         QStringList names;
         for (int i = 1; i < 3; ++i)
             names << QString::fromStdWString(e->LayerAt(i)->Name());
         names.sort();
         EXPECT_EQ(names, (QStringList{QStringLiteral("first.png"), QStringLiteral("second.png")}));
         TBpp32 colour{};
         EXPECT_TRUE(e->LayerAt(2)->Spoit(2, 2, colour, 0, true));
         EXPECT_EQ(colour.a, 255);
     }},
    {A::action_FileAutoBackup, nullptr, kEffectUrl},
    {A::action_FileSave, SaveInto, kEffectDialog | kEffectFile},
    {A::action_FileSaveAs, SaveInto, kEffectDialog | kEffectFile},
    {A::action_FileSaveAsDate, Document, kEffectDialog},
    {A::action_FileRasterize, Document, kEffectDialog},
    {A::action_FileSerial, TwoLayers, kEffectDialog},
    {A::action_FilePrint, Document, kEffectDialog},
    {A::action_FileEnv, nullptr, kEffectDialog},
    {A::action_FileEnvBrush, nullptr, kEffectDialog},
    {A::action_FileShortcut, nullptr, kEffectDialog},
    {A::action_FileClose, Document, kEffectDocuments},
    RecentFile(A::action_File0, 0),
    RecentFile(A::action_File1, 1),
    RecentFile(A::action_File2, 2),
    RecentFile(A::action_File3, 3),
    RecentFile(A::action_File4, 4),
    RecentFile(A::action_File5, 5),
    RecentFile(A::action_File6, 6),
    RecentFile(A::action_File7, 7),
    RecentFolder(A::action_FileFolder0),
    RecentFolder(A::action_FileFolder1),
    RecentFolder(A::action_FileFolder2),
    RecentFolder(A::action_FileFolder3),
    RecentFolder(A::action_FileFolder4),
    RecentFolder(A::action_FileFolder5),
    RecentFolder(A::action_FileFolder6),
    RecentFolder(A::action_FileFolder7),
    {A::action_FileExport, Document, kEffectDialog},
    {A::action_FileExportCMYK, Document, kEffectDialog},
    {A::action_FileExportICO, Document, kEffectDialog},
    {A::action_FileExportBase64, Document, kEffectDialog},
    {A::action_FileExportAGIF, TwoLayers, kEffectDialog},
    {A::action_FileExportAPNG, TwoLayers, kEffectDialog},
    {A::action_FileExportMP4, TwoLayers, kEffectDialog},
    {A::action_FileLapseBegin, Document, kEffectDialog},
    // Ending writes the recording and offers to show it (rejected here).
    {A::action_FileLapseEnd, Recording, kEffectFile,
     [](CActionCheck& h) { EXPECT_FALSE(h.canvas()->LapseRecording()); }},
    {A::action_FileLapseAlways, [](CActionCheck& h) { h.answers().accept(); }, kEffectDialog | kEffectTick,
     [](CActionCheck& h) {
         EXPECT_TRUE(DialogLapse::gAlways);
         h.use(A::action_FileLapseAlways);
         EXPECT_FALSE(DialogLapse::gAlways);
     }},
    {A::action_FileLapseFolder, nullptr, kEffectUrl},
    // Last: it closes the window, which the harness shows again.
    {A::action_FileExit, nullptr, kEffectWindow,
     [](CActionCheck& h) {
         EXPECT_FALSE(h.window().isVisible());
         h.window().show();
         h.settle();
     }},
};

const TInertRow kInert[] = {
    // The pressure interface is the platform's on this system; the menu hides the item.
    {A::action_FileStylusAPI, TInert::Hidden},
    // Time-lapse files are managed in their folder; the menu hides the item.
    {A::action_FileLapseManage, TInert::Hidden},
};

} // namespace

KV_ACTION_GROUP(menu_File, kRows, kInert)
