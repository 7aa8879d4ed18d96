#include "app/glue/qt_image.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QDoubleValidator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPixmap>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/dovid.h"
#include "formats/codec/bitmap_file.h"
#include "platform/keystate/keystate.h"
#include "vesk/color/color_convert.h"

namespace vesk {

namespace {

constexpr std::array<uint8_t, 256> MakeBitReverse()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r |= 0x80 >> b;
        t[size_t(i)] = uint8_t(r);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kBitReverse = MakeBitReverse();

// How the pixel setter of a format treats a colour word, where rows can be written in bulk with the same
// result; other formats go through the setter itself.
enum class TWordPath { Raw, Opaque, Rgb888, Setter };

TWordPath WordPath(QImage::Format f)
{
    switch (f) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return TWordPath::Raw;
    case QImage::Format_RGB32:
        return TWordPath::Opaque; // the setter forces alpha 255 there
    case QImage::Format_RGB888:
        return TWordPath::Rgb888;
    default:
        return TWordPath::Setter;
    }
}

// Writes n colour words to row y of the image from column x (the span lies inside the image).
void PutWords(QImage& image, TWordPath path, int x, int y, const TBpp32* src, int n)
{
    switch (path) {
    case TWordPath::Raw:
        std::memcpy(reinterpret_cast<uint32_t*>(image.scanLine(y)) + x, src, size_t(n) * 4);
        return;
    case TWordPath::Opaque: {
        uint32_t* d = reinterpret_cast<uint32_t*>(image.scanLine(y)) + x;
        for (int i = 0; i < n; ++i)
            d[i] = src[i].Word() | 0xFF000000u;
        return;
    }
    case TWordPath::Rgb888: {
        uint8_t* d = image.scanLine(y) + size_t(x) * 3;
        for (int i = 0; i < n; ++i, d += 3) {
            d[0] = src[i].r;
            d[1] = src[i].g;
            d[2] = src[i].b;
        }
        return;
    }
    case TWordPath::Setter:
        for (int i = 0; i < n; ++i)
            image.setPixel(x + i, y, src[i].Word());
        return;
    }
}

void FillWords(QImage& image, TWordPath path, int x, int y, TBpp32 c, int n)
{
    if (path == TWordPath::Raw || path == TWordPath::Opaque) {
        const uint32_t w = path == TWordPath::Opaque ? c.Word() | 0xFF000000u : c.Word();
        std::fill_n(reinterpret_cast<uint32_t*>(image.scanLine(y)) + x, n, w);
        return;
    }
    for (int i = 0; i < n; ++i)
        PutWords(image, path, x + i, y, &c, 1);
}

// The tile grid of a tile image clipped to the QImage: f(column, row, x0, y0, width, height) per tile.
template <class TTileImage, class F>
void ForEachClippedTile(const TTileImage& src, const QImage& image, F&& f)
{
    const int w = std::min(src.width, image.width());
    const int h = std::min(src.height, image.height());
    constexpr int kT = TTileImage::kTile;
    for (int r = 0; r * kT < h; ++r)
        for (int c = 0; c * kT < w; ++c)
            f(c, r, c * kT, r * kT, std::min(kT, w - c * kT), std::min(kT, h - r * kT));
}

void SetFromTiles32(const CImageTile32& source, QImage& image, int dpi)
{
    if (!image.isNull()) {
        CImageLockPixelGuard<const CImageTile32> lock(&source);
        const TWordPath path = WordPath(image.format());
        ForEachClippedTile(source, image, [&](int c, int r, int x0, int y0, int tw, int th) {
            TBpp32 color;
            const CImage32* tile = source.GetTile(c, r, &color);
            for (int y = 0; y < th; ++y) {
                if (tile)
                    PutWords(image, path, x0, y0 + y, tile->PixelAddressNC(0, y), tw);
                else
                    FillWords(image, path, x0, y0 + y, color, tw);
            }
        });
    }
    SetQtDpi(image, dpi);
}

} // namespace

int NDpiToDotsPerMeter(int dpi)
{
    return int(std::floor(dpi * 39.37007874015748 + 0.5));
}

void SetQtDpi(QImage& image, int dpi)
{
    if (dpi <= 0) return;
    const int dpm = NDpiToDotsPerMeter(dpi);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
}

