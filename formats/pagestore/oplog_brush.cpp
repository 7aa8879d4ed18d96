#include "formats/pagestore/oplog.h"

namespace vesk {

// Placeholder until the brush diff lands: records no parameters.
void CTimelapseOpLog::CollectBrushParamChanges(std::vector<BrushParamChange>& /*out*/,
                                               const CDovidControl* /*control*/)
{
}

void CTimelapseOpLog::ResetBrushParamDiffState()
{
    brushState.initialised = false;
}

} // namespace vesk
