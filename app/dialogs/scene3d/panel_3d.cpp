/*
 * Turns edits in the property rows into changes of the active object or of the viewing scene, then
 * redraws the 3D view, the rows and the list. Data runs both ways: applyProperty fills the rows
 * from the active object and the edit handlers write them back, with m_suppress keeping the first
 * from setting off the second. A new field of view goes to the scene and reaches a camera object
 * only through the update button. A press in the list may change the active object, so it
 * refreshes everything that depends on it. The object is looked up through the dialog's view at
 * each event, not kept.
 */
#include "app/dialogs/scene3d/panel_3d.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/dialogs/scene3d/dialog_3d.h"
#include "app/glue/qt_image.h"
#include "app/panels/object_list_3d.h"
#include "app/widgets/main_services.h"
#include "app/widgets/pointer_round.h"
#include "app/widgets/slider_row.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "vesk/scene3d/scene_raster.h"
#include "vesk/scene3d/scene_view.h"

using namespace vesk;

// Static because each rename builds a new dialog. The flag is separate since 0, 0 is itself a
// valid position.
int Dialog3DProp::gPosX = 0;
int Dialog3DProp::gPosY = 0;
bool Dialog3DProp::gPosInit = false;

namespace {

// The limit for the add and duplicate actions: at 1023 objects they are still enabled, at 1024
// they are not.
constexpr int kMaxObjects = 1024;

// The values index m_rows. X, Y, Z must stay consecutive, and so must long and short, because the
// constructor computes RowX + i and RowLong + i.
enum TRow { RowX, RowY, RowZ, RowLong, RowShort, RowFov, RowDefault, RowUpdate };

QString Num(double v)
{
    return QString::number(v, 'g', 6);
}

QString Str(int id)
{
    return Dialog3D::Str(id);
}

} // namespace

// Builds all the rows once; switchPanel later only shows and hides them. Labels, edits and spin
// boxes are made without a parent because adding them to a row's layout gives them to that row.
Widget3DPanelProp::Widget3DPanelProp(Dialog3D* dialog, QWidget* parent) : QWidget(parent), m_dialog(dialog)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* box = new QVBoxLayout(this);
    const auto newRow = [&](TRow r) {
        m_rows[r] = new QWidget(this);
        auto* h = new QHBoxLayout(m_rows[r]);
        h->setContentsMargins(0, 0, 0, 0);
        box->addWidget(m_rows[r]);
        return h;
    };
    const char* axes[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        QHBoxLayout* h = newRow(TRow(RowX + i));
        m_edit[i] = new QLineEdit(QStringLiteral("100"));
        h->addWidget(new QLabel(QString::fromLatin1(axes[i])), 1);
        h->addWidget(m_edit[i], 2);
        h->addWidget(new QLabel(QStringLiteral("cm")), 1);
        // textEdited fires for typing but not for setText, so filling the field from the object
        // does not come back as an edit.
        connect(m_edit[i], &QLineEdit::textEdited, this, &Widget3DPanelProp::onEditControl);
    }
    for (int i = 0; i < 2; ++i) {
        QHBoxLayout* h = newRow(TRow(RowLong + i));
        auto* spin = new QSpinBox;
        spin->setRange(1, 100);
        h->addWidget(new QLabel(Str(1 + i)), 2);
        h->addWidget(spin, 1);
        // Connected after setRange, which lifts the value from 0 to 1 and would otherwise call the
        // handler during construction. textChanged also fires for setValue, so applyProperty has
        // to suppress it.
        connect(spin, &QSpinBox::textChanged, this, &Widget3DPanelProp::onEditControl);
        (i == 0 ? m_spinLong : m_spinShort) = spin;
    }
    {
        CSliderRow fov;
        fov.Build(nullptr, newRow(RowFov), Str(6), nullptr, {1, 2, 1}, QStringLiteral("90 ") + Str(7));
        m_slider = fov.slider;
        m_fov = fov.value;
        m_slider->setRange(30, 135);
        connect(m_slider, &QSlider::valueChanged, this, &Widget3DPanelProp::onSlider);
    }
    {
        QHBoxLayout* h = newRow(RowDefault);
        m_check = new QCheckBox(Str(3));
        h->addStretch(1);
        h->addWidget(m_check, 2);
        h->addStretch(1);
        // clicked, unlike toggled, is not emitted by setChecked, so showing a camera's state does
        // not change the default camera.
        connect(m_check, &QCheckBox::clicked, this, &Widget3DPanelProp::onCheck);
    }
    {
        QHBoxLayout* h = newRow(RowUpdate);
        m_update = new QPushButton(Str(4));
        h->addStretch(1);
        h->addWidget(m_update, 2);
        h->addStretch(1);
        connect(m_update, &QPushButton::clicked, this, &Widget3DPanelProp::onButton);
    }
    box->addStretch();
    // Nothing is shown before an object is.
    for (QWidget* r : m_rows)
        r->hide();
}

