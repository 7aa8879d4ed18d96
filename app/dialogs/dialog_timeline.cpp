#include "app/dialogs/dialog_timeline.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/base/core.h"
#include "engine/base/update_flags.h"
#include "engine/command/command_scope.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/core/numbers.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

int DialogTimeline::gPosX = 0;
int DialogTimeline::gPosY = 0;
bool DialogTimeline::gPosInit = false;

namespace {

constexpr int kMaxSide = 20000;

QComboBox* UnitCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->addItems(
        {QStringLiteral("pixel"), QStringLiteral("%"), QStringLiteral("cm"), QStringLiteral("inch")});
    return combo;
}

// A whole number in the C locale; 0 when the text is not one.
int WholeNumber(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

// A real number in the C locale (QString's own conversion); 0 when the text is not one.
double RealNumber(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace

DialogTimeline::DialogTimeline(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    auto* box = new QVBoxLayout(this);
    auto row = [&](const QString& label, QLineEdit*& edit, QComboBox*& unit) {
        auto* r = new QHBoxLayout;
        edit = new QLineEdit(this);
        unit = UnitCombo(this);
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
    dpiRow->addWidget(new QLabel(QStringLiteral("dpi"), this));
    box->addLayout(dpiRow);
    checkConstrain = new QCheckBox(Str(4), this);
    checkConstrain->setChecked(true);
    box->addWidget(checkConstrain);
    NOkCancel(this, box);
    setWindowTitle(Str(5));

    connect(editWidth, &QLineEdit::textEdited, this, &DialogTimeline::onEditWidth);
    connect(editHeight, &QLineEdit::textEdited, this, &DialogTimeline::onEditHeight);
    connect(comboWidthUnit, &QComboBox::currentIndexChanged, this, &DialogTimeline::onComboWidthUnit);
    connect(comboHeightUnit, &QComboBox::currentIndexChanged, this, &DialogTimeline::onComboHeightUnit);
}

QString DialogTimeline::Str(int id)
{
    return Trans_StrReso(id);
}

void DialogTimeline::initResolution(int width, int height, int dpi)
{
    if (width <= 0 || height <= 0) return;
    editWidth->setText(QString::number(width));
    editHeight->setText(QString::number(height));
    editDpi->setText(QString::number(dpi));
    initWidth = curWidth = width;
    initHeight = curHeight = height;
}

int DialogTimeline::pixelsOf(const QLineEdit* edit, const QComboBox* unit, int base) const
{
    const int dpi = getDpi();
    int64_t px = 0;
    switch (unit->currentIndex()) {
    case 3:
        px = Inch2PixelI(RealNumber(edit->text()), dpi);
        break;
    case 2:
        px = Cm2PixelI(RealNumber(edit->text()), dpi);
        break;
    case 1:
        px = int64_t(WholeNumber(edit->text())) * base / 100;
        break;
    default:
        px = WholeNumber(edit->text());
        break;
    }
    return int(std::clamp<int64_t>(px, 1, kMaxSide));
}

int DialogTimeline::getWidth() const
{
    return pixelsOf(editWidth, comboWidthUnit, initWidth);
}

int DialogTimeline::getHeight() const
{
    return pixelsOf(editHeight, comboHeightUnit, initHeight);
}

int DialogTimeline::getDpi() const
{
    return WholeNumber(editDpi->text());
}

void DialogTimeline::setWidth(int v)
{
    editWidth->setText(QString::number(v));
}

void DialogTimeline::setHeight(int v)
{
    editHeight->setText(QString::number(v));
}

void DialogTimeline::setDpi(int v)
{
    editDpi->setText(QString::number(v));
}

QString DialogTimeline::getFloatStr(double v)
{
    return QString::number(v, 'f', 2);
}

// The text of px pixels in a unit, against base for "%".
QString DialogTimeline::textOf(int unit, double px, int base) const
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

void DialogTimeline::onEditWidth(const QString&)
{
    curWidth = getWidth();
    if (checkConstrain->isChecked()) applyRatioToHeight();
}

void DialogTimeline::onEditHeight(const QString&)
{
    curHeight = getHeight();
    if (checkConstrain->isChecked()) applyRatioToWidth();
}

// A program rewrite of a field is not an edit (setText does not fire textEdited), so the row's current
// size keeps the value last typed into it.
void DialogTimeline::applyRatioToHeight()
{
    const int w = getWidth();
    const double x = w * double(initHeight) / initWidth;
    const int unit = comboHeightUnit->currentIndex();
    if (unit == 0)
        editHeight->setText(QString::number(int64_t(std::round(x))));
    else if (unit == 1)
        editHeight->setText(comboWidthUnit->currentIndex() == 1 ? editWidth->text()
                                                                : textOf(1, w, initWidth));
    else
        editHeight->setText(textOf(unit, x, initHeight));
}

void DialogTimeline::applyRatioToWidth()
{
    const int h = getHeight();
    const double x = h * double(initWidth) / initHeight;
    const int unit = comboWidthUnit->currentIndex();
    if (unit == 0)
        editWidth->setText(QString::number(int64_t(std::round(x))));
    else if (unit == 1)
        editWidth->setText(comboHeightUnit->currentIndex() == 1 ? editHeight->text()
                                                                : textOf(1, h, initHeight));
    else
        editWidth->setText(textOf(unit, x, initWidth));
}

void DialogTimeline::onComboWidthUnit(int unit)
{
    if (unit < 0 || unit > 3) return;
    editWidth->setText(textOf(unit, curWidth, initWidth));
}

void DialogTimeline::onComboHeightUnit(int unit)
{
    if (unit < 0 || unit > 3) return;
    editHeight->setText(textOf(unit, curHeight, initHeight));
}

void DialogTimeline::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    editWidth->setFocus();
    editWidth->selectAll();
}

void DialogTimeline::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogTimeline::Execute(WidgetCanvas* canvas)
{
    if (!canvas || !canvas->Canvas() || !canvas->Canvas()->Engine()) return;
    VormelCanvas* vc = canvas->Canvas();
    CDovidEngine* e = vc->Engine();
    CDovidEvent* event = vc->Event();
    CMainServices* m = MainServices();
    auto* dialog = new DialogTimeline(canvas);
    dialog->initResolution(e->Width(), e->Height(), e->Dpi());
    if (dialog->exec() != QDialog::Accepted) {
        delete dialog;
        return;
    }
    const int w = dialog->getWidth(), h = dialog->getHeight();
    // What the document takes for a resolution that is not a positive number.
    const int dpi = dialog->getDpi() > 0 ? dialog->getDpi() : CDovidCore::kDefaultDpi;
    const int wait = BeginWaitCursor();
    if (w == e->Width() && h == e->Height()) {
        // Comparing what the document would hold keeps a step of identical state out of the history.
        const int before = e->Dpi();
        if (dpi != before && event->Undo()->PushUndoDpi(before, dpi, std::string())) {
            e->Edit();
            e->SetDpiAndUpdate(dpi);
            canvas->onResize();
            AQ()->updateStatusTitle();
        }
    } else {
        bool done = false, cancelled = false;
        const bool wasEdited = e->IsEdit();
        {
            auto lock = event->LockDocument();
            if (event->Undo()->PushUndoCore(e, std::string(), nullptr)) {
                BeforeQtProgress();
                try {
                    done = e->Resample(w, h, kResampleStandard, &QtProgress);
                } catch (const std::exception&) {
                    done = false;
                }
                if (done) e->SetDpiAndUpdate(dpi);
                cancelled = GetWidgetProcessing() && GetWidgetProcessing()->Cancelled();
                AfterQtProgress();
                // A cancelled or failed resample leaves the document, its resolution and its history
                // as they were.
                if (done) {
                    e->Edit();
                } else {
                    NRollBackStep(event);
                    // Writing the snapshot back marks the document; it holds what it held.
                    if (!wasEdited) e->Save();
                }
            }
        }
        // A refused snapshot or resample is the memory running out; a cancel needs no message.
        if (!done && !cancelled) QMessageBox::warning(canvas, QString(), Trans_StrMain(700), QMessageBox::Ok);
        vc->View()->SetViewCenter();
        canvas->onResize();
        if (m) m->dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_NAVI_R);
        AQ()->updateStatusTitle();
    }
    EndWaitCursor(wait);
    delete dialog;
}
