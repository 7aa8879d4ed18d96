// The records of a document's operation log: event type codes, payload kinds and one record type per kind.
//
// Two lists define everything: VESK_OPLOG_EVENTS (event code, name, payload kind) and VESK_OPLOG_PAYLOADS
// (payload kind, record type). The enum, the code-to-kind table and the payload's copy, move and release
// are derived from them, so a record type gets its kind in exactly one place and its fields in one struct.
// Points are stored as pairs of 32-bit floats, strings as UTF-8 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vesk {

// clang-format off
// Event code, enum name, payload kind. Code 26 is never produced.
#define VESK_OPLOG_EVENTS(X) \
    X(1, ToolChanged, 2) X(2, BrushStroke, 3) X(3, Undo, 1) X(4, Redo, 1) X(5, Cut, 4) X(6, Copy, 1) \
    X(7, Paste, 5) X(8, ShapeDraw, 6) X(9, Gradient, 7) X(10, Text, 8) X(11, FillBucket, 9) \
    X(12, FillLasso, 10) X(13, SelectPolygon, 11) X(14, SelectLasso, 12) X(15, SelectRect, 13) \
    X(16, SelectEllipse, 14) X(17, SelectSuperEllipse, 15) X(18, SelectWand, 16) X(19, SelectMove, 17) \
    X(20, SelectAll, 1) X(21, Deselect, 1) X(22, SelectInverse, 1) X(23, Transform, 18) \
    X(24, TransformMove, 19) X(25, LayerCreated, 20) X(27, LayerDuplicated, 21) X(28, LayerReordered, 22) \
    X(29, LayerRenamed, 23) X(30, LayerMove, 24) X(31, LayerFill, 25) X(32, LayerActivated, 26) \
    X(33, LayerSelected, 27) X(34, LayersRemoved, 28) X(35, LayerMergedDown, 29) \
    X(36, LayerMergedSelected, 30) X(37, LayerCombineInFolder, 31) X(38, LayerClear, 32) \
    X(39, LayerVisibility, 33) X(40, LayerOpacity, 34) X(41, LayerBlendMode, 35) X(42, LayerClipping, 36) \
    X(43, LayerProtectAlpha, 37) X(44, LayerLocked, 38) X(45, BackgroundColor, 39) \
    X(46, BackgroundVisibility, 40) X(47, Mirror, 41) X(48, BrushAlign, 42) X(49, BrushSymmetry, 43) \
    X(50, FilterBrightness, 44) X(51, FilterHSV, 45) X(52, FilterGaussBlur, 46) X(53, FilterUnsharpMask, 47) \
    X(54, FilterChromaticAberration, 48) X(55, FilterGradientMap, 49) X(56, CanvasResize, 50) \
    X(57, ImageLayerAdded, 51) X(58, TextLayerRasterized, 52) X(59, LayerReference, 53) \
    X(60, LiquifyCommitted, 1) X(61, LayerFolderOpen, 54) X(62, LayerEffect, 55) X(63, LayerMask, 56) \
    X(64, LayerOperation, 57) X(65, FillLassoFast, 58)

// Payload kind, record type.
#define VESK_OPLOG_PAYLOADS(X) \
    X(1, EmptyPayload) X(2, ToolChangedPayload) X(3, StrokePayload) X(4, CutPayload) X(5, PastePayload) \
    X(6, ShapeDrawPayload) X(7, GradientPayload) X(8, TextPayload) X(9, FillBucketPayload) \
    X(10, FillLassoPayload) X(11, SelectPolygonPayload) X(12, SelectLassoPayload) X(13, SelectRectPayload) \
    X(14, SelectEllipsePayload) X(15, SelectSuperEllipsePayload) X(16, SelectWandPayload) \
    X(17, SelectMovePayload) X(18, TransformPayload) X(19, TransformMovePayload) \
    X(20, LayerCreatedPayload) X(21, LayerDuplicatedPayload) X(22, LayerReorderedPayload) \
    X(23, LayerRenamedPayload) X(24, LayerMovePayload) X(25, LayerFillPayload) \
    X(26, LayerActivatedPayload) X(27, LayerSelectedPayload) X(28, LayersRemovedPayload) \
    X(29, LayerMergedDownPayload) X(30, LayerMergedSelectedPayload) X(31, LayerCombineInFolderPayload) \
    X(32, LayerClearPayload) X(33, LayerVisibilityPayload) X(34, LayerOpacityPayload) \
    X(35, LayerBlendModePayload) X(36, LayerClippingPayload) X(37, LayerProtectAlphaPayload) \
    X(38, LayerLockedPayload) X(39, BackgroundColorPayload) X(40, BackgroundVisibilityPayload) \
    X(41, MirrorPayload) X(42, BrushAlignPayload) X(43, BrushSymmetryPayload) \
    X(44, FilterBrightnessPayload) X(45, FilterHSVPayload) X(46, FilterGaussBlurPayload) \
    X(47, FilterUnsharpMaskPayload) X(48, FilterChromaticAberrationPayload) \
    X(49, FilterGradientMapPayload) X(50, CanvasResizePayload) X(51, ImageLayerAddedPayload) \
    X(52, TextLayerRasterizedPayload) X(53, LayerReferencePayload) X(54, LayerFolderOpenPayload) \
    X(55, LayerEffectPayload) X(56, LayerMaskPayload) X(57, LayerOperationPayload) \
    X(58, FillLassoFastPayload)
