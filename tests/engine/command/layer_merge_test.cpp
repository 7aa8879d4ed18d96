/*
 * Checks the layer merge commands by running them on a small fixture document and reading back
 * layers, pixels and undo records. The first tests work from text snapshots: one is taken before
 * the command and compared after it, either to show that undo returns to it or that a refused
 * command left it alone. The later tests look at the result itself, such as which layers stay,
 * which pixels arrive and where the background ends up. Test cases sit in tables of lambdas, and a
 * new fixture is built for each row, so no row sees the changes of another.
 */
#include "engine/command/layer_merge.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>

#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "tests/engine/command/layer_command_fixture.h"

namespace vesk::test {
namespace {

using MergeFixture = LayerCommandFixture;

// Whole-document snapshots give the selections back without their size, which the fingerprint's hash
// includes; the selections' content is compared by the pixel tests instead.
std::string WithoutSelections(std::string s)
{
    // The erase stops before the newline, so the line stays as an empty one and the line count is
    // unchanged. On a last line without a newline, find gives npos and the erase runs to the end
    // of the string.
    for (size_t p = s.find("select "); p != std::string::npos; p = s.find("select ", p + 1))
        s.erase(p, s.find('\n', p) - p);
    return s;
}

// Puts one known pixel on each of four layers, so that a merge has something to combine.
// Coordinates are the layer's own: "8bit" lies at (-128, -128), so its pixel (140, 140) is canvas
// (12, 12).
void Paint(MergeFixture& f)
{
    f.Layer(L"8bit")->Img8().PixelSet(140, 140, 200);
    f.Layer(L"16bit")->Img16().PixelSet(20, 20, 40000, 65535);
    f.Layer(L"child")->Img32().PixelSet(9, 3, TBpp32::FromWord(0xFF102030));
    f.Layer(L"32bit")->Img32().PixelSet(50, 60, TBpp32::FromWord(0xFF00FF00));
}

// The snapshot is taken after setup, so undo has to return to the prepared document, with its
// hidden layer or changed background, and not to the fixture's initial one.
TEST(LayerMerge, RunThenUndoGivesBackTheDocument)
{
    struct Case
    {
        const char* name;
        std::function<void(MergeFixture&)> setup;
        // Tells whether the command took effect; a false result ends the test through ASSERT_TRUE
        // before the undo checks.
        std::function<bool(MergeFixture&)> run;
        const char* label;
    };
    const CLayerMergeInfo hidden{true, false, false};
    const CLayerMergeInfo all{true, true, true};
    const Case cases[] = {
        {"all", [](MergeFixture&) {}, [](MergeFixture& f) { return EventLayerMergeAll(f.event); },
         "Merge All"},
        {"all with options", [](MergeFixture& f) { f.Layer(L"16bit")->SetVisible(false); },
         [&](MergeFixture& f) { return EventLayerMergeAll(f.event, &hidden); }, "Merge All"},
        {"all with every option", [](MergeFixture& f) { f.e.SetCheckerBG(false); },
         [&](MergeFixture& f) { return EventLayerMergeAll(f.event, &all); }, "Merge All"},
        {"down", [](MergeFixture& f) { f.Activate(L"16bit"); },
         [](MergeFixture& f) {
             // The command's success is read from the layer count here, where the other rows use
             // the returned bool.
             EventLayerMergeDown(f.event);
             return f.e.LayerCount() == 8;
         },
         "Merge Down"},
        {"folder", [](MergeFixture& f) { f.Activate(L"folder"); },
         [](MergeFixture& f) { return EventLayerMergeFolder(f.event); }, "Merge Folder"},
        {"selected",
         [](MergeFixture& f) {
             f.Select({L"8bit", L"16bit"});
         },
         [](MergeFixture& f) { return EventLayerMergeSelected(f.event); }, "Merge Selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeFixture f;
        Paint(f);
        c.setup(f);
        const std::string before = WithoutSelections(f.State());
        ASSERT_TRUE(c.run(f));
        // Exactly one record means that the whole merge is a single undo step, and also that Paint
        // and the setup lambdas, which change the document directly, record nothing.
        EXPECT_EQ(f.undo.Count(), 1);
        EXPECT_EQ(f.Last(), c.label);
        EXPECT_NE(WithoutSelections(f.State()), before);
        EXPECT_TRUE(f.e.LayerTable().CheckLayerRelation());
        f.Undo();
        EXPECT_EQ(WithoutSelections(f.State()), before);
    }
}

// A refused merge must leave neither an undo record nor a change. The snapshots are compared with
// their selection lines here, as nothing at all may differ.
TEST(LayerMerge, RefusalsRecordNothing)
{
    struct Case
    {
        const wchar_t* active;
        std::function<void(MergeFixture&)> run;
    };
    const Case cases[] = {
        {L"1bit", [](MergeFixture& f) { EventLayerMergeDown(f.event); }},   // the bottom layer
        {L"folder", [](MergeFixture& f) { EventLayerMergeDown(f.event); }}, // a folder has no pixels
        {L"16bit",
         [](MergeFixture& f) {
             // The lock is set and released inside run, after the snapshot was taken. Left on, it
             // would itself show up as a difference in the state.
             f.Layer(L"8bit")->SetLocked(true);
             EventLayerMergeDown(f.event);
             f.Layer(L"8bit")->SetLocked(false);
         }},
        {L"32bit", [](MergeFixture& f) { EXPECT_FALSE(EventLayerMergeFolder(f.event)); }},
        {L"8bit", [](MergeFixture& f) { EXPECT_FALSE(EventLayerMergeSelected(f.event)); }},
    };
    for (const Case& c : cases) {
        // Copies the wide name character by character into a narrow string, which is enough for
        // the plain ASCII layer names used here.
        SCOPED_TRACE(std::string(c.active, c.active + wcslen(c.active)));
        MergeFixture f;
        Paint(f);
        f.Activate(c.active);
        const std::string before = f.State();
        c.run(f);
        EXPECT_EQ(f.undo.Count(), 0);
        EXPECT_EQ(f.State(), before);
    }
}

// A text layer above "32bit", a text object and a comic frame on "vector", and a hidden layer inside the
// folder.
void MixedDocument(MergeFixture& f)
{
    Paint(f);
    f.e.SetCheckerBG(false);
    f.e.SetBackgroundColor(TBpp32::FromWord(0xFFFFFFFF));
    // Activated first because the new text layer goes in above the active one.
    f.Activate(L"32bit");
    f.e.AddLayerText(false, false)->SetName(L"text");
    CDovidVectorList& list = f.Layer(L"vector")->Vector().List();
    list.Add()->prop.type = VectorText;
    list.Add()->prop.type = VectorComic;
    // The pixels were painted before the layers are hidden, so a merge that wrongly took in hidden
    // layers would show them.
    f.Layer(L"child")->SetVisible(false);
    f.Layer(L"8bit")->SetVisible(false);
}

// Lists the layer names from the bottom up, separated by spaces. Index 0 is printed as "*"
// whatever its name is, since that is where the merged layer is expected.
std::string Names(const MergeFixture& f)
{
    std::string s;
    for (int i = 0; i < f.e.LayerCount(); ++i) {
        const std::wstring& n = f.e.LayerAt(i)->Name();
        s += (i ? " " : "") + (i == 0 ? std::string("*") : std::string(n.begin(), n.end()));
    }
    return s;
}

// The first flag keeps hidden layers, the second keeps text and vector layers, and the third, BG,
// puts the background into the merged layer. With the first one set, the visible "folder" stays
// too, because it holds the hidden "child".
TEST(LayerMerge, MergeAllOptionsDecideWhichLayersStay)
{
    struct Case
    {
        CLayerMergeInfo info;
        const char* stay; // bottom first, "*" the merged layer
    };
    const Case cases[] = {
        {{false, false, false}, "*"},
        {{true, false, false}, "* 8bit child folder"},
        {{false, true, false}, "* vector text"},
        {{true, true, false}, "* 8bit vector child folder text"},
        {{false, false, true}, "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stay);
        MergeFixture f;
        MixedDocument(f);
        ASSERT_TRUE(EventLayerMergeAll(f.event, &c.info));
        EXPECT_EQ(Names(f), c.stay);
        EXPECT_EQ(f.e.ActiveIndex(), 0);
        EXPECT_TRUE(f.e.LayerAt(0)->Is32Bpp());
        EXPECT_TRUE(f.e.LayerAt(0)->NoParent());
        EXPECT_TRUE(f.e.LayerTable().CheckLayerRelation());
        // Null when the vector layer was merged away, so this part runs only for the rows that
        // keep it. Of its two objects the text stays and the comic frame is gone from the list.
        if (CDovidLayer* v = f.Layer(L"vector")) {
            const CDovidVectorList& list = v->Vector().List();
            ASSERT_EQ(list.Count(), 1);
            EXPECT_EQ(list.Get(0)->prop.type, VectorText);
        }
        // Visible pixels reach the merged layer; hidden ones do not.
        const CImageTile32& merged = f.e.LayerAt(0)->Img32();
        EXPECT_EQ(merged.PixelGet(50, 60).Word(), 0xFF00FF00u);
        // This is where the hidden "child" has its pixel. Alpha is 0 there without BG; with BG the
        // 255 comes from the opaque white background.
        EXPECT_EQ(merged.PixelGet(9, 3).a, c.info.BG ? 255 : 0);
    }
}

// A hidden folder inside a visible one: keeping the hidden folder keeps the folder that holds it, so the
// kept folder never names a parent that was merged away.
TEST(LayerMerge, MergeAllKeepingHiddenKeepsTheFoldersAroundAHiddenFolder)
{
    MergeFixture f;
    f.Layer(L"folder")->SetOpenFolder(true);
    f.Activate(L"folder");
    CDovidLayer* inner = f.e.AddLayerFolder(true, false);
    ASSERT_NE(inner, nullptr);
    inner->SetName(L"inner");
    inner->SetVisible(false);
    f.e.SetActive();
    // Checked before the merge as well, so that a broken relation afterwards can be put down to
    // the merge.
    ASSERT_TRUE(f.e.LayerTable().CheckLayerRelation());
    ASSERT_EQ(inner->ParentID(), f.Layer(L"folder")->ID());
    const CLayerMergeInfo hidden{true, false, false};
    ASSERT_TRUE(EventLayerMergeAll(f.event, &hidden));
    // The visible "child" is merged although its folder stays; only the hidden folder and its
    // parent are kept.
    EXPECT_EQ(Names(f), "* inner folder");
    EXPECT_TRUE(f.e.LayerTable().CheckLayerRelation());
}

TEST(LayerMerge, MergeAllBackgroundGoesIntoTheLayerAndTheDocumentTurnsTransparent)
{
    for (const bool bg : {false, true}) {
        SCOPED_TRACE(bg);
        MergeFixture f;
        f.e.SetCheckerBG(false);
        f.e.SetBackgroundColor(TBpp32::FromWord(0xFF336699));
        f.Layer(L"32bit")->Img32().PixelSet(50, 60, TBpp32::FromWord(0xFF00FF00));
        const CLayerMergeInfo info{false, false, bg};
        ASSERT_TRUE(EventLayerMergeAll(f.event, &info));
        ASSERT_EQ(f.e.LayerCount(), 1);
        const CImageTile32& merged = f.e.LayerAt(0)->Img32();
        EXPECT_EQ(merged.PixelGet(50, 60).Word(), 0xFF00FF00u);
        // No layer has a pixel at (200, 10), so this reads the background alone: its colour when
        // it was merged in, otherwise full transparency.
        EXPECT_EQ(merged.PixelGet(200, 10).Word(), bg ? 0xFF336699u : 0u);
        // With bg set, the checkerboard flag turns from false to true and the colour becomes 0;
        // otherwise both keep the values set above.
        EXPECT_EQ(f.e.CheckerBG(), bg);
        EXPECT_EQ(f.e.BackgroundColor().Word(), bg ? 0u : 0xFF336699u);
    }
}

TEST(LayerMerge, MergeAllWithoutOptionsKeepsTheBackgroundInItsOnlyLayer)
{
    MergeFixture f;
    f.e.SetCheckerBG(false);
    f.e.SetBackgroundColor(TBpp32::FromWord(0xFF336699));
    f.Layer(L"32bit")->Img32().PixelSet(50, 60, TBpp32::FromWord(0xFF00FF00));
    // Called without an options argument, the merge includes the background, as it does with BG
    // set.
    ASSERT_TRUE(EventLayerMergeAll(f.event));
    ASSERT_EQ(f.e.LayerCount(), 1);
    EXPECT_EQ(f.e.LayerAt(0)->Img32().PixelGet(50, 60).Word(), 0xFF00FF00u);
    EXPECT_EQ(f.e.LayerAt(0)->Img32().PixelGet(200, 10).Word(), 0xFF336699u);
}

TEST(LayerMerge, MergeDownBlendsIntoTheLayerBelowAndKeepsIt)
{
    MergeFixture f;
    f.Layer(L"16bit")->Img16().PixelSet(20, 20, 65535, 65535);
    f.Activate(L"16bit");
    // Index and ID are noted before the merge, because afterwards they must still belong to the
    // surviving lower layer, now the active one.
    const int below = f.Index(L"8bit");
    const int id = f.Layer(L"8bit")->ID();
    EventLayerMergeDown(f.event);
    EXPECT_EQ(f.Last(), "Merge Down");
    // An index of -1 means that no layer has this name any more.
    EXPECT_EQ(f.Index(L"16bit"), -1);
    EXPECT_EQ(f.e.ActiveIndex(), below);
    EXPECT_EQ(f.e.ActiveLayer()->ID(), id);
    // The lower layer lies at (-128, -128): canvas (20, 20) is its pixel (148, 148).
    EXPECT_EQ(f.e.ActiveLayer()->Img8().PixelGet(148, 148), 255);
}

} // namespace
} // namespace vesk::test
