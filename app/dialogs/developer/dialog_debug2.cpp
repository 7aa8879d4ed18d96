/*
 * Runs manual checks of the drawing engine, one per button, and shows most results as new
 * documents. Slots that need a document start from ActiveCanvas, which gives null unless the
 * canvas and its engine both exist, so they can go on without testing each link. The blit slots
 * paint known patterns onto a white image and hand it to OpenFlat, which turns it into tiles for
 * Open; the compositing slots fill a tiled image of the document's size themselves. A missing
 * canvas or a failed resize ends a slot without a message.
 */
#include "app/dialogs/developer/dialog_debug2.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/widgets/main_services.h"
#include "engine/base/debug_image.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_preview.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/color/color_model.h"
#include "vesk/color/paint_mix.h"
#include "vesk/color/srgb_channel.h"
#include "vesk/core/numbers.h"
#include "vesk/draw/rect_blit.h"

using namespace vesk;

namespace {

// FromWord reads the word from the top as alpha, red, green, blue: 0xFFFF0000 is opaque red.
constexpr TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);
constexpr TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
constexpr TBpp32 kGreen = TBpp32::FromWord(0xFF00FF00);
constexpr TBpp32 kBlue = TBpp32::FromWord(0xFF0000FF);

WidgetCanvas* ActiveCanvas()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c && c->Canvas() && c->Canvas()->Engine() ? c : nullptr;
}

WidgetCanvas* Open(CImageTile32& image)
{
    CMainServices* m = MainServices();
    return m ? m->newCanvasFromImage(&image) : nullptr;
}

void OpenFlat(const CImage32& image)
{
    CImageTile32 tiles;
    if (tiles.Set(image)) Open(tiles);
}

CImage32 Filled(int w, int h, TBpp32 c)
{
    CImage32 image(w, h);
    image.Fill(c);
    return image;
}

CImage8 Filled8(int w, int h, TBpp8 v)
{
    CImage8 image;
    image.Resize(w, h);
    image.Fill(v);
    return image;
}

void Block(CImage32& image, int x, int y, int size, TBpp32 c)
{
    image.Fill(x, y, size, size, c);
}

void Block(CImage8& image, int x, int y, int size, TBpp8 v)
{
    image.Fill(x, y, size, size, v);
}

// A colour with zero alpha counts as not given and leaves info.color at its default. The image
// blits therefore pass an opacity alone, and the 8-bit mask blits name the colour to paint with.
CBltInfo<TBpp32> Request(uint8_t opacity, TBpp32 colour = TBpp32())
{
    CBltInfo<TBpp32> info;
    info.opacity = opacity;
    if (colour.a) info.color = colour;
    return info;
}

void OpenFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(AQ()->debugFolder));
}

// One sRGB channel of an OKLab result as a byte; a slightly negative linear value gives 0.
uint8_t SrgbByte(float linear)
{
    const float v = LinearToSrgbChannel(linear) * 255.0f;
    // Negated so that NaN, which is not greater than 0 either, also gives 0 and never reaches the
    // cast below. That cast cuts the fraction off: 127.5 becomes 127.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(v);
}

// Converts both colours from bytes to linear light and on to OKLab, moves along the straight line
// between them and converts back. t = 0 stands for f and t = 1 for b. The alpha of both inputs is
// ignored; the result is opaque.
TBpp32 OKLabMix(TBpp32 f, TBpp32 b, float t)
{
    const auto lab = [](TBpp32 c) {
        OKLab::RGB rgb;
        rgb.r = SrgbToLinearChannel(c.r / 255.0f);
        rgb.g = SrgbToLinearChannel(c.g / 255.0f);
        rgb.b = SrgbToLinearChannel(c.b / 255.0f);
        return OKLab::linear_srgb_to_oklab(rgb);
    };
    const OKLab::Lab lf = lab(f), lb = lab(b);
    OKLab::Lab mix;
    mix.L = lf.L + (lb.L - lf.L) * t;
    mix.a = lf.a + (lb.a - lf.a) * t;
    mix.b = lf.b + (lb.b - lf.b) * t;
    const OKLab::RGB rgb = OKLab::oklab_to_linear_srgb(mix);
    // The constructor takes blue first, then green, red and alpha.
    return TBpp32(SrgbByte(rgb.b), SrgbByte(rgb.g), SrgbByte(rgb.r), 255);
}

