#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
