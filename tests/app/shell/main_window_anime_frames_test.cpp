#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_onion_play.h"
#include "app/export/animation_dialogs.h"
#include "app/shell/shell_globals.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/text_part.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "formats/codec/apng.h"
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

    QTemporaryDir scratch;
    QString target;
    QStringList warnings;
};

// The reference is what the canvas widget itself shows of each frame in animation mode, and each kind of
// frame shows something there that a plain copy of its layer's pixels would not.
TEST_F(AnimeFrames, TheCanvasShowsEveryKindOfFrame)
{
    // The canvas at 100 %, offered only at another zoom.
    if (Offered(ui->action_ViewZoom100)) ASSERT_TRUE(Choose(ui->action_ViewZoom100));
    ASSERT_EQ(canvas->Canvas()->View()->Info()->Zoom(), 1.0);
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    if (Engine()->Animation()->ShowOnion()) ASSERT_TRUE(Choose(ui->action_AnimeOnionNextPrev));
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
        if (k > 0) ASSERT_TRUE(Choose(ui->action_AnimeOnionLower));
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
    struct TCase
    {
        const char* kind;
        QAction* action;
        const char* file;
        int tolerance; // per channel
        int allowed;   // pixels past it per frame
    } const cases[] = {
        {"apng", ui->action_FileExportAPNG, "frames.png", 2, 0},
        {"gif", ui->action_FileExportAGIF, "frames.gif", 40, 0},
        {"mp4", ui->action_FileExportMP4, "frames.mp4", 60, kW * kH / 50},
    };
    std::vector<CImage32> expected;
    for (int k = 0; k < kFrames; ++k)
        expected.push_back(CanvasFrame(k));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        target = scratch.path() + "/" + c.file;
        modal.answer([](QWidget* widget) {
            if (auto* d = qobject_cast<DialogAGIF*>(widget)) d->checkTrans->setChecked(false);
            if (auto* d = qobject_cast<DialogAPNG*>(widget)) d->checkTrans->setChecked(false);
            qobject_cast<QDialog*>(widget)->accept();
        });
        ASSERT_TRUE(Choose(c.action));
        EXPECT_EQ(modal.pending(), 0);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        const std::vector<QImage> frames = Decoded(target, c.kind);
        ASSERT_EQ(int(frames.size()), kFrames);
        for (int k = 0; k < kFrames; ++k) {
            const TOff off = Compare(expected[size_t(k)], frames[size_t(k)], c.tolerance);
            EXPECT_LE(off.pixels, c.allowed) << kKinds[k] << ", first at " << off.first;
        }
    }
}

// The playback window shows each frame as the canvas composes it, scaled to the picture and bordered.
TEST_F(AnimeFrames, PlaybackShowsTheCanvasFrames)
{
    ASSERT_TRUE(Choose(ui->action_AnimeMode));
    ASSERT_TRUE(Choose(ui->action_AnimeOnionPlay));
    DialogOnionPlay* d = gDialogOnionPlay;
    ASSERT_NE(d, nullptr);
    d->timer->stop();
    std::vector<bool> seen(kFrames, false);
    for (int i = 0; i < kFrames; ++i) {
        TestClock::Advance(250);
        d->timerAnim();
        const int k = d->frame->LastUpdateFrameIndex();
        ASSERT_GE(k, 0);
        ASSERT_LT(k, kFrames);
        seen[size_t(k)] = true;
        const CImage32& picture = d->frame->Picture();
        const int pw = picture.Width(), ph = picture.Height();
        ASSERT_GT(pw, 2);
        ASSERT_GT(ph, 2);
        const CImage32 flat = CanvasFrame(k);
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
        const TOff off = Compare(want, got, 3);
        EXPECT_EQ(off.pixels, 0) << kKinds[k] << ", first at " << off.first;
    }
    for (int k = 0; k < kFrames; ++k)
        EXPECT_TRUE(seen[size_t(k)]) << kKinds[k] << " never played";
    ASSERT_TRUE(Choose(ui->action_AnimeOnionPlay));
}

} // namespace
