// One update of a stroke (what the caller wants painted), one dab of it, and the images a stroke paints
// with.
#pragma once

namespace vesk {

struct CDovidBrushUpdateInfo
{
};

struct CDovidBrushFragment
{
};

struct CDovidBrushBuffer
{
};

} // namespace vesk
