/*
 * Two dialogs for palettes: one edits a name and a colour, the other a numbered column of text
 * fields. In the colour dialog the R, G and B fields and the hex code mirror each other: editing
 * one side rewrites the other, and the sample is then rebuilt from R, G and B. The dialogs hand
 * nothing over themselves, so the line edits hold both the input and the result. The R, G and B
 * fields must be filled before the dialog is shown, because showEvent derives the code and the
 * previous colour from them. Each hide stores the window position that the next show restores.
 */
#include "app/colour/palette_dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "app/glue/qt_image.h"
#include "app/strings/kv_texts.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"

namespace {

// Empty, malformed or overflowing text counts as 0.
int Decimal(const QLineEdit* edit)
{
    bool ok = false;
    const int v = edit->text().toInt(&ok, 10);
    return ok ? v : 0;
}

// Takes six hex digits without the leading #, which the style adds.
QString SampleStyle(const QString& code)
{
    return QStringLiteral(
               "background-color: #%1;border-style: solid; border-width: 1px; border-color: #BCBCBC;")
        .arg(code);
}

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // accept is virtual, so this connection also reaches the override in DialogPaletteName.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// Until a position has been stored, the dialog is placed by way of the main window; without one,
// the placement is left to Qt.
void PlaceOnShow(QDialog* dialog, bool init, int x, int y)
{
    if (init)
        dialog->move(x, y);
    else if (QWidget* main = Main())
        vesk::InitDialogPos(dialog, main);
}

} // namespace

QHexValidator::QHexValidator(int bottom_, int top_, QObject* parent)
    : QValidator(parent), bottom(bottom_), top(top_)
{
}

QHexValidator::~QHexValidator() = default;

// Both limits are inclusive: with a top of 0xFFFFFF, FFFFFF passes and 1000000 is refused. Empty
// text is accepted so that the field can be cleared before a new code is typed. Intermediate is
// never returned, so each keystroke must leave a value already in range.
QValidator::State QHexValidator::validate(QString& input, int&) const
{
    if (input.isEmpty()) return Acceptable;
    bool ok = false;
    const int v = input.toInt(&ok, 16);
    return ok && v >= bottom && v <= top ? Acceptable : Invalid;
}

DialogPaletteName::DialogPaletteName(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    editName = new QLineEdit(QStringLiteral("---"), this);
    // One validator serves all three fields. QLineEdit does not take ownership of it, so the
    // dialog is its parent.
    auto* channels = new QIntValidator(0, 255, this);
    editR = new QLineEdit(this);
    editG = new QLineEdit(this);
    editB = new QLineEdit(this);
    for (QLineEdit* e : {editR, editG, editB})
        e->setValidator(channels);
    editCode = new QLineEdit(this);
    editCode->setValidator(new QHexValidator(0, 0xFFFFFF, this));
    labelPrevCode = new QLabel(this);
    labelCurCode = new QLabel(this);
    samplePrev = new QWidget(this);
    sampleCur = new QWidget(this);
    for (QWidget* s : {samplePrev, sampleCur})
        s->setMinimumHeight(vesk::CDovid::MagInt(24));

    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(Str(2), this), 1);
    nameRow->addWidget(editName, 3);
    layout->addLayout(nameRow);
    auto* rgbRow = new QHBoxLayout;
    const char* names[] = {"R", "G", "B"};
    QLineEdit* edits[] = {editR, editG, editB};
    for (int i = 0; i < 3; ++i) {
        rgbRow->addWidget(new QLabel(QString::fromLatin1(names[i]), this));
        rgbRow->addWidget(edits[i]);
    }
    layout->addLayout(rgbRow);
    auto* codeRow = new QHBoxLayout;
    codeRow->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    codeRow->addWidget(new QLabel(QStringLiteral("#"), this));
    codeRow->addWidget(editCode);
    layout->addLayout(codeRow);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Str(3), this), 0, 1);
    grid->addWidget(labelPrevCode, 0, 2);
    grid->addWidget(samplePrev, 0, 3);
    grid->addWidget(new QLabel(Str(4), this), 1, 1);
    grid->addWidget(labelCurCode, 1, 2);
    grid->addWidget(sampleCur, 1, 3);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OkCancel(this));
    layout->addLayout(buttons);

    setWindowTitle(Str(0));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // textEdited reports only the user's typing, not setText. With textChanged, the two sides
    // would keep triggering each other.
    for (QLineEdit* e : {editR, editG, editB, editCode})
        connect(e, &QLineEdit::textEdited, this, &DialogPaletteName::onTextEdited);
}

QString DialogPaletteName::Str(int n)
{
    return Trans_StrPalette(100 + n);
}

