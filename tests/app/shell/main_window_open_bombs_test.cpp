// Pictures that declare far more than they hold, and pictures cut short, through File > Open as the user
// opens them: what the open costs in time and memory, what arrives, and what the user is told.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <zlib.h>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/progress.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "formats/codec/gif_encoder.h"
#include "formats/codec/psd_save.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagedoc/tile_group.h"
#include "tests/app/shell/bomb_files.h"
#include "tests/app/support/memory_said.h"
#include "tests/app/support/ui_harness.h"
#include "tests/formats/codec/psd_build.h"
#include "tests/support/address_space.h"
#include "tests/support/process_memory.h"
#include "vesk/core/progress.h"
#include "vesk/core/string_convert.h"

using namespace vesk;
using vesk::test::kShadowFactor;
using vesk::test::ResetPeakMemory;
using vesk::test::SanitizerSlowdown;
using vesk::test::StatusKiB;

namespace {

using vesk::test::GreyPng1;
using vesk::test::Noise;
using vesk::test::Put32;
using vesk::test::PutChunk;

void Put16(QByteArray& b, uint16_t v)
{
    b.append(char(v));
    b.append(char(v >> 8));
}

// An 8-bit run-length bitmap of the given runs, stored bottom-up; entry 0 of its palette white, entry 1
// red, the rest black.
QByteArray RleBitmap(int width, int height, const QByteArray& runs)
{
    QByteArray b("BM");
    const uint32_t offset = 14 + 40 + 256 * 4;
    Put32(b, offset + uint32_t(runs.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, 1); // RLE8
    Put32(b, uint32_t(runs.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 256);
    Put32(b, 0);
    for (int i = 0; i < 256; ++i)
        Put32(b, i == 0 ? 0x00FFFFFF : i == 1 ? 0x00FF0000 : 0);
    return b + runs;
}

// Rows of index 1 (red), 128 pixels a run, each row ended; an end of bitmap after the last when whole.
QByteArray RedRows(int width, int rows, bool end)
{
    QByteArray r;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; x += 128) {
            r.append(char(std::min(128, width - x)));
            r.append(char(1));
        }
        r.append(char(0));
        r.append(char(0));
    }
    if (end) r.append(QByteArray("\0\1", 2));
    return r;
}

// Delta escapes that jump from the first stored row to the last, five red pixels there, then the end: a
// picture of one colour but for those pixels, in a few hundred bytes whatever its size.
QByteArray DeltaToLastRow(int height)
{
    QByteArray r;
    for (int y = 0; y < height - 1; y += 255) {
        r.append(QByteArray("\0\2\0", 3));
        r.append(char(std::min(255, height - 1 - y)));
    }
    r.append(QByteArray("\5\1\0\1", 4));
    return r;
}

// A 16-bit RGB PSD without layers, its planes stored raw: the picture is its merged image alone.
QByteArray FlatPsd16(int width, int height)
{
    QByteArray b("8BPS");
    const auto be = [&b](uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            b.append(char(v >> (8 * i)));
    };
    be(1, 2);
    b.append(QByteArray(6, '\0'));
    be(3, 2); // channels
    be(uint32_t(height), 4);
    be(uint32_t(width), 4);
    be(16, 2);
    be(3, 2); // RGB
    be(0, 4); // colour mode data
    be(0, 4); // image resources
    be(0, 4); // layers and masks
    be(0, 2); // raw samples
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                be(uint32_t(((x ^ y ^ c) & 1) * 65535), 2);
    return b;
}

QByteArray Gif(const QImage& picture)
{
    QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    msf_gif_state state = {};
    msf_gif_begin(&state, rgba.width(), rgba.height());
    msf_gif_frame(&state, rgba.bits(), 10, 16, int(rgba.bytesPerLine()));
    const msf_gif_result result = msf_gif_end(&state);
    const QByteArray bytes(static_cast<const char*>(result.data), qsizetype(result.dataSize));
    msf_gif_free(result);
    return bytes;
}

QByteArray Jpeg(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return bytes;
}

// A picture with something in every tile: stripes that the compressed forms keep small.
QImage Stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, ((x / 8 + y / 8) & 1) ? qRgb(200, 40, 40) : qRgb(20, 20, 220));
    return image;
}

