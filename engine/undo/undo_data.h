// One step of a document's undo history seen from one direction: the state that applying it puts back,
// its type, an English label, and the indexes and values that tell where that state belongs. The history
// keeps an undo record and a redo record per step in two parallel rings and reuses each record by
// clearing it; a record is never copied. It owns everything its pointers point to and refers to live
// document objects only by layer, selection and object indexes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/core.h"
#include "engine/layer/layer_effect.h"
#include "engine/layer/layer_prop.h"
#include "engine/undo/snapshot.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidVector;
class CDovidVectorProp;
class CPenObject;

// The record types: value, name. The name is the text TypeString gives.
// clang-format off
#define VESK_UNDO_TYPES(X)                                                                                   \
    X(1, UNDO_ALL)                X(2, UNDO_DPI)              X(3, UNDO_BG)                                  \
    X(4, UNDO_ROT)                X(5, UNDO_LC)               X(6, UNDO_GUIDE)                               \
    X(7, UNDO_RECT_64)            X(8, UNDO_RECT_32)          X(9, UNDO_RECT_8)                              \
    X(10, UNDO_RECT_1)            X(11, UNDO_RECT_S)          X(12, UNDO_RECT_LM)                            \
    X(13, UNDO_LAYER)             X(14, UNDO_LAYER2)          X(15, UNDO_LAYER_SELECT)                       \
    X(16, UNDO_LAYER_INDEX)       X(17, UNDO_LAYER_INDEX_RECT) X(18, UNDO_LAYER_LIQUIFY)                     \
    X(19, UNDO_LAYER_LIQUIFY_DONE) X(20, UNDO_LAYER_ADD)      X(21, UNDO_LAYER_DELETE)                       \
    X(22, UNDO_LAYER_CANCEL_FOLDER) X(23, UNDO_LAYER_INSERT)  X(24, UNDO_LAYER_INSERT_MANY)                  \
    X(25, UNDO_LAYER_ADD_LM)      X(26, UNDO_LAYER_REMOVE_LM) X(27, UNDO_LAYER_MERGE)                        \
    X(28, UNDO_LAYER_PROP)        X(29, UNDO_LAYER_PROP_MANY) X(30, UNDO_LAYER_PROP_LM)                      \
    X(31, UNDO_LAYER_VISIBLES)    X(32, UNDO_LAYER_COMBINE_IN_FOLDER) X(33, UNDO_LAYER_MOVE)                 \
    X(34, UNDO_LAYER_MOVE_MANY)   X(35, UNDO_LAYER_MOVE_EACH) X(36, UNDO_VECTOR)                             \
    X(37, UNDO_VECTOR_ADD)        X(38, UNDO_VECTOR_DELETE)   X(39, UNDO_VECTOR_PROP)                        \
    X(40, UNDO_VECTOR_INSERT)     X(41, UNDO_VECTOR_MOVES)    X(42, UNDO_VECTOR_ROTATES)                     \
    X(43, UNDO_MAT_ADD)           X(44, UNDO_MAT_DELETE)      X(45, UNDO_MAT_MOVE)                           \
    X(46, UNDO_MAT_INSERT)        X(47, UNDO_PEN_32)          X(48, UNDO_PEN_64)                             \
    X(49, UNDO_PEN_MOVE)
// clang-format on

// 0 marks an empty slot.
enum TUndoType : int32_t {
    UNDO_NONE = 0,
#define VESK_UNDO_TYPE_ENUM(value, name) name = value,
    VESK_UNDO_TYPES(VESK_UNDO_TYPE_ENUM)
#undef VESK_UNDO_TYPE_ENUM
};
// The number of record types; their values run 1..kUndoTypeCount without a gap, as the tables indexed by
// type expect.
#define VESK_UNDO_TYPE_ONE(value, name) +1
inline constexpr int kUndoTypeCount = 0 VESK_UNDO_TYPES(VESK_UNDO_TYPE_ONE);
#undef VESK_UNDO_TYPE_ONE
static_assert(
    [] {
#define VESK_UNDO_TYPE_VALUE(value, name) value,
        const int values[] = {VESK_UNDO_TYPES(VESK_UNDO_TYPE_VALUE)};
#undef VESK_UNDO_TYPE_VALUE
        bool seen[kUndoTypeCount + 1] = {};
        for (int v : values) {
            if (v < 1 || v > kUndoTypeCount || seen[v]) return false;
            seen[v] = true;
        }
        return true;
    }(),
    "undo record type values must run 1..count, each once");

