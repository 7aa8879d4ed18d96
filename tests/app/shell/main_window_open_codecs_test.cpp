// JPEG, GIF and WebP files that declare far more than they hold, through File > Open and File > Open As a
// New Layer as the user opens them: what arrives, what the user is told, and the peak of memory beside
// what the document keeps. A long read shows its Cancel, and Cancel leaves nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/main_texts.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/progress.h"
#include "engine/base/open_memory.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "tests/app/shell/bomb_files.h"
#include "tests/app/shell/open_cancel.h"
#include "tests/app/support/memory_said.h"
#include "tests/app/support/ui_harness.h"
#include "tests/formats/codec/picture_fixture.h"
#include "tests/support/address_space.h"
#include "tests/support/process_memory.h"
#include "vesk/memory/image_memory.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using namespace vesk_picture_test;
using vesk::test::kShadowFactor;
using vesk::test::ResetPeakMemory;
using vesk::test::StatusKiB;

namespace {

constexpr uint64_t kShadow = uint64_t(kShadowFactor);

// The peak of one step above the process's size when it began, and what it holds afterwards.
class CPeak
{
public:
    CPeak()
    {
        ResetPeakMemory();
        start = Kib("VmRSS");
    }
    uint64_t GrowthMB() const { return Above(Kib("VmHWM")); }
    uint64_t HeldMB() const { return Above(Kib("VmRSS")); }

private:
    static uint64_t Kib(const char* field) { return uint64_t(std::max<int64_t>(StatusKiB(field), 0)); }
    uint64_t Above(uint64_t now) const { return now > start ? (now - start) / 1024 : 0; }
    uint64_t start = 0;
};

uint8_t Ramp(int x, int y)
{
    return uint8_t((x * 3 + y * 5) & 0xFF);
}

// The crafted files of the table, each named for what it holds.
struct TBomb
{
    const char* name;
    TBytes bytes;
    int width, height;
    const char* told; // words the one message must hold; null: no message
    uint64_t peakMB;  // the bound of the peak of the open
};

std::vector<TBomb> Bombs()
{
    CLzwBits clears;
    for (int i = 0; i < 2400000; ++i)
        clears.Code(4, 3);
    clears.Code(5, 3);
    const TBytes dot = WebpLossless(1, 1, [](int, int) { return 0xFF00FF00u; });
    return {
        {"declares_30000.jpg", JpegDeclaring(Jpeg(64, 64, 1, false, Ramp), 30000, 30000), 30000, 30000,
         "ends early", 160},
        {"scan_of_40_blocks.jpg", JpegScanCut(Jpeg(640, 480, 3, false, Ramp), 300), 640, 480, "ends early",
         64},
        {"2000_scans.jpg", ManyScans(Jpeg(4096, 4096, 1, true, [](int, int) { return uint8_t(90); }), 2000),
         4096, 4096, "first 64 scans", 160},
        {"lzw_ends_early.gif", GifOf(64, 48, 0, 0, 64, 48, LiteralPixels(100, 1, false)), 64, 48,
         "ends early", 64},
        {"clear_codes.gif", GifOf(64, 48, 0, 0, 64, 48, clears), 64, 48, "ends early", 64},
        {"screen_12000.gif", GifOf(12000, 12000, 0, 0, 1, 1, LiteralPixels(1, 1)), 12000, 12000, nullptr, 96},
        {"canvas_16383.webp", WebpAnimation(16383, 16383, {{dot, 0, 0, 1, 1}, {dot, 2, 2, 1, 1}}), 16383,
         16383, nullptr, 128},
    };
}

class OpenCodecs : public vesk::test::UiTest
{
protected:
    OpenCodecs()
    {
        w.resize(900, 700);
        w.show();
    }

    // An opaque PNG of side x side pixels of noise from the seed, stored without compression (its path, or
    // empty when it could not be written): no tile of it is of one colour.
    QString NoisePng(int side, uint32_t state)
    {
        QImage noise(side, side, QImage::Format_ARGB32);
        for (int y = 0; y < side; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(noise.scanLine(y));
            for (int x = 0; x < side; ++x) {
                state = state * 1664525u + 1013904223u;
                row[x] = state | 0xFF000000u;
            }
        }
        const QString path = data.root() + QStringLiteral("/noise.png");
        return noise.save(path, "PNG", 0) ? path : QString();
    }

