// The custom opacity of the selected layers, typed as a percentage. The layer panel runs it and applies
// getAlpha on OK; the last value typed is offered again for the rest of the run.
#pragma once

#include <QDialog>

class QLineEdit;

class DialogLayerOpacity : public QDialog
{
public:
    explicit DialogLayerOpacity(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // 0 to 255: the text as a whole percentage (a non-number counts as 0) clamped to 0-100, which is
    // remembered for the next dialog.
    int getAlpha();

    QLineEdit* edit;

    static int gAlpha100;
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
