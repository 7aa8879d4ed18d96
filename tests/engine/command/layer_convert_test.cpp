/*
 * Runs the layer conversion commands on newly built documents and compares what they leave behind.
 * One table covers the conversions that succeed: a case selects layers, runs its command, reads
 * back the kinds of six named layers, checks the label of the single undo step and undoes it
 * against the text taken before. The other tests cover refusals, caused by layer flags, text
 * layers, a floating transform or nothing left to convert, and put the question to the Can
 * functions as well as to the commands.
 */
#include "engine/command/layer_convert.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/view/view_floating.h"
#include "tests/engine/command/layer_command_fixture.h"

namespace vesk::test {
namespace {

using ConvertFixture = LayerCommandFixture;

// The kinds of the named layers, "name:type" separated by blanks.
std::string Kinds(const ConvertFixture& f, std::initializer_list<const wchar_t*> names)
{
    std::string s;
    for (const wchar_t* n : names) {
        // Each wide character is narrowed on its own, which is enough for plain ASCII names like
        // the ones used here.
        const std::wstring w(n);
        s += (s.empty() ? "" : " ") + std::string(w.begin(), w.end()) + ":" +
             std::to_string(int(f.Layer(w)->Type()));
    }
    return s;
}

TEST(LayerConvert, EachConversionTakesItsLayersRecordsOneStepAndUndoes)
{
    struct Case
    {
        const char* label;
        // An initializer_list only points at its elements. They live as long as the
        // brace-initialised table below; a Case built elsewhere and copied out would be left
        // pointing at a dead array.
        std::initializer_list<const wchar_t*> selected;
        bool deep; // 16 bits per channel
        std::function<bool(CDovidEvent*)> run;
        // The digits are the layer types as numbers: 1 for one bit, 2 for 8 bits, 3 for 16 bits, 4
        // for 32-bit colour and 5 for 64-bit colour.
        const char* after; // kinds of 1bit, 8bit, 16bit, 64bit, child, 32bit
    };
    // The ARGB command gives grey and one-bit layers the document's colour depth, 4 at 8 bits per
    // channel and 5 at 16, and leaves colour layers as they are: 64bit stays 5 in the third case
    // though selected, and 32bit stays 4 in the fourth.
    const Case cases[] = {
        {"Layer (to 1bpp)",
         {L"8bit", L"32bit", L"1bit"},
         false,
         [](CDovidEvent* e) { return EventLayerConvertMono(e); },
         "1bit:1 8bit:1 16bit:3 64bit:5 child:4 32bit:1"},
        {"Layer (to 8bpp)",
         {L"1bit", L"16bit", L"64bit"},
         false,
         [](CDovidEvent* e) { return EventLayerConvertDensity(e, false); },
         "1bit:2 8bit:2 16bit:3 64bit:2 child:4 32bit:4"},
        {"Layer (to 32bpp)",
         {L"1bit", L"8bit", L"16bit", L"64bit"},
         false,
         [](CDovidEvent* e) { return EventLayerConvertARGB(e); },
         "1bit:4 8bit:4 16bit:4 64bit:5 child:4 32bit:4"},
        {"Layer (to 32bpp)",
         {L"1bit", L"32bit"},
         true,
         [](CDovidEvent* e) { return EventLayerConvertARGB(e); },
         "1bit:5 8bit:2 16bit:3 64bit:5 child:4 32bit:4"},
        {"Layer (to 8bit/ch)",
         {L"64bit", L"32bit"},
         false,
         [](CDovidEvent* e) { return EventLayerConvertLC8(e); },
         "1bit:1 8bit:2 16bit:3 64bit:4 child:4 32bit:4"},
        {"Layer (to 16bit/ch)",
         {L"64bit", L"32bit"},
         true,
         [](CDovidEvent* e) { return EventLayerConvertLC16(e); },
         "1bit:1 8bit:2 16bit:3 64bit:5 child:4 32bit:5"},
        // The folder's contents are converted, not the folder.
        {"Layer (to 1bpp)",
         {L"folder"},
         false,
         [](CDovidEvent* e) { return EventLayerConvertMono(e); },
         "1bit:1 8bit:2 16bit:3 64bit:5 child:1 32bit:4"},
        // Opaque black pixels fit one bit; the empty grey layer fits one bit as well.
        {"Layer (Type Optimize)",
         {L"32bit", L"8bit"},
         false,
         [](CDovidEvent* e) { return EventLayerConvertOpt(e); },
         "1bit:1 8bit:1 16bit:3 64bit:5 child:4 32bit:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        ConvertFixture f;
        f.Layer(L"32bit")->Img32().PixelSet(10, 10, TBpp32::FromWord(0xFF000000));
        f.e.SetLC(c.deep ? kLayerChannel16 : kLayerChannel8);
        f.Select(c.selected);
        const std::string before = f.State();
        ASSERT_TRUE(c.run(f.event));
        EXPECT_EQ(Kinds(f, {L"1bit", L"8bit", L"16bit", L"64bit", L"child", L"32bit"}), c.after);
        EXPECT_EQ(f.Layer(L"folder")->Type(), kLayerFolder);
        EXPECT_EQ(f.undo.Count(), 1);
        EXPECT_EQ(f.Last(), c.label);
        f.Undo();
        // The state text carries each layer's type and size besides the fingerprint, so a layer
        // restored at the wrong depth shows up here.
        EXPECT_EQ(f.State(), before);
    }
}

TEST(LayerConvert, LockedHiddenAndMaskingLayersAreNeverConverted)
{
    for (const int rule : {0, 1, 2}) {
        SCOPED_TRACE(rule);
        ConvertFixture f;
        CDovidLayer* l = f.Layer(L"8bit");
        if (rule == 0) l->SetLocked(true);
        if (rule == 1) l->SetVisible(false);
        if (rule == 2) l->SetMasking(true);
        f.Select({L"8bit"});
        EXPECT_FALSE(CanEventLayerConvertMono(f.event));
        EXPECT_FALSE(CanEventLayerConvertARGB(f.event));
        // Taken after the flag is set, so the comparison also proves that the refused commands
        // left the flag itself alone.
        const std::string before = f.State();
        EXPECT_FALSE(EventLayerConvertMono(f.event));
        EXPECT_FALSE(EventLayerConvertARGB(f.event));
        EXPECT_EQ(f.undo.Count(), 0);
        EXPECT_EQ(f.State(), before);
    }
}

TEST(LayerConvert, TextLayersAreRasterisedOnlyByTheConversionToColour)
{
    ConvertFixture f;
    f.e.AddLayerText(false, false)->SetName(L"text");
    f.Select({L"text"});
    EXPECT_FALSE(CanEventLayerConvertMono(f.event));
    EXPECT_FALSE(CanEventLayerConvertDensity(f.event));
    EXPECT_FALSE(EventLayerConvertMono(f.event));
    EXPECT_FALSE(EventLayerConvertDensity(f.event, false));
    EXPECT_TRUE(CanEventLayerConvertARGB(f.event));
    // 99 stands for "not written": a conversion that runs must overwrite both timings.
    uint64_t undoMs = 99, convertMs = 99;
    EXPECT_TRUE(EventLayerConvertARGB(f.event, undoMs, convertMs));
    EXPECT_EQ(f.Layer(L"text")->Type(), kLayer32Bpp);
    EXPECT_NE(undoMs, 99u);
    EXPECT_NE(convertMs, 99u);
}

TEST(LayerConvert, GuardsAnswerFalseWhileATransformFloatsAndForNothingToConvert)
{
    ConvertFixture f;
    f.Select({L"8bit", L"64bit"});
    // One convertible layer in the selection is enough for a true answer: ARGB has only the 8-bit
    // layer to work on, LC8 only the 64-bit one.
    EXPECT_TRUE(CanEventLayerConvertMono(f.event));
    EXPECT_TRUE(CanEventLayerConvertARGB(f.event));
    EXPECT_TRUE(CanEventLayerConvertLC8(f.event));
    EXPECT_FALSE(CanEventLayerConvertLC16(f.event)); // 64-bit stays, 8-bit is no colour layer
    f.view.Floating()->BeginTransform();
    EXPECT_FALSE(CanEventLayerConvertMono(f.event));
    EXPECT_FALSE(CanEventLayerConvertDensity(f.event));
    EXPECT_FALSE(CanEventLayerConvertARGB(f.event));
    EXPECT_FALSE(CanEventLayerConvertLC8(f.event));
    f.view.Floating()->EndTransform();
    // True again with the same selection, so the refusals above came from the floating transform
    // and not from the layers.
    EXPECT_TRUE(CanEventLayerConvertMono(f.event));

    // The timings of an empty list stay as they were.
    f.Select({L"1bit"});
    uint64_t undoMs = 99, convertMs = 99;
    // The selected layer has one bit already, which leaves the command an empty list.
    EXPECT_FALSE(EventLayerConvertMono(f.event, undoMs, convertMs));
    EXPECT_EQ(undoMs, 99u);
    EXPECT_EQ(convertMs, 99u);
    EXPECT_EQ(f.undo.Count(), 0);
}

} // namespace
} // namespace vesk::test
