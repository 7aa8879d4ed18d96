/*
 * Lets the user pick a position, a base and a reference for aligning layers, and passes the three
 * to the filter front, first as a preview and then as the final command. The combo boxes hold the
 * current choice, which Pos, Base and Ref read back, while the statics carry it over to the next
 * dialog. A combo change stores its index before it asks for a redraw through UpdateChild. Because
 * the choice is stored when it changes and not on OK, the choice of a cancelled dialog is
 * remembered too.
 */
#include "app/dialogs/dialog_filter_align.h"

#include <QCheckBox>
#include <QComboBox>
#include <QVBoxLayout>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/strings/filter_texts.h"
#include "engine/command/layer_move.h"

using vesk::CLayerAlignMisc;
using vesk::VormelFilter;

int DialogFilterAlign::gPosX = 0;
int DialogFilterAlign::gPosY = 0;
bool DialogFilterAlign::gPosInit = false;
int DialogFilterAlign::gPos = 0;
int DialogFilterAlign::gBase = 0;
int DialogFilterAlign::gRef = 0;

DialogFilterAlign::DialogFilterAlign(QWidget* parent) : DialogFilterTpl(parent, &Trans_StrFilter, 1900, 0)
{
    posCombo = new QComboBox(this);
    // The item order is the engine's: the index is cast straight to TPos, as those of the other
    // two combos are to TBase and TRef, so reordering items would change what is applied.
    for (int i = 0; i < 6; ++i)
        posCombo->addItem(Str(10 + i));
    baseCombo = new QComboBox(this);
    baseCombo->addItems({Str(20), Str(21)});
    refCombo = new QComboBox(this);
    refCombo->addItems({Str(30), Str(31)});
    posCombo->setCurrentIndex(gPos);
    baseCombo->setCurrentIndex(gBase);
    refCombo->setCurrentIndex(gRef);
    box()->addWidget(posCombo);
    box()->addWidget(baseCombo);
    box()->addWidget(refCombo);
    previewCheck = new QCheckBox(Trans_StrFilter_Preview(), this);
    previewCheck->setChecked(true);
    box()->addWidget(previewCheck);
    addButtons();
    setWindowTitle(Str(0));
    // The indexes were restored before the connections exist, so a remembered centre position has
    // to disable the base combo here.
    updateControl();
    connect(posCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        gPos = i;
        UpdateChild();
        updateControl();
    });
    connect(baseCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        gBase = i;
        UpdateChild();
    });
    connect(refCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        gRef = i;
        UpdateChild();
    });
    connect(previewCheck, &QCheckBox::clicked, this, [this](bool) { UpdateChild(); });
}

int DialogFilterAlign::Pos() const
{
    return posCombo->currentIndex();
}

int DialogFilterAlign::Base() const
{
    return baseCombo->currentIndex();
}

int DialogFilterAlign::Ref() const
{
    return refCombo->currentIndex();
}

// The base makes no difference for the centre positions.
void DialogFilterAlign::updateControl()
{
    const int pos = Pos();
    // A disabled combo keeps its index, so Base still returns the last choice to the engine calls.
    baseCombo->setEnabled(pos != CLayerAlignMisc::PosCenterH && pos != CLayerAlignMisc::PosCenterV);
}

void DialogFilterAlign::onShown()
{
    UpdateChild();
}

void DialogFilterAlign::drawPreview()
{
    if (previewCheck->isChecked())
        VormelFilter::LayerAlign_Preview(Controller(), CLayerAlignMisc::TPos(Pos()),
                                         CLayerAlignMisc::TBase(Base()), CLayerAlignMisc::TRef(Ref()));
    else
        VormelFilter::Original_Preview(Controller());
    Canvas()->checkRepaint();
}

void DialogFilterAlign::Filter()
{
    WidgetCanvas* canvas = Canvas();
    if (!canvas) return;
    VormelFilter::LayerAlign(canvas->Canvas(), CLayerAlignMisc::TPos(Pos()), CLayerAlignMisc::TBase(Base()),
                             CLayerAlignMisc::TRef(Ref()));
    canvas->checkRepaint();
}
