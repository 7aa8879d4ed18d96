// Documents whose layer mask or bitmap material is stored in the row layout, a zlib entry inflated whole
// before a row is read, through File > Open with little memory left: the rows are taken from the open's
// budget before they are made, so that one the memory left cannot hold refuses the document as memory
// that is short, naming its canvas and what it needs, with no document left and next to nothing grown;
// never a document whose mask or material is dropped as damaged.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <zlib.h>

#include "app/shell/main_window.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/shell/room_opens.h"
#include "tests/app/support/memory_said.h"
#include "tests/support/child_process.h"
#include "tests/support/process_memory.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

enum class TElement { kMask, kMaterial };

// A zlib entry named name of height row records (a row number and the row of width pixels of depth bits,
// every byte 0x80), appended to the container at path: a few hundred kilobytes that inflate to
// height * (4 + row bytes). Deflated a row at a time, so that the test never holds the rows whole.
void AppendRowsEntry(const std::string& path, const char* name, int width, int height, int depth)
{
    const int64_t rowBytes = CDovidFileQVI::RowLayoutBytes(width, depth);
    std::vector<uint8_t> record(size_t(4 + rowBytes), 0x80);
    std::vector<uint8_t> packed;
    std::vector<uint8_t> chunk(1 << 16);
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 1), Z_OK);
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        if (!last) {
            for (int b = 0; b < 4; ++b)
                record[size_t(b)] = uint8_t(uint32_t(y) >> (8 * b));
            z.next_in = record.data();
            z.avail_in = uInt(record.size());
        }
        int r = Z_OK;
        do {
            z.next_out = chunk.data();
            z.avail_out = uInt(chunk.size());
            r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (z.avail_out == 0 || (last && r != Z_STREAM_END));
    }
    deflateEnd(&z);
    TPackerHeader header;
    ASSERT_TRUE(CPackerEncode::InitHeader(header, name, 1));
    header.storedSize = int32_t(packed.size());
    header.rawSize = int32_t(int64_t(height) * (4 + rowBytes));
    header.recordSize = uint32_t(packed.size()) + kPackerHeaderSize;
    FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(&header, sizeof header, 1, f), 1u);
    EXPECT_EQ(std::fwrite(packed.data(), 1, packed.size(), f), packed.size());
    EXPECT_EQ(std::fclose(f), 0);
}

std::string ReadText(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
}

void WriteText(const QString& path, const std::string& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(QByteArray::fromStdString(text)), qint64(text.size()));
}

// A document of one empty colour layer of width x height with a mask of its size, or a bitmap material of
// its size, whose pixels are stored in the row layout as the older writers stored them: the pair written by
// our own writer with an empty mask (or a small material), its companion then written again with the
// layer's own tile block and the element's rows, and the element made to say so. Leaves base.qvi with
// base.qvibin and base.qvp; returns the two documents' paths.
std::vector<QString> ElementRowsDocuments(const QString& base, TElement element, int width, int height)
{
    const std::string qvi = (base + ".qvi").toStdString();
    const std::string bin = (base + ".qvibin").toStdString();
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(width, height, kLayer32Bpp);
        CDovidLayer* layer = doc.LayerAt(0);
        if (element == TElement::kMask) {
            EXPECT_NE(layer->CreateMask(width, height, CDovidLayerProp::kOpLayer), nullptr);
        } else {
            CImage32 small;
            EXPECT_TRUE(small.Resize(64, 64));
            layer->Overlay().AddImg(small, CDovidLayerOverlayProp(), false);
        }
        CQVISaveInfo info;
        EXPECT_TRUE(CDovidFileQVI::Save(&doc, utf8_to_nstring(qvi), &info));
        CPackerEncode container;
        EXPECT_TRUE(container.Open(utf8_to_nstring(bin)));
        EXPECT_TRUE(CDovidFileQVI::SaveLayerBinary(container, CDovidFileQVI::kBinTiles,
                                                   CDovidFileQVI::LayerImageEntry(0), layer, &info));
        EXPECT_TRUE(container.Save());
    }
    std::string text = ReadText(base + ".qvi");
    if (element == TElement::kMask) {
        AppendRowsEntry(bin, CDovidFileQVI::LayerMaskEntry(0).c_str(), width, height, 16);
        const size_t mask = text.find("<LayerMask ");
        const size_t kind = text.find("binType=\"2\"", mask);
        EXPECT_NE(mask, std::string::npos);
        EXPECT_NE(kind, std::string::npos);
        if (kind != std::string::npos) text.replace(kind, 11, "binType=\"1\"");
    } else {
        AppendRowsEntry(bin, CDovidFileQVI::LayerOverlayEntry(0, 0).c_str(), width, height, 32);
        const size_t material = text.find("<Material ");
        const std::string small = "width=\"64\" height=\"64\"";
        const size_t size = text.find(small, material);
        EXPECT_NE(material, std::string::npos);
        EXPECT_NE(size, std::string::npos);
        if (size != std::string::npos)
            text.replace(size, small.size(),
                         "width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"");
    }
    WriteText(base + ".qvi", text);
    EXPECT_TRUE(CDovidFileQVP::Merge(utf8_to_nstring(qvi), utf8_to_nstring(bin),
                                     utf8_to_nstring((base + ".qvp").toStdString())));
    return {base + ".qvi", base + ".qvp"};
}

