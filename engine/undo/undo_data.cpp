/*
 * Empties, measures and names undo records so that the history can reuse their slots. Init builds
 * on Clear and adds the plain fields that Clear leaves alone. Size adds up what the record's image
 * data holds, and the history compares those sums with its memory limit. The type drives the text
 * side: DebugString starts from the type name and then picks the fields that have a meaning for
 * that type.
 */
#include "engine/undo/undo_data.h"

#include "engine/layer/layer_pen.h"
#include "engine/layer/vector_object.h"

namespace vesk {

namespace {

template <class TPacked> uint64_t PackedSize(const std::unique_ptr<TPacked>& p)
{
    return p ? p->Size() : 0;
}

std::wstring Number(int64_t v)
{
    return std::to_wstring(v);
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares some of the
// owned classes, and unique_ptr needs the complete type to delete its object.
CUndoData::CUndoData() = default;

CUndoData::~CUndoData() = default;

void CUndoData::Init()
{
    Clear();
    rect = NRECT();
    num0 = num1 = num2 = num3 = 0;
    real0 = real1 = real2 = real3 = real4 = 0;
    points.clear();
    frameColor = 0;
    selectType = 0;
    rotType = kUndoRotRight;
    op = 0;
    guides.clear();
}

void CUndoData::Clear()
{
    type = UNDO_NONE;
    materialImage.reset();
    packed64.reset();
    packed32.reset();
    packed16.reset();
    packed8.reset();
    packed1.reset();
    vector.reset();
    enginePacked.reset();
    layerPacked.reset();
    layerPacked2.reset();
    layerProp.reset();
    vectorProp.reset();
    effectProp.reset();
    penObject.reset();
    label.clear();
    props.clear();
    list.clear();
    list2.clear();
    places.clear();
}

uint64_t CUndoData::Size() const
{
    uint64_t n = 0;
    if (materialImage && materialImage->tiles) {
        // Empty tile slots cost nothing: 10 slots with 3 allocated tiles count 3 x 65536 = 196608
        // bytes.
        for (int i = 0; i < materialImage->tileCount; ++i)
            if (materialImage->tiles[i]) n += 65536;
    }
    n += PackedSize(packed64) + PackedSize(packed32) + PackedSize(packed16) + PackedSize(packed8) +
         PackedSize(packed1);
    if (enginePacked) n += enginePacked->Size();
    if (layerPacked) n += layerPacked->Size();
    if (layerPacked2) n += layerPacked2->Size();
    return n;
}

std::string CUndoData::TypeName(int32_t t)
{
    // The type list expands to one case per entry, so a type added there gets its name here
    // without further work.
    switch (t) {
#define VESK_UNDO_TYPE_NAME(value, name)                                                                     \
    case value:                                                                                              \
        return #name;
        VESK_UNDO_TYPES(VESK_UNDO_TYPE_NAME)
#undef VESK_UNDO_TYPE_NAME
    default:
        return "";
    }
}

std::wstring CUndoData::DebugString() const
{
    const std::string name = TypeString();
    std::wstring s(name.begin(), name.end());
    // The range test relies on the values 7 to 12 being exactly the rectangle types; a type
    // renumbered into that range would print a rectangle too.
    const bool hasRect = (type >= UNDO_RECT_64 && type <= UNDO_RECT_LM) || type == UNDO_LAYER_INDEX_RECT ||
                         type == UNDO_LAYER_LIQUIFY;
    if (hasRect) {
        s += L" ,Rect [" + Number(rect.x) + L"," + Number(rect.y) + L"," + Number(rect.width) + L"," +
             Number(rect.height) + L"] ";
    }
    if (type == UNDO_LAYER) s += L" ,Index [" + Number(num0) + L"] ";
    if (type == UNDO_LAYER2) s += L" ,Index2 [" + Number(num0) + L"," + Number(num1) + L"] ";
    if (type == UNDO_LAYER_INDEX || type == UNDO_LAYER_INDEX_RECT) {
        // Each index is followed by a separator, the last one included: list {2, 5} prints "[2, 5,
        // ]".
        s += L" ,Indexes [";
        for (const int32_t i : list)
            s += Number(i) + L", ";
        s += L"] ";
    }
    if (type == UNDO_LAYER_ADD) s += L" ,Add " + Number(num0) + L", Active" + Number(num1) + L" ";
    if (type == UNDO_LAYER_DELETE) s += L" ,Delete " + Number(num0) + L" ";
    return s;
}

} // namespace vesk
