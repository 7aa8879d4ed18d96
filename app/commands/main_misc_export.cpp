/*
 * Turns the open document into picture files: flat images in several formats, a CMYK PSD, an icon,
 * and a PNG held as Base64 text. The general export takes its options first, rasterizes into
 * tiles, flattens and shrinks them if needed, and then asks where to save. The ICO and Base64
 * paths ask for the name first and compose one plain image afterwards. The QImage, GIF and Base64
 * writers go through WriteSafely, which fills a temporary before the target changes. A cancelled
 * name dialog ends a command with nothing written.
 */
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>

#include <algorithm>
#include <cstring>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/export/dialog_export.h"
#include "app/glue/png_write.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/menu_texts.h"
#include "app/widgets/main_services.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "formats/codec/bitmap_file.h"
#include "formats/codec/psd_save.h"
#include "vesk/core/file.h"
#include "vesk/core/path.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"
#include "vesk/transform/resample.h"

using namespace vesk;

namespace {

constexpr int kTile = CImageTile32::kTile;

// How to get a CMYK profile, naming the View menu's items in the current language.
QString NoCMYKProfileText()
{
    // The three texts go in through one arg call, which fills the markers in a single pass, so a
    // percent sign inside a menu text is not taken for another marker.
    return Trans_StrChild(40).arg(VormelQt::removeMenuShortcut(Trans_StrMenuView(0)),
                                  VormelQt::r4s(Trans_StrMenuView(23)), VormelQt::r4s(Trans_StrMenuView(22)));
}

// The way to a CMYK soft proof from the document's state, naming the menu items and the settings dialog's
// controls as they read in the current language.
QString SoftProofWayText(CDovidEngineCMS* cms)
{
    const QString view = VormelQt::removeMenuShortcut(Trans_StrMenuView(0));
    // Only the switch is missing: the View menu's item is there to be ticked.
    if (cms && cms->Enabled() && cms->CanTransformCMYK() && !cms->CMYKSoftProof())
        return Trans_StrChild(41).arg(view, VormelQt::r4s(Trans_StrMenuView(22)));
    return Trans_StrChild(42).arg(view, VormelQt::r4s(Trans_StrMenuView(23)), Trans_StrKV(803),
                                  Trans_StrKV(804), Trans_StrKV(801), Trans_StrKV(802));
}

void WarnWrite(QWidget* parent, const QString& path)
{
    MainMisc::Prompts().warn(parent, Trans_StrChild(3) + QStringLiteral("\n\n") + path);
}

void WarnMemory(QWidget* parent)
{
    MainMisc::Prompts().warn(parent, Trans_StrChild(5));
}

QSettings* Settings()
{
    CMainServices* main = MainServices();
    return main ? main->appSettings() : nullptr;
}

QString ExportFolder()
{
    const QString folder =
        Settings() ? Settings()->value(QStringLiteral("main/exportFolder")).toString() : QString();
    // An empty value covers both a missing settings object and a folder that was not stored yet;
    // the desktop then takes its place.
    return folder.isEmpty() ? GetQtDesktopPath() : folder;
}

// The desktop and the document's name without its extension.
QString DesktopName(const CDovidEngine* e)
{
    const std::wstring name = ChangeFileExt(GetFileName(e->FileName()), std::wstring());
    return GetQtDesktopPath() + QLatin1Char('/') + QString::fromStdWString(name);
}

// The canvas's options over the document's background (transparent when the view shows it so).
CRasterizeOption ExportOption(WidgetCanvas* canvas)
{
    CRasterizeOption opt = canvas->GetRasterizeOption();
    opt.SetBGColor(*canvas->Canvas()->Engine(), TBpp32::FromWord(0));
    return opt;
}

// The document in one plain image of its size.
bool ComposePlain(WidgetCanvas* canvas, CImage32& image)
{
    CDovidEngine* e = canvas->Canvas()->Engine();
    if (!image.Resize(e->Width(), e->Height()) || image.Width() != e->Width()) return false;
    return e->Raster()->Rasterize(&image, ExportOption(canvas), nullptr);
}

// Every tile present and every pixel over opaque white.
void FlattenOnWhite(CImageTile32& image)
{
    // Rounding up gives a partly filled edge its own tile: a width one pixel over two tiles makes
    // three columns. Tiles are allocated first because an absent tile has no pixels for the filter
    // to turn white.
    const int cols = (image.width + kTile - 1) / kTile, rows = (image.height + kTile - 1) / kTile;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (CImage32* tile = image.AllocTile(c, r))
                tile->Filter(FilterFlatten, TBpp32::FromWord(0xFFFFFFFF));
}

// Writes the picture in the format through a temporary beside path.
bool SaveQImage(const QImage& image, const QString& path, const char* format, int quality)
{
    // The lambda may capture by reference because WriteSafely calls it before returning. format
    // must not be null, since strcmp reads it; the GIF rows with a null writer take the other
    // branch in FileExport.
    return MainMisc::WriteSafely(path.toStdWString(), [&](const std::wstring& temp) {
        const QString target = QString::fromStdWString(temp);
        return std::strcmp(format, "png") == 0 ? NWritePng(image, target)
                                               : image.save(target, format, quality);
    });
}

struct TExportFormat
{
    QImage::Format image; // Format_Invalid: the GIF writer takes the engine image
    const char* filter;
    const char* writer;
};

// The position in this table is the dialog's format index, and FileExport tests positions by
// number: 1 and 5 keep transparency, 2 uses the quality value, and 5 selects the transparent GIF.
// Moving a row means changing those tests too.
const TExportFormat kFormats[] = {
    {QImage::Format_RGB888, "PNG (*.png)", "png"},    {QImage::Format_ARGB32, "PNG (*.png)", "png"},
    {QImage::Format_RGB888, "JPEG (*.jpg)", "jpg"},   {QImage::Format_RGB888, "Bitmap (*.bmp)", "bmp"},
    {QImage::Format_Invalid, "GIF (*.gif)", nullptr}, {QImage::Format_Invalid, "GIF (*.gif)", nullptr},
    {QImage::Format_RGB888, "WebP (*.webp)", "webp"},
};

} // namespace

