/*
 * Builds two panels of controls and turns their use into changes of the active canvas's floating
 * transform. Handlers that touch the transform look it up afresh through NActive and return when
 * there is none, so the panels keep no pointer to it between calls. They change it under the
 * drawing lock, and those that lay the canvas out again do so after the lock's scope has closed.
 * Filter and anchor choices are also stored in the object AQ() returns, which carries out apply
 * and cancel too. Show fills the controls first and then makes the panel visible.
 */
#include "app/tools/transform_panels.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_host.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/document/draw_lock.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_floating.h"
#include "vesk/core/numbers.h"

using vesk::CDovid;

namespace {

// The active canvas and its floating transform; all null without an active canvas.
struct TActive
{
    WidgetCanvas* widget = nullptr;
    vesk::VormelCanvas* canvas = nullptr;
    vesk::CDovidViewFloating* floating = nullptr;

    // Testing the last link of the chain is enough, because NActive reaches floating only through
    // a non-null widget, canvas and view.
    explicit operator bool() const { return floating != nullptr; }
    // Dereferences canvas, so it may be called only on a result that tested true.
    vesk::CDovidEngine* Engine() const { return canvas->Engine(); }
};

// Follows the chain from the services to the floating transform, taking each step only if the one
// before gave a pointer. If it breaks halfway, say at a canvas without a view, widget and canvas
// are set but the result still tests false, so callers test the whole object and not a single
// member.
TActive NActive()
{
    TActive a;
    CMainServices* services = MainServices();
    a.widget = services ? services->AC() : nullptr;
    a.canvas = a.widget ? a.widget->Canvas() : nullptr;
    vesk::CDovidView* view = a.canvas ? a.canvas->View() : nullptr;
    a.floating = view ? view->Floating() : nullptr;
    return a;
}

// An explicit minimum width takes the place of minimumSizeHint in Qt's layouts, so a control can
// be squeezed to this width even when its text needs more.
void NMinWidth(QWidget* w)
{
    w->setMinimumWidth(CDovid::MagInt(10));
}

// The order of the three texts carries meaning: NSetViewFilter uses the chosen index both as the
// interpolation value and as a TPixelGetFilter, so moving an entry would change what it selects.
QComboBox* NFilterCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->addItems({WidgetTransform::Str(5), WidgetTransform::Str(6), WidgetTransform::Str(7)});
    // Without a focus policy, a click here does not take the keyboard focus from the widget that
    // has it.
    combo->setFocusPolicy(Qt::NoFocus);
    NMinWidth(combo);
    return combo;
}

QPushButton* NButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton* NMoveButton(const char* icon, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(UIIcon(QString::fromLatin1(icon)));
    return button;
}

// The view's interpolation for drawing the transform, and the filter its commit samples with: the
// committed pixels are the ones the preview showed.
void NSetViewFilter(int index)
{
    TActive a = NActive();
    if (!a) return;
    // Qt stacks override cursors, so this call must be paired with the restore at the end; a
    // return placed between the two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        auto lock = vesk::LockDrawing(a.Engine());
        vesk::CDovidView* view = a.canvas->View();
        // A view may have no Draw(); the sampling filter below is set all the same.
        if (view->Draw()) view->Draw()->interpolation = index;
        // The clamp keeps the cast within PGF_NEAREST to PGF_BICUBIC; an index outside that range
        // becomes the nearer end.
        view->SetSamplingFilter(
            vesk::TPixelGetFilter(std::clamp(index, int(vesk::PGF_NEAREST), int(vesk::PGF_BICUBIC))));
    }
    // The block above has released the drawing lock by now, so the new layout does not run inside
    // it.
    a.widget->onResize();
    QApplication::restoreOverrideCursor();
}

void NApply()
{
    if (!NActive()) return;
    vesk::AQ()->ApplyTransform();
}

void NCancel()
{
    if (!NActive()) return;
    vesk::AQ()->CancelTransform();
}

// A plain QWidget subclass that overrides paintEvent gets its style sheet background and border
// only if it draws PE_Widget itself; both panels call this for that reason.
void NPaintStyled(QWidget* w)
{
    QStyleOption option;
    option.initFrom(w);
    QPainter painter(w);
    w->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, w);
}

} // namespace

// Works in tenths: 190.25 becomes -169.75, then -1697.5, which is cut to -1697 and shown as
// "-169.7". Cutting goes toward zero, so 359.97 becomes -0.03 and is shown as "0".
QString NTransformAngleText(double degrees)
{
    // At most one turn is subtracted and 180 itself stays positive, so the result lies within -180
    // to 180 for input from -180 to 360.
    if (degrees > 180) degrees -= 360;
    double tenths = std::trunc(degrees * 10) / 10;
    // Truncation toward zero leaves -0 for small negative angles; the caption shows "0".
    if (tenths == 0) tenths = 0;
    // The 'g' format drops trailing zeros, so 45 degrees gives "45" and not "45.0"; its default
    // six digits are enough for three places and a tenth.
    return QString::number(tenths, 'g');
}

