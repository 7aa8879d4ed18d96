// The "Image Size" dialog: a new pixel size (resampling every layer) or, with the size kept, a new
// resolution alone. It also owns the two-decimal text form that the canvas size dialogs show lengths in.
#pragma once

#include <QString>

#include "app/dialogs/dialog_size_rows.h"

class QComboBox;
class WidgetCanvas;

class DialogCanvasReso2 : public DialogSizeRows
{
public:
    explicit DialogCanvasReso2(QWidget* parent);
    static QString Str(int id);

    // Runs the dialog on the canvas's document and applies the answer.
    static void Execute(WidgetCanvas* canvas);

    int getFilter() const;
    void setFilter(int v);

    QComboBox* comboFilter; // 0 standard, 1 nearest neighbour

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// The text of a field read as a decimal integer; 0 when it is not one.
int NFieldInt(const QString& text);
