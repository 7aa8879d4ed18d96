#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_layer_prop.h"
#include "app/dialogs/dialog_onion_play.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/layer_property.h"
#include "app/export/animation_dialogs.h"
#include "app/shell/shell_globals.h"
#include "app/widgets/panel_registry.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/text_part.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "formats/codec/apng.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/shell/layer_rows.h"
#include "tests/app/shell/painting_support.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/formats/codec/codec_fixture.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/rect.h"
#include "vesk/raster/line_draw.h"
#include "vesk/text/text_balloon.h"
#include "vesk/transform/resample.h"

using namespace vesk;
using vesk::test::TestClock;
using vesk_codec_test::Magick;
using vesk_codec_test::RunTool;

namespace {

constexpr int kW = 160;
constexpr int kH = 64;

// One frame of each kind that the canvas draws beyond a raster layer's plain pixels, bottom first.
const char* const kKinds[] = {"raster with mask and panel border",
                              "8-bit in its layer colour",
                              "text",
                              "vector",
                              "pen",
                              "raster with an effect"};
constexpr int kFrames = int(sizeof(kKinds) / sizeof(kKinds[0]));

// How far an exported frame lies from the canvas: pixels with a channel off by more than the tolerance.
struct TOff
{
    int pixels = 0;
    std::string first;
};

// The largest difference of the three colour channels.
int Distance(TBpp32 c, QRgb g)
{
    return std::max({std::abs(c.r - qRed(g)), std::abs(c.g - qGreen(g)), std::abs(c.b - qBlue(g))});
}

TOff Compare(const CImage32& canvas, const QImage& got, int tolerance)
{
    TOff off;
    if (got.width() != canvas.Width() || got.height() != canvas.Height()) {
        off.pixels = kW * kH;
        off.first = "size " + std::to_string(got.width()) + "x" + std::to_string(got.height());
        return off;
    }
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const TBpp32 c = canvas.PixelGet(x, y);
            const QRgb g = got.pixel(x, y);
            if (Distance(c, g) <= tolerance) continue;
            if (off.pixels++ == 0) {
                char t[96];
                std::snprintf(t, sizeof t, "(%d,%d): canvas %08x, file %08x", x, y, c.Word(), unsigned(g));
                off.first = t;
            }
        }
    return off;
}

class AnimeFrames : public vesk::test::PaintingWindow
{
protected:
    AnimeFrames()
    {
        TestClock::Set(NTick() + 20000);
        WidgetOnionFrame::SetClock(&TestClock::Read);
        TMainMiscPrompts& p = MainMisc::Prompts();
        p.saveName = [this](QWidget*, const QString&, const QString&, const QString&) { return target; };
        p.folderName = [this](QWidget*) { return target; };
        // The frame folder's question whether to keep transparency: flattened, as the canvas shows it.
        p.ask = [](QWidget*, const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; };
        p.warn = [this](QWidget*, const QString& text) { warnings << text; };
    }
    void SetUp() override { Build(); }
    ~AnimeFrames() override
    {
        MainMisc::ResetPrompts();
        WidgetOnionFrame::SetClock(nullptr);
    }

    // Six frames on white paper, each a top-level layer of one kind of kKinds.
    void Build()
    {
        Open(kW, kH);
        CDovidEngine* e = Engine();
        e->SetCheckerBG(false);
        e->SetBackgroundColor(TBpp32(0xFF, 0xFF, 0xFF, 0xFF));

        // A blue sheet whose left third the mask removes, inside a black panel border.
        CDovidLayer* sheet = e->LayerAt(0);
        sheet->Img32().Fill(TBpp32::FromWord(0xFF3060C0u));
        CDovidLayerMask* mask = sheet->CreateMask();
        ASSERT_NE(mask, nullptr);
        mask->Enabled = true;
        vesk::test::FillRect(mask->img, NRECT(0, 0, kW / 3, kH), TBpp16(65535));
        CDovidLayerOverlayProp border;
        border.SetFrameRect(8, 8, kW - 8, kH - 8, 3);
        sheet->Overlay().AddFrame(border, true, true);
        ASSERT_TRUE(sheet->Overlay().Exists());

        // Coverage that the canvas shows in the layer's red.
        CDovidLayer* density = e->AddLayer8(false, false, 0);
        ASSERT_NE(density, nullptr);
        density->SetColor(TBpp32::FromWord(0xFFE02020u));
        for (int y = 10; y < 50; ++y)
            for (int x = 20; x < 140; ++x)
                density->Img8().PixelSet(x, y, TBpp8(255));

        CDovidLayer* text = e->AddLayerText(false, false);
        ASSERT_NE(text, nullptr);
        CTextBalloon& tb = text->Text().TB();
        tb.SetFont(L"DejaVu Sans", 0);
        tb.unit = 1;
        tb.cs = 30;
        tb.AddLine(L"Hello painter");
        text->UpdateText();
        text->Move(4 - text->Text().OfsX(), 12 - text->Text().OfsY());

        CDovidLayer* vector = e->AddLayerVector(false, false);
        ASSERT_NE(vector, nullptr);
        CImage32 patch(70, 36);
        patch.Fill(TBpp32::FromWord(0xFF20A040u));
        CDovidVector* object = vector->Vector().List().Add();
        ASSERT_TRUE(object->SetImg32(patch, VectorImage));
        object->rect = NRECT(40, 14, 70, 36);
        // Unselected, so that the canvas draws no handles over it.
        vector->Vector().List().SetSelected(0, false);
        vector->UpdateVectorBuffer();

        CDovidLayer* pen = e->AddLayerPen(false, false);
        ASSERT_NE(pen, nullptr);
        for (int y = 24; y < 40; ++y)
            for (int x = 10; x < 150; ++x)
                pen->Img32().PixelSet(x, y, TBpp32::FromWord(0xFF101010u));

        CDovidLayer* soaked = e->AddLayer32(false, false);
        ASSERT_NE(soaked, nullptr);
        for (int y = 12; y < 52; ++y)
            for (int x = 30; x < 130; ++x)
                soaked->Img32().PixelSet(x, y, TBpp32::FromWord(0xFFC040A0u));
        soaked->Effect().SetType(1);
        soaked->UpdateEffect();

        ASSERT_EQ(e->LayerCount(), kFrames);
        for (int i = 0; i < kFrames; ++i)
            e->SetLayerEdit(e->LayerAt(i));
        e->Animation()->SetFps(5);
        w.dovidUpdate(0xFFFFFF);
        canvas->onUpdateDirty();
        QApplication::processEvents();
        ASSERT_EQ(e->Animation()->GetFrameLayerIndex().size(), size_t(kFrames));
        e->SetActive(kFrames - 1);
        w.dovidUpdate(0xFFFFFF);
        QApplication::processEvents();
    }

