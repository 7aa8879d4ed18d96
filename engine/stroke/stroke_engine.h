// The stroke engine: paints brush strokes into one layer. Turns a growing pen stroke into spaced dab
// fragments per stroke layer and symmetric copy, has the renderer of the brush kind draw each dab into the
// stroke buffers, and recomposes each dirty rectangle of the layer from its stroke-start copy.
//
// One engine is used by one thread at a time; nothing in it locks.
#pragma once

#include "engine/script/brush_program.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/brush_roller.h"
#include "engine/stroke/brush_wc.h"
#include "engine/stroke/symmetry.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/tile_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

class CBrushInfo;
class CBrushStroke;
class CDovidAlign;
class CDovidEngine;

// What the engine keeps of one symmetric copy's brush script between dabs. The script host fills it; the
// engine only sizes the list and merges the dirty maps.
struct CDovidBrushLuaState
{
    CDirtyRect dirty;        // what the script drew since the last blit
    bool mouseEvent = false; // a large script update asks the canvas for a mouse event
    // The interpreter side (brush_program.cpp).
    lua_State* state = nullptr; // owned; null when closed
    bool loaded = false;        // the script's top level ran without error and no limit stopped it
    NRECT dabRect;              // layer pixels the current dab's main call drew; null before each call
    CDirtyRect strokeDirty;     // layer pixels the copy drew during the stroke, 128-pixel tiles
    std::vector<std::string> debugLines;

    CDovidBrushLuaState() = default;
    ~CDovidBrushLuaState();
    CDovidBrushLuaState(CDovidBrushLuaState&& o) noexcept;
    CDovidBrushLuaState& operator=(CDovidBrushLuaState&& o) noexcept;
    bool Open() const { return state != nullptr; }
    // Closes the interpreter; clears the loaded and mouse-event flags.
    void Free();
};

class CDovidBrush
{
public:
    static constexpr int kLayerNum = 3;
    static constexpr int kTypeNone = 21; // no type set yet: drawn with the pen renderer
    static constexpr int kRestart = 999999;
    // A dab renderer: draws one fragment and reports whether it drew.
    using TFuncDraw = void (*)(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);

    // Construction, canvas, symmetry, random values, type, targets and per-copy states (stroke_engine.cpp)
    CDovidBrush();
    ~CDovidBrush();
    CDovidBrush(const CDovidBrush&) = delete;
    CDovidBrush& operator=(const CDovidBrush&) = delete;

    // Closes every copy's interpreter and drops the layer-depth script work tiles (brush_program.cpp).
    void FreeLua();
    // (Re)loads the brush's script into the slot of the current symmetric copy; copy 0 begins the stroke's
    // script state (brush_program.cpp).
    void InitLua(CBrushStroke* stroke);

    void SetCanvas(int width, int height, int dpi, double angle, double zoom);
    int CanvasWidth() const { return canvasWidth; }
    int CanvasHeight() const { return canvasHeight; }
    int CanvasDpi() const { return canvasDpi; }
    double CanvasAngle() const { return canvasAngle; }
    double CanvasZoom() const { return canvasZoom; }
    void SetLayerOfs(int x, int y)
    {
        layerOfsX = x;
        layerOfsY = y;
    }
    int LayerOfsX() const { return layerOfsX; }
    int LayerOfsY() const { return layerOfsY; }
    CDovidAlign* Align() const { return align; }
    void SetAlign(CDovidAlign* a) { align = a; }

    CDovidBrushSymmetry GetSymmetry() const { return symmetry; }
    void GetSymmetry(CDovidBrushSymmetry& out) const { out = symmetry; }
    void SetSymmetry(const CDovidBrushSymmetry& s) { symmetry = s; }
    int SymmNum() const { return symmetry.StrokeNum(); }
    int SymmIndex() const { return int(symmIndex); }
    void SetSymmIndex(int k) { symmIndex = k; }
    bool SingleSymm() const { return SymmNum() == 1; }
    bool IsFirstSymm() const { return symmIndex == 0; }
    bool IsLastSymm() const { return symmIndex + 1 == SymmNum(); }
    // Maps a layer point to symmetric copy k in place.
    void GetSymmetricPos(int k, double& x, double& y) const;

