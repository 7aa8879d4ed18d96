/*
 * Shows a colour as three decimal fields and a hexadecimal label, and turns typing, copying and
 * pasting into signals. An edit fetches the host's colour through a signal with a reference
 * argument, replaces one byte of it and emits the result; it does not store that result. The panel
 * relays its children's signals to signals of its own, so a host connects to the panel alone,
 * while updateControl reads the drawing colour straight from the control. The code menu has to be
 * prepared before it opens, because that step also stores the colour that a paste hands out.
 */
#include "app/colour/colour_code.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

#include "app/colour/colour_swatches.h"
#include "app/glue/vormel_clipboard.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "vesk/core/string_convert.h"

using vesk::TBpp32;

namespace {

QLineEdit* ChannelField(QWidget* parent, QIntValidator* validator)
{
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    // With ClickFocus a field takes the keyboard only when it is clicked; the Tab key passes it
    // by.
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setValidator(validator);
    return edit;
}

QHBoxLayout* Row(const char* name, QLineEdit* edit, QWidget* parent)
{
    // The row starts without a parent; addLayout in the constructor hands it to the column layout,
    // which then owns it.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromLatin1(name), parent));
    row->addWidget(edit);
    return row;
}

QString Channel(TBpp32 c, int shift)
{
    // For 0xFF204060 and shift 8 the mask leaves 0x40, shown as "64".
    return QString::number((c.Word() >> shift) & 0xFF);
}

} // namespace

