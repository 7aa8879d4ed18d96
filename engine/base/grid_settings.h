// The canvas grid: whether it is shown, its unit, its spacing in each unit, the subdivision and the pixel
// grid shown at high zoom. The view draws it and the rulers snap to it.
#pragma once

namespace vesk {

class CDovidGrid
{
public:
    enum TUnit { UnitPixelValue = 0, UnitCmValue = 1, UnitMmValue = 2, UnitDivValue = 3, UnitInchValue = 4 };

    CDovidGrid() = default;

    bool Enabled() const { return enabled; }
    void SetEnabled(bool b) { enabled = b; }
    TUnit Unit() const { return unit; }
    void SetUnit(TUnit u) { unit = u; }
    bool UnitPixel() const { return unit == UnitPixelValue; }
    bool UnitCm() const { return unit == UnitCmValue; }
    bool UnitMm() const { return unit == UnitMmValue; }
    bool UnitDiv() const { return unit == UnitDivValue; }
    bool UnitInch() const { return unit == UnitInchValue; }

    // Each sets the unit and both spacings, clamped to the unit's range.
    void SetGridPixel(int x, int y);
    void SetGridCm(double x, double y);
    void SetGridMm(double x, double y);
    void SetGridDiv(int x, int y);
    void SetGridInch(double x, double y);

    // One spacing, same ranges; the unit stays.
    void SetPixelX(int v);
    void SetPixelY(int v);
    void SetCmX(double v);
    void SetCmY(double v);
    void SetMmX(double v);
    void SetMmY(double v);
    void SetInchX(double v);
    void SetInchY(double v);
    void SetDivX(int v);
    void SetDivY(int v);

    int PixelX() const { return pixelX; }
    int PixelY() const { return pixelY; }
    double CmX() const { return cmX; }
    double CmY() const { return cmY; }
    double MmX() const { return mmX; }
    double MmY() const { return mmY; }
    double InchX() const { return inchX; }
    double InchY() const { return inchY; }
    int DivX() const { return divX; }
    int DivY() const { return divY; }

    int Subdiv() const { return subdiv; }
    void SetSubdiv(int v);

    bool PixelGrid() const { return pixelGrid; }
    void SetPixelGrid(bool b) { pixelGrid = b; }
    int PixelGridUnit() const { return pixelGridUnit; }
    void SetPixelGridUnit(int v) { pixelGridUnit = v; }
    double PixelGridZoom() const { return pixelGridZoom; }
    void SetPixelGridZoom(double v) { pixelGridZoom = v; }

    // Whether the view adds millimetre lines inside each centimetre cell at this zoom and resolution.
    bool ShowMiliGrid(double zoom, int dpi) const;

private:
    TUnit unit = UnitCmValue;
    bool enabled = true;
    int pixelX = 100;
    int pixelY = 100;
    double cmX = 1.0;
    double cmY = 1.0;
    double mmX = 10.0;
    double mmY = 10.0;
    double inchX = 1.0;
    double inchY = 1.0;
    int divX = 2;
    int divY = 2;
    int subdiv = 1;
    bool pixelGrid = true;
    int pixelGridUnit = 8;
    double pixelGridZoom = 6.0;
};

} // namespace vesk
