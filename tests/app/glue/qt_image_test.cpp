/*
 * Checks the conversions between the toolkit's QImage and the engine's flat and tiled images, and
 * then the neighbouring helpers for files, settings, dialogs and validators. The image tests build
 * a source with known pixels, convert it, and compare the result with the toolkit's own pixel
 * access or with values worked out by hand. Targets start from a known fill, so a pixel that had
 * to stay untouched can be told from one that was written. The file tests work in temporary
 * folders. Process-wide settings, namely the allocation limit and the key-name flag, are saved
 * first and put back afterwards.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QValidator>
#include <QWidget>

#include <memory>

#include "app/glue/qt_image.h"
#include "platform/keystate/keystate.h"
#include "tests/app/glue/canvas_fixture.h"
#include "tests/app/shell/bomb_files.h"

using namespace vesk;
using vesk::test::IconHolding;

namespace {

// Unsigned arithmetic wraps, so large indices are well defined. Word(0) is 0 and Word(1) is
// 0x9E3779B1 ^ 0x80 = 0x9E377931.
uint32_t Word(uint32_t i)
{
    // Varied words, alpha included, so that no conversion matches by chance.
    return (i * 2654435761u) ^ (i << 7);
}

CImage32 Pattern32(int w, int h)
{
    CImage32 img(w, h);
    // The running index gives neighbouring rows different content: in a 37-wide image, pixel (0,
    // 1) gets Word(37). A row written at the wrong offset therefore shows.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.PixelSetNC(x, y, TBpp32::FromWord(Word(uint32_t(y * w + x))));
    return img;
}

QImage Filled(int w, int h, QImage::Format f)
{
    QImage q(w, h, f);
    // QImage leaves a new image's pixels uninitialised. Without this fill, the checks that
    // something stayed as it was would compare against garbage.
    q.fill(0);
    return q;
}

// Entry i is the grey i. A table with n below 256 leaves the higher 8-bit indices without an
// entry, which the out-of-range case relies on.
QList<QRgb> GreyTable(int n)
{
    QList<QRgb> t;
    for (int i = 0; i < n; ++i)
        t.push_back(qRgb(i, i, i));
    return t;
}

// ASSERT_TRUE needs a void function and leaves just this helper, so the calling test runs on after
// a failed open. The QFile destructor flushes and closes, so the content can be read back on
// return.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened and an empty file both give an empty array, so a comparison with
// non-empty text also proves that the file exists.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(QtImageDpi, DotsPerMetreRoundHalfUpAndZeroLeavesTheImage)
{
    struct Case
    {
        int dpi;
        int dpm;
    };
    // The expected value is dpi / 0.0254, rounded: 72 gives 2834.65 and so 2835, 350 gives
    // 13779.53 and so 13780. Truncation would fail the first three cases; 1 dpi (39.37) is the one
    // that rounds down.
    for (const Case c : {Case{72, 2835}, Case{350, 13780}, Case{96, 3780}, Case{1, 39}}) {
        QImage q = Filled(2, 2, QImage::Format_ARGB32);
        SetQtDpi(q, c.dpi);
        EXPECT_EQ(q.dotsPerMeterX(), c.dpm) << c.dpi;
        EXPECT_EQ(q.dotsPerMeterY(), c.dpm) << c.dpi;
    }
    QImage q = Filled(2, 2, QImage::Format_ARGB32);
    // The two axes get different values, so a write to either one, or a copy of one to the other,
    // would show.
    q.setDotsPerMeterX(1234);
    q.setDotsPerMeterY(4321);
    SetQtDpi(q, 0);
    SetQtDpi(q, -5);
    EXPECT_EQ(q.dotsPerMeterX(), 1234);
    EXPECT_EQ(q.dotsPerMeterY(), 4321);
}

// The bulk rows must give exactly what the toolkit's pixel setter gives, in every format that has a fast
// path and in one that has none.
TEST(QtImageSet, ColourRowsEqualThePixelSetterInEveryFormat)
{
    // The odd width forces padding at the row ends: 37 pixels take 111 bytes in RGB888 and 74 in
    // RGB16, while QImage aligns rows to 112 and 76. A conversion that took rows as tightly packed
    // would go wrong from the second row on.
    const CImage32 src = Pattern32(37, 5);
    for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                             QImage::Format_RGB888, QImage::Format_RGBA8888, QImage::Format_RGB16}) {
        QImage expected = Filled(37, 5, f);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x)
                expected.setPixel(x, y, src.PixelGetNC(x, y).Word());
        QImage got = Filled(37, 5, f);
        SetQtImage(src, got, 350);
        EXPECT_EQ(got, expected) << int(f);
        // QImage's comparison ignores the resolution, so it needs a check of its own.
        EXPECT_EQ(got.dotsPerMeterX(), 13780);
        QImage got24 = Filled(37, 5, f);
        // The same expected image is used here, so in the formats with alpha this variant has to
        // carry the alpha too.
        SetQtImage24(src, got24, 0);
        EXPECT_EQ(got24, expected) << int(f);
    }
}

TEST(QtImageSet, ChannelOrderAndSizeMismatch)
{
    CImage32 one(1, 1);
    one.PixelSetNC(0, 0, TBpp32::FromWord(0x40302010)); // bytes B 0x10, G 0x20, R 0x30, A 0x40
    QImage q = Filled(1, 1, QImage::Format_ARGB32);
    SetQtImage(one, q, 0);
    const QRgb p = q.pixel(0, 0);
    EXPECT_EQ(qAlpha(p), 0x40);
    EXPECT_EQ(qRed(p), 0x30);
    EXPECT_EQ(qGreen(p), 0x20);
    EXPECT_EQ(qBlue(p), 0x10);

    // A size that differs changes nothing, not even the resolution.
    QImage other = Filled(2, 1, QImage::Format_ARGB32);
    other.setDotsPerMeterX(100);
    // With equal sizes, 350 dpi would have stored 13780. The 100 that remains shows that the size
    // is checked before the resolution is set.
    SetQtImage(one, other, 350);
    EXPECT_EQ(other.pixel(0, 0), 0u);
    EXPECT_EQ(other.dotsPerMeterX(), 100);
}

TEST(QtImageSet, ColourTilesPresentAbsentAndClippedToTheQImage)
{
    CImageTile32 tiles(300, 140);
    tiles.SetTileColor(1, 0, TBpp32::FromWord(0x80112233)); // absent, uniform
    // This fills the first tile column, 128 pixels wide. Setting the lowest bit keeps each word
    // non-zero, even Word(0), so no source pixel equals the target's initial fill.
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 128; ++x)
            tiles.PixelSet(x, y, TBpp32::FromWord(Word(uint32_t(y * 300 + x)) | 1u));
    // The far corner lies in the third tile column and outside the 250 x 130 target, so the
    // full-size conversion further down is what reaches it.
    tiles.PixelSet(299, 139, TBpp32::FromWord(0xFFABCDEF));
    for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGBA8888}) {
        // Smaller than the tile image: what lies beyond is left out.
        QImage expected = Filled(250, 130, f);
        for (int y = 0; y < 130; ++y)
            for (int x = 0; x < 250; ++x)
                expected.setPixel(x, y, tiles.PixelGet(x, y).Word());
        QImage got = Filled(250, 130, f);
        // Unlike the flat image, which refuses a differing size, a tiled image is written as far
        // as the target goes, and the resolution is still set.
        SetQtImage(tiles, got, 72);
        EXPECT_EQ(got, expected) << int(f);
        EXPECT_EQ(got.dotsPerMeterY(), 2835);
    }
    QImage whole = Filled(300, 140, QImage::Format_ARGB32);
    SetQtImage24(tiles, whole, 0);
    EXPECT_EQ(whole.pixel(299, 139), 0xFFABCDEFu);
    EXPECT_EQ(whole.pixel(200, 10), 0x80112233u);
}

TEST(QtImageSet, GreyTilesInvertIntoIndicesWithinTheTable)
{
    CImageTile8 tiles(130, 3);
    tiles.PixelSet(0, 0, TBpp8(0));
    tiles.PixelSet(1, 0, TBpp8(255));
    tiles.PixelSet(2, 0, TBpp8(0x40));
    tiles.SetTileColor(1, 0, TBpp8(200)); // columns 128 and 129

    QImage full = Filled(130, 3, QImage::Format_Indexed8);
    full.setColorTable(GreyTable(256));
    // The stored index is 255 minus the grey: 0x40 gives 191 and the uniform tile's 200 gives 55.
    // With 256 table entries, each of these indices is valid.
    SetQtImage(tiles, full, 350);
    EXPECT_EQ(full.pixelIndex(0, 0), 255);
    EXPECT_EQ(full.pixelIndex(1, 0), 0);
    EXPECT_EQ(full.pixelIndex(2, 0), 255 - 0x40);
    EXPECT_EQ(full.pixelIndex(129, 2), 55);
    EXPECT_EQ(full.dotsPerMeterX(), 13780);

    // A two-entry table: the setter refuses larger indices and so must the bulk path.
    QImage small = Filled(130, 3, QImage::Format_Indexed8);
    small.setColorTable(GreyTable(2));
    SetQtImage(tiles, small, 0);
    EXPECT_EQ(small.pixelIndex(1, 0), 0); // 255 - 255
    EXPECT_EQ(small.pixelIndex(0, 0), 0); // 255 left as it was
    EXPECT_EQ(small.pixelIndex(129, 0), 0);
}

TEST(QtImageSet, BitTilesInvertIntoMonoAndMonoLsb)
{
    // Nine pixels are one more than a byte holds, so the last one sits alone in the second byte of
    // its row.
    CImageTile1 tiles(9, 2);
    for (int x : {0, 3, 8})
        tiles.PixelSet(x, 0, TBpp1{1});
    tiles.PixelSet(7, 1, TBpp1{1});
    for (QImage::Format f : {QImage::Format_Mono, QImage::Format_MonoLSB}) {
        QImage q = Filled(9, 2, f);
        q.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        SetQtImage(tiles, q, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(q.pixelIndex(x, y), 1 - tiles.PixelGet(x, y).v) << int(f) << " " << x << "," << y;
    }
    // The bits past the image's last pixel in a short row stay as they were.
    QImage q = Filled(9, 2, QImage::Format_Mono);
    // In Format_Mono, pixel 8 is the top bit of the second byte and the lower seven bits are
    // padding. 0x3F has both a clear and set padding bits, so a conversion that wrote either value
    // over them is caught. The mask below drops the pixel's own bit.
    q.scanLine(0)[1] = 0x3F;
    SetQtImage(tiles, q, 0);
    EXPECT_EQ(q.scanLine(0)[1] & 0x7F, 0x3F);
}

TEST(QtImageGet, ColourFromEveryDepth)
{
    CImage32 img;
    // 32-bit words pass unchanged.
    QImage argb = Filled(3, 2, QImage::Format_ARGB32);
    argb.setPixel(2, 1, 0x40302010);
    ASSERT_TRUE(GetQtImage(argb, img));
    EXPECT_EQ(img.Width(), 3);
    EXPECT_EQ(img.PixelGet(2, 1).Word(), 0x40302010u);

    // An 8-bit index becomes an opaque grey of the raw byte, whatever its colour-table entry.
    QImage indexed = Filled(2, 1, QImage::Format_Indexed8);
    QList<QRgb> table(256, qRgb(255, 0, 0));
    indexed.setColorTable(table);
    indexed.setPixel(1, 0, 0x80);
    ASSERT_TRUE(GetQtImage(indexed, img));
    EXPECT_EQ(img.PixelGet(1, 0).Word(), 0xFF808080u);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0xFF000000u);

    // Other depths leave no pixel of the resize behind.
    img.Resize(4, 4);
    // The target already has the right size, so resizing alone could leave these words in place.
    // The call gives true for RGB16, yet the white source arrives as all-zero pixels.
    img.Fill(TBpp32::FromWord(0xDEADBEEF));
    QImage rgb16(4, 4, QImage::Format_RGB16);
    rgb16.fill(Qt::white);
    ASSERT_TRUE(GetQtImage(rgb16, img));
    EXPECT_TRUE(img.IsFlat(TBpp32::FromWord(0)));

    EXPECT_FALSE(GetQtImage(QImage(), img));
}

TEST(QtImageGet, CoverageFromIndexedGreys)
{
    CImage8 cov;
    QImage q = Filled(4, 1, QImage::Format_Indexed8);
    q.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // The raw bytes are written directly because setPixel refuses an index that has no table
    // entry.
    q.scanLine(0)[0] = 0;
    q.scanLine(0)[1] = 1;
    q.scanLine(0)[2] = 2; // past the table
    q.scanLine(0)[3] = 200;
    // Coverage is 255 minus the entry's luma, so white gives 0 and black gives 255. An index past
    // the table counts as no coverage.
    ASSERT_TRUE(GetQtImage(q, cov));
    EXPECT_EQ(cov.PixelGet(0, 0), 0);
    EXPECT_EQ(cov.PixelGet(1, 0), 255);
    EXPECT_EQ(cov.PixelGet(2, 0), 0);
    EXPECT_EQ(cov.PixelGet(3, 0), 0);

    // The entry's luma, not its raw index, gives the coverage.
    QImage grey = Filled(1, 1, QImage::Format_Indexed8);
    grey.setColorTable({qRgb(0, 255, 0)});
    ASSERT_TRUE(GetQtImage(grey, cov));
    EXPECT_EQ(cov.PixelGet(0, 0), 255 - ARGB2Y(TBpp32::FromWord(0xFF00FF00)));

    // Another depth is refused and the target stays as it was.
    CImage8 kept(3, 3);
    // The refused source is 2 x 2, so a resize made before the depth check would change the width
    // as well as the pixels.
    kept.Fill(TBpp8(7));
    EXPECT_FALSE(GetQtImage(Filled(2, 2, QImage::Format_ARGB32), kept));
    EXPECT_EQ(kept.Width(), 3);
    EXPECT_EQ(kept.PixelGet(1, 1), 7);
}

TEST(QtImageGet, BitsFromMonoNinePixelsWide)
{
    QImage q = Filled(9, 2, QImage::Format_Mono);
    EXPECT_GE(q.bytesPerLine(), 2);
    q.setPixel(0, 0, 1);
    q.setPixel(7, 0, 1);
    q.setPixel(8, 1, 1);
    // copy() is deep, so a write into the source's buffer would make the later comparison fail.
    const QImage before = q.copy();
    CImage1 bits;
    ASSERT_TRUE(GetQtImage(q, bits));
    ASSERT_EQ(bits.Width(), 9);
    EXPECT_EQ(bits.RowBytes(), 2);
    // Setting stores 1 minus the bit, but reading takes the index as it is. An image that goes out
    // and comes back through this pair is therefore inverted.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(bits.PixelGet(x, y).v, q.pixelIndex(x, y)) << x << "," << y;
    EXPECT_EQ(q, before); // only read

    QImage lsb = q.convertToFormat(QImage::Format_MonoLSB);
    CImage1 bits2;
    ASSERT_TRUE(GetQtImage(lsb, bits2));
    EXPECT_TRUE(bits2.IsSame(&bits));

    EXPECT_FALSE(GetQtImage(Filled(2, 2, QImage::Format_Indexed8), bits));
}

// ReadQImage reads a picture larger than the toolkit's allocation cap without changing the cap, which is
// one value for every reader of the process; a decoder that makes an image of its own (an icon's entry
// larger than its directory says) is held to the cap.
TEST(QtImageFiles, ReadImageLeavesTheToolkitsCapAsItIs)
{
    vesk::test::GlueApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    QImage src = Filled(1200, 1000, QImage::Format_ARGB32);
    src.setPixel(1199, 999, 0xFF102030);
    ASSERT_TRUE(src.save(path, "PNG"));
    // A misnamed suffix still reads: the format comes from the content.
    const QString renamed = dir.filePath("a.jpg");
    ASSERT_TRUE(QFile::copy(path, renamed));
    // An icon whose directory says 256 x 256 and whose entry is a PNG of 3000 x 3000.
    QByteArray entry;
    {
        QBuffer buffer(&entry);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Filled(3000, 3000, QImage::Format_Grayscale8).save(&buffer, "PNG"));
    }
    WriteFile(dir.filePath("icon.png"), IconHolding(entry));

    const int before = QImageReader::allocationLimit();
    // 4 MB: below the first picture's 4.8 MB and the icon entry's 36 MB as colour.
    QImageReader::setAllocationLimit(4);
    QImage out;
    // The results are held in variables because a failing ASSERT leaves the test at once. Between
    // the two limit changes, that would keep 4 MB in force for later tests.
    const bool read = ReadQImage(out, renamed);
    const bool icon = ReadQImage(out, dir.filePath("icon.png"));
    const int during = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(before);
    EXPECT_EQ(during, 4);
    ASSERT_TRUE(read);
    EXPECT_FALSE(icon) << out.width() << " x " << out.height();
    ASSERT_TRUE(ReadQImage(out, renamed));
    EXPECT_EQ(out.size(), QSize(1200, 1000));
    EXPECT_EQ(out.pixel(1199, 999), 0xFF102030u);
    EXPECT_EQ(QImageReader::allocationLimit(), before);

    EXPECT_FALSE(ReadQImage(out, dir.filePath("missing.png")));
    // The eight signature bytes are those of a real PNG, so recognising the format by content is
    // not enough and decoding has to fail. The 16 includes the literal's terminating zero.
    WriteFile(dir.filePath("junk.png"), QByteArray("\x89PNG\r\n\x1a\n-broken", 16));
    EXPECT_FALSE(ReadQImage(out, dir.filePath("junk.png")));

    CImage32 res;
    EXPECT_TRUE(GetQtResource(path, res));
    EXPECT_EQ(res.PixelGet(1199, 999).Word(), 0xFF102030u);
    EXPECT_FALSE(GetQtResource(dir.filePath("missing.png"), res));
}

TEST(QtImageFiles, TranslucentResourceKeepsStraightAlpha)
{
    vesk::test::GlueApp();
    QTemporaryDir dir;
    QImage src = Filled(1, 1, QImage::Format_ARGB32);
    // Premultiplied storage would turn red into 0x80 and give 0x80800000, so the exact word tells
    // the two forms apart.
    src.setPixel(0, 0, 0x80FF0000);
    ASSERT_TRUE(src.save(dir.filePath("t.png"), "PNG"));
    CImage32 res;
    ASSERT_TRUE(GetQtResource(dir.filePath("t.png"), res));
    EXPECT_EQ(res.PixelGet(0, 0).Word(), 0x80FF0000u);
}

TEST(QtImageFiles, SuffixesSettingsAndKeyNames)
{
    struct Case
    {
        const char* suffix;
        bool ok;
    };
    // Suffixes are matched without regard to case and must come without the dot.
    for (const Case c : {Case{"JPG", true}, Case{"WebP", true}, Case{"jpe", true}, Case{"gif", true},
                         Case{"tif", false}, Case{".png", false}, Case{"", false}})
        EXPECT_EQ(QtSupportImageExt(QString::fromLatin1(c.suffix)), c.ok) << c.suffix;

    QTemporaryDir dir;
    const QString ini = dir.filePath("Config.ini");
    {
        // The settings object has no parent, so the caller owns it. Its destructor at the end of
        // the block writes the value to disk, which the read below depends on.
        std::unique_ptr<QSettings> s(NewSettings(ini));
        EXPECT_EQ(s->format(), QSettings::IniFormat);
        EXPECT_EQ(s->parent(), nullptr);
        s->setValue("env/value", 42);
    }
    EXPECT_TRUE(ReadFile(ini).contains("value=42"));

    const bool was = kv::NMacKeyNames();
    const QString text = QStringLiteral("Ctrl+Alt+Shift, AltGr, ctrl alt shift");
    kv::NSetMacKeyNames(false);
    QString off = text;
    ReplaceKeyboardName(off);
    EXPECT_EQ(off, text);
    kv::NSetMacKeyNames(true);
    // Matching is by case and not by whole word: the Alt inside AltGr becomes option, while the
    // lower-case names stay.
    QString on = text;
    ReplaceKeyboardName(on);
    EXPECT_EQ(on, QStringLiteral("command+option+shift, optionGr, ctrl alt shift"));
    kv::NSetMacKeyNames(was);
}

TEST(QtImageFiles, FolderCopyNestedReplacedHiddenAndLinks)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    ASSERT_TRUE(QDir().mkpath(src + "/sub/deeper"));
    WriteFile(src + "/a.txt", "new");
    WriteFile(src + "/sub/deeper/b.txt", "deep");
    WriteFile(src + "/.hidden", "secret");
    // A link back up would copy without end if it were followed.
    ASSERT_TRUE(QFile::link(src, src + "/sub/loop"));
    ASSERT_TRUE(QFile::link(src + "/a.txt", src + "/alias.txt"));

    const QString dest = dir.filePath("out/nested/dest");
    ASSERT_TRUE(QDir().mkpath(dest));
    // The old content is longer than the new. Overwriting without truncation would leave "new and
    // longer".
    WriteFile(dest + "/a.txt", "old and longer");
    // The destination comes first. Hidden files and links are skipped without making the result
    // false.
    ASSERT_TRUE(CopyDirRecursive(dest, src));
    EXPECT_EQ(ReadFile(dest + "/a.txt"), "new");
    EXPECT_EQ(ReadFile(dest + "/sub/deeper/b.txt"), "deep");
    EXPECT_FALSE(QFileInfo::exists(dest + "/.hidden"));
    EXPECT_FALSE(QFileInfo::exists(dest + "/sub/loop"));
    EXPECT_FALSE(QFileInfo::exists(dest + "/alias.txt"));

    // A missing destination is made with its parents.
    const QString fresh = dir.filePath("x/y/z");
    ASSERT_TRUE(CopyDirRecursive(fresh, src));
    EXPECT_EQ(ReadFile(fresh + "/sub/deeper/b.txt"), "deep");

    // Refused: into itself, into its own sub-folder, from a file, onto a file.
    EXPECT_FALSE(CopyDirRecursive(src, src));
    // The refusal has to come before the destination is made, or an empty folder would be left
    // inside the source.
    EXPECT_FALSE(CopyDirRecursive(src + "/sub/inner", src));
    EXPECT_FALSE(QFileInfo::exists(src + "/sub/inner"));
    EXPECT_FALSE(CopyDirRecursive(dir.filePath("y"), src + "/a.txt"));
    // The folder x exists by now, since the copy to x/y/z made it, so the refusal is down to the
    // destination being a file.
    EXPECT_FALSE(CopyDirRecursive(src + "/a.txt", dir.filePath("x")));
    EXPECT_FALSE(CopyDirRecursive(dir.filePath("y"), dir.filePath("none")));
}

TEST(QtImageFiles, RemoveDirFilesTakesPlainFilesOnly)
{
    QTemporaryDir dir;
    const QString f = dir.filePath("f");
    ASSERT_TRUE(QDir().mkpath(f + "/sub"));
    for (const char* n : {"1", "2", "3"})
        WriteFile(f + "/" + n, "x");
    WriteFile(f + "/.keep", "x");
    WriteFile(f + "/sub/inner", "x");
    WriteFile(dir.filePath("target"), "x");
    ASSERT_TRUE(QFile::link(dir.filePath("target"), f + "/link"));
    // The result counts removed files: 1, 2 and 3. The hidden file, the link and the sub-folder
    // are passed over.
    EXPECT_EQ(RemoveDirFiles(f), 3);
    EXPECT_TRUE(QFileInfo::exists(f + "/sub/inner"));
    EXPECT_TRUE(QFileInfo::exists(f + "/.keep"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("target")));
    EXPECT_EQ(RemoveDirFiles(f), 0);
    // A path to a file gives 0 and so does a missing folder, so the count alone does not tell
    // these from a folder with nothing to remove.
    EXPECT_EQ(RemoveDirFiles(dir.filePath("target")), 0);
    EXPECT_EQ(RemoveDirFiles(dir.filePath("missing")), 0);
}

TEST(QtImageHelpers, HardwareAddressDialogPositionAndValidator)
{
    const std::vector<TNetInterface> list = {
        {true, false, "aa:aa:aa:aa:aa:aa"},
        {true, true, "00:00:00:00:00:00"},
        {true, false, "bb:bb:bb:bb:bb:bb"},
        {false, false, "cc:cc:cc:cc:cc:cc"},
    };
    // The entries aa and bb both have the first flag set and the second clear, and the later one
    // is taken. With no such entry the result is empty.
    EXPECT_EQ(NPickHardwareAddress(list), "bb:bb:bb:bb:bb:bb");
    EXPECT_EQ(NPickHardwareAddress({{true, true, "lo"}}), "");
    (void)GetMacAddressStr();

    vesk::test::GlueApp();
    QWidget host;
    host.setGeometry(100, 50, 401, 301); // columns 100 ... 500, rows 50 ... 350
    QDialog dialog;
    dialog.resize(101, 51);
    InitDialogPos(&dialog, &host);
    // The host's centre is (300, 200). Half the dialog, 101 / 2 = 50 and 51 / 2 = 25, is taken
    // off, which gives (250, 175).
    EXPECT_EQ(dialog.pos(), QPoint(300 - 50, 200 - 25));
    RemoveQuestion(&dialog);
    SetQtTitleBarMode(&dialog, true);

    QLineEdit edit;
    // A line edit does not own its validator, so the second argument becomes the parent and
    // decides its lifetime. The edit is declared after the dialog and so is destroyed first.
    SetNumberValidator(&edit, &dialog);
    ASSERT_NE(edit.validator(), nullptr);
    EXPECT_EQ(edit.validator()->parent(), &dialog);
    int pos = 0;
    QString ok = "12.25", three = "1.125", big = "30001", small = "0.001";
    EXPECT_EQ(edit.validator()->validate(ok, pos), QValidator::Acceptable);
    // Two decimals pass and three do not. A validator may answer Invalid or Intermediate to text
    // it does not accept, so these checks just rule out Acceptable.
    EXPECT_NE(edit.validator()->validate(three, pos), QValidator::Acceptable);
    EXPECT_NE(edit.validator()->validate(big, pos), QValidator::Acceptable);
    EXPECT_NE(edit.validator()->validate(small, pos), QValidator::Acceptable);
}
