// The command helpers behind the tool option bars and the Snap menu: the corner-roundness combo, the move
// bar's arrows, and drawing along the shared ruler.
#include <QComboBox>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/main_services.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_move.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/fill/fill_brush_path.h"
#include "engine/stroke/ruler.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

// Yields a canvas only when the main services, the widget and its inner canvas all exist, so
// callers need just one null test.
WidgetCanvas* ActiveCanvas()
{
    CMainServices* main = MainServices();
    WidgetCanvas* canvas = main ? main->AC() : nullptr;
    return canvas && canvas->Canvas() ? canvas : nullptr;
}

} // namespace

void MainMisc::InitRoundCombo(QComboBox* combo)
{
    combo->setEditable(true);
    combo->setMaxVisibleItems(20);
    for (int percent = 100; percent >= 10; percent -= 10)
        combo->addItem(QString::number(percent));
    // Set after the fill, because adding the first item to an empty combo selects it and would
    // leave 100 in the edit field.
    combo->setEditText(QStringLiteral("80"));
    // An editable combo gets a completer by default, which could turn a typed 1 into 100.
    combo->setCompleter(nullptr);
}

void MainMisc::OnLayerMove1px(int dx, int dy)
{
    WidgetCanvas* canvas = ActiveCanvas();
    if (!canvas) return;
    // Needs no null test: a non-null canvas already proves that the services exist.
    CMainServices* main = MainServices();
    BeginWaitCursor();
    // The flag picks both the move event and its matching update mask, so change them as a pair.
    if (AM()->Control()->moveUndoEach) {
        EventLayerMoveOffset(canvas->Canvas()->Event(), dx, dy);
        main->dovidUpdate(kLayerMoveUpdate);
    } else {
        EventLayerMoveOffsetFloating(canvas->Canvas()->Event(), dx, dy);
        main->dovidUpdate(DOVID_UPDATE_CHILD);
    }
    EndWaitCursor(0);
}

void MainMisc::OnSnapDraw(bool fade)
{
    WidgetCanvas* canvas = ActiveCanvas();
    if (!canvas) return;
    // Starts after the early return, so that each begin meets its end.
    BeginWaitCursor();
    // Taken as a copy, so the path stays fixed even if the shared curve changes during the fill.
    const std::vector<CVector2<double>> path = AM()->Align()->curve;
    EventFillBrush(canvas->Canvas()->Event(), path, fade, true, false);
    MainServices()->dovidUpdate(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD | DOVID_UPDATE_LAYER_R);
    EndWaitCursor(0);
}
