/*
 * Edits one layer's name, colour, halftone, effect, frame count and flags, with a live preview of
 * some of them. Execute saves the layer's record and effect, builds the dialog with the rows that
 * suit the layer, and runs it. Colour, halftone and effect handlers write straight to the active
 * layer under the drawing lock, then refresh the canvas. When the dialog closes, Execute puts the
 * saved state back; on OK it also pushes that state for undo and applies the controls' values.
 * Static callbacks and the palette strip reach the open dialog through gDialogLayerProp.
 */
#include "app/dialogs/dialog_layer_prop.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>

#include <algorithm>

#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_swatches.h"
#include "app/colour/palette_widget.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/layer_texts.h"
#include "app/widgets/image_widgets.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/small_widgets.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/base/dovid.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view_misc.h"
#include "vesk/geometry/rect.h"

using vesk::CDovid;
using vesk::CDovidLayer;
using vesk::TBpp32;

// Set by the constructor and cleared by the destructor. Plain function callbacks have no this, so
// they find the dialog here and must test for null, which means none is open.
DialogLayerProp* gDialogLayerProp = nullptr;
int DialogLayerProp::gPosX = 0;
int DialogLayerProp::gPosY = 0;
int DialogLayerProp::gPosWidth = 0;
int DialogLayerProp::gPosHeight = 0;
bool DialogLayerProp::gPosInit = false;

namespace {

WidgetCanvas* NActiveCanvas()
{
    CMainServices* services = MainServices();
    WidgetCanvas* canvas = services ? services->AC() : nullptr;
    return canvas && canvas->Canvas() ? canvas : nullptr;
}

vesk::CDovidEngine* NActiveEngine()
{
    WidgetCanvas* canvas = NActiveCanvas();
    return canvas ? canvas->Canvas()->Engine() : nullptr;
}

CDovidLayer* NActiveLayer()
{
    vesk::CDovidEngine* engine = NActiveEngine();
    return engine ? engine->ActiveLayer() : nullptr;
}

void NRelayout()
{
    if (WidgetCanvas* canvas = NActiveCanvas()) canvas->onResize();
}

void NDebug(const QString& text)
{
    if (CMainServices* services = MainServices()) services->addDebug(text);
}

QString NComponents(TBpp32 c)
{
    return QString("%1,%2,%3").arg(c.r).arg(c.g).arg(c.b);
}

// The wait cursor for a scope.
struct TWaitCursor
{
    // Tied to a scope so that an early return still takes the override off Qt's cursor stack.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Puts the record, name included, and the effect settings back into the layer.
void NRestore(CDovidLayer* layer, const vesk::CDovidLayerProp& prop,
              const vesk::CDovidLayerEffect::Property& fx)
{
    layer->Prop().Set(prop);
    layer->Effect().SetProp(fx);
}

} // namespace

WidgetLayerPropPalette::WidgetLayerPropPalette(const std::vector<vesk::CDovidPalette>& list, QWidget* parent)
    : QWidget(parent), entries(list)
{
    // Without tracking, Qt sends move events only while a button is held, and the label would not
    // follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    bar = new QScrollBar(Qt::Vertical, this);
    // view gets the address of the member entries, not of the constructor's argument, which need
    // not live as long as the widget.
    view.Initialize(bar, 0, &entries);
    connect(bar, &QScrollBar::valueChanged, this, [this](int) { update(); });
}

QSize WidgetLayerPropPalette::sizeHint() const
{
    return QSize(CDovid::MagInt(1), CDovid::MagInt(100));
}

void WidgetLayerPropPalette::resizeEvent(QResizeEvent* event)
{
    const int side = CDovid::MagInt(20);
    bar->setGeometry(width() - side, 0, side, height());
    // The bar takes 20 scaled pixels at the right and the view gets the rest; a strip narrower
    // than the bar still gives the view a width of 1.
    view.OnResize(std::max(1, width() - side), std::max(1, height()));
    QWidget::resizeEvent(event);
}

void WidgetLayerPropPalette::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    vesk::CDovidEngine* engine = NActiveEngine();
    view.UpdateView(&painter, engine ? engine->CMS() : nullptr);
}

