/*
 * Looks up the colour widgets afresh on every call and passes a refresh on to them, so no pointer
 * is kept here that could outlive its panel.
 */
#include "app/colour/colour_refresh.h"

#include <QWidget>

#include "app/colour/colour_code.h"
#include "app/colour/colour_swatches.h"
#include "app/colour/palette_widget.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/small_widgets.h"

WidgetColorPicker* NColourDockPicker()
{
    QWidget* main = Main();
    return main ? main->findChild<WidgetColorPicker*>() : nullptr;
}

WidgetColorInfo* NColourDockInfo()
{
    QWidget* main = Main();
    return main ? main->findChild<WidgetColorInfo*>() : nullptr;
}

void NColourDockSpoit()
{
    if (WidgetColorPicker* picker = NColourDockPicker()) picker->OnSpoit();
    // The information panel reads the drawing colour from the control, not from the picker, so it
    // is refreshed even when no picker was found.
    NColourInfoUpdate();
}

void NColourInfoUpdate()
{
    if (WidgetColorInfo* info = NColourDockInfo()) info->updateControl();
}

void NColourClearRGBFocus()
{
    if (WidgetColorInfo* info = NColourDockInfo()) info->ClearRGBFocus();
}

void NColourSyncPalette()
{
    if (WidgetPalette* palette = Man()->Palette()) palette->syncPalette();
}

void NColourGradPreview()
{
    if (QWidget* main = Main())
        for (WidgetGrad* preview : main->findChildren<WidgetGrad*>())
            preview->update();
}
