/*
 * Edits a vector object's 3D scene in a window with a toolbar, a view and a property panel.
 * GetStyle copies the object's list and scene into working copies owned by Widget3D, and SetStyle
 * copies them back; the OK button just accepts, so the caller has to ask for the write. Mouse and
 * wheel input goes through Widget3D to the scene view, whose mode follows the toolbar. The view's
 * changed flag is cleared on show and decides whether closing asks for confirmation.
 */
#include "app/dialogs/scene3d/dialog_3d.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/scene3d/panel_3d.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/panels/object_list_3d.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/pointer_round.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/layer/vector_object.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/scene3d/scene3d.h"
#include "vesk/scene3d/scene_raster.h"
#include "vesk/scene3d/scene_view.h"

using namespace vesk;

// The one shared dialog; OpenDialog3D fills it and the destructor sets it back to null.
Dialog3D* gDialog3D = nullptr;
// Wheel movement not yet turned into a step; Qt counts 120 for one notch of an ordinary wheel.
int gWheelDeltaSum3D = 0;

// Place and size from the last hide, valid once gPosInit is true.
int Dialog3D::gPosX = 0;
int Dialog3D::gPosY = 0;
int Dialog3D::gPosW = 0;
int Dialog3D::gPosH = 0;
bool Dialog3D::gPosInit = false;

namespace {

// onDuplicate refuses to go beyond this count.
constexpr int kMaxObjects = 1024;

// If the resource cannot be loaded the image is not scaled, and the constructor's width test then
// keeps it out of the scene.
void LoadLabel(const char* resource, CImage32& image)
{
    if (GetQtResource(QString::fromLatin1(resource), image)) CDovid::ApplyUIMag(&image, 1.0);
}

// Picks out the objects for which the move and rotate tools show a forbidden cursor; null gives
// false.
bool StageOrCamera(const CObject3D* o)
{
    return o && (o->IsStage() || o->type == Primitive3DCamera);
}

} // namespace

Dialog3D* OpenDialog3D()
{
    // Kept for the run over the main window, whose end takes it along (and clears the pointer).
    if (!gDialog3D) gDialog3D = new Dialog3D(MainAsQWidget());
    return gDialog3D;
}

Widget3D::Widget3D(Dialog3D* dialog)
    : QWidget(dialog), m_dialog(dialog), m_list(std::make_unique<CObjects3DList>()),
      m_scene(std::make_unique<CScene3D>())
{
    // The scene works on the list and the view on the scene, so they are set up in this order.
    m_scene->Initialize(m_list.get());
    m_view = std::make_unique<CScene3DView>(m_scene.get(), CDovid::UIMag());
    // The program's own axis pictures replace the view's drawn letters where the resources have them.
    LoadLabel(":/images/obj3d_x.png", m_labelX);
    LoadLabel(":/images/obj3d_y.png", m_labelY);
    LoadLabel(":/images/obj3d_z.png", m_labelZ);
    // The scene borrows these pointers to members of the widget; the destructor takes them back.
    if (m_labelX.Width() > 0) m_scene->labelX = &m_labelX;
    if (m_labelY.Width() > 0) m_scene->labelY = &m_labelY;
    if (m_labelZ.Width() > 0) m_scene->labelZ = &m_labelZ;
    // Move events arrive without a pressed button too, so the cursor and the view can follow a
    // hovering pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    setContentsMargins(0, 0, 0, 0);
}

Widget3D::~Widget3D()
{
    // The view holds a raw pointer to the scene and so has to go first. The label pointers are
    // cleared because the images they point at are members that end with this widget.
    m_view.reset();
    m_scene->labelX = m_scene->labelY = m_scene->labelZ = nullptr;
}

// The result can be null; callers check it before use.
CObject3D* Widget3D::activeObject() const
{
    return m_list->Get(m_list->active);
}

