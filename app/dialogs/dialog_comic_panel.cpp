/*
 * Lets the user divide, add and edit comic panel borders through three modal dialogs. Each static
 * Execute checks that there is something to work on, runs a dialog built on the stack, and after
 * acceptance passes the chosen values to the engine and asks the main services for a refresh. The
 * two dialogs with a width field share the spin box range and the millimetre caption, which
 * depends on the active document's resolution.
 */
#include "app/dialogs/dialog_comic_panel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_swatches.h"
#include "app/dialogs/dialog_layer_prop.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/comic_guide.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_material.h"
#include "engine/command/panel_divide.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/undo/undo_history.h"
#include "vesk/core/numbers.h"
#include "vesk/core/string_convert.h"

using vesk::CDovid;

// The dialogs live only as long as one Execute call, so their positions have to be held in statics
// to carry over to the next one.
int DialogMaterialDivide::gPosX = 0;
int DialogMaterialDivide::gPosY = 0;
bool DialogMaterialDivide::gPosInit = false;
int DialogMaterialKoma::gPosX = 0;
int DialogMaterialKoma::gPosY = 0;
bool DialogMaterialKoma::gPosInit = false;
int DialogMaterialProp::gPosX = 0;
int DialogMaterialProp::gPosY = 0;
bool DialogMaterialProp::gPosInit = false;

namespace {

// Used after dividing and adding panels; editing an existing panel asks for DOVID_UPDATE_CHILD_R
// alone.
constexpr int kPanelRefresh =
    vesk::DOVID_UPDATE_LAYER_R | vesk::DOVID_UPDATE_CHILD_R | vesk::DOVID_UPDATE_NAVI_R;

WidgetCanvas* NActiveCanvas()
{
    CMainServices* services = MainServices();
    WidgetCanvas* canvas = services ? services->AC() : nullptr;
    return canvas && canvas->Canvas() ? canvas : nullptr;
}

QSpinBox* NWidthSpin(QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    // QSpinBox clamps setValue to this range, so a width of 0 shows as 1 and one of 150 shows as
    // 100.
    spin->setRange(1, 100);
    return spin;
}

} // namespace

// Without an active canvas there is no resolution to convert with, and the caption keeps its old
// text. The factor 10 turns centimetres into millimetres: at 600 dpi, 10 pixels are about 0.42 mm.
void NUpdateWidthCaption(QLabel* caption, int pixels)
{
    WidgetCanvas* canvas = NActiveCanvas();
    if (!canvas) return;
    const double mm = vesk::Pixel2Cm(pixels, canvas->Canvas()->Engine()->Dpi()) * 10;
    caption->setText(QString::fromStdString(vesk::DoubleToString(mm, 2)) + " mm");
}

DialogMaterialDivide::DialogMaterialDivide(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrMaterial(0));
    auto* box = new QVBoxLayout(this);
    QSpinBox** spins[] = {&rowsSpin, &columnsSpin};
    // The first pass builds the rows field with text 2, the second the columns field with text 1,
    // so the order of spins and the countdown of the text ids belong together.
    for (int i = 0; i < 2; ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(Trans_StrMaterial(2 - i), this), 4);
        *spins[i] = new QSpinBox(this);
        (*spins[i])->setRange(1, 20);
        (*spins[i])->setValue(2);
        row->addWidget(*spins[i], 1);
        box->addLayout(row);
    }
    NOkCancel(this, box);
    vesk::RemoveQuestion(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

// The height of 1 is only nominal: the layout's minimum height takes over, so the dialog opens as
// low as its contents allow.
QSize DialogMaterialDivide::sizeHint() const
{
    return QSize(CDovid::MagInt(300), 1);
}

void DialogMaterialDivide::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogMaterialDivide::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogMaterialDivide::getParam(int& rows, int& columns) const
{
    rows = rowsSpin->value();
    columns = columnsSpin->value();
}

void DialogMaterialDivide::Execute()
{
    // Comes before the checks, so a transform is cancelled even when the menu is forbidden or no
    // canvas is active and the dialog does not open.
    if (vesk::VormelQt* qt = vesk::AQ()) qt->CancelTransform();
    CMainServices* services = MainServices();
    if (!services || services->isMenuForbidden() || !NActiveCanvas()) return;
    DialogMaterialDivide dialog(Main());
    if (dialog.exec() != QDialog::Accepted) return;
    int rows = 0, columns = 0;
    dialog.getParam(rows, columns);
    // Looked up again because exec ran an event loop, during which the active canvas may have
    // changed or gone.
    WidgetCanvas* canvas = NActiveCanvas();
    // Both fields start at 1, so a sum of 2 can only mean 1 by 1, which divides nothing; 1 by 2
    // gives 3 and goes ahead.
    if (rows + columns <= 2 || !canvas) return;
    // On a vector layer the gaps are millimetres; other layers use the divide tool's own gaps.
    vesk::EventDivFrameRectN(canvas->Canvas()->Event(), 0, 0, rows, columns, 1, 1, 0);
    services->dovidUpdate(kPanelRefresh);
}

DialogMaterialKoma::DialogMaterialKoma(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrMaterial(1300));
    auto* box = new QVBoxLayout(this);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(Trans_StrMaterial(1305), this));
    positionCombo = new QComboBox(this);
    positionCombo->addItems({Trans_StrMaterial(1306), Trans_StrMaterial(1307), Trans_StrMaterial(1308)});
    row1->addWidget(positionCombo);
    box->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(Trans_StrMaterial(1301), this));
    widthSpin = NWidthSpin(this);
    row2->addWidget(widthSpin);
    box->addLayout(row2);
    auto* row3 = new QHBoxLayout;
    row3->addStretch();
    // Placeholder until showEvent computes the real value.
    caption = new QLabel("1 mm", this);
    row3->addWidget(caption);
    box->addLayout(row3);
    auto* row4 = new QHBoxLayout;
    row4->addWidget(new QLabel(Trans_StrMaterial(1302), this));
    colourCombo = new QComboBox(this);
    colourCombo->addItem(Trans_StrMaterial(1303), 0);
    colourCombo->addItem(Trans_StrMaterial(1304), 1);
    row4->addWidget(colourCombo);
    box->addLayout(row4);
    NOkCancel(this, box);
    vesk::RemoveQuestion(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    connect(widthSpin, &QSpinBox::valueChanged, this, &DialogMaterialKoma::onSpin);
}

