// The options of flattening a document into a new one of one depth: the panel (also shown inside the comic
// project export) and the dialog of File > Rasterize around it. The choices are kept for the run; only the
// rasterize command writes them back.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include "app/dialogs/dialog_support.h"

class QCheckBox;
class QComboBox;

namespace vesk {
class CDovidEngine;
class CDovidView;
struct CRasterizeInfo;
} // namespace vesk

class WidgetRasterOption : public QWidget
{
    Q_OBJECT
public:
    // Made without parent: the layout that receives it adopts it.
    explicit WidgetRasterOption(QWidget* parent = nullptr);
    static QString Str(int n);

    // Fills the area box for the document the view shows (or for none): a spread offers no finish or safe
    // line, and a selection or a hidden page guide leaves only the canvas.
    void Init(vesk::CDovidView* view);
    // Writes the choices into info (the area only when the box offers one) and gives the output index:
    // 0 colour, 1 grey, 2 one bit.
    int GetRasterInfo(vesk::CRasterizeInfo& info, const vesk::CDovidEngine* engine) const;

    QComboBox* comboOutput = nullptr;
    QComboBox* comboArea = nullptr;
    QCheckBox* checkColor = nullptr;
    QCheckBox* checkText = nullptr;
    QCheckBox* checkHalf = nullptr;

    static int gType;
    static bool gColor, gText, gHalf;
    static int gOutput;
};

class DialogRaster : public DialogOptionTpl<DialogRaster>
{
    Q_OBJECT
public:
    explicit DialogRaster(QWidget* parent = nullptr);
    static QString Str(int n);

    WidgetRasterOption* option = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;
};
