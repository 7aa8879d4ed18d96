/*
 * Exercises the document engine as a whole: setting it up blank, from one image or from a list,
 * numbering and naming layers, activating and selecting them, copying documents or selected parts,
 * and reporting sizes and bounds. Most tests build a small layer table by hand, call one engine
 * method and read back indices, IDs or pixels. Layers refer to their parents by ID while the
 * engine's calls take table positions, so many expectations turn on keeping the two apart. A
 * folder stands above its contents in the table. Several results, such as cached parents,
 * pass-through lists and bounds, are refreshed by an activation, which is why SetActive often
 * comes before the check.
 */
#include "engine/document/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/base/dovid_log.h"
#include "engine/base/strings.h"
#include "engine/stroke/brush_density.h"
#include "tests/engine/support/paint.h"
#include "tests/support/cpu_time.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

class DovidEngineTest : public ::testing::Test
{
protected:
    // The engine keeps pointers into this object, so it is declared first and outlives the engine.
    CDovidEngineParam param;
    CDovidEngine e{param};

    // A layer on top with the given ID, parent and kind, made active.
    CDovidLayer* Push(int id, int parent, TLayerType type = kLayer32Bpp, const std::wstring& name = L"")
    {
        // Sets just the tree fields, kind and name. Tests that draw on the layer initialise it at
        // canvas size first.
        CDovidLayer* l = e.LayerTable().Add();
        l->SetID(id);
        l->SetParentID(parent);
        l->SetType(type);
        l->SetName(name);
        return l;
    }
};

} // namespace

TEST_F(DovidEngineTest, FreshEngineIsEmpty)
{
    EXPECT_EQ(e.LayerCount(), 0);
    EXPECT_EQ(e.SelectCount(), 0);
    // With no layers the minimum lies above the maximum, so the pair does not describe a real
    // range.
    EXPECT_EQ(e.MinLayerID(), 9999999);
    EXPECT_EQ(e.MaxLayerID(), 0);
    // -1 is the parent value of a top-level layer, so looking it up must find nothing.
    EXPECT_EQ(e.FindLayerByID(-1), nullptr);
    EXPECT_FALSE(e.Working() || e.SoloMode() || e.LiquifyPending());
    EXPECT_TRUE(e.LC8());
    EXPECT_TRUE(e.Animation() && e.Timeline() && e.Merged() && e.Raster() && e.Overlays() && e.CMS());
    EXPECT_EQ(e.Animation()->Engine(), &e);
    // The engine uses the caller's own tool and system settings, not copies.
    EXPECT_EQ(e.Tool(), &param.tool);
    EXPECT_EQ(e.System(), &param.system);
}

TEST_F(DovidEngineTest, InitializeMakesOneNamedLayerAndOneSelection)
{
    // Switched on beforehand to show that initialising resets the guide.
    e.comicGuide.visible = true;
    e.Initialize(100, 50, kLayer32Bpp);
    ASSERT_EQ(e.LayerCount(), 1);
    EXPECT_EQ(e.ActiveLayer()->Name(), S(kStrLayer) + L"1");
    EXPECT_TRUE(e.ActiveLayer()->Is32Bpp());
    EXPECT_EQ(e.ActiveLayer()->Core(), &e);
    EXPECT_TRUE(e.LayerTable().Selected(0));
    EXPECT_EQ(e.SelectCount(), 1);
    EXPECT_FALSE(e.CurrentSelect()->HasContent());
    EXPECT_EQ(e.CurrentSelect()->Owner(), &e);
    EXPECT_FALSE(e.comicGuide.visible);
    EXPECT_EQ(e.Width(), 100);
    // The line cache has one row per canvas line and must follow the height on each
    // initialisation.
    EXPECT_EQ(e.LineCacheRows(), 50);
    EXPECT_EQ(e.Merged()->Width(), 100);

    // A second blank initialisation empties the document again.
    e.Initialize(30, 20);
    // Without a layer kind no layer is made, but the document still gets its one selection.
    EXPECT_EQ(e.LayerCount(), 0);
    EXPECT_EQ(e.SelectCount(), 1);
    EXPECT_EQ(e.LineCacheRows(), 20);

    // Changed after the engine was built and still obeyed, because the engine points at these
    // settings. It makes the colour layer 64-bit.
    param.system.highDepth = 1;
    e.InitializeARGB(10, 10);
    EXPECT_TRUE(e.ActiveLayer()->Is64Bpp());
}

TEST_F(DovidEngineTest, InitializeFromImagesCopiesPixels)
{
    CImage32 flat(40, 30);
    // Written explicitly, so the check below does not depend on what a new image holds.
    flat.PixelSet(8, 9, TBpp32::FromWord(0));
    flat.PixelSet(7, 9, TBpp32::FromWord(0xFF123456));
    e.Initialize(&flat);
    ASSERT_EQ(e.LayerCount(), 1);
    EXPECT_EQ(e.Width(), 40);
    EXPECT_EQ(e.ActiveLayer()->Img32().PixelGet(7, 9).Word(), 0xFF123456u);
    EXPECT_EQ(e.ActiveLayer()->Img32().PixelGet(8, 9).Word(), 0u);

    CImageTile8 grey(300, 200);
    // With 128-pixel tiles this pixel is in the second column and second row, so copying the first
    // tile alone would miss it.
    grey.PixelSet(250, 150, TBpp8(77));
    e.Initialize(&grey);
    ASSERT_EQ(e.LayerCount(), 1);
    EXPECT_TRUE(e.ActiveLayer()->Is8Bpp());
    EXPECT_EQ(e.Height(), 200);
    EXPECT_EQ(e.ActiveLayer()->Img8().PixelGet(250, 150), TBpp8(77));
}