void WidgetLayerPropPalette::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const int index = view.OnIndex(p.x(), p.y());
    if (index < 0 || index >= int(entries.size()) || !gDialogLayerProp) return;
    const TBpp32 colour = entries[size_t(index)].color;
    gDialogLayerProp->afterEditRGB(colour);
    // afterEditRGB changes the swatch and the layer but not the text fields, so they are filled
    // separately.
    gDialogLayerProp->SetEditRGB(colour);
    gDialogLayerProp->UpdatePaletteLabel(index);
}

void WidgetLayerPropPalette::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    view.OnMouseMove(p.x(), p.y());
    if (gDialogLayerProp) gDialogLayerProp->UpdatePaletteLabel(view.OnIndex(p.x(), p.y()));
    update();
}

// Builds just the rows the layer can use. The controls of a row that is left out stay null, and
// the code that uses them later tests for that. Colour, effect width and frame count are read from
// the layer here; the name, flags, halftone and effect type are filled in by Execute.
DialogLayerProp::DialogLayerProp(const vesk::CImage32* thumb, CDovidLayer* layer,
                                 const std::vector<vesk::CDovidPalette>& palette, QWidget* parent)
    : QDialog(parent)
{
    gDialogLayerProp = this;
    setWindowTitle(Trans_StrLayer(402));
    auto* box = new QVBoxLayout(this);

    thumbWidget = new WidgetImage32(thumb, this);
    box->addWidget(thumbWidget, 0, Qt::AlignHCenter | Qt::AlignVCenter);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(Trans_StrLayer(400), this), 1);
    nameEdit = new QLineEdit(this);
    nameRow->addWidget(nameEdit, 2);
    box->addLayout(nameRow);

    if (layer->TypeLayerColor()) {
        auto* colourRow = new QHBoxLayout;
        colourRow->addWidget(new QLabel(Trans_StrLayer(403), this), 10, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        QLineEdit** edits[] = {&editR, &editG, &editB};
        const char* names[] = {"R", "G", "B"};
        for (int i = 0; i < 3; ++i) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(names[i], this));
            *edits[i] = new QLineEdit(this);
            (*edits[i])->setValidator(new QIntValidator(0, 255, *edits[i]));
            (*edits[i])->setMinimumWidth(CDovid::MagInt(40));
            row->addWidget(*edits[i]);
            column->addLayout(row);
        }
        column->addStretch();
        colourRow->addLayout(column, 1);
        swatch = new WidgetColorLayer(this);
        swatch->SetCallback(&DialogLayerProp::gLayerColorCallback);
        colourRow->addWidget(swatch, 20);
        box->addLayout(colourRow);
        SetEditRGB(layer->Prop().Color);

        auto* paletteRow = new QHBoxLayout;
        paletteRow->addWidget(new QLabel(Trans_StrLayer(431), this), 10, Qt::AlignTop);
        paletteStrip = new WidgetLayerPropPalette(palette, this);
        paletteRow->addWidget(paletteStrip, 20);
        box->addLayout(paletteRow);

        auto* labelRow = new QHBoxLayout;
        labelRow->addStretch(10);
        paletteLabel = new QLabel("---", this);
        labelRow->addWidget(paletteLabel, 20);
        box->addLayout(labelRow);

        // textEdited is sent for typing but not for setText, so SetEditRGB can refill the fields
        // without running these handlers again.
        connect(editR, &QLineEdit::textEdited, this, &DialogLayerProp::onEditR);
        connect(editG, &QLineEdit::textEdited, this, &DialogLayerProp::onEditG);
        connect(editB, &QLineEdit::textEdited, this, &DialogLayerProp::onEditB);
    }

    if (layer->TypeHalftone()) {
        auto* row1 = new QHBoxLayout;
        row1->addWidget(new QLabel(Trans_StrLayer(418), this));
        halftoneCheck = new QCheckBox(Trans_StrLayer(425), this);
        row1->addWidget(halftoneCheck);
        box->addLayout(row1);
        auto* row2 = new QHBoxLayout;
        row2->addStretch();
        halftoneCombo = new QComboBox(this);
        halftoneCombo->addItems({Trans_StrLayer(422), Trans_StrLayer(423), Trans_StrLayer(424)});
        row2->addWidget(halftoneCombo);
        box->addLayout(row2);
        auto* row3 = new QHBoxLayout;
        row3->addWidget(new QLabel(Trans_StrLayer(419), this));
        densityCombo = new QComboBox(this);
        NSetTypedEditable(densityCombo);
        for (int n = 10; n <= 80; n += 10)
            densityCombo->addItem(QString::number(n));
        // Filling the list makes its first entry, 10, current, so the text is set to 50
        // afterwards.
        densityCombo->setEditText("50");
        row3->addWidget(densityCombo);
        linesLabel = new QLabel(Trans_StrLayer(420), this);
        row3->addWidget(linesLabel);
        box->addLayout(row3);
        auto* row4 = new QHBoxLayout;
        row4->addWidget(new QLabel(Trans_StrLayer(432), this));
        halftoneAACheck = new QCheckBox(Trans_StrLayer(433), this);
        row4->addWidget(halftoneAACheck);
        box->addLayout(row4);

        connect(halftoneCheck, &QCheckBox::clicked, this, &DialogLayerProp::onCheckHalftone);
        // Connected after the items are added, since the first item added changes the current
        // index and would run the handler during construction.
        connect(halftoneCombo, &QComboBox::currentIndexChanged, this, &DialogLayerProp::onComboHalftone);
        connect(densityCombo, &QComboBox::currentIndexChanged, this, &DialogLayerProp::onComboHalftone);
        connect(halftoneAACheck, &QCheckBox::clicked, this, &DialogLayerProp::onCheckHalftoneAA);
    }

    if (layer->TypeEffect()) {
        auto* row1 = new QHBoxLayout;
        row1->addWidget(new QLabel(Trans_StrLayer(411), this));
        effectCombo = new QComboBox(this);
        effectCombo->addItems({Trans_StrLayer(412), Trans_StrLayer(413), Trans_StrLayer(414)});
        row1->addWidget(effectCombo);
        box->addLayout(row1);
        auto* row2 = new QHBoxLayout;
        row2->addStretch(4);
        effectBar = new WidgetTrackbarStep(this);
        effectBar->bar.InitRange(1, 10, layer->Effect().WcPixel());
        // Pressing and dragging only change the label; the layer is updated at release, so a drag
        // does not redraw it at each step.
        effectBar->pressCallback = gEffectPxMove;
        effectBar->moveCallback = gEffectPxMove;
        effectBar->releaseCallback = gEffectPxRelease;
        row2->addWidget(effectBar, 7);
        effectLabel = new QLabel(this);
        row2->addWidget(effectLabel, 1);
        box->addLayout(row2);
        auto* row3 = new QHBoxLayout;
        row3->addStretch(4);
        ignoreCheck = new QCheckBox(Trans_StrLayer(429), this);
        row3->addWidget(ignoreCheck, 7);
        row3->addStretch(1);
        box->addLayout(row3);

        // activated reports a choice by the user alone, so Execute can preset the combo without
        // writing to the layer.
        connect(effectCombo, &QComboBox::activated, this, &DialogLayerProp::onComboEffect);
        connect(ignoreCheck, &QCheckBox::clicked, this, &DialogLayerProp::onCheckIgnore);
    }

    vesk::CDovidEngine* engine = NActiveEngine();
    // The frame count row needs animation switched on and a layer without a parent; otherwise
    // frameSpin stays null and Execute leaves the count alone.
    if (engine && engine->Animation() && engine->Animation()->Enabled() && layer->NoParent()) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(Trans_StrLayer(426), this));
        frameSpin = new QSpinBox(this);
        frameSpin->setRange(1, 9999);
        frameSpin->setValue(layer->FrameNum());
        row->addWidget(frameSpin);
        row->addWidget(new QLabel(Trans_StrLayer(427), this));
        box->addLayout(row);
    }

    auto* others = new QHBoxLayout;
    others->addWidget(new QLabel(Trans_StrLayer(430), this));
    draftCheck = new QCheckBox(Trans_StrLayer(401), this);
    others->addWidget(draftCheck);
    box->addLayout(others);

    auto* emission = new QHBoxLayout;
    emission->addStretch();
    emissionCheck = new QCheckBox(Trans_StrLayer(428), this);
    emission->addWidget(emissionCheck);
    box->addLayout(emission);

    box->addStretch();
    NOkCancel(this, box);
    vesk::RemoveQuestion(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

DialogLayerProp::~DialogLayerProp()
{
    // Compared with this so that destroying an older dialog does not clear the pointer of a newer
    // one.
    if (gDialogLayerProp == this) gDialogLayerProp = nullptr;
}

QSize DialogLayerProp::sizeHint() const
{
    return QSize(CDovid::MagInt(450), CDovid::MagInt(750));
}

void DialogLayerProp::showEvent(QShowEvent* event)
{
    // Once a hide has stored them, position and size are restored together. Before that there is
    // nothing to restore, and NPlaceDialog is told so by the false.
    if (gPosInit)
        setGeometry(gPosX, gPosY, gPosWidth, gPosHeight);
    else
        NPlaceDialog(this, 0, 0, false);
    nameEdit->setFocus();
    nameEdit->selectAll();
    QDialog::showEvent(event);
}

void DialogLayerProp::hideEvent(QHideEvent* event)
{
    vesk::NKeepDialogGeometry(this, gPosX, gPosY, gPosWidth, gPosHeight, gPosInit);
    QDialog::hideEvent(event);
}

void DialogLayerProp::SetEditRGB(TBpp32 c)
{
    if (!editR) return;
    editR->setText(QString::number(c.r));
    editG->setText(QString::number(c.g));
    editB->setText(QString::number(c.b));
}

// Previews a colour: the swatch first, then the active layer under the lock, then the canvas. The
// text fields are left to the caller, so the one being typed in is not rewritten during the edit.
void DialogLayerProp::afterEditRGB(TBpp32 colour)
{
    if (swatch) {
        swatch->Model().OnSpoit(colour);
        swatch->UpdateView();
    }
    vesk::CDovidEngine* engine = NActiveEngine();
    if (!engine) return;
    if (CDovidLayer* layer = engine->ActiveLayer()) {
        auto lock = vesk::LockDrawing(engine);
        layer->SetColor(colour);
    }
    NRelayout();
    NDebug("afterEditRGB: " + NComponents(colour));
}

// Replaces one byte of the swatch's colour and previews the result; shift is the byte's place in
// the word, 16 for R, 8 for G and 0 for B. The other components come from the swatch, not from the
// other two fields.
void DialogLayerProp::onEditComponent(const QString& text, int shift)
{
    TBpp32 c = swatch ? swatch->Model().GetColor() : TBpp32(0, 0, 0, 255);
    NDebug("GetColor: " + NComponents(c));
    bool ok = false;
    int v = text.toInt(&ok, 10);
    // The validator lets unfinished text through while typing, such as an empty field, which
    // counts as 0.
    v = ok ? std::clamp(v, 0, 255) : 0;
    uint32_t word = c.Word();
    // With the hex word FF102030 and 255 typed in G, the mask leaves FF100030 and the result is
    // FF10FF30; the top byte is kept.
    word = (word & ~(0xFFu << shift)) | (uint32_t(v) << shift);
    afterEditRGB(TBpp32::FromWord(word));
}

void DialogLayerProp::onEditR(const QString& text)
{
    onEditComponent(text, 16);
}

void DialogLayerProp::onEditG(const QString& text)
{
    onEditComponent(text, 8);
}

void DialogLayerProp::onEditB(const QString& text)
{
    onEditComponent(text, 0);
}

void DialogLayerProp::UpdatePaletteLabel(int index)
{
    // An index outside the list keeps the last label, so moving off the entries does not blank it.
    if (index < 0 || !paletteStrip || !paletteLabel || index >= int(paletteStrip->entries.size())) return;
    paletteLabel->setText("[" + QString::number(index) + "] " +
                          QString::fromStdWString(paletteStrip->entries[size_t(index)].name));
}

// The swatch's callback. It fills the fields from the active layer's record, not from the swatch,
// and does nothing when no dialog or no layer is there.
void DialogLayerProp::gLayerColorCallback()
{
    if (gDialogLayerProp)
        if (CDovidLayer* layer = NActiveLayer()) gDialogLayerProp->SetEditRGB(layer->Prop().Color);
}

void DialogLayerProp::enableHalftoneControls()
{
    // An unchecked box disables the settings but keeps their values, so checking it again brings
    // them back.
    const bool on = halftoneCheck->isChecked();
    halftoneCombo->setEnabled(on);
    densityCombo->setEnabled(on);
    linesLabel->setEnabled(on);
    halftoneAACheck->setEnabled(on);
}

void DialogLayerProp::setHalftone(const vesk::CDovidLayerProp& prop)
{
    if (!halftoneCheck) return;
    // Setting a combo index would otherwise run afterHalftoneChanged with the controls half loaded
    // and write that mix into the layer. The check boxes need no blocker, as setChecked does not
    // send clicked.
    const QSignalBlocker b1(halftoneCombo), b2(densityCombo);
    halftoneCheck->setChecked(prop.HalftoneType != 0);
    // Types 1, 2 and 3 are combo indexes 0, 1 and 2, the inverse of HalftoneType; type 0 is the
    // unchecked box and leaves index 0.
    halftoneCombo->setCurrentIndex(prop.HalftoneType == 3 ? 2 : prop.HalftoneType == 2 ? 1 : 0);
    densityCombo->setEditText(QString::number(prop.HalftoneLine));
    halftoneAACheck->setChecked(prop.HalftoneAA);
    enableHalftoneControls();
}

void DialogLayerProp::onCheckHalftone(bool)
{
    enableHalftoneControls();
    afterHalftoneChanged();
}

void DialogLayerProp::onComboHalftone(int)
{
    afterHalftoneChanged();
}

void DialogLayerProp::onCheckHalftoneAA(bool)
{
    enableHalftoneControls();
    afterHalftoneChanged();
}

void DialogLayerProp::afterHalftoneChanged()
{
    vesk::CDovidEngine* engine = NActiveEngine();
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer || !halftoneCheck) return;
    TWaitCursor wait;
    {
        // The inner block ends the lock before the relayout, while the wait cursor lasts to the
        // end of the method.
        auto lock = vesk::LockDrawing(engine);
        layer->SetHalftone(HalftoneType(), HalftoneLine(), true);
        // Set before UpdateHalftone, so the new flag is already in the record when the halftone is
        // updated.
        layer->Prop().HalftoneAA = halftoneAACheck->isChecked();
        layer->UpdateHalftone();
        layer->OnUpdate();
    }
    NRelayout();
}

