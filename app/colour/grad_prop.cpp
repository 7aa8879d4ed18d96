/*
 * Builds the properties panel of the gradient editor and writes each change straight into the
 * current gradient. The slots fetch the gradient through NCurrentGrad and the selected stop
 * through ActiveAnchor, change them, and mostly finish in afterEdit. That call refills the
 * controls, repaints the editor and renews the canvas preview. The sliders split this work: the
 * cheap part follows the handle and the rest waits for its release. The index of the selected stop
 * is kept in the gradient bar's model, not here.
 */
#include "app/colour/grad_prop.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/colour/dialog_grad_edit.h"
#include "app/colour/grad_binding.h"
#include "app/colour/grad_widgets.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/kv_texts.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"

using namespace vesk;

namespace {

// The new row belongs to the column's layout, so the caller never deletes it.
QHBoxLayout* Row(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    return row;
}

} // namespace

WidgetGradProp::WidgetGradProp(QWidget* parent, DialogGradEdit* owner_) : QWidget(parent), owner(owner_)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    QHBoxLayout* row = Row(column);
    row->addWidget(new QLabel(Str(5), this), 2);
    nameEdit = new QLineEdit(this);
    row->addWidget(nameEdit, 4);

    row = Row(column);
    row->addWidget(new QLabel(Str(6), this), 2);
    typeCombo = new QComboBox(this);
    // The entries must stay in the order of TGradType, because the box's index is cast to that
    // type and back.
    typeCombo->addItems({Str(10), Str(11), Str(12)});
    row->addWidget(typeCombo, 4);

    row = Row(column);
    row->addWidget(new QLabel(Str(30), this), 2);
    spreadCombo = new QComboBox(this);
    // The same holds here for TGradSpread.
    spreadCombo->addItems({Str(31), Str(32), Str(33)});
    row->addWidget(spreadCombo, 4);

    row = Row(column);
    row->addWidget(new QLabel(Str(29), this), 2);
    hueSlider = new QSlider(Qt::Horizontal, this);
    hueSlider->setRange(0, 360);
    row->addWidget(hueSlider, 3);
    hueLabel = new QLabel(QStringLiteral("0"), this);
    row->addWidget(hueLabel, 1);

    row = Row(column);
    row->addWidget(new QLabel(Str(35), this), 2);
    repeatCombo = new QComboBox(this);
    // Entry 0 shows 1 and entry 31 shows 32, so updateControl subtracts one and onComboRepeat adds
    // it back.
    for (int i = 1; i <= 32; ++i)
        repeatCombo->addItem(QString::number(i));
    // More than the 32 entries, so the popup is not cut short by the usual limit of ten.
    repeatCombo->setMaxVisibleItems(100);
    row->addWidget(repeatCombo, 2);
    row->addStretch(2);

    bar = new WidgetGradEdit(this, owner);
    column->addWidget(bar);

    row = Row(column);
    addButton = new QPushButton(Str(15), this);
    removeButton = new QPushButton(Str(16), this);
    row->addWidget(addButton);
    row->addWidget(removeButton);

    row = Row(column);
    invertButton = new QPushButton(Str(34), this);
    row->addWidget(invertButton, 1);
    posLabel = new QLabel(QStringLiteral("Pos: "), this);
    row->addWidget(posLabel, 1);

    anchorGroup = new QGroupBox(Str(20), this);
    column->addWidget(anchorGroup);
    auto* group = new QVBoxLayout(anchorGroup);
    // Radio buttons with the same parent exclude each other, so these three need no button group.
    foreRadio = new QRadioButton(Str(21), anchorGroup);
    bgRadio = new QRadioButton(Str(22), anchorGroup);
    colorRadio = new QRadioButton(Str(23), anchorGroup);
    group->addWidget(foreRadio);
    group->addWidget(bgRadio);
    group->addWidget(colorRadio);
    row = Row(group);
    swatch = new WidgetGradColor(anchorGroup, owner);
    row->addWidget(swatch, 1);
    applyForeButton = new QPushButton(Str(36), anchorGroup);
    row->addWidget(applyForeButton, 1);
    row->addStretch(1);
    row = Row(group);
    row->addWidget(new QLabel(Str(24), anchorGroup), 1);
    opacitySlider = new QSlider(Qt::Horizontal, anchorGroup);
    opacitySlider->setRange(0, 100);
    row->addWidget(opacitySlider, 2);
    opacityLabel = new QLabel(QStringLiteral("100 %"), anchorGroup);
    row->addWidget(opacityLabel, 1);
    row = Row(group);
    row->addWidget(new QLabel(Str(25), anchorGroup), 2);
    interpCombo = new QComboBox(anchorGroup);
    // Six entries for the Interp values 0 to 5, in the same order; IndexToInterp and InterpToIndex
    // rely on that.
    interpCombo->addItems({Str(40), Str(41), Str(42), Str(43), Str(44), Str(45)});
    row->addWidget(interpCombo, 3);
    row = Row(group);
    row->addStretch(2);
    interpAllButton = new QPushButton(Str(53), anchorGroup);
    row->addWidget(interpAllButton, 3);

    column->addStretch();
    row = Row(column);
    revertButton = new QPushButton(Str(50), this);
    defaultButton = new QPushButton(Str(51), this);
    row->addWidget(revertButton, 1);
    row->addWidget(defaultButton, 1);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    // Hidden until SetMode asks for it; the modeless editor has nothing to accept or cancel.
    buttons->hide();

    // textEdited, activated and clicked come only from the user. updateControl can therefore set
    // texts, indices and radio buttons without setting off these slots again.
    connect(nameEdit, &QLineEdit::textEdited, this, &WidgetGradProp::onEditName);
    connect(typeCombo, &QComboBox::activated, this, &WidgetGradProp::onComboType);
    connect(spreadCombo, &QComboBox::activated, this, &WidgetGradProp::onComboSpread);
    // A drag moves the slider while it is held down and ends with its release; the keys, a click beside the
    // handle and the wheel step it without either, so each action is taken from where it left the slider and
    // one that did not come from a held drag is applied at once.
    connect(hueSlider, &QSlider::actionTriggered, this, [this](int) {
        // When actionTriggered arrives, sliderPosition() already holds the new place while value()
        // is still the old one.
        onSliderHue(hueSlider->sliderPosition());
        if (!hueSlider->isSliderDown()) onSliderHueRelase();
    });
    connect(hueSlider, &QSlider::sliderReleased, this, &WidgetGradProp::onSliderHueRelase);
    connect(repeatCombo, &QComboBox::activated, this, &WidgetGradProp::onComboRepeat);
    connect(addButton, &QPushButton::clicked, this, &WidgetGradProp::onAnchorAdd);
    connect(removeButton, &QPushButton::clicked, this, &WidgetGradProp::onAnchorRemove);
    connect(invertButton, &QPushButton::clicked, this, &WidgetGradProp::onAnchorInvert);
    connect(foreRadio, &QRadioButton::clicked, this, &WidgetGradProp::onRadioFore);
    connect(bgRadio, &QRadioButton::clicked, this, &WidgetGradProp::onRadioBG);
    connect(colorRadio, &QRadioButton::clicked, this, &WidgetGradProp::onRadioColor);
    connect(applyForeButton, &QPushButton::clicked, this, &WidgetGradProp::onApplyFore);
    connect(opacitySlider, &QSlider::actionTriggered, this, [this](int) {
        onSliderOpacity(opacitySlider->sliderPosition());
        if (!opacitySlider->isSliderDown()) onSliderOpacityRelase();
    });
    connect(opacitySlider, &QSlider::sliderReleased, this, &WidgetGradProp::onSliderOpacityRelase);
    connect(interpCombo, &QComboBox::activated, this, &WidgetGradProp::onComboInterpolate);
    connect(interpAllButton, &QPushButton::clicked, this, &WidgetGradProp::onButtonInterpAll);
    connect(revertButton, &QPushButton::clicked, this, &WidgetGradProp::onButtonRevert);
    connect(defaultButton, &QPushButton::clicked, this, &WidgetGradProp::onButtonDefault);
    connect(buttons, &QDialogButtonBox::accepted, this, &WidgetGradProp::onOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &WidgetGradProp::onCancel);
}

