#include "engine/base/image_open.h"

#include <cstring>

#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include "vesk/image/image32.h"

namespace vesk {

bool OpenImageQt(CImage32* image, const nstring& path, int maxSide)
{
    if (!image) return false;
    const int side = NPictureSideBound(maxSide);
    // The header's size is checked before anything is decoded; the loader's allocation cap (left as it
    // is) bounds what a picture that gives no size, or lies about it, can take.
    QImageReader reader(QString::fromStdWString(path), QByteArray());
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > side || size.height() > side)) return false;
    QImage loaded = reader.read();
    if (loaded.isNull() || loaded.width() > side || loaded.height() > side) return false;
    if (loaded.depth() != 32) loaded = loaded.convertToFormat(QImage::Format_ARGB32);
    if (loaded.isNull() || !image->Resize(loaded.width(), loaded.height())) return false;
    if (image->Width() != loaded.width() || image->Height() != loaded.height()) return false;
    return GetQtImage(&loaded, image);
}

bool GetQtImage(const QImage* source, CImage32* image)
{
    if (!source || !image || source->isNull() || source->depth() != 32) return false;
    if (source->width() != image->Width() || source->height() != image->Height()) return false;
    CImageLockPixelGuard<CImage32> lock(image);
    const size_t rowBytes = size_t(source->width()) * sizeof(TBpp32);
    for (int y = 0; y < source->height(); ++y) {
        // The pixels of one row are contiguous in every store of a colour image.
        std::memcpy(image->PixelAddressNC(0, y), source->constScanLine(y), rowBytes);
    }
    return true;
}

} // namespace vesk
