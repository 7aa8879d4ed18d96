// The benchmark window and what its log's header reads of the main window.
#include "app/shell/main_window_bench.h"
#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/dialogs/developer/dialog_bench.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_globals.h"
#include "app/widgets/bench_host.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/ui_icons.h"

namespace {

// Reaches the main window of the moment, so that it never outlives one.
class CMainBenchHost : public CBenchHost
{
public:
    uint64_t brushLoadMs(bool eraser) override
    {
        WidgetBrush* brush = Man()->Brush();
        WidgetBrushList* list = brush ? brush->List() : nullptr;
        if (!list) return 0;
        return eraser ? list->loadTimeEraser : list->loadTimeBrush;
    }
    uint64_t translateMenuMs() override { return gMainWindow ? gMainWindow->translateMenuTime : 0; }
    WidgetCanvas* newCanvasOfImage(vesk::CImageTile32* image) override
    {
        return gMainWindow ? gMainWindow->newCanvas(image, nullptr) : nullptr;
    }
};

// The one window of the run; the pointer is cleared when the window goes with its parent.
DialogBench* MakeDialogBench(MainWindow* parent)
{
    if (gDialogBench) return gDialogBench;
    gDialogBench = new DialogBench(parent);
    QObject::connect(gDialogBench, &QObject::destroyed, [] { gDialogBench = nullptr; });
    return gDialogBench;
}

} // namespace

void MainWindow::onHelpBenchDialog()
{
    MakeDialogBench(this);
    gDialogBench->setVisible(!gDialogBench->isVisible());
}

void NInstallBenchHost()
{
    static CMainBenchHost host;
    NSetBenchHost(&host);
}

void CreateDialogBench(MainWindow* parent)
{
    if (!gDialogBench) {
        MakeDialogBench(parent);
        gDialogBench->setWindowTitle(QStringLiteral("Benchmark Log"));
        SetModelessDialogStayOnTop(gDialogBench);
    }
    gDialogBench->show();
}
