// The animation playback window. Its frame-rate list is shared with the other places that ask for a rate
// (the animation tab of the new-canvas dialog): thirteen rates from 60 down to 1 frame a second.
#pragma once

#include <QDialog>

class QComboBox;

class DialogOnionPlay : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kFpsCount = 13;

    // The rate of a list entry; 8 for an index outside the list.
    static int GetFps(int index);
    // Selects the entry of that rate; a rate not in the list leaves the box as it is.
    static void SetFps(QComboBox* combo, int fps);
    // Fills the box with the rates and their frame times, showing at most 20, and selects 10 fps.
    static void SetFpsCombo(QComboBox* combo);
};