QSize DialogMaterialKoma::sizeHint() const
{
    return QSize(CDovid::MagInt(250), 1);
}

void DialogMaterialKoma::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    widthSpin->setFocus();
    widthSpin->selectAll();
    // setValue emits no valueChanged when the value stays the same, as with a width of 1 in a new
    // spin box, so onSpin alone would leave the placeholder standing.
    updateCaption();
    QDialog::showEvent(event);
}

void DialogMaterialKoma::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

// Index 0 places the panel by a margin from the canvas edges, 1 by the guide's inner size and 2 by
// its outer size. Without a usable guide the choice is locked to 0.
void DialogMaterialKoma::initControl(bool guideUsable)
{
    positionCombo->setEnabled(guideUsable);
    positionCombo->setCurrentIndex(guideUsable ? 1 : 0);
}

void DialogMaterialKoma::setLineWidth(int width)
{
    widthSpin->setValue(width);
}

// Parses the field's text as decimal instead of asking for value(); text that does not parse gives
// 0.
int DialogMaterialKoma::getLineWidth() const
{
    bool ok = false;
    const int v = widthSpin->text().toInt(&ok, 10);
    return ok ? v : 0;
}

// Decided by the item's place in the list, not by the data stored with it, so reordering the items
// would swap the meaning.
bool DialogMaterialKoma::useFGColor() const
{
    return colourCombo->currentIndex() == 1;
}

void DialogMaterialKoma::onSpin(int)
{
    updateCaption();
}

void DialogMaterialKoma::updateCaption()
{
    NUpdateWidthCaption(caption, widthSpin->value());
}

// lineWidth goes in as the starting width and comes back as the accepted one, even if no panel
// could be added. Cancelling leaves it unchanged. The result tells whether at least one panel was
// added.
bool DialogMaterialKoma::Execute(int& lineWidth)
{
    WidgetCanvas* canvas = NActiveCanvas();
    if (!canvas) return false;
    const vesk::CDovidEngine* engine = canvas->Canvas()->Engine();
    const vesk::CDovidComicGuide& guide = engine->comicGuide;
    const int dpi = engine->Dpi();
    // A hidden guide, or one whose inner area has no extent at this resolution, cannot place a
    // panel.
    const bool usable = guide.visible && guide.InnerWidthPx(dpi) > 0 && guide.InnerHeightPx(dpi) > 0;
    DialogMaterialKoma dialog(canvas->window());
    dialog.initControl(usable);
    dialog.setLineWidth(lineWidth);
    if (dialog.exec() != QDialog::Accepted) return false;
    const int w = dialog.getLineWidth();
    const bool foreground = dialog.useFGColor();
    const int position = dialog.positionCombo->currentIndex();
    canvas = NActiveCanvas();
    if (!canvas) return false;
    vesk::CDovidEvent* event = canvas->Canvas()->Event();
    const int W = engine->Width(), H = engine->Height();
    bool added = false;
    if (!usable || position == 0) {
        // One thirtieth of the width serves as margin on all four sides, whatever the height. A
        // 3000 by 4000 canvas gets m 100 and a panel of 2800 by 3800 at 100, 100.
        const int m = W / 30;
        added = vesk::EventAddMaterialKoma(event, m, m, W - 2 * m, H - 2 * m, w, foreground);
    } else {
        const bool safe = position == 1;
        const int pw = int(safe ? guide.InnerWidthPx(dpi) : guide.OuterWidthPx(dpi));
        const int ph = int(safe ? guide.InnerHeightPx(dpi) : guide.OuterHeightPx(dpi));
        if (!guide.spread) {
            // Centred on the canvas: with W 3000 and pw 2000 the panel starts at x 500.
            added = vesk::EventAddMaterialKoma(event, W / 2 - pw / 2, H / 2 - ph / 2, pw, ph, w, foreground);
        } else {
            const int f = int(guide.OuterWidthPx(dpi));
            const int s = vesk::Cm2PixelI(guide.spineWidth, dpi);
            // Two guide frames of outer width f lie side by side with the spine s centred on the
            // canvas, and each panel is centred in its own frame. With W 4000, f 1800, s 100 and
            // pw 1500, x is 2000 - (900 + 750 + 50) = 300 and the second panel starts at 300 +
            // 1800 + 100 = 2200. The step uses f even for the inner size, since it is the distance
            // between the frames.
            const int x = W / 2 - (f / 2 + pw / 2 + s / 2), y = H / 2 - ph / 2;
            added = vesk::EventAddMaterialKoma(event, x, y, pw, ph, w, foreground);
            // The call stands left of the || so that it runs in any case; the other way round, a
            // successful first panel would short-circuit it and the second would be missing.
            added = vesk::EventAddMaterialKoma(event, x + f + s, y, pw, ph, w, foreground) || added;
        }
    }
    if (CMainServices* services = MainServices()) services->dovidUpdate(kPanelRefresh);
    lineWidth = w;
    return added;
}

