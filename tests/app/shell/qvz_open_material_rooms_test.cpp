// A page-store document whose one layer holds a large bitmap material, through File > Open with little
// memory left: the refusal names what the document needs at the least, the same whatever the room, and in a
// room a little above that need the document opens with its material.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QString>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "formats/pagedoc/doc_save.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/shell/room_opens.h"
#include "tests/app/support/memory_said.h"
#include "tests/support/process_memory.h"
#include "vesk/core/string_convert.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// A page-store document of one empty colour layer of size x size holding one bitmap material of that size
// at its centre, every pixel 0x80808080, written by our own writer.
void WriteMaterialDocument(const QString& path, int size)
{
    CDovidEngineParam param;
    CDovidEngine doc(param);
    doc.Initialize(size, size, kLayer32Bpp);
    auto item = std::make_unique<CDovidLayerOverlayData>();
    item->Kind = CDovidLayerOverlayData::kImage;
    item->prop.SetImg(size / 2, size / 2, 1, 1, 0);
    ASSERT_TRUE(item->img.Resize(size, size));
    item->img.Fill(TBpp32::FromWord(0x80808080u));
    ASSERT_TRUE(doc.LayerAt(0)->Overlay().Append(std::move(item)));
    PXVSaveInfo info;
    ASSERT_TRUE(SaveAsPXVWithoutAttach(&doc, utf8_to_nstring(path.toStdString()), &info));
}

// Its material is kept as an image with its pyramid (252 MB) and drawn into the layer's material image,
// which it covers, with that image's pyramid (252 MB more). Opened in rooms of 440 to 520 MB, each refusal
// names one need past what was free (never a count that fitted and then ran out while the material was
// copied), and in a room of that need and a band the document opens with its material, growing by no more
// than the need and the band.
TEST_F(ActionCheck, APageStoreMaterialNamesOneNeedInEveryRoomAndOpensInARoomOfIt)
{
    // The first open of the process starts what every open uses (its workers, the file dialog): done once
    // beforehand, so that each room below is the open's own.
    const QString small = folder() + "/small.qvz";
    WriteMaterialDocument(small, 256);
    answers().clearSeen();
    answers().chooseFile(small);
    use(A::action_FileOpen);
    ASSERT_EQ(Messages(*this), std::vector<std::string>{});
    use(A::action_FileClose);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();

    // A sanitizer's allocator keeps what is freed in quarantine and ends the process when its own maps are
    // refused, so that no address-space room of a few hundred MB holds it: under one, a smaller document is
    // read without a room, for what arrives.
    const bool rooms = kShadowFactor == 1;
    const int side = rooms ? 7000 : 1500;
    const QString path = folder() + "/material.qvz";
    WriteMaterialDocument(path, side);
    ASSERT_LT(QFile(path).size(), 8 << 20);
    int64_t grownMB = 0;
    const auto openWithin = [&](uint64_t roomMB) {
        answers().clearSeen();
        answers().chooseFile(path);
        GiveBackFreedMemory();
        ASSERT_TRUE(ResetPeakMemory());
        const int64_t resident = StatusKiB("VmRSS");
        {
            const TAddressSpaceAbove limit(roomMB << 20);
            use(A::action_FileOpen);
        }
        grownMB = (StatusKiB("VmHWM") - resident) >> 10;
    };
    if (rooms) {
        int64_t needMB = 0;
        // At the least the material's image and pyramid and the layer's material image it is drawn into.
        const TRoomRefusal refusal{.leastNeedMB = 2 * 252,
                                   .ranOut = Trans_StrMain(870).arg(path).toStdString()};
        ASSERT_NO_FATAL_FAILURE(
            RefusedInEveryRoomThenOpens(*this, {440, 480, 520}, openWithin, refusal, &needMB));
        // A copy of the material beside the item it is kept in (196 MB flat) would pass the band.
        EXPECT_LE(grownMB, needMB + 64) << "grew " << grownMB << " MB";
    } else {
        const size_t documents = window().Children().size();
        answers().clearSeen();
        answers().chooseFile(path);
        use(A::action_FileOpen);
        EXPECT_EQ(Messages(*this), std::vector<std::string>{});
        ASSERT_EQ(window().Children().size(), documents + 1);
    }
    ASSERT_NE(engine(), nullptr);
    ASSERT_EQ(engine()->LayerAt(0)->Overlay().Count(), 1);
    const CDovidLayerOverlayData* material = engine()->LayerAt(0)->Overlay().Item(0);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->img.width, side);
    EXPECT_EQ(material->img.PixelGet(side - 1, side - 1).Word(), 0x80808080u);
    EXPECT_EQ(engine()->LayerAt(0)->Overlay().img.PixelGet(side - 1, side - 1).Word(), 0x80808080u);
}

} // namespace
