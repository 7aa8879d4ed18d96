// SVG path data reader: a member of CBezierPath (CBezierPath::SVG_Path and its helpers), defined in
// svg_path.cpp. Include this header where a path is read from path data.
#pragma once

#include "vesk/geometry/bezier.h"
