// A document's operation log: a time-stamped list of pen strokes with their samples and changed brush
// settings, committed edits with their parameters, and the images those bring in, stored once as assets.
//
// The engine's TimelapseRecorder forwards its appenders here once start-up has called
// NInstallTimelapseOpLog: every engine made afterwards owns one of these logs. The log lives in memory only.
// It takes no lock: the callers serialise all calls for one document (they hold the document's lock).
// Recording never endangers the document: when memory runs out, the event being built is dropped and the
// log stays as it was.
#pragma once

#include "engine/document/timelapse_recorder.h"
#include "formats/oplog/oplog_payload.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vesk {

class CDovidControl;
class CBrushInputControl;
class CImage8;
class CImage32;
class CStrokeMaterial;
template <class T, int kTileSize> class CImageTile;

class CTimelapseOpLog : public CTimelapseLog
{
public:
    // The asset id that stands for no asset.
    static constexpr uint32_t kNoAsset = 0xFFFFFFFFu;

    enum class AssetType : uint8_t {
        Tip = 0,
        Texture = 1,
        PastedImage = 2,
        ImageLayer = 3,
        RasterizedText = 4,
    };
    // Identity of an asset: equal keys have the same type, size and XXH64 (seed 0) of the bytes.
    struct AssetKey
    {
        AssetType type = AssetType::Tip;
        uint64_t size = 0;
        uint64_t hash = 0;
        bool operator==(const AssetKey&) const = default;
    };
    struct AssetKeyHash
    {
        size_t operator()(const AssetKey& k) const { return static_cast<size_t>(k.hash); }
    };
    struct AssetRecord
    {
        AssetType type = AssetType::Tip;
        std::vector<uint8_t> bytes;
    };

    using PointF = CVector2<double>;
    using ShapeDrawParam = TimelapseShapeDrawParam;
    using FillBucketParam = TimelapseFillBucketParam;
    using SelectWandParam = TimelapseSelectWandParam;
    using FillLassoParam = TimelapseFillLassoParam;
    using FillLassoFastParam = TimelapseFillLassoFastParam;
    using GradientData = TimelapseGradientData;

    // Brush parameters as the diff of the brush state produces them; the alternative's index plus one is
    // the value's tag in the stroke event.
    struct InputControlParams
    {
        bool enabled = false;
        std::vector<double> points; // x0, y0, x1, y1, ...; empty when the curve is off or linear
    };
    struct TipAssetParams
    {
        uint32_t tipType = 0;
        uint32_t assetId = kNoAsset;
        std::vector<uint8_t> bytes; // stays empty
    };
    struct TextureAssetParams
    {
        std::vector<uint8_t> bytes; // stays empty
        uint32_t assetId = kNoAsset;
        double effect = 0;
        int32_t operation = 0;
        int32_t brightness = 0;
        int32_t contrast = 0;
        bool invert = false;
        double sizeMul = 0;
    };
    struct BrushParamChange
    {
        uint8_t type = 0; // the brush parameter code
        std::variant<double, uint64_t, bool, int32_t, uint32_t, InputControlParams, TipAssetParams,
                     TextureAssetParams>
            value;
    };

    // Brush parameter diff state (oplog_brush.cpp)
    struct BrushDiffState
    {
        bool initialised = false;
        bool liquify = false;
        // The last recorded value of every scalar parameter by its code (the seed keeps none); have false
        // until one was recorded.
        struct Last
        {
            bool have = false;
            std::variant<double, uint64_t, bool, int32_t, uint32_t> value;
        };
        Last last[60];
        // The pressure curve of an input control as last recorded (no points for a curve off or linear).
        struct Curve
        {
            bool have = false;
            bool enabled = false;
            std::vector<CVector2<double>> points;
        };
        Curve sizeControl, opacityControl, textureEffectControl;
        struct Tip
        {
            bool have = false;
            uint32_t type = 0;
            AssetKey key;
            int64_t version = 0; // the material's edit id
        } tip;
        struct Texture
        {
            bool have = false;
            AssetKey key{AssetType::Texture, 0, 0};
            double effect = 0;
            int32_t operation = 0;
            int32_t brightness = 0;
            int32_t contrast = 0;
            bool invert = false;
            double sizeMul = 0;
            int64_t version = 0; // the layer's two texture edit ids
            int64_t version2 = 0;
        } texture;
    };

