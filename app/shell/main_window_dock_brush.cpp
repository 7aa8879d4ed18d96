// The brush dock: the brush list with its search box and button bar, made in the widget phase of the
// start-up, filled from the user's list files and registered with the dock panels.
#include <QDockWidget>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"

void MainWindow::initDockBrush()
{
    WidgetBrushList::SetDataFolder(vesk::AQ()->dataFolder);
    m_dockBrush = new QDockWidget(Trans_StrMain(42), this);
    m_dockBrush->setObjectName(QStringLiteral("DockBrush"));
    m_brushWidget = new WidgetBrush(m_dockBrush);
    m_dockBrush->setWidget(m_brushWidget);
    addDockWidget(Qt::RightDockWidgetArea, m_dockBrush);
    registerDockPanel(m_dockBrush, &m_brushWidget->PanelState(), "brush/visible");
    m_brushWidget->List()->LoadLists();
}
