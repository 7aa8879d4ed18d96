// The colour code field (decimal R, G, B fields and a clickable "#RRGGBB" label with copy and paste) and
// the colour dock's information panel that holds it under the foreground/background pair and the
// transparent-colour button. The field holds no colour: it asks its host through peekCurrentColor (0 when
// nobody answers) and reports edits and pastes. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include "vesk/core/pixel.h"

class ClickableLabel;
class QAction;
class QLineEdit;
class WidgetForeBG;
class WidgetToumei;

namespace vesk {
class CImageView;
}

class WidgetRGBCode : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetRGBCode(QWidget* parent);

    // Six upper-case hexadecimal digits RRGGBB; alpha is never shown.
    static QString RGBStr(vesk::TBpp32 color);
    void setColorCode(vesk::TBpp32 color);
    void setText(vesk::TBpp32 color);
    void pasteColorFromOutside(vesk::TBpp32 color);
    void copyColorCode(bool hash);
    // The code menu's items for the host's current colour and the clipboard as they are now.
    void prepareCodeMenu();

    QLineEdit* editRed = nullptr;
    QLineEdit* editGreen = nullptr;
    QLineEdit* editBlue = nullptr;
    ClickableLabel* labelCode = nullptr;
    QAction* actCopy1 = nullptr;
    QAction* actCopy2 = nullptr;
    QAction* actPaste = nullptr;
    vesk::TBpp32 pasteColor;

Q_SIGNALS:
    void RGBEdited(vesk::TBpp32 color);
    void handlePaste(vesk::TBpp32 color);
    void peekCurrentColor(vesk::TBpp32& color);

public Q_SLOTS:
    void onEditRed(const QString& text);
    void onEditGreen(const QString& text);
    void onEditBlue(const QString& text);
    void onColorCode();
    void onActCopy1(bool checked);
    void onActCopy2(bool checked);
    void onActPaste(bool checked);

private:
    vesk::TBpp32 CurrentColor();
    // shift: 16 red, 8 green, 0 blue.
    void EditChannel(const QString& text, int shift);
};

class WidgetColorInfo : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetColorInfo(QWidget* parent);

    QSize sizeHint() const override;
    void UpdateView();
    void ClearRGBFocus();

    WidgetForeBG* foreBG = nullptr;
    WidgetToumei* toumei = nullptr;
    WidgetRGBCode* code = nullptr;

Q_SIGNALS:
    void applyCMS(vesk::CImageView* viewColor);
    void swapColor();
    void peekToumeiState(bool& isToumei);
    void toumeiSelected();
    void RGBEdited(vesk::TBpp32 color);
    void handlePaste(vesk::TBpp32 color);
    void peekCurrentColor(vesk::TBpp32& color);

public Q_SLOTS:
    // The fields show the drawing colour.
    void updateControl();
};
