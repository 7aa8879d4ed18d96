#include "engine/command/layer_transform.h"

namespace vesk {

int32_t EventLayerTransform(CDovidEvent*, int, bool, TProgressCallback) { return 0; }

void RegisterLayerTransformCommands() {}

bool CLayerTransformMisc::RotateExpand(double&, double&, double, double, double, CDovidLayer*, CDovidLayerMask*)
{
    return true;
}

bool CLayerTransformMisc::FreeTransformExpand(CDovidViewFloating*, CDovidLayer*, CDovidLayerMask*, int& sx,
                                              int& sy)
{
    sx = sy = 0;
    return true;
}

bool CLayerTransformMisc::MeshTransformExpand(CDovidViewFloating*, CDovidLayer*, CDovidLayerMask*, int& sx,
                                              int& sy)
{
    sx = sy = 0;
    return true;
}

} // namespace vesk
