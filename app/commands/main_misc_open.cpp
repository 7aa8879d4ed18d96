#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/export/apng_dialogs.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/main_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/document/layer_table.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "formats/autosave/auto_save.h"
#include "formats/autosave/path_file.h"
#include "formats/codec/apng.h"
#include "formats/codec/bitmap_file.h"
#include "formats/native/qvp_file.h"
#include "vesk/core/file.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image32.h"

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

// The toolkit's reader with its allocation cap raised, for this read only, to what the largest canvas
// needs; a picture with a side beyond the largest canvas is refused before it is decoded, and so is a
// bitmap cut short, whose missing rows the reader would leave as stray memory.
bool ReadFlat(const QString& path, QImage& image)
{
    if (BitmapPixelsCutShort(path.toStdWString())) return false;
    const int previous = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(NQImageReaderAllocationLimitMB());
    QImageReader reader(path, QByteArray());
    const QSize size = reader.size();
    const auto fits = [](const QSize& s) {
        return s.width() <= CDovid::kMaxResolution && s.height() <= CDovid::kMaxResolution;
    };
    if (!size.isValid() || fits(size)) image = reader.read();
    QImageReader::setAllocationLimit(previous);
    if (!image.isNull() && !fits(image.size())) image = QImage();
    return !image.isNull();
}

// Opens a flat image into a new canvas; null when it cannot be read.
WidgetCanvas* OpenFlat(CMainServices* main, const QString& native, const QString& ext)
{
    BeginWaitCursor();
    QImage picture;
    if (!ReadFlat(native, picture)) {
        EndWaitCursor(0);
        return nullptr;
    }
    if (picture.depth() != 32) picture = picture.convertToFormat(QImage::Format_ARGB32);
    CImage32 image;
    if (picture.isNull() || !GetQtImage(picture, image)) {
        EndWaitCursor(0);
        return nullptr;
    }
    auto* canvas = new WidgetCanvas(main->asWidget());
    canvas->Initialize(&image);
    main->AfterInitChildNonQvz(canvas, native.toStdWString());
    CDovidEngine* e = canvas->Canvas()->Engine();
    e->SetDpi(MainMisc::DpiFromDotsPerMeter(picture.dotsPerMeterX()));
    if (CDovidEngineCMS* cms = e->CMS()) {
        if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("jpe"))
            cms->OpenProfileJpeg(native.toStdWString());
        else if (ext == QLatin1String("png"))
            cms->OpenProfilePNG(native.toStdWString());
    }
    EndWaitCursor(0);
    return canvas;
}

// The number of frames an animated PNG holds: its frame control chunks, or the count it declares when
// that is larger.
int64_t FramesInFile(const std::wstring& path, const TApngLoss& loss)
{
    int64_t controls = 0;
    CApngDecoder::ForEachDelay(path, [&controls](int, int) { ++controls; });
    return std::max<int64_t>(controls, loss.declared);
}