// The first open of a process starts what every open uses (its workers, the file dialog): a small pair
// opened and closed beforehand, so that each room a test gives next is the open's own.
void OpenAndCloseSmallDocuments(CActionCheck& h, const QString& folder)
{
    for (const QString& path : ElementRowsDocuments(folder + "/small", TElement::kMask, 256, 256)) {
        h.answers().clearSeen();
        h.answers().chooseFile(path);
        h.use(A::action_FileOpen);
        ASSERT_EQ(Messages(h), std::vector<std::string>{});
        h.use(A::action_FileClose);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        h.settle();
    }
}

// A mask of 12000 x 10000 whose rows inflate to 229 MB, opened with 200 MB of room and with 280 MB (the
// rows fit there, but not beside the share the open leaves to the window, which goes on drawing while the
// refusal is counted), and a bitmap material of 7000 x 7000 whose rows inflate to 188 MB beside the 252 MB
// its image and pyramid are declared to keep, opened with 440 MB: File > Open of the single file and of its
// pair refuses the document as memory that is short, naming its canvas and a need past what is free, leaves
// no document and grows by far less than the rows; the mask or material is not dropped as damaged and the
// program does not fall out of the open.
TEST_F(ActionCheck, AMaskOrMaterialInRowsPastTheFreeMemoryIsRefusedAsMemory)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseSmallDocuments(*this, folder()));
    const struct
    {
        const char* what;
        TElement element;
        int width, height;
        uint64_t roomMB;
    } cases[] = {
        {"mask", TElement::kMask, 12000, 10000, 200},
        {"mask-beside-the-window", TElement::kMask, 12000, 10000, 280},
        {"material", TElement::kMaterial, 7000, 7000, 440},
    };
    for (const auto& c : cases) {
        const int depth = c.element == TElement::kMask ? 16 : 32;
        const int64_t rowsMB =
            (int64_t(c.height) * (4 + CDovidFileQVI::RowLayoutBytes(c.width, depth))) >> 20;
        const QString canvasSize = QStringLiteral("%1 × %2").arg(c.width).arg(c.height);
        for (const QString& path :
             ElementRowsDocuments(folder() + "/" + c.what, c.element, c.width, c.height)) {
            SCOPED_TRACE(path.toStdString());
            ASSERT_LT(QFile(path).size(), 2 << 20);
            const size_t documents = window().Children().size();
            answers().clearSeen();
            answers().chooseFile(path);
            GiveBackFreedMemory();
            ASSERT_TRUE(ResetPeakMemory());
            const int64_t resident = StatusKiB("VmRSS");
            {
                const TAddressSpaceAbove limit(c.roomMB << 20);
                use(A::action_FileOpen);
            }
            const int64_t grownMB = (StatusKiB("VmHWM") - resident) >> 10;
            const std::vector<std::string> told = Messages(*this);
            EXPECT_EQ(window().Children().size(), documents);
            if (window().Children().size() != documents) {
                use(A::action_FileClose);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                settle();
            }
            // Under a sanitizer, blocks freed before the room was set wait in its allocator's quarantine and
            // go back to the system during the open: the room grows past what was set, and the refusal's
            // count of what the document needs may then inflate the rows there, beside the share it leaves.
            if (kShadowFactor == 1) {
                EXPECT_LT(grownMB, rowsMB / 4) << "the rows were inflated in the open: grew " << grownMB
                                               << " MB, the rows are " << rowsMB;
            }
            EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
            if (told.size() != 1) continue;
            const QString said = QString::fromStdString(told[0]);
            EXPECT_TRUE(said.startsWith(path + " could not be opened: its picture of " + canvasSize +
                                        " pixels needs at least "))
                << told[0];
            const TMemorySaid sizes = MemorySaid(said);
            ASSERT_TRUE(sizes.found) << told[0];
            // A need a byte past what is free reads as the same whole MB.
            EXPECT_GE(sizes.needMB, sizes.freeMB) << told[0];
            // The rows inflated beside what the element keeps: the material's image and pyramid (252 MB).
            EXPECT_GE(sizes.needMB, rowsMB + (c.element == TElement::kMaterial ? 252 : 0)) << told[0];
            EXPECT_LT(sizes.freeMB, int64_t(c.roomMB));
        }
    }
}

} // namespace