    // Frame k as the canvas composes it in animation mode with that frame active, on the document's paper.
    CImage32 CanvasFrame(int k)
    {
        CDovidEngine* e = Engine();
        CDovidEngineAnimation* a = e->Animation();
        const bool was = a->Enabled();
        const int active = a->ActiveFrame();
        a->SetEnabled(true);
        a->SetActiveFromLayer(a->RootLayerIndex(k));
        CRasterizeOption opt;
        opt.SetBGColor(*e);
        CImage32 out(e->Width(), e->Height());
        EXPECT_TRUE(e->Raster()->Rasterize(&out, opt, nullptr));
        a->SetEnabled(was);
        a->SetActiveFromLayer(a->RootLayerIndex(active));
        return out;
    }

    // What the canvas widget shows of image pixel (x, y); false where the pixel lies outside the widget or
    // under its rulers and scroll bars.
    static bool ShownAt(const QImage& shot, WidgetCanvas* c, int x, int y, QRgb* shown)
    {
        double cx = 0, cy = 0;
        c->Canvas()->View()->ImageToClient(x, y, cx, cy);
        const qreal r = shot.devicePixelRatio();
        const int px = int(cx / r), py = int(cy / r);
        constexpr int kEdge = 40;
        if (px < kEdge || py < kEdge || px >= int(shot.width() / r) - kEdge ||
            py >= int(shot.height() / r) - kEdge)
            return false;
        *shown = shot.pixel(px, py) | 0xFF000000u;
        return true;
    }

    // One way out of the animation in the tables of the output tests: a file export through its menu item
    // and dialog, the frame folder (kind "folder") or, without an action, the onion skin.
    struct TOutput
    {
        const char* kind;
        QAction* action;
        const char* file;
        int tolerance; // per channel
        int allowed;   // pixels past it per frame
    };
    // The three animation files, lossless for the animated PNG, within the palette's and the video's losses
    // for the others.
    std::vector<TOutput> FileOutputs() const
    {
        return {
            {"apng", ui->action_FileExportAPNG, "frames.png", 2, 0},
            {"gif", ui->action_FileExportAGIF, "frames.gif", 40, 0},
            {"mp4", ui->action_FileExportMP4, "frames.mp4", 60, kW * kH / 50},
        };
    }
    // File > Export Animation as out's file in the scratch folder, flattened as the canvas shows it (the
    // dialog's transparency unticked, then set(dialog) when given, OK pressed), without a warning; the
    // file's frames, none when the menu item could not be chosen.
    std::vector<QImage> Exported(const TOutput& out, const std::function<void(QDialog*)>& set = nullptr)
    {
        target = scratch.path() + "/" + out.file;
        modal.answer([set](QWidget* widget) {
            if (auto* d = qobject_cast<DialogAGIF*>(widget)) d->checkTrans->setChecked(false);
            if (auto* d = qobject_cast<DialogAPNG*>(widget)) d->checkTrans->setChecked(false);
            if (set) set(qobject_cast<QDialog*>(widget));
            qobject_cast<QDialog*>(widget)->accept();
        });
        const bool chosen = Choose(out.action);
        EXPECT_TRUE(chosen);
        if (!chosen) return {};
        EXPECT_EQ(modal.pending(), 0);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        return Decoded(target, out.kind);
    }

