// Saving the canvas's document by extension, the Save As dialogs, the workspace picture, importing images
// as layers and the export commands.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>

#include <algorithm>
#include <cstring>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/glue/png_write.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/main_services.h"
#include "app/widgets/platform_workarounds.h"
#include "app/widgets/progress.h"
#include "engine/base/perf_counter.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view_misc.h"
#include "formats/autosave/auto_save.h"
#include "formats/autosave/path_file.h"
#include "formats/codec/psd_save.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/native/safe_save.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

CSafeSave::TStep gFlatFailAt = CSafeSave::kStepNone;

nstring N(const QString& s)
{
    return utf8_to_nstring(s.toStdString());
}

bool IsFlat(const QString& ext)
{
    return ext == QLatin1String("png") || ext == QLatin1String("webp") || ext == QLatin1String("jpg") ||
           ext == QLatin1String("jpeg") || ext == QLatin1String("jpe") || ext == QLatin1String("bmp");
}

// One layer at index 0 whose pixels are all fully opaque: a PNG of it needs no alpha channel.
bool SingleOpaqueLayer(CDovidEngine* e)
{
    if (e->LayerCount() != 1) return false;
    const CDovidLayer* layer = e->LayerAt(0);
    if (!layer) return false;
    if (layer->Type() == kLayer32Bpp) return layer->Img32().IsOpaque();
    if (layer->Type() == kLayer64Bpp) return layer->Img64().IsOpaque();
    return false;
}

// A 16-bit document, or a layer of 16 bits a channel in any document (one switched to 8 bits without
// converting keeps them).
bool HoldsSixteenBits(const CDovidEngine& e)
{
    if (e.LC16()) return true;
    for (int i = 0; i < e.LayerCount(); ++i)
        if (const CDovidLayer* layer = e.LayerAt(i); layer && layer->LC16()) return true;
    return false;
}

QString SaveFolder()
{
    CMainServices* m = MainServices();
    return m ? m->getSaveFolder() : QString();
}

} // namespace

void WidgetCanvas::SetFlatSaveFailStep(int step)
{
    gFlatFailAt = CSafeSave::TStep(step);
}

QString WidgetCanvas::saveAsFilter()
{
    return QStringLiteral(
        "Kestvormel (*.qvp);;PNG (*.png);;JPEG (*.jpg);;Bitmap (*.bmp);;PSD (*.psd);;WebP (*.webp)");
}

QString WidgetCanvas::saveAsPath()
{
    const QString name = QString::fromStdWString(mCanvas->Engine()->FileName());
    const QString start = name == QLatin1String("Untitled") ? SaveFolder() : name;
    return workaroundGetSaveFileName(MainAsQWidget(), Str(2), start, saveAsFilter());
}

bool WidgetCanvas::fileSaveAs()
{
    const QString path = saveAsPath();
    if (path.isEmpty()) return false;
    return fileSaveTo(QDir::toNativeSeparators(path), false, true, true);
}

QString WidgetCanvas::dateFileName(const QString& filter)
{
    const QString name = SaveFolder() + QStringLiteral("/") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hhmmss"));
    return workaroundGetSaveFileName(MainAsQWidget(), Str(2), name, filter);
}

bool WidgetCanvas::fileSaveAsDate()
{
    const QString path = dateFileName(saveAsFilter());
    if (path.isEmpty()) return false;
    return fileSaveTo(QDir::toNativeSeparators(path), false, false, false);
}