    // The wall clock in ms since the Unix epoch (microseconds / 1000, truncated).
    using TClock = int64_t (*)();
    static int64_t NowEpochMs();

    CTimelapseOpLog();
    ~CTimelapseOpLog() override;
    CTimelapseOpLog(const CTimelapseOpLog&) = delete;
    CTimelapseOpLog& operator=(const CTimelapseOpLog&) = delete;

    // The clock events are stamped with; null restores NowEpochMs. For tests.
    void SetClock(TClock c) { clock = c; }
    int64_t Now() const { return clock ? clock() : NowEpochMs(); }

    const std::vector<TimelapseEvent>& Events() const { return events; }
    const std::vector<AssetRecord>& Assets() const { return assets; }
    bool StrokeActive() const { return strokeActive; }
    uint64_t ActiveStrokeIndex() const { return activeStrokeIndex; }
    const BrushDiffState& BrushState() const { return brushState; }

    // Releases the record by its kind and leaves kind 0 with no record; kinds 0 and above 58 release
    // nothing; a second call releases nothing.
    static void ResetPayload(TimelapsePayload& payload) noexcept;

    // Appends an event of the type stamped with time (taken when the hook started). Dropped, leaving
    // the log as it was, when memory runs out.
    void AppendEvent(TimelapseEventType type, int64_t time, TimelapsePayload&& payload) noexcept;
    // Builds the payload from the record and appends it; dropped when memory runs out.
    template <class T> void Append(TimelapseEventType type, int64_t time, T&& record) noexcept
    {
        try {
            AppendEvent(type, time, TimelapsePayload(std::forward<T>(record)));
        } catch (...) {
        }
    }

    // Assets. Ids are the asset id base plus the position in the asset list; kNoAsset for none.
    static AssetKey MakeAssetKey(AssetType type, const std::vector<uint8_t>& bytes);
    // Stores the bytes once under the key. kNoAsset for a key of size 0 or bytes of another length; a key
    // already known gives its id without touching bytes.
    uint32_t RegisterAsset(const AssetKey& key, std::vector<uint8_t>&& bytes);
    // kNoAsset for empty bytes.
    uint32_t RegisterAsset(AssetType type, std::vector<uint8_t>&& bytes);
    // Binds the bytes' key to id without storing them; empty bytes do nothing.
    void RegisterSavedAsset(uint64_t id, AssetType type, const std::vector<uint8_t>& bytes);
    uint64_t AssetIdBase() const { return assetIdBase; }

    // Pen strokes.
    void RecordBrushStroke(double x, double y, double pressure, const CDovidControl* control);
    void RecordStrokeEnd(double x, double y, double pressure);
    void RecordStrokeEnd();
    void FinalizeStroke();
    // Removes the open stroke event and everything recorded after it, and clears the brush diff state.
    void DiscardActiveStroke();

    // Asset image encodings (oplog_asset.cpp). Each encoder empties out first and gives false, with out
    // empty, for a missing or empty image. Decoders give false and leave the image unchanged for input
    // that does not match its layout exactly.
    static bool EncodeTipImageToBinary(const CStrokeMaterial* material, std::vector<uint8_t>& out);
    static bool EncodeTextureImageToBinary(const CImage8* image, std::vector<uint8_t>& out);
    static bool EncodeAssetImage32ToBinary(const CImage32* image, std::vector<uint8_t>& out);
    static bool EncodeAssetImageTile32ToBinary(const CImageTile<CImage32, 128>& image,
                                               std::vector<uint8_t>& out);
    static bool DecodeBinaryToTipImage(const std::vector<uint8_t>& bytes, CImage32& image);
    static bool DecodeBinaryToTextureImage(const std::vector<uint8_t>& bytes, CImage8& image);
    static bool DecodeAssetImage32ToBinary(const std::vector<uint8_t>& bytes, CImage32& image);

    // Brush parameter changes (oplog_brush.cpp)
    // The pressure curve of one input control against its last recorded state (codes 12, 13 and 44).
    static void CollectInputControlChange(std::vector<BrushParamChange>& out, uint8_t code,
                                          const CBrushInputControl& control, bool& have, bool& lastEnabled,
                                          std::vector<CVector2<double>>& lastPoints);
    void CollectBrushParamChanges(std::vector<BrushParamChange>& out, const CDovidControl* control);
    void ResetBrushParamDiffState();