    void UpdateSeed();
    void SetSeed(uint64_t s) { seed = s; }
    uint64_t Seed() const { return seed; }
    double StrokeRand() const { return strokeRand; }

    void SetType(int t) { type = t; }
    int Type() const { return type; }
    bool TypeDot() const { return type == 4; }
    bool TypeScatter() const { return type >= 13 && type <= 15; }
    bool TypeTmpEraser() const { return type == 7 || type == 8 || type == 9 || type == 16 || type == 17; }
    void SetProtectAlpha(bool b) { protectAlpha = b; }
    bool ProtectAlpha() const { return protectAlpha; }
    void SetTmpEraser(bool b) { tmpEraser = b; }
    bool TmpEraser() const { return tmpEraser; }
    void SetFirstDraw(bool b)
    {
        for (bool& f : firstDab)
            f = b;
    }
    bool FirstDraw(int L) const { return firstDab[Layer(L)]; }
    double Extend() const { return extend; }
    bool UseDirection() const { return useDirection; }
    void SetUseDirection(bool b) { useDirection = b; }
    bool Shape() const { return shape; }
    // Whether a brush type can paint into an image of that bit depth (16 while a layer mask is edited).
    static bool Drawable(int type, int depth);
    void SetStampPattern(CImage32* color, CImage8* density, CImage1* bits)
    {
        stampColor = color;
        stampDensity = density;
        stampBits = bits;
    }
    CImage32* StampColor() const { return stampColor; }
    CImage8* StampDensity() const { return stampDensity; }
    CImage1* StampBits() const { return stampBits; }

    // The target layer image at its depth, its stroke-start copy, an optional mask and the density buffers.
    void Set64(CDovidEngine* engine, CImageTile64* dest, CImageTile64* copy, const CImageTile8* mask,
               CDovidBrushDensity* density);
    void Set32(CDovidEngine* engine, CImageTile32* dest, CImageTile32* copy, const CImageTile8* mask,
               CDovidBrushDensity* density);
    void Set16(CDovidEngine* engine, CImageTile16* dest, CImageTile16* copy, const CImageTile8* mask,
               CDovidBrushDensity* density);
    void Set8(CDovidEngine* engine, CImageTile8* dest, CImageTile8* copy, const CImageTile8* mask,
              CDovidBrushDensity* density);
    void Set1(CDovidEngine* engine, CImageTile1* dest, CImageTile1* copy, const CImageTile8* mask,
              CDovidBrushDensity* density);
    // The depth and the density buffers only, for work that draws into the density alone.
    void ClearSet(int layerType, CDovidBrushDensity* density);
    int LayerType() const { return layerType; }
    CDovidBrushBuffer& Buffer() { return buffer; }
    const CDovidBrushBuffer& Buffer() const { return buffer; }
    // Size of the target of the current depth; 1 without one.
    int DestWidth() const;
    int DestHeight() const;
    NRECT& StrokeRect() { return strokeRect; }
    CDirtyRect& StrokeDirty() { return strokeDirty; }
    CDirtyRect& DensityDirty() { return densityDirty; }
    CDirtyRect& UnifiedDirty(int L) { return unifiedDirty[Layer(L)]; }

    // Per-stroke values of stroke layer L.
    int TexOffsetX(int L) const { return texOffset[Layer(L)].x; }
    int TexOffsetY(int L) const { return texOffset[Layer(L)].y; }
    const TBpp64& StrokeColor(int L) const { return strokeColor[Layer(L)]; }
    double LayerRand(int L) const { return layerRand[Layer(L)]; }
    const CVector2<double>& StartPoint(int L) const { return startPoint[Layer(L)]; }

    CDovidBrushLuaState& Lua(int k) { return lua[size_t(k)]; }
    int LuaNum() const { return int(lua.size()); }

    std::vector<CDovidBrushFragment>& FragList(int L) { return fragList[Layer(L)]; }
    const std::vector<CDovidBrushFragment>& FragList(int L) const { return fragList[Layer(L)]; }
    // Length of the polyline through the dab centres; 0 with fewer than two.
    double FragListLength(int L) const;
    // Sum of the dabs' distances; 0 with fewer than two.
    double FragListLength2(int L) const;
    // The dab nearest the point (the first of equally near ones); -1 for an empty list.
    int FragNearestIndex(int L, const CVector2<double>& point) const;