void DialogLayerProp::onComboEffect(int index)
{
    vesk::CDovidEngine* engine = NActiveEngine();
    if (CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr) {
        auto lock = vesk::LockDrawing(engine);
        // The new type is stored here and shown by afterWcChanged, which takes the lock for itself
        // after this one has been released.
        layer->Effect().SetType(index);
    }
    afterWcChanged();
}

void DialogLayerProp::onCheckIgnore(bool checked)
{
    vesk::CDovidEngine* engine = NActiveEngine();
    if (CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr) {
        auto lock = vesk::LockDrawing(engine);
        layer->Effect().SetWcIgnoreEdge(checked);
    }
    afterWcChanged();
}

void DialogLayerProp::afterWcChanged()
{
    vesk::CDovidEngine* engine = NActiveEngine();
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer) return;
    TWaitCursor wait;
    {
        auto lock = vesk::LockDrawing(engine);
        layer->OnUpdate();
    }
    NRelayout();
    updateWcPxControl(layer);
    update();
}

// Matches the width controls to the layer's effect. When TypeWc is false the bar keeps its value
// but is disabled, and the label shows dashes. The effectBar test also covers the label and the
// check box, which are created with it.
void DialogLayerProp::updateWcPxControl(const CDovidLayer* layer)
{
    if (!effectBar) return;
    const bool wc = layer->Effect().TypeWc();
    if (wc) {
        effectBar->bar.SetValue(layer->Effect().WcPixel());
        effectLabel->setText(QString::number(layer->Effect().WcPixel()) + " px");
    } else {
        effectLabel->setText("---");
    }
    effectBar->bar.SetEnable(wc);
    effectBar->setEnabled(wc);
    effectBar->update();
    effectLabel->setEnabled(wc);
    ignoreCheck->setEnabled(wc);
}

