#include "app/dialogs/dialog_bg_color.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/strings/document_texts.h"
#include "engine/base/dovid.h"
#include "engine/widget/color_palette.h"
#include "vesk/image/image_view.h"

using namespace vesk;

int DialogBgColor::gPosX = 0;
int DialogBgColor::gPosY = 0;
bool DialogBgColor::gPosInit = false;

DialogBgColor::DialogBgColor(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    m_picker = new CBgColorPicker(this);
    m_code = new CBgColorCode(this);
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

    m_picker->colorChanged = [this](TBpp32 c) { pickerChanged(c); };
    m_code->RGBEdited = [this](TBpp32 c) { codeEdited(c); };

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

void DialogBgColor::InitColor(TBpp32 colour)
{
    m_color = colour;
    m_code->setText(colour);
}

TBpp32 DialogBgColor::Color() const
{
    return m_picker->Palette().GetColor();
}

void DialogBgColor::pickerChanged(TBpp32 colour)
{
    m_code->setText(colour);
    Q_EMIT colorChanged(colour);
}

void DialogBgColor::codeEdited(TBpp32 colour)
{
    m_picker->Palette().OnSpoit(colour);
    m_code->setColorCode(colour);
    m_picker->update();
    Q_EMIT colorChanged(colour);
}

void DialogBgColor::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    m_picker->Palette().OnSpoit(m_color);
    m_picker->update();
    QDialog::showEvent(event);
}

void DialogBgColor::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

CBgColorPicker::CBgColorPicker(QWidget* parent)
    : QWidget(parent), m_palette(std::make_unique<CColorPalette>())
{
    m_palette->Initialize();
    setAttribute(Qt::WA_MouseTracking);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CBgColorPicker::~CBgColorPicker() = default;

QSize CBgColorPicker::sizeHint() const
{
    return QSize(200, 170);
}

void CBgColorPicker::resizeEvent(QResizeEvent*)
{
    m_palette->inputScale = devicePixelRatioF();
    // The colour survives the re-layout of the model's images.
    const TBpp32 keep = m_palette->GetColor();
    m_palette->OnResize(width(), height(), CDovid::UIMag());
    m_palette->OnSpoit(keep);
}

void CBgColorPicker::paintEvent(QPaintEvent*)
{
    const QColor bg = palette().color(QPalette::Window);
    m_palette->UpdateView(TBpp32(uint8_t(bg.blue()), uint8_t(bg.green()), uint8_t(bg.red()), 255));
    QPainter painter(this);
    m_palette->View().Display(&painter, 0, 0, true);
}

void CBgColorPicker::mousePressEvent(QMouseEvent* event)
{
    const double s = devicePixelRatioF();
    m_palette->OnMouseDown(int(event->position().x() * s), int(event->position().y() * s), 0);
    update();
}

void CBgColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    const double s = devicePixelRatioF();
    m_palette->OnMouseMove(int(event->position().x() * s), int(event->position().y() * s));
    update();
}

void CBgColorPicker::mouseReleaseEvent(QMouseEvent* event)
{
    const double s = devicePixelRatioF();
    m_palette->OnMouseUp(int(event->position().x() * s), int(event->position().y() * s), 0);
    update();
    if (colorChanged) colorChanged(m_palette->GetColor());
}

CBgColorCode::CBgColorCode(QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    const char* names[3] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(QLatin1String(names[i]), this));
        fields[i] = new QLineEdit(this);
        fields[i]->setValidator(new QIntValidator(0, 255, fields[i]));
        fields[i]->setMaximumWidth(CDovid::MagInt(48));
        connect(fields[i], &QLineEdit::editingFinished, this, [this]() { edited(); });
        row->addWidget(fields[i]);
        box->addLayout(row);
    }
    m_label = new QLabel(this);
    box->addWidget(m_label);
    box->addStretch();
}

void CBgColorCode::setText(TBpp32 colour)
{
    const int channels[3] = {colour.r, colour.g, colour.b};
    for (int i = 0; i < 3; ++i)
        fields[i]->setText(QString::number(channels[i]));
    setColorCode(colour);
}

void CBgColorCode::setColorCode(TBpp32 colour)
{
    m_label->setText(QStringLiteral("#%1").arg(colour.Word() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper());
}

QString CBgColorCode::colorCode() const
{
    return m_label->text();
}

void CBgColorCode::edited()
{
    int v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = std::clamp(fields[i]->text().toInt(), 0, 255);
    if (RGBEdited) RGBEdited(TBpp32(uint8_t(v[2]), uint8_t(v[1]), uint8_t(v[0]), 255));
}