void SetQtImage(const CImage32& source, QImage& image, int dpi)
{
    if (image.isNull() || image.width() != source.Width() || image.height() != source.Height()) return;
    {
        CImageLockPixelGuard<const CImage32> lock(&source);
        const TWordPath path = WordPath(image.format());
        for (int y = 0; y < source.Height(); ++y)
            PutWords(image, path, 0, y, source.PixelAddressNC(0, y), source.Width());
    }
    SetQtDpi(image, dpi);
}

void SetQtImage24(const CImage32& source, QImage& image, int dpi)
{
    SetQtImage(source, image, dpi);
}

void SetQtImage(const CImageTile32& source, QImage& image, int dpi)
{
    SetFromTiles32(source, image, dpi);
}

void SetQtImage24(const CImageTile32& source, QImage& image, int dpi)
{
    SetFromTiles32(source, image, dpi);
}

void SetQtImage(const CImageTile8& source, QImage& image, int dpi)
{
    if (!image.isNull()) {
        CImageLockPixelGuard<const CImageTile8> lock(&source);
        const bool indexed = image.format() == QImage::Format_Indexed8;
        const int colors = image.colorCount();
        ForEachClippedTile(source, image, [&](int c, int r, int x0, int y0, int tw, int th) {
            TBpp8 color = 0;
            const CImage8* tile = source.GetTile(c, r, &color);
            for (int y = 0; y < th; ++y) {
                const TBpp8* s = tile ? tile->PixelAddress(0, y) : nullptr;
                if (!indexed) {
                    for (int x = 0; x < tw; ++x)
                        image.setPixel(x0 + x, y0 + y, 255u - (s ? s[x] : color));
                    continue;
                }
                uint8_t* d = image.scanLine(y0 + y) + x0;
                if (colors >= 256 && s) {
                    for (int x = 0; x < tw; ++x)
                        d[x] = uint8_t(255 - s[x]);
                    continue;
                }
                for (int x = 0; x < tw; ++x) {
                    const int index = 255 - (s ? s[x] : color);
                    if (index < colors) d[x] = uint8_t(index); // the setter refuses an index past the table
                }
            }
        });
    }
    SetQtDpi(image, dpi);
}

void SetQtImage(const CImageTile1& source, QImage& image, int dpi)
{
    if (!image.isNull()) {
        CImageLockPixelGuard<const CImageTile1> lock(&source);
        const QImage::Format f = image.format();
        const bool msb = f == QImage::Format_Mono;
        const bool lsb = f == QImage::Format_MonoLSB;
        ForEachClippedTile(source, image, [&](int c, int r, int x0, int y0, int tw, int th) {
            TBpp1 color;
            const CImage1* tile = source.GetTile(c, r, &color);
            const uint8_t flat = (color.v & 1) ? 0xFF : 0x00;
            for (int y = 0; y < th; ++y) {
                const TBpp1* s = tile ? tile->PixelAddressY(y) : nullptr;
                if (!msb && !lsb) {
                    for (int x = 0; x < tw; ++x) {
                        const uint8_t byte = s ? s[x >> 3].v : flat;
                        image.setPixel(x0 + x, y0 + y, 1u - ((byte >> (x & 7)) & 1u));
                    }
                    continue;
                }
                // Tiles start on whole bytes; the last byte of a short span keeps its other bits.
                uint8_t* d = image.scanLine(y0 + y) + (x0 >> 3);
                for (int b = 0; b * 8 < tw; ++b) {
                    const uint8_t in = s ? s[b].v : flat;
                    const uint8_t out = uint8_t(~(msb ? kBitReverse[in] : in));
                    const int bits = std::min(8, tw - b * 8);
                    uint8_t keep = 0xFF;
                    if (bits == 8)
                        keep = 0;
                    else if (msb)
                        keep = uint8_t(0xFF >> bits);
                    else
                        keep = uint8_t(0xFF << bits);
                    d[b] = uint8_t((d[b] & keep) | (out & ~keep));
                }
            }
        });
    }
    SetQtDpi(image, dpi);
}

bool GetQtImage(const QImage& image, CImage32& target)
{
    if (image.isNull()) return false;
    const int w = image.width();
    const int h = image.height();
    if (!target.Resize(w, h) || target.Width() != w || target.Height() != h) return false;
    CImageLockPixelGuard<CImage32> lock(&target);
    const int depth = image.depth();
    for (int y = 0; y < h; ++y) {
        TBpp32* d = target.PixelAddressNC(0, y);
        const uchar* s = image.constScanLine(y);
        if (depth == 32) {
            std::memcpy(d, s, size_t(w) * 4);
        } else if (depth == 8) {
            for (int x = 0; x < w; ++x)
                d[x] = TBpp32::FromWord(0xFF000000u | uint32_t(s[x]) * 0x010101u);
        } else {
            std::memset(static_cast<void*>(d), 0, size_t(w) * 4);
        }
    }
    return true;
}

