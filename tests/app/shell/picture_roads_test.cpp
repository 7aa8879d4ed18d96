// Pictures and documents that declare far more than they hold, and damaged ones, through the roads other
// than File > Open by which a file comes in: the Reference dock's Add, a drop on the Layer dock (as a layer
// and as a pattern) and Add Brush (Material Brush): what each costs, what the painter is told and what
// arrives. Then the same bombs under an address-space limit, in a child process: a message each, the limit's
// room named as the memory free, and a program that lives on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QMimeData>
#include <QRadioButton>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <zlib.h>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/colour/pattern_panel.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/vormel_canvas.h"
#include "app/panels/reference/reference_main.h"
#include "app/panels/reference/reference_shrink.h"
#include "app/panels/reference/reference_window.h"
#include "app/panels/reference_view.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid.h"
#include "engine/base/image_bands.h"
#include "engine/base/image_open.h"
#include "engine/base/open_memory.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_tile_cache.h"
#include "formats/codec/picture_read.h"
#include "formats/codec/psd_save.h"
#include "formats/codec/psd_util.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_save.h"
#include "tests/app/shell/bomb_files.h"
#include "tests/app/support/ui_harness.h"
#include "tests/formats/codec/picture_fixture.h"
#include "tests/formats/codec/psd_build.h"
#include "tests/formats/pagedoc/doc_open_fixture.h"
#include "tests/support/capped_child.h"
#include "tests/support/child_process.h"
#include "tests/support/process_memory.h"
#include "vesk/core/path.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image32.h"
#include "vesk/memory/tile_alloc_internal.h"
#include "vesk/mipmap/mipmap.h"

using namespace vesk;
using vesk::test::kShadowFactor;
using vesk::test::ResetPeakMemory;
using vesk::test::StatusKiB;

namespace {

using vesk::test::GreyPng1;
using vesk::test::Noise;
using vesk::test::Put32;
using vesk::test::PutChunk;

// An 8-bit run-length bitmap of w x h whose data ends at once (one end-of-bitmap escape): 1 KB.
QByteArray EmptyRleBitmap(int width, int height)
{
    QByteArray b("BM");
    const uint32_t offset = 14 + 40 + 256 * 4;
    Put32(b, offset + 2);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    b.append(char(1)).append(char(0)).append(char(8)).append(char(0));
    Put32(b, 1); // RLE8
    Put32(b, 2);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 256);
    Put32(b, 0);
    for (int i = 0; i < 256; ++i)
        Put32(b, i == 0 ? 0x00FFFFFF : 0);
    return b + QByteArray("\0\1", 2);
}

// A 16-bit RGB file of one layer of w x h, its channels and its merged image run-length packed, with the
// offsets of the bytes the damaged twins change: the length of the layer's first channel and the merged
// image's first row count.
struct TPsd16
{
    QByteArray bytes;
    qsizetype channelLength = 0;
    qsizetype mergedCounts = 0;
};

TPsd16 Psd16(int width, int height)
{
    using vesk_test::TBuildFile;
    const auto plane = [&](int c) {
        std::vector<uint8_t> samples;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                samples.push_back(uint8_t(x * 5 + y * 3 + c * 40));
                samples.push_back(uint8_t(x ^ y));
            }
        return samples;
    };
    TBuildFile f;
    f.width = width, f.height = height, f.channels = 3, f.depth = 16;
    vesk_test::TBuildLayer layer;
    layer.bottom = height, layer.right = width;
    for (int c = -1; c < 3; ++c)
        layer.channels.push_back({c, vesk_test::EncodeChannel(plane(std::max(c, 0)), width, height, 2, 1)});
    f.layers.push_back(layer);
    f.mergedCompression = 1;
    vesk_test::TBytes counts, rows;
    for (int c = 0; c < 3; ++c) {
        const std::vector<uint8_t> samples = plane(c);
        for (int y = 0; y < height; ++y) {
            std::vector<uint8_t> packed;
            CPSDUtil::PackRLE(samples.data() + size_t(y) * size_t(width) * 2, size_t(width) * 2, packed);
            counts.U16(uint32_t(packed.size()));
            rows.Add(packed);
        }
    }
    f.merged = counts.b;
    f.merged.insert(f.merged.end(), rows.b.begin(), rows.b.end());
    const std::vector<uint8_t> bytes = f.Bytes();
    TPsd16 out;
    out.bytes = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // The header, the empty colour and resource blocks, the section's and the layer information's lengths,
    // the layer count, the record's rectangle, its channel count and the first channel's id.
    out.channelLength = 26 + 4 + 4 + 4 + 4 + 2 + 16 + 2 + 2;
    out.mergedCounts = out.bytes.size() - qsizetype(f.merged.size());
    return out;
}

void PutBig32(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(uint8_t(v >> (24 - 8 * i)));
}

// The peak memory of one step above what the process held when it began.
class CPeakMemory
{
public:
    CPeakMemory()
    {
        ResetPeakMemory();
        start = uint64_t(std::max<int64_t>(StatusKiB("VmRSS"), 0));
    }
    uint64_t GrowthMB() const
    {
        const uint64_t peak = uint64_t(std::max<int64_t>(StatusKiB("VmHWM"), 0));
        return peak > start ? (peak - start) / 1024 : 0;
    }

private:
    uint64_t start = 0;
};

enum class TRoad { kReference, kLayerDrop, kPatternDrop, kBrush, kFileOpen, kOpenAsLayer };

const char* RoadName(TRoad road)
{
    switch (road) {
    case TRoad::kReference:
        return "Reference dock";
    case TRoad::kLayerDrop:
        return "Layer dock drop as a layer";
    case TRoad::kPatternDrop:
        return "Layer dock drop as a pattern";
    case TRoad::kBrush:
        return "Add Brush (Material Brush)";
    case TRoad::kFileOpen:
        return "File > Open";
    case TRoad::kOpenAsLayer:
        return "File > Open As a New Layer";
    }
    return "";
}

// The main window with a document open, and the files of the roads' table written into the test's folder.
class PictureRoads : public vesk::test::UiTest
{
protected:
    PictureRoads()
    {
        w.resize(900, 700);
        w.show();
    }

    // This test program started again to run only the disabled test `name` (a child's body, which finds the
    // data folder in folderVariable), offscreen and with a temporary folder of its own beside the changes
    // given; at most timeoutMs.
    vesk::test::TChildResult RunChildTest(const char* name, const char* folderVariable, int timeoutMs,
                                          std::vector<std::string> changes = {})
    {
        const QString tmp = data.root() + QStringLiteral("/tmp");
        EXPECT_TRUE(QDir().mkpath(tmp));
        changes.push_back(std::string(folderVariable) + "=" + data.root().toStdString());
        changes.push_back("QT_QPA_PLATFORM=offscreen");
        changes.push_back("TMPDIR=" + tmp.toStdString());
        return vesk::test::RunChild(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                                     QStringLiteral("--gtest_filter=PictureRoads.") + QLatin1String(name)},
                                    timeoutMs, changes);
    }

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = data.root() + QStringLiteral("/") + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    // A document of our own of one empty colour layer on a side x side canvas.
    void WriteCanvasDocument(const QString& name, int side)
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.InitializeARGB(side, side);
        CQVISaveInfo info;
        ASSERT_TRUE(
            CDovidFileQVP::Save(&doc, (data.root() + QStringLiteral("/") + name).toStdWString(), &info));
    }

    // The bombs and damaged files every road is given, by name.
    void WriteFiles()
    {
        Write(QStringLiteral("black16k.png"), GreyPng1(16384, 16384, nullptr));
        Write(QStringLiteral("rle16k.bmp"), EmptyRleBitmap(16384, 16384));
        const QByteArray noise = GreyPng1(256, 256, Noise);
        Write(QStringLiteral("cut.png"), noise.left(noise.size() * 3 / 5));
        Write(QStringLiteral("junk.png"), QByteArray("no picture at all, only words"));
        Write(QStringLiteral("junk.qvp"), QByteArray("no document at all, only words"));
        Write(QStringLiteral("small.png"), GreyPng1(64, 64, Noise));
        // A document of our own whose canvas would be a gigabyte flat, a few kilobytes in its file.
        WriteCanvasDocument(QStringLiteral("doc16k.qvp"), 16000);
        {
            CDovidEngineParam param;
            CDovidEngine doc(param);
            doc.InitializeARGB(32, 32);
            CSavePSD writer;
            ASSERT_TRUE(writer.Save((data.root() + QStringLiteral("/layers.psd")).toStdWString(), &doc,
                                    nullptr, TPSDJpegEncoder(), nullptr));
        }
    }

    // File > Open of a small picture, so that the layer and pattern roads have a document.
    void OpenDocument()
    {
        modal.clearSeen();
        w.updateMenus();
        modal.chooseFile(data.root() + QStringLiteral("/small.png"));
        w.form()->action_FileOpen->trigger();
        modal.clearAnswers();
        ASSERT_NE(w.AC(), nullptr);
    }

    WidgetReferenceMain* Reference() { return w.referencePanel()->referenceMain; }
    WidgetBrushList* Brushes() { return Man()->Brush()->List(); }

    // A file dropped on the layer list and the drop dialog answered as the painter would.
    void DropOnLayerList(const QString& path, bool asPattern)
    {
        modal.answer([asPattern](QWidget* widget) {
            auto* d = qobject_cast<DialogLayerDrop*>(widget);
            ASSERT_NE(d, nullptr);
            (asPattern ? d->radioPattern : d->radioAdd)->setChecked(true);
            d->accept();
        });
        auto* list = w.findChild<WidgetLayerList*>();
        ASSERT_NE(list, nullptr);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject*>(list)->event(&drop);
    }

    // Gives the file to the road as Take does, measuring the peak the road reached; the message boxes shown
    // meanwhile, each closed as it came.
    QStringList TakeAndListMessages(TRoad road, const QString& path, const char* file, QString& arrived,
                                    uint64_t& growth)
    {
        QApplication::processEvents();
        modal.clearSeen();
        {
            CPeakMemory peak;
            arrived = Take(road, path);
            growth = peak.GrowthMB();
        }
        std::fprintf(stderr, "%s, %s: peak +%llu MB\n", RoadName(road), file, (unsigned long long)growth);
        modal.clearAnswers();
        QStringList told;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox")) told << seen.text;
        return told;
    }

    // Gives the file to the road; what arrived, as "W x H" of what the road keeps, or empty for nothing.
    QString Take(TRoad road, const QString& path)
    {
        QString arrived;
        shownColour = 0;
        switch (road) {
        case TRoad::kReference: {
            const size_t before = Reference()->model().entries.size();
            modal.chooseFile(path);
            Reference()->onAddFile();
            if (Reference()->model().entries.size() > before) {
                const CDovidEngine* e = Reference()->model().Canvas()->Engine();
                arrived = QStringLiteral("%1 x %2").arg(e->Width()).arg(e->Height());
                shownColour =
                    Reference()->model().Canvas()->Engine()->PixelGet(e->Width() / 2, e->Height() / 2).Word();
                Reference()->onRemove();
            }
            break;
        }
        case TRoad::kLayerDrop: {
            CDovidEngine* e = w.AC()->Canvas()->Engine();
            const int before = e->LayerCount();
            DropOnLayerList(path, false);
            if (e->LayerCount() > before)
                arrived = QStringLiteral("%1 x %2")
                              .arg(e->ActiveLayer()->Img32().width)
                              .arg(e->ActiveLayer()->Img32().height);
            break;
        }
        case TRoad::kPatternDrop: {
            WidgetPattern* pattern = WidgetPattern::Instance();
            pattern->hide();
            DropOnLayerList(path, true);
            if (pattern->isVisible()) {
                const CImageTile32& image = w.AC()->Canvas()->View()->Filter()->Pattern().image;
                arrived = QStringLiteral("%1 x %2").arg(image.width).arg(image.height);
                shownColour = image.PixelGet(image.width / 2, image.height / 2).Word();
                pattern->Cancel();
            }
            break;
        }
        case TRoad::kBrush: {
            WidgetBrushList* list = Brushes();
            const size_t before = list->Items(list->Slot()).size();
            modal.chooseFile(path);
            w.updateMenus();
            w.form()->action_BrushAddMaterial->trigger();
            if (list->Items(list->Slot()).size() > before) arrived = QStringLiteral("a brush");
            break;
        }
        case TRoad::kFileOpen: {
            const size_t before = w.Children().size();
            modal.chooseFile(path);
            w.updateMenus();
            w.form()->action_FileOpen->trigger();
            if (w.Children().size() > before) {
                const CDovidEngine* e = w.AC()->Canvas()->Engine();
                arrived = QStringLiteral("%1 x %2").arg(e->Width()).arg(e->Height());
            }
            break;
        }
        case TRoad::kOpenAsLayer: {
            CDovidEngine* e = w.AC()->Canvas()->Engine();
            const int before = e->LayerCount();
            modal.chooseFile(path);
            w.updateMenus();
            w.form()->action_FileOpenAsLayer->trigger();
            if (e->LayerCount() > before)
                arrived = QStringLiteral("%1 x %2")
                              .arg(e->ActiveLayer()->Img32().width)
                              .arg(e->ActiveLayer()->Img32().height);
            break;
        }
        }
        return arrived;
    }

    MainWindow w;
    // The middle pixel the Reference dock or the pattern showed of what arrived on the last Take.
    uint32_t shownColour = 0;
};

