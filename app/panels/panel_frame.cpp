#include "app/panels/panel_frame.h"

#include <QScrollBar>

#include <algorithm>
#include <cstdint>

namespace vesk {

namespace {

void Fit(QScrollBar* bar, int64_t content, int page, int single)
{
    const int64_t max = std::clamp<int64_t>(content - page, 0, INT32_MAX);
    bar->setRange(0, int(max));
    bar->setPageStep(page);
    bar->setSingleStep(single);
}

} // namespace

void FitScrollBar(QScrollBar* bar, int count, int step, int page)
{
    // A long list at a large scale can pass 32 bits before the page is taken off.
    Fit(bar, int64_t(count) * step, page, step);
}

void FitScrollBar(QScrollBar* bar, int content, int page)
{
    Fit(bar, content, page, 10);
}

int ScrollBarPos(QScrollBar* bar)
{
    return bar->value();
}

void SetScrollBarPos(QScrollBar* bar, int value)
{
    bar->setValue(value);
}

} // namespace vesk
