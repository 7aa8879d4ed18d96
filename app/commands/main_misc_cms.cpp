/*
 * Passes an image and the CMS of a canvas's engine to the shared control object, doing nothing
 * when a needed pointer is null.
 */
#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/main_services.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"

void MainMisc::ApplyCMS(WidgetCanvas* canvas, vesk::CImage32* image)
{
    if (!canvas || !image || !canvas->Canvas()) return;
    vesk::CDovidEngine* engine = canvas->Canvas()->Engine();
    if (!engine) return;
    vesk::AM()->Control()->ApplyCMS(engine->CMS(), image);
}

void MainMisc::ApplyCMS(vesk::CImage32* image)
{
    // Without services this passes null, which the two-argument overload turns away.
    ApplyCMS(MainServices() ? MainServices()->AC() : nullptr, image);
}