// The animated-PNG choice: convert (null, converted), load as layers, or cancel. *handled is set when
// nothing more is to be said about the file; *lossy when the document holds less than the file.
WidgetCanvas* OpenAnimated(CMainServices* main, const QString& native, bool* handled, bool* lossy)
{
    const std::wstring path = native.toStdWString();
    DialogOpenApng dialog(main->asWidget());
    if (dialog.exec() != QDialog::Accepted) {
        *handled = true;
        return nullptr;
    }
    if (dialog.radioMp4->isChecked() || dialog.radioGif->isChecked()) {
        const bool mp4 = dialog.radioMp4->isChecked();
        *handled = true;
        if (mp4)
            MainMisc::Apng2MP4(path);
        else
            MainMisc::Apng2Gif(path);
        return nullptr;
    }
    // Each frame goes into its layer as soon as it is decoded: only the canvas being composed is held
    // flat, and the layer table, not the decoder, bounds the frames.
    CApngDecoder decoder;
    decoder.SetStreaming(true);
    CImage32 frame;
    bool more = decoder.Open(path);
    const auto next = [&]() {
        while (more) {
            bool produced = false;
            more = decoder.Decode(&frame, &produced, nullptr, nullptr, nullptr);
            if (produced) return true;
        }
        return false;
    };
    BeginWaitCursor();
    const bool any = next();
    EndWaitCursor(0);
    if (!any) {
        *handled = true;
        MainMisc::Prompts().warn(main->asWidget(), MainMisc::ApngLossText(path, decoder.Loss(), true));
        return nullptr;
    }
    const bool folders = MainMisc::Prompts().ask(main->asWidget(), Trans_StrMain(96),
                                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    auto* canvas = new WidgetCanvas(main->asWidget());
    BeginWaitCursor();
    bool first = true;
    canvas->Canvas()->Engine()->InitializeFrames(
        [&]() -> const CImage32* {
            if (first) {
                first = false;
                return &frame;
            }
            return next() ? &frame : nullptr;
        },
        folders);
    // A reader still running was stopped by the layer table: the frames after it are left out.
    const int64_t leftOut = more ? FramesInFile(path, decoder.Loss()) - decoder.Loss().read : 0;
    EndWaitCursor(0);
    canvas->AfterInitialize();
    main->AfterInitChildNonQvz(canvas, path);
    QString text = MainMisc::ApngLossText(
        path, decoder.Loss(), false, int(std::min<int64_t>(leftOut, INT_MAX)), CDovidLayerTable::kMaxLayers);
    if (!text.isEmpty()) {
        *lossy = true;
        MainMisc::Prompts().warn(main->asWidget(), text + QStringLiteral("\n\n") + Trans_StrMain(750));
    }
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
    if (ext == QLatin1String("qvz")) {
        canvas = new WidgetCanvas(main->asWidget());
        if (canvas->InitializeQVZAndAttach(wide)) {
            main->AfterInitChild0(canvas, wide);
        } else {
            delete canvas;
            canvas = nullptr;
        }
    } else if (ext == QLatin1String("qvp") || ext == QLatin1String("qvi")) {
        if (ext == QLatin1String("qvp") && !CDovidFileQVP::IsValid(wide)) {
            Prompts().critical(main->asWidget(), Trans_StrMain(91), Trans_StrMain(92).arg(native));
            return nullptr;
        }
        canvas = new WidgetCanvas(main->asWidget());
        BeginWaitCursor();
        bool whole = true;
        const bool ok = ext == QLatin1String("qvp") ? canvas->InitializeQVP(wide, &whole)
                                                    : canvas->InitializeQVI(wide, &whole);
        EndWaitCursor(0);
        if (ok) {
            main->AfterInitChildNonQvz(canvas, wide);
            // Saved over its file, a document that holds fewer layers than the file would lose the rest.
            if (!whole) asUntitled = true;
        } else {
            delete canvas;
            canvas = nullptr;
        }
    } else if ((ext == QLatin1String("png") || ext == QLatin1String("apng")) && CApngDecoder::IsAPNG(wide)) {
        bool handled = false, lossy = false;
        canvas = OpenAnimated(main, native, &handled, &lossy);
        if (handled) return nullptr;
        if (lossy) asUntitled = true;
    } else if (ext == QLatin1String("psd")) {
        canvas = new WidgetCanvas(main->asWidget());
        BeginWaitCursor();
        const bool whole = canvas->InitializePSD(wide);
        EndWaitCursor(0);
        main->AfterInitChildNonQvz(canvas, wide);
        // What was read of a damaged file has no path: Save asks for a new name instead of replacing the
        // file the user could not open.
        if (!whole) asUntitled = true;
    } else if (QtSupportImageExt(ext)) {
        canvas = OpenFlat(main, native, ext);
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
            if (!autoSave->PathFile().Path().empty())
                WritePXVPathFile(autoSave->PathFile().Path(), nstring());
        canvas->updateCanvasCaption();
    }
    if (remember) AQ()->AddMRU(native);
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

void MainMisc::WarnNotOpened(const QString& what)
{
    // Without a handler on the desktop nothing at all would happen on screen.
    CMainServices* main = MainServices();
    Prompts().warn(main ? main->asWidget() : nullptr, Trans_StrMain(721).arg(what));
}
