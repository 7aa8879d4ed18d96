/*
 * Maps between list positions, frame rates and combo box entries, which works only while the rate
 * table and the text table keep the same order.
 */
#include "app/tools/dialog_onion_play.h"

#include <QComboBox>

namespace {

const int kRates[DialogOnionPlay::kFpsCount] = {60, 30, 24, 15, 12, 10, 8, 6, 5, 4, 3, 2, 1};
// Each rate with its frame time in milliseconds.
const char* const kTexts[DialogOnionPlay::kFpsCount] = {
    "60 fps (16 ms)",  "30 fps (33 ms)",  "24 fps (42 ms)",  "15 fps (67 ms)",  "12 fps (83 ms)",
    "10 fps (100 ms)", " 8 fps (125 ms)", " 6 fps (167 ms)", " 5 fps (200 ms)", " 4 fps (250 ms)",
    " 3 fps (333 ms)", " 2 fps (500 ms)", " 1 fps (1000 ms)"};

} // namespace

int DialogOnionPlay::GetFps(int index)
{
    // The range test also catches -1, the current index of a QComboBox with nothing selected.
    return index >= 0 && index < kFpsCount ? kRates[index] : 8;
}

void DialogOnionPlay::SetFps(QComboBox* combo, int fps)
{
    for (int i = 0; i < kFpsCount; ++i)
        if (kRates[i] == fps) {
            combo->setCurrentIndex(i);
            return;
        }
}

void DialogOnionPlay::SetFpsCombo(QComboBox* combo)
{
    for (const char* text : kTexts)
        combo->addItem(QString::fromLatin1(text));
    combo->setMaxVisibleItems(20);
    // Counting from 60 fps at index 0, index 5 is 10 fps.
    combo->setCurrentIndex(5);
}
