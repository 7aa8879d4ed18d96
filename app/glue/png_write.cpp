#include "app/glue/png_write.h"

#include <QColorSpace>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

#include "formats/codec/png_still.h"

namespace vesk {

bool NWritePng(const QImage& image, QIODevice& device)
{
    TPngStill still;
    switch (image.format()) {
    case QImage::Format_RGB888:
        still.rows = TPngRows::RGB;
        break;
    // A 32-bit word 0xAARRGGBB lies in memory as blue, green, red, alpha on this byte order only.
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        still.rows = TPngRows::BGRA;
        break;
    default:
        return image.save(&device, "png", -1);
    }
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || !image.textKeys().isEmpty() || image.colorSpace().isValid())
        return image.save(&device, "png", -1);
    still.width = image.width();
    still.height = image.height();
    still.pixels = image.constBits();
    still.stride = size_t(image.bytesPerLine());
    still.dotsPerMeterX = image.dotsPerMeterX();
    still.dotsPerMeterY = image.dotsPerMeterY();
    std::vector<uint8_t> bytes;
    if (!NEncodePngStill(still, bytes)) return false;
    return device.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
           qint64(bytes.size());
}

bool NWritePng(const QImage& image, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = NWritePng(image, file);
    file.close();
    return written && file.error() == QFile::NoError;
}

} // namespace vesk