// clang-format on

enum class TimelapseEventType : uint8_t {
#define VESK_OPLOG_ENUM(code, name, kind) name = code,
    VESK_OPLOG_EVENTS(VESK_OPLOG_ENUM)
#undef VESK_OPLOG_ENUM
};

constexpr uint8_t kTimelapsePayloadKindMax = 58;
constexpr uint8_t kTimelapseEventCodeMax = 65;

// The payload kind an event code carries; 0 for code 0, 26 and codes above 65.
constexpr uint8_t NTimelapsePayloadKindOf(uint8_t code)
{
    switch (code) {
#define VESK_OPLOG_CASE(c, name, kind)                                                                       \
    case c:                                                                                                  \
        return kind;
        VESK_OPLOG_EVENTS(VESK_OPLOG_CASE)
#undef VESK_OPLOG_CASE
    default:
        return 0;
    }
}

// A point as a payload stores it.
struct TTimelapsePoint
{
    float x = 0;
    float y = 0;
    bool operator==(const TTimelapsePoint&) const = default;
};
using TTimelapsePoints = std::vector<TTimelapsePoint>;

// Settings records owned by payloads, copied from the shared tool settings when the edit is committed.
// The shape tools' settings (doubles narrowed).
struct TimelapseShapeDrawParam
{
    float frameWidth = 0;
    bool fromCenter = false;
    bool constrain = false;
    bool roundCorner = false;
    float roundness = 0; // percent / 100
    int32_t opacity = 0;
    bool operator==(const TimelapseShapeDrawParam&) const = default;
};
// Reference: 0 the canvas, 1 the active layer, 2 the specified layers.
struct TimelapseFillBucketParam
{
    bool drag = false;
    bool erase = false;
    bool protectBlack = false;
    bool antiAlias = false;
    int32_t expand = 0;
    int32_t gap = 0; // 0 when gap closing is off
    int32_t tolerance = 0;
    int32_t reference = 0;
    bool operator==(const TimelapseFillBucketParam&) const = default;
};
struct TimelapseSelectWandParam
{
    int32_t expand = 0;
    int32_t tolerance = 0;
    int32_t gap = 0;
    int32_t reference = 0;
    bool antiAlias = false;
    bool flag1 = false; // set by nothing
    bool flag2 = false;
    bool operator==(const TimelapseSelectWandParam&) const = default;
};
struct TimelapseFillLassoParam
{
    bool antiAlias = false;
    int32_t expand = 0;
    int32_t gap = 0;
    int32_t tolerance = 0;
    int32_t reference = 0;
    bool closed = false;
    bool skipNarrow = false;
    uint8_t opacity = 0;
    int32_t closedTarget = 0; // 0 transparent or white, 1 transparent, 2 white, 3 all
    bool erase = false;
    bool operator==(const TimelapseFillLassoParam&) const = default;
};
struct TimelapseFillLassoFastParam
{
    TimelapseFillLassoParam lasso;
    int32_t fastMode = 0;
    bool fastFlag = true;
    bool exclusion = true;
    bool operator==(const TimelapseFillLassoFastParam&) const = default;
};
// The custom-gradient settings of a gradient event, without its stops. Type 0 linear, 1 radial, 2 conic;
// spread 0 pad, 1 repeat, 2 reflect.
struct TimelapseGradientData
{
    bool present = false;
    int32_t type = 0;
    int32_t spread = 0;
    bool antiAlias = true;
    int32_t hue = 0;
    int32_t repeat = 1;
    bool operator==(const TimelapseGradientData&) const = default;
};
// One colour stop of a gradient or gradient map: the colour type is 2 (a specified colour) once converted.
// Interpolation 0 flat, 1 linear, 2 smooth50, 3 smooth, 4 cubic, 5 quint.
struct TimelapseColorStop
{
    float position = 0;
    uint32_t colorType = 2;
    uint32_t color = 0;
    float alpha = 0;
    uint32_t interp = 0;
    bool operator==(const TimelapseColorStop&) const = default;
};
// The plain settings of a text event (doubles narrowed to 32-bit floats). Unit 0 points, 1 pixels.
struct TimelapseTextSettings
{
    uint32_t fontCode = 0;
    bool bold = false, italic = false, strike = false, underline = false;
    bool vertical = false;
    int32_t unit = 0;
    float charSize = 0, charMargin = 0, lineMargin = 0;
    int32_t align = 0;
    bool antiAlias = false;
    uint8_t style[4] = {};
    float rotation = 0;
    uint32_t edgeColor = 0, edgeWidth = 0;
    int64_t extra1 = 0;
    uint32_t edgeColor2 = 0, edgeWidth2 = 0;
    int64_t extra2 = 0;
    bool operator==(const TimelapseTextSettings&) const = default;
};

