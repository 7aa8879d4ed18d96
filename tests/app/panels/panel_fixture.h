// A small real document for the panel models, inside the program's own start-up: the input fixture's
// layers ("1bit" ... "32bit" with its mask, "child" in the open "folder"), plus "clipped" (clipping to
// "32bit") and the closed folder "closed" holding "hidden" on top. The layer panel's icons come from the
// program's resources.
#pragma once

#include <QString>

#include "app/glue/glue_startup.h"
#include "app/glue/qt_image.h"
#include "app/panels/layer_list.h"
#include "tests/app/support/ui_harness.h"
#include "tests/engine/support/input_fixture.h"

namespace vesk::test {

inline void InstallOnce()
{
    static const bool done = [] {
        UiApp();
        NInstallApplication();
        return true;
    }();
    (void)done;
}

inline CImage32 Icon(const char* name)
{
    CImage32 out;
    EXPECT_TRUE(GetQtResource(QString(":/images/%1.png").arg(name), out)) << name;
    return out;
}

inline void LoadIcons(CDovidViewLayer& m)
{
    m.SetDraftIcon(Icon("layer_draft"));
    m.SetLockIcon(Icon("layer_lock"));
    m.SetClipIcon(Icon("layer_clip"));
    m.SetFolderIcon(Icon("folder_41_open"), 0);
    m.SetFolderIcon(Icon("folder_41_close"), 1);
    m.SetGearIcon(Icon("gear_18"));
    m.SetPlusIcon(Icon("plus_18"));
    m.SetMinusIcon(Icon("minus_18"));
}

struct PanelDoc : InputFixture
{
    PanelDoc()
    {
        InstallOnce();
        e.SetActive(Index(L"32bit"));
        e.AddLayer32(false, false)->SetName(L"clipped");
        Layer(L"clipped")->SetClipping(true);
        e.SetActive(Index(L"clipped"));
        e.AddLayer32(false, false)->SetName(L"hidden");
        e.SetActive(Index(L"hidden"));
        CDovidLayer* closed = e.AddLayerFolder(false, false);
        closed->SetName(L"closed");
        closed->SetOpenFolder(false);
        Layer(L"hidden")->SetParentID(closed->ID());
        e.LayerTable().UpdateLayerParentIndex();
        Activate(L"32bit");
    }
};

} // namespace vesk::test