bool GetQtImage(const QImage& image, CImage8& target)
{
    if (image.isNull() || image.depth() != 8) return false;
    const int w = image.width();
    const int h = image.height();
    if (!target.Resize(w, h) || target.Width() != w || target.Height() != h) return false;
    // Coverage of each index; past the colour table nothing is covered.
    std::array<uint8_t, 256> coverage{};
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < int(std::min<qsizetype>(table.size(), 256)); ++i) {
        const TBpp32 c = TBpp32::FromWord(0xFF000000u | (table[i] & 0xFFFFFFu));
        coverage[size_t(i)] = uint8_t(255 - ARGB2Y(c));
    }
    CImageLockPixelGuard<CImage8> lock(&target);
    for (int y = 0; y < h; ++y) {
        const uchar* s = image.constScanLine(y);
        TBpp8* d = target.PixelAddress(0, y);
        for (int x = 0; x < w; ++x)
            d[x] = coverage[s[x]];
    }
    return true;
}

bool GetQtImage(const QImage& image, CImage1& target)
{
    if (image.isNull() || image.depth() != 1) return false;
    const int w = image.width();
    const int h = image.height();
    if (!target.Resize(w, h) || target.Width() != w || target.Height() != h) return false;
    const bool msb = image.format() != QImage::Format_MonoLSB;
    const int bytes = std::max(1, (w + 7) / 8);
    CImageLockPixelGuard<CImage1> lock(&target);
    for (int y = 0; y < h; ++y) {
        const uchar* s = image.constScanLine(y);
        TBpp1* d = target.PixelAddressY(y);
        for (int b = 0; b < bytes; ++b)
            d[b].v = msb ? kBitReverse[s[b]] : s[b];
    }
    return true;
}

bool GetQtResource(const QString& name, CImage32& target)
{
    const QPixmap pixmap(name);
    if (pixmap.isNull()) return false;
    QImage image = pixmap.toImage();
    // The engine keeps straight alpha; a pixmap hands out premultiplied words on most platforms.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    return GetQtImage(image, target);
}

bool ReadQImage(QImage& out, const QString& path)
{
    out = QImage();
    // The toolkit keeps what it found of a bitmap cut short and leaves its missing rows as stray memory.
    if (BitmapPixelsCutShort(path.toStdWString())) return false;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > CDovid::kMaxResolution || size.height() > CDovid::kMaxResolution))
        return false;
    // The decoder writes into an image of the size its header gives, made here: the toolkit's allocation
    // cap, one value for every reader of the process, stays as it is.
    QImage picture;
    const QImage::Format format = reader.imageFormat();
    if (size.isValid() && !size.isEmpty() && format != QImage::Format_Invalid) {
        picture = QImage(size, format);
        if (picture.isNull()) return false;
    }
    if (!reader.read(&picture) || picture.isNull()) return false;
    out = picture;
    return true;
}

bool SaveJpegCallback(CImage32* image, void** data, int* size)
{
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (!image || !data || !size || image->Width() < 1 || image->Height() < 1) return false;
    QImage q(image->Width(), image->Height(), QImage::Format_RGB32);
    if (q.isNull()) return false;
    SetQtImage(*image, q, 0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!q.save(&buffer, "JPG") || bytes.isEmpty()) return false;
    void* block = std::malloc(size_t(bytes.size()));
    if (!block) return false;
    std::memcpy(block, bytes.constData(), size_t(bytes.size()));
    *data = block;
    *size = int(bytes.size());
    return true;
}

QSettings* NewSettings(const QString& path)
{
    return new QSettings(path, QSettings::IniFormat);
}

bool QtSupportImageExt(const QString& suffix)
{
    static const char* const kExts[] = {"jpg", "jpeg", "jpe", "png", "webp", "bmp", "gif"};
    const QString s = suffix.toLower();
    for (const char* e : kExts)
        if (s == QLatin1String(e)) return true;
    return false;
}