// Loads the working copies. A null object leaves the earlier content in place, while an object
// without a 3D list empties it.
void Widget3D::GetStyle(CDovidVector* object)
{
    if (!object) return;
    if (object->objects3D)
        m_list->Copy(object->objects3D.get());
    else
        m_list->Clear();
    m_scene->Copy(&object->scene);
    // The view needs just the size, so its rectangle starts at 0, 0; m_rect keeps the real
    // position for fetching the canvas picture behind it.
    m_view->showRect = NRECT(0, 0, object->rect.width, object->rect.height);
    m_view->mode = CScene3DView::ModeSelect;
    m_rect = object->rect;
    // Comes last because it fits the picture using the rectangles set above.
    OnResize();
}

// Writes nothing if the object has no 3D list. AfterEdit follows both copies, so it sees the new
// list and scene together.
void Widget3D::SetStyle(CDovidVector* object)
{
    if (!object || !object->objects3D) return;
    object->objects3D->Copy(m_list.get());
    object->scene.Copy(m_scene.get());
    object->objects3D->AfterEdit();
}

// More than a resize handler: tool changes, the merge switch, loading and grounding call it too,
// as it fetches the background anew and redraws.
void Widget3D::OnResize()
{
    if (m_dialog->OverlayCanvas()) {
        if (m_rect.width != 0 && m_rect.height != 0) {
            CWaitCursorScope wait;
            const NRECT fitted = m_view->ImgRect(width(), height());
            CMainServices* main = MainServices();
            WidgetCanvas* canvas = main ? main->AC() : nullptr;
            CDovidEngine* engine = canvas && canvas->Canvas() ? canvas->Canvas()->Engine() : nullptr;
            // Without an engine, or with a fitted area that is empty in one direction, the view
            // keeps the background it had.
            if (engine && fitted.width > 0 && fitted.height > 0) {
                engine->GetOverlay3D(m_rect, fitted, m_canvasImage);
                // The view borrows the image, which therefore stays a member instead of a local.
                m_view->background = &m_canvasImage;
            }
        }
    } else {
        m_view->background = nullptr;
    }
    m_view->OnResize(nullptr, width(), height());
    // repaint draws at once, where update would wait for the event loop.
    repaint();
}

void Widget3D::UpdateView()
{
    m_view->UpdateView(nullptr);
    update();
}

void Widget3D::updateCameraButton()
{
    const CObject3D* o = activeObject();
    // For a camera object the button is enabled when the scene's camera differs from the one
    // stored in the object. For other objects its state is left as it is.
    if (o && o->type == Primitive3DCamera && m_dialog->panel())
        m_dialog->panel()->prop()->buttonUpdate()->setEnabled(!m_scene->IsSame(o->camera));
}

void Widget3D::updateCursor()
{
    const CObject3D* o = activeObject();
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Later tests override earlier ones. The move tool stays checked while the camera action is
    // on, yet the hand cursor wins because it is tested last.
    if (m_dialog->actionMove->isChecked()) shape = StageOrCamera(o) ? Qt::ForbiddenCursor : Qt::SizeAllCursor;
    if (m_dialog->actionRotate->isChecked() && StageOrCamera(o)) shape = Qt::ForbiddenCursor;
    if (m_dialog->actionCamera->isChecked()) shape = m_pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    setCursor(shape);
}

void Widget3D::afterInput()
{
    update();
    // The object list draws from the same data, so it is repainted along with the view.
    if (Widget3DPanel* panel = m_dialog->panel()) panel->list()->update();
}

void Widget3D::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    const QPoint p = NRoundPointer(event->position());
    // Buttons other than the right one count as left. The value is kept so that the release
    // reports the same button as the press.
    m_button = event->button() == Qt::RightButton ? CScene3DView::kButtonRight : CScene3DView::kButtonLeft;
    m_view->OnMouseDown(nullptr, p.x(), p.y(), m_button);
    m_view->UpdateView(nullptr);
    afterInput();
    if (Widget3DPanel* panel = m_dialog->panel()) {
        // A press can select another object, so the property panel is filled again.
        panel->prop()->applyProperty();
        panel->updateControl();
    }
    updateCursor();
}