// The curve of an input control as a stroke records it: control points x0, y0, x1, y1, ... (empty when
// the curve is off or linear).
struct TimelapseInputControlValue
{
    bool enabled = false;
    std::vector<double> points;
    bool operator==(const TimelapseInputControlValue&) const = default;
};
struct TimelapseTipAssetValue
{
    uint32_t tipType = 0;
    uint32_t assetId = 0;
    bool operator==(const TimelapseTipAssetValue&) const = default;
};
struct TimelapseTextureAssetValue
{
    uint32_t assetId = 0;
    float effect = 0;
    int32_t operation = 0;
    int32_t brightness = 0;
    int32_t contrast = 0;
    bool invert = false;
    float sizeMul = 0;
    bool operator==(const TimelapseTextureAssetValue&) const = default;
};

// One brush parameter of a stroke event. The value's tag is its alternative's index: 0 none, 1 double
// (stored as a float), 2 uint64, 3 bool, 4 int32, 5 uint32, 6 input control, 7 tip, 8 texture.
struct StrokeParamEntry
{
    using TValue =
        std::variant<std::monostate, float, uint64_t, bool, int32_t, uint32_t, TimelapseInputControlValue,
                     TimelapseTipAssetValue, TimelapseTextureAssetValue>;
    uint8_t type = 0; // the brush parameter code
    TValue value;
    uint8_t Tag() const { return static_cast<uint8_t>(value.index()); }
    bool operator==(const StrokeParamEntry&) const = default;
};

