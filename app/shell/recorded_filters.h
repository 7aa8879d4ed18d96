// The filter commands that remember themselves as the one Filter > Last repeats. One row per command: the
// index it records, its slot (the repeat calls the slot, so a repeat runs exactly the command's own steps),
// how it runs, the filter launcher it hands the canvas to, and the menu-text id of its name.
#pragma once

#include <span>

class MainWindow;
class WidgetCanvas;

enum class TFilterRun : int {
    Launcher, // the launcher opens the filter's dialog; the epilogue ends the preview afterwards
    Simple,   // the launcher applies at once; no epilogue
    Direct,   // applied by the slot itself, one undo step
    Installed // the installed filter-language filters
};

struct TRecordedFilter
{
    int index;
    void (MainWindow::*slot)();
    TFilterRun run;
    // Opens the filter's dialog on the canvas and applies it on OK (or applies at once); null for the
    // commands the slot applies itself.
    void (*launch)(WidgetCanvas* canvas);
    int nameId; // Trans_StrMenuLayer
};

// Every recorded filter command in index order, 1 to 25.
std::span<const TRecordedFilter> NRecordedFilters();
// The row of a recorded index; null for 0 and any index outside the table.
const TRecordedFilter* NRecordedFilter(int index);
