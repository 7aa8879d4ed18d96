#include "formats/oplog/oplog_payload.h"

#include <gtest/gtest.h>

#include <set>

#include "formats/oplog/oplog.h"

using namespace vesk;

namespace {

// Gives every owned part a record can have some heap content, so that a leak or a shallow copy shows.
template <class T> void Fill(T& r)
{
    const TTimelapsePoints pts(40, TTimelapsePoint{1.5f, -2.5f});
    if constexpr (requires { r.points; }) r.points = pts;
    if constexpr (requires { r.corners; }) r.corners = pts;
    if constexpr (requires { r.mesh; }) r.mesh = pts;
    if constexpr (requires { r.exclusion; }) r.exclusion = pts;
    if constexpr (requires { r.ids; }) r.ids.assign(30, 7);
    if constexpr (requires { r.name; }) r.name = std::string(100, 'n');
    if constexpr (requires { r.font; }) r.font = std::string(100, 'f');
    if constexpr (requires { r.text; }) r.text = std::string(100, 't');
    if constexpr (requires { r.lines; }) r.lines.assign(5, std::string(64, 'l'));
    if constexpr (requires { r.stops; }) r.stops.resize(9);
    if constexpr (requires { r.param; }) r.param.emplace();
    if constexpr (requires { r.dt; }) {
        r.dt.assign(50, 3);
        r.x.assign(50, 1.f);
        r.y.assign(50, 2.f);
        r.pressure.assign(50, 0.5f);
        r.params.push_back({12, TimelapseInputControlValue{true, std::vector<double>(64, 0.25)}});
        r.params.push_back({2, uint64_t(99)});
        r.params.push_back({7, TimelapseTipAssetValue{2, 5}});
    }
}

// The heap size a record's owned parts take, compared between a record and its copy.
template <class T> size_t Owned(const T& r)
{
    size_t n = 0;
    if constexpr (requires { r.points; }) n += r.points.size();
    if constexpr (requires { r.corners; }) n += r.corners.size() + r.mesh.size();
    if constexpr (requires { r.exclusion; }) n += r.exclusion.size();
    if constexpr (requires { r.ids; }) n += r.ids.size();
    if constexpr (requires { r.name; }) n += r.name.size();
    if constexpr (requires { r.font; }) n += r.font.size() + r.text.size() + r.lines.size();
    if constexpr (requires { r.stops; }) n += r.stops.size();
    if constexpr (requires { r.param; }) n += r.param.has_value();
    if constexpr (requires { r.dt; }) n += r.dt.size() + r.params.size();
    return n;
}

// Copies, moves, destroys and resets (twice) a payload of one kind; run under ASan/LSan this shows any
// record released twice, leaked or copied shallowly.
template <class T> void Exercise(uint8_t kind)
{
    SCOPED_TRACE(int(kind));
    T rec;
    Fill(rec);
    const size_t owned = Owned(rec);
    TimelapsePayload a(std::move(rec));
    ASSERT_EQ(a.Kind(), kind);
    ASSERT_NE(a.As<T>(), nullptr);
    EXPECT_EQ(a.As<EmptyPayload>() == nullptr, kind != 1);

    TimelapsePayload b(a);
    ASSERT_EQ(b.Kind(), kind);
    ASSERT_NE(b.As<T>(), a.As<T>());
    EXPECT_EQ(Owned(*b.As<T>()), owned);

    TimelapsePayload c(std::move(b));
    EXPECT_EQ(b.Kind(), 0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(Owned(*c.As<T>()), owned);

    TimelapsePayload d;
    d = c; // copy assignment over an empty payload
    c = d; // and over a full one
    d = std::move(c);
    EXPECT_EQ(c.Kind(), 0);
    EXPECT_EQ(Owned(*d.As<T>()), owned);

    TimelapseEvent ev{2, 5, a};
    TimelapseEvent evCopy = ev;
    EXPECT_NE(evCopy.payload.As<T>(), ev.payload.As<T>());

    CTimelapseOpLog::ResetPayload(a);
    EXPECT_EQ(a.Kind(), 0);
    EXPECT_TRUE(a.Empty());
    CTimelapseOpLog::ResetPayload(a);
    EXPECT_EQ(a.Kind(), 0);
    // d, ev and evCopy are released by their destructors.
}

} // namespace

TEST(TimelapsePayload, EveryKindCopiesMovesAndReleasesItsRecord)
{
    std::set<int> kinds;
#define VESK_TEST_KIND(k, T)                                                                                 \
    Exercise<T>(k);                                                                                          \
    kinds.insert(k);
    VESK_OPLOG_PAYLOADS(VESK_TEST_KIND)
#undef VESK_TEST_KIND
    EXPECT_EQ(kinds.size(), 58u);
    EXPECT_EQ(*kinds.begin(), 1);
    EXPECT_EQ(*kinds.rbegin(), 58);
}

// Kind 0, kinds above 58 and a null record release nothing: a wrong kind must never free (or free as the
// wrong type) what it does not own.
TEST(TimelapsePayload, UnknownKindsReleaseNothing)
{
    int notOwned = 0;
    for (int kind : {0, 59, 200, 255})
        EXPECT_FALSE(NReleaseTimelapseRecord(uint8_t(kind), &notOwned)) << kind;
    EXPECT_FALSE(NReleaseTimelapseRecord(3, nullptr));
    EXPECT_EQ(NCopyTimelapseRecord(59, &notOwned), nullptr);

    TimelapsePayload empty;
    CTimelapseOpLog::ResetPayload(empty);
    EXPECT_EQ(empty.Kind(), 0);
    TimelapsePayload copy(empty);
    EXPECT_TRUE(copy.Empty());
}

// 65 codes, code 26 unused, 58 kinds; the rows that share kind 1 and a few others pinned.
TEST(TimelapsePayload, EventCodesMapToTheirPayloadKinds)
{
    std::set<int> kinds;
    int codes = 0;
    for (int code = 0; code <= 255; ++code) {
        const uint8_t kind = NTimelapsePayloadKindOf(uint8_t(code));
        if (kind == 0) continue;
        ++codes;
        kinds.insert(kind);
        EXPECT_LE(code, 65);
    }
    EXPECT_EQ(codes, 64);
    EXPECT_EQ(kinds.size(), 58u);
    EXPECT_EQ(NTimelapsePayloadKindOf(26), 0);
    EXPECT_EQ(NTimelapsePayloadKindOf(0), 0);
    const std::pair<TimelapseEventType, int> rows[] = {
        {TimelapseEventType::ToolChanged, 2},
        {TimelapseEventType::BrushStroke, 3},
        {TimelapseEventType::Undo, 1},
        {TimelapseEventType::Redo, 1},
        {TimelapseEventType::Copy, 1},
        {TimelapseEventType::SelectAll, 1},
        {TimelapseEventType::Deselect, 1},
        {TimelapseEventType::SelectInverse, 1},
        {TimelapseEventType::LiquifyCommitted, 1},
        {TimelapseEventType::LayerCreated, 20},
        {TimelapseEventType::LayerDuplicated, 21},
        {TimelapseEventType::LayerActivated, 26},
        {TimelapseEventType::LayerSelected, 27},
        {TimelapseEventType::FilterGradientMap, 49},
        {TimelapseEventType::LayerReference, 53},
        {TimelapseEventType::LayerFolderOpen, 54},
        {TimelapseEventType::FillLassoFast, 58},
    };
    for (const auto& [type, kind] : rows)
        EXPECT_EQ(NTimelapsePayloadKindOf(uint8_t(type)), kind) << int(type);
    EXPECT_EQ(int(TimelapseEventType::LayerDuplicated), 27);
    EXPECT_EQ(int(TimelapseEventType::FillLassoFast), 65);
    EXPECT_EQ(TTimelapsePayloadKind<StrokePayload>::kKind, 3);
    EXPECT_EQ(TTimelapsePayloadKind<FillLassoFastPayload>::kKind, 58);
}