    // History, clipboard, layer, document, tool and filter hooks (oplog_edit.cpp)
    // Each appends one event stamped when the hook starts; none reads the recording switch or touches an
    // open stroke. Doubles are narrowed to floats, flags stored as passed (widened where the record says).
    void LayerActivated(int layerID) override;
    void UndoCommitted() override;
    void RedoCommitted() override;
    void CutCommitted(bool wholeLayer) override;
    void CopyCommitted() override;
    void SelectAllCommitted() override;
    void DeselectCommitted() override;
    void SelectInverseCommitted() override;
    void LayerCreated(int addType, int referenceID) override;
    void LayerDupulicate() override;
    void LayerReordered(int belowID, int movedID, int parentID) override;
    void LayerRenamed(int id, const std::string& utf8Name) override;
    void LayerFillCommitted(uint32_t color) override;
    void LayerSelected(const std::vector<int>& ids) override;
    void LayersRemoved() override;
    void LayerMergedDown() override;
    void LayerMergedSelected() override;
    void LayerCombineInFolder() override;
    void LayerClear() override;
    void LayerVisibilityChanged(bool visible) override;
    void LayerOpacityChanged(int opacity) override;
    void LayerBlendModeChanged(int mode) override;
    void LayerClippingChanged(bool on) override;
    void LayerProtectAlphaChanged(bool on) override;
    void LayerLockedChanged(bool on) override;
    void LayerReferenceChanged(int id) override;
    void LiquifyCommitted() override;
    void LayerFolderOpenChanged(int id, bool open) override;
    void LayerEffectChanged(int a, int b, int c, int d) override;
    void LayerMaskChanged(int value, bool flag) override;
    void LayerOperationChanged(int a, int b) override;
    void BackgroundColorChanged(uint32_t color) override;
    void BackgroundVisibilityChanged(bool visible) override;
    void MirrorChanged(bool on) override;
    void CanvasResize(int a, int b, int c, int d, int e, bool flag) override;
    void ToolChanged(int a, int b, int c, bool lasso, bool lassoFlag, int lassoValue) override;
    void BrushAlignChanged(const BrushAlignChangedData& d) override;
    void BrushSymmetryChanged(const BrushSymmetryChangedData& d) override;
    void FilterBrightness(double a, double b) override;
    void FilterHSV(double h, double s, double v) override;
    void FilterGaussBlur(double radius) override;
    void FilterUnsharpMask(double a, double b) override;
    void FilterChromaticAberration(double a, double b) override;
    // The move tool's commit. Its appender belongs to the pointer's own block of the engine's recorder;
    // declared without override so that it overrides that entry wherever the block is present.
    void LayerMoveCommitted(int dx, int dy) override;

    // Selection, transform and shape hooks (oplog_geometry.cpp). Seven doubles: the drag box x, y, w, h, its
    // extent along the screen axes and the view rotation; stored as six 32-bit floats and a 64-bit rotation.
    // The hooks' point type is the engine's, so the FromControl hooks pass their lists on without a copy.
    static std::vector<PointF> ToPointF(const std::vector<CVector2<double>>& points) { return points; }
    // The points as a payload stores them: each coordinate narrowed to the nearest 32-bit float.
    static TTimelapsePoints NarrowPoints(const std::vector<PointF>& points);
    void RecordSelectWandCommitted(int x, int y, int op, const SelectWandParam& param);
    void RecordTransformCommitted(int kind, double rotation, bool flipX, bool flipY, double zoomX,
                                  double zoomY, int filter, bool center, bool movePart, bool created,
                                  int meshColumns, int meshRows, bool perspective,
                                  const std::vector<PointF>& corners, const std::vector<PointF>& mesh,
                                  double x, double y, double w, double h);
    void RecordShapeDrawCommitted(int kind, double x, double y, double w, double h, double rw, double rh,
                                  double rotation, const std::vector<PointF>& points, uint32_t color,
                                  const ShapeDrawParam& param);
    void ShapeDraw(int kind, double x, double y, double w, double h, double rw, double rh, double rotation,
                   const TPoints& points, uint32_t color, const CDovidControl* c) override;
    void SelectPolygon(const TPoints& points, int op, bool rounding) override;
    void SelectLasso(const TPoints& points, int op) override;
    void SelectRect(double x, double y, double w, double h, double rw, double rh, double rotation,
                    int op) override;
    void SelectEllipse(double x, double y, double w, double h, double rw, double rh, double rotation,
                       int op) override;
    void SelectSuperEllipse(double x, double y, double w, double h, double rw, double rh, double rotation,
                            double rounding, int op) override;
    void SelectWand(int x, int y, int op, const CDovidControl* c) override;
    void SelectMove(int dx, int dy) override;
    void TransformFromFloating(const CDovidViewFloating* f, int filter) override;
    void TransformMove(const CDovidViewFloating* f) override;