// The peak memory of one step, above what the process held when it began: the kernel's peak mark is set
// back to the present size first (each test runs in its own process, so no other test's peak counts).
class CPeakMemory
{
public:
    CPeakMemory()
    {
        ResetPeakMemory();
        start = uint64_t(std::max<int64_t>(StatusKiB("VmRSS"), 0));
    }
    // What the process holds now above its start.
    uint64_t HeldMB() const
    {
        const uint64_t now = uint64_t(std::max<int64_t>(StatusKiB("VmRSS"), 0));
        return now > start ? (now - start) / 1024 : 0;
    }
    uint64_t GrowthMB() const
    {
        const uint64_t peak = uint64_t(std::max<int64_t>(StatusKiB("VmHWM"), 0));
        return peak > start ? (peak - start) / 1024 : 0;
    }

private:
    uint64_t start = 0;
};

// The processor time the whole process has used, in seconds: unlike the clock on the wall it does not
// grow while other programs hold the processors, and it counts a read on any of the program's threads.
double ProcessSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class OpenBombs : public vesk::test::UiTest
{
protected:
    OpenBombs()
    {
        w.resize(900, 700);
        w.show();
    }

    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    // File > Open of the file as the user chooses it; the texts of the message boxes that came up (each
    // answered OK).
    QStringList Open(const QString& path, int messages)
    {
        modal.clearSeen();
        w.updateMenus();
        EXPECT_TRUE(w.form()->action_FileOpen->isEnabled());
        modal.chooseFile(path);
        for (int i = 0; i < messages; ++i)
            modal.pressButton(QMessageBox::Ok);
        w.form()->action_FileOpen->trigger();
        modal.clearAnswers();
        QStringList texts;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox")) texts << seen.text;
        return texts;
    }

    MainWindow w;
};

// The bombs open in about a second with a peak of memory that follows what the document holds, not what
// the file declares; the cut files open with what could be read and one message naming the file and what
// was lost. Every document that arrives is a single layer of the picture's size.
// The bound on time is one on the processor time the open takes: the sanitizers slow every read and
// ThreadSanitizer's shadow memory is resident with what it shadows. ThreadSanitizer checks every pixel the
// rows write: the bombs' fills, up to 900 million pixels, take it about 45 times the plain build's time. The
// old roads took gigabytes, which the bounds still catch.
constexpr double kSlowdown = SanitizerSlowdown(48, 6, 2);
constexpr uint64_t kShadow = uint64_t(kShadowFactor);

