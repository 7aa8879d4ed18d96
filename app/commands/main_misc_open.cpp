#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "app/canvas/widget_canvas.h"
#include "app/commands/apng_open.h"
#include "app/commands/main_misc.h"
#include "app/commands/picture_image.h"
#include "app/commands/toolkit_read.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/main_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/main_services.h"
#include "app/widgets/picture_reader.h"
#include "app/widgets/progress.h"
#include "engine/base/dovid.h"
#include "engine/base/image_bands.h"
#include "engine/base/image_open.h"
#include "engine/base/open_memory.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/document/layer_table.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "formats/autosave/auto_save.h"
#include "formats/autosave/path_file.h"
#include "formats/codec/apng.h"
#include "formats/codec/bitmap_file.h"
#include "formats/codec/picture_read.h"
#include "formats/codec/png_read.h"
#include "formats/codec/psd_util.h"
#include "formats/native/qvp_file.h"
#include "vesk/core/file.h"
#include "vesk/core/path.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image32.h"
#include "vesk/memory/image_memory.h"
#include "vesk/memory/tile_alloc.h"

using namespace vesk;

namespace {

void Warn(const QString& text)
{
    MainMisc::Prompts().warn(Main(), text);
}

bool FilterPreviewRunning()
{
    CMainServices* main = MainServices();
    WidgetCanvas* active = main ? main->AC() : nullptr;
    if (!active || !active->Canvas() || !active->Canvas()->View()) return false;
    const CDovidViewFilter* filter = active->Canvas()->View()->Filter();
    return filter && filter->WorkNum() > 0;
}

void Activate(QMdiSubWindow* sub)
{
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
}

// A document the open has shown and then refused goes at once, unedited, with its sub-window and the path
// file its auto-save named: nothing of it stays.
void DiscardOpened(WidgetCanvas* canvas)
{
    if (DovidPXVAutoSave* autoSave = canvas->Canvas()->Data()->AutoSave())
        autoSave->PathFile().RemovePathFile();
    auto* sub = qobject_cast<QMdiSubWindow*>(canvas->parentWidget());
    if (!sub) {
        canvas->deleteLater();
        return;
    }
    if (QMdiArea* area = sub->mdiArea()) area->removeSubWindow(sub);
    sub->deleteLater();
}

// What a picture's read came to.
enum class TFlatRead : uint8_t { kRead, kFailed, kMemory, kCanceled };

struct TFlatPicture
{
    CImageTile32 tiles;
    int width = 0;
    int height = 0;
    int dotsPerMeter = 0;    // 0: the file gives none
    QString lost;            // empty for a whole file
    bool sent = false;       // the rows went to the road's TBandRows as they were read; tiles stays empty
    uint64_t heldBeside = 0; // the most the reader held beside the tiles at once (CImageBands::Take)
};

// Keeps, as the read ends whichever way, the most its reader held beside the tiles.
struct TNoteHeldBeside
{
    const CImageBands& bands;
    TFlatPicture& out;
    ~TNoteHeldBeside() { out.heldBeside = std::max(out.heldBeside, bands.HeldBesidePeak()); }
};

// What the open of a picture takes at the least, known once its reader has read the header: the file's
// bytes, its tiles as they are read, and the larger of what its reader held beside them and what is made
// of the tiles after the reader is gone (then bytes). A refusal names it whatever room the read ran out in:
// what the budget had been asked when the room ran out follows the room.
uint64_t PictureNeed(const QString& native, const TFlatPicture& picture, uint64_t then)
{
    const uint64_t file = uint64_t(std::max<int64_t>(GetFileSize(native.toStdWString()), 0));
    return file + CImageBands::BudgetOfDetail(picture.width, picture.height) +
           std::max(picture.heldBeside, then);
}

TFlatRead StopOf(const CImageBands& bands)
{
    return bands.Stop() == TBandsStop::kCanceled ? TFlatRead::kCanceled : TFlatRead::kMemory;
}

// Bytes a pixel of the toolkit's decoded image takes, before any conversion.
uint64_t DecodedBytesPerPixel(QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return depth > 0 ? uint64_t(std::max(1, depth / 8)) : 4;
}

// Through the toolkit's reader (interlaced PNG, the bitmap forms our own reader does not take and the
// formats the toolkit's plug-ins add). A picture with a side beyond the largest canvas is refused before it
// is decoded, and so is one whose decoded image would not fit in the memory that is free. The decoder then
// writes into an image of the size and form its header gives, made here within the budget, so the toolkit's
// allocation cap, one value for the whole process, is never raised: a decoder that makes an image of its
// own instead (an icon whose entry is larger than its directory says) is held to that cap, and what it made
// is counted before it is used. The decoded image goes into the tiles a band at a time, never converted
// whole.
TFlatRead ReadFlatQt(const QString& path, CImageBands& bands, TFlatPicture& out)
{
    const auto fits = [](const QSize& s) {
        return s.width() <= CDovid::kMaxResolution && s.height() <= CDovid::kMaxResolution;
    };
    const TNoteHeldBeside note{bands, out};
    QImage picture;
    uint64_t decoded = 0;
    {
        CToolkitRead toolkit(path, bands);
        if (!toolkit.Open()) return TFlatRead::kFailed;
        QImageReader& reader = toolkit.Reader();
        const QSize size = reader.size();
        if (size.isValid()) {
            out.width = size.width();
            out.height = size.height();
            if (!fits(size)) return TFlatRead::kFailed;
            const QImage::Format format = reader.imageFormat();
            decoded = uint64_t(size.width()) * uint64_t(size.height()) * DecodedBytesPerPixel(format);
            if (!bands.Take(decoded)) return TFlatRead::kMemory;
            if (format != QImage::Format_Invalid && !size.isEmpty()) {
                picture = QImage(size, format);
                // Refused inside what the count allowed: the refusal says the memory ran out, with no
                // figure that follows the room.
                if (picture.isNull()) return TFlatRead::kMemory;
            }
        }
        // A failed read may leave the image made for it as it was.
        if (!toolkit.Read(&picture)) return toolkit.Canceled() ? TFlatRead::kCanceled : TFlatRead::kFailed;
    }
    if (picture.isNull() || !fits(picture.size())) return TFlatRead::kFailed;
    out.width = picture.width();
    out.height = picture.height();
    const uint64_t made = uint64_t(std::max<qsizetype>(picture.sizeInBytes(), 0));
    if (made > decoded) {
        if (!bands.Take(made - decoded)) return TFlatRead::kMemory;
        decoded = made;
    }
    out.dotsPerMeter = picture.dotsPerMeterX();
    if (!bands.Begin(picture.width(), picture.height())) return StopOf(bands);
    for (int b = 0; b < bands.Bands(); ++b) {
        const int top = b * CImageBands::kBand;
        const int rows = std::min(CImageBands::kBand, picture.height() - top);
        // 32-bit words pass unchanged, as the engine's images keep them; other depths become straight ARGB.
        const QImage part =
            picture.depth() == 32
                ? picture.copy(0, top, picture.width(), rows)
                : picture.copy(0, top, picture.width(), rows).convertToFormat(QImage::Format_ARGB32);
        if (part.isNull()) return TFlatRead::kMemory;
        for (int k = 0; k < rows; ++k)
            std::memcpy(bands.BandRow(k), part.constScanLine(k), size_t(part.width()) * sizeof(TBpp32));
        if (!bands.Commit(b)) return StopOf(bands);
    }
    // The decoded image goes with this frame; the document's copy of the tiles is taken next.
    bands.Give(decoded);
    return TFlatRead::kRead;
}

// What the format libraries' readers tell the user of a picture that held less than it declared.
QString PictureLost(TPictureRead read, const TPictureInfo& info)
{
    if (read == TPictureRead::kScans) return Trans_StrMain(830).arg(info.scansRead);
    if (read != TPictureRead::kCut) return QString();
    switch (info.lostSide) {
    case TPictureSide::kTop:
        return Trans_StrMain(1080);
    case TPictureSide::kLeft:
        return Trans_StrMain(1081);
    case TPictureSide::kRight:
        return Trans_StrMain(1082);
    case TPictureSide::kBottom:
        break;
    }
    return Trans_StrMain(783);
}

// What the reader of the file at path would hold beside the tiles, read from its first bytes alone: the
// toolkit's image of an interlaced PNG or a form our readers do not take, a JPEG's coefficients held whole.
// 0 for the other readers, which hold a band's worth or less, and where the header does not tell.
uint64_t HeldOnHeader(const QString& path, QImageReader& header)
{
    // A JPEG's header (with its metadata) up to its first scan lies well inside this.
    constexpr qint64 kHeaderBytes = qint64(1) << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray first = file.read(kHeaderBytes);
    const auto* data = reinterpret_cast<const uint8_t*>(first.constData());
    const auto size = uint64_t(first.size());
    const auto toolkit = [&header] {
        const QSize s = header.size();
        return s.isValid()
                   ? uint64_t(s.width()) * uint64_t(s.height()) * DecodedBytesPerPixel(header.imageFormat())
                   : 0;
    };
    if (size >= 29 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return data[28] != 0 ? toolkit() : 0;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return 0;
    switch (NPictureKind(data, size)) {
    case TPictureKind::kJpeg:
        return NJpegHeldOnHeader(data, size);
    case TPictureKind::kOther:
        return toolkit();
    default:
        return 0;
    }
}

// Reads a picture into tiles: bitmaps of the forms our reader takes and PNG files row by row, JPEG, GIF,
// WebP and TIFF through their libraries band by band, anything else through the toolkit. A bitmap cut short
// in its uncompressed rows is refused, as the toolkit would leave the missing rows as stray memory. Progress
// goes to the given callback (null: none, for a read off the UI thread).
TFlatRead ReadFlat(const QString& path, COpenBudget& budget, TFlatPicture& out,
                   TProgressCallback progress = &QtProgress, const TBandRows* rows = nullptr)
{
    const std::wstring wide = path.toStdWString();
    if (BitmapPixelsCutShort(wide)) return TFlatRead::kFailed;
    const int64_t length = GetFileSize(wide);
    if (length <= 0) return TFlatRead::kFailed;
    if (!budget.Take(uint64_t(length))) {
        // The refusal names the picture's size as its header gives it, and what its reader would hold
        // beside the tiles as far as the header tells it, so that it names the need a larger room's does.
        QImageReader header(path, QByteArray());
        const QSize size = header.size();
        out.width = std::max(0, size.width());
        out.height = std::max(0, size.height());
        out.heldBeside = HeldOnHeader(path, header);
        return TFlatRead::kMemory;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return TFlatRead::kFailed;
    const QByteArray bytes = file.readAll();
    file.close();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto size = uint64_t(bytes.size());
    CImageBands bands(out.tiles, budget, progress);
    const TNoteHeldBeside note{bands, out};
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        TBitmapBandsInfo info;
        const TBitmapBands read = DecodeBitmapBands(data, size, bands, &info);
        out.width = bands.Width();
        out.height = bands.Height();
        if (read == TBitmapBands::kStopped) return StopOf(bands);
        if (read == TBitmapBands::kWhole || read == TBitmapBands::kCut) {
            out.dotsPerMeter = info.dotsPerMeterX;
            if (read == TBitmapBands::kCut)
                out.lost = Trans_StrMain(Trans_StrMainMissingRowsForm(out.height))
                               .arg(info.rowsLost)
                               .arg(out.height);
            return TFlatRead::kRead;
        }
        out.tiles.Free();
    } else if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
        TPngBandsInfo info;
        const TPngBands read = NReadPngBands(data, size, bands, &info);
        out.width = info.width;
        out.height = info.height;
        if (read == TPngBands::kStopped) return StopOf(bands);
        if (read == TPngBands::kWhole || read == TPngBands::kCut) {
            out.dotsPerMeter = info.dotsPerMeterX;
            if (read == TPngBands::kCut)
                out.lost = Trans_StrMain(Trans_StrMainMissingRowsForm(info.height))
                               .arg(info.height - info.rowsRead)
                               .arg(info.height);
            return TFlatRead::kRead;
        }
        out.tiles.Free();
    } else if (const TPictureKind kind = NPictureKind(data, size); kind != TPictureKind::kOther) {
        // These never go to the toolkit, whatever the file's name: its readers decode a declared size whole
        // and every scan in one call, with no budget and no progress. A TIFF of a kind ours does not decode
        // is the exception.
        TPictureInfo info;
        // A road that keeps only a shrunk copy is given a TIFF's rows as they are read, so that the whole
        // picture is never held.
        if (rows && kind == TPictureKind::kTiff) bands.SendRows(rows);
        const TPictureRead read = kind == TPictureKind::kJpeg   ? NReadJpegBands(data, size, bands, &info)
                                  : kind == TPictureKind::kGif  ? NReadGifBands(data, size, bands, &info)
                                  : kind == TPictureKind::kWebp ? NReadWebpBands(data, size, bands, &info)
                                                                : NReadTiffBands(data, size, bands, &info);
        out.width = info.width;
        out.height = info.height;
        if (read == TPictureRead::kStopped) return StopOf(bands);
        if (read == TPictureRead::kOtherForm) {
            out.tiles.Free();
            CImageBands again(out.tiles, budget, progress);
            return ReadFlatQt(path, again, out);
        }
        if (read == TPictureRead::kBad) {
            out.tiles.Free();
            return TFlatRead::kFailed;
        }
        out.dotsPerMeter = info.dotsPerMeterX;
        out.lost = PictureLost(read, info);
        if (bands.SendsRows()) {
            bands.FinishRows();
            out.sent = true;
        }
        return TFlatRead::kRead;
    }
    CImageBands again(out.tiles, budget, progress);
    return ReadFlatQt(path, again, out);
}

// Reads a picture for a layer that will copy its tiles, the copy taken from the budget too, with the
// cancellable progress (an open of a huge picture can take seconds: the bar shows after one, a Cancel after
// five). False with *handled set when the user was told why (memory) or cancelled; false without it when
// the file cannot be read.
bool ReadForLayer(QWidget* parent, const QString& native, TFlatPicture& picture, bool* handled,
                  const TBandRows* rows = nullptr)
{
    BeforeQtProgressCancelable();
    COpenBudget budget;
    TFlatRead read = TFlatRead::kFailed;
    // Memory or a worker thread refused part way through (an address-space limit refuses both long before
    // the machine is full) ends this read, never the program; what was read so far is dropped.
    try {
        read = ReadFlat(native, budget, picture, &QtProgress, rows);
        if (read == TFlatRead::kRead) {
            uint64_t present = 0;
            for (int i = 0; i < picture.tiles.tileCount; ++i)
                present += picture.tiles.tiles[i] != nullptr;
            if (!budget.Take(present * uint64_t(CImageTile32::kTile) * CImageTile32::kTile * sizeof(TBpp32)))
                read = TFlatRead::kMemory;
        }
    } catch (const std::bad_alloc&) {
        read = TFlatRead::kMemory;
    } catch (const std::system_error&) {
        read = TFlatRead::kMemory;
    }
    if (read != TFlatRead::kRead) {
        picture.tiles.Free();
        // The tiles a refused read made go back to the system, not only to the image memory's caches and
        // the heap: what is free is read from the process's size, and a retry would find less of it.
        TryReclaimTileSegment();
        NReleaseFreeImageMemory();
    }
    AfterQtProgress();
    if (read == TFlatRead::kMemory) {
        // The document's copy of the tiles is made after the reader is gone.
        const uint64_t whole =
            PictureNeed(native, picture, CImageBands::TileBytesOf(picture.width, picture.height));
        MainMisc::WarnOpenMemory(parent, native, picture.width, picture.height,
                                 std::max(budget.Needed(), whole), budget.Available());
    }
    *handled = read != TFlatRead::kFailed && read != TFlatRead::kRead;
    return read == TFlatRead::kRead;
}

// Opens a flat image into a new canvas. Null with *handled set when the user was told why (memory) or
// cancelled; null without it when the file cannot be read. *lost says what the file should have held and
// did not (empty for a whole file).
WidgetCanvas* OpenFlat(CMainServices* main, const QString& native, const QString& ext, bool* handled,
                       QString* lost)
{
    TFlatPicture picture;
    if (!ReadForLayer(main->asWidget(), native, picture, handled)) return nullptr;
    BeginWaitCursor();
    auto* canvas = new WidgetCanvas(main->asWidget());
    canvas->Initialize(picture.tiles);
    picture.tiles.Free();
    CDovidEngine* e = canvas->Canvas()->Engine();
    // Without a resolution in the file the toolkit's default stands, as it did for every picture.
    const int dotsPerMeter =
        picture.dotsPerMeter > 0 ? picture.dotsPerMeter : QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    e->SetDpi(MainMisc::DpiFromDotsPerMeter(dotsPerMeter));
    if (CDovidEngineCMS* cms = e->CMS()) {
        if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("jpe"))
            cms->OpenProfileJpeg(native.toStdWString());
        else if (ext == QLatin1String("png"))
            cms->OpenProfilePNG(native.toStdWString());
    }
    // The auto-save's first pass writes the document as it stands, and nothing set after it is an edit
    // that a later pass would pick up: what the file holds goes in first, or a crash loses it.
    main->AfterInitChildNonQvz(canvas, native.toStdWString());
    EndWaitCursor(0);
    *lost = picture.lost;
    return canvas;
}

} // namespace