    // Colour sampling: a 17 x 17 grid of points over the square of side size centred on (x, y), row by row,
    // and the mean colour under the points (alpha-weighted for colour images).
    static void SetAveragePos(std::vector<CVector2<double>>& points, double x, double y, double size);
    static TBpp64 PixelGetAverage(const CImageTile64* image, const std::vector<CVector2<double>>& points);
    static TBpp32 PixelGetAverage(const CImageTile32* image, const std::vector<CVector2<double>>& points);
    static TBpp16 PixelGetAverage(const CImageTile16* image, const std::vector<CVector2<double>>& points);
    static TBpp8 PixelGetAverage(const CImageTile8* image, const std::vector<CVector2<double>>& points);

    // The update pipeline (stroke_update.cpp)
    //
    // Every operation returns whether something was painted; rect and dirty are outputs the operation
    // unites into (the caller clears them). A non-finite sample ends the update with false.

    // Paints what became drawable after the stroke grew from a points to its current count.
    bool UpdateCurrent(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, int a, NRECT* rect,
                       CDirtyRect* dirty);
    int GetUpdateIndex(const CBrushStroke* stroke, int a) const;
    // The whole stroke from scratch.
    bool UpdateAll(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, NRECT* rect, CDirtyRect* dirty);
    // [i0, i1) from scratch with the spacing restarting at every segment.
    bool UpdateShape(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, int i0, int i1, NRECT* rect,
                     CDirtyRect* dirty);
    bool Update(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, int start, int end, NRECT* rect,
                CDirtyRect* dirty);

    bool Update_Init(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, int start, int end,
                     CDirtyRect* dirty);
    bool Update_List(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, int start, int end,
                     std::vector<CDovidBrushFragment>& out, int L);
    bool Update_Draw(std::vector<CDovidBrushFragment>& list, CDirtyRect* dirty);
    bool Update_Draw(TFuncDraw func, CDovidBrushFragment& frag, CDirtyRect* dirty);
    bool Update_Blt(CBrushInfo* brush, CDovidBrushUpdateInfo* info, NRECT* rect, CDirtyRect* dirty);

    // Fills one fragment from the sample at fraction f of segment i; len receives the segment's length and
    // rel the distance from the last dab relative to the mean radius. False for an empty stroke or a
    // non-finite sample.
    bool GetFragment(CDovidBrushFragment& frag, int i, double f, double& len, double& rel, int L);
    // GetFragment in two halves, so that the walk's steps that lay no dab skip the second: the sample
    // (position, pressure, radius, len, rel) and, for a dab, the rest. The segment also keeps the radius
    // of the last pressure and speed met, as most steps meet the same ones again.
    struct TWalkSegment
    {
        bool ready = false;
        int index = 0;
        CStroke::TSegment segment;
        bool sized = false;
        int sizedLayer = 0;
        double sizedPressure = 0, sizedSpeed = 0; // the sample's inputs
        double sizedP = 0, sizedRadius = 0;       // what they gave
        // Pressure and speed the same all along the segment, and the pen inputs that only have to stay
        // finite (altitude, azimuth) bounded at both ends, so that every step between them is finite too.
        bool steady = false;
        // The squared distance a probe compares against, with the last dab it measured from.
        double shortOf2 = 0;
    };
    // The steps after a probe that found the last one plainly short: while the radius inputs keep their
    // bits, only the position and the grid are worked out, with the probe's own arithmetic. Returns the
    // position of the first step that needs the whole probe (or is past the segment or the walk).
    double SkipShortSteps(CDovidBrushFragment& frag, TWalkSegment& segment, double base, double delta,
                          int end, int i, int L);
    // With `dueStep` >= 0, a step that is plainly short of it (rel < dueStep beyond any rounding) sets only
    // the radius and the grid and gives rel = -1: the position, the distance and the inputs are left to
    // the steps that lay a dab.
    bool SampleFragment(CDovidBrushFragment& frag, TWalkSegment& segment, int i, double f, double& len,
                        double& rel, int L, double dueStep = -1);
    void CompleteFragment(CDovidBrushFragment& frag, int L);
    // The walk's reference road for the tests: every step fills the whole fragment afresh.
    bool plainWalk = false;
    // The increment of the walk position as a fraction of the segment; never above 0.2.
    double GetUpdateDelta(const CBrushInfo* brush, double radius, double len, double step,
                          bool scatter) const;
    void InitUpdateBuffer(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, CDirtyRect* dirty,
                          const CStrokePoint& point);
    void ResizeStrokeBuffer(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, const CStrokePoint& point);

