#include "app/colour/grad_binding.h"

namespace {

std::vector<vesk::CGradMapMaker> gStandInList;
int gStandInIndex = 0;
std::vector<vesk::CGradMapMaker>* gList = &gStandInList;
int* gIndex = &gStandInIndex;

} // namespace

void NBindGrads(std::vector<vesk::CGradMapMaker>* list, int* index)
{
    gList = list ? list : &gStandInList;
    gIndex = index ? index : &gStandInIndex;
}

std::vector<vesk::CGradMapMaker>& NGrads()
{
    return *gList;
}

int NGradsIndex()
{
    return *gIndex;
}

void NSetGradsIndex(int index)
{
    *gIndex = index;
}

vesk::CGradMapMaker* NCurrentGrad()
{
    const int i = *gIndex;
    return i >= 0 && i < int(gList->size()) ? &(*gList)[size_t(i)] : nullptr;
}
