#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "app/canvas/widget_canvas.h"
#include "app/commands/shortcut_dialog.h"
#include "app/dialogs/dialog_lapse.h"
#include "app/export/animation_dialogs.h"
#include "app/export/dialog_export.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/settings/dialog_brush_env.h"
#include "app/settings/dialog_env.h"
#include "app/strings/main_texts.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// The maximum stroke speed and the actions with keys when their rows' set-ups ended.
int gMaxSpeed = 0;
int gKeyed = 0;

// The window's form actions that have a key.
int KeyedActions(CActionCheck& h)
{
    int n = 0;
    for (int i = 0; i < kFormActionCount; ++i)
        n += !h.ui()->action(TFormAction(i))->shortcuts().isEmpty();
    return n;
}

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
            },
            "Open Image"};
}

// The row's folder path of a file.
QString In(CActionCheck& h, const char* name)
{
    return h.folder() + QLatin1Char('/') + QLatin1String(name);
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The picture size a written file decodes to: its first frame through Qt's readers.
QSize Decoded(const QString& path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << path.toStdString() << ": " << reader.errorString().toStdString();
    return image.size();
}

// The track size of an MP4 file: the width and height (16.16 fixed point) that end its track header.
QSize Mp4TrackSize(const QByteArray& bytes)
{
    const qsizetype at = bytes.indexOf("tkhd");
    if (at < 0 || bytes.size() < at + 4 + 84) return QSize();
    const auto word = [&](qsizetype i) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + i);
        return int((uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) >> 16);
    };
    // Version 0: flags, two times, track id, reserved, duration, 8 reserved, layer, group, volume,
    // reserved and the 36-byte matrix come first.
    return QSize(word(at + 4 + 76), word(at + 4 + 80));
}

// The exports after their file dialog: the named file, then (for the animations) the format's own dialog,
// which fn answers.
template <class T> TActionSetup ExportTo(const char* name, TActionSetup state, std::function<void(T*)> fn)
{
    return [=](CActionCheck& h) {
        state(h);
        h.answers().chooseFile(In(h, name));
        AnswerWith<T>(h, fn);
    };
}

// Save through the file dialog into the row's folder.
void SaveInto(CActionCheck& h)
{
    h.open();
    h.stroke();
    h.answers().chooseFile(h.folder() + QStringLiteral("/saved.qvp"));
}

