/*
 * Registers the Project menu's actions with the action check as hidden ones only, all nine sharing
 * one reason, so the group has no row that triggers anything.
 */
#include <vector>

#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk::test;
using A = TFormAction;

// Empty, and a vector since C++ allows no array of zero length; an action that becomes reachable
// needs its row here instead of in kInert.
const std::vector<TActionRow> kRows;

constexpr const char* kHidden =
    "the window hides the Project menu once it is built and nothing shows it again: "
    "its actions stay wired, but no user reaches them";

const TInertRow kInert[] = {
    {A::action_ProjectNew, TInert::Hidden, kHidden},
    {A::action_ProjectClose, TInert::Hidden, kHidden},
    {A::action_ProjectSerialExport, TInert::Hidden, kHidden},
    {A::action_ProjectSettings, TInert::Hidden, kHidden},
    {A::action_ProjectThumb0, TInert::Hidden, kHidden},
    {A::action_ProjectThumb1, TInert::Hidden, kHidden},
    {A::action_ProjectThumb2, TInert::Hidden, kHidden},
    {A::action_ProjectThumb3, TInert::Hidden, kHidden},
    {A::action_ProjectThumb4, TInert::Hidden, kHidden},
};

} // namespace

KV_ACTION_GROUP(menu_Project, kRows, kInert)
