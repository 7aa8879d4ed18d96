#include "formats/autosave/auto_save.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagedoc/tile_group.h"
#include "formats/pagestore/page_store.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

using test::Put;

template <class TTile> uint64_t Hash(const TTile& img)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const auto p = img.PixelGet(x, y);
            const auto* b = reinterpret_cast<const uint8_t*>(&p);
            for (size_t i = 0; i < sizeof(p); ++i)
                h = (h ^ b[i]) * 1099511628211ull;
        }
    return h ^ (uint64_t(img.width) << 40) ^ uint64_t(img.height);
}

// What a user sees of the document: its size and, per layer, the properties and a hash of the pixels.
std::string Summary(const CDovidEngine& e)
{
    std::ostringstream s;
    s << e.Width() << "x" << e.Height() << " layers " << e.LayerTable().Count() << "\n";
    for (int i = 0; i < e.LayerTable().Count(); ++i) {
        const CDovidLayer* l = e.LayerTable().LayerAt(i);
        const CDovidLayerProp& p = l->Prop();
        s << nstring_to_utf8(p.Name) << " type " << int(l->Type()) << " alpha " << p.Alpha << " visible "
          << p.Visible << " mode " << p.Mode << " at " << p.OfsX << "," << p.OfsY;
        if (l->Type() == kLayer32Bpp) s << " pixels " << Hash(l->Img32());
        s << "\n";
    }
    return s.str();
}

std::string SummaryOfFile(const nstring& path)
{
    CDovidEngineParam param;
    CDovidEngine e(param);
    PXVOpenInfo info;
    if (!OpenPXVWithoutAttach(&e, path, nullptr, &info)) return "(does not open)";
    return Summary(e);
}

// A document with three small layers, its history, an auto-save state on a settable clock and the folder
// of its files.
struct AutoSaveDoc
{
    vesk_test::TTempDir dir{"autosave"};
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidUndo undo{&e};
    uint64_t now = 1000000;
    std::unique_ptr<DovidPXVAutoSave> save;

    explicit AutoSaveDoc(int layers = 3, int side = 256)
    {
        e.Initialize(side, side);
        for (int i = 0; i < layers; ++i) {
            CDovidLayer* l = e.AddLayer32(false, false);
            l->Prop().Name = utf8_to_nstring("layer " + std::to_string(i));
            Put(l->Img32(), 10 + 60 * i, 20, TBpp32::FromWord(0xFF000000u | (0x30u << (8 * (i % 3)))));
            Put(l->Img32(), 200, 200 - i, TBpp32::FromWord(0xFF804020u));
        }
        save = std::make_unique<DovidPXVAutoSave>([this] { return now; });
    }

    nstring File(const std::string& name = "1234_auto_save.qvz") const { return utf8_to_nstring(dir / name); }
    void Attach() { ASSERT_TRUE(save->SetupFromEngineAndAttach(&e, &undo, File(), nullptr)); }

    // A change through the history: a pixel of layer index and one more undo step.
    void Edit(int index, int x, int y, uint32_t color)
    {
        Put(e.LayerTable().LayerAt(index)->Img32(), x, y, TBpp32::FromWord(color));
        ASSERT_TRUE(undo.PushUndoDpi(e.Dpi(), e.Dpi(), "edit"));
    }

    // Lets the timing rules pass and runs slices until the pass ends; the slice results in order.
    std::vector<int> Pass()
    {
        now += DovidPXVAutoSave::kSaveIntervalMs;
        std::vector<int> results;
        while (save->NeedProcess(&e, &undo) && results.size() < 64) {
            results.push_back(save->Process(&e, &undo));
            if (results.back() == DovidPXVAutoSave::kSliceCommitted) break;
        }
        return results;
    }
};

// Restores the process-wide switches a test changes.
struct Switches
{
    explicit Switches(bool gc, bool keep = false)
    {
        NFLAGS_pxv_enable_stream_gc = gc;
        NFLAGS_pxv_keep_delete_vidx_for_verify = keep;
    }
    ~Switches()
    {
        NFLAGS_pxv_enable_stream_gc = true;
        NFLAGS_pxv_keep_delete_vidx_for_verify = false;
        NSetTileEncodeFailProbe(nullptr);
    }
};

