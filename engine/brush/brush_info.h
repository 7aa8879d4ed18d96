// The brush record: everything that describes one brush, from its kind and name to its size, opacity,
// pressure response, stabiliser, post-processing, parameter slots and the unified record with its three
// stroke layers. The older kinds keep their pen controls, tip image, texture and colour source in stroke
// layer 0 and its first tip, so every kind shares one storage.
#pragma once

#include "engine/brush/input_control.h"
#include "engine/brush/stroke.h"
#include "engine/brush/stroke_post.h"
#include "engine/script/word_table.h"
#include "engine/unified/unified_settings.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/core/pixel.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// The brush kinds: value, enumerator suffix, the word brush files store ("pen" for kinds without their own).
#define VESK_BRUSH_KINDS(X)                                                                                  \
    X(0, Pen, "pen")                                                                                         \
    X(1, Air, "air")                                                                                         \
    X(2, WC, "wc")                                                                                           \
    X(3, Eraser, "erase")                                                                                    \
    X(4, Dot, "pen")                                                                                         \
    X(5, Edge, "edge")                                                                                       \
    X(6, Edge2, "edge2")                                                                                     \
    X(7, Blur, "blur")                                                                                       \
    X(8, Finger, "finger")                                                                                   \
    X(9, Mix, "mix")                                                                                         \
    X(10, Program, "program")                                                                                \
    X(11, Bitmap, "bitmap")                                                                                  \
    X(12, BitmapWC, "bitmapwc")                                                                              \
    X(13, Scatter, "scatter")                                                                                \
    X(14, ScatterWC, "scatterwc")                                                                            \
    X(15, ScatterMix, "scattermix")                                                                          \
    X(16, Stamp, "pen")                                                                                      \
    X(17, Pattern, "pattern")                                                                                \
    X(18, Roller, "roller")                                                                                  \
    X(19, Unified, "unified")                                                                                \
    X(20, Liquify, "pen")

enum TBrushType : int32_t {
#define VESK_BRUSH_KIND_ENUM(v, n, w) kBrush##n = v,
    VESK_BRUSH_KINDS(VESK_BRUSH_KIND_ENUM)
#undef VESK_BRUSH_KIND_ENUM
};
// The number of kinds; their values run 0..kBrushTypeCount - 1 without a gap, as the tables indexed by kind
// expect.
#define VESK_BRUSH_KIND_ONE(v, n, w) +1
inline constexpr int kBrushTypeCount = 0 VESK_BRUSH_KINDS(VESK_BRUSH_KIND_ONE);
#undef VESK_BRUSH_KIND_ONE
static_assert(
    [] {
#define VESK_BRUSH_KIND_VALUE(v, n, w) v,
        const int values[] = {VESK_BRUSH_KINDS(VESK_BRUSH_KIND_VALUE)};
#undef VESK_BRUSH_KIND_VALUE
        bool seen[kBrushTypeCount] = {};
        for (int v : values) {
            if (v < 0 || v >= kBrushTypeCount || seen[v]) return false;
            seen[v] = true;
        }
        return true;
    }(),
    "brush kind values must run 0..count - 1, each once");

class CBrushInfo
{
public:
    // Process-wide, so that brush lists can tell records apart within one run; never stored.
    static std::atomic<int> g_uniqueID;
    // The sizes a brush can have.
    static constexpr double MIN_SIZE = 0.1;
    static constexpr double MAX_SIZE = 2000;

    TBrushType type = kBrushPen;
    CBrushUnified unified;
    int uniqueId = 0;
    bool active = false;
    bool secure = false;
    std::wstring name = L"NONAME";
    int group = -1;
    TBlendMode blend = kBlendNormal;
    double curSize = 10;
    double size = 10;
    double minSize = 0;
    double alpha = 1.0;
    int interpolation = 0; // 0 the global setting, 1 straight segments, 2 curves
    CStrokePP strokePP;
    double control = 1.0;
    int correction = -1; // -1 the global stabiliser setting
    double gammaSize = 1.0;
    double gammaOpacity = 1.0;
    CBrushProperty property;

    // Read by other parts of the program, copied with the record, not yet stored in brush files.
    int dotSize = 1;
    int dither = 0;
    int liquifyKeep = 0;
    TPixelGetFilter liquifyFilter = PGF_BILINEAR; // how liquify samples the saved pixels
    int stampOfsX = 0;
    int stampOfsY = 0;
    double scriptPosX = -1; // -1 unset
    double scriptPosY = -1;

    CBrushInfo();
    CBrushInfo(const CBrushInfo&) = default;
    CBrushInfo& operator=(const CBrushInfo&) = default;
    ~CBrushInfo() = default;

    void Initialize();
    void Copy(const CBrushInfo* src)
    {
        if (src && src != this) *this = *src;
    }
    void UpdateUniqueID() { uniqueId = g_uniqueID.fetch_add(1); }

    // The words brush files store for the kinds; "pen" reads back as pen.
    static const CWordTable& TypeTable();
    std::string TypeString() const { return TypeTable().Word(type); }
    // The kind of a word through SetType; an unknown word leaves the record and gives false.
    bool SetType(const std::string& word);

