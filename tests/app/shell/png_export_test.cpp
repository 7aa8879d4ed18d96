#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <random>

#include "app/export/dialog_export.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/layer/layer.h"
#include "formats/codec/apng.h"
#include "tests/app/shell/action_check.h"
#include "vesk/core/string_convert.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// File > Export into the check's folder under name, the dialog's format at index (0 opaque PNG, 1
// transparent PNG), with no size limit; the file's path.
QString Export(CActionCheck& h, int format, const char* name)
{
    AnswerWith<DialogExport>(h, [format](DialogExport* d) {
        d->comboFormat->setCurrentIndex(format);
        if (d->checkLimit->isChecked()) d->checkLimit->click();
        d->accept();
    });
    const QString path = h.folder() + QLatin1Char('/') + QLatin1String(name);
    h.answers().chooseFile(path);
    h.use(A::action_FileExport);
    return path;
}

// File > Export as PNG, opaque and transparent, through the menu: the file holds exactly the document's
// pixels, as the toolkit and our own reader read it, with the document's resolution.
TEST_F(ActionCheck, ThePngExportHoldsTheDocumentsPixels)
{
    constexpr int w = 300, h = 200;
    ASSERT_NE(open(w, h), nullptr);
    CDovidEngine* e = engine();
    e->SetCheckerBG(true);
    e->SetDpi(300);
    // Soft ramps and grain on the left, nothing on the right: every pixel opaque or clear, so the
    // composite has no rounding and the expected pixels are the layer's.
    CDovidLayer* layer = e->ActiveLayer();
    ASSERT_EQ(layer->Type(), kLayer32Bpp);
    std::mt19937 random(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int n = int(random() & 7);
            const TBpp32 c = x < 180 ? TBpp32(uint8_t(x + n), uint8_t(y + n), uint8_t((x ^ y) & 255), 0xFF)
                                     : TBpp32::FromWord(0);
            layer->Img32().PixelSet(x, y, c);
        }

    const struct
    {
        int index;
        const char* name;
        bool clear;
    } cases[] = {{0, "opaque.png", false}, {1, "clear.png", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = Export(*this, k.index, k.name);
        ASSERT_TRUE(QFile::exists(path));

        const QImage back(path);
        ASSERT_EQ(back.size(), QSize(w, h));
        EXPECT_EQ(back.dotsPerMeterX(), 11811);
        EXPECT_EQ(back.hasAlphaChannel(), k.clear);
        class_array<CImage32, CApngDecoder::kMaxFrames> frames;
        CApngDecoder decoder;
        ASSERT_TRUE(decoder.Decode(utf8_to_nstring(path.toStdString()), &frames));
        ASSERT_EQ(frames.count, 1);
        int wrongQt = 0, wrongOurs = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TBpp32 c = layer->Img32().PixelGet(x, y);
                const uint32_t expect = c.a ? c.Word() : k.clear ? 0u : 0xFFFFFFFFu;
                wrongQt += back.pixel(x, y) != expect;
                wrongOurs += frames[0]->PixelGetNC(x, y).Word() != expect;
            }
        EXPECT_EQ(wrongQt, 0);
        EXPECT_EQ(wrongOurs, 0);
        // Smaller than the toolkit's own writer makes the same picture.
        QByteArray qt;
        QBuffer buffer(&qt);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(back.save(&buffer, "png", -1));
        EXPECT_LT(QFileInfo(path).size(), qt.size());
    }
}

// File > Export in Animation Mode writes the frame the canvas shows: three frames side by side, the middle
// one picked in the Layer dock, with and without the first frame kept as the background.
TEST_F(ActionCheck, ThePngExportInAnimationModeHoldsTheShownFrame)
{
    constexpr int w = 90, h = 30, band = w / 3;
    const uint32_t colours[] = {0xFFC02010u, 0xFF20A040u, 0xFF1040D0u};
    const struct
    {
        const char* name;
        bool background;
        uint32_t want[3];
    } cases[] = {{"frame.png", false, {0xFFFFFFFFu, colours[1], 0xFFFFFFFFu}},
                 {"background.png", true, {colours[0], colours[1], 0xFFFFFFFFu}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        reset();
        ASSERT_NE(open(w, h), nullptr);
        CDovidEngine* e = engine();
        e->SetCheckerBG(false);
        for (int f = 0; f < 3; ++f) {
            if (f > 0) addLayer();
            CDovidLayer* layer = e->ActiveLayer();
            for (int y = 0; y < h; ++y)
                for (int x = f * band; x < (f + 1) * band; ++x)
                    layer->Img32().PixelSet(x, y, TBpp32::FromWord(colours[f]));
        }
        use(A::action_AnimeMode);
        ASSERT_TRUE(e->Animation()->Enabled());
        if (e->Animation()->FirstFrameAlways() != k.background) use(A::action_AnimeOnionBase);
        ASSERT_EQ(e->Animation()->FirstFrameAlways(), k.background);
        clickLayer(1);
        ASSERT_EQ(e->Animation()->ActiveFrame(), 1);

        const QString path = Export(*this, 0, k.name);
        ASSERT_TRUE(QFile::exists(path));
        const QImage back(path);
        ASSERT_EQ(back.size(), QSize(w, h));
        for (int f = 0; f < 3; ++f) {
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = f * band; x < (f + 1) * band; ++x)
                    wrong += back.pixel(x, y) != k.want[f];
            EXPECT_EQ(wrong, 0) << "frame " << f << "'s band";
        }
    }
}

} // namespace
