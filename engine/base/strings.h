// The display texts the engine itself needs: default names of new layers and objects, and the names of the
// blend modes. The UI string tables install their source at start-up, so the engine includes no UI code;
// until then (and for a source that has no text for an id) the English texts answer.
#pragma once

#include <cstdint>
#include <string>

#include "vesk/blend/blend_mode.h"

namespace vesk {

// The engine texts: id, name and English text. Ids 13 to 38 are the hints and pieces of the cursor
// caption.
// clang-format off
#define VESK_ENGINE_TEXTS(X)                                                                                 \
    X(0,  kStrLayer,                  u"Layer")                                                              \
    X(1,  kStrPaste,                  u"Paste")                                                              \
    X(2,  kStrFolder,                 u"Folder")                                                             \
    X(3,  kStrFrame,                  u"Frame")                                                              \
    X(4,  kStrMask,                   u"Mask")                                                               \
    X(5,  kStrStencil,                u"Stencil")                                                            \
    X(6,  kStrObjectRect,             u"Rect")                                                               \
    X(7,  kStrObjectEllipse,          u"Ellipse")                                                            \
    X(8,  kStrObjectPolygon,          u"Polygon")                                                            \
    X(9,  kStrObjectLine,             u"Line")                                                               \
    X(10, kStrObjectFrame,            u"Frame")                                                              \
    X(12, kStrObjectStroke,           u"Stroke")                                                             \
    X(13, kStrHintBrush,              u"Draw a straight line by holding down Shift, Change a brush size by "  \
                                      u"holding down Ctrl+Alt and dragging, A+click to activate layer")      \
    X(14, kStrHintLayerHidden,        u"Drawing Layer is Hidden")                                            \
    X(15, kStrHintLayerLocked,        u"Drawing Layer is Locked")                                            \
    X(16, kStrHintLayerBusy,          u"Drawing Layer is being Processed")                                   \
    X(17, kStrHintBrushIncompatible,  u"Brush Type not Compatible with Destination Layer")                   \
    X(18, kStrHintEdgeKeep,           u"[Edge Pen] Draw without overlapping by holding down the Ctrl key")   \
    X(19, kStrHintEdge,               u"[Edge Pen] An opaque brush that enables you to draw with an edge")   \
    X(20, kStrHintSelectCtrl,         u"Add by holding down Shift. Delete by holding down Ctrl.")            \
    X(21, kStrHintSelectAlt,          u"Add by holding down Shift. Delete by holding down Alt.")             \
    X(22, kStrHintLocked,             u"Cannot be edited because the layer is locked")                       \
    X(23, kStrHintParallel,           u"Rotate 15 degrees by holding down Ctrl")                             \
    X(24, kStrHintStraightMove,       u"Move Horizontally/Perpendicularly by holding down Shift")            \
    X(25, kStrHintZoomIn,             u"Zoom In by Clicking. ")                                              \
    X(26, kStrHintZoomOut,            u"Zoom Out by Clicking. ")                                             \
    X(27, kStrHintZoomDragVertical,   u"Zoom In and Out by dragging up and down.")                           \
    X(28, kStrHintZoomDragHorizontal, u"Zoom In and Out by dragging left and right.")                        \
    X(29, kStrHintVanish,             u"Determine a vanishing point with 4 clicks.")                         \
    X(30, kStrHintCurveVertex,        u"Move snap vertex by Ctrl + drag")                                    \
    X(31, kStrHintCurveEllipse,       u"Create ellipse snap by Ctrl + drag")                                 \
    X(32, kStrHintDivide,             u"Divide horizontally and vertically by dragging, divide on angles by " \
                                      u"holding Shift")                                                      \
    X(33, kStrHintScriptBase,         u"Specify the base point by Ctrl+Click (Canvas)")                      \
    X(34, kStrHintKeepLength,         u"Clicking Ctrl and dragging will allow for length to be preserved")   \
    X(35, kStrHintCanvasColor,        u"Get canvas color with +Shift")                                       \
    X(36, kStrHintLayerColor,         u"Get active layer color with +Shift")                                 \
    X(37, kStrHintLayerSelect,        u"Click to select the top layer, drag to select layers within range")   \
    X(38, kStrHintRulerPlace,         u"Drag to place the snap's point. To draw, choose Snap > Off or another " \
                                      u"snap.")
// clang-format on

// Engine text ids.
enum TDovidString : int32_t {
#define VESK_ENGINE_TEXT_ID(id, name, english) name = id,
    VESK_ENGINE_TEXTS(VESK_ENGINE_TEXT_ID)
#undef VESK_ENGINE_TEXT_ID
};

// Where the texts of the current language come from: the engine texts by TDovidString id, and the layer
// string table (UTF-16) by its own ids. Either function may be null; an empty answer means "no text" and
// falls back to English.
struct TStringSource
{
    std::u16string (*engineText)(int id) = nullptr;
    std::u16string (*layerText)(int id) = nullptr;
};

// Installs the source (null restores the English texts). The source must outlive its use; it is read from
// any thread.
void SetStringSource(const TStringSource* source);

// The engine text of an id in the current language; empty for an id without a text.
std::wstring S(TDovidString id);
// The display name of a blend mode in the current language; empty for modes without a name (pass-through,
// inverse, linear dodge and values outside 1 to 24).
std::wstring S(TBlendMode mode);

// The layer string id of a blend mode's name, -1 when it has none.
int BlendModeStringId(TBlendMode mode);
// The English texts behind the two functions; empty for unknown ids.
const char16_t* EngineTextEnglish(int id);
const char16_t* LayerTextEnglish(int id);

} // namespace vesk