void Widget3D::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    // The scene is rendered again just for a reported change or a drag; other moves merely
    // repaint.
    if (m_view->OnMouseMove(nullptr, p.x(), p.y()) != 0 || m_view->dragging) m_view->UpdateView(nullptr);
    update();
    updateCameraButton();
    updateCursor();
}

void Widget3D::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    const QPoint p = NRoundPointer(event->position());
    m_view->OnMouseUp(nullptr, p.x(), p.y(), m_button);
    m_view->UpdateView(nullptr);
    update();
    updateCursor();
}

void Widget3D::wheelEvent(QWheelEvent* event)
{
    if (!m_dialog->actionCamera->isChecked()) return;
    int delta = event->angleDelta().y();
    // The setting reverses the wheel before summing, so the sum already has the user's direction.
    if (AM()->System()->wheelMode) delta = -delta;
    gWheelDeltaSum3D += delta;
    // Fine-grained wheels send small amounts: three events of 40 add up to 120 and make one step.
    // The sum then restarts at 0, so a single event of 240 also makes one step and the rest is
    // dropped.
    if (std::abs(gWheelDeltaSum3D) > 119) {
        onWheel(gWheelDeltaSum3D < 0);
        gWheelDeltaSum3D = 0;
    }
}

void Widget3D::onWheel(bool down)
{
    if (down)
        m_view->OnWheelDown(nullptr);
    else
        m_view->OnWheelUp(nullptr);
    update();
    // Zooming can take the view away from the active camera's stored state, which is what the
    // button reflects.
    updateCameraButton();
}

void Widget3D::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_view->Display(&painter);
}

void Widget3D::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnResize();
}

// Common end of adding, duplicating and deleting: renders again, refreshes the panel for the new
// active object and marks the scene changed, so that closing asks first.
void Widget3D::afterAddDelete()
{
    m_view->UpdateView(nullptr);
    afterInput();
    if (Widget3DPanel* panel = m_dialog->panel()) {
        panel->prop()->applyProperty();
        panel->updateControl();
    }
    m_view->changed = true;
}

void Widget3D::onAddBox()
{
    CObject3D* o = SceneAddBox(m_list.get(), CObject3D::ColorDefault());
    if (!o) return;
    // The counter's slot is the type value minus one. It is raised before use, so a count of 0
    // yields "Box1".
    o->name = L"Box" + std::to_wstring(++m_list->primitiveCount[Primitive3DBox - 1]);
    afterAddDelete();
}

void Widget3D::onAddPlane()
{
    CObject3D* o = SceneAddPlane(m_list.get(), CObject3D::ColorDefault());
    if (!o) return;
    o->name = L"Plane" + std::to_wstring(++m_list->primitiveCount[Primitive3DPlane - 1]);
    afterAddDelete();
}

void Widget3D::onAddCamera()
{
    int index = 0;
    CObject3D* o = m_list->Add(&index);
    if (!o) return;
    // The new object takes its camera from the scene as it is now viewed.
    o->SetCamera(m_scene.get());
    o->name = L"Camera" + std::to_wstring(++m_list->primitiveCount[Primitive3DCamera - 1]);
    // Counted after the object has joined the list, so 1 means there is no other camera and this
    // one becomes the default.
    if (m_list->ObjectNum(Primitive3DCamera) == 1) o->defaultCamera = true;
    afterAddDelete();
}

void Widget3D::onDuplicate()
{
    const CObject3D* o = activeObject();
    // The stage cannot be duplicated, and a full list refuses quietly.
    if (!o || o->IsStage() || m_list->count >= kMaxObjects) return;
    int index = 0;
    if (!m_list->Duplicate(&index)) return;
    afterAddDelete();
}

void Widget3D::onDelete()
{
    const CObject3D* o = activeObject();
    // The stage cannot be deleted either, so it stays in the list.
    if (!o || o->IsStage()) return;
    m_list->DeleteActive();
    afterAddDelete();
}

