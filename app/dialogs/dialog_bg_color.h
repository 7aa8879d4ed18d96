// The paper colour dialog: a colour picker beside a colour-code field. Every change is reported at once
// through colorChanged, so that the caller can preview the colour on the canvas while the dialog is open;
// the caller reads Color() after the dialog closes and applies or reverts it. The dialog remembers its
// place for the rest of the run.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>

#include "vesk/core/pixel.h"

class CBgColorPicker;
class CBgColorCode;
class QLabel;
namespace vesk {
class CColorPalette;
}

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

    CBgColorPicker* picker() const { return m_picker; }
    CBgColorCode* code() const { return m_code; }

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

    CBgColorPicker* m_picker = nullptr;
    CBgColorCode* m_code = nullptr;
    vesk::TBpp32 m_color = vesk::TBpp32::FromWord(0xFFFFFFFF);
};

// Plain stand-ins for the colour dock's picker and colour-code field, kept to what this dialog uses.

// A picker over the colour-picker model; a release reports the model's colour.
class CBgColorPicker : public QWidget
{
public:
    explicit CBgColorPicker(QWidget* parent);
    ~CBgColorPicker() override;

    vesk::CColorPalette& Palette() { return *m_palette; }
    const vesk::CColorPalette& Palette() const { return *m_palette; }
    std::function<void(vesk::TBpp32)> colorChanged;

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<vesk::CColorPalette> m_palette;
};

// Red, green and blue fields (0 ... 255) and the colour code "#RRGGBB"; a finished edit of a field reports
// the opaque colour of the three.
class CBgColorCode : public QWidget
{
public:
    explicit CBgColorCode(QWidget* parent);

    void setText(vesk::TBpp32 colour);
    void setColorCode(vesk::TBpp32 colour);
    QString colorCode() const;
    std::function<void(vesk::TBpp32)> RGBEdited;

    QLineEdit* fields[3] = {nullptr, nullptr, nullptr}; // red, green, blue

private:
    void edited();

    QLabel* m_label = nullptr;
};
