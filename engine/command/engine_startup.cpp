/*
 * Expands the start-up list into one direct call per installer, in list order, on the calling
 * thread. The includes supply the installers' declarations, so a new list entry usually needs its
 * header added here too.
 */
#include "engine/command/engine_startup.h"

#include "engine/command/layer_material.h"
#include "engine/command/layer_move.h"
#include "engine/command/layer_transform.h"
#include "engine/command/panel_divide.h"
#include "engine/fill/bucket_fill.h"
#include "engine/fill/fill_brush_path.h"
#include "engine/fill/fill_gradient.h"
#include "engine/fill/fill_lasso.h"
#include "engine/fill/fill_shape.h"
#include "engine/input/event.h"
#include "engine/select/path_select.h"
#include "engine/select/select_command.h"
#include "engine/select/select_shape.h"
#include "engine/select/select_wand.h"

namespace vesk {

void NInstallEngine()
{
#define VESK_INSTALL(name) name();
    VESK_ENGINE_STARTUP(VESK_INSTALL)
#undef VESK_INSTALL
}

} // namespace vesk
