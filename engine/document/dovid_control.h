// The current tool settings shared by all open documents: the foreground and background colours, the
// current brush and the fixed pattern, liquify and dot brushes, the stroke engine and the brush resources it
// draws with, the known colour profiles and one block of options per tool. The main window copies the
// option bar into the option fields; engine commands read them when they run.
//
// Threads: the option fields and colours are written by the UI thread only. The stroke engine and the
// brush resources serve one stroke at a time: a canvas takes the stroke lock (CDovidStrokeHold) at pen-down
// and releases it at pen-up or cancel, so that strokes in two windows run one after the other instead of
// sharing one engine; an undo that applies the liquify brush holds it too.
#pragma once

#include "engine/brush/brush_info.h"
#include "engine/brush/brush_resource.h"
#include "engine/document/engine_cms.h"
#include "engine/stroke/ruler.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/core/pixel.h"
#include "vesk/draw/gradient.h"
#include "vesk/geometry/curve.h"
#include "vesk/geometry/vector2.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace vesk {

class CDovidBrushSymmetry;
class CImage32;
class CImage8;
class CImage1;

// Which pixels of the reference bound the closed areas of a lasso fill.
enum TFillLassoClosed : int32_t {
    kFillLassoClosedBoth = 0,      // pixels that meet both tests below
    kFillLassoClosedAlpha = 1,     // alpha reaches the threshold
    kFillLassoClosedDark = 2,      // mean of red, green and blue at most 255 - threshold
    kFillLassoClosedBothInner = 3, // as Both, and the bounding pixels inside the lasso are filled too
};

class CDovidControl
{
    // Declared before the option fields, so that the gradient and the option vectors go first and the
    // brush records and the stroke last.
    CBrushStroke stroke;
    CBrushInfo penBrush;
    CBrushInfo patternBrush;
    CBrushInfo liquifyBrush;
    CBrushInfo dotBrush;
    CDovidBrush brushEngine;
    CDovidBrushResource brushResource;
    CColorProfiles profiles;
    CLinearMapper roundMapper;
    TBpp32 foreColor = TBpp32::FromWord(0xFF000000);
    TBpp32 backColor = TBpp32::FromWord(0xFFFFFFFF);
    bool transparentFore = false;
    std::mutex strokeLock;

public:
    CDovidControl();
    ~CDovidControl() = default;
    // The stroke points into the control's own brush records.
    CDovidControl(const CDovidControl&) = delete;
    CDovidControl& operator=(const CDovidControl&) = delete;

    // Colours. The foreground is kept opaque; a transparent foreground is a flag beside it.
    TBpp32 Color() const { return Opaque(foreColor); }
    TBpp32 ColorBG() const { return Opaque(backColor); }
    // 0 while the transparent foreground is set, else Color().
    TBpp32 FillColor() const { return transparentFore ? TBpp32() : Color(); }
    bool TransparentFore() const { return transparentFore; }
    // Alpha 0 only sets the transparent foreground (the stored colour stays); any other alpha stores the
    // colour opaque and clears it.
    void SetColor(TBpp32 c);
    void SetColorBG(TBpp32 c) { backColor = Opaque(c); }
    // The transparent foreground stays.
    void SwapColor();
    void InitColor();
    TBpp64 Color64() const { return Bpp64(foreColor); }
    TBpp64 ColorBG64() const { return Bpp64(backColor); }
    // Density on a grey layer: 255 - the mean of red, green and blue (black 255).
    int Color8() const { return CBrushInfo::Color8(foreColor); }
    int ColorBG8() const { return CBrushInfo::Color8(backColor); }
    // 1 when that density is 128 or more.
    int Color1() const { return CBrushInfo::Color1(foreColor); }
    int ColorBG1() const { return CBrushInfo::Color1(backColor); }

