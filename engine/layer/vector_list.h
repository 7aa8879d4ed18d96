// The objects of a vector layer: the owning list of at most 1024 objects (vector_object.h) with one
// selection flag per object and an active index, and the vector part of a layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/layer/layer_prop.h"
#include "engine/layer/vector_object.h"
#include "vesk/core/class_array.h"
#include "vesk/core/progress.h"

namespace vesk {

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

    // The number given to the most recently created object; new objects are named with IncCount's value,
    // and documents store and restore it.
    void SetCount(int n) { objectId = n; }
    int Count() const { return objectId; }
    int IncCount() { return ++objectId; }

    bool HasVisibleObject() const;
    bool HasTextObject() const;
    // Moves every object by whole pixels.
    void MoveOffset(int dx, int dy);
    // The average region centre of the selected (or listed) objects that turn; how many were averaged, and
    // (0, 0) when none. Listed indexes outside the list are skipped.
    int Center(double* x, double* y) const;
    int Center(const std::vector<int>& indexes, double* x, double* y) const;
    // True when the selected objects share one kind, written to kind; true with kind untouched when none is
    // selected.
    bool SelectedType(TVectorType* kind) const;
    // Where a new object goes: above the highest selected object when several are selected, otherwise
    // above the active one; 0 for an empty list.
    int AddIndex() const;
    // Selects exactly the listed objects; with none listed (or none in the list) the active one.
    void Select(const std::vector<int>& indexes);
    // Deletes the listed objects that are in the list, or the selected ones.
    void Delete(const std::vector<CDovidVector*>& objects);
    void Delete();

    // Draws every visible object of a document of w x h pixels into the cleared target, scaled to the
    // target's size; selected objects are drawn moved by (selX, selY) while they are dragged. The caches
    // are built on the calling thread, then bands of 128 rows render on the task runner (vector_render.cpp).
    // progress (may be null) is told between bands, on the calling thread; false when it asked to stop,
    // the bands not yet drawn then left out.
    bool RenderObjects(int w, int h, CImageTile32* target, TLayerAA aa, int selX = 0, int selY = 0,
                       TProgressCallback progress = nullptr);
    // The same, one object after another straight into the target on the calling thread.
    void RenderObjectsOld(int w, int h, CImageTile32* target, TLayerAA aa, int selX = 0, int selY = 0);
};

} // namespace vesk
