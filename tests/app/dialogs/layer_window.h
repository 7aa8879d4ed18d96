// The real main window with one canvas, for the layer dialogs that change the document.
#pragma once

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {

class LayerWindowTest : public UiTest
{
protected:
    LayerWindowTest()
    {
        window.show();
        canvas = window.newCanvas(64, 48, 350, kLayer32Bpp);
    }

    CDovidEngine* Engine() const { return canvas->Canvas()->Engine(); }
    CDovidLayer* Active() const { return Engine()->ActiveLayer(); }
    CDovidUndo* Undo() const { return canvas->Canvas()->Event()->Undo(); }
    int Steps() const { return Undo()->Count(); }

    MainWindow window;
    WidgetCanvas* canvas = nullptr;
};

} // namespace vesk::test
