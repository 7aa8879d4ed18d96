#include "vesk/base.h"
#include "vesk/pixel.h"
