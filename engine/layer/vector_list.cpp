/*
 * Answers questions about a vector layer's objects and edits its list, in which object i and
 * selection flag i sit in two parallel arrays. The layer part works by index through the list,
 * which changes both arrays together and then normalises, so that selection and active object
 * agree again. Setting a single flag does not normalise; the caller does that once its flags are
 * set.
 */
#include "engine/layer/vector_list.h"

namespace vesk {

void CDovidLayerVector::MoveOffset(int dx, int dy)
{
    for (int i = 0; i < list.Count(); ++i)
        list[i]->MoveOffset(dx, dy);
}

bool CDovidLayerVector::HasVisibleObject() const
{
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i] && list[i]->prop.visible) return true;
    }
    return false;
}

bool CDovidLayerVector::HasTextObject() const
{
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i] && list[i]->prop.type == VectorText) return true;
    }
    return false;
}

namespace {

// Adds the region centre of a turnable object to the sums.
void AddCenter(const CDovidVector* v, double* sx, double* sy, int* n)
{
    // Objects that cannot turn are neither summed nor counted, so they do not pull the average
    // towards themselves.
    if (!v || !v->prop.Rotable()) return;
    double x = 0, y = 0;
    v->RegionCenter(&x, &y);
    *sx += x;
    *sy += y;
    ++*n;
}

// With n of 0 both results are 0 rather than a division by zero; n is passed back so that callers
// can tell this from a real centre at (0, 0).
int Average(double sx, double sy, int n, double* x, double* y)
{
    *x = n ? sx / n : 0;
    *y = n ? sy / n : 0;
    return n;
}

} // namespace

int CDovidLayerVector::Center(double* x, double* y) const
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Selected(i)) AddCenter(list[i], &sx, &sy, &n);
    }
    return Average(sx, sy, n, x, y);
}

int CDovidLayerVector::Center(const std::vector<int>& indexes, double* x, double* y) const
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int i : indexes) {
        // An index listed twice counts twice: {2, 2, 5} weights object 2 double.
        if (i >= 0 && i < list.Count()) AddCenter(list[i], &sx, &sy, &n);
    }
    return Average(sx, sy, n, x, y);
}

bool CDovidLayerVector::SelectedType(TVectorType* kind) const
{
    bool first = true;
    TVectorType found = VectorNone;
    for (int i = 0; i < list.Count(); ++i) {
        if (!list.Selected(i) || !list[i]) continue;
        const TVectorType t = list[i]->prop.type;
        // The first selected object only sets found; from the second on, a differing kind ends the
        // search with kind still unwritten.
        if (!first && t != found) return false;
        found = t;
        first = false;
    }
    if (!first) *kind = found;
    return true;
}

// With objects 1 and 4 selected the result is 5, whichever is active; with one selected and object
// 2 active it is 3.
int CDovidLayerVector::AddIndex() const
{
    if (list.Count() == 0) return 0;
    int selected = 0, highest = -1;
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Selected(i)) {
            ++selected;
            highest = i;
        }
    }
    return selected > 1 ? highest + 1 : list.Active() + 1;
}

void CDovidLayerVector::Select(const std::vector<int>& indexes)
{
    // The flags are cleared without normalising, which would select the active object again and
    // leave it selected beside the listed ones.
    for (int i = 0; i < list.Count(); ++i)
        list.SetSelected(i, false);
    for (int i : indexes) {
        if (i < 0 || i >= list.Count()) continue;
        list.SetSelected(i, true);
        list.NormalizeSelection();
    }
    list.NormalizeSelection();
}

void CDovidLayerVector::Delete(const std::vector<CDovidVector*>& objects)
{
    for (const CDovidVector* v : objects) {
        // The search starts from 0 for each pointer because a deletion shifts the later indexes.
        // Pointers are only compared here, so one listed twice simply finds no match the second
        // time.
        for (int i = 0; i < list.Count(); ++i) {
            if (v && list[i] == v) {
                list.Delete(i);
                break;
            }
        }
    }
}

void CDovidLayerVector::Delete()
{
    // The pointers are gathered before anything is deleted: each deletion shifts the indexes and
    // normalises, which can select an object that was not selected before, and a loop testing
    // flags while deleting would remove that one too.
    std::vector<CDovidVector*> selected;
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Selected(i)) selected.push_back(list[i]);
    }
    Delete(selected);
}

CDovidVectorList::~CDovidVectorList()
{
    flags.Clear();
    items.Clear();
}

bool CDovidVectorList::Selected(int i) const
{
    const uint8_t* f = flags.Get(i);
    return f && *f == 1;
}

void CDovidVectorList::SetSelected(int i, bool on)
{
    if (uint8_t* f = flags.Get(i)) *f = on ? 1 : 0;
}

// Both lists move in step; afterwards no flag is set but the one normalisation gives the active object, so
// a new object is the only selected one and a refused one still leaves the active object selected alone.
void CDovidVectorList::ClearFlags()
{
    for (int i = 0; i < flags.count; ++i) {
        if (flags.items[i]) *flags.items[i] = 0;
    }
}

CDovidVector* CDovidVectorList::Add(int* index)
{
    // The flag goes in first, so that a flag exists for the object's index by the time the
    // selection is normalised.
    if (flags.Add() && index) *index = flags.count - 1;
    CDovidVector* v = items.Add();
    if (v && index) *index = items.count - 1;
    ClearFlags();
    NormalizeSelection();
    return v;
}

CDovidVector* CDovidVectorList::Insert(int index)
{
    flags.Insert(index);
    CDovidVector* v = items.Insert(index);
    ClearFlags();
    NormalizeSelection();
    return v;
}

bool CDovidVectorList::Delete(int index)
{
    // Object and flag leave together before normalising; otherwise the flags behind index would
    // belong to the wrong objects.
    flags.Delete(index);
    const bool done = items.Delete(index);
    NormalizeSelection();
    return done;
}

void CDovidVectorList::SelectOnly(int index)
{
    items.SelectOnly(index, flags);
}

void CDovidVectorList::NormalizeSelection()
{
    items.NormalizeSelection(flags);
}

void CDovidVectorList::Clear()
{
    flags.Clear();
    items.Clear();
}

void CDovidVectorList::Copy(const CDovidVectorList& source, CDovidCore* document)
{
    if (&source == this) return;
    Clear();
    for (int i = 0; i < source.Count(); ++i) {
        CDovidVector* v = Insert(i);
        if (v) v->Copy(*source[i], document);
    }
    // The selection is copied only after all objects are in, since each Insert clears the flags
    // and selects its own object. The active index is not taken from the source but follows from
    // the flags.
    for (int i = 0; i < Count(); ++i) {
        SetSelected(i, source.Selected(i));
        NormalizeSelection();
    }
}

} // namespace vesk
