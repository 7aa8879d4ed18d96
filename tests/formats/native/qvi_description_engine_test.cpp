/*
 * Checks that document settings and layer descriptions survive being turned into description text
 * and parsed back. The first test fills one engine, describes it into a descriptor, writes and
 * parses the text, then applies the result to a second engine and compares. It then applies a
 * minimal description to that same second engine to see which values stay. The second test checks
 * the thumbnail size calculation on its own, including degenerate sizes.
 */
#include <gtest/gtest.h>

#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_description_engine.h"

namespace vesk {
namespace {

TEST(QviDescriptionEngine, SettingsSurviveDescribeWriteReadApply)
{
    CDovidEngine source(nullptr, nullptr, nullptr, nullptr);
    source.Initialize(300, 200, kLayer8Bpp);
    source.SetDpi(350);
    source.SetCheckerBG(false);
    source.SetCheckerDark(true);
    source.SetBackgroundColor(TBpp32::FromWord(0xFF102030));
    source.SetCreateTime(1700000000);
    source.SetRev(41);
    CSnapData ruler;
    ruler.kind = 1;
    ruler.name = L"centre";
    ruler.center = CVector2<int32_t>(150, 100);
    source.snaps = {ruler};
    source.guides = {CDovidGuideData{1, 64.5, TBpp32::FromWord(0xFF00FF00)}};
    source.CMS()->SetEnabled(true);
    source.CMS()->SetIntent(CDovidEngineCMS::kIntentRelative);
    source.CMS()->SetBlackPoint(false);
    source.comicGuide.inUse = true;
    source.Animation()->SetEnabled(true);
    source.Animation()->SetFirstFrameAlways(true);
    source.Animation()->SetFps(12);

    CQVIDocumentDesc desc;
    DescribeDocumentSettings(source, desc);
    // The longer side becomes 256 and the other is scaled and truncated: 200 * 256 / 300 = 170.67,
    // giving 170.
    EXPECT_EQ(desc.thumbWidth, 256);
    EXPECT_EQ(desc.thumbHeight, 170);
    // Fatal on failure, because the checks below read layer 0 of both the engine and the parsed
    // descriptor.
    ASSERT_GT(source.LayerCount(), 0);
    for (int i = 0; i < source.LayerCount(); ++i) {
        // The entry must exist before DescribeLayer fills it through back(). The index passed
        // along shows up in the bin name, "layer0img" for layer 0.
        desc.layers.emplace_back();
        DescribeLayer(*source.LayerAt(i), i, desc.layers.back());
    }
    const std::string text = QVIDescriptionText(desc);
    CQVIDocumentDesc read;
    ASSERT_TRUE(ParseQVIDescription(text.data(), text.size(), read));
    ASSERT_EQ(read.layers.size(), size_t(source.LayerCount()));
    EXPECT_EQ(read.layers[0].prop.Type, kLayer8Bpp);
    EXPECT_EQ(read.layers[0].prop.Name, source.LayerAt(0)->Name());
    EXPECT_EQ(read.layers[0].width, 300);
    EXPECT_EQ(read.layers[0].bin, "layer0img");
    EXPECT_EQ(read.active, source.ActiveIndex());

    CDovidEngine target(nullptr, nullptr, nullptr, nullptr);
    target.Initialize(300, 200);
    ApplyDocumentSettings(read, target);
    EXPECT_EQ(target.Dpi(), 350);
    EXPECT_FALSE(target.CheckerBG());
    EXPECT_TRUE(target.CheckerDark());
    // The mask drops the top byte, so only the 0x102030 part of the colour is compared.
    EXPECT_EQ(target.BackgroundColor().Word() & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(target.CreateTime(), 1700000000u);
    EXPECT_EQ(target.Rev(), 41u);
    ASSERT_EQ(target.snaps.size(), 1u);
    EXPECT_EQ(target.snaps[0].center.x, 150);
    EXPECT_EQ(target.snaps[0].name, L"centre");
    EXPECT_EQ(target.guides, source.guides);
    EXPECT_TRUE(target.CMS()->Enabled());
    EXPECT_EQ(target.CMS()->Intent(), CDovidEngineCMS::kIntentRelative);
    EXPECT_FALSE(target.CMS()->BlackPoint());
    EXPECT_TRUE(target.comicGuide.inUse);
    EXPECT_TRUE(target.Animation()->Enabled());
    EXPECT_TRUE(target.Animation()->FirstFrameAlways());
    EXPECT_EQ(target.Animation()->Fps(), 12);

    // Missing elements leave the document's settings; rulers and guides are always replaced.
    CQVIDocumentDesc bare;
    const std::string minimal = "<Qvidesk width=\"300\" height=\"200\" dpi=\"72\"/>";
    ASSERT_TRUE(ParseQVIDescription(minimal.data(), minimal.size(), bare));
    // Reuses the target that already holds the first description's values, so a setting that stays
    // is distinguishable from one reset to a default. Only dpi is given here, and it changes from
    // 350 to 72.
    ApplyDocumentSettings(bare, target);
    EXPECT_EQ(target.Dpi(), 72);
    EXPECT_EQ(target.BackgroundColor().Word() & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(target.Animation()->Fps(), 12);
    EXPECT_TRUE(target.CMS()->Enabled());
    EXPECT_EQ(target.CreateTime(), 1700000000u);
    EXPECT_TRUE(target.snaps.empty());
    EXPECT_TRUE(target.guides.empty());
}

TEST(QviDescriptionEngine, ThumbnailFitsTheBox)
{
    struct TCase
    {
        int w, h, tw, th;
    };
    // 2480 * 256 / 3508 = 180.98 gives 180, and a 1 x 10000 page truncates to width 0. A zero
    // width yields 0 x 0, not a 256-high thumbnail.
    for (const TCase& c : {TCase{2480, 3508, 180, 256}, TCase{300, 200, 256, 170}, TCase{100, 100, 256, 256},
                           TCase{1, 10000, 0, 256}, TCase{0, 5, 0, 0}}) {
        // Starting at -1 proves the function writes both outputs, even when the expected result is
        // 0.
        int32_t tw = -1, th = -1;
        QVIThumbnailSize(c.w, c.h, tw, th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
    }
}

} // namespace
} // namespace vesk