    // The dabs of the whole stroke for stroke layer L, nothing drawn.
    bool GetFragList(std::vector<CDovidBrushFragment>& out, CBrushStroke* stroke, CDovidBrushUpdateInfo* info,
                     CDirtyRect* dirty, int L);
    // Draws a stored list in one go.
    bool DrawFragList(std::vector<CDovidBrushFragment>& list, CBrushStroke* stroke,
                      CDovidBrushUpdateInfo* info, NRECT* rect, CDirtyRect* dirty);
    // Draws a stored list from fragment index until the budget (ms) has run out; index receives the next
    // fragment, 0 once the list is done. Undrawn dabs are passed over; the call blits the union of what it
    // drew and returns whether it blitted.
    bool DrawFragList(std::vector<CDovidBrushFragment>& list, CBrushStroke* stroke,
                      CDovidBrushUpdateInfo* info, NRECT* rect, CDirtyRect* dirty, int& index,
                      int64_t budget);

    static void BlurParam(const CBrushInfo* brush, double size, double& radius, int& kernel);
    // The script host's paint mode and dab interval, which the walk and the script paint modes read.
    void SetProgramState(int mode, double interval)
    {
        programMode = mode;
        programInterval = interval;
    }
    // A renderer in place of the brush kind's (null: the kind's own), for previews of one renderer.
    void SetFuncDraw(TFuncDraw func) { funcDraw = func; }
    // The clock of the budgeted DrawFragList (null: NTick), so a redraw can be sliced deterministically.
    void SetTickSource(TTickSource clock) { tickSource = clock; }
    bool BsPen() const;
    bool BsEraser() const;
    bool BsColorDensity() const;
    TBltType BltType(const CBrushInfo* brush) const;

    // Watercolour paint (brush_wc.cpp)
    // Picks up the paint of symmetric copy k at the stroke start (x, y in layer pixels): the mean of the
    // target layer over a 17 x 17 grid of side size / 2 around the point, mixed into the fore colour of
    // info by the brush's mix option (all of the pick for kinds without one), with a full load of water.
    void InitWC(int k, const CBrushStroke* stroke, const CDovidBrushUpdateInfo* info, double x, double y);
    // The paint of symmetric copy k (0 <= k < WCNum), as the watercolour renderers mix and put it down.
    CDovidBrushWC& WC(int k) { return wc[size_t(k)]; }
    int WCNum() const { return int(wc.size()); }

    // Roller tips (brush_roller.cpp)
    // The roller state of stroke layer `layer` (0 .. 2) and symmetric copy k; null outside the lists.
    CDovidBrushRoller* Roller(int layer, int k);
    const CDovidBrushRoller* Roller(int layer, int k) const;
    int RollerNum(int layer) const;
    // At a stroke start: every stroke layer gets n roller states, each reset (no positions, total 0).
    void ResetRollers(int n);
    // Empties the roller states of every stroke layer (kinds that roll nothing).
    void ClearRollers();