// The turn of a whole-canvas rotation step (type 4).
enum TUndoRotType : int32_t {
    kUndoRotRight = 0,
    kUndoRotLeft = 1,
    kUndoRot180 = 2,
    kUndoRotMirror = 3,
    kUndoRotUpsideDown = 4,
};

// Where a layer's raster image and mask lay, for the steps whose replay may lay them out anew (moves and
// canvas turns): applying the step puts them back exactly there.
struct TUndoLayerPlace
{
    // Where one object of a vector layer lay: its box, the zooms a quarter turn exchanges, and its points
    // (a stroke object's points by position only). A turn rounds a box that a resample left at a
    // fraction, so turning back cannot find it again; the record can.
    struct TObject
    {
        NRECT rect;
        double zoomX = 1, zoomY = 1;
        std::vector<CVector2<double>> points;
        std::vector<CVector2<double>> strokePoints;
    };

    int32_t index = 0;
    NRECT image;
    bool hasMask = false;
    NRECT mask;
    std::vector<TObject> objects;
};

class CUndoData
{
public:
    CUndoData();
    ~CUndoData();
    CUndoData(const CUndoData&) = delete;
    CUndoData& operator=(const CUndoData&) = delete;

    // Back to the state of a new record: Clear, and every integer, real and list field reset as well.
    void Init();
    // Empties the record for reuse: type 0, every owned object freed, label, props, list, list2 and places
    // empty (the lists keep their capacity). Integers, reals, points, frame colour, selection and rotation
    // types and guides stay; every capture that uses them overwrites them.
    void Clear();
    // Bytes held: allocated material tiles x 65536, the capacity of the five packed streams, and the
    // snapshots' sizes. Lists, property copies, the vector object, the pen stroke and the label count
    // nothing.
    uint64_t Size() const;
    // The type's name; "" for 0 and any value outside 1-49.
    std::string TypeString() const { return TypeName(type); }
    static std::string TypeName(int32_t type);
    // The type name followed by the type's indexes or rectangle, for the developer memory report.
    std::wstring DebugString() const;

    int32_t type = UNDO_NONE;
    std::string label;
    std::unique_ptr<CImageTile32> materialImage;
    NRECT rect;
    std::unique_ptr<CImageTilePacked64> packed64;
    std::unique_ptr<CImageTilePacked32> packed32;
    std::unique_ptr<CImageTilePacked16> packed16;
    std::unique_ptr<CImageTilePacked8> packed8;
    std::unique_ptr<CImageTilePacked1> packed1;
    std::unique_ptr<CDovidEnginePacked> enginePacked;
    std::unique_ptr<CDovidLayerPacked> layerPacked;
    std::unique_ptr<CDovidLayerPacked> layerPacked2;
    std::unique_ptr<CDovidVector> vector;
    std::unique_ptr<CDovidLayerProp> layerProp;
    std::unique_ptr<CDovidVectorProp> vectorProp;
    std::unique_ptr<CDovidLayerEffect::Property> effectProp;
    // A copy of a pen layer's newest stroke (redo records of the pen rectangle steps); it refers to
    // nothing outside itself.
    std::unique_ptr<CPenObject> penObject;
    std::vector<CDovidLayerProp> props;
    int32_t num0 = 0;
    int32_t num1 = 0;
    int32_t num2 = 0;
    int32_t num3 = 0;
    double real0 = 0;
    double real1 = 0;
    double real2 = 0;
    double real3 = 0;
    double real4 = 0;
    std::vector<int32_t> list;
    std::vector<int32_t> list2;
    std::vector<CVector2<double>> points;
    int32_t frameColor = 0;
    int32_t selectType = 0;
    int32_t rotType = kUndoRotRight;
    // The layer's edit target (CDovidLayerProp::TOperand) of the mask steps.
    int32_t op = 0;
    std::vector<CDovidGuideData> guides;
    std::vector<TUndoLayerPlace> places;
};

} // namespace vesk
