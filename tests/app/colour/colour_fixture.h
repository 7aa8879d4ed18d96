// The colour widgets' tests: the offscreen application with the program's start-up, own data folders, an
// answerer for modal dialogs, and the shared drawing colour reset for every test.
#pragma once

#include <QApplication>
#include <QWidget>

#include "app/glue/glue_startup.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {

class ColourTest : public UiTest
{
public:
    ColourTest()
    {
        static const bool installed = [] {
            NInstallApplication();
            return true;
        }();
        (void)installed;
        CDovid::SetUIMag(1.0);
        Control()->SetColor(TBpp32::FromWord(0xFF000000));
        Control()->SetColorBG(TBpp32::FromWord(0xFFFFFFFF));
    }
    ~ColourTest() override { Unregister(); }

    static CDovidControl* Control() { return AM()->Control(); }
    static uint32_t DrawingColour() { return Control()->Color().Word(); }
    // The palette panel in the registry as the main window puts it there.
    static void Register(WidgetPalette* palette)
    {
        Man()->Init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, palette,
                    nullptr, nullptr);
    }
    static void Unregister() { Register(nullptr); }
};

} // namespace vesk::test