    // Brushes. BrushInfo is the stroke's record, or the pen brush when the stroke has none.
    CBrushStroke& Brush() { return stroke; }
    const CBrushStroke& Brush() const { return stroke; }
    CBrushInfo* BrushInfo() { return stroke.Info() ? stroke.Info() : &penBrush; }
    const CBrushInfo* BrushInfo() const { return stroke.Info() ? stroke.Info() : &penBrush; }
    // Not owned: the record (often the brush list's) must outlive its use by the stroke.
    void SetBrushInfo(CBrushInfo* info) { stroke.SetInfo(info); }
    CBrushInfo* PenBrush() { return &penBrush; }
    CBrushInfo* PatternBrush() { return &patternBrush; }
    CBrushInfo* LiquifyBrush() { return &liquifyBrush; }
    CBrushInfo* DotBrush() { return &dotBrush; }
    // Use only while holding the stroke lock.
    CDovidBrush* BrushEngine() { return &brushEngine; }
    const CDovidBrush* BrushEngine() const { return &brushEngine; }
    CDovidBrushResource* BrushResource() { return &brushResource; }
    // Clears the placed symmetry points and the setting point and toggles the setting mode.
    void BeginBrushSymmetrySetting();

    // One stroke at a time on the engine and resources above.
    std::mutex& StrokeLock() { return strokeLock; }

    CColorProfiles& Profiles() { return profiles; }
    const CColorProfiles& Profiles() const { return profiles; }
    // Converts the image for display when the document's colour management is on.
    static void ApplyCMS(CDovidEngineCMS* cms, CImage32* image);

    // The super-ellipse exponent for a corner roundness r (0 .. 1): 30 at 0 down to 2 at 1, clamped.
    double SuperEllipseRound(double r) const { return roundMapper.GetValue(r, 1); }
    double FillSuperEllipseRound() const { return SuperEllipseRound(fillRoundness); }
    double SelectSuperEllipseRound() const { return SuperEllipseRound(selectRoundness); }
    double BrushSuperEllipseRound() const { return SuperEllipseRound(brushShapeRoundness); }
    // Gap-closing width in pixels of an option-bar level; 2 for unknown levels.
    static int LeakIndexToValue(int level);
    // The stroke shape and its keep-aspect flag from the option bar's shape check box and list index;
    // shape 0 when the box is off or the index is unknown.
    void SetBrushShapeIndex(bool on, int index);

    // Brush tool.
    // 0 freehand; 1 .. 8 a shape stroke chosen in the option bar (SetBrushShapeIndex): 4 rectangles, 5
    // ellipses, 6 polygons, 7 and 8 curves. 0 while a selection tool is current.
    int brushShape = 0;
    bool brushShapeAspect = false;
    bool brushAA = true;
    // Stroke input of the brush driver.
    bool brushPressure = true;          // off: pointer samples and the closing tail draw at full pressure
    bool brushSoftStart = false;        // the first sample of a stroke at 0.35 of its pressure
    bool brushForceEraser = false;      // every stroke erases with its own tip
    int brushCurve = 1;                 // 0 straight segments, 1 curves, other values keep the stroke's own
    int stampMode = 0;                  // the stamp brush: 0 clone stamp, 1 pattern
    CImage32* stampPattern32 = nullptr; // the pattern of the pattern stamp, not owned
    CImage8* stampPattern8 = nullptr;
    CImage1* stampPattern1 = nullptr;
    CDovidBrushSnap brushSnap;  // walks strokes along a path ruler
    bool brushBothZero = false; // first and last sample of every stroke get pressure 0
    int brushMaxSpeed = 30;     // view pixels per unit of speed input; 0 disables it
    bool brushLowLatency = false;
    double brushPressPower = 1.0;
    bool brushShapeRound = false;
    double brushShapeRoundness = 1.0;
    bool brushShapeCenter = false;
    bool brushSymmSetting = false;
    CVector2<double> brushSymmSettingPoint{0, 0};
    std::vector<CVector2<double>> brushSymmPoints;
    int brushCorrection = 2;
    bool stylusEvents = false;
    bool mouseCoord = false; // "env/brushCoord" while a pen is near: strokes take the pointer events

    // Eyedropper.
    bool spoitIgnoreLayerColor = false;
    bool spoitIgnoreDraft = false;
    bool spoitDrag = false;
    int spoitSource = 0; // 0 the composite, 1 the current layer
    int spoitRadius = 0; // averages (2r + 1) x (2r + 1) pixels
    bool spoitTransparent = false;

    // Shape fill.
    bool fillAA = false;
    bool fillCenter = false;
    double fillFrameWidth = 10.0;
    int fillOpacity = 255;
    bool fillAspect = false;
    bool fillRound = false;
    double fillRoundness = 1.0;

