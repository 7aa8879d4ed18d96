#include <QCheckBox>
#include <QImage>
#include <QSpinBox>

#include <memory>
#include <optional>

#include "app/canvas/widget_canvas.h"
#include "app/commands/apng_timeline.h"
#include "app/commands/main_misc.h"
#include "app/export/animation_dialogs.h"
#include "app/glue/png_write.h"
#include "app/glue/qt_image.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "formats/codec/apng.h"
#include "formats/codec/gif_encoder.h"
#include "platform/mp4/mp4_writer.h"
#include "vesk/core/file.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

using namespace vesk;

namespace {

// A GIF's delays are counted in hundredths of a second.
constexpr uint32_t kCentisecondsPerSecond = 100;

// The frames of a document in export order, and frame k composed (flattened unless transparency is kept)
// without its draft layers, as every file the program writes.
class CFrames
{
public:
    explicit CFrames(CDovidEngine* e) : engine(e)
    {
        list = e->Animation()->GetFrameLayerIndex_Raster(&background);
    }
    int Count() const { return int(list.size()); }
    int Hold(int k) const
    {
        const CDovidLayer* layer = engine->LayerAt(list[size_t(k)]);
        return layer ? layer->FrameNum() : 1;
    }
    bool Compose(int k, bool keepTransparency, CImageTile32& tile) const
    {
        if (!tile.Resize(engine->Width(), engine->Height())) return false;
        RasterAnimation(&tile, engine, list, k, background, TFrameDrafts::kLeftOut);
        if (!keepTransparency) RasterAnimationBG(&tile, engine);
        return true;
    }
    bool Compose(int k, bool keepTransparency, CImage32& flat) const
    {
        CImageTile32 tile;
        return Compose(k, keepTransparency, tile) && tile.CopyTo(flat);
    }

private:
    CDovidEngine* engine;
    std::vector<int> list;
    int background = 0;
};

void WarnWrite(QWidget* parent, const QString& path)
{
    MainMisc::Prompts().warn(parent, Trans_StrChild(3) + QStringLiteral("\n\n") + path);
}

QString Target(WidgetCanvas* canvas, int caption, const char* filter)
{
    return MainMisc::Prompts().saveName(canvas, Trans_StrChild(caption), GetQtDesktopPath(),
                                        QLatin1String(filter));
}

} // namespace

QString MainMisc::SerialName(int k)
{
    const QString prefix = k <= 9 ? QStringLiteral("00") : k <= 99 ? QStringLiteral("0") : QString();
    return prefix + QString::number(unsigned(k)) + QStringLiteral(".png");
}

