#include "vesk/image/image_view.h"

#include "tests/vesk/common/gui_app.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <climits>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vesk;
using vesk_test::App;

namespace {

TBpp32 Pattern(int x, int y)
{
    return TBpp32(uint8_t(x), uint8_t(y), uint8_t(x * 3 + y), 255);
}

void FillPattern(CImage32& img)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            img.PixelSetNC(x, y, Pattern(x, y));
}

// What the engine pixel looks like to Qt (alpha forced opaque by the RGB32 format).
QRgb AsQt(const TBpp32& c)
{
    return qRgb(c.r, c.g, c.b);
}

// A black device of the given size in device pixels.
QImage Device(int w, int h, qreal ratio)
{
    QImage target(w, h, QImage::Format_RGB32);
    target.fill(Qt::black);
    target.setDevicePixelRatio(ratio);
    return target;
}

const QRgb kDeviceBlack = qRgb(0, 0, 0);

} // namespace

TEST(CImageView, PixelsLiveInTheQtImageRows)
{
    CImageView view;
    EXPECT_EQ(view.Width(), 8);
    EXPECT_EQ(view.Height(), 8);
    EXPECT_TRUE(view.ConsecutiveMemory());
    EXPECT_EQ(view.Buffer(), nullptr);

    view.PixelSet(3, 5, TBpp32(1, 2, 3, 255));
    EXPECT_EQ(view.PixelGet(3, 5), TBpp32(1, 2, 3, 255));
    EXPECT_EQ(view.CacheMT(0, 5) + 3, view.PixelAddressNC(3, 5));
    // Rows follow each other without gaps, as the colour image expects of its stores.
    EXPECT_EQ(view.PixelAddressNC(0, 1), view.PixelAddressNC(0, 0) + 8);

    // Whole-image members and the reads that once needed a direct pointer work on the Qt rows.
    view.Fill(TBpp32(0, 0, 0, 0));
    view.PixelSetNC(7, 7, TBpp32(9, 9, 9, 255));
    EXPECT_EQ(view.PixelGetLoop(-1, -1), TBpp32(9, 9, 9, 255));
    EXPECT_EQ(view.PixelGetAverage2x2NC(6, 6), TBpp32(9, 9, 9, 63));
    CImage32 plain(8, 8);
    ASSERT_TRUE(plain.Copy(view));
    EXPECT_TRUE(plain.IsSame(&view));
    EXPECT_TRUE(view.IsSame(&plain));
    view.PixelSetNC(0, 0, TBpp32(1, 0, 0, 0));
    EXPECT_FALSE(view.IsSame(&plain));
    EXPECT_FALSE(view.IsNull());

    CImageView wide(20, 10);
    FillPattern(plain);
    ASSERT_TRUE(wide.BltStr(&plain));
    EXPECT_EQ(wide.PixelGet(19, 9), Pattern(7, 7));
    CImage32 back(20, 10);
    ASSERT_TRUE(back.Blt(0, 0, &wide));
    EXPECT_TRUE(back.IsSame(&wide));
}

TEST(CImageView, QtStoreFailuresAndReuse)
{
    CQtImageBuffer32 store;
    ASSERT_TRUE(store.Resize(4, 3));
    store.Free();
    EXPECT_EQ(store.Image(), nullptr);
    // The same size after Free allocates again instead of answering true over no pixels.
    ASSERT_TRUE(store.Resize(4, 3));
    ASSERT_NE(store.Image(), nullptr);
    EXPECT_EQ(store.Image()->width(), 4);
    std::string text;
    try {
        store.Buffer();
    } catch (const std::runtime_error& e) {
        text = e.what();
    }
    EXPECT_EQ(text, "Never called.");

    // A Qt image that cannot be created is a refused allocation, not a success.
    CImageView view(5, 5);
    EXPECT_FALSE(view.Resize(INT_MAX, INT_MAX));
    EXPECT_EQ(view.Width(), 1);
    EXPECT_EQ(view.Height(), 1);
    view.PixelSet(0, 0, TBpp32(4, 5, 6, 255));
    EXPECT_EQ(view.PixelGet(0, 0), TBpp32(4, 5, 6, 255));
}