TEST_F(OpenBombs, PicturesCostWhatTheyHoldAndCutOnesSayWhatWasLost)
{
    const QImage stripes = Stripes(256, 256);
    const QByteArray gif = Gif(stripes);
    const QByteArray jpeg = Jpeg(stripes);
    const QByteArray rle = RleBitmap(256, 256, RedRows(256, 256, true));
    const QByteArray stripedPng = GreyPng1(256, 256, Noise);
    const struct
    {
        const char* name;
        QByteArray bytes;
        int width, height;
        const char* lost; // the words the message must hold; null: no message
        double seconds;
        uint64_t peakMB; // the bound of the peak
    } rows[] = {
        {"ends_at_once.bmp", RleBitmap(16384, 16384, QByteArray("\0\1", 2)), 16384, 16384, nullptr, 3, 128},
        {"black_1bit.png", GreyPng1(16384, 16384, nullptr), 16384, 16384, nullptr, 3, 128},
        {"whole_rle.bmp", rle, 256, 256, nullptr, 1, 64},
        {"half_runs.bmp", RleBitmap(256, 256, RedRows(256, 128, false)), 256, 256, "128 of its 256 rows", 1,
         64},
        {"cut_rows.png", stripedPng.left(stripedPng.size() * 3 / 5), 256, 256, "of its 256 rows", 1, 64},
        {"cut_first_frame.gif", gif.left(gif.size() / 2), 256, 256, "ends early", 1, 64},
        {"half.jpg", jpeg.left(jpeg.size() / 2), 256, 256, "ends early", 1, 64},
        // Of one colour but for a few pixels, at the largest canvas: what the view's pyramid keeps of it
        // must follow the picture too.
        {"delta_last_row.bmp", RleBitmap(30000, 30000, DeltaToLastRow(30000)), 30000, 30000, nullptr, 6, 256},
        {"black_30000.png", GreyPng1(30000, 30000, nullptr), 30000, 30000, nullptr, 6, 256},
    };
    // The window's first open costs what it costs once (the file dialog, the docks' caches): a small
    // picture is opened before the measured ones.
    ASSERT_TRUE(Open(Write("small.png", GreyPng1(64, 64, nullptr)), 0).isEmpty());
    QApplication::processEvents();
    std::vector<WidgetCanvas*> opened;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Write(row.name, row.bytes);
        const size_t open = w.Children().size();
        const double started = ProcessSeconds();
        QStringList told;
        uint64_t growth = 0, held = 0;
        {
            CPeakMemory peak;
            told = Open(path, row.lost ? 1 : 0);
            std::fprintf(stderr, "%s: %.2f s, peak +%llu MB, held +%llu MB\n", row.name,
                         ProcessSeconds() - started, (unsigned long long)peak.GrowthMB(),
                         (unsigned long long)peak.HeldMB());
            growth = peak.GrowthMB();
            held = peak.HeldMB();
        }
        const double seconds = ProcessSeconds() - started;
        ASSERT_EQ(w.Children().size(), open + 1);
        opened.push_back(w.AC());
        const CDovidEngine* e = w.AC()->Canvas()->Engine();
        ASSERT_EQ(e->LayerCount(), 1);
        const CImageTile32& layer = e->LayerAt(0)->Img32();
        EXPECT_EQ(layer.width, row.width);
        EXPECT_EQ(layer.height, row.height);
        EXPECT_LT(seconds, row.seconds * kSlowdown);
        // At most twice what the open document holds afterwards (its tiles and what the window keeps for
        // it), and far below what the picture declares (a gigabyte for the bombs). The slack allows for a
        // sanitizer's red zones and quarantine, which keep what the read freed in the peak.
        EXPECT_LE(growth, 2 * held + 64 * kShadow) << growth << " MB at the peak, " << held << " MB held";
        EXPECT_LE(growth, row.peakMB * kShadow) << growth << " MB";
        if (row.lost) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].contains(QLatin1String(row.name))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QLatin1String(row.lost))) << told[0].toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
        }
        QApplication::processEvents();
    }
    // What the cut bitmap held arrives: its lower half red, the rows it lost in the colour of the palette's
    // first entry; the whole one is red throughout.
    const CDovidEngine* cut = opened[3]->Canvas()->Engine();
    EXPECT_EQ(cut->LayerAt(0)->Img32().PixelGet(10, 255).Word(), 0xFFFF0000u);
    EXPECT_EQ(cut->LayerAt(0)->Img32().PixelGet(10, 0).Word(), 0xFFFFFFFFu);
    const CDovidEngine* whole = opened[2]->Canvas()->Engine();
    EXPECT_EQ(whole->LayerAt(0)->Img32().PixelGet(10, 0).Word(), 0xFFFF0000u);
    // The cut PNG keeps the rows it held and leaves the lost rows transparent.
    const CImageTile32& kept = opened[4]->Canvas()->Engine()->LayerAt(0)->Img32();
    size_t differ = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            differ += kept.PixelGet(x, y).Word() != (Noise(x, y) ? 0xFFFFFFFFu : 0xFF000000u);
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(kept.PixelGet(0, 255).Word(), 0u);
    // A cut picture opened as untitled: Save cannot write less over the file.
    EXPECT_EQ(QString::fromStdWString(opened[3]->Canvas()->Engine()->FileName()), QStringLiteral("Untitled"));
    EXPECT_NE(QString::fromStdWString(opened[2]->Canvas()->Engine()->FileName()), QStringLiteral("Untitled"));
    // The jump lands on the top row (the file stores its rows bottom up): five red pixels, white elsewhere.
    const CImageTile32& jumped = opened[7]->Canvas()->Engine()->LayerAt(0)->Img32();
    EXPECT_EQ(jumped.PixelGet(4, 0).Word(), 0xFFFF0000u);
    EXPECT_EQ(jumped.PixelGet(5, 0).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(jumped.PixelGet(29999, 29999).Word(), 0xFFFFFFFFu);
}

