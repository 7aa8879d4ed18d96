#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "app/export/apng_dialogs.h"
#include "engine/base/open_memory.h"
#include "formats/codec/apng.h"
#include "formats/codec/gif_encoder.h"
#include "tests/app/commands/main_misc_fixture.h"
#include "tests/app/support/memory_said.h"
#include "tests/formats/codec/codec_fixture.h"
#include "tests/support/capped_child.h"
#include "tests/support/child_process.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using vesk::test::MainMiscTest;
using vesk_codec_test::RunTool;

namespace {

class MainMiscApng : public MainMiscTest
{
public:
    // A recording as the time-lapse writes it: n frames of 1/15 s, the last one of a second; frame k grey k.
    QString Recording(const QString& name, int n, int w = 16, int h = 10)
    {
        CApngEncoder encoder;
        EXPECT_TRUE(encoder.Open(WPath(name), 15, 0));
        for (int k = 0; k < n; ++k) {
            CImage32 frame(w, h);
            frame.Fill(TBpp32(uint8_t(k), uint8_t(k), uint8_t(k), 0xFF));
            EXPECT_TRUE(encoder.Add(frame, k == n - 1 ? 15 : 1));
        }
        EXPECT_TRUE(encoder.Close());
        return Path(name);
    }
};

std::vector<int> GifDelays(const QString& path)
{
    return vesk_codec_test::GifDelays(path.toStdString());
}

} // namespace

TEST(ApngConversion, LengthLine)
{
    EXPECT_EQ(MainMisc::ApngLengthText(450, 30.0), QStringLiteral("450 frames  30.0 sec"));
    EXPECT_EQ(MainMisc::ApngLengthText(900, 60.93), QStringLiteral("900 frames  60.9 sec"));
}

// Each frame keeps its own delay to the centisecond without the rounding adding up: 1/15 s ends on 6.67,
// 13.33, 20 … centiseconds, so the delays run 7, 7, 6. Shortened, the frames follow the compressed time on
// the same grid, none shorter than two centiseconds, and the GIF lasts the limit. A delay longer than a GIF
// frame holds is split over several, the last part no shorter than two centiseconds either.
TEST_F(MainMiscApng, GifConversionKeepsEachFramesDelayAndLoopsOpaque)
{
    const QString source = Recording("lapse.png", 30);
    msf_gif_alpha_threshold = 128;
    msf_gif_repeat_count = 1;
    MainMisc::Apng2Gif(source.toStdWString(), WPath("all.gif"), 0);
    EXPECT_EQ(msf_gif_alpha_threshold, 0);
    EXPECT_EQ(msf_gif_repeat_count, 0);
    std::vector<int> expected;
    for (int k = 0; k < 9; ++k)
        expected.insert(expected.end(), {7, 7, 6});
    expected.insert(expected.end(), {7, 7, 100});
    EXPECT_EQ(GifDelays(Path("all.gif")), expected);

    MainMisc::Apng2Gif(source.toStdWString(), WPath("short.gif"), 1);
    const std::vector<int> shortened = GifDelays(Path("short.gif"));
    ASSERT_FALSE(shortened.empty());
    EXPECT_EQ(std::accumulate(shortened.begin(), shortened.end(), 0), 100);
    // 29 frames of 1/15 s and one of a second, compressed into one: the short ones end 2.27 cs apart.
    EXPECT_EQ(shortened.size(), 30u);
    EXPECT_GE(*std::min_element(shortened.begin(), shortened.end()), 2);
    EXPECT_LE(*std::max_element(shortened.begin(), shortened.end() - 1), 3);

    // 655.36 s and 700 s.
    CApngEncoder encoder;
    ASSERT_TRUE(encoder.Open(WPath("long.png"), 25, 0));
    CImage32 frame(4, 4);
    for (int k = 0; k < 2; ++k) {
        frame.Fill(TBpp32(uint8_t(100 * k), 0, 0, 0xFF));
        ASSERT_TRUE(encoder.Add(frame, k == 0 ? 16384 : 17500));
    }
    ASSERT_TRUE(encoder.Close());
    MainMisc::Apng2Gif(WPath("long.png"), WPath("long.gif"), 0);
    EXPECT_EQ(GifDelays(Path("long.gif")), (std::vector<int>{65534, 2, 65535, 4465}));
    EXPECT_TRUE(warnings.isEmpty());

    // No animation, no file.
    Picture("still.png", 4, 4);
    MainMisc::Apng2Gif(WPath("still.png"), WPath("none.gif"), 0);
    EXPECT_FALSE(QFile::exists(Path("none.gif")));
}