// Each road reads what the file holds, not what it declares: a few-kilobyte file declaring a 16384² or
// 16000² canvas costs a fraction of its flat picture (the old roads made it flat, a gigabyte and more); a cut
// file arrives with what could be read and one message naming it and what was lost; a file that is no
// picture, and one a road cannot take, is said with its name, and nothing arrives.
TEST_F(PictureRoads, BombsAndDamagedFilesAreBoundedAndSaidOnEveryRoad)
{
    WriteFiles();
    OpenDocument();
    const uint64_t shadow = uint64_t(kShadowFactor);
    const struct
    {
        TRoad road;
        const char* file;
        const char* told;    // words the one message holds; null: no message
        const char* arrives; // what the road keeps; null: nothing
        uint64_t peakMB;
    } rows[] = {
        {TRoad::kReference, "black16k.png", nullptr, "2048 x 2048", 200},
        {TRoad::kReference, "rle16k.bmp", nullptr, "2048 x 2048", 200},
        {TRoad::kReference, "doc16k.qvp", nullptr, "2048 x 2048", 200},
        {TRoad::kReference, "cut.png", "of its 256 rows are missing", "256 x 256", 64},
        {TRoad::kReference, "junk.png", "could not be read as a picture", nullptr, 64},
        {TRoad::kLayerDrop, "junk.png", "could not be read as a picture", nullptr, 64},
        {TRoad::kLayerDrop, "layers.psd", "cannot be added as a layer", nullptr, 64},
        // The pattern keeps the picture and builds its pyramid for the preview.
        {TRoad::kPatternDrop, "black16k.png", nullptr, "16384 x 16384", 512},
        {TRoad::kPatternDrop, "doc16k.qvp", nullptr, "16000 x 16000", 200},
        {TRoad::kPatternDrop, "cut.png", "of its 256 rows are missing", "256 x 256", 64},
        {TRoad::kPatternDrop, "junk.png", "could not be read as a picture", nullptr, 64},
        {TRoad::kPatternDrop, "layers.psd", nullptr, "32 x 32", 64},
        {TRoad::kBrush, "small.png", nullptr, "a brush", 64},
        {TRoad::kBrush, "black16k.png", "2048", nullptr, 200},
        {TRoad::kBrush, "cut.png", "of its 256 rows are missing", nullptr, 64},
        {TRoad::kBrush, "junk.png", "could not be read as a picture", nullptr, 64},
        // A document is read only as the brush is made: one that cannot be is said by the painter's name,
        // and no brush that draws nothing joins the list.
        {TRoad::kBrush, "junk.qvp", "could not be read as a picture", nullptr, 64},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(RoadName(row.road)) + ": " + row.file);
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.file);
        QString arrived;
        uint64_t growth = 0;
        const QStringList told = TakeAndListMessages(row.road, path, row.file, arrived, growth);
        EXPECT_EQ(arrived, QLatin1String(row.arrives ? row.arrives : ""));
        EXPECT_LE(growth, row.peakMB * shadow) << growth << " MB";
        if (row.told) {
            EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
            const QString first = told.value(0);
            EXPECT_TRUE(first.contains(path)) << first.toStdString();
            EXPECT_TRUE(first.contains(QLatin1String(row.told))) << first.toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

// A picture the toolkit decodes is held to the size its header gives: an icon whose directory says 256 x 256
// and whose entry is a PNG of 12000 x 12000 (a few kilobytes) is refused on every road, named, at the cost
// of its file, whatever its name; the decoder that would make the larger image is held to the toolkit's
// own cap, which no read of the program raises. A smaller entry than the cap allows arrives at its real
// size, counted.
TEST_F(PictureRoads, APictureThatDecodesLargerThanItsHeaderIsHeldToIt)
{
    WriteFiles();
    const QByteArray icon = vesk::test::IconHolding(GreyPng1(12000, 12000, nullptr));
    Write(QStringLiteral("icon12k.png"), icon);
    Write(QStringLiteral("icon12k.ico"), icon);
    Write(QStringLiteral("icon640.png"), vesk::test::IconHolding(GreyPng1(640, 480, Noise)));
    OpenDocument();
    const int cap = QImageReader::allocationLimit();
    const struct
    {
        TRoad road;
        const char* file;
        const char* told;    // words the one message holds; null: no message
        const char* arrives; // what the road keeps; null: nothing
    } rows[] = {
        {TRoad::kFileOpen, "icon12k.png", "could not be read as a picture", nullptr},
        {TRoad::kOpenAsLayer, "icon12k.png", "could not be read as a picture", nullptr},
        {TRoad::kReference, "icon12k.png", "could not be read as a picture", nullptr},
        {TRoad::kLayerDrop, "icon12k.png", "could not be read as a picture", nullptr},
        {TRoad::kPatternDrop, "icon12k.png", "could not be read as a picture", nullptr},
        {TRoad::kPatternDrop, "icon12k.ico", "could not be read as a picture", nullptr},
        {TRoad::kFileOpen, "icon640.png", nullptr, "640 x 480"},
        {TRoad::kOpenAsLayer, "icon640.png", nullptr, "640 x 480"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(RoadName(row.road)) + ": " + row.file);
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.file);
        QString arrived;
        uint64_t growth = 0;
        const QStringList told = TakeAndListMessages(row.road, path, row.file, arrived, growth);
        EXPECT_EQ(arrived, QLatin1String(row.arrives ? row.arrives : ""));
        // The 12000² entry is 144 million pixels: a read that decoded it would take hundreds of megabytes.
        EXPECT_LE(growth, 64 * uint64_t(kShadowFactor)) << growth << " MB";
        EXPECT_EQ(QImageReader::allocationLimit(), cap);
        if (row.told) {
            EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(told.value(0).contains(QDir::toNativeSeparators(path)))
                << told.value(0).toStdString();
            EXPECT_TRUE(told.value(0).contains(QLatin1String(row.told))) << told.value(0).toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

// A grey PNG whose header declares width x height and whose data holds one row: a decode finds the rest
// missing, while the header alone tells its size.
QByteArray PngOfOneRow(int width, int height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int i = 3; i >= 0; --i)
            ihdr.append(char(v >> (8 * i)));
    ihdr.append(QByteArray("\x08\x00\x00\x00\x00", 5));
    PutChunk(png, "IHDR", ihdr);
    const QByteArray row(width + 1, '\0');
    uLongf size = compressBound(uLong(row.size()));
    QByteArray idat(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(row.constData()),
              uLong(row.size()), 9);
    idat.resize(qsizetype(size));
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", QByteArray());
    return png;
}

// Add Brush (Material Brush) bounds a picture on its header, each side on its own, before a band of it is
// decoded: a strip past the bound on one side only is refused with its size, as a header alone shows (a
// decode would find all but one row missing); and a picture the tip loader cannot read (an 8-bit grey TIFF)
// is refused as well. Each refusal names the painter's file, once, and nothing is copied or added.
TEST_F(PictureRoads, AddBitmapBrushRefusesOnTheHeaderAndBeforeAnythingIsAdded)
{
    Write(QStringLiteral("small.png"), GreyPng1(64, 64, Noise));
    OpenDocument();
    Write(QStringLiteral("tall.png"), PngOfOneRow(2048, 16384));
    Write(QStringLiteral("wide.png"), PngOfOneRow(16384, 2048));
    Write(QStringLiteral("square.png"), PngOfOneRow(2049, 2049));
    Write(QStringLiteral("grey.tif"), vesk::test::GreyTiffZeros(64, 64));
    Write(QStringLiteral("fits.png"), GreyPng1(2048, 16, Noise));
    WriteCanvasDocument(QStringLiteral("doc16k.qvp"), 16000);
    const TPsd16 psd = Psd16(40, 30);
    Write(QStringLiteral("sound16.psd"), psd.bytes);
    Write(QStringLiteral("cut16.psd"), psd.bytes.left(psd.bytes.size() * 3 / 4));
    {
        QByteArray b = psd.bytes;
        PutBig32(b, psd.channelLength, 0x00FFFFFFu);
        Write(QStringLiteral("channel16.psd"), b);
        b = psd.bytes;
        // The first row's count says a byte more than its row holds, the second one less: the plane's
        // bytes add up, its rows do not.
        b[psd.mergedCounts + 1] = char(uint8_t(b[psd.mergedCounts + 1]) + 1);
        b[psd.mergedCounts + 3] = char(uint8_t(b[psd.mergedCounts + 3]) - 1);
        Write(QStringLiteral("counts16.psd"), b);
    }
    const struct
    {
        const char* file;
        const char* told; // words of the one message; null: a brush is added and nothing said
    } rows[] = {
        {"tall.png", "is 2048 × 16384 pixels: a brush picture may be at most 2048 pixels a side"},
        {"wide.png", "is 16384 × 2048 pixels: a brush picture may be at most 2048 pixels a side"},
        {"square.png", "is 2049 × 2049 pixels"},
        {"grey.tif", "could not be read as a picture"},
        {"fits.png", nullptr},
        {"sound16.psd", nullptr},
        {"cut16.psd", "could not be read as a picture"},
        {"channel16.psd", "could not be read as a picture"},
        {"counts16.psd", "could not be read as a picture"},
        {"doc16k.qvp", "is 16000 × 16000 pixels: a brush picture may be at most 2048 pixels a side"},
    };
    const QDir bitmaps(WidgetBrushList::Folders().bitmap);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.file);
        const QStringList before = bitmaps.entryList(QDir::Files);
        modal.clearSeen();
        const QString arrived = Take(TRoad::kBrush, path);
        modal.clearAnswers();
        QStringList told;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox")) told << seen.text;
        const QStringList after = bitmaps.entryList(QDir::Files);
        if (row.told) {
            EXPECT_TRUE(arrived.isEmpty());
            EXPECT_EQ(after.size(), before.size()) << "a copy was made";
            EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(told.value(0).startsWith(QDir::toNativeSeparators(path)))
                << told.value(0).toStdString();
            EXPECT_TRUE(told.value(0).contains(QString::fromUtf8(row.told))) << told.value(0).toStdString();
        } else {
            EXPECT_EQ(arrived, QStringLiteral("a brush"));
            EXPECT_EQ(after.size(), before.size() + 1);
            EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

// A page-store document arrives on the Reference dock and as a pattern as its composite, as a native one
// does: one of our writer's, and one whose description lists more layers than a document holds, which
// arrives with those that fit and says how many were left out.
TEST_F(PictureRoads, APageStoreDocumentArrivesAsItsComposite)
{
    Write(QStringLiteral("small.png"), GreyPng1(64, 64, Noise));
    OpenDocument();
    constexpr uint32_t kColour = 0xFF336699u;
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(64, 48, kLayer32Bpp);
        doc.LayerAt(0)->Img32().Fill(TBpp32::FromWord(kColour));
        doc.LayerAt(0)->OnUpdate(false);
        PXVSaveInfo info;
        ASSERT_TRUE(
            SaveAsPXVWithoutAttach(&doc, (data.root() + QStringLiteral("/page.qvz")).toStdWString(), &info));
    }
    {
        doc_test::TDocFile f;
        CImageTile32 painted;
        ASSERT_TRUE(painted.Resize(256, 256));
        painted.Fill(TBpp32::FromWord(kColour));
        const std::vector<int64_t> groups = f.SaveImage(CImageTileX(&painted));
        std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers;
        for (int i = 0; i < 1100; ++i) {
            const auto v = i == 0 ? f.Vidx(groups) : flatbuffers::Offset<flatbuffers::Vector<int64_t>>();
            pxvinfo::LayerBuilder l(f.b);
            l.add_kind(kPXVLayer32);
            l.add_width(256);
            l.add_height(256);
            l.add_id(i);
            l.add_parentId(-1);
            if (i == 0) l.add_tileGroupVidx(v);
            layers.push_back(l.Finish());
        }
        f.Finish(doc_test::Info(f, 256, 256, &layers));
        f.Close();
        ASSERT_TRUE(
            QFile::copy(QString::fromStdWString(f.Path()), data.root() + QStringLiteral("/many.qvz")));
    }
    const struct
    {
        TRoad road;
        const char* file;
        const char* told; // words of the one message; null: nothing said
        const char* arrives;
    } rows[] = {
        {TRoad::kReference, "page.qvz", nullptr, "64 x 48"},
        {TRoad::kPatternDrop, "page.qvz", nullptr, "64 x 48"},
        {TRoad::kReference, "many.qvz", "so 76 layers were left out", "256 x 256"},
        {TRoad::kPatternDrop, "many.qvz", "so 76 layers were left out", "256 x 256"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(RoadName(row.road)) + ": " + row.file);
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.file);
        QString arrived;
        uint64_t growth = 0;
        const QStringList told = TakeAndListMessages(row.road, path, row.file, arrived, growth);
        EXPECT_EQ(arrived, QLatin1String(row.arrives));
        EXPECT_EQ(shownColour, kColour);
        if (row.told) {
            EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(told.value(0).contains(path)) << told.value(0).toStdString();
            EXPECT_TRUE(told.value(0).contains(QLatin1String(row.told))) << told.value(0).toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

// A picture of a few pixels on the Reference dock, zoomed in as far as the dock goes (where fitting a 1 x 1
// picture puts it), costs a few pixels' worth: the magnified tile it is shown from is kept only as far as
// the picture reaches, not 128 x 64 pixels a side.
TEST_F(PictureRoads, ATinyPictureOnTheReferenceDockCostsLittleAtAnyZoom)
{
    WidgetReferenceMain* reference = Reference();
    for (QWidget* p = reference; p; p = p->parentWidget())
        p->show();
    reference->window()->resize(400, 400);
    QApplication::processEvents();
    for (const int side : {1, 2, 5}) {
        SCOPED_TRACE(side);
        const QString path = Write(QStringLiteral("tiny%1.png").arg(side), GreyPng1(side, side, Noise));
        QApplication::processEvents();
        const int64_t before = StatusKiB("VmRSS");
        modal.chooseFile(path);
        reference->onAddFile();
        for (int i = 0; i < 30; ++i)
            reference->onZoomIn();
        reference->repaint();
        QApplication::processEvents();
        const int64_t heldMB = (StatusKiB("VmRSS") - before) / 1024;
        const double zoom = reference->model().Canvas()->View()->Info()->Zoom();
        std::fprintf(stderr, "reference %d x %d at zoom %g: held +%lld MB\n", side, side, zoom,
                     (long long)heldMB);
        ASSERT_EQ(reference->model().entries.size(), 1u);
        EXPECT_EQ(zoom, 64.0);
        EXPECT_LE(heldMB, 16 * int64_t(kShadowFactor));
        reference->onRemove();
    }
}

// The pattern keeps what its picture holds: the preview's pyramid of a picture of one colour is uniform
// tiles, its making never holds a flat level, and the pyramid of a varied picture is pixel for pixel the
// whole rebuild's.
TEST_F(PictureRoads, ThePatternsPyramidKeepsWhatThePictureHolds)
{
    WriteFiles();
    Write(QStringLiteral("noise.png"), GreyPng1(1000, 700, Noise));
    OpenDocument();
    const struct
    {
        const char* file;
        uint64_t heldMB; // the pyramid's level tiles
        uint64_t peakMB;
    } rows[] = {{"black16k.png", 1, 64}, {"noise.png", 4, 64}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.file);
        QApplication::processEvents();
        modal.clearSeen();
        WidgetPattern* pattern = WidgetPattern::Instance();
        pattern->hide();
        uint64_t growth = 0;
        {
            CPeakMemory peak;
            DropOnLayerList(path, true);
            growth = peak.GrowthMB();
        }
        modal.clearAnswers();
        ASSERT_TRUE(pattern->isVisible());
        const CDovidViewFilter::CPatternParam& p = w.AC()->Canvas()->View()->Filter()->Pattern();
        std::fprintf(stderr, "pattern %s: peak +%llu MB, pyramid %lld bytes\n", row.file,
                     (unsigned long long)growth, (long long)p.mipmap.Size());
        EXPECT_LE(uint64_t(p.mipmap.Size()), row.heldMB << 20);
        EXPECT_LE(growth, row.peakMB * uint64_t(kShadowFactor)) << growth << " MB";
        CMipmapTile32 whole;
        whole.source = &p.image;
        whole.Resize();
        whole.UpdateAll();
        for (int k = 0; k < 10; ++k) {
            const CImageTile32& shown = *p.mipmap.levels[k];
            const CImageTile32& want = *whole.levels[k];
            ASSERT_EQ(shown.width, want.width) << k;
            ASSERT_EQ(shown.height, want.height) << k;
            size_t differ = 0;
            for (int y = 0; y < want.height; y += std::max(1, want.height / 97))
                for (int x = 0; x < want.width; ++x)
                    differ += shown.PixelGet(x, y).Word() != want.PixelGet(x, y).Word();
            EXPECT_EQ(differ, 0u) << "level " << k;
        }
        pattern->Cancel();
    }
}

// The engine's own readers of brush tips, textures and patterns (CDovid::OpenImage) go through the reader
// the main window installs at start-up: the same bombs and damaged files are refused with the messages of
// the other roads, costing what the file holds, and a brush picture past its bound is refused on its header
// before a band of it is decoded.
TEST_F(PictureRoads, TheEngineReadsPicturesThroughTheReaderTheStartUpInstalls)
{
    WriteFiles();
    {
        const vesk_picture_test::TBytes jpeg = vesk_picture_test::JpegDeclaring(
            vesk_picture_test::Jpeg(64, 64, 1, false, [](int x, int y) { return uint8_t(x ^ y); }), 30000,
            30000);
        Write(QStringLiteral("declares_30000.jpg"),
              QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())));
        QFile whole(data.root() + QStringLiteral("/layers.psd"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        Write(QStringLiteral("cut.psd"), whole.readAll().left(60));
    }
    const uint64_t shadow = uint64_t(kShadowFactor);
    const struct
    {
        const char* file;
        int maxSide;      // 0: as a pattern reads (CDovid::OpenImage); else a brush picture's bound
        const char* told; // words of the reason; null: read
        int width;        // of what was read
        uint64_t peakMB;
    } rows[] = {
        {"small.png", 2048, nullptr, 64, 64},
        {"layers.psd", 0, nullptr, 32, 64},
        {"black16k.png", 2048, "at most 2048 pixels a side", 0, 32},
        {"rle16k.bmp", 2048, "at most 2048 pixels a side", 0, 32},
        {"declares_30000.jpg", 2048, "at most 2048 pixels a side", 0, 32},
        // As a pattern the picture is decoded, and found to end long before what it declares.
        {"declares_30000.jpg", 0, "the picture ends early", 0, 200},
        {"cut.png", 2048, "of its 256 rows are missing", 0, 64},
        {"junk.png", 0, "could not be read as a picture", 0, 64},
        {"cut.psd", 0, "could not be read as a picture", 0, 64},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.file);
        CImage32 image;
        nstring reason;
        bool read = false;
        uint64_t growth = 0;
        {
            CPeakMemory peak;
            read = NOpenImageBounded(&image, path.toStdWString(), GetFileExtLower(path.toStdWString()),
                                     nullptr, nullptr, row.maxSide, &reason);
            growth = peak.GrowthMB();
        }
        // The engine's plain entry, without a bound, takes the same road.
        CImage32 plain;
        if (row.maxSide == 0) {
            EXPECT_EQ(CDovid::OpenImage(&plain, path.toStdWString(), nullptr, nullptr), row.told == nullptr);
        }
        std::fprintf(stderr, "engine road, %s: peak +%llu MB\n", row.file, (unsigned long long)growth);
        EXPECT_LE(growth, row.peakMB * shadow) << growth << " MB";
        const QString said = QString::fromStdWString(reason);
        if (row.told) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(said.contains(QDir::toNativeSeparators(path))) << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String(row.told))) << said.toStdString();
        } else {
            EXPECT_TRUE(read) << said.toStdString();
            EXPECT_EQ(image.Width(), row.width);
            EXPECT_TRUE(said.isEmpty());
        }
    }
    EXPECT_TRUE(modal.seen().empty()) << "the engine's road says nothing itself";
}

// A TIFF of one kind, written by libtiff: every sample a hash of its place, so that a sample or a row read
// from the wrong place shows.
struct TTiffKind
{
    const char* name;
    uint16_t photometric, bits, samples;
    bool alpha; // the last sample is unassociated alpha
    uint16_t compression;
    bool tiled;
    bool planes; // one plane per sample
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool associated = false;             // the alpha is associated: every colour sample premultiplied by it
    uint16_t format = SAMPLEFORMAT_UINT; // SAMPLEFORMAT_IEEEFP: samples of 16 or 32-bit floats in 0..1
    uint32_t rowsPerStrip = 7;
    // YCbCr in separate planes: the pixels a colour difference sample covers, across and down.
    uint16_t across = 1, down = 1;
    uint32_t tileWidth = 32, tileHeight = 32;
    const char* mode = "w"; // the writer's: "wb" big-endian, "w8" BigTIFF
};

uint32_t TiffSample(int x, int y, int s)
{
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(s) * 97u;
    h ^= h >> 15;
    return h * 2246822519u;
}

// A YCbCr TIFF of width x height in separate planes written by libtiff, each colour difference plane
// subsampled across x down (ceil(width / across) x ceil(height / down) samples, a strip of it holding a
// strip's rows over down, a tile of it a tile over the subsampling), in strips of rowsPerStrip rows or tiles
// of tile², of the compression given; every sample a hash of its place in its plane, or (flat) mid-grey.
// Without the subsampling tag, the default of 2 x 2 holds. A JPEG codec's tables go in the file's tag, or in
// each piece (tablesInPieces), so that a piece stored again by hand decodes alone.
bool WriteYCbCrPlanes(const QString& path, uint32_t width, uint32_t height, uint16_t across, uint16_t down,
                      uint16_t compression, uint32_t tile, uint32_t rowsPerStrip,
                      uint16_t orientation = ORIENTATION_TOPLEFT, bool flat = false, bool tagged = true,
                      bool tablesInPieces = false)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    if (tagged) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, across, down);
    const bool jpeg = compression == COMPRESSION_JPEG;
    if (jpeg && tablesInPieces) TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
    if (tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    }
    // A JPEG codec takes a plane's rows at the stride of a whole row of the picture or tile.
    const size_t line = size_t(tile ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif));
    const auto sample = [&](int s, uint32_t x, uint32_t y) {
        return flat ? uint8_t(128) : uint8_t(TiffSample(int(x), int(y), s) >> 24);
    };
    bool ok = true;
    std::vector<uint8_t> piece;
    for (int s = 0; s < 3 && ok; ++s) {
        const uint32_t h = s ? across : 1, v = s ? down : 1;
        const uint32_t planeWidth = (width + h - 1) / h, planeHeight = (height + v - 1) / v;
        if (tile) {
            const uint32_t tw = tile / h, th = tile / v;
            const size_t stride = jpeg ? line : tw;
            piece.assign(size_t(th) * stride, 0);
            for (uint32_t ty = 0; ty < height && ok; ty += tile)
                for (uint32_t tx = 0; tx < width && ok; tx += tile) {
                    std::fill(piece.begin(), piece.end(), 0);
                    for (uint32_t j = 0; j < th; ++j)
                        for (uint32_t i = 0; i < tw; ++i)
                            if (tx / h + i < planeWidth && ty / v + j < planeHeight)
                                piece[j * stride + i] = sample(s, tx / h + i, ty / v + j);
                    ok = TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, uint16_t(s)), piece.data(),
                                              tmsize_t(piece.size())) >= 0;
                }
        } else {
            const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
            for (uint32_t k = 0; k < strips && ok; ++k) {
                const uint32_t rows = std::min(rowsPerStrip, height - k * rowsPerStrip);
                const uint32_t planeRows = (rows + v - 1) / v, top = k * rowsPerStrip / v;
                const size_t stride = jpeg ? line : planeWidth;
                piece.assign(size_t(planeRows) * stride, 0);
                for (uint32_t j = 0; j < planeRows; ++j)
                    for (uint32_t i = 0; i < planeWidth; ++i)
                        piece[j * stride + i] = sample(s, i, top + j);
                ok = TIFFWriteEncodedStrip(tif, uint32_t(s) * strips + k, piece.data(),
                                           tmsize_t(piece.size())) >= 0;
            }
        }
    }
    TIFFClose(tif);
    return ok;
}