void Widget3D::onGround()
{
    CObject3D* o = activeObject();
    if (!o || o->IsStage()) return;
    // Sets the object's bottom to 0; the stage is exempt.
    o->SetBottom(0);
    OnResize();
    m_view->changed = true;
}

Dialog3D::Dialog3D(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Str(0));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setMouseTracking(true);
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    m_bar = new QToolBar(this);
    m_bar->setOrientation(Qt::Vertical);
    m_bar->setIconSize(QSize(CDovid::MagInt(20), CDovid::MagInt(20)));
    // Creates one toolbar action; on is the initial check state and is ignored for actions that
    // cannot be checked.
    const auto make = [this](const char* icon, int text, bool checkable, bool on,
                             void (Dialog3D::*slot)(bool)) {
        QAction* a = CreateAction(QString::fromLatin1(icon), Str(text), this, true);
        a->setCheckable(checkable);
        if (checkable) a->setChecked(on);
        m_bar->addAction(a);
        // triggered fires for the user's clicks but not for setChecked, so checkTool and hideEvent
        // can set the check marks without running these slots again.
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actionCamera = make(":/images/3d_add_camera", 10, true, false, &Dialog3D::onActionCamera);
    m_bar->addSeparator();
    actionSelect = make(":/images/3d_select", 11, true, true, &Dialog3D::onActionSelect);
    actionMove = make(":/images/3d_move", 12, true, false, &Dialog3D::onActionMove);
    actionRotate = make(":/images/3d_rotate", 13, true, false, &Dialog3D::onActionRotate);
    m_bar->addSeparator();
    actionMerge = make(":/images/3d_merge_canvas", 14, true, false, &Dialog3D::onActionMerge);
    actionGround = make(":/images/3d_ground", 16, false, false, &Dialog3D::onActionGround);

    // The view asks the dialog's actions for their state in its event handlers, so the actions are
    // created first.
    m_view = new Widget3D(this);
    m_caption = new QLabel(this);
    m_caption->setContentsMargins(4, 4, 4, 4);
    m_panel = new Widget3DPanel(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_bar, 1);
    auto* column = new QVBoxLayout;
    column->addWidget(m_view, 99);
    column->addWidget(m_caption, 1);
    row->addLayout(column, 99);
    row->addWidget(m_panel, 50);

    connect(m_panel->okButton(), &QPushButton::clicked, this, &Dialog3D::onButtonOk);
    RemoveQuestion(this);
}

Dialog3D::~Dialog3D()
{
    // The comparison keeps the end of some other instance from clearing the shared pointer.
    if (gDialog3D == this) gDialog3D = nullptr;
}

QString Dialog3D::Str(int id)
{
    return Trans_Str3D(id);
}

QSize Dialog3D::sizeHint() const
{
    return QSize(CDovid::MagInt(700), CDovid::MagInt(400));
}

void Dialog3D::GetStyle(CDovidVector* object)
{
    // The view is loaded first because the panel shows the view's own list and scene. Later edits
    // reach the panel through these pointers, without another copy.
    m_view->GetStyle(object);
    m_panel->list()->model().list = &m_view->list();
    m_panel->list()->model().viewCamera = &m_view->scene();
    m_panel->list()->resizeModel();
    m_panel->prop()->applyProperty();
}

void Dialog3D::SetStyle(CDovidVector* object)
{
    m_view->SetStyle(object);
}

bool Dialog3D::OverlayCanvas() const
{
    // The null test allows a call before the toolbar has been built.
    return actionMerge && actionMerge->isChecked();
}

void Dialog3D::updateCaption()
{
    const CObject3D* o = m_view->activeObject();
    // For the stage or a camera object the tool's own text gives way to 34 or 35.
    const auto overrides = [&](int text) {
        if (o && o->IsStage()) return 34;
        if (o && o->type == Primitive3DCamera) return 35;
        return text;
    };
    int id = 30;
    if (actionMove->isChecked()) id = overrides(32);
    if (actionRotate->isChecked()) id = overrides(33);
    // Tested last so that camera mode overrides the caption of a tool that is still checked.
    if (actionCamera->isChecked()) id = 31;
    m_caption->setText(Str(id));
}

