/*
 * Covers the commands that derive pictures from a canvas: the automatic thumbnail beside a saved
 * document, the rasterised copy in a new canvas, and the colour adjustment of swatches. Size and
 * path rules are checked as plain functions first and then through real saves. The thumbnail
 * depends on keys in the window's settings, the raster dialog on static values that outlive it,
 * and both are cleared after use.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QSettings>

#include "app/export/raster_option.h"
#include "engine/layer/layer.h"
#include "tests/app/commands/main_misc_fixture.h"

using namespace vesk;
using vesk::test::MainMiscTest;

namespace {

class MainMiscRaster : public MainMiscTest
{
public:
    // The raster dialog keeps its last choice in these statics, so without the reset the next test
    // would start from an output chosen here.
    ~MainMiscRaster() override
    {
        WidgetRasterOption::gType = 0;
        WidgetRasterOption::gOutput = 0;
    }
    // The top layer has the highest index. The canvas must have at least one layer, or the index
    // would be -1.
    static TLayerType TopKind(WidgetCanvas* c)
    {
        CDovidEngine* e = Engine(c);
        return e->LayerAt(e->LayerCount() - 1)->Type();
    }
};

} // namespace

TEST(MainMiscThumb, SizeAndPath)
{
    // The longer side becomes the limit and the other follows: 2000 * 512 / 4000 = 256. Small
    // pictures are enlarged too, and no side falls below 1, even with a limit of 0.
    const struct
    {
        int limit, w, h, tw, th;
    } sizes[] = {
        {512, 4000, 2000, 512, 256}, {512, 100, 100, 512, 512}, {512, 10, 5000, 1, 512}, {0, 30, 30, 1, 1}};
    for (const auto& s : sizes) {
        int w = s.w, h = s.h;
        MainMisc::ThumbSize(s.limit, &w, &h);
        EXPECT_EQ(QSize(w, h), QSize(s.tw, s.th)) << s.w << "x" << s.h;
    }
    // A plain folder name is used as it stands, so a trailing slash doubles. Parent steps,
    // absolute or nested paths, a backslash and an empty setting fall back to _thumb_.
    const struct
    {
        const char* setting;
        const char* path;
    } paths[] = {
        {"_thumb_", "/a/b/_thumb_/pic.png"}, {"thumbs/", "/a/b/thumbs//pic.png"},
        {"../x", "/a/b/_thumb_/pic.png"},    {"..", "/a/b/_thumb_/pic.png"},
        {"/etc", "/a/b/_thumb_/pic.png"},    {"a/b", "/a/b/_thumb_/pic.png"},
        {"", "/a/b/_thumb_/pic.png"},        {"x\\..", "/a/b/_thumb_/pic.png"},
    };
    for (const auto& p : paths)
        EXPECT_EQ(MainMisc::ThumbPath("/a/b/pic.qvp", p.setting), QString(p.path)) << p.setting;
}

TEST_F(MainMiscRaster, ANativeSaveLeavesAThumbnailWhenAsked)
{
    WidgetCanvas* c = NewCanvas(400, 200);
    QSettings* s = window.settings();
    s->setValue("env/autoThumb", false);
    ASSERT_TRUE(c->fileSaveTo(Path("off.qvp"), false, true, false));
    EXPECT_FALSE(QFile::exists(Path("_thumb_")));

    s->setValue("env/autoThumb", true);
    s->setValue("env/autoThumbFolder", "thumbs/");
    // With a limit of 100 the 400 x 200 canvas must give a thumbnail of 100 x 50.
    s->setValue("env/autoThumbMax", 100);
    ASSERT_TRUE(c->fileSaveTo(Path("pic.qvp"), false, true, false));
    const QImage thumb(Path("thumbs/pic.png"));
    EXPECT_EQ(thumb.size(), QSize(100, 50));
    s->remove("env/autoThumb");
    s->remove("env/autoThumbFolder");
    s->remove("env/autoThumbMax");

    WidgetCanvas* unnamed = NewCanvas(10, 10);
    s->setValue("env/autoThumb", true);
    // A document without a file has no place for its thumbnail, so the request fails. With the key
    // removed nothing is asked for, and that counts as success.
    EXPECT_FALSE(MainMisc::SaveThumbAuto(unnamed));
    s->remove("env/autoThumb");
    EXPECT_TRUE(MainMisc::SaveThumbAuto(unnamed));
}

TEST_F(MainMiscRaster, RasterizeMakesANewCanvasOfTheChosenDepthAndRemembersIt)
{
    NewCanvas(64, 40);
    modal.reject();
    window.onFileRasterize();
    EXPECT_EQ(Canvases(), 1);

    modal.answer([](QWidget* w) {
        auto* d = qobject_cast<DialogRaster*>(w);
        ASSERT_TRUE(d);
        // Output 1 makes an 8-bit layer; the second run below picks 2, which makes a 1-bit layer.
        d->option->comboOutput->setCurrentIndex(1);
        d->accept();
    });
    window.onFileRasterize();
    ASSERT_EQ(Canvases(), 2);
    WidgetCanvas* grey = window.AC();
    EXPECT_EQ(Engine(grey)->Width(), 64);
    EXPECT_EQ(TopKind(grey), kLayer8Bpp);
    EXPECT_EQ(QString::fromStdWString(Engine(grey)->FileName()), QStringLiteral("Untitled"));

    int offered = -1;
    // Capturing by reference works because the dialog is answered while onFileRasterize is still
    // running, so offered is alive.
    modal.answer([&](QWidget* w) {
        auto* d = qobject_cast<DialogRaster*>(w);
        ASSERT_TRUE(d);
        // Read before the new index is set, otherwise the remembered choice would be lost to the
        // check.
        offered = d->option->comboOutput->currentIndex();
        d->option->comboOutput->setCurrentIndex(2);
        d->accept();
    });
    window.onFileRasterize();
    EXPECT_EQ(offered, 1) << "the second run starts from the first's choice";
    EXPECT_EQ(TopKind(window.AC()), kLayer1Bpp);
}

TEST_F(MainMiscRaster, SwatchColoursFollowTheGreyView)
{
    WidgetCanvas* c = NewCanvas(8, 8);
    // The channels of both pixels differ, so equal channels later prove the conversion, and the
    // alpha of 0x40 would reveal a lost transparency.
    CImage32 swatch(2, 1);
    swatch.PixelSet(0, 0, TBpp32(0x10, 0x80, 0xF0, 0xFF));
    swatch.PixelSet(1, 0, TBpp32(0x00, 0x00, 0xFF, 0x40));
    CImage32 same(swatch);
    MainMisc::ApplyCMS(nullptr, &same);
    MainMisc::ApplyCMS(c, &same);
    EXPECT_EQ(same.PixelGet(0, 0), swatch.PixelGet(0, 0)) << "colour management off: unchanged";
    EXPECT_EQ(same.PixelGet(1, 0), swatch.PixelGet(1, 0));

    Engine(c)->SetGreyView(true);
    // This overload is given no canvas, yet the grey view set on c must still take effect.
    MainMisc::ApplyCMS(&same);
    for (int x = 0; x < 2; ++x) {
        const TBpp32 p = same.PixelGet(x, 0);
        EXPECT_TRUE(p.r == p.g && p.g == p.b) << x;
        EXPECT_EQ(p.a, swatch.PixelGet(x, 0).a) << "alpha kept";
    }
    Engine(c)->SetGreyView(false);
}
