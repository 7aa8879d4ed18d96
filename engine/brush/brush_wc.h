// The paint a watercolour stroke carries, per symmetric copy.
#pragma once

namespace vesk {

struct CDovidBrushWC
{
};

} // namespace vesk
