#include "engine/layer/vector_list.h"

namespace vesk {

CDovidVectorCache::~CDovidVectorCache() = default;

void CDovidVector::Copy(const CDovidVector& source, CDovidCore* document)
{
    core = document;
    prop = source.prop;
}

// The object carries no geometry of its own yet; its points and rectangle join it with the geometry edits.
void CDovidVector::MoveOffset(int, int) {}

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

CDovidVector* CDovidVectorList::Add(int*)
{
    return nullptr;
}

CDovidVector* CDovidVectorList::Insert(int)
{
    return nullptr;
}

bool CDovidVectorList::Delete(int)
{
    return false;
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

void CDovidVectorList::Copy(const CDovidVectorList&, CDovidCore*) {}

} // namespace vesk
