#include <vector>

#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk::test;
using A = TFormAction;

// The window hides the Project menu once it is built and nothing shows it again: its actions stay wired,
// but no user reaches them.
const std::vector<TActionRow> kRows;

const TInertRow kInert[] = {
    {A::action_ProjectNew, TInert::Hidden},          {A::action_ProjectClose, TInert::Hidden},
    {A::action_ProjectSerialExport, TInert::Hidden}, {A::action_ProjectSettings, TInert::Hidden},
    {A::action_ProjectThumb0, TInert::Hidden},       {A::action_ProjectThumb1, TInert::Hidden},
    {A::action_ProjectThumb2, TInert::Hidden},       {A::action_ProjectThumb3, TInert::Hidden},
    {A::action_ProjectThumb4, TInert::Hidden},
};

} // namespace

KV_ACTION_GROUP(menu_Project, kRows, kInert)