// File > Open As a New Layer reads a picture as File > Open reads one: a bomb costs what it holds, not the
// gigabytes it declares; a cut file adds what could be read and says what was lost; each layer is one step
// of Edit > Undo.
TEST_F(OpenBombs, ALayerOpenedFromAPictureCostsWhatItHoldsAndSaysWhatWasLost)
{
    const QByteArray stripedPng = GreyPng1(256, 256, Noise);
    const struct
    {
        const char* name;
        QByteArray bytes;
        int width, height;
        const char* lost; // the words the message must hold; null: no message
        uint64_t peakMB;  // the bound of the peak
        uint32_t corner;  // the picture's last pixel
    } rows[] = {
        {"black_1bit.png", GreyPng1(16384, 16384, nullptr), 16384, 16384, nullptr, 128, 0xFF000000u},
        // The pixels a run-length bitmap leaves out take its palette's first colour.
        {"ends_at_once.bmp", RleBitmap(16384, 16384, QByteArray("\0\1", 2)), 16384, 16384, nullptr, 128,
         0xFFFFFFFFu},
        {"cut_rows.png", stripedPng.left(stripedPng.size() * 3 / 5), 256, 256, "of its 256 rows", 64, 0u},
        {"delta_last_row.bmp", RleBitmap(30000, 30000, DeltaToLastRow(30000)), 30000, 30000, nullptr, 256,
         0xFFFFFFFFu},
    };
    ASSERT_TRUE(Open(Write("small.png", GreyPng1(64, 64, nullptr)), 0).isEmpty());
    QApplication::processEvents();
    CDovidEngine* e = w.AC()->Canvas()->Engine();
    QAction* openAsLayer = w.form()->action_FileOpenAsLayer;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Write(row.name, row.bytes);
        const int layers = e->LayerCount();
        uint64_t growth = 0;
        QStringList told;
        {
            CPeakMemory peak;
            modal.clearSeen();
            w.updateMenus();
            ASSERT_TRUE(openAsLayer->isEnabled());
            modal.chooseFile(path);
            if (row.lost) modal.pressButton(QMessageBox::Ok);
            openAsLayer->trigger();
            modal.clearAnswers();
            for (const vesk::test::TModalSeen& seen : modal.seen())
                if (seen.className == QLatin1String("QMessageBox")) told << seen.text;
            growth = peak.GrowthMB();
            std::fprintf(stderr, "%s: peak +%llu MB, held +%llu MB\n", row.name, (unsigned long long)growth,
                         (unsigned long long)peak.HeldMB());
        }
        ASSERT_EQ(e->LayerCount(), layers + 1);
        const CDovidLayer* layer = e->ActiveLayer();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(QString::fromStdWString(layer->Name()), QLatin1String(row.name));
        EXPECT_GE(layer->Img32().width, row.width);
        EXPECT_GE(layer->Img32().height, row.height);
        EXPECT_LE(growth, row.peakMB * kShadow) << growth << " MB";
        if (row.lost) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].contains(QLatin1String(row.name))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QLatin1String(row.lost))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QLatin1String("added as a layer"))) << told[0].toStdString();
            // What the cut PNG held arrives; the rows it lost stay transparent.
            size_t differ = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 256; ++x)
                    differ +=
                        layer->Img32().PixelGet(x, y).Word() != (Noise(x, y) ? 0xFFFFFFFFu : 0xFF000000u);
            EXPECT_EQ(differ, 0u);
            EXPECT_EQ(layer->Img32().PixelGet(0, 255).Word(), 0u);
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(layer->Img32().PixelGet(row.width - 1, row.height - 1).Word(), row.corner);
        }
        QApplication::processEvents();
    }
    // Each layer goes with one Undo.
    for (int k = 4; k > 0; --k) {
        w.updateMenus();
        ASSERT_TRUE(w.form()->action_EditUndo->isEnabled());
        w.form()->action_EditUndo->trigger();
        QApplication::processEvents();
        EXPECT_EQ(e->LayerCount(), k);
    }
}