TEST(CImageView, DisplayMapsImagePixelsToDevicePixels)
{
    App();
    CImageView view(200, 100);
    FillPattern(view);
    view.Display(nullptr, 0, 0, true);

    // High DPI at ratio 2: 200 x 100 image pixels cover 100 x 50 logical units, one device pixel each.
    QImage target = Device(300, 200, 2);
    {
        QPainter painter(&target);
        view.Display(&painter, true);
    }
    for (auto [x, y] : {std::pair{0, 0}, {199, 0}, {0, 99}, {199, 99}, {123, 45}})
        EXPECT_EQ(target.pixel(x, y), AsQt(Pattern(x, y))) << x << "," << y;
    EXPECT_EQ(target.pixel(200, 50), kDeviceBlack);
    EXPECT_EQ(target.pixel(199, 100), kDeviceBlack);

    // A part of the image at a device position.
    target = Device(300, 200, 2);
    {
        QPainter painter(&target);
        view.Display(&painter, 10, 20, 5, 6, 30, 40, true);
    }
    EXPECT_EQ(target.pixel(10, 20), AsQt(Pattern(5, 6)));
    EXPECT_EQ(target.pixel(39, 59), AsQt(Pattern(34, 45)));
    EXPECT_EQ(target.pixel(40, 20), kDeviceBlack);
    EXPECT_EQ(target.pixel(9, 20), kDeviceBlack);

    // Without high DPI the positions are logical: the image is drawn at its own size in logical units.
    target = Device(400, 200, 2);
    {
        QPainter painter(&target);
        view.Display(&painter, 0, 0, false);
    }
    EXPECT_EQ(target.pixel(398, 198), AsQt(Pattern(199, 99)));
    EXPECT_EQ(target.pixel(2, 0), AsQt(Pattern(1, 0)));

    target = Device(50, 50, 1);
    {
        QPainter painter(&target);
        view.Display(&painter, 3.9, 4.2, 10, 11, 5, 6, false);
    }
    EXPECT_EQ(target.pixel(3, 4), AsQt(Pattern(10, 11)));
    EXPECT_EQ(target.pixel(7, 9), AsQt(Pattern(14, 16)));
    EXPECT_EQ(target.pixel(8, 4), kDeviceBlack);
}

TEST(CImageViewDirty, QueueSemantics)
{
    CImageView a(300, 300), b(64, 64), c(64, 64);
    CImageViewDirty dirty;
    EXPECT_EQ(dirty.Size(), 0u);
    EXPECT_TRUE(dirty.Rect().IsNull());
    EXPECT_EQ(dirty.View(), nullptr);
    EXPECT_FALSE(dirty.ViewConflict());

    dirty.Push(&a, 10, 10, 0, 5);
    dirty.Push(&a, 10, 10, 5, -1);
    EXPECT_EQ(dirty.Size(), 0u);

    dirty.Push(&a, 10, 10, 5, 5);
    const NRECT second(200, 50, 10, 10);
    dirty.Push(&a, &second);
    ASSERT_EQ(dirty.Size(), 1u);
    EXPECT_FALSE(dirty.ViewConflict());
    const NRECT r = dirty.Rect();
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 10);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 50);
    EXPECT_TRUE(dirty.Rect(&b).IsNull());

    dirty.Push(&b, 1, 2, 3, 4);
    dirty.Push(&c, 5, 6, 7, 8);
    dirty.Push(&a, 0, 0, 1, 1); // a keeps its place at the front
    ASSERT_EQ(dirty.Size(), 3u);
    EXPECT_TRUE(dirty.ViewConflict());
    EXPECT_EQ(dirty.GetRegion(0).view, &a);
    EXPECT_EQ(dirty.Rect().x, 0);

    dirty.Clear(&a);
    ASSERT_EQ(dirty.Size(), 2u);
    EXPECT_EQ(dirty.GetRegion(0).view, &b);
    EXPECT_EQ(dirty.GetRegion(1).view, &c);
    EXPECT_EQ(dirty.View(), &b);
    const NRECT rb = dirty.Rect();
    EXPECT_EQ(rb.x, 1);
    EXPECT_EQ(rb.y, 2);
    EXPECT_EQ(rb.width, 3);
    EXPECT_EQ(rb.height, 4);

    dirty.Clear();
    EXPECT_EQ(dirty.Size(), 0u);

    // A region without a view never counts as a conflict.
    dirty.Push(nullptr, 0, 0, 4, 4);
    dirty.Push(&b, 0, 0, 4, 4);
    EXPECT_FALSE(dirty.ViewConflict());
}