// A pass starts (0), writes the layers (1, as often as the slice budget needs), then writes the description
// and commits (2); the file then opens as the document, and the state is idle again.
TEST(AutoSave, PassSlicesAndTheFileOpensAsTheDocument)
{
    Switches switches(true);
    AutoSaveDoc doc;
    doc.Attach();
    EXPECT_TRUE(doc.save->DiscardOnClose());
    const int64_t firstCommit = doc.save->CurrentAutoSavedPageId();
    EXPECT_GT(firstCommit, 0);
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));

    doc.now += 20000;
    EXPECT_FALSE(doc.save->NeedProcess(&doc.e, &doc.undo)) << "nothing changed";
    doc.Edit(1, 100, 100, 0xFF112233u);
    doc.e.LayerTable().LayerAt(2)->Prop().Alpha = 77;
    const std::vector<int> results = doc.Pass();
    ASSERT_GE(results.size(), 3u);
    EXPECT_EQ(results.front(), DovidPXVAutoSave::kSlicePassStarted);
    EXPECT_EQ(results.back(), DovidPXVAutoSave::kSliceCommitted);
    for (size_t i = 1; i + 1 < results.size(); ++i)
        EXPECT_EQ(results[i], DovidPXVAutoSave::kSliceLayers);
    EXPECT_EQ(doc.save->NextLayer(), -1);
    EXPECT_EQ(doc.save->SavedId(), doc.undo.Serial());
    EXPECT_FALSE(doc.save->DiscardOnClose()) << "a completed pass is worth keeping";
    EXPECT_GT(doc.save->CurrentAutoSavedPageId(), firstCommit);
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));

    EXPECT_FALSE(doc.save->NeedProcess(&doc.e, &doc.undo));
    EXPECT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSliceNothing);
    // The user's own document is not saved by the auto-save.
    EXPECT_TRUE(doc.e.LayerTable().LayerAt(1)->IsEditedOrNew());
    EXPECT_FALSE(doc.save->IsIdle(&doc.e, &doc.undo)) << "the pass just ended";
    doc.now += DovidPXVAutoSave::kQuietMs;
    EXPECT_TRUE(doc.save->IsIdle(&doc.e, &doc.undo));
}

// A second pass over an unchanged layer keeps its streams and writes only the layer that changed.
TEST(AutoSave, UnchangedLayersAreNotWrittenAgain)
{
    Switches switches(true);
    AutoSaveDoc doc;
    doc.Attach();
    doc.Edit(0, 5, 5, 0xFF0000FFu);
    ASSERT_EQ(doc.Pass().back(), DovidPXVAutoSave::kSliceCommitted);
    const std::vector<int64_t> kept = doc.e.LayerTable().LayerAt(2)->Streams();
    doc.Edit(0, 6, 6, 0xFF00FF00u);
    ASSERT_EQ(doc.Pass().back(), DovidPXVAutoSave::kSliceCommitted);
    EXPECT_EQ(doc.e.LayerTable().LayerAt(2)->Streams(), kept);
    EXPECT_LT(doc.save->PassBytes(), 2u * 65536u) << "one layer's tiles at most";
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
}

// The timing rules: 10000 ms since the last save and 5000 ms since the last activity, both inclusive.
TEST(AutoSave, NeedProcessWaitsForBothTimes)
{
    struct TCase
    {
        uint64_t postponeAt; // ms after attaching
        uint64_t askAt;
        bool due;
    };
    const TCase cases[] = {
        {0, 9999, false},    {0, 10000, true},     {6000, 10999, false},
        {6000, 11000, true}, {9000, 13999, false}, {9000, 14000, true},
    };
    for (const TCase& c : cases) {
        AutoSaveDoc doc(1);
        doc.Attach();
        const uint64_t t0 = doc.now;
        doc.Edit(0, 1, 1, 0xFF010203u);
        doc.now = t0 + c.postponeAt;
        doc.save->Postponement();
        doc.now = t0 + c.askAt;
        EXPECT_EQ(doc.save->NeedProcess(&doc.e, &doc.undo), c.due) << c.postponeAt << " / " << c.askAt;
    }
}