    // File > Export Layers (Animation Mode) into a folder of the scratch folder: one PNG per frame.
    TOutput FolderOutput() const { return {"folder", ui->action_FileSerial, "frames", 2, 0}; }
    // What out writes of the frames: the file export's frames, or the frame folder's images, each read as
    // the program wrote it.
    std::vector<QImage> Written(const TOutput& out)
    {
        if (out.action != ui->action_FileSerial) return Exported(out);
        target = scratch.path() + "/" + out.file;
        EXPECT_TRUE(QDir().mkpath(target));
        EXPECT_TRUE(Choose(out.action));
        EXPECT_EQ(modal.pending(), 0);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        std::vector<QImage> frames;
        for (int k = 0;; ++k) {
            QImage q(target + "/" + MainMisc::SerialName(k));
            if (q.isNull()) break;
            frames.push_back(q);
        }
        return frames;
    }

    // Every frame of the file at path, each as an image of the document's size.
    std::vector<QImage> Decoded(const QString& path, const char* kind)
    {
        std::vector<QImage> frames;
        const std::string p = path.toStdString();
        if (std::string(kind) == "apng") {
            CApngDecoder decoder;
            class_array<CImage32, CApngDecoder::kMaxFrames> images;
            EXPECT_TRUE(decoder.Decode(path.toStdWString(), &images));
            for (int i = 0; i < images.count; ++i) {
                const CImage32& im = *images.items[i];
                QImage q(im.Width(), im.Height(), QImage::Format_ARGB32);
                for (int y = 0; y < im.Height(); ++y)
                    for (int x = 0; x < im.Width(); ++x)
                        q.setPixel(x, y, im.PixelGet(x, y).Word());
                frames.push_back(q);
            }
        } else if (std::string(kind) == "gif") {
            // The frames of an earlier GIF of more frames must not be read as this one's.
            QDir folder(scratch.path());
            for (const QString& name : folder.entryList({QStringLiteral("gif-*.png")}, QDir::Files))
                folder.remove(name);
            const QString pattern = scratch.path() + "/gif-%d.png";
            EXPECT_TRUE(
                RunTool(std::string(Magick()) + " " + p + " -coalesce PNG32:" + pattern.toStdString()));
            for (int i = 0;; ++i) {
                QImage q(scratch.path() + QStringLiteral("/gif-%1.png").arg(i));
                if (q.isNull()) break;
                frames.push_back(q.convertToFormat(QImage::Format_ARGB32));
            }
        } else {
            const std::string raw = (scratch.path() + "/video.raw").toStdString();
            EXPECT_TRUE(RunTool("ffmpeg -v error -y -i " + p + " -f rawvideo -pix_fmt rgba " + raw));
            const std::vector<uint8_t> bytes = vesk_codec_test::ReadBytes(raw);
            const size_t size = size_t(kW) * kH * 4;
            for (size_t at = 0; at + size <= bytes.size(); at += size) {
                QImage q(kW, kH, QImage::Format_ARGB32);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const uint8_t* px = &bytes[at + (size_t(y) * kW + x) * 4];
                        q.setPixel(x, y, qRgba(px[0], px[1], px[2], px[3]));
                    }
                frames.push_back(q);
            }
        }
        return frames;
    }

    // Every frame as the canvas widget shows it at 100 % in animation mode without the onion skin, stepped
    // through from the top frame down as Animation > previous frame steps; index k holds frame k.
    std::vector<CImage32> WidgetFrames(int frames)
    {
        std::vector<CImage32> out(static_cast<size_t>(frames));
        if (Offered(ui->action_ViewZoom100)) {
            EXPECT_TRUE(Choose(ui->action_ViewZoom100));
        }
        EXPECT_EQ(canvas->Canvas()->View()->Info()->Zoom(), 1.0);
        if (!Engine()->Animation()->Enabled()) {
            EXPECT_TRUE(Choose(ui->action_AnimeMode));
        }
        if (Engine()->Animation()->ShowOnion()) {
            EXPECT_TRUE(Choose(ui->action_AnimeOnionNextPrev));
        }
        while (Engine()->Animation()->ActiveFrame() < frames - 1)
            if (!Choose(ui->action_AnimeOnionUpper)) break;
        for (int k = frames - 1; k >= 0; --k) {
            EXPECT_EQ(Engine()->Animation()->ActiveFrame(), k);
            canvas->onUpdateDirty();
            QApplication::processEvents();
            const QImage shot = canvas->grab().toImage();
            CImage32& frame = out[size_t(k)];
            frame.Resize(kW, kH);
            int unseen = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    QRgb shown = 0xFFFF00FFu;
                    if (!ShownAt(shot, canvas, x, y, &shown)) ++unseen;
                    frame.PixelSet(x, y, TBpp32::FromWord(shown));
                }
            EXPECT_EQ(unseen, 0) << "frame " << k << " lies partly outside the canvas widget";
            if (k > 0) {
                EXPECT_TRUE(Choose(ui->action_AnimeOnionLower));
            }
        }
        return out;
    }

    // Animation > AutoPlay stepped through every frame once: how far the picture of frame k lies from
    // shown[k] scaled to the picture and bordered ("never played" for a frame it did not show).
    std::vector<TOff> Played(const std::vector<CImage32>& shown)
    {
        const int frames = int(shown.size());
        std::vector<TOff> offs(static_cast<size_t>(frames), TOff{kW * kH, "never played"});
        if (!Engine()->Animation()->Enabled()) {
            EXPECT_TRUE(Choose(ui->action_AnimeMode));
        }
        EXPECT_TRUE(Choose(ui->action_AnimeOnionPlay));
        DialogOnionPlay* d = gDialogOnionPlay;
        if (!d) return offs;
        d->timer->stop();
        for (int i = 0; i < frames; ++i) {
            TestClock::Advance(250);
            d->timerAnim();
            const int k = d->frame->LastUpdateFrameIndex();
            if (k < 0 || k >= frames) continue;
            const CImage32& picture = d->frame->Picture();
            const int pw = picture.Width(), ph = picture.Height();
            if (pw <= 2 || ph <= 2) continue;
            const CImage32& flat = shown[size_t(k)];
            CImageTile32 tile(kW, kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    tile.PixelSet(x, y, flat.PixelGet(x, y));
            CImage32 want(pw, ph);
            StretchTile(&want, &tile, 0, 0, pw, ph, StretchAverage);
            const TBpp32 black = TBpp32::FromWord(0xFF000000u);
            DrawLine(&want, black, 64, 0, 0, pw - 1, 0);
            DrawLine(&want, black, 64, 0, ph - 1, pw - 1, ph - 1);
            DrawLine(&want, black, 64, 0, 1, 0, ph - 2);
            DrawLine(&want, black, 64, pw - 1, 1, pw - 1, ph - 2);
            QImage got(pw, ph, QImage::Format_ARGB32);
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x)
                    got.setPixel(x, y, picture.PixelGet(x, y).Word());
            offs[size_t(k)] = Compare(want, got, 3);
        }
        EXPECT_TRUE(Choose(ui->action_AnimeOnionPlay));
        return offs;
    }

    // Every frame of the colour onion skin laid on the paper: frame k as the next onion frame seen from
    // frame k - 1 (frame 0 as the previous one seen from frame 1), the frames chosen as the Animation menu
    // steps.
    std::vector<QImage> OnionFrames(int frames)
    {
        std::vector<QImage> out;
        CDovidEngineAnimation* a = Engine()->Animation();
        if (!a->Enabled()) {
            EXPECT_TRUE(Choose(ui->action_AnimeMode));
        }
        EXPECT_TRUE(Choose(ui->action_AnimeOnionColor));
        EXPECT_EQ(a->OnionMode(), kOnionColor);
        for (int k = 0; k < frames; ++k) {
            const int from = k == 0 ? 1 : k - 1;
            while (a->ActiveFrame() > from)
                if (!Choose(ui->action_AnimeOnionLower)) break;
            while (a->ActiveFrame() < from)
                if (!Choose(ui->action_AnimeOnionUpper)) break;
            EXPECT_EQ(a->ActiveFrame(), from);
            CImageTile32 onion(kW, kH);
            EXPECT_TRUE(onion.Copy(k == 0 ? *a->Prev32(0) : *a->Next32(0)));
            RasterAnimationBG(&onion, Engine());
            QImage q(kW, kH, QImage::Format_ARGB32);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    q.setPixel(x, y, onion.PixelGet(x, y).Word());
            out.push_back(q);
        }
        return out;
    }

    QTemporaryDir scratch;
    QString target;
    QStringList warnings;
};