    QString Write(const char* name, const TBytes& bytes)
    {
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())),
                  qint64(bytes.size()));
        return path;
    }

    // The action triggered as the user does, the file chosen in its dialog and every message answered OK;
    // the texts of the messages.
    QStringList Trigger(QAction* action, const QString& path, bool message)
    {
        modal.clearSeen();
        w.updateMenus();
        EXPECT_TRUE(action->isEnabled());
        modal.chooseFile(path);
        if (message) modal.pressButton(QMessageBox::Ok);
        action->trigger();
        modal.clearAnswers();
        QStringList texts;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox")) texts << seen.text;
        return texts;
    }

    // The one message the bomb asks for, holding its name, its words and also (when given); or none. A
    // missing message fails the check here, and nothing after it reads one.
    void ExpectTold(const QStringList& told, const TBomb& bomb, const char* also = nullptr)
    {
        if (!bomb.told) {
            EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
            return;
        }
        EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
        if (told.size() != 1) return;
        for (const char* words : {bomb.name, bomb.told, also}) {
            if (words) {
                EXPECT_TRUE(told[0].contains(QLatin1String(words))) << told[0].toStdString();
            }
        }
    }

    void ExpectOpenCancelled(const QString& path) { vesk::test::ExpectOpenCancelled(w, modal, path); }

    MainWindow w;
};

// File > Open: each file arrives as one layer of its declared size, costs what the document holds (not the
// gigabytes its size declares), and a file that held less says so once, naming itself.
TEST_F(OpenCodecs, FileOpenBoundsWhatTheFilesDeclareAndSaysWhatWasLost)
{
    for (const TBomb& bomb : Bombs()) {
        SCOPED_TRACE(bomb.name);
        const QString path = Write(bomb.name, bomb.bytes);
        const size_t open = w.Children().size();
        uint64_t growth = 0, held = 0;
        QStringList told;
        {
            CPeak peak;
            told = Trigger(w.form()->action_FileOpen, path, bomb.told != nullptr);
            growth = peak.GrowthMB();
            held = peak.HeldMB();
            std::fprintf(stderr, "%s: peak +%llu MB, held +%llu MB\n", bomb.name, (unsigned long long)growth,
                         (unsigned long long)held);
        }
        ASSERT_EQ(w.Children().size(), open + 1);
        const CDovidEngine* e = w.AC()->Canvas()->Engine();
        ASSERT_EQ(e->LayerCount(), 1);
        EXPECT_EQ(e->LayerAt(0)->Img32().width, bomb.width);
        EXPECT_EQ(e->LayerAt(0)->Img32().height, bomb.height);
        EXPECT_LE(growth, bomb.peakMB * kShadow) << growth << " MB";
        ExpectTold(told, bomb);
        // What held less than it declared opens untitled: Save cannot write it over the file.
        EXPECT_EQ(QString::fromStdWString(e->FileName()) == QLatin1String("Untitled"), bomb.told != nullptr);
        QApplication::processEvents();
    }
    // The animation's first frame arrives where the file puts it, and nothing of its second.
    const CDovidEngine* webp = w.AC()->Canvas()->Engine();
    EXPECT_EQ(webp->LayerAt(0)->Img32().PixelGet(0, 0).Word(), 0xFF00FF00u);
    EXPECT_EQ(webp->LayerAt(0)->Img32().PixelGet(2, 2).Word(), 0u);
}

// File > Open As a New Layer reads the same files the same way: bounded, said, and the layer added.
TEST_F(OpenCodecs, OpenAsANewLayerBoundsAndSaysTheSame)
{
    const std::vector<TBomb> bombs = Bombs();
    ASSERT_TRUE(Trigger(w.form()->action_FileOpen, Write("small.jpg", Jpeg(64, 64, 3, false, Ramp)), false)
                    .isEmpty());
    QApplication::processEvents();
    CDovidEngine* e = w.AC()->Canvas()->Engine();
    for (const TBomb& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        const QString path = Write(bomb.name, bomb.bytes);
        const int layers = e->LayerCount();
        uint64_t growth = 0;
        QStringList told;
        {
            CPeak peak;
            told = Trigger(w.form()->action_FileOpenAsLayer, path, bomb.told != nullptr);
            growth = peak.GrowthMB();
        }
        ASSERT_EQ(e->LayerCount(), layers + 1);
        EXPECT_LE(growth, bomb.peakMB * kShadow) << growth << " MB";
        ExpectTold(told, bomb, "added as a layer");
        QApplication::processEvents();
    }
}

