/*
 * Drives the commands that change layer properties and checks the new values, the label of the
 * undo step and, where recording is on, the timelapse log. A test sets the active layer and
 * perhaps a selection, runs a command through the fixture's event, then compares State before and
 * after Undo. Commands without an index work on the active layer or the selection, and several of
 * them use a different label for each. The others take an index and must ignore one outside the
 * table.
 */
#include "engine/command/layer_property.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/command/layer_command_fixture.h"

namespace vesk::test {
namespace {

using PropFixture = LayerCommandFixture;

// One property command with its two undo labels: one for the active layer alone, many for a
// selection of several. The check in changed must be false on an untouched layer, because it is
// also used to show that the neighbours were left alone.
struct ToggleCase
{
    const char* one;
    const char* many;
    std::function<void(CDovidEvent*)> run;
    std::function<bool(const CDovidLayer*)> changed; // read on a layer that started with default properties
};

TEST(LayerProperty, TogglesActOnTheActiveOrEverySelectedLayerAndUndoRestores)
{
    const ToggleCase cases[] = {
        {"Visible", "Visible2", EventLayerVisible, [](const CDovidLayer* l) { return !l->Visible(); }},
        {"Clipping", "Clipping2", EventLayerClipping, [](const CDovidLayer* l) { return l->Clipping(); }},
        {"ProtectAlpha", "ProtectAlpha2", EventLayerProtectAlpha,
         [](const CDovidLayer* l) { return l->ProtectAlpha(); }},
        {"Locked", "Locked2", EventLayerLocked, [](const CDovidLayer* l) { return l->Locked(); }},
        {"Draft", "Draft2", EventLayerDraft, [](const CDovidLayer* l) { return l->Draft(); }},
        {"Opacity", "Opacity2", [](CDovidEvent* e) { EventLayerAlpha(e, 100); },
         [](const CDovidLayer* l) { return l->Alpha() == 100; }},
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.one);
        {
            // The block ends this fixture before the second half makes its own, so the selection
            // run starts from default properties and an empty history.
            PropFixture f;
            f.Activate(L"8bit");
            const std::string before = f.State();
            c.run(f.event);
            EXPECT_EQ(f.Last(), c.one);
            EXPECT_TRUE(c.changed(f.Layer(L"8bit")));
            EXPECT_FALSE(c.changed(f.Layer(L"16bit")));
            f.Undo();
            EXPECT_EQ(f.State(), before);
        }
        PropFixture f;
        f.Activate(L"8bit");
        // Selecting comes after activating, and 8bit is part of the selection, so the active layer
        // is among the layers changed.
        f.Select({L"8bit", L"16bit"});
        const std::string before = f.State();
        c.run(f.event);
        EXPECT_EQ(f.Last(), c.many);
        // Both layers share a single step, so one Undo has to bring back the two of them.
        EXPECT_EQ(f.undo.Count(), 1);
        EXPECT_TRUE(c.changed(f.Layer(L"8bit")));
        EXPECT_TRUE(c.changed(f.Layer(L"16bit")));
        EXPECT_FALSE(c.changed(f.Layer(L"64bit")));
        f.Undo();
        EXPECT_EQ(f.State(), before);
    }
}

// A property command that would change no layer leaves no undo step and no log entry; one that changes
// logs the selection and its new value once.
TEST(LayerProperty, CommandsThatChangeNothingRecordAndLogNothing)
{
    // A command whose value is already in place. The run function reads the current value from the
    // layer, so no default has to be written down here.
    struct Case
    {
        const char* name;
        bool several; // "8bit" and "16bit" selected, else "8bit" alone
        std::function<void(PropFixture&)> run;
    };
    // The second entry passes the current opacity plus 256 and still expects no change, so a value
    // too large for a byte has to be brought into range before it is compared. In the last entry
    // mode 0 is meant for folders when several layers are selected, and neither 8bit nor 16bit is
    // one.
    const Case cases[] = {
        {"opacity already set", false,
         [](PropFixture& f) { EventLayerAlpha(f.event, f.Layer(L"8bit")->Alpha()); }},
        {"opacity already set on several", true,
         [](PropFixture& f) { EventLayerAlpha(f.event, 256 + f.Layer(L"8bit")->Alpha()); }},
        {"blend mode already set", false,
         [](PropFixture& f) { EventLayerBlend(f.event, f.Layer(L"8bit")->Mode()); }},
        {"pass-through on several layers without a folder", true,
         [](PropFixture& f) { EventLayerBlend(f.event, TBlendMode(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropFixture f;
        f.e.Timelapse().SetRecording(true);
        f.Activate(L"8bit");
        if (c.several) f.Select({L"8bit", L"16bit"});
        // Recording is already on while the layers are activated and selected, so whatever that
        // logged is thrown away before the command runs.
        f.lapse.calls.clear();
        const std::string before = f.State();
        c.run(f);
        EXPECT_EQ(f.undo.Count(), 0);
        EXPECT_EQ(f.State(), before);
        EXPECT_EQ(f.lapse.calls, std::vector<std::string>{});
    }
    PropFixture f;
    f.e.Timelapse().SetRecording(true);
    f.Activate(L"8bit");
    f.lapse.calls.clear();
    EventLayerVisible(f.event);
    EventLayerAlpha(f.event, 100);
    EventLayerBlend(f.event, TBlendMode(3));
    // Each command writes the selection first and its value second, so three commands give six
    // entries. The visible value is 0 because the layer started out visible.
    EXPECT_EQ(f.lapse.calls, (std::vector<std::string>{"layers selected 1", "visible 0", "layers selected 1",
                                                       "opacity 100", "layers selected 1", "blend 3"}));
    EXPECT_EQ(f.undo.Count(), 3);
}

TEST(LayerProperty, SeveralLayersTakeTheActiveLayersNewValue)
{
    PropFixture f;
    // The two layers start with opposite visibility. Flipping each on its own would swap them;
    // taking the active layer's new value hides both.
    f.Layer(L"16bit")->SetVisible(false);
    f.Activate(L"8bit");
    f.Select({L"8bit", L"16bit"});
    EventLayerVisible(f.event);
    EXPECT_FALSE(f.Layer(L"8bit")->Visible());
    EXPECT_FALSE(f.Layer(L"16bit")->Visible());
    EXPECT_EQ(f.Last(), "Visible2");
}

TEST(LayerProperty, BlendPassThroughOnSeveralChangesOnlyFolders)
{
    PropFixture f;
    // Moved away from 0 first, so that setting pass-through is a real change for the folder.
    f.Layer(L"folder")->SetMode(TBlendMode(1));
    f.Activate(L"folder");
    f.Select({L"folder", L"32bit"});
    const std::string before = f.State();
    const TBlendMode kept = f.Layer(L"32bit")->Mode();
    EventLayerBlend(f.event, TBlendMode(0));
    EXPECT_EQ(int(f.Layer(L"folder")->Mode()), 0);
    // The other selected layer keeps its mode, yet the step carries the label for several layers,
    // as the selection decides it and not the number of layers changed.
    EXPECT_EQ(f.Layer(L"32bit")->Mode(), kept);
    EXPECT_EQ(f.Last(), "Layers Propert (Blend)");
    f.Undo();
    EXPECT_EQ(f.State(), before);

    f.Activate(L"32bit");
    EventLayerBlend(f.event, TBlendMode(2));
    EXPECT_EQ(int(f.Layer(L"32bit")->Mode()), 2);
    EXPECT_EQ(f.Last(), "Layer Property (Blend)");
}

TEST(LayerProperty, ReferenceMovesOrClearsTheOneReferenceLayer)
{
    PropFixture f;
    EventLayerReference(f.event, f.Index(L"8bit"));
    EXPECT_TRUE(f.Layer(L"8bit")->Referenced());
    // Naming another layer moves the mark: the old layer loses it in the same call.
    EventLayerReference(f.event, f.Index(L"16bit"));
    EXPECT_FALSE(f.Layer(L"8bit")->Referenced());
    EXPECT_TRUE(f.Layer(L"16bit")->Referenced());
    // Naming the layer that already has the mark takes it away, which leaves the document with no
    // reference layer.
    EventLayerReference(f.event, f.Index(L"16bit"));
    for (int i = 0; i < f.e.LayerCount(); ++i)
        EXPECT_FALSE(f.e.LayerAt(i)->Referenced());
    EXPECT_EQ(f.Last(), "Reference");
    const int steps = f.undo.Count();
    EventLayerReference(f.event, -1);
    // The layer count is the first index past the table, the closest wrong value above; -1 is the
    // closest below.
    EventLayerReference(f.event, f.e.LayerCount());
    EXPECT_EQ(f.undo.Count(), steps);
}

TEST(LayerProperty, IndexCommandsRecordUnderTheirLabelsAndRefuseBadIndexes)
{
    PropFixture f;
    const int i = f.Index(L"32bit");
    CDovidLayer* l = f.Layer(L"32bit");
    // Aimed at the pixels first, so that switching to the mask is a change and gets recorded.
    l->SetOp(CDovidLayerProp::kOpLayer);
    EventLayerOp(f.event, i, CDovidLayerProp::kOpMask, "Mask Activated");
    EXPECT_TRUE(l->OpMask());
    EXPECT_EQ(f.Last(), "Mask Activated");
    int steps = f.undo.Count();
    EventLayerOp(f.event, i, CDovidLayerProp::kOpMask, "Mask Activated"); // already the target
    EXPECT_EQ(f.undo.Count(), steps);

    const bool link = l->Prop().MaskLink;
    // No value is passed: the command flips the link, so the test compares with the state read
    // just before.
    EventLayerMaskLink(f.event, i, "LayerMask Link Changed");
    EXPECT_NE(l->Prop().MaskLink, link);
    EXPECT_EQ(f.Last(), "LayerMask Link Changed");

    EventLayerRename(f.event, i, L"renamed");
    EXPECT_EQ(l->Name(), L"renamed");
    EXPECT_EQ(f.Last(), "Rename");
    f.Undo();
    // Reads through the pointer taken at the start, so this relies on undo giving the name back to
    // the same layer object.
    EXPECT_EQ(l->Name(), L"32bit");

    // Counted anew, because the undo above has changed the history since the last count.
    steps = f.undo.Count();
    const std::string before = f.State();
    EventLayerRename(f.event, -1, L"x");
    EventLayerRename(f.event, f.e.LayerCount(), L"x");
    EventLayerOp(f.event, 99, CDovidLayerProp::kOpMask, "x");
    EventLayerMaskLink(f.event, f.Index(L"8bit"), "x"); // no mask
    EXPECT_EQ(f.undo.Count(), steps);
    EXPECT_EQ(f.State(), before);
}

TEST(LayerProperty, ForeColorChangesOnlyOneBitAndGreyLayersButRecordsAll)
{
    PropFixture f;
    f.Activate(L"1bit");
    // One layer of each kind that takes the colour and one that does not, all in the same
    // selection.
    f.Select({L"1bit", L"8bit", L"32bit"});
    f.Control().SetColor(TBpp32::FromWord(0xff123456));
    // Read before the command, since the 32-bit layer must keep whatever colour it had.
    const uint32_t before32 = f.Layer(L"32bit")->Prop().Color.Word();
    const std::string before = f.State();
    EventLayerApplyForeColor(f.event);
    EXPECT_EQ(f.Layer(L"1bit")->Prop().Color.Word(), 0xff123456u);
    EXPECT_EQ(f.Layer(L"8bit")->Prop().Color.Word(), 0xff123456u);
    EXPECT_EQ(f.Layer(L"32bit")->Prop().Color.Word(), before32);
    EXPECT_EQ(f.Last(), "LayerColor");
    f.Undo();
    EXPECT_EQ(f.State(), before);

    // The interface colour, unlike the fore colour, is taken by a 32-bit layer too.
    f.Activate(L"32bit");
    EventLayerUIColor(f.event, TBpp32::FromWord(0xff00ff00));
    EXPECT_EQ(f.Layer(L"32bit")->Prop().UIColor.Word(), 0xff00ff00u);
    EXPECT_EQ(f.Last(), "UI Color");
    // Called with the document and the history instead of an event. It adds its step ahead of a
    // visibility change, and none is made here.
    EventBeforeChangeLayerVisible(&f.e, &f.undo);
    EXPECT_EQ(f.Last(), "Layer Visible");
}

} // namespace
} // namespace vesk::test