// The document written under the name chosen in the file dialog, and now known by it.
void SavedAsChosen(CActionCheck& h)
{
    const QString path = h.folder() + QStringLiteral("/saved.qvp");
    EXPECT_GT(QFileInfo(path).size(), 0) << "nothing written under the chosen name";
    EXPECT_EQ(QFileInfo(QString::fromStdWString(h.engine()->FileName())).canonicalFilePath(),
              QFileInfo(path).canonicalFilePath());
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

const std::vector<TActionRow> kRows = Rows(
    {{
         {A::action_FileNew, Accepting(nullptr), kEffectDialog | kEffectDocuments,
          [](CActionCheck& h) { EXPECT_EQ(h.window().Children().size(), 1u); }, "DialogNew"},
         {A::action_FileNewClip, Clipped, kEffectDocuments,
          [](CActionCheck& h) { EXPECT_EQ(h.window().Children().size(), 2u); }},
         {A::action_FileNewTemplate, nullptr, kEffectDialog, nullptr, "DialogNewTemplate",
          "the templates come from the product server's store pages, which the tests do not reach"},
         {A::action_FileOpen,
          [](CActionCheck& h) { h.answers().chooseFile(Png(h, QStringLiteral("open.png"))); },
          kEffectDialog | kEffectDocuments,
          [](CActionCheck& h) {
              ASSERT_NE(h.engine(), nullptr);
              EXPECT_EQ(QFileInfo(QString::fromStdWString(h.engine()->FileName())).fileName(),
                        QStringLiteral("open.png"));
              EXPECT_EQ(h.engine()->Width(), 24);
              EXPECT_EQ(h.engine()->Height(), 16);
          },
          "Open Image"},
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
          },
          "Import an image as a new layer"},
         {A::action_FileAutoBackup, nullptr, kEffectUrl},
         {A::action_FileSave, SaveInto, kEffectDialog | kEffectFile, SavedAsChosen, "Save Image"},
         {A::action_FileSaveAs, SaveInto, kEffectDialog | kEffectFile, SavedAsChosen, "Save Image"},
         // The dated name is offered in the row's folder, where the last save went.
         {A::action_FileSaveAsDate,
          [](CActionCheck& h) {
              SaveInto(h);
              h.use(A::action_FileSave);
              h.answers().accept();
          },
          kEffectDialog | kEffectFile, nullptr, "Save Image"},
         // The rasterized copy opens as a document of its own.
         {A::action_FileRasterize, Accepting(Document), kEffectDialog | kEffectDocuments,
          [](CActionCheck& h) { EXPECT_EQ(h.window().Children().size(), 2u); }, "DialogRaster"},
         // Every layer written as a file of its own into the chosen folder.
         {A::action_FileSerial,
          [](CActionCheck& h) {
              TwoLayers(h);
              h.answers().chooseFile(h.folder());
          },
          kEffectDialog | kEffectFile, nullptr, "Find Directory"},
         // The program prints to a printer of the system, asked for through the printing service; with none
         // installed (as here) it says so instead of the print dialog.
         {A::action_FilePrint, Document, kEffectNone,
          [](CActionCheck& h) {
              const size_t first = size_t(h.before().modals);
              ASSERT_EQ(h.answers().seen().size(), first + 1);
              if (QPrinterInfo::availablePrinters().isEmpty())
                  EXPECT_EQ(h.answers().seen()[first].text, Trans_StrMain(70));
              else
                  EXPECT_EQ(h.answers().seen()[first].className, QStringLiteral("DialogPrint"));
          }},
         // The settings: the wheel's direction turned round and written; a wheel step on the canvas then
         // zooms the other way.
         {A::action_FileEnv,
          [](CActionCheck& h) {
              h.open();
              AnswerWith<DialogEnv>(h, [](DialogEnv* d) {
                  auto* box = qobject_cast<QCheckBox*>(d->control("env/wheel"));
                  ASSERT_NE(box, nullptr);
                  box->click();
                  d->accept();
              });
          },
          kEffectDialog,
          [](CActionCheck& h) {
              CDovidSystem* system = AM()->System();
              EXPECT_TRUE(system->wheelMode);
              EXPECT_EQ(h.window().envValue(QStringLiteral("env/wheel")).toBool(), true);
              // One wheel step with the setting, one after turning it back: they zoom opposite ways.
              WidgetCanvas* c = h.canvas();
              const auto step = [&] {
                  const double zoom = c->Canvas()->View()->Info()->Zoom();
                  const QPointF centre(c->width() / 2.0, c->height() / 2.0);
                  QWheelEvent wheel(centre, c->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                                    Qt::NoModifier, Qt::NoScrollPhase, false);
                  QApplication::sendEvent(c, &wheel);
                  h.settle();
                  return c->Canvas()->View()->Info()->Zoom() - zoom;
              };
              const double turned = step();
              h.window().setEnvValue(QStringLiteral("env/wheel"), false);
              EXPECT_FALSE(system->wheelMode);
              const double plain = step();
              EXPECT_TRUE((turned > 0 && plain < 0) || (turned < 0 && plain > 0))
                  << "the setting did not turn the wheel round: " << turned << ", " << plain;
          },
          "DialogEnv"},
         // A typed maximum stroke speed is the one strokes are held to after OK.
         {A::action_FileEnvBrush,
          [](CActionCheck& h) {
              gMaxSpeed = AM()->Control()->brushMaxSpeed;
              ASSERT_NE(gMaxSpeed, 123);
              AnswerWith<DialogEnvBrush>(h, [](DialogEnvBrush* d) {
                  Type(d->speedCombo->lineEdit(), QStringLiteral("123"));
                  PressOk(d);
              });
          },
          kEffectDialog,
          [](CActionCheck&) {
              EXPECT_EQ(AM()->Control()->brushMaxSpeed, 123);
              AM()->Control()->brushMaxSpeed = gMaxSpeed;
          },
          "DialogEnvBrush"},
         // The first bound item of the editor's table cleared, then OK: one key less on the window's
         // actions. The editor's own reset to the default keys puts it back for the tests after this one.
         {A::action_FileShortcut,
          [](CActionCheck& h) {
              gKeyed = KeyedActions(h);
              AnswerWith<DialogShortcut>(h, [](DialogShortcut* d) {
                  QTableWidget* table = d->actionTable();
                  int bound = -1;
                  for (int r = 0; r < table->rowCount() && bound < 0; ++r)
                      if (table->item(r, 1) && !table->item(r, 1)->text().isEmpty()) bound = r;
                  ASSERT_GE(bound, 0) << "no item of the first category has a key";
                  table->scrollToItem(table->item(bound, 1));
                  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                                    table->visualItemRect(table->item(bound, 1)).center());
                  QTest::mouseClick(d->clearButton(), Qt::LeftButton);
                  // The table is filled anew after the change.
                  ASSERT_NE(table->item(bound, 1), nullptr);
                  EXPECT_TRUE(table->item(bound, 1)->text().isEmpty()) << "the item kept its key";
                  PressOk(d);
              });
          },
          kEffectDialog,
          [](CActionCheck& h) {
              EXPECT_EQ(KeyedActions(h), gKeyed - 1);
              AnswerWith<DialogShortcut>(h, [](DialogShortcut* d) {
                  // The reset asks first, inside the click; a timer of its own answers it there.
                  QTimer::singleShot(0, [] {
                      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                      ASSERT_NE(box, nullptr) << "the reset asked nothing";
                      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                  });
                  QTest::mouseClick(d->initButton(), Qt::LeftButton);
                  PressOk(d);
              });
              h.use(A::action_FileShortcut);
              EXPECT_EQ(KeyedActions(h), gKeyed);
          },
          "DialogShortcut"},
         {A::action_FileClose, Document, kEffectDocuments},
     },
     Numbered(A::action_File0, 8, RecentFile),
     Numbered(A::action_FileFolder0, 8, [](A action, int) { return RecentFolder(action); }),
     {
         // A PNG limited to a 64 x 64 box: the 128 x 96 picture comes out 64 x 48.
         {A::action_FileExport,
          [](CActionCheck& h) {
              Stroked(h);
              AnswerWith<DialogExport>(h, [](DialogExport* d) {
                  d->comboFormat->setCurrentIndex(1);
                  if (!d->checkLimit->isChecked()) d->checkLimit->click();
                  Type(d->editWidth, QStringLiteral("64"));
                  Type(d->editHeight, QStringLiteral("64"));
                  d->accept();
              });
              h.answers().chooseFile(In(h, "export.png"));
          },
          kEffectDialog | kEffectFile,
          [](CActionCheck& h) { EXPECT_EQ(Decoded(In(h, "export.png")), QSize(64, 48)); }, "DialogExport"},
         // With an RGB and a CMYK profile chosen in the dialog, colour management and its soft proof turned
         // on from the menu: the export writes a CMYK document.
         {A::action_FileExportCMYK,
          [](CActionCheck& h) {
              Managed(h);
              const CDovidEngineCMS* cms = h.engine()->CMS();
              h.use(A::action_ViewCMS);
              h.use(A::action_ViewCMSProof);
              ASSERT_TRUE(cms->Enabled() && cms->CMYKSoftProof());
              h.answers().chooseFile(In(h, "proof.psd"));
          },
          kEffectDialog | kEffectFile,
          [](CActionCheck& h) {
              QFile f(In(h, "proof.psd"));
              ASSERT_TRUE(f.open(QIODevice::ReadOnly));
              const QByteArray head = f.read(26);
              ASSERT_EQ(head.size(), 26);
              EXPECT_EQ(head.left(4), QByteArray("8BPS"));
              // The colour mode, the header's last field: 4 is CMYK.
              EXPECT_EQ(int(uint8_t(head[24])) << 8 | int(uint8_t(head[25])), 4);
          },
          "QFileDialog"},
         {A::action_FileExportICO,
          [](CActionCheck& h) {
              h.open();
              h.answers().chooseFile(In(h, "icon.ico"));
          },
          kEffectDialog | kEffectFile,
          [](CActionCheck& h) {
              const QByteArray ico = Contents(In(h, "icon.ico"));
              ASSERT_GE(ico.size(), 8);
              // The icon header: reserved 0, type 1, one image of 128 x 96.
              EXPECT_EQ(ico.left(6), QByteArray("\0\0\1\0\1\0", 6));
              EXPECT_EQ(uchar(ico[6]), 128);
              EXPECT_EQ(uchar(ico[7]), 96);
          },
          "Export Image (ICO)"},
         {A::action_FileExportBase64,
          [](CActionCheck& h) {
              h.open();
              h.answers().chooseFile(In(h, "picture.txt"));
          },
          kEffectDialog | kEffectFile,
          [](CActionCheck& h) {
              const QImage image =
                  QImage::fromData(QByteArray::fromBase64(Contents(In(h, "picture.txt"))), "png");
              EXPECT_EQ(image.size(), QSize(128, 96));
          },
          "Export Image"},
         // Played once: the choice is kept for the next export.
         {A::action_FileExportAGIF,
          ExportTo<DialogAGIF>("moving.gif", TwoLayers,
                               [](DialogAGIF* d) {
                                   if (d->checkInfinite->isChecked()) d->checkInfinite->click();
                                   d->accept();
                               }),
          kEffectDialog | kEffectFile,
          [](CActionCheck& h) {
              EXPECT_EQ(Decoded(In(h, "moving.gif")), QSize(128, 96));
              EXPECT_FALSE(DialogAGIF::gInfiniteLoop);
              DialogAGIF::gInfiniteLoop = true;
          },
          "Export Image (Animated GIF)"},
         {A::action_FileExportAPNG,
          ExportTo<DialogAPNG>("moving.png", TwoLayers,
                               [](DialogAPNG* d) {
                                   if (d->checkInfinite->isChecked()) d->checkInfinite->click();
                                   d->spinLoop->setValue(3);
                                   d->accept();
                               }),
          kEffectDialog | kEffectFile,
          [](CActionCheck& h) {
              EXPECT_EQ(Decoded(In(h, "moving.png")), QSize(128, 96));
              EXPECT_TRUE(Contents(In(h, "moving.png")).contains("acTL")) << "not an animated PNG";
              EXPECT_EQ(DialogAPNG::gLoopCount, 3);
              DialogAPNG::gInfiniteLoop = true;
          },
          "Export Image (APNG)"},
         {A::action_FileExportMP4,
          ExportTo<DialogMP4>("moving.mp4", TwoLayers,
                              [](DialogMP4* d) {
                                  d->comboBps->setCurrentIndex(d->comboBps->count() - 1);
                                  d->accept();
                              }),
          kEffectDialog | kEffectFile,
          [](CActionCheck& h) { EXPECT_EQ(Mp4TrackSize(Contents(In(h, "moving.mp4"))), QSize(128, 96)); },
          "Export Video (MP4)"},
         {A::action_FileLapseBegin,
          [](CActionCheck& h) {
              h.open();
              h.answers().accept();
              h.answers().chooseFile(h.folder() + QStringLiteral("/lapse.png"));
          },
          kEffectDialog, [](CActionCheck& h) { EXPECT_TRUE(h.canvas()->LapseRecording()); }, "DialogLapse"},
         // Ending writes the recording and offers to show it (rejected here).
         {A::action_FileLapseEnd, Recording, kEffectFile,
          [](CActionCheck& h) { EXPECT_FALSE(h.canvas()->LapseRecording()); }},
         {A::action_FileLapseAlways, [](CActionCheck& h) { h.answers().accept(); },
          kEffectDialog | kEffectTick,
          [](CActionCheck& h) {
              EXPECT_TRUE(DialogLapse::gAlways);
              h.use(A::action_FileLapseAlways);
              EXPECT_FALSE(DialogLapse::gAlways);
          },
          "DialogLapse"},
         {A::action_FileLapseFolder, nullptr, kEffectUrl},
         // Last: it closes the window, which the harness shows again.
         {A::action_FileExit, nullptr, kEffectWindow,
          [](CActionCheck& h) {
              EXPECT_FALSE(h.window().isVisible());
              h.window().show();
              h.settle();
          }},
     }});

const TInertRow kInert[] = {
    {A::action_FileStylusAPI, TInert::Hidden,
     "the pressure interface is the platform's on this system: the File menu's refresh hides the item"},
    {A::action_FileLapseManage, TInert::Hidden,
     "time-lapse files are managed in their folder: the File menu's refresh hides the item"},
};

} // namespace

KV_ACTION_GROUP(menu_File, kRows, kInert)
