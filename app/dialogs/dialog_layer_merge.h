// The options of merging all layers, remembered for the rest of the run. The main window's merge-all
// command runs Execute.
#pragma once

#include <QDialog>

class QCheckBox;

class DialogLayerMerge : public QDialog
{
public:
    explicit DialogLayerMerge(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The whole merge-all command: nothing while the active canvas's input is still being processed or
    // menu commands are forbidden; otherwise the dialog, and on OK the merge as one undo step, or, where
    // the options keep every layer, a word of why nothing was merged.
    static void Execute();

    QCheckBox* hiddenCheck;
    QCheckBox* textCheck;
    QCheckBox* bgCheck;

    static bool gHidden, gText, gBG;
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
