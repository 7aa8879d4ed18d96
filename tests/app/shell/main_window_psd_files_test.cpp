// PSD files through the File menu: crafted files open in time and memory that follow what they hold and
// say what they lost, a file whose layers need more memory than is free is refused naming both sizes, and a
// PSD save that leaves masks out asks first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table_steps.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "formats/codec/psd_open.h"
#include "formats/codec/psd_save.h"
#include "tests/app/support/ui_harness.h"
#include "tests/formats/codec/psd_build.h"
#include "tests/support/capped_child.h"
#include "tests/support/child_process.h"
#include "tests/support/process_memory.h"
#include "vesk/core/string_convert.h"

using namespace vesk;
using namespace vesk_test;

namespace {

// What is resident once the heap has given back what is free.
int64_t ResidentKiB()
{
    malloc_trim(0);
    return vesk::test::StatusKiB("VmRSS");
}

const int kHuge = 24000;

std::vector<uint8_t> Built(const TBuildFile& f)
{
    return f.Bytes();
}

TBuildFile Canvas()
{
    TBuildFile f;
    f.width = 64, f.height = 48, f.channels = 3;
    f.merged = std::vector<uint8_t>(64 * 48 * 3, 0);
    return f;
}

TBuildLayer Record(int side, const std::string& name, std::vector<TBuildChannel> channels)
{
    TBuildLayer l;
    l.bottom = l.right = side;
    l.name = name;
    l.channels = std::move(channels);
    return l;
}

// A small opaque record that reads whole (red 40, green 90, blue 140), below the crafted ones.
TBuildLayer Painted()
{
    std::vector<TBuildChannel> c;
    for (int id : {0, 1, 2})
        c.push_back({id, EncodeChannel(std::vector<uint8_t>(16 * 16, uint8_t(40 + 50 * id)), 16, 16, 1, 0)});
    return Record(16, "painted", c);
}

// depth folders, each inside the one above, around one painted layer, as our writer makes them: 2 x depth
// + 1 records, each folder between its divider and its folder record.
std::vector<uint8_t> NestedFolders(int depth)
{
    CDovidEngineParam param;
    CDovidEngine e(param);
    e.Initialize(64, 48);
    CDovidLayer* inner = e.AddLayer32(false, false);
    inner->SetName(L"inside");
    for (int y = 10; y < 20; ++y)
        for (int x = 5; x < 30; ++x)
            inner->Img32().PixelSet(x, y, TBpp32(200, 60, 30, 255));
    CDovidLayer* below = inner;
    for (int i = depth; i >= 1; --i) {
        CDovidLayer* f = e.AddLayerFolder(false, false);
        f->SetName(L"F" + std::to_wstring(i));
        below->SetParentID(f->ID());
        below = f;
    }
    // A folder of this run's own: a shared temporary folder may hold another user's file of that name.
    QTemporaryDir folder;
    EXPECT_TRUE(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("nested.psd")).toStdString();
    CSavePSD w;
    EXPECT_TRUE(w.Save(utf8_to_nstring(path), &e, nullptr, TPSDJpegEncoder(), nullptr));
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct TCrafted
{
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    int layers;                       // layers that arrive
    int depth;                        // nested folders that arrive around the painted layer
    bool painted;                     // the bottom layer is the painted record
    std::vector<std::string> emptied; // the layers the message must name; none: no message
    int listed = 0;                   // the records a file cut inside them lists
};

void PrintTo(const TCrafted& c, std::ostream* os)
{
    *os << c.name;
}

const TCrafted kCrafted[] = {
    {"Folders50Deep", [] { return NestedFolders(50); }, 51, 50, false, {}},
    {"Folders200Deep", [] { return NestedFolders(200); }, 201, 200, false, {}},
    {"Folders500Deep", [] { return NestedFolders(500); }, 501, 500, false, {}},
    // A huge record that declares no channels is the empty layer it declares.
    {"HugeRecordWithoutChannels",
     [] {
         TBuildFile f = Canvas();
         f.layers = {Painted(), Record(kHuge, "empty", {})};
         return Built(f);
     },
     2,
     0,
     true,
     {}},
    {"ThousandHugeRecordsWithoutChannels",
     [] {
         TBuildFile f = Canvas();
         f.layers.assign(1024, Record(kHuge, "empty", {}));
         return Built(f);
     },
     1024,
     0,
     false,
     {}},
    // A sound record of deflated zeros: a few kilobytes that fill a large rectangle with nothing. It is read
    // a band at a time and keeps no tiles, so it costs what it holds.
    {"LargeRecordOfDeflatedZeros",
     [] {
         const int side = 6000;
         const std::vector<uint8_t> zeros = DeflatedZeros(int64_t(side) * side);
         std::vector<TBuildChannel> c;
         for (int id : {-1, 0, 1, 2})
             c.push_back({id, zeros});
         TBuildFile f = Canvas();
         f.layers = {Painted(), Record(side, "zeros", c)};
         return Built(f);
     },
     2,
     0,
     true,
     {}},
    // The same for a mask: a 12000 x 12000 mask of deflated zeros (hiding nothing) on a layer of no pixels.
    {"LargeMaskOfDeflatedZeros",
     [] {
         const int side = 12000;
         TBuildLayer l = Record(0, "masked", {{-2, DeflatedZeros(int64_t(side) * side)}});
         l.mask = true;
         l.maskBottom = l.maskRight = side;
         TBuildFile f = Canvas();
         f.layers = {Painted(), l};
         return Built(f);
     },
     2,
     0,
     true,
     {}},
    // Channels of a few bytes, which could never fill the huge rectangle.
    {"HugeRecordWithShortChannels",
     [] {
         TBuildFile f = Canvas();
         std::vector<TBuildChannel> c;
         for (int id : {-1, 0, 1, 2})
             c.push_back({id, {0, 0, 1, 2, 3, 4}});
         f.layers = {Painted(), Record(kHuge, "huge", c)};
         return Built(f);
     },
     2,
     0,
     true,
     {"huge"}},
    // The file ends inside the huge record's first channel: its lengths run past the end of the file.
    {"HugeRecordCutShort",
     [] {
         TBuildFile f = Canvas();
         std::vector<TBuildChannel> c;
         for (int id : {-1, 0, 1, 2})
             c.push_back({id, std::vector<uint8_t>(4096, 0)});
         f.layers = {Painted(), Record(kHuge, "cut", c)};
         std::vector<uint8_t> b = Built(f);
         b.resize(b.size() - 2 - f.merged.size() - 4096 * 3 - 2048);
         return b;
     },
     2,
     0,
     true,
     {"cut"}},
    // The file ends inside the fourth of six records: the channel data, after the last record, is lost.
    {"CutInsideTheRecords",
     [] {
         TBuildFile f = Canvas();
         f.layers.assign(6, Painted());
         std::vector<uint8_t> b = Built(f);
         // The header, the empty colour data and resources, the section and info lengths and the count;
         // then three records of 68 bytes and 30 bytes of the fourth.
         b.resize(44 + 3 * 68 + 30);
         return b;
     },
     4,
     0,
     false,
     {"painted", "painted", "painted"},
     6},
};

class CraftedPsd : public vesk::test::UiTest, public ::testing::WithParamInterface<TCrafted>
{
};

// A crafted file through File > Open: the open takes well under a second, its peak memory is at most
// about twice what the opened document holds, the layers and the folder tree arrive, and a file that
// holds what it declares opens without a word while a damaged one says, in one message naming the file,
// which layers lost their pixels.
TEST_P(CraftedPsd, OpensInTimeAndMemoryAndSaysWhatWasLost)
{
    const TCrafted& k = GetParam();
    MainWindow w;
    w.resize(900, 700);
    w.show();
    MainWindowForm* ui = w.form();
    const QString path = data.root() + QStringLiteral("/%1.psd").arg(QLatin1String(k.name));
    {
        const std::vector<uint8_t> bytes = k.bytes();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    w.updateMenus();
    ASSERT_TRUE(ui->action_FileOpen->isEnabled());
    modal.chooseFile(path);
    modal.pressButton(QMessageBox::Ok);
    const int64_t before = ResidentKiB();
    ASSERT_TRUE(vesk::test::ResetPeakMemory());
    // The open runs on this thread: what it looked at in the layer table is counted there, the same on any
    // machine under any load (the time is bench_psd's).
    const uint64_t start = NLayerTableSteps();
    ui->action_FileOpen->trigger();
    const uint64_t steps = NLayerTableSteps() - start;
    const int64_t peak = vesk::test::StatusKiB("VmHWM") - before;
    const int64_t held = ResidentKiB() - before;
    std::fprintf(stderr, "%s: %llu table steps\n", k.name, (unsigned long long)steps);
    // A walk of the table, or up a folder chain, for each layer is allowed; one for each layer and folder
    // (the cube of a deep file's depth) is far beyond it.
    const uint64_t n = uint64_t(k.layers) + 1;
    EXPECT_GT(steps, 0u) << "the open did not run on this thread";
    EXPECT_LE(steps, 8 * n * n);
    // The allowance beyond twice what is held: the open's bands and buffers (and, under a sanitizer, the
    // shadow of them).
    EXPECT_LE(peak, 2 * held + 64 * 1024 * vesk::test::kShadowFactor) << "held " << held << " KiB";

    WidgetCanvas* c = w.AC();
    ASSERT_NE(c, nullptr);
    const CDovidEngine* e = c->Canvas()->Engine();
    ASSERT_EQ(e->LayerCount(), k.layers);
    std::vector<QString> messages;
    for (const vesk::test::TModalSeen& s : modal.seen())
        if (s.className == QLatin1String("QMessageBox")) messages.push_back(s.text);
    if (k.emptied.empty()) {
        EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    } else {
        ASSERT_EQ(messages.size(), 1u);
        const QString& text = messages[0];
        EXPECT_TRUE(text.startsWith(Trans_StrChild(120))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(path)) << text.toStdString();
        QStringList names;
        for (const std::string& n : k.emptied)
            names << QString::fromStdString(n);
        EXPECT_TRUE(text.contains(Trans_StrChild(122).arg(int(k.emptied.size())).arg(names.join(", "))))
            << text.toStdString();
        EXPECT_EQ(text.contains(Trans_StrChild(121).arg(k.layers).arg(k.listed)), k.listed > 0)
            << text.toStdString();
    }

    // Bottom up: the painted layer, then F<depth> ... F1, each inside the one above.
    for (int i = 0; i < e->LayerCount(); ++i) {
        const CDovidLayer* l = e->LayerAt(i);
        const CDovidLayer* above = e->LayerAt(i + 1);
        SCOPED_TRACE(i);
        EXPECT_EQ(l->IsFolder(), i > 0 && i <= k.depth);
        if (i <= k.depth) {
            EXPECT_EQ(l->ParentID(), i < k.depth ? above->ID() : -1);
        }
        if (i > 0 && i <= k.depth) {
            EXPECT_EQ(l->Name(), L"F" + std::to_wstring(k.depth - i + 1));
        }
    }
    const CDovidLayer* bottom = e->LayerAt(0);
    if (k.depth > 0) {
        EXPECT_EQ(bottom->Name(), L"inside");
        EXPECT_EQ(bottom->Img32().PixelGet(6, 11).Word(), TBpp32(200, 60, 30, 255).Word());
    } else if (k.painted) {
        // What could be read arrives: the record below the crafted one keeps its pixels.
        EXPECT_EQ(bottom->Name(), L"painted");
        EXPECT_EQ(bottom->Img32().PixelGet(3, 3).Word(), TBpp32(140, 90, 40, 255).Word());
    }
    for (int i = k.painted ? 1 : 0; i < e->LayerCount() && k.depth == 0; ++i) {
        EXPECT_FALSE(e->LayerAt(i)->Img32().SomeTileColored()) << i;
        EXPECT_EQ(e->LayerAt(i)->Img32().width, 64) << "the layer has the canvas size";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CraftedPsd, ::testing::ValuesIn(kCrafted),
                         [](const ::testing::TestParamInfo<TCrafted>& info) { return info.param.name; });

// A record of 16 bits a sample without a transparency plane, deflated zeros: an opaque black rectangle of
// 12000 x 12000 on a 64 x 48 canvas, a few hundred kilobytes of file. Through File > Open it arrives whole
// and keeps no tile of its own, and its read never holds the rectangle flat: neither the peak nor what the
// program keeps afterwards follows the 576 MB of its flat pixels.
class PsdSixteenBitRecord : public vesk::test::UiTest
{
};

TEST_F(PsdSixteenBitRecord, OfOneColourCostsWhatItHolds)
{
    MainWindow w;
    w.resize(900, 700);
    w.show();
    const int side = 12000;
    TBuildFile f = Canvas();
    f.depth = 16;
    f.merged = std::vector<uint8_t>(64 * 48 * 3 * 2, 0);
    {
        const std::vector<uint8_t> zeros = DeflatedZeros(int64_t(side) * side * 2);
        std::vector<TBuildChannel> c;
        for (int id : {0, 1, 2})
            c.push_back({id, zeros});
        f.layers = {Record(side, "zeros", c)};
    }
    const QString path = data.root() + QStringLiteral("/black16.psd");
    {
        const std::vector<uint8_t> bytes = Built(f);
        f.layers.clear();
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    w.updateMenus();
    ASSERT_TRUE(w.form()->action_FileOpen->isEnabled());
    modal.chooseFile(path);
    const int64_t before = ResidentKiB();
    ASSERT_TRUE(vesk::test::ResetPeakMemory());
    w.form()->action_FileOpen->trigger();
    const int64_t peak = vesk::test::StatusKiB("VmHWM") - before;
    const int64_t held = ResidentKiB() - before;
    std::fprintf(stderr, "16-bit record: peak +%lld MB, held +%lld MB\n", (long long)(peak >> 10),
                 (long long)(held >> 10));
    for (const vesk::test::TModalSeen& s : modal.seen())
        EXPECT_NE(s.className, QLatin1String("QMessageBox")) << s.text.toStdString();
    ASSERT_NE(w.AC(), nullptr);
    const CDovidEngine* e = w.AC()->Canvas()->Engine();
    ASSERT_EQ(e->LayerCount(), 1);
    const CImageTile32& layer = e->LayerAt(0)->Img32();
    EXPECT_EQ(layer.PixelGet(side - 1, side - 1).Word(), 0xFF000000u);
    size_t present = 0;
    for (int i = 0; i < layer.tileCount; ++i)
        present += layer.tiles[i] != nullptr;
    EXPECT_EQ(present, 0u);
    EXPECT_LE(peak, int64_t(128 * 1024 * vesk::test::kShadowFactor));
    // What is held afterwards allows for a sanitizer's quarantine, which keeps freed blocks resident.
    EXPECT_LE(held, int64_t(256 * 1024 * vesk::test::kShadowFactor));
}

class MainWindowPsdMemory : public vesk::test::UiTest
{
};

// The sanitizers' shadow memory makes any cap on the address space refuse everything.
#if KV_ADDRESS_SPACE_CAPPABLE
// A layer whose mask of 18000 x 18000 (309 MB; deflated zeros, well under a megabyte) needs more than the
// 300 MB left to the process, through File > Open: it is refused before anything of its size is made, with
// one message that names the file, the memory its layers need and the smaller memory that is free, and
// leaves no document.
TEST_F(MainWindowPsdMemory, LayersBeyondTheFreeMemoryAreRefusedNamingBothSizes)
{
    constexpr uint64_t kRoomMB = 300;
    const int side = 18000;
    TBuildLayer l = Record(0, "masked", {{-2, DeflatedZeros(int64_t(side) * side)}});
    l.mask = true;
    l.maskBottom = l.maskRight = side;
    TBuildFile f = Canvas();
    f.layers = {l};
    const QString path = data.root() + QStringLiteral("/mask.psd");
    WriteFile(path.toStdString(), f.Bytes());

    MainWindow w;
    w.resize(900, 700);
    w.show();
    const size_t open = w.Children().size();
    w.updateMenus();
    ASSERT_TRUE(w.form()->action_FileOpen->isEnabled());
    modal.chooseFile(path);
    modal.pressButton(QMessageBox::Ok);
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &unlimited), 0);
    ASSERT_TRUE(vesk::test::CapAddressSpace(kRoomMB << 20));
    w.form()->action_FileOpen->trigger();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &unlimited), 0);
    QApplication::processEvents();

    EXPECT_EQ(w.Children().size(), open);
    QStringList told;
    for (const vesk::test::TModalSeen& s : modal.seen())
        if (s.className == QLatin1String("QMessageBox")) told << s.text;
    ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
    const QRegularExpressionMatch sizes =
        QRegularExpression(
            QRegularExpression::anchoredPattern(
                QRegularExpression::escape(Trans_StrMain(810).arg(path, "MEGABYTES", "MEGABYTES"))
                    .replace(QStringLiteral("MEGABYTES"), QStringLiteral("(\\d+)"))))
            .match(told[0]);
    ASSERT_TRUE(sizes.hasMatch()) << told[0].toStdString();
    // The mask's plane in megabytes, then what the room left free.
    EXPECT_GE(sizes.captured(1).toLongLong(), 309) << told[0].toStdString();
    EXPECT_LT(sizes.captured(2).toLongLong(), qint64(kRoomMB)) << told[0].toStdString();
}
#endif

class MainWindowPsdSave : public vesk::test::UiTest
{
};

// File > Save As... PSD of a document whose mask came from Layer > Add Mask (8 bit): the question says the
// masks will not be saved (with the text layer's, when there is one too); Cancel writes nothing, OK writes
// the PSD without the mask. A document with neither is written without a question.
TEST_F(MainWindowPsdSave, LeavingMasksOutIsAskedFirst)
{
    const struct
    {
        const char* name;
        bool text, mask;
        int question; // the canvas text asked, 0 for none
    } cases[] = {
        {"mask", false, true, 124},
        {"text-and-mask", true, true, 125},
        {"text", true, false, 13},
        {"plain", false, false, 0},
    };
    MainWindow w;
    w.resize(900, 700);
    w.show();
    MainWindowForm* ui = w.form();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        WidgetCanvas* c = w.newCanvas(64, 48, 350, kLayer32Bpp);
        ASSERT_NE(c, nullptr);
        CDovidEngine* e = c->Canvas()->Engine();
        CDovidLayer* painted = e->LayerAt(0);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                painted->Img32().PixelSet(x, y, TBpp32(20, 120, 220, 255));
        if (k.text) {
            ASSERT_NE(e->AddLayerText(false, false), nullptr);
        }
        e->SetActive(0);
        if (k.mask) {
            w.updateMenus();
            ASSERT_TRUE(ui->action_LayerAddMask->isEnabled());
            ui->action_LayerAddMask->trigger();
            ASSERT_EQ(e->LayerCount(), k.text ? 3 : 2);
            CDovidLayer* mask = e->ActiveLayer();
            ASSERT_TRUE(mask->Masking());
            // The mask cuts the left half of the layer away.
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 32; ++x)
                    mask->Img8().PixelSet(x, y, TBpp8(255));
        } else {
            ASSERT_NE(e->AddLayer32(false, false), nullptr);
        }
        const int written = e->LayerCount() - (k.mask ? 1 : 0);

