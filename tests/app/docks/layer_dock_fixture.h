// The layer dock as the program has it: the real main window, offscreen, with one open document of a few
// named 32-bit layers ("L0" at the bottom), and helpers that point at the list's rows.
#pragma once

#include <QDockWidget>
#include <QScrollBar>
#include <QTest>

#include <string>

#include "app/canvas/widget_canvas.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/layer_property.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/update_flags.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {

class LayerDock : public UiTest
{
protected:
    explicit LayerDock(int layers = 8)
    {
        w.resize(1400, 1000);
        w.show();
        // The layer dock alone on its side, so that its list shows every row the tests click.
        for (QDockWidget* other : w.findChildren<QDockWidget*>())
            if (other->objectName() != QLatin1String("DockLayer")) other->hide();
        dock = Man()->Layer();
        if (!dock || layers == 0) return;
        canvas = w.newCanvas(64, 48, 72, kLayer32Bpp);
        if (!canvas) return;
        for (int i = 1; i < layers; ++i)
            e()->AddLayer32(false, false);
        for (int i = 0; i < e()->LayerCount(); ++i)
            e()->LayerAt(i)->SetName(L"L" + std::to_wstring(i));
        e()->SetActive(0);
        w.dovidUpdate(DOVID_UPDATE_LAYER_R);
        QApplication::processEvents();
    }

    CDovidEngine* e() const { return canvas->Canvas()->Engine(); }
    CDovidUndo* undo() const { return canvas->Canvas()->Event()->Undo(); }
    CDovidView* view() const { return canvas->Canvas()->View(); }
    WidgetLayerList* list() const { return dock->list; }
    WidgetLayerPanel* panel() const { return dock->panel; }
    WidgetLayerBottom* bottom() const { return dock->bottom; }

    // A point of the row of layer index in the list: the eye column, or the name part of the row.
    int RowPos(int index) const
    {
        std::vector<CDovidLayer*> layers;
        std::vector<int> indices;
        list()->model.LayerList(view(), layers, indices);
        for (size_t p = 0; p < indices.size(); ++p)
            if (indices[p] == index) return int(p);
        return -1;
    }
    QPoint Eye(int index) const
    {
        const int pos = RowPos(index);
        const int y = (int(e()->LayerCount()) - 1 - pos) * list()->model.RowHeight() - list()->barV->value();
        return QPoint(list()->model.IndentOfs(view(), pos) + 10, y + 20);
    }
    QPoint Name(int index) const { return Eye(index) + QPoint(120, 0); }

    int Steps() const { return undo()->Count() - undo()->Undone(); }

    MainWindow w;
    WidgetLayer* dock = nullptr;
    WidgetCanvas* canvas = nullptr;
};

} // namespace vesk::test