// The pixels the library's own conversion gives a file of YCbCr in separate planes (which it converts only
// unsubsampled and not through a JPEG codec), as stored, top row first: each plane's samples as the
// library decodes them, stored again side by side in blocks in one plane, which the library converts.
std::vector<uint32_t> YCbCrPlanesAsOnePlane(const QString& path, const QString& scratch)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif) return {};
    uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0, perStrip = 0;
    uint16_t across = 1, down = 1, compression = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const bool tiled = TIFFIsTiled(tif), jpeg = compression == COMPRESSION_JPEG;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
        perStrip = std::min(perStrip, height);
    }
    std::vector<std::vector<uint8_t>> planes(3);
    for (uint16_t s = 0; s < 3; ++s) {
        const uint32_t h = s ? across : 1, v = s ? down : 1;
        const uint32_t planeWidth = (width + h - 1) / h, planeHeight = (height + v - 1) / v;
        planes[s].assign(size_t(planeWidth) * planeHeight, 0);
        const size_t line = size_t(tiled ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif));
        std::vector<uint8_t> piece(size_t(tiled ? TIFFTileSize(tif) : TIFFStripSize(tif)));
        const uint32_t pw = tiled ? tileWidth / h : planeWidth;
        const size_t stride = jpeg ? line : pw;
        const uint32_t stepX = tiled ? tileWidth : width, stepY = tiled ? tileHeight : perStrip;
        for (uint32_t y0 = 0; y0 < height; y0 += stepY)
            for (uint32_t x0 = 0; x0 < width; x0 += stepX) {
                const uint32_t rows = tiled ? tileHeight : std::min(perStrip, height - y0);
                const uint32_t ph = (rows + v - 1) / v;
                const tmsize_t want = tmsize_t(size_t(ph) * stride);
                const tmsize_t got =
                    tiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, s), piece.data(), want)
                          : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, s), piece.data(), want);
                if (got != want) {
                    TIFFClose(tif);
                    return {};
                }
                for (uint32_t j = 0; j < ph && y0 / v + j < planeHeight; ++j)
                    for (uint32_t i = 0; i < pw && x0 / h + i < planeWidth; ++i)
                        planes[s][size_t(y0 / v + j) * planeWidth + x0 / h + i] = piece[j * stride + i];
            }
    }
    TIFFClose(tif);
    const uint32_t blocksAcross = (width + across - 1) / across, blocksDown = (height + down - 1) / down;
    std::vector<uint8_t> blocks;
    for (uint32_t by = 0; by < blocksDown; ++by)
        for (uint32_t bx = 0; bx < blocksAcross; ++bx) {
            for (uint32_t j = 0; j < down; ++j)
                for (uint32_t i = 0; i < across; ++i) {
                    const uint32_t x = std::min(bx * across + i, width - 1),
                                   y = std::min(by * down + j, height - 1);
                    blocks.push_back(planes[0][size_t(y) * width + x]);
                }
            blocks.push_back(planes[1][size_t(by) * blocksAcross + bx]);
            blocks.push_back(planes[2][size_t(by) * blocksAcross + bx]);
        }
    TIFF* one = TIFFOpen(scratch.toLocal8Bit().constData(), "w");
    if (!one) return {};
    TIFFSetField(one, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(one, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(one, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(one, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(one, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(one, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(one, TIFFTAG_YCBCRSUBSAMPLING, across, down);
    TIFFSetField(one, TIFFTAG_ROWSPERSTRIP, blocksDown * down);
    const bool written = TIFFWriteRawStrip(one, 0, blocks.data(), tmsize_t(blocks.size())) >= 0;
    TIFFClose(one);
    std::vector<uint32_t> pixels(size_t(width) * height);
    one = TIFFOpen(scratch.toLocal8Bit().constData(), "r");
    if (!written || !one) return {};
    const bool read = TIFFReadRGBAImageOriented(one, width, height, pixels.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(one);
    return read ? pixels : std::vector<uint32_t>();
}

bool WriteTiff(const QString& path, const TTiffKind& k, int width, int height)
{
    if (k.photometric == PHOTOMETRIC_YCBCR && k.planes &&
        (k.compression == COMPRESSION_JPEG || k.across != 1 || k.down != 1))
        return WriteYCbCrPlanes(path, uint32_t(width), uint32_t(height), k.across, k.down, k.compression,
                                k.tiled ? k.tileHeight : 0, k.rowsPerStrip, k.orientation, false, true, true);
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), k.mode);
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, k.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, k.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, k.orientation);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, k.format);
    // Colour difference samples one to a pixel, as separate planes hold them.
    if (k.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    if (k.alpha) {
        const uint16_t extra = k.associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint16_t> map(k.photometric == PHOTOMETRIC_PALETTE ? size_t(1) << k.bits : 0);
    if (k.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> red(map.size()), green(map.size()), blue(map.size());
        for (size_t i = 0; i < map.size(); ++i) {
            red[i] = uint16_t(TiffSample(int(i), 0, 0) >> 16);
            green[i] = uint16_t(TiffSample(int(i), 1, 0) >> 16);
            blue[i] = uint16_t(TiffSample(int(i), 2, 0) >> 16);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    const int perPlane = k.planes ? 1 : k.samples;
    const auto pack = [&](std::vector<uint8_t>& row, int x0, int count, int y, int plane) {
        std::fill(row.begin(), row.end(), 0);
        for (int i = 0; i < count; ++i)
            for (int s = 0; s < perPlane; ++s) {
                if (x0 + i >= width || y >= height) continue;
                uint32_t v = TiffSample(x0 + i, y, plane + s);
                // Premultiplied at the sample's precision: no colour sample passes its alpha.
                if (k.associated && plane + s != k.samples - 1) {
                    const uint32_t top = 32 - k.bits, most = (1u << k.bits) - 1;
                    const uint32_t alpha = TiffSample(x0 + i, y, k.samples - 1) >> top;
                    v = (((v >> top) * alpha + most / 2) / most) << top;
                }
                const size_t index = size_t(i) * perPlane + s;
                if (k.format == SAMPLEFORMAT_IEEEFP && k.bits == 32) {
                    const float f = float(v >> 8) / float(0xFFFFFF);
                    std::memcpy(row.data() + index * 4, &f, 4);
                } else if (k.format == SAMPLEFORMAT_IEEEFP) {
                    // A half float of 0.5 to 1 (exponent 14, ten bits of the hash).
                    const uint16_t h = uint16_t((14 << 10) | (v >> 22));
                    std::memcpy(row.data() + index * 2, &h, 2);
                } else if (k.bits == 16) {
                    const uint16_t w = uint16_t(v >> 16);
                    std::memcpy(row.data() + index * 2, &w, 2);
                } else if (k.bits == 8) {
                    row[index] = uint8_t(v >> 24);
                } else {
                    const size_t bit = index * k.bits;
                    row[bit >> 3] |= uint8_t((v >> (32 - k.bits)) << (8 - k.bits - (bit & 7)));
                }
            }
    };
    bool ok = true;
    if (k.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, k.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, k.tileHeight);
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)));
        const size_t rowBytes = size_t(TIFFTileRowSize(tif));
        std::vector<uint8_t> row(rowBytes);
        const int tw = int(k.tileWidth), th = int(k.tileHeight);
        for (int plane = 0; plane < (k.planes ? k.samples : 1) && ok; ++plane)
            for (int ty = 0; ty < height && ok; ty += th)
                for (int tx = 0; tx < width && ok; tx += tw) {
                    for (int r = 0; r < th; ++r) {
                        pack(row, tx, tw, ty + r, plane);
                        std::memcpy(tile.data() + size_t(r) * rowBytes, row.data(), rowBytes);
                    }
                    ok = TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane)) >= 0;
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, k.rowsPerStrip);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
        for (int plane = 0; plane < (k.planes ? k.samples : 1) && ok; ++plane)
            for (int y = 0; y < height && ok; ++y) {
                pack(row, 0, width, y, plane);
                ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane)) >= 0;
            }
    }
    TIFFClose(tif);
    return ok;
}

// TIFF files open by their content whatever their name, each kind the toolkit opened with the same pixels
// as the toolkit's reading gives: grey of 1 to 16 bits, RGB of 8 and 16 with and without alpha, palettes,
// each compression, strips and tiles, and separate planes through the library's colour conversion.
TEST_F(PictureRoads, TiffsOfEveryKindOpenWithTheToolkitsPixels)
{
    const TTiffKind kinds[] = {
        {"grey8_deflate", PHOTOMETRIC_MINISBLACK, 8, 1, false, COMPRESSION_ADOBE_DEFLATE, false, false},
        {"grey16_lzw", PHOTOMETRIC_MINISBLACK, 16, 1, false, COMPRESSION_LZW, false, false},
        {"grey4", PHOTOMETRIC_MINISBLACK, 4, 1, false, COMPRESSION_NONE, false, false},
        {"grey8_tiled", PHOTOMETRIC_MINISBLACK, 8, 1, false, COMPRESSION_LZW, true, false},
        {"bilevel_white", PHOTOMETRIC_MINISWHITE, 1, 1, false, COMPRESSION_PACKBITS, false, false},
        {"grey_alpha", PHOTOMETRIC_MINISBLACK, 8, 2, true, COMPRESSION_LZW, false, false},
        {"rgb8_packbits_tiled", PHOTOMETRIC_RGB, 8, 3, false, COMPRESSION_PACKBITS, true, false},
        {"rgba8", PHOTOMETRIC_RGB, 8, 4, true, COMPRESSION_NONE, false, false},
        {"rgb16_deflate_tiled", PHOTOMETRIC_RGB, 16, 3, false, COMPRESSION_ADOBE_DEFLATE, true, false},
        {"palette8_lzw", PHOTOMETRIC_PALETTE, 8, 1, false, COMPRESSION_LZW, false, false},
        {"palette4", PHOTOMETRIC_PALETTE, 4, 1, false, COMPRESSION_NONE, false, false},
        {"rgb_planes", PHOTOMETRIC_RGB, 8, 3, false, COMPRESSION_LZW, false, true},
        // Premultiplied colour comes in straight.
        {"rgba8_premultiplied", PHOTOMETRIC_RGB, 8, 4, true, COMPRESSION_NONE, false, false,
         ORIENTATION_TOPLEFT, true},
        {"rgba16_premultiplied_tiled", PHOTOMETRIC_RGB, 16, 4, true, COMPRESSION_ADOBE_DEFLATE, true, false,
         ORIENTATION_TOPLEFT, true},
        // Floating-point samples, which the toolkit's reader takes.
        {"rgb_float32", PHOTOMETRIC_RGB, 32, 3, false, COMPRESSION_NONE, false, false, ORIENTATION_TOPLEFT,
         false, SAMPLEFORMAT_IEEEFP},
        {"rgba_float16", PHOTOMETRIC_RGB, 16, 4, true, COMPRESSION_ADOBE_DEFLATE, false, false,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_IEEEFP},
    };
    // Past a band of rows and not a whole number of tiles.
    constexpr int kWidth = 150, kHeight = 140;
    for (const TTiffKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString path =
            data.root() + QStringLiteral("/") + QLatin1String(kind.name) + QStringLiteral(".png");
        ASSERT_TRUE(WriteTiff(path, kind, kWidth, kHeight));
        const QImage expected = QImageReader(path).read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(expected.isNull());
        const QString arrived = Take(TRoad::kFileOpen, path);
        ASSERT_EQ(arrived, QStringLiteral("%1 x %2").arg(kWidth).arg(kHeight));
        const CImageTile32& layer = w.AC()->Canvas()->Engine()->ActiveLayer()->Img32();
        int differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const TBpp32 p = layer.PixelGet(x, y);
                QRgb q = expected.pixel(x, y);
                // The toolkit dropped a grey picture's alpha; the file's alpha is kept.
                if (kind.alpha && kind.photometric == PHOTOMETRIC_MINISBLACK)
                    q = qRgba(qRed(q), qGreen(q), qBlue(q), int(TiffSample(x, y, 1) >> 24));
                // The toolkit keeps 8-bit colour premultiplied where alpha is partial: a step of rounding.
                // Sixteen bits are made straight at their own precision by both.
                const bool wide = kind.bits == 16 && kind.format == SAMPLEFORMAT_UINT;
                const int tolerance = kind.format == SAMPLEFORMAT_IEEEFP ? 1
                                      : qAlpha(q) == 255                 ? 0
                                      : wide                             ? 1
                                                                         : 255 / std::max(1, qAlpha(q)) + 1;
                const bool same = p.a == qAlpha(q) && (p.a == 0 || (std::abs(p.r - qRed(q)) <= tolerance &&
                                                                    std::abs(p.g - qGreen(q)) <= tolerance &&
                                                                    std::abs(p.b - qBlue(q)) <= tolerance));
                if (!same && differ++ < 3)
                    ADD_FAILURE() << x << "," << y << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b)
                                  << " " << int(p.a) << " against " << std::hex << q;
            }
        EXPECT_EQ(differ, 0);
    }
}