    // Bucket fill. Reference: 0 the canvas, 1 the current layer, 2 the reference layers.
    int bucketReference = 0;
    bool bucketDrag = true;
    bool bucketTransparent = false;
    bool bucketProtectBlack = true;
    bool bucketAA = false;
    int bucketExtend = 0;
    int bucketLeak = 0; // LeakIndexToValue of the level, 0 when gap closing is off
    int bucketThreshold = 1;

    // Lasso fill.
    bool fillLassoClosed = false;
    TFillLassoClosed fillLassoClosedKind = kFillLassoClosedBoth;
    int fillLassoReference = 0;
    int fillLassoOpacity = 255;
    bool fillLassoNarrow = true;
    bool fillLassoAA = true;
    int fillLassoExtend = 0;
    // Whether the fast closed-area finder's exclusion points are in use (the points belong to each document:
    // CDovidEngine::LassoExcludes), shown as crosses while on.
    bool fillLassoExclude = true;
    int fillLassoLeak = 0;
    int fillLassoThreshold = 1;
    bool fillLassoTransparent = false; // paints transparent instead of the fill colour
    bool fillLassoFast = false;        // the fast finders and the exclusion taps
    uint32_t fillLassoFastMode = 0;
    bool fillLassoFastFlag = true;

    // Gradient.
    int gradOption = 1;
    TGradType gradType = GradLinear;
    TGradSpread gradSpread = GradPad;
    CGradMapMaker grad;

    // Selection and magic wand. Select mode: 0 new, 1 add, 2 subtract, 3 intersect.
    int selectMode = 0;
    bool selectAA = true;
    bool selectCenter = false;
    bool selectAspect = false;
    bool selectRound = false;
    double selectRoundness = 1.0;
    bool selectEvenOdd = false; // polygon selections under the even-odd rule instead of non-zero
    int wandReference = 0;
    int wandExtend = 0;
    int wandLeak = 0;
    int wandThreshold = 1;
    bool wandAA = false;
    bool selectPenAA = true;

    // Move and path selection.
    bool noSelectionDrag = false;
    bool pathSameFrame = false;
    bool pathIgnoreDraft = true;
    bool moveLayerPick = false;
    bool moveUndoEach = true;
    bool movePart = false;         // the Move tool lifts the selected part of a pixel layer
    bool moveShiftDefault = false; // the Move tool's axis lock and Control mode when no key says otherwise
    bool moveCtrlDefault = false;
    bool restrictedMode = false; // the manager's sketch mode: no selection-outline drag

    // Panel division; a unit of 0 takes the gap in pixels, otherwise times 0.1.
    int divGapX = 4;
    int divGapY = 8;
    int divUnitX = 0;
    int divUnitY = 0;

    // The process-wide symmetries of brush strokes and of filled shapes. The UI thread writes them through
    // the setters; strokes on input threads take copies (CDovidTool::GetSymmetry), both under SymmetryLock.
    static CDovidBrushSymmetry g_symmBrush;
    static CDovidBrushSymmetry g_symmShape;
    static std::mutex& SymmetryLock();
    static void SetSymmBrush(const CDovidBrushSymmetry& s);
    static void SetSymmShape(const CDovidBrushSymmetry& s);

    // Custom gradient tables (fill_gradient_custom.cpp)
    // The current custom gradient drawn by the gradient tool. They are rebuilt and copied only under
    // customGradLock: the fill renders from a copy, so a rebuild on the UI thread never races it.
    CGradMap<TBpp32> customGrad32;
    CGradMap<TBpp64> customGrad64;
    std::mutex customGradLock;

private:
    static TBpp32 Opaque(TBpp32 c) { return TBpp32(c.b, c.g, c.r, 0xFF); }
};

// Holds a control's stroke lock from pen-down to pen-up or cancel; waits while another canvas strokes.
// Take and release on the same thread (a canvas's input thread).
class CDovidStrokeHold
{
public:
    CDovidStrokeHold() = default;
    explicit CDovidStrokeHold(CDovidControl* control) { Take(control); }
    CDovidStrokeHold(CDovidStrokeHold&&) = default;
    CDovidStrokeHold& operator=(CDovidStrokeHold&&) = default;
    ~CDovidStrokeHold() = default;

    // Releases what is held, then waits for the control's lock; a null control holds nothing.
    void Take(CDovidControl* control);
    void Release();
    bool Held() const { return lock.owns_lock(); }

private:
    std::unique_lock<std::mutex> lock;
};

} // namespace vesk
