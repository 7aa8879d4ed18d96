// The engine-wide settings that every document shares: the last copy's origin and resolution, the view zoom
// steps, long-hold eyedropper thresholds, the grid, the dither, the tablet interface choice, selection and
// mask display colours and the view and input preferences. A plain record: the settings code of the main
// window writes it, the views, canvases and commands read it.
#pragma once

#include "engine/base/grid_settings.h"
#include "vesk/core/pixel.h"
#include "vesk/raster/halftone.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CDovidCore;

class CDovidSystem
{
public:
    int copyX = 0; // document position of the pixels last copied
    int copyY = 0;
    int copyDpi = 600;
    CDovidCore* copyDocument = nullptr; // not owned
    uint8_t antsShown = 1;              // the selection outline is drawn (and the ants advance) only while 1
    uint8_t antsPause = 0;
    uint8_t viewNoFilter = 0; // 1: the view never smooths its drawing
    int viewMergeMode = 0;
    uint8_t overlayShown = 1;
    uint8_t debugUpdateFlash = 0;
    uint8_t debugStrokeMark = 0;
    uint8_t debugFragmentMark = 0;
    int debugTileLabel = 0;
    uint8_t selectOverlay = 0; // 1: the selection is tinted with the overlay colour, without marching ants
    int debugBoundRect = 0;
    TBpp32 overlayColor = TBpp32::FromWord(0xFFFF0000);
    uint8_t overlayOpacity = 96;
    int selectMode = 1; // "select/mode": 1 marching ants, 2 highlight, 3 both
    TBpp32 highlightColor = TBpp32::FromWord(0xFF77ABD3);
    uint8_t highlightOpacity = 128;
    TBpp32 checkerLight0 = TBpp32::FromWord(0xFFF8F8F8);
    TBpp32 checkerLight1 = TBpp32::FromWord(0xFFE8E8E8);
    int checkerLightSize = 16;
    TBpp32 checkerDark0 = TBpp32::FromWord(0xFF404040);
    TBpp32 checkerDark1 = TBpp32::FromWord(0xFF202020);
    int checkerDarkSize = 16;
    int panelGapX = 2; // space between comic panels shown while a frame vertex is dragged
    int panelGapY = 6;
    int panelGapUnit = 0;   // 0 millimetres, 1 pixels
    uint8_t rulerShown = 1; // "view/ruler"
    int rulerUnit = 0;      // "view/rulerType": 0 cm, 1 inch, 2 pixels
    CDovidGrid grid;
    uint8_t guidesShown = 1;    // "view/guides"
    uint8_t brushSizeShown = 0; // "view/brushSize"
    uint8_t gridYieldsToRuler = 0;
    uint8_t transformHandleShown = 1;
    int rotateStep = 30; // "env/rotate", degrees of one view rotation command
    uint8_t touchOptions[4] = {1, 1, 1, 0};
    uint8_t debugLayerRect = 0;
    uint8_t longHoldSpoit = 1;
    uint64_t longHoldSpoitMs = 500;
    double longHoldSpoitMovePx = 10.0;
    uint8_t debugSecondRect = 0;
    int layerThumbSize = 36;
    uint8_t layerThumbCrop = 0; // "env/layerDetail", "env/layerThumbMin"
    int layerFolderType = 0;    // "env/layerFolderType"
    uint8_t debugCopyTiles = 0;
    uint8_t wheelMode = 0;     // "env/wheel"
    uint8_t wheelSmooth = 0;   // "env/wheelSmooth"
    int wheelSmoothSens = 100; // "env/wheelSmoothSens": the speed of smooth wheel zoom, percent
    int zoomType = 0;          // "env/zoomType"
    int zoomDir = 0;           // "env/zoomDir"
    uint8_t rightSpoit = 0;
    uint8_t undoLayerVisible = 1;
    uint8_t repaintPart = 1;
    uint8_t viewForceFilter = 0; // 1: the view always smooths its drawing
    uint8_t rulerAvailable = 1;
    uint8_t viewDelay = 0; // "view/delay": priority to response
    uint64_t viewDelayMs = 20;
    uint8_t windowStyle = 1;
    uint8_t darkModeFollow = 1;
    TBpp32 outsideColor = TBpp32::FromWord(0xFF707070);
    uint16_t guideSnap = 1;
    TBpp32 guideColor = TBpp32::FromWord(0xFFFF0000); // brush snap lines and brush-script guides
    TBpp32 guideOutlineColor = TBpp32::FromWord(0xFFFFFFFF);
    uint8_t penPriority = 0; // 1: mouse events are ignored while a tablet interface reports the pen
    int tabletAPI = 0;       // 0 both, 1 Wintab, 2 system tablet; stored only
    uint8_t immediateHandRedraw = 0;
    // A stroke starts when pen pressure is detected; stored only, never saved.
    uint8_t pressureStart = 0;
    uint8_t unpacedHand = 0;
    double anchorDistance = 7.0; // how near the pointer must come to an anchor to grab it
    std::vector<double> zoomSteps;
    CDither dither;
    TBpp32 onionColorNext = TBpp32::FromWord(0xFF00FF00);
    TBpp32 onionColorPrev = TBpp32::FromWord(0xFFFF0000);
    int onionOpacity = 64;
    uint8_t onionBeneath = 1;
    uint8_t showRulerGuides = 1;
    uint8_t showGuidesAllTools = 0;
    uint8_t debugTileEdits = 0;
    uint8_t selectPen = 0; // the brush paints into the pixel selection
    uint8_t selectAddLock = 0;
    uint8_t selectSubLock = 0;
    uint8_t eventThread = 0; // brush processing on a separate input thread
    uint8_t rightHanded = 1;
    uint8_t eraseSkipClipping = 0;
    int highDepth = 0; // 1: new colour layers are 64-bit and new grey layers 16-bit
    double devicePixelRatio = 1.0;
    // Read by the selection pen, the transform drags, the folder command and the pen layers.
    int selectPenErase = 0; // 1: the selection pen erases
    bool liveRedraw = true;
    bool folderCombine = false;
    bool penLayerTile = true;

    CDovidSystem() { SetZoomConstant(); }

    void SetZoomConstant();
    void SetZoomConstant2();
    void SetCopyDpi(int dpi) { copyDpi = dpi == 0 ? 600 : dpi; }
    void GetCopyPos(int* x, int* y, const CDovidCore* document) const;
    void SetLongHoldSpoitMs(uint64_t ms);
    void SetLongHoldSpoitMovePx(double px);
    static TBpp32 FormColor();
    int TabletAPI() const { return tabletAPI; }
    void SetTabletAPI(int api);
    bool WintabEnabled() const { return tabletAPI == 0 || tabletAPI == 1; }
    bool TabletPCEnabled() const { return tabletAPI == 0 || tabletAPI == 2; }
    int LayerARGB() const { return highDepth == 1 ? 5 : 4; }
    int LayerDensity() const { return highDepth == 1 ? 3 : 2; }
};

} // namespace vesk
