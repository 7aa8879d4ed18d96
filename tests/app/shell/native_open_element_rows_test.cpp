// Documents whose layer mask or bitmap material is stored in the row layout, a zlib entry inflated whole
// before a row is read, through File > Open with little memory left: the rows are taken from the open's
// budget before they are made, so that one the memory left cannot hold refuses the document as memory
// that is short, naming its canvas and what it needs, with no document left and next to nothing grown;
// never a document whose mask or material is dropped as damaged.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/support/memory_said.h"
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

// A mask of 12000 x 10000 whose rows inflate to 229 MB, opened with 200 MB of room and with 280 MB (the
// rows fit there, but not beside the share the open leaves to the window, which goes on drawing while the
// refusal is counted), and a bitmap material of 7000 x 7000 whose rows inflate to 188 MB beside the 252 MB
// its image and pyramid are declared to keep, opened with 440 MB: File > Open of the single file and of its
// pair refuses the document as memory that is short, naming its canvas and a need past what is free, leaves
// no document and grows by far less than the rows; the mask or material is not dropped as damaged and the
// program does not fall out of the open.
TEST_F(ActionCheck, AMaskOrMaterialInRowsPastTheFreeMemoryIsRefusedAsMemory)
{
    // The first open of the process starts what every open uses (its workers, the file dialog): done once
    // beforehand, so that each room below is the open's own.
    for (const QString& path : ElementRowsDocuments(folder() + "/small", TElement::kMask, 256, 256)) {
        answers().clearSeen();
        answers().chooseFile(path);
        use(A::action_FileOpen);
        ASSERT_EQ(Messages(*this), std::vector<std::string>{});
        use(A::action_FileClose);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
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