// Creates each control with the panel as its parent, so Qt deletes them together with it. Signals
// are connected last, after the controls have their starting values.
WidgetTransform::WidgetTransform(QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    const int margin = CDovid::MagInt(2);
    box->setContentsMargins(margin, margin, margin, margin);

    auto* title = new QLabel(Str(0), this);
    NMinWidth(title);
    box->addWidget(title);

    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(new QLabel(Str(20), this));
    moveLeftButton = NMoveButton(":/images/move2_left.png", this);
    moveUpButton = NMoveButton(":/images/move2_up.png", this);
    moveDownButton = NMoveButton(":/images/move2_down.png", this);
    moveRightButton = NMoveButton(":/images/move2_right.png", this);
    for (QToolButton* b : {moveLeftButton, moveUpButton, moveDownButton, moveRightButton})
        row->addWidget(b);
    move10pxCheck = new QCheckBox("10 px", this);
    move10pxCheck->setFocusPolicy(Qt::NoFocus);
    row->addWidget(move10pxCheck);
    row->addSpacing(10);
    angleLabel = new QLabel("0 deg", this);
    row->addWidget(angleLabel);
    flipXButton = NButton(Str(14), this);
    flipYButton = NButton(Str(21), this);
    NMinWidth(flipXButton);
    NMinWidth(flipYButton);
    row->addWidget(flipXButton);
    row->addWidget(flipYButton);
    anchorCombo = new QComboBox(this);
    // Index 0 must stay the centre choice, because onAnchorSelect passes index == 0 to
    // SetTransformCenter.
    anchorCombo->addItems({Str(15), Str(16)});
    anchorCombo->setFocusPolicy(Qt::NoFocus);
    NMinWidth(anchorCombo);
    row->addWidget(anchorCombo);
    perspectiveCheck = new QCheckBox(Str(4), this);
    perspectiveCheck->setChecked(true);
    perspectiveCheck->setFocusPolicy(Qt::NoFocus);
    NMinWidth(perspectiveCheck);
    row->addWidget(perspectiveCheck);
    filterCombo = NFilterCombo(this);
    row->addWidget(filterCombo);
    box->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton = NButton(Str(2), this);
    okButton = NButton(Str(1), this);
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    box->addLayout(buttons);

    connect(moveLeftButton, &QToolButton::clicked, this, [this] { onLeft(); });
    connect(moveUpButton, &QToolButton::clicked, this, [this] { onUp(); });
    connect(moveDownButton, &QToolButton::clicked, this, [this] { onDown(); });
    connect(moveRightButton, &QToolButton::clicked, this, [this] { onRight(); });
    connect(move10pxCheck, &QCheckBox::clicked, this, [this] { on10px(); });
    connect(flipXButton, &QPushButton::clicked, this, [this] { onFlipX(); });
    connect(flipYButton, &QPushButton::clicked, this, [this] { onFlipY(); });
    // QComboBox sends activated only when the user picks an entry, and clicked is not sent by
    // setChecked. Show can therefore set these controls without running their handlers, which
    // would write the values back and lay out the canvas.
    connect(anchorCombo, &QComboBox::activated, this, &WidgetTransform::onAnchorSelect);
    connect(perspectiveCheck, &QCheckBox::clicked, this, [this] { onPersp(); });
    connect(filterCombo, &QComboBox::activated, this, &WidgetTransform::onFilterSelect);
    connect(cancelButton, &QPushButton::clicked, this, [this] { onButtonCancel(); });
    connect(okButton, &QPushButton::clicked, this, [this] { onButtonOk(); });
}

QString WidgetTransform::Str(int id)
{
    return Trans_StrTransform(id);
}

void WidgetTransform::paintEvent(QPaintEvent*)
{
    NPaintStyled(this);
}

// Reads the angle from the transform each time. With no active transform the old text stays; with
// a kind other than rotate-zoom it is cleared.
void WidgetTransform::updateCaption()
{
    TActive a = NActive();
    if (!a) return;
    if (!a.floating->TypeRotZoom()) {
        angleLabel->setText(QString());
        return;
    }
    const double degrees = vesk::Deg(a.floating->TransformRot());
    angleLabel->setText(NTransformAngleText(degrees) + " " + Trans_StrRotate(2));
}

void WidgetTransform::updateControl()
{
    TActive a = NActive();
    if (!a) return;
    const bool rotZoom = a.floating->TypeRotZoom();
    // Only these five follow the kind of transform; the flip buttons, lists and perspective box
    // are left as they are.
    for (QWidget* w : std::initializer_list<QWidget*>{moveLeftButton, moveUpButton, moveDownButton,
                                                      moveRightButton, move10pxCheck})
        w->setEnabled(rotZoom);
}