// Fitted within two seconds, a recording of 3.6 s becomes a video of thirty frames at fifteen a second.
TEST_F(MainMiscApng, VideoConversionWritesTheKeptFramesAtFifteenPerSecond)
{
    const QString source = Recording("lapse.png", 40, 17, 9);
    MainMisc::Apng2MP4(source.toStdWString(), WPath("v.mp4"), 2, 1000000);
    std::string probe;
    ASSERT_TRUE(RunTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=nb_read_frames,r_frame_rate -of default=nw=1 " +
                            Path("v.mp4").toStdString(),
                        &probe));
    EXPECT_NE(probe.find("nb_read_frames=30\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=15/1"), std::string::npos) << probe;
}

// A video the writer cannot start says why, naming the file: a folder that does not take it, a size beyond
// what an H.264 video holds (told before anything is read).
TEST_F(MainMiscApng, VideoWriterThatCannotStartSaysWhy)
{
    const QString source = Recording("lapse.png", 4, 17, 9);
    MainMisc::Apng2MP4(source.toStdWString(), WPath("missing/v.mp4"), 0, 1000000);
    EXPECT_EQ(warnings,
              QStringList{Trans_StrKV(2720) + "\n\n" +
                          Trans_StrMain(937).arg(Path("missing/v.mp4"), QString(std::strerror(ENOENT)))});

    // The header of an animation of 8208 x 4368: 513 x 273 blocks of 16 x 16, past the 139264 a video holds.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const char* type, const QByteArray& data) {
        const auto be32 = [](uint32_t v) {
            const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
            return QByteArray(bytes, 4);
        };
        const QByteArray body = QByteArray(type, 4) + data;
        png += be32(uint32_t(data.size())) + body +
               be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    chunk("IHDR", QByteArray("\0\0\x20\x10\0\0\x11\x10\x08\x06\0\0\0", 13));
    chunk("acTL", QByteArray("\0\0\0\x02\0\0\0\0", 8));
    chunk("IEND", QByteArray());
    const QString wide = Path("wide.png");
    {
        QFile f(wide);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }
    warnings.clear();
    MainMisc::Apng2MP4(wide.toStdWString(), WPath("wide.mp4"), 0, 1000000);
    EXPECT_EQ(warnings, QStringList{Trans_StrKV(2720) + "\n\n" +
                                    Trans_StrMain(936).arg(wide, "8208", "4368", "139264")});
    EXPECT_FALSE(QFile::exists(Path("wide.mp4")));
}

