/*
 * Builds the log's stroke events, keeps its asset table and supplies its clock. The first
 * BrushStroke call of a stroke collects the changed brush settings, appends an event with them and
 * the first sample, and marks the stroke open; later calls add samples to that event until
 * StrokeEnd closes it. The open event is found through activeStrokeIndex, and sample times are
 * differences from lastSampleTime, so both have a meaning just while strokeActive is set. Images
 * are stored once per key, and events refer to them by id.
 */
#include "formats/oplog/oplog.h"

#include <chrono>
#include <limits>
#include <memory>
#include <new>

#include <xxhash.h>

namespace vesk {

namespace {

// Overload resolution picks the exact alternative, so a flag is passed on as a bool and does not
// turn into a number.
StrokeParamEntry::TValue ToStoredValue(const CTimelapseOpLog::BrushParamChange& change)
{
    using R = StrokeParamEntry::TValue;
    struct Visit
    {
        R operator()(double v) const { return static_cast<float>(v); }
        R operator()(uint64_t v) const { return v; }
        R operator()(bool v) const { return v; }
        R operator()(int32_t v) const { return v; }
        R operator()(uint32_t v) const { return v; }
        R operator()(const CTimelapseOpLog::InputControlParams& v) const
        {
            return TimelapseInputControlValue{v.enabled, v.points};
        }
        // The bytes stay behind: the stored value refers to the image by its asset id, here and
        // for textures.
        R operator()(const CTimelapseOpLog::TipAssetParams& v) const
        {
            return TimelapseTipAssetValue{v.tipType, v.assetId};
        }
        R operator()(const CTimelapseOpLog::TextureAssetParams& v) const
        {
            return TimelapseTextureAssetValue{
                v.assetId, static_cast<float>(v.effect), v.operation, v.brightness, v.contrast,
                v.invert,  static_cast<float>(v.sizeMul)};
        }
    };
    return std::visit(Visit{}, change.value);
}

// A gap between samples is stored in 32 bits: at one tick per ms it may reach 2147483647, about
// 24.8 days, in either direction.
bool FitsInt32(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

std::unique_ptr<CTimelapseLog> MakeOpLog()
{
    return std::make_unique<CTimelapseOpLog>();
}

} // namespace

// This is the wall clock, which can be set back, so differences between two readings may be
// negative.
int64_t CTimelapseOpLog::NowEpochMs()
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return static_cast<int64_t>(us / 1000);
}

CTimelapseOpLog::CTimelapseOpLog()
{
    assetIndex.max_load_factor(1.0f);
}

CTimelapseOpLog::~CTimelapseOpLog()
{
    assetIndex.clear();
    assets.clear();
    // Payloads go from the newest event back. Each is left at kind 0, so the vector's own
    // destruction finds nothing more to release.
    for (size_t i = events.size(); i > 0; --i)
        ResetPayload(events[i - 1].payload);
}

void CTimelapseOpLog::ResetPayload(TimelapsePayload& payload) noexcept
{
    payload.Reset();
}

void CTimelapseOpLog::AppendEvent(TimelapseEventType type, int64_t time, TimelapsePayload&& payload) noexcept
{
    // Failure is not reported. A caller that must know compares events.size() before and after, as
    // RecordBrushStroke does.
    try {
        events.push_back(TimelapseEvent{static_cast<uint8_t>(type), time, std::move(payload)});
    } catch (...) {
        // push_back gives the strong guarantee: the log is as it was; the payload is released by its owner.
    }
}

// Bytes are not compared later, so equal keys count as the same asset. The same bytes under two
// types make two assets.
CTimelapseOpLog::AssetKey CTimelapseOpLog::MakeAssetKey(AssetType type, const std::vector<uint8_t>& bytes)
{
    return AssetKey{type, bytes.size(), XXH64(bytes.data(), bytes.size(), 0)};
}

uint32_t CTimelapseOpLog::RegisterAsset(const AssetKey& key, std::vector<uint8_t>&& bytes)
{
    if (key.size == 0) return kNoAsset;
    // The lookup precedes the length check, so a caller holding a known key may pass empty bytes
    // and still get the id.
    if (auto it = assetIndex.find(key); it != assetIndex.end()) return it->second;
    if (bytes.size() != key.size) return kNoAsset;
    const uint32_t id = static_cast<uint32_t>(assetIdBase + assets.size());
    try {
        // An empty record goes in first, so everything that may need memory is done before the
        // caller's bytes are taken.
        assets.push_back(AssetRecord{key.type, std::vector<uint8_t>()});
        try {
            assetIndex.emplace(key, id);
        } catch (...) {
            // Without this the list would hold a record that no key leads to.
            assets.pop_back();
            throw;
        }
    } catch (const std::bad_alloc&) {
        return kNoAsset;
    }
    assets.back().bytes = std::move(bytes);
    return id;
}

uint32_t CTimelapseOpLog::RegisterAsset(AssetType type, std::vector<uint8_t>&& bytes)
{
    if (bytes.empty()) return kNoAsset;
    const AssetKey key = MakeAssetKey(type, bytes);
    return RegisterAsset(key, std::move(bytes));
}

// Replaces an id the key already had. Later RegisterAsset calls with the same bytes return this id
// and add no record.
void CTimelapseOpLog::RegisterSavedAsset(uint64_t id, AssetType type, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) return;
    try {
        assetIndex[MakeAssetKey(type, bytes)] = static_cast<uint32_t>(id);
    } catch (const std::bad_alloc&) {
    }
}