        const QString path = data.root() + QStringLiteral("/%1.psd").arg(QLatin1String(k.name));
        for (bool ok : {false, true}) {
            if (!ok && k.question == 0) continue;
            SCOPED_TRACE(ok ? "OK" : "Cancel");
            modal.clearSeen();
            w.updateMenus();
            ASSERT_TRUE(ui->action_FileSaveAs->isEnabled());
            modal.chooseFile(path);
            if (k.question) modal.pressButton(ok ? QMessageBox::Ok : QMessageBox::Cancel);
            ui->action_FileSaveAs->trigger();
            std::vector<QString> asked;
            for (const vesk::test::TModalSeen& s : modal.seen())
                if (s.className == QLatin1String("QMessageBox")) asked.push_back(s.text);
            if (k.question) {
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_EQ(asked[0], Trans_StrChild(k.question));
                EXPECT_EQ(asked[0].contains(QLatin1String("masks will not be saved")), k.mask)
                    << asked[0].toStdString();
            } else {
                EXPECT_TRUE(asked.empty());
            }
            EXPECT_EQ(QFile::exists(path), ok);
        }
        CDovidEngineParam param;
        CDovidEngine back{param};
        COpenPSD reader;
        ASSERT_TRUE(reader.Open(utf8_to_nstring(path.toStdString()), &back, nullptr));
        EXPECT_TRUE(reader.Complete());
        EXPECT_EQ(back.LayerCount(), written);
        for (int i = 0; i < back.LayerCount(); ++i)
            EXPECT_FALSE(back.LayerAt(i)->Masking());
        EXPECT_EQ(back.LayerAt(0)->Img32().PixelGet(3, 3).Word(), TBpp32(20, 120, 220, 255).Word())
            << "the layer is written whole, uncut";
    }
}