// Frames bottom first that a mask, the Clipping box and a folder's clipping group tie to their neighbours,
// with a text and a panel-border frame between them.
const char* const kTied[] = {
    "red X under the mask",      "8-bit mask over it",       "text",   "panel border",
    "red under a clipped layer", "light blue clipped to it", "yellow", "folder with a clipped layer inside"};
constexpr int kTiedFrames = int(sizeof(kTied) / sizeof(kTied[0]));

class AnimeTiedFrames : public AnimeFrames
{
protected:
    void SetUp() override { BuildTied(); }

    // A colour layer added by the Layer menu with a block of one colour painted on it.
    CDovidLayer* AddBlock(uint32_t colour, const NRECT& r)
    {
        EXPECT_TRUE(Choose(ui->action_LayerAddARGB));
        CDovidLayer* l = Engine()->ActiveLayer();
        vesk::test::FillRect(l->Img32(), r, TBpp32::FromWord(colour));
        Engine()->SetLayerEdit(l);
        return l;
    }
    // The Layer dock's Clipping box ticked for the active layer.
    void ClickClipping()
    {
        WidgetLayerPanel* panel = Man()->Layer()->panel;
        panel->updatePanel();
        ASSERT_TRUE(panel->checkClip->isEnabled());
        QTest::mouseClick(panel->checkClip, Qt::LeftButton);
        ASSERT_TRUE(Engine()->ActiveLayer()->Clipping());
    }

    // A click on the eye of a layer's row in the Layer dock's list, the list scrolled to show the row.
    void ClickEye(int index)
    {
        WidgetLayerList* list = Man()->Layer()->list;
        vesk::test::TLayerRow row;
        ASSERT_TRUE(vesk::test::LayerRow(list, canvas->Canvas()->View(), index, row));
        list->barV->setValue(std::max(0, row.top - row.height));
        const QPoint eye(row.indent + 10, row.top - list->barV->value() + row.height / 2);
        ASSERT_LT(eye.y(), list->height());
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(eye), QPointF(list->mapToGlobal(eye)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(list, &event);
        }
        QApplication::processEvents();
    }

