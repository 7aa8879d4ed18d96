// The engine's reader of outside pictures (brush tips and textures, patterns; CDovid::OpenImage), which
// the main window installs at start-up (NSetPictureOpener): the picture read by File > Open's readers within
// its memory budget, so that what is mended there holds for these too.
#pragma once

#include <string>

namespace vesk {
class CImage32;
} // namespace vesk

// The picture read into image a band at a time and without progress (it may run on a drawing thread),
// refused on its header when a side passes maxSide (0: the largest canvas), when the file is damaged or cut
// short, or when its flat image would pass the memory that is free. False with *reason (may be null) the
// message that names the file and says why.
bool NReadPictureImage(vesk::CImage32* image, const std::wstring& path, int maxSide, std::wstring* reason);