// The event is looked up by index on each call, because appending other events can move the list
// and leave a kept pointer dangling.
StrokePayload* CTimelapseOpLog::ActiveStroke()
{
    if (activeStrokeIndex >= events.size()) return nullptr;
    TimelapseEvent& ev = events[activeStrokeIndex];
    if (ev.type != static_cast<uint8_t>(TimelapseEventType::BrushStroke)) return nullptr;
    return ev.payload.As<StrokePayload>();
}

void CTimelapseOpLog::AppendSample(StrokePayload& s, int32_t dt, double x, double y, double pressure)
{
    // All four arrays keep one length: a failed append takes back the ones made before it.
    const size_t n = s.dt.size();
    try {
        s.dt.push_back(dt);
        s.x.push_back(static_cast<float>(x));
        s.y.push_back(static_cast<float>(y));
        s.pressure.push_back(static_cast<float>(pressure));
    } catch (const std::bad_alloc&) {
        // If pressure cannot grow, the other three hold n + 1 entries and drop back to n.
        // Shrinking needs no memory.
        s.dt.resize(n);
        s.x.resize(n);
        s.y.resize(n);
        s.pressure.resize(n);
        throw;
    }
}

// The control is read just for the first sample, so settings changed during a stroke are recorded
// with the next one.
void CTimelapseOpLog::RecordBrushStroke(double x, double y, double pressure, const CDovidControl* control)
{
    if (strokeActive) {
        StrokePayload* s = ActiveStroke();
        if (!s) return;
        const int64_t now = Now();
        const int64_t delta = now - lastSampleTime;
        if (!FitsInt32(delta)) return;
        try {
            AppendSample(*s, static_cast<int32_t>(delta), x, y, pressure);
        } catch (const std::bad_alloc&) {
            return;
        }
        // Moves on just after the sample is stored. With samples at 1000, 1010 and 1025 the
        // differences are 0, 10 and 15; if memory fails for the second, the third stores 25.
        lastSampleTime = now;
        return;
    }
    // The diff state counts the collected changes as recorded; when the stroke event that carries them
    // is not appended after all, it forgets them, so that the next stroke records the whole state.
    try {
        std::vector<BrushParamChange> changes;
        CollectBrushParamChanges(changes, control);
        StrokePayload stroke;
        stroke.params.reserve(changes.size());
        for (const BrushParamChange& c : changes)
            stroke.params.push_back(StrokeParamEntry{c.type, ToStoredValue(c)});
        // The first sample has difference 0, since the event's own time is its time.
        AppendSample(stroke, 0, x, y, pressure);
        const int64_t now = Now();
        TimelapsePayload payload(std::move(stroke));
        const size_t before = events.size();
        AppendEvent(TimelapseEventType::BrushStroke, now, std::move(payload));
        if (events.size() == before) {
            ResetBrushParamDiffState();
            return;
        }
        // The stroke opens only once its event is in the list; before is that event's index.
        strokeActive = true;
        activeStrokeIndex = before;
        lastSampleTime = now;
    } catch (const std::bad_alloc&) {
        ResetBrushParamDiffState();
    }
}

// The stroke closes even when its last sample cannot be stored.
void CTimelapseOpLog::RecordStrokeEnd(double x, double y, double pressure)
{
    if (!strokeActive) return;
    if (StrokePayload* s = ActiveStroke()) {
        const int64_t delta = Now() - lastSampleTime;
        if (FitsInt32(delta)) {
            try {
                AppendSample(*s, static_cast<int32_t>(delta), x, y, pressure);
            } catch (const std::bad_alloc&) {
            }
        }
    }
    strokeActive = false;
    lastSampleTime = 0;
}

void CTimelapseOpLog::RecordStrokeEnd()
{
    if (!strokeActive) return;
    strokeActive = false;
    lastSampleTime = 0;
}

// Ends in the same state as RecordStrokeEnd without a point, whether or not a stroke is open; the
// event stays in the log.
void CTimelapseOpLog::FinalizeStroke()
{
    strokeActive = false;
    lastSampleTime = 0;
}

void CTimelapseOpLog::DiscardActiveStroke()
{
    if (!strokeActive) return;
    if (activeStrokeIndex < events.size()) {
        // With the stroke at index 5 of 8 events, events 7, 6 and 5 are released and then erased.
        // Assets they registered stay, because ids are positions in the asset list.
        for (size_t i = events.size(); i > activeStrokeIndex; --i)
            ResetPayload(events[i - 1].payload);
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(activeStrokeIndex), events.end());
    }
    // The removed event carried changes that the diff state counts as recorded, so the next stroke
    // must record the whole state again.
    ResetBrushParamDiffState();
    strokeActive = false;
    lastSampleTime = 0;
}

void CTimelapseOpLog::BrushStroke(double x, double y, double pressure, const CDovidControl* c)
{
    RecordBrushStroke(x, y, pressure, c);
}

void CTimelapseOpLog::StrokeEnd(bool hasPoint, double x, double y, double pressure)
{
    if (hasPoint)
        RecordStrokeEnd(x, y, pressure);
    else
        RecordStrokeEnd();
}

void NInstallTimelapseOpLog()
{
    NSetTimelapseLogFactory(&MakeOpLog);
}

} // namespace vesk