// The picture as ImageMagick shows a file with its orientation applied (convert -auto-orient), as straight
// 8-bit RGBA rows of width x height.
QByteArray AutoOriented(const QString& path, int width, int height)
{
    const vesk::test::TChildResult convert =
        vesk::test::RunChild(QStringLiteral("convert"),
                             {QStringLiteral("tiff:") + path, QStringLiteral("-auto-orient"),
                              QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")},
                             20000);
    EXPECT_TRUE(convert.started && convert.finished) << "ImageMagick's convert is needed (./dev's packages)";
    EXPECT_EQ(convert.exitCode, 0) << convert.err.toStdString();
    EXPECT_EQ(convert.out.size(), qsizetype(width) * height * 4);
    return convert.out;
}

// The picture as a file of width x height stored in the orientation given is shown, from its stored pixels
// (x, y of the file's rows), as straight 8-bit RGBA rows.
QByteArray ShownFromStored(uint16_t orientation, int width, int height,
                           const std::function<std::array<int, 4>(int x, int y)>& stored)
{
    const bool turned = orientation >= ORIENTATION_LEFTTOP;
    const int shownWidth = turned ? height : width, shownHeight = turned ? width : height;
    QByteArray out;
    for (int sy = 0; sy < shownHeight; ++sy)
        for (int sx = 0; sx < shownWidth; ++sx) {
            int x = sx, y = sy;
            switch (orientation) {
            case ORIENTATION_TOPRIGHT:
                x = width - 1 - sx;
                break;
            case ORIENTATION_BOTRIGHT:
                x = width - 1 - sx, y = height - 1 - sy;
                break;
            case ORIENTATION_BOTLEFT:
                y = height - 1 - sy;
                break;
            case ORIENTATION_LEFTTOP:
                x = sy, y = sx;
                break;
            case ORIENTATION_RIGHTTOP:
                x = sy, y = height - 1 - sx;
                break;
            case ORIENTATION_RIGHTBOT:
                x = width - 1 - sy, y = height - 1 - sx;
                break;
            case ORIENTATION_LEFTBOT:
                x = width - 1 - sy, y = sx;
                break;
            default:
                break;
            }
            for (int v : stored(x, y))
                out.append(char(v));
        }
    return out;
}

// A TIFF of each of the eight orientations opens as it is meant to be shown, pixel for pixel as ImageMagick
// shows it: bottom row first, right to left, and turned a quarter (the picture height x width), from
// strips, tiles and separate planes of 8 and 16 bits, packed CMYK and floating point and from the library's
// conversion; more than two bands and a column of tiles tall, so that a band or a column placed where another
// belongs shows. Every one through the engine's picture opener, one kind through File > Open, and
// the Reference dock, which keeps a shrunk copy, takes such files whole too.
TEST_F(PictureRoads, TiffsOfEveryOrientationOpenAsTheyAreShown)
{
    WriteFiles();
    OpenDocument();
    const TTiffKind kinds[] = {
        {"rgb8_deflate", PHOTOMETRIC_RGB, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, false, false},
        {"rgb16_tiled", PHOTOMETRIC_RGB, 16, 3, false, COMPRESSION_LZW, true, false},
        {"grey8_alpha", PHOTOMETRIC_MINISBLACK, 8, 2, true, COMPRESSION_PACKBITS, false, false},
        {"rgb_planes", PHOTOMETRIC_RGB, 8, 3, false, COMPRESSION_LZW, false, true},
        {"rgba_planes_tiled", PHOTOMETRIC_RGB, 8, 4, true, COMPRESSION_LZW, true, true},
        // Floating-point grey, which the toolkit's reader does not take.
        {"grey_float32", PHOTOMETRIC_MINISBLACK, 32, 1, false, COMPRESSION_ADOBE_DEFLATE, false, false,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_IEEEFP},
        // One strip of every row, read a band at a time: CMYK, and samples in separate planes.
        {"cmyk_one_strip", PHOTOMETRIC_SEPARATED, 8, 4, false, COMPRESSION_LZW, false, false,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 300},
        {"rgb_planes_one_strip", PHOTOMETRIC_RGB, 8, 3, false, COMPRESSION_LZW, false, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 300},
        // Floating point in tiles and in planes, CMYK in tiles and planes of 16 bits, and straight alpha in
        // planes, whose colour must come through unrounded however faint the pixel.
        {"rgb_float32_tiled", PHOTOMETRIC_RGB, 32, 3, false, COMPRESSION_ADOBE_DEFLATE, true, false,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_IEEEFP},
        {"rgb_float32_planes", PHOTOMETRIC_RGB, 32, 3, false, COMPRESSION_NONE, false, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_IEEEFP},
        {"cmyk_tiled", PHOTOMETRIC_SEPARATED, 8, 4, false, COMPRESSION_ADOBE_DEFLATE, true, false},
        {"cmyk16_planes", PHOTOMETRIC_SEPARATED, 16, 4, false, COMPRESSION_LZW, false, true},
        {"rgba_planes_straight", PHOTOMETRIC_RGB, 8, 4, true, COMPRESSION_ADOBE_DEFLATE, false, true},
        // Packed samples in separate planes, in strips, one strip and tiles, and packed RGB in one plane.
        {"rgb1_planes", PHOTOMETRIC_RGB, 1, 3, false, COMPRESSION_ADOBE_DEFLATE, false, true},
        {"grey4_alpha_planes", PHOTOMETRIC_MINISBLACK, 4, 2, true, COMPRESSION_LZW, false, true},
        {"grey1_alpha_planes_one_strip", PHOTOMETRIC_MINISBLACK, 1, 2, true, COMPRESSION_ADOBE_DEFLATE, false,
         true, ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 300},
        {"rgb2_planes_tiled", PHOTOMETRIC_RGB, 2, 3, false, COMPRESSION_ADOBE_DEFLATE, true, true},
        {"rgb4_one_plane", PHOTOMETRIC_RGB, 4, 3, false, COMPRESSION_LZW, false, false},
        // Colour in tiles of separate planes, converted by the library.
        {"ycbcr_planes_tiled", PHOTOMETRIC_YCBCR, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, true, true},
        {"lab_planes_tiled", PHOTOMETRIC_CIELAB, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, true, true},
        // Colour in strips of separate planes, and in one strip a plane, of 8 and 16 bits.
        {"ycbcr_planes", PHOTOMETRIC_YCBCR, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, false, true},
        {"lab_planes", PHOTOMETRIC_CIELAB, 8, 3, false, COMPRESSION_LZW, false, true},
        {"ycbcr_planes_one_strip", PHOTOMETRIC_YCBCR, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, false, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 300},
        {"lab16_planes_one_strip", PHOTOMETRIC_CIELAB, 16, 3, false, COMPRESSION_ADOBE_DEFLATE, false, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 300},
        // CMYK of packed samples, scaled to 8 bits before the inks are taken: in one plane and in planes of
        // their own, strips, one strip and tiles, with and without alpha.
        {"cmyk4", PHOTOMETRIC_SEPARATED, 4, 4, false, COMPRESSION_LZW, false, false},
        {"cmyk1_planes", PHOTOMETRIC_SEPARATED, 1, 4, false, COMPRESSION_ADOBE_DEFLATE, false, true},
        {"cmyka2_tiled", PHOTOMETRIC_SEPARATED, 2, 5, true, COMPRESSION_ADOBE_DEFLATE, true, false},
        {"cmyka4_planes_tiled", PHOTOMETRIC_SEPARATED, 4, 5, true, COMPRESSION_LZW, true, true},
        {"cmyk2_planes_one_strip", PHOTOMETRIC_SEPARATED, 2, 4, false, COMPRESSION_PACKBITS, false, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 300},
        // YCbCr in planes of a JPEG codec, in strips and in tiles, and subsampled planes of another codec,
        // in strips and in one strip a plane.
        {"ycbcr_jpeg_planes", PHOTOMETRIC_YCBCR, 8, 3, false, COMPRESSION_JPEG, false, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 16},
        {"ycbcr_jpeg_planes420", PHOTOMETRIC_YCBCR, 8, 3, false, COMPRESSION_JPEG, false, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 16, 2, 2},
        {"ycbcr_jpeg_planes420_tiled", PHOTOMETRIC_YCBCR, 8, 3, false, COMPRESSION_JPEG, true, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 16, 2, 2},
        {"ycbcr_planes420", PHOTOMETRIC_YCBCR, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, false, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 16, 2, 2},
        {"ycbcr_planes42_one_strip", PHOTOMETRIC_YCBCR, 8, 3, false, COMPRESSION_LZW, false, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 300, 4, 2},
        // Tiles more than eight bands tall, read a row at a time by a reader of each column of them (on a
        // picture of their height): of one plane two tiles down, and of separate planes with alpha one tile
        // down, the right column cut by the edge.
        {"rgb8_tall_tiles", PHOTOMETRIC_RGB, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, true, false,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 7, 1, 1, 64, 1056},
        {"rgba_planes_tall_tiles", PHOTOMETRIC_RGB, 8, 4, true, COMPRESSION_LZW, true, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 7, 1, 1, 48, 2112},
        {"grey2_tall_tiles", PHOTOMETRIC_MINISBLACK, 2, 1, false, COMPRESSION_PACKBITS, true, false,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 7, 1, 1, 64, 1088},
        // The same of the other byte order and of big files, in one plane and in planes of 16 bits.
        {"rgb8_tall_tiles_big_endian", PHOTOMETRIC_RGB, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, true, false,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 7, 1, 1, 64, 1056, "wb"},
        {"rgb16_planes_tall_tiles_big", PHOTOMETRIC_RGB, 16, 3, false, COMPRESSION_LZW, true, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 7, 1, 1, 48, 2112, "w8"},
        {"grey8_tall_tiles_big_big_endian", PHOTOMETRIC_MINISBLACK, 8, 1, false, COMPRESSION_ADOBE_DEFLATE,
         true, false, ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 7, 1, 1, 16, 1040, "w8b"},
        // The library's conversion of tiles more than eight bands tall, a band at a time by readers of their
        // columns: Lab in one plane and in planes put side by side, and YCbCr in planes of a JPEG codec
        // (square tiles).
        {"lab_tall_tiles", PHOTOMETRIC_CIELAB, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, true, false,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 7, 1, 1, 64, 1056},
        {"lab_planes_tall_tiles", PHOTOMETRIC_CIELAB, 8, 3, false, COMPRESSION_LZW, true, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 7, 1, 1, 64, 1056},
        {"ycbcr_jpeg_planes420_tall_tiles", PHOTOMETRIC_YCBCR, 8, 3, false, COMPRESSION_JPEG, true, true,
         ORIENTATION_TOPLEFT, false, SAMPLEFORMAT_UINT, 16, 2, 2, 1056, 1056},
    };
    constexpr int kWidth = 150, kHeight = 300;
    for (TTiffKind kind : kinds) {
        // Tiles more than eight bands tall lie on a picture of their height.
        const int height = kind.tiled && kind.tileHeight > 8 * uint32_t(CImageBands::kBand) ? 2100 : kHeight;
        for (uint16_t orientation = ORIENTATION_TOPLEFT; orientation <= ORIENTATION_LEFTBOT; ++orientation) {
            kind.orientation = orientation;
            SCOPED_TRACE(::testing::Message() << kind.name << ", orientation " << orientation);
            const QString path =
                data.root() + QStringLiteral("/%1_%2.png").arg(QLatin1String(kind.name)).arg(orientation);
            ASSERT_TRUE(WriteTiff(path, kind, kWidth, height));
            const bool turned = orientation >= ORIENTATION_LEFTTOP;
            const int shownWidth = turned ? height : kWidth, shownHeight = turned ? kWidth : height;
            // ImageMagick reads packed grey with alpha in separate planes as opaque noise: the stored samples
            // instead. It converts Lab by other constants than the library: the library's reading of the
            // same samples in one plane instead, and so for YCbCr in strips of planes, which it shows as the
            // stored samples; the file's every other kind compared with ImageMagick.
            const bool storedGrey =
                kind.planes && kind.photometric == PHOTOMETRIC_MINISBLACK && kind.bits < 8 && kind.alpha;
            // No peer converts YCbCr in planes of a JPEG codec or subsampled planes: the library's reading of
            // the planes' samples as it decodes them, stored side by side, instead.
            const bool ycbcrPlanes =
                kind.photometric == PHOTOMETRIC_YCBCR && kind.planes &&
                (kind.compression == COMPRESSION_JPEG || kind.across != 1 || kind.down != 1);
            const bool lab =
                !ycbcrPlanes && (kind.photometric == PHOTOMETRIC_CIELAB ||
                                 (kind.photometric == PHOTOMETRIC_YCBCR && kind.planes && !kind.tiled));
            std::vector<uint32_t> twin;
            if (ycbcrPlanes) {
                twin = YCbCrPlanesAsOnePlane(path, data.root() + QStringLiteral("/twin.tif"));
                ASSERT_EQ(twin.size(), size_t(kWidth) * height);
            } else if (lab) {
                TTiffKind one = kind;
                one.planes = false;
                one.orientation = ORIENTATION_TOPLEFT;
                const QString twinPath = data.root() + QStringLiteral("/twin.tif");
                ASSERT_TRUE(WriteTiff(twinPath, one, kWidth, height));
                twin.resize(size_t(kWidth) * height);
                TIFF* tif = TIFFOpen(twinPath.toLocal8Bit().constData(), "r");
                ASSERT_NE(tif, nullptr);
                ASSERT_TRUE(
                    TIFFReadRGBAImageOriented(tif, kWidth, height, twin.data(), ORIENTATION_TOPLEFT, 0));
                TIFFClose(tif);
            }
            const auto stored = [&](int x, int y) {
                if (lab || ycbcrPlanes) {
                    const uint32_t e = twin[size_t(y) * kWidth + x];
                    return std::array<int, 4>{int(TIFFGetR(e)), int(TIFFGetG(e)), int(TIFFGetB(e)), 255};
                }
                const uint32_t most = (1u << kind.bits) - 1;
                const auto sample = [&](int s) {
                    return int((TiffSample(x, y, s) >> (32 - kind.bits)) * 255 / most);
                };
                return std::array<int, 4>{sample(0), sample(0), sample(0), sample(1)};
            };
            const QByteArray expected = storedGrey || lab || ycbcrPlanes
                                            ? ShownFromStored(orientation, kWidth, height, stored)
                                            : AutoOriented(path, shownWidth, shownHeight);
            ASSERT_EQ(expected.size(), qsizetype(shownWidth) * shownHeight * 4);
            const bool fileOpen = kind.name == std::string("rgb8_deflate");
            CImage32 engine;
            nstring reason;
            if (!fileOpen)
                ASSERT_TRUE(NOpenImageBounded(&engine, path.toStdWString(),
                                              GetFileExtLower(path.toStdWString()), nullptr, nullptr, 0,
                                              &reason))
                    << QString::fromStdWString(reason).toStdString();
            else
                ASSERT_EQ(Take(TRoad::kFileOpen, path),
                          QStringLiteral("%1 x %2").arg(shownWidth).arg(shownHeight));
            const auto pixel = [&](int x, int y) {
                return fileOpen ? w.AC()->Canvas()->Engine()->ActiveLayer()->Img32().PixelGet(x, y)
                                : engine.PixelGet(x, y);
            };
            if (!fileOpen) {
                ASSERT_EQ(engine.Width(), shownWidth);
                ASSERT_EQ(engine.Height(), shownHeight);
            }
            int differ = 0;
            for (int y = 0; y < shownHeight; ++y)
                for (int x = 0; x < shownWidth; ++x) {
                    const TBpp32 p = pixel(x, y);
                    const auto* e = reinterpret_cast<const uint8_t*>(expected.constData()) +
                                    (size_t(y) * shownWidth + x) * 4;
                    // A clear pixel's colour is nothing.
                    const int tolerance = 1;
                    const bool same = p.a == e[3] && (p.a == 0 || (std::abs(p.r - e[0]) <= tolerance &&
                                                                   std::abs(p.g - e[1]) <= tolerance &&
                                                                   std::abs(p.b - e[2]) <= tolerance));
                    if (!same && differ++ < 3)
                        ADD_FAILURE() << x << "," << y << ": " << int(p.r) << " " << int(p.g) << " "
                                      << int(p.b) << " " << int(p.a) << " against " << int(e[0]) << " "
                                      << int(e[1]) << " " << int(e[2]) << " " << int(e[3]);
                }
            EXPECT_EQ(differ, 0);
            // The picture's window goes, so that the document slots are never all taken.
            if (fileOpen) {
                ASSERT_TRUE(w.AC()->parentWidget()->close());
                QApplication::processEvents();
            }
        }
    }
    // The Reference dock takes the lines in the file's order, bottom first or a column at a time, into the
    // picture it keeps: pixel for pixel as shown where it keeps the picture as it is, and where it shrinks
    // one, the same box averages as of the picture's rows top first (a file of 2100 rows, or columns).
    const auto reference = [&](const QString& path, int shownWidth, int shownHeight) {
        QApplication::processEvents();
        modal.clearSeen();
        const size_t before = Reference()->model().entries.size();
        modal.chooseFile(path);
        Reference()->onAddFile();
        modal.clearAnswers();
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox"))
                ADD_FAILURE() << "said: " << seen.text.toStdString();
        ASSERT_GT(Reference()->model().entries.size(), before);
        CDovidEngine* e = Reference()->model().Canvas()->Engine();
        // The picture as shown, from the engine's picture opener (checked against ImageMagick above).
        CImage32 shown;
        nstring reason;
        ASSERT_TRUE(NOpenImageBounded(&shown, path.toStdWString(), GetFileExtLower(path.toStdWString()),
                                      nullptr, nullptr, 0, &reason))
            << QString::fromStdWString(reason).toStdString();
        ASSERT_EQ(shown.Width(), shownWidth);
        ASSERT_EQ(shown.Height(), shownHeight);
        CPictureShrink expected(WidgetReferenceMain::kShrinkLimit);
        ASSERT_TRUE(expected.Rows().begin(shownWidth, shownHeight, TBandOrder::kTopDown));
        for (int y = 0; y < shownHeight; ++y)
            expected.Rows().row(shown.PixelAddressNC(0, y), 1);
        const CImage32& want = expected.Result();
        ASSERT_EQ(e->Width(), want.Width());
        ASSERT_EQ(e->Height(), want.Height());
        int differ = 0;
        for (int y = 0; y < want.Height(); ++y)
            for (int x = 0; x < want.Width(); ++x) {
                const uint32_t got = e->PixelGet(x, y).Word(), wanted = want.PixelGet(x, y).Word();
                if (got != wanted && differ++ < 3)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " against " << wanted;
            }
        EXPECT_EQ(differ, 0);
        Reference()->onRemove();
    };
    for (const char* file : {"rgb8_deflate_3.png", "rgb16_tiled_6.png", "rgb_planes_8.png",
                             "cmyk_one_strip_4.png", "rgb_planes_one_strip_7.png", "rgb8_deflate_5.png"}) {
        SCOPED_TRACE(file);
        const bool turned = file[std::strlen(file) - 5] >= '5';
        reference(data.root() + QStringLiteral("/") + QLatin1String(file), turned ? kHeight : kWidth,
                  turned ? kWidth : kHeight);
    }
    for (uint16_t orientation : {ORIENTATION_BOTLEFT, ORIENTATION_RIGHTTOP, ORIENTATION_LEFTBOT}) {
        SCOPED_TRACE(::testing::Message() << "shrunk, orientation " << orientation);
        TTiffKind kind = kinds[0];
        kind.orientation = orientation;
        const QString path = data.root() + QStringLiteral("/long_%1.png").arg(orientation);
        ASSERT_TRUE(WriteTiff(path, kind, 70, 2100));
        const bool turned = orientation >= ORIENTATION_LEFTTOP;
        reference(path, turned ? 2100 : 70, turned ? 70 : 2100);
    }
}

// A legal 30000² TIFF (875 KB, every sample 0) named as a PNG is read a band at a time by File > Open,
// where the toolkit decoded all of it flat first (900 MB); so is a 12000² one on the roads that read a
// picture for a layer and for the Reference dock (the toolkit's flat picture: 144 MB). The Reference dock
// shrinks a TIFF as its bands arrive: a 12000² one of a ramp in every row, whose tiles alone are 576 MB,
// costs a band and the shrunk copy, stored upright, bottom row first or turned a quarter; one cut short is
// shown with what it held and the loss said. A TIFF whose one strip's bytes cannot hold the size it declares
// is refused, and so are bytes that only begin as a TIFF, with the file named.
TEST_F(PictureRoads, ALargeTiffCostsABandAtATime)
{
    WriteFiles();
    OpenDocument();
    const QByteArray large = vesk::test::GreyTiffZeros(30000, 30000);
    Write(QStringLiteral("tiff30k.png"), large);
    {
        // The same header and directory over the strip's first 2000 bytes, its byte count saying so: a
        // file that declares 30000² and holds a few rows of it.
        const auto at32 = [](const QByteArray& b, int i) {
            return uint32_t(uint8_t(b[i])) | uint32_t(uint8_t(b[i + 1])) << 8 |
                   uint32_t(uint8_t(b[i + 2])) << 16 | uint32_t(uint8_t(b[i + 3])) << 24;
        };
        const int directory = int(at32(large, 4));
        QByteArray lying = large.left(8 + 2000);
        const QByteArray entries = large.mid(directory);
        lying.append(entries);
        QByteArray head;
        Put32(head, uint32_t(8 + 2000));
        lying.replace(4, 4, head);
        // The strip byte count, the directory's last entry.
        QByteArray count;
        Put32(count, 2000);
        lying.replace(8 + 2000 + 2 + 8 * 12 + 8, 4, count);
        Write(QStringLiteral("lying_tiff.png"), lying);
    }
    Write(QStringLiteral("junk_tiff.png"), QByteArray("II*\0", 4) + QByteArray(600, '\x5A'));
    Write(QStringLiteral("tiff12k.png"), vesk::test::GreyTiffZeros(12000, 12000));
    Write(QStringLiteral("ramp12k.png"),
          vesk::test::GreyTiff(12000, 12000, [](int x) { return uint8_t(x); }));
    // Stored bottom row first, and turned a quarter: the bands come from the bottom up, and columns of
    // tiles from the right.
    Write(QStringLiteral("ramp12k_bottom_up.png"),
          vesk::test::GreyTiff(
              12000, 12000, [](int x) { return uint8_t(x); }, ORIENTATION_BOTRIGHT));
    Write(QStringLiteral("ramp12k_turned.png"),
          vesk::test::GreyTiff(
              12000, 12000, [](int x) { return uint8_t(x); }, ORIENTATION_RIGHTTOP));
    const QByteArray ramp = vesk::test::GreyTiff(600, 400, [](int x) { return uint8_t(x); });
    // The strip's data break two thirds of the way in; the directory after them stays whole.
    QByteArray cut = ramp;
    const int strip = int(uint8_t(ramp[4]) | uint8_t(ramp[5]) << 8) - 8;
    cut.replace(8 + strip * 2 / 3, 32, QByteArray(32, '\xFF'));
    Write(QStringLiteral("cut_tiff.png"), cut);
    const uint64_t shadow = uint64_t(kShadowFactor);
    const struct
    {
        TRoad road;
        const char* file;
        const char* arrives;
        uint64_t peakMB;
        const char* told; // words of the one message; null: none
    } rows[] = {
        {TRoad::kFileOpen, "tiff30k.png", "30000 x 30000", 160, nullptr},
        {TRoad::kOpenAsLayer, "tiff12k.png", nullptr, 110, nullptr},
        {TRoad::kPatternDrop, "tiff12k.png", "12000 x 12000", 110, nullptr},
        // Refused on its header, before a band of it is decoded.
        {TRoad::kBrush, "tiff30k.png", nullptr, 32, "at most 2048 pixels a side"},
        {TRoad::kReference, "ramp12k.png", "2048 x 2048", 110, nullptr},
        {TRoad::kReference, "ramp12k_bottom_up.png", "2048 x 2048", 110, nullptr},
        {TRoad::kReference, "ramp12k_turned.png", "2048 x 2048", 110, nullptr},
        {TRoad::kReference, "cut_tiff.png", "600 x 400", 64, "the picture ends early"},
        // Its one strip cannot hold what it declares: refused before a band is made.
        {TRoad::kFileOpen, "lying_tiff.png", nullptr, 32, "could not be read as a picture"},
        {TRoad::kLayerDrop, "junk_tiff.png", nullptr, 64, "could not be read as a picture"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(RoadName(row.road)) + ": " + row.file);
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.file);
        QString arrived;
        uint64_t growth = 0;
        const QStringList told = TakeAndListMessages(row.road, path, row.file, arrived, growth);
        if (row.arrives) {
            EXPECT_EQ(arrived, QLatin1String(row.arrives));
        }
        EXPECT_LE(growth, row.peakMB * shadow) << growth << " MB";
        if (row.told) {
            ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(told[0].contains(QLatin1String(row.told))) << told[0].toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

// A little-endian TIFF of the directory entries given (tag, type 3 or 4, values) over the bytes given,
// which lie from offset 8.
QByteArray HandTiff(const std::vector<std::pair<uint16_t, std::vector<uint32_t>>>& entries,
                    const QByteArray& bytes, const std::vector<uint16_t>& shortTags)
{
    QByteArray head("II*\0", 4);
    QByteArray body = bytes;
    if (body.size() & 1) body.append('\0');
    const uint32_t directory = uint32_t(8 + body.size());
    Put32(head, directory);
    QByteArray table, extra;
    const auto put16 = [](QByteArray& b, uint32_t v) { b.append(char(v)).append(char(v >> 8)); };
    put16(table, uint32_t(entries.size()));
    const uint32_t extraAt = directory + 2 + uint32_t(entries.size()) * 12 + 4;
    for (const auto& [tag, values] : entries) {
        const bool isShort = std::find(shortTags.begin(), shortTags.end(), tag) != shortTags.end();
        QByteArray raw;
        for (uint32_t v : values)
            isShort ? put16(raw, v) : Put32(raw, v);
        put16(table, tag);
        put16(table, isShort ? 3 : 4);
        Put32(table, uint32_t(values.size()));
        if (raw.size() <= 4) {
            table.append(raw.leftJustified(4, '\0'));
        } else {
            Put32(table, extraAt + uint32_t(extra.size()));
            extra.append(raw);
        }
    }
    Put32(table, 0);
    return head + body + table + extra;
}

// A TIFF of one strip of zeros, written by libtiff: every row of the picture in one piece.
bool WriteOneStripOfZeros(const QString& path, uint32_t width, uint32_t height, uint16_t samples,
                          uint16_t photometric, uint16_t compression, uint16_t orientation)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    const std::vector<uint8_t> row(size_t(width) * samples, 0);
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(row.data()), y, 0) >= 0;
    TIFFClose(tif);
    return ok;
}

// A TIFF whose strip or tile cannot hold what it declares (its stored bytes, at its codec's best ratio,
// fewer than the rows it covers) is refused as damaged on every road, with the file named, before a band of
// it is made: a 146-byte file declaring a 30000² grey picture in one 65535² tile of 16 bytes, and one of
// separate RGB planes in one 30000-row strip a plane of a few bytes, each of which asked gigabytes of the
// budget and took them before a byte was read. The reader takes nothing from the budget for them. Legal
// files of one tall strip open whole: a 12000² grey one stored bottom row first in one deflated strip,
// read a band at a time, and an 8200² CMYK one in one LZW strip (269 MB decoded, and as much again as
// colour), decoded a band at a time and converted by the library a band at a time, on the road that
// keeps the picture and on the one that shrinks it.
TEST_F(PictureRoads, ATiffWhosePiecesCannotHoldWhatTheyDeclareIsRefusedBeforeAnythingIsMade)
{
    WriteFiles();
    OpenDocument();
    QByteArray zeros(16, '\0');
    {
        uLongf size = compressBound(1024);
        QByteArray packed(qsizetype(size), '\0');
        const QByteArray plain(1024, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()), 9);
        zeros = packed.left(16);
    }
    const QByteArray tile = HandTiff({{256, {30000}},
                                      {257, {30000}},
                                      {258, {8}},
                                      {259, {8}},
                                      {262, {1}},
                                      {277, {1}},
                                      {322, {65535}},
                                      {323, {65535}},
                                      {324, {8}},
                                      {325, {16}}},
                                     zeros, {258, 259, 262, 277});
    const QByteArray planes = HandTiff({{256, {30000}},
                                        {257, {30000}},
                                        {258, {8, 8, 8}},
                                        {259, {8}},
                                        {262, {2}},
                                        {273, {8, 8, 8}},
                                        {277, {3}},
                                        {278, {30000}},
                                        {279, {16, 16, 16}},
                                        {284, {2}}},
                                       zeros, {258, 259, 262, 277, 284});
    Write(QStringLiteral("tile65535.png"), tile);
    Write(QStringLiteral("planes30k.png"), planes);
    // The reader alone, with a budget of its own: refused, and nothing asked of the budget.
    for (const QByteArray* bytes : {&tile, &planes}) {
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(64) << 20);
        CImageBands bands(tiles, budget, nullptr);
        TPictureInfo info;
        EXPECT_EQ(NReadTiffBands(reinterpret_cast<const uint8_t*>(bytes->constData()),
                                 uint64_t(bytes->size()), bands, &info),
                  TPictureRead::kBad);
        EXPECT_FALSE(budget.Refused()) << budget.Needed() << " bytes asked";
    }
    ASSERT_TRUE(WriteOneStripOfZeros(data.root() + QStringLiteral("/grey12k_bottom_up.png"), 12000, 12000, 1,
                                     PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, ORIENTATION_BOTLEFT));
    ASSERT_TRUE(WriteOneStripOfZeros(data.root() + QStringLiteral("/cmyk8200.png"), 8200, 8200, 4,
                                     PHOTOMETRIC_SEPARATED, COMPRESSION_LZW, ORIENTATION_TOPLEFT));
    const uint64_t shadow = uint64_t(kShadowFactor);
    const struct
    {
        TRoad road;
        const char* file;
        const char* arrives; // null: nothing
        uint64_t peakMB;
    } rows[] = {
        {TRoad::kFileOpen, "tile65535.png", nullptr, 32},
        {TRoad::kOpenAsLayer, "tile65535.png", nullptr, 32},
        {TRoad::kReference, "tile65535.png", nullptr, 32},
        {TRoad::kLayerDrop, "tile65535.png", nullptr, 32},
        {TRoad::kPatternDrop, "tile65535.png", nullptr, 32},
        {TRoad::kFileOpen, "planes30k.png", nullptr, 32},
        {TRoad::kReference, "planes30k.png", nullptr, 32},
        {TRoad::kPatternDrop, "planes30k.png", nullptr, 32},
        {TRoad::kFileOpen, "grey12k_bottom_up.png", "12000 x 12000", 110},
        {TRoad::kFileOpen, "cmyk8200.png", "8200 x 8200", 32},
        {TRoad::kReference, "cmyk8200.png", "2048 x 2048", 110},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(RoadName(row.road)) + ": " + row.file);
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.file);
        QString arrived;
        uint64_t growth = 0;
        const QStringList told = TakeAndListMessages(row.road, path, row.file, arrived, growth);
        EXPECT_EQ(arrived, QLatin1String(row.arrives ? row.arrives : ""));
        EXPECT_LE(growth, row.peakMB * shadow) << growth << " MB";
        if (!row.arrives) {
            ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(path))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QLatin1String("could not be read as a picture")))
                << told[0].toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
        }
        if (row.arrives && row.road == TRoad::kFileOpen) {
            ASSERT_TRUE(w.AC()->parentWidget()->close());
            QApplication::processEvents();
        }
    }
    // The engine's picture opener says the same.
    for (const char* file : {"tile65535.png", "planes30k.png"}) {
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(file);
        CImage32 image;
        nstring reason;
        EXPECT_FALSE(NOpenImageBounded(&image, path.toStdWString(), GetFileExtLower(path.toStdWString()),
                                       nullptr, nullptr, 0, &reason));
        EXPECT_TRUE(QString::fromStdWString(reason).contains(QLatin1String("could not be read as a picture")))
            << QString::fromStdWString(reason).toStdString();
    }
}