// dx and dy are directions that the step scales: onLeft passes -1 and 0, which with "10 px"
// checked moves the offset by -10 in x and 0 in y.
void WidgetTransform::onMove(int dx, int dy)
{
    TActive a = NActive();
    if (!a) return;
    const int step = move10pxCheck->isChecked() ? 10 : 1;
    {
        auto lock = vesk::LockDrawing(a.Engine());
        // Called once, ahead of both offset changes, so that undo takes back the whole move and
        // not one axis at a time.
        a.floating->PushUndo();
        a.floating->SetTransformOfsX(a.floating->TransformOfsX() + dx * step);
        a.floating->SetTransformOfsY(a.floating->TransformOfsY() + dy * step);
    }
    a.widget->onResize();
}

// Inverts the flag held by the transform, as the button has no state of its own. A second click
// therefore flips back, and does so as a further undo step.
void WidgetTransform::onFlipX()
{
    TActive a = NActive();
    if (!a) return;
    {
        auto lock = vesk::LockDrawing(a.Engine());
        a.floating->PushUndo();
        a.floating->SetTransformFlipX(!a.floating->TransformFlipX());
    }
    a.widget->onResize();
}

void WidgetTransform::onFlipY()
{
    TActive a = NActive();
    if (!a) return;
    {
        auto lock = vesk::LockDrawing(a.Engine());
        a.floating->PushUndo();
        a.floating->SetTransformFlipY(!a.floating->TransformFlipY());
    }
    a.widget->onResize();
}

// Stores the choice in AQ() and applies it to the running transform as well: index 0 passes true,
// index 1 false. The lock is held until the method returns, since no layout follows.
void WidgetTransform::onAnchorSelect(int index)
{
    TActive a = NActive();
    if (!a) return;
    vesk::AQ()->transformAnchor = index;
    auto lock = vesk::LockDrawing(a.Engine());
    a.floating->SetTransformCenter(index == 0);
}

void WidgetTransform::onPersp()
{
    TActive a = NActive();
    if (!a) return;
    {
        auto lock = vesk::LockDrawing(a.Engine());
        // The clicked signal arrives after the box has changed, so isChecked() already gives the
        // new state.
        a.floating->SetTransformPerspective(perspectiveCheck->isChecked());
    }
    a.widget->onResize();
}

// Keeps the index in transformFilter, separate from the mesh panel's meshFilter, so the two panels
// can remember different filters.
void WidgetTransform::onFilterSelect(int index)
{
    if (!NActive()) return;
    vesk::AQ()->transformFilter = index;
    NSetViewFilter(index);
}

void WidgetTransform::onButtonOk()
{
    NApply();
}

void WidgetTransform::onButtonCancel()
{
    NCancel();
}

// The result is read back from the list and is not simply setup.interpolation: a value outside the
// three entries leaves nothing selected and returns -1.
int WidgetTransform::Show(const vesk::TTransformPanelSetup& setup)
{
    filterCombo->setEnabled(setup.interpolationEnabled);
    filterCombo->setCurrentIndex(setup.interpolation);
    anchorCombo->setCurrentIndex(setup.anchor);
    perspectiveCheck->setChecked(setup.perspective);
    show();
    // Both updates read the active canvas and do nothing without a floating transform, so the
    // transform must exist before Show is called.
    updateCaption();
    updateControl();
    return filterCombo->currentIndex();
}

WidgetTransformMesh::WidgetTransformMesh(QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    const int margin = CDovid::MagInt(2);
    box->setContentsMargins(margin, margin, margin, margin);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Entry texts run from 1 to 12, so the number shown is one more than the index.
    auto divCombo = [this] {
        auto* combo = new QComboBox(this);
        for (int n = 1; n <= 12; ++n)
            combo->addItem(QString::number(n));
        combo->setMaxVisibleItems(20);
        // Starts at "4". This happens before the signals are connected, so building the panel does
        // not resize a mesh.
        combo->setCurrentIndex(3);
        NMinWidth(combo);
        return combo;
    };
    divXLabel = new QLabel(Str(10), this);
    NMinWidth(divXLabel);
    divXCombo = divCombo();
    divYLabel = new QLabel(Str(11), this);
    NMinWidth(divYLabel);
    divYCombo = divCombo();
    filterCombo = NFilterCombo(this);
    symmXCheck = new QCheckBox(Str(17), this);
    symmYCheck = new QCheckBox(Str(18), this);
    lockCheck = new QCheckBox(Str(19), this);
    for (QWidget* w : std::initializer_list<QWidget*>{divXLabel, divXCombo, divYLabel, divYCombo, filterCombo,
                                                      symmXCheck, symmYCheck, lockCheck})
        row->addWidget(w);
    box->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton = NButton(Str(2), this);
    okButton = NButton(Str(1), this);
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    box->addLayout(buttons);

    // Unlike activated, currentIndexChanged is also sent when code changes the index. That is why
    // onDivX and onDivY block signals while they correct the other list.
    connect(divXCombo, &QComboBox::currentIndexChanged, this, &WidgetTransformMesh::onDivX);
    connect(divYCombo, &QComboBox::currentIndexChanged, this, &WidgetTransformMesh::onDivY);
    connect(filterCombo, &QComboBox::activated, this, &WidgetTransformMesh::onFilterSelect);
    connect(symmXCheck, &QCheckBox::clicked, this, &WidgetTransformMesh::onCheckSymm);
    connect(symmYCheck, &QCheckBox::clicked, this, &WidgetTransformMesh::onCheckSymm);
    connect(lockCheck, &QCheckBox::clicked, this, &WidgetTransformMesh::onCheckLock);
    connect(cancelButton, &QPushButton::clicked, this, [this] { onButtonCancel(); });
    connect(okButton, &QPushButton::clicked, this, [this] { onButtonOk(); });
}

