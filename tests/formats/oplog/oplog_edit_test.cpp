/*
 * Checks the events that edits leave in the operation log, at two levels. A table first calls the
 * hooks of a TimelapseRecorder one by one, each on a fresh log, and compares event type, payload
 * kind and stored arguments. The later tests run engine commands on a fixture document and compare
 * the sequence of event type numbers, in which 33, the selected layers, often precedes the edit
 * itself. At both levels the recorder passes events on to the log it was given while recording is
 * on. A fixed clock makes the event times predictable.
 */
#include "formats/oplog/oplog.h"

#include "engine/command/clipboard.h"
#include "engine/command/layer_add.h"
#include "engine/command/layer_fill.h"
#include "engine/command/layer_merge.h"
#include "engine/command/layer_order.h"
#include "engine/command/layer_property.h"
#include "engine/select/select_command.h"
#include "engine/undo/undo_act.h"
#include "tests/engine/command/layer_command_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace vesk {
namespace {

using T = TimelapseEventType;

// A constant time, so that an event's time can be compared exactly.
int64_t FixedClock()
{
    return 1234567;
}

// A recorder that forwards to an operation log, as the engine's does once the log is installed.
struct HookBench
{
    // Declared before the recorder, which holds its address, so the log is destroyed after it.
    CTimelapseOpLog log;
    TimelapseRecorder rec;
    HookBench()
    {
        log.SetClock(&FixedClock);
        rec.SetLog(&log);
        rec.SetRecording(true);
    }
};

// One hook call with the event type and payload kind it must produce. The check looks at the
// stored arguments.
struct HookRow
{
    const char* name;
    std::function<void(TimelapseRecorder&)> call;
    T type;
    uint8_t kind;
    std::function<void(const TimelapsePayload&)> check; // may be empty: nothing stored
};

// Gives the payload as P. If it holds another type, the test is marked as failed and a default P
// is returned, so the caller's next expectation reads valid memory instead of a null pointer. The
// default is static because a reference to it leaves the function.
template <class P> const P& As(const TimelapsePayload& p)
{
    const P* r = p.As<P>();
    EXPECT_NE(r, nullptr);
    static const P none{};
    return r ? *r : none;
}

TEST(OpLogEdit, EveryHookAppendsOneEventOfItsTypeAndKindWithItsArguments)
{
    // The literal is split after \x89 because a hex escape takes in every hex digit that follows,
    // and the b and a of "bauche" are hex digits.
    const std::string name = "\xC3\x89"
                             "bauche \xE2\x9C\x93"; // "Ébauche ✓" in UTF-8
    // Distinct values with mixed signs, so two swapped fields would not go unnoticed. The
    // fractions are doubles here and are expected back as floats.
    TimelapseRecorder::BrushAlignChangedData align{3, 0.1, -4, true, 1e-3, 2.5};
    TimelapseRecorder::BrushSymmetryChangedData symm;
    // Every byte differs, so a value cut to 32 bits or with its bytes reordered would not match.
    symm.flags = 0x0123456789ABCDEFull;
    symm.kind = 2;
    symm.x = 10.3;
    symm.y = -0.7;
    symm.count = 6;
    symm.enabled = true;
    symm.options = ~0ull;
    symm.mirror = true;
    // Fills six values from 0.1 to 0.6, each of which must land at its own index.
    for (int i = 0; i < 6; ++i)
        symm.values[i] = 0.1 * (i + 1);

    // Some of the calls hold references to name, align and symm, so these locals must live as long
    // as the table.
    const std::vector<HookRow> rows = {
        {"undo", [](auto& r) { r.RecordUndoCommitted(); }, T::Undo, 1, {}},
        {"redo", [](auto& r) { r.RecordRedoCommitted(); }, T::Redo, 1, {}},
        {"cut", [](auto& r) { r.RecordCutCommitted(true); }, T::Cut, 4,
         [](auto& p) { EXPECT_TRUE(As<CutPayload>(p).flag); }},
        {"copy", [](auto& r) { r.RecordCopyCommitted(); }, T::Copy, 1, {}},
        {"select all", [](auto& r) { r.RecordSelectAllCommitted(); }, T::SelectAll, 1, {}},
        {"deselect", [](auto& r) { r.RecordDeselectCommitted(); }, T::Deselect, 1, {}},
        {"inverse", [](auto& r) { r.RecordSelectInverseCommitted(); }, T::SelectInverse, 1, {}},
        {"created", [](auto& r) { r.RecordLayerCreated(7, 42); }, T::LayerCreated, 20,
         [](auto& p) {
             // The hook takes the add type first and the layer it refers to second: 7 is expected
             // in addType and 42 in referenceId. It is given no name, so that field stays empty.
             const auto& c = As<LayerCreatedPayload>(p);
             EXPECT_EQ(c.referenceId, 42);
             EXPECT_EQ(c.zero, 0);
             EXPECT_TRUE(c.name.empty());
             EXPECT_EQ(c.addType, 7);
         }},
        {"duplicate", [](auto& r) { r.RecordLayerDupulicate(); }, T::LayerDuplicated, 21, {}},
        {"reordered", [](auto& r) { r.RecordLayerReordered(3, 4, -1); }, T::LayerReordered, 22,
         [](auto& p) {
             // Three different numbers show that each argument reaches its own field; -1 must
             // survive as a negative id.
             const auto& c = As<LayerReorderedPayload>(p);
             EXPECT_EQ(c.belowId, 3);
             EXPECT_EQ(c.movedId, 4);
             EXPECT_EQ(c.parentId, -1);
         }},
        {"renamed", [&](auto& r) { r.RecordLayerRenamed(5, name); }, T::LayerRenamed, 23,
         [&](auto& p) {
             // The name is already UTF-8 here and must be stored byte for byte.
             EXPECT_EQ(As<LayerRenamedPayload>(p).id, 5);
             EXPECT_EQ(As<LayerRenamedPayload>(p).name, name);
         }},
        {"fill", [](auto& r) { r.RecordLayerFillCommitted(0x80FF0010u); }, T::LayerFill, 25,
         [](auto& p) { EXPECT_EQ(As<LayerFillPayload>(p).color, 0x80FF0010u); }},
        {"activated", [](auto& r) { r.RecordLayerActivated(9); }, T::LayerActivated, 26,
         [](auto& p) { EXPECT_EQ(As<LayerActivatedPayload>(p).id, 9); }},
        {"selected",
         [](auto& r) {
             r.RecordLayerSelected({4, 2, 7});
         },
         T::LayerSelected, 27,
         [](auto& p) {
             // The ids keep the order in which they were given and are not sorted.
             EXPECT_EQ(As<LayerSelectedPayload>(p).ids, (std::vector<int32_t>{4, 2, 7}));
         }},
        {"removed", [](auto& r) { r.RecordLayersRemoved(); }, T::LayersRemoved, 28, {}},
        {"merged down", [](auto& r) { r.RecordLayerMergedDown(); }, T::LayerMergedDown, 29, {}},
        {"merged selected", [](auto& r) { r.RecordLayerMergedSelected(); }, T::LayerMergedSelected, 30, {}},
        {"combine", [](auto& r) { r.RecordLayerCombineInFolder(); }, T::LayerCombineInFolder, 31, {}},
        {"clear", [](auto& r) { r.RecordLayerClear(); }, T::LayerClear, 32, {}},
        {"visibility", [](auto& r) { r.RecordLayerVisibilityChanged(true); }, T::LayerVisibility, 33,
         [](auto& p) { EXPECT_TRUE(As<LayerVisibilityPayload>(p).on); }},
        {"opacity", [](auto& r) { r.RecordLayerOpacityChanged(300); }, T::LayerOpacity, 34,
         [](auto& p) { EXPECT_EQ(As<LayerOpacityPayload>(p).opacity, 300); }},
        {"blend", [](auto& r) { r.RecordLayerBlendModeChanged(5); }, T::LayerBlendMode, 35,
         [](auto& p) { EXPECT_EQ(As<LayerBlendModePayload>(p).mode, 5); }},
        {"clipping", [](auto& r) { r.RecordLayerClippingChanged(true); }, T::LayerClipping, 36,
         [](auto& p) { EXPECT_TRUE(As<LayerClippingPayload>(p).on); }},
        {"protect alpha", [](auto& r) { r.RecordLayerProtectAlphaChanged(true); }, T::LayerProtectAlpha, 37,
         [](auto& p) { EXPECT_TRUE(As<LayerProtectAlphaPayload>(p).on); }},
        {"locked", [](auto& r) { r.RecordLayerLockedChanged(true); }, T::LayerLocked, 38,
         [](auto& p) { EXPECT_TRUE(As<LayerLockedPayload>(p).on); }},
        {"background colour", [](auto& r) { r.RecordBackgroundColorChanged(0xFF102030u); },
         T::BackgroundColor, 39,
         [](auto& p) { EXPECT_EQ(As<BackgroundColorPayload>(p).color, 0xFF102030u); }},
        {"background visibility", [](auto& r) { r.RecordBackgroundVisibilityChanged(true); },
         T::BackgroundVisibility, 40, [](auto& p) { EXPECT_TRUE(As<BackgroundVisibilityPayload>(p).on); }},
        {"mirror", [](auto& r) { r.RecordMirrorChanged(true); }, T::Mirror, 41,
         [](auto& p) { EXPECT_TRUE(As<MirrorPayload>(p).on); }},
        {"ruler", [&](auto& r) { r.RecordBrushAlignChanged(align); }, T::BrushAlign, 42,
         [](auto& p) {
             // Whole numbers and switches are kept as they are, while 0.1, 1e-3 and 2.5 are
             // compared with the float nearest to each.
             const auto& c = As<BrushAlignPayload>(p);
             EXPECT_EQ(c.v0, 3);
             EXPECT_EQ(c.f0, 0.1f);
             EXPECT_EQ(c.v1, -4);
             EXPECT_TRUE(c.b0);
             EXPECT_EQ(c.f1, 1e-3f);
             EXPECT_EQ(c.f2, 2.5f);
         }},
        {"symmetry", [&](auto& r) { r.RecordBrushSymmetryChanged(symm); }, T::BrushSymmetry, 43,
         [](auto& p) {
             // Both 64-bit values must come back whole, and the doubles as floats.
             const auto& c = As<BrushSymmetryPayload>(p);
             EXPECT_EQ(c.raw0, 0x0123456789ABCDEFull);
             EXPECT_EQ(c.v0, 2);
             EXPECT_EQ(c.f0, 10.3f);
             EXPECT_EQ(c.f1, -0.7f);
             EXPECT_EQ(c.v1, 6);
             EXPECT_TRUE(c.b0);
             EXPECT_EQ(c.raw1, ~0ull);
             EXPECT_TRUE(c.b1);
             for (int i = 0; i < 6; ++i)
                 EXPECT_EQ(c.f[i], float(0.1 * (i + 1))) << i;
         }},
        {"brightness", [](auto& r) { r.RecordFilterBrightness(0.1, -2.5); }, T::FilterBrightness, 44,
         [](auto& p) {
             // 0.1 has no exact binary form, so the expected value must be the float 0.1f and not
             // the double.
             EXPECT_EQ(As<FilterBrightnessPayload>(p).a, 0.1f);
             EXPECT_EQ(As<FilterBrightnessPayload>(p).b, -2.5f);
         }},
        {"hsv", [](auto& r) { r.RecordFilterHSV(1.0 / 3, 2.0 / 3, 1e300); }, T::FilterHSV, 45,
         [](auto& p) {
             const auto& c = As<FilterHSVPayload>(p);
             EXPECT_EQ(c.h, float(1.0 / 3));
             EXPECT_EQ(c.s, float(2.0 / 3));
             EXPECT_TRUE(std::isinf(c.v)); // out of float range: the nearest float is infinity
         }},
        {"gauss", [](auto& r) { r.RecordFilterGaussBlur(2.675); }, T::FilterGaussBlur, 46,
         [](auto& p) { EXPECT_EQ(As<FilterGaussBlurPayload>(p).radius, 2.675f); }},
        {"unsharp", [](auto& r) { r.RecordFilterUnsharpMask(3, 0.25); }, T::FilterUnsharpMask, 47,
         [](auto& p) {
             // 3 and 0.25 are exact in a float, so narrowing does not change them.
             EXPECT_EQ(As<FilterUnsharpMaskPayload>(p).a, 3.0f);
             EXPECT_EQ(As<FilterUnsharpMaskPayload>(p).b, 0.25f);
         }},
        {"aberration", [](auto& r) { r.RecordFilterChromaticAberration(-1.5, 7); },
         T::FilterChromaticAberration, 48,
         [](auto& p) {
             EXPECT_EQ(As<FilterChromaticAberrationPayload>(p).a, -1.5f);
             EXPECT_EQ(As<FilterChromaticAberrationPayload>(p).b, 7.0f);
         }},
        {"resize", [](auto& r) { r.RecordCanvasResize(1, -2, 3, 4, 5, true); }, T::CanvasResize, 50,
         [](auto& p) {
             const auto& c = As<CanvasResizePayload>(p);
             // Compares the five numbers as a list, so a swap or a lost sign shows in the output.
             EXPECT_EQ(std::vector<int32_t>(c.v, c.v + 5), (std::vector<int32_t>{1, -2, 3, 4, 5}));
             EXPECT_TRUE(c.flag);
         }},
        {"reference", [](auto& r) { r.RecordLayerReferenceChanged(12); }, T::LayerReference, 53,
         [](auto& p) { EXPECT_EQ(As<LayerReferencePayload>(p).id, 12); }},
        {"liquify", [](auto& r) { r.RecordLiquifyCommitted(); }, T::LiquifyCommitted, 1, {}},
        {"folder open", [](auto& r) { r.RecordLayerFolderOpenChanged(6, true); }, T::LayerFolderOpen, 54,
         [](auto& p) {
             EXPECT_EQ(As<LayerFolderOpenPayload>(p).id, 6);
             EXPECT_EQ(As<LayerFolderOpenPayload>(p).open, 1u); // widened: only the low byte is set
         }},
        {"effect", [](auto& r) { r.RecordLayerEffectChanged(1, 2, -3, 4); }, T::LayerEffect, 55,
         [](auto& p) {
             const auto& c = As<LayerEffectPayload>(p);
             EXPECT_EQ(std::vector<int32_t>(c.v, c.v + 4), (std::vector<int32_t>{1, 2, -3, 4}));
         }},
        {"mask", [](auto& r) { r.RecordLayerMaskChanged(3, true); }, T::LayerMask, 56,
         [](auto& p) {
             // The switch is stored as a number here, hence 1u instead of true.
             EXPECT_EQ(As<LayerMaskPayload>(p).value, 3);
             EXPECT_EQ(As<LayerMaskPayload>(p).flag, 1u);
         }},
        {"operation", [](auto& r) { r.RecordLayerOperationChanged(7, -8); }, T::LayerOperation, 57,
         [](auto& p) {
             EXPECT_EQ(As<LayerOperationPayload>(p).a, 7);
             EXPECT_EQ(As<LayerOperationPayload>(p).b, -8);
         }},
        {"tool", [](auto& r) { r.RecordToolChanged(1, 2, 3); }, T::ToolChanged, 2,
         [](auto& p) {
             // This hook knows nothing of a lasso and must leave those three fields at 0, since
             // the hook in the next row fills the same payload type.
             const auto& c = As<ToolChangedPayload>(p);
             EXPECT_EQ(c.v0, 1);
             EXPECT_EQ(c.v1, 2);
             EXPECT_EQ(c.v2, 3);
             EXPECT_EQ(c.lassoPresent, 0);
             EXPECT_EQ(c.lasso, 0);
             EXPECT_EQ(c.lassoValue, 0);
         }},
        {"tool with lasso", [](auto& r) { r.RecordToolChangedWithLasso(4, 5, 6, true, -9); }, T::ToolChanged,
         2,
         [](auto& p) {
             // The second hook sets the lasso fields as well: the switch becomes 1 and the value
             // keeps its sign.
             const auto& c = As<ToolChangedPayload>(p);
             EXPECT_EQ(c.v0, 4);
             EXPECT_EQ(c.v2, 6);
             EXPECT_EQ(c.lassoPresent, 1);
             EXPECT_EQ(c.lasso, 1);
             EXPECT_EQ(c.lassoValue, -9);
         }},
    };

    for (const HookRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh bench for each row, so the single event found must come from this call.
        HookBench b;
        row.call(b.rec);
        ASSERT_EQ(b.log.Events().size(), 1u);
        const TimelapseEvent& ev = b.log.Events()[0];
        EXPECT_EQ(ev.type, uint8_t(row.type));
        EXPECT_EQ(ev.time, 1234567);
        EXPECT_EQ(ev.payload.Kind(), row.kind);
        // The kind can be told from the payload and from the event type alone; both ways have to
        // agree with the table.
        EXPECT_EQ(NTimelapsePayloadKindOf(ev.type), row.kind);
        EXPECT_FALSE(ev.payload.Empty());
        if (row.check) row.check(ev.payload);

        // With the switch off the appender forwards nothing.
        HookBench off;
        off.rec.SetRecording(false);
        row.call(off.rec);
        EXPECT_TRUE(off.log.Events().empty());
    }

    // The move tool's commit, whose appender the pointer code owns.
    HookBench b;
    // Called on the log itself, so neither the recorder nor its switch takes part.
    b.log.LayerMoveCommitted(-2, 3);
    ASSERT_EQ(b.log.Events().size(), 1u);
    EXPECT_EQ(b.log.Events()[0].type, uint8_t(T::LayerMove));
    // The payload kind, 24, is the one the table above leaves out between renaming and filling.
    EXPECT_EQ(b.log.Events()[0].payload.Kind(), 24);
    EXPECT_EQ(As<LayerMovePayload>(b.log.Events()[0].payload).dx, -2);
    EXPECT_EQ(As<LayerMovePayload>(b.log.Events()[0].payload).dy, 3);
}

// The engine's fixture document with an operation log behind its recorder.
struct OpLogCommands : test::LayerCommandFixture
{
    CTimelapseOpLog log;
    OpLogCommands()
    {
        log.SetClock(&FixedClock);
        e.Timelapse().SetLog(&log);
        e.Timelapse().SetRecording(true);
    }
    // The log dies with this struct, before the base that holds the engine, so the recorder must
    // drop its pointer first.
    ~OpLogCommands() { e.Timelapse().SetLog(nullptr); }
    // Widened to int, so the list compares with plain numbers and a mismatch prints as numbers
    // rather than characters.
    std::vector<int> Types() const
    {
        std::vector<int> t;
        for (const TimelapseEvent& ev : log.Events())
            t.push_back(ev.type);
        return t;
    }
    // at() throws on an index past the end, so a missing event fails the test instead of reading
    // beyond the list.
    const TimelapsePayload& At(size_t i) const { return log.Events().at(i).payload; }
    // The layer active at the moment of the call; a test that needs the earlier one must ask
    // before it runs the command.
    int32_t ActiveID() const { return e.ActiveLayer()->ID(); }
};

TEST(OpLogEdit, TogglesLogTheSelectionThenTheNegatedOldState)
{
    // Each case pairs a command with a way to read the flag it flips and the event type it must
    // log.
    struct Case
    {
        const char* name;
        void (*command)(CDovidEvent*);
        bool (*read)(const CDovidLayer*);
        int type;
    };
    const Case cases[] = {
        {"visible", EventLayerVisible, [](const CDovidLayer* l) { return l->Visible(); }, 39},
        {"clipping", EventLayerClipping, [](const CDovidLayer* l) { return l->Clipping(); }, 42},
        {"protect alpha", EventLayerProtectAlpha, [](const CDovidLayer* l) { return l->ProtectAlpha(); }, 43},
        {"locked", EventLayerLocked, [](const CDovidLayer* l) { return l->Locked(); }, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpLogCommands f;
        // Has to be read before the command runs, because the command flips it.
        const bool before = c.read(f.e.ActiveLayer());
        c.command(f.event);
        ASSERT_EQ(f.Types(), (std::vector<int>{33, c.type}));
        // The selection holds just the active layer, the one the flag belongs to.
        EXPECT_EQ(As<LayerSelectedPayload>(f.At(0)).ids, (std::vector<int32_t>{f.ActiveID()}));
        // The four flag payloads share one field layout.
        const TimelapsePayload& p = f.At(1);
        // As gives null for any other payload type, so the chain falls through to the one that
        // matches. The last branch uses the helper, which fails the test if none does.
        const bool logged = p.As<LayerVisibilityPayload>()     ? p.As<LayerVisibilityPayload>()->on
                            : p.As<LayerClippingPayload>()     ? p.As<LayerClippingPayload>()->on
                            : p.As<LayerProtectAlphaPayload>() ? p.As<LayerProtectAlphaPayload>()->on
                                                               : As<LayerLockedPayload>(p).on;
        // The event holds the state after the flip: a layer that was visible logs false.
        EXPECT_EQ(logged, !before);
        EXPECT_EQ(c.read(f.e.ActiveLayer()), !before);
    }
}

TEST(OpLogEdit, LayerPropertyCommandsLogWhatTheyApplied)
{
    {
        OpLogCommands f;
        EventLayerAlpha(f.event, 300); // the log keeps the argument as the command received it
        ASSERT_EQ(f.Types(), (std::vector<int>{33, 40}));
        EXPECT_EQ(As<LayerOpacityPayload>(f.At(1)).opacity, 300);
    }
    {
        OpLogCommands f;
        // The mode is logged as the plain number of the enumerator, 3.
        EventLayerBlend(f.event, TBlendMode(3));
        ASSERT_EQ(f.Types(), (std::vector<int>{33, 41}));
        EXPECT_EQ(As<LayerBlendModePayload>(f.At(1)).mode, 3);
    }
    {
        OpLogCommands f;
        const int index = f.Index(L"pen");
        // The command takes an index while the event must name the layer by its id, so the id is
        // looked up separately.
        const int32_t id = f.e.LayerAt(index)->ID();
        EventLayerRename(f.event, index, L"\u00C9bauche \u2713");
        // Renaming does not log the selection first, unlike the property commands above.
        ASSERT_EQ(f.Types(), (std::vector<int>{29}));
        EXPECT_EQ(As<LayerRenamedPayload>(f.At(0)).id, id);
        // The wide name arrives as UTF-8: the accented letter takes two bytes and the check mark
        // three. The literal is split so that the escape does not take in the letters after it.
        EXPECT_EQ(As<LayerRenamedPayload>(f.At(0)).name, "\xC3\x89"
                                                         "bauche \xE2\x9C\x93");
        // The layer count is one past the last index; the rename is refused and the log still
        // holds one event.
        EventLayerRename(f.event, f.e.LayerCount(), L"none");
        EXPECT_EQ(f.log.Events().size(), 1u);
    }
    {
        // Setting the reference logs the layer's id; clearing it (a second press) logs nothing.
        OpLogCommands f;
        const int index = f.Index(L"8bit");
        EventLayerReference(f.event, index);
        ASSERT_EQ(f.Types(), (std::vector<int>{59}));
        EXPECT_EQ(As<LayerReferencePayload>(f.At(0)).id, f.e.LayerAt(index)->ID());
        // In this document the id differs from the index; if they were equal, the line above could
        // not tell which of the two was logged.
        EXPECT_NE(As<LayerReferencePayload>(f.At(0)).id, index);
        EventLayerReference(f.event, index);
        EventLayerReference(f.event, -1);
        EXPECT_EQ(f.log.Events().size(), 1u);
    }
}

TEST(OpLogEdit, LayerAddLogsTheSelectionThenTheLayerThatWasActive)
{
    OpLogCommands f;
    // Adding a layer makes the new one active, so the old id has to be taken beforehand.
    const int32_t previous = f.ActiveID();
    const int countBefore = f.e.LayerCount();
    EventLayerAdd(f.event, LayerAdd32);
    ASSERT_EQ(f.e.LayerCount(), countBefore + 1);
    // The selection comes first and still names the old layer, then the new layer's event follows.
    ASSERT_EQ(f.Types(), (std::vector<int>{33, 25}));
    EXPECT_EQ(As<LayerSelectedPayload>(f.At(0)).ids, (std::vector<int32_t>{previous}));
    const auto& created = As<LayerCreatedPayload>(f.At(1));
    EXPECT_EQ(created.referenceId, previous);
    // The event refers to the layer that was active before, not to the one just added.
    EXPECT_NE(created.referenceId, f.ActiveID());
    EXPECT_EQ(created.addType, int32_t(LayerAdd32));
}

TEST(OpLogEdit, FillClearAndMergeLogTheSelectionFirst)
{
    {
        OpLogCommands f;
        EventLayerFill(f.event, TBpp32::FromWord(0xFF336699u));
        // 33 is the selection and 31 the fill, whose colour must be stored as the same word.
        ASSERT_EQ(f.Types(), (std::vector<int>{33, 31}));
        EXPECT_EQ(As<LayerFillPayload>(f.At(1)).color, 0xFF336699u);
    }
    {
        // A clear with nothing to take away is refused and logs nothing; one that clears logs itself.
        OpLogCommands f;
        EventLayerClear(f.event);
        EXPECT_EQ(f.Types(), std::vector<int>{});
        // The fill gives the layer something to clear, so the second clear goes through.
        EventLayerFill(f.event, TBpp32::FromWord(0xFF336699u));
        EventLayerClear(f.event);
        // The list runs over all three calls: 33 and 31 from the fill, 33 and 38 from the clear
        // that worked.
        EXPECT_EQ(f.Types(), (std::vector<int>{33, 31, 33, 38}));
    }
    {
        OpLogCommands f;
        f.Activate(L"16bit");
        // Activating a layer may log events of its own, so positions are counted from here.
        const size_t before = f.log.Events().size();
        EventLayerMergeDown(f.event);
        const std::vector<int> types = f.Types();
        // Guards the two reads below against a list that is too short.
        ASSERT_GE(types.size(), before + 2);
        EXPECT_EQ(types[before], 33);
        EXPECT_EQ(types[before + 1], 35);
        // The lower layer becoming active is logged after the merge.
        EXPECT_EQ(std::vector<int>(types.begin() + long(before) + 2, types.end()), (std::vector<int>{32}));
    }
}

TEST(OpLogEdit, HistoryLogsOnlyWhenAStepWasTaken)
{
    OpLogCommands f;
    // With an empty history neither undo nor redo has a step to take, so neither may log anything.
    f.Undo(); // empty history
    int type = -1;
    CDovidUndoAct::Redo(&f.e, &f.undoView, &f.undo, type);
    EXPECT_TRUE(f.log.Events().empty());

    // Gives the history one step. Its own events are counted before the undo, so that only what
    // the undo adds is judged.
    EventLayerVisible(f.event);
    const size_t before = f.log.Events().size();
    f.Undo();
    // Exactly one more event: the visibility that the undo puts back is not logged as an edit of
    // its own.
    ASSERT_EQ(f.log.Events().size(), before + 1);
    EXPECT_EQ(f.log.Events().back().type, 3);
    // Kind 1 is the payload of events that carry no arguments.
    EXPECT_EQ(f.log.Events().back().payload.Kind(), 1);
    CDovidUndoAct::Redo(&f.e, &f.undoView, &f.undo, type);
    // The redo likewise adds a single event and does not repeat those of the toggle.
    ASSERT_EQ(f.log.Events().size(), before + 2);
    EXPECT_EQ(f.log.Events().back().type, 4);
}

TEST(OpLogEdit, SelectionAndClipboardCommands)
{
    OpLogCommands f;
    EXPECT_FALSE(EventSelectDeselect(f.event)); // nothing selected: nothing logged
    EXPECT_TRUE(f.log.Events().empty());
    EXPECT_TRUE(EventSelectAll(f.event));
    EXPECT_TRUE(EventSelectAll(f.event)); // already all: logged again
    EXPECT_TRUE(EventSelectInverse(f.event));
    EXPECT_TRUE(EventSelectAll(f.event));
    EXPECT_TRUE(EventSelectDeselect(f.event));
    // By now the selection has been removed again, yet the copy and both cuts below are still
    // logged.
    EventCopy(f.event);
    EventCut(f.event, true);
    EventCut(f.event);
    // Select all is 20, inverse 22, deselect 21, copy 6 and cut 5. The refused deselect at the
    // start has left no entry.
    ASSERT_EQ(f.Types(), (std::vector<int>{20, 20, 22, 20, 21, 6, 5, 5}));
    // Entries 6 and 7 are the two cuts; the one called without the argument stores false.
    EXPECT_TRUE(As<CutPayload>(f.At(6)).flag);
    EXPECT_FALSE(As<CutPayload>(f.At(7)).flag);
}

TEST(OpLogEdit, FolderStateLogsOnlyAChange)
{
    OpLogCommands f;
    const int folder = f.Index(L"folder");
    // The current state is read rather than assumed, so the test holds whichever way the fixture's
    // folder starts.
    const bool open = f.e.LayerAt(folder)->OpenFolder();
    EventLayerOpenFolder(f.event, folder, open); // already in that state
    EXPECT_TRUE(f.log.Events().empty());
    EventLayerOpenFolder(f.event, folder, !open);
    ASSERT_EQ(f.Types(), (std::vector<int>{61}));
    EXPECT_EQ(As<LayerFolderOpenPayload>(f.At(0)).id, f.e.LayerAt(folder)->ID());
    // The event stores the new state as a number: an open folder that is closed logs 0.
    EXPECT_EQ(As<LayerFolderOpenPayload>(f.At(0)).open, open ? 0u : 1u);
}

TEST(OpLogEdit, AnEditLoggedDuringAStrokeGoesWithTheDiscardedStroke)
{
    OpLogCommands f;
    // No stroke end follows, so the stroke is still active when the layer is toggled.
    f.log.RecordBrushStroke(10, 10, 0.5, &f.Control());
    EventLayerVisible(f.event);
    // 2 is the stroke and 33 with 39 the visibility toggle, appended behind it while it is open.
    ASSERT_EQ(f.Types(), (std::vector<int>{2, 33, 39}));
    // Discarding cuts the log back to where the stroke began, so the two edit events behind it go
    // as well, not just the stroke.
    f.log.DiscardActiveStroke();
    EXPECT_TRUE(f.log.Events().empty());
}

} // namespace
} // namespace vesk
