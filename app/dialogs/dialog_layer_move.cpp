/*
 * Asks for a horizontal and a vertical offset and applies them to the active canvas. Execute
 * builds the dialog from the last offset, parses both fields, sends them to EventLayerMoveOffset,
 * asks for the display update through dovidUpdate and then stores the pair. The window's place is
 * kept separately, recorded on hide and used on show.
 */
#include "app/dialogs/dialog_layer_move.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_move.h"

using vesk::CDovid;

int DialogLayerMove::gOfsX = 0;
int DialogLayerMove::gOfsY = 0;
int DialogLayerMove::gPosX = 0;
int DialogLayerMove::gPosY = 0;
bool DialogLayerMove::gPosInit = false;

DialogLayerMove::DialogLayerMove(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrKV(4800));
    auto* box = new QVBoxLayout(this);
    // The parallel arrays let one loop build both rows: index 0 is X with caption 4801, index 1 is
    // Y with 4802.
    QLineEdit** edits[] = {&editX, &editY};
    const int values[] = {gOfsX, gOfsY};
    for (int i = 0; i < 2; ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(Trans_StrKV(4801 + i), this));
        *edits[i] = new QLineEdit(QString::number(values[i]), this);
        row->addWidget(*edits[i]);
        row->addWidget(new QLabel("px", this));
        box->addLayout(row);
    }
    NOkCancel(this, box);
    vesk::RemoveQuestion(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

QSize DialogLayerMove::sizeHint() const
{
    return QSize(CDovid::MagInt(300), 1);
}

void DialogLayerMove::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogLayerMove::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogLayerMove::Execute()
{
    auto* dialog = new DialogLayerMove(MainAsQWidget());
    if (dialog->exec() == QDialog::Accepted) {
        // Both fields must parse: 12 with 1.5 moves nothing and leaves the remembered offset
        // alone. Negative numbers are accepted.
        bool okX = false, okY = false;
        const int x = dialog->editX->text().toInt(&okX, 10);
        const int y = dialog->editY->text().toInt(&okY, 10);
        CMainServices* services = MainServices();
        // Looked up after exec returns, so the move goes to the canvas that is active at OK.
        WidgetCanvas* canvas = services ? services->AC() : nullptr;
        if (okX && okY && canvas && canvas->Canvas()) {
            vesk::EventLayerMoveOffset(canvas->Canvas()->Event(), x, y);
            services->dovidUpdate(vesk::DOVID_UPDATE_LAYER | vesk::DOVID_UPDATE_NAVI_R |
                                  vesk::DOVID_UPDATE_CHILD_R);
            gOfsX = x;
            gOfsY = y;
        }
    }
    // Deleted last because the fields are read after exec has closed the window.
    delete dialog;
}
