// The layer interface's texts and the display names of the blend modes.
#pragma once

#include <QString>

#include "vesk/blend/blend_mode.h"

QString Trans_StrLayer(int id);
// The display name of a blend mode (Trans_StrLayer's ids 310 to 335); empty for inverse and unknown modes.
QString Trans_StrLayerBlend(vesk::TBlendMode mode);