// An uncompressed 8-bit grey (or 4-bit CMYK) TIFF of strips of 16 rows whose directory comes first, as some
// writers put it: a file cut short (head -c) keeps its directory and loses the strips it stored last.
QByteArray DirectoryFirstTiff(int width, int height, uint16_t orientation, bool cmyk4 = false)
{
    const int rows = 16, strips = (height + rows - 1) / rows;
    const int entries = 11;
    // A row's bytes: four samples of 4 bits a pixel for CMYK.
    const int rowBytes = cmyk4 ? width * 2 : width;
    const uint32_t directory = 8, arrays = directory + 2 + entries * 12 + 4;
    const uint32_t bitsAt = arrays + uint32_t(strips) * 8;
    const uint32_t data = bitsAt + (cmyk4 ? 8 : 0);
    QByteArray b("II*\0", 4);
    Put32(b, directory);
    const auto put16 = [&b](uint32_t v) { b.append(char(v)).append(char(v >> 8)); };
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag);
        put16(type);
        Put32(b, count);
        if (type == 3) {
            put16(value);
            put16(0);
        } else {
            Put32(b, value);
        }
    };
    put16(entries);
    entry(256, 4, 1, uint32_t(width));
    entry(257, 4, 1, uint32_t(height));
    if (cmyk4) {
        put16(258);
        put16(3);
        Put32(b, 4);
        Put32(b, bitsAt);
    } else {
        entry(258, 3, 1, 8);
    }
    entry(259, 3, 1, 1);
    entry(262, 3, 1, cmyk4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_MINISBLACK);
    entry(273, 4, uint32_t(strips), arrays);
    entry(274, 3, 1, orientation);
    entry(277, 3, 1, cmyk4 ? 4 : 1);
    entry(278, 4, 1, uint32_t(rows));
    entry(279, 4, uint32_t(strips), arrays + uint32_t(strips) * 4);
    entry(284, 3, 1, 1);
    Put32(b, 0);
    for (int i = 0; i < strips; ++i)
        Put32(b, data + uint32_t(i * rows * rowBytes));
    for (int i = 0; i < strips; ++i)
        Put32(b, uint32_t(std::min(rows, height - i * rows) * rowBytes));
    if (cmyk4)
        for (int i = 0; i < 4; ++i)
            put16(4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < rowBytes; ++x)
            b.append(char(cmyk4 ? TiffSample(x, y, 1) >> 24 : 64 + (TiffSample(x, y, 0) >> 26)));
    return b;
}

// A JPEG YCbCr TIFF of width x height in separate planes, its colour difference planes subsampled 2 x 2, in
// strips of 16 rows, written by libtiff and stored again by hand with its directory first: cut short, it
// keeps its directory and loses its last plane's last strips.
QByteArray YCbCrPlanesDirectoryFirst(const QString& scratch, int width, int height, uint16_t orientation)
{
    if (!WriteYCbCrPlanes(scratch, uint32_t(width), uint32_t(height), 2, 2, COMPRESSION_JPEG, 0, 16,
                          ORIENTATION_TOPLEFT, false, true, true))
        return {};
    TIFF* tif = TIFFOpen(scratch.toLocal8Bit().constData(), "r");
    if (!tif) return {};
    QByteArray body;
    std::vector<uint32_t> at, counts;
    for (uint32_t p = 0; p < TIFFNumberOfStrips(tif); ++p) {
        QByteArray raw(qsizetype(TIFFGetStrileByteCount(tif, p)), '\0');
        raw.resize(qsizetype(TIFFReadRawStrip(tif, p, raw.data(), raw.size())));
        at.push_back(uint32_t(body.size()));
        counts.push_back(uint32_t(raw.size()));
        body.append(raw);
    }
    TIFFClose(tif);
    const auto directory = [&](uint32_t start) {
        std::vector<uint32_t> offsets;
        for (uint32_t a : at)
            offsets.push_back(start + a);
        return HandTiff({{256, {uint32_t(width)}},
                         {257, {uint32_t(height)}},
                         {258, {8, 8, 8}},
                         {259, {COMPRESSION_JPEG}},
                         {262, {PHOTOMETRIC_YCBCR}},
                         {273, offsets},
                         {274, {orientation}},
                         {277, {3}},
                         {278, {16}},
                         {279, counts},
                         {284, {PLANARCONFIG_SEPARATE}},
                         {530, {2, 2}}},
                        {}, {258, 259, 262, 274, 277, 284, 530});
    };
    // The directory's size does not hang on the offsets it holds.
    const QByteArray head = directory(uint32_t(directory(0).size()));
    return head + body;
}

// A TIFF cut short lacks the rows it stores last, which its orientation may show anywhere: one stored
// bottom row first lacks its top, one stored turned a quarter a side, and the painter is told which part
// is missing, by File > Open and by the Reference dock, for grey and for CMYK of 4 bits alike. What arrived
// is the file's picture there, and the part said missing is transparent. So for JPEG YCbCr in separate
// planes cut inside its last plane.
TEST_F(PictureRoads, ACutTiffSaysThePartItsOrientationLeftOut)
{
    WriteFiles();
    OpenDocument();
    constexpr int kWidth = 96, kHeight = 200;
    // Grey; packed CMYK, whose colour ImageMagick rounds where the library's formula floors; JPEG YCbCr in
    // separate planes.
    enum TCutKind { kGrey, kCmyk4, kPlanes };
    const struct
    {
        TRoad road;
        uint16_t orientation;
        TPictureSide side;
        const char* told;
        TCutKind kind = kGrey;
    } rows[] = {
        {TRoad::kFileOpen, ORIENTATION_TOPLEFT, TPictureSide::kBottom, "its lower part is missing"},
        {TRoad::kFileOpen, ORIENTATION_BOTRIGHT, TPictureSide::kTop, "its upper part is missing"},
        {TRoad::kFileOpen, ORIENTATION_BOTLEFT, TPictureSide::kTop, "its upper part is missing"},
        {TRoad::kFileOpen, ORIENTATION_LEFTTOP, TPictureSide::kRight, "its right part is missing"},
        {TRoad::kFileOpen, ORIENTATION_RIGHTTOP, TPictureSide::kLeft, "its left part is missing"},
        {TRoad::kFileOpen, ORIENTATION_RIGHTBOT, TPictureSide::kLeft, "its left part is missing"},
        {TRoad::kFileOpen, ORIENTATION_LEFTBOT, TPictureSide::kRight, "its right part is missing"},
        {TRoad::kReference, ORIENTATION_BOTLEFT, TPictureSide::kTop, "its upper part is missing"},
        {TRoad::kReference, ORIENTATION_RIGHTBOT, TPictureSide::kLeft, "its left part is missing"},
        {TRoad::kFileOpen, ORIENTATION_BOTLEFT, TPictureSide::kTop, "its upper part is missing", kCmyk4},
        {TRoad::kFileOpen, ORIENTATION_RIGHTBOT, TPictureSide::kLeft, "its left part is missing", kCmyk4},
        {TRoad::kReference, ORIENTATION_LEFTTOP, TPictureSide::kRight, "its right part is missing", kCmyk4},
        {TRoad::kFileOpen, ORIENTATION_TOPLEFT, TPictureSide::kBottom, "its lower part is missing", kPlanes},
        {TRoad::kFileOpen, ORIENTATION_RIGHTBOT, TPictureSide::kLeft, "its left part is missing", kPlanes},
        {TRoad::kReference, ORIENTATION_BOTRIGHT, TPictureSide::kTop, "its upper part is missing", kPlanes},
    };
    for (const auto& row : rows) {
        const bool planes = row.kind == kPlanes;
        const char* kindName = planes ? "planes_" : row.kind == kCmyk4 ? "cmyk4_" : "";
        SCOPED_TRACE(::testing::Message()
                     << RoadName(row.road) << ", orientation " << row.orientation << ", " << kindName);
        const QString name =
            QLatin1String(kindName) + QString::number(row.orientation) + QStringLiteral(".png");
        const QString whole =
            Write(QStringLiteral("whole_") + name,
                  planes ? YCbCrPlanesDirectoryFirst(data.root() + QStringLiteral("/scratch.tif"), kWidth,
                                                     kHeight, row.orientation)
                         : DirectoryFirstTiff(kWidth, kHeight, row.orientation, row.kind == kCmyk4));
        const bool turned = row.orientation >= ORIENTATION_LEFTTOP;
        const int shownWidth = turned ? kHeight : kWidth, shownHeight = turned ? kWidth : kHeight;
        // No peer converts these planes: the library's reading of their samples side by side.
        std::vector<uint32_t> twin;
        if (planes) {
            twin = YCbCrPlanesAsOnePlane(whole, data.root() + QStringLiteral("/twin.tif"));
            ASSERT_EQ(twin.size(), size_t(kWidth) * kHeight);
        }
        const QByteArray expected =
            planes ? ShownFromStored(row.orientation, kWidth, kHeight,
                                     [&](int x, int y) {
                                         const uint32_t e = twin[size_t(y) * kWidth + x];
                                         return std::array<int, 4>{int(TIFFGetR(e)), int(TIFFGetG(e)),
                                                                   int(TIFFGetB(e)), 255};
                                     })
                   : AutoOriented(whole, shownWidth, shownHeight);
        ASSERT_EQ(expected.size(), qsizetype(shownWidth) * shownHeight * 4);
        // head -c of three fifths of the file: its directory and the first of its strips; of the planes,
        // eleven twelfths: inside the last colour difference plane, a sixth of the file.
        const QString path = data.root() + QStringLiteral("/cut_") + name;
        ASSERT_EQ(vesk::test::RunChild(QStringLiteral("sh"),
                                       {QStringLiteral("-c"), QStringLiteral("head -c %1 '%2' > '%3'")
                                                                  .arg(QFileInfo(whole).size() *
                                                                       (planes ? 11 : 3) / (planes ? 12 : 5))
                                                                  .arg(whole, path)},
                                       10000)
                      .exitCode,
                  0);
        QApplication::processEvents();
        modal.clearSeen();
        const size_t references = Reference()->model().entries.size();
        const size_t children = w.Children().size();
        modal.chooseFile(path);
        if (row.road == TRoad::kReference) {
            Reference()->onAddFile();
        } else {
            w.updateMenus();
            w.form()->action_FileOpen->trigger();
        }
        modal.clearAnswers();
        QStringList told;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox")) told << seen.text;
        ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(told[0].contains(QLatin1String(row.told))) << told[0].toStdString();
        CDovidEngine* e = nullptr;
        if (row.road == TRoad::kReference) {
            ASSERT_GT(Reference()->model().entries.size(), references);
            e = Reference()->model().Canvas()->Engine();
        } else {
            ASSERT_GT(w.Children().size(), children);
            e = w.AC()->Canvas()->Engine();
        }
        ASSERT_EQ(e->Width(), shownWidth);
        ASSERT_EQ(e->Height(), shownHeight);
        const CImageTile32* layer = row.road == TRoad::kFileOpen ? &e->ActiveLayer()->Img32() : nullptr;
        const auto pixel = [&](int x, int y) { return layer ? layer->PixelGet(x, y) : e->PixelGet(x, y); };
        // Every pixel is the file's or transparent; the line at the side said is transparent, the line at the
        // other side the file's.
        const bool columns = row.side == TPictureSide::kLeft || row.side == TPictureSide::kRight;
        const int lines = columns ? shownWidth : shownHeight, length = columns ? shownHeight : shownWidth;
        const bool far = row.side == TPictureSide::kBottom || row.side == TPictureSide::kRight;
        int wrong = 0;
        for (int line : {far ? lines - 1 : 0, far ? 0 : lines - 1})
            for (int i = 0; i < length; ++i) {
                const int x = columns ? line : i, y = columns ? i : line;
                const auto* s =
                    reinterpret_cast<const uint8_t*>(expected.constData()) + (size_t(y) * shownWidth + x) * 4;
                const TBpp32 p = pixel(x, y);
                const bool missing = line == (far ? lines - 1 : 0);
                const int t = row.kind == kCmyk4 ? 1 : 0;
                const bool ok = missing ? p.a == 0
                                        : p.a == 255 && std::abs(p.r - s[0]) <= t &&
                                              std::abs(p.g - s[1]) <= t && std::abs(p.b - s[2]) <= t;
                if (!ok && wrong++ < 3)
                    ADD_FAILURE() << x << "," << y << (missing ? " should be missing: " : ": ") << std::hex
                                  << p.Word();
            }
        EXPECT_EQ(wrong, 0);
        if (row.road == TRoad::kReference) {
            Reference()->onRemove();
        } else {
            ASSERT_TRUE(w.AC()->parentWidget()->close());
            QApplication::processEvents();
        }
    }
}

// Bytes of zeros deflated as one stream, fed a piece at a time: a legal strip or tile of a huge picture in a
// few kilobytes.
QByteArray DeflatedZeros(uint64_t bytes)
{
    z_stream z{};
    deflateInit(&z, 9);
    const std::vector<uint8_t> zeros(1 << 16, 0);
    std::vector<uint8_t> out(1 << 16);
    QByteArray packed;
    for (uint64_t left = bytes;;) {
        const uInt n = uInt(std::min<uint64_t>(left, zeros.size()));
        left -= n;
        z.next_in = const_cast<uint8_t*>(zeros.data());
        z.avail_in = n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            packed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (left == 0) break;
    }
    deflateEnd(&z);
    return packed;
}

// A TIFF of zeros of the bits given in separate planes, each one deflated strip of every row.
QByteArray PlanesOfZeros(uint32_t side, uint32_t planes, uint16_t photometric,
                         const std::vector<uint32_t>& extras = {}, uint32_t bits = 8)
{
    QByteArray strip = DeflatedZeros((uint64_t(side) * bits + 7) / 8 * side);
    if (strip.size() & 1) strip.append('\0');
    QByteArray body;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t p = 0; p < planes; ++p) {
        offsets.push_back(uint32_t(8 + body.size()));
        counts.push_back(uint32_t(strip.size()));
        body.append(strip);
    }
    std::vector<std::pair<uint16_t, std::vector<uint32_t>>> entries = {
        {256, {side}},   {257, {side}},        {258, std::vector<uint32_t>(planes, bits)},
        {259, {8}},      {262, {photometric}}, {273, offsets},
        {277, {planes}}, {278, {side}},        {279, counts},
        {284, {2}}};
    if (!extras.empty()) entries.push_back({338, extras});
    // Colour difference samples one to a pixel, as separate planes hold them.
    if (photometric == PHOTOMETRIC_YCBCR) entries.push_back({530, {1, 1}});
    return HandTiff(entries, body, {258, 259, 262, 277, 284, 338, 530});
}

// A CMYK TIFF of width x height in one deflated tile of side², holding zeros for the picture's rows, its
// samples of the bits given.
QByteArray CmykInOneTile(uint32_t width, uint32_t height, uint32_t side, uint32_t bits = 8)
{
    const QByteArray tile = DeflatedZeros(uint64_t(side) * 4 * bits / 8 * (height + 1));
    return HandTiff({{256, {width}},
                     {257, {height}},
                     {258, {bits, bits, bits, bits}},
                     {259, {8}},
                     {262, {5}},
                     {277, {4}},
                     {322, {side}},
                     {323, {side}},
                     {324, {8}},
                     {325, {uint32_t(tile.size())}}},
                    tile, {258, 259, 262, 277});
}

// A TIFF of zeros of 8-bit samples in deflated tiles of tileWidth x tileHeight, in one plane or separate
// ones: every tile the same stream of a whole tile's zeros, so that a huge picture takes a few kilobytes.
QByteArray TilesOfZeros(uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight,
                        uint32_t samples, uint16_t photometric, bool planes,
                        const std::vector<uint32_t>& extras = {}, uint32_t privateValues = 0)
{
    QByteArray tile = DeflatedZeros(uint64_t(tileWidth) * tileHeight * (planes ? 1 : samples));
    if (tile.size() & 1) tile.append('\0');
    const uint32_t tiles = (width + tileWidth - 1) / tileWidth * ((height + tileHeight - 1) / tileHeight) *
                           (planes ? samples : 1);
    std::vector<std::pair<uint16_t, std::vector<uint32_t>>> entries = {
        {256, {width}},
        {257, {height}},
        {258, std::vector<uint32_t>(samples, 8)},
        {259, {8}},
        {262, {photometric}},
        {277, {samples}},
        {284, {planes ? 2u : 1u}},
        {322, {tileWidth}},
        {323, {tileHeight}},
        {324, std::vector<uint32_t>(tiles, 8)},
        {325, std::vector<uint32_t>(tiles, uint32_t(tile.size()))}};
    if (!extras.empty()) entries.push_back({338, extras});
    // A private tag of many values, which no decoder reads.
    if (privateValues) entries.push_back({65000, std::vector<uint32_t>(privateValues, 0)});
    return HandTiff(entries, tile, {258, 259, 262, 277, 284, 338});
}

