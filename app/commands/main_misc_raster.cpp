/*
 * Turns the active canvas into a new rasterized document and writes the small PNG picture kept
 * beside a saved document. Rasterizing runs from the option dialog through the engine event into
 * one of several result images, which then fills a new canvas. The thumbnail path goes from the
 * settings through the path and size helpers to a drawn image and a file. Both jobs show the wait
 * cursor while they work and take it down before they return.
 */
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>

#include <algorithm>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/commands/main_misc.h"
#include "app/export/raster_option.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/main_services.h"
#include "engine/command/canvas_command.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/view/view_misc.h"
#include "vesk/core/file.h"
#include "vesk/core/path.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"

using namespace vesk;

void MainMisc::OnFileRasterize()
{
    CMainServices* main = MainServices();
    WidgetCanvas* active = main ? main->AC() : nullptr;
    // The result is a new document: with every slot taken there is nowhere to put it.
    if (!active || !AM()->CanCreateData()) return;
    DialogRaster dialog(active->window());
    // The options are set up from the active view before the dialog is shown, and nothing is
    // created until it is accepted.
    dialog.option->Init(active->Canvas()->View());
    if (dialog.exec() != QDialog::Accepted) return;

    auto* canvas = new WidgetCanvas(main->asWidget());
    // The new canvas has not been handed to the main window yet, so it is deleted here. This comes
    // before the wait cursor, which therefore needs no undoing.
    if (!canvas->HasDocument()) {
        delete canvas;
        return;
    }
    BeginWaitCursor();
    auto info = std::make_unique<CRasterizeInfo>();
    // Fills info for the engine and returns the kind of result, which later decides the image to
    // take from info.
    const int choice = dialog.option->GetRasterInfo(*info, active->Canvas()->Engine());
    const uint64_t t0 = NTick();
    EventRasterize(active->Canvas()->Event(), *info);
    main->addBench(QStringLiteral("Rasterize: ") + QString::number(NTick() - t0) + QStringLiteral(" [ms]"));
    // The choice is tested before outputKind: 2 takes image1 and 1 takes image8 whatever
    // outputKind holds. For other choices outputKind 5 takes image64, and the rest take image32.
    if (choice == 2)
        canvas->Initialize(info->image1);
    else if (choice == 1)
        canvas->Initialize(info->image8);
    else if (info->outputKind == 5)
        canvas->Initialize(info->image64);
    else
        canvas->Initialize(info->image32);
    // Needs both engines, the source's event and the new canvas's document, so it follows
    // Initialize and comes before the canvas is handed to the main window.
    EventRasterizeFinalize(active->Canvas()->Event(), canvas->Canvas()->Engine());
    main->AfterInitChildAsNewCanvas(canvas);
    EndWaitCursor(0);

    // Remembered only after a completed run, so a cancelled dialog leaves the former choices in
    // place.
    WidgetRasterOption::gType = choice;
    WidgetRasterOption::gColor = info->forceLayerColor;
    WidgetRasterOption::gText = info->excludeText;
    WidgetRasterOption::gHalf = info->noHalftone;
    WidgetRasterOption::gOutput = dialog.option->comboArea->currentIndex();
}

QString MainMisc::ThumbPath(const QString& documentPath, const QString& folderSetting)
{
    QString name = folderSetting;
    const QString inner = name.endsWith(QLatin1Char('/')) ? name.left(name.size() - 1) : name;
    // The setting must be a single folder name beside the document. "small" is kept, while "",
    // "..", "a/b" and "/" fall back to "_thumb_", so the result cannot land in another part of the
    // disk. One trailing slash is tolerated by the test.
    if (inner.isEmpty() || inner == QLatin1String(".") || inner == QLatin1String("..") ||
        inner.contains(QLatin1Char('/')) || inner.contains(QLatin1Char('\\')))
        name = QStringLiteral("_thumb_");
    const std::wstring path = documentPath.toStdWString();
    const QString folder = QString::fromStdWString(GetFileFolder(path)) + name;
    return folder + QLatin1Char('/') +
           QString::fromStdWString(ChangeFileExt(GetFileName(path), std::wstring())) + QStringLiteral(".png");
}

void MainMisc::ThumbSize(int limit, int* width, int* height)
{
    // Width and height are input and output: they come in as the document's size and leave as the
    // fitted size. A limit of 0 or less counts as 1, and neither side drops below 1, so a very
    // long, thin document still gives an image that can be created.
    limit = std::max(1, limit);
    const NRECT fit = FitRect(limit, limit, *width, *height);
    *width = std::max(1, fit.width);
    *height = std::max(1, fit.height);
}

bool MainMisc::SaveThumbAuto(WidgetCanvas* canvas)
{
    CMainServices* main = MainServices();
    QSettings* settings = main ? main->appSettings() : nullptr;
    // Thumbnails being switched off is not a failure, so it gives true; false is kept for a
    // thumbnail that was wanted and not written.
    if (!settings || !settings->value(QStringLiteral("env/autoThumb"), false).toBool()) return true;
    CDovidEngine* e = canvas->Canvas()->Engine();
    const QString document = QString::fromStdWString(e->FileName());
    // A document without a file of its own has no folder to put the thumbnail in.
    if (document == QLatin1String("Untitled")) return false;
    const QString path = ThumbPath(
        document,
        settings->value(QStringLiteral("env/autoThumbFolder"), QStringLiteral("_thumb_")).toString());
    const QString folder = QFileInfo(path).path();
    // One level is enough for mkdir, because ThumbPath adds a single folder name to the document's
    // folder.
    if (!QFileInfo::exists(folder) && !QDir().mkdir(folder)) return false;

    BeginWaitCursor();
    int w = e->Width(), h = e->Height();
    ThumbSize(settings->value(QStringLiteral("env/autoThumbMax"), 512).toInt(), &w, &h);
    CImage32 thumb(w, h);
    CDovidViewMisc::DrawThumbnail(e, thumb);
    QImage picture(w, h, QImage::Format_RGBA8888);
    // QImage gives a null image of size 0 when it cannot allocate, so comparing the sizes catches
    // that before any pixels are copied.
    bool ok = picture.width() == w && picture.height() == h;
    if (ok) {
        SetQtImage(thumb, picture, 0);
        ok = WriteSafely(path.toStdWString(), [&](const std::wstring& temp) {
            // The format is named outright, so it does not depend on the suffix of the temporary
            // path.
            return picture.save(QString::fromStdWString(temp), "png", -1);
        });
    }
    EndWaitCursor(0);
    return ok;
}

void MainMisc::ApplyCMS(WidgetCanvas* canvas, CImage32* image)
{
    NCanvasApplyCMS(canvas, image);
}

void MainMisc::ApplyCMS(CImage32* image)
{
    CMainServices* main = MainServices();
    // Without a main window or an active canvas the other overload gets a null canvas, and the
    // image is still passed on.
    ApplyCMS(main ? main->AC() : nullptr, image);
}
