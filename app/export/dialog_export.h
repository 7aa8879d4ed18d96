// The options of File > Export: the format of the flattened picture, a size box it must fit in, the JPEG
// quality and whether layer colours become black or white. The format, the size-limit switch and the
// quality are kept for the run; the size box in the application settings.
#pragma once

#include <QDialog>
#include <QString>

#include "app/dialogs/dialog_support.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

class DialogExport : public DialogOptionTpl<DialogExport>
{
    Q_OBJECT
public:
    explicit DialogExport(QWidget* parent = nullptr);
    static QString Str(int n);

    // 0 PNG, 1 transparent PNG, 2 JPEG, 3 BMP, 4 GIF, 5 transparent GIF, 6 WebP.
    int fileFormatIndex() const;
    bool ignoreColor() const;
    int jpegQuality() const;
    // The size box when the limit is on: both fields are written out; true (and the box stored for the
    // next export) only when both are whole numbers of at least 1.
    bool getResize(int* width, int* height);

    QComboBox* comboFormat = nullptr;
    QCheckBox* checkLimit = nullptr;
    QLineEdit* editWidth = nullptr;
    QLineEdit* editHeight = nullptr;
    QCheckBox* checkColor = nullptr;
    QSlider* slider = nullptr;

    static int gFormat;
    static bool gFit;
    static int gJpegQuality;
    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void onCheckLimit(bool checked);
    void onFormat(int index);
    void onJpegSliderChanged(int value);

private:
    void applyRules();

    QLabel* qualityLabel = nullptr;
    QLabel* valueLabel = nullptr;
    QLabel* notice1 = nullptr;
    QLabel* notice2 = nullptr;
};
