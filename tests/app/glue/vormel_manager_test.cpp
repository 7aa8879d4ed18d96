/*
 * Checks what the first manager and the install call set up for the whole process, then how a
 * manager looks after documents, brushes, mouse moves and default settings. Documents live in a
 * fixed number of slots with a reference count each: creating one or attaching a canvas adds a
 * reference, and freeing it or destroying the canvas removes one. The slot empties when the last
 * reference goes. Some settings outlast a single manager, so the tests that change the language or
 * the move clock put them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "app/glue/glue_startup.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/engine_texts.h"
#include "app/strings/translation.h"
#include "engine/base/data_folder.h"
#include "engine/brush/brush_info.h"
#include "engine/brush/brush_resource.h"
#include "engine/document/engine.h"
#include "engine/document/timelapse_recorder.h"
#include "engine/input/event.h"
#include "formats/oplog/oplog.h"
#include "formats/pagestore/page_pack.h"
#include "tests/app/glue/canvas_fixture.h"

using namespace vesk;
using vesk::test::GlueClock;

// Building a manager is what sets the process up: after it no word of the command table may be empty,
// and the engine reads its texts from the tables.
TEST(GlueStartup, FirstManagerInstallsTheCommandTable)
{
    // The table is read below as a plain array of function pointers, which relies on a standard
    // layout and on every member being such a pointer.
    static_assert(std::is_standard_layout_v<CDovidEventCommands>);
    VormelManager manager;
    const CDovidEventCommands& t = CDovidEventCommands::Get();
    constexpr size_t n = sizeof(CDovidEventCommands) / sizeof(void (*)());
    void (*words[n])();
    // Copying the bytes gives an indexable array without reading the struct through a pointer of
    // another type. The loop then covers every entry, including ones added later.
    std::memcpy(words, &t, sizeof(t));
    for (size_t i = 0; i < n; ++i)
        EXPECT_NE(words[i], nullptr) << "entry " << i << " of the command table is not installed";
}

// The rest of the start-up list, through the program's own call: the brush documents' reader, the
// built-in textures' folder, the snapshot loader of the packer, the operation log that every new engine
// owns, and the string tables behind the engine's texts.
TEST(GlueStartup, InstallsTheDocumentReadersTheLogAndTheTexts)
{
    NInstallApplication();
    NInstallApplication(); // a second call changes nothing
    EXPECT_NE(CDovidBrushResource::DocumentReader(), nullptr);
    EXPECT_FALSE(CDovidFolder::GetBrushTexture().empty());
    EXPECT_NE(pxvpack::GetSnapshotEntryLoader(), nullptr);
    ASSERT_NE(NTimelapseLogFactory(), nullptr);
    vesk::test::GlueApp();
    VormelManager manager;
    // Declared after the manager so that it is destroyed first, since a canvas gives its document
    // reference back to the manager.
    VormelCanvas canvas(&manager);
    // The cast checks the kind of log the engine received, not merely that it has one.
    EXPECT_NE(dynamic_cast<CTimelapseOpLog*>(canvas.Timelapse().Log()), nullptr);
    // The engine asks the tables: in a Japanese run its text is the table's, not the built-in English.
    const NLanguage language = Trans()->Language();
    const bool translate = Trans()->DoTranslate();
    Trans()->SetLanguage(NLanguage(1));
    Trans()->SetDoTranslate(true);
    const std::wstring engineText = S(kStrLayer), tableText = Trans_Str(kStrLayer);
    Trans()->SetLanguage(language);
    Trans()->SetDoTranslate(translate);
    EXPECT_EQ(engineText, tableText);
    // Equality alone would also hold if both sides fell back to the English text; this rules that
    // out.
    EXPECT_NE(engineText, L"Layer");
}

TEST(VormelManager, SlotsFillReuseTheLowestAndRefuseTheThirtyThird)
{
    VormelManager m;
    std::vector<VormelData*> docs;
    for (int i = 0; i < VormelManager::kSlots; ++i) {
        ASSERT_TRUE(m.CanCreateData());
        docs.push_back(m.CreateData());
        ASSERT_NE(docs.back(), nullptr);
        // Document i must land in slot i, so filling goes upwards from slot 0.
        EXPECT_EQ(m.Slot(i), docs.back());
    }
    EXPECT_FALSE(m.CanCreateData());
    EXPECT_EQ(m.CreateData(), nullptr);

    m.FreeData(docs[5]);
    // The pointer now serves only as a key to look up, and a document no slot holds counts as 0.
    EXPECT_EQ(m.ReferenceCount(docs[5]), 0);
    EXPECT_TRUE(m.CanCreateData());
    VormelData* again = m.CreateData();
    // Slot 5 is the only free one, so the new document has to go there. It starts with a count of
    // 1, with nothing carried over from the previous holder.
    EXPECT_EQ(m.Slot(5), again);
    EXPECT_EQ(m.ReferenceCount(again), 1);
}

TEST(VormelManager, ReferencesKeepTheDocumentUntilTheLast)
{
    VormelManager m;
    VormelData* d = m.CreateData();
    // Returns the same pointer and raises the count from 1 to 2, so two FreeData calls are needed
    // before the slot empties.
    EXPECT_EQ(m.ReferenceData(d), d);
    EXPECT_EQ(m.ReferenceCount(d), 2);
    m.FreeData(d);
    EXPECT_EQ(m.ReferenceCount(d), 1);
    EXPECT_EQ(m.Slot(0), d);
    m.FreeData(d);
    EXPECT_EQ(m.Slot(0), nullptr);
    EXPECT_EQ(m.ReferenceCount(d), 0);

    // A pointer no slot holds changes nothing.
    VormelData* other = m.CreateData();
    // The manager's own address serves as a pointer that cannot match a document in a slot.
    VormelData* stranger = reinterpret_cast<VormelData*>(&m);
    EXPECT_EQ(m.ReferenceData(stranger), nullptr);
    m.FreeData(stranger);
    EXPECT_EQ(m.ReferenceCount(other), 1);
}

TEST(VormelManager, TwoControllersShareOneDocument)
{
    VormelManager m;
    // Held by unique_ptr so that the test can choose the order of destruction. The first canvas
    // creates the document and the second joins it, so either may go first.
    auto first = std::make_unique<VormelCanvas>(&m);
    VormelData* d = first->Data();
    auto second = std::make_unique<VormelCanvas>(&m, d);
    EXPECT_EQ(second->Data(), d);
    EXPECT_EQ(m.ReferenceCount(d), 2);
    EXPECT_NE(first->CanvasId(), second->CanvasId());
    first.reset();
    EXPECT_EQ(m.ReferenceCount(d), 1);
    EXPECT_EQ(second->Engine()->Width(), d->Engine()->Width()); // still alive
    second.reset();
    EXPECT_EQ(m.Slot(0), nullptr);
}

TEST(VormelManager, SaveHeapIsAtLeastSixtyFourMegabytes)
{
    VormelManager m;
    std::unique_ptr<CDovidEngine> e(m.CreateCore(64, 64, kLayer32Bpp, 350));
    uint64_t size = 0;
    EXPECT_TRUE(m.HeapTestForSave(e.get(), size));
    // 64 x 64 pixels at 4 bytes take only 16384 bytes, so the result is the lower limit, 64 x 1024
    // x 1024.
    EXPECT_EQ(size, 67108864u);
    EXPECT_EQ(e->Dpi(), 350);
}

TEST(VormelManager, BrushToolsKeepTheirOwnRecords)
{
    VormelManager m;
    CBrushInfo other;
    // Pairs the call that selects a tool with the accessor for the record that tool must go on
    // using.
    struct Case
    {
        void (CDovidTool::*set)();
        CBrushInfo* (CDovidControl::*expected)();
    };
    const Case cases[] = {
        {&CDovidTool::SetBrushDot, &CDovidControl::DotBrush},
        {&CDovidTool::SetBrushStamp, &CDovidControl::PatternBrush},
        {&CDovidTool::SetBrushLiquify, &CDovidControl::LiquifyBrush},
    };
    for (const Case& c : cases) {
        (m.Tool()->*c.set)();
        // For these tools the offered record is not taken over: BrushInfo still returns the tool's
        // own. The pen, tested after the loop, does take it.
        m.SetBrushInfo(&other);
        EXPECT_EQ(m.Control()->BrushInfo(), (m.Control()->*c.expected)());
    }
    m.Tool()->SetBrushPen();
    m.SetBrushInfo(&other);
    EXPECT_EQ(m.Control()->BrushInfo(), &other);
}

TEST(VormelManager, MovesAreThinnedToOnePerTenMilliseconds)
{
    // The clock is set through a static call and is not tied to one manager, so it has to be reset
    // at the end.
    VormelManager::SetMoveClock(&GlueClock::Read);
    GlueClock::Set(5000);
    VormelManager m;
    EXPECT_FALSE(m.IgnoreMouseMove(nullptr));
    GlueClock::Advance(9);
    EXPECT_TRUE(m.IgnoreMouseMove(nullptr));
    // 9 + 1 = 10 ms since the last accepted move, so this one passes. The ignored move in between
    // did not restart the interval.
    GlueClock::Advance(1);
    EXPECT_FALSE(m.IgnoreMouseMove(nullptr));
    GlueClock::Advance(9);
    // The call without an argument counts from the move accepted by the call with one, so the two
    // share one interval.
    EXPECT_TRUE(m.IgnoreMouseMove());
    GlueClock::Advance(1);
    EXPECT_FALSE(m.IgnoreMouseMove());
    VormelManager::SetMoveClock(nullptr);
}

TEST(VormelManager, DesktopDefaults)
{
    VormelManager m;
    // The values below are fixed expectations, so changing one of these defaults means changing
    // this test too.
    m.SetKestvormelDefault();
    const CDovidSystem& s = *m.System();
    EXPECT_EQ(s.rulerShown, 0);
    EXPECT_EQ(s.selectMode, 3);
    EXPECT_EQ(s.rightSpoit, 1);
    EXPECT_EQ(s.zoomType, 1);
    EXPECT_EQ(s.layerFolderType, 1);
    EXPECT_FALSE(s.grid.Enabled());
}
