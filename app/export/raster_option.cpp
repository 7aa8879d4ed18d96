/*
 * Offers the choices for rasterizing a document and turns them into the fields of a
 * CRasterizeInfo. The options form a widget of their own, which DialogRaster embeds above its
 * buttons. The constructor leaves the area list empty, so Init() has to be called with the view
 * before the dialog is used, and DialogRaster does not do this itself. The constructor reads its
 * starting values from the statics, while GetRasterInfo() reads the controls and leaves the
 * statics alone.
 */
#include "app/export/raster_option.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/strings/document_texts.h"
#include "engine/base/dovid.h"
#include "engine/base/marching_ants.h"
#include "engine/base/select.h"
#include "engine/command/canvas_command.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"

using vesk::CDovid;

// Despite the names, gType is the index in the output list and gOutput the index in the area list.
int WidgetRasterOption::gType = 0;
bool WidgetRasterOption::gColor = false;
bool WidgetRasterOption::gText = false;
bool WidgetRasterOption::gHalf = false;
int WidgetRasterOption::gOutput = 0;
int DialogRaster::gPosX = 0, DialogRaster::gPosY = 0;
bool DialogRaster::gPosInit = false;

// The parent argument is not used: the widget starts without a parent and gets its owner when it
// is added to a layout, as DialogRaster does.
WidgetRasterOption::WidgetRasterOption(QWidget*) : QWidget(nullptr)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* output = new QHBoxLayout;
    output->addWidget(new QLabel(Str(1), this), 1);
    comboOutput = new QComboBox(this);
    comboOutput->addItems({Str(2), Str(3), Str(10)});
    output->addWidget(comboOutput, 2);
    box->addLayout(output);
    auto* area = new QHBoxLayout;
    area->addWidget(new QLabel(Str(5), this), 1);
    comboArea = new QComboBox(this);
    area->addWidget(comboArea, 2);
    box->addLayout(area);
    checkColor = new QCheckBox(Str(4), this);
    checkText = new QCheckBox(Str(9), this);
    checkHalf = new QCheckBox(Str(11), this);
    box->addWidget(checkColor);
    box->addWidget(checkText);
    box->addWidget(checkHalf);
    comboOutput->setCurrentIndex(gType);
    checkColor->setChecked(gColor);
    checkText->setChecked(gText);
    checkHalf->setChecked(gHalf);
}

QString WidgetRasterOption::Str(int n)
{
    return Trans_StrRaster(n);
}

void WidgetRasterOption::Init(vesk::CDovidView* view)
{
    vesk::CDovidEngine* engine = view ? view->Core() : nullptr;
    // Emptied first so that a second call does not double the entries.
    comboArea->clear();
    comboArea->addItems({Str(20), Str(21)});
    // The last two areas are left out for a spread, so the list has two or four entries. A kept
    // index of 3 from the longer list would not exist in the shorter one and falls back to 0
    // below.
    if (!engine || !engine->comicGuide.spread) comboArea->addItems({Str(22), Str(23)});
    if (gOutput >= comboArea->count() || gOutput < 0) gOutput = 0;
    bool enabled = true;
    if (engine) {
        const vesk::CDovidSelect* select = engine->CurrentSelect();
        // With an enabled selection, or with the comic guide hidden, the area is fixed to the
        // first entry. This overwrites the kept choice too, so a later call starts from 0 again.
        if ((select && select->ants.Enabled()) || !engine->comicGuide.visible) {
            gOutput = 0;
            enabled = false;
        }
    }
    comboArea->setEnabled(enabled);
    comboArea->setCurrentIndex(gOutput);
}

int WidgetRasterOption::GetRasterInfo(vesk::CRasterizeInfo& info, const vesk::CDovidEngine* engine) const
{
    info.forceLayerColor = checkColor->isChecked();
    info.excludeText = checkText->isChecked();
    info.noHalftone = checkHalf->isChecked();
    const int output = comboOutput->currentIndex();
    // The list order differs from the codes: entry 2 gives 1, entry 1 gives 2, and entry 0 gives 5
    // or 4 depending on the engine's LC16(), with 4 when there is no engine.
    if (output == 2)
        info.outputKind = 1;
    else if (output == 1)
        info.outputKind = 2;
    else
        info.outputKind = engine && engine->LC16() ? 5 : 4;
    const int area = comboArea->currentIndex();
    // For the first entry or a disabled list info.area is not written, so the caller's value
    // stands.
    if (comboArea->isEnabled() && area >= 1 && area <= 3) info.area = area;
    // This is the list index, not the code stored in outputKind.
    return output;
}

DialogRaster::DialogRaster(QWidget* parent) : DialogOptionTpl(parent, QSize(300, 1))
{
    setWindowTitle(Str(0));
    auto* box = new QVBoxLayout(this);
    option = new WidgetRasterOption(this);
    box->addWidget(option);
    auto* row = new QHBoxLayout;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    row->addWidget(buttons);
    box->addLayout(row);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

QString DialogRaster::Str(int n)
{
    return Trans_StrRaster(n);
}