void MainMisc::OnFileSerial()
{
    CMainServices* main = MainServices();
    WidgetCanvas* canvas = main ? main->AC() : nullptr;
    if (!canvas) return;
    const QString folder = Prompts().folderName(main->asWidget());
    if (folder.isEmpty()) return;
    CDovidEngine* e = canvas->Canvas()->Engine();
    const CFrames frames(e);
    // Every name is tried before anything is written, so that no frame of another export is overwritten.
    for (int k = 0; k < frames.Count(); ++k) {
        const QString path = folder + QLatin1Char('/') + SerialName(k);
        if (IsFileExists(path.toStdWString())) {
            Prompts().warn(main->asWidget(), Trans_StrMain(93) + QStringLiteral("\n") + path);
            return;
        }
    }
    const bool keep = e->CheckerBG() && Prompts().ask(main->asWidget(), Trans_StrMain(95),
                                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    QString failed;
    for (int k = 0; k < frames.Count(); ++k) {
        BeginWaitCursor();
        const QString path = folder + QLatin1Char('/') + SerialName(k);
        CImageTile32 tile;
        bool ok = frames.Compose(k, keep, tile);
        QImage picture(e->Width(), e->Height(), QImage::Format_ARGB32);
        ok = ok && picture.width() == e->Width() && picture.height() == e->Height();
        if (ok) {
            SetQtImage(tile, picture, e->Dpi());
            ok = WriteSafely(path.toStdWString(), [&](const std::wstring& temp) {
                return NWritePng(picture, QString::fromStdWString(temp));
            });
        }
        EndWaitCursor(0);
        // The other frames are still written; the first failure is reported once they are.
        if (!ok && failed.isEmpty()) failed = path;
    }
    if (!failed.isEmpty()) WarnWrite(main->asWidget(), failed);
}

bool MainMisc::FileExportAGIF(WidgetCanvas* canvas)
{
    const QString path = Target(canvas, 16, "Animated GIF (*.gif)");
    if (path.isEmpty()) return false;
    CDovidEngine* e = canvas->Canvas()->Engine();
    const CFrames frames(e);
    auto dialog = std::make_unique<DialogAGIF>(canvas->window());
    dialog->setFps(e->Animation()->Fps());
    if (dialog->exec() != QDialog::Accepted) return false;
    const int fps = dialog->getFps();
    const bool transparent = dialog->checkTrans->isChecked();
    const bool infinite = dialog->checkInfinite->isChecked();
    msf_gif_alpha_threshold = transparent ? 128 : 0;
    msf_gif_repeat_count = infinite ? 0 : 1;
    // Frame k ends on the centisecond at or after the sum of the holds up to it over the rate, so the
    // delays do not add up rounding (3 fps gives 34 33 33 …, not 33 cs each); frames that would get less
    // than a player honours are merged into the next.
    CApngTimeline timeline;
    for (int k = 0; k < frames.Count(); ++k)
        timeline.Count(frames.Hold(k), fps);
    timeline.Begin(0, kCentisecondsPerSecond);
    msf_gif_state state = {};
    if (msf_gif_begin(&state, e->Width(), e->Height())) {
        // The first frame that cannot be composed or written ends the export, and an older file of the
        // name stays as it was: a GIF missing frames is no export.
        bool ok = true;
        const auto write = [&](const CFramePlacer::TShown& placed) {
            CImage32 image;
            if (!frames.Compose(int(placed.frame), transparent, image)) return false;
            std::vector<uint8_t> data = GetGifData(image);
            for (const int delay : NGifDelays(placed.end - placed.first))
                if (!msf_gif_frame(&state, data.data(), delay, 16, image.Width() * 4)) return false;
            return true;
        };
        CFramePlacer placer(kGifLeastDelay);
        BeginWaitCursor();
        for (int k = 0; ok && k < frames.Count(); ++k) {
            std::optional<CFramePlacer::TShown> done;
            placer.Add(k, timeline.Next(frames.Hold(k), fps), &done);
            if (done) ok = write(*done);
        }
        if (ok)
            for (const CFramePlacer::TShown& placed : placer.Finish(timeline.End()))
                if (ok) ok = write(placed);
        EndWaitCursor(0);
        bool failed = !ok;
        if (ok)
            FinishGif(&state, path.toStdWString(), &failed);
        else
            msf_gif_free(msf_gif_end(&state));
        if (failed) WarnWrite(canvas, path);
    } else {
        // The encoder's frame buffers could not be had: nothing was written, and the painter is told.
        WarnWrite(canvas, path);
    }
    DialogAGIF::gInfiniteLoop = infinite;
    DialogAGIF::gTrans = transparent;
    return true;
}

bool MainMisc::FileExportAPNG(WidgetCanvas* canvas)
{
    const QString path = Target(canvas, 15, "APNG (*.png)");
    if (path.isEmpty()) return false;
    CDovidEngine* e = canvas->Canvas()->Engine();
    const CFrames frames(e);
    auto dialog = std::make_unique<DialogAPNG>(canvas->window());
    dialog->setFps(e->Animation()->Fps());
    if (dialog->exec() != QDialog::Accepted) return false;
    const int fps = dialog->getFps();
    const bool transparent = dialog->getTransparent();
    const bool infinite = dialog->checkInfinite->isChecked();
    const int loops = dialog->spinLoop->value();
    CApngEncoder encoder;
    bool ok = encoder.Open(path.toStdWString(), uint32_t(fps), infinite ? 0u : uint32_t(loops));
    for (int k = 0; ok && k < frames.Count(); ++k) {
        BeginWaitCursor();
        CImage32 image;
        ok = frames.Compose(k, transparent, image) && encoder.Add(image, frames.Hold(k));
        EndWaitCursor(0);
    }
    DialogAPNG::gTrans = transparent;
    DialogAPNG::gInfiniteLoop = infinite;
    DialogAPNG::gLoopCount = loops;
    ok = encoder.Close() && ok;
    if (!ok) WarnWrite(canvas, path);
    return true;
}

void MainMisc::FileExportMP4(WidgetCanvas* canvas)
{
    const QString path = Target(canvas, 28, "MP4 (*.mp4)");
    if (path.isEmpty()) return;
    CDovidEngine* e = canvas->Canvas()->Engine();
    const CFrames frames(e);
    auto dialog = std::make_unique<DialogMP4>(canvas->window());
    dialog->setFps(e->Animation()->Fps());
    if (dialog->exec() != QDialog::Accepted) return;
    const int bitRate = dialog->getBps();
    const int fps = dialog->getFps();
    Mp4Writer writer;
    MainBenchBegin();
    const bool ready = BeginVideo(writer, path.toStdWString(), uint32_t(e->Width()), uint32_t(e->Height()),
                                  uint32_t(bitRate), uint32_t(fps));
    MainBenchEnd(QStringLiteral("Mp4 Init: "));
    if (!ready) {
        Prompts().warn(Main(), VideoRefusal(writer.Failure(), writer.Errno(), path.toStdWString(),
                                            path.toStdWString(), e->Width(), e->Height(), bitRate));
        return;
    }
    // The first frame that cannot be composed or written ends the export: a video missing frames is no
    // export, and an older file of the name stays as it was.
    bool ok = true;
    BeginWaitCursor();
    for (int k = 0; ok && k < frames.Count(); ++k) {
        MainBenchBegin();
        CImage32 image;
        ok = frames.Compose(k, false, image);
        MainBenchEnd(QStringLiteral("RasterAnimation: "));
        if (!ok) break;
        CImageLockPixelGuard<CImage32> lock(&image);
        for (int t = 0; ok && t < frames.Hold(k); ++t) {
            MainBenchBegin();
            ok = writer.WriteFrame(reinterpret_cast<const uint8_t*>(image.Buffer()));
            MainBenchEnd(QStringLiteral("Mp4 Write: "));
        }
    }
    EndWaitCursor(0);
    if (ok)
        ok = writer.Finalize();
    else
        writer.Discard();
    if (!ok) WarnWrite(canvas, path);
}