QSize DialogPaletteName::sizeHint() const
{
    // The tiny height is deliberate input to Qt: the layout's minimum size raises it to what the
    // rows need.
    return QSize(vesk::CDovid::MagInt(250), vesk::CDovid::MagInt(1));
}

// The clamp matters because QIntValidator lets 300 stand as an intermediate value. Packing 255,
// 128 and 0 gives 16744448, which is FF8000; padding to six digits keeps leading zeros, so 10, 0,
// 5 gives 0A0005.
QString DialogPaletteName::getNormalizeCssCode() const
{
    const int r = std::clamp(Decimal(editR), 0, 255), g = std::clamp(Decimal(editG), 0, 255),
              b = std::clamp(Decimal(editB), 0, 255);
    return QStringLiteral("%1").arg(r * 65536 + g * 256 + b, 6, 16, QLatin1Char('0')).toUpper();
}

void DialogPaletteName::updateColorSample()
{
    const QString code = getNormalizeCssCode();
    sampleCur->setStyleSheet(SampleStyle(code));
    labelCurCode->setText(QStringLiteral("#%1").arg(code));
    sampleCur->update();
}

// The code is padded on the left before it is cut into pairs: A5 becomes 0000a5 and gives 0, 0,
// 165. A three-digit code is therefore not CSS shorthand, as F80 gives 0, 15, 128. An empty code
// gives three zeros.
void DialogPaletteName::setRGBColorText()
{
    bool ok = false;
    int v = editCode->text().toInt(&ok, 16);
    if (!ok) v = 0;
    const QString hex = QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0'));
    QLineEdit* edits[] = {editR, editG, editB};
    for (int i = 0; i < 3; ++i) {
        bool pairOk = false;
        const int c = hex.mid(2 * i, 2).toInt(&pairOk, 16);
        edits[i]->setText(QString::number(pairOk ? c : 0));
    }
}

// Only the side not being typed in is rewritten, so the cursor and half-typed text stay
// undisturbed. The sample comes last because it reads R, G and B, which a code edit has just
// replaced.
void DialogPaletteName::onTextEdited(const QString&)
{
    QObject* from = sender();
    if (from == editR || from == editG || from == editB)
        editCode->setText(getNormalizeCssCode());
    else if (from == editCode)
        setRGBColorText();
    updateColorSample();
}

void DialogPaletteName::accept()
{
    // Brings R, G and B into their normal form before the dialog closes. If 300 was typed for R,
    // the code already holds FF, so the field becomes 255; an emptied field becomes 0.
    setRGBColorText();
    QDialog::accept();
}

void DialogPaletteName::showEvent(QShowEvent* event)
{
    PlaceOnShow(this, gPosInit, gPosX, gPosY);
    // The colour present at this moment becomes the previous one. Its sample and label are not
    // touched by later edits, while the current ones start out equal and follow the typing.
    const QString code = getNormalizeCssCode();
    editCode->setText(code);
    samplePrev->setStyleSheet(SampleStyle(code));
    labelPrevCode->setText(QStringLiteral("#%1").arg(code));
    samplePrev->update();
    updateColorSample();
    editName->setFocus();
    // With the whole name selected, typing replaces it.
    editName->selectAll();
    QDialog::showEvent(event);
}

void DialogPaletteName::hideEvent(QHideEvent* event)
{
    // For a window, pos() includes the frame and move() expects the same, so the dialog does not
    // drift between showings.
    gPosX = pos().x();
    gPosY = pos().y();
    gPosInit = true;
    QDialog::hideEvent(event);
}

DialogPaletteGroup::DialogPaletteGroup(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < kGroups; ++i) {
        auto* row = new QHBoxLayout;
        // Labels count from 1 while edits counts from 0: the row marked #1 is edits[0].
        row->addWidget(new QLabel(QStringLiteral("#%1").arg(i + 1), this), 1);
        edits[size_t(i)] = new QLineEdit(this);
        row->addWidget(edits[size_t(i)], 4);
        layout->addLayout(row);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OkCancel(this));
    layout->addLayout(buttons);
    setWindowTitle(Str(0));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

QString DialogPaletteGroup::Str(int n)
{
    return Trans_StrKV(4600 + n);
}

QSize DialogPaletteGroup::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(300), vesk::CDovid::MagInt(1));
}

void DialogPaletteGroup::showEvent(QShowEvent* event)
{
    // Only the position is restored here; the texts stay as they were set before the show.
    PlaceOnShow(this, gPosInit, gPosX, gPosY);
    QDialog::showEvent(event);
}

void DialogPaletteGroup::hideEvent(QHideEvent* event)
{
    gPosX = pos().x();
    gPosY = pos().y();
    gPosInit = true;
    QDialog::hideEvent(event);
}
