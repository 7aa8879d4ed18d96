#include <gtest/gtest.h>

#include <QSpinBox>

#include "app/dialogs/dialog_filter_full_size.h"
#include "app/shell/main_window_form.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"

using namespace vesk;
using vesk::test::FilterDialogs;

namespace {

// What the canvas shows of a layer at its first reduced level.
uint64_t MipmapHash(CDovidLayer* layer)
{
    const auto* level = layer->Mipmap32().levels[0];
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < level->height; ++y)
        for (int x = 0; x < level->width; ++x)
            h = (h ^ level->PixelGet(x, y).Word()) * 1099511628211ull;
    return h;
}

} // namespace

// Through the menu command: the first size is 16 and its preview changes only the display; each size
// change redraws at once; after Cancel the display is rebuilt from the layer and the size is kept.
TEST_F(FilterDialogs, FullSizePreviewLeavesTheLayerAndRestoresTheDisplay)
{
    DialogFilterFullSize::gValue = 16;
    CDovidLayer* layer = E().ActiveLayer();
    layer->OnUpdate();
    const uint64_t pixels = PixelHash(), shown = MipmapHash(layer);
    bool ran = false;
    modal.answer([&](QWidget* widget) {
        auto* d = qobject_cast<DialogFilterFullSize*>(widget);
        ASSERT_NE(d, nullptr);
        ran = true;
        EXPECT_EQ(d->sizeSpin->value(), 16);
        EXPECT_EQ(d->sizeSpin->minimum(), 2);
        EXPECT_EQ(d->sizeSpin->maximum(), 256);
        EXPECT_EQ(d->previewCount(), 1);
        const uint64_t first = MipmapHash(layer);
        EXPECT_NE(first, shown) << "the mosaic is shown";
        d->sizeSpin->setValue(8);
        EXPECT_EQ(d->previewCount(), 2) << "at once, without a timer";
        EXPECT_NE(MipmapHash(layer), first);
        EXPECT_EQ(PixelHash(), pixels);
        d->reject();
    });
    w.form()->action_FilterFullSize->setEnabled(true);
    w.form()->action_FilterFullSize->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(PixelHash(), pixels);
    EXPECT_EQ(MipmapHash(layer), shown);
    EXPECT_EQ(DialogFilterFullSize::gValue, 8);
}

// OK applies the mosaic as one undo step.
TEST_F(FilterDialogs, FullSizeAppliesTheMosaic)
{
    const uint64_t pixels = PixelHash();
    const int head = Undo().Head();
    modal.answer([&](QWidget* widget) { static_cast<QDialog*>(widget)->accept(); });
    w.form()->action_FilterFullSize->setEnabled(true);
    w.form()->action_FilterFullSize->trigger();
    EXPECT_NE(PixelHash(), pixels);
    EXPECT_EQ(Undo().Head(), head + 1);
}

// An 8-bit layer gets no preview: neither its pixels nor its display change while the size changes.
TEST_F(FilterDialogs, FullSizeGivesAnEightBitLayerNoPreview)
{
    canvas = w.newCanvas(64, 64, 72, kLayer8Bpp);
    CDovidLayer* layer = E().ActiveLayer();
    CImageTile8& img = layer->Img8();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.PixelSet(x, y, uint8_t(((x / 4) * 7 + (y / 4) * 13) * 37));
    layer->OnUpdate();
    auto shownHash = [&] {
        const auto* level = layer->Mipmap8().levels[0];
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < level->height; ++y)
            for (int x = 0; x < level->width; ++x)
                h = (h ^ level->PixelGet(x, y)) * 1099511628211ull;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                h = (h ^ img.PixelGet(x, y)) * 1099511628211ull;
        return h;
    };
    const uint64_t before = shownHash();
    bool ran = false;
    modal.answer([&](QWidget* widget) {
        auto* d = qobject_cast<DialogFilterFullSize*>(widget);
        ASSERT_NE(d, nullptr);
        ran = true;
        d->sizeSpin->setValue(4);
        EXPECT_EQ(d->previewCount(), 2);
        EXPECT_EQ(shownHash(), before);
        d->reject();
    });
    w.form()->action_FilterFullSize->setEnabled(true);
    w.form()->action_FilterFullSize->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(shownHash(), before);
}
