// The refresh that follows a change of the drawing colour, as the colour widgets see it: the colour dock's
// picker and information panel, the palette panel and the gradient editor. Each step reaches its panel
// through the main window or the panel registry; a panel that does not exist yet is skipped, so a widget
// also works on its own. UI thread only.
#pragma once

class WidgetColorInfo;
class WidgetColorPicker;

// The colour dock's picker and information panel: the ones under the main window, or null.
WidgetColorPicker* NColourDockPicker();
WidgetColorInfo* NColourDockInfo();

// The colour dock takes over the drawing colour: its picker and its information panel show it.
void NColourDockSpoit();
// The information panel shows the drawing colour again.
void NColourInfoUpdate();
// The R, G, B fields of the information panel lose the keyboard focus.
void NColourClearRGBFocus();
// The palette panel selects the cell of the drawing colour.
void NColourSyncPalette();

// The tool bar's gradient preview redraws in the drawing colour.
void NColourGradPreview();
// The gradient editor redraws from the drawing colour; it has nothing to redraw until it exists.
void UpdateDialogGrad();