// Shrinks the size in place to fit the limits and does not enlarge: 640 by 480 under a limit of
// 800 by 600 stays as it is. One side over its limit is enough to rescale both.
void MainMisc::ExportSize(int limitWidth, int limitHeight, int* width, int* height)
{
    limitWidth = std::max(1, limitWidth);
    limitHeight = std::max(1, limitHeight);
    if (limitWidth >= *width && limitHeight >= *height) return;
    // Should the fit bring the short side of a very long picture down to zero, which is no valid
    // image size, the next two lines raise it to 1.
    const NRECT fit = FitRect(limitWidth, limitHeight, *width, *height);
    *width = std::max(1, fit.width);
    *height = std::max(1, fit.height);
}

bool MainMisc::FileExport(WidgetCanvas* canvas)
{
    DialogExport dialog(canvas ? canvas->window() : Main());
    if (dialog.exec() != QDialog::Accepted) return false;
    // An index outside the table is pulled to the nearest row: with seven rows, -1 becomes 0 and 9
    // becomes 6.
    const int index = std::clamp(dialog.fileFormatIndex(), 0, int(std::size(kFormats)) - 1);
    int limitW = 0, limitH = 0;
    const bool limit = dialog.getResize(&limitW, &limitH);
    const int quality = dialog.jpegQuality();
    const TExportFormat& format = kFormats[index];

    CDovidEngine* e = canvas->Canvas()->Engine();
    CRasterizeOption opt = ExportOption(canvas);
    opt.ColorTransform = 1;
    opt.MonoColor = dialog.ignoreColor() ? 1 : 0;

    BeginWaitCursor();
    MainBenchAdd(QString());
    MainBenchBegin();
    auto image = std::make_unique<CImageTile32>(e->Width(), e->Height());
    RasterizeFast(image.get(), nullptr, e, opt, nullptr);
    MainBenchEnd(QStringLiteral("Export Rasterize: "));
    // With a checkered background the rasterized picture may hold transparent pixels. Rows 1 and 5
    // keep them; the other formats get white beneath. This comes before the shrink, so that
    // averaging mixes colours already opaque.
    if (e->CheckerBG() && index != 1 && index != 5) {
        MainBenchBegin();
        FlattenOnWhite(*image);
        MainBenchEnd(QStringLiteral("Export Opaque: "));
    }
    EndWaitCursor(0);

    int w = e->Width(), h = e->Height();
    if (limit) ExportSize(limitW, limitH, &w, &h);
    if (w != e->Width() || h != e->Height()) {
        BeginWaitCursor();
        MainBenchBegin();
        auto small = std::make_unique<CImageTile32>(w, h);
        ResampleTile(small.get(), image.get(), 0, 0, w, h, StretchAverage, nullptr);
        MainBenchEnd(QStringLiteral("Export Stretch: "));
        image = std::move(small);
        EndWaitCursor(0);
    }

    const QString path =
        Prompts().saveName(canvas, Trans_StrKV(103), ExportFolder(), QLatin1String(format.filter));
    if (path.isEmpty()) return false;

    bool ok = false;
    BeginWaitCursor();
    if (format.image == QImage::Format_Invalid) {
        // SaveGIF needs one contiguous image, so the tiles are copied together; a failed copy is
        // reported as lack of memory, not as a write error.
        CImage32 flat;
        if (!image->CopyTo(flat)) {
            EndWaitCursor(0);
            WarnMemory(canvas);
            return false;
        }
        ok = SaveGIF(flat, path.toStdWString(), index == 5);
    } else {
        MainBenchBegin();
        QImage picture(w, h, format.image);
        MainBenchEnd(QStringLiteral("Export new QImage: "));
        // QImage reports a failed allocation as a null image of size zero, which this comparison
        // catches before pixels are copied.
        if (picture.width() != w || picture.height() != h) {
            EndWaitCursor(0);
            WarnMemory(canvas);
            return false;
        }
        MainBenchBegin();
        if (format.image == QImage::Format_RGB888)
            SetQtImage24(*image, picture, e->Dpi());
        else
            SetQtImage(*image, picture, e->Dpi());
        MainBenchEnd(QStringLiteral("Export SetQtImage: "));
        MainBenchBegin();
        // JPEG alone gets the chosen quality; -1 asks Qt for the format's default.
        ok = SaveQImage(picture, path, format.writer, index == 2 ? quality : -1);
        MainBenchEnd(QStringLiteral("Export save: "));
        if (QSettings* s = Settings())
            s->setValue(QStringLiteral("main/exportFolder"), QFileInfo(path).absolutePath());
    }
    EndWaitCursor(0);
    if (!ok) WarnWrite(canvas, path);
    return ok;
}

