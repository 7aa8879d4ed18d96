// The brush record's headers use a name that Qt defines as a macro: they come first.
#include "formats/resource/abr_import.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

namespace vesk {

// Leaves bytes untouched on failure, as they are assigned after the whole image has been encoded
// in memory.
bool ABREncodePng(int width, int height, const std::vector<TBpp32>& pixels, std::string& bytes)
{
    if (width < 1 || height < 1 || pixels.size() != size_t(width) * size_t(height)) return false;
    // RGBA8888 fixes the byte order in memory, so the four stores below hold on little-endian and
    // big-endian machines alike. QImage is null when its buffer could not be allocated.
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) return false;
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        const TBpp32* in = pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = in[x].r;
            row[4 * x + 1] = in[x].g;
            row[4 * x + 2] = in[x].b;
            row[4 * x + 3] = in[x].a;
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
    bytes.assign(data.constData(), size_t(data.size()));
    return true;
}

} // namespace vesk