int MainMisc::DpiFromDotsPerMeter(int dotsPerMeter)
{
    return int(std::lround(double(dotsPerMeter) / 39.37007874015748));
}

WidgetCanvas* MainMisc::OpenImage(const QString& path, bool remember, bool asUntitled)
{
    const QString native = QDir::toNativeSeparators(path);
    const std::wstring wide = native.toStdWString();
    if (!IsFileExists(wide)) {
        Warn(Trans_StrMain(51) + QStringLiteral("\n\n") + native);
        return nullptr;
    }
    const QFileInfo info(native);
    // A named pipe, socket or device is never handed to a reader: its open or read would hold the program
    // until some other process writes to it. Folders are refused by each reader itself.
    if (!info.isFile() && !info.isDir()) {
        Warn(Trans_StrMain(67) + QStringLiteral("\n\n") + native);
        return nullptr;
    }
    // A file that cannot be read (no read permission) is said to be so, with the system's reason: the
    // readers would call it damaged, and a painter may throw a sound drawing away.
    if (info.isFile()) {
        QFile probe(native);
        if (!probe.open(QIODevice::ReadOnly)) {
            Warn(Trans_StrMain(722).arg(native, probe.errorString()));
            return nullptr;
        }
    }
    if (FilterPreviewRunning()) {
        Warn(Trans_StrMain(121));
        return nullptr;
    }
    const QString ext = info.suffix().toLower();
    if (QMdiSubWindow* open = AQ()->checkAlreadyOpen(native)) {
        // A page-store document writes its auto-save into the file itself: a second window would share it.
        if (ext == QLatin1String("qvz")) {
            Activate(open);
            return nullptr;
        }
        Trans()->SetStrParam(info.fileName());
        const QString text =
            Trans_StrMain(52).replace(QLatin1String("%1"), info.fileName()) + QStringLiteral("\n\n") + native;
        if (Prompts().ask(Main(), text, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
            Activate(open);
            return nullptr;
        }
    }
    CMainServices* main = MainServices();
    if (!main) return nullptr;
    // Every document slot is taken: a canvas made now would have no document behind it.
    if (!AM()->CanCreateData()) {
        Warn(Trans_StrMain(67) + QStringLiteral("\n\n") + native);
        return nullptr;
    }
    if (remember) main->setOpenFolder(info.dir().path());

    WidgetCanvas* canvas = nullptr;
    QString lost;
    if (ext == QLatin1String("qvz")) {
        canvas = new WidgetCanvas(main->asWidget());
        bool whole = true, canceled = false;
        COpenBudget budget;
        QSize declared;
        if (canvas->InitializeQVZAndAttach(wide, &whole, &budget, &canceled, &declared)) {
            main->AfterInitChild0(canvas, wide);
            // Its auto-save would otherwise stand for the file with fewer layers than the file holds.
            if (!whole) asUntitled = true;
        } else {
            // The size the file declares: a canvas refused on the description is never made to ask.
            const int width = declared.width(), height = declared.height();
            delete canvas;
            canvas = nullptr;
            // The user stopped the open: nothing is left and nothing is said.
            if (canceled) return nullptr;
            if (budget.Refused()) {
                WarnOpenMemory(main->asWidget(), native, width, height, budget.Needed(), budget.Available());
                return nullptr;
            }
        }
    } else if (ext == QLatin1String("qvp") || ext == QLatin1String("qvi")) {
        if (ext == QLatin1String("qvp") && !CDovidFileQVP::IsValid(wide)) {
            Prompts().critical(main->asWidget(), Trans_StrMain(91), Trans_StrMain(92).arg(native));
            return nullptr;
        }
        canvas = new WidgetCanvas(main->asWidget());
        BeginWaitCursor();
        bool whole = true, canceled = false;
        COpenBudget budget;
        QSize declared;
        const bool ok = ext == QLatin1String("qvp")
                            ? canvas->InitializeQVP(wide, &whole, &budget, &canceled, &declared)
                            : canvas->InitializeQVI(wide, &whole, &budget, &canceled, &declared);
        EndWaitCursor(0);
        if (ok) {
            main->AfterInitChildNonQvz(canvas, wide);
            // The open writes the document into its auto-save; memory that ran out there (on a worker as
            // often as not) refuses the open, as memory that ran out while the file was read does.
            if (canvas->AutoSaveRanOutOfMemory()) {
                DiscardOpened(canvas);
                Prompts().warn(main->asWidget(), Trans_StrMain(870).arg(native));
                return nullptr;
            }
            // Saved over its file, a document that holds fewer layers than the file would lose the rest.
            if (!whole) asUntitled = true;
        } else {
            // The size the file declares: a file refused on its description builds no document to ask.
            const int width = declared.width(), height = declared.height();
            delete canvas;
            canvas = nullptr;
            if (canceled) return nullptr;
            if (budget.Refused()) {
                WarnOpenMemory(main->asWidget(), native, width, height, budget.Needed(), budget.Available());
                return nullptr;
            }
        }
    } else if ((ext == QLatin1String("png") || ext == QLatin1String("apng")) && CApngDecoder::IsAPNG(wide)) {
        bool handled = false, lossy = false;
        canvas = NOpenApngCanvas(main, native, &handled, &lossy);
        if (handled) return nullptr;
        if (lossy) asUntitled = true;
    } else if (ext == QLatin1String("psd")) {
        // The reader builds the flat picture of the canvas the header declares.
        int width = 0, height = 0, depth = 0;
        if (CPSDUtil::PSDCanvas(wide, width, height, depth)) {
            const uint64_t pixelBytes = depth == 16 ? 8 : 4;
            COpenBudget budget;
            if (!budget.Take(uint64_t(width) * uint64_t(height) * pixelBytes)) {
                WarnOpenMemory(main->asWidget(), native, width, height, budget.Needed(), budget.Available());
                return nullptr;
            }
        }
        canvas = new WidgetCanvas(main->asWidget());
        BeginWaitCursor();
        bool canceled = false;
        const bool whole = canvas->InitializePSD(wide, &canceled);
        EndWaitCursor(0);
        if (canceled) {
            delete canvas;
            return nullptr;
        }
        main->AfterInitChildNonQvz(canvas, wide);
        // What was read of a damaged file has no path: Save asks for a new name instead of replacing the
        // file the user could not open.
        if (!whole) asUntitled = true;
    } else if (QtSupportImageExt(ext)) {
        bool handled = false;
        canvas = OpenFlat(main, native, ext, &handled, &lost);
        if (handled) return nullptr;
        // A picture no reader takes (damaged, cut short, or of another kind under a picture's name) is said
        // in the words of the other roads that read pictures, naming why.
        if (!canvas) {
            Warn(Trans_StrMain(850).arg(native));
            return nullptr;
        }
        // What was read of a damaged file has no path: Save asks for a new name instead of replacing the
        // file with less than it held.
        if (!lost.isEmpty()) asUntitled = true;
    }
    // Anything else, a still ".apng" included, is not opened.

    if (!canvas) {
        Warn(Trans_StrMain(67) + QStringLiteral("\n\n") + native);
        return nullptr;
    }
    if (asUntitled) {
        canvas->Canvas()->Engine()->SetFileName(L"Untitled");
        canvas->SetupAutoSaveFromEngine(false);
        if (DovidPXVAutoSave* autoSave = canvas->Canvas()->Data()->AutoSave())
            if (autoSave->Attached()) WritePXVPathFile(autoSave->PathFile().Path(), nstring());
        canvas->updateCanvasCaption();
    }
    if (remember) AQ()->AddMRU(native);
    // Said once the document stands under its new name.
    if (!lost.isEmpty()) WarnDamaged(main->asWidget(), native, lost);
    return canvas;
}

QString MainMisc::OpenImageDialog(const QString& folder)
{
    const QString filter =
        Trans_StrMain(56) + QStringLiteral(" (*.qvp *.png *.jpg *.jpeg *.jpe *.bmp *.gif *.psd)") +
        QStringLiteral(";;") + QString::fromLatin1(kProductName) + QStringLiteral(" (*.qvp)") +
        QStringLiteral(";;PNG (*.png);;JPEG (*.jpg *.jpeg *.jpe);;Bitmap (*.bmp);;GIF (*.gif)") +
        QStringLiteral(";;PSD (*.psd)");
    return Prompts().openName(Main(), Trans_StrMain(55), folder, filter);
}

void MainMisc::OpenLocalFolder(const QString& folder)
{
    BeginWaitCursor();
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    EndWaitCursor(0);
    if (!opened) WarnNotOpened(QDir::toNativeSeparators(folder));
}

void MainMisc::WarnDamaged(QWidget* parent, const QString& path, const QString& lost)
{
    Prompts().warn(parent, Trans_StrMain(781).arg(QDir::toNativeSeparators(path), lost));
}

namespace {

// What a road made of a picture it read was refused memory: the road has put back what it began, and the
// painter is told as of a read refused.
bool RefuseAfterRead(QWidget* parent, const QString& path, TFlatPicture& picture, QString* lost, bool* said)
{
    picture.tiles.Free();
    lost->clear();
    *said = true;
    const uint64_t pixels =
        uint64_t(std::max(0, picture.width)) * uint64_t(std::max(0, picture.height)) * sizeof(TBpp32);
    MainMisc::WarnOpenMemory(parent, path, picture.width, picture.height, pixels, COpenBudget().Available());
    return false;
}

} // namespace

bool MainMisc::ReadPicture(QWidget* parent, const QString& path,
                           const std::function<bool(const CImageTile32&)>& use, QString* lost, bool* said)
{
    TFlatPicture picture;
    *said = false;
    if (!ReadForLayer(parent, path, picture, said)) return false;
    *lost = picture.lost;
    // What the road makes of the tiles (a layer and its pyramid, a shrunk copy) can be refused memory as
    // well: the road has put back what it began, and the painter is told as of a read refused.
    try {
        return use(picture.tiles);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    return RefuseAfterRead(parent, path, picture, lost, said);
}

bool MainMisc::ReadPictureRows(QWidget* parent, const QString& path, const TBandRows& rows, QString* lost,
                               bool* said)
{
    TFlatPicture picture;
    *said = false;
    if (!ReadForLayer(parent, path, picture, said, &rows)) return false;
    *lost = picture.lost;
    if (picture.sent) return true;
    // Any other picture was read into tiles: its rows are given from them, a tile row at a time.
    try {
        if (!rows.begin(picture.width, picture.height, TBandOrder::kTopDown)) {
            lost->clear();
            return false;
        }
        const CImageTile32& tiles = picture.tiles;
        std::vector<TBpp32> row(size_t(tiles.cols) * CImageTile32::kTile);
        tiles.LockPixel();
        for (int y = 0; y < picture.height; ++y) {
            NTileImageRow(tiles, y, row.data());
            rows.row(row.data(), 1);
        }
        tiles.UnlockPixel();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    return RefuseAfterRead(parent, path, picture, lost, said);
}

bool NReadPictureImage(CImage32* image, const std::wstring& path, int maxSide, std::wstring* reason)
{
    const QString native = QDir::toNativeSeparators(QString::fromStdWString(path));
    const int side = NPictureSideBound(maxSide);
    const auto fail = [&](const QString& text) {
        if (reason) *reason = text.toStdWString();
        return false;
    };
    const auto tooLarge = [&](int width, int height) {
        // Past the largest canvas no picture is read; past a road's own bound it says that bound.
        // One pass, so that a name holding "%2" keeps it.
        return maxSide > 0
                   ? fail(Trans_StrMain(856).arg(native, QString::number(width), QString::number(height)))
                   : fail(Trans_StrMain(850).arg(native));
    };
    const auto memory = [&](int width, int height, uint64_t needed, uint64_t available) {
        return fail(NOpenMemoryText(native, width, height, needed, available));
    };
    if (!image || !IsFileExists(path)) return fail(Trans_StrMain(850).arg(native));
    COpenBudget budget;
    const uint64_t pixelBytes = sizeof(TBpp32);
    if (GetFileExtLower(path) == L".psd") {
        // The codec builds the flat composite of the canvas its header declares, beside the image.
        int width = 0, height = 0, depth = 0;
        const TImageFileOpener open = NPSDOpener();
        if (!open || !CPSDUtil::PSDCanvas(path, width, height, depth))
            return fail(Trans_StrMain(850).arg(native));
        if (width > side || height > side) return tooLarge(width, height);
        const uint64_t bytes = uint64_t(width) * uint64_t(height) * (depth == 16 ? 8 : 4) +
                               uint64_t(width) * uint64_t(height) * pixelBytes;
        if (!budget.Take(bytes)) return memory(width, height, budget.Needed(), budget.Available());
        try {
            if (open(image, path) && image->Width() <= side && image->Height() <= side) return true;
        } catch (const std::bad_alloc&) {
            return memory(width, height, bytes, COpenBudget().Available());
        }
        return fail(Trans_StrMain(850).arg(native));
    }
    // A picture past the bound is refused on its header, before a band of it is decoded.
    const QSize declared = QImageReader(native, QByteArray()).size();
    if (declared.isValid() && (declared.width() > side || declared.height() > side))
        return tooLarge(declared.width(), declared.height());
    TFlatPicture picture;
    TFlatRead read = TFlatRead::kFailed;
    uint64_t flat = 0;
    // Memory or a thread refused part way ends this read, never the program.
    try {
        read = ReadFlat(native, budget, picture, nullptr);
        if (read == TFlatRead::kRead && !picture.lost.isEmpty()) {
            // A picture a brush or a pattern would keep half of is not taken.
            return fail(Trans_StrMain(920).arg(native, picture.lost));
        }
        if (read == TFlatRead::kRead && (picture.width > side || picture.height > side))
            return tooLarge(picture.width, picture.height);
        flat = uint64_t(std::max(0, picture.width)) * uint64_t(std::max(0, picture.height)) * pixelBytes;
        // The engine's image is flat: a one-colour stretch the tiles kept for nothing costs its pixels here.
        if (read == TFlatRead::kRead && !budget.Take(flat)) read = TFlatRead::kMemory;
        if (read == TFlatRead::kRead) {
            if (!picture.tiles.CopyTo(*image) || image->Width() != picture.width ||
                image->Height() != picture.height)
                read = TFlatRead::kMemory;
        }
    } catch (const std::bad_alloc&) {
        read = TFlatRead::kMemory;
    } catch (const std::system_error&) {
        read = TFlatRead::kMemory;
    }
    picture.tiles.Free();
    if (read == TFlatRead::kRead) return true;
    if (read == TFlatRead::kMemory)
        return memory(picture.width, picture.height,
                      std::max(budget.Needed(), PictureNeed(native, picture, flat)), budget.Available());
    return fail(Trans_StrMain(850).arg(native));
}

void MainMisc::WarnOpenMemory(QWidget* parent, const QString& path, int width, int height, uint64_t needed,
                              uint64_t available)
{
    Prompts().warn(parent, NOpenMemoryText(path, width, height, needed, available));
}

void MainMisc::WarnNotOpened(const QString& what)
{
    // Without a handler on the desktop nothing at all would happen on screen.
    CMainServices* main = MainServices();
    Prompts().warn(main ? main->asWidget() : nullptr, Trans_StrMain(721).arg(what));
}
