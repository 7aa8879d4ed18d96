// Documents whose layer pixels are in the older row layout (binType 1), through File > Open: one that the
// memory left cannot read is refused as a shortfall, naming its canvas and what it needs, with no document
// left, never read as a document with a layer missing.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <string>
#include <vector>

#include <malloc.h>

#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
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

// A document of one colour layer of width x height filled with one colour whose pixels are stored in the row
// layout, as the older writers stored them: the pair written by our own writer, its layer entry then written
// again by the row writer (SaveLayerBinary of kind 1, one zlib entry) and its element made to say so. Leaves
// base.qvi with base.qvibin and base.qvp; returns the two documents' paths.
std::vector<QString> RowLayoutDocuments(const QString& base, int width, int height)
{
    const nstring qvi = utf8_to_nstring((base + ".qvi").toStdString());
    const nstring bin = utf8_to_nstring((base + ".qvibin").toStdString());
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(width, height, kLayer32Bpp);
        doc.LayerAt(0)->Img32().Fill(TBpp32(40, 80, 120, 255));
        CQVISaveInfo info;
        EXPECT_TRUE(CDovidFileQVI::Save(&doc, qvi, &info));
        CPackerEncode container;
        EXPECT_TRUE(container.Open(bin));
        EXPECT_TRUE(CDovidFileQVI::SaveLayerBinary(container, CDovidFileQVI::kBinRows,
                                                   CDovidFileQVI::LayerImageEntry(0), doc.LayerAt(0), &info));
        EXPECT_TRUE(container.Save());
    }
    QFile xml(base + ".qvi");
    EXPECT_TRUE(xml.open(QIODevice::ReadOnly));
    std::string text = xml.readAll().toStdString();
    xml.close();
    const size_t layer = text.find("<Layer ");
    const size_t kind = text.find("binType=\"2\"", layer);
    EXPECT_NE(kind, std::string::npos);
    text.replace(kind, 11, "binType=\"1\"");
    EXPECT_TRUE(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
    xml.write(QByteArray::fromStdString(text));
    xml.close();
    EXPECT_TRUE(CDovidFileQVP::Merge(qvi, bin, utf8_to_nstring((base + ".qvp").toStdString())));
    return {base + ".qvi", base + ".qvp"};
}

// A layer in the row layout is inflated whole before its rows are read, 240 MB for this one: with 200 MB of
// room, File > Open of the single file and of its pair refuses the document as memory that is short,
// naming its canvas and what it needs, and leaves no document; the layer is not said to be missing and the
// program does not fall out of the open.
TEST_F(ActionCheck, ARowLayoutDocumentPastTheFreeMemoryIsRefusedAsMemory)
{
    constexpr int kWidth = 9000, kHeight = 7000;
    for (const QString& path : RowLayoutDocuments(folder() + "/rows", kWidth, kHeight)) {
        SCOPED_TRACE(path.toStdString());
        const size_t documents = window().Children().size();
        answers().clearSeen();
        answers().chooseFile(path);
        malloc_trim(0);
        {
            const TAddressSpaceAbove limit(uint64_t(200) << 20);
            use(A::action_FileOpen);
        }
        EXPECT_EQ(window().Children().size(), documents);
        const std::vector<std::string> told = Messages(*this);
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        const QString said = QString::fromStdString(told[0]);
        EXPECT_TRUE(
            said.startsWith(path + " could not be opened: its picture of 9000 × 7000 pixels needs at least "))
            << told[0];
        const TMemorySaid sizes = MemorySaid(said);
        ASSERT_TRUE(sizes.found) << told[0];
        // The layer's rows alone: 7000 rows of 9000 pixels and their row numbers. Under a sanitizer, whose
        // own mappings take part of the room, the description alone may be what does not fit.
        if (kShadowFactor == 1) {
            EXPECT_GE(sizes.needMB, (int64_t(kHeight) * (4 + kWidth * 4)) >> 20) << told[0];
        }
        EXPECT_LT(sizes.freeMB, 200);
    }
}

} // namespace