WidgetRGBCode::WidgetRGBCode(QWidget* parent) : QWidget(parent)
{
    // The bound lets larger numbers than a channel holds be typed; EditChannel brings them down to
    // 255. The three fields share this validator, which the widget owns.
    auto* validator = new QIntValidator(0, 9999, this);
    editRed = ChannelField(this, validator);
    editGreen = ChannelField(this, validator);
    editBlue = ChannelField(this, validator);
    labelCode = new ClickableLabel(this);
    labelCode->setText(QStringLiteral("#000000"));
    actCopy1 = new QAction(Trans_StrKV(2300), this);
    actCopy2 = new QAction(Trans_StrKV(2300), this);
    actPaste = new QAction(Trans_StrKV(2301), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(Row("R", editRed, this));
    layout->addLayout(Row("G", editGreen, this));
    layout->addLayout(Row("B", editBlue, this));
    layout->addWidget(labelCode);
    layout->addStretch();

    // textEdited reports only what the user types. The setText calls below do not raise it, so
    // showing a colour never comes back as an edit.
    connect(editRed, &QLineEdit::textEdited, this, &WidgetRGBCode::onEditRed);
    connect(editGreen, &QLineEdit::textEdited, this, &WidgetRGBCode::onEditGreen);
    connect(editBlue, &QLineEdit::textEdited, this, &WidgetRGBCode::onEditBlue);
    connect(labelCode, &ClickableLabel::clicked, this, &WidgetRGBCode::onColorCode);
    connect(actCopy1, &QAction::triggered, this, &WidgetRGBCode::onActCopy1);
    connect(actCopy2, &QAction::triggered, this, &WidgetRGBCode::onActCopy2);
    connect(actPaste, &QAction::triggered, this, &WidgetRGBCode::onActPaste);
}

QString WidgetRGBCode::RGBStr(TBpp32 color)
{
    // Each cast keeps only the lowest byte: for 0xFF12ABEF the first shift gives 0xFF12 and the
    // cast leaves 0x12. The alpha byte drops out this way and the result is "12ABEF".
    const uint32_t w = color.Word();
    const std::string s = vesk::IntToHexStr(uint8_t(w >> 16)) + vesk::IntToHexStr(uint8_t(w >> 8)) +
                          vesk::IntToHexStr(uint8_t(w));
    return QString::fromStdString(s).toUpper();
}

void WidgetRGBCode::setColorCode(TBpp32 color)
{
    labelCode->setText(QStringLiteral("#") + RGBStr(color));
}

void WidgetRGBCode::setText(TBpp32 color)
{
    editRed->setText(Channel(color, 16));
    editGreen->setText(Channel(color, 8));
    editBlue->setText(Channel(color, 0));
    setColorCode(color);
}

void WidgetRGBCode::pasteColorFromOutside(TBpp32 color)
{
    editRed->setText(Channel(color, 16));
    editGreen->setText(Channel(color, 8));
    editBlue->setText(Channel(color, 0));
    // One signal carries the whole colour, since filling the fields above reports nothing by
    // itself.
    Q_EMIT RGBEdited(color);
}

TBpp32 WidgetRGBCode::CurrentColor()
{
    // The slot writes through the reference into this local, so it must run before the emit
    // returns; a queued connection could not answer. If no slot writes, alpha stays 0 as well, and
    // an edit of red to 255 then emits 0x00FF0000.
    TBpp32 color = TBpp32::FromWord(0);
    Q_EMIT peekCurrentColor(color);
    return color;
}

void WidgetRGBCode::EditChannel(const QString& text, int shift)
{
    bool ok = false;
    // toInt returns 0 when it fails, so clamping before the test of ok is harmless.
    const int value = std::clamp(text.toInt(&ok, 10), 0, 255);
    // An emptied field ends here without a signal, so the colour stays as it is while the user
    // clears a number to type another.
    if (!ok) return;
    const uint32_t w = CurrentColor().Word();
    // The mask clears one channel and keeps the other three bytes, alpha included. With
    // 0xFF102030, shift 8 and the text "300", the value is 255 and the emitted colour is
    // 0xFF10FF30.
    Q_EMIT RGBEdited(TBpp32::FromWord((w & ~(0xFFu << shift)) | uint32_t(value) << shift));
}

void WidgetRGBCode::onEditRed(const QString& text)
{
    EditChannel(text, 16);
}

void WidgetRGBCode::onEditGreen(const QString& text)
{
    EditChannel(text, 8);
}

void WidgetRGBCode::onEditBlue(const QString& text)
{
    EditChannel(text, 0);
}

void WidgetRGBCode::prepareCodeMenu()
{
    const QString code = RGBStr(CurrentColor());
    actCopy1->setText(Trans_StrKV(2300) + QStringLiteral(" (") + code + QStringLiteral(")"));
    actCopy2->setText(Trans_StrKV(2300) + QStringLiteral(" (#") + code + QStringLiteral(")"));
    // Paste starts disabled and is enabled only after every check has passed; the caption at the
    // end relies on this state to decide whether a colour is shown.
    actPaste->setEnabled(false);
    QString shown;
    // The clipboard is outside input: only a text of six or seven characters is looked at.
    if (vesk::ClipboardIsText()) {
        QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        if (text.size() == 6 || text.size() == 7) {
            // Of seven characters the first is dropped, so "#12abef" leaves "12abef".
            if (text.size() == 7) text = text.mid(1);
            const std::string digits = text.toStdString();
            // The length is tested again because toStdString gives UTF-8: six characters outside
            // ASCII take more than six bytes.
            if (digits.size() == 6 && vesk::IsHexStr(digits)) {
                // The digits carry no alpha, so the colour is made opaque: "12abef" becomes
                // 0xFF12ABEF.
                pasteColor = TBpp32::FromWord(0xFF000000u | (vesk::HexStrToNum(digits) & 0xFFFFFFu));
                actPaste->setEnabled(true);
                shown = QStringLiteral("#") + text;
            }
        }
    }
    actPaste->setText(actPaste->isEnabled()
                          ? Trans_StrKV(2301) + QStringLiteral(" (") + shown + QStringLiteral(")")
                          : Trans_StrKV(2301));
}

void WidgetRGBCode::onColorCode()
{
    // The position is read first, so the menu opens where the click happened even if the pointer
    // moves during the preparation.
    const QPoint at = QCursor::pos();
    prepareCodeMenu();
    // exec blocks until the menu closes. The actions belong to this widget, not to the menu, so
    // deleting the menu leaves them ready for the next click.
    auto* menu = new QMenu();
    menu->addAction(actCopy1);
    menu->addAction(actCopy2);
    menu->addSeparator();
    menu->addAction(actPaste);
    menu->exec(at);
    delete menu;
}

void WidgetRGBCode::copyColorCode(bool hash)
{
    // The host is asked again here; the code in the menu caption is not reused.
    const QString code = (hash ? QStringLiteral("#") : QString()) + RGBStr(CurrentColor());
    QGuiApplication::clipboard()->setText(code, QClipboard::Clipboard);
}

void WidgetRGBCode::onActCopy1(bool)
{
    copyColorCode(false);
}

void WidgetRGBCode::onActCopy2(bool)
{
    copyColorCode(true);
}

void WidgetRGBCode::onActPaste(bool)
{
    // The clipboard is not read again: the colour is the one prepareCodeMenu stored and showed in
    // the caption.
    Q_EMIT handlePaste(pasteColor);
}

WidgetColorInfo::WidgetColorInfo(QWidget* parent) : QWidget(parent)
{
    foreBG = new WidgetForeBG(this);
    toumei = new WidgetToumei(this);
    code = new WidgetRGBCode(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* swatches = new QHBoxLayout;
    swatches->addWidget(foreBG);
    swatches->addWidget(toumei);
    layout->addLayout(swatches);
    layout->addWidget(code);
    layout->addStretch();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);

    // Direct connections: the pointer and reference arguments are answered before the emit returns.
    connect(foreBG, &WidgetForeBG::applyCMS, this, &WidgetColorInfo::applyCMS, Qt::DirectConnection);
    connect(foreBG, &WidgetForeBG::swapColor, this, &WidgetColorInfo::swapColor, Qt::DirectConnection);
    connect(toumei, &WidgetToumei::peekToumeiState, this, &WidgetColorInfo::peekToumeiState,
            Qt::DirectConnection);
    connect(toumei, &WidgetToumei::toumeiSelected, this, &WidgetColorInfo::toumeiSelected,
            Qt::DirectConnection);
    connect(code, &WidgetRGBCode::RGBEdited, this, &WidgetColorInfo::RGBEdited, Qt::DirectConnection);
    connect(code, &WidgetRGBCode::handlePaste, this, &WidgetColorInfo::handlePaste, Qt::DirectConnection);
    connect(code, &WidgetRGBCode::peekCurrentColor, this, &WidgetColorInfo::peekCurrentColor,
            Qt::DirectConnection);
}

QSize WidgetColorInfo::sizeHint() const
{
    // The vertical size policy is Ignored, so the layout does not use the height given here; the
    // width is what counts.
    return QSize(vesk::CDovid::MagInt(55), vesk::CDovid::MagInt(1));
}

void WidgetColorInfo::updateControl()
{
    // setText emits no RGBEdited, so a host can call this while it handles that signal without
    // starting a loop.
    code->setText(vesk::AM()->Control()->Color());
    update();
}

void WidgetColorInfo::UpdateView()
{
    foreBG->update();
    toumei->update();
}

void WidgetColorInfo::ClearRGBFocus()
{
    // All three are cleared because the panel does not track which field has the focus.
    code->editRed->clearFocus();
    code->editGreen->clearFocus();
    code->editBlue->clearFocus();
}