// An open that would need more memory than the process may take is refused, naming the picture's size
// and the memory it needs and has free, with no document left.
TEST_F(OpenBombs, AnOpenBeyondTheFreeMemoryIsRefusedNamingTheSize)
{
    // A PSD header that declares a canvas of 300000 x 300000 (360 GB of flat picture, more than any machine
    // has free) and holds nothing more. No limit on the process is needed: one would also stop the threads
    // that paint the message.
    QByteArray header("8BPS", 4);
    const auto be16 = [&header](int v) { header.append(char(v >> 8)).append(char(v & 0xFF)); };
    const auto be32 = [&be16](uint32_t v) { be16(int(v >> 16)), be16(int(v & 0xFFFF)); };
    be16(1);
    header.append(QByteArray(6, '\0'));
    be16(4);
    be32(300000);
    be32(300000);
    be16(8);
    be16(3);
    // A name that holds a place marker of the message keeps it.
    const QString path = Write("huge_canvas_%2.psd", header);
    const size_t open = w.Children().size();
    const QStringList told = Open(path, 1);
    EXPECT_EQ(w.Children().size(), open);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(path + QStringLiteral(" could not be opened"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("300000 × 300000"))) << told[0].toStdString();
    // Each figure where the painter reads it: the flat picture's 360,000,000,000 bytes as megabytes rounded
    // up, then the memory free, which no machine has more of than its memory and swap.
    const vesk::test::TMemorySaid sizes = vesk::test::MemorySaid(told[0]);
    ASSERT_TRUE(sizes.found) << told[0].toStdString();
    EXPECT_EQ(sizes.needMB, 343323) << told[0].toStdString();
    EXPECT_LE(sizes.freeMB, qint64(vesk::test::MachineMemory() >> 20)) << told[0].toStdString();
}

// Documents of one layer whose tiles take long to read: a canvas of 8192 x 8192 whose one layer has a
// colour in every tile (4096 tiles in the file, a few hundred kilobytes), as QVP, QVI and QVZ in root.
struct TOneHugeLayer
{
    QString qvp, qvi, qvz;
};

TOneHugeLayer SaveOneHugeLayer(const QString& root)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(8192, 8192);
    CDovidLayer* layer = e.AddLayer32(false, false);
    EXPECT_NE(layer, nullptr);
    if (layer) layer->Img32().Fill(TBpp32(10, 200, 30, 255));
    TOneHugeLayer files{root + QStringLiteral("/huge.qvp"), root + QStringLiteral("/huge.qvi"),
                        root + QStringLiteral("/huge.qvz")};
    CQVISaveInfo qvpSave, qviSave;
    EXPECT_TRUE(CDovidFileQVP::Save(&e, utf8_to_nstring(files.qvp.toStdString()), &qvpSave));
    EXPECT_TRUE(CDovidFileQVI::Save(&e, utf8_to_nstring(files.qvi.toStdString()), &qviSave));
    PXVSaveInfo qvzSave;
    EXPECT_TRUE(SaveAsPXVWithoutAttach(&e, utf8_to_nstring(files.qvz.toStdString()), &qvzSave));
    return files;
}