// Streams of discarded layers must not be lost: once finalising is switched on, replacing the
// document moves them from the layers to the table's pending set.
TEST_F(DovidEngineTest, ReinitialisingAnAttachedDocumentHandsOverEveryStream)
{
    e.Initialize(64, 64, kLayer32Bpp);
    Push(2, -1)->Streams().push_back(20);
    e.LayerAt(0)->Streams().push_back(10);
    e.LayerTable().SetFinalizeStreams(true);
    e.Initialize(64, 64);
    EXPECT_EQ(e.LayerTable().PendingStreams(), (std::set<int64_t>{10, 20}));

    e.Initialize(64, 64, kLayer32Bpp);
    // The garbage list is filled directly, without telling the table. Asking for pending deletes
    // has to collect it, leaving the layer's list empty so that a stream is not handed over twice.
    e.ActiveLayer()->GarbageStreams().push_back(5);
    EXPECT_TRUE(e.HasPendingDelete());
    EXPECT_EQ(e.LayerTable().PendingStreams().count(5), 1u);
    EXPECT_TRUE(e.ActiveLayer()->GarbageStreams().empty());
}

// A number counts as taken just when a layer is named exactly the base followed by that plain
// number. "Layer 1", "Layer01" and "Layer1x" therefore leave 1 free, and so does a gap: with 1 and
// 3 in use the answer is 2.
TEST_F(DovidEngineTest, NextLayerNameTakesTheSmallestFreeNumber)
{
    struct Case
    {
        std::vector<std::wstring> names;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {{}, L"Layer1"},
        {{L"Layer1", L"Layer3"}, L"Layer2"},
        {{L"Layer1", L"Layer2"}, L"Layer3"},
        {{L"Layer 1", L"Layer01", L"Layer1x", L"Layer"}, L"Layer1"},
        {{L"Folder1", L"Layer2"}, L"Layer1"},
    };
    for (const Case& c : cases) {
        e.Initialize(8, 8);
        int id = 1;
        for (const std::wstring& n : c.names)
            Push(id++, -1, kLayer32Bpp, n);
        EXPECT_EQ(e.NextLayerName(L"Layer"), c.expected);
    }
    // Every number up to the table's capacity taken.
    e.Initialize(8, 8);
    // With 1 to 1024 in use the search has to go one past the table's capacity.
    for (int i = 1; i <= CDovidLayerTable::kMaxLayers; ++i)
        Push(i, -1, kLayer32Bpp, L"Layer" + std::to_wstring(i));
    EXPECT_EQ(e.NextLayerName(L"Layer"), L"Layer1025");
}

TEST_F(DovidEngineTest, AdjustLayerIDShiftsIDsAndParents)
{
    e.Initialize(8, 8);
    // The smallest ID, 5, maps to 1 plus the offset and the rest keep their distance: 9 becomes 9
    // - 5 + 1 = 5, or 15 with offset 10. Parent 42 belongs to no layer and becomes -1.
    Push(5, 9);
    Push(6, 42);
    Push(9, -1, kLayerFolder);
    struct Case
    {
        int index, offset, id, parent;
    };
    for (const Case& c : {Case{0, 0, 1, 5}, Case{1, 0, 2, -1}, Case{2, 0, 5, -1}, Case{0, 10, 11, 15}}) {
        CDovidLayer copy;
        // The copy carries just its ID; the parent is worked out from the source layer passed as
        // the third argument.
        copy.SetID(e.LayerAt(c.index)->ID());
        CDovidEngine::AdjustLayerID(&copy, &e, e.LayerAt(c.index), c.offset);
        EXPECT_EQ(copy.ID(), c.id) << c.index;
        EXPECT_EQ(copy.ParentID(), c.parent) << c.index;
    }
}