QString WidgetTransformMesh::Str(int id)
{
    return Trans_StrTransform(id);
}

void WidgetTransformMesh::paintEvent(QPaintEvent*)
{
    NPaintStyled(this);
}

// If the row list already shows "1" and the user picks "1" here, rows go to "2" and the mesh gets
// 2 by 3 points. The list just used keeps its choice; the other one gives way.
void WidgetTransformMesh::onDivX(int index)
{
    if (!NActive()) return;
    if (index == 0 && divYCombo->currentIndex() == 0) {
        // The row list's own handler would size the mesh once more in between; one resize is enough.
        const QSignalBlocker block(divYCombo);
        divYCombo->setCurrentIndex(1);
    }
    resizeMesh();
}

void WidgetTransformMesh::onDivY(int index)
{
    if (!NActive()) return;
    if (index == 0 && divXCombo->currentIndex() == 0) {
        // Keeps onDivX from running and resizing the mesh before the call below does.
        const QSignalBlocker block(divXCombo);
        divXCombo->setCurrentIndex(1);
    }
    resizeMesh();
}

void WidgetTransformMesh::resizeMesh()
{
    TActive a = NActive();
    if (!a) return;
    {
        auto lock = vesk::LockDrawing(a.Engine());
        // A line of n divisions has n + 1 points and the index is n - 1, hence the 2: the entry
        // "4" has index 3 and gives 5 points.
        a.floating->MeshResize(divXCombo->currentIndex() + 2, divYCombo->currentIndex() + 2);
    }
    a.widget->onResize();
}

void WidgetTransformMesh::applySymm()
{
    TActive a = NActive();
    if (!a) return;
    auto lock = vesk::LockDrawing(a.Engine());
    a.floating->SetMeshSymmX(symmXCheck->isChecked());
    a.floating->SetMeshSymmY(symmYCheck->isChecked());
}

// The argument is ignored because both boxes share this slot; applySymm reads both states again.
void WidgetTransformMesh::onCheckSymm(bool)
{
    applySymm();
}

void WidgetTransformMesh::onCheckLock(bool checked)
{
    TActive a = NActive();
    if (!a) return;
    auto lock = vesk::LockDrawing(a.Engine());
    a.floating->meshLock = checked;
}

void WidgetTransformMesh::onFilterSelect(int index)
{
    if (!NActive()) return;
    vesk::AQ()->meshFilter = index;
    NSetViewFilter(index);
}

void WidgetTransformMesh::onButtonOk()
{
    NApply();
}

void WidgetTransformMesh::onButtonCancel()
{
    NCancel();
}

// Leaves the division lists alone, so they keep the choice from the last use; Divisions reports
// it.
int WidgetTransformMesh::Show(const vesk::TMeshPanelSetup& setup)
{
    filterCombo->setEnabled(setup.interpolationEnabled);
    filterCombo->setCurrentIndex(setup.interpolation);
    lockCheck->setChecked(setup.lock);
    symmXCheck->setChecked(setup.symmetryX);
    symmYCheck->setChecked(setup.symmetryY);
    show();
    // setChecked does not send clicked, so the symmetry flags have to be passed to the transform
    // here.
    applySymm();
    return filterCombo->currentIndex();
}

// Gives indices and not counts: "4" comes back as 3, the form to which resizeMesh adds 2 to get
// points.
void WidgetTransformMesh::Divisions(int& columns, int& rows)
{
    divXCombo->setEnabled(true);
    divYCombo->setEnabled(true);
    columns = divXCombo->currentIndex();
    rows = divYCombo->currentIndex();
}