// Buttons 8 and 9: the document tile by tile through one of the tile compositors.
template <class Compose> void RasterByTiles(Compose compose)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    CDovidEngine* e = c->Canvas()->Engine();
    CRasterizeOption opt;
    opt.SetBGColor(*e);
    const int w = e->Width(), h = e->Height();
    CImageTile32 out;
    if (!out.Resize(w, h)) return;
    CImage32 tile(128, 128);
    // Rounds up so that a partly covered edge tile is included: a height of 300 gives 427 / 128 =
    // 3 rows, the last starting at 256 with 44 pixel rows inside the document.
    for (int row = 0; row < (h + 127) / 128; ++row) {
        tile.Fill(TBpp32());
        for (int col = 0; col < (w + 127) / 128; ++col) {
            compose(e->Raster(), &tile, opt, col, row);
            CBltInfo<TBpp32> copy;
            CImageTile32::Blt(&copy, &out, 128 * col, 128 * row, &tile, 0, 0, 128, 128);
        }
    }
    Open(out);
}

} // namespace

DialogDebug2::DialogDebug2(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    setContentsMargins(4, 4, 4, 4);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    static const char* const kTexts[kButtonCount] = {"Export Img/Copy/Liquify/CopyDirty",
                                                     "BltRectAA Test",
                                                     "BltRectRotAA Test",
                                                     "BltRectRotTri Test",
                                                     "Debug",
                                                     "Raster Active Layer (New Canvas)",
                                                     "Engine PixelGet (New Canvas)",
                                                     "Raster Slice (New Canvas)",
                                                     "Raster Tile2 (New Canvas)",
                                                     "Raster Tile (New Canvas)",
                                                     "Reflect Grad (New Canvas)",
                                                     "Filter Reflect/ARGB"};
    using TSlot = void (DialogDebug2::*)(bool);
    // Parallel to kTexts: entry i of both tables belongs to button i, so a new button needs an
    // entry at the same place in each and a higher kButtonCount.
    static const TSlot kSlots[kButtonCount] = {
        &DialogDebug2::onButton0, &DialogDebug2::onButton1,  &DialogDebug2::onButton2,
        &DialogDebug2::onButton3, &DialogDebug2::onButton4,  &DialogDebug2::onButton5,
        &DialogDebug2::onButton6, &DialogDebug2::onButton7,  &DialogDebug2::onButton8,
        &DialogDebug2::onButton9, &DialogDebug2::onButton10, &DialogDebug2::onButton11};
    for (int i = 0; i < kButtonCount; ++i) {
        buttons[i] = new QPushButton(QString::fromLatin1(kTexts[i]), this);
        box->addWidget(buttons[i], 0);
        connect(buttons[i], &QPushButton::clicked, this, kSlots[i]);
    }
    box->addStretch();
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

QSize DialogDebug2::sizeHint() const
{
    return QSize(CDovid::MagInt(300), CDovid::MagInt(500));
}

void DialogDebug2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
}

void DialogDebug2::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
}

// Dumps the pair of buffers that matches the layer's depth, the two liquify buffers if the engine
// has a brush density, and copyDirty at any depth. The folder is opened last, once the dumps have
// been made.
void DialogDebug2::onButton0(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    CDovidEngine* e = c->Canvas()->Engine();
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer) return;
    if (layer->Is1Bpp()) {
        CDovidDebugImage::Dump(layer->Img1(), "img");
        CDovidDebugImage::Dump(layer->copy1, "copy");
    } else if (layer->Is8Bpp()) {
        CDovidDebugImage::Dump(layer->Img8(), "img");
        CDovidDebugImage::Dump(layer->copy8, "copy");
    } else if (layer->Is32Bpp()) {
        CDovidDebugImage::Dump(layer->Img32(), "img");
        CDovidDebugImage::Dump(layer->copy32, "copy");
    }
    if (const CDovidBrushDensity* density = e->Density()) {
        CDovidDebugImage::Dump(density->liqA, "liq");
        CDovidDebugImage::Dump(density->liqB, "liq_copy");
    }
    CDovidDebugImage::Dump(layer->copyDirty, "cd");
    OpenFolder();
}

