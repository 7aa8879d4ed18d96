// The gradients the program ships as resource files: one row per file, in list order, with its display
// text and the stops it holds. The build writes each row into a gradient file under the ":/grads/"
// resource folder; the program reads them back through the gradient file reader. Qt-free.
#pragma once

#include <string>
#include <vector>

#include "vesk/draw/gradient.h"

struct TGradPresetStop
{
    double pos;
    uint32_t rgb; // 0xRRGGBB, opaque
    vesk::CGradMapMaker::Interp interp;
};

struct TGradPresetRow
{
    std::string resource; // the file name without ".qvg"
    int textId;           // the display text's id
    std::string suffix;   // appended to the display text, e.g. " 2"
    vesk::TGradSpread spread;
    int hue;
    std::vector<TGradPresetStop> stops;
};

const std::vector<TGradPresetRow>& NGradPresetRows();
// The row's gradient as its file holds it: linear, anti-aliased, repeat 1, closed, default set.
vesk::CGradMapMaker NGradPresetMaker(const TGradPresetRow& row);
