#include "kfl/package/png_decode_qt.h"

#include "engine/base/image_open.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

namespace kfl_pal {

bool DecodePng32(const std::vector<uint8_t>& bytes, vesk::CImageTile<vesk::CImage32, 128>& image)
{
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return false;
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer, "PNG");
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return false;
    if (uint64_t(size.width()) * uint64_t(size.height()) * 4 > kMaxDecodedPngBytes) return false;
    // The decoder writes into an image of the declared size made here (8 bytes a pixel for 16-bit
    // samples, within twice the bound): the toolkit's allocation cap is one value for every reader of the
    // process and is left as it is.
    QImage decoded;
    const QImage::Format format = reader.imageFormat();
    if (format != QImage::Format_Invalid) {
        decoded = QImage(size, format);
        if (decoded.isNull()) return false;
    }
    if (!reader.read(&decoded) || decoded.isNull() || decoded.size() != size) return false;
    const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) return false;
    decoded = QImage();

    vesk::CImage32 flat;
    if (!flat.Resize(argb.width(), argb.height())) return false;
    if (flat.Width() != argb.width() || flat.Height() != argb.height()) return false;
    if (!vesk::GetQtImage(&argb, &flat)) return false;
    return image.Set(flat);
}

} // namespace kfl_pal