TEST_F(DovidEngineTest, SanitizeLayerIDRenumbersRepeatsAndTheirContents)
{
    // Two folders both with ID 3, each holding a child; a plain layer repeats ID 1.
    e.Initialize(8, 8);
    Push(1, 3);
    Push(3, -1, kLayerFolder);
    Push(1, 3);
    Push(7, 3);
    Push(3, -1, kLayerFolder);
    // The first holder of an ID keeps it. Later ones get numbers above the largest in use, 7, in
    // table order: the second layer with ID 1 becomes 8 and the second folder 9.
    e.SanitizeLayerID();
    std::vector<int> ids, parents;
    for (int i = 0; i < e.LayerCount(); ++i) {
        ids.push_back(e.LayerAt(i)->ID());
        parents.push_back(e.LayerAt(i)->ParentID());
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 8, 7, 9}));
    // The first folder's child keeps its parent; the second folder's block follows the new ID.
    EXPECT_EQ(parents, (std::vector<int>{3, -1, 9, 9, -1}));
    EXPECT_TRUE(e.LayerTable().CheckLayerRelation());

    // A table of nothing but one ID becomes unique quickly, also as a chain of folders each holding the
    // rest of the table below it.
    for (const bool folders : {false, true}) {
        e.Initialize(8, 8);
        // In the folder case every layer but the last names ID 1 as its parent, so each
        // renumbering concerns all the layers below it. Work that grows too fast with the depth
        // shows up here.
        for (int i = 0; i < CDovidLayerTable::kMaxLayers; ++i)
            Push(1, folders && i + 1 < CDovidLayerTable::kMaxLayers ? 1 : -1,
                 folders ? kLayerFolder : kLayer32Bpp);
        // CPU time of this thread, so other load on the machine does not count against the limit.
        const double start = vesk::test::ThreadCpuSeconds();
        e.SanitizeLayerID();
        const double seconds = vesk::test::ThreadCpuSeconds() - start;
        EXPECT_LT(seconds, 1.0) << folders;
        std::set<int> unique;
        for (int i = 0; i < e.LayerCount(); ++i)
            unique.insert(e.LayerAt(i)->ID());
        EXPECT_EQ(unique.size(), size_t(CDovidLayerTable::kMaxLayers)) << folders;
        EXPECT_EQ(*unique.begin(), 1);
    }
}

TEST_F(DovidEngineTest, SelectionsStopAtSixteen)
{
    e.Initialize(16, 16);
    // One selection exists already, so the limit is reached before the loop ends and the remaining
    // calls must do no harm.
    for (int i = 0; i < 20; ++i)
        e.AddSelect(16, 16);
    EXPECT_EQ(e.SelectCount(), CDovidEngine::kMaxSelections);
    // A value no call would return, to show that a refused add leaves the index alone.
    int index = -7;
    EXPECT_EQ(e.AddSelect8(&index), nullptr);
    EXPECT_EQ(index, -7);

    e.Initialize(16, 16);
    CDovidSelect* s = e.AddSelect8(&index);
    ASSERT_NE(s, nullptr);
    // Initialize made selection 0, so the added one is 1, and it becomes the current one.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(e.CurrentSelect(), s);
    EXPECT_EQ(s->Owner(), &e);
}

TEST_F(DovidEngineTest, CopyTakesLayersSelectionsAndOverlays)
{
    e.Initialize(200, 100, kLayer32Bpp);
    // The IDs 4, 6 and 8 are copied as 1, 3 and 5: the smallest moves to 1 and the gaps stay. The
    // child's parent 8 becomes 5 in the same way.
    e.ActiveLayer()->SetID(4);
    e.ActiveLayer()->Img32().PixelSet(150, 60, TBpp32::FromWord(0xFF00FF00));
    CDovidLayer* child = Push(6, 8);
    child->Initialize(kLayer8Bpp, 200, 100, &e);
    Push(8, -1, kLayerFolder);
    e.AddSelect(200, 100);
    e.SetLC(kLayer64Bpp);
    e.Overlays()->AddOverlay()->Resize(3, 2);
    e.SetActive(1);

    CDovidEngine copy(param);
    copy.Copy(e);
    ASSERT_EQ(copy.LayerCount(), 3);
    EXPECT_EQ(copy.Width(), 200);
    EXPECT_TRUE(copy.LC16());
    EXPECT_EQ(copy.SelectCount(), 2);
    // Selections must point back to the copy; one that still named the source would be left
    // dangling when the source goes.
    EXPECT_EQ(copy.SelectAt(0)->Owner(), &copy);
    EXPECT_EQ(copy.Overlays()->OverlayNum(), 1);
    EXPECT_EQ(copy.Overlays()->Overlay(0)->width, 3);
    EXPECT_EQ(copy.ActiveIndex(), 1);
    // IDs start at 1 with the parent mapped through the same shift.
    EXPECT_EQ(copy.LayerAt(0)->ID(), 1);
    EXPECT_EQ(copy.LayerAt(1)->ID(), 3);
    EXPECT_EQ(copy.LayerAt(1)->ParentID(), 5);
    EXPECT_EQ(copy.LayerAt(2)->ID(), 5);
    EXPECT_EQ(copy.LayerAt(0)->Img32().PixelGet(150, 60).Word(), 0xFF00FF00u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy.LayerAt(i)->Core(), &copy);
    // The property copy alone gives as many empty layers of this document.
    CDovidEngine shell(param);
    shell.CopyProp(e);
    ASSERT_EQ(shell.LayerCount(), 3);
    EXPECT_EQ(shell.SelectCount(), 2);
    EXPECT_EQ(shell.LayerAt(2)->Core(), &shell);
    // The layers are blank slots: neither the ID nor the folder kind comes over.
    EXPECT_EQ(shell.LayerAt(2)->ID(), 0);
    EXPECT_FALSE(shell.LayerAt(2)->IsFolder());
    // The copy owns its layers: the source's change does not reach it.
    e.LayerAt(0)->Img32().PixelSet(150, 60, TBpp32::FromWord(0));
    EXPECT_EQ(copy.LayerAt(0)->Img32().PixelGet(150, 60).Word(), 0xFF00FF00u);
}

