#include "formats/oplog/oplog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <xxhash.h>

#include "engine/document/engine.h"

using namespace vesk;

namespace {

int64_t g_now = 0;
int64_t FakeNow()
{
    return g_now;
}

using Asset = CTimelapseOpLog::AssetType;

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

class OpLog : public ::testing::Test
{
protected:
    CTimelapseOpLog log;
    void SetUp() override
    {
        g_now = 1'700'000'000'000;
        log.SetClock(&FakeNow);
    }
    const StrokePayload& Stroke(size_t i) const
    {
        const StrokePayload* s = log.Events().at(i).payload.As<StrokePayload>();
        EXPECT_NE(s, nullptr);
        static const StrokePayload none;
        return s ? *s : none;
    }
};

} // namespace

// The published XXH64 values (seed 0) that asset keys rely on.
TEST(OpLogAssetKey, HashIsXXH64WithSeedZero)
{
    const std::pair<const char*, uint64_t> vectors[] = {
        {"", 0xEF46DB3751D8E999ull},
        {"a", 0xD24EC4F1A98C6E5Bull},
        {"abc", 0x44BC2CF5AD770999ull},
    };
    for (const auto& [text, hash] : vectors) {
        EXPECT_EQ(XXH64(text, std::strlen(text), 0), hash) << text;
        const auto key = CTimelapseOpLog::MakeAssetKey(Asset::Texture, Bytes(text));
        EXPECT_EQ(key.hash, hash) << text;
        EXPECT_EQ(key.size, std::strlen(text));
        EXPECT_EQ(key.type, Asset::Texture);
    }
}

// Same bytes and type give the same id and are stored once; another type is another asset; empty keys and
// bytes that do not match the key store nothing.
TEST_F(OpLog, AssetRegistry)
{
    const auto tip = Bytes("tip pixels");
    const auto key = CTimelapseOpLog::MakeAssetKey(Asset::Tip, tip);
    struct Row
    {
        const char* what;
        std::function<uint32_t()> call;
        uint32_t id;
        size_t stored;
    };
    const Row rows[] = {
        {"first asset", [&] { return log.RegisterAsset(key, std::vector<uint8_t>(tip)); }, 0, 1},
        {"same key again", [&] { return log.RegisterAsset(Asset::Tip, std::vector<uint8_t>(tip)); }, 0, 1},
        {"other type", [&] { return log.RegisterAsset(Asset::PastedImage, std::vector<uint8_t>(tip)); }, 1,
         2},
        {"empty bytes", [&] { return log.RegisterAsset(Asset::Tip, {}); }, CTimelapseOpLog::kNoAsset, 2},
        {"key of size 0",
         [&] {
             return log.RegisterAsset(CTimelapseOpLog::AssetKey{Asset::Tip, 0, 1}, Bytes("x"));
         },
         CTimelapseOpLog::kNoAsset, 2},
        {"size mismatch",
         [&] {
             auto k = CTimelapseOpLog::MakeAssetKey(Asset::Texture, Bytes("abcd"));
             return log.RegisterAsset(k, Bytes("abc"));
         },
         CTimelapseOpLog::kNoAsset, 2},
        {"third asset", [&] { return log.RegisterAsset(Asset::Texture, Bytes("abcd")); }, 2, 3},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.call(), r.id) << r.what;
        EXPECT_EQ(log.Assets().size(), r.stored) << r.what;
    }
    EXPECT_EQ(log.Assets()[0].bytes, tip);
    EXPECT_EQ(log.Assets()[1].type, Asset::PastedImage);

    // A saved asset binds its key to the given id without storing bytes.
    log.RegisterSavedAsset(0x100000007ull, Asset::Tip, Bytes("saved"));
    log.RegisterSavedAsset(9, Asset::Tip, {});
    EXPECT_EQ(log.Assets().size(), 3u);
    EXPECT_EQ(log.RegisterAsset(Asset::Tip, Bytes("saved")), 7u);
    EXPECT_EQ(log.Assets().size(), 3u);
}