void DialogLayerProp::gEffectPxMove()
{
    DialogLayerProp* d = gDialogLayerProp;
    if (d && d->effectBar && d->effectBar->bar.Enabled())
        d->effectLabel->setText(QString::number(d->effectBar->bar.GetValue()) + " px");
}

void DialogLayerProp::gEffectPxRelease()
{
    DialogLayerProp* d = gDialogLayerProp;
    if (!d || !d->effectBar || !d->effectBar->bar.Enabled()) return;
    vesk::CDovidEngine* engine = NActiveEngine();
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer) return;
    TWaitCursor wait;
    {
        auto lock = vesk::LockDrawing(engine);
        layer->Effect().SetWcPixel(d->effectBar->bar.GetValue());
        layer->OnUpdate();
    }
    NRelayout();
}

int DialogLayerProp::HalftoneType() const
{
    if (!halftoneCheck || !halftoneCheck->isChecked()) return 0;
    return halftoneCombo->currentIndex() + 1;
}

int DialogLayerProp::HalftoneLine() const
{
    if (!densityCombo) return 60;
    bool ok = false;
    const int n = densityCombo->currentText().toInt(&ok, 10);
    // Text that is no number gives 60; 5 becomes 10 and 300 becomes 100. The list stops at 80, but
    // a typed value may go up to 100.
    return std::clamp(ok ? n : 60, 10, 100);
}