// The same as TilesOfZeros in one plane, written by libtiff in the mode given ("w8b": BigTIFF, big-endian).
QByteArray TilesOfZerosWritten(const QString& scratch, const char* mode, uint32_t side, uint32_t tileWidth,
                               uint32_t tileHeight, uint16_t samples, uint16_t photometric)
{
    QByteArray tile = DeflatedZeros(uint64_t(tileWidth) * tileHeight * samples);
    TIFF* tif = TIFFOpen(scratch.toLocal8Bit().constData(), mode);
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileWidth);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tileHeight);
    bool ok = true;
    for (uint32_t t = 0; t < TIFFNumberOfTiles(tif) && ok; ++t)
        ok = TIFFWriteRawTile(tif, t, tile.data(), tile.size()) >= 0;
    TIFFClose(tif);
    QFile f(scratch);
    return ok && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A blocky RGB picture (blocks of 16², to which a JPEG keeps close) of one strip of the compression given (a
// JPEG one as YCbCr, its tables in the strip), written by libtiff, then stored again by hand with kept of its
// strip's bytes: a strip that says it holds all of them (a file cut short inside the strip) or only what is
// kept (a decoder whose data run out).
QByteArray OneStripDamaged(const QString& scratch, uint16_t compression, int width, int height, double kept,
                           bool countAll)
{
    TIFF* tif = TIFFOpen(scratch.toLocal8Bit().constData(), "w");
    if (!tif) return {};
    const bool jpeg = compression == COMPRESSION_JPEG;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    if (jpeg) {
        TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 3; ++x)
            row[size_t(x)] = uint8_t(TiffSample(x / 48, y / 16, x % 3) >> 24);
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    tif = TIFFOpen(scratch.toLocal8Bit().constData(), "r");
    if (!tif) return {};
    QByteArray strip(qsizetype(TIFFRawStripSize(tif, 0)), '\0');
    strip.resize(qsizetype(TIFFReadRawStrip(tif, 0, strip.data(), strip.size())));
    TIFFClose(tif);
    const uint32_t all = uint32_t(strip.size());
    strip.truncate(qsizetype(double(strip.size()) * kept));
    return HandTiff({{256, {uint32_t(width)}},
                     {257, {uint32_t(height)}},
                     {258, {8, 8, 8}},
                     {259, {compression}},
                     {262, {uint32_t(jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB)}},
                     {273, {8}},
                     {277, {3}},
                     {278, {uint32_t(height)}},
                     {279, {countAll ? all : uint32_t(strip.size())}},
                     {284, {1}}},
                    strip, {258, 259, 262, 277, 284});
}

// A YCbCr TIFF of blocks of across x down pixels in one deflated strip: noise written by libtiff, or every
// sample zero (a legal huge one in a few hundred kilobytes).
QByteArray YCbCrInOneStrip(const QString& scratch, uint32_t width, uint32_t height, uint16_t across,
                           uint16_t down, bool noise)
{
    const uint64_t blocks = uint64_t((width + across - 1) / across) * ((height + down - 1) / down);
    const uint64_t bytes = blocks * (uint64_t(across) * down + 2);
    QByteArray strip;
    if (noise) {
        QByteArray plain(qsizetype(bytes), '\0');
        for (qsizetype i = 0; i < plain.size(); ++i)
            plain[i] = char(TiffSample(int(i % 977), int(i / 977), 0) >> 24);
        strip = qCompress(plain, 9).mid(4);
    } else {
        strip = DeflatedZeros(bytes);
    }
    (void)scratch;
    return HandTiff({{256, {width}},
                     {257, {height}},
                     {258, {8, 8, 8}},
                     {259, {8}},
                     {262, {6}},
                     {273, {8}},
                     {277, {3}},
                     {278, {height}},
                     {279, {uint32_t(strip.size())}},
                     {284, {1}},
                     {530, {across, down}}},
                    strip, {258, 259, 262, 277, 284, 530});
}

// A YCbCr (blocks of across x down) or Lab TIFF of width x height in deflated tiles of side², the samples
// side by side or (planes) each in tiles of its own: noise filling every tile, or zeros for only the
// picture's rows of a tile larger than the picture (a legal huge tile in a few hundred bytes).
QByteArray ColourInTiles(uint32_t width, uint32_t height, uint32_t side, uint16_t photometric,
                         uint16_t across, uint16_t down, bool noise, bool planes = false)
{
    const bool ycc = photometric == PHOTOMETRIC_YCBCR && !planes;
    const uint32_t blockRows = ycc ? down : 1;
    const uint64_t blockRowBytes =
        ycc ? uint64_t(side / across) * (uint64_t(across) * down + 2) : uint64_t(side) * (planes ? 1 : 3);
    QByteArray body;
    std::vector<uint32_t> offsets, counts;
    const uint32_t perPlane = ((width + side - 1) / side) * ((height + side - 1) / side);
    for (uint32_t t = 0; t < perPlane * (planes ? 3 : 1); ++t) {
        QByteArray tile;
        if (noise) {
            QByteArray plain(qsizetype(side / blockRows * blockRowBytes), '\0');
            for (qsizetype i = 0; i < plain.size(); ++i)
                plain[i] = char(TiffSample(int(i % 977 + t), int(i / 977), 0) >> 24);
            tile = qCompress(plain, 9).mid(4);
        } else {
            tile = DeflatedZeros(blockRowBytes * ((height + blockRows - 1) / blockRows + 1));
        }
        if (tile.size() & 1) tile.append('\0');
        offsets.push_back(uint32_t(8 + body.size()));
        counts.push_back(uint32_t(tile.size()));
        body.append(tile);
    }
    std::vector<std::pair<uint16_t, std::vector<uint32_t>>> entries = {
        {256, {width}}, {257, {height}}, {258, {8, 8, 8}}, {259, {8}},     {262, {photometric}},
        {277, {3}},     {322, {side}},   {323, {side}},    {324, offsets}, {325, counts}};
    if (photometric == PHOTOMETRIC_YCBCR) entries.push_back({530, {across, down}});
    if (planes) entries.push_back({284, {2}});
    return HandTiff(entries, body, {258, 259, 262, 277, 284, 530});
}

// A flat grey JPEG YCbCr TIFF (blocks of 2 x 2) of side² in one tile, its tables in the tile: written by
// libtiff a row at a time as one strip, whose stored bytes are the same as a tile's of the picture, then
// stored again by hand as a tile.
QByteArray JpegYCbCrInOneTile(const QString& scratch, uint32_t side)
{
    TIFF* tif = TIFFOpen(scratch.toLocal8Bit().constData(), "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
    TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const std::vector<uint8_t> row(size_t(side) * 3, 128);
    bool ok = true;
    for (uint32_t y = 0; y < side && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(row.data()), y, 0) >= 0;
    TIFFClose(tif);
    tif = ok ? TIFFOpen(scratch.toLocal8Bit().constData(), "r") : nullptr;
    if (!tif) return {};
    QByteArray tile(qsizetype(TIFFGetStrileByteCount(tif, 0)), '\0');
    tile.resize(qsizetype(TIFFReadRawStrip(tif, 0, tile.data(), tile.size())));
    TIFFClose(tif);
    return HandTiff({{256, {side}},
                     {257, {side}},
                     {258, {8, 8, 8}},
                     {259, {COMPRESSION_JPEG}},
                     {262, {PHOTOMETRIC_YCBCR}},
                     {277, {3}},
                     {284, {1}},
                     {322, {side}},
                     {323, {side}},
                     {324, {8}},
                     {325, {uint32_t(tile.size())}},
                     {530, {2, 2}}},
                    tile, {258, 259, 262, 277, 284, 530});
}

// A TIFF of the kind given written by libtiff, then stored again by hand with kept of piece's stored bytes,
// its byte count still saying all of them: a file whose data break inside that strip or tile.
QByteArray PieceCut(const QString& scratch, const TTiffKind& kind, int width, int height, uint32_t piece,
                    double kept)
{
    if (!WriteTiff(scratch, kind, width, height)) return {};
    TIFF* tif = TIFFOpen(scratch.toLocal8Bit().constData(), "r");
    if (!tif) return {};
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    QByteArray body;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t p = 0; p < pieces; ++p) {
        QByteArray raw(qsizetype(TIFFGetStrileByteCount(tif, p)), '\0');
        raw.resize(qsizetype(tiled ? TIFFReadRawTile(tif, p, raw.data(), raw.size())
                                   : TIFFReadRawStrip(tif, p, raw.data(), raw.size())));
        offsets.push_back(uint32_t(8 + body.size()));
        counts.push_back(uint32_t(raw.size()));
        if (p == piece) raw.truncate(qsizetype(double(raw.size()) * kept));
        body.append(raw);
        if (body.size() & 1) body.append('\0');
    }
    TIFFClose(tif);
    std::vector<std::pair<uint16_t, std::vector<uint32_t>>> entries = {
        {256, {uint32_t(width)}},
        {257, {uint32_t(height)}},
        {258, std::vector<uint32_t>(kind.samples, kind.bits)},
        {259, {kind.compression}},
        {262, {kind.photometric}},
        {277, {kind.samples}},
        {284, {uint32_t(kind.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG)}}};
    if (tiled) {
        entries.push_back({322, {kind.tileWidth}});
        entries.push_back({323, {kind.tileHeight}});
        entries.push_back({324, offsets});
        entries.push_back({325, counts});
    } else {
        entries.insert(entries.begin() + 5, {273, offsets});
        entries.push_back({278, {kind.rowsPerStrip}});
        entries.push_back({279, counts});
    }
    if (kind.photometric == PHOTOMETRIC_YCBCR) entries.push_back({530, {kind.across, kind.down}});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return HandTiff(entries, body, {258, 259, 262, 277, 284, 530});
}

// Every layout is read a band at a time on every road: separate planes of one strip each, a tile far
// larger than its picture cut to it (1 x 1 CMYK in one 65520² tile; 100² in a 4096² one), where the
// planes were decoded whole (+574 MB for 14000²) and the tile taken whole (refused as needing 16 GB;
// +63 MB); the same for YCbCr and Lab tiles, which the library's conversion took whole (the 1 x 1 refused
// as damaged, +18 and +46 MB for 100²). A strip whose data run out or are cut short inside it shows the rows
// it held and says the part that is missing, where the one strip was refused whole or a JPEG decoder's grey
// came in as the picture. Packed samples in separate planes (1-bit RGB, 4-bit grey with alpha) and colour
// in tiles of separate planes, which the library's conversion refused, are read the same way (a 100² YCbCr
// in planes of 4096² tiles took +48 MB and was refused), and so is CMYK of 1, 2 and 4 bits, which was
// refused as not a picture on every road. Tiles taller than a band are decoded a band of rows at a time,
// where each row of them was decoded whole (+825 MB for 12000² RGB in one tile; +229 MB for 8000² in
// 2048-wide tiles of the picture's height), and a file cut inside the second row of them shows that row's
// rows before the cut, where the whole row of tiles was lost. So are tall tiles of the library's colour
// conversion, converted a band at a time, where a tile was converted whole (+523 MB for 10000² YCbCr in
// blocks of 2 x 2 in one tile, +666 MB for Lab, +487 MB for 8000² Lab in planes side by side) and YCbCr
// planes of a JPEG codec in one tile a plane (+201 MB for 10000²), the rows before a cut in them held.
TEST_F(PictureRoads, EveryTiffLayoutIsReadABandAtATime)
{
    WriteFiles();
    OpenDocument();
    Write(QStringLiteral("planes14k.png"), PlanesOfZeros(14000, 3, PHOTOMETRIC_RGB));
    Write(QStringLiteral("planes10k_5.png"), PlanesOfZeros(10000, 5, PHOTOMETRIC_RGB, {2, 0}));
    Write(QStringLiteral("cmyk1_tile65520.png"), CmykInOneTile(1, 1, 65520));
    Write(QStringLiteral("cmyk100_tile4096.png"), CmykInOneTile(100, 100, 4096));
    // Tiles taller than a band: RGB in one tile of the whole picture, grey with alpha in a row of tall
    // narrow ones, and separate planes two tiles down.
    Write(QStringLiteral("rgb_one_tile12k.png"),
          TilesOfZeros(12000, 12000, 12000, 12000, 3, PHOTOMETRIC_RGB, false));
    Write(QStringLiteral("grey_alpha_tall_tiles10k.png"),
          TilesOfZeros(10000, 10000, 1024, 10000, 2, PHOTOMETRIC_MINISBLACK, false, {2}));
    Write(QStringLiteral("rgb_planes_tall_tiles8k.png"),
          TilesOfZeros(8000, 8000, 2048, 4096, 3, PHOTOMETRIC_RGB, true));
    Write(QStringLiteral("grey_narrow_tall_tiles_private_tag.png"),
          TilesOfZeros(4096, 4096, 16, 4096, 1, PHOTOMETRIC_MINISBLACK, false, {}, 1 << 18));
    Write(QStringLiteral("rgb_tall_tiles8k_big_big_endian.png"),
          TilesOfZerosWritten(data.root() + QStringLiteral("/scratch_big.tif"), "w8b", 8000, 2048, 8000, 3,
                              PHOTOMETRIC_RGB));
    // Packed CMYK: 2-bit in one tile far larger than its picture, and 4-bit with alpha in planes of one
    // strip each.
    Write(QStringLiteral("cmyk2_100_tile4096.png"), CmykInOneTile(100, 100, 4096, 2));
    Write(QStringLiteral("cmyka4_planes6k.png"), PlanesOfZeros(6000, 5, PHOTOMETRIC_SEPARATED, {2}, 4));
    Write(QStringLiteral("ycbcr1_tile65520.png"), ColourInTiles(1, 1, 65520, PHOTOMETRIC_YCBCR, 2, 2, false));
    Write(QStringLiteral("lab1_tile65520.png"), ColourInTiles(1, 1, 65520, PHOTOMETRIC_CIELAB, 1, 1, false));
    Write(QStringLiteral("ycbcr100_tile4096.png"),
          ColourInTiles(100, 100, 4096, PHOTOMETRIC_YCBCR, 4, 4, false));
    Write(QStringLiteral("lab100_tile4096.png"),
          ColourInTiles(100, 100, 4096, PHOTOMETRIC_CIELAB, 1, 1, false));
    // Packed samples in separate planes: 1-bit RGB and 4-bit grey with alpha.
    Write(QStringLiteral("rgb1_planes10k.png"), PlanesOfZeros(10000, 3, PHOTOMETRIC_RGB, {}, 1));
    Write(QStringLiteral("grey4_alpha_planes10k.png"),
          PlanesOfZeros(10000, 2, PHOTOMETRIC_MINISBLACK, {2}, 4));
    // Colour in tiles of separate planes.
    Write(QStringLiteral("ycbcr_planes1_tile65520.png"),
          ColourInTiles(1, 1, 65520, PHOTOMETRIC_YCBCR, 1, 1, false, true));
    Write(QStringLiteral("lab_planes1_tile65520.png"),
          ColourInTiles(1, 1, 65520, PHOTOMETRIC_CIELAB, 1, 1, false, true));
    Write(QStringLiteral("ycbcr_planes100_tile4096.png"),
          ColourInTiles(100, 100, 4096, PHOTOMETRIC_YCBCR, 1, 1, false, true));
    Write(QStringLiteral("lab_planes100_tile4096.png"),
          ColourInTiles(100, 100, 4096, PHOTOMETRIC_CIELAB, 1, 1, false, true));
    Write(QStringLiteral("lab_planes8k_tile1024.png"),
          ColourInTiles(8000, 8000, 1024, PHOTOMETRIC_CIELAB, 1, 1, false, true));
    // Colour in strips of separate planes, one strip a plane.
    Write(QStringLiteral("ycbcr_planes6k.png"), PlanesOfZeros(6000, 3, PHOTOMETRIC_YCBCR));
    Write(QStringLiteral("lab_planes6k.png"), PlanesOfZeros(6000, 3, PHOTOMETRIC_CIELAB));
    // YCbCr in separate planes of a JPEG codec, in one strip a plane and in tiles far larger than the
    // picture, the colour difference planes whole or subsampled (by default, without the tag); and subsampled
    // planes of another codec.
    const auto planesOfYCbCr = [&](const char* name, uint32_t side, uint16_t sampling, uint16_t compression,
                                   uint32_t tile, bool tagged) {
        ASSERT_TRUE(WriteYCbCrPlanes(data.root() + QStringLiteral("/") + QLatin1String(name), side, side,
                                     sampling, sampling, compression, tile, side, ORIENTATION_TOPLEFT, true,
                                     tagged));
    };
    planesOfYCbCr("ycbcr_jpeg_planes6k.png", 6000, 1, COMPRESSION_JPEG, 0, true);
    planesOfYCbCr("ycbcr_jpeg_planes420_6k.png", 6000, 2, COMPRESSION_JPEG, 0, false);
    planesOfYCbCr("ycbcr_jpeg_planes100_tile4096.png", 100, 1, COMPRESSION_JPEG, 4096, true);
    planesOfYCbCr("ycbcr_jpeg_planes420_100_tile4096.png", 100, 2, COMPRESSION_JPEG, 4096, true);
    planesOfYCbCr("ycbcr_planes420_6k.png", 6000, 2, COMPRESSION_ADOBE_DEFLATE, 0, false);
    Write(QStringLiteral("ycbcr_planes420_tile4096.png"),
          ColourInTiles(100, 100, 4096, PHOTOMETRIC_YCBCR, 2, 2, false, true));
    // Colour of the library's conversion in one tile far taller than a band: YCbCr of a JPEG codec side by
    // side and in planes, subsampled YCbCr of another, Lab, and Lab in planes put side by side.
    Write(QStringLiteral("ycbcr_jpeg_one_tile10k.png"),
          JpegYCbCrInOneTile(data.root() + QStringLiteral("/scratch_jpeg.tif"), 10000));
    ASSERT_TRUE(WriteYCbCrPlanes(data.root() + QStringLiteral("/ycbcr_jpeg_planes420_one_tile10k.png"), 10000,
                                 10000, 2, 2, COMPRESSION_JPEG, 10000, 10000, ORIENTATION_TOPLEFT, true));
    Write(QStringLiteral("ycbcr420_one_tile10k.png"),
          ColourInTiles(10000, 10000, 10000, PHOTOMETRIC_YCBCR, 2, 2, false));
    Write(QStringLiteral("lab_one_tile10k.png"),
          ColourInTiles(10000, 10000, 10000, PHOTOMETRIC_CIELAB, 1, 1, false));
    Write(QStringLiteral("lab_planes_one_tile8k.png"),
          ColourInTiles(8000, 8000, 8000, PHOTOMETRIC_CIELAB, 1, 1, false, true));
    Write(QStringLiteral("ycbcr44.png"), YCbCrInOneStrip({}, 12001, 11999, 4, 4, false));
    Write(QStringLiteral("ycbcr420.png"), YCbCrInOneStrip({}, 12000, 12000, 2, 2, false));
    const QString scratch = data.root() + QStringLiteral("/scratch.tif");
    constexpr int kWidth = 600, kHeight = 400;
    Write(QStringLiteral("jpeg_runs_out.png"),
          OneStripDamaged(scratch, COMPRESSION_JPEG, kWidth, kHeight, 0.4, false));
    Write(QStringLiteral("jpeg_cut.png"),
          OneStripDamaged(scratch, COMPRESSION_JPEG, kWidth, kHeight, 0.55, true));
    Write(QStringLiteral("lzw_cut.png"),
          OneStripDamaged(scratch, COMPRESSION_LZW, kWidth, kHeight, 0.55, true));
    Write(QStringLiteral("lzw_whole.png"),
          OneStripDamaged(scratch, COMPRESSION_LZW, kWidth, kHeight, 1, true));
    // Separate planes whose last plane's data break inside it: packed samples in one strip a plane, and
    // colour in tiles, the last plane's tile of the seventh row of them.
    const TTiffKind rgb1 = {"rgb1",
                            PHOTOMETRIC_RGB,
                            1,
                            3,
                            false,
                            COMPRESSION_ADOBE_DEFLATE,
                            false,
                            true,
                            ORIENTATION_TOPLEFT,
                            false,
                            SAMPLEFORMAT_UINT,
                            uint32_t(kHeight)};
    const TTiffKind lab = {"lab", PHOTOMETRIC_CIELAB, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, true, true};
    Write(QStringLiteral("rgb1_planes_whole.png"), PieceCut(scratch, rgb1, kWidth, kHeight, 2, 1));
    Write(QStringLiteral("rgb1_planes_cut.png"), PieceCut(scratch, rgb1, kWidth, kHeight, 2, 0.55));
    TTiffKind cmyk2 = rgb1;
    cmyk2.photometric = PHOTOMETRIC_SEPARATED;
    cmyk2.bits = 2;
    cmyk2.samples = 4;
    Write(QStringLiteral("cmyk2_planes_whole.png"), PieceCut(scratch, cmyk2, kWidth, kHeight, 3, 1));
    Write(QStringLiteral("cmyk2_planes_cut.png"), PieceCut(scratch, cmyk2, kWidth, kHeight, 3, 0.55));
    const uint32_t across = (kWidth + 31) / 32, down = (kHeight + 31) / 32;
    Write(QStringLiteral("lab_planes_tiled_whole.png"), PieceCut(scratch, lab, kWidth, kHeight, 0, 1));
    // Colour in strips of separate planes, the last plane's one strip cut.
    for (const uint16_t photometric : {PHOTOMETRIC_YCBCR, PHOTOMETRIC_CIELAB}) {
        TTiffKind strips = rgb1;
        strips.photometric = photometric;
        strips.bits = 8;
        const QString name =
            photometric == PHOTOMETRIC_YCBCR ? QStringLiteral("ycbcr") : QStringLiteral("lab");
        Write(name + QStringLiteral("_planes_whole.png"), PieceCut(scratch, strips, kWidth, kHeight, 2, 1));
        Write(name + QStringLiteral("_planes_cut.png"), PieceCut(scratch, strips, kWidth, kHeight, 2, 0.55));
    }
    Write(QStringLiteral("lab_planes_tiled_cut.png"),
          PieceCut(scratch, lab, kWidth, kHeight, 2 * across * down + 6 * across + 3, 0.5));
    // Tiles more than eight bands tall, the file cut inside the last tile of their second row.
    {
        TTiffKind tall = {"rgb_tall", PHOTOMETRIC_RGB, 8, 3, false, COMPRESSION_ADOBE_DEFLATE, true, false};
        tall.tileWidth = 64;
        tall.tileHeight = 1088;
        const uint32_t tallAcross = (kWidth + 63) / 64;
        Write(QStringLiteral("rgb_tall_tiles_whole.png"), PieceCut(scratch, tall, kWidth, 2400, 0, 1));
        Write(QStringLiteral("rgb_tall_tiles_cut.png"),
              PieceCut(scratch, tall, kWidth, 2400, 2 * tallAcross - 1, 0.5));
        // The same of Lab, and YCbCr in planes of a JPEG codec in square tiles, its last plane's tile of the
        // second row of them cut.
        tall.photometric = PHOTOMETRIC_CIELAB;
        Write(QStringLiteral("lab_tall_tiles_whole.png"), PieceCut(scratch, tall, kWidth, 2400, 0, 1));
        Write(QStringLiteral("lab_tall_tiles_cut.png"),
              PieceCut(scratch, tall, kWidth, 2400, 2 * tallAcross - 1, 0.5));
        TTiffKind ycc = {"ycc_tall", PHOTOMETRIC_YCBCR, 8, 3, false, COMPRESSION_JPEG, true, true};
        ycc.across = ycc.down = 2;
        ycc.tileWidth = ycc.tileHeight = 1104;
        Write(QStringLiteral("ycbcr_jpeg_planes420_tall_tiles_whole.png"),
              PieceCut(scratch, ycc, kWidth, 2400, 0, 1));
        Write(QStringLiteral("ycbcr_jpeg_planes420_tall_tiles_cut.png"),
              PieceCut(scratch, ycc, kWidth, 2400, 2 * 3 + 1, 0.5));
    }
    // YCbCr in separate planes of a JPEG codec and subsampled planes of another, the last plane's one strip
    // or a tile of its seventh row of them cut.
    {
        TTiffKind ycc = rgb1;
        ycc.photometric = PHOTOMETRIC_YCBCR;
        ycc.bits = 8;
        ycc.compression = COMPRESSION_JPEG;
        Write(QStringLiteral("ycbcr_jpeg_planes_whole.png"), PieceCut(scratch, ycc, kWidth, kHeight, 2, 1));
        Write(QStringLiteral("ycbcr_jpeg_planes_cut.png"), PieceCut(scratch, ycc, kWidth, kHeight, 2, 0.55));
        ycc.across = ycc.down = 2;
        ycc.tiled = true;
        Write(QStringLiteral("ycbcr_jpeg_planes420_tiled_whole.png"),
              PieceCut(scratch, ycc, kWidth, kHeight, 0, 1));
        Write(QStringLiteral("ycbcr_jpeg_planes420_tiled_cut.png"),
              PieceCut(scratch, ycc, kWidth, kHeight, 2 * across * down + 6 * across + 3, 0.5));
        ycc.tiled = false;
        ycc.compression = COMPRESSION_ADOBE_DEFLATE;
        ycc.rowsPerStrip = 16;
        Write(QStringLiteral("ycbcr_planes420_whole.png"), PieceCut(scratch, ycc, kWidth, kHeight, 0, 1));
        Write(QStringLiteral("ycbcr_planes420_cut.png"),
              PieceCut(scratch, ycc, kWidth, kHeight, 2 * (kHeight / 16) + 3, 0.5));
    }
    const uint64_t shadow = uint64_t(kShadowFactor);
    const TRoad roads[] = {TRoad::kFileOpen, TRoad::kOpenAsLayer, TRoad::kReference, TRoad::kPatternDrop};
    const struct
    {
        const char* file;
        const char* arrives;
        const char* shrunk; // what the Reference dock keeps, where it shrinks the picture
        const char* layer;  // the layer's size, where the picture is smaller than the document
        uint64_t peakMB;
        const char* told;                    // words of the one message; null: none
        const char* whole = "lzw_whole.png"; // a damaged one's picture whole
        int held = 8;                        // a row a damaged one holds
    } rows[] = {
        {"planes14k.png", "14000 x 14000", "2048 x 2048", nullptr, 64, nullptr},
        {"planes10k_5.png", "10000 x 10000", "2048 x 2048", nullptr, 48, nullptr},
        {"cmyk1_tile65520.png", "1 x 1", nullptr, "64 x 64", 16, nullptr},
        {"ycbcr_jpeg_planes6k.png", "6000 x 6000", "2048 x 2048", nullptr, 64, nullptr},
        {"ycbcr_jpeg_planes420_6k.png", "6000 x 6000", "2048 x 2048", nullptr, 48, nullptr},
        {"ycbcr_jpeg_planes100_tile4096.png", "100 x 100", nullptr, nullptr, 16, nullptr},
        {"ycbcr_jpeg_planes420_100_tile4096.png", "100 x 100", nullptr, nullptr, 16, nullptr},
        {"ycbcr_planes420_6k.png", "6000 x 6000", "2048 x 2048", nullptr, 48, nullptr},
        // Subsampled planes in tiles of a codec other than JPEG, whose tiles' layout the format leaves open,
        // are refused with words.
        {"ycbcr_planes420_tile4096.png", "", nullptr, nullptr, 16, "could not be read as a picture"},
        {"ycbcr44.png", "12001 x 11999", "2048 x 2047", nullptr, 64, nullptr},
        {"ycbcr420.png", "12000 x 12000", "2048 x 2048", nullptr, 64, nullptr},
        {"cmyk100_tile4096.png", "100 x 100", nullptr, nullptr, 16, nullptr},
        {"rgb_one_tile12k.png", "12000 x 12000", "2048 x 2048", nullptr, 64, nullptr},
        {"ycbcr_jpeg_one_tile10k.png", "10000 x 10000", "2048 x 2048", nullptr, 48, nullptr},
        {"ycbcr_jpeg_planes420_one_tile10k.png", "10000 x 10000", "2048 x 2048", nullptr, 48, nullptr},
        {"ycbcr420_one_tile10k.png", "10000 x 10000", "2048 x 2048", nullptr, 48, nullptr},
        {"lab_one_tile10k.png", "10000 x 10000", "2048 x 2048", nullptr, 48, nullptr},
        {"lab_planes_one_tile8k.png", "8000 x 8000", "2048 x 2048", nullptr, 48, nullptr},
        {"grey_alpha_tall_tiles10k.png", "10000 x 10000", "2048 x 2048", nullptr, 48, nullptr},
        {"rgb_planes_tall_tiles8k.png", "8000 x 8000", "2048 x 2048", nullptr, 48, nullptr},
        {"rgb_tall_tiles8k_big_big_endian.png", "8000 x 8000", "2048 x 2048", nullptr, 48, nullptr},
        {"grey_narrow_tall_tiles_private_tag.png", "4096 x 4096", "2048 x 2048", nullptr, 64, nullptr},
        {"ycbcr1_tile65520.png", "1 x 1", nullptr, "64 x 64", 16, nullptr},
        {"lab1_tile65520.png", "1 x 1", nullptr, "64 x 64", 16, nullptr},
        {"ycbcr100_tile4096.png", "100 x 100", nullptr, nullptr, 16, nullptr},
        {"lab100_tile4096.png", "100 x 100", nullptr, nullptr, 16, nullptr},
        {"rgb1_planes10k.png", "10000 x 10000", "2048 x 2048", nullptr, 48, nullptr},
        {"grey4_alpha_planes10k.png", "10000 x 10000", "2048 x 2048", nullptr, 48, nullptr},
        {"cmyk2_100_tile4096.png", "100 x 100", nullptr, nullptr, 16, nullptr},
        {"cmyka4_planes6k.png", "6000 x 6000", "2048 x 2048", nullptr, 48, nullptr},
        {"ycbcr_planes1_tile65520.png", "1 x 1", nullptr, "64 x 64", 16, nullptr},
        {"lab_planes1_tile65520.png", "1 x 1", nullptr, "64 x 64", 16, nullptr},
        {"ycbcr_planes100_tile4096.png", "100 x 100", nullptr, nullptr, 16, nullptr},
        {"lab_planes100_tile4096.png", "100 x 100", nullptr, nullptr, 16, nullptr},
        {"lab_planes8k_tile1024.png", "8000 x 8000", "2048 x 2048", nullptr, 80, nullptr},
        {"ycbcr_planes6k.png", "6000 x 6000", "2048 x 2048", nullptr, 48, nullptr},
        {"lab_planes6k.png", "6000 x 6000", "2048 x 2048", nullptr, 48, nullptr},
        {"jpeg_runs_out.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing"},
        {"jpeg_cut.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing"},
        {"lzw_cut.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing"},
        {"rgb1_planes_cut.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing",
         "rgb1_planes_whole.png"},
        {"cmyk2_planes_cut.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing",
         "cmyk2_planes_whole.png"},
        {"lab_planes_tiled_cut.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing",
         "lab_planes_tiled_whole.png"},
        // The rows of the cut tile's row of tiles before the cut are held.
        {"rgb_tall_tiles_cut.png", "600 x 2400", "512 x 2048", nullptr, 32, "its lower part is missing",
         "rgb_tall_tiles_whole.png", 1096},
        {"ycbcr_planes_cut.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing",
         "ycbcr_planes_whole.png"},
        {"lab_planes_cut.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing",
         "lab_planes_whole.png"},
        {"ycbcr_jpeg_planes_cut.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing",
         "ycbcr_jpeg_planes_whole.png"},
        {"ycbcr_jpeg_planes420_tiled_cut.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing",
         "ycbcr_jpeg_planes420_tiled_whole.png"},
        {"ycbcr_planes420_cut.png", "600 x 400", nullptr, nullptr, 32, "its lower part is missing",
         "ycbcr_planes420_whole.png"},
        {"lab_tall_tiles_cut.png", "600 x 2400", "512 x 2048", nullptr, 32, "its lower part is missing",
         "lab_tall_tiles_whole.png", 1096},
        {"ycbcr_jpeg_planes420_tall_tiles_cut.png", "600 x 2400", "512 x 2048", nullptr, 32,
         "its lower part is missing", "ycbcr_jpeg_planes420_tall_tiles_whole.png", 1200},
    };
    // The whole pictures as the engine's picture opener gives them, to compare the damaged ones' rows with.
    std::map<std::string, std::vector<TBpp32>> wholes;
    for (const auto& row : rows) {
        if (!row.told || wholes.count(row.whole)) continue;
        CImage32 image;
        nstring reason;
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.whole);
        ASSERT_TRUE(NOpenImageBounded(&image, path.toStdWString(), GetFileExtLower(path.toStdWString()),
                                      nullptr, nullptr, 0, &reason))
            << QString::fromStdWString(reason).toStdString();
        // The tall tiles' picture is 2400 rows tall, the others 400.
        ASSERT_EQ(image.Width(), kWidth);
        ASSERT_TRUE(image.Height() == kHeight || image.Height() == 2400) << image.Height();
        std::vector<TBpp32>& whole = wholes[row.whole];
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < kWidth; ++x)
                whole.push_back(image.PixelGet(x, y));
    }
    for (const auto& row : rows)
        for (TRoad road : roads) {
            SCOPED_TRACE(std::string(RoadName(road)) + ": " + row.file);
            const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.file);
            QString arrived;
            uint64_t growth = 0;
            const QStringList told = TakeAndListMessages(road, path, row.file, arrived, growth);
            // A layer is never smaller than the document's 64², and the Reference dock shrinks a picture
            // to its limit.
            const char* expected = road == TRoad::kOpenAsLayer && row.layer  ? row.layer
                                   : road == TRoad::kReference && row.shrunk ? row.shrunk
                                                                             : row.arrives;
            EXPECT_EQ(arrived, QLatin1String(expected));
            // The pattern drop keeps some 13 MB of its own whatever the picture (its tile of the pattern
            // and its preview), and the Reference dock a picture shrunk to 2048² (16 MB) beside what the
            // heap kept of the rows before, which a sanitizer's heap doubles.
            const uint64_t roadMB =
                road == TRoad::kPatternDrop || (road == TRoad::kReference && row.shrunk) ? 16 : 0;
            // A sanitizer's allocator also keeps what the road freed in its quarantine, resident, however
            // small the picture: room for it beside the factor. The plain build keeps the bounds exact.
            const uint64_t quarantineMB = shadow > 1 ? 32 : 0;
            EXPECT_LE(growth, (row.peakMB + roadMB) * shadow + quarantineMB) << growth << " MB";
            if (row.told) {
                ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
                EXPECT_TRUE(told[0].contains(QLatin1String(row.told))) << told[0].toStdString();
            } else {
                EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
            }
            if (road == TRoad::kFileOpen && !arrived.isEmpty()) {
                if (row.told) {
                    // The rows held are the picture's, the last row is transparent.
                    const CImageTile32& got = w.AC()->Canvas()->Engine()->ActiveLayer()->Img32();
                    const std::vector<TBpp32>& whole = wholes[row.whole];
                    const bool jpeg = row.file[0] == 'j';
                    int wrong = 0;
                    for (int x = 0; x < kWidth; ++x) {
                        // A JPEG's colour is its codec's, near the samples written inside each block.
                        if (jpeg && (x % 48 < 8 || x % 48 >= 40)) continue;
                        const TBpp32 top = got.PixelGet(x, row.held),
                                     want = whole[size_t(row.held) * kWidth + x];
                        const int tolerance = jpeg ? 48 : 0;
                        if ((top.a != 255 || std::abs(top.r - want.r) > tolerance ||
                             std::abs(top.g - want.g) > tolerance || std::abs(top.b - want.b) > tolerance) &&
                            wrong++ < 3)
                            ADD_FAILURE()
                                << x << ": " << std::hex << top.Word() << " against " << want.Word();
                        if (got.PixelGet(x, got.height - 1).a != 0 && wrong++ < 3)
                            ADD_FAILURE() << x << " in the last row: " << std::hex
                                          << got.PixelGet(x, got.height - 1).Word();
                    }
                    EXPECT_EQ(wrong, 0);
                }
                ASSERT_TRUE(w.AC()->parentWidget()->close());
                QApplication::processEvents();
            }
        }
    // A subsampled colour read a band at a time has the pixels of the library's own reading of the whole
    // picture (ImageMagick shows the stored samples as RGB), its last block of rows too where that block
    // reaches past the picture.
    // Tiles cut at the picture's right and lower edges, the same. So does YCbCr in separate planes,
    // subsampled or of a JPEG codec, whose planes' samples as the library decodes them it converts side by
    // side: in strips of whole blocks of rows, in one uncompressed strip, in tiles.
    const struct
    {
        uint32_t width, height;
        uint16_t across, down;
        uint32_t tile; // 0: one strip
        uint16_t photometric;
        uint16_t planes = 0;       // the compression of separate planes; 0: one plane
        uint32_t rowsPerStrip = 0; // of separate planes in strips
        bool sideBySide = false;   // tiles of separate planes the library converts side by side
    } blocks[] = {{150, 301, 4, 4, 0, PHOTOMETRIC_YCBCR},
                  {151, 300, 2, 2, 0, PHOTOMETRIC_YCBCR},
                  {150, 299, 2, 2, 0, PHOTOMETRIC_YCBCR},
                  {150, 301, 4, 4, 64, PHOTOMETRIC_YCBCR},
                  {151, 99, 2, 2, 32, PHOTOMETRIC_YCBCR},
                  {151, 99, 1, 1, 32, PHOTOMETRIC_CIELAB},
                  {151, 99, 4, 4, 0, PHOTOMETRIC_YCBCR, COMPRESSION_LZW, 8},
                  {151, 99, 4, 2, 0, PHOTOMETRIC_YCBCR, COMPRESSION_NONE, 99},
                  {151, 99, 2, 1, 0, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, 16},
                  {151, 99, 4, 4, 32, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG},
                  // Tiles more than eight bands tall, read a band at a time by readers of their columns: two
                  // columns, the right one cut by the edge, and the last block past the picture.
                  {151, 1101, 2, 2, 1104, PHOTOMETRIC_YCBCR},
                  {1201, 1103, 4, 4, 1104, PHOTOMETRIC_YCBCR},
                  {151, 1101, 1, 1, 1104, PHOTOMETRIC_CIELAB},
                  {1201, 1101, 1, 1, 1104, PHOTOMETRIC_YCBCR, 0, 0, true},
                  {1201, 1101, 2, 2, 1104, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(::testing::Message()
                     << b.width << " x " << b.height << " in blocks of " << b.across << " x " << b.down
                     << ", tiles of " << b.tile << ", planes of " << b.planes);
        const QString name = QStringLiteral("colour_%1_%2_%3_%4_%5_%6_%7_%8.png")
                                 .arg(b.across)
                                 .arg(b.down)
                                 .arg(b.width)
                                 .arg(b.height)
                                 .arg(b.tile)
                                 .arg(b.photometric)
                                 .arg(b.planes)
                                 .arg(int(b.sideBySide));
        const QString path =
            b.planes ? data.root() + QStringLiteral("/") + name
                     : Write(name, b.tile ? ColourInTiles(b.width, b.height, b.tile, b.photometric, b.across,
                                                          b.down, true, b.sideBySide)
                                          : YCbCrInOneStrip({}, b.width, b.height, b.across, b.down, true));
        if (b.planes) {
            ASSERT_TRUE(WriteYCbCrPlanes(path, b.width, b.height, b.across, b.down, b.planes, b.tile,
                                         b.rowsPerStrip));
        }
        std::vector<uint32_t> expected(size_t(b.width) * b.height);
        if (b.planes) {
            expected = YCbCrPlanesAsOnePlane(path, data.root() + QStringLiteral("/twin.tif"));
            ASSERT_EQ(expected.size(), size_t(b.width) * b.height);
        } else {
            // The library's own routine for blocks of 4 x 4 shifts the blocks of a tile the picture's right
            // edge cuts: the same tiles in a picture as wide as they are, their columns inside this one.
            const uint32_t wide = b.tile ? (b.width + b.tile - 1) / b.tile * b.tile : b.width;
            const QString twin = wide == b.width ? path
                                                 : Write(QStringLiteral("twin_") + name,
                                                         ColourInTiles(wide, b.height, b.tile, b.photometric,
                                                                       b.across, b.down, true, b.sideBySide));
            std::vector<uint32_t> all(size_t(wide) * b.height);
            TIFF* tif = TIFFOpen(twin.toLocal8Bit().constData(), "r");
            ASSERT_NE(tif, nullptr);
            ASSERT_TRUE(TIFFReadRGBAImageOriented(tif, wide, b.height, all.data(), ORIENTATION_TOPLEFT, 0));
            TIFFClose(tif);
            for (uint32_t y = 0; y < b.height; ++y)
                std::copy_n(all.begin() + ptrdiff_t(size_t(y) * wide), b.width,
                            expected.begin() + ptrdiff_t(size_t(y) * b.width));
        }
        CImage32 image;
        nstring reason;
        ASSERT_TRUE(NOpenImageBounded(&image, path.toStdWString(), GetFileExtLower(path.toStdWString()),
                                      nullptr, nullptr, 0, &reason))
            << QString::fromStdWString(reason).toStdString();
        ASSERT_EQ(image.Width(), int(b.width));
        ASSERT_EQ(image.Height(), int(b.height));
        int differ = 0;
        for (int y = 0; y < int(b.height); ++y)
            for (int x = 0; x < int(b.width); ++x) {
                const uint32_t e = expected[size_t(y) * b.width + x];
                const TBpp32 p = image.PixelGet(x, y);
                if ((p.a != 255 || p.r != TIFFGetR(e) || p.g != TIFFGetG(e) || p.b != TIFFGetB(e)) &&
                    differ++ < 3)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << p.Word() << " against " << e;
            }
        EXPECT_EQ(differ, 0);
    }
}

