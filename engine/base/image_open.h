// Opening image files into colour images for brush tips, textures and patterns (CDovid::OpenImage). BMP
// and PSD are read by the interchange codecs, which live above the engine and so register their readers
// here at start-up; without a registered reader BMP goes through the Qt image loader and PSD fails. Every
// other format but TIFF goes through the Qt image loader.
#pragma once

#include "vesk/core/base.h"

class QImage;

namespace vesk {

class CImage32;

// Reads the file into the image; false on any failure.
using TImageFileOpener = bool (*)(CImage32* image, const nstring& path);

// Set on the UI thread at start-up, read by any thread that opens an image; null unregisters.
void NSetBitmapOpener(TImageFileOpener opener);
// Reads the flat composite of a PSD file.
void NSetPSDOpener(TImageFileOpener opener);
TImageFileOpener NBitmapOpener();
TImageFileOpener NPSDOpener();

// Through the Qt image loader, the format taken from the file itself; converted to 32-bit ARGB first
// when the loaded image has another depth.
bool OpenImageQt(CImage32* image, const nstring& path);

// Copies the pixels of a 32-bit Qt image (QImage::Format_ARGB32 or Format_RGB32, whose words are the
// engine's B, G, R, A bytes) into a colour image already sized to it. False for a null image, another
// depth or a size that differs; the image is then unchanged.
bool GetQtImage(const QImage* source, CImage32* image);

} // namespace vesk
