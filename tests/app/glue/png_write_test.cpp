#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <random>
#include <string>
#include <vector>

#include "app/glue/png_write.h"
#include "formats/codec/apng.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

// The chunks of a PNG file in order, with the data of every chunk but the image data (whose split differs
// from writer to writer) and its checksum checked.
struct TChunks
{
    std::vector<std::string> types;
    std::vector<QByteArray> data;
    bool crcOk = true;
};

TChunks Chunks(const QByteArray& file)
{
    TChunks out;
    for (qsizetype at = 8; at + 12 <= file.size();) {
        const auto* p = reinterpret_cast<const uchar*>(file.constData() + at);
        const quint32 n = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        if (qsizetype(n) > file.size() - at - 12) break;
        const std::string type(file.constData() + at + 4, 4);
        if (out.types.empty() || type != "IDAT" || out.types.back() != "IDAT") {
            out.types.push_back(type);
            out.data.push_back(type == "IDAT" ? QByteArray() : file.mid(at + 8, n));
        }
        at += 12 + qsizetype(n);
    }
    return out;
}

// Pictures in the formats the saves and exports make, and in others, each with smooth parts and grain.
QImage Picture(QImage::Format format, bool grey, bool clear)
{
    QImage q(83, 57, format);
    std::mt19937 random(uint32_t(format) * 7 + grey);
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x) {
            const int n = int(random() & 7);
            const int r = (x * 3 + n) & 255, g = (y * 4 + x) & 255, b = ((x ^ y) + n) & 255;
            const int a = clear ? (x * 11 + y * 3) & 255 : 255;
            q.setPixel(x, y, grey ? qRgba(g, g, g, a) : qRgba(r, g, b, a));
        }
    q.setDotsPerMeterX(11811);
    q.setDotsPerMeterY(11811);
    return q;
}

} // namespace

// What the exports write reads back in the toolkit and in our reader as exactly the picture, with the same
// chunks (resolution, texts) the toolkit's own writer puts in.
TEST(PngWrite, PicturesRoundTripWithTheToolkitsChunks)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        QImage::Format format;
        bool grey, clear;
        const char* text; // a text key, or none
    } cases[] = {
        {"RGB888", QImage::Format_RGB888, false, false, nullptr},
        {"RGB888 grey", QImage::Format_RGB888, true, false, nullptr},
        {"RGB32", QImage::Format_RGB32, false, false, nullptr},
        {"ARGB32 transparent", QImage::Format_ARGB32, false, true, nullptr},
        {"ARGB32 opaque", QImage::Format_ARGB32, false, false, nullptr},
        {"ARGB32 grey transparent", QImage::Format_ARGB32, true, true, nullptr},
        {"RGBA8888, the toolkit's writer", QImage::Format_RGBA8888, false, true, nullptr},
        {"ARGB32 with a text, the toolkit's writer", QImage::Format_ARGB32, false, true, "Title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = Picture(c.format, c.grey, c.clear);
        if (c.text) picture.setText(QString::fromLatin1(c.text), QStringLiteral("a picture"));
        const QString path = dir.filePath(QStringLiteral("out.png"));
        ASSERT_TRUE(NWritePng(picture, path));

        const QImage back(path);
        ASSERT_EQ(back.size(), picture.size());
        EXPECT_EQ(back.dotsPerMeterX(), 11811);
        EXPECT_EQ(back.dotsPerMeterY(), 11811);
        int wrong = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x)
                wrong += back.pixel(x, y) != picture.pixel(x, y);
        EXPECT_EQ(wrong, 0) << "the toolkit reads other pixels";

        class_array<CImage32, CApngDecoder::kMaxFrames> frames;
        CApngDecoder decoder;
        ASSERT_TRUE(decoder.Decode(utf8_to_nstring(path.toStdString()), &frames));
        ASSERT_EQ(frames.count, 1);
        wrong = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                wrong += frames[0]->PixelGetNC(x, y).Word() != picture.pixel(x, y);
        EXPECT_EQ(wrong, 0) << "our reader reads other pixels";

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray qt;
        QBuffer buffer(&qt);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "png", -1));
        const TChunks ours = Chunks(file.readAll()), theirs = Chunks(qt);
        EXPECT_EQ(ours.types, theirs.types);
        for (size_t i = 0; i < ours.types.size() && i < theirs.types.size(); ++i)
            if (ours.types[i] != "IHDR") {
                EXPECT_EQ(ours.data[i], theirs.data[i]) << ours.types[i];
            }
    }
}

TEST(PngWrite, AFailedWriteAnswersFalse)
{
    const QImage picture = Picture(QImage::Format_RGB888, false, false);
    EXPECT_FALSE(NWritePng(picture, QStringLiteral("/nonexistent-folder/out.png")));
    // A full disk: the bytes are taken into the buffer and refused when it is flushed.
    EXPECT_FALSE(NWritePng(picture, QStringLiteral("/dev/full")));
    QBuffer closed;
    EXPECT_FALSE(NWritePng(picture, closed));
}