// A 64² (or 1024 x 256) TIFF of one sample value in every pixel, written by libtiff: samples of the bits
// (8 or 16 of integers, 32 of floats), format and photometric given (the values as stored, one row's worth
// repeated), optionally premultiplied alpha; then, where asked, its first strip's bytes spoilt.
bool WriteFlatTiff(const QString& path, uint32_t width, uint32_t height, uint16_t bits, uint16_t photometric,
                   uint16_t format, uint16_t compression, const std::vector<float>& pixel, int extra,
                   bool spoilFirstStrip = false)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return false;
    const uint16_t samples = uint16_t(pixel.size());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spoilFirstStrip ? 8u : height);
    if (extra >= 0) {
        const uint16_t kind = uint16_t(extra);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
    for (uint32_t x = 0; x < width; ++x)
        for (uint16_t s = 0; s < samples; ++s) {
            const size_t i = size_t(x) * samples + s;
            if (format == SAMPLEFORMAT_IEEEFP) {
                std::memcpy(row.data() + i * 4, &pixel[s], 4);
            } else if (bits == 16) {
                // A signed value as its two's complement.
                const uint16_t v = uint16_t(int32_t(pixel[s]));
                std::memcpy(row.data() + i * 2, &v, 2);
            } else {
                row[i] = uint8_t(int32_t(pixel[s]));
            }
        }
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    TIFFClose(tif);
    if (!ok || !spoilFirstStrip) return ok;
    tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif) return false;
    const uint64_t at = TIFFGetStrileOffset(tif, 0), count = TIFFGetStrileByteCount(tif, 0);
    TIFFClose(tif);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(qint64(at))) return false;
    return file.write(QByteArray(qsizetype(count), '\xFF')) == qint64(count);
}