// Whether a thread of the process has that name.
bool ThreadNamed(const char* name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) return true;
    }
    return false;
}

// A lossless WebP of 16383 x 16383 in 36 bytes, one colour: a small file of one colour with its size
// written over.
TBytes HugeLosslessWebp()
{
    TBytes bytes = WebpLossless(8, 8, [](int, int) { return 0xFF00FF00u; });
    // The size is the 14 + 14 bits after the lossless signature, each less one.
    EXPECT_EQ(bytes[20], 0x2F);
    uint32_t bits = uint32_t(bytes[21]) | uint32_t(bytes[22]) << 8 | uint32_t(bytes[23]) << 16 |
                    uint32_t(bytes[24]) << 24;
    bits = (bits & ~0x0FFFFFFFu) | 16382u | 16382u << 14;
    for (int i = 0; i < 4; ++i)
        bytes[size_t(21 + i)] = uint8_t(bits >> (8 * i));
    return bytes;
}

// That WebP is one step of its decoder, which decodes every row in one call of a fraction of a second or
// more: the window's events run while the call works (the step's thread is there when they run), so the
// bar and Cancel come during it. Cancel then ends the open with no document and no message.
TEST_F(OpenCodecs, AOneStepWebpLetsTheWindowRunWhileItDecodes)
{
    const QString path = Write("huge.webp", HugeLosslessWebp());
    int during = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&during] { during += ThreadNamed("webp decode"); });
    timer.start();
    ExpectOpenCancelled(path);
    timer.stop();
    EXPECT_GE(during, 1);
}

// A JPEG of many scans shows the progress while its scans are read, not only once its rows come: a picture
// of one band of rows reaches its Cancel only so. Cancel ends the open with no document and no message.
TEST_F(OpenCodecs, CancellingAManyScanJpegLeavesNoDocument)
{
    const QString path =
        Write("scans.jpg", ManyScans(Jpeg(8192, 120, 1, true, [](int x, int) { return uint8_t(x); }), 1000));
    ExpectOpenCancelled(path);
    EXPECT_FALSE(GetWidgetProcessing() && GetWidgetProcessing()->Processing());
}

#if KV_ADDRESS_SPACE_CAPPABLE
// The lossless decoder keeps a picture of its own as large as the one it fills: File > Open of a lossless
// WebP under a limit that leaves less than room for two such pictures is refused before a row is decoded,
// naming both in what it needs, and leaves no document.
TEST_F(OpenCodecs, ALosslessWebpWhoseDecoderCannotFitIsRefusedWithWhatItNeeds)
{
    constexpr int kSide = 4096; // 64 MB a picture
    constexpr uint64_t kPictureMB = uint64_t(kSide) * kSide * 4 >> 20;
    const QString path =
        Write("lossless_4096.webp", WebpLossless(kSide, kSide, [](int, int) { return 0xFF3060A0u; }));
    // What the budget keeps back for the rest of the program, and one and a half pictures at most: the
    // window and the open take some of it before the budget is read.
    constexpr uint64_t kRoomMB = (COpenBudget::kReserveBytes >> 20) + kPictureMB * 3 / 2;
    const size_t open = w.Children().size();
    QStringList told;
    {
        const vesk::test::TAddressSpaceAbove limit(kRoomMB << 20);
        told = Trigger(w.form()->action_FileOpen, path, true);
    }
    EXPECT_EQ(w.Children().size(), open);
    ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(
        told[0].startsWith(path + QStringLiteral(" could not be opened: its picture of 4096 × 4096 pixels")))
        << told[0].toStdString();
    const vesk::test::TMemorySaid sizes = vesk::test::MemorySaid(told[0]);
    ASSERT_TRUE(sizes.found) << told[0].toStdString();
    EXPECT_GE(uint64_t(sizes.needMB), 2 * kPictureMB) << told[0].toStdString();
    EXPECT_LT(uint64_t(sizes.freeMB), 2 * kPictureMB) << told[0].toStdString();
}