#ifdef KV_FAILING_MALLOC

constexpr char kCacheFolderVariable[] = "KV_PSD_ROW_CACHE_FOLDER";
constexpr char kCacheKindVariable[] = "KV_PSD_ROW_CACHE_KIND";

// A canvas of 37 tile columns: a row cache of its 32-bit layers holds 16 x 37 x 128 x 4 bytes and one of its
// 16-bit masks half that, sizes no other allocation of the open has.
constexpr int kCacheW = 37 * 128, kCacheH = 40;

struct TCacheRoad
{
    const char* kind;
    size_t refused; // the row cache's bytes
};

const TCacheRoad kCacheRoads[] = {
    {"layer", size_t(16) * kCacheW * 4},  // a layer record's rows
    {"mask", size_t(16) * kCacheW * 2},   // a layer mask's rows
    {"merged", size_t(16) * kCacheW * 4}, // a file of no records: its merged image
};

// The PSD of a road: the painted record, with a mask hiding a quarter over it for "mask"; or only the
// merged image, grey 90.
std::vector<uint8_t> CacheRoadFile(const std::string& kind)
{
    TBuildFile f;
    f.width = kCacheW, f.height = kCacheH, f.channels = 3;
    f.merged = std::vector<uint8_t>(size_t(kCacheW) * kCacheH * 3, uint8_t(kind == "merged" ? 90 : 0));
    if (kind == "merged") {
        f.layerSection = false;
        return f.Bytes();
    }
    TBuildLayer l = Painted();
    if (kind == "mask") {
        l.mask = true;
        l.maskBottom = l.maskRight = 16;
        l.channels.push_back({-2, EncodeChannel(std::vector<uint8_t>(16 * 16, 192), 16, 16, 1, 0)});
    }
    f.layers = {l};
    return f.Bytes();
}

