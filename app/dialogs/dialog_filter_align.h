// Aligns the selected layers' contents to the union of their contents or to the selection. The canvas
// shows the aligned arrangement while the dialog is open; the layer command applies it after OK.
#pragma once

#include "app/dialogs/dialog_filter_frame.h"

class QComboBox;

class DialogFilterAlign : public DialogFilterTpl<DialogFilterAlign>
{
    Q_OBJECT
public:
    explicit DialogFilterAlign(QWidget* parent);
    // The engine's alignment position, base and reference, read by the command after the dialog closed.
    int Pos() const;
    int Base() const;
    int Ref() const;
    void updateControl();
    // Moves the layers by their offsets; the command applies through the filter front itself instead.
    void Filter() override;

    QComboBox* posCombo;
    QComboBox* baseCombo;
    QComboBox* refCombo;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gPos, gBase, gRef;

protected:
    void drawPreview() override;
    void onShown() override;
};