// Drawn 1:1 into a painter's image the rows are copied on the workers; the painter's image must hold the
// bytes Qt's own drawing leaves, wherever that copy applies and wherever it gives way to Qt: both image
// formats it writes and two it leaves to Qt, a translated painter, a clip, the system clip of a paint, a
// changed composition mode or opacity, high DPI, parts and odd sizes, and a client large enough to be cut
// into bands for the workers. The view's alpha bytes are not all opaque, as Qt copies them as they are.
TEST(CImageView, CopiedDisplayLeavesWhatQtDrawingLeaves)
{
    App();
    CImageView view(731, 419);
    for (int y = 0; y < view.Height(); ++y)
        for (int x = 0; x < view.Width(); ++x)
            view.PixelSetNC(x, y, TBpp32(uint8_t(x * 7 + y), uint8_t(y * 5), uint8_t(x ^ y), uint8_t(x * y)));
    struct TCase
    {
        const char* what;
        QImage::Format format;
        qreal ratio;
        bool hiDpi;
        double x, y, sx, sy, sw, sh; // sw = -1: the whole image
        bool copied;                 // drawn by the copy rather than by Qt
        std::function<void(QPainter&)> set;
    };
    const auto none = [](QPainter&) {};
    const std::vector<TCase> cases = {
        {"whole, premultiplied", QImage::Format_ARGB32_Premultiplied, 1, false, 0, 0, 0, 0, -1, -1, true,
         none},
        {"whole, RGB32", QImage::Format_RGB32, 1, false, 0, 0, 0, 0, -1, -1, true, none},
        {"whole at an offset", QImage::Format_ARGB32_Premultiplied, 1, false, 13, 7, 0, 0, -1, -1, true,
         none},
        {"part", QImage::Format_RGB32, 1, false, 3, 4, 10, 11, 333, 201, true, none},
        {"part, high DPI", QImage::Format_ARGB32_Premultiplied, 2, true, 10, 20, 5, 6, 611, 301, true, none},
        {"whole, high DPI", QImage::Format_ARGB32_Premultiplied, 2, true, 0, 0, 0, 0, 731, 419, true, none},
        {"translated", QImage::Format_ARGB32_Premultiplied, 1, false, 0, 0, 0, 0, -1, -1, true,
         [](QPainter& p) { p.translate(-17, 9); }},
        {"system clip", QImage::Format_ARGB32_Premultiplied, 1, true, 0, 0, 0, 0, 731, 419, true, none},
        {"clipped", QImage::Format_ARGB32_Premultiplied, 1, false, 0, 0, 0, 0, -1, -1, false,
         [](QPainter& p) { p.setClipRect(50, 60, 200, 100); }},
        {"half pixel", QImage::Format_ARGB32_Premultiplied, 1, true, 0, 0, 0, 0, 731, 419, false,
         [](QPainter& p) { p.translate(0.5, 0); }},
        {"scaled", QImage::Format_ARGB32_Premultiplied, 1, false, 0, 0, 0, 0, -1, -1, false,
         [](QPainter& p) { p.scale(1.5, 1.5); }},
        {"opacity", QImage::Format_ARGB32_Premultiplied, 1, false, 0, 0, 0, 0, -1, -1, false,
         [](QPainter& p) { p.setOpacity(0.5); }},
        {"source mode", QImage::Format_ARGB32_Premultiplied, 1, false, 0, 0, 0, 0, -1, -1, false,
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }},
        {"beyond the image", QImage::Format_ARGB32_Premultiplied, 1, true, 0, 0, 700, 400, 100, 100, true,
         none},
        {"before the image", QImage::Format_RGB32, 2, true, 30, 40, -9, -7, 200, 100, true, none},
        {"ratio 1.5", QImage::Format_ARGB32_Premultiplied, 1.5, true, 0, 0, 0, 0, 731, 419, false, none},
        {"ARGB32", QImage::Format_ARGB32, 1, false, 0, 0, 0, 0, -1, -1, false, none},
        {"RGB16", QImage::Format_RGB16, 1, false, 0, 0, 0, 0, -1, -1, false, none},
    };
    for (const TCase& c : cases) {
        QImage drawn[2];
        for (const bool plain : {true, false}) {
            NSetPlainDisplay(plain);
            QImage target(800, 500, c.format);
            target.fill(QColor(10, 20, 30, 40));
            target.setDevicePixelRatio(c.ratio);
            const uint64_t before = NCopiedDisplays();
            // A widget's paint limits its painter to the widget's region that needs painting.
            if (std::string(c.what) == "system clip")
                target.paintEngine()->setSystemClip(QRegion(40, 30, 500, 200) + QRegion(5, 300, 90, 91));
            {
                QPainter painter(&target);
                c.set(painter);
                if (c.sw < 0)
                    view.Display(&painter, c.x, c.y, c.hiDpi);
                else
                    view.Display(&painter, c.x, c.y, c.sx, c.sy, c.sw, c.sh, c.hiDpi);
            }
            EXPECT_EQ(NCopiedDisplays() - before, !plain && c.copied ? 1u : 0u) << c.what;
            drawn[plain ? 0 : 1] = target;
        }
        NSetPlainDisplay(false);
        ASSERT_EQ(drawn[0].sizeInBytes(), drawn[1].sizeInBytes()) << c.what;
        for (int y = 0; y < drawn[0].height(); ++y)
            ASSERT_EQ(std::memcmp(drawn[0].constScanLine(y), drawn[1].constScanLine(y),
                                  size_t(drawn[0].bytesPerLine())),
                      0)
                << c.what << ", row " << y;
    }
}