void ReplaceKeyboardName(QString& text)
{
    if (!kv::NMacKeyNames()) return;
    text.replace(QStringLiteral("Ctrl"), QStringLiteral("command"), Qt::CaseSensitive);
    text.replace(QStringLiteral("Alt"), QStringLiteral("option"), Qt::CaseSensitive);
    text.replace(QStringLiteral("Shift"), QStringLiteral("shift"), Qt::CaseSensitive);
}

QString GetQtDesktopPath()
{
    // The desktop folder is often not made on Linux; a folder that does not exist is no place to start in.
    for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
    return QDir::homePath();
}

namespace {

// The path with every link of its existing part resolved, the part that does not exist yet kept as
// written, so that a destination can be compared with its source before it is made.
QString ResolvedPath(const QString& path)
{
    QString rest;
    QString head = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!head.isEmpty() && !QFileInfo::exists(head)) {
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) break;
        rest = head.mid(slash) + rest;
        head = head.left(slash);
        if (head.isEmpty()) head = QStringLiteral("/");
    }
    const QString canonical = QFileInfo(head).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? head : canonical) + rest);
}

bool CopyDirInto(const QString& destination, const QString& source)
{
    QDir dest(destination);
    if (!dest.exists() && !QDir().mkpath(destination)) return false;
    if (!QFileInfo(destination).isDir() || !QFileInfo(source).isDir()) return false;
    const QDir src(source);
    const QStringList names =
        src.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& name : names) {
        const QString from = source + QLatin1Char('/') + name;
        const QString to = destination + QLatin1Char('/') + name;
        const QFileInfo info(from);
        if (info.isSymLink()) continue;
        if (info.isFile()) {
            if (QFileInfo::exists(to)) QFile::remove(to);
            QFile::copy(from, to);
        } else if (info.isDir()) {
            QDir().mkpath(to);
            CopyDirInto(to, from);
        }
    }
    return true;
}

} // namespace

bool CopyDirRecursive(const QString& destination, const QString& source)
{
    if (!QFileInfo(source).isDir()) return false;
    const QString d = ResolvedPath(destination);
    const QString s = ResolvedPath(source);
    // A copy into itself would never end.
    if (d == s || d.startsWith(s.endsWith(QLatin1Char('/')) ? s : s + QLatin1Char('/'))) return false;
    return CopyDirInto(destination, source);
}

int RemoveDirFiles(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir()) return 0;
    const QDir dir(folder);
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Unsorted)) {
        const QString path = dir.filePath(name);
        const QFileInfo f(path);
        if (!f.isFile() || f.isSymLink()) continue;
        if (QFile::remove(path)) ++removed;
    }
    return removed;
}

QString NPickHardwareAddress(const std::vector<TNetInterface>& interfaces)
{
    QString address;
    for (const TNetInterface& i : interfaces)
        if (i.up && !i.loopback) address = i.hardwareAddress;
    return address;
}

QString GetMacAddressStr()
{
    std::vector<TNetInterface> list;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        list.push_back({bool(flags & QNetworkInterface::IsUp), bool(flags & QNetworkInterface::IsLoopBack),
                        i.hardwareAddress()});
    }
    return NPickHardwareAddress(list);
}

void InitDialogPos(QWidget* dialog, const QWidget* widget)
{
    if (!dialog || !widget) return;
    const QRect w = widget->geometry();
    const QRect d = dialog->geometry();
    const int left = (w.left() + w.right()) / 2 - (d.right() - d.left()) / 2;
    const int top = (w.top() + w.bottom()) / 2 - (d.bottom() - d.top()) / 2;
    dialog->move(left, top);
}

void NRestoreDialogGeometry(QWidget* dialog, const QWidget* over, int x, int y, int width, int height,
                            bool init)
{
    if (!init) {
        InitDialogPos(dialog, over);
        return;
    }
    dialog->move(x, y);
    dialog->resize(width, height);
}

void NKeepDialogGeometry(const QWidget* dialog, int& x, int& y, int& width, int& height, bool& init)
{
    x = dialog->x();
    y = dialog->y();
    width = dialog->width();
    height = dialog->height();
    init = true;
}

void SetNumberValidator(QLineEdit* edit, QObject* parent)
{
    if (!edit) return;
    auto* validator = new QDoubleValidator(0.01, 30000.0, 2, parent);
    validator->setNotation(QDoubleValidator::StandardNotation);
    edit->setValidator(validator);
}

void RemoveQuestion(QDialog*) {}

void SetQtTitleBarMode(QWidget*, bool) {}

} // namespace vesk
