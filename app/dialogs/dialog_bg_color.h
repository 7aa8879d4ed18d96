// The paper colour dialog: a colour picker beside a colour-code field. Every change is reported at once
// through colorChanged, so that the caller can preview the colour on the canvas while the dialog is open;
// the caller reads Color() after the dialog closes and applies or reverts it. The dialog remembers its
// place for the rest of the run.
#pragma once

#include <QDialog>

#include "vesk/core/pixel.h"

class WidgetColorBG;
class WidgetRGBCode;

class DialogBgColor : public QDialog
{
    Q_OBJECT
public:
    explicit DialogBgColor(QWidget* parent);

    static QString Str(int id);
    QSize sizeHint() const override;

    // Stored and shown in the code field; the picker takes it when the dialog is shown.
    void InitColor(vesk::TBpp32 colour);
    // The chosen colour: the picker's.
    vesk::TBpp32 Color() const;

    WidgetColorBG* picker() const { return m_picker; }
    WidgetRGBCode* code() const { return m_code; }

    static int gPosX;
    static int gPosY;
    static bool gPosInit;

Q_SIGNALS:
    void colorChanged(vesk::TBpp32 color);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void pickerChanged(vesk::TBpp32 colour);
    void codeEdited(vesk::TBpp32 colour);

    WidgetColorBG* m_picker = nullptr;
    WidgetRGBCode* m_code = nullptr;
    vesk::TBpp32 m_color = vesk::TBpp32::FromWord(0xFFFFFFFF);
};
