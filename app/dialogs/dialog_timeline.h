// The "Image Size" dialog of the animation's timeline settings: the document's pixel size in one of four
// units for each side, its resolution, and a switch that keeps the proportions. OK resamples the whole
// document (one undo step) or, with the size kept, sets the new resolution (a resolution step).
#pragma once

#include <QString>

#include "app/dialogs/dialog_size_rows.h"

class WidgetCanvas;

class DialogTimeline : public DialogSizeRows
{
    Q_OBJECT
public:
    explicit DialogTimeline(QWidget* parent);
    static QString Str(int id);

    // Runs the dialog on the canvas's document and applies the answer.
    static void Execute(WidgetCanvas* canvas);

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