// The payload records, in kind order. Each kind is its own type, even where two share their fields.
struct EmptyPayload
{
};
struct ToolChangedPayload
{
    int32_t v0 = 0, v1 = 0, v2 = 0;
    uint8_t lassoPresent = 0; // 1 only from the lasso form of the hook
    uint8_t lasso = 0;
    int32_t lassoValue = 0;
};
struct StrokePayload
{
    std::vector<StrokeParamEntry> params; // what changed since the last recorded stroke
    // One entry per sample, all four of the same length. dt: ms since the previous sample, 0 for the first.
    std::vector<int32_t> dt;
    std::vector<float> x, y, pressure;
};
struct CutPayload
{
    bool flag = false;
};
struct PastePayload
{
    uint32_t assetId = 0;
    int32_t bits = 32;
    int32_t clipboardType = 0;
    int32_t x = 0, y = 0;
};
struct ShapeDrawPayload
{
    int32_t kind = 0;
    float x = 0, y = 0, w = 0, h = 0, screenW = 0, screenH = 0;
    TTimelapsePoints points;
    uint32_t color = 0;
    std::optional<TimelapseShapeDrawParam> param;
    double rotation = 0;
};
struct GradientPayload
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t v0 = 0, v1 = 0, v2 = 0;
    uint32_t color0 = 0, color1 = 0;
    TimelapseGradientData gradient;
    std::vector<TimelapseColorStop> stops;
};
struct TextPayload
{
    int32_t v0 = 0, v1 = 0, v2 = 0;
    std::string font;
    TimelapseTextSettings settings;
    std::vector<std::string> lines;
    std::string text;
};
struct FillBucketPayload
{
    int32_t x = 0, y = 0;
    uint32_t value = 0;
    std::optional<TimelapseFillBucketParam> param;
};
struct FillLassoPayload
{
    TTimelapsePoints points;
    uint32_t color = 0;
    std::optional<TimelapseFillLassoParam> param;
};
struct SelectPolygonPayload
{
    TTimelapsePoints points;
    int32_t op = 0;
    bool rounding = false;
};
struct SelectLassoPayload
{
    TTimelapsePoints points;
    int32_t op = 0;
};
struct SelectRectPayload
{
    float x = 0, y = 0, w = 0, h = 0, screenW = 0, screenH = 0;
    int32_t op = 0;
    double rotation = 0;
};
struct SelectEllipsePayload
{
    float x = 0, y = 0, w = 0, h = 0, screenW = 0, screenH = 0;
    int32_t op = 0;
    double rotation = 0;
};
struct SelectSuperEllipsePayload
{
    float x = 0, y = 0, w = 0, h = 0, screenW = 0, screenH = 0;
    float rounding = 0;
    int32_t op = 0;
    double rotation = 0;
};
struct SelectWandPayload
{
    int32_t x = 0, y = 0;
    int32_t op = 0;
    std::optional<TimelapseSelectWandParam> param;
};
struct SelectMovePayload
{
    int32_t dx = 0, dy = 0;
};
struct TransformPayload
{
    int32_t kind = 0; // 0 rotate and zoom, 1 free corners, 2 mesh
    float angle = 0;
    bool flipX = false, flipY = false;
    float zoomX = 0, zoomY = 0;
    int32_t filter = 0;
    bool center = false, movePart = false, created = false;
    int32_t meshColumns = 0, meshRows = 0;
    bool perspective = false;
    TTimelapsePoints corners;
    TTimelapsePoints mesh;
    float x = 0, y = 0, w = 0, h = 0;
};
struct TransformMovePayload
{
    int32_t dx = 0, dy = 0;
};
struct LayerCreatedPayload
{
    int32_t referenceId = -1;
    int32_t zero = 0;
    std::string name; // always empty
    int32_t addType = 0;
};
struct LayerDuplicatedPayload
{
};
struct LayerReorderedPayload
{
    int32_t belowId = -1, movedId = -1, parentId = -1;
};
struct LayerRenamedPayload
{
    int32_t id = 0;
    std::string name;
};
struct LayerMovePayload
{
    int32_t dx = 0, dy = 0;
};
struct LayerFillPayload
{
    uint32_t color = 0;
};
struct LayerActivatedPayload
{
    int32_t id = 0;
};
struct LayerSelectedPayload
{
    std::vector<int32_t> ids;
};
struct LayersRemovedPayload
{
};
struct LayerMergedDownPayload
{
};
struct LayerMergedSelectedPayload
{
};
struct LayerCombineInFolderPayload
{
};
struct LayerClearPayload
{
};
struct LayerVisibilityPayload
{
    bool on = false;
};
struct LayerOpacityPayload
{
    int32_t opacity = 0;
};
struct LayerBlendModePayload
{
    int32_t mode = 0;
};
struct LayerClippingPayload
{
    bool on = false;
};
struct LayerProtectAlphaPayload
{
    bool on = false;
};
struct LayerLockedPayload
{
    bool on = false;
};
struct BackgroundColorPayload
{
    uint32_t color = 0;
};
struct BackgroundVisibilityPayload
{
    bool on = false;
};
struct MirrorPayload
{
    bool on = false;
};
struct BrushAlignPayload
{
    int32_t v0 = 0;
    float f0 = 0;
    int32_t v1 = 0;
    bool b0 = false;
    float f1 = 0, f2 = 0;
};
struct BrushSymmetryPayload
{
    uint64_t raw0 = 0;
    int32_t v0 = 0;
    float f0 = 0, f1 = 0;
    int32_t v1 = 0;
    bool b0 = false;
    uint64_t raw1 = 0;
    bool b1 = false;
    float f[6] = {};
};
struct FilterBrightnessPayload
{
    float a = 0, b = 0;
};
struct FilterHSVPayload
{
    float h = 0, s = 0, v = 0;
};
struct FilterGaussBlurPayload
{
    float radius = 0;
};
struct FilterUnsharpMaskPayload
{
    float a = 0, b = 0;
};
struct FilterChromaticAberrationPayload
{
    float a = 0, b = 0;
};
struct FilterGradientMapPayload
{
    TimelapseGradientData gradient;
    std::vector<TimelapseColorStop> stops;
};
struct CanvasResizePayload
{
    int32_t v[5] = {};
    bool flag = false;
};
struct ImageLayerAddedPayload
{
    uint32_t assetId = 0;
};
struct TextLayerRasterizedPayload
{
    uint32_t assetId = 0;
    int32_t value = 0;
};
struct LayerReferencePayload
{
    int32_t id = 0;
};
struct LayerFolderOpenPayload
{
    int32_t id = 0;
    uint32_t open = 0; // the flag widened
};
struct LayerEffectPayload
{
    int32_t v[4] = {};
};
struct LayerMaskPayload
{
    int32_t value = 0;
    uint32_t flag = 0; // widened
};
struct LayerOperationPayload
{
    int32_t a = 0, b = 0;
};
struct FillLassoFastPayload
{
    TTimelapsePoints points;
    uint32_t color = 0;
    std::optional<TimelapseFillLassoFastParam> param;
    TTimelapsePoints exclusion;
};

