// The layer dock of the main window: the dock with its content, made in the "InitWidgets" start-up phase.
#include <QDockWidget>

#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/layer_property.h"
#include "app/shell/main_window.h"
#include "engine/base/dovid_log.h"

// The content and the dock are made without a parent; setWidget() and addDockWidget() then give
// them their owners, so neither is deleted by hand.
void MainWindow::initLayerDock()
{
    vesk::CDovidLog::Begin("WidgetLayer");
    m_widgetLayer = new WidgetLayer(nullptr);
    m_dockLayer = new QDockWidget;
    // QMainWindow finds docks by object name when it saves and restores a layout, so changing it
    // loses the stored place.
    m_dockLayer->setObjectName(QStringLiteral("DockLayer"));
    m_dockLayer->setWindowTitle(Str(44));
    m_dockLayer->setWidget(m_widgetLayer);
    m_dockLayer->setAllowedAreas(Qt::AllDockWidgetAreas);
    addDockWidget(Qt::RightDockWidgetArea, m_dockLayer);
    registerDockPanel(m_dockLayer, &m_widgetLayer->state, "layer/visible");
    vesk::CDovidLog::End();
}

void MainWindow::refreshLayerDock()
{
    // A refresh may come before initLayerDock() has made the dock.
    if (!m_widgetLayer) return;
    m_widgetLayer->panel->updatePanel();
    m_widgetLayer->bottom->updatePanel();
    m_widgetLayer->list->OnResize();
}