    // Per-depth layer blits (brush_blit.cpp)
    // Rebuild one rectangle (layer pixels) of the target layer after the renderers changed the stroke's
    // buffers there: most kinds restore the rectangle from the stroke-start copy and composite the whole
    // stroke so far onto it, so updating a rectangle twice gives the pixels of updating it once and the
    // brush opacity applies once per stroke; the finger and mix kinds copy their finished working image.
    // One member per target depth; a kind without a step at the depth leaves the layer alone.
    void UpdateBlt64(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    void UpdateBlt32(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    void UpdateBlt16(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    void UpdateBlt8(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    void UpdateBlt1(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    // Bring the target layer's pixels into the working image of stroke layer 0 the first time the stroke
    // reaches a tile of rect (document pixels), once per tile until ClearDirtyDensity: 64- and 32-bit
    // targets into densU64[0], 16- and 8-bit ones into densU16[0] (brush_density.cpp).
    void AddDirtyDensity64(const NRECT& rect);
    void AddDirtyDensity32(const NRECT& rect);
    void AddDirtyDensity16(const NRECT& rect);
    void AddDirtyDensity8(const NRECT& rect);
    // The same for stroke layer L of a unified brush into densU64[L], from a target of the given depth
    // (1, 2, 4 or 5; 16-bit targets copy nothing but use up their tiles); UG also writes the blurred
    // target of colour depths into densUG.
    void AddDirtyDensityU(const NRECT& rect, int layer, int depth);
    void AddDirtyDensityUG(const NRECT& rect, int layer, double sigma, int depth);
    // Debug aid: the blurred stroke-start copy into dens32 per new tile chunk, then a random tint.
    void AddDirtyDensity32Blur(const NRECT& rect, double sigma);
    void ClearDirtyDensity();
    // Hand-overs to the compositing of other brush families: erase-through (brush_erase_through.cpp),
    // unified (brush_unified_blit.cpp) and liquify, stamp, Gaussian blend and pattern
    // (brush_blit_sourced.cpp).
    void UpdateBlt_Unified(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect, int layerType);
    void UpdateBlt_EraseThrough(CBrushInfo* brush, const NRECT& bufferRect, CImageTile16* density);

    // Erase-through blits (brush_erase_through.cpp)
    // The layers an erase-through stroke reaches, in table order: the 64-, 32-, 8- and 1-bit layers that
    // are visible and unlocked together with all their folders, not clipped while the engine-wide
    // skip-clipping setting is on, and inside the brush's erase-through set (the children of the active
    // layer's folder, of the active folder itself, or of the top level without an active layer; the
    // selected layers; or all). Empty without a document.
    std::vector<int> EraseThroughLayers(const CBrushInfo* brush) const;
    // UpdateBlt_EraseThrough erases one rectangle (document pixels) of a stroke update with the 16-bit
    // density from every layer reached; the One form takes the stroke's first 16-bit density buffer.
    void UpdateBlt_EraseThroughOne(CBrushInfo* brush, const NRECT& bufferRect);

    // Unified renderer (unified_draw.cpp)
    // The watercolour extension colour and amount of stroke layer L, taken from the canvas at the stroke's
    // first dab and decayed dab by dab.
    TBpp64& UnifiedExtColor(int L) { return unifiedExtColor[Layer(L)]; }
    double& UnifiedExtAmount(int L) { return unifiedExtAmount[Layer(L)]; }
    // The gradient table of stroke layer L for a brush record that was not activated, built from the
    // layer's gradient with the update colours at the stroke's first dab (65536 entries, or empty when
    // memory was refused).
    std::vector<TBpp64>& UnifiedGrad(int L) { return unifiedGrad[Layer(L)]; }

    // Unified stroke blit (brush_unified_blit.cpp)
    // UpdateBlt_Unified(brush, info, rect, depth), declared with the hand-overs above: rebuilds rect (layer
    // pixels) of the target of that depth (5 64-bit ... 1 one-bit) from the stroke-start copy and the
    // buffers of the enabled stroke layers. Single colour on 16- and one-bit targets and while erasing; an
    // eraser (the temporary one too) erases on top; several layers are merged by their merge and blend
    // modes in the working image of the depth and composited once at the brush opacity.

    // Liquify, Gaussian, stamp and pattern blits (brush_blit_sourced.cpp)
    // Each works pixel by pixel over rect (layer pixels), reading the stroke density at the pixel moved by
    // the layer offset (or the given density offset); pixels outside an image read 0, pixels outside the
    // destination are skipped, and a write into an absent tile that would store its own uniform value
    // leaves the tile absent.

    // Has the document apply its displacement map to rect on the active layer's area; nothing without a
    // document or an active layer.
    void UpdateBlt_Liquify(CBrushInfo* brush, const NRECT& rect);
    // Clone stamp: stroke-start pixels from (x + stampX, y + stampY) composited over the layer through the
    // density at (x + ofsX, y + ofsY), keeping the destination alpha.
    void BltStamp(CImageTile32* dest, const CImageTile32* copy, const NRECT& rect, const CImageTile8* density,
                  int stampX, int stampY, int ofsX, int ofsY);
    // Blur: the stroke-start pixel mixed towards the blurred one by the density and stored (density 0 gives
    // the stroke-start pixel, 255 the blurred one, exactly); transparent stroke-start pixels take the
    // blurred colour, and with protect-alpha the stroke-start alpha stays.
    void GaussBlend(const NRECT& rect, CImageTile64* dest, const CImageTile64* gauss,
                    const CImageTile64* copy, const CImageTile8* density);
    void GaussBlend(const NRECT& rect, CImageTile32* dest, const CImageTile32* gauss,
                    const CImageTile32* copy, const CImageTile8* density);
    void GaussBlend(const NRECT& rect, CImageTile8* dest, const CImageTile8* gauss, const CImageTile8* copy,
                    const CImageTile8* density);
    // Pattern: the material of stroke layer 0 (or else the stamp pattern images), repeated from the layer
    // origin, laid through the density; script options 0 (tint with the paint colour, 32-bit only) and 1
    // (white is transparent). Without any pattern source the 32-bit blit paints black (the paint colour
    // with option 0), the 8-bit blit full density and the 1-bit blit ink.
    void PatternBlt32(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    void PatternBlt8(CBrushInfo* brush, const NRECT& rect);
    void PatternBlt1(CBrushInfo* brush, const NRECT& rect);

    // Brush-script state of this engine (brush_program.cpp)
    CDovidBrushProgramParam& ProgramParam() { return programParam; }
    const CDovidBrushProgramParam& ProgramParam() const { return programParam; }
    const std::string& ProgramError() const { return programParam.error; }
    // bs_setmode: 0 colour buffer, 1 coverage buffer, 2 straight into the layer. 0 at each stroke start.
    int ProgramMode() const { return programMode; }
    void SetProgramMode(int m) { programMode = m; }
    // bs_setinterval: the script's dab interval in pixels; 0 (the pipeline's spacing) at each stroke start.
    double ProgramInterval() const { return programInterval; }
    void SetProgramInterval(double d) { programInterval = d; }
    // bs_setguide's value; nothing reads it.
    int ProgramGuide() const { return programGuide; }
    void SetProgramGuide(int g) { programGuide = g; }
    // Set while a brush preview draws with this engine (bs_preview).
    bool ProgramPreview() const { return programPreview; }
    void SetProgramPreview(bool b) { programPreview = b; }
    CDovidBrushScriptRandom& ProgramRandom() { return programRandom; }
    int LuaSize() const { return int(lua.size()); }
    // Adds a layer-pixel rectangle (or the pixel x, y) to the current copy's dab rectangle, stroke dirty map
    // and the map the next blit takes. Every drawing primitive calls one of them.
    void AddLuaRect(const NRECT& r);
    void AddLuaRect(int x, int y);
    // Calls the current copy's main(x, y, p) for one dab (the dab rectangle set null first) under the
    // instruction budget. False when the copy is not loaded or the call failed (error text set); a copy a
    // limit stopped is unloaded for the rest of the stroke.
    bool CallLuaMain(double x, double y, double pressure);
    // Trial run: load, main(0, 0, 1), free. True only when both succeeded; else the error text holds why.
    bool CheckProgram(CBrushStroke* stroke);
    // Self-description: each loads the script, calls one global, reads it and frees the script; false when
    // the script did not load or the call failed, the outputs untouched.
    bool GetProgramParam(CBrushStroke* stroke, int slot, std::wstring& label, int& min, int& max, int& def);
    bool GetProgramBase(CBrushStroke* stroke, bool& useBase);
    bool GetProgramDefaultSize(CBrushStroke* stroke, double& size, double& minRatio);
    bool GetProgramDefaultName(CBrushStroke* stroke, std::wstring& name);
    // Runs every loaded copy's last(x, y, p) at the stroke's end and recomposites each copy's whole stroke
    // area. False without copies, when no copy ran last, or at once when a loaded copy has no last.
    bool LastProgram(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, double x, double y, double pressure);
    bool LuaMouseEvent() const { return !lua.empty() && lua[0].mouseEvent; }

private:
    // State of the engine and the stroke (stroke_engine.cpp)
    // Size of the target of the current depth; 1 x 1 without one.
    void DestSize(int& w, int& h) const;
    static int Layer(int L) { return L < 0 ? 0 : L > 2 ? 2 : L; }

    NPOS texOffset[kLayerNum];
    int32_t type = kTypeNone;
    int32_t layerType = 0;
    CDovidAlign* align = nullptr;
    int32_t canvasWidth = 100;
    int32_t canvasHeight = 100;
    int32_t canvasDpi = 600;
    double canvasAngle = 0.0;
    double canvasZoom = 1.0;
    CDovidBrushSymmetry symmetry;
    bool shape = false;
    double extend = 1.5;
    bool protectAlpha = false;
    bool tmpEraser = false;
    std::vector<CDovidBrushFragment> fragList[kLayerNum];
    std::vector<int32_t> dabCounter[kLayerNum];
    uint64_t seed = 0;
    double strokeRand = 0;
    bool useDirection = true;
    int32_t layerOfsX = 0;
    int32_t layerOfsY = 0;
    CDovidBrushBuffer buffer;
    CImage32* stampColor = nullptr;
    CImage8* stampDensity = nullptr;
    CImage1* stampBits = nullptr;
    NRECT strokeRect;
    CDirtyRect strokeDirty;
    CDirtyRect densityDirty;
    CDirtyRect unifiedDirty[kLayerNum];
    std::vector<CDovidBrushLuaState> lua;
    int64_t symmIndex = 0;

    // State of the update pipeline (stroke_update.cpp)
    bool firstDab[kLayerNum] = {true, true, true};
    bool dirKnown[kLayerNum] = {false, false, false};
    CVector2<double> startPoint[kLayerNum];
    CVector2<double> lastDab[kLayerNum];
    double lastRadius[kLayerNum] = {0, 0, 0};
    int32_t lastEnd = kRestart;
    int32_t cachedSegment = kRestart;
    double cachedLength = 0;
    TBpp64 strokeColor[kLayerNum];
    double layerRand[kLayerNum] = {0, 0, 0};
    CBrushStroke* curStroke = nullptr; // the stroke of the running update, for GetFragment
    CDovidBrushUpdateInfo* curInfo = nullptr;
    std::vector<CDovidBrushFragment> walkList; // the dabs of one walk, kept for its capacity

    int32_t programMode = 0;          // how a brush script paints: 1 pen or eraser, 0 colour or density
    double programInterval = 0;       // a brush script's own dab interval in pixels; 0 none
    TTickSource tickSource = nullptr; // the budgeted redraw's clock; null reads NTick
    TFuncDraw funcDraw = nullptr;     // replaces the kind's renderer when set
    TFuncDraw Renderer() const;

    void DrawFragListInit(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, CDirtyRect* dirty,
                          size_t listSize);
    void Blit(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& r);
    bool BuffersMatch() const;
    CBrushInfo* Brush() const;

    // State of the watercolour paint (brush_wc.cpp)
    std::vector<CDovidBrushWC> wc; // one per symmetric copy, sized at the stroke start

    // State of the roller tips (brush_roller.cpp)
    std::vector<CDovidBrushRoller> rollers[3];

    // State of the blits (brush_blit.cpp)

    // State of the erase-through blits (brush_erase_through.cpp)

    // State of the unified renderer (unified_draw.cpp)
    TBpp64 unifiedExtColor[kLayerNum];
    double unifiedExtAmount[kLayerNum] = {0, 0, 0};
    std::vector<TBpp64> unifiedGrad[kLayerNum];

    // State of the unified stroke blit (brush_unified_blit.cpp)

    // State of the brush-script host (brush_program.cpp)
    CDovidBrushProgramParam programParam;
    int32_t programGuide = 0;
    bool programPreview = false;
    CDovidBrushScriptRandom programRandom;
    // Calls global `name` of the current copy with no arguments for nresults results, the state freshly
    // loaded; the caller reads the results, then FreeLua.
    bool ProgramQuery(CBrushStroke* stroke, const char* name, int nresults);
};

} // namespace vesk