// A PSD of a 64 x 48 canvas whose one record is a 4096 x 4096 plane of deflated zeros: a grey picture's
// one colour plane, or (mask) a mask on a record of no pixels. Its one plane reports once as a channel;
// the rest of its reports come from its bands of rows.
QByteArray OneHugePlanePsd(bool mask)
{
    using namespace vesk_test;
    const int side = 4096;
    TBuildFile f;
    f.width = 64, f.height = 48, f.channels = 1, f.mode = 1;
    f.merged = std::vector<uint8_t>(64 * 48, 0);
    TBuildLayer l;
    l.name = mask ? "masked" : "grey";
    if (mask) {
        l.mask = true;
        l.maskBottom = l.maskRight = side;
        l.channels = {{-2, DeflatedZeros(int64_t(side) * side)}};
    } else {
        l.bottom = l.right = side;
        l.channels = {{0, DeflatedZeros(int64_t(side) * side)}};
    }
    f.layers = {l};
    const std::vector<uint8_t> bytes = f.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Triggers action on path as the user does, with the progress clocks moving on at every reading, and
// presses the Cancel of the progress when it comes up; whether it came up.
bool TriggerAndCancel(MainWindow& w, vesk::test::CModalAnswerer& modal, QAction* action, const QString& path)
{
    bool dialogShown = false;
    vesk::test::CTickingClocks clocks;
    modal.clearSeen();
    w.updateMenus();
    EXPECT_TRUE(action->isEnabled());
    modal.chooseFile(path);
    vesk::test::AnswerWithCancel(modal, dialogShown);
    action->trigger();
    modal.clearAnswers();
    return dialogShown;
}

// A long open shows the progress and its Cancel button, for a picture, a layered PSD and each native
// document; Cancel leaves no document, no auto-save copy and says nothing. The interlaced picture is one
// band of rows, decoded by the toolkit in one call: it reaches its Cancel only from reports within that
// call. The flat PSD reports thrice while its planes are read: it reaches its Cancel only from reports
// while their rows are converted. The documents of one huge layer, and the PSDs of one huge plane, reach
// their Cancel only from reports made between the bands of that layer's tiles or that plane's rows.
TEST_F(OpenBombs, CancellingALongOpenLeavesNoDocument)
{
    CDovidEngineParam param;
    CDovidEngine layered{param};
    layered.Initialize(64, 64);
    for (int i = 0; i < 40; ++i) {
        CDovidLayer* layer = layered.AddLayer32(false, false);
        ASSERT_NE(layer, nullptr);
        layer->Img32().PixelSet(i, i, TBpp32(10, 200, 30, 255));
    }
    const QString psd = data.root() + QStringLiteral("/layers.psd");
    CSavePSD writer;
    ASSERT_TRUE(
        writer.Save(utf8_to_nstring(psd.toStdString()), &layered, nullptr, TPSDJpegEncoder(), nullptr));
    const QString png =
        Write("long.png", GreyPng1(4096, 4096, [](int x, int y) { return ((x ^ y) & 64) != 0; }));
    const QString interlaced = Write("interlaced.png", GreyPng1(32000, 128, Noise, true));
    // A TIFF by its content: its bands report as they are read.
    const QString tiff = Write("tiff.png", vesk::test::GreyTiffZeros(2048, 4096));
    const QString flat = Write("flat.psd", FlatPsd16(64, 2048));
    const QString qvp = data.root() + QStringLiteral("/layers.qvp");
    const QString qvi = data.root() + QStringLiteral("/layers.qvi");
    const QString qvz = data.root() + QStringLiteral("/layers.qvz");
    {
        CQVISaveInfo qvpSave, qviSave;
        ASSERT_TRUE(CDovidFileQVP::Save(&layered, utf8_to_nstring(qvp.toStdString()), &qvpSave));
        ASSERT_TRUE(CDovidFileQVI::Save(&layered, utf8_to_nstring(qvi.toStdString()), &qviSave));
        PXVSaveInfo qvzSave;
        ASSERT_TRUE(SaveAsPXVWithoutAttach(&layered, utf8_to_nstring(qvz.toStdString()), &qvzSave));
    }
    const TOneHugeLayer huge = SaveOneHugeLayer(data.root());
    const QString greyPlane = Write("grey_plane.psd", OneHugePlanePsd(false));
    const QString maskPlane = Write("mask_plane.psd", OneHugePlanePsd(true));
    const QDir autoSaves(AQ()->autosaveFolder);
    const QStringList autoSaved = autoSaves.entryList(QDir::Files);
    for (const QString& path : {png, interlaced, tiff, psd, flat, qvp, qvi, qvz, huge.qvp, huge.qvi, huge.qvz,
                                greyPlane, maskPlane}) {
        SCOPED_TRACE(path.toStdString());
        const size_t open = w.Children().size();
        EXPECT_TRUE(TriggerAndCancel(w, modal, w.form()->action_FileOpen, path));
        EXPECT_EQ(w.Children().size(), open);
        for (const vesk::test::TModalSeen& seen : modal.seen())
            EXPECT_NE(seen.className, QLatin1String("QMessageBox")) << seen.text.toStdString();
        EXPECT_FALSE(GetWidgetProcessing() && GetWidgetProcessing()->Processing());
        EXPECT_EQ(autoSaves.entryList(QDir::Files), autoSaved);
    }
}

// Cancel of a page-store document's open stops its tile workers: the tiles not begun when the user answers
// are left undecoded, and the open leaves no document. The progress clocks leap past the Cancel's delay at
// every reading, so the first report of the layer's tiles (a tenth of them decoded) brings up the Cancel;
// once an eighth of the tiles have begun, each worker that begins another is held until Cancel has reached
// the workers' stop flag. What the count shows so does not hang on how fast the workers run against the
// progress: after Cancel only the tiles the held workers had begun are decoded.
TEST_F(OpenBombs, CancellingAPageStoreOpenStopsItsTileWorkers)
{
    const TOneHugeLayer huge = SaveOneHugeLayer(data.root());
    constexpr int kTiles = (8192 / 128) * (8192 / 128);
    std::atomic<int> begun{0};
    std::atomic<bool> gaveUp{false};
    NSetTileDecodeProbe([&begun, &gaveUp](int, int, const std::atomic<bool>* stop) {
        if (begun.fetch_add(1) < kTiles / 8 || !stop) return;
        // Bounded, so that an open whose Cancel never reaches the workers fails instead of hanging.
        for (int i = 0; i < 60000 && !stop->load() && !gaveUp.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!stop->load()) gaveUp = true;
    });
    struct TLeapingClocks
    {
        static uint64_t Read()
        {
            static std::atomic<uint64_t> now{100000};
            return now += WidgetProcessing::kDialogDelayMs + 1;
        }
        TLeapingClocks()
        {
            WidgetProcessing::SetClock(&Read);
            CCallbackInfo::SetClock(&Read);
        }
        ~TLeapingClocks()
        {
            WidgetProcessing::SetClock(nullptr);
            CCallbackInfo::SetClock(nullptr);
        }
    };
    const size_t open = w.Children().size();
    bool dialogShown = false;
    {
        TLeapingClocks clocks;
        modal.clearSeen();
        w.updateMenus();
        modal.chooseFile(huge.qvz);
        modal.answer([&dialogShown](QWidget* widget) {
            auto* dialog = qobject_cast<CancelDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            dialogShown = true;
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        w.form()->action_FileOpen->trigger();
        modal.clearAnswers();
    }
    NSetTileDecodeProbe({});
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(gaveUp.load());
    EXPECT_EQ(w.Children().size(), open);
    EXPECT_LT(begun.load(), kTiles / 2) << "tiles were decoded after Cancel";
    for (const vesk::test::TModalSeen& seen : modal.seen())
        EXPECT_NE(seen.className, QLatin1String("QMessageBox")) << seen.text.toStdString();
}

// Adding a large document's layers to the open one shows the progress and its Cancel, and Cancel leaves
// the document as it was: its layers, its pixels and its undo steps, with nothing said.
TEST_F(OpenBombs, CancellingALongLayerImportLeavesTheDocumentAsItWas)
{
    const TOneHugeLayer huge = SaveOneHugeLayer(data.root());
    ASSERT_TRUE(Open(Write("small.png", GreyPng1(64, 64, Noise)), 0).isEmpty());
    QApplication::processEvents();
    CDovidEngine* e = w.AC()->Canvas()->Engine();
    CDovidUndo* undo = w.AC()->Canvas()->Event()->Undo();
    const size_t open = w.Children().size();
    for (const QString& path : {huge.qvp, huge.qvz}) {
        SCOPED_TRACE(path.toStdString());
        const int layers = e->LayerCount();
        const int steps = undo->Count();
        const int active = e->ActiveIndex();
        EXPECT_TRUE(TriggerAndCancel(w, modal, w.form()->action_FileOpenAsLayer, path));
        EXPECT_EQ(w.Children().size(), open);
        EXPECT_EQ(e->LayerCount(), layers);
        EXPECT_EQ(undo->Count(), steps);
        EXPECT_EQ(e->ActiveIndex(), active);
        size_t differ = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                differ +=
                    e->LayerAt(0)->Img32().PixelGet(x, y).Word() != (Noise(x, y) ? 0xFFFFFFFFu : 0xFF000000u);
        EXPECT_EQ(differ, 0u);
        for (const vesk::test::TModalSeen& seen : modal.seen())
            EXPECT_NE(seen.className, QLatin1String("QMessageBox")) << seen.text.toStdString();
        EXPECT_FALSE(GetWidgetProcessing() && GetWidgetProcessing()->Processing());
    }
}

} // namespace