// Draws four columns of blits that drift by a fraction of a pixel per step. In the first, x = 1 +
// 0.25 * i, so steps 0 to 3 show the fractions 0, 0.25, 0.5 and 0.75 and step 4 is back on a whole
// pixel. The sources cover an even side, an odd side at half opacity and an 8-bit mask painted in
// blue.
void DialogDebug2::onButton1(bool)
{
    CImage32 dst = Filled(1000, 1000, kWhite);
    CImage32 a = Filled(32, 32, kRed);
    Block(a, 15, 15, 2, kGreen);
    CImage32 b = Filled(31, 31, kBlue);
    b.PixelSet(15, 15, kWhite);
    CImage8 m = Filled8(32, 32, 255);
    m.PixelSet(15, 15, 0);
    for (int i = 0; i < 30; ++i) {
        const double s = i;
        CBltInfo<TBpp32> opaque = Request(255), half = Request(128), paint = Request(64, kBlue);
        // From i = 27 on, y lies below the 1000-pixel image, 37 * 27 + 1 + 6.75 = 1006.75, so
        // these steps also rely on the blit to clip.
        BltRectAA(&opaque, &dst, &a, PixelSetDA, 1 + 0.25 * s, 37 * s + 1 + 0.25 * s);
        BltRectAA(&half, &dst, &b, PixelSetDA, 100 - 0.33 * s, 36 * s + 1 + 0.2 * s);
        BltRectAA(&opaque, &dst, &a, PixelSetDA, 200 + 0.25 * s, 36 * s + 1 + 0.25 * s);
        BltRectAA(&paint, &dst, &m, PixelSetDA, 300 + 0.25 * s, 37 * s + 1 + 0.25 * s);
    }
    OpenFlat(dst);
}

// Adds scale and rotation: a, b and c are drawn at 0.75 and turned 4.5 degrees further each step,
// up to 175.5 at i = 39. The single white corner of c shows which way it has turned. d and e stay
// at angle 0 and drift by an eighth of a pixel, which shows scaling without rotation.
void DialogDebug2::onButton2(bool)
{
    CImage32 dst = Filled(1000, 1000, kWhite);
    CImage32 a = Filled(32, 32, kRed);
    Block(a, 15, 15, 2, kGreen);
    CImage32 b = Filled(31, 31, kBlue);
    b.PixelSet(15, 15, kWhite);
    CImage32 c = Filled(3, 3, kBlue);
    c.PixelSet(0, 0, kWhite);
    CImage32 d = Filled(5, 5, kBlue);
    Block(d, 1, 1, 3, kWhite);
    CImage8 e = Filled8(5, 5, 255);
    Block(e, 1, 1, 3, 0);
    for (int i = 0; i < 40; ++i) {
        const double s = i;
        const double angle = Rad(s / 40 * 180);
        CBltInfo<TBpp32> info = Request(255), paint = Request(255, kGreen);
        BltRectRotAA(&info, &dst, &a, 0, nullptr, 0, 0, 0.25 * s + 100, 37 * s + 100 + 0.25 * s, 0.75, angle,
                     PixelSetDA);
        BltRectRotAA(&info, &dst, &b, 0, nullptr, 0, 0, 0.25 * s + 200, 36 * s + 100 + 0.25 * s, 0.75, angle,
                     PixelSetDA);
        BltRectRotAA(&info, &dst, &c, 0, nullptr, 0, 0, 3, 8 * s + 3, 0.75, angle, PixelSetDA);
        BltRectRotAA(&info, &dst, &d, 0, nullptr, 0, 0, 0.125 * s + 13, 10 * s + 3 + 0.125 * s, 0.75, 0,
                     PixelSetDA);
        BltRectRotAA(&paint, &dst, &e, 0, nullptr, 0, 0, 0.125 * s + 23, 10 * s + 3 + 0.125 * s, 0.75, 0,
                     PixelSetDA);
    }
    OpenFlat(dst);
}

// Hands each blit a 32-pixel source, a 16-pixel one and the factor t. The colour pair is red and
// blue, so the picture tells which source a pixel came from. Size and angle follow t: at i = 20, t
// = 0.5, the scale is 0.75 and the angle 90 degrees. The last step has y = 37 * 39 + 100 + 9.75 =
// 1552.75, hence the taller image.
void DialogDebug2::onButton3(bool)
{
    CImage32 dst = Filled(1000, 2000, kWhite);
    CImage32 p = Filled(32, 32, kRed);
    Block(p, 12, 12, 8, kGreen);
    CImage32 q = Filled(16, 16, kBlue);
    Block(q, 6, 6, 4, kGreen);
    CImage8 r = Filled8(32, 32, 255);
    Block(r, 12, 12, 8, 0);
    CImage8 s8 = Filled8(16, 16, 0);
    for (int i = 0; i < 40; ++i) {
        const double t = i / 40.0;
        const double angle = Rad(t * 180), scale = 1 - 0.5 * t;
        const double x = 0.25 * i + 100, y = 37.0 * i + 100 + 0.25 * i;
        CBltInfo<TBpp32> info = Request(255), paint = Request(255, kGreen);
        BltRectRotTri(&info, &dst, &p, &q, t, 0, nullptr, 0, 0, x, y, scale, angle, PixelSetDA);
        BltRectRotTri(&paint, &dst, &r, &s8, t, 0, nullptr, 0, 0, x + 100, y, scale, angle, PixelSetDA);
    }
    OpenFlat(dst);
}