// A picture refused part way through its tiles asked a tile more than was free: its need and what is free lie
// within a megabyte of each other. File > Open of a noise PNG in rooms across the read says a need past what
// is free as read (the need rounded up, what is free down), or that the memory ran out; never two figures
// that meet.
TEST_F(OpenCodecs, APictureRefusedPartWayNamesANeedPastWhatIsFree)
{
    constexpr int kSide = 1024; // 4 MB of pixels, 256 tiles
    const QString path = NoisePng(kSide, 1180);
    ASSERT_FALSE(path.isEmpty());
    const uint64_t file = uint64_t(QFileInfo(path).size());
    const uint64_t reserve = COpenBudget::kReserveBytes;
    int refusals = 0;
    // Rooms from where the file alone hardly fits to where the picture and its copy do, a little over a
    // megabyte apart, so that the budget runs out in a different place of the read each time.
    for (uint64_t extra = 0; extra < uint64_t(16) << 20; extra += (uint64_t(1) << 20) + 12345) {
        SCOPED_TRACE(extra);
        const size_t open = w.Children().size();
        QStringList told;
        {
            const vesk::test::TAddressSpaceAbove limit(reserve + file + extra);
            told = Trigger(w.form()->action_FileOpen, path, true);
        }
        if (w.Children().size() != open) {
            // Opened: a room past this one would first ask whether to open it again.
            EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
            break;
        }
        ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
        const vesk::test::TMemorySaid sizes = vesk::test::MemorySaid(told[0]);
        if (!sizes.found) {
            EXPECT_EQ(told[0].toStdString(), Trans_StrMain(870).arg(path).toStdString());
            continue;
        }
        ++refusals;
        EXPECT_GT(sizes.needMB, sizes.freeMB) << told[0].toStdString();
    }
    EXPECT_GE(refusals, 2);
}

// The program's memory policy is put in force before the first image is made, as its start does: under it
// freed tiles stay with the image memory and the heap until they are given back, which the test program's
// plain heap does at once.
struct TProgramPolicyFirst
{
    // One worker reads: threads a busier pool would start part way through (each with its stack and
    // heap) are not what a refused open keeps, and would make what is free hang on the scheduler.
    TProgramPolicyFirst()
    {
        NInitImageMemory();
        NSetMaxThread(1);
    }
};

class OpenCodecsUnderPolicy : private TProgramPolicyFirst, public OpenCodecs
{
protected:
    // The painter who is refused tries again. Each File > Open of the same too-large picture under one room
    // names what a picture of its size needs, the same figure every time, and a refused open gives back
    // what it took (its tiles, what the image memory and the heap keep of them): what is free does not fall
    // from one retry to the next. The number of failures.
    int RetriedRefusals()
    {
        EXPECT_TRUE(NImageMemoryPolicyInForce());
        constexpr int kSide = 4096; // 64 MB of pixels
        const QString path = NoisePng(kSide, 1281);
        EXPECT_FALSE(path.isEmpty());
        const uint64_t file = uint64_t(QFileInfo(path).size());
        constexpr uint64_t kPixels = uint64_t(kSide) * kSide * 4;
        // A small picture opened first makes what the first read makes once and keeps (the reader's threads
        // and their heap), so that every try below starts alike.
        const QString small = data.root() + QStringLiteral("/small.png");
        EXPECT_TRUE(QImage(256, 256, QImage::Format_ARGB32).save(small, "PNG"));
        EXPECT_TRUE(Trigger(w.form()->action_FileOpen, small, false).isEmpty());
        QApplication::processEvents();
        // Room for the file and half its tiles: the read runs out part way through the picture.
        const uint64_t room = COpenBudget::kReserveBytes + file + kPixels / 2;
        const vesk::test::TAddressSpaceAbove limit(room);
        std::vector<vesk::test::TMemorySaid> said;
        int failures = 0;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const size_t open = w.Children().size();
            const QStringList told = Trigger(w.form()->action_FileOpen, path, true);
            if (w.Children().size() != open || told.size() != 1) return 100;
            said.push_back(vesk::test::MemorySaid(told[0]));
            std::fprintf(stderr, "try %d: %s\n", attempt, told[0].toStdString().c_str());
            if (!said.back().found) return 101;
            // At the least the file, the tiles and the document's copy of them.
            failures += uint64_t(said.back().needMB) < (file + 2 * kPixels) >> 20;
            QApplication::processEvents();
        }
        for (size_t i = 1; i < said.size(); ++i)
            failures += std::abs(said[i].needMB - said[0].needMB) > 1;
        // One refusal, whichever the scheduler makes it, may leave the heap a thread that ran its read for
        // the first time made (the policy allows the process a second one, kept once made); any other finds
        // the room the last one left. What a refusal kept would show at every try.
        int drops = 0;
        for (size_t i = 1; i < said.size(); ++i)
            drops += said[i].freeMB + 4 < said[i - 1].freeMB;
        failures += drops > 1;
        return failures;
    }
};

