// Opening image files into colour images for brush tips, textures and patterns (CDovid::OpenImage). The
// program's one bounded reader of outside pictures lives above the engine and registers itself here at
// start-up: every file but a TIFF goes through it, so that a picture that declares more than it holds, or
// needs more memory than is free, is refused with the reason the caller says, as File > Open refuses it.
// Without it (tools and tests that start no window) BMP and PSD go to the codecs' registered readers and
// the rest to the Qt image loader, whose picture is checked against its side bound and the loader's own
// allocation cap before it is decoded.
#pragma once

#include "vesk/core/base.h"

class QImage;

namespace vesk {

class CImage32;

// Reads the file into the image; false on any failure.
using TImageFileOpener = bool (*)(CImage32* image, const nstring& path);
// Reads the file into the image within the memory that is free, refusing a picture with a side beyond
// maxSide (0: the largest canvas) before it is decoded where its header says so. False on any failure, the
// image then unspecified, with *reason (may be null) set to what the user is told: the file and why.
using TPictureFileOpener = bool (*)(CImage32* image, const nstring& path, int maxSide, nstring* reason);

// Set on the UI thread at start-up, read by any thread that opens an image; null unregisters.
void NSetBitmapOpener(TImageFileOpener opener);
// Reads the flat composite of a PSD file.
void NSetPSDOpener(TImageFileOpener opener);
TImageFileOpener NBitmapOpener();
TImageFileOpener NPSDOpener();
// The program's bounded reader of outside pictures; null unregisters.
void NSetPictureOpener(TPictureFileOpener opener);
TPictureFileOpener NPictureOpener();

// The side a picture read with the bound maxSide may have: maxSide itself (0: no bound of its own), never
// more than the largest canvas.
int NPictureSideBound(int maxSide);

// CDovid::OpenImageExt with a bound: a picture with a side beyond maxSide (0: the largest canvas) is
// refused; reason (may be null) receives what the user is told of a failure when the reader knows it (the
// program's reader always does), and is empty otherwise. CDovid::OpenImageExt is this without a bound.
bool NOpenImageBounded(CImage32* image, const nstring& path, const nstring& ext, int* dpi, int* depth,
                       int maxSide, nstring* reason);

// Through the Qt image loader, the format taken from the file itself; converted to 32-bit ARGB first
// when the loaded image has another depth. A picture whose header gives a side beyond maxSide (0: the
// largest canvas) is refused before it is decoded.
bool OpenImageQt(CImage32* image, const nstring& path, int maxSide = 0);

// Copies the pixels of a 32-bit Qt image (QImage::Format_ARGB32 or Format_RGB32, whose words are the
// engine's B, G, R, A bytes) into a colour image already sized to it. False for a null image, another
// depth or a size that differs; the image is then unchanged.
bool GetQtImage(const QImage* source, CImage32* image);

} // namespace vesk