    void BuildTied()
    {
        // Room for the whole document inside the canvas widget's margins beside the docks.
        w.resize(1400, 1000);
        QApplication::processEvents();
        Open(kW, kH);
        CDovidEngine* e = Engine();
        e->SetCheckerBG(false);
        e->SetBackgroundColor(TBpp32(0xFF, 0xFF, 0xFF, 0xFF));

        // A red X, and over it an 8-bit mask whose black band cuts it in the document's own composite.
        CDovidLayer* x = e->LayerAt(0);
        for (int t = 0; t < kW; ++t)
            for (int d = 0; d < 4; ++d) {
                const int y = t * kH / kW + d;
                x->Img32().PixelSet(t, std::min(y, kH - 1), TBpp32::FromWord(0xFFE02020u));
                x->Img32().PixelSet(t, std::max(kH - 1 - y, 0), TBpp32::FromWord(0xFFE02020u));
            }
        e->SetLayerEdit(x);
        ASSERT_TRUE(Choose(ui->action_LayerAddMask));
        CDovidLayer* mask = e->ActiveLayer();
        ASSERT_TRUE(mask->Masking());
        ASSERT_EQ(e->ActiveIndex(), 1);
        vesk::test::FillRect(mask->Img8(), NRECT(0, 24, kW, 14), TBpp8(255));
        e->SetLayerEdit(mask);

        CDovidLayer* text = e->AddLayerText(false, false);
        ASSERT_NE(text, nullptr);
        CTextBalloon& tb = text->Text().TB();
        tb.SetFont(L"DejaVu Sans", 0);
        tb.unit = 1;
        tb.cs = 30;
        tb.AddLine(L"Tied frames");
        text->UpdateText();
        text->Move(4 - text->Text().OfsX(), 12 - text->Text().OfsY());
        e->SetLayerEdit(text);

        // Layer > Add Panel Material on a colour layer of its own.
        ASSERT_TRUE(Choose(ui->action_LayerAddARGB));
        modal.accept();
        ASSERT_TRUE(Choose(ui->action_LayerAddKoma));
        ASSERT_TRUE(e->ActiveLayer()->Overlay().Exists());

        // Red, light blue clipped to it by the Clipping box, yellow.
        AddBlock(0xFFE02020u, NRECT(10, 8, 90, 40));
        AddBlock(0xFF90C8F0u, NRECT(50, 20, 100, 40));
        ClickClipping();
        AddBlock(0xFFF0E020u, NRECT(30, 10, 100, 44));

        // A folder holding a green layer and a magenta one clipped to it.
        ASSERT_TRUE(Choose(ui->action_LayerAddFolder));
        CDovidLayer* folder = e->ActiveLayer();
        ASSERT_TRUE(folder->IsFolder());
        CDovidLayer* green = AddBlock(0xFF30A040u, NRECT(20, 10, 60, 40));
        AddBlock(0xFFC030C0u, NRECT(40, 0, 100, 64));
        ClickClipping();
        ASSERT_EQ(green->ParentID(), folder->ID());
        ASSERT_EQ(e->ActiveLayer()->ParentID(), folder->ID());

        e->Animation()->SetFps(5);
        w.dovidUpdate(0xFFFFFF);
        canvas->onUpdateDirty();
        QApplication::processEvents();
        ASSERT_EQ(e->Animation()->GetFrameLayerIndex().size(), size_t(kTiedFrames));
        e->SetActive(e->LayerCount() - 1);
        w.dovidUpdate(0xFFFFFF);
        QApplication::processEvents();
    }
};

// The reference is what the canvas widget itself shows of each frame in animation mode, and each kind of
// frame shows something there that a plain copy of its layer's pixels would not.
TEST_F(AnimeFrames, TheCanvasShowsEveryKindOfFrame)
{
    // The canvas at 100 %, offered only at another zoom.
    if (Offered(ui->action_ViewZoom100)) {
        ASSERT_TRUE(Choose(ui->action_ViewZoom100));
    }
    ASSERT_EQ(canvas->Canvas()->View()->Info()->Zoom(), 1.0);
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    if (Engine()->Animation()->ShowOnion()) {
        ASSERT_TRUE(Choose(ui->action_AnimeOnionNextPrev));
    }
    ASSERT_FALSE(Engine()->Animation()->ShowOnion());
    // Frame by frame from the top, as Animation > previous frame steps.
    for (int k = kFrames - 1; k >= 0; --k) {
        ASSERT_EQ(Engine()->Animation()->ActiveFrame(), k);
        canvas->onUpdateDirty();
        QApplication::processEvents();
        const QImage shot = canvas->grab().toImage();
        const CImage32 expected = CanvasFrame(k);
        int seen = 0, off = 0, ink = 0;
        std::string first;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                QRgb shown = 0;
                if (!ShownAt(shot, canvas, x, y, &shown)) continue;
                ++seen;
                const TBpp32 c = expected.PixelGet(x, y);
                if (c.Word() != 0xFFFFFFFFu) ++ink;
                if (Distance(c, shown) > 2 && off++ == 0) first = std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_GT(seen, kW * kH / 2) << kKinds[k] << ": too little of the document on show";
        EXPECT_EQ(off, 0) << kKinds[k] << ", first at " << first;
        EXPECT_GT(ink, 200) << kKinds[k] << ": the frame shows nothing on the canvas";
        if (k > 0) {
            ASSERT_TRUE(Choose(ui->action_AnimeOnionLower));
        }
    }

    // The onion skin of the text frame tints the paper where the text lies, seen from the vector frame
    // above it.
    ASSERT_TRUE(Choose(ui->action_AnimeOnionNextPrev));
    ASSERT_TRUE(Engine()->Animation()->ShowOnion());
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(Choose(ui->action_AnimeOnionUpper));
    ASSERT_EQ(Engine()->Animation()->ActiveFrame(), 3);
    canvas->onUpdateDirty();
    QApplication::processEvents();
    const QImage shot = canvas->grab().toImage();
    const CImage32 text = CanvasFrame(2), vector = CanvasFrame(3), pen = CanvasFrame(4);
    int letters = 0, tinted = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool alone = text.PixelGet(x, y).r < 64 && vector.PixelGet(x, y).Word() == 0xFFFFFFFFu &&
                               pen.PixelGet(x, y).Word() == 0xFFFFFFFFu;
            QRgb shown = 0;
            if (!alone || !ShownAt(shot, canvas, x, y, &shown)) continue;
            ++letters;
            tinted += shown != 0xFFFFFFFFu;
        }
    EXPECT_GT(letters, 40);
    EXPECT_EQ(tinted, letters) << "the text frame's onion skin is missing";
}