// An undo changes the history's id: a pass is due once the times pass, although the pixels equal a state
// saved before.
TEST(AutoSave, UndoMakesAPassDue)
{
    AutoSaveDoc doc(1);
    doc.Attach();
    doc.Edit(0, 1, 1, 0xFF010203u);
    ASSERT_EQ(doc.Pass().back(), DovidPXVAutoSave::kSliceCommitted);
    ASSERT_NE(doc.undo.PopUndo(&doc.e), nullptr);
    EXPECT_FALSE(doc.save->NeedProcess(&doc.e, &doc.undo));
    doc.now += 9999;
    EXPECT_FALSE(doc.save->NeedProcess(&doc.e, &doc.undo));
    doc.now += 1;
    EXPECT_TRUE(doc.save->NeedProcess(&doc.e, &doc.undo));
}

// An undo puts a tile back as it was before a stroke; the stroke after it on the same tile changes it just as
// much. The file must hold the second stroke, never the first, whatever the tile's counts did.
TEST(AutoSave, StrokeAfterUndoOnTheSameTileReachesTheFile)
{
    AutoSaveDoc doc(1);
    doc.Attach();
    CDovidLayer* layer = doc.e.LayerTable().LayerAt(0);
    const NRECT tile{0, 0, 128, 128};
    auto stroke = [&](int y, uint32_t color) {
        ASSERT_TRUE(doc.undo.PushUndoRect(layer->Img32(), &tile, 0, "stroke"));
        for (int x = 30; x < 90; ++x)
            Put(layer->Img32(), x, y, TBpp32::FromWord(color));
    };
    stroke(40, 0xFF0000FFu);
    ASSERT_EQ(doc.Pass().back(), DovidPXVAutoSave::kSliceCommitted);
    ASSERT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
    int type = -1;
    ASSERT_NE(CDovidUndoAct::Undo(&doc.e, nullptr, &doc.undo, type), 0);
    stroke(70, 0xFF00FF00u);
    ASSERT_EQ(doc.Pass().back(), DovidPXVAutoSave::kSliceCommitted);
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
}

// An edit in the middle of a pass drops its records: the next slice starts again at layer 0 and returns 0,
// and the pass that completes holds the latest edit.
TEST(AutoSave, EditMidPassRestartsAtLayerZero)
{
    AutoSaveDoc doc;
    doc.Attach();
    doc.Edit(0, 3, 3, 0xFF0000FFu);
    doc.now += DovidPXVAutoSave::kSaveIntervalMs;
    ASSERT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSlicePassStarted);
    ASSERT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSliceLayers);
    EXPECT_EQ(doc.save->SavedId(), 0);
    doc.Edit(2, 4, 4, 0xFF00FFFFu);
    ASSERT_TRUE(doc.save->NeedProcess(&doc.e, &doc.undo)) << "a pass in progress is always due";
    EXPECT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSlicePassStarted);
    EXPECT_EQ(doc.save->NextLayer(), 0);
    int result = -1;
    for (int i = 0; i < 16 && result != DovidPXVAutoSave::kSliceCommitted; ++i)
        result = doc.save->Process(&doc.e, &doc.undo);
    ASSERT_EQ(result, DovidPXVAutoSave::kSliceCommitted);
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
}