template <class T> struct TTimelapsePayloadKind
{
    static constexpr uint8_t kKind = 0;
};
#define VESK_OPLOG_KIND(k, T)                                                                                \
    template <> struct TTimelapsePayloadKind<T>                                                              \
    {                                                                                                        \
        static constexpr uint8_t kKind = k;                                                                  \
    };
VESK_OPLOG_PAYLOADS(VESK_OPLOG_KIND)
#undef VESK_OPLOG_KIND

// Releases a record of the kind; false (releasing nothing) for kind 0, kinds above 58 or a null record.
bool NReleaseTimelapseRecord(uint8_t kind, void* record) noexcept;
// A deep copy of a record of the kind (null for kind 0 or above 58). May throw std::bad_alloc.
void* NCopyTimelapseRecord(uint8_t kind, const void* record);

// A tagged owning pointer to one payload record. Copying copies the record deeply, moving leaves the
// source empty (kind 0), destroying releases the record by its kind.
class TimelapsePayload
{
public:
    TimelapsePayload() = default;
    // May throw std::bad_alloc, leaving nothing allocated.
    template <class T>
    requires(TTimelapsePayloadKind<std::remove_cvref_t<T>>::kKind != 0) explicit TimelapsePayload(T&& record)
    {
        using R = std::remove_cvref_t<T>;
        data = new R(std::forward<T>(record));
        kind = TTimelapsePayloadKind<R>::kKind;
    }
    TimelapsePayload(const TimelapsePayload& other) : data(NCopyTimelapseRecord(other.kind, other.data))
    {
        kind = data ? other.kind : 0;
    }
    TimelapsePayload(TimelapsePayload&& other) noexcept : kind(other.kind), data(other.data)
    {
        other.kind = 0;
        other.data = nullptr;
    }
    TimelapsePayload& operator=(const TimelapsePayload& other)
    {
        if (this != &other) {
            TimelapsePayload copy(other);
            Swap(copy);
        }
        return *this;
    }
    TimelapsePayload& operator=(TimelapsePayload&& other) noexcept
    {
        if (this != &other) {
            Reset();
            Swap(other);
        }
        return *this;
    }
    ~TimelapsePayload() { Reset(); }

    // Releases the record by its kind and leaves kind 0; doing it again releases nothing.
    void Reset() noexcept
    {
        NReleaseTimelapseRecord(kind, data);
        kind = 0;
        data = nullptr;
    }
    void Swap(TimelapsePayload& other) noexcept
    {
        std::swap(kind, other.kind);
        std::swap(data, other.data);
    }

    uint8_t Kind() const { return kind; }
    bool Empty() const { return data == nullptr; }
    // The record when the payload holds one of type T, else null.
    template <class T> T* As()
    {
        return kind == TTimelapsePayloadKind<T>::kKind && kind != 0 ? static_cast<T*>(data) : nullptr;
    }
    template <class T> const T* As() const
    {
        return kind == TTimelapsePayloadKind<T>::kKind && kind != 0 ? static_cast<const T*>(data) : nullptr;
    }

private:
    uint8_t kind = 0;
    void* data = nullptr;
};

// One entry of the log.
struct TimelapseEvent
{
    uint8_t type = 0; // a TimelapseEventType code
    int64_t time = 0; // ms since the Unix epoch
    TimelapsePayload payload;
};

} // namespace vesk
