// The operation log through the engine's own commands: what a paste and an added image layer leave in it.
#include "formats/oplog/oplog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/command/clipboard.h"
#include "engine/command/layer_add.h"
#include "tests/engine/command/layer_command_fixture.h"

namespace vesk::test {
namespace {

// The engine's fixture document with a log attached and recording on, so commands run through
// f.event leave their events in log.
struct OpLogCommands : LayerCommandFixture
{
    CTimelapseOpLog log;
    OpLogCommands()
    {
        e.Timelapse().SetLog(&log);
        e.Timelapse().SetRecording(true);
    }
    // The log is a member of this struct and is destroyed before the fixture base that holds the
    // engine, so the engine must let go of it first.
    ~OpLogCommands() { e.Timelapse().SetLog(nullptr); }
    size_t Count(TimelapseEventType type) const
    {
        return size_t(std::count_if(log.Events().begin(), log.Events().end(),
                                    [&](const TimelapseEvent& ev) { return ev.type == uint8_t(type); }));
    }
};

TEST(OpLogCommandsTest, PasteLogsOnlyThirtyTwoBitImagesOnce)
{
    OpLogCommands f;
    CClipImage clip;
    // The kind says which of the clip's images counts: 32 for image32, 8 for image8.
    clip.kind = 32;
    ASSERT_TRUE(clip.image32.Resize(4, 3));
    clip.image32.Fill(TBpp32::FromWord(0xFF445566));
    ASSERT_NE(EventPaste(f.event, clip), 0);
    ASSERT_NE(EventPaste(f.event, clip), 0);
    ASSERT_EQ(f.Count(TimelapseEventType::Paste), 2u);
    // Two slots are enough because the assertion above stops the test unless there are exactly two
    // paste events.
    uint32_t ids[2];
    size_t n = 0;
    for (const TimelapseEvent& ev : f.log.Events())
        if (const PastePayload* p = ev.payload.As<PastePayload>()) ids[n++] = p->assetId;
    EXPECT_NE(ids[0], CTimelapseOpLog::kNoAsset);
    // Equal pixels share one asset: two events, one stored image.
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(f.log.Assets().size(), 1u);

    CClipImage grey;
    grey.kind = 8;
    ASSERT_TRUE(grey.image8.Resize(4, 3));
    // The 8-bit paste itself succeeds, but the number of paste events stays at two.
    ASSERT_NE(EventPaste(f.event, grey), 0);
    EXPECT_EQ(f.Count(TimelapseEventType::Paste), 2u);
}

TEST(OpLogCommandsTest, AnAddedImageLayerLogsTheSelectionThenTheImage)
{
    OpLogCommands f;
    CImage32 image;
    ASSERT_TRUE(image.Resize(5, 5));
    ASSERT_TRUE(EventLayerAddFitCanvas(f.event, &image, true, "Add Image", nullptr));
    const auto& events = f.log.Events();
    const auto image_at = std::find_if(events.begin(), events.end(), [](const TimelapseEvent& ev) {
        return ev.type == uint8_t(TimelapseEventType::ImageLayerAdded);
    });
    ASSERT_NE(image_at, events.end());
    // There must be an event before this one, or image_at - 1 would step outside the list.
    ASSERT_NE(image_at, events.begin());
    EXPECT_EQ((image_at - 1)->type, uint8_t(TimelapseEventType::LayerSelected));
    EXPECT_NE(image_at->payload.As<ImageLayerAddedPayload>()->assetId, CTimelapseOpLog::kNoAsset);
}

} // namespace
} // namespace vesk::test