QSize Widget3DPanelProp::sizeHint() const
{
    return QSize(CDovid::MagInt(220), CDovid::MagInt(150));
}

// Shows the rows that belong to the kind and hides the rest. The same kind again returns at once,
// so moving from one box to another causes no flicker of rows. A kind without a case leaves every
// row hidden.
void Widget3DPanelProp::switchPanel(TPrimitive3D kind)
{
    if (kind == m_kind) return;
    for (QWidget* r : m_rows)
        r->hide();
    m_kind = kind;
    switch (kind) {
    case Primitive3DCamera:
        for (TRow r : {RowFov, RowDefault, RowUpdate})
            m_rows[r]->show();
        break;
    case Primitive3DBox:
        for (TRow r : {RowX, RowY, RowZ, RowLong, RowShort})
            m_rows[r]->show();
        break;
    case Primitive3DPlane:
        for (TRow r : {RowX, RowZ, RowLong, RowShort})
            m_rows[r]->show();
        break;
    default:
        break;
    }
}

// With equal sides there is no longer one, so its division is fixed at 1 and locked. The blocker
// keeps setValue from calling onEditControl again from inside itself. Once the sides differ the
// spin box is unlocked but stays at 1; the earlier number does not return.
void Widget3DPanelProp::setLongSide(bool square)
{
    if (square) {
        const QSignalBlocker block(m_spinLong);
        m_spinLong->setValue(1);
    }
    m_spinLong->setEnabled(!square);
}

void Widget3DPanelProp::updateDivide(TPrimitive3DBox& box)
{
    // An exact comparison of all three sides: 100 x 100 x 100 locks the long side, 100 x 100 x 50
    // does not.
    setLongSide(box.x == box.y && box.y == box.z);
}

void Widget3DPanelProp::updateDivide(TPrimitive3DPlane& plane)
{
    setLongSide(plane.x == plane.z);
}

void Widget3DPanelProp::updateControl()
{
    const CObject3D* o = m_dialog->view()->activeObject();
    // The update button is live only while the viewing camera differs from the active camera
    // object, that is, while there is something to store.
    if (o && o->type == Primitive3DCamera) m_update->setEnabled(!m_dialog->view()->scene().IsSame(o->camera));
}

// Fills the rows from the active object, after switchPanel has chosen them. With no active object
// the rows keep what they showed.
void Widget3DPanelProp::applyProperty()
{
    CObject3D* o = m_dialog->view()->activeObject();
    if (!o) return;
    m_suppress = true;
    switchPanel(o->type);
    const auto spins = [&] {
        // Without m_suppress this first setValue would run onEditControl, which would store the
        // previous object's short division into this object before the next line could show the
        // right one.
        m_spinLong->setValue(o->divlong);
        m_spinShort->setValue(o->divshort);
    };
    switch (o->type) {
    case Primitive3DBox:
        m_edit[0]->setText(Num(o->box.x));
        m_edit[1]->setText(Num(o->box.y));
        m_edit[2]->setText(Num(o->box.z));
        spins();
        // Must follow spins(), which would otherwise put the stored division back over the locked
        // 1. Only the control changes here; the object's divlong stays until the next edit.
        updateDivide(o->box);
        break;
    case Primitive3DPlane:
        m_edit[0]->setText(Num(o->plane.x));
        m_edit[2]->setText(Num(o->plane.z));
        spins();
        updateDivide(o->plane);
        break;
    case Primitive3DCamera:
        // The slider holds whole degrees from 30 to 135, so an angle of 52.7 puts it at 52 while
        // the label still says 52.7. Suppression keeps the cut value out of the scene.
        m_slider->setValue(int(o->camera.angle));
        m_fov->setText(Num(o->camera.angle) + QStringLiteral(" deg"));
        m_check->setChecked(o->defaultCamera);
        m_check->setEnabled(!o->defaultCamera);
        updateControl();
        break;
    default:
        break;
    }
    m_suppress = false;
}

void Widget3DPanelProp::renderAndRepaint()
{
    m_dialog->view()->UpdateView();
    update();
    m_dialog->panel()->list()->update();
}