DialogMaterialProp::DialogMaterialProp(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrMaterial(1300));
    auto* box = new QVBoxLayout(this);
    auto* row1 = new QHBoxLayout;
    widthSpin = NWidthSpin(this);
    row1->addWidget(widthSpin);
    row1->addWidget(new QLabel("pixel", this));
    box->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->addStretch();
    caption = new QLabel("1 mm", this);
    row2->addWidget(caption);
    box->addLayout(row2);
    aaCheck = new QCheckBox("AA", this);
    box->addWidget(aaCheck);
    // The panel's line colour is the dialog's own result: the picker reports it and writes nothing else.
    colourWidget = new WidgetColorBG(this);
    box->addWidget(colourWidget);
    box->addStretch();
    NOkCancel(this, box);
    vesk::RemoveQuestion(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    connect(widthSpin, &QSpinBox::valueChanged, this, &DialogMaterialProp::onSpin);
}

QSize DialogMaterialProp::sizeHint() const
{
    return QSize(CDovid::MagInt(200), 1);
}

void DialogMaterialProp::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    widthSpin->setFocus();
    widthSpin->selectAll();
    updateCaption();
    // GetColor reads the picker and not shownColour, so without this an accepted dialog would
    // write the picker's own colour into the panel.
    colourWidget->SetColor(shownColour);
    update();
    QDialog::showEvent(event);
}

void DialogMaterialProp::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogMaterialProp::SetMatProp(int width, bool antialias)
{
    widthSpin->setValue(width);
    aaCheck->setChecked(antialias);
}

int DialogMaterialProp::GetWidth() const
{
    return widthSpin->value();
}

bool DialogMaterialProp::GetAA() const
{
    return aaCheck->isChecked();
}

vesk::TBpp32 DialogMaterialProp::GetColor() const
{
    return colourWidget->Model().GetColor();
}

void DialogMaterialProp::onSpin(int)
{
    updateCaption();
}

void DialogMaterialProp::updateCaption()
{
    NUpdateWidthCaption(caption, widthSpin->value());
}

void DialogMaterialProp::Execute()
{
    WidgetCanvas* canvas = NActiveCanvas();
    vesk::CDovidEngine* engine = canvas ? canvas->Canvas()->Engine() : nullptr;
    // A missing canvas, engine or layer carries through as null, so the single test below covers
    // all three.
    vesk::CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer) return;
    vesk::CDovidLayerOverlay& overlay = layer->Overlay();
    // The active index is checked against both bounds before Item is asked; with no active overlay
    // item, frame stays null and nothing opens.
    vesk::CDovidLayerOverlayData* frame = overlay.Active() >= 0 && overlay.Active() < overlay.Count()
                                              ? overlay.Item(overlay.Active())
                                              : nullptr;
    // Only rectangular and polygonal frames have their border edited here; for other kinds the
    // call ends without a dialog.
    if (!frame || (frame->Kind != vesk::CDovidLayerOverlayData::kFrameRect &&
                   frame->Kind != vesk::CDovidLayerOverlayData::kFramePoly))
        return;
    DialogMaterialProp dialog(Main());
    dialog.SetMatProp(frame->prop.fw, false);
    dialog.SetColor(frame->prop.Color);
    if (dialog.exec() != QDialog::Accepted) return;
    // A panel border has no anti-alias setting of its own: the dialog's "AA" box is not read.
    canvas->Canvas()->Event()->Undo()->PushUndoMatMove(layer, engine->ActiveIndex(), "");
    engine->Edit();
    frame->prop.fw = dialog.GetWidth();
    frame->prop.Color = dialog.GetColor();
    // Follows both assignments, so the overlay is updated from the new width and colour before the
    // refresh is requested.
    overlay.Update();
    if (CMainServices* services = MainServices()) services->dovidUpdate(vesk::DOVID_UPDATE_CHILD_R);
}
