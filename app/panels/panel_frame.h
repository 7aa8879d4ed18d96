// What every engine-drawn panel model shares with its host widget: fitting and reading the host's scroll
// bars. The models hold the host's bars without owning them; none of these checks for a null bar, so the
// callers test the pointer first.
#pragma once

class QScrollBar;

namespace vesk {

// A list of count rows of step pixels seen through page pixels: range 0 ... max(0, count x step - page),
// page step page, single step step.
void FitScrollBar(QScrollBar* bar, int count, int step, int page);
// Content of a computed height: range 0 ... max(0, content - page), page step page, single step 10.
void FitScrollBar(QScrollBar* bar, int content, int page);
int ScrollBarPos(QScrollBar* bar);
// The toolkit clamps the value into the bar's range.
void SetScrollBarPos(QScrollBar* bar, int value);

} // namespace vesk
