/*
 * Exercises two picture widgets, one fed from an engine image in memory and one from a file path.
 * Their size hints, stored pictures and painted pixels are compared with known values. A fixture
 * brings up the Qt application before a test body runs, because a QWidget cannot be built without
 * one. The magnification test changes a process-wide setting and puts it back before its checks.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "app/widgets/image_widgets.h"
#include "engine/base/dovid.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/image/image32.h"

namespace {

using vesk::CImage32;

CImage32 Filled(int w, int h, uint32_t word)
{
    CImage32 image;
    image.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.PixelSetNC(x, y, vesk::TBpp32::FromWord(word));
    return image;
}

class ImageWidgets : public ::testing::Test
{
protected:
    void SetUp() override { vesk::test::UiApp(); }
};

TEST_F(ImageWidgets, Image32ShowsACopyAtItsOwnSize)
{
    CImage32 engine = Filled(6, 4, 0xFF336699);
    engine.PixelSetNC(1, 2, vesk::TBpp32::FromWord(0x80FF0000));
    WidgetImage32 w(&engine, nullptr);
    EXPECT_EQ(w.sizeHint(), QSize(6, 4));
    EXPECT_EQ(w.size(), QSize(6, 4));
    EXPECT_EQ(w.Picture().format(), QImage::Format_ARGB32);
    EXPECT_EQ(w.Picture().pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(w.Picture().pixel(1, 2), 0x80FF0000u);

    // The widget keeps its own copy: drawing into the engine image afterwards shows nothing.
    engine.PixelSetNC(0, 0, vesk::TBpp32::FromWord(0xFF00FF00));
    EXPECT_EQ(w.Picture().pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(w.grab().toImage().pixel(0, 0), 0xFF336699u);

    // A null image is ignored: the earlier picture and its 6 by 4 hint stay in place.
    w.updateImage(nullptr);
    EXPECT_EQ(w.sizeHint(), QSize(6, 4));
    EXPECT_EQ(w.Picture().pixel(0, 0), 0xFF336699u);

    const CImage32 other = Filled(3, 9, 0xFF000000);
    w.updateImage(&other);
    EXPECT_EQ(w.sizeHint(), QSize(3, 9));
    EXPECT_EQ(w.size(), QSize(3, 9));
    EXPECT_EQ(w.Picture().pixel(2, 8), 0xFF000000u);
}

TEST_F(ImageWidgets, Image32WithoutImageHasNoSize)
{
    WidgetImage32 w(nullptr, nullptr);
    EXPECT_FALSE(w.sizeHint().isValid());
    EXPECT_TRUE(w.Picture().isNull());
}

TEST_F(ImageWidgets, ResourcePictureIsScaledByTheMagnification)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pic.png");
    QImage png(10, 7, QImage::Format_ARGB32);
    png.fill(0xFF204060);
    ASSERT_TRUE(png.save(path));

    const double before = vesk::CDovid::UIMag();
    vesk::CDovid::SetUIMag(1.5);
    WidgetResource w(path, nullptr);
    // The old magnification returns before the checks, so a failed one cannot leak 1.5 into later
    // tests. The hint still reflects 1.5, so it is fixed at construction: 10 * 1.5 = 15, and 7 *
    // 1.5 = 10.5 becomes 11.
    vesk::CDovid::SetUIMag(before);
    EXPECT_EQ(w.sizeHint(), QSize(15, 11));
    EXPECT_EQ(w.Picture().size(), QSize(10, 7));
    w.resize(w.sizeHint());
    // (14, 10) is the last pixel of 15 by 11. It lies outside the 10 by 7 source, so it has the
    // fill colour only if painting stretches the picture.
    EXPECT_EQ(w.grab().toImage().pixel(14, 10), 0xFF204060u);
}

TEST_F(ImageWidgets, MissingResourceGivesANullPicture)
{
    WidgetResource w(":/images/no_such_picture.png", nullptr);
    EXPECT_TRUE(w.Picture().isNull());
    EXPECT_EQ(w.sizeHint(), QSize(0, 0));
    w.resize(8, 8);
    w.grab(); // paints nothing and does not fail
}

} // namespace