void WidgetCanvas::fileSaveWorkSpace()
{
    const QString path = dateFileName(QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    QWidget* main = MainAsQWidget();
    if (!main) return;
    BeginWaitCursor();
    const QPixmap picture = main->grab(main->rect());
    picture.save(QDir::toNativeSeparators(path));
    EndWaitCursor(0);
}

// Each chosen file becomes layers of this document through the layer list, in the order chosen.
void WidgetCanvas::fileOpenAsLayer()
{
    CMainServices* m = MainServices();
    const QString filter = Trans_StrMain(56) +
                           QStringLiteral(" (*.qvp *.png *.jpg *.jpeg *.jpe *.bmp *.gif)") +
                           QStringLiteral(";;Kestvormel (*.qvp);;PNG (*.png);;JPEG (*.jpg *.jpeg *.jpe)") +
                           QStringLiteral(";;Bitmap (*.bmp);;GIF (*.gif)");
    const QStringList files =
        workaroundGetOpenFileNames(MainAsQWidget(), Str(12), m ? m->getOpenLayerFolder() : QString(), filter);
    if (files.isEmpty() || !m) return;
    m->setOpenLayerFolder(QFileInfo(files.first()).absolutePath());
    for (const QString& file : files)
        m->importAsLayer(file);
}

// The exports belong to the file commands; the canvas hands them on to the main window.
void WidgetCanvas::fileExport()
{
    if (CMainServices* m = MainServices()) m->canvasExport(this, CMainServices::CanvasExport::Image);
}
void WidgetCanvas::fileExportAGIF()
{
    if (CMainServices* m = MainServices()) m->canvasExport(this, CMainServices::CanvasExport::AGIF);
}
void WidgetCanvas::fileExportAPNG()
{
    if (CMainServices* m = MainServices()) m->canvasExport(this, CMainServices::CanvasExport::APNG);
}
void WidgetCanvas::fileExportMP4()
{
    if (CMainServices* m = MainServices()) m->canvasExport(this, CMainServices::CanvasExport::MP4);
}
void WidgetCanvas::fileExportCMYK()
{
    if (CMainServices* m = MainServices()) m->canvasExport(this, CMainServices::CanvasExport::CMYK);
}
void WidgetCanvas::fileExportICO()
{
    if (CMainServices* m = MainServices()) m->canvasExport(this, CMainServices::CanvasExport::ICO);
}
void WidgetCanvas::fileExportBase64()
{
    if (CMainServices* m = MainServices()) m->canvasExport(this, CMainServices::CanvasExport::Base64);
}

bool WidgetCanvas::writeFlat(const QString& path, const QString& ext, bool transparent, int quality)
{
    CDovidEngine* e = mCanvas->Engine();
    CRasterizeOption opt;
    opt.Solo = e->SoloMode() ? 1 : 0;
    opt.ColorTransform = 1;
    if (transparent && (ext == QLatin1String("png") || ext == QLatin1String("webp")))
        opt.BGColor = TBpp32::FromWord(0);
    else
        opt.SetBGColor(*e, TBpp32(0xFF, 0xFF, 0xFF, 0xFF));

    CImageTile32 tiles;
    if (!tiles.Resize(e->Width(), e->Height())) {
        QMessageBox::warning(this, QString(), Str(5));
        return false;
    }
    BeginWaitCursor();
    NCanvasAddBench(QString());
    MainBenchBegin();
    RasterizeFast(&tiles, nullptr, e, opt, nullptr);
    MainBenchEnd(QStringLiteral("SaveAs Rasterize: "));
    const bool rgb = (ext == QLatin1String("png") || ext == QLatin1String("webp")) && !transparent;
    MainBenchBegin();
    QImage image(e->Width(), e->Height(), rgb ? QImage::Format_RGB888 : QImage::Format_ARGB32);
    MainBenchEnd(QStringLiteral("SaveAs new QImage: "));
    if (image.width() != e->Width() || image.height() != e->Height()) {
        EndWaitCursor(0);
        QMessageBox::warning(this, QString(), Str(5));
        return false;
    }
    MainBenchBegin();
    if (rgb)
        SetQtImage24(tiles, image, e->Dpi());
    else
        SetQtImage(tiles, image, e->Dpi());
    MainBenchEnd(QStringLiteral("SaveAs SetQtImage: "));

    const char* format = "PNG";
    int q = -1;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("jpe")) {
        format = "JPG";
        q = quality;
    } else if (ext == QLatin1String("bmp")) {
        format = "BMP";
    } else if (ext == QLatin1String("webp")) {
        format = "WEBP";
        q = quality;
    }
    // Written beside the target and renamed over it only once complete, so that a failed write leaves the
    // previous file as it was.
    MainBenchBegin();
    CSafeSave safe;
    safe.failAt = gFlatFailAt;
    bool ok = safe.Begin(N(path));
    if (ok) {
        const QString temp = QString::fromStdString(nstring_to_utf8(safe.Temp()));
        const bool written =
            std::strcmp(format, "PNG") == 0 ? NWritePng(image, temp) : image.save(temp, format, q);
        ok = safe.Commit(written);
    }
    MainBenchEnd(QStringLiteral("SaveAs save: "));
    EndWaitCursor(0);
    return ok;
}