// A layer list changed behind the history's back between slices (no undo step) restarts the pass: the
// pass's records and the stream lists its commit hands over belong to the layers it wrote.
TEST(AutoSave, LayerRemovedWithoutHistoryRestartsThePass)
{
    AutoSaveDoc doc;
    doc.Attach();
    CDovidLayer* added = doc.e.AddLayer32(false, false);
    Put(added->Img32(), 40, 40, TBpp32::FromWord(0xFF405060u));
    ASSERT_TRUE(doc.undo.PushUndoDpi(doc.e.Dpi(), doc.e.Dpi(), "add"));
    doc.now += DovidPXVAutoSave::kSaveIntervalMs;
    ASSERT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSlicePassStarted);
    int result = DovidPXVAutoSave::kSliceLayers;
    while (result == DovidPXVAutoSave::kSliceLayers && doc.save->NextLayer() < doc.e.LayerTable().Count())
        result = doc.save->Process(&doc.e, &doc.undo);
    ASSERT_EQ(doc.save->NextLayer(), doc.e.LayerTable().Count());
    ASSERT_TRUE(doc.e.DeleteLayerAt(doc.e.LayerTable().Count() - 1));
    EXPECT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSlicePassStarted);
    result = -1;
    for (int i = 0; i < 16 && result != DovidPXVAutoSave::kSliceCommitted; ++i)
        result = doc.save->Process(&doc.e, &doc.undo);
    ASSERT_EQ(result, DovidPXVAutoSave::kSliceCommitted);
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
}

// Layers past the slice's byte budget: a slice stops adding layers once the bytes of the tasks finished so
// far pass it, so the pass takes one layer slice or more, and the file holds every layer.
TEST(AutoSave, LayersPastTheSliceBudget)
{
    AutoSaveDoc doc(0, 1024);
    doc.Attach();
    // One layer of noise, which does not compress, past the budget; a small one after it.
    uint32_t x = 12345;
    CDovidLayer* noise = doc.e.AddLayer32(false, false);
    for (int py = 0; py < 1024; ++py)
        for (int px = 0; px < 1024; ++px) {
            x = x * 1664525u + 1013904223u;
            Put(noise->Img32(), px, py, TBpp32::FromWord(x));
        }
    Put(doc.e.AddLayer32(false, false)->Img32(), 3, 3, TBpp32::FromWord(0xFF332211u));
    ASSERT_TRUE(doc.undo.PushUndoDpi(doc.e.Dpi(), doc.e.Dpi(), "noise"));
    const std::vector<int> results = doc.Pass();
    ASSERT_GE(results.size(), 3u);
    EXPECT_EQ(results.front(), DovidPXVAutoSave::kSlicePassStarted);
    EXPECT_EQ(results.back(), DovidPXVAutoSave::kSliceCommitted);
    EXPECT_LE(results.size(), 2u + 2u);
    EXPECT_GT(doc.save->PassBytes(), 4u * 1024u * 1024u);
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
}

// With nothing changed, a pending commit is made (2); with none pending there is nothing to do (3).
TEST(AutoSave, PendingCommitWithoutChanges)
{
    AutoSaveDoc doc(1);
    doc.Attach();
    const int64_t before = doc.save->CurrentAutoSavedPageId();
    doc.save->Packer().SetModified(true);
    EXPECT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSliceCommitted);
    EXPECT_FALSE(doc.save->Packer().Modified());
    EXPECT_GT(doc.save->CurrentAutoSavedPageId(), before);
    EXPECT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSliceNothing);
}

// A deleted layer's streams: with stream collection off they go at the start of the next pass; with it on,
// at the pass's commit, and with keep-for-verify on they are listed until the following commit.
TEST(AutoSave, DeletedLayerStreamsAreReleased)
{
    for (const bool gc : {false, true}) {
        for (const bool keep : {false, true}) {
            if (!gc && keep) continue;
            SCOPED_TRACE(std::string(gc ? "collection on" : "collection off") + (keep ? ", keep" : ""));
            Switches switches(gc, keep);
            AutoSaveDoc doc(2);
            doc.Attach();
            const std::vector<int64_t> streams = doc.e.LayerTable().LayerAt(1)->Streams();
            ASSERT_FALSE(streams.empty());
            auto anyMapped = [&] {
                for (int64_t v : streams)
                    if (v > 0 && doc.save->Packer().Store()->IsMappedVidx(v)) return true;
                return false;
            };
            ASSERT_TRUE(anyMapped());
            ASSERT_TRUE(doc.e.DeleteLayerAt(1));
            ASSERT_TRUE(doc.undo.PushUndoDpi(doc.e.Dpi(), doc.e.Dpi(), "delete"));
            doc.now += DovidPXVAutoSave::kSaveIntervalMs;
            ASSERT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSlicePassStarted);
            EXPECT_EQ(anyMapped(), gc) << "after the pass start";
            int result = -1;
            for (int i = 0; i < 16 && result != DovidPXVAutoSave::kSliceCommitted; ++i)
                result = doc.save->Process(&doc.e, &doc.undo);
            ASSERT_EQ(result, DovidPXVAutoSave::kSliceCommitted);
            EXPECT_FALSE(anyMapped()) << "after the commit";
            EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
            for (int64_t v : streams)
                if (v > 0) {
                    EXPECT_EQ(doc.save->VerifySet().count(v), keep ? 1u : 0u) << v;
                }
            doc.Edit(0, 9, 9, 0xFF123456u);
            ASSERT_EQ(doc.Pass().back(), DovidPXVAutoSave::kSliceCommitted);
            for (int64_t v : streams)
                EXPECT_EQ(doc.save->VerifySet().count(v), 0u) << "emptied at the next commit";
        }
    }
}

