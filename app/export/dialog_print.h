// File > Print: the flattened active document on the system's default printer, fitted to the paper or at
// its own resolution times a scale. No system print dialog is shown; the dialog previews the paper and the
// picture's place on it.
#pragma once

#include <QDialog>
#include <QRect>

#include "vesk/image/image32.h"

class QComboBox;
class QPrinter;
class QPushButton;
class WidgetCanvas;
class WidgetImage32;

class DialogPrint : public QDialog
{
public:
    // The whole command for the canvas's document; parent carries the no-printer warning. A test passes
    // its own printer (a PDF file, say); the program passes none and the system's default is used.
    static void Execute(QWidget* parent, WidgetCanvas* canvas, QPrinter* printer = nullptr);

    DialogPrint(QRect& paper, int resolution, QWidget* parent);
    static QString Str(int id);

    // The scale in percent: the scale box's text as a whole number, 0 when it is none.
    int getMul() const;
    int mode() const;
    // Where the picture of w x h at dpi lands on the paper, in printer pixels, for the chosen mode.
    QRect target(int w, int h, int dpi) const;

    QComboBox* comboMode = nullptr;
    QComboBox* comboZoom = nullptr;
    QPushButton* okButton = nullptr;
    WidgetImage32* preview = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onComboSelect(int index);
    void onComboZoomChange(const QString& text);
    void updatePreview();

    QRect paperRect;
    int dpi = 0;
    vesk::CImage32 image;
};