bool WidgetCanvas::fileSaveTo(const QString& path, bool, bool adopt, bool remember)
{
    CDovidEngine* e = mCanvas->Engine();
    uint64_t heap = 0;
    mCanvas->Manager()->HeapTestForSave(e, heap);
    NCanvasAddDebug(QStringLiteral("HeapTest: %1 MB").arg(heap >> 20));

    const QString ext = QFileInfo(path).suffix().toLower();
    // The QVP writer marks the document saved; a copy (no adopt) must leave the marks as they were.
    const bool wasEdited = e->IsEdit();
    bool ok = false;
    if (IsFlat(ext)) {
        if (e->LayerCount() >= 2 &&
            QMessageBox::question(this, QString(), Str(4), QMessageBox::Ok | QMessageBox::Cancel) !=
                QMessageBox::Ok)
            return false;
        bool transparent = false;
        int quality = -1;
        if (ext == QLatin1String("png")) {
            transparent = e->CheckerBG() && !SingleOpaqueLayer(e);
        } else if (ext == QLatin1String("webp")) {
            transparent = e->CheckerBG();
            quality = AQ()->webpQuality;
        } else if (ext != QLatin1String("bmp")) {
            quality = AQ()->jpegQuality;
        }
        if (CMainServices* main = MainServices();
            main && !main->askFlatSaveOptions(ext, transparent, quality))
            return false;
        ok = writeFlat(path, ext, transparent, quality);
        // The chosen quality is offered at the next save, whether or not this write worked.
        if (ext == QLatin1String("webp"))
            AQ()->webpQuality = quality;
        else if (quality >= 0)
            AQ()->jpegQuality = quality;
    } else if (ext == QLatin1String("gif") || ext == QLatin1String("qvi")) {
        return fileSaveAs();
    } else if (ext == QLatin1String("qvp")) {
        BeginWaitCursor();
        CQVISaveInfo info;
        info.callback = &QtProgress;
        BeforeQtProgress();
        const uint64_t t0 = NTick();
        ok = CDovidFileQVP::Save(e, N(path), &info);
        NCanvasAddBench(QStringLiteral("SaveQVP: %1 [ms]").arg(NTick() - t0));
        NCanvasAddBench(QStringLiteral("(Encode) %1 [ms], ").arg(DovidBench().Ms(42)));
        DovidBench().ClearQvp();
        AfterQtProgress();
        EndWaitCursor(0);
        if (info.errorCode > 0)
            QMessageBox::warning(this, QString(), QStringLiteral("Error Code = %1").arg(info.errorCode));
        ok = ok && CDovidFileQVP::IsValid(N(path));
    } else if (ext == QLatin1String("psd")) {
        const NRECT fit = FitRect(112, 112, e->Width(), e->Height());
        CImage32 thumb(std::max(1, fit.width), std::max(1, fit.height));
        CDovidViewMisc::DrawThumbnail(e, thumb);
        CSavePSD writer;
        const bool flat = !CheckSaveAsLayerIncludedPSD(e);
        const bool text = !flat && e->IncludeTextLayer();
        // The file has no place for masking layers: the painter hears of it before anything is written.
        const bool masks = PSDLeavesOutMaskingLayers(e);
        // Nor for 16-bit channels: the writer keeps the high byte of each, so the painter is asked first.
        if (HoldsSixteenBits(*e) &&
            QMessageBox::warning(this, QString(), Trans_StrMain(790),
                                 QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return false;
        if (flat) {
            // Only a flat PSD can leave out its alpha channel; the dialog opens with that box checked.
            bool rgbOnly = true;
            if (CMainServices* main = MainServices(); main && !main->askPsdSaveOptions(rgbOnly)) return false;
            writer.SetRGBOnly(rgbOnly);
        } else if ((text || masks) &&
                   QMessageBox::warning(this, QString(),
                                        Str(text && masks ? 125
                                            : masks       ? 124
                                                          : 13),
                                        QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
            return false;
        }
        BeginWaitCursor();
        BeforeQtProgress();
        ok = writer.Save(N(path), e, &thumb, &SaveJpegCallback, &QtProgress);
        AfterQtProgress();
        EndWaitCursor(0);
        NAddDebugMerge(writer.Log());
        if (text) NCanvasDovidUpdate(0x1);
    }
    // Every other extension writes nothing here and fails.

    if (!ok) {
        if (wasEdited) e->CDovidCore::Edit();
        // A new file is never writable before it exists, so a folder that is not there would otherwise be
        // reported as missing permission.
        const QFileInfo target(path);
        const QString text = target.isWritable()              ? Str(3)
                             : !target.absoluteDir().exists() ? Trans_StrMain(720)
                                                              : Trans_StrMain(710);
        QMessageBox::warning(this, QString(), text + QStringLiteral("\n\n") + path);
        if (ext == QLatin1String("qvz")) NCanvasAddDebug(QStringLiteral("OPEN_QVZ not defined"));
        return false;
    }

    if (adopt) {
        e->SetFileName(path.toStdWString());
        // Only a file that holds every layer makes the document saved: a flat image of two or more layers
        // leaves them in no file, so closing still asks.
        const bool complete = !IsFlat(ext) || e->LayerCount() < 2;
        if (complete) {
            e->CDovidCore::Save();
            mCanvas->Data()->Undo()->SetEditCount(0);
            mEdited = false;
        } else if (wasEdited) {
            e->CDovidCore::Edit();
        }
        if (DovidPXVAutoSave* autoSave = mCanvas->Data()->AutoSave())
            if (autoSave->Attached()) WritePXVPathFile(autoSave->PathFile().Path(), N(path));
    } else if (wasEdited) {
        e->CDovidCore::Edit();
    }
    if (CMainServices* m = MainServices()) {
        m->updateAllChildTitle();
        m->setSaveFolder(QFileInfo(path).dir().path());
    }
    if (remember) AQ()->AddMRU(path);
    // The thumbnail is a courtesy: whether it could be written does not change the save.
    if (ext == QLatin1String("qvp")) NCanvasSaveThumbAuto(this);
    return true;
}