// With stream collection on, a layer deleted in the middle of a pass loses its streams at the commit of the
// pass that follows, although the interrupted pass had named them.
TEST(AutoSave, LayerDeletedMidPassIsCollected)
{
    Switches switches(true);
    AutoSaveDoc doc(2);
    doc.Attach();
    const std::vector<int64_t> streams = doc.e.LayerTable().LayerAt(1)->Streams();
    ASSERT_FALSE(streams.empty());
    doc.Edit(1, 8, 8, 0xFF102030u);
    doc.now += DovidPXVAutoSave::kSaveIntervalMs;
    ASSERT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSlicePassStarted);
    ASSERT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSliceLayers);
    ASSERT_TRUE(doc.e.DeleteLayerAt(1));
    ASSERT_TRUE(doc.undo.PushUndoDpi(doc.e.Dpi(), doc.e.Dpi(), "delete"));
    int result = -1;
    for (int i = 0; i < 16 && result != DovidPXVAutoSave::kSliceCommitted; ++i)
        result = doc.save->Process(&doc.e, &doc.undo);
    ASSERT_EQ(result, DovidPXVAutoSave::kSliceCommitted);
    for (int64_t v : streams)
        if (v > 0) {
            EXPECT_FALSE(doc.save->Packer().Store()->IsMappedVidx(v)) << v;
        }
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
}

// A tile that fails to compress fails its chunk: the layer is not counted as written, nothing is
// committed, the auto-save goes on, and a later pass writes everything.
TEST(AutoSave, FailedTileTaskCommitsNothingAndALaterPassCompletes)
{
    Switches switches(true);
    AutoSaveDoc doc;
    doc.Attach();
    const std::string committed = SummaryOfFile(doc.File());
    const int64_t commit = doc.save->CurrentAutoSavedPageId();
    doc.Edit(1, 130, 130, 0xFF998877u);
    doc.Edit(2, 5, 5, 0xFF665544u);
    NSetTileEncodeFailProbe([](int c, int r) { return c == 1 && r == 1; });
    doc.now += DovidPXVAutoSave::kSaveIntervalMs;
    ASSERT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSlicePassStarted);
    try {
        doc.save->Process(&doc.e, &doc.undo);
        ADD_FAILURE() << "the chunk must fail";
    } catch (const PXVError& error) {
        EXPECT_STREQ(error.what(), "Fail to wait all future.");
    }
    EXPECT_FALSE(doc.save->Failed()) << "a failed wait drops the pass only";
    EXPECT_EQ(doc.save->NextLayer(), -1);
    EXPECT_FALSE(doc.save->Packer().Modified()) << "nothing of the dropped pass is committed";
    EXPECT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSliceNothing) << "not yet due";
    EXPECT_EQ(doc.save->CurrentAutoSavedPageId(), commit);
    EXPECT_EQ(SummaryOfFile(doc.File()), committed);
    // A blocking update meets the same failure: it passes on, and its closing commit publishes nothing.
    EXPECT_THROW(doc.save->UpdateAutoSaveFileForCopyBlocking(&doc.e, &doc.undo), PXVError);
    EXPECT_EQ(doc.save->CurrentAutoSavedPageId(), commit);
    NSetTileEncodeFailProbe(nullptr);

    doc.Edit(0, 7, 7, 0xFF111111u);
    const std::vector<int> results = doc.Pass();
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), DovidPXVAutoSave::kSliceCommitted);
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
}