// File > Export Animation in each format: every frame of the file is the canvas's frame (lossless for
// the animated PNG, within the palette's and the video's losses for the others).
TEST_F(AnimeFrames, ExportedFramesAreTheCanvasFrames)
{
    std::vector<CImage32> expected;
    for (int k = 0; k < kFrames; ++k)
        expected.push_back(CanvasFrame(k));
    for (const TOutput& c : FileOutputs()) {
        SCOPED_TRACE(c.kind);
        const std::vector<QImage> frames = Exported(c);
        ASSERT_EQ(int(frames.size()), kFrames);
        for (int k = 0; k < kFrames; ++k) {
            const TOff off = Compare(expected[size_t(k)], frames[size_t(k)], c.tolerance);
            EXPECT_LE(off.pixels, c.allowed) << kKinds[k] << ", first at " << off.first;
        }
    }
}

// One export of the GIF table below: the rate typed into the dialog, the hold of the 8-bit frame (frame 1)
// set in its layer properties, and what the GIF must hold, worked out by hand: frame k ends on the
// centisecond at or after the holds up to it over the rate.
struct TGifRate
{
    const char* name;
    int fps;
    int hold;
    std::vector<int> delays; // of the GIF's frames, in centiseconds
    std::vector<int> shown;  // the document frame each GIF frame shows
};

// File > Export Animation (GIF) at the rates of the dialog's list and typed past it (up to the 120 it
// takes): the delays follow the frames' times on the running centisecond grid, so they neither drift nor
// lose the time below a centisecond, and the whole lasts as long as the animation to within one; no delay
// is shorter than 2 cs, which players stretch to a tenth of a second: a frame that would get less is
// merged into the next, the running time kept, and the last frame still ends the GIF; a hold longer than
// a GIF frame holds is split over several frames of the same picture.
TEST_F(AnimeFrames, GifDelaysFollowTheFrameTimesOnTheCentisecondGrid)
{
    const std::vector<int> all = {0, 1, 2, 3, 4, 5};
    const TGifRate rows[] = {
        {"3 fps: 33.3 cs each", 3, 1, {34, 33, 33, 34, 33, 33}, all},
        {"10 fps: 10 cs each", 10, 1, {10, 10, 10, 10, 10, 10}, all},
        {"24 fps: 4.17 cs each", 24, 1, {5, 4, 4, 4, 4, 4}, all},
        {"30 fps: 3.33 cs each", 30, 1, {4, 3, 3, 4, 3, 3}, all},
        // Frames end at 1.67, 3.33, 5, 6.67, 8.33, 10 cs: the third would get 1 cs and the fifth is left
        // 1 cs before the last, so both are merged into the frame after them.
        {"60 fps: 1.67 cs each", 60, 1, {2, 2, 3, 3}, {0, 1, 3, 5}},
        {"100 fps: 1 cs each, in pairs", 100, 1, {2, 2, 2}, {1, 3, 5}},
        // Frames end at 0.83, 1.67, 2.5, 3.33, 4.17, 5 cs.
        {"120 fps: 0.83 cs each", 120, 1, {2, 3}, {1, 5}},
        {"24 fps, frame 1 held 3", 24, 3, {5, 12, 4, 4, 5, 4}, all},
        // 9999 / 3 s are 333,300 cs: five GIF frames of the most a frame holds and the rest.
        {"3 fps, frame 1 held 9999",
         3,
         9999,
         {34, 65535, 65535, 65535, 65535, 65535, 5625, 33, 33, 34, 33},
         {0, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5}},
    };
    std::vector<CImage32> expected;
    for (int k = 0; k < kFrames; ++k)
        expected.push_back(CanvasFrame(k));
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    while (Engine()->Animation()->ActiveFrame() > 1)
        if (!Choose(ui->action_AnimeOnionLower)) break;
    ASSERT_EQ(Engine()->Animation()->ActiveFrame(), 1);
    CDovidLayer* held = Engine()->ActiveLayer();
    const TOutput gif = FileOutputs()[1];
    ASSERT_EQ(std::string(gif.kind), "gif");
    for (const TGifRate& row : rows) {
        SCOPED_TRACE(row.name);
        if (held->FrameNum() != row.hold) {
            modal.answer([&row](QWidget* widget) {
                auto* d = dynamic_cast<DialogLayerProp*>(widget);
                ASSERT_NE(d, nullptr) << "another dialog came up: " << widget->metaObject()->className();
                ASSERT_NE(d->frameSpin, nullptr) << "the dialog offers no hold";
                vesk::test::Type(d->frameSpin, QString::number(row.hold));
                vesk::test::PressOk(d);
            });
            ASSERT_TRUE(Choose(ui->action_LayerPropDialog));
            ASSERT_EQ(modal.pending(), 0);
            ASSERT_EQ(held->FrameNum(), row.hold);
        }
        const std::vector<QImage> frames = Exported(gif, [&row](QDialog* d) {
            const QString rate = QString::number(row.fps);
            EXPECT_EQ(vesk::test::TypeAndLeave(d->findChild<QComboBox*>(), rate), rate);
        });
        const std::vector<int> delays = vesk_codec_test::GifDelays(target.toStdString());
        EXPECT_EQ(delays, row.delays);
        // A failed row leaves the others to be checked.
        if (delays.empty()) {
            ADD_FAILURE() << "no frames";
            continue;
        }
        EXPECT_GE(*std::min_element(delays.begin(), delays.end()), 2);
        // The animation's time: one tick a frame but frame 1's hold, over the rate.
        const double centiseconds = double(kFrames - 1 + row.hold) * 100.0 / row.fps;
        const int total = std::accumulate(delays.begin(), delays.end(), 0);
        EXPECT_GE(total, centiseconds - 1e-9);
        EXPECT_LT(total, centiseconds + 1.0);
        // Frames of one tick are as even as whole centiseconds allow, and exactly even where they can be.
        if (row.hold == 1) {
            const auto [least, most] = std::minmax_element(delays.begin(), delays.end());
            EXPECT_LE(*most - *least, (100 % row.fps == 0 ? 0 : 1));
        }
        // Each GIF frame is the document frame it stands for, in order, and the last one ends it.
        EXPECT_EQ(row.shown.back(), kFrames - 1);
        EXPECT_EQ(frames.size(), row.shown.size());
        if (frames.size() != row.shown.size()) continue;
        for (size_t j = 0; j < frames.size(); ++j) {
            const TOff off = Compare(expected[size_t(row.shown[j])], frames[j], gif.tolerance);
            EXPECT_LE(off.pixels, gif.allowed) << "GIF frame " << j << ", first at " << off.first;
        }
    }
}