    TBrushType Type() const { return type; }
    bool IsUnified() const { return type == kBrushUnified; }
    bool IsProgram() const { return type == kBrushProgram; }
    bool IsLiquify() const { return type == kBrushLiquify; }
    bool IsEraser() const { return type == kBrushEraser; }

    // Kinds 0..19; the liquify brush is made with SetLiquify only.
    void SetType(int kind);
#define VESK_BRUSH_KIND_SETTER(v, n, w)                                                                      \
    void Set##n()                                                                                            \
    {                                                                                                        \
        SetKind(kBrush##n);                                                                                  \
    }
    VESK_BRUSH_KINDS(VESK_BRUSH_KIND_SETTER)
#undef VESK_BRUSH_KIND_SETTER

    void SetDefaultPropRot(int a, int b, int c, bool randomOn);
    void SetDefaultPropJitter(int a, int b, bool jitterOn);
    void SetDefaultPropParticle(int a, int b, int c, bool strong);
    void SetDefaultPropWc(int a, int b);

    bool Secure() const
    {
        return secure;
    }
    void SetSecure(bool s)
    {
        secure = s;
    }

    void SetSize(double x, bool alsoStored);
    void SetSizeTemp(double x);
    void SetSizeMin(double x);
    void SetStatus(double size_, bool pressureSize, bool pressureOpacity, double minSize_);
    void ForceSize();

    double Size() const
    {
        return curSize;
    }
    double Size(double pressure) const;
    double Size(double base, double pressure, double* factor = nullptr) const;
    double SizeU(int i) const;
    double SizeU(int i, double base, double pressure, double speed) const;

    double Control(double p) const
    {
        return Power(p, control);
    }
    double GammaSize(double p) const
    {
        return Power(p, gammaSize);
    }
    double GammaOpacity(double p) const
    {
        return Power(p, gammaOpacity);
    }
    int Opacity8() const
    {
        return int(alpha * 255);
    }
    int Opacity16() const
    {
        return int(alpha * 65535);
    }

    // Paint amount of a brush colour on grey and one-bit layers: dark means much paint.
    static int Color8(TBpp32 c);
    static int Color16(TBpp32 c);
    static int Color1(TBpp32 c);

    // The blend list of the layer panel and the brush editor, in display order, each mode with the id of
    // its name in the layer string table; a folder's list has pass-through (kBlendThroughTextId) in front.
    struct TBlendListItem
    {
        TBlendMode mode;
        int textId;
    };
    static const TBlendListItem* BlendListKV(int* count);
    static constexpr int kBlendThroughTextId = 315;
    // Positions in that list (pass-through first when withThrough): a mode not in the list is position 0,
    // a position outside it normal.
    static int Blend2IndexKV(TBlendMode mode, bool withThrough);
    static TBlendMode Index2BlendKV(int index, bool withThrough);

    // Distance between dabs as a fraction of the mean dab radius.
    static double GetUpdateStep(const CBrushInfo* brush, int kind, int layer);

    void Activate(TBpp32 fore, TBpp32 back);
    void Deactivate();

    bool SoftEdgeEnabled() const;
    bool RedrawEnabled() const
    {
        return true;
    }
    bool DitherEnabled() const;
    bool ExtendType(int layer) const;
    bool CanKeepEdge() const;
    bool TypeEdge() const;
    bool UseBitmapFile() const;
    bool UseTextureFile() const;
    bool UseWC() const;
    bool Fading() const;
    bool BlendEnabled() const;
    bool ApplyColor() const;
    bool TypeBitmap() const;
    bool TypeScatter() const;
    bool TypeEraseThrough() const;
    bool DrawScatter(int layer) const;
    bool DrawRoller() const;

    std::wstring FileNameString() const;
    // The tips of every enabled layer (bitmap tips only for a unified brush), empty names included.
    std::vector<std::wstring> MaterialFiles() const;
    std::vector<std::wstring> TextureFiles() const
    {
        return unified.TextureFiles();
    }
    // These look at all three layers, enabled or not.
    bool MaterialUsing(const std::wstring& file) const
    {
        return unified.MaterialUsing(file);
    }
    bool TextureUsing(const std::wstring& file) const
    {
        return unified.TextureUsing(file);
    }
    bool ScriptUsing(const std::wstring& file) const
    {
        return property.script == file;
    }

private:
    void SetKind(TBrushType kind);
    static double Power(double p, double e);
    static void SetSlot(CBrushProperty& prop, int i, const char* name, int min, int max, int def, int ref = 0,
                        int link = -1, bool fixed = false);
};

// A pen stroke paired with the brush it is drawn with; the brush is not owned and must outlive the stroke.
class CBrushStroke
{
public:
    CStroke stroke;
    CBrushInfo* info = nullptr;

    CBrushStroke() = default;

    void SetInfo(CBrushInfo* p) { info = p; }
    CBrushInfo* Info() { return info; }
    const CBrushInfo* Info() const { return info; }
};

} // namespace vesk