    // Fill, gradient, text and image hooks (oplog_fill.cpp).
    // The text event's record: the value, the position, the font in UTF-8, the plain settings (doubles kept
    // until the payload narrows them), the lines and the text.
    struct TextData
    {
        int32_t value = 0, x = 0, y = 0;
        std::string font;
        uint32_t fontCode = 0;
        bool bold = false, italic = false, strike = false, underline = false, vertical = false;
        int32_t unit = 0;
        double charSize = 0, charMargin = 0, lineMargin = 0;
        int32_t align = 0;
        bool antiAlias = false;
        uint8_t style[4] = {};
        double rotation = 0;
        uint32_t edgeColor = 0, edgeWidth = 0;
        int64_t extra1 = 0;
        uint32_t edgeColor2 = 0, edgeWidth2 = 0;
        int64_t extra2 = 0;
        std::vector<std::string> lines;
        std::string text;
    };
    // A custom gradient with its stops, position and alpha still 64-bit.
    struct GradientStopD
    {
        double position = 0;
        uint32_t colorType = 2;
        uint32_t color = 0;
        double alpha = 0;
        uint32_t interp = 0;
    };
    struct GradientDataD
    {
        GradientData plain;
        std::vector<GradientStopD> stops;
    };
    enum class ClipboardType : int32_t { Document = 0, Own = 1 };
    void RecordFillBucketCommitted(int x, int y, uint32_t color, const FillBucketParam& param);
    void RecordFillLassoCommitted(const std::vector<PointF>& points, uint32_t color,
                                  const FillLassoParam& param);
    void RecordFillLassoFastCommitted(const std::vector<PointF>& points, uint32_t color,
                                      const FillLassoFastParam& param, const std::vector<PointF>& exclusion);
    // data may be null: no custom part.
    void RecordGradientCommitted(double x0, double y0, double x1, double y1, int mode, int v1, int v2,
                                 uint32_t foreground, uint32_t background, const GradientDataD* data);
    void RecordTextCommitted(const TextData& data);
    void FillBucket(int x, int y, uint32_t color, const CDovidControl* c) override;
    void FillLasso(const TPoints& points, uint32_t color, const CDovidControl* c) override;
    void FillLassoFast(const TPoints& points, uint32_t color, const CDovidControl* c,
                       const TPoints& exclusion) override;
    void Gradient(double x0, double y0, double x1, double y1, const CDovidControl* c) override;
    void FilterGradientMap(const CGradMapMaker& maker, const CDovidControl* c) override;
    void TextFromBalloon(int value, double x, double y, const CTextBalloon& balloon,
                         const std::string& text) override;
    void PasteCommitted(const CImage32* image, int clipboardType, int x, int y) override;
    void ImageLayerAdded(const CImage32* image) override;
    void TextLayerRasterized(int value, const CImageTile<CImage32, 128>& image) override;

    // CTimelapseLog: the engine's appenders.
    void BrushStroke(double x, double y, double pressure, const CDovidControl* c) override;
    void StrokeEnd(bool hasPoint, double x, double y, double pressure) override;

private:
    // The open stroke's record, or null when the index no longer designates a stroke event.
    StrokePayload* ActiveStroke();
    void AppendSample(StrokePayload& stroke, int32_t dt, double x, double y, double pressure);

    BrushDiffState brushState;
    std::vector<TimelapseEvent> events;
    std::vector<AssetRecord> assets;
    uint64_t assetIdBase = 0;
    std::unordered_map<AssetKey, uint32_t, AssetKeyHash> assetIndex;
    bool strokeActive = false;
    uint64_t activeStrokeIndex = 0;
    int64_t lastSampleTime = 0;
    TClock clock = nullptr;
};

// Makes every engine created from now on own an operation log (start-up code calls it once).
void NInstallTimelapseOpLog();

} // namespace vesk
