// Colour gradients: the geometry of one gradient drawing (CGradParam), a named gradient definition with its
// colour anchors and the source state the editor reverts to (CGradMapMaker), and the 65536-entry colour
// table a definition is turned into (CGradMap), so that drawing costs one lookup per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
#include "vesk/core/pixel_traits.h"

namespace vesk {

// Entries of every gradient table; entry k is the colour at position k / 65535.
constexpr int kGradTableSize = 65536;

// Stored as 32-bit integers in gradient files.
enum TGradType : int32_t {
    GradLinear = 0, // projection on the start-end line
    GradRadial = 1, // distance from the start over the start-end distance
    GradConic = 2,  // angle around the start, from the start-end direction
};

enum TGradSpread : int32_t {
    GradPad = 0,     // clamped to the table
    GradRepeat = 1,  // wraps modulo 65536
    GradReflect = 2, // runs back and forth
};

class CGradParam
{
public:
    CGradParam() = default;
    // aa and protectAlpha stay as they are.
    void Set(double x0_, double y0_, double x1_, double y1_, TGradType type_, TGradSpread spread_)
    {
        x0 = x0_;
        y0 = y0_;
        x1 = x1_;
        y1 = y1_;
        type = type_;
        spread = spread_;
    }

    double x0 = 100, y0 = 100;
    double x1 = 200, y1 = 150;
    TGradType type = GradLinear;
    TGradSpread spread = GradPad;
    bool aa = true;
    // Compose keeping the target pixel's alpha.
    bool protectAlpha = false;
};

// The table of a definition, kept by its owner next to the definition and rebuilt by Make whenever the
// anchors, repeat, hue or the foreground and background colours change.
template <class T> struct CGradMap
{
    std::vector<T> entries;
    // Used by Make only for the grey ramp of a definition with fewer than two anchors.
    uint64_t fullScale = TPixelTraits<T>::kFull;
    // Shape, spread and anti-aliasing the owner draws the table with; Make leaves them alone.
    TGradType type = GradLinear;
    TGradSpread spread = GradPad;
    bool aa = true;
};

class CGradMapMaker
{
public:
    enum ColorType : int32_t {
        ColorFore = 0, // the current foreground colour
        ColorBG = 1,   // the current background colour
        ColorSpec = 2, // the anchor's own colour
    };
    // Curve of the segment that starts at an anchor.
    enum Interp : int32_t {
        InterpFlat = 0, // holds the segment's first colour
        InterpLinear = 1,
        InterpSmooth50 = 2, // mean of linear and smoothstep
        InterpSmooth = 3,   // smoothstep
        InterpCubic = 4,
        InterpQuint = 5,
    };

    struct Anchor
    {
        double pos = 0;
        ColorType colorType = ColorSpec;
        // Used for ColorSpec; fore and background anchors keep whatever was stored.
        TBpp32 color;
        // For ColorSpec a factor on the colour's own alpha, otherwise the alpha itself.
        double alpha = 1;
        Interp interp = InterpLinear;
    };

    struct Property
    {
        nstring name;
        TGradType type = GradLinear;
        TGradSpread spread = GradPad;
        bool aa = true;
        // Degrees added to the hue of every table entry.
        int hue = 0;
        // Repetitions of the anchor sequence along the table; Make uses it clamped to 1 ... 32.
        int repeat = 1;
    };

    CGradMapMaker() = default;

    // prop back to the defaults with the name, type and spread given; the anchors emptied. The source state,
    // hasDefault and the import file name are kept.
    void Init(const nstring& name, TGradType type, TGradSpread spread);

    void SetName(const nstring& name) { prop.name = name; }
    const nstring& GetName() const { return prop.name; }
    void SetType(TGradType type) { prop.type = type; }
    TGradType GetType() const { return prop.type; }
    void SetSpread(TGradSpread spread) { prop.spread = spread; }
    TGradSpread GetSpread() const { return prop.spread; }
    void SetAA(bool aa) { prop.aa = aa; }
    bool GetAA() const { return prop.aa; }
    void SetHue(int hue) { prop.hue = hue; }
    int GetHue() const { return prop.hue; }
    void SetRepeat(int repeat) { prop.repeat = repeat; }
    int GetRepeat() const { return prop.repeat; }
    void SetHasDefault(bool on) { hasDefault = on; }
    bool HasDefault() const { return hasDefault; }
    void SetImportFileName(const nstring& name) { importFileName = name; }
    const nstring& ImportFileName() const { return importFileName; }
    // The name proposed on export: the imported file's name, else the gradient's name.
    nstring ExportFileName() const { return importFileName.empty() ? prop.name : importFileName; }

    static void InitProperty(Property& p) { p = Property(); }
    static bool IsSame(const Property& a, const Property& b);
    // Doubles are compared exactly.
    static bool IsSame(const Anchor& a, const Anchor& b);

    int AnchorNum() const { return int(anchors.size()); }
    Anchor* GetAnchor(int i);
    const Anchor* GetAnchor(int i) const;
    int AnchorSrcNum() const { return int(anchorsSrc.size()); }
    Anchor* GetAnchorSrc(int i);
    const Anchor* GetAnchorSrc(int i) const;

    void AddAnchor(const Anchor& a) { anchors.push_back(a); }
    // A fore or background anchor; its stored colour is opaque black.
    void AddAnchor(ColorType type, double alpha, Interp interp, double pos);
    void AddAnchor(TBpp32 color, double alpha, Interp interp, double pos);
    // Inserts the mean of anchors i and i + 1 between them; nothing unless 0 <= i < count - 1.
    void AddAnchor(int i, TBpp32 fore, TBpp32 back);
    void RemoveAnchor(int i);
    // Mirrors the gradient, keeping the steps of flat segments where they were.
    void InvertAnchor();
    // First position 0, last 1, and a last anchor after a flat one takes that one's colour; then
    // SetAsDefault when asked. Lists of fewer than two anchors are left alone (and nothing is set).
    void Close(std::vector<Anchor>& list, bool setDefault);
    // t (0 ... 1) through the curve of the anchor's interp; unknown curves leave t alone.
    void Interpolate(const Anchor& a, double& t) const;

    void SetAsDefault();
    void Revert();
    bool Changed() const;
    bool RevertButtonEnabled() const { return Changed() && hasDefault; }
    bool DefaultButtonEnabled() const { return Changed(); }

    // Builds the 65536 entries from the anchors with the given foreground and background colours. The
    // transfer tables (both or neither; 256 entries for 32-bit tables, 65536 indexed by a 16-bit channel for
    // 64-bit ones) make colour channels interpolate in the forward-mapped space. False for a null table or
    // when memory was refused; the table is then unchanged.
    bool Make(CGradMap<TBpp32>* map, TBpp32 fore, TBpp32 back) const;
    bool Make(CGradMap<TBpp64>* map, TBpp32 fore, TBpp32 back) const;
    bool Make(CGradMap<TBpp32>* map, TBpp32 fore, TBpp32 back, const uint8_t* forward,
              const uint8_t* inverse) const;
    bool Make(CGradMap<TBpp64>* map, TBpp32 fore, TBpp32 back, const uint64_t* forward,
              const uint64_t* inverse) const;

    Property prop;
    Property propSrc;
    // Kept in ascending pos by their users.
    std::vector<Anchor> anchors;
    std::vector<Anchor> anchorsSrc;
    bool hasDefault = true;
    nstring importFileName;
};

} // namespace vesk