bool DialogLayerProp::HalftoneLineAA() const
{
    return halftoneAACheck && halftoneAACheck->isChecked();
}

int DialogLayerProp::EffectType() const
{
    // A missing effect row reads as type 0, width 1 and the edge option off, so Execute can call
    // the three effect getters without testing the controls.
    return effectCombo ? effectCombo->currentIndex() : 0;
}

int DialogLayerProp::EffectWcPixel() const
{
    return effectBar ? effectBar->bar.GetValue() : 1;
}

bool DialogLayerProp::EffectWcIgnore() const
{
    return ignoreCheck && ignoreCheck->isChecked();
}

TBpp32 DialogLayerProp::ForeColor() const
{
    // A layer without the colour row has no swatch and yields black with the top byte full;
    // Execute calls this for such layers too.
    return swatch ? swatch->Model().GetColor() : TBpp32::FromWord(0xFF000000);
}

// layer must be the active layer of the active canvas: the previews write to that one, while the
// saved state is put back into layer. A null view skips the thumbnail drawing and a null undo
// skips the undo step. With a null layer nothing is shown.
void DialogLayerProp::Execute(vesk::CDovidView* view, vesk::CDovidUndo* undo, CDovidLayer* layer)
{
    if (!layer) return;
    const vesk::NRECT fit = vesk::FitRect(200, 200, layer->Width(), layer->Height());
    vesk::CImage32 thumb;
    // A very long, thin layer could scale down to a side of 0, so both sides are kept at one pixel
    // or more.
    thumb.Resize(std::max(1, CDovid::MagInt(fit.width)), std::max(1, CDovid::MagInt(fit.height)));
    if (view) vesk::CDovidViewMisc::GetLayerPropertyThumb(view, layer, thumb);

    // Copies, not references: the previews change the live record, and these values serve both
    // Cancel and undo.
    const vesk::CDovidLayerProp saved = layer->Prop();
    const vesk::CDovidLayerEffect::Property savedEffect = layer->Effect().Prop();

    // The strip offers the palette group shown in the palette panel.
    std::vector<vesk::CDovidPalette> palette;
    if (WidgetPalette* panel = Man()->Palette()) palette = panel->list->Group();
    auto* dialog = new DialogLayerProp(&thumb, layer, palette, MainAsQWidget());
    dialog->nameEdit->setText(QString::fromStdWString(layer->Name()));
    dialog->draftCheck->setChecked(layer->Draft());
    dialog->emissionCheck->setChecked(saved.lumi != 0);
    // A disabled box keeps its check mark, so OK on a layer with another blend mode carries the
    // emission flag over, with a nonzero value written as 1.
    dialog->emissionCheck->setEnabled(layer->Mode() == vesk::kBlendAdd);
    if (dialog->halftoneCheck) dialog->setHalftone(saved);
    if (dialog->effectCombo) {
        dialog->effectCombo->setCurrentIndex(layer->Effect().Type());
        dialog->updateWcPxControl(layer);
        dialog->ignoreCheck->setChecked(layer->Effect().WcIgnoreEdge());
    }
    if (dialog->swatch) dialog->swatch->OnSpoit();

    const bool accepted = dialog->exec() == QDialog::Accepted;
    vesk::CDovidEngine* engine = NActiveEngine();
    {
        TWaitCursor wait;
        auto lock = vesk::LockDrawing(engine);
        // Done on OK as well, because a preview may have changed the layer and the final values
        // must start from the original state. A red layer previewed in blue is red again here;
        // then the undo step keeps red and SetColor writes blue.
        NRestore(layer, saved, savedEffect);
        if (accepted) {
            if (undo) {
                const int index = engine && engine->LayerCount() > 0 ? engine->ActiveIndex() : -1;
                undo->PushUndoLayerProp(index, saved, savedEffect, "");
            }
            const QString name = dialog->nameEdit->text();
            // An emptied field keeps the old name, which NRestore has put back.
            if (!name.isEmpty()) layer->SetName(name.toStdWString());
            layer->SetDraft(dialog->draftCheck->isChecked());
            layer->Prop().lumi = dialog->emissionCheck->isChecked() ? 1 : 0;
            layer->SetColor(dialog->ForeColor());
            if (layer->Is8Bpp()) {
                layer->SetHalftone(dialog->HalftoneType(), dialog->HalftoneLine(), true);
                layer->Prop().HalftoneAA = dialog->HalftoneLineAA();
                layer->UpdateHalftone();
            }
            if (layer->Is32Bpp() || layer->Is64Bpp()) {
                layer->Effect().SetType(dialog->EffectType());
                layer->Effect().SetWcPixel(dialog->EffectWcPixel());
                layer->Effect().SetWcIgnoreEdge(dialog->EffectWcIgnore());
            }
            if (dialog->frameSpin) layer->SetFrameNum(dialog->frameSpin->value());
            if (engine) engine->Edit();
        } else {
            // Tested after NRestore, so this is the layer's original halftone type. The halftone
            // is set up again because a preview may have left the layer with one made from other
            // settings.
            if (layer->HalftoneType() != 0) {
                layer->SetHalftone();
                layer->UpdateHalftone();
            }
        }
        layer->OnUpdate();
    }
    // Deleted last, since the code above reads its controls after exec; the destructor also clears
    // gDialogLayerProp.
    delete dialog;
}