QSize WidgetGradProp::sizeHint() const
{
    // Only the height is a real wish; the width comes from the dialog's stretch factors and the
    // children's minimum.
    return QSize(1, CDovid::MagInt(320));
}

QString WidgetGradProp::Str(int n)
{
    return Trans_StrKV(3000 + n);
}

CGradMapMaker::Interp WidgetGradProp::IndexToInterp(int index)
{
    // Anything outside the six entries, such as the -1 of a box without a selection, falls back to
    // linear.
    return index >= 0 && index <= 5 ? CGradMapMaker::Interp(index) : CGradMapMaker::InterpLinear;
}

int WidgetGradProp::InterpToIndex(int interp)
{
    return interp >= 0 && interp <= 5 ? interp : 1;
}

int WidgetGradProp::ActiveIndex() const
{
    return bar->Model().activeAnchor;
}

// Null without a current gradient, so slots that get a stop from here know that a gradient exists
// too. The pointer leads into the gradient's stops and should not be kept across adding or
// removing one.
CGradMapMaker::Anchor* WidgetGradProp::ActiveAnchor()
{
    CGradMapMaker* grad = NCurrentGrad();
    return grad ? grad->GetAnchor(ActiveIndex()) : nullptr;
}

void WidgetGradProp::InitEdit()
{
    typeCombo->setEnabled(true);
    spreadCombo->setEnabled(true);
}