// JPEG-compressed YCbCr in separate planes, in tiles and in strips, opens with the colour the library's own
// reading of the file gives: each plane's decoder gives that plane's samples, which are still YCbCr.
TEST_F(PictureRoads, JpegYCbCrInSeparatePlanesOpensWithItsColour)
{
    WriteFiles();
    OpenDocument();
    constexpr int kWidth = 150, kHeight = 140;
    for (const bool tiled : {true, false}) {
        SCOPED_TRACE(tiled ? "tiles" : "strips");
        // A JPEG strip holds whole blocks of rows.
        const TTiffKind kind = {"ycbcr_jpeg_planes",
                                PHOTOMETRIC_YCBCR,
                                8,
                                3,
                                false,
                                COMPRESSION_JPEG,
                                tiled,
                                true,
                                ORIENTATION_TOPLEFT,
                                false,
                                SAMPLEFORMAT_UINT,
                                16};
        const QString path = data.root() + QStringLiteral("/ycbcr_jpeg_planes_%1.png").arg(int(tiled));
        ASSERT_TRUE(WriteTiff(path, kind, kWidth, kHeight));
        std::vector<uint32_t> expected(size_t(kWidth) * kHeight);
        {
            TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
            ASSERT_NE(tif, nullptr);
            ASSERT_TRUE(
                TIFFReadRGBAImageOriented(tif, kWidth, kHeight, expected.data(), ORIENTATION_TOPLEFT, 0));
            TIFFClose(tif);
        }
        ASSERT_EQ(Take(TRoad::kFileOpen, path), QStringLiteral("%1 x %2").arg(kWidth).arg(kHeight));
        const CImageTile32& layer = w.AC()->Canvas()->Engine()->ActiveLayer()->Img32();
        int differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const TBpp32 p = layer.PixelGet(x, y);
                const uint32_t e = expected[size_t(y) * kWidth + x];
                if ((p.a != 255 || p.r != TIFFGetR(e) || p.g != TIFFGetG(e) || p.b != TIFFGetB(e)) &&
                    differ++ < 3)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << p.Word() << " against " << e;
            }
        EXPECT_EQ(differ, 0);
        ASSERT_TRUE(w.AC()->parentWidget()->close());
        QApplication::processEvents();
    }
}

// What the file's samples mean reaches the picture: a flat PackBits strip compressed to its codec's best
// (1024 x 256 in 4 KB) is sound, not damage; floating-point grey of min-is-white is inverted (0.25 shows as
// 191) and premultiplied floating-point colour is made straight (0.25 at alpha 0.5 is 128); signed integer
// samples run from black at their least to white at their greatest (-1 of 8 bits is 127, where it was read
// as the unsigned 255, and -32768, 0 and 32767 of 16 bits are 0, 128 and 255, where they were 128, 0 and
// 127); a file whose very first strip is spoilt is refused, not opened as a clear picture missing its lower
// part.
TEST_F(PictureRoads, ATiffsSamplesArriveAsTheyAreMeant)
{
    WriteFiles();
    OpenDocument();
    const struct
    {
        const char* name;
        uint32_t width, height;
        uint16_t bits, photometric, format, compression;
        std::vector<float> pixel;
        int extra;
        bool spoil;
        uint32_t shown; // the pixel that arrives; 0: refused
    } rows[] = {
        {"packbits_flat",
         1024,
         256,
         8,
         PHOTOMETRIC_MINISBLACK,
         SAMPLEFORMAT_UINT,
         COMPRESSION_PACKBITS,
         {77},
         -1,
         false,
         0xFF4D4D4D},
        {"float_min_is_white",
         64,
         64,
         32,
         PHOTOMETRIC_MINISWHITE,
         SAMPLEFORMAT_IEEEFP,
         COMPRESSION_NONE,
         {0.25f},
         -1,
         false,
         0xFFBFBFBF},
        {"float_premultiplied",
         64,
         64,
         32,
         PHOTOMETRIC_RGB,
         SAMPLEFORMAT_IEEEFP,
         COMPRESSION_ADOBE_DEFLATE,
         {0.25f, 0.25f, 0.25f, 0.5f},
         EXTRASAMPLE_ASSOCALPHA,
         false,
         0x80808080},
        {"signed8_grey",
         64,
         64,
         8,
         PHOTOMETRIC_MINISBLACK,
         SAMPLEFORMAT_INT,
         COMPRESSION_NONE,
         {-1},
         -1,
         false,
         0xFF7F7F7F},
        {"signed16_rgb",
         64,
         64,
         16,
         PHOTOMETRIC_RGB,
         SAMPLEFORMAT_INT,
         COMPRESSION_ADOBE_DEFLATE,
         {-32768, 0, 32767},
         -1,
         false,
         0xFF0080FF},
        {"signed8_cmyk",
         64,
         64,
         8,
         PHOTOMETRIC_SEPARATED,
         SAMPLEFORMAT_INT,
         COMPRESSION_LZW,
         {-128, 127, 0, -128},
         -1,
         false,
         0xFFFF007F},
        {"spoilt_first_strip",
         64,
         64,
         8,
         PHOTOMETRIC_MINISBLACK,
         SAMPLEFORMAT_UINT,
         COMPRESSION_LZW,
         {77},
         -1,
         true,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = data.root() + QStringLiteral("/%1.png").arg(QLatin1String(row.name));
        ASSERT_TRUE(WriteFlatTiff(path, row.width, row.height, row.bits, row.photometric, row.format,
                                  row.compression, row.pixel, row.extra, row.spoil));
        QString arrived;
        uint64_t growth = 0;
        const QStringList told = TakeAndListMessages(TRoad::kFileOpen, path, row.name, arrived, growth);
        if (!row.shown) {
            EXPECT_TRUE(arrived.isEmpty()) << arrived.toStdString();
            ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(told[0].contains(QLatin1String("could not be read as a picture")))
                << told[0].toStdString();
            continue;
        }
        EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
        ASSERT_EQ(arrived, QStringLiteral("%1 x %2").arg(row.width).arg(row.height));
        const CImageTile32& layer = w.AC()->Canvas()->Engine()->ActiveLayer()->Img32();
        EXPECT_EQ(layer.PixelGet(int(row.width) - 1, int(row.height) - 1).Word(), row.shown)
            << std::hex << layer.PixelGet(int(row.width) - 1, int(row.height) - 1).Word();
        ASSERT_TRUE(w.AC()->parentWidget()->close());
        QApplication::processEvents();
    }
}

#if KV_ADDRESS_SPACE_CAPPABLE

constexpr char kLimitFolderVariable[] = "KV_PICTURE_ROADS_LIMIT_FOLDER";
// The room the child's address space is given above what it uses once the window stands.
constexpr uint64_t kRoomMB = 768;

// The child's run: only the test below starts it. It gives each bomb to its road with the address space
// capped kRoomMB above what the process maps as the bomb comes, and prints what each message box said, then
// that it lives.
TEST_F(PictureRoads, DISABLED_BombsUnderAnAddressSpaceLimit)
{
    const QString dir = qEnvironmentVariable(kLimitFolderVariable);
    ASSERT_FALSE(dir.isEmpty()) << "started without its folder";
    WriteFiles();
    OpenDocument();
    QApplication::processEvents();
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &unlimited), 0);
    // A PSD header declaring 300000² (360 GB flat) through File > Open, and the roads' bombs.
    QByteArray header("8BPS\0\1\0\0\0\0\0\0\0\4", 14);
    for (uint32_t v : {300000u, 300000u})
        for (int i = 3; i >= 0; --i)
            header.append(char(v >> (8 * i)));
    header.append(QByteArray("\0\x08\0\x03", 4));
    const QString psd = Write(QStringLiteral("huge_canvas.psd"), header);
    const struct
    {
        int road; // -1: File > Open
        const char* file;
    } rows[] = {
        // Refused ones, and ones that are taken and then drawn under the same cap.
        {-1, "huge_canvas.psd"},
        {int(TRoad::kPatternDrop), "doc16k.qvp"},
        {int(TRoad::kReference), "black16k.png"},
        {int(TRoad::kReference), "doc16k.qvp"},
        {int(TRoad::kLayerDrop), "rle16k.bmp"},
        {int(TRoad::kPatternDrop), "black16k.png"},
    };
    for (const auto& row : rows) {
        const QString path = data.root() + QStringLiteral("/") + QLatin1String(row.file);
        modal.clearSeen();
        // Each bomb meets the same room, whatever the rows before it left mapped.
        ASSERT_TRUE(vesk::test::CapAddressSpace(kRoomMB << 20));
        if (row.road < 0) {
            w.updateMenus();
            modal.chooseFile(path);
            w.form()->action_FileOpen->trigger();
        } else {
            Take(TRoad(row.road), path);
        }
        // What the road made is drawn, and its message boxes closed, inside the cap too.
        QApplication::processEvents();
        ASSERT_EQ(setrlimit(RLIMIT_AS, &unlimited), 0);
        modal.clearAnswers();
        for (const vesk::test::TModalSeen& seen : modal.seen())
            if (seen.className == QLatin1String("QMessageBox"))
                std::printf(
                    "MESSAGE %s\n",
                    QString(seen.text).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8().constData());
        QApplication::processEvents();
    }
    std::printf("ALIVE\n");
    std::fflush(stdout);
}

// Under an address-space limit (ulimit -v) the memory a refusal names as free is the limit's room, not the
// machine's; a bomb that needs more is refused with its size, and no allocation or thread that the limit
// refuses ends the program.
TEST_F(PictureRoads, AnAddressSpaceLimitIsHonouredAndEndsNoRead)
{
    const vesk::test::TChildResult child =
        RunChildTest("DISABLED_BombsUnderAnAddressSpaceLimit", kLimitFolderVariable, 240000);
    ASSERT_TRUE(child.finished);
    const QString output = QString::fromUtf8(child.out);
    EXPECT_EQ(child.exitCode, 0) << output.toStdString() << child.err.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nALIVE\n"))) << output.toStdString();
    QStringList messages;
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("MESSAGE "))) messages << line.mid(8);
    // The two that cannot fit are refused naming their size; every refusal's free memory is within the room.
    const QRegularExpression refusal(
        QStringLiteral("needs at least (\\d+) MB of memory, and only (\\d+) MB are free"));
    int refused = 0;
    for (const QString& m : messages) {
        const QRegularExpressionMatch match = refusal.match(m);
        if (!match.hasMatch()) continue;
        ++refused;
        EXPECT_LE(match.captured(2).toLongLong(), qint64(kRoomMB)) << m.toStdString();
        EXPECT_GT(match.captured(1).toLongLong(), match.captured(2).toLongLong()) << m.toStdString();
    }
    EXPECT_GE(refused, 2) << messages.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(messages.filter(QStringLiteral("huge_canvas.psd")).size() == 1)
        << messages.join('\n').toStdString();
    EXPECT_TRUE(messages.filter(QStringLiteral("doc16k.qvp")).size() >= 1)
        << messages.join('\n').toStdString();
}

constexpr char kNoThreadFolderVariable[] = "KV_PICTURE_ROADS_NO_THREAD_FOLDER";

// The child's run: from the first paint on no thread can start (a new one needs a stack of 1 GB, and the
// address space is capped 512 MB above what the window uses), and the window is painted, a picture opened,
// and the window grown tall and painted again, as a painter who maximises the window after a huge document
// has taken the process's memory; then a page-store document is opened through File > Open. It prints the
// pixel the document was saved with, whether a thread still starts, the messages, what opened and that it
// lives.
TEST_F(PictureRoads, DISABLED_RepaintWhereNoThreadCanStart)
{
    ASSERT_FALSE(qEnvironmentVariable(kNoThreadFolderVariable).isEmpty()) << "started without its folder";
    Write(QStringLiteral("small.png"), GreyPng1(900, 700, Noise));
    const QString qvz = data.root() + QStringLiteral("/page.qvz");
    uint32_t want = 0;
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(900, 700, kLayer32Bpp);
        CImageTile32& img = doc.LayerAt(0)->Img32();
        for (int y = 0; y < 700; y += 3)
            for (int x = 0; x < 900; x += 8)
                img.PixelSet(x, y, TBpp32(uint8_t(x), uint8_t(y), 0x40, 0xFF));
        doc.LayerAt(0)->OnUpdate(false);
        want = img.PixelGet(448, 351).Word();
        PXVSaveInfo info;
        ASSERT_TRUE(SaveAsPXVWithoutAttach(&doc, qvz.toStdWString(), &info));
    }
    std::printf("WANT %08x\n", unsigned(want));
    ASSERT_TRUE(vesk::test::GiveNewThreadsHugeStacks());
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &unlimited), 0);
    constexpr uint64_t kRoom = uint64_t(512) << 20;
    ASSERT_TRUE(vesk::test::CapAddressSpace(kRoom));
    std::printf("THREADS %s\n", vesk::test::NoThreadStarts() ? "REFUSED" : "START");
    std::fflush(stdout);
    QApplication::processEvents();
    OpenDocument();
    QApplication::processEvents();
    w.resize(1000, 1900);
    w.repaint();
    QApplication::processEvents();
    // A page-store document whose pyramids its reader hands to the CPU pool, which has no worker to give.
    // It meets the room the window had: the toolkit's workers took address space for their own heaps as
    // they painted.
    ASSERT_TRUE(vesk::test::CapAddressSpace(kRoom));
    modal.clearSeen();
    w.updateMenus();
    modal.chooseFile(qvz);
    w.form()->action_FileOpen->trigger();
    QApplication::processEvents();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &unlimited), 0);
    modal.clearAnswers();
    for (const vesk::test::TModalSeen& seen : modal.seen())
        if (seen.className == QLatin1String("QMessageBox"))
            std::printf("MESSAGE %s\n",
                        QString(seen.text).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8().constData());
    const CDovidEngine* opened = w.AC() && w.AC()->Canvas() ? w.AC()->Canvas()->Engine() : nullptr;
    if (opened && QString::fromStdWString(opened->FileName()).endsWith(QStringLiteral("page.qvz")))
        std::printf("QVZ %d layers, pixel %08x\n", opened->LayerCount(),
                    unsigned(opened->LayerAt(0)->Img32().PixelGet(448, 351).Word()));
    std::printf("ALIVE\n");
    std::fflush(stdout);
}

// A window that paints while no thread can start is painted, however many parts the toolkit cuts its
// large fills into: the workers it shares them among stand from the start, and no repaint waits for ever
// on one that cannot be made. A page-store document whose reader would hand its stages to pools that have
// no worker and can make none opens all the same.
TEST_F(PictureRoads, ARepaintWhereNoThreadCanStartFinishes)
{
    const vesk::test::TChildResult child =
        RunChildTest("DISABLED_RepaintWhereNoThreadCanStart", kNoThreadFolderVariable, 120000);
    ASSERT_TRUE(child.finished) << "the child's repaint never finished: " << child.out.toStdString();
    const QString output = QString::fromUtf8(child.out);
    EXPECT_EQ(child.exitCode, 0) << output.toStdString() << child.err.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nTHREADS REFUSED\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nALIVE\n"))) << output.toStdString();
    // The page-store document opened whole, its stages run on the reading thread, and nothing was said.
    const QRegularExpressionMatch want = QRegularExpression(QStringLiteral("\nWANT (\\w+)\n")).match(output);
    ASSERT_TRUE(want.hasMatch()) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nQVZ 1 layers, pixel %1\n").arg(want.captured(1))))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("\nMESSAGE "))) << output.toStdString();
}

#endif

#ifdef KV_FAILING_MALLOC

constexpr char kRefusedFolderVariable[] = "KV_PICTURE_ROADS_REFUSED_FOLDER";

int HeldSlots(const CDovidViewGPU& gpu)
{
    int held = 0;
    for (int i = 0; i < gpu.SlotNum(); ++i)
        held += gpu.SlotImage(i) != nullptr;
    return held;
}

// The child's run, with the failing allocator preloaded to refuse the blocks image memory is carved from: a
// picture opened and drawn in a small window, then every tile the image memory can still give taken, and
// the view zoomed in and drawn, and drawn again once that memory is back. It prints the slots that hold a
// tile of another size, the tiles the refused redraw placed, how many pixels of the last drawing differ from
// the same view drawn afresh, and that it lives.
TEST_F(PictureRoads, DISABLED_RedrawWhileViewTilesAreRefused)
{
    const QString dir = qEnvironmentVariable(kRefusedFolderVariable);
    ASSERT_FALSE(dir.isEmpty()) << "started without its folder";
    const auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "kv_failing_malloc_arm"));
    ASSERT_NE(arm, nullptr) << "started without the failing allocator";
    // Few enough tiles that the redraw renders them on this thread.
    w.resize(420, 360);
    Write(QStringLiteral("small.png"), GreyPng1(900, 700, Noise));
    OpenDocument();
    QApplication::processEvents();
    VormelCanvas* canvas = w.AC()->Canvas();
    CDovidView* view = canvas->View();
    CDovidViewGPU& gpu = *view->GPU();
    canvas->OnUpdateView();
    const auto badSlots = [&gpu] {
        int bad = 0;
        for (int i = 0; i < gpu.SlotNum(); ++i)
            if (const CImage32* tile = gpu.SlotImage(i))
                bad +=
                    tile->Width() != CDovidViewGPU::kTileSize || tile->Height() != CDovidViewGPU::kTileSize;
        return bad;
    };
    const auto snapshot = [view] {
        const CImageView& shown = *view->View();
        std::vector<uint32_t> out;
        for (int y = 0; y < shown.Height(); y += 5)
            for (int x = 0; x < shown.Width(); x += 5)
                out.push_back(shown.PixelGet(x, y).Word());
        return out;
    };
    const int held = HeldSlots(gpu);
    std::vector<std::unique_ptr<CImage32>> taken;
    taken.reserve(1 << 16);
    arm();
    // The tiles this thread's image memory can still give without a new block.
    while (taken.size() < taken.capacity()) {
        try {
            auto tile = std::make_unique<CImage32>(CDovidViewGPU::kTileSize, CDovidViewGPU::kTileSize);
            if (tile->Width() != CDovidViewGPU::kTileSize) break;
            taken.push_back(std::move(tile));
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    // Zoomed in far enough that the tiles are of another level than any the cache holds.
    for (int k = 0; k < 3; ++k) {
        w.updateMenus();
        w.form()->action_ViewZoomIn->trigger();
    }
    canvas->OnUpdateView();
    QApplication::processEvents();
    std::printf("REFUSED %d bad, %d placed, %zu taken\n", badSlots(), HeldSlots(gpu) - held, taken.size());
    qputenv("KV_FAILING_MALLOC_SIZE", "0");
    arm();
    taken.clear();
    canvas->OnUpdateView();
    const std::vector<uint32_t> later = snapshot();
    const int placed = HeldSlots(gpu) - held;
    gpu.Clear();
    canvas->OnUpdateView();
    const std::vector<uint32_t> afresh = snapshot();
    size_t differ = later.size() != afresh.size();
    for (size_t k = 0; k < later.size() && k < afresh.size(); ++k)
        differ += later[k] != afresh[k];
    std::printf("AGAIN %d bad, %d placed, %zu of %zu differ\n", badSlots(), placed, differ, later.size());
    std::printf("ALIVE\n");
    std::fflush(stdout);
}

// A redraw that cannot have the memory of a view tile draws what it can and leaves the rest missing, never
// a tile of another size and never the program's end; the next redraw, with the memory back, draws the view
// whole.
TEST_F(PictureRoads, ARedrawRefusedItsTilesGoesOnAndDrawsThemLater)
{
    const vesk::test::TChildResult child = RunChildTest(
        "DISABLED_RedrawWhileViewTilesAreRefused", kRefusedFolderVariable, 120000,
        {std::string("LD_PRELOAD=") + KV_FAILING_MALLOC,
         "KV_FAILING_MALLOC_SIZE=" + std::to_string(tile_allocator::kSegmentSize),
         "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS").toStdString() + ":verify_asan_link_order=0"});
    ASSERT_TRUE(child.finished);
    const QString output = QString::fromUtf8(child.out);
    EXPECT_EQ(child.exitCode, 0) << output.toStdString() << child.err.toStdString();
    EXPECT_TRUE(
        output.contains(QRegularExpression(QStringLiteral("\nREFUSED 0 bad, 0 placed, \\d+ taken\n"))))
        << output.toStdString();
    EXPECT_TRUE(output.contains(
        QRegularExpression(QStringLiteral("\nAGAIN 0 bad, [1-9]\\d* placed, 0 of [1-9]\\d* differ\n"))))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nALIVE\n"))) << output.toStdString();
}

#endif

} // namespace