// A picture whose reader holds more beside the tiles than they take (the toolkit's image of a 16-bit
// interlaced PNG, a progressive JPEG's coefficients held whole) is refused in every room across its read
// naming one need, the least its open takes, and arrives in a room of it: a room a step past the last
// refusal's. On File > Open, whose reader the other roads of a layer's picture share, and on Add Brush
// (Material Brush), which reads through the engine's reader. The number of failures.
class OpenCodecsHeldBeside : public OpenCodecsUnderPolicy
{
protected:
    size_t Arrived(bool brush)
    {
        return brush ? Man()->Brush()->List()->Items(Man()->Brush()->List()->Slot()).size()
                     : w.Children().size();
    }

    int OneNeedInEveryRoom(const QString& path, bool brush)
    {
        EXPECT_TRUE(NImageMemoryPolicyInForce());
        const QString small = data.root() + QStringLiteral("/small.png");
        EXPECT_TRUE(QImage(256, 256, QImage::Format_ARGB32).save(small, "PNG"));
        EXPECT_TRUE(Trigger(w.form()->action_FileOpen, small, false).isEmpty());
        QApplication::processEvents();
        const uint64_t file = uint64_t(QFileInfo(path).size());
        constexpr uint64_t kStep = (uint64_t(1) << 20) + 12345;
        std::vector<vesk::test::TMemorySaid> said;
        int failures = 0;
        // From a room smaller than the file itself, refused before a reader has read more than the header.
        for (int64_t extra = -int64_t(file / 2); extra < int64_t(64) << 20; extra += int64_t(kStep)) {
            const size_t before = Arrived(brush);
            QStringList told;
            {
                const vesk::test::TAddressSpaceAbove limit(COpenBudget::kReserveBytes + file +
                                                           uint64_t(extra));
                told = Trigger(brush ? w.form()->action_BrushAddMaterial : w.form()->action_FileOpen, path,
                               true);
            }
            std::fprintf(stderr, "%s%s, room %lld: %s\n", brush ? "brush " : "",
                         qPrintable(QFileInfo(path).fileName()), (long long)(extra / (1 << 20)),
                         qPrintable(told.join(QStringLiteral(" | "))));
            if (Arrived(brush) != before) {
                // Opened, a step past the last refusal's room, with nothing said.
                failures += !told.isEmpty() || said.size() < 3;
                if (!said.empty())
                    failures +=
                        uint64_t(said.back().freeMB) + (kStep >> 20) + 1 < uint64_t(said.back().needMB);
                return failures;
            }
            if (told.size() != 1) return failures + 100;
            said.push_back(vesk::test::MemorySaid(told[0]));
            if (!said.back().found) return failures + 101;
            failures += said.back().needMB != said.front().needMB || said.back().needMB <= said.back().freeMB;
        }
        return failures + 102;
    }
};

TEST_F(OpenCodecsHeldBeside, APictureWhoseReaderHoldsMoreThanItsTilesNamesOneNeedInEveryRoom)
{
    constexpr int kSide = 1024;
    uint32_t state = 1222;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    const QString png = data.root() + QStringLiteral("/deep.png");
    {
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(vesk::test::PngOfRows(kSide, kSide, 16, 6, 4, true,
                                      [&](const vesk::test::TPngPass&, int, int columns, uint8_t* row) {
                                          for (int i = 0; i < columns * 8; i += 4) {
                                              const uint32_t v = next();
                                              std::memcpy(row + i, &v, 4);
                                          }
                                      }));
    }
    // Colour at every pixel: its coefficients take 6 bytes a pixel, more than its tiles.
    const vesk_picture_test::TBytes scans = vesk_picture_test::Jpeg(
        kSide, kSide, 3, true, [&](int, int) { return uint8_t(next() >> 24); }, 95, true);
    const QString jpeg = data.root() + QStringLiteral("/scans.jpg");
    {
        QFile f(jpeg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(scans.data()), qint64(scans.size()));
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(OneNeedInEveryRoom(png, false) + OneNeedInEveryRoom(jpeg, false) +
                           OneNeedInEveryRoom(png, true) + OneNeedInEveryRoom(jpeg, true)),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(OpenCodecsUnderPolicy, ARetriedRefusalNamesTheSameNeedAndFindsTheSameRoom)
{
    // A process of its own, started afresh, so that the policy comes before any image.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RetriedRefusals()), ::testing::ExitedWithCode(0), "");
}

#endif

} // namespace
