/*
 * Copies a document's description, guards its channel depths, saves and gives back the preview
 * images with their scale, and samples the modifier keys.
 */
#include "engine/base/core.h"

#include "engine/stroke/ruler.h"
#include "vesk/core/key_state.h"

namespace vesk {

CDovidCore::CDovidCore(CDovidTool* tool_, CDovidControl* control_, CDovidAlign* align_, CDovidSystem* system_)
    : tool(tool_), control(control_), align(align_), system(system_), preview1(std::make_unique<CImage32>()),
      preview2(std::make_unique<CImage32>())
{
}

// Defined here, where ruler.h is included, since destroying the snaps vector needs the complete
// CSnapData.
CDovidCore::~CDovidCore() = default;

void CDovidCore::Copy(const CDovidCore& src)
{
    if (&src == this) return;
    edited = src.edited;
    editId = src.editId;
    fileName = src.fileName;
    comicGuide = src.comicGuide;
    snaps = src.snaps;
    guides = src.guides;
    createTime = src.createTime;
    rev = src.rev;
    // The size is copied as plain numbers; no image is resized here.
    width = src.width;
    height = src.height;
    dpi = src.dpi;
    canvasDepth = src.canvasDepth;
    layerDepth = src.layerDepth;
    checkerBG = src.checkerBG;
    bgColor = src.bgColor;
}

void CDovidCore::SetCanvasDepth(int d)
{
    // Any other depth is ignored and the former one stays.
    if (d == 8 || d == 16) canvasDepth = d;
}

void CDovidCore::SetLayerDepth(int d)
{
    if (d == 8 || d == 16) layerDepth = d;
}

void CDovidCore::StorePreviewCache(CImage32& a, CImage32& b, double& scale) const
{
    a.Copy(*preview1);
    b.Copy(*preview2);
    scale = previewScale;
}

void CDovidCore::RestorePreviewCache(const CImage32& a, const CImage32& b, double scale)
{
    preview1->Copy(a);
    preview2->Copy(b);
    previewScale = scale;
}

void CDovidCore::UpdateKeyState()
{
    // Both flags are a snapshot: ShiftKeyDown and CtrlKeyDown return what was read here, not the
    // live key state.
    shiftDown = IsKeydown(kShiftKey);
    ctrlDown = IsKeydown(kControlKey);
}

} // namespace vesk