// Type and spread are locked while the gradient serves as a map; InitEdit unlocks them again.
void WidgetGradProp::InitGradmap()
{
    typeCombo->setEnabled(false);
    spreadCombo->setEnabled(false);
}

// Fills the gradient's own controls first and those of the selected stop after that. Without a
// current gradient nothing changes; without a selected stop the second half keeps what it showed.
void WidgetGradProp::updateControl()
{
    CGradMapMaker* grad = NCurrentGrad();
    if (!grad) return;
    nameEdit->setText(QString::fromStdWString(grad->GetName()));
    typeCombo->setCurrentIndex(int(grad->GetType()));
    spreadCombo->setCurrentIndex(int(grad->GetSpread()));
    hueSlider->setValue(grad->GetHue());
    hueLabel->setText(QString::number(grad->GetHue()));
    repeatCombo->setCurrentIndex(grad->GetRepeat() - 1);
    revertButton->setEnabled(grad->RevertButtonEnabled());
    defaultButton->setEnabled(grad->DefaultButtonEnabled());
    bar->update();

    const CGradMapMaker::Anchor* anchor = ActiveAnchor();
    if (!anchor) return;
    const int i = ActiveIndex(), n = grad->AnchorNum();
    updatePosCaption();
    // Nothing follows the last stop, so no stop can be added after it and its interpolation,
    // disabled at the end of this method, has no stretch to act on.
    addButton->setEnabled(i != n - 1);
    // The two end stops stay. With four stops only 1 and 2 can go, and with two stops neither can.
    removeButton->setEnabled(i != 0 && i != n - 1 && n >= 3);
    foreRadio->setChecked(anchor->colorType == CGradMapMaker::ColorFore);
    bgRadio->setChecked(anchor->colorType == CGradMapMaker::ColorBG);
    colorRadio->setChecked(anchor->colorType == CGradMapMaker::ColorSpec);
    swatch->update();
    // The stop's own colour counts only for ColorSpec; the other two types take theirs from the
    // fore and background colour.
    applyForeButton->setEnabled(anchor->colorType == CGradMapMaker::ColorSpec);
    const int opacity = int(anchor->alpha * 100);
    opacitySlider->setValue(opacity);
    opacityLabel->setText(QString::number(opacity) + QStringLiteral(" %"));
    interpCombo->setCurrentIndex(InterpToIndex(int(anchor->interp)));
    interpCombo->setEnabled(i != n - 1);
}

void WidgetGradProp::updatePosCaption()
{
    if (const CGradMapMaker::Anchor* anchor = ActiveAnchor())
        posLabel->setText(Str(38) + QString::number(int(anchor->pos * 100)) + QStringLiteral(" %"));
}

// The common end of an edit: the controls follow the new values first, then the editor is
// repainted, then the canvas preview is renewed, which has an effect in mode 1 only.
void WidgetGradProp::afterEdit()
{
    updateControl();
    owner->repaintAll();
    owner->UpdateChild();
}

void WidgetGradProp::onEditName(const QString& text)
{
    if (CGradMapMaker* grad = NCurrentGrad()) grad->SetName(text.toStdWString());
    updateControl();
}

void WidgetGradProp::onComboType(int)
{
    if (CGradMapMaker* grad = NCurrentGrad()) grad->SetType(TGradType(typeCombo->currentIndex()));
    afterEdit();
}

void WidgetGradProp::onComboSpread(int)
{
    if (CGradMapMaker* grad = NCurrentGrad()) grad->SetSpread(TGradSpread(spreadCombo->currentIndex()));
    afterEdit();
}

// Runs for each step of a drag, so only the gradient, the label and the bar follow. The list and
// the canvas preview wait for onSliderHueRelase.
void WidgetGradProp::onSliderHue(int value)
{
    if (CGradMapMaker* grad = NCurrentGrad()) grad->SetHue(value);
    hueLabel->setText(QString::number(value));
    bar->update();
}