// A commit that fails at the pass end stops the auto-save of the document: the error reaches the driver,
// the file stays at its last commit, and nothing runs or commits again.
TEST(AutoSave, FailedCommitStopsAutoSaving)
{
    AutoSaveDoc doc;
    doc.Attach();
    const std::string committed = SummaryOfFile(doc.File());
    const int64_t commit = doc.save->CurrentAutoSavedPageId();
    doc.Edit(0, 12, 12, 0xFF0F0F0Fu);
    doc.save->Packer().Store()->SetCommitProbe(
        [](pagestore::CommitStep step) { return step != pagestore::CommitStep::FSyncFile; });
    doc.now += DovidPXVAutoSave::kSaveIntervalMs;
    int result = -1;
    bool threw = false;
    for (int i = 0; i < 16 && !threw && result != DovidPXVAutoSave::kSliceCommitted; ++i) {
        try {
            result = doc.save->Process(&doc.e, &doc.undo);
        } catch (const std::runtime_error&) {
            threw = true;
        }
    }
    ASSERT_TRUE(threw);
    EXPECT_TRUE(doc.save->Failed());
    doc.save->Packer().Store()->SetCommitProbe(nullptr);
    EXPECT_FALSE(doc.save->NeedProcess(&doc.e, &doc.undo));
    EXPECT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSliceNothing);
    EXPECT_FALSE(doc.save->UpdateAutoSaveFileForCopyBlocking(&doc.e, &doc.undo));
    EXPECT_EQ(doc.save->CurrentAutoSavedPageId(), commit);
    EXPECT_EQ(SummaryOfFile(doc.File()), committed);
}

// Setting up from a QVZ document: the copy becomes the auto-save file. An invalid source copies nothing;
// a copy that cannot be loaded is deleted.
TEST(AutoSave, SetupFromPXVCopiesTheSource)
{
    AutoSaveDoc source;
    const nstring sourcePath = source.File("source.qvz");
    {
        PXVSaveInfo info;
        ASSERT_TRUE(SaveAsPXVWithoutAttach(&source.e, sourcePath, &info));
    }
    {
        AutoSaveDoc doc(0);
        EXPECT_TRUE(
            doc.save->SetupFromPXVAndAttach(&doc.e, &doc.undo, doc.File(), sourcePath, nullptr, nullptr));
        EXPECT_TRUE(doc.save->Attached());
        EXPECT_EQ(Summary(doc.e), Summary(source.e));
        doc.Edit(0, 50, 50, 0xFF445566u);
        ASSERT_EQ(doc.Pass().back(), DovidPXVAutoSave::kSliceCommitted);
        EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
        EXPECT_EQ(SummaryOfFile(sourcePath), Summary(source.e)) << "the source is never written";
    }
    {
        AutoSaveDoc doc(0);
        const nstring text = doc.File("notes.qvz");
        std::ofstream(doc.dir / "notes.qvz") << std::string(200000, 'x');
        EXPECT_FALSE(doc.save->SetupFromPXVAndAttach(&doc.e, &doc.undo, doc.File(), text, nullptr, nullptr));
        EXPECT_FALSE(std::filesystem::exists(doc.dir / "1234_auto_save.qvz"));
    }
    {
        // The header is right and the file long enough, but it holds no description.
        AutoSaveDoc doc(0);
        std::string bytes(2 * 65536, '\0');
        bytes.replace(0, 4, std::string("pxv\0", 4));
        std::ofstream(doc.dir / "empty.qvz", std::ios::binary) << bytes;
        EXPECT_FALSE(doc.save->SetupFromPXVAndAttach(&doc.e, &doc.undo, doc.File(), doc.File("empty.qvz"),
                                                     nullptr, nullptr));
        EXPECT_FALSE(doc.save->Attached());
        EXPECT_FALSE(std::filesystem::exists(doc.dir / "1234_auto_save.qvz")) << "the copy is deleted";
        EXPECT_TRUE(std::filesystem::exists(doc.dir / "empty.qvz"));
    }
}