class PsdRowCache : public vesk::test::UiTest
{
protected:
    // This test program started again to run only the child `test` on the road's kind, its folder dir,
    // with the failing allocator preloaded to refuse every allocation of `refused` bytes once armed (none
    // for 0).
    static vesk::test::TChildResult RunCacheChild(const char* test, const QString& dir, const char* kind,
                                                  size_t refused)
    {
        // A sanitizer's runtime wants to come first; the preloaded allocator hands every other size on to it.
        return vesk::test::RunChild(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                                     QStringLiteral("--gtest_filter=PsdRowCache.") + QLatin1String(test)},
                                    120000,
                                    {std::string(kCacheFolderVariable) + "=" + dir.toStdString(),
                                     std::string(kCacheKindVariable) + "=" + kind,
                                     "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + dir.toStdString() + "/tmp",
                                     std::string("LD_PRELOAD=") + KV_FAILING_MALLOC,
                                     "KV_FAILING_MALLOC_SIZE=" + std::to_string(refused),
                                     "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS").toStdString() +
                                         ":verify_asan_link_order=0"});
    }

    static QStringList Messages(const QString& output)
    {
        QStringList messages;
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("MESSAGE "))) messages << line.mid(8);
        return messages;
    }

    // What the modal boxes seen said, one line each.
    void PrintMessages()
    {
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox"))
                std::printf(
                    "MESSAGE %s\n",
                    QString(seen.text).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8().constData());
    }
};