void DialogDebug2::onButton4(bool)
{
    CImage32 image(175, 35);
    CBrushPreview preview;
    preview.DrawForList(AM()->Control()->BrushInfo(), &image, 0);
    OpenFlat(image);
}

void DialogDebug2::onButton5(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    CDovidEngine* e = c->Canvas()->Engine();
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer) return;
    // Copied before the new canvas is opened, so that naming its layer later does not read through
    // the old layer pointer.
    const std::wstring name = layer->Name();
    CImageTile32 out;
    if (!out.Resize(e->Width(), e->Height())) return;
    RasterizeLayerFast(layer, &out, e, nullptr);
    WidgetCanvas* made = Open(out);
    CDovidEngine* madeEngine = made && made->Canvas() ? made->Canvas()->Engine() : nullptr;
    if (CDovidLayer* target = madeEngine ? madeEngine->ActiveLayer() : nullptr) target->SetName(name);
}

void DialogDebug2::onButton6(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    CDovidEngine* e = c->Canvas()->Engine();
    CImageTile32 out;
    if (!out.Resize(e->Width(), e->Height())) return;
    for (int y = 0; y < e->Height(); ++y)
        for (int x = 0; x < e->Width(); ++x)
            out.PixelSet(x, y, e->PixelGet(x, y));
    e->ClearCache();
    Open(out);
}

void DialogDebug2::onButton7(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    CDovidEngine* e = c->Canvas()->Engine();
    CRasterizeOption opt;
    opt.SetBGColor(*e);
    const int w = e->Width(), h = e->Height();
    CImageTile32 out;
    if (!out.Resize(w, h)) return;
    CImage32 row(w, 1);
    for (int y = 0; y < h; ++y) {
        // One strip serves all rows, so it is cleared first; otherwise pixels of the previous row
        // could remain in the next.
        row.Fill(TBpp32());
        e->Raster()->RasterizeSlice(&row, nullptr, opt, y, 0);
        for (int x = 0; x < w; ++x)
            out.PixelSet(x, y, *row.PixelAddressNC(x, 0));
    }
    Open(out);
}

void DialogDebug2::onButton8(bool)
{
    RasterByTiles([](const CDovidEngineRaster* raster, CImage32* tile, const CRasterizeOption& opt, int col,
                     int row) { raster->RasterizeTile2(tile, opt, col, row); });
}

void DialogDebug2::onButton9(bool)
{
    RasterByTiles([](const CDovidEngineRaster* raster, CImage32* tile, const CRasterizeOption& opt, int col,
                     int row) { raster->RasterizeTile(tile, opt, col, row); });
}

// Paints four vertical bands that mix the foreground and background colours by different methods,
// with t growing downwards: the KM3 and KM7 models, the plain byte blend and OKLab. t ends at 1023
// / 1024, so the mix stops just short of 1; for the byte blend the last opacity is 254, cut from
// 254.75.
void DialogDebug2::onButton10(bool)
{
    const TBpp32 f = AM()->Control()->Color(), b = AM()->Control()->ColorBG();
    CImageTile32 out;
    if (!out.Resize(1024, 1024)) return;
    // A band is 1024 / 4 = 256 wide, so x = 300 falls in band 1. The test against 4 below keeps
    // the index inside bands if the width ever stops being a multiple of 4.
    const int w4 = out.width / 4;
    for (int y = 0; y < 1024; ++y) {
        const float t = float(y) / 1024.0f;
        const TBpp32 k3 = Bpp32(BlendKM3(Reflect3(f), Reflect3(b), t, 1));
        const TBpp32 k7 = Bpp32(BlendKM7(Reflect7(f, 3), Reflect7(b, 3), t, 1), 3);
        TBpp32 n = f;
        PixelSet(&n, &b, uint8_t(t * 255));
        const TBpp32 l = OKLabMix(f, b, t);
        const TBpp32 bands[4] = {k3, k7, n, l};
        for (int x = 0; x < out.width; ++x)
            if (x / w4 < 4) out.PixelSet(x, y, bands[x / w4]);
    }
    Open(out);
}

void DialogDebug2::onButton11(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    // The filter works on the open document and no new one is made, so the main window has to be
    // told to refresh.
    VormelFilter::Simple(c->Canvas(), 4, nullptr);
    if (CMainServices* m = MainServices()) m->dovidUpdate(DOVID_UPDATE_CHILD_R);
}
