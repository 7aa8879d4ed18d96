/*
 * Shows the page store's current switches in three check boxes and a text field and lets the user
 * edit them, writing nothing back. The caller reads the public widgets after the dialog is
 * accepted, so it must do that before destroying the dialog.
 */
#include "app/dialogs/developer/dialog_debug_pxv.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/glue/qt_image.h"
#include "engine/base/dovid.h"
#include "formats/autosave/auto_save.h"
#include "formats/pagedoc/tile_group.h"

DialogDebugPxv::DialogDebugPxv(QWidget* parent, bool stats) : QDialog(parent)
{
    auto* box = new QVBoxLayout(this);
    streamGc = new QCheckBox(QStringLiteral("Enable Qvz Stream GC(change before opening canvas)"), this);
    streamGc->setChecked(vesk::NFLAGS_pxv_enable_stream_gc.load());
    streamStats = new QCheckBox(QStringLiteral("Enable Qvz Stream Stats Log"), this);
    // Comes from the caller, while the other three values are read from the store's own state
    // right here.
    streamStats->setChecked(stats);
    tileGroupSave = new QCheckBox(QStringLiteral("Enable TileGroup Save"), this);
    tileGroupSave->setChecked(vesk::NIsTileGroupSaveEnabled());
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Tile Group Max Size"), this));
    // Plain text without a validator: whoever reads the field has to cope with empty or
    // non-numeric input.
    tileGroupMax = new QLineEdit(QString::number(vesk::NGetTileGroupSizeThreshold()), this);
    row->addWidget(tileGroupMax);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(streamGc);
    box->addWidget(streamStats);
    box->addWidget(tileGroupSave);
    box->addLayout(row);
    box->addWidget(buttons);
    vesk::RemoveQuestion(this);
}

QSize DialogDebugPxv::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(300), vesk::CDovid::MagInt(500));
}