// The playback window shows each frame as the canvas composes it, scaled to the picture and bordered.
TEST_F(AnimeFrames, PlaybackShowsTheCanvasFrames)
{
    std::vector<CImage32> expected;
    for (int k = 0; k < kFrames; ++k)
        expected.push_back(CanvasFrame(k));
    const std::vector<TOff> played = Played(expected);
    for (int k = 0; k < kFrames; ++k)
        EXPECT_EQ(played[size_t(k)].pixels, 0) << kKinds[k] << ", first at " << played[size_t(k)].first;
}

// Every way out of the animation holds, frame by frame, what the canvas widget shows of the frame in
// animation mode: the masked layer's frame without the mask's frame (which shows nothing), a clipped
// layer's frame as nothing, the folder's clipping group as the canvas draws it.
TEST_F(AnimeTiedFrames, EveryOutputHoldsTheCanvasFrames)
{
    const std::vector<CImage32> shown = WidgetFrames(kTiedFrames);
    // What the document gives the canvas to show: the X on its own frame, and nothing where a mask or a
    // clipped layer stands alone.
    auto ink = [&](int k) {
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                n += shown[size_t(k)].PixelGet(x, y).Word() != 0xFFFFFFFFu;
        return n;
    };
    EXPECT_GT(ink(0), 400);
    EXPECT_EQ(ink(1), 0);
    EXPECT_EQ(ink(5), 0);
    EXPECT_GT(ink(7), 400);

    std::vector<TOutput> outputs = FileOutputs();
    outputs.push_back(FolderOutput());
    outputs.push_back({"onion", nullptr, nullptr, 2, 0});
    for (const TOutput& c : outputs) {
        SCOPED_TRACE(c.kind);
        const std::vector<QImage> frames = c.action ? Written(c) : OnionFrames(kTiedFrames);
        ASSERT_EQ(int(frames.size()), kTiedFrames);
        for (int k = 0; k < kTiedFrames; ++k) {
            const TOff off = Compare(shown[size_t(k)], frames[size_t(k)], c.tolerance);
            EXPECT_LE(off.pixels, c.allowed) << kTied[k] << ", first at " << off.first;
        }
    }

    SCOPED_TRACE("playback");
    const std::vector<TOff> played = Played(shown);
    for (int k = 0; k < kTiedFrames; ++k)
        EXPECT_EQ(played[size_t(k)].pixels, 0) << kTied[k] << ", first at " << played[size_t(k)].first;
}