void Dialog3D::onButtonOk(bool)
{
    accept();
}

void Dialog3D::onActionCamera(bool on)
{
    m_view->view().cameraDrag = on;
    // The tools are disabled but stay checked, which lets the mode return afterwards: with Move
    // checked, turning the camera on gives ModeSelect and turning it off gives ModeMove.
    for (QAction* a : {actionSelect, actionMove, actionRotate})
        a->setEnabled(!on);
    int mode = CScene3DView::ModeSelect;
    if (!on && actionMove->isChecked()) mode = CScene3DView::ModeMove;
    if (!on && actionRotate->isChecked()) mode = CScene3DView::ModeRotate;
    m_view->view().mode = mode;
    m_view->OnResize();
    updateCaption();
    m_view->updateCursor();
}

void Dialog3D::checkTool(QAction* tool, int mode)
{
    // Makes the three tools exclusive. Clicking a tool that is already checked would uncheck it,
    // and this sets it back.
    for (QAction* a : {actionSelect, actionMove, actionRotate})
        a->setChecked(a == tool);
    m_view->view().mode = mode;
    m_view->OnResize();
    updateCaption();
    m_view->updateCursor();
}

void Dialog3D::onActionSelect(bool)
{
    checkTool(actionSelect, CScene3DView::ModeSelect);
}

void Dialog3D::onActionMove(bool)
{
    checkTool(actionMove, CScene3DView::ModeMove);
}

void Dialog3D::onActionRotate(bool)
{
    checkTool(actionRotate, CScene3DView::ModeRotate);
}

void Dialog3D::onActionMerge(bool)
{
    // OnResize reads the new state through OverlayCanvas and fetches or drops the background.
    m_view->OnResize();
}

void Dialog3D::onActionGround(bool)
{
    m_view->onGround();
}

void Dialog3D::closeEvent(QCloseEvent* event)
{
    // Any answer other than OK, including dismissing the box, keeps the dialog open.
    if (m_view->view().changed &&
        QMessageBox::warning(this, QString(), Str(5), QMessageBox::Ok | QMessageBox::Cancel) !=
            QMessageBox::Ok) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Dialog3D::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Keys go to whichever child has the focus, so the filter sits on the application and
    // eventFilter narrows it to this window. hideEvent removes it again.
    qApp->installEventFilter(this);
    if (gPosInit) {
        move(gPosX, gPosY);
        resize(gPosW, gPosH);
    } else {
        InitDialogPos(this, Main());
    }
    updateCaption();
    gWheelDeltaSum3D = 0;
    // Cleared on show so that loading the scene does not count as an edit.
    m_view->view().changed = false;
    m_panel->updateControl();
}

void Dialog3D::hideEvent(QHideEvent* event)
{
    gPosX = x();
    gPosY = y();
    gPosW = width();
    gPosH = height();
    gPosInit = true;
    // Puts the tools back for the next show. No slot runs for these calls, so the view's mode and
    // cameraDrag are reset by hand below.
    for (QAction* a : {actionSelect, actionMove, actionRotate})
        a->setEnabled(true);
    actionCamera->setChecked(false);
    actionSelect->setChecked(true);
    actionMove->setChecked(false);
    actionRotate->setChecked(false);
    m_view->view().mode = CScene3DView::ModeSelect;
    m_view->view().cameraDrag = false;
    // A space bar held as the window went away sends its release elsewhere, or nowhere.
    qApp->removeEventFilter(this);
    KeyEventUp(32);
    QDialog::hideEvent(event);
}

bool Dialog3D::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The application filter sees events for all objects; those that are not widgets, or
        // belong to another window, are left out.
        if (widget && widget->window() == this) {
            bool refreshMenus = false, swallow = false;
            // Hands the key to the main window's handling so that its keys work here too; the two
            // flags are not read afterwards.
            AQ()->onMainWindowEvent(refreshMenus, swallow, event);
        }
    }
    return QDialog::eventFilter(watched, event);
}