// The video conversion takes from the memory that is free what the encoder holds at once (its look-ahead and
// the frames on its threads, a few hundred bytes a pixel), not one frame: under an address-space limit that
// leaves 200 MB, a 1024 x 1024 recording is refused, naming the video and the source, with the address
// space it needs, the limit and what the limit leaves, and nothing is written.
TEST_F(MainMiscApng, VideoConversionCountsWhatTheEncoderHolds)
{
    const QString source = Recording("big.png", 3, 1024, 1024);
    const QString target = Path("big.mp4");
    vesk::test::ExpectChildExits(
        [&] {
            if (!vesk::test::CapAddressSpace(uint64_t(200) << 20)) return 9;
            MainMisc::Apng2MP4(source.toStdWString(), target.toStdWString(), 0, 1000000);
            if (QFile::exists(target)) return 1;
            if (warnings.size() != 1) return 2;
            // The room is what the limit on the address space leaves, and the words name that limit.
            const vesk::test::TAddressSpaceSaid m = vesk::test::AddressSpaceSaid(warnings[0]);
            if (!m.found || warnings[0] != Trans_StrMain(1200).arg(
                                               target, source, "1024", "1024", QString::number(m.needMB),
                                               QString::number(m.freeMB), QString::number(m.limitMB)))
                return 3;
            if (m.needMB < 250 || m.freeMB > 200 || m.limitMB != int64_t(NAddressSpaceLimit() >> 20))
                return 4;
            return 0;
        },
        0,
        "1: the video was written; 2: no message, or more than one; 3: the message is not the conversion's "
        "address-space refusal naming the video and the source; 4: its figures are not what the encoder "
        "maps, what is left and the limit; 9: no cap");
}

constexpr char kGifMemoryFolder[] = "KV_GIF_MEMORY_FOLDER";

// The child's run of the test below: under an address-space limit that leaves the budget's reserve and 14 MB,
// the conversion of a source of fourteen frames of noise of 512 x 512, whose pictures and buffers take 9 MB
// and whose GIF of several MB is held twice at the join. It prints each message and whether the GIF was
// written.
TEST_F(MainMiscApng, DISABLED_GifConversionUnderALimit)
{
    const QString folder = qEnvironmentVariable(kGifMemoryFolder);
    ASSERT_FALSE(folder.isEmpty()) << "started without its folder";
    const QString source = folder + QStringLiteral("/noise.png"),
                  target = folder + QStringLiteral("/noise.gif");
    CApngEncoder encoder;
    ASSERT_TRUE(encoder.Open(source.toStdWString(), 15, 0));
    uint32_t seed = 1;
    for (int k = 0; k < 14; ++k) {
        CImage32 frame(512, 512);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                seed = seed * 1664525u + 1013904223u;
                frame.PixelSet(x, y,
                               TBpp32(uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24), 0xFF));
            }
        ASSERT_TRUE(encoder.Add(frame, 1));
    }
    ASSERT_TRUE(encoder.Close());
    QApplication::processEvents();
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &unlimited), 0);
    ASSERT_TRUE(vesk::test::CapAddressSpace(COpenBudget::kReserveBytes + (uint64_t(14) << 20)));
    MainMisc::Apng2Gif(source.toStdWString(), target.toStdWString(), 0);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &unlimited), 0);
    for (const QString& text : warnings)
        std::printf("MESSAGE %s\n",
                    QString(text).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8().constData());
    std::printf("WRITTEN %d\n", int(QFile::exists(target)));
    std::fflush(stdout);
}

// The GIF conversion keeps the file it makes whole until the end and joins it into one block there: it takes
// each frame's bytes from the free memory as they come, and the file's again for the join. Under a limit
// that leaves room for the frames but not for the file held twice, it is refused, naming the GIF and the
// source, with the memory it needs and the memory that is free, and nothing is written.
TEST_F(MainMiscApng, GifConversionCountsTheFileItKeeps)
{
#if KV_ADDRESS_SPACE_CAPPABLE
    const vesk::test::TChildResult child = vesk::test::RunChild(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=MainMiscApng.DISABLED_GifConversionUnderALimit")},
        60000,
        {std::string(kGifMemoryFolder) + "=" + dir.path().toStdString(), "QT_QPA_PLATFORM=offscreen",
         "TMPDIR=" + dir.path().toStdString()});
    ASSERT_TRUE(child.finished);
    const QString output = QString::fromUtf8(child.out);
    EXPECT_EQ(child.exitCode, 0) << output.toStdString() << child.err.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nWRITTEN 0\n"))) << output.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("MESSAGE (.*needs at least (\\d+) MB of memory, and only (\\d+) MB are free.*)"))
            .match(output);
    ASSERT_TRUE(m.hasMatch()) << output.toStdString();
    EXPECT_EQ(m.captured(1).toStdString(),
              Trans_StrMain(970)
                  .arg(dir.path() + QStringLiteral("/noise.gif"), dir.path() + QStringLiteral("/noise.png"),
                       "512", "512", m.captured(2), m.captured(3))
                  .toStdString());
    EXPECT_GT(m.captured(2).toLongLong(), m.captured(3).toLongLong()) << output.toStdString();
#else
    // The sanitizers' shadow memory makes any cap on the address space refuse everything.
    SUCCEED();
#endif
}

