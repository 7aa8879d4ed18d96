// The objects of a vector layer: the object record and its property record, the render cache every object
// owns, and the owning list of at most 1024 objects with one selection flag per object and an active index.
// Rendering and geometry edits of the objects join these classes in this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/class_array.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/vector2.h"

namespace vesk {

class CDovidCore;

// The kind of a vector object; the numbers are stored in documents.
enum TVectorType : int32_t {
    VectorNone = 0,
    VectorRect = 1,
    VectorPolygon = 2,
    VectorEllipse = 3,
    VectorUnused = 4,
    VectorFrame = 5,
    VectorFrameRect = 6,
    VectorImage = 7,
    VectorText = 8,
    VectorStroke = 9,
    VectorLine = 10,
    VectorComic = 11,
    Vector3D = 12,
};

// The look of one object; copied whole by undo and by CDovidVector::Copy.
class CDovidVectorProp
{
public:
    TVectorType type = VectorNone;
    uint8_t visible = 1;
    nstring name;
    TBpp32 color = TBpp32::FromWord(0xFF000000);
    uint8_t alpha = 255;
    uint8_t aa = 0;
    uint8_t oddEven = 0;
    int32_t lineWidth = 1;
    uint8_t round = 0;
    double roundRate = 1.0;
    double strokeValue = 0.0;
    uint8_t strokeFlag = 1;
    int32_t dpi = 600;
    double zoomX = 1.0;
    double zoomY = 1.0;
    int32_t repeatX = 1;
    int32_t repeatY = 1;
    double innerWidth = 21.2; // comic page guide, centimetres
    double innerHeight = 30.0;
    double outerWidth = 25.7;
    double outerHeight = 36.4;
    double cutSize = 0.5;
    uint8_t open = 0;
    double openOffset = 0.0;
    uint8_t cut = 0;

    CDovidVectorProp() = default;

    void Init() { *this = CDovidVectorProp(); }

    // A comic page guide stays where it is; every other kind (unknown values included) may be moved.
    bool Movable() const { return type != VectorComic; }
    bool Rotable() const
    {
        return type == VectorPolygon || type == VectorFrame || type == VectorStroke || type == VectorLine;
    }
};

// What an object's renderer keeps between drawings: the object's points, a second point list and the
// outlines, all in canvas pixels.
class CDovidVectorCache
{
public:
    // Declared in this order so that the outlines go first, then the second list, then the points.
    std::vector<CVector2<double>> points;
    std::vector<CVector2<double>> points2;
    std::vector<std::vector<CVector2<double>>> outlines;

    CDovidVectorCache() = default;
    ~CDovidVectorCache();
};

// One vector object of a vector layer.
class CDovidVector
{
public:
    CDovidCore* core = nullptr; // the document, not owned; set by Copy
    CDovidVectorProp prop;
    CDovidVectorCache cache;

    CDovidVector() = default;
    CDovidVector(const CDovidVector&) = delete;
    CDovidVector& operator=(const CDovidVector&) = delete;

    // Makes this object a copy of the source, now belonging to the given document.
    void Copy(const CDovidVector& source, CDovidCore* document);
    // Moves the object by whole pixels.
    void MoveOffset(int dx, int dy);
};

// The owning object list of a vector layer: objects and their selection flags change in step, and after
// every change the active object is selected (or, when another is selected, the topmost selected one is
// active).
class CDovidVectorList
{
public:
    static constexpr int kCapacity = 1024;
    using Items = class_array<CDovidVector, kCapacity>;
    using Flags = Items::Flags;

    Items items;
    Flags flags;

    CDovidVectorList() = default;
    ~CDovidVectorList();
    CDovidVectorList(const CDovidVectorList&) = delete;
    CDovidVectorList& operator=(const CDovidVectorList&) = delete;

    int Count() const { return items.count; }
    int Active() const { return items.active; }
    CDovidVector* Get(int i) const { return items.Get(i); }
    CDovidVector* operator[](int i) const { return items.Get(i); }
    // Whether object i is selected; false outside the list.
    bool Selected(int i) const;
    void SetSelected(int i, bool on);

    // A new object at the end (Add) or at index (Insert; an index outside the list appends), made active
    // and the only selected one; index receives its place. At capacity nothing is added and null comes
    // back, but the active object is still left the only selected one.
    CDovidVector* Add(int* index = nullptr);
    CDovidVector* Insert(int index);
    // False, with only the selection normalised, when index is outside the list.
    bool Delete(int index);
    void SelectOnly(int index);
    void NormalizeSelection();
    // Destroys every object and flag; the active indexes are kept.
    void Clear();
    // Makes this list a copy of the source's objects and selection, the copies belonging to document.
    void Copy(const CDovidVectorList& source, CDovidCore* document);

private:
    void ClearFlags();
};

// The vector part of a layer: the object list and the id counter of new objects.
class CDovidLayerVector
{
public:
    CDovidVectorList list;
    int32_t objectId = 0;

    CDovidLayerVector() = default;
    CDovidLayerVector(const CDovidLayerVector&) = delete;
    CDovidLayerVector& operator=(const CDovidLayerVector&) = delete;

    CDovidVectorList& List() { return list; }
    const CDovidVectorList& List() const { return list; }
    // Moves every object by whole pixels.
    void MoveOffset(int dx, int dy);
};

} // namespace vesk