TEST_F(DovidEngineTest, SmallServices)
{
    // The kinds with 16-bit channels switch LC16 on, and LC8 is its opposite.
    for (const auto& [kind, lc16] : std::vector<std::pair<TLayerType, bool>>{
             {kLayer64Bpp, true}, {kLayer16Bpp, true}, {kLayer32Bpp, false}, {kLayer8Bpp, false}}) {
        e.SetLC(kind);
        EXPECT_EQ(e.LC16(), lc16) << kind;
        EXPECT_EQ(e.LC8(), !lc16) << kind;
    }
    // Greys from the middle up turn white and those below turn black, with alpha kept. The border
    // lies between 0x7F and 0x80, or between 0x7FFF and 0x8000 for 16-bit channels.
    EXPECT_EQ(CDovidEngine::IgnoredColor(TBpp32::FromWord(0xFF808080)).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(CDovidEngine::IgnoredColor(TBpp32::FromWord(0xFF7F7F7F)).Word(), 0xFF000000u);
    EXPECT_EQ(CDovidEngine::IgnoredColor(TBpp64::FromWord(0xFFFF800080008000ull)).Word(),
              0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(CDovidEngine::IgnoredColor(TBpp64::FromWord(0xFFFF7FFF7FFF7FFFull)).Word(),
              0xFFFF000000000000ull);

    e.Initialize(1000, 400);
    // Fitting 1000 x 400 into 100 x 100 needs a scale of 0.1. The second preview works in halvings
    // and takes 1/8, the nearest one not below that, giving 125 x 50.
    e.ResizePreview(100, 100);
    EXPECT_DOUBLE_EQ(e.PreviewScale(), 0.125);
    EXPECT_EQ(e.Preview1().Width(), 100);
    EXPECT_EQ(e.Preview2().Width(), 125);
    EXPECT_EQ(e.Preview2().Height(), 50);
    // A target too small for every level takes the last one, each side at least 1.
    e.ResizePreview(0, 0);
    // 400 / 1024 is less than one pixel, so the height is raised to 1.
    EXPECT_DOUBLE_EQ(e.PreviewScale(), 1.0 / 1024);
    EXPECT_EQ(e.Preview2().Height(), 1);

    e.SetWorking(true);
    EXPECT_TRUE(e.Working());
    // A resolution below zero is replaced by the default.
    e.SetDpiAndUpdate(-3);
    EXPECT_EQ(e.Dpi(), CDovidCore::kDefaultDpi);
}

TEST_F(DovidEngineTest, SizeWorkCountsPreviewsAndAllocatedTiles)
{
    e.Initialize(256, 256);
    const int64_t base = e.SizeWork();
    EXPECT_EQ(base, int64_t(e.Preview1().Width()) * e.Preview1().Height() * 4 + 64 * 64 * 4);
    e.copy32.PixelSet(0, 0, TBpp32::FromWord(0xFFFFFFFF));
    e.copy1.PixelSet(200, 200, TBpp1(1));
    // One pixel allocates a whole 128 x 128 tile: 65536 bytes at four bytes a pixel and 2048 at
    // one bit.
    EXPECT_EQ(e.SizeWork(), base + 65536 + 2048);
}

TEST_F(DovidEngineTest, MemoryTotalsAddLayersAndSelectionsToTheWorkBuffers)
{
    EXPECT_EQ(e.MaxSizeLayerImg(), 0u);
    // 300 x 200 is a 3 x 2 grid of 128-pixel tiles.
    e.Initialize(300, 200, kLayer32Bpp);
    e.AddLayer8(true, false, 0);
    ASSERT_EQ(e.LayerCount(), 2);
    // Six tiles of 65536 bytes. The 8-bit layer needs a quarter of that, so it does not decide the
    // maximum.
    EXPECT_EQ(e.MaxSizeLayerImg(), 6u * 65536u);

    // Taken before drawing, so that the later checks can tell layer and selection memory from work
    // buffers, which must not grow.
    const uint64_t work = uint64_t(e.SizeWork());
    const uint64_t base = e.Size();
    const uint64_t actualBase = e.SizeActual();
    // The actual size also includes the engine object itself.
    EXPECT_GE(actualBase, base + sizeof(CDovidEngine));

    e.LayerAt(0)->Img32().PixelSet(10, 10, TBpp32::FromWord(0xFF102030u));
    e.LayerAt(1)->Img8().PixelSet(290, 190, TBpp8(200));
    e.LayerAt(1)->Img8().PixelSet(291, 190, TBpp8(200)); // same tile, no new memory
    e.CurrentSelect()->img.PixelSet(150, 150, TBpp8(255));
    EXPECT_EQ(uint64_t(e.SizeWork()), work);
    // One 32-bit tile for the colour layer, then one 8-bit tile each for the grey layer and the
    // selection.
    EXPECT_EQ(e.Size(), base + 65536u + 16384u + 16384u);
    EXPECT_GE(e.SizeActual(), actualBase + 65536u + 16384u + 16384u);
    // The largest layer's full image, not the sum nor the allocated part.
    EXPECT_EQ(e.MaxSizeLayerImg(), 6u * 65536u);
}

TEST_F(DovidEngineTest, SetActiveClampsRefreshesAndRecords)
{
    e.Initialize(8, 8);
    // With no layers there is nothing to clamp to, and the index stays 0.
    e.SetActive(3);
    EXPECT_EQ(e.ActiveIndex(), 0);
    Push(1, 10);
    Push(2, 11);
    Push(11, 10, kLayerFolder);
    Push(10, -1, kLayerFolder);
    e.Timelapse().SetRecording(true);
    e.SetActive(-5);
    EXPECT_EQ(e.ActiveIndex(), 0);
    e.SetActive(7);
    EXPECT_EQ(e.ActiveIndex(), 3);
    e.SetActive(3);
    // Three calls but two records: the last call names the layer that is already active. The value
    // stored is the layer's ID, 10, not its position, 3.
    EXPECT_EQ(e.Timelapse().Records().size(), 2u);
    EXPECT_EQ(e.Timelapse().Records().back().value, 10);

    // The refresh caches parents; a layer inside two folders is remembered by both.
    e.SetActive(1);
    EXPECT_EQ(e.LayerAt(1)->ParentIndex(), 2);
    // The inner folder is layer 11 at position 2 and the outer one layer 10 at position 3; both
    // hold the ID of the activated layer.
    EXPECT_EQ(e.LayerAt(2)->lastActiveChildID, 2);
    EXPECT_EQ(e.LayerAt(3)->lastActiveChildID, 2);
    e.SetActiveByID(10);
    EXPECT_EQ(e.ActiveIndex(), 3);
    e.SetActiveByID(99);
    // An unknown ID leaves the active layer as it was.
    EXPECT_EQ(e.ActiveIndex(), 3);
    // Activating the folder itself does not overwrite the child it remembers.
    EXPECT_EQ(e.LayerAt(3)->lastActiveChildID, 2);
}

// Every activation leaves the stroke buffers at the canvas size, whatever size a helper left them in.
TEST_F(DovidEngineTest, ActivationSizesTheStrokeBuffersToTheCanvas)
{
    e.Initialize(300, 200);
    Push(2, -1);
    // The pointer is used again in each pass, so the buffers have to be resized in place, not
    // replaced by a new object.
    CDovidBrushDensity* density = e.Density();
    ASSERT_NE(density, nullptr);
    ASSERT_TRUE(density->Matches(300, 200));
    for (const int step : {0, 1, 2}) {
        ASSERT_TRUE(density->ResizeDensity(10, 10));
        ASSERT_FALSE(density->Matches(300, 200));
        if (step == 0) e.SetActive(1);
        if (step == 1) e.SetActiveTo(0);
        // Without an index the active layer stays the same, but the refresh still has to size the
        // buffers.
        if (step == 2) e.SetActive();
        EXPECT_TRUE(e.Density()->Matches(300, 200)) << step;
        EXPECT_EQ(e.Density()->Width(), 300) << step;
    }
}

TEST_F(DovidEngineTest, SavedSelectionsRoundTrip)
{
    e.Initialize(8, 8);
    for (int i = 0; i < 8; ++i)
        Push(i + 1, -1);
    e.SetActive(4);
    // 8 and -1 are outside the table and are ignored, and 4 is active already.
    e.AddSelected({1, 6, 4, 8, -1});
    EXPECT_EQ(e.ActiveIndex(), 4);
    const std::vector<int> saved = e.GetActiveSelected();
    // The active layer leads the saved list and the others follow. Restoring relies on this order
    // to know which one to activate.
    EXPECT_EQ(saved, (std::vector<int>{4, 1, 6}));

    e.SetActive(0);
    e.SetActiveSelected(saved);
    EXPECT_EQ(e.ActiveIndex(), 4);
    EXPECT_EQ(e.LayerTable().SelectedLayerIndices(), (std::vector<int>{1, 4, 6}));

    // A selected target keeps the multi-selection; an unselected one selects itself alone.
    e.SetActiveTo(6);
    EXPECT_EQ(e.ActiveIndex(), 6);
    EXPECT_EQ(e.LayerTable().SelectedLayerIndices(), (std::vector<int>{1, 4, 6}));
    e.SetActiveTo(2);
    EXPECT_EQ(e.LayerTable().SelectedLayerIndices(), (std::vector<int>{2}));

    // Position 1 gives the entry itself, 6. One past the end gives the place above the last entry,
    // 7 + 1 = 8, and a negative position gives 0.
    EXPECT_EQ(e.LayerIndexAbs({5, 6, 7}, 3), 8);
    EXPECT_EQ(e.LayerIndexAbs({5, 6, 7}, 1), 6);
    EXPECT_EQ(e.LayerIndexAbs({5, 6, 7}, -2), 0);

    e.Initialize(8, 8);
    // With no layers the saved list holds a single -1.
    EXPECT_EQ(e.GetActiveSelected(), std::vector<int>{-1});
}

TEST_F(DovidEngineTest, CancelFolderLiftsOnlyItsChildren)
{
    e.Initialize(8, 8);
    Push(1, 11);
    Push(11, 10, kLayerFolder);
    Push(2, 10);
    Push(10, -1, kLayerFolder);
    Push(3, -1);
    // Position 4 is a plain layer, so nothing may change.
    e.CancelFolder(4);
    EXPECT_EQ(e.LayerCount(), 5);
    EXPECT_EQ(e.ActiveIndex(), 4);

    e.CancelFolder(3);
    ASSERT_EQ(e.LayerCount(), 4);
    // This layer belongs to the inner folder, which survives, so its parent stays. The inner
    // folder and layer 2 were direct children and become top level.
    EXPECT_EQ(e.LayerAt(0)->ParentID(), 11);
    EXPECT_EQ(e.LayerAt(1)->ParentID(), -1);
    EXPECT_EQ(e.LayerAt(2)->ParentID(), -1);
    // The same layer is still active; it moved down one place when the folder below it was
    // removed.
    EXPECT_EQ(e.ActiveIndex(), 3);
    EXPECT_TRUE(e.LayerTable().CheckLayerRelation());
}

TEST_F(DovidEngineTest, PassThroughCacheFollowsVisibleChains)
{
    e.Initialize(8, 8);
    // 0 in a normal folder 11, 2 directly in the pass-through folder 12 that holds 11.
    Push(1, 11);
    Push(11, 12, kLayerFolder)->SetMode(TBlendMode(1));
    Push(2, 12);
    Push(12, -1, kLayerFolder)->SetMode(TBlendMode(0));
    e.SetActive(0);
    // The cached list reaches past the normal folder 11 up to 12. The call below, with true, stops
    // at 11 and finds nothing for the same layer.
    EXPECT_EQ(e.LayerAt(0)->throughFolders, std::vector<CDovidLayer*>{e.LayerAt(3)});
    EXPECT_EQ(e.GetThroughFolderFast(0, true), std::vector<CDovidLayer*>{});
    EXPECT_EQ(e.GetThroughFolderFast(2, true), std::vector<CDovidLayer*>{e.LayerAt(3)});
    EXPECT_EQ(e.LayerAt(2)->throughFolders, std::vector<CDovidLayer*>{e.LayerAt(3)});
    EXPECT_TRUE(e.LayerAt(3)->throughFolders.empty());
    // Hiding folder 11 breaks the visible chain between layer 0 and folder 12, so the refresh must
    // empty the list.
    e.LayerAt(1)->SetVisible(false);
    e.SetActive();
    EXPECT_TRUE(e.LayerAt(0)->throughFolders.empty());
}

TEST_F(DovidEngineTest, TransformAreaAndLayers)
{
    e.Initialize(512, 512, kLayer32Bpp);
    // Nothing drawn and no selection: empty.
    EXPECT_TRUE(e.TransformRect(false).IsNull());
    e.ActiveLayer()->Img32().PixelSet(200, 10, TBpp32::FromWord(0xFFFFFFFF));
    e.ActiveLayer()->SetOffset(3, 4);
    NRECT r = e.TransformRect(true);
    // The pixel lies at 200 + 3 = 203 on the canvas; one pixel is added on each side, giving 202
    // and a width of 3.
    EXPECT_EQ(r.x, 202);
    EXPECT_EQ(r.y, 13);
    EXPECT_EQ(r.width, 3);
    r = e.TransformRect(false);
    // At tile level the pixel's tile starts at 128 + 3 = 131. With one pixel added on each side
    // that is 130 and a width of 128 + 2 = 130.
    EXPECT_EQ(r.x, 130);
    EXPECT_EQ(r.width, 130);
    // A selection with content wins over the layers; its tile-level bounds are not grown.
    e.CurrentSelect()->img.PixelSet(300, 300, TBpp8(255));
    r = e.TransformRect(false);
    // 300 falls in the tile that starts at 256, and the bounds are exactly that tile.
    EXPECT_EQ(r.x, 256);
    EXPECT_EQ(r.width, 128);
    r = e.TransformRect(true);
    EXPECT_EQ(r.x, 299);
    EXPECT_EQ(r.width, 3);

    // A selected folder moves its contents; editable-only leaves the vector layer out.
    e.Initialize(64, 64);
    Push(1, 10, kLayerVector);
    Push(2, 10);
    Push(10, -1, kLayerFolder);
    Push(3, -1);
    e.SetActive(2);
    EXPECT_EQ(e.TransformIndex(false), (std::vector<int>{0, 1, 2}));
    // The folder itself drops out as well, which leaves the one raster layer.
    EXPECT_EQ(e.TransformIndex(true), (std::vector<int>{1}));
}

TEST_F(DovidEngineTest, SetActiveAnimeFindsTheFramesLayer)
{
    e.Initialize(8, 8);
    Push(1, 11);
    Push(11, 10, kLayerFolder);
    Push(2, 10);
    Push(10, -1, kLayerFolder);
    Push(20, -1, kLayerFolder);
    Push(3, -1);
    // Without a remembered layer the lowest direct child is taken.
    e.SetActiveAnime(3);
    // The lowest direct child is the inner folder at position 1; the layer at 0 belongs to that
    // folder, not to this one.
    EXPECT_EQ(e.ActiveIndex(), 1);
    // Activating a layer two folders deep is remembered by both.
    e.SetActive(0);
    // Moving to a layer outside the folders must not clear what they remember.
    e.SetActive(5);
    e.SetActiveAnime(3);
    EXPECT_EQ(e.ActiveIndex(), 0);
    e.SetActiveAnime(1);
    EXPECT_EQ(e.ActiveIndex(), 0);
    // An empty folder with nothing remembered changes nothing.
    e.SetActiveAnime(4);
    EXPECT_EQ(e.ActiveIndex(), 0);
    // A position that is no folder is simply activated, and one outside the table is ignored.
    e.SetActiveAnime(5);
    EXPECT_EQ(e.ActiveIndex(), 5);
    e.SetActiveAnime(9);
    EXPECT_EQ(e.ActiveIndex(), 5);
}

TEST_F(DovidEngineTest, BlankInitialisationLogsItsSteps)
{
    const vesk_test::TTempDir folder("kv_engine_init_log");
    const std::filesystem::path path = folder.path() + "/log.txt";
    ASSERT_TRUE(CDovidLog::Open(utf8_to_nstring(path.string())));
    e.Initialize(40, 30);
    // Closed before reading, so that all the lines are in the file.
    CDovidLog::Close();
    std::ifstream in(path);
    std::vector<std::string> begins;
    for (std::string line; std::getline(in, line);) {
        // The indentation is kept in the comparison, so the nesting of the steps is checked along
        // with their order.
        if (line.find("Begin: ") != std::string::npos) begins.push_back(line);
    }
    std::filesystem::remove(path);
    // clang-format off
    const std::vector<std::string> expected = {
        "Begin: Engine Resize", "  Begin: ClearCache", "  Begin: Resize", "  Begin: Line", "  Begin: Etc",
        "    Begin: ResizeDens",
        "      Begin: Dens", "      Begin: Edge", "      Begin: DensU",
        "        Begin: DensU 0", "          Begin: Dens16 Success: 0",
        "        Begin: DensU 1", "          Begin: Dens16 Success: 1",
        "        Begin: DensU 2", "          Begin: Dens16 Success: 2",
        "      Begin: DensUG", "      Begin: Uni", "      Begin: Liq",
        "    Begin: Copy", "    Begin: Sel/Mask",
        "  Begin: Preview", "Begin: Engine Clear", "Begin: Engine AddSelect", "Begin: Engine Comic",
    };
    // clang-format on
    EXPECT_EQ(begins, expected);
}

TEST_F(DovidEngineTest, RefreshUpdatesFolderAndDocumentBounds)
{
    e.Initialize(512, 512);
    CDovidLayer* a = Push(1, 10);
    CDovidLayer* b = Push(2, 10);
    CDovidLayer* empty = Push(3, -1);
    Push(10, -1, kLayerFolder);
    for (CDovidLayer* l : {a, b, empty})
        l->Initialize(kLayer32Bpp, 512, 512, &e);
    a->Img32().PixelSet(10, 10, TBpp32::FromWord(0xFFFFFFFF));
    b->Img32().PixelSet(300, 300, TBpp32::FromWord(0xFFFFFFFF));
    // An empty layer far outside must not pull the document's bounds to -400.
    empty->SetOffset(-400, -400);
    a->UpdateBoundRect();
    b->UpdateBoundRect();
    // Hidden after its bounds were worked out: pixel (300, 300) lies in the tile from 256 to 384,
    // which still counts for the document but not for the folder.
    b->SetVisible(false);
    e.SetActive(0);
    // The folder holds only its visible layers' bounds; the document holds every non-folder layer's.
    const NRECT folder = e.LayerAt(3)->boundRect;
    EXPECT_EQ(folder.x, 0);
    EXPECT_EQ(folder.Right(), 128);
    const NRECT all = e.BoundRect();
    EXPECT_EQ(all.x, 0);
    EXPECT_EQ(all.y, 0);
    EXPECT_EQ(all.Right(), 384);
    EXPECT_EQ(all.Bottom(), 384);
}

TEST_F(DovidEngineTest, ResolutionChangeRebuildsHalftoneScreens)
{
    e.Initialize(64, 64, kLayer8Bpp);
    CDovidLayer* grey = e.ActiveLayer();
    grey->SetHalftone(THalftoneType(1), 60, true);
    // At a lower resolution the same 60 lines leave fewer pixels for each cell, so the cell must
    // shrink while the line count stays.
    const int cellAt600 = grey->Halftone().CellWidth();
    e.SetDpiAndUpdate(300);
    EXPECT_EQ(grey->Halftone().Dpi(), 300);
    EXPECT_LT(grey->Halftone().CellWidth(), cellAt600);
    EXPECT_EQ(grey->HalftoneLine(), 60);
}

TEST_F(DovidEngineTest, CopySelectedCutsTheSelectedLayersToTheFirstSelection)
{
    const TBpp32 green = TBpp32::FromWord(0xFF00FF00);
    e.Initialize(200, 100, kLayer32Bpp);
    e.ActiveLayer()->SetID(1);
    e.ActiveLayer()->Img32().PixelSet(10, 10, green);
    e.ActiveLayer()->Img32().PixelSet(150, 60, green);
    e.ActiveLayer()->Img32().PixelSet(105, 55, green);
    CDovidLayer* other = Push(2, -1);
    other->Initialize(kLayer32Bpp, 200, 100, &e);
    other->Img32().PixelSet(150, 60, green);
    e.SetActive(0);
    // A notched selection: (105, 55) lies inside its bounds but outside the selection.
    test::Paint(e.SelectAt(0)->img, 100, 50, 60, 20, TBpp8(255));
    // Clears a corner of the selection but leaves its bounds at 60 x 20 from (100, 50).
    test::Paint(e.SelectAt(0)->img, 100, 50, 10, 10, TBpp8(0));

    CDovidEngine clip(param);
    clip.CopySelected(e);
    ASSERT_EQ(clip.LayerCount(), 1); // only the selected layer
    EXPECT_EQ(clip.Width(), 60);
    EXPECT_EQ(clip.Height(), 20);
    EXPECT_EQ(clip.SelectCount(), 1);
    EXPECT_FALSE(clip.SelectAt(0)->HasContent());
    EXPECT_EQ(clip.ActiveIndex(), 0);
    CDovidLayer* l = clip.LayerAt(0);
    EXPECT_EQ(l->Core(), &clip);
    // Source pixel (150, 60) minus the selection's corner (100, 50) is (50, 10). The layer may
    // have an offset of its own, which has to be taken off to index its image.
    EXPECT_EQ(l->Img32().PixelGet(50 - l->OfsX(), 10 - l->OfsY()), green);
    // This is (105, 55) of the source, cut away by the notch though it lies inside the bounds.
    EXPECT_EQ(l->Img32().PixelGet(5 - l->OfsX(), 5 - l->OfsY()), TBpp32{});
    // The source keeps its pixels.
    EXPECT_EQ(e.LayerAt(0)->Img32().PixelGet(10, 10), green);

    // Nothing affected: a blank 32-bit document of the source's size.
    CDovidEngine none(param);
    none.Initialize(80, 40);
    // The engine already holds a document here, so the copy has to replace it, not add to it.
    clip.CopySelected(none);
    ASSERT_EQ(clip.LayerCount(), 1);
    EXPECT_TRUE(clip.LayerAt(0)->Is32Bpp());
    EXPECT_EQ(clip.Width(), 80);
    EXPECT_EQ(clip.Height(), 40);
    EXPECT_EQ(clip.SelectCount(), 1);
}

TEST_F(DovidEngineTest, CopySelectedOfALayerInsideAnUnselectedFolderMakesItTopLevel)
{
    e.Initialize(64, 64, kLayer32Bpp);
    e.ActiveLayer()->SetID(1);
    CDovidLayer* inner = Push(2, 3);
    inner->Initialize(kLayer32Bpp, 64, 64, &e);
    inner->Img32().PixelSet(5, 5, TBpp32::FromWord(0xFF0000FF));
    CDovidLayer* sibling = Push(4, 3);
    sibling->Initialize(kLayer32Bpp, 64, 64, &e);
    Push(3, -1, kLayerFolder);
    // The tree was built by hand, so the cached parent positions are brought up to date before the
    // engine uses them.
    e.LayerTable().UpdateLayerParentIndex();
    ASSERT_TRUE(e.LayerTable().CheckLayerRelation());
    e.SetActive(1); // the folder's first child alone
    test::Paint(e.SelectAt(0)->img, 0, 0, 64, 64, TBpp8(255));

    CDovidEngine clip(param);
    clip.CopySelected(e);
    ASSERT_EQ(clip.LayerCount(), 1);
    // Folder 3 is not copied, so a kept parent ID would name a layer the new document does not
    // have.
    EXPECT_TRUE(clip.LayerAt(0)->NoParent());
    EXPECT_TRUE(clip.LayerTable().CheckLayerRelation());
    // The folder itself, selected, brings its members with their relation intact.
    e.SetActive(3);
    clip.CopySelected(e);
    ASSERT_EQ(clip.LayerCount(), 3);
    EXPECT_TRUE(clip.LayerTable().CheckLayerRelation());
    // Compared with the folder's ID in the new document, since copying may renumber the layers.
    EXPECT_EQ(clip.LayerAt(0)->ParentID(), clip.LayerAt(2)->ID());
}

TEST_F(DovidEngineTest, InitializeFromAnImageList)
{
    class_array<CImage32, 1024> images;
    // An empty list falls back to one 32-bit layer on a 320 x 240 canvas, and asking for folders
    // makes none.
    e.Initialize(images, true);
    ASSERT_EQ(e.LayerCount(), 1);
    EXPECT_EQ(e.Width(), 320);
    EXPECT_EQ(e.Height(), 240);
    EXPECT_TRUE(e.LayerAt(0)->Is32Bpp());

    for (int i = 0; i < 3; ++i) {
        CImage32* img = images.Add();
        img->Resize(30, 20);
        // Each image has its own colour in its own column, so swapped images would be noticed.
        img->PixelSet(i, 0, TBpp32::FromWord(0xFF000001u + i));
    }
    for (const bool inFolders : {false, true}) {
        SCOPED_TRACE(inFolders);
        e.Initialize(images, inFolders);
        ASSERT_EQ(e.LayerCount(), inFolders ? 6 : 3);
        EXPECT_EQ(e.Width(), 30);
        // With folders the layers come in pairs, the image at 2i and its folder just above at 2i +
        // 1.
        const int step = inFolders ? 2 : 1;
        for (int i = 0; i < 3; ++i) {
            const CDovidLayer* img = e.LayerAt(i * step);
            ASSERT_TRUE(img->Is32Bpp());
            EXPECT_EQ(img->Img32().PixelGet(i, 0).Word(), 0xFF000001u + i);
            if (!inFolders) {
                EXPECT_TRUE(img->NoParent());
                continue;
            }
            const CDovidLayer* folder = e.LayerAt(i * 2 + 1);
            ASSERT_TRUE(folder->IsFolder());
            EXPECT_TRUE(folder->NoParent());
            EXPECT_EQ(img->ParentID(), folder->ID());
        }
        EXPECT_TRUE(e.LayerTable().CheckLayerRelation());
    }
}