// "Fit within" keeps what is typed: a decimal limit shows as typed and is refused on OK in words, the
// dialog staying open; a whole one then converts to that length.
TEST_F(MainMiscApng, FitWithinRefusesADecimalInWordsAndKeepsAWholeOne)
{
    const QString source = Recording("rec.png", 40);
    QString shown, told;
    bool stayed = false;
    const auto okButton = [](QWidget* d) {
        return d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    };
    // Each answer leaves the next modal widget to the answerer: OK is clicked once this answer returns.
    modal.answer([&](QWidget* w) {
        auto* d = qobject_cast<DialogConvertGif*>(w);
        ASSERT_TRUE(d);
        ASSERT_TRUE(d->rows.checkShort->isChecked());
        QLineEdit* edit = d->rows.comboSec->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("1.5"));
        shown = edit->text();
        QMetaObject::invokeMethod(okButton(d), &QPushButton::click, Qt::QueuedConnection);
    });
    modal.answer([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box) << w->metaObject()->className();
        told = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    modal.answer([&](QWidget* w) {
        auto* d = qobject_cast<DialogConvertGif*>(w);
        ASSERT_TRUE(d) << w->metaObject()->className();
        stayed = true;
        QLineEdit* edit = d->rows.comboSec->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("1"));
        okButton(d)->click();
        if (d->isVisible()) d->reject();
    });
    names = {Path("out.gif")};
    MainMisc::Apng2Gif(source.toStdWString());
    EXPECT_EQ(shown, QStringLiteral("1.5"));
    EXPECT_TRUE(stayed) << "a decimal limit closed the dialog";
    EXPECT_EQ(told, Trans_StrMain(939).arg(QStringLiteral("1.5")));
    const std::vector<int> delays = GifDelays(Path("out.gif"));
    EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), 100) << "the whole limit was not kept";
}

TEST_F(MainMiscApng, AskingFormDescribesTheSourceAndConvertsToTheChosenFile)
{
    const QString source = Recording("rec.png", 20);
    QString first, second;
    modal.answer([&](QWidget* w) {
        auto* d = qobject_cast<DialogConvertGif*>(w);
        ASSERT_TRUE(d);
        first = d->rows.labelSource->text();
        second = d->rows.labelLength->text();
        d->rows.checkShort->setChecked(true);
        d->rows.comboSec->setEditText(QStringLiteral("no number"));
        d->accept();
    });
    names = {Path("out.gif")};
    MainMisc::Apng2Gif(source.toStdWString());
    EXPECT_EQ(first, Trans_StrChild(25) + "  " + source);
    EXPECT_EQ(second, MainMisc::ApngLengthText(20, 19.0 / 15.0 + 1.0));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0], "|" + source + "|Animation GIF (*.gif)");
    std::string delays;
    ASSERT_TRUE(RunTool("/usr/bin/identify -format \"%T,\" " + Path("out.gif").toStdString(), &delays));
    EXPECT_EQ(std::count(delays.begin(), delays.end(), ','), 20)
        << "text that is no number keeps every frame";

    // A still picture asks nothing.
    modal.clearSeen();
    dialogs.clear();
    MainMisc::Apng2MP4(Picture("still.png", 4, 4).toStdWString());
    EXPECT_TRUE(modal.seen().empty());
    EXPECT_TRUE(dialogs.isEmpty());
}
