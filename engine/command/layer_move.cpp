// Layer move and align commands (described in layer_move.h).
#include "engine/command/layer_move.h"

namespace vesk {

void EventLayerMove_Moving(CDovidEvent*, const CVector2<double>&, bool) {}
int _EventLayerMove_Move(CDovidEvent*, bool)
{
    return 0;
}
int EventLayerMove(CDovidEvent*, bool)
{
    return 0;
}
void _EventLayerMove_Reset(CDovidEvent*) {}
void EventLayerMoveOffset(CDovidEvent*, int, int) {}
void EventLayerMoveOffsetFloating(CDovidEvent*, int, int) {}
void EventLayerMoveAlign(CDovidEvent*, int) {}
void _EventLayerMoveAlign_Align(const CDovidEngine&, const NRECT&, int&, int&, int) {}
std::vector<int> CLayerAlignMisc::GetMoveList(CDovidEvent*, TPos, TBase, TRef, NRECT&)
{
    return {};
}
int EventLayerAlign(CDovidEvent*, CLayerAlignMisc::TPos, CLayerAlignMisc::TBase, CLayerAlignMisc::TRef)
{
    return 0;
}
int EventLayerMoveEach(CDovidEvent*, const std::vector<int>&)
{
    return 0;
}
bool CanLayerMoveAlign(const CDovidEvent*)
{
    return false;
}
bool CanLayerMoveDetermine(const CDovidEvent*)
{
    return false;
}
bool CanLayerMove1px(const CDovidEvent*)
{
    return true;
}

} // namespace vesk