// The child's run, with the failing allocator preloaded to refuse the row cache the road's open makes
// first: File > Open of the road's file. It prints what each message box said, the documents open and what
// the opened layer (and its mask) hold where the file painted.
TEST_F(PsdRowCache, DISABLED_OpenWhileTheRowCacheIsRefused)
{
    const QString dir = qEnvironmentVariable(kCacheFolderVariable);
    ASSERT_FALSE(dir.isEmpty()) << "started without its folder";
    const std::string kind = qEnvironmentVariable(kCacheKindVariable).toStdString();
    const auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "kv_failing_malloc_arm"));
    ASSERT_NE(arm, nullptr) << "started without the failing allocator";
    const QString path = dir + QStringLiteral("/road.psd");
    {
        const std::vector<uint8_t> bytes = CacheRoadFile(kind);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    MainWindow w;
    w.resize(900, 700);
    w.show();
    w.updateMenus();
    ASSERT_TRUE(w.form()->action_FileOpen->isEnabled());
    modal.chooseFile(path);
    modal.pressButton(QMessageBox::Ok);
    arm();
    w.form()->action_FileOpen->trigger();
    qputenv("KV_FAILING_MALLOC_SIZE", "0");
    arm();
    PrintMessages();
    std::printf("DOCUMENTS %zu\n", w.Children().size());
    if (WidgetCanvas* c = w.AC()) {
        const CDovidLayer* l = c->Canvas()->Engine()->LayerAt(0);
        std::printf("PIXEL %08x\n", unsigned(l->Img32().PixelGet(3, 3).Word()));
        if (const CDovidLayerMask* mask = l->Mask())
            std::printf("MASK %u\n", unsigned(mask->img.PixelGet(3, 3)));
    }
    std::fflush(stdout);
}