// Runs on every keystroke: typing 120 passes the sizes 1, 12 and 120 through the object. All
// fields of the kind are read again, whichever one changed.
void Widget3DPanelProp::onEditControl()
{
    if (m_suppress) return;
    CObject3D* o = m_dialog->view()->activeObject();
    if (!o) return;
    // A text that is not a number gives 0, at once.
    const auto size = [&](int i) { return m_edit[i]->text().toDouble(); };
    if (o->type == Primitive3DBox) {
        o->box.x = size(0);
        o->box.y = size(1);
        o->box.z = size(2);
        // Comes before divlong is read below, so that sides which have just become equal store 1.
        updateDivide(o->box);
    } else if (o->type == Primitive3DPlane) {
        o->plane.x = size(0);
        o->plane.z = size(2);
        updateDivide(o->plane);
    }
    if (o->type == Primitive3DBox || o->type == Primitive3DPlane) {
        o->divlong = m_spinLong->value();
        o->divshort = m_spinShort->value();
        // Called once sizes and divisions are all in place, and before the view is redrawn from
        // the object.
        o->Refresh();
    }
    renderAndRepaint();
    m_dialog->view()->view().changed = true;
}

// Changes the viewing scene only. The camera object keeps its own angle until onButton copies the
// scene into it, so moving the slider normally enables that button.
void Widget3DPanelProp::onSlider(int value)
{
    if (m_suppress) return;
    CObject3D* o = m_dialog->view()->activeObject();
    if (o && o->type == Primitive3DCamera) {
        m_fov->setText(QString::number(value) + QStringLiteral(" deg"));
        m_dialog->view()->scene().angle = value;
        updateControl();
    }
    if (o) renderAndRepaint();
}

void Widget3DPanelProp::onCheck(bool)
{
    if (m_suppress) return;
    CObject3D* o = m_dialog->view()->activeObject();
    if (!o || o->type != Primitive3DCamera) return;
    // A checked box is disabled, so the default cannot be cleared here, only moved by checking
    // another camera.
    m_check->setEnabled(!m_check->isChecked());
    CObjects3DList& list = m_dialog->view()->list();
    list.SetDefaultCamera(list.count > 0 ? list.active : -1);
    renderAndRepaint();
}

void Widget3DPanelProp::onButton(bool)
{
    if (m_suppress) return;
    CObject3D* o = m_dialog->view()->activeObject();
    if (!o || o->type != Primitive3DCamera) return;
    // The flag is carried across SetCamera, so storing a new viewpoint does not alter which camera
    // is the default.
    const bool isDefault = o->defaultCamera;
    o->SetCamera(&m_dialog->view()->scene());
    o->defaultCamera = isDefault;
    o->Refresh();
    m_update->setEnabled(false);
    renderAndRepaint();
}

Widget3DPanelList::Widget3DPanelList(Dialog3D* dialog, QWidget* parent)
    : QWidget(parent), m_dialog(dialog), m_model(std::make_unique<CDovidViewList3D>())
{
    // Tracking delivers moves without a pressed button, which the model needs to follow the
    // pointer.
    setMouseTracking(true);
    setContentsMargins(0, 0, 0, 0);
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setFocusPolicy(Qt::NoFocus);
    m_model->Initialize(m_bar, 0);
    connect(m_bar, &QScrollBar::valueChanged, this, &Widget3DPanelList::onScroll);
}

Widget3DPanelList::~Widget3DPanelList() = default;

// Also usable as a direct call: onScroll(5) with the bar at 0 moves the bar, whose signal enters
// here once more; the value is then unchanged, so the recursion ends.
void Widget3DPanelList::onScroll(int value)
{
    m_bar->setValue(value);
    update();
}

void Widget3DPanelList::resizeModel()
{
    // The bar takes a strip at the right edge and the model gets the rest: a 220 wide widget with
    // a 20 wide bar leaves it 200.
    const int bar = CDovid::MagInt(20);
    m_bar->setGeometry(width() - bar, 0, bar, height());
    m_model->OnResize(width() - bar, height());
    update();
}

// The model handles the press first because it may change the active object, which the calls after
// it read. Any mouse button is passed on as button 1.
void Widget3DPanelList::press(const QPoint& p)
{
    m_model->OnMouseDown(p.x(), p.y(), 1);
    update();
    m_dialog->view()->UpdateView();
    m_dialog->panel()->prop()->applyProperty();
    m_dialog->panel()->updateControl();
    m_dialog->updateCaption();
}

void Widget3DPanelList::mousePressEvent(QMouseEvent* event)
{
    press(NRoundPointer(event->position()));
}

void Widget3DPanelList::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    m_model->OnMouseUp(p.x(), p.y(), 1);
    update();
}

void Widget3DPanelList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    // -1 means no object was hit; the rename is then skipped.
    const int index = m_model->OnDoubleClick();
    CObject3D* o = index != -1 ? m_dialog->view()->list().Get(index) : nullptr;
    if (o) {
        Dialog3DProp rename(this);
        rename.setName(QString::fromStdWString(o->name));
        if (rename.exec() == QDialog::Accepted) {
            o->name = rename.getName().toStdWString();
            update();
        }
    }
    // Qt sends the second press of a double click as this event instead of a press, so the press
    // is done here, after the rename dialog has closed.
    press(p);
}