// The gradient already holds the final hue here; what remains is the costlier repainting that the
// drag left out.
void WidgetGradProp::onSliderHueRelase()
{
    owner->repaintAll();
    owner->UpdateChild();
}

void WidgetGradProp::onComboRepeat(int index)
{
    if (CGradMapMaker* grad = NCurrentGrad()) grad->SetRepeat(index + 1);
    afterEdit();
}

void WidgetGradProp::onAnchorAdd(bool)
{
    // Both current colours are handed over, since existing stops may stand for the fore or
    // background colour instead of holding one of their own.
    CDovidControl* control = AM()->Control();
    if (CGradMapMaker* grad = NCurrentGrad())
        grad->AddAnchor(ActiveIndex(), control->Color(), control->ColorBG());
    afterEdit();
}

void WidgetGradProp::onAnchorRemove(bool)
{
    // Relies on updateControl having disabled the button for the end stops; there is no second
    // test here.
    if (CGradMapMaker* grad = NCurrentGrad()) grad->RemoveAnchor(ActiveIndex());
    afterEdit();
}

void WidgetGradProp::onAnchorInvert(bool)
{
    if (CGradMapMaker* grad = NCurrentGrad()) grad->InvertAnchor();
    afterEdit();
}

void WidgetGradProp::onRadio(CGradMapMaker::ColorType type)
{
    CGradMapMaker::Anchor* anchor = ActiveAnchor();
    if (!anchor) return;
    // Only the type changes. The stop keeps its stored colour, so switching to the fore colour and
    // back to ColorSpec brings the earlier one back.
    anchor->colorType = type;
    afterEdit();
}

void WidgetGradProp::onRadioFore(bool)
{
    onRadio(CGradMapMaker::ColorFore);
}

void WidgetGradProp::onRadioBG(bool)
{
    onRadio(CGradMapMaker::ColorBG);
}

void WidgetGradProp::onRadioColor(bool)
{
    onRadio(CGradMapMaker::ColorSpec);
}

void WidgetGradProp::onApplyFore(bool)
{
    CGradMapMaker::Anchor* anchor = ActiveAnchor();
    if (!anchor) return;
    // Copies the colour as it is now. A later change of the fore colour does not reach this stop,
    // unlike one of type ColorFore.
    anchor->color = AM()->Control()->Color();
    afterEdit();
}

void WidgetGradProp::onSliderOpacity(int value)
{
    CGradMapMaker::Anchor* anchor = ActiveAnchor();
    if (!anchor) return;
    // The slider counts percent and the stop holds a fraction: 35 becomes 0.35, and the range 0 to
    // 100 becomes 0.0 to 1.0.
    anchor->alpha = value / 100.0;
    opacityLabel->setText(QString::number(value) + QStringLiteral(" %"));
    bar->update();
}

// Does the same deferred work as the release of the hue slider.
void WidgetGradProp::onSliderOpacityRelase()
{
    owner->repaintAll();
    owner->UpdateChild();
}

void WidgetGradProp::onComboInterpolate(int index)
{
    CGradMapMaker::Anchor* anchor = ActiveAnchor();
    if (!anchor) return;
    anchor->interp = IndexToInterp(index);
    afterEdit();
}

void WidgetGradProp::onButtonInterpAll(bool)
{
    CGradMapMaker::Anchor* anchor = ActiveAnchor();
    if (!anchor) return;
    const CGradMapMaker::Interp interp = anchor->interp;
    // Needs no null test: ActiveAnchor found a stop, and it looks through the same current
    // gradient.
    CGradMapMaker* grad = NCurrentGrad();
    // The last stop is included although its box is disabled.
    for (CGradMapMaker::Anchor& a : grad->anchors)
        a.interp = interp;
    afterEdit();
}

void WidgetGradProp::onButtonRevert(bool)
{
    if (CGradMapMaker* grad = NCurrentGrad()) grad->Revert();
    // Besides the new values this brings the enabled state of the revert and default buttons up to
    // date.
    afterEdit();
}

void WidgetGradProp::onButtonDefault(bool)
{
    if (CGradMapMaker* grad = NCurrentGrad()) grad->SetAsDefault();
    afterEdit();
}

void WidgetGradProp::onOk()
{
    // Leads to the dialog's accept(), which hides the window and so stores its position.
    owner->accept();
}

void WidgetGradProp::onCancel()
{
    owner->close();
}