bool MainMisc::FileExportCMYK(WidgetCanvas* canvas)
{
    CDovidEngine* e = canvas->Canvas()->Engine();
    CDovidEngineCMS* cms = e->CMS();
    // The null test must come first. The remaining conditions have to hold together, so the file
    // is written only while the CMYK soft proof is on and can be computed.
    if (!cms || !cms->Enabled() || !cms->CMYKSoftProof() || !cms->CanTransformCMYK()) {
        // Without any CMYK profile on the machine the soft proof cannot be turned on, so asking for it
        // would be a dead end: say where one comes from instead.
        const bool noProfile =
            AM()->Control()->Profiles().cmykPaths.empty() && !(cms && cms->HasProfileCMYK());
        Prompts().warn(canvas, noProfile ? NoCMYKProfileText() : SoftProofWayText(cms));
        return false;
    }
    const QString path =
        Prompts().saveName(canvas, Trans_StrChild(8), GetQtDesktopPath(), QStringLiteral("PSD (*.psd)"));
    if (path.isEmpty()) return false;
    BeginWaitCursor();
    const bool ok = SavePSD_CMYK(path.toStdWString(), e, nullptr, nullptr, nullptr);
    EndWaitCursor(0);
    if (!ok) WarnWrite(canvas, path);
    return ok;
}

bool MainMisc::FileExportICO(WidgetCanvas* canvas)
{
    CDovidEngine* e = canvas->Canvas()->Engine();
    // Either side may be 256 but no more: 256 by 256 passes, 257 by 16 is refused before a name is
    // asked for.
    if (e->Width() > 256 || e->Height() > 256) {
        Prompts().warn(canvas, Trans_StrChild(17));
        return false;
    }
    const QString path =
        Prompts().saveName(canvas, Trans_StrChild(18), DesktopName(e), QStringLiteral("ICO (*.ico)"));
    if (path.isEmpty()) return false;
    BeginWaitCursor();
    CImage32 image;
    // A failed composition skips SaveIco and ends in the same warning as a failed write.
    const bool ok = ComposePlain(canvas, image) && SaveIco(path.toStdWString(), image);
    EndWaitCursor(0);
    if (!ok) WarnWrite(canvas, path);
    return ok;
}

void MainMisc::FileExportBase64(WidgetCanvas* canvas)
{
    CDovidEngine* e = canvas->Canvas()->Engine();
    const QString path =
        Prompts().saveName(canvas, Trans_StrKV(103), DesktopName(e), QStringLiteral("Base64 PNG (*.txt)"));
    if (path.isEmpty()) return;
    BeginWaitCursor();
    CImage32 image;
    QImage picture(e->Width(), e->Height(), QImage::Format_ARGB32);
    if (picture.width() != e->Width() || picture.height() != e->Height() || !ComposePlain(canvas, image)) {
        EndWaitCursor(0);
        WarnMemory(canvas);
        return;
    }
    SetQtImage(image, picture, e->Dpi());
    // The PNG is encoded in memory: no temporary of it is left anywhere.
    QByteArray png;
    QBuffer buffer(&png);
    // An empty array counts as failure too, so no empty text file replaces an existing one.
    bool ok = buffer.open(QIODevice::WriteOnly) && NWritePng(picture, buffer) && !png.isEmpty();
    if (ok) {
        // Base64 turns three bytes into four characters, so a 3000 byte PNG becomes 4000
        // characters, without line breaks or a data prefix.
        const QByteArray text = png.toBase64();
        ok = WriteSafely(path.toStdWString(), [&](const std::wstring& temp) {
            FILE* f = NFOpen(temp, L"wb");
            if (!f) return false;
            const bool all = std::fwrite(text.constData(), 1, size_t(text.size()), f) == size_t(text.size());
            // fclose stands first so that the file is closed even after a short write, and because
            // buffered data may fail to reach the disk only at that point.
            return std::fclose(f) == 0 && all;
        });
    }
    EndWaitCursor(0);
    if (!ok) WarnWrite(canvas, path);
}