void Widget3DPanelList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    m_model->OnMouseMove(p.x(), p.y());
    update();
}

// Left empty on purpose of effect: the event stays accepted, so a wheel turn over the rows neither
// scrolls them nor passes to the parent widget.
void Widget3DPanelList::wheelEvent(QWheelEvent*) {}

void Widget3DPanelList::leaveEvent(QEvent*)
{
    // A point far outside the widget, so that the model no longer sees the pointer over a row.
    m_model->OnMouseMove(99999, 99999);
    update();
}

void Widget3DPanelList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_model->UpdateView(&painter);
}

void Widget3DPanelList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resizeModel();
}

Widget3DPanel::Widget3DPanel(Dialog3D* dialog) : QWidget(dialog), m_dialog(dialog)
{
    setMouseTracking(true);
    // The panel ignores its own height hint and takes the height the dialog offers.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Ignored);
    setContentsMargins(0, 0, 0, 0);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->setSpacing(0);
    m_prop = new Widget3DPanelProp(dialog, this);
    m_list = new Widget3DPanelList(dialog, this);
    m_bar = new QToolBar(this);
    m_bar->setIconSize(QSize(CDovid::MagInt(20), CDovid::MagInt(20)));
    const auto make = [this](const char* icon, int text, void (Widget3DPanel::*slot)(bool)) {
        QAction* a = CreateAction(QString::fromLatin1(icon), Str(text), this, true);
        m_bar->addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actionAddBox = make(":/images/3d_add_box", 20, &Widget3DPanel::onAddBox);
    actionAddPlane = make(":/images/3d_add_plane", 21, &Widget3DPanel::onAddPlane);
    actionAddCamera = make(":/images/3d_add_camera", 22, &Widget3DPanel::onAddCamera);
    m_bar->addSeparator();
    actionDuplicate = make(":/images/icon_copy", 24, &Widget3DPanel::onDuplicate);
    m_bar->addSeparator();
    actionDelete = make(":/images/icon_trash", 23, &Widget3DPanel::onDelete);
    m_ok = new QPushButton(QStringLiteral("Ok"));
    m_ok->setFocusPolicy(Qt::NoFocus);
    box->addWidget(m_prop);
    box->addWidget(m_list);
    box->addWidget(m_bar);
    box->addWidget(m_ok);
}

QSize Widget3DPanel::sizeHint() const
{
    return QSize(CDovid::MagInt(220), CDovid::MagInt(200));
}

// A full list blocks adding and duplicating; a stage object can be neither duplicated nor deleted.
// With no active object the actions keep their state.
void Widget3DPanel::updateControl()
{
    const CObject3D* o = m_dialog->view()->activeObject();
    if (!o) return;
    const bool room = m_dialog->view()->list().count < kMaxObjects;
    for (QAction* a : {actionAddBox, actionAddPlane, actionAddCamera})
        a->setEnabled(room);
    actionDuplicate->setEnabled(room && !o->IsStage());
    actionDelete->setEnabled(!o->IsStage());
}

void Widget3DPanel::onAddBox(bool)
{
    m_dialog->view()->onAddBox();
}

void Widget3DPanel::onAddPlane(bool)
{
    m_dialog->view()->onAddPlane();
}

void Widget3DPanel::onAddCamera(bool)
{
    m_dialog->view()->onAddCamera();
}

void Widget3DPanel::onDuplicate(bool)
{
    m_dialog->view()->onDuplicate();
}

void Widget3DPanel::onDelete(bool)
{
    m_dialog->view()->onDelete();
}

Dialog3DProp::Dialog3DProp(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Str(40));
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_edit = new QLineEdit;
    row->addWidget(new QLabel(Str(41)), 1);
    row->addWidget(m_edit, 2);
    box->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
    RemoveQuestion(this);
}

void Dialog3DProp::setName(const QString& name)
{
    m_edit->setText(name);
}

QString Dialog3DProp::getName() const
{
    return m_edit->text();
}

// Deliberately tiny: the layout's minimum size wins, so the dialog opens just large enough for its
// content.
QSize Dialog3DProp::sizeHint() const
{
    return QSize(1, 1);
}

void Dialog3DProp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (gPosInit)
        move(gPosX, gPosY);
    else
        InitDialogPos(this, Main());
}

void Dialog3DProp::hideEvent(QHideEvent* event)
{
    // x() and y() include the window frame, as move() does, so the dialog reopens in the same
    // place without drifting by the height of the title bar.
    gPosX = x();
    gPosY = y();
    gPosInit = true;
    QDialog::hideEvent(event);
}
