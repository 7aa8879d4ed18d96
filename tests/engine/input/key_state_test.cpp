/*
 * Presses keys into a CKeySequence and checks which chord predicates of a CDovidKeyState reading
 * that sequence come out true. The main test runs a table in which a row fixes the pressed keys,
 * whether Alt is the subtract key, and the complete set of predicates expected, so a surplus match
 * fails just like a missing one. Two shorter tests cover the key that subtracts and the effect of
 * letting a key go. The subtract setting is static in CDovid, which is why the fixture puts it
 * back after a test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/dovid.h"
#include "engine/input/key_sequence.h"
#include "engine/input/key_state.h"

using namespace vesk;

namespace {

constexpr uint64_t kShift = CDovidKeyState::kShift;
constexpr uint64_t kCtrl = CDovidKeyState::kControl;
constexpr uint64_t kAlt = CDovidKeyState::kAlt;
constexpr uint64_t kSpace = CDovidKeyState::kSpace;
constexpr uint64_t kA = CDovidKeyState::kA;
constexpr uint64_t kZ = CDovidKeyState::kZ;
// The stray key for the rows where one key too many must break a chord.
constexpr uint64_t kB = 0x42;

// Every chord predicate by name, so that a row lists exactly the ones that hold.
const std::vector<std::pair<const char*, std::function<bool(const CDovidKeyState&)>>>& Predicates()
{
    // Built on the first call and shared by the rows after that. A predicate left out of this list
    // is not checked by the table at all, and adding one means adding its name to the rows where
    // it holds.
    static const std::vector<std::pair<const char*, std::function<bool(const CDovidKeyState&)>>> list = {
        {"add", [](const CDovidKeyState& k) { return k.OnSelectAdd(); }},
        {"sub", [](const CDovidKeyState& k) { return k.OnSelectSub(); }},
        {"and", [](const CDovidKeyState& k) { return k.OnSelectAnd(); }},
        {"new", [](const CDovidKeyState& k) { return k.OnSelectNew(); }},
        {"selectable", [](const CDovidKeyState& k) { return k.OnSelectable(); }},
        {"movable", [](const CDovidKeyState& k) { return k.OnMovable(); }},
        {"hand", [](const CDovidKeyState& k) { return k.OnHandMove(); }},
        {"rot", [](const CDovidKeyState& k) { return k.OnHandRot(); }},
        {"spoit", [](const CDovidKeyState& k) { return k.OnSpoit(); }},
        {"spoitShift", [](const CDovidKeyState& k) { return k.OnSpoitShift(); }},
        {"stamp", [](const CDovidKeyState& k) { return k.OnStampGet(); }},
        {"zoomIn", [](const CDovidKeyState& k) { return k.OnZoomIn(); }},
        {"zoomOut", [](const CDovidKeyState& k) { return k.OnZoomOut(); }},
        {"straight", [](const CDovidKeyState& k) { return k.OnBrushStraight(); }},
        {"eraser", [](const CDovidKeyState& k) { return k.OnBrushEraser(); }},
        {"size", [](const CDovidKeyState& k) { return k.OnBrushSize(); }},
        {"edge", [](const CDovidKeyState& k) { return k.OnBrushEdge(); }},
        {"active", [](const CDovidKeyState& k) { return k.OnActive(); }},
        {"path", [](const CDovidKeyState& k) { return k.OnPath(); }},
        {"toolSpoit", [](const CDovidKeyState& k) { return k.CanToolSpoit(); }},
    };
    return list;
}

struct ChordRow
{
    std::vector<uint64_t> keys; // pressed in this order
    bool subAlt;
    // Must spell the names as Predicates() does. The comparison is between whole sets, so the
    // order written here does not matter.
    std::set<std::string> hold;
};

class KeyStateChords : public ::testing::Test
{
protected:
    // Runs after a failed assertion too, so a test that stops with Alt subtracting cannot change
    // the chords seen by the next one.
    void TearDown() override { CDovid::SetSelectSubAlt(false); }
};

} // namespace

TEST_F(KeyStateChords, ExactlyTheListedPredicatesHold)
{
    // clang-format off
    const ChordRow rows[] = {
        {{}, false, {"new", "selectable", "movable", "toolSpoit"}},
        {{kShift}, false, {"add", "selectable", "movable", "straight", "toolSpoit"}},
        // Control alone is subtract, path and stroke edge at once; the key mode picks one.
        {{kCtrl}, false, {"sub", "selectable", "movable", "edge", "path"}},
        {{kAlt}, false, {"new", "spoit", "stamp"}},
        {{kShift, kCtrl}, false, {"and", "selectable", "movable"}},
        {{kCtrl, kShift}, false, {"and", "selectable", "movable"}},
        {{kShift, kAlt}, false, {"new", "spoitShift"}},
        {{kAlt, kCtrl}, false, {"new", "size"}},
        {{kSpace}, false, {"new", "hand"}},
        {{kSpace, kShift}, false, {"new", "rot"}},
        {{kSpace, kAlt}, false, {"new", "rot"}},
        {{kSpace, kCtrl}, false, {"new", "zoomIn"}},
        {{kSpace, kCtrl, kAlt}, false, {"new", "zoomOut"}},
        {{kZ}, false, {"new", "eraser"}},
        {{kA}, false, {"new", "active"}},
        // Any extra key breaks every chord.
        {{kShift, kB}, false, {"new"}},
        {{kCtrl, kB}, false, {"new"}},
        // Alt subtracts: Alt alone is subtract, eyedropper and stamp; Shift with Alt intersects.
        {{kAlt}, true, {"sub", "selectable", "movable", "spoit", "stamp"}},
        {{kShift, kAlt}, true, {"and", "selectable", "spoitShift"}},
        {{kCtrl}, true, {"new", "edge", "path"}},
        // Shift with Control still moves, though it no longer intersects.
        {{kShift, kCtrl}, true, {"new", "movable"}},
    };
    // clang-format on
    for (const ChordRow& row : rows) {
        CDovid::SetSelectSubAlt(row.subAlt);
        // A new sequence for each row, so no key stays down from the row before.
        CKeySequence keys;
        for (uint64_t k : row.keys)
            keys.OnKeyDown(k);
        const CDovidKeyState state(&keys);
        std::set<std::string> got;
        for (const auto& [name, fn] : Predicates())
            if (fn(state)) got.insert(name);
        // Key codes in decimal, so kB shows up as 66; the row without keys gives an empty label.
        std::string label;
        for (uint64_t k : row.keys)
            label += std::to_string(k) + " ";
        EXPECT_EQ(got, row.hold) << label << (row.subAlt ? "(alt subtracts)" : "");
    }
}

TEST_F(KeyStateChords, SubtractKeyFollowsTheSetting)
{
    EXPECT_EQ(CDovidKeyState::SelectAddKey(), kShift);
    CDovid::SetSelectSubAlt(false);
    EXPECT_EQ(CDovidKeyState::SelectSubKey(), kCtrl);
    CDovid::SetSelectSubAlt(true);
    EXPECT_EQ(CDovidKeyState::SelectSubKey(), kAlt);
}

TEST_F(KeyStateChords, ReleasedKeysLeaveTheChord)
{
    CKeySequence keys;
    // Made before any key is down: the later expectations hold only because the state reads the
    // sequence at each call instead of copying it here.
    const CDovidKeyState state(&keys);
    keys.OnKeyDown(kSpace);
    keys.OnKeyDown(kCtrl);
    EXPECT_TRUE(state.OnZoomIn());
    keys.OnKeyUp(kCtrl);
    // With Control up only Space is left, so the same state object moves from zoom in to hand.
    EXPECT_FALSE(state.OnZoomIn());
    EXPECT_TRUE(state.OnHandMove());
}
