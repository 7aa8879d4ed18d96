// What became of the picture files (tips, textures) the brush resources read: a picture file that is there
// but could not be read (damaged, too large, past the free memory) is kept, per thread, for the command that
// asked for the load to say, since the loads themselves answer only true or false and also run on drawing
// threads that say nothing. A file that is not there is left as the brush set's business, as before.
#pragma once

#include "vesk/core/base.h"

namespace vesk {

// A tip or texture is read whole for every brush that uses it: the bound Add Bitmap Brush applies too.
constexpr int kMaxBrushPictureSide = 2048;

// A picture file a load could not read, and what the reader said of it (empty when it said nothing).
struct TBrushPictureFailure
{
    nstring path;
    nstring reason;
    // The canvas of a brush document too large to be read flat; 0 x 0 for every other failure.
    int width = 0;
    int height = 0;
};

// The first picture that failed on this thread since the last call, moved into *failure (may be null:
// only forgotten); false when none failed.
bool NTakeBrushPictureFailure(TBrushPictureFailure* failure);

} // namespace vesk
