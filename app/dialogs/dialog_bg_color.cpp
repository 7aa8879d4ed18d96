/*
 * Keeps a colour picker and a colour-code field in step and reports each change. A change in the
 * picker is written to the field, a change in the field to the picker, and both handlers then emit
 * colorChanged. The picker holds the current choice; m_color holds just the starting colour.
 */
#include "app/dialogs/dialog_bg_color.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/colour/colour_code.h"
#include "app/colour/colour_swatches.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/strings/document_texts.h"
#include "engine/base/dovid.h"
#include "engine/widget/color_palette.h"

using namespace vesk;

int DialogBgColor::gPosX = 0;
int DialogBgColor::gPosY = 0;
bool DialogBgColor::gPosInit = false;

DialogBgColor::DialogBgColor(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    m_picker = new WidgetColorBG(this);
    m_code = new WidgetRGBCode(this);
    row->addWidget(m_picker);
    row->addWidget(m_code);
    row->addStretch();
    box->addLayout(row);
    auto* buttonRow = new QHBoxLayout();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonRow->addWidget(buttons);
    box->addLayout(buttonRow);
    box->addStretch();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(m_picker, &WidgetColorBG::colorChanged, this, &DialogBgColor::pickerChanged);
    connect(m_code, &WidgetRGBCode::RGBEdited, this, &DialogBgColor::codeEdited);
    connect(m_code, &WidgetRGBCode::handlePaste, m_code, &WidgetRGBCode::pasteColorFromOutside);
    // Direct: the field reads the answer as soon as the emit returns.
    connect(
        m_code, &WidgetRGBCode::peekCurrentColor, this,
        [this](TBpp32& colour) { colour = m_picker->Model().GetColor(); }, Qt::DirectConnection);

    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    setWindowTitle(Str(22));
    m_code->setText(m_color);
}

QString DialogBgColor::Str(int id)
{
    return Trans_StrNew(id);
}

QSize DialogBgColor::sizeHint() const
{
    return QSize(CDovid::MagInt(300), 1);
}

// Call this before showing the dialog: showEvent is what hands m_color to the picker, and until
// then Color() returns whatever the picker held before.
void DialogBgColor::InitColor(TBpp32 colour)
{
    m_color = colour;
    m_code->setText(colour);
}

TBpp32 DialogBgColor::Color() const
{
    return m_picker->Model().GetColor();
}

void DialogBgColor::pickerChanged(TBpp32 colour)
{
    m_code->setText(colour);
    Q_EMIT colorChanged(colour);
}

// The picker is set before the signal goes out, so a receiver that calls Color() gets the picker's
// updated state.
void DialogBgColor::codeEdited(TBpp32 colour)
{
    m_picker->SetColor(colour);
    m_code->setColorCode(colour);
    Q_EMIT colorChanged(colour);
}

void DialogBgColor::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    // Runs on each show. Since edits never write to m_color, showing the same dialog again starts
    // from the colour given to InitColor, not from the last choice.
    m_picker->SetColor(m_color);
    QDialog::showEvent(event);
}

void DialogBgColor::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
