#include "app/dialogs/dialog_image_size.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/base/update_flags.h"
#include "engine/command/canvas_command.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/core/numbers.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

int DialogCanvasReso2::gPosX = 0;
int DialogCanvasReso2::gPosY = 0;
bool DialogCanvasReso2::gPosInit = false;

namespace {

constexpr int kMaxSide = 20000;

QComboBox* NUnitCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->addItems({"pixel", "%", "cm", "inch"});
    return combo;
}

// A program rewrite of a field is not an edit: textEdited does not fire for setText.
void NRewrite(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
}

} // namespace

int NFieldInt(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

DialogCanvasReso2::DialogCanvasReso2(QWidget* parent) : QDialog(parent)
{
    auto* box = new QVBoxLayout(this);
    auto row = [&](const QString& label, QLineEdit*& edit, QComboBox*& unit) {
        auto* r = new QHBoxLayout;
        edit = new QLineEdit(this);
        unit = NUnitCombo(this);
        r->addWidget(new QLabel(label, this));
        r->addWidget(edit);
        r->addWidget(unit);
        box->addLayout(r);
    };
    row(Str(0), editWidth, comboWidthUnit);
    row(Str(1), editHeight, comboHeightUnit);
    auto* dpiRow = new QHBoxLayout;
    editDpi = new QLineEdit(this);
    dpiRow->addStretch();
    dpiRow->addWidget(editDpi);
    dpiRow->addWidget(new QLabel("dpi", this));
    box->addLayout(dpiRow);
    checkConstrain = new QCheckBox(Str(4), this);
    checkConstrain->setChecked(true);
    box->addWidget(checkConstrain);
    auto* filterRow = new QHBoxLayout;
    comboFilter = new QComboBox(this);
    comboFilter->addItems({Str(11), Str(12)});
    filterRow->addWidget(new QLabel(Str(10), this));
    filterRow->addWidget(comboFilter);
    box->addLayout(filterRow);
    NOkCancel(this, box);
    setWindowTitle(Str(5));
    SetNumberValidator(editWidth, this);
    SetNumberValidator(editHeight, this);
    RemoveQuestion(this);

    connect(editWidth, &QLineEdit::textEdited, this, &DialogCanvasReso2::onEditWidth);
    connect(editHeight, &QLineEdit::textEdited, this, &DialogCanvasReso2::onEditHeight);
    connect(comboWidthUnit, &QComboBox::currentIndexChanged, this, &DialogCanvasReso2::onComboWidthUnit);
    connect(comboHeightUnit, &QComboBox::currentIndexChanged, this, &DialogCanvasReso2::onComboHeightUnit);
}

QString DialogCanvasReso2::Str(int id)
{
    return Trans_StrReso(id);
}

void DialogCanvasReso2::initResolution(int width, int height, int dpi)
{
    if (width <= 0 || height <= 0) return;
    editWidth->setText(QString::number(width));
    editHeight->setText(QString::number(height));
    editDpi->setText(QString::number(dpi));
    initWidth = curWidth = width;
    initHeight = curHeight = height;
}

int DialogCanvasReso2::pixelsOf(const QLineEdit* edit, const QComboBox* unit, int base) const
{
    const int dpi = getDpi();
    int64_t px = 0;
    switch (unit->currentIndex()) {
    case 3:
        px = Inch2PixelI(edit->text().toDouble(), dpi);
        break;
    case 2:
        px = Cm2PixelI(edit->text().toDouble(), dpi);
        break;
    case 1:
        px = int64_t(NFieldInt(edit->text())) * base / 100;
        break;
    default:
        px = NFieldInt(edit->text());
        break;
    }
    return int(std::clamp<int64_t>(px, 1, kMaxSide));
}

int DialogCanvasReso2::getWidth() const
{
    return pixelsOf(editWidth, comboWidthUnit, initWidth);
}

int DialogCanvasReso2::getHeight() const
{
    return pixelsOf(editHeight, comboHeightUnit, initHeight);
}

int DialogCanvasReso2::getDpi() const
{
    return NFieldInt(editDpi->text());
}

int DialogCanvasReso2::getFilter() const
{
    return comboFilter->currentIndex();
}

void DialogCanvasReso2::setWidth(int v)
{
    editWidth->setText(QString::number(v));
}

void DialogCanvasReso2::setHeight(int v)
{
    editHeight->setText(QString::number(v));
}

void DialogCanvasReso2::setDpi(int v)
{
    editDpi->setText(QString::number(v));
}

void DialogCanvasReso2::setFilter(int v)
{
    comboFilter->setCurrentIndex(v);
}

QString DialogCanvasReso2::getFloatStr(double v)
{
    return QString::number(v, 'f', 2);
}

// The text of px pixels in unit (of the four) against base for "%".
QString DialogCanvasReso2::textOf(int unit, double px, int base) const
{
    const int dpi = getDpi();
    switch (unit) {
    case 1:
        return QString::number(int64_t(px) * 100 / base);
    case 2:
        return getFloatStr(Pixel2Cm(px, dpi));
    case 3:
        return getFloatStr(Pixel2Inch(px, dpi));
    default:
        return QString::number(int64_t(px));
    }
}

void DialogCanvasReso2::onEditWidth(const QString&)
{
    curWidth = getWidth();
    if (checkConstrain->isChecked()) applyRatioToHeight();
}

void DialogCanvasReso2::onEditHeight(const QString&)
{
    curHeight = getHeight();
    if (checkConstrain->isChecked()) applyRatioToWidth();
}

void DialogCanvasReso2::applyRatioToHeight()
{
    const int w = getWidth();
    const double x = w * (double(initHeight) / initWidth);
    const int unit = comboHeightUnit->currentIndex();
    if (unit == 0)
        NRewrite(editHeight, QString::number(int64_t(std::round(x))));
    else if (unit == 1)
        NRewrite(editHeight,
                 comboWidthUnit->currentIndex() == 1 ? editWidth->text() : textOf(1, w, initWidth));
    else
        NRewrite(editHeight, textOf(unit, x, initHeight));
    curHeight = getHeight();
}

void DialogCanvasReso2::applyRatioToWidth()
{
    const int h = getHeight();
    const double x = h * (double(initWidth) / initHeight);
    const int unit = comboWidthUnit->currentIndex();
    if (unit == 0)
        NRewrite(editWidth, QString::number(int64_t(std::round(x))));
    else if (unit == 1)
        NRewrite(editWidth,
                 comboHeightUnit->currentIndex() == 1 ? editHeight->text() : textOf(1, h, initHeight));
    else
        NRewrite(editWidth, textOf(unit, x, initWidth));
    curWidth = getWidth();
}

void DialogCanvasReso2::onComboWidthUnit(int unit)
{
    if (unit < 0 || unit > 3) return;
    NRewrite(editWidth, textOf(unit, curWidth, initWidth));
}

void DialogCanvasReso2::onComboHeightUnit(int unit)
{
    if (unit < 0 || unit > 3) return;
    NRewrite(editHeight, textOf(unit, curHeight, initHeight));
}

void DialogCanvasReso2::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    editWidth->setFocus();
    editWidth->selectAll();
}