namespace {

// A bitmap material of 7000 x 7000 in rows on the one layer of its size, in a single file: besides its rows
// (187 MB) inflated beside its image and pyramid (252 MB), the open draws it into the layer's material image
// where it lies (a quarter of the layer, its centre at the corner) with that image's pyramid. Through File >
// Open in rooms of 480 to 580 MB, each refusal names one need, past what was free (not a figure a MB past
// what was free, which followed the room), and in a room of that need and a band the document opens with
// its material.
TEST_F(ActionCheck, AMaterialInRowsNamesOneNeedInEveryRoomAndOpensInARoomOfIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseSmallDocuments(*this, folder()));
    const QString path = ElementRowsDocuments(folder() + "/material", TElement::kMaterial, 7000, 7000)[1];
    const auto openWithin = [&](uint64_t roomMB) {
        answers().clearSeen();
        answers().chooseFile(path);
        GiveBackFreedMemory();
        const TAddressSpaceAbove limit(roomMB << 20);
        use(A::action_FileOpen);
    };
    ASSERT_NO_FATAL_FAILURE(RefusedInEveryRoomThenOpens(*this, {480, 540, 580}, openWithin));
    ASSERT_NE(engine(), nullptr);
    ASSERT_EQ(engine()->LayerAt(0)->Overlay().Count(), 1);
    const CDovidLayerOverlayData* material = engine()->LayerAt(0)->Overlay().Item(0);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->img.width, 7000);
    EXPECT_EQ(material->img.PixelGet(6999, 6999).Word(), 0x80808080u);
}

#ifdef KV_FAILING_MALLOC

constexpr char kRefusedOpenFile[] = "KV_NATIVE_REFUSED_OPEN_FILE";

// The child's run, with the failing allocator preloaded: File > Open of the file its variable names, the
// allocator armed for the while of the open. It prints what each message box said and how many documents
// the open added.
TEST_F(ActionCheck, DISABLED_NativeOpenWhileAnAllocationIsRefused)
{
    const QString path = qEnvironmentVariable(kRefusedOpenFile);
    ASSERT_FALSE(path.isEmpty()) << "started without its file";
    const auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "kv_failing_malloc_arm"));
    ASSERT_NE(arm, nullptr) << "started without the failing allocator";
    const size_t documents = window().Children().size();
    answers().clearSeen();
    answers().chooseFile(path);
    arm();
    use(A::action_FileOpen);
    qputenv("KV_FAILING_MALLOC_SIZE", "0");
    arm();
    for (const std::string& text : Messages(*this))
        std::printf("MESSAGE %s\n", QString::fromStdString(text).replace('\n', '|').toUtf8().constData());
    std::printf("DOCUMENTS %d\n", int(window().Children().size() - documents));
    std::fflush(stdout);
}