// After a crash the file left behind is resumed: the document is its last pass, the file is kept on
// close, and saving goes on into it.
TEST(AutoSave, ResumeContinuesTheFileLeftBehind)
{
    AutoSaveDoc doc;
    doc.Attach();
    doc.Edit(1, 77, 77, 0xFF0A0B0Cu);
    ASSERT_EQ(doc.Pass().back(), DovidPXVAutoSave::kSliceCommitted);
    const std::string saved = Summary(doc.e);
    doc.Edit(1, 78, 78, 0xFF0D0E0Fu); // never saved
    doc.save->CloseStore();

    AutoSaveDoc resumed(0);
    ASSERT_TRUE(resumed.save->ResumeAndAttach(&resumed.e, &resumed.undo, doc.File(), nullptr, nullptr));
    EXPECT_FALSE(resumed.save->DiscardOnClose());
    EXPECT_EQ(Summary(resumed.e), saved);
    resumed.Edit(0, 1, 2, 0xFF203040u);
    ASSERT_EQ(resumed.Pass().back(), DovidPXVAutoSave::kSliceCommitted);
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(resumed.e));

    AutoSaveDoc missing(0);
    EXPECT_FALSE(missing.save->ResumeAndAttach(&missing.e, &missing.undo, missing.File(), nullptr, nullptr));
}

// A file whose counting master lost its header still opens for reading, but is not resumed: the next
// commit would copy the damaged header into the other master and nothing would open it any more.
TEST(AutoSave, ResumeRefusesADamagedCountingMaster)
{
    AutoSaveDoc doc;
    doc.Attach();
    std::string bytes;
    auto counter = [&](size_t slot) {
        int64_t c = 0;
        std::memcpy(&c, bytes.data() + slot * pagestore::kPageSize + 4, 8);
        return c;
    };
    // Commits alternate between the masters: the one at fidx 1 counts after one of the first two.
    for (int pass = 0; pass < 2; ++pass) {
        doc.Edit(1, 77, 77 + pass, 0xFF0A0B0Cu);
        ASSERT_EQ(doc.Pass().back(), DovidPXVAutoSave::kSliceCommitted);
        std::ifstream in(std::filesystem::path(nstring_to_utf8(doc.File())), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), size_t(2 * pagestore::kPageSize));
        if (counter(1) > counter(0)) break;
    }
    ASSERT_GT(counter(1), counter(0));
    const std::string saved = Summary(doc.e);
    doc.save->CloseStore();
    bytes[pagestore::kPageSize] = 'q';
    std::ofstream(std::filesystem::path(nstring_to_utf8(doc.File())), std::ios::binary | std::ios::trunc)
        << bytes;

    AutoSaveDoc resumed(0);
    EXPECT_FALSE(resumed.save->ResumeAndAttach(&resumed.e, &resumed.undo, doc.File(), nullptr, nullptr));
    EXPECT_FALSE(resumed.save->Attached());
    EXPECT_EQ(SummaryOfFile(doc.File()), saved) << "the file is left as it was, and still opens";
}

// CopyAs without a destination throws before anything happens; with one, the file is brought up to date
// and its copy opens as the document.
TEST(AutoSave, CopyAs)
{
    AutoSaveDoc doc;
    doc.Attach();
    doc.Edit(0, 30, 30, 0xFF302010u);
    const int64_t commit = doc.save->CurrentAutoSavedPageId();
    try {
        doc.save->CopyAs(&doc.e, &doc.undo, nstring());
        ADD_FAILURE() << "no destination";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "destPXVPath is not set");
    }
    EXPECT_EQ(doc.save->CurrentAutoSavedPageId(), commit) << "the file is not touched";
    EXPECT_NE(doc.save->SavedId(), doc.undo.Serial());

    const nstring dest = doc.File("copy.qvz");
    ASSERT_TRUE(doc.save->CopyAs(&doc.e, &doc.undo, dest));
    EXPECT_EQ(doc.save->SavedId(), doc.undo.Serial());
    EXPECT_EQ(SummaryOfFile(dest), Summary(doc.e));
    // Up to date already: the description is rewritten and the copy made again.
    doc.e.LayerTable().LayerAt(0)->Prop().Visible = false;
    ASSERT_TRUE(doc.save->CopyAs(&doc.e, &doc.undo, dest));
    EXPECT_EQ(SummaryOfFile(dest), Summary(doc.e));
}

