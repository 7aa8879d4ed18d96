// PNG files of the flat saves and exports, from the toolkit's pictures.
#pragma once

class QImage;
class QIODevice;
class QString;

namespace vesk {

// The picture as a PNG on the device: 8-bit RGB and 32-bit RGB or ARGB pictures through the engine's own
// writer (formats/codec/png_still.h), with their resolution; any other format, or a picture that carries
// texts or a colour space, through the toolkit's writer, which keeps those. False when a write failed.
bool NWritePng(const QImage& image, QIODevice& device);
bool NWritePng(const QImage& image, const QString& path);

} // namespace vesk