// A layer marked Draft inside the folder frame: the canvas shows it in animation mode, and every file made
// of the frames, the frame folder's images among them, leaves it out, as File > Export does.
TEST_F(AnimeTiedFrames, DraftsStayOutOfEveryFile)
{
    CDovidEngine* e = Engine();
    CDovidLayer* folder = e->LayerAt(e->LayerCount() - 1);
    ASSERT_TRUE(folder->IsFolder());
    const NRECT block(100, 30, 50, 30);
    CDovidLayer* draft = AddBlock(0xFF000000u, block);
    ASSERT_EQ(draft->ParentID(), folder->ID());
    ASSERT_TRUE(Choose(ui->action_LayerDraft));
    ASSERT_TRUE(draft->Draft());
    // The yellow frame below, a plain raster layer, marked Draft as a whole.
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    ASSERT_TRUE(Choose(ui->action_AnimeOnionLower));
    CDovidLayer* yellow = e->ActiveLayer();
    ASSERT_EQ(e->Animation()->ActiveFrame(), 6);
    ASSERT_TRUE(Choose(ui->action_LayerDraft));
    ASSERT_TRUE(yellow->Draft());
    const int drafts[] = {e->FindLayerIndexByID(draft->ID()), e->FindLayerIndexByID(yellow->ID())};

    const std::vector<CImage32> shown = WidgetFrames(kTiedFrames);
    // The same frames with the drafts' eyes closed: what every file must hold.
    for (int i : drafts)
        ClickEye(i);
    ASSERT_FALSE(draft->Visible() || yellow->Visible());
    const std::vector<CImage32> clean = WidgetFrames(kTiedFrames);
    for (int i : drafts)
        ClickEye(i);
    ASSERT_TRUE(draft->Visible() && yellow->Visible());
    int drawn = 0, paper = 0;
    for (int y = block.y; y < block.y + block.height; ++y)
        for (int x = block.x; x < block.x + block.width; ++x) {
            drawn += shown[kTiedFrames - 1].PixelGet(x, y).Word() == 0xFF000000u;
            EXPECT_NE(clean[kTiedFrames - 1].PixelGet(x, y).Word(), 0xFF000000u);
        }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            paper += clean[6].PixelGet(x, y).Word() == 0xFFFFFFFFu;
    EXPECT_EQ(drawn, block.width * block.height) << "the canvas leaves the draft out";
    EXPECT_EQ(paper, kW * kH) << "the yellow frame shows with its eye closed";
    EXPECT_NE(shown[6].PixelGet(50, 20).Word(), 0xFFFFFFFFu) << "the canvas leaves the draft frame out";

    std::vector<TOutput> outputs = FileOutputs();
    outputs.push_back(FolderOutput());
    for (const TOutput& c : outputs) {
        SCOPED_TRACE(c.kind);
        const std::vector<QImage> frames = Written(c);
        ASSERT_EQ(int(frames.size()), kTiedFrames);
        for (int k = 0; k < kTiedFrames; ++k) {
            const TOff off = Compare(clean[size_t(k)], frames[size_t(k)], c.tolerance);
            EXPECT_LE(off.pixels, c.allowed) << kTied[k] << ", first at " << off.first;
        }
    }
}

// With the first frame always shown beneath the others, every exported and played frame is one
// composition of it and the frame, as the canvas draws them: the mask's frame cuts the X beneath it, and
// the hidden text frame leaves the first frame alone on show.
TEST_F(AnimeTiedFrames, FramesOverTheFirstFrameAreTheCanvasFrames)
{
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    ASSERT_TRUE(Choose(ui->action_AnimeOnionBase));
    ASSERT_TRUE(Engine()->Animation()->FirstFrameAlways());
    const int textIndex = Engine()->Animation()->RootLayerIndex(2);
    ClickEye(textIndex);
    ASSERT_FALSE(Engine()->LayerAt(textIndex)->Visible());
    const std::vector<CImage32> shown = WidgetFrames(kTiedFrames);
    // The canvas cuts the X by the mask over it, and shows the X where the text was.
    int cut = 0, hidden = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            cut += !(shown[0].PixelGet(x, y) == shown[1].PixelGet(x, y));
            hidden += !(shown[0].PixelGet(x, y) == shown[2].PixelGet(x, y));
        }
    EXPECT_GT(cut, 100);
    EXPECT_EQ(hidden, 0);

    // The first frame is no frame of its own in the files and the playback.
    const std::vector<CImage32> over(shown.begin() + 1, shown.end());
    target = scratch.path() + "/over.png";
    modal.answer([](QWidget* widget) {
        qobject_cast<DialogAPNG*>(widget)->checkTrans->setChecked(false);
        qobject_cast<QDialog*>(widget)->accept();
    });
    ASSERT_TRUE(Choose(ui->action_FileExportAPNG));
    EXPECT_EQ(modal.pending(), 0);
    const std::vector<QImage> frames = Decoded(target, "apng");
    ASSERT_EQ(frames.size(), over.size());
    const std::vector<TOff> played = Played(over);
    for (size_t k = 0; k < over.size(); ++k) {
        const TOff off = Compare(over[k], frames[k], 2);
        EXPECT_EQ(off.pixels, 0) << kTied[k + 1] << " in the file, first at " << off.first;
        EXPECT_EQ(played[k].pixels, 0) << kTied[k + 1] << " played, first at " << played[k].first;
    }
}

} // namespace
