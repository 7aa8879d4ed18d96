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
#include "formats/pagestore/oplog_payload.h"

#include <cstdint>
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
    void LayerMoveCommitted(int dx, int dy);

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