// An open whose row cache cannot be made (the machine is out of memory) opens nothing and says it was
// short of memory, as when its layers could not be made: no document whose layer or mask came in empty
// without a word. With the memory there, the same file opens whole and silently.
TEST_F(PsdRowCache, AnOpenThatCannotStageItsRowsSaysSoAndOpensNothing)
{
    for (const TCacheRoad& road : kCacheRoads) {
        for (const bool refuse : {false, true}) {
            SCOPED_TRACE(std::string(road.kind) + (refuse ? " refused" : " given"));
            const QString dir = data.root() + QStringLiteral("/") + QLatin1String(road.kind) +
                                (refuse ? QStringLiteral("_refused") : QStringLiteral("_given"));
            ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/tmp")));
            const vesk::test::TChildResult child = RunCacheChild("DISABLED_OpenWhileTheRowCacheIsRefused",
                                                                 dir, road.kind, refuse ? road.refused : 0);
            ASSERT_TRUE(child.finished);
            const QString output = QString::fromUtf8(child.out);
            EXPECT_EQ(child.exitCode, 0) << output.toStdString() << child.err.toStdString();
            const QStringList messages = Messages(output);
            const bool merged = QLatin1String(road.kind) == QLatin1String("merged");
            if (!refuse) {
                EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral(" / ")).toStdString();
                EXPECT_TRUE(output.contains(QStringLiteral("\nDOCUMENTS 1\n"))) << output.toStdString();
                const uint32_t painted =
                    merged ? TBpp32(90, 90, 90, 255).Word() : TBpp32(140, 90, 40, 255).Word();
                EXPECT_TRUE(
                    output.contains(QStringLiteral("\nPIXEL %1\n").arg(painted, 8, 16, QLatin1Char('0'))))
                    << output.toStdString();
                if (QLatin1String(road.kind) == QLatin1String("mask")) {
                    EXPECT_TRUE(output.contains(QStringLiteral("\nMASK %1\n").arg(65535 - 192 * 257)))
                        << output.toStdString();
                }
                continue;
            }
            const QString path = dir + QStringLiteral("/road.psd");
            EXPECT_EQ(messages, QStringList{Trans_StrMain(870).arg(path)}) << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("\nDOCUMENTS 0\n"))) << output.toStdString();
        }
    }
}

