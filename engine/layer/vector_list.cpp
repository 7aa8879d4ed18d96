#include "engine/layer/vector_list.h"

namespace vesk {

void CDovidLayerVector::MoveOffset(int dx, int dy)
{
    for (int i = 0; i < list.Count(); ++i)
        list[i]->MoveOffset(dx, dy);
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
    for (int i = 0; i < Count(); ++i) {
        SetSelected(i, source.Selected(i));
        NormalizeSelection();
    }
}

} // namespace vesk
