// Commands that change layer properties from the layer panel and the layer list: the toggles, opacity,
// blend mode, reference layer, edit target, mask link, name, text style, drawing colour and colour tag.
// Each holds the document's drawing lock, records one undo step holding the previous property records of
// the layers it touches, then sets the new values. The toggles and opacity act on the active layer when one
// layer is selected ("Visible") and on every selected layer otherwise ("Visible2").
#pragma once

#include "engine/input/event.h"
#include "engine/layer/layer_prop.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/core/pixel.h"

#include <string>

namespace vesk {

class CDovidEngine;
class CDovidUndo;
class CTextBalloon;

void EventLayerVisible(CDovidEvent* event);
// The several-layer form leaves layers whose row is hidden in a closed folder unchanged.
void EventLayerClipping(CDovidEvent* event);
void EventLayerProtectAlpha(CDovidEvent* event);
void EventLayerLocked(CDovidEvent* event);
void EventLayerDraft(CDovidEvent* event);
void EventLayerAlpha(CDovidEvent* event, int opacity);
// Several selected: pass-through (mode 0) is set only on the folders among them.
void EventLayerBlend(CDovidEvent* event, TBlendMode mode);
// At most one reference layer: the flag of the layer at index is inverted, every other one cleared.
void EventLayerReference(CDovidEvent* event, int index);
// Switches the edit target between the layer pixels (0) and the mask (1); nothing when it already is.
void EventLayerOp(CDovidEvent* event, int index, CDovidLayerProp::TOperand op, const std::string& label);
void EventLayerMaskLink(CDovidEvent* event, int index, const std::string& label);
void EventLayerRename(CDovidEvent* event, int index, const std::wstring& name);
// Every setting of the selected text layers' blocks from the style; each keeps its own lines.
void EventLayerApplyTextStyle(CDovidEvent* event, const CTextBalloon& style);
// Records the visibility of every layer before the panel switches eyes directly; changes nothing.
void EventBeforeChangeLayerVisible(CDovidEngine* engine, CDovidUndo* undo);
// The foreground colour onto the selected one-bit and grey layers (others are recorded, not changed).
void EventLayerApplyForeColor(CDovidEvent* event);
void EventLayerUIColor(CDovidEvent* event, TBpp32 color);

} // namespace vesk