// Detaching forgets the file: the layers no longer name its streams and nothing is processed.
TEST(AutoSave, DetachForgetsTheFile)
{
    AutoSaveDoc doc(1);
    doc.Attach();
    ASSERT_FALSE(doc.e.LayerTable().LayerAt(0)->Streams().empty());
    doc.save->Detach(&doc.e);
    EXPECT_FALSE(doc.save->Attached());
    EXPECT_TRUE(doc.e.LayerTable().LayerAt(0)->Streams().empty());
    doc.Edit(0, 1, 1, 0xFF000001u);
    doc.now += 60000;
    EXPECT_FALSE(doc.save->NeedProcess(&doc.e, &doc.undo));
    EXPECT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSliceNothing);
}

// The auto-save folder is made private, and a folder that is a link is refused.
TEST(AutoSave, FolderIsPrivate)
{
    vesk_test::TTempDir dir("autosave");
    const std::string folder = dir / "a/b/auto";
    ASSERT_TRUE(PrepareAutoSaveFolder(utf8_to_nstring(folder)));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(PrepareAutoSaveFolder(utf8_to_nstring(folder + "/")));
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::create_directory_symlink(folder, dir / "link");
    EXPECT_FALSE(PrepareAutoSaveFolder(utf8_to_nstring(dir / "link")));
}

// The next-layer index is -1 while no pass runs, and a slice never continues a pass from it: at the idle
// index a slice that is due (here streams given up behind the history's back, the ids unchanged) starts a
// pass at layer 0. A pass cut short by the saved id moving to the current state is not continued either:
// the next change starts over.
TEST(AutoSave, SlicesFromTheIdleIndexStartAPass)
{
    AutoSaveDoc doc(4);
    doc.Attach();
    ASSERT_EQ(doc.save->NextLayer(), -1);
    ASSERT_EQ(doc.save->PassId(), doc.undo.Serial());
    ASSERT_TRUE(doc.e.DeleteLayerAt(doc.e.LayerTable().Count() - 1));
    EXPECT_EQ(doc.save->PassId(), doc.undo.Serial()) << "no history step";
    std::vector<int> results = doc.Pass();
    ASSERT_GE(results.size(), 3u);
    EXPECT_EQ(results.front(), DovidPXVAutoSave::kSlicePassStarted);
    EXPECT_EQ(results.back(), DovidPXVAutoSave::kSliceCommitted);
    EXPECT_EQ(doc.save->NextLayer(), -1);
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));

    doc.Edit(1, 30, 30, 0xFF102030u);
    doc.now += DovidPXVAutoSave::kSaveIntervalMs;
    ASSERT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSlicePassStarted);
    ASSERT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSliceLayers);
    doc.save->UpdateLastSavedID(&doc.undo);
    EXPECT_FALSE(doc.save->NeedProcess(&doc.e, &doc.undo));
    doc.Edit(2, 31, 31, 0xFF405060u);
    doc.now += DovidPXVAutoSave::kSaveIntervalMs;
    EXPECT_EQ(doc.save->Process(&doc.e, &doc.undo), DovidPXVAutoSave::kSlicePassStarted);
    EXPECT_EQ(doc.save->NextLayer(), 0);
    results = doc.Pass();
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), DovidPXVAutoSave::kSliceCommitted);
    EXPECT_EQ(SummaryOfFile(doc.File()), Summary(doc.e));
}

} // namespace
} // namespace vesk
