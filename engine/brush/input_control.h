// Small value classes of the brush record that the stroke engine consults per dab: the response curves that
// turn pen pressure and speed into a factor, a fixed colour offset, random colour and alpha jitter, and the
// ten user parameters of a brush script.
#pragma once

#include "vesk/core/pixel.h"
#include "vesk/geometry/curve.h"

#include <string>
#include <vector>

namespace vesk {

// One response curve per input source, tabulated by Activate for the per-dab lookups.
class CBrushInputControl
{
public:
    enum { SourcePressure = 0, SourceSpeed = 1, SourceAltitude = 2, SourceAzimuth = 3, SourceNum = 4 };

    bool enabled[SourceNum] = {false, false, false, false};
    CInputOutputCurve curves[SourceNum];
    std::vector<double> tables[SourceNum]; // 65536 entries on 0..65535 once built

    CBrushInputControl() = default;

    static std::string String(int source);
    static int Source(const std::string& name); // unknown names give pressure

    void Clear(); // keeps the tables
    void Invert();
    void ClearInvert()
    {
        Clear();
        Invert();
    }
    void Activate();
    void Deactivate();

    // The factor for pressure p and speed s; altitude and azimuth are edited and tabulated but not combined.
    double Get(double p, double s) const;

private:
    double Factor(int k, double v) const;
};

// A fixed hue, saturation and lightness offset of a stroke layer's colour.
class CBrushColorOfs
{
public:
    enum { SpaceHCL = 0, SpaceHLS = 1 };

    int space = SpaceHCL;
    int hue = 0;   // degrees, added
    int light = 0; // percent, -100..100
    int sat = 0;   // percent, -100..100 (chroma in HCL)

    CBrushColorOfs() = default;

    void Clear() { hue = light = sat = 0; }
    bool IsDefault() const { return space == 0 && hue == 0 && light == 0 && sat == 0; }
    void Apply(TBpp64& colour) const;

    // HLS of the classic double-hexcone model on 16-bit channels: L and S in 0..1, H in degrees (0 for a
    // grey). FromHLS writes R, G and B and leaves alpha.
    static void ToHLS(const TBpp64& colour, double* h, double* l, double* s);
    static void FromHLS(double h, double l, double s, TBpp64& colour);
};

// Random variation of a colour and its alpha; the caller draws r1 (hue), r2 (lightness) and r3 (saturation).
class CBrushColorJitter
{
public:
    int space = CBrushColorOfs::SpaceHCL;
    int hue = 0; // ranges in percent, 0..100
    int light = 0;
    int sat = 0;
    int alpha = 0;

    CBrushColorJitter() = default;

    void Clear() { hue = light = sat = alpha = 0; }
    bool IsDefault() const { return space == 0 && hue == 0 && light == 0 && sat == 0 && alpha == 0; }
    void Apply(TBpp64& colour, double r1, double r2, double r3) const;
    void ApplyHCL(TBpp64& colour, double r1, double r2, double r3) const;
    void ApplyHLS(TBpp64& colour, double r1, double r2, double r3) const;
    void ApplyAlpha(uint16_t& a, double r) const;

    // A value uniform over a window of width amount / 100 centred on v and moved inside 0..1.
    static double ApplyJitterLS(double v, double amount, double r);
};

// The user parameters a brush script declares, with the script's name and base values.
class CBrushProperty
{
public:
    enum { SlotNum = 10 };

    struct TSlot
    {
        std::wstring name = L"name";
        std::wstring text;
        int value = 50;
        int min = 0;
        int max = 100;
        int def = 50;
        int ref = 0;   // stored with the brush; read elsewhere
        int link = -1; // stored with the brush; read elsewhere
        bool fixed = false;
    };

    int count = 0; // parameters the script declared, 0..10
    TSlot slots[SlotNum];
    int mode = 1;
    // Filled by the brush record for the liquify brush; neither reset nor read here.
    int liquify[4] = {0, 0, 0, 0};
    bool liquifyFlag = false;
    std::wstring script; // a name without a folder is looked up in the brush-script folder
    bool scriptBase = false;
    double baseA = -1; // -1: not supplied
    double baseB = -1;
    double extra[2] = {0, 0}; // not reset by Clear
    bool eraseFlag = false;   // read by the eraser dab renderer

    CBrushProperty() = default;

    void Clear(); // keeps script
    void Clear(int i);
    void Init(int i, int min, int max, int def);
    void ForceValue();
    bool TypeCheck(int i) const;
    bool IsChecked(int i) const { return TypeCheck(i) && slots[i].value == 1; }
    bool ScriptBaseEnabled(int brushType) const { return brushType == 10 && scriptBase; }
    bool ScriptBaseSet(int brushType) const
    {
        return brushType == 10 && scriptBase && (baseA != -1 || baseB != -1);
    }
};

} // namespace vesk
