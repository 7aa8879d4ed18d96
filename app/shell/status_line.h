#pragma once

#include <QString>

class QLabel;
class QStatusBar;

// The status bar's text lives in a label of its own that wraps its words onto a second line, so that a
// long caption in a wordy language stays whole at the window's first size instead of running under the
// notices beside it. The bar always keeps the height of two lines: a text that grows by a word as the
// pointer moves never makes the canvas above it jump.
QLabel* NStatusTextLabel(QStatusBar* bar);
void NShowStatusText(QStatusBar* bar, const QString& text);
QString NStatusTextShown(const QStatusBar* bar);
// A permanent notice at the bar's right end, as narrow as two lines of its own text allow.
QLabel* NAddStatusNotice(QStatusBar* bar, const QString& text, const QString& name);