// The bytes zlib asks for first when it starts to inflate: its state, which no other allocation of an open
// is the size of.
size_t InflateStateBytes()
{
    struct TFirst
    {
        static voidpf Alloc(voidpf opaque, uInt items, uInt size)
        {
            auto* first = static_cast<size_t*>(opaque);
            if (*first == 0) *first = size_t(items) * size;
            return std::calloc(items, size);
        }
        static void Free(voidpf, voidpf p) { std::free(p); }
    };
    size_t first = 0;
    z_stream z{};
    z.zalloc = &TFirst::Alloc;
    z.zfree = &TFirst::Free;
    z.opaque = &first;
    EXPECT_EQ(inflateInit(&z), Z_OK);
    inflateEnd(&z);
    return first;
}

// A description and its companion of 512 x 512 whose second layer is painted a colour a pixel (16 tiles, each
// a zlib record of the tile block our writer stores) read while the machine has no memory for the entry's
// payload, or for the state zlib inflates a record with: File > Open refuses the document as memory that ran
// out (no document, the words saying so), never a document whose layer is missing as if damaged.
// With every allocation given, the same file opens whole and silently.
TEST_F(ActionCheck, MemoryThatRunsOutWhileALayerDecodesRefusesTheOpenAsMemory)
{
    const QString path = folder() + "/painted.qvi";
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(512, 512, kLayer32Bpp);
        CDovidLayer* layer = doc.AddLayer32(false, false);
        ASSERT_NE(layer, nullptr);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                layer->Img32().PixelSet(x, y, TBpp32(uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255));
        CQVISaveInfo info;
        ASSERT_TRUE(CDovidFileQVI::Save(&doc, path.toStdWString(), &info));
    }
    CPackerDecode companion;
    ASSERT_TRUE(companion.Open(utf8_to_nstring((folder() + "/painted.qvibin").toStdString())));
    TPackerHeader header{};
    ASSERT_TRUE(companion.GetHeader(CDovidFileQVI::LayerImageEntry(1).c_str(), header));
    const struct
    {
        const char* what;
        size_t refused;
    } cases[] = {
        {"nothing refused", 0},
        {"the entry's payload", size_t(header.rawSize)},
        {"zlib's state", InflateStateBytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.refused == 0 || c.refused > 1024) << c.refused;
        const QString dir = folder() + "/child" + QString::number(c.refused);
        ASSERT_TRUE(QDir().mkpath(dir + "/tmp"));
        const TChildResult child = RunChild(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=ActionCheck.DISABLED_NativeOpenWhileAnAllocationIsRefused")},
            120000,
            {std::string(kRefusedOpenFile) + "=" + path.toStdString(), "QT_QPA_PLATFORM=offscreen",
             "TMPDIR=" + dir.toStdString() + "/tmp", "HOME=" + dir.toStdString(),
             std::string("LD_PRELOAD=") + KV_FAILING_MALLOC,
             "KV_FAILING_MALLOC_SIZE=" + std::to_string(c.refused),
             "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS").toStdString() +
                 ":verify_asan_link_order=0"});
        ASSERT_TRUE(child.finished);
        const QString output = QString::fromUtf8(child.out);
        EXPECT_EQ(child.exitCode, 0) << output.toStdString() << child.err.toStdString();
        QStringList messages;
        for (const QString& line : output.split('\n'))
            if (line.startsWith(QStringLiteral("MESSAGE "))) messages << line.mid(8);
        if (c.refused == 0) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("\nDOCUMENTS 1\n"))) << output.toStdString();
            continue;
        }
        ASSERT_EQ(messages.size(), 1) << output.toStdString();
        // The document's count (a few MB) fits what is free: the words say the memory ran out, naming no
        // need just past what was free.
        EXPECT_EQ(messages[0], Trans_StrMain(870).arg(QDir::toNativeSeparators(path)))
            << messages[0].toStdString();
        EXPECT_FALSE(messages[0].contains(Trans_StrChild(11))) << messages[0].toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("\nDOCUMENTS 0\n"))) << output.toStdString();
    }
}

#endif

} // namespace