// The child's run for a save: a new document of the wide canvas with a hidden layer painted over its first
// columns (hidden, nothing has staged its rows), saved through File > Save As... as PSD while the layer's row
// cache is refused. It prints what each message box said, whether the file is there and, read back, the
// pixel the hidden layer's record holds.
TEST_F(PsdRowCache, DISABLED_SaveWhileTheRowCacheIsRefused)
{
    const QString dir = qEnvironmentVariable(kCacheFolderVariable);
    ASSERT_FALSE(dir.isEmpty()) << "started without its folder";
    const auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "kv_failing_malloc_arm"));
    ASSERT_NE(arm, nullptr) << "started without the failing allocator";
    MainWindow w;
    w.resize(900, 700);
    w.show();
    WidgetCanvas* c = w.newCanvas(kCacheW, kCacheH, 350, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = c->Canvas()->Engine();
    CDovidLayer* hidden = e->AddLayer32(false, false);
    ASSERT_NE(hidden, nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            hidden->Img32().PixelSet(x, y, TBpp32(140, 90, 40, 255));
    hidden->SetVisible(false);
    QApplication::processEvents();
    const QString path = dir + QStringLiteral("/saved.psd");
    w.updateMenus();
    ASSERT_TRUE(w.form()->action_FileSaveAs->isEnabled());
    modal.chooseFile(path);
    modal.pressButton(QMessageBox::Ok);
    arm();
    w.form()->action_FileSaveAs->trigger();
    qputenv("KV_FAILING_MALLOC_SIZE", "0");
    arm();
    PrintMessages();
    std::printf("SAVED %d\n", int(QFile::exists(path)));
    if (QFile::exists(path)) {
        CDovidEngineParam param;
        CDovidEngine back{param};
        COpenPSD reader;
        if (reader.Open(utf8_to_nstring(path.toStdString()), &back, nullptr))
            for (int i = 0; i < back.LayerCount(); ++i)
                std::printf("LAYER %d %08x\n", i, unsigned(back.LayerAt(i)->Img32().PixelGet(3, 3).Word()));
    }
    std::fflush(stdout);
}

// A PSD save that cannot stage a layer's rows (the machine is out of memory) writes no file and says the
// save failed, where it wrote the layer's record empty and said nothing. With the memory there, the same
// save writes the layer whole.
TEST_F(PsdRowCache, ASaveThatCannotStageALayerSaysSoAndWritesNothing)
{
    const std::string painted =
        QStringLiteral("%1").arg(TBpp32(140, 90, 40, 255).Word(), 8, 16, QLatin1Char('0')).toStdString();
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "given");
        const QString dir =
            data.root() + (refuse ? QStringLiteral("/save_refused") : QStringLiteral("/save_given"));
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/tmp")));
        const vesk::test::TChildResult child = RunCacheChild("DISABLED_SaveWhileTheRowCacheIsRefused", dir,
                                                             "save", refuse ? size_t(16) * kCacheW * 4 : 0);
        ASSERT_TRUE(child.finished);
        const std::string output = child.out.toStdString();
        EXPECT_EQ(child.exitCode, 0) << output << child.err.toStdString();
        const QStringList messages = Messages(QString::fromStdString(output));
        if (!refuse) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral(" / ")).toStdString();
            EXPECT_NE(output.find("\nSAVED 1\n"), std::string::npos) << output;
            EXPECT_NE(output.find(" " + painted + "\n"), std::string::npos) << output;
            continue;
        }
        // One box naming the file that was not written.
        EXPECT_EQ(messages.size(), 1) << output;
        EXPECT_TRUE(messages.value(0).endsWith(QStringLiteral("||") + dir + QStringLiteral("/saved.psd")))
            << output;
        EXPECT_NE(output.find("\nSAVED 0\n"), std::string::npos) << output;
    }
}

#endif

} // namespace
