// The comic project dock's content: the page view above a tool bar of zoom and clear.
#include "app/docks/project_dock.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/strings/kv_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"

using namespace vesk;

// Puts the page view above a bar of zoom and clear actions and turns their clicks into changes of
// the page model that the view owns. A handler edits the model first, then has the view lay out
// again or repaint, and last calls UpdateControl so that the actions match the new state. The page
// view calls UpdateControl too, through this pointer, which is null when no dock exists. Clearing
// a page writes the project at once, while zooming saves nothing.
WidgetProject* gWidgetProject = nullptr;

WidgetProject::WidgetProject(QWidget* parent) : QWidget(parent)
{
    gWidgetProject = this;
    m_view = new WidgetProjectView(this);
    m_bar = new QToolBar(this);
    const int icon = CDovid::MagInt(20);
    m_bar->setIconSize(QSize(icon, icon));
    m_zoomIn = m_bar->addAction(UIIcon(QStringLiteral(":/images/icon_zoomin")), QString());
    m_zoomOut = m_bar->addAction(UIIcon(QStringLiteral(":/images/icon_zoomout")), QString());
    auto* spacer = new QWidget(m_bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_bar->addWidget(spacer);
    m_remove = m_bar->addAction(UIIcon(QStringLiteral(":/images/icon_trash")), QString());
    connect(m_zoomIn, &QAction::triggered, this, &WidgetProject::onZoomIn);
    connect(m_zoomOut, &QAction::triggered, this, &WidgetProject::onZoomOut);
    connect(m_remove, &QAction::triggered, this, &WidgetProject::onRemove);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The stretch of 999 to 1 gives the view nearly all the spare height.
    box->addWidget(m_view, 999);
    box->addWidget(m_bar, 1);
    setMouseTracking(true);
    // Reads the model through m_view and touches all three actions, so it has to come after they
    // are made.
    UpdateControl();
}

WidgetProject::~WidgetProject()
{
    // A dock made later has taken the pointer over, and it must keep it when this older one goes.
    if (gWidgetProject == this) gWidgetProject = nullptr;
}

QString WidgetProject::Str(int n)
{
    return WidgetProjectView::Str(n);
}

QSize WidgetProject::sizeHint() const
{
    return QSize(CDovid::MagInt(260), CDovid::MagInt(240));
}

void WidgetProject::UpdateControl()
{
    const CDovidProjectView& m = m_view->Model();
    const bool open = !m.IsClosed();
    const CDovidPage* current = m.Page(m.currentPage);
    m_remove->setEnabled(open && current && current->Exists());
    // The limits are compared in magnified pixels, the measure in which ZoomedH clamps the height.
    m_zoomIn->setEnabled(open && CDovid::MagInt(m.h) != 256);
    m_zoomOut->setEnabled(open && CDovid::MagInt(m.h) != 70);
}

int WidgetProject::ZoomedH(int h, bool in)
{
    // A height of 150 becomes 188 zooming in (187.5 rounded) and 120 zooming out.
    int next = int(std::lround(in ? h * 1.25 : h / 1.25));
    // Rounding can swallow the step for tiny heights: 2 / 1.25 = 1.6 rounds back to 2, so the
    // height is moved by one instead.
    if (next == h) next += in ? 1 : -1;
    while (next > 1 && CDovid::MagInt(next) > 256)
        --next;
    // Runs after the upper limit, so the minimum wins if a large magnification lets no height meet
    // both.
    while (CDovid::MagInt(next) < 70)
        ++next;
    return next;
}

void WidgetProject::zoom(bool in)
{
    CDovidProjectView& m = m_view->Model();
    if (m.IsClosed()) return;
    m.SetH(ZoomedH(m.h, in));
    m.UpdateThumb();
    // The widget keeps its size, so Qt sends no resize of its own; this one makes the view lay out
    // its rows for the new height before the call returns.
    QResizeEvent resize(m_view->size(), m_view->size());
    QCoreApplication::sendEvent(m_view, &resize);
    UpdateControl();
}

void WidgetProject::onZoomIn()
{
    zoom(true);
}

void WidgetProject::onZoomOut()
{
    zoom(false);
}

void WidgetProject::onRemove()
{
    CDovidProjectView& m = m_view->Model();
    CDovidPage* page = m.Page(m.currentPage);
    if (!page) return;
    // The number shown is the index plus the project's first number: index 2 with begin 1 reads
    // [3].
    const QString text = Trans_StrKV(3962) + QStringLiteral("\n\n[") +
                         QString::number(m.currentPage + m.begin) + QStringLiteral("] ") +
                         QString::fromStdWString(page->fileName);
    if (QMessageBox::warning(Main(), QString(), text, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    // The record only: the page's document stays on disk.
    page->Clear();
    m_view->update();
    m.Save();
    UpdateControl();
}

void WidgetProject::OnCanvasSaved(const QString& path)
{
    CDovidProjectView& m = m_view->Model();
    int index = -1;
    // Documents outside the project are saved through here as well and are ignored; Included also
    // supplies the index used below.
    if (m.projectPath.empty() || !m_view->Included(path, &index)) return;
    m.UpdateThumbnail(index, nullptr);
    m_view->update();
}

void WidgetProject::hideEvent(QHideEvent* event)
{
    m_state.OnHide();
    QWidget::hideEvent(event);
}

void WidgetProject::showEvent(QShowEvent* event)
{
    m_state.OnShow();
    QWidget::showEvent(event);
}

void WidgetProject::enterEvent(QEnterEvent* event)
{
    m_mouseInside = true;
    QWidget::enterEvent(event);
}

void WidgetProject::leaveEvent(QEvent* event)
{
    m_mouseInside = false;
    QWidget::leaveEvent(event);
}