// Samples of a stroke with an injected clock: the first has dt 0, two in one millisecond give 0, a delta
// beyond 32 bits is dropped (the next is measured from the last kept sample), and the end adds its sample.
TEST_F(OpLog, StrokeSamplesAndTheirDeltas)
{
    log.RecordBrushStroke(1.25, 2.5, 0.75, nullptr);
    ASSERT_EQ(log.Events().size(), 1u);
    EXPECT_EQ(log.Events()[0].type, uint8_t(TimelapseEventType::BrushStroke));
    EXPECT_EQ(log.Events()[0].time, g_now);
    EXPECT_TRUE(log.StrokeActive());

    log.RecordBrushStroke(3, 4, 0.5, nullptr); // the same millisecond
    g_now += 7;
    log.RecordBrushStroke(0.1, 0.2, 1.0 / 3, nullptr);
    g_now += int64_t(1) << 32; // does not fit in 32 bits
    log.RecordBrushStroke(99, 99, 1, nullptr);
    g_now -= (int64_t(1) << 32) - 5;
    log.RecordStrokeEnd(5, 6, 0);
    EXPECT_FALSE(log.StrokeActive());

    const StrokePayload& s = Stroke(0);
    EXPECT_EQ(s.dt, (std::vector<int32_t>{0, 0, 7, 5}));
    EXPECT_EQ(s.x, (std::vector<float>{1.25f, 3, 0.1f, 5}));
    EXPECT_EQ(s.y, (std::vector<float>{2.5f, 4, 0.2f, 6}));
    EXPECT_EQ(s.pressure, (std::vector<float>{0.75f, 0.5f, float(1.0 / 3), 0}));

    // Negative deltas beyond 32 bits are dropped too.
    log.RecordBrushStroke(0, 0, 1, nullptr);
    g_now -= int64_t(1) << 40;
    log.RecordBrushStroke(1, 1, 1, nullptr);
    log.RecordStrokeEnd();
    EXPECT_EQ(Stroke(1).dt, std::vector<int32_t>{0});
}

// Closing does nothing without an open stroke; a closed stroke takes no more samples, and the next sample
// opens a new stroke event.
TEST_F(OpLog, StrokeEndWithoutOpenStroke)
{
    log.RecordStrokeEnd(1, 2, 3);
    log.RecordStrokeEnd();
    log.FinalizeStroke();
    log.DiscardActiveStroke();
    EXPECT_TRUE(log.Events().empty());

    log.RecordBrushStroke(1, 1, 1, nullptr);
    log.RecordStrokeEnd();
    log.RecordStrokeEnd(2, 2, 2);
    EXPECT_EQ(Stroke(0).dt.size(), 1u);
    log.RecordBrushStroke(3, 3, 3, nullptr);
    ASSERT_EQ(log.Events().size(), 2u);
    EXPECT_EQ(log.ActiveStrokeIndex(), 1u);
    log.FinalizeStroke();
    EXPECT_FALSE(log.StrokeActive());
}

// A discard removes the open stroke and what was logged behind it, leaving the log as before the stroke;
// samples go to the stroke by its index even with events behind it.
TEST_F(OpLog, DiscardRemovesTheStrokeAndLaterEvents)
{
    log.Append(TimelapseEventType::Undo, 1, EmptyPayload{});
    log.Append(TimelapseEventType::LayerSelected, 2, LayerSelectedPayload{{4, 5}});
    log.RecordBrushStroke(1, 1, 1, nullptr);
    log.Append(TimelapseEventType::LayerActivated, 3, LayerActivatedPayload{4});
    log.RecordBrushStroke(2, 2, 1, nullptr);
    log.Append(TimelapseEventType::Copy, 4, EmptyPayload{});
    ASSERT_EQ(log.Events().size(), 5u);
    EXPECT_EQ(Stroke(2).dt.size(), 2u);

    log.DiscardActiveStroke();
    ASSERT_EQ(log.Events().size(), 2u);
    EXPECT_EQ(log.Events()[0].type, uint8_t(TimelapseEventType::Undo));
    EXPECT_EQ(log.Events()[1].payload.As<LayerSelectedPayload>()->ids, (std::vector<int32_t>{4, 5}));
    EXPECT_FALSE(log.StrokeActive());
    EXPECT_FALSE(log.BrushState().initialised);

    log.RecordBrushStroke(1, 1, 1, nullptr);
    EXPECT_EQ(log.ActiveStrokeIndex(), 2u);
}

// With the factory installed, every new engine owns a log and records; the engine's appenders land in it.
TEST(OpLogInstall, EnginesMadeAfterInstallRecord)
{
    CDovidEngineParam param;
    {
        CDovidEngine before{param};
        EXPECT_FALSE(before.Timelapse().Recording());
        EXPECT_EQ(before.Timelapse().Log(), nullptr);
    }
    NInstallTimelapseOpLog();
    {
        CDovidEngine e{param};
        EXPECT_TRUE(e.Timelapse().Recording());
        auto* log = dynamic_cast<CTimelapseOpLog*>(e.Timelapse().Log());
        ASSERT_NE(log, nullptr);
        e.Timelapse().RecordBrushStroke(10, 20, 0.5, nullptr);
        e.Timelapse().RecordStrokeEnd(11, 21, 0.25);
        ASSERT_EQ(log->Events().size(), 1u);
        EXPECT_EQ(log->Events()[0].payload.As<StrokePayload>()->x, (std::vector<float>{10, 11}));
        EXPECT_FALSE(log->StrokeActive());
    }
    NSetTimelapseLogFactory(nullptr);
    CDovidEngine after{param};
    EXPECT_EQ(after.Timelapse().Log(), nullptr);
}