void DialogCanvasReso2::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogCanvasReso2::Execute(WidgetCanvas* canvas)
{
    if (!canvas || !canvas->Canvas()) return;
    VormelCanvas* vc = canvas->Canvas();
    CDovidEngine* e = vc->Engine();
    CMainServices* m = MainServices();
    auto* dialog = new DialogCanvasReso2(canvas);
    dialog->initResolution(e->Width(), e->Height(), e->Dpi());
    if (dialog->exec() != QDialog::Accepted) {
        delete dialog;
        return;
    }
    const int w = dialog->getWidth(), h = dialog->getHeight(), dpi = dialog->getDpi();
    const bool nearest = dialog->getFilter() == 1;
    // A resolution below 1 has no meaning for the document and breaks every length conversion after it.
    if (dpi < 1) {
        delete dialog;
        return;
    }
    BeginWaitCursor();
    if (w == e->Width() && h == e->Height()) {
        if (dpi != e->Dpi()) {
            const int before = e->Dpi();
            if (vc->Event()->Undo()->PushUndoDpi(before, dpi, std::string())) {
                e->Edit();
                e->SetDpiAndUpdate(dpi);
            }
            canvas->onResize();
            if (m) m->dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_NAVI_R);
            AQ()->updateStatusTitle();
        }
    } else {
        BeforeQtProgress();
        uint64_t undoMs = 0, execMs = 0;
        const bool ok =
            EventCanvasResample(vc->Event(), w, h, dpi, nearest ? kResampleNearest : kResampleStandard,
                                &undoMs, &execMs, &QtProgress);
        if (!ok) QMessageBox::warning(dialog, QString(), Trans_StrMain(700), QMessageBox::Ok);
        AfterQtProgress();
        if (m) {
            m->addBench(QStringLiteral("Resolution (Push Undo): %1 [ms]").arg(undoMs));
            m->addBench(QStringLiteral("Resolution (Execute): %1 [ms]").arg(execMs));
        }
        vc->View()->SetViewCenter();
        canvas->onResize();
        if (m) m->dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_NAVI_R);
        AQ()->updateStatusTitle();
    }
    EndWaitCursor(0);
    delete dialog;
}
