/*
 * Asks for the picture type, transparency and size limit of a post. The type, the limit switch and
 * the window position live in statics that each new dialog starts from, while width and height go
 * through the application settings and are written only by a successful getResize. Each change of
 * type or limit switch updates its static and then calls updateControl, which decides what is
 * enabled.
 */
#include "app/online/dialog_post_pixiv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/main_services.h"

int DialogPostPixivParam::gType = 0;
bool DialogPostPixivParam::gFit = false;
int DialogPostPixivParam::gPosX = 0;
int DialogPostPixivParam::gPosY = 0;
bool DialogPostPixivParam::gPosInit = false;

namespace {

const QString kWidthKey = QStringLiteral("pixivSketchDialog/width");
const QString kHeightKey = QStringLiteral("pixivSketchDialog/height");
constexpr int kDefaultLimit = 800;

// Null when there are no main services; reading then falls back to the default and writing is
// skipped.
QSettings* Settings()
{
    CMainServices* m = MainServices();
    return m ? m->appSettings() : nullptr;
}

int StoredLimit(const QString& key)
{
    QSettings* s = Settings();
    // The default stands in only for a missing key; a stored value that is not a number comes back
    // from toInt as 0.
    return s ? s->value(key, kDefaultLimit).toInt() : kDefaultLimit;
}

QLineEdit* SizeRow(QWidget* parent, QVBoxLayout* box, const QString& label, int value)
{
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(QString::number(value), parent);
    row->addWidget(new QLabel(label, parent), 1);
    row->addWidget(edit, 1);
    row->addWidget(new QLabel(QStringLiteral("px"), parent), 1);
    box->addLayout(row);
    return edit;
}

} // namespace

DialogPostPixivParam::DialogPostPixivParam(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrKV(36));
    auto* box = new QVBoxLayout(this);
    comboType = new QComboBox(this);
    comboType->addItem(Trans_StrKV(39));
    comboType->addItem(Trans_StrKV(40));
    // Anything but 1 selects the first entry, so an index of -1 cannot leave the box without a
    // choice.
    comboType->setCurrentIndex(gType == 1 ? 1 : 0);
    box->addWidget(comboType);
    checkTrans = new QCheckBox(Trans_StrKV(17), this);
    box->addWidget(checkTrans);
    checkLimit = new QCheckBox(Trans_StrKV(37), this);
    checkLimit->setChecked(gFit);
    box->addWidget(checkLimit);
    editWidth = SizeRow(this, box, Trans_StrNew(0), StoredLimit(kWidthKey));
    editHeight = SizeRow(this, box, Trans_StrNew(1), StoredLimit(kHeightKey));
    NOkCancel(this, box);
    // Connected after the initial values are set, so setting them triggers no slot; updateControl
    // is therefore called once by hand below.
    connect(checkLimit, &QCheckBox::toggled, this, &DialogPostPixivParam::onCheckLimit);
    connect(comboType, &QComboBox::currentIndexChanged, this, &DialogPostPixivParam::onComboType);
    updateControl();
    vesk::RemoveQuestion(this);
}

int DialogPostPixivParam::getType() const
{
    return comboType->currentIndex();
}

bool DialogPostPixivParam::transBG() const
{
    return checkTrans->isChecked();
}

bool DialogPostPixivParam::getResize(int& width, int& height) const
{
    if (!checkLimit->isChecked()) return false;
    bool okW = false, okH = false;
    width = editWidth->text().toInt(&okW);
    height = editHeight->text().toInt(&okH);
    // A field that does not parse gives 0 while the other keeps its value: "640" and "abc" give
    // 640, 0 and false. With the limit off, neither argument is touched.
    if (!okW) width = 0;
    if (!okH) height = 0;
    if (!okW || !okH) return false;
    if (QSettings* s = Settings()) {
        s->setValue(kWidthKey, width);
        s->setValue(kHeightKey, height);
    }
    return true;
}

void DialogPostPixivParam::updateControl()
{
    // Entry 1 disables everything below the type box. Disabling leaves the tick in place, so going
    // back to entry 0 restores the earlier state.
    const bool canvas = comboType->currentIndex() != 1;
    checkTrans->setEnabled(canvas);
    checkLimit->setEnabled(canvas);
    editWidth->setEnabled(canvas && checkLimit->isChecked());
    editHeight->setEnabled(canvas && checkLimit->isChecked());
}

void DialogPostPixivParam::onCheckLimit(bool on)
{
    // Stored at the click and not on OK, so the choice is remembered even if the dialog is
    // cancelled.
    gFit = on;
    updateControl();
}

void DialogPostPixivParam::onComboType(int index)
{
    gType = index;
    updateControl();
}

QSize DialogPostPixivParam::sizeHint() const
{
    // Smaller than the content on purpose of layout: the layout's minimum size then determines how
    // large the dialog opens.
    return QSize(1, 1);
}

void DialogPostPixivParam::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogPostPixivParam::hideEvent(QHideEvent* event)
{
    // Pairs with showEvent: what is stored here in the statics is where the next dialog of this
    // kind is placed.
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
